// Pages converted on displays of every depth: at 32 bits in the room's
// program, at 8, 16 and 24 bits in programs of their own (a process fixes
// its display's depth before its first device context). Below 32 bits the
// engine captures the system palette for every region; the outputs keep
// the page's pure colours, and nothing of the page stays behind.
#include <gtest/gtest.h>

#include "conversion_support.h"
#include "platform/win32/process_state.h"
#include "plugin/engine/display_depth.h"

namespace {

using velquin_test::Picture;

constexpr int kDpi = 90;

// Pure colours (all in the 8-bit display's halftone palette), black text.
velquin_test::PdfPage PureColours() {
  velquin_test::PdfPage page = velquin_test::LetterPage("Pure colours on white");
  page.rects = {{36, 648, 108, 108, velquin_test::kRed},
                {180, 648, 108, 108, velquin_test::kGreen},
                {324, 648, 108, 108, velquin_test::kBlue},
                {36, 36, 540, 36, velquin_test::kBlack}};
  return page;
}

struct DepthCase {
  const char* what;
  const char* format;
  int black;
  int colour;
  int bits;
};
void PrintTo(const DepthCase& c, std::ostream* os) { *os << c.what; }

class DisplayDepthConversion : public engine_test::ConversionTest, public testing::WithParamInterface<DepthCase> {};

TEST_P(DisplayDepthConversion, KeepsThePagesColours) {
  const DepthCase& c = GetParam();
  const std::string pdf = File("pure.pdf");
  velquin_test::WriteFile(pdf, velquin_test::MakePdf({PureColours()}));
  AVDoc view = OpenView(pdf);
  EXPECT_EQ(DisplayBitsPerPixel(false), win32::DisplayDepth());
  const size_t objects = GdiObjects();
  const std::string format = c.format;
  const std::string output = File(format == "BMP" ? "page.bmp" : "page.tif");
  PageConversionRequest r = Request(nullptr, output, c.format, kDpi);
  r.black = c.black;
  r.colorOutput = c.colour;
  r.colorBits = c.bits;
  ASSERT_EQ(ConvertToFile(view, 0, r), 1);
  EXPECT_EQ(GdiObjects(), objects);
  EXPECT_TRUE(messages_.empty()) << messages_.front();
  const Picture picture = format == "BMP" ? engine_test::ReadBmpFile(output, dir_) : engine_test::ReadTiffPage(output);
  ASSERT_EQ(picture.width, 765);
  ASSERT_EQ(picture.height, 990);
  const Picture reference = velquin_test::ReferenceRender(pdf, 1, kDpi, dir_);
  // The inside of each square is its pure colour (black and white pages:
  // everything but white is black, or dithered to black).
  const struct {
    int x;
    int y;
    uint8_t colour[3];
    uint8_t blackAndWhite;
  } probes[] = {{112, 112, {255, 0, 0}, 0},
                {292, 112, {0, 255, 0}, 0},
                {472, 112, {0, 0, 255}, 0},
                {400, 922, {0, 0, 0}, 0},
                {600, 500, {255, 255, 255}, 255}};
  for (const auto& p : probes) {
    const uint8_t* got = picture.At(p.x, p.y);
    if (c.colour) {
      EXPECT_EQ(got[0], p.colour[0]) << p.x << "," << p.y;
      EXPECT_EQ(got[1], p.colour[1]) << p.x << "," << p.y;
      EXPECT_EQ(got[2], p.colour[2]) << p.x << "," << p.y;
    } else if (c.black || p.blackAndWhite == 255 || p.colour[0] + p.colour[1] + p.colour[2] == 0) {
      // Pure black and pure white dither to themselves.
      EXPECT_EQ(got[0], p.blackAndWhite) << p.x << "," << p.y;
    }
  }
  if (c.colour)
    EXPECT_LE(velquin_test::FractionUnlike(picture, reference, 110), 0.01);
  else
    EXPECT_TRUE(engine_test::OnlyBlackAndWhite(picture));
}

INSTANTIATE_TEST_SUITE_P(PathRows, DisplayDepthConversion,
                         testing::Values(DepthCase{"TiffColour24", "TIFF None", 0, 1, 24},
                                         DepthCase{"TiffColour256", "TIFF PackBits", 0, 1, 8},
                                         DepthCase{"TiffDithered", "TIFF Group 4", 0, 0, 24},
                                         DepthCase{"TiffAllBlack", "TIFF Group 3", 1, 0, 24},
                                         DepthCase{"BmpColour24", "BMP", 0, 1, 24},
                                         DepthCase{"BmpColour16", "BMP", 0, 1, 4},
                                         DepthCase{"BmpDithered", "BMP", 0, 0, 24}),
                         [](const testing::TestParamInfo<DepthCase>& info) { return std::string(info.param.what); });

}  // namespace
