// The toolkit's dither on a page-like fixture: anti-aliased text at several
// sizes, flat grey patches from 5 % to 95 % black, and solid black and
// white. Text must come out with clean edges (hardly a black pixel on its
// own), greys as patterns of their own density, pure colours untouched.
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QTransform>
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "platform/toolkit/bitmap_save.h"

namespace {

constexpr int kWidth = 1200;
constexpr int kHeight = 900;
// Text rows, each size in a book face with thin hairlines and serifs and
// in a sans face: from about 5-point text at 200 dpi up to a heading.
constexpr int kTextSizes[] = {10, 13, 17, 22, 30, 44};
constexpr const char* kFaces[] = {"Nimbus Roman", "DejaVu Sans"};
constexpr char kText[] = "Sphinx of black quartz, judge my vow: 0123456789 (iIl1|) & WAVE";
constexpr int kTextBottom = 330;
// Line art: rules from half a pixel to two pixels wide, slanted by one
// pixel in 60 so that their rims take every grey.
constexpr int kRules = 7;
constexpr double kRuleWidthStep = 0.25;
constexpr int kRuleTop = 345;
constexpr int kRuleSpacing = 12;
constexpr int kRuleLeft = 20;
constexpr int kRuleRight = 1180;
constexpr double kRuleSlope = 1.0 / 60;
// Patches: 5 % to 95 % black in steps of 5, each a square of kPatch pixels.
constexpr int kPatchCount = 19;
constexpr int kPatch = 100;
constexpr int kPatchStep = 115;
constexpr int kPatchTop = 450;
constexpr int kPatchesPerRow = 10;
// A solid black bar beside white, below the patches.
constexpr int kBarTop = 800;
constexpr int kBarBottom = 860;

int PatchPercent(int i) { return 5 * (i + 1); }
int PatchLeft(int i) { return 20 + (i % kPatchesPerRow) * kPatchStep; }
int PatchTop(int i) { return kPatchTop + (i / kPatchesPerRow) * kPatchStep; }
double RuleWidth(int i) { return kRuleWidthStep * (i + 2); }
double RuleCentre(int i, double x) { return kRuleTop + kRuleSpacing * i + 0.37 + (x - kRuleLeft) * kRuleSlope; }

// The fixture as an 8-bit grey picture, top row first.
QImage Fixture() {
  QImage image(kWidth, kHeight, QImage::Format_Grayscale8);
  image.fill(255);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  // Glyph outlines filled as paths, at fractional positions: anti-aliased
  // as a PDF renderer draws them, with no hinting to snap stems to pixels.
  painter.setPen(Qt::NoPen);
  painter.setBrush(Qt::black);
  double baseline = 0.4;
  for (int size : kTextSizes)
    for (const char* face : kFaces) {
      QFont font(face);
      font.setPixelSize(size);
      baseline += size * 1.15;
      QPainterPath path;
      path.addText(QPointF(10.3, baseline), font, kText);
      painter.drawPath(path);
    }
  for (int i = 0; i < kRules; ++i) {
    QPainterPath rule;
    const double half = RuleWidth(i) / 2;
    rule.moveTo(kRuleLeft, RuleCentre(i, kRuleLeft) - half);
    rule.lineTo(kRuleRight, RuleCentre(i, kRuleRight) - half);
    rule.lineTo(kRuleRight, RuleCentre(i, kRuleRight) + half);
    rule.lineTo(kRuleLeft, RuleCentre(i, kRuleLeft) + half);
    rule.closeSubpath();
    painter.drawPath(rule);
  }
  for (int i = 0; i < kPatchCount; ++i) {
    const int level = static_cast<int>(std::lround(255 * (1 - PatchPercent(i) / 100.0)));
    painter.fillRect(PatchLeft(i), PatchTop(i), kPatch, kPatch, QColor(level, level, level));
  }
  painter.fillRect(20, kBarTop, 500, kBarBottom - kBarTop, Qt::black);
  painter.end();
  return image;
}

// The record over the grey picture's rows (borrowed, not owned).
TkBitmap Record(QImage& image) {
  TkBitmap b;
  b.width = image.width();
  b.height = image.height();
  b.bitsPerPixel = 8;
  b.bytesPerLine = static_cast<uint32_t>(image.bytesPerLine());
  b.colorCount = 256;
  for (int i = 0; i < 256; ++i) b.palette[i] = {uint8_t(i), uint8_t(i), uint8_t(i)};
  b.pixels = image.bits();
  return b;
}

// The dithered picture: true for black, top row first.
class Dithered {
 public:
  explicit Dithered(const TkBitmap& source) : width_(source.width), height_(source.height) {
    dib_.resize(static_cast<size_t>(TkSavedDibBytes(&source)));
    result_ = TkSaveBitmapMemory(&source, dib_.data(), dib_.size());
  }
  int Result() const { return result_; }
  bool Black(int x, int y) const {
    const size_t stride = (static_cast<size_t>(width_) + 31) / 32 * 4;
    const uint8_t* row = dib_.data() + 40 + 8 + (height_ - 1 - y) * stride;  // bottom row first
    return ((row[x >> 3] >> (7 - (x & 7))) & 1) == 0;
  }
  double BlackShare(int x0, int y0, int x1, int y1) const {
    long black = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) black += Black(x, y);
    return double(black) / (double(x1 - x0) * (y1 - y0));
  }
  // Black pixels with no black pixel among their eight neighbours.
  long Isolated(int x0, int y0, int x1, int y1) const {
    long isolated = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) {
        if (!Black(x, y)) continue;
        bool alone = true;
        for (int dy = -1; dy <= 1 && alone; ++dy)
          for (int dx = -1; dx <= 1 && alone; ++dx)
            if ((dx || dy) && x + dx >= 0 && x + dx < width_ && y + dy >= 0 && y + dy < height_ &&
                Black(x + dx, y + dy))
              alone = false;
        isolated += alone;
      }
    return isolated;
  }

 private:
  int width_;
  int height_;
  std::vector<uint8_t> dib_;
  int result_;
};

