// Page conversion: peak memory and speed.
//
//   bin/page_conversion_bench [PDF...]
//
// Memory: converting a 600-dpi US-letter page to a 24-bit TIFF must raise
// the process's peak resident memory above the idle viewer's (document
// open, nothing drawn) by less than a third of the page's whole 24-bit
// picture (5100 × 6600 × 3 bytes): the page is drawn and written band by
// band and never exists whole. The figures are printed; the program exits
// with 1 when the goal is missed.
//
// Speed: a few pages per format converted in-process through the real
// viewer host, against the peers (pdftoppm, mutool draw) run as programs
// at the same resolution; each peer run includes its start and the opening
// of the file, as a user would run it per page. The fixture pages (text,
// shapes, greys) are made here; PDF files named on the command line (or
// the shared corpus's text page, when it is there) are timed too.
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <tiffio.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "platform/viewer/host.h"
#include "plugin/engine/convert_page.h"
#include "plugin/lifecycle/plugin_main.h"
#include "plugin/host/host_services.h"
#include "tests/support/child_process.h"
#include "tests/support/page_conversion.h"
#include "tests/support/pdf_fixture.h"

namespace {

// The memory goal: the rise stays below a third of the whole 24-bit page.
constexpr int kMemoryDpi = 600;
constexpr double kLetterPixels600 = 5100.0 * 6600.0;
constexpr double kMemoryGoalBytes = kLetterPixels600 * 3 / 3;
// Each timing is the best of this many runs: the least disturbed one.
constexpr int kRuns = 3;

// Kilobytes of a line "Name:   1234 kB" of /proc/self/status.
long StatusKilobytes(const char* name) {
  std::ifstream status("/proc/self/status");
  std::string line;
  const std::string key = std::string(name) + ":";
  while (std::getline(status, line))
    if (line.compare(0, key.size(), key) == 0) return std::atol(line.c_str() + key.size());
  return -1;
}

// Resets the peak resident memory to the current one (Linux 4.0 and
// later); false when the kernel does not offer it.
bool ResetPeak() {
  std::ofstream clear("/proc/self/clear_refs");
  clear << "5";
  clear.flush();
  return static_cast<bool>(clear) && StatusKilobytes("VmHWM") - StatusKilobytes("VmRSS") < 64;
}

double Seconds(const std::function<void()>& work) {
  double best = 1e9;
  for (int i = 0; i < kRuns; ++i) {
    const auto start = std::chrono::steady_clock::now();
    work();
    best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  return best;
}

// A text page as a report holds it: a heading, fifty lines of body text, a
// grey panel and coloured shapes.
velquin_test::PdfPage ReportPage(int number) {
  velquin_test::PdfPage page = velquin_test::LetterPage("Quarterly report, page " + std::to_string(number));
  for (int i = 0; i < 50; ++i)
    page.texts.push_back(
        {72, 700 - i * 12.0, 10,
         "Line " + std::to_string(i + 1) + ": the quick brown fox jumps over the lazy dog, 0123456789 times over.",
         i % 7 == 0 ? 0.5 : 0});
  page.rects = {{400, 600, 150, 100, {0.85, 0.85, 0.85}},
                {72, 40, 200, 30, velquin_test::kBlue},
                {450, 40, 90, 90, velquin_test::kRed}};
  return page;
}

class Bench {
 public:
  Bench() {
    if (!host_.BindEntryPoint(&PlugInMain, "bench").Bound()) throw std::runtime_error("the plug-in does not bind");
    char pattern[] = "/tmp/velquin-bench-XXXXXX";
    if (!::mkdtemp(pattern)) throw std::runtime_error("no scratch folder");
    dir_ = pattern;
  }
  ~Bench() {
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }

  std::string File(const std::string& name) const { return dir_ + "/" + name; }

  // Opens a file as the active view; its pages as acquired pages.
  bool Open(const std::string& pdf) {
    if (view_) host_.CloseDocumentView(view_);
    std::string error;
    view_ = host_.OpenDocumentView(pdf, 0x10000, 0, &error);
    if (!view_) std::fprintf(stderr, "cannot open %s: %s\n", pdf.c_str(), error.c_str());
    return view_ != nullptr;
  }
  int PageCount() { return PDDocGetNumPages(AVDocGetPDDoc(view_)); }

  int Convert(int index, const char* compression, float dpi, int colour, int black, const std::string& output) {
    PDPage page = velquin_test::AcquirePage(AVDocGetPDDoc(view_), index);
    if (!page) return 0;
    const bool isTiff = FormatKindOf(compression) == FormatKind::Tiff;
    TIFF* tiff = isTiff ? TIFFOpen(output.c_str(), "w") : nullptr;
    PageConversionRequest r = velquin_test::UsualRequest(page, output, compression, dpi, tiff);
    r.pageIndex = index;
    r.black = black;
    r.colorOutput = colour;
    r.silent = true;
    const int result = (!isTiff || tiff) ? ConvertPage(r) : 0;
    if (tiff) TIFFClose(tiff);
    PDPageRelease(page);
    return result;
  }

 private:
  viewer::Host host_;
  std::string dir_;
  AVDoc view_ = nullptr;
};

int Run(const std::vector<std::string>& argv) {
  std::string output;
  const int status = velquin_test::RunProgram(argv, &output);
  if (status != 0) std::fprintf(stderr, "%s failed (%d): %s\n", argv[0].c_str(), status, output.c_str());
  return status;
}

bool MemoryGoal(Bench& bench, const std::string& pdf) {
  if (!bench.Open(pdf)) return false;
  const bool reset = ResetPeak();
  const long idleKb = reset ? StatusKilobytes("VmRSS") : StatusKilobytes("VmHWM");
  const std::string output = bench.File("memory.tif");
  if (bench.Convert(0, "TIFF None", kMemoryDpi, 1, 0, output) != 1) {
    std::fprintf(stderr, "the 600-dpi page did not convert\n");
    return false;
  }
  const long peakKb = StatusKilobytes("VmHWM");
  struct rusage usage {};
  ::getrusage(RUSAGE_SELF, &usage);
  const double rise = (peakKb - idleKb) * 1024.0;
  struct stat written {};
  ::stat(output.c_str(), &written);
  std::printf("Peak memory, US letter at %d dpi to 24-bit TIFF (%s)\n", kMemoryDpi,
              reset ? "peak reset when idle" : "peak since start");
  std::printf("  idle viewer (document open)   %10.1f MB\n", idleKb / 1024.0);
  std::printf("  peak while converting         %10.1f MB  (ru_maxrss %.1f MB)\n", peakKb / 1024.0,
              usage.ru_maxrss / 1024.0);
  std::printf("  rise                          %10.1f MB  (%.0f bytes)\n", rise / 1048576.0, rise);
  std::printf("  goal: below a third of %.1f MB %10.1f MB  (%.0f bytes)\n", kLetterPixels600 * 3 / 1048576.0,
              kMemoryGoalBytes / 1048576.0, kMemoryGoalBytes);
  std::printf("  the page written               %10.1f MB (%s)\n", written.st_size / 1048576.0, output.c_str());
  const bool met = rise < kMemoryGoalBytes;
  std::printf("  %s\n\n", met ? "goal met" : "GOAL MISSED");
  return met;
}

struct Format {
  const char* name;
  const char* compression;
  int colour;
  int black;
  const char* extension;
  float dpi;
  // The peers' nearest equivalents, at the same resolution.
  std::vector<std::string> pdftoppm;  // options before the file
  const char* mutoolExtension;        // output type of mutool draw
};

void Timings(Bench& bench, const std::vector<std::string>& pdfs) {
  const std::vector<Format> formats = {
      {"TIFF 24-bit, 300 dpi", "TIFF None", 1, 0, ".tif", 300, {"-tiff"}, ".ppm"},
      {"TIFF LZW 1-bit dithered, 300 dpi",
       "TIFF LZW",
       0,
       0,
       ".tif",
       300,
       {"-mono", "-tiff", "-tiffcompression", "lzw"},
       ".pbm"},
      {"TIFF Group 4 all black, 300 dpi", "TIFF Group 4", 0, 1, ".tif", 300, {"-mono", "-tiff"}, ".pbm"},
      {"BMP 24-bit, 150 dpi", "BMP", 1, 0, ".bmp", 150, {}, ".ppm"},
      {"JPEG, 150 dpi", "JPEG", 1, 0, ".jpg", 150, {"-jpeg"}, ".png"},
  };
  std::printf("Speed: seconds per page, best of %d (the peers as programs, start included)\n", kRuns);
  std::printf("  %-34s %-28s %8s %9s %7s\n", "format", "document, page", "Velquin", "pdftoppm", "mutool");
  for (const std::string& pdf : pdfs) {
    if (!bench.Open(pdf)) continue;
    const int pages = std::min(bench.PageCount(), 3);
    for (const Format& f : formats)
      for (int i = 0; i < pages; ++i) {
        const std::string ours = bench.File(std::string("ours") + f.extension);
        bool converted = true;
        const double velquin = Seconds(
            [&] { converted = bench.Convert(i, f.compression, f.dpi, f.colour, f.black, ours) == 1 && converted; });
        const std::string dpi = std::to_string(static_cast<int>(f.dpi));
        const std::string page = std::to_string(i + 1);
        std::vector<std::string> p = {"pdftoppm", "-r", dpi, "-f", page, "-l", page};
        p.insert(p.end(), f.pdftoppm.begin(), f.pdftoppm.end());
        p.insert(p.end(), {pdf, bench.File("peer")});
        const double poppler = Seconds([&] { Run(p); });
        const std::vector<std::string> m = {
            "mutool", "draw", "-q", "-r", dpi, "-o", bench.File(std::string("peer") + f.mutoolExtension), pdf, page};
        const double mupdf = Seconds([&] { Run(m); });
        std::printf("  %-34s %-28s %8.3f %9.3f %7.3f%s\n", f.name,
                    (std::filesystem::path(pdf).filename().string().substr(0, 22) + ", " + page).c_str(), velquin,
                    poppler, mupdf, converted ? "" : "  (not converted)");
      }
  }
}

}  // namespace

int main(int argc, char** argv) {
  try {
    Bench bench;
    const std::string fixture = bench.File("report.pdf");
    velquin_test::WriteFile(fixture, velquin_test::MakePdf({ReportPage(1), ReportPage(2), ReportPage(3)}));
    const bool met = MemoryGoal(bench, fixture);
    std::vector<std::string> pdfs = {fixture};
    for (int i = 1; i < argc; ++i) pdfs.push_back(argv[i]);
    const std::string corpusPage = std::string(VELQUIN_CORPUS_DIR) + "/pypdf-latex-multicolumn.pdf";
    if (argc == 1 && std::filesystem::exists(corpusPage)) pdfs.push_back(corpusPage);
    Timings(bench, pdfs);
    return met ? 0 : 1;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "page_conversion_bench: %s\n", e.what());
    return 2;
  }
}
