// Measuring a DIB of either header form, and the sizes of a DIB and its
// bitmap file.
#include <gtest/gtest.h>

#include <vector>

#include "plugin/imaging/dib.h"
#include "tests/support/dib_header.h"

namespace {

using velquin_test::DibHeader;

std::vector<uint8_t> InfoHeader(int width, int height, int bitCount, DWORD clrUsed) {
  // A clrUsed of 0 stands for the full table of the depth: 2, 16 or 256 colours at 1, 4 or 8 bits,
  // none at 16 or 24.
  return velquin_test::HeaderBytes(DibHeader(width, height, bitCount, BI_RGB, 0, clrUsed));
}

// The core form is 12 bytes long and has no colour-count field, so its table size follows from the
// depth alone. Sizes are unsigned 16-bit here; a width or height above 65535 would wrap in the
// casts.
std::vector<uint8_t> CoreHeader(int width, int height, int bitCount) {
  BITMAPCOREHEADER h{};
  h.bcSize = sizeof h;
  h.bcWidth = static_cast<WORD>(width);
  h.bcHeight = static_cast<WORD>(height);
  h.bcPlanes = 1;
  h.bcBitCount = static_cast<WORD>(bitCount);
  return velquin_test::HeaderBytes(h);
}

}  // namespace

// Table entries take 4 bytes after an info header but 3 after a core header. With 17 colours used,
// an info table is 17 * 4 = 68 bytes and the pixels start at 40 + 68 = 108; the 8-bit core case
// has 256 * 3 = 768 and starts at 12 + 768 = 780.
TEST(Dib, MeasuresBothHeaderForms) {
  struct Case {
    const char* name;
    std::vector<uint8_t> header;
    DWORD colors;
    DWORD paletteBytes;
    LONG width;
    LONG height;
  };
  const Case cases[] = {
      {"info 1 bit", InfoHeader(100, 3, 1, 0), 2, 8, 100, 3},
      {"info 4 bits", InfoHeader(7, 2, 4, 0), 16, 64, 7, 2},
      {"info 8 bits", InfoHeader(7, 2, 8, 0), 256, 1024, 7, 2},
      {"info 24 bits: no table", InfoHeader(7, 2, 24, 0), 0, 0, 7, 2},
      {"info 8 bits, 17 used", InfoHeader(7, 2, 8, 17), 17, 68, 7, 2},
      {"info 24 bits, 5 used", InfoHeader(7, 2, 24, 5), 5, 20, 7, 2},
      {"info 16 bits", InfoHeader(7, 2, 16, 0), 0, 0, 7, 2},
      {"core 1 bit", CoreHeader(640, 480, 1), 2, 6, 640, 480},
      {"core 4 bits", CoreHeader(9, 1, 4), 16, 48, 9, 1},
      {"core 8 bits", CoreHeader(65535, 65535, 8), 256, 768, 65535, 65535},
      {"core 24 bits", CoreHeader(9, 1, 24), 0, 0, 9, 1},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> block = c.header;
    // Room for the table and 16 bytes of pixels, so that the address DibBits returns lies inside
    // the block.
    block.resize(block.size() + c.paletteBytes + 16);
    void* header = block.data();
    EXPECT_EQ(DibColorCount(header), c.colors) << c.name;
    EXPECT_EQ(DibPaletteBytes(header), c.paletteBytes) << c.name;
    EXPECT_EQ(DibBits(header), block.data() + c.header.size() + c.paletteBytes) << c.name;
    // The overload for const blocks must find the same address.
    EXPECT_EQ(DibBits(static_cast<const void*>(header)), block.data() + c.header.size() + c.paletteBytes);
    EXPECT_EQ(DibWidth(header), c.width) << c.name;
    EXPECT_EQ(DibHeight(header), c.height) << c.name;
  }
}

