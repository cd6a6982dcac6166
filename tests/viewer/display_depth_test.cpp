// Drawing on displays of 8, 16 and 24 bits per pixel: the page is drawn in
// 32 bits and stored in the display's format. The display's depth is fixed
// once a process has made its first device context, so each depth needs a
// process of its own, as CTest runs every test.
#include <string>

#include <gtest/gtest.h>

#include "tests/support/host_calls.h"
#include "tests/support/pdf_fixture.h"
#include "tests/viewer/drawing_support.h"

namespace {

using velquin_test::HostEntry;

struct Patch {
  double x;  // centre, in points from the page's top left
  double y;
  velquin_test::Rgb colour;
};

// Pure colours on the white page, each 72 points square, and the white page
// itself between them.
const Patch kPatches[] = {{72, 72, velquin_test::kRed},     {216, 72, velquin_test::kGreen},
                          {360, 72, velquin_test::kBlue},   {72, 216, velquin_test::kBlack},
                          {216, 216, velquin_test::kWhite}, {504, 504, velquin_test::kWhite}};

uint8_t Byte(double component) { return static_cast<uint8_t>(component * 255 + 0.5); }

// The colour of the pixel at a point, read back from the display's format.
velquin_test::Rgb Stored(const win32::BitmapSurface& s, int x, int y) {
  const uint8_t* row = s.bits + static_cast<size_t>(y) * s.stride;
  switch (s.bitsPerPixel) {
    case 24:
      return {row[x * 3 + 2] / 255.0, row[x * 3 + 1] / 255.0, row[x * 3] / 255.0};
    case 16: {
      const unsigned v = row[x * 2] | (row[x * 2 + 1] << 8);
      return {((v >> 11) & 31) / 31.0, ((v >> 5) & 63) / 63.0, (v & 31) / 31.0};
    }
    case 8: {
      const PALETTEENTRY& e = win32::HalftonePalette()[row[x]];
      return {e.peRed / 255.0, e.peGreen / 255.0, e.peBlue / 255.0};
    }
    default:
      return {-1, -1, -1};
  }
}

class DisplayDepth : public testing::TestWithParam<int> {};

TEST_P(DisplayDepth, StoresConvertedPixels) {
  const int depth = GetParam();
  if (!win32::SetDisplayDepth(depth))
    GTEST_SKIP() << "this process has fixed its display depth already; CTest runs this test on its own";
  ASSERT_EQ(win32::DisplayDepth(), depth);

  velquin_test::PdfPage page;
  for (const Patch& p : kPatches)
    if (p.colour.r != 1 || p.colour.g != 1 || p.colour.b != 1)
      page.rects.push_back({p.x - 36, 792 - p.y - 36, 72, 72, p.colour});
  velquin_test::ScratchDir dir;
  const std::string pdf = dir.File("patches.pdf");
  velquin_test::WriteFile(pdf, velquin_test::MakePdf({page}));

  viewer::Host host;
  PDDoc doc = velquin_test::OpenThroughHost(host, pdf);
  ASSERT_NE(doc, nullptr);
  PDPage pdPage = HostEntry<PDDocAcquirePageProc>(host, kPDModelHFTName, PDDocAcquirePageSEL)(doc, 0);
  const ASFixedRect box = velquin_test::PageBox(host, pdPage);
  velquin_test::MemoryBitmap bitmap(612, 792);
  bitmap.FillBytes(0x55);
  ASSERT_TRUE(velquin_test::DrawThroughHost(host, pdPage, bitmap.Dc(),
                                            velquin_test::RegionMatrix(host, box, 0, fixedOne), box));
  const win32::BitmapSurface s = bitmap.Surface();
  ASSERT_EQ(s.bitsPerPixel, depth);
  for (const Patch& p : kPatches) {
    const velquin_test::Rgb got = Stored(s, static_cast<int>(p.x), static_cast<int>(p.y));
    EXPECT_EQ(Byte(got.r), Byte(p.colour.r)) << "red at " << p.x << "," << p.y;
    EXPECT_EQ(Byte(got.g), Byte(p.colour.g)) << "green at " << p.x << "," << p.y;
    EXPECT_EQ(Byte(got.b), Byte(p.colour.b)) << "blue at " << p.x << "," << p.y;
  }
  HostEntry<PDPageReleaseProc>(host, kPDModelHFTName, PDPageReleaseSEL)(pdPage);
  HostEntry<PDDocCloseProc>(host, kPDModelHFTName, PDDocCloseSEL)(doc);
}

INSTANTIATE_TEST_SUITE_P(BelowThirtyTwoBits, DisplayDepth, testing::Values(8, 16, 24),
                         [](const testing::TestParamInfo<int>& info) { return std::to_string(info.param) + "Bits"; });

}  // namespace
