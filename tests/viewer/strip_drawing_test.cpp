// An update rectangle drawn in strips on several threads is, byte for byte,
// the rectangle drawn on one thread: text, shapes, greys and scanned images,
// turned or not, whole or in part, at the display's depth (this file also
// runs at 8, 16 and 24 bits, where each strip goes through a scratch band).
#include <cstdint>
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
// More threads than strips of a small page would get from the cores here.
constexpr int kThreads = 4;

// A page of every kind of content: filled shapes, text in black and grey,
// and a 1-bit scanned image of fine dots whose edges fall between pixels.
velquin_test::PdfPage MixedPage(int rotate) {
  velquin_test::PdfPage page = velquin_test::LetterPage("Strips on threads");
  page.rotate = rotate;
  page.rects = {{36, 648, 108, 108, velquin_test::kRed},
                {36, 36, 540, 36, velquin_test::kBlue},
                {400.3, 300.7, 150, 150, velquin_test::kGreen}};
  for (int i = 0; i < 20; ++i)
    page.texts.push_back(
        {72, 600.0 - i * 14.3, 11, "The quick brown fox jumps over the lazy dog " + std::to_string(i), i % 3 * 0.3});
  velquin_test::BitImage image{100.2, 150.6, 216, 270, 900, 1125, {}};
  const int rowBytes = (image.columns + 7) / 8;
  image.bits.assign(static_cast<size_t>(rowBytes) * image.rows, '\0');
  unsigned state = 11;
  for (int y = 0; y < image.rows; ++y)
    for (int x = 0; x < image.columns; ++x) {
      state = state * 1103515245u + 12345u;
      if ((state >> 16) % image.columns >= static_cast<unsigned>(x))
        image.bits[static_cast<size_t>(y) * rowBytes + x / 8] |= static_cast<char>(0x80 >> (x % 8));
    }
  page.images.push_back(image);
  return page;
}

struct Case {
  const char* what;
  const char* corpusFile;  // null: the fixture
  int page;                // from 0
  int turn;                // added to the page's own rotation
  bool upperPart;          // the update rectangle is the upper 60 % of the page
};
void PrintTo(const Case& c, std::ostream* os) { *os << c.what; }

// The bytes of a bitmap of the display's format after the page was drawn
// with `threads` threads through the engine's matrix for its rotation.
std::vector<uint8_t> DrawnBytes(int threads, const std::string& pdf, const Case& c, bool* drawn) {
  viewer::HostConfig config;
  config.drawThreads = threads;
  viewer::Host host(config);
  PDDoc doc = velquin_test::OpenThroughHost(host, pdf);
  EXPECT_NE(doc, nullptr) << pdf;
  if (!doc) return {};
  PDPage page = HostEntry<PDDocAcquirePageProc>(host, kPDModelHFTName, PDDocAcquirePageSEL)(doc, c.page);
  const ASFixedRect box = velquin_test::PageBox(host, page);
  const int rotation = (velquin_test::PageRotation(host, page) + c.turn) % 360;
  const ASFixed scale = velquin_test::ScaleForDpi(kDpi);
  const bool sideways = rotation == 90 || rotation == 270;
  const int boxWidth = static_cast<int>(ASFixedToDouble(box.right - box.left) * ASFixedToDouble(scale) + 0.5);
  const int boxHeight = static_cast<int>(ASFixedToDouble(box.top - box.bottom) * ASFixedToDouble(scale) + 0.5);
  velquin_test::MemoryBitmap bitmap(sideways ? boxHeight : boxWidth, sideways ? boxWidth : boxHeight);
  bitmap.FillBytes(0x55);
  ASFixedRect update = box;
  if (c.upperPart) update.bottom = box.top - (box.top - box.bottom) / 10 * 6;
  *drawn = velquin_test::DrawThroughHost(host, page, bitmap.Dc(),
                                         velquin_test::RegionMatrix(host, box, rotation, scale), update);
  const win32::BitmapSurface s = bitmap.Surface();
  std::vector<uint8_t> bytes(s.bits, s.bits + s.stride * static_cast<size_t>(s.height));
  HostEntry<PDPageReleaseProc>(host, kPDModelHFTName, PDPageReleaseSEL)(page);
  HostEntry<PDDocCloseProc>(host, kPDModelHFTName, PDDocCloseSEL)(doc);
  return bytes;
}

class StripDrawing : public testing::TestWithParam<Case> {
 protected:
  velquin_test::ScratchDir dir_;
};

TEST_P(StripDrawing, IsTheOneThreadDrawByteForByte) {
  const Case& c = GetParam();
  if (c.corpusFile) VELQUIN_REQUIRE_CORPUS();
  std::string pdf;
  if (c.corpusFile) {
    pdf = velquin_test::CorpusFile(c.corpusFile);
  } else {
    pdf = dir_.File("mixed.pdf");
    velquin_test::WriteFile(pdf, velquin_test::MakePdf({MixedPage(0), MixedPage(90)}));
  }
  bool drawnOnOne = false;
  bool drawnOnMany = false;
  const std::vector<uint8_t> one = DrawnBytes(1, pdf, c, &drawnOnOne);
  const std::vector<uint8_t> many = DrawnBytes(kThreads, pdf, c, &drawnOnMany);
  EXPECT_TRUE(drawnOnOne);
  EXPECT_TRUE(drawnOnMany);
  ASSERT_EQ(one.size(), many.size());
  size_t unlike = 0;
  for (size_t i = 0; i < one.size(); ++i) unlike += one[i] != many[i];
  EXPECT_EQ(unlike, 0u) << "bytes that differ";
}

INSTANTIATE_TEST_SUITE_P(Pages, StripDrawing,
                         testing::Values(Case{"Fixture", nullptr, 0, 0, false},
                                         Case{"FixtureTurned90", nullptr, 0, 90, false},
                                         Case{"FixtureRotate90", nullptr, 1, 0, false},
                                         Case{"FixtureUpperPart", nullptr, 0, 0, true},
                                         Case{"FixtureRotate90UpperPart", nullptr, 1, 0, true},
                                         Case{"CorpusScanRotate270", "pdfcpu-hl1396-scan-rotated.pdf", 5, 0, true},
                                         Case{"CorpusMeshShadings", "pdfjs-personwithdog.pdf", 0, 0, false},
                                         Case{"CorpusBlendModes", "pdfjs-transparency-group.pdf", 0, 0, false},
                                         Case{"CorpusTransparency", "pdfjs-alphatrans.pdf", 0, 0, false},
                                         Case{"CorpusText", "pypdf-latex-multicolumn.pdf", 0, 0, false}),
                         [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.what); });

// A page that cannot be drawn raises however many threads draw it.
TEST(StripDrawingFailure, ADamagedPageRaisesOnEveryThreadCount) {
  velquin_test::ScratchDir dir;
  velquin_test::PdfPage damaged = MixedPage(0);
  damaged.damagedContent = true;
  const std::string pdf = dir.File("damaged.pdf");
  velquin_test::WriteFile(pdf, velquin_test::MakePdf({damaged}));
  for (int threads : {1, kThreads}) {
    bool drawn = true;
    DrawnBytes(threads, pdf, Case{"Damaged", nullptr, 0, 0, false}, &drawn);
    EXPECT_FALSE(drawn) << threads << " threads";
  }
}

}  // namespace
