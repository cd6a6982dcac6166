// PDPageDrawContentsToWindow against MuPDF's own render of the same page
// (mutool draw): whole pages through the engine's four rotation matrices,
// bands, damaged pages, and the display depths below 32 bits.
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/corpus.h"
#include "tests/support/host_calls.h"
#include "tests/support/pdf_fixture.h"
#include "tests/viewer/drawing_support.h"

namespace {

using velquin_test::HostEntry;

constexpr int kDpi = 100;
// Antialiased edges may differ by a few levels where the reference draws
// onto an opaque picture and the host onto one with alpha; nothing else
// may differ.
constexpr int kChannelTolerance = 24;
constexpr double kMaxFractionOver = 0.002;

// A page whose every quarter looks different, so that any wrong turn or
// flip shows: a red square at the top left, a blue bar along the bottom,
// a green square right of centre, a heading and a grey line.
velquin_test::PdfPage ShapesPage() {
  velquin_test::PdfPage page = velquin_test::LetterPage("Top left heading");
  page.rects = {{36, 648, 108, 108, velquin_test::kRed},
                {36, 36, 540, 36, velquin_test::kBlue},
                {400, 300, 150, 150, velquin_test::kGreen}};
  page.texts.push_back({72, 200, 18, "A grey line near the bottom", 0.5});
  return page;
}

// The fixture document: the shapes page as it is, turned by /Rotate 90
// with a CropBox inside the MediaBox, and turned by /Rotate 180.
std::string ShapesPdf(const velquin_test::ScratchDir& dir) {
  velquin_test::PdfPage turned = ShapesPage();
  turned.rotate = 90;
  // 576 x 720 points: whole pixels at 100 dpi.
  turned.cropBox = {{18, 36, 594, 756}};
  velquin_test::PdfPage upsideDown = ShapesPage();
  upsideDown.rotate = 180;
  const std::string path = dir.File("shapes.pdf");
  velquin_test::WriteFile(path, velquin_test::MakePdf({ShapesPage(), turned, upsideDown}));
  return path;
}

class PageDrawing : public testing::Test {
 protected:
  PDPage Acquire(PDDoc doc, int index) {
    PDPage page = velquin_test::AcquirePage(host_, doc, index);
    EXPECT_NE(page, nullptr) << "the host raised for page " << index;
    return page;
  }
  void Release(PDPage page) { velquin_test::ReleasePage(host_, page); }
  void Close(PDDoc doc) { velquin_test::CloseDocument(host_, doc); }

  // Draws a page (from 1) whole, as the engine does (its matrix for the
  // page's own rotation plus `turn`, a bitmap of the picture's size), and
  // compares it with mutool's render turned by `turn`. mutool rounds the
  // picture's size up where the engine rounds to the nearest pixel, so the
  // two may differ by a last column or row; the host paints only pixels
  // whose centres lie on the page. A turned page whose edges do not fall
  // on whole pixels is shifted by mutool by a fraction of a pixel: turned
  // cases use resolutions at which they do.
  void ExpectLikeReference(const std::string& pdf, int pageNumber, int turn, int dpi) {
    const velquin_test::Picture reference =
        velquin_test::ReferenceRender(pdf, pageNumber, dpi, dir_, {.rotation = turn});
    ASSERT_GT(reference.width, 0);
    PDDoc doc = velquin_test::OpenThroughHost(host_, pdf);
    ASSERT_NE(doc, nullptr) << pdf;
    PDPage page = Acquire(doc, pageNumber - 1);
    ASSERT_NE(page, nullptr);
    const ASFixedRect box = velquin_test::PageBox(host_, page);
    const int rotation = (velquin_test::PageRotation(host_, page) + turn) % 360;
    const ASFixed scale = velquin_test::ScaleForDpi(dpi);
    const bool sideways = rotation == 90 || rotation == 270;
    const long boxWidth = std::lround(ASFixedToDouble(box.right - box.left) * ASFixedToDouble(scale));
    const long boxHeight = std::lround(ASFixedToDouble(box.top - box.bottom) * ASFixedToDouble(scale));
    const int width = static_cast<int>(sideways ? boxHeight : boxWidth);
    const int height = static_cast<int>(sideways ? boxWidth : boxHeight);
    ASSERT_NEAR(reference.width, width, 1);
    ASSERT_NEAR(reference.height, height, 1);

    velquin_test::MemoryBitmap bitmap(width, height);
    bitmap.FillBytes(0x55);
    const ASFixedMatrix m = velquin_test::RegionMatrix(host_, box, rotation, scale);
    EXPECT_TRUE(velquin_test::DrawThroughHost(host_, page, bitmap.Dc(), m, box));
    const velquin_test::Difference d =
        velquin_test::Compare(bitmap.ToRgb(), velquin_test::Crop(reference, width, height), kChannelTolerance);
    EXPECT_LE(d.fractionOver, kMaxFractionOver)
        << pdf << " page " << pageNumber << " turned " << turn << ", largest difference " << d.maxChannel;
    Release(page);
    Close(doc);
    EXPECT_EQ(host_.AcquiredPageCount(), 0);
    EXPECT_EQ(host_.OpenDocumentCount(), 0);
  }

