// DIBs and the display, at the display depth of the test program: fetches
// of drawn pictures as the engine makes them, conversions between depths,
// palettes, and the device bitmaps made from DIBs.
#include <gtest/gtest.h>

#include <set>

#include "platform/win32/process_state.h"
#include "plugin/imaging/dib_bitmap.h"
#include "tests/imaging/dib_test_support.h"

using namespace dib_test;
using velquin_test::DeviceColor;
using velquin_test::NearestIndex;

namespace {

// At a width of 77 pixels, rows at 1, 4, 8 and 24 bits all end in padding: 10, 39, 77 and 231
// bytes of pixels go into strides of 12, 40, 80 and 232. A mistake in the stride therefore shifts
// the rows and shows in the pixel comparisons.
constexpr int kWidth = 77;
constexpr int kHeight = 52;

// For a palette GetObject writes a 16-bit entry count. The -1 for a failed call, as on a null
// handle, keeps it apart from a palette that exists with 0 entries.
int PaletteEntries(HPALETTE palette) {
  WORD count = 0;
  return GetObject(palette, sizeof count, &count) == sizeof count ? count : -1;
}

// The length comes from DibColorCount, so a 24-bit DIB gives an empty vector.
std::vector<Color> TableOf(const DibView& view) {
  std::vector<Color> table;
  for (DWORD i = 0; i < DibColorCount(view.Data()); ++i) table.push_back(view.TableColor(static_cast<int>(i)));
  return table;
}

// A drawn page, its memory context and the palette captured below 32 bits,
// as the page drawing leaves them for the colour step.
class DibBitmap : public ::testing::Test {
 protected:
  // A failed assertion here skips the test body, but TearDown still runs, so the handles rely on
  // their null initial values.
  void SetUp() override {
    picture_ = velquin_test::TestPicture(kWidth, kHeight);
    bitmap_ = velquin_test::DrawnBitmap(picture_, kWidth, kHeight);
    ASSERT_NE(bitmap_, nullptr);
    // The bitmap is not selected into this context, because GetDIBits needs a bitmap that no
    // device context holds.
    memory_ = CreateCompatibleDC(nullptr);
    // At 32 bits palette_ stays null and Fetch passes that null on.
    if (win32::DisplayDepth() < 32) palette_ = CaptureSystemPalette();
  }
  void TearDown() override {
    if (palette_) DeleteObject(palette_);
    // The context goes before the bitmap, since GDI does not delete a bitmap that is still
    // selected into a context.
    DeleteDC(memory_);
    DeleteObject(bitmap_);
  }
  // The caller owns the returned block and releases it with FreeDib. A pair of depth and
  // compression that is not supported gives null.
  DibHandle Fetch(int bits, DWORD compression = BI_RGB) {
    return DibFromBitmap(memory_, bitmap_, static_cast<DWORD>(bits), compression, palette_);
  }
  Color Original(int x, int y) const { return velquin_test::PixelOf(picture_, kWidth, x, y); }

  std::vector<uint8_t> picture_;
  HBITMAP bitmap_ = nullptr;
  HDC memory_ = nullptr;
  HPALETTE palette_ = nullptr;
};

}  // namespace

TEST(DibDisplay, DisplayColorCountFollowsTheDepth) {
  HDC screen = GetDC(nullptr);
  const int expected = win32::DisplayDepth() == 8    ? 256
                       : win32::DisplayDepth() == 16 ? 65536
                       : win32::DisplayDepth() == 24 ? 16777216
                                                     : 1;  // 2^32 taken modulo 32 in the exponent
  EXPECT_EQ(DisplayColorCount(screen), expected);
  ReleaseDC(nullptr, screen);
}

