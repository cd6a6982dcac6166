// GetDIBits and CreateDIBitmap between device bitmaps of the display's
// format (the depth of the test program) and DIBs of 1, 4, 8 and 24 bits.
// Expected pixels come from plain searches (tests/support/drawn_bitmap.h).
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <random>

#include "platform/win32/gdi.h"
#include "platform/win32/gdi_row_bands.h"
#include "platform/win32/process_state.h"
#include "tests/support/drawn_bitmap.h"
#include "tests/win32/gdi_test_support.h"

using velquin_test::Color;
using velquin_test::DeviceColor;
using velquin_test::DibStride;
using velquin_test::IndexAt;
using velquin_test::NearestIndex;
using namespace gdi_test;

namespace {

constexpr int kWidth = 61;  // odd, so that rows have padding at every depth
constexpr int kHeight = 40;

// The tables expected when no palette of the test's own is selected. At 24 bits a pixel holds its
// colour itself, so the table is empty.
std::vector<Color> ExpectedTable(int bitCount) {
  switch (bitCount) {
    case 1:
      return velquin_test::MonochromeTable();
    case 4:
      return velquin_test::VgaTable();
    case 8:
      return velquin_test::HalftoneTable();
    default:
      return {};
  }
}

class GdiDib : public ::testing::Test {
 protected:
  // picture_ keeps the colours as drawn, while bitmap_ holds what the display's format made of
  // them. Expected colours therefore go through DeviceColor(Original(x, y)).
  void SetUp() override {
    picture_ = velquin_test::TestPicture(kWidth, kHeight);
    bitmap_ = velquin_test::DrawnBitmap(picture_, kWidth, kHeight);
    // If this fails, gtest skips the test body but still runs TearDown, with screen_ still null.
    ASSERT_NE(bitmap_, nullptr);
    screen_ = GetDC(nullptr);
  }
  void TearDown() override {
    ReleaseDC(nullptr, screen_);
    DeleteObject(bitmap_);
  }
  Color Original(int x, int y) const { return velquin_test::PixelOf(picture_, kWidth, x, y); }

  std::vector<uint8_t> picture_;
  HBITMAP bitmap_ = nullptr;
  HDC screen_ = nullptr;
};

}  // namespace

TEST_F(GdiDib, SizeQueryFillsTheImageSizeAndColourTable) {
  for (int bits : {1, 4, 8, 24}) {
    SCOPED_TRACE(bits);
    DibInfo d = InfoFor(kWidth, kHeight, bits);
    // The table area is filled with 0xAB first, so an entry that the query does not write stands
    // out, and at 24 bits the untouched byte can be checked.
    std::memset(d.bytes.data() + sizeof(BITMAPINFOHEADER), 0xAB, 256 * 4);
    // Null for the pixels makes this a query: the header and table are filled in and no pixels are
    // copied.
    EXPECT_NE(GetDIBits(screen_, bitmap_, 0, kHeight, nullptr, d.Info(), DIB_RGB_COLORS), 0);
    // At 8 bits, 61 pixels are padded to 64 bytes, and 40 rows make 2560.
    EXPECT_EQ(d.Header().biSizeImage, DibStride(kWidth, bits) * kHeight);
    std::vector<Color> expected = ExpectedTable(bits);
    for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(d.TableColor(static_cast<int>(i)), expected[i]) << i;
    if (bits == 24) {
      EXPECT_EQ(d.bytes[sizeof(BITMAPINFOHEADER)], 0xAB) << "no colour table at 24 bits";
    }
  }
}

