// Page drawing: milliseconds per page that PDPageDrawContentsToWindow takes
// to draw a page into a 32-bit bitmap, on one thread and in strips on the
// threads the host chooses, whole (as BMP and JPEG pages are drawn) and in
// two bands (as a TIFF page of that size is drawn).
//
//   taskset -c 2,3 bin/page_drawing_bench [PDF...]
//
// The pages: the fixture's text page, and each page of the files named
// (by default the shared corpus's text, scan and map pages, when the corpus
// is there). Each figure is the best of a few runs: the least disturbed.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/viewer/host.h"
#include "platform/win32/gdi.h"
#include "tests/support/host_calls.h"
#include "tests/support/pdf_fixture.h"

namespace {

constexpr int kRuns = 5;
constexpr int kDpis[] = {150, 300, 600};
// Pages drawn per file at most: the figures are per page.
constexpr int kMaxPagesPerFile = 3;

using velquin_test::HostEntry;

struct Timing {
  double wholeMs = 0;
  double bandsMs = 0;
  bool drawn = true;
};

// The page's matrix at a resolution, unturned: PDF user space to pixels
// from the box's top left, y downwards.
ASFixedMatrix PageMatrix(const ASFixedRect& box, ASFixed scale) {
  const double s = ASFixedToDouble(scale);
  return {scale,
          0,
          0,
          -scale,
          ASDoubleToFixed(-ASFixedToDouble(box.left) * s),
          ASDoubleToFixed(ASFixedToDouble(box.top) * s)};
}

double Draw(viewer::Host& host, PDPage page, const ASFixedMatrix& m, const std::vector<ASFixedRect>& updates, int width,
            int height, bool* drawn) {
  HDC screen = GetDC(nullptr);
  HDC dc = CreateCompatibleDC(screen);
  HBITMAP bitmap = CreateCompatibleBitmap(screen, width, height);
  ReleaseDC(nullptr, screen);
  HGDIOBJ old = SelectObject(dc, bitmap);
  const auto draw = HostEntry<PDPageDrawContentsToWindowProc>(host, kPDModelHFTName, PDPageDrawContentsToWindowSEL);
  double best = 1e9;
  for (int run = 0; run < kRuns; ++run) {
    const auto start = std::chrono::steady_clock::now();
    for (const ASFixedRect& update : updates)
      if (velquin_test::RaisesHostError(host, [&] { draw(page, nullptr, dc, false, &m, &update, nullptr, nullptr); }))
        *drawn = false;
    best = std::min(best, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
  }
  SelectObject(dc, old);
  DeleteObject(bitmap);
  DeleteDC(dc);
  return best;
}

// Draws pages of one file at a resolution with `threads` (0: the host's
// choice); one figure per page.
std::vector<Timing> TimeFile(const std::string& pdf, int dpi, int threads) {
  viewer::HostConfig config;
  config.drawThreads = threads;
  viewer::Host host(config);
  std::vector<Timing> timings;
  PDDoc doc = velquin_test::OpenThroughHost(host, pdf);
  if (!doc) return timings;
  const int pages =
      std::min(kMaxPagesPerFile, HostEntry<PDDocGetNumPagesProc>(host, kPDModelHFTName, PDDocGetNumPagesSEL)(doc));
  for (int i = 0; i < pages; ++i) {
    PDPage page = HostEntry<PDDocAcquirePageProc>(host, kPDModelHFTName, PDDocAcquirePageSEL)(doc, i);
    ASFixedRect box{};
    HostEntry<PDPageGetMediaBoxProc>(host, kPDModelHFTName, PDPageGetMediaBoxSEL)(page, &box);
    const ASFixed scale = ASDoubleToFixed(dpi / 72.0);
    const int width = static_cast<int>(ASFixedToDouble(box.right - box.left) * dpi / 72.0 + 0.5);
    const int height = static_cast<int>(ASFixedToDouble(box.top - box.bottom) * dpi / 72.0 + 0.5);
    const ASFixedMatrix m = PageMatrix(box, scale);
    const ASFixed middle = box.bottom + (box.top - box.bottom) / 2;
    Timing t;
    t.wholeMs = Draw(host, page, m, {box}, width, height, &t.drawn);
    t.bandsMs = Draw(host, page, m, {{box.left, box.top, box.right, middle}, {box.left, middle, box.right, box.bottom}},
                     width, height, &t.drawn);
    timings.push_back(t);
    HostEntry<PDPageReleaseProc>(host, kPDModelHFTName, PDPageReleaseSEL)(page);
  }
  HostEntry<PDDocCloseProc>(host, kPDModelHFTName, PDDocCloseSEL)(doc);
  return timings;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> files;
  const std::filesystem::path scratch = std::filesystem::temp_directory_path() / "velquin-drawing-bench.pdf";
  std::vector<velquin_test::PdfPage> text;
  velquin_test::PdfPage page = velquin_test::LetterPage("Drawing bench");
  for (int line = 0; line < 60; ++line)
    page.texts.push_back({54, 700.0 - line * 11, 9,
                          "Lorem ipsum dolor sit amet, consectetur adipiscing elit, " + std::to_string(line) +
                              " sed do eiusmod tempor incididunt"});
  text.push_back(page);
  velquin_test::WriteFile(scratch, velquin_test::MakePdf(text));
  files.push_back(scratch.string());
  for (int i = 1; i < argc; ++i) files.push_back(argv[i]);
  if (argc == 1 && std::filesystem::is_directory(VELQUIN_CORPUS_DIR))
    for (const char* name : {"pypdf-latex-multicolumn.pdf", "pdfcpu-hl1396-scan-rotated.pdf", "pypdf-geotopo-117p.pdf"})
      files.push_back(std::string(VELQUIN_CORPUS_DIR) + "/" + name);

  std::printf("Drawing a page into a 32-bit bitmap: ms per page, best of %d\n", kRuns);
  std::printf("  %-34s %4s %4s  %9s %9s  %9s %9s\n", "file", "page", "dpi", "whole 1t", "whole Nt", "bands 1t",
              "bands Nt");
  bool allDrawn = true;
  for (const std::string& file : files) {
    for (int dpi : kDpis) {
      const std::vector<Timing> one = TimeFile(file, dpi, 1);
      const std::vector<Timing> many = TimeFile(file, dpi, 0);
      for (size_t i = 0; i < one.size() && i < many.size(); ++i) {
        allDrawn = allDrawn && one[i].drawn && many[i].drawn;
        std::printf("  %-34s %4zu %4d  %9.1f %9.1f  %9.1f %9.1f\n",
                    std::filesystem::path(file).filename().string().substr(0, 34).c_str(), i + 1, dpi, one[i].wholeMs,
                    many[i].wholeMs, one[i].bandsMs, many[i].bandsMs);
      }
    }
  }
  std::filesystem::remove(scratch);
  if (!allDrawn) std::printf("some page could not be drawn\n");
  return allDrawn ? 0 : 1;
}