TEST(DibDisplay, CaptureSystemPaletteHoldsTheSystemPalette) {
  HPALETTE palette = CaptureSystemPalette();
  ASSERT_NE(palette, nullptr);
  // palNumEntries is 16 bits: 256 at 8 bits, none at 16 and 24 (2^16 and
  // 2^24 modulo 2^16), and the one entry of "2^32" at 32.
  const int depth = win32::DisplayDepth();
  EXPECT_EQ(PaletteEntries(palette), depth == 8 ? 256 : depth == 32 ? 1 : 0);
  if (depth == 8) {
    // Selected for an 8-bit fetch, it is the fetch's colour table.
    HDC screen = GetDC(nullptr);
    HPALETTE previous = SelectPalette(screen, palette, FALSE);
    // 40 bytes of header and 256 table entries of 4 bytes each.
    std::vector<uint8_t> info(40 + 1024);
    BITMAPINFOHEADER h{40, 1, 1, 1, 8, BI_RGB, 0, 0, 0, 0, 0};
    std::memcpy(info.data(), &h, sizeof h);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, 1, 1);
    // With a null pixel pointer GetDIBits fills in only the header and the colour table.
    // DIB_RGB_COLORS asks for colours instead of palette indices.
    ASSERT_NE(GetDIBits(screen, bitmap, 0, 1, nullptr, reinterpret_cast<BITMAPINFO*>(info.data()), DIB_RGB_COLORS), 0);
    std::vector<Color> halftone = velquin_test::HalftoneTable();
    for (int i = 0; i < 256; ++i) {
      // Table entries are stored blue, green, red, so the bytes are read in reverse.
      const uint8_t* q = info.data() + 40 + 4 * i;
      ASSERT_EQ((Color{q[2], q[1], q[0]}), halftone[i]) << i;
    }
    // The palette has to leave the screen context before the DeleteObject at the end, which fails
    // on a selected palette.
    SelectPalette(screen, previous, FALSE);
    ReleaseDC(nullptr, screen);
    DeleteObject(bitmap);
  }
  EXPECT_TRUE(DeleteObject(palette)) << "nothing holds it selected";
}

TEST_F(DibBitmap, FourAndEightBitsKeepFewColoursEachTheNearest) {
  for (int bits : {1, 4, 8}) {
    SCOPED_TRACE(bits);
    DibHandle dib = Fetch(bits);
    ASSERT_NE(dib, nullptr);
    DibView view(dib);
    const BITMAPINFOHEADER& h = view.Header();
    EXPECT_EQ(h.biSize, 40u);
    EXPECT_EQ(h.biWidth, kWidth);
    EXPECT_EQ(h.biHeight, kHeight);
    EXPECT_EQ(h.biPlanes, 1);
    EXPECT_EQ(h.biBitCount, bits);
    EXPECT_EQ(h.biCompression, BI_RGB);
    // With a height of 52 this is 624 bytes at 1 bit, 2080 at 4 and 4160 at 8.
    EXPECT_EQ(h.biSizeImage, DibStride(kWidth, bits) * kHeight);
    EXPECT_EQ(h.biXPelsPerMeter, 0);
    // Zero means the full table for the depth, which is why 2^bits entries are expected below.
    EXPECT_EQ(h.biClrUsed, 0u);
    // The table takes 4 bytes for each of 2^bits entries: 8, 64 or 1024. At 8 bits the block is 40
    // + 1024 + 4160 = 5224 bytes.
    EXPECT_EQ(view.BlockBytes(), 40 + (4u << bits) + h.biSizeImage);

    std::vector<Color> table = TableOf(view);
    ASSERT_EQ(table.size(), 1u << bits);
    const std::vector<Color>& expectedTable = bits == 1   ? velquin_test::MonochromeTable()  // 0 black, 1 white
                                              : bits == 4 ? velquin_test::VgaTable()
                                                          : velquin_test::HalftoneTable();
    EXPECT_EQ(table, expectedTable);
    std::set<int> used;
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x) {
        used.insert(view.IndexAt(x, y));
        // The bitmap already holds colours cut to the display's precision, so DeviceColor is
        // applied before the nearest entry is looked up.
        ASSERT_EQ(view.IndexAt(x, y), NearestIndex(table, DeviceColor(Original(x, y)))) << x << "," << y;
      }
    EXPECT_LE(used.size(), size_t{1} << bits);
    // More than half the table must occur: both entries at 1 bit, at least 9 at 4 and 129 at 8.
    // Without this a picture of few colours could pass the index check while testing little.
    EXPECT_GT(used.size(), size_t{1} << (bits - 1)) << "the picture uses most of the table";
    FreeDib(dib);
  }
}

TEST_F(DibBitmap, TwentyFourBitsKeepTheBitmapsPixels) {
  DibHandle dib = Fetch(24);
  ASSERT_NE(dib, nullptr);
  DibView view(dib);
  EXPECT_EQ(DibColorCount(view.Data()), 0u);
  // No table is involved, so the display's own precision is the only loss allowed for.
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) ASSERT_EQ(view.ColorAt(x, y), DeviceColor(Original(x, y))) << x << "," << y;
  FreeDib(dib);
}