TEST_F(GdiDib, FetchMapsEveryPixelToTheNearestTableColour) {
  HDC memory = CreateCompatibleDC(nullptr);  // as the engine fetches: its stock palette
  for (int bits : {1, 4, 8}) {
    SCOPED_TRACE(bits);
    Fetched f = Fetch(memory, bitmap_, kWidth, kHeight, bits);
    ASSERT_EQ(f.lines, kHeight);
    std::vector<Color> table = ExpectedTable(bits);
    const size_t stride = DibStride(kWidth, bits);
    int wrong = 0;
    // Both loops stop after five wrong pixels, so a broken mapping does not flood the output with
    // 2440 failures.
    for (int y = 0; y < kHeight && wrong < 5; ++y) {
      // The DIB starts with the bottom row, so picture row 0 is its row 39.
      const uint8_t* row = f.bits.data() + static_cast<size_t>(kHeight - 1 - y) * stride;  // bottom-up
      for (int x = 0; x < kWidth && wrong < 5; ++x) {
        // The search starts from the colour that the display kept, not the drawn one, because the
        // fetch can see no more than the bitmap holds.
        int expected = NearestIndex(table, DeviceColor(Original(x, y)));
        if (IndexAt(row, bits, x) != expected) {
          ++wrong;
          ADD_FAILURE() << "pixel " << x << "," << y << ": index " << IndexAt(row, bits, x) << ", expected "
                        << expected;
        }
      }
      // The row's padding bits and bytes are zero.
      for (size_t b = (static_cast<size_t>(kWidth) * bits + 7) / 8; b < stride; ++b) EXPECT_EQ(row[b], 0);
      // At 1 bit, 61 pixels end five bits into byte 7, which is also the stride's last byte. The
      // loop above then has nothing to check, and the mask 7 covers the three spare bits.
      if (bits == 1) {
        EXPECT_EQ(row[kWidth / 8] & ((1 << (8 - kWidth % 8)) - 1), 0);
      }
      // At 4 bits, the odd last pixel takes the high half of byte 30, so the low half must be
      // zero.
      if (bits == 4) {
        EXPECT_EQ(row[kWidth / 2] & 0x0F, 0);
      }
    }
  }
  DeleteDC(memory);
}

TEST_F(GdiDib, TwentyFourBitFetchKeepsTheDisplaysColours) {
  Fetched f = Fetch(screen_, bitmap_, kWidth, kHeight, 24);
  ASSERT_EQ(f.lines, kHeight);
  const size_t stride = DibStride(kWidth, 24);
  for (int y = 0; y < kHeight; ++y) {
    const uint8_t* row = f.bits.data() + static_cast<size_t>(kHeight - 1 - y) * stride;
    for (int x = 0; x < kWidth; ++x) {
      // A 24-bit pixel is stored as blue, green, red, so red is the third byte.
      Color got{row[3 * x + 2], row[3 * x + 1], row[3 * x]};  // blue, green, red
      ASSERT_EQ(got, DeviceColor(Original(x, y))) << x << "," << y;
    }
    // 61 pixels take 183 of the row's 184 bytes, which leaves exactly this one as padding.
    EXPECT_EQ(row[stride - 1], 0) << "padding";
  }
}

TEST_F(GdiDib, EightBitTableIsTheSelectedPalette) {
  // The table has three palette colours and black from entry 3 on, but pixels are matched against
  // the three alone: a black pixel maps to 1, the near-black entry, and not to the exact black at
  // 3.
  const std::vector<Color> colors = {{250, 250, 250}, {10, 10, 10}, {200, 40, 40}};
  HPALETTE palette = PaletteOf(colors);
  HPALETTE previous = SelectPalette(screen_, palette, FALSE);
  RealizePalette(screen_);

  Fetched f = Fetch(screen_, bitmap_, kWidth, kHeight, 8);
  ASSERT_EQ(f.lines, kHeight);
  for (size_t i = 0; i < colors.size(); ++i) EXPECT_EQ(f.info.TableColor(static_cast<int>(i)), colors[i]);
  for (int i = static_cast<int>(colors.size()); i < 256; ++i) ASSERT_EQ(f.info.TableColor(i), (Color{0, 0, 0}));
  for (int y = 0; y < kHeight; ++y) {
    const uint8_t* row = f.bits.data() + static_cast<size_t>(kHeight - 1 - y) * DibStride(kWidth, 8);
    for (int x = 0; x < kWidth; ++x)
      ASSERT_EQ(row[x], NearestIndex(colors, DeviceColor(Original(x, y)))) << x << "," << y;
  }

  // A palette without entries, like the one captured from a display of 16
  // bits or more, leaves the halftone table.
  LOGPALETTE none{0x300, 0, {}};
  HPALETTE empty = CreatePalette(&none);
  SelectPalette(screen_, empty, FALSE);
  Fetched g = Fetch(screen_, bitmap_, kWidth, kHeight, 8);
  EXPECT_EQ(g.info.TableColor(100), velquin_test::HalftoneTable()[100]);
  // The first palette comes back before the two others are deleted, because a palette that is
  // still selected cannot be deleted.
  SelectPalette(screen_, previous, FALSE);
  DeleteObject(palette);
  DeleteObject(empty);
}

