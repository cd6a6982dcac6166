// Where a page is drawn, measured through the real viewer host: the
// effective resolution with its limits, the scale, the pixel size, the band
// plan of TIFF pages and the bands' rows.
#include "plugin/engine/page_geometry.h"

#include <cmath>
#include <optional>

#include "conversion_support.h"
#include "plugin/engine/band_plan.h"
#include "plugin/engine/convert_page.h"
#include "plugin/engine/region_transform.h"
#include "plugin/host/host_services.h"

namespace {

using engine_test::ConversionTest;

class Geometry : public ConversionTest {};
class Bands : public ConversionTest {};

constexpr int kTrueColourDisplay = 32;

velquin_test::PdfPage Page(double width, double height, int rotate = 0) {
  velquin_test::PdfPage page = velquin_test::LetterPage("Geometry");
  page.width = width;
  page.height = height;
  page.rotate = rotate;
  page.texts.clear();
  return page;
}

struct GeometryCase {
  const char* what;
  double width;  // points
  double height;
  int rotate;
  float dpi;
  const char* format;
  float dpiUsed;
  int pixelWidth;   // 0: not checked
  int pixelHeight;  // 0: not checked
  ASFixed scale;    // 0: not checked
};
void PrintTo(const GeometryCase& c, std::ostream* os) { *os << c.what; }

class GeometryTable : public ConversionTest, public testing::WithParamInterface<GeometryCase> {};

// The view is at 100 %, where one point is one device pixel (72 per inch).
TEST_P(GeometryTable, MatchesTheTable) {
  const GeometryCase& c = GetParam();
  AVDoc view = OpenPages({Page(c.width, c.height, c.rotate)});
  PDPage page = Acquire(view, 0);
  const PageGeometry g = ComputePageGeometry(page, AVDocGetPageView(view), c.dpi, FormatKindOf(c.format));
  EXPECT_EQ(g.viewResolution, 72);
  EXPECT_EQ(g.rotation, c.rotate);
  EXPECT_EQ(g.dpi, c.dpiUsed);
  if (c.pixelWidth) {
    EXPECT_EQ(g.width, c.pixelWidth);
  }
  if (c.pixelHeight) {
    EXPECT_EQ(g.height, c.pixelHeight);
  }
  if (c.scale) {
    EXPECT_EQ(g.scale, c.scale);
  }
  EXPECT_EQ(g.width, g.deviceRect.Width());
  EXPECT_EQ(g.height, g.deviceRect.Height());
  Release(page);
}

INSTANTIATE_TEST_SUITE_P(
    Table, GeometryTable,
    testing::Values(GeometryCase{"LetterBmp100", 612, 792, 0, 100, "BMP", 100, 850, 1100, 0},
                    GeometryCase{"LetterBmp200LimitedTo188", 612, 792, 0, 200, "BMP", 188, 0, 0, 0},
                    GeometryCase{"LetterJpeg200LimitedTo188", 612, 792, 0, 200, "JPEG", 188, 0, 0, 0},
                    GeometryCase{"LetterTiff200", 612, 792, 0, 200, "TIFF None", 200, 1700, 2200, 182044},
                    GeometryCase{"LetterSameAsSource", 612, 792, 0, 0, "TIFF LZW", 72, 612, 792, 0x10000},
                    GeometryCase{"ThirtyInchesWideTiff600", 2160, 72, 0, 600, "TIFF Group 4", 400, 12000, 400, 0},
                    GeometryCase{"ThirtyInchesWideBmp600", 2160, 72, 0, 600, "BMP", 333, 0, 0, 0},
                    GeometryCase{"ThirtyInchesHighTurned", 144, 2160, 90, 600, "TIFF Group 4", 400, 12000, 0, 0},
                    GeometryCase{"ThirtyInchesHighTurnedBack", 144, 2160, 270, 600, "TIFF Group 4", 400, 0, 0, 0},
                    GeometryCase{"ThirtyInchesHighUnturned", 144, 2160, 0, 600, "TIFF Group 4", 600, 1200, 18000, 0},
                    GeometryCase{"ThirtyInchesHighUpsideDown", 144, 2160, 180, 600, "TIFF Group 4", 600, 0, 0, 0},
                    // The engine's minus one (0xFFFF0001) makes a turned edge a hair
                    // short: 849.98 pixels, rounded to 849.
                    GeometryCase{"LetterTurnedTiff100", 612, 792, 90, 100, "TIFF None", 100, 1100, 849, 0}),
    [](const testing::TestParamInfo<GeometryCase>& info) { return std::string(info.param.what); });

// At 90 % zoom the view measures a one-inch square as a whole number of
// pixels near 64.8; "same resolution as source" then draws at the view's
// own zoom.
TEST_F(Geometry, SameResolutionAsSourceUsesTheViewsZoom) {
  AVDoc view = OpenPages({Page(612, 792)});
  const ASFixed zoom = 0xE666;  // 90 %
  host_.SetZoom(AVDocGetPageView(view), zoom);
  PDPage page = Acquire(view, 0);
  const PageGeometry g = ComputePageGeometry(page, AVDocGetPageView(view), 0, FormatKindOf("BMP"));
  EXPECT_EQ(g.viewResolution, 65);
  EXPECT_EQ(g.dpi, 65);
  EXPECT_EQ(g.scale, zoom);
  Release(page);
}

// Absurd requested resolutions give a scale within the fixed-point range
// (none for a negative one), never an overflow.
TEST_F(Geometry, AbsurdResolutionsKeepTheScaleInRange) {
  AVDoc view = OpenPages({Page(612, 792)});
  PDPage page = Acquire(view, 0);
  for (float dpi : {1e12f, -300.0f, std::nanf("")}) {
    SCOPED_TRACE(dpi);
    const PageGeometry g = ComputePageGeometry(page, AVDocGetPageView(view), dpi, FormatKindOf("TIFF None"));
    EXPECT_GE(g.scale, 0);
    EXPECT_GE(g.width, 0);
    EXPECT_GE(g.height, 0);
  }
  Release(page);
}

// No page side passes the last pixel that the host's fixed-point device
// positions can address: the resolution is lowered until the longest side
// fits, whatever the page's shape and turn.
TEST_F(Geometry, APageSideNeverPassesTheFixedPointRange) {
  struct {
    double width, height;
    int rotate;
    float dpi;
    float dpiUsed;
  } const cases[] = {
      {612, 792, 0, 2990, 2978},   // letter: 11 in * 2978 = 32,758 pixels
      {612, 792, 90, 5000, 2978},  // turned, the same longest side
      {72, 2160, 0, 1200, 1092},   // 30 in high and narrow, not held by its width
      {612, 792, 0, 2978, 2978},   // at the bound itself: unchanged
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << " at " << c.dpi);
    AVDoc view = OpenPages({Page(c.width, c.height, c.rotate)});
    PDPage page = Acquire(view, 0);
    const PageGeometry g = ComputePageGeometry(page, AVDocGetPageView(view), c.dpi, FormatKindOf("TIFF Group 4"));
    EXPECT_EQ(g.dpi, c.dpiUsed);
    EXPECT_LE(g.width, 32767);
    EXPECT_LE(g.height, 32767);
    Release(page);
  }
}