TEST_F(DibBitmap, OnlyTheListedDepthAndCompressionPairsAreMade) {
  struct Case {
    DWORD bits;
    DWORD compression;
    int madeBits;  // 0: null
  };
  // A depth of 0 leaves the choice to the compression: RLE4 gives 4 bits and RLE8 gives 8, while
  // BI_RGB with 0 settles no depth and gives null. An RLE format with another depth is refused
  // too.
  const Case cases[] = {
      {1, BI_RGB, 1},   {4, BI_RGB, 4},  {4, BI_RLE4, 4}, {8, BI_RGB, 8},  {8, BI_RLE8, 8}, {24, BI_RGB, 24},
      {0, BI_RLE4, 4},  {0, BI_RLE8, 8}, {0, BI_RGB, 0},  {2, BI_RGB, 0},  {16, BI_RGB, 0}, {32, BI_RGB, 0},
      {24, BI_RLE8, 0}, {8, BI_RLE4, 0}, {4, BI_RLE8, 0}, {1, BI_RLE8, 0}, {8, 3, 0},
  };
  for (const Case& c : cases) {
    DibHandle dib = DibFromBitmap(memory_, bitmap_, c.bits, c.compression, palette_);
    // A non-fatal check, so one wrong row does not hide the results of the rows after it.
    EXPECT_EQ(dib != nullptr, c.madeBits != 0) << c.bits << "/" << c.compression;
    if (!dib) continue;
    DibView view(dib);
    EXPECT_EQ(view.Header().biBitCount, c.madeBits);
    EXPECT_EQ(view.Header().biCompression, c.compression);
    FreeDib(dib);
  }
}

TEST_F(DibBitmap, ASelectedBitmapIsNotFetched) {
  HGDIOBJ stock = SelectObject(memory_, bitmap_);
  EXPECT_EQ(Fetch(24), nullptr);
  // Putting the stock bitmap back frees bitmap_ for the second fetch and for its deletion in
  // TearDown.
  SelectObject(memory_, stock);
  DibHandle dib = Fetch(24);
  EXPECT_NE(dib, nullptr);
  FreeDib(dib);
  EXPECT_EQ(DibFromBitmap(memory_, nullptr, 24, BI_RGB, nullptr), nullptr);
}

TEST_F(DibBitmap, ConvertDibFormatWidensThroughTheOwnTable) {
  for (int bits : {4, 8}) {
    SCOPED_TRACE(bits);
    DibHandle reduced = Fetch(bits);
    ASSERT_NE(reduced, nullptr);
    // The whole global block is copied, header and table included, so the comparison at the end
    // catches a change in any part of it.
    std::vector<uint8_t> before(GlobalSize(reduced));
    std::memcpy(before.data(), GlobalLock(reduced), before.size());
    GlobalUnlock(reduced);

    DibHandle wide = ConvertDibFormat(reduced, 24, BI_RGB);
    ASSERT_NE(wide, nullptr);
    {
      DibView r(reduced);
      DibView w(wide);
      EXPECT_EQ(w.Header().biBitCount, 24);
      EXPECT_EQ(w.Width(), kWidth);
      EXPECT_EQ(w.Height(), kHeight);
      std::set<std::tuple<int, int, int>> colors;
      for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
          Color c = w.ColorAt(x, y);
          colors.insert({c.r, c.g, c.b});
          ASSERT_EQ(c, DeviceColor(r.ColorAt(x, y))) << "the reduced colour, as the display keeps it";
        }
      // Widening brings in no new colours: the display's rounding can merge table entries but not
      // split them, so a 4-bit input gives at most 16.
      EXPECT_LE(colors.size(), size_t{1} << bits);
      EXPECT_EQ(std::memcmp(r.Data(), before.data(), before.size()), 0) << "the input stays unchanged";
    }
    FreeDib(wide);
    FreeDib(reduced);
  }
}

TEST_F(DibBitmap, ConvertDibFormatPairs) {
  DibHandle eight = Fetch(8);
  DibHandle wide = Fetch(24);
  ASSERT_NE(eight, nullptr);
  ASSERT_NE(wide, nullptr);
  EXPECT_EQ(ConvertDibFormat(wide, 8, BI_RGB), nullptr) << "a 24-bit DIB has no colour table";
  EXPECT_EQ(ConvertDibFormat(wide, 0, BI_RGB), nullptr);
  // Depth 0 means the input's own depth here, and 8 does not go with RLE4.
  EXPECT_EQ(ConvertDibFormat(eight, 0, BI_RLE4), nullptr) << "RLE4 needs a 4-bit input";
  EXPECT_EQ(ConvertDibFormat(eight, 16, BI_RGB), nullptr);
  EXPECT_EQ(ConvertDibFormat(nullptr, 24, BI_RGB), nullptr);
  // Unlike DibFromBitmap, depth 0 with BI_RGB works here, because the 8-bit input supplies the
  // depth. The last two rows reduce 8 bits to 1 and to 4.
  for (auto [bits, compression, madeBits] :
       {std::tuple{0u, BI_RGB, 8}, std::tuple{0u, BI_RLE8, 8}, std::tuple{1u, BI_RGB, 1}, std::tuple{4u, BI_RLE4, 4}}) {
    DibHandle converted = ConvertDibFormat(eight, bits, compression);
    ASSERT_NE(converted, nullptr) << bits << "/" << compression;
    EXPECT_EQ(DibView(converted).Header().biBitCount, madeBits);
    EXPECT_EQ(DibView(converted).Header().biCompression, compression);
    FreeDib(converted);
  }
  FreeDib(eight);
  FreeDib(wide);
}