TEST_F(GdiDib, PartialFetchCopiesRowsCountedFromTheBottom) {
  Fetched whole = Fetch(screen_, bitmap_, kWidth, kHeight, 24);
  const size_t stride = DibStride(kWidth, 24);
  DibInfo d = InfoFor(kWidth, kHeight, 24);
  std::vector<uint8_t> part(stride * kHeight);
  // Rows 10 to 14 from the bottom are written to the start of the buffer, not to their place in
  // the whole image, hence the offset on just one side of the comparison.
  EXPECT_EQ(GetDIBits(screen_, bitmap_, 10, 5, part.data(), d.Info(), DIB_RGB_COLORS), 5);
  EXPECT_EQ(std::memcmp(part.data(), whole.bits.data() + 10 * stride, 5 * stride), 0);
  // From row 35 only 40 - 35 = 5 rows are left of the 100 asked for. Starting at row 40, just past
  // the last one, gives 0 below.
  EXPECT_EQ(GetDIBits(screen_, bitmap_, 35, 100, part.data(), d.Info(), DIB_RGB_COLORS), 5) << "clamped";
  EXPECT_EQ(GetDIBits(screen_, bitmap_, kHeight, 1, part.data(), d.Info(), DIB_RGB_COLORS), 0);
}

// Each case spoils a header that is otherwise fetched without trouble, so the refusal can be
// traced to its change. All of these are size queries, which shows that a bad header is turned
// down before pixels come into play.
TEST_F(GdiDib, RefusesWhatItCannotFetch) {
  struct Case {
    const char* name;
    void (*change)(BITMAPINFOHEADER&);
  };
  const Case cases[] = {
      {"24 bits RLE8", [](BITMAPINFOHEADER& h) { h.biBitCount = 24, h.biCompression = BI_RLE8; }},
      {"8 bits RLE4", [](BITMAPINFOHEADER& h) { h.biBitCount = 8, h.biCompression = BI_RLE4; }},
      {"4 bits RLE8", [](BITMAPINFOHEADER& h) { h.biBitCount = 4, h.biCompression = BI_RLE8; }},
      {"16 bits", [](BITMAPINFOHEADER& h) { h.biBitCount = 16; }},
      {"32 bits", [](BITMAPINFOHEADER& h) { h.biBitCount = 32; }},
      {"unknown compression", [](BITMAPINFOHEADER& h) { h.biCompression = 3; }},
      {"other width", [](BITMAPINFOHEADER& h) { h.biWidth += 1; }},
      {"other height", [](BITMAPINFOHEADER& h) { h.biHeight -= 1; }},
      {"top-down", [](BITMAPINFOHEADER& h) { h.biHeight = -h.biHeight; }},
      {"core header size", [](BITMAPINFOHEADER& h) { h.biSize = 12; }},
      {"two planes", [](BITMAPINFOHEADER& h) { h.biPlanes = 2; }},
  };
  for (const Case& c : cases) {
    DibInfo d = InfoFor(kWidth, kHeight, 8);
    c.change(d.Header());
    EXPECT_EQ(GetDIBits(screen_, bitmap_, 0, kHeight, nullptr, d.Info(), DIB_RGB_COLORS), 0) << c.name;
  }
  DibInfo d = InfoFor(kWidth, kHeight, 8);
  EXPECT_EQ(GetDIBits(screen_, bitmap_, 0, kHeight, nullptr, d.Info(), 1 /* palette indices */), 0);
  EXPECT_EQ(GetDIBits(screen_, bitmap_, 0, kHeight, nullptr, nullptr, DIB_RGB_COLORS), 0);
  EXPECT_EQ(GetDIBits(nullptr, bitmap_, 0, kHeight, nullptr, d.Info(), DIB_RGB_COLORS), 0);
  // The address of a local object was never given out as a bitmap handle and must be refused like
  // one.
  EXPECT_EQ(GetDIBits(screen_, reinterpret_cast<HBITMAP>(&d), 0, kHeight, nullptr, d.Info(), DIB_RGB_COLORS), 0);

  // A bitmap selected into a context is not fetched from.
  HDC memory = CreateCompatibleDC(nullptr);
  HGDIOBJ stock = SelectObject(memory, bitmap_);
  EXPECT_EQ(GetDIBits(screen_, bitmap_, 0, kHeight, nullptr, d.Info(), DIB_RGB_COLORS), 0);
  SelectObject(memory, stock);
  DeleteDC(memory);
  // The same call succeeds once the bitmap is let go of, so the refusal above was due to the
  // selection alone.
  EXPECT_NE(GetDIBits(screen_, bitmap_, 0, kHeight, nullptr, d.Info(), DIB_RGB_COLORS), 0);

  // An RLE fetch never writes past the size that the header gives it.
  DibInfo rle = InfoFor(kWidth, kHeight, 8, BI_RLE8);
  // This query sets biSizeImage to the packed size, which the buffer and the shortened size below
  // are derived from.
  ASSERT_NE(GetDIBits(screen_, bitmap_, 0, kHeight, nullptr, rle.Info(), DIB_RGB_COLORS), 0);
  std::vector<uint8_t> small(rle.Header().biSizeImage + 16, 0xEE);
  // One byte less than the packed data needs: the fetch must fail and leave the bytes from the new
  // size on, 17 in all, at 0xEE.
  rle.Header().biSizeImage -= 1;
  EXPECT_EQ(GetDIBits(screen_, bitmap_, 0, kHeight, small.data(), rle.Info(), DIB_RGB_COLORS), 0);
  for (size_t i = rle.Header().biSizeImage; i < small.size(); ++i) ASSERT_EQ(small[i], 0xEE) << i;
}