// A row of 100 one-bit pixels needs 13 bytes, padded to a multiple of 4: 16, and three rows make
// 48. The file puts 14 bytes of its own header in front, so the pixels start at 14 + 40 + 8 = 62.
TEST(Dib, SizesOfAOneBitDibAndItsFile) {
  std::optional<DibSizes> s = DibSizesOf(DibHeader(100, 3, 1));
  ASSERT_TRUE(s);
  EXPECT_EQ(s->stride, 16u);
  EXPECT_EQ(s->imageBytes, 48u);
  EXPECT_EQ(s->paletteBytes, 8u);
  EXPECT_EQ(s->dibBytes, 40u + 8 + 48);
  EXPECT_EQ(s->offBits, 62u);
  EXPECT_EQ(s->fileBytes, 110u);
}

// Uncompressed sizes come from the padded stride: 9 pixels of 4 bits take 5 bytes, padded to 8,
// times 5 rows is 40. RLE data has no fixed row length, so there the size stored in the header
// counts. An empty picture still carries its full colour table.
TEST(Dib, SizesFollowDepthAndCompression) {
  struct Case {
    const char* name;
    BITMAPINFOHEADER header;
    uint32_t stride;
    uint32_t imageBytes;
    uint32_t offBits;
  };
  const Case cases[] = {
      {"24 bits, 3 wide", DibHeader(3, 2, 24), 12, 24, 54},
      {"4 bits, 9 wide", DibHeader(9, 5, 4), 8, 40, 54 + 64},
      {"8 bits, 5 used", DibHeader(4, 4, 8, BI_RGB, 0, 5), 4, 16, 54 + 20},
      {"a stored size is ignored uncompressed", DibHeader(4, 4, 8, BI_RGB, 999), 4, 16, 54 + 1024},
      {"RLE8 keeps its stored size", DibHeader(4000, 4000, 8, BI_RLE8, 77), 4000, 77, 54 + 1024},
      {"RLE4 keeps its stored size", DibHeader(10, 10, 4, BI_RLE4, 12), 8, 12, 54 + 64},
      {"empty", DibHeader(0, 0, 8), 0, 0, 54 + 1024},
  };
  for (const Case& c : cases) {
    std::optional<DibSizes> s = DibSizesOf(c.header);
    ASSERT_TRUE(s) << c.name;
    EXPECT_EQ(s->stride, c.stride) << c.name;
    EXPECT_EQ(s->imageBytes, c.imageBytes) << c.name;
    EXPECT_EQ(s->offBits, c.offBits) << c.name;
    EXPECT_EQ(s->fileBytes, c.offBits + c.imageBytes) << c.name;
  }
}

// The sizes are 32-bit fields, so a wrapped product would pass for a small picture: 65536 * 65536
// is exactly 2^32 and would come out as 0.
TEST(Dib, SizesBeyondThirtyTwoBitsAreRefused) {
  struct Case {
    const char* name;
    BITMAPINFOHEADER header;
  };
  const Case cases[] = {
      {"row longer than 4 GB", DibHeader(0x7FFFFFFF, 1, 24)},
      {"rows of 4 GB", DibHeader(65536, 65536, 8)},
      {"colour table of 16 GB", DibHeader(1, 1, 8, BI_RGB, 0, 0xFFFFFFFF)},
      {"stored RLE size plus headers", DibHeader(1, 1, 8, BI_RLE8, 0xFFFFFFF0)},
      {"negative width", DibHeader(-1, 1, 8)},
      {"top-down rows", DibHeader(1, -1, 8)},
  };
  for (const Case& c : cases) EXPECT_FALSE(DibSizesOf(c.header)) << c.name;
  // The largest that fits: 4 GB less the headers and the table.
  EXPECT_TRUE(DibSizesOf(DibHeader(1, 1, 8, BI_RLE8, 0xFFFFFFFFu - 14 - 40 - 1024)));
  // One byte more makes the file exactly 2^32 bytes long.
  EXPECT_FALSE(DibSizesOf(DibHeader(1, 1, 8, BI_RLE8, 0xFFFFFFFFu - 14 - 40 - 1024 + 1)));
}

TEST(Dib, FreeDibReturnsZeroAndFreesTheBlock) {
  DibHandle dib = GlobalAlloc(GHND, 100);
  EXPECT_EQ(FreeDib(dib), 0);
  EXPECT_EQ(GlobalSize(dib), 0u) << "no longer a live block";
}