// The sum of the bands' device heights, and whether each band has its own
// place: the bands run from the displayed top to the displayed bottom.
struct BandsDrawn {
  int count = 0;
  int rows = 0;
};

BandsDrawn DrawnBands(const PageGeometry& g, int displayBits) {
  const BandPlan plan = PlanBands(g, displayBits);
  BandsDrawn drawn;
  ASFixedRect previous = g.mediaBox;
  std::optional<int> edge;
  for (int i = 0; i < plan.bandsDrawn(); ++i) {
    const ASFixedRect band = BandRegion(plan, g, i, previous);
    previous = band;
    const RegionPlacement p = RegionTransform(band, g.rotation, g.scale);
    EXPECT_EQ(p.deviceRect.Width(), g.width) << "band " << i;
    // Each band starts where the one before ended, in the page's pixels
    // (device rectangles count upwards, as page space does: going down the
    // displayed page they fall).
    if (edge) {
      EXPECT_EQ(p.deviceRect.bottom, *edge) << "band " << i;
    }
    edge = p.deviceRect.top;
    ++drawn.count;
    drawn.rows += p.deviceRect.Height();
  }
  return drawn;
}

// A letter page at 200 dpi holds 1700 × 2200 × 4 = 14,960,000 display bytes:
// two bands.
TEST_F(Bands, APageBelowTwentyMillionDisplayBytesHasTwoBands) {
  AVDoc view = OpenPages({Page(612, 792)});
  PDPage page = Acquire(view, 0);
  const PageGeometry g = ComputePageGeometry(page, AVDocGetPageView(view), 200, FormatKindOf("TIFF None"));
  const BandPlan plan = PlanBands(g, kTrueColourDisplay);
  EXPECT_EQ(plan.bandCount, 2);
  EXPECT_EQ(plan.remainder, 0);
  EXPECT_EQ(plan.bandsDrawn(), 2);
  EXPECT_EQ(DrawnBands(g, kTrueColourDisplay).rows, 2200);
  // At 600 dpi: 5100 × 6600 × 4 bytes, 13 bands and the rest.
  const PageGeometry fine = ComputePageGeometry(page, AVDocGetPageView(view), 600, FormatKindOf("TIFF None"));
  EXPECT_EQ(PlanBands(fine, kTrueColourDisplay).bandCount, 13);
  EXPECT_EQ(PlanBands(fine, 8).bandCount, 3);
  EXPECT_EQ(DrawnBands(fine, kTrueColourDisplay).rows, 6600);
  Release(page);
}