TEST_F(GdiDib, RleFetchesDecodeToTheSamePixels) {
  // RLE8 goes only with 8 bits and RLE4 only with 4; a mixed pair is refused.
  for (auto [bits, compression] : {std::pair{8, BI_RLE8}, std::pair{4, BI_RLE4}}) {
    SCOPED_TRACE(bits);
    Fetched rle = Fetch(screen_, bitmap_, kWidth, kHeight, bits, compression);
    ASSERT_EQ(rle.lines, kHeight);
    Fetched plain = Fetch(screen_, bitmap_, kWidth, kHeight, bits);
    ASSERT_EQ(plain.lines, kHeight);
    ASSERT_EQ(rle.bits.size(), rle.info.Header().biSizeImage) << "the fetch fills exactly the queried size";
    // The last code is the end of the bitmap.
    EXPECT_EQ(rle.bits[rle.bits.size() - 2], 0);
    EXPECT_EQ(rle.bits[rle.bits.size() - 1], 1);
    // The table follows the 40-byte header with four bytes per colour: 4 << 8 is 1024 bytes for
    // 256 colours, and 4 << 4 is 64 for 16.
    EXPECT_EQ(std::memcmp(rle.info.bytes.data() + 40, plain.info.bytes.data() + 40, 4u << bits), 0)
        << "same colour table";

    HBITMAP fromRle =
        CreateDIBitmap(screen_, &rle.info.Header(), CBM_INIT, rle.bits.data(), rle.info.Info(), DIB_RGB_COLORS);
    HBITMAP fromPlain =
        CreateDIBitmap(screen_, &plain.info.Header(), CBM_INIT, plain.bits.data(), plain.info.Info(), DIB_RGB_COLORS);
    ASSERT_NE(fromRle, nullptr);
    ASSERT_NE(fromPlain, nullptr);
    // The packed and plain bytes cannot be compared directly, so both are turned into bitmaps and
    // their pixels compared. This checks the decoder of CreateDIBitmap along with the encoder of
    // the fetch.
    EXPECT_EQ(DeviceColors(fromRle, kWidth, kHeight), DeviceColors(fromPlain, kWidth, kHeight));
    DeleteObject(fromRle);
    DeleteObject(fromPlain);
  }
}