TEST(DibPalettes, DibPaletteTakesTheColourTable) {
  const std::vector<Color> table = {{1, 2, 3}, {250, 128, 7}, {0, 0, 0}};
  // The two 8-bit pixels are followed by two padding bytes, making one 4-byte row.
  DibHandle dib = MakeDib(2, 1, 8, table, {0, 1, 0, 0});
  {
    DibView view(dib);
    // A colour count of 3 from biClrUsed.
    BITMAPINFOHEADER h = view.Header();
    // With biClrUsed at 0 an 8-bit header stands for 256 entries, far more than the three in this
    // block.
    h.biClrUsed = 3;
    std::memcpy(const_cast<uint8_t*>(view.Data()), &h, sizeof h);
  }
  HPALETTE palette = DibPalette(dib);
  ASSERT_NE(palette, nullptr);
  EXPECT_EQ(PaletteEntries(palette), 3);
  DeleteObject(palette);
  FreeDib(dib);

  DibHandle wide = MakeDib(1, 1, 24, {}, {1, 2, 3, 0});
  EXPECT_EQ(DibPalette(wide), nullptr) << "no colour table";
  FreeDib(wide);

  // The core form's table of 3-byte entries.
  BITMAPCOREHEADER core{12, 1, 1, 1, 1};
  const uint8_t coreTable[6] = {0, 0, 0, 255, 255, 255};
  // The header, two 3-byte entries and one padded row, which GHND leaves at zero.
  DibHandle coreDib = GlobalAlloc(GHND, 12 + 6 + 4);
  auto* p = static_cast<uint8_t*>(GlobalLock(coreDib));
  std::memcpy(p, &core, 12);
  std::memcpy(p + 12, coreTable, 6);
  GlobalUnlock(coreDib);
  HPALETTE corePalette = DibPalette(coreDib);
  // The core header has no field for a colour count, so the 2 follows from its depth of 1 bit.
  EXPECT_EQ(PaletteEntries(corePalette), 2);
  DeleteObject(corePalette);
  FreeDib(coreDib);

  // A table that would lie past the end of its block.
  DibHandle cut = MakeDib(1, 1, 8, {{1, 1, 1}}, {});
  // The header calls for 256 entries, 1024 bytes after the first 40, but the block carries only
  // one entry.
  EXPECT_EQ(DibPalette(cut), nullptr);
  FreeDib(cut);
}

TEST(DibPalettes, DibToDeviceBitmapRoundTrips) {
  constexpr int w = 9;
  constexpr int h = 4;
  std::vector<uint8_t> pixels(DibStride(w, 24) * h);
  // 53 is odd, so the 112 bytes are all different modulo 256 and a swapped channel, column or row
  // shows up.
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>(i * 53);
  // Nine pixels take 27 bytes of a 28-byte stride, so the last byte of each row is padding and is
  // cleared.
  for (int y = 0; y < h; ++y) std::fill_n(pixels.begin() + (y + 1) * DibStride(w, 24) - 1, 1, 0);  // padding
  DibHandle dib = MakeDib(w, h, 24, {}, pixels);
  HBITMAP bitmap = DibToDeviceBitmap(dib, nullptr);
  ASSERT_NE(bitmap, nullptr);
  BITMAP bm{};
  GetObject(bitmap, sizeof bm, &bm);
  EXPECT_EQ(bm.bmBitsPixel, win32::DisplayDepth());
  HDC memory = CreateCompatibleDC(nullptr);
  DibHandle back = DibFromBitmap(memory, bitmap, 24, BI_RGB, nullptr);
  ASSERT_NE(back, nullptr);
  {
    DibView a(dib);
    DibView b(back);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) EXPECT_EQ(b.ColorAt(x, y), DeviceColor(a.ColorAt(x, y)));
  }
  FreeDib(back);
  DeleteDC(memory);
  DeleteObject(bitmap);
  FreeDib(dib);

  // The header describes 100 rows of 300 bytes, 30000 in all, and three are supplied.
  DibHandle cut = MakeDib(100, 100, 24, {}, {1, 2, 3});
  EXPECT_EQ(DibToDeviceBitmap(cut, nullptr), nullptr) << "a block shorter than its rows is not read";
  FreeDib(cut);
}