class DitherFixture : public testing::Test {
 protected:
  void SetUp() override {
    image_ = Fixture();
    source_ = Record(image_);
  }
  int Grey(int x, int y) const { return image_.constScanLine(y)[x]; }
  void ExpectUnbrokenRules(bool turned);
  QImage image_;
  TkBitmap source_;
};

// Anti-aliased text of every size keeps clean edges: among the black
// pixels of the text rows few stand alone (the tips of the smallest
// glyphs' serifs; error diffusion of the glyphs' grey rims leaves four
// times as many), and the text keeps about the ink the grey picture has,
// neither lost nor smeared bold.
TEST_F(DitherFixture, TextKeepsCleanEdgesAndItsInk) {
  const Dithered out(source_);
  ASSERT_EQ(out.Result(), TK_SUCCESS);
  long ink = 0, black = 0;
  for (int y = 0; y < kTextBottom; ++y)
    for (int x = 0; x < kWidth; ++x) {
      ink += 255 - Grey(x, y);
      black += out.Black(x, y);
    }
  ASSERT_GT(ink, 255L * 20000) << "no text was drawn";
  EXPECT_NEAR(double(black) * 255 / double(ink), 1.0, 0.15);
  EXPECT_LE(out.Isolated(0, 0, kWidth, kTextBottom), 60);
}

// Rules three quarters of a pixel wide and wider stay unbroken lines:
// every column along a rule has a black pixel within the rule's reach
// (error diffusion breaks rules of 0.75 and 1.25 pixels); a rule of half a
// pixel, drawn as two rows of a quarter's grey where it straddles them, is
// at most rarely broken (error diffusion breaks half of it). Nothing black
// strays beyond a pixel from any rule's rims. The same with the page
// turned a quarter, the rules standing: straightening the edges, which
// looks at a pixel's neighbours above and below, never eats a standing
// line along its length.
TEST_F(DitherFixture, RulesStayUnbrokenLines) {
  for (const bool turned : {false, true}) {
    SCOPED_TRACE(turned ? "rules standing" : "rules lying");
    ExpectUnbrokenRules(turned);
  }
}

void DitherFixture::ExpectUnbrokenRules(bool turned) {
  // Turned clockwise, the fixture's pixel x, y lies at kHeight - 1 - y, x.
  QImage picture = turned ? image_.transformed(QTransform().rotate(90)) : image_;
  const Dithered out(Record(picture));
  ASSERT_EQ(out.Result(), TK_SUCCESS);
  auto black = [&](int x, int y) { return turned ? out.Black(kHeight - 1 - y, x) : out.Black(x, y); };
  for (int i = 0; i < kRules; ++i) {
    SCOPED_TRACE(testing::Message() << "rule " << RuleWidth(i) << " pixels wide");
    int gaps = 0, strays = 0;
    for (int x = kRuleLeft + 1; x < kRuleRight - 1; ++x) {
      const double centre = RuleCentre(i, x + 0.5);
      const double reach = RuleWidth(i) / 2 + 0.5;
      bool inked = false;
      for (int y = static_cast<int>(centre - reach - 2); y <= static_cast<int>(centre + reach + 2); ++y) {
        const double distance = std::fabs(y + 0.5 - centre);
        if (!black(x, y)) continue;
        if (distance <= reach)
          inked = true;
        else if (distance > reach + 1)
          ++strays;
      }
      gaps += !inked;
    }
    if (RuleWidth(i) >= 0.75)
      EXPECT_EQ(gaps, 0);
    else
      EXPECT_LE(gaps, (kRuleRight - kRuleLeft) * 15 / 100);
    EXPECT_EQ(strays, 0);
  }
}

// Every patch from 10 % to 90 % black comes out with a black share within
// 0.04 of its grey (the whole patch, rim included), and the lightest and
// darkest keep a pattern of their own: neither vanishes nor turns solid.
TEST_F(DitherFixture, FlatGreysBecomePatternsOfTheirDensity) {
  const Dithered out(source_);
  ASSERT_EQ(out.Result(), TK_SUCCESS);
  for (int i = 0; i < kPatchCount; ++i) {
    const int percent = PatchPercent(i);
    SCOPED_TRACE(testing::Message() << percent << " % black");
    const double share = out.BlackShare(PatchLeft(i), PatchTop(i), PatchLeft(i) + kPatch, PatchTop(i) + kPatch);
    if (percent >= 10 && percent <= 90)
      EXPECT_NEAR(share, percent / 100.0, 0.04);
    else
      EXPECT_NEAR(share, percent / 100.0, 0.045);
  }
}

// Pure black and pure white stay solid to their last pixel, next to text,
// patches and the bar alike.
TEST_F(DitherFixture, PureBlackAndWhiteStaySolid) {
  const Dithered out(source_);
  ASSERT_EQ(out.Result(), TK_SUCCESS);
  long pure = 0;
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      const int grey = Grey(x, y);
      if (grey != 0 && grey != 255) continue;
      ++pure;
      ASSERT_EQ(out.Black(x, y), grey == 0) << "pixel " << x << "," << y << " of grey " << grey;
    }
  EXPECT_GT(pure, long{kWidth} * kHeight / 2);
}

}  // namespace