// A run is two bytes, a count of at most 255 and a value, so 300 equal pixels need 255 + 45. Two
// runs and a two-byte end code make 6 bytes a row, 300 for the page. The last row has to close
// with the end of the bitmap in place of an end of line, or the total would be larger.
TEST_F(GdiDib, RleOfFlatPicturesIsShort) {
  std::vector<uint8_t> white(300 * 50 * 4, 0xFF);
  HBITMAP page = velquin_test::DrawnBitmap(white, 300, 50);
  for (auto [bits, compression] : {std::pair{8, BI_RLE8}, std::pair{4, BI_RLE4}}) {
    Fetched f = Fetch(screen_, page, 300, 50, bits, compression);
    ASSERT_EQ(f.lines, 50);
    // Per row: runs of 255 and 45 pixels, and the end of the line.
    EXPECT_EQ(f.info.Header().biSizeImage, 50u * 6) << bits;
  }
  DeleteObject(page);
}

TEST_F(GdiDib, CreateDIBitmapRoundTrips) {
  constexpr int w = 13;
  constexpr int h = 7;
  // The fixed seed gives the same pixels in each run, so a failure can be repeated.
  std::mt19937 random(7);
  for (int bits : {1, 4, 8, 24}) {
    SCOPED_TRACE(bits);
    DibInfo d = InfoFor(w, h, bits);
    std::vector<Color> table = ExpectedTable(bits);
    // The table comes from the DIB here, so at 8 bits it may hold any colours. Entry i starts with
    // red i, which makes the 256 entries distinct.
    if (bits == 8) {
      // 256 distinct colours, none of them the halftone ones.
      table.clear();
      for (int i = 0; i < 256; ++i)
        table.push_back(
            {static_cast<uint8_t>(i), static_cast<uint8_t>(255 - i), static_cast<uint8_t>((i * 37) & 0xFF)});
    }
    for (size_t i = 0; i < table.size(); ++i) d.SetTableColor(static_cast<int>(i), table[i]);
    const size_t stride = DibStride(w, bits);
    std::vector<uint8_t> pixels(stride * h, 0);
    std::vector<Color> expected;  // top row first
    for (int y = 0; y < h; ++y) {
      // Rows are filled from the picture's top while the DIB is stored from the bottom: y 0 goes
      // to row 6. That keeps expected in top-first order.
      uint8_t* row = pixels.data() + static_cast<size_t>(h - 1 - y) * stride;
      for (int x = 0; x < w; ++x) {
        if (bits == 24) {
          Color c{static_cast<uint8_t>(random()), static_cast<uint8_t>(random()), static_cast<uint8_t>(random())};
          row[3 * x] = c.b;
          row[3 * x + 1] = c.g;
          row[3 * x + 2] = c.r;
          expected.push_back(DeviceColor(c));
          continue;
        }
        int index = static_cast<int>(random() % table.size());
        if (bits == 8) row[x] = static_cast<uint8_t>(index);
        // Two pixels share a byte, the even one in the high half: x 4 and x 5 both go to byte 2, x
        // 5 in the low half. The OR works because the buffer starts as zeros.
        if (bits == 4) row[x >> 1] |= static_cast<uint8_t>((x & 1) ? index : index << 4);
        // The leftmost pixel is the highest bit: x 12 goes to byte 1, shifted left by 7 - 4 = 3.
        if (bits == 1) row[x >> 3] |= static_cast<uint8_t>(index << (7 - (x & 7)));
        expected.push_back(DeviceColor(table[index]));
      }
    }
    HBITMAP bitmap = CreateDIBitmap(screen_, &d.Header(), CBM_INIT, pixels.data(), d.Info(), DIB_RGB_COLORS);
    ASSERT_NE(bitmap, nullptr);
    BITMAP bm{};
    GetObject(bitmap, sizeof bm, &bm);
    EXPECT_EQ(bm.bmBitsPixel, win32::DisplayDepth());
    EXPECT_EQ(DeviceColors(bitmap, w, h), expected);

    // Where the display keeps every colour, the indices come back too.
    if (bits <= 8 && win32::DisplayDepth() >= 24) {
      HPALETTE palette = nullptr;
      HPALETTE previous = nullptr;
      // An 8-bit fetch takes its table from the selected palette, so the DIB's own colours must be
      // selected for its indices to return. At 1 and 4 bits the fetch uses the same fixed tables
      // that the DIB was given.
      if (bits == 8) {
        palette = PaletteOf(table);
        previous = SelectPalette(screen_, palette, FALSE);
      }
      Fetched back = Fetch(screen_, bitmap, w, h, bits);
      // Whole rows are compared, padding included, which works because both sides leave the
      // padding at zero.
      EXPECT_EQ(back.bits, pixels);
      if (palette) {
        SelectPalette(screen_, previous, FALSE);
        DeleteObject(palette);
      }
    }
    DeleteObject(bitmap);
  }
}