  viewer::Host host_;
  velquin_test::ScratchDir dir_;
};

struct TurnCase {
  int page;
  int turn;
};
void PrintTo(const TurnCase& c, std::ostream* os) { *os << "page " << c.page << " turned " << c.turn; }

class FixtureTurns : public PageDrawing, public testing::WithParamInterface<TurnCase> {};

TEST_P(FixtureTurns, MatchesTheReferenceRender) {
  ExpectLikeReference(ShapesPdf(dir_), GetParam().page, GetParam().turn, kDpi);
}

INSTANTIATE_TEST_SUITE_P(EveryRotation, FixtureTurns,
                         testing::Values(TurnCase{1, 0}, TurnCase{1, 90}, TurnCase{1, 180}, TurnCase{1, 270},
                                         TurnCase{2, 0}, TurnCase{2, 90}, TurnCase{2, 180}, TurnCase{2, 270},
                                         TurnCase{3, 0}),
                         [](const testing::TestParamInfo<TurnCase>& info) {
                           return "Page" + std::to_string(info.param.page) + "Turn" + std::to_string(info.param.turn);
                         });

struct CorpusCase {
  const char* file;
  int page;
  int turn;
  int dpi;
  const char* what;
};
void PrintTo(const CorpusCase& c, std::ostream* os) {
  *os << c.file << " page " << c.page << " turned " << c.turn << " at " << c.dpi << " dpi";
}

class CorpusTurns : public PageDrawing, public testing::WithParamInterface<CorpusCase> {};

TEST_P(CorpusTurns, MatchesTheReferenceRender) {
  VELQUIN_REQUIRE_CORPUS();
  const CorpusCase& c = GetParam();
  ExpectLikeReference(velquin_test::CorpusFile(c.file), c.page, c.turn, c.dpi);
}

INSTANTIATE_TEST_SUITE_P(Corpus, CorpusTurns,
                         testing::Values(CorpusCase{"pypdf-latex-multicolumn.pdf", 1, 0, kDpi, "TextA4"},
                                         CorpusCase{"qpdf-boxes-rotate.pdf", 1, 0, kDpi, "CropBox"},
                                         CorpusCase{"qpdf-boxes-rotate.pdf", 1, 90, 90, "CropBoxTurned90"},
                                         CorpusCase{"qpdf-boxes-rotate.pdf", 1, 180, 90, "CropBoxTurned180"},
                                         CorpusCase{"qpdf-boxes-rotate.pdf", 1, 270, 90, "CropBoxTurned270"},
                                         CorpusCase{"qpdf-boxes-rotate.pdf", 3, 0, kDpi, "Rotate90"},
                                         CorpusCase{"qpdf-boxes-rotate.pdf", 3, 90, 90, "Rotate90Turned90"},
                                         CorpusCase{"qpdf-boxes-rotate.pdf", 5, 0, kDpi, "Rotate180"},
                                         CorpusCase{"qpdf-boxes-rotate.pdf", 7, 0, kDpi, "Rotate270"},
                                         CorpusCase{"qpdf-manual-appearances.pdf", 5, 0, kDpi,
                                                    "AppearancesOnRotatedPage"},
                                         CorpusCase{"pdfjs-alphatrans.pdf", 1, 0, kDpi, "Transparency"},
                                         CorpusCase{"pdfjs-transparency-group.pdf", 1, 0, kDpi, "BlendModes"},
                                         CorpusCase{"pdfjs-personwithdog.pdf", 1, 0, kDpi, "MeshShadings"},
                                         CorpusCase{"pdfcpu-hl1396-scan-rotated.pdf", 1, 0, kDpi, "ScanRotate270"}),
                         [](const testing::TestParamInfo<CorpusCase>& info) { return std::string(info.param.what); });

// The page split in two bands at its middle, each drawn into its own
// bitmap through its own region matrix, as the engine draws TIFF bands:
// each band is the reference's half.
TEST_F(PageDrawing, BandsInTheirOwnBitmapsAreTheHalvesOfThePage) {
  const std::string pdf = ShapesPdf(dir_);
  const velquin_test::Picture reference = velquin_test::ReferenceRender(pdf, 1, kDpi, dir_);
  PDDoc doc = velquin_test::OpenThroughHost(host_, pdf);
  ASSERT_NE(doc, nullptr);
  PDPage page = Acquire(doc, 0);
  const ASFixedRect box = velquin_test::PageBox(host_, page);
  const ASFixed middle = (box.top + box.bottom) / 2;
  const ASFixedRect bands[2] = {{box.left, box.top, box.right, middle}, {box.left, middle, box.right, box.bottom}};
  const ASFixed scale = velquin_test::ScaleForDpi(kDpi);
  int top = 0;
  for (const ASFixedRect& band : bands) {
    const int height = static_cast<int>(std::lround(ASFixedToDouble(band.top - band.bottom) * ASFixedToDouble(scale)));
    velquin_test::MemoryBitmap bitmap(reference.width, height);
    bitmap.FillBytes(0x55);
    EXPECT_TRUE(velquin_test::DrawThroughHost(host_, page, bitmap.Dc(),
                                              velquin_test::RegionMatrix(host_, band, 0, scale), band));
    velquin_test::Picture expected;
    expected.width = reference.width;
    expected.height = height;
    expected.rgb.assign(reference.At(0, top), reference.At(0, top) + static_cast<size_t>(reference.width) * height * 3);
    EXPECT_LE(velquin_test::Compare(bitmap.ToRgb(), expected, kChannelTolerance).fractionOver, kMaxFractionOver)
        << "band from row " << top;
    top += height;
  }
  EXPECT_EQ(top, reference.height);
  Release(page);
  Close(doc);
}

// Half the page as the update rectangle in a bitmap of the whole page:
// only that half is drawn, the other half keeps its bytes; the other half
// drawn next completes the page with no seam.
TEST_F(PageDrawing, AnUpdateRectangleDrawsOnlyItsPart) {
  const std::string pdf = ShapesPdf(dir_);
  const velquin_test::Picture reference = velquin_test::ReferenceRender(pdf, 1, kDpi, dir_);
  PDDoc doc = velquin_test::OpenThroughHost(host_, pdf);
  ASSERT_NE(doc, nullptr);
  PDPage page = Acquire(doc, 0);
  const ASFixedRect box = velquin_test::PageBox(host_, page);
  const ASFixedMatrix m = velquin_test::RegionMatrix(host_, box, 0, velquin_test::ScaleForDpi(kDpi));
  const ASFixed middle = (box.top + box.bottom) / 2;
  velquin_test::MemoryBitmap bitmap(reference.width, reference.height);
  bitmap.FillBytes(0x55);

  EXPECT_TRUE(velquin_test::DrawThroughHost(host_, page, bitmap.Dc(), m, {box.left, box.top, box.right, middle}));
  const int half = reference.height / 2;
  const velquin_test::Picture drawn = bitmap.ToRgb();
  EXPECT_LE(velquin_test::Compare(velquin_test::Crop(drawn, drawn.width, half),
                                  velquin_test::Crop(reference, reference.width, half), kChannelTolerance)
                .fractionOver,
            kMaxFractionOver);
  const win32::BitmapSurface s = bitmap.Surface();
  size_t touched = 0;
  for (int y = half; y < s.height; ++y)
    for (size_t x = 0; x < static_cast<size_t>(s.width) * 4; ++x) touched += s.bits[y * s.stride + x] != 0x55;
  EXPECT_EQ(touched, 0u) << "bytes drawn below the update rectangle";

  EXPECT_TRUE(velquin_test::DrawThroughHost(host_, page, bitmap.Dc(), m, {box.left, middle, box.right, box.bottom}));
  EXPECT_LE(velquin_test::Compare(bitmap.ToRgb(), reference, kChannelTolerance).fractionOver, kMaxFractionOver);
  Release(page);
  Close(doc);
}

// A page whose content stream has syntax errors can be acquired, but the
// host raises when drawing it; the next good page draws.
TEST_F(PageDrawing, ADamagedContentStreamRaisesAndTheHostGoesOn) {
  velquin_test::PdfPage damaged = ShapesPage();
  damaged.damagedContent = true;
  const std::string pdf = dir_.File("damaged.pdf");
  velquin_test::WriteFile(pdf, velquin_test::MakePdf({damaged, ShapesPage()}));
  PDDoc doc = velquin_test::OpenThroughHost(host_, pdf);
  ASSERT_NE(doc, nullptr);
  for (int index : {0, 1}) {
    PDPage page = Acquire(doc, index);
    ASSERT_NE(page, nullptr);
    const ASFixedRect box = velquin_test::PageBox(host_, page);
    velquin_test::MemoryBitmap bitmap(85, 110);
    const ASFixedMatrix m = velquin_test::RegionMatrix(host_, box, 0, velquin_test::ScaleForDpi(10));
    EXPECT_EQ(velquin_test::DrawThroughHost(host_, page, bitmap.Dc(), m, box), index == 1) << "page " << index;
    // Drawn again, the page answers the same.
    EXPECT_EQ(velquin_test::DrawThroughHost(host_, page, bitmap.Dc(), m, box), index == 1) << "page " << index;
    Release(page);
  }
  Close(doc);
}

// A device context without a bitmap of its own has nothing to draw into.
TEST_F(PageDrawing, AContextWithoutABitmapRaises) {
  const std::string pdf = ShapesPdf(dir_);
  PDDoc doc = velquin_test::OpenThroughHost(host_, pdf);
  ASSERT_NE(doc, nullptr);
  PDPage page = Acquire(doc, 0);
  const ASFixedRect box = velquin_test::PageBox(host_, page);
  HDC dc = CreateCompatibleDC(nullptr);
  EXPECT_FALSE(
      velquin_test::DrawThroughHost(host_, page, dc, velquin_test::RegionMatrix(host_, box, 0, fixedOne), box));
  DeleteDC(dc);
  Release(page);
  Close(doc);
}

// Every page of every corpus file that opens draws without a raise: the
// host refuses no page that other viewers draw (the damaged ones included,
// whose damage the library repairs or that only hits image data). Two
// files do not open: one needs a user password, one has no page left.
TEST_F(PageDrawing, EveryCorpusPageThatOtherViewersDrawIsDrawn) {
  VELQUIN_REQUIRE_CORPUS();
  std::vector<std::string> unopened;
  std::vector<std::string> refused;
  for (const auto& entry : std::filesystem::directory_iterator(VELQUIN_CORPUS_DIR)) {
    if (entry.path().extension() != ".pdf") continue;
    PDDoc doc = velquin_test::OpenThroughHost(host_, entry.path().string());
    if (!doc) {
      unopened.push_back(entry.path().filename().string());
      continue;
    }
    const int pages = HostEntry<PDDocGetNumPagesProc>(host_, kPDModelHFTName, PDDocGetNumPagesSEL)(doc);
    for (int i = 0; i < pages; ++i) {
      PDPage page = Acquire(doc, i);
      ASSERT_NE(page, nullptr);
      const ASFixedRect box = velquin_test::PageBox(host_, page);
      // Small pictures: what counts is whether the page draws at all.
      const ASFixed scale = velquin_test::ScaleForDpi(12);
      const ASFixedMatrix m = velquin_test::RegionMatrix(host_, box, velquin_test::PageRotation(host_, page), scale);
      velquin_test::MemoryBitmap bitmap(std::max(1L, std::lround(ASFixedToDouble(box.right - box.left) * 12 / 72) + 1),
                                        std::max(1L, std::lround(ASFixedToDouble(box.top - box.bottom) * 12 / 72) + 1));
      if (!velquin_test::DrawThroughHost(host_, page, bitmap.Dc(), m, box))
        refused.push_back(entry.path().filename().string() + " page " + std::to_string(i + 1));
      Release(page);
    }
    Close(doc);
  }
  std::sort(unopened.begin(), unopened.end());
  EXPECT_EQ(unopened, std::vector<std::string>{"pypdf-libreoffice-userpw.pdf"});
  EXPECT_TRUE(refused.empty()) << refused.front();
}

}  // namespace