TEST(DibPalettes, BlackAndWhiteThroughABlackPalette) {
  // The TIFF black conversion: a 24-bit DIB of pure black and white becomes
  // a 1-bit DIB through a device bitmap made with a palette of black only.
  constexpr int w = 10;
  constexpr int h = 3;
  std::vector<uint8_t> pixels(DibStride(w, 24) * h, 0);
  // Kept from the top row down, the order in which the view is read at the end.
  std::vector<int> white;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // White falls at x = 0, 4, 8 in the top row, 1, 5, 9 in the next and 2, 6 in the last. The
      // step between rows makes a flipped or shifted result fail.
      bool isWhite = (x * 3 + y) % 4 == 0;
      white.push_back(isWhite);
      // DIB rows are stored bottom-up, so the top row starts at byte 2 * 32 = 64. All three
      // channels get 255.
      if (isWhite) std::fill_n(pixels.begin() + (h - 1 - y) * DibStride(w, 24) + 3 * x, 3, 255);
    }
  DibHandle dib = MakeDib(w, h, 24, {}, pixels);
  // Zeroed entries are black. LOGPALETTE already contains one entry, so the buffer has room for
  // one more than the 256 declared.
  std::vector<uint8_t> lp(sizeof(LOGPALETTE) + 256 * sizeof(PALETTEENTRY), 0);
  reinterpret_cast<LOGPALETTE*>(lp.data())->palVersion = 0x300;
  reinterpret_cast<LOGPALETTE*>(lp.data())->palNumEntries = 256;
  HPALETTE black = CreatePalette(reinterpret_cast<LOGPALETTE*>(lp.data()));
  HBITMAP bitmap = DibToDeviceBitmap(dib, black);
  ASSERT_NE(bitmap, nullptr);
  HDC memory = CreateCompatibleDC(nullptr);
  DibHandle mono = DibFromBitmap(memory, bitmap, 1, BI_RGB, black);
  ASSERT_NE(mono, nullptr);
  {
    DibView view(mono);
    EXPECT_EQ(TableOf(view), velquin_test::MonochromeTable());
    // Index 1 is white in the monochrome table, so the stored flag is also the expected index.
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) EXPECT_EQ(view.IndexAt(x, y), white[y * w + x]) << x << "," << y;
  }
  FreeDib(mono);
  DeleteDC(memory);
  DeleteObject(bitmap);
  EXPECT_TRUE(DeleteObject(black)) << "re-selected away on every way out";
  FreeDib(dib);
}

TEST(DibPalettes, AllocDibForBitmapSizesTheBlock) {
  HDC screen = GetDC(nullptr);
  HBITMAP bitmap = CreateCompatibleBitmap(screen, 30, 7);
  ReleaseDC(nullptr, screen);
  // biSizeImage goes in as 0, and the checks below expect the allocated header to have it filled
  // in.
  BITMAPINFOHEADER t{40, 30, 7, 1, 4, BI_RGB, 0, 0, 0, 0, 0};
  DibHandle dib = AllocDibForBitmap(t, bitmap);
  ASSERT_NE(dib, nullptr);
  {
    DibView view(dib);
    EXPECT_EQ(view.Header().biSizeImage, DibStride(30, 4) * 7);
    // 30 pixels at 4 bits take 15 bytes, padded to 16. Seven rows make 112, and with 40 for the
    // header and 64 for 16 table entries the block is 216 bytes.
    EXPECT_EQ(view.BlockBytes(), 40 + 64 + DibStride(30, 4) * 7);
    // The colour table is filled in as well, not just given room.
    EXPECT_EQ(TableOf(view), velquin_test::VgaTable());
  }
  FreeDib(dib);
  BITMAPINFOHEADER core = t;
  // 12 is the size of the core header, a form that is refused as a template even though the other
  // fields are unchanged.
  core.biSize = 12;
  EXPECT_EQ(AllocDibForBitmap(core, bitmap), nullptr);
  EXPECT_EQ(AllocDibForBitmap(t, nullptr), nullptr) << "no bitmap to size it for";
  DeleteObject(bitmap);
}