// The new bitmap takes the format of the context, and a fresh memory context holds the monochrome
// stock bitmap. The light pixel must become white and the dark one black.
TEST_F(GdiDib, CreateDIBitmapOnAMemoryContextIsMonochrome) {
  HDC memory = CreateCompatibleDC(nullptr);
  DibInfo d = InfoFor(2, 1, 24);
  const uint8_t pixels[8] = {230, 230, 230, 40, 20, 60, 0, 0};  // light grey, dark purple, padding
  HBITMAP bitmap = CreateDIBitmap(memory, &d.Header(), CBM_INIT, pixels, d.Info(), DIB_RGB_COLORS);
  ASSERT_NE(bitmap, nullptr);
  BITMAP bm{};
  GetObject(bitmap, sizeof bm, &bm);
  EXPECT_EQ(bm.bmBitsPixel, 1);
  EXPECT_EQ(DeviceColors(bitmap, 2, 1), (std::vector<Color>{{255, 255, 255}, {0, 0, 0}}));
  DeleteObject(bitmap);
  DeleteDC(memory);
}

TEST_F(GdiDib, CreateDIBitmapWithoutInitialisingMakesABlackBitmap) {
  DibInfo d = InfoFor(3, 2, 8);
  // Without CBM_INIT there are no pixels to read, so both the bits and their description may be
  // null, and the header alone gives the size.
  HBITMAP bitmap = CreateDIBitmap(screen_, &d.Header(), 0, nullptr, nullptr, DIB_RGB_COLORS);
  ASSERT_NE(bitmap, nullptr);
  EXPECT_EQ(DeviceColors(bitmap, 3, 2), std::vector<Color>(6, Color{0, 0, 0}));
  DeleteObject(bitmap);
}

// Pixel 1 lies within the two used entries and gives red. Pixel 5 lies past them and gives black,
// although its slot in the structure holds green.
TEST_F(GdiDib, IndicesPastTheColourTableAreBlack) {
  DibInfo d = InfoFor(2, 1, 8);
  d.Header().biClrUsed = 2;
  d.SetTableColor(0, {255, 255, 255});
  d.SetTableColor(1, {255, 0, 0});
  d.SetTableColor(5, {0, 255, 0});  // beyond biClrUsed: not part of the table
  const uint8_t pixels[4] = {1, 5, 0, 0};
  HBITMAP bitmap = CreateDIBitmap(screen_, &d.Header(), CBM_INIT, pixels, d.Info(), DIB_RGB_COLORS);
  ASSERT_NE(bitmap, nullptr);
  EXPECT_EQ(DeviceColors(bitmap, 2, 1), (std::vector<Color>{DeviceColor({255, 0, 0}), {0, 0, 0}}));
  DeleteObject(bitmap);
}