// Page heights whose extent in fixed-point units is odd get a third band of
// one unit; even ones have none. The tiny band has no row, and the page
// still converts whole.
TEST_F(Bands, AnOddExtentAddsABandAndThePageStaysWhole) {
  std::vector<velquin_test::PdfPage> pages;
  for (int i = 1; i <= 6; ++i) pages.push_back(Page(300, 100 + i * 0.0001));
  AVDoc view = OpenPages(pages);
  int odd = 0;
  for (int i = 0; i < 6; ++i) {
    PDPage page = Acquire(view, i);
    const PageGeometry g = ComputePageGeometry(page, AVDocGetPageView(view), 144, FormatKindOf("TIFF None"));
    const ASFixed extent = g.mediaBox.top - g.mediaBox.bottom;
    const BandPlan plan = PlanBands(g, kTrueColourDisplay);
    EXPECT_EQ(plan.bandsDrawn(), extent % 2 ? 3 : 2) << "extent " << extent;
    odd += extent % 2;
    const BandsDrawn drawn = DrawnBands(g, kTrueColourDisplay);
    EXPECT_EQ(drawn.rows, g.height);

    const std::string out = File("odd-" + std::to_string(i) + ".tif");
    PageConversionRequest r = Request(page, out, "TIFF None", 144);
    TIFF* tiff = TIFFOpen(out.c_str(), "w");
    r.tiff = tiff;
    EXPECT_EQ(ConvertPage(r), 1);
    TIFFClose(tiff);
    const velquin_test::Picture picture = engine_test::ReadTiffPage(out);
    EXPECT_EQ(picture.height, g.height);
    // A blank page: no row left undrawn (black) at a band's edge.
    EXPECT_EQ(engine_test::DistinctColours(picture), 1u);
    EXPECT_EQ(picture.rgb[0], 255);
    Release(page);
  }
  EXPECT_GT(odd, 0) << "no page with an odd extent: the case is not exercised";
  EXPECT_TRUE(messages_.empty());
}

// For every rotation, resolution and display depth the bands' rows add up
// to the page's height, and follow each other without gap or overlap.
TEST_F(Bands, BandRowsAddUpToThePageForEveryRotation) {
  std::vector<velquin_test::PdfPage> pages;
  for (int rotate : {0, 90, 180, 270}) {
    pages.push_back(Page(612, 792, rotate));
    pages.push_back(Page(595.2756, 841.8898, rotate));  // A4
    pages.push_back(Page(300.0003, 500.0007, rotate));
  }
  AVDoc view = OpenPages(pages);
  for (int i = 0; i < static_cast<int>(pages.size()); ++i) {
    PDPage page = Acquire(view, i);
    for (float dpi : {72.0f, 100.0f, 150.0f, 200.0f, 333.0f, 600.0f})
      for (int depth : {8, 16, 24, 32}) {
        SCOPED_TRACE(testing::Message() << "page " << i << " at " << dpi << " dpi, depth " << depth);
        const PageGeometry g = ComputePageGeometry(page, AVDocGetPageView(view), dpi, FormatKindOf("TIFF Group 4"));
        EXPECT_EQ(g.rotation, pages[static_cast<size_t>(i)].rotate);
        const BandsDrawn drawn = DrawnBands(g, depth);
        EXPECT_GE(drawn.count, 2);
        EXPECT_EQ(drawn.rows, g.height);
      }
    Release(page);
  }
}

}  // namespace
