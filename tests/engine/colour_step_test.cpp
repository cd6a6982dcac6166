// Black-and-white pages through the whole engine (drawn by the host,
// fetched at 8 bits through the display's palette, dithered by the
// toolkit, written as Group 4 or BMP): text comes out with clean edges,
// flat greys with their density, pure colours solid.
#include <cmath>
#include <string>

#include "conversion_support.h"

namespace {

using velquin_test::Picture;

// Grey patches of 10 % to 90 % black, an inch square each, in a row of
// five and a row of four, below lines of text from 6 to 24 points.
constexpr int kPatchPercents[] = {10, 20, 30, 40, 50, 60, 70, 80, 90};
constexpr double kPatchPoints = 72;
constexpr double kPatchLeft = 36;
constexpr double kPatchStep = 108;
constexpr double kPatchTop = 520;  // points from the page's bottom to the first row's top
constexpr double kTextSizes[] = {6, 8, 10, 12, 16, 24};
constexpr double kTextTop = 760;
constexpr double kTextBottom = 590;  // points from the page's bottom, below the last line
// A solid black bar at the bottom.
constexpr double kBarBottom = 40;
constexpr double kBarHeight = 30;

double PatchLeft(int i) { return kPatchLeft + (i % 5) * kPatchStep; }
double PatchTop(int i) { return kPatchTop - (i / 5) * kPatchStep; }

velquin_test::PdfPage BlackAndWhitePage() {
  velquin_test::PdfPage page;
  double y = kTextTop;
  for (double size : kTextSizes) {
    y -= size * 1.4;
    page.texts.push_back({36.3, y, size, "Sphinx of black quartz, judge my vow: 0123456789 (iIl1|) & WAVE", 0});
  }
  for (int i = 0; i < 9; ++i) {
    const double grey = 1 - kPatchPercents[i] / 100.0;
    page.rects.push_back({PatchLeft(i), PatchTop(i) - kPatchPoints, kPatchPoints, kPatchPoints, {grey, grey, grey}});
  }
  page.rects.push_back({36, kBarBottom, 540, kBarHeight, velquin_test::kBlack});
  return page;
}

bool Black(const Picture& p, int x, int y) { return p.At(x, y)[0] == 0; }

long Isolated(const Picture& p, int bottom) {
  long isolated = 0;
  for (int y = 1; y < bottom; ++y)
    for (int x = 1; x + 1 < p.width; ++x) {
      if (!Black(p, x, y)) continue;
      bool alone = true;
      for (int dy = -1; dy <= 1 && alone; ++dy)
        for (int dx = -1; dx <= 1 && alone; ++dx)
          if ((dx || dy) && Black(p, x + dx, y + dy)) alone = false;
      isolated += alone;
    }
  return isolated;
}

class BlackAndWhitePages : public engine_test::ConversionTest {
 protected:
  Picture Convert(const char* format, int dpi) {
    AVDoc view = OpenPages({BlackAndWhitePage()});
    const std::string output = File(std::string("page.") + (format[0] == 'T' ? "tif" : "bmp"));
    PageConversionRequest r = Request(nullptr, output, format, static_cast<float>(dpi));
    r.colorOutput = 0;
    EXPECT_EQ(ConvertToFile(view, 0, r), 1);
    EXPECT_TRUE(messages_.empty()) << messages_.front();
    return format[0] == 'T' ? engine_test::ReadTiffPage(output) : engine_test::ReadBmpFile(output, dir_);
  }
};

// The text's anti-aliased rims become clean edges, each grey patch keeps its share
// of black within 0.04 (the whole square, rim included), and black and
// white stay solid: the same for a TIFF page drawn in bands and a BMP page
// drawn whole (at 150 dpi: at 200 a BMP page would be held to 188).
TEST_F(BlackAndWhitePages, KeepTextCleanAndGreysTrue) {
  const struct {
    const char* format;
    int dpi;
  } cases[] = {{"TIFF Group 4", 200}, {"BMP", 150}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.format);
    const int dpi = c.dpi;
    const Picture picture = Convert(c.format, dpi);
    ASSERT_EQ(picture.width, 1700 * dpi / 200);
    ASSERT_EQ(picture.height, 2200 * dpi / 200);
    EXPECT_TRUE(engine_test::OnlyBlackAndWhite(picture));
    const int textBottom = static_cast<int>((792 - kTextBottom) * dpi / 72);
    EXPECT_LE(Isolated(picture, textBottom), 10);
    // Edges as clean as the drawing thresholded: about as many black and
    // white changes along the text rows as MuPDF's own grey render cut at
    // half grey has (dithered rims add 6 %).
    const Picture reference = velquin_test::ReferenceRender(File("doc.pdf"), 1, dpi, dir_);
    ASSERT_EQ(reference.width, picture.width);
    long changes = 0, referenceChanges = 0;
    for (int y = 0; y < textBottom; ++y)
      for (int x = 1; x < picture.width; ++x) {
        changes += Black(picture, x, y) != Black(picture, x - 1, y);
        referenceChanges += (reference.At(x, y)[1] < 128) != (reference.At(x - 1, y)[1] < 128);
      }
    EXPECT_LE(double(changes), 1.02 * double(referenceChanges));
    for (int i = 0; i < 9; ++i) {
      SCOPED_TRACE(testing::Message() << kPatchPercents[i] << " % black");
      const int left = static_cast<int>(std::lround(PatchLeft(i) * dpi / 72));
      const int top = static_cast<int>(std::lround((792 - PatchTop(i)) * dpi / 72));
      const int side = static_cast<int>(kPatchPoints * dpi / 72);
      const double share = 1 - engine_test::MeanLuminance(picture, left, top, side, side) / 255;
      EXPECT_NEAR(share, kPatchPercents[i] / 100.0, 0.04);
    }
    // The bar, less a pixel at its rims, is solid; the margin beside it white.
    const int barTop = static_cast<int>((792 - kBarBottom - kBarHeight) * dpi / 72) + 1;
    const int barLeft = 36 * dpi / 72 + 1;
    EXPECT_EQ(engine_test::MeanLuminance(picture, barLeft, barTop, 7 * dpi - 2, dpi * 3 / 8), 0);
    EXPECT_EQ(engine_test::MeanLuminance(picture, 0, barTop, barLeft - 2, dpi * 3 / 8), 255);
  }
}

}  // namespace