TEST_F(GdiDib, CreateDIBitmapRefusesWhatItCannotRead) {
  // A valid 4 by 4 DIB at 8 bits needs 16 bytes, so this buffer is ample for the unchanged header.
  const uint8_t pixels[64] = {};
  struct Case {
    const char* name;
    void (*change)(BITMAPINFOHEADER&);
  };
  const Case cases[] = {
      {"core header", [](BITMAPINFOHEADER& h) { h.biSize = 12; }},
      {"top-down", [](BITMAPINFOHEADER& h) { h.biHeight = -h.biHeight; }},
      {"no width", [](BITMAPINFOHEADER& h) { h.biWidth = 0; }},
      {"16 bits", [](BITMAPINFOHEADER& h) { h.biBitCount = 16; }},
      {"RLE8 of unknown length", [](BITMAPINFOHEADER& h) { h.biCompression = BI_RLE8, h.biSizeImage = 0; }},
      {"rows beyond 32 bits", [](BITMAPINFOHEADER& h) { h.biWidth = 0x7FFFFFFF, h.biHeight = 16; }},
  };
  // In the last case a row is about 2^31 bytes, and 16 rows come to about 2^35, which does not fit
  // in 32 bits; the size must be refused, not wrapped round to a small one.
  for (const Case& c : cases) {
    DibInfo d = InfoFor(4, 4, 8);
    c.change(d.Header());
    EXPECT_EQ(CreateDIBitmap(screen_, &d.Header(), CBM_INIT, pixels, d.Info(), DIB_RGB_COLORS), nullptr) << c.name;
  }
  DibInfo d = InfoFor(4, 4, 8);
  // The calls below each leave out one pointer that CBM_INIT needs, with the others valid.
  EXPECT_EQ(CreateDIBitmap(screen_, &d.Header(), CBM_INIT, nullptr, d.Info(), DIB_RGB_COLORS), nullptr);
  EXPECT_EQ(CreateDIBitmap(screen_, &d.Header(), CBM_INIT, pixels, nullptr, DIB_RGB_COLORS), nullptr);
  EXPECT_EQ(CreateDIBitmap(screen_, nullptr, CBM_INIT, pixels, d.Info(), DIB_RGB_COLORS), nullptr);
  DibInfo other = InfoFor(5, 4, 8);
  EXPECT_EQ(CreateDIBitmap(screen_, &other.Header(), CBM_INIT, pixels, d.Info(), DIB_RGB_COLORS), nullptr)
      << "the bitmap and its bits disagree on the size";
}

// Transfers large enough to be cut into bands on several threads.
class GdiDibBanded : public ::testing::Test {
 protected:
  // Hides the smaller kWidth above, as the next line hides kHeight, so this fixture's tests work
  // at the larger size without naming it.
  static constexpr int kWidth = 1021;  // odd: padding at every depth
  static constexpr int kHeight = 331;  // over 256 K pixels, not a multiple of the bands

  void SetUp() override {
    picture_ = velquin_test::TestPicture(kWidth, kHeight);
    big_ = velquin_test::DrawnBitmap(picture_, kWidth, kHeight);
    ASSERT_NE(big_, nullptr);
    memory_ = CreateCompatibleDC(nullptr);  // stock palette: halftone at 8 bits
  }
  void TearDown() override {
    // Also undone here because the limit is shared by the whole process and must not pass from one
    // test to another.
    win32::SetRowBandLimit(0);
    DeleteDC(memory_);
    DeleteObject(big_);
  }

  // The DIB rows of a fetch on `bands` threads at most (0: as many as the
  // cores allow).
  std::vector<uint8_t> FetchOn(int bands, HDC dc, int bits, UINT first = 0, UINT lines = kHeight) {
    win32::SetRowBandLimit(bands);
    DibInfo d = InfoFor(kWidth, kHeight, bits);
    // The buffer has room for the full height and starts as 0xCD. Rows that a partial fetch leaves
    // alone are then equal in both runs, and a band that writes outside its rows shows up as a
    // difference.
    std::vector<uint8_t> out(DibStride(kWidth, bits) * kHeight, 0xCD);
    // The count that comes back is cut to the rows that exist: 331 rows from row 9 give 322.
    EXPECT_EQ(GetDIBits(dc, big_, first, lines, out.data(), d.Info(), DIB_RGB_COLORS),
              static_cast<int>(std::min<UINT>(lines, kHeight - first)));
    win32::SetRowBandLimit(0);
    return out;
  }

  static void ExpectSame(const std::vector<uint8_t>& one, const std::vector<uint8_t>& banded) {
    ASSERT_EQ(one.size(), banded.size());
    // Looks for the first difference itself, so a failure names one byte and does not print two
    // vectors of several hundred thousand.
    size_t differ = 0;
    while (differ < one.size() && one[differ] == banded[differ]) ++differ;
    EXPECT_EQ(differ, one.size()) << "first different byte " << differ;
  }

