// velquin-make-help OUTPUT.pdf GUIDE.txt...: sets the user guide's source
// text (guide_text.h) on pages and writes it as a PDF file. The files are
// read in order as one text. Exit 0 on success; 1, with a message on
// standard error and no output file left behind, on any failure.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "guide_text.h"
#include "page_layout.h"
#include "pdf_writer.h"

namespace {

int Fail(const std::string& message) {
  std::fprintf(stderr, "velquin-make-help: %s\n", message.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return Fail("usage: velquin-make-help OUTPUT.pdf GUIDE.txt...");
  std::vector<make_help::Block> blocks;
  std::string error;
  for (int i = 2; i < argc; ++i) {
    std::ifstream in(argv[i], std::ios::binary);
    if (!in) return Fail(std::string("cannot read ") + argv[i]);
    std::ostringstream text;
    text << in.rdbuf();
    if (!make_help::ReadGuide(text.str(), argv[i], &blocks, &error)) return Fail(error);
  }
  if (blocks.empty() || blocks.front().kind != make_help::BlockKind::Title) return Fail("the guide has no title");
  std::vector<make_help::Page> pages;
  if (!make_help::LayOut(blocks, &pages, &error)) return Fail(error);
  const std::string pdf = make_help::WritePdf(pages, blocks.front().text);

  // Written beside the output and renamed over it, so that a failed run
  // never leaves half a guide where the plug-in looks for it.
  const std::string output = argv[1];
  const std::string partial = output + ".part";
  {
    std::ofstream out(partial, std::ios::binary | std::ios::trunc);
    out.write(pdf.data(), static_cast<std::streamsize>(pdf.size()));
    if (!out.flush()) {
      std::error_code ignored;
      std::filesystem::remove(partial, ignored);
      return Fail("cannot write " + partial);
    }
  }
  std::error_code renamed;
  std::filesystem::rename(partial, output, renamed);
  if (renamed) {
    std::error_code ignored;
    std::filesystem::remove(partial, ignored);
    return Fail("cannot write " + output + ": " + renamed.message());
  }
  return 0;
}
