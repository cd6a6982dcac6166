/*
 * Prepares the input of an export run and reads back its outcome. A test writes a PDF from the
 * generated pages, opens it through a fresh host, and runs an export with the stored options. It
 * then examines the output with libtiff or ImageMagick and checks the host for leftovers; that
 * last check needs the view opened first.
 */
#include "tests/export/run_support.h"

#include <tiffio.h>

#include "platform/sdk/as_fixed.h"
#include "plugin/export/naming.h"
#include "plugin/lifecycle/plugin_main.h"
#include "tests/support/child_process.h"

namespace export_test {

std::vector<velquin_test::PdfPage> InchWidePages(int n) {
  std::vector<velquin_test::PdfPage> pages;
  for (int i = 1; i <= n; ++i) {
    velquin_test::PdfPage page;
    // PDF units are 72 to the inch, so page 3 is 216 wide and comes out 300 pixels wide at 100
    // dpi.
    page.width = 72.0 * i;
    page.height = 72;
    page.texts.push_back({4, 30, 12, std::to_string(i)});
    pages.push_back(page);
  }
  return pages;
}

ExportSettings StoredOptions(const char* compression, int outputPage, int pageRange) {
  ExportSettings s;
  s.resolution = std::to_string(kDpi);
  s.compression = compression;
  // Only the kind decides, so unrecognised text, which counts as TIFF, gets 1 too.
  s.color = FormatKindOf(compression) == FormatKind::Tiff ? 1 : 0;
  s.colorDepth = "16 million colors";
  s.outputPage = outputPage;
  s.pageRange = pageRange;
  return s;
}

std::vector<TiffPage> TiffPagesOf(const std::string& path) {
  std::vector<TiffPage> pages;
  TIFF* tiff = TIFFOpen(path.c_str(), "r");
  if (!tiff) return pages;
  // Opening has already loaded the first directory, so it is read before moving on.
  do {
    TiffPage page;
    TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &page.width);
    TIFFGetField(tiff, TIFFTAG_PAGENUMBER, &page.index, &page.count);
    pages.push_back(page);
  } while (TIFFReadDirectory(tiff));
  TIFFClose(tiff);
  return pages;
}

std::string Identify(const std::string& path) {
  std::string printed;
  if (velquin_test::RunProgram({"identify", "-format", "%m %wx%h %Q", path}, &printed) != 0) return "unreadable";
  return printed;
}

FileDialogSeen SeenOf(const CFileDialog& dialog) {
  return {dialog.IsOpenDialog(), dialog.DefaultExtension(), dialog.Filter(), dialog.Flags()};
}

void MenuRunTest::OpenView(const std::string& pdf, int shownPage) {
  host_.emplace();
  // A failed assertion returns from this method only; the calling test carries on unless it checks
  // for fatal failures.
  ASSERT_TRUE(host_->BindEntryPoint(&PlugInMain, "Velquin in this test").Bound());
  host_->InitPlugins();
  std::string error;
  view_ = host_->OpenDocumentView(pdf, fixedOne, shownPage, &error);
  ASSERT_NE(view_, nullptr) << error;
}

void MenuRunTest::ExpectTheHostHasAllBack() {
  EXPECT_EQ(host_->AcquiredPageCount(), 0);
  EXPECT_EQ(host_->OpenDocumentCount(), 1);  // the view's, untouched
  EXPECT_EQ(host_->LivePathCount(), 0);
  EXPECT_TRUE(host_->ModelessDialogs().empty());
  EXPECT_EQ(host_->CurrentCursor(), nullptr);
}

}  // namespace export_test