  std::vector<uint8_t> picture_;
  HBITMAP big_ = nullptr;
  HDC memory_ = nullptr;
};

// The same bytes as one thread, at every depth and table, whole or in part.
TEST_F(GdiDibBanded, FetchesMatchOneThread) {
  HDC screen = GetDC(nullptr);
  HPALETTE custom = PaletteOf({{250, 250, 250}, {10, 10, 10}, {200, 40, 40}, {40, 200, 90}, {128, 128, 128}});
  HPALETTE previous = SelectPalette(screen, custom, FALSE);
  RealizePalette(screen);
  struct Case {
    HDC dc;
    int bits;
    UINT first;
    UINT lines;
  };
  const Case cases[] = {
      {memory_, 1, 0, kHeight},  {memory_, 4, 0, kHeight}, {memory_, 8, 0, kHeight},
      {memory_, 24, 0, kHeight}, {screen, 8, 0, kHeight},  {memory_, 1, 7, 300},
      {memory_, 8, 5, 320},      {screen, 8, 9, kHeight},  {memory_, 24, 3, 290},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.bits << " bits from row " << c.first
                                    << (c.dc == screen ? ", own palette" : ""));
    // A limit of 1 gives the reference and 0 lets the transfer be cut as the cores allow. Partial
    // fetches start at odd rows, so the bands begin away from the bitmap's edge.
    ExpectSame(FetchOn(1, c.dc, c.bits, c.first, c.lines), FetchOn(0, c.dc, c.bits, c.first, c.lines));
  }
  // The own palette leaves the context before it is deleted; the check that follows uses memory_
  // and the halftone table.
  SelectPalette(screen, previous, FALSE);
  DeleteObject(custom);
  ReleaseDC(nullptr, screen);

  // And those bytes are the nearest colours: rows at each band's start and
  // end, against a plain search.
  const size_t stride = DibStride(kWidth, 8);
  std::vector<uint8_t> banded = FetchOn(0, memory_, 8);
  const std::vector<Color> halftone = velquin_test::HalftoneTable();
  // Besides the first and last row, these pairs lie around the quarters of 331 rows, at about 83,
  // 166 and 248.
  for (int y : {0, 82, 83, 165, 166, 247, 248, kHeight - 1}) {
    const uint8_t* row = banded.data() + static_cast<size_t>(kHeight - 1 - y) * stride;
    for (int x = 0; x < kWidth; ++x)
      ASSERT_EQ(row[x], NearestIndex(halftone, DeviceColor(velquin_test::PixelOf(picture_, kWidth, x, y))))
          << x << "," << y;
  }
}

// A child made by fork() after the workers started fetches on its own
// thread and exits without waiting for workers it does not have.
TEST_F(GdiDibBanded, ForkedChildFetchesAndExits) {
#if defined(__SANITIZE_ADDRESS__)
  // The sanitizer's runtime keeps locks of its own that fork() does not
  // take first: a child forked while a worker was still letting go of its
  // band's memory can wait for ever on one (seen once under load).
  GTEST_SKIP() << "fork() of a process with threads is not safe under AddressSanitizer's runtime";
#endif
  // This fetch gives the bytes to compare with, and it must come before fork(): the child then
  // inherits a process whose workers have started but receives only the forking thread.
  const std::vector<uint8_t> parent = FetchOn(0, memory_, 8);  // starts the workers
  const pid_t child = fork();
  ASSERT_NE(child, -1);
  if (child == 0) {
    alarm(20);  // a hang ends the child, and so fails the test
    // std::exit runs exit handlers and static destructors, which _exit would skip, so the child's
    // shutdown is tested too. The result of the comparison can reach the parent only as the exit
    // status, 0 for equal bytes.
    std::exit(FetchOn(0, memory_, 8) == parent ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  // The exit status means something only if the child exited by itself, so this is asserted first.
  // A child that hung is ended by the alarm's signal and fails here.
  ASSERT_TRUE(WIFEXITED(status)) << "child ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0);
}
