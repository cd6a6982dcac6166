// The RLE8 and RLE4 coding of DIB fetches, byte for byte, and the decoding
// of hand-made streams by CreateDIBitmap. The display keeps every colour
// here (32 bits), so drawn table colours come back as their own indices.
#include <gtest/gtest.h>

#include "platform/win32/gdi.h"
#include "tests/win32/gdi_test_support.h"

using namespace gdi_test;

namespace {

// Eight distinct colours, selected as the palette of 8-bit fetches.
const std::vector<Color> kColors = {{0, 0, 0},     {255, 0, 0},   {0, 255, 0},   {0, 0, 255},
                                    {255, 255, 0}, {0, 255, 255}, {255, 0, 255}, {255, 255, 255}};

// Draws the rows with the table that the fetch will use, so each drawn colour has an exact entry
// to come back as. For 8 bits that table is the palette selected into the screen; for 4 bits it is
// the VGA table.
std::vector<uint8_t> RleOf(const std::vector<std::vector<int>>& rows, int bitCount) {
  const std::vector<Color>& table = bitCount == 8 ? kColors : velquin_test::VgaTable();
  HBITMAP bitmap = IndexedBitmap(rows, table);
  HDC screen = GetDC(nullptr);
  HPALETTE palette = PaletteOf(kColors);
  HPALETTE previous = SelectPalette(screen, palette, FALSE);
  // Fetch sizes its buffer from the size query, so comparing all the bytes also checks the
  // reported size, with no spare bytes at the end.
  Fetched f = Fetch(screen, bitmap, static_cast<int>(rows[0].size()), static_cast<int>(rows.size()), bitCount,
                    bitCount == 8 ? BI_RLE8 : BI_RLE4);
  // The palette has to leave the screen before it is deleted.
  SelectPalette(screen, previous, FALSE);
  ReleaseDC(nullptr, screen);
  DeleteObject(palette);
  DeleteObject(bitmap);
  // An ASSERT cannot stand here, since it returns nothing from a function that must return bytes.
  // After a failed fetch the caller's comparison still runs.
  EXPECT_EQ(f.lines, static_cast<int>(rows.size()));
  return f.bits;
}

using Bytes = std::vector<uint8_t>;

}  // namespace

TEST(GdiRle, Rle8CodesRunsLiteralsAndEnds) {
  struct Case {
    const char* name;
    std::vector<std::vector<int>> rows;  // top row first
    Bytes expected;
  };
  // 300 pixels exceed what one count byte holds, so they split into 255 (0xFF) and 45 (0x2D).
  const std::vector<int> wide(300, 3);
  // A zero byte opens an escape: 0 ends a line, 1 ends the bitmap, 2 moves, and 3 or more counts
  // literal pixels. Two lone pixels therefore become two runs of one, and three literals take a
  // padding zero to reach a word. The last row ends with 00 01 alone, without an end of line
  // before it.
  const Case cases[] = {
      {"run, odd literal, run",
       {{5, 5, 5, 5, 1, 2, 3, 7, 7, 7}},
       {0x04, 0x05, 0x00, 0x03, 0x01, 0x02, 0x03, 0x00, 0x03, 0x07, 0x00, 0x01}},
      {"two single pixels before a run", {{1, 2, 6, 6, 6, 6}}, {0x01, 0x01, 0x01, 0x02, 0x04, 0x06, 0x00, 0x01}},
      {"even literal", {{1, 2, 3, 4}}, {0x00, 0x04, 0x01, 0x02, 0x03, 0x04, 0x00, 0x01}},
      {"run longer than 255", {wide}, {0xFF, 0x03, 0x2D, 0x03, 0x00, 0x01}},
      {"bottom row first, end of line between", {{1, 1}, {2, 2}}, {0x02, 0x02, 0x00, 0x00, 0x02, 0x01, 0x00, 0x01}},
  };
  for (const Case& c : cases) EXPECT_EQ(RleOf(c.rows, 8), c.expected) << c.name;
}

TEST(GdiRle, Rle4CodesAlternatingRunsAndPackedLiterals) {
  struct Case {
    const char* name;
    std::vector<std::vector<int>> rows;
    Bytes expected;
  };
  // Counts are in pixels, while each byte holds two indices, high half first: 06 69 is 6, 9, 6, 9,
  // 6, 9. Five literals fill 12 34 50, and a fourth byte pads them to a word.
  const Case cases[] = {
      {"run, literal, alternating run",
       {{1, 1, 1, 1, 1, 2, 3, 4, 5, 6, 9, 6, 9, 6, 9}},
       {0x05, 0x11, 0x00, 0x04, 0x23, 0x45, 0x06, 0x69, 0x00, 0x01}},
      {"odd literal padded to a word",
       {{1, 2, 3, 4, 5, 7, 7, 7, 7}},
       {0x00, 0x05, 0x12, 0x34, 0x50, 0x00, 0x04, 0x77, 0x00, 0x01}},
      {"short row", {{12, 13}}, {0x02, 0xCD, 0x00, 0x01}},
      {"single pixel", {{15}}, {0x01, 0xF0, 0x00, 0x01}},
  };
  for (const Case& c : cases) EXPECT_EQ(RleOf(c.rows, 4), c.expected) << c.name;
}

TEST(GdiRle, CreateDIBitmapDecodesEveryEscape) {
  struct Case {
    const char* name;
    int bitCount;
    int width;
    int height;
    Bytes stream;
    std::vector<int> expected;  // indices, top row first; 0 where the stream leaves pixels out
  };
  // In the first stream two 1s leave the position at column 2 of the bottom row; the move by (1,
  // 1) leads to column 3 one row up, where the 2s go. The literal in the stream that stops short
  // promises five pixels but has one byte, and none of it is drawn.
  const Case cases[] = {
      {"run, move, run, end of line, odd literal",
       8,
       5,
       3,
       {0x02, 0x01, 0x00, 0x02, 0x01, 0x01, 0x02, 0x02, 0x00, 0x00, 0x00, 0x03, 0x03, 0x03, 0x03, 0x00, 0x00, 0x01},
       {3, 3, 3, 0, 0, /**/ 0, 0, 0, 2, 2, /**/ 1, 1, 0, 0, 0}},
      {"runs past the row's end are cut", 8, 3, 1, {0x07, 0x04, 0x00, 0x01}, {4, 4, 4}},
      {"a stream that stops short", 8, 4, 2, {0x02, 0x05, 0x00, 0x05, 0x01}, {0, 0, 0, 0, /**/ 5, 5, 0, 0}},
      {"no end of bitmap", 8, 2, 1, {0x02, 0x06}, {6, 6}},
      {"RLE4 pairs alternate", 4, 5, 1, {0x05, 0x12, 0x00, 0x01}, {1, 2, 1, 2, 1}},
      {"RLE4 literal", 4, 3, 1, {0x00, 0x03, 0x34, 0x50, 0x00, 0x01}, {3, 4, 5}},
  };
  HDC screen = GetDC(nullptr);
  for (const Case& c : cases) {
    DibInfo d = InfoFor(c.width, c.height, c.bitCount, c.bitCount == 8 ? BI_RLE8 : BI_RLE4);
    // A compressed stream's length cannot be worked out from width and height, so the header must
    // carry it.
    d.Header().biSizeImage = static_cast<DWORD>(c.stream.size());
    const std::vector<Color>& table = c.bitCount == 8 ? kColors : velquin_test::VgaTable();
    for (size_t i = 0; i < table.size(); ++i) d.SetTableColor(static_cast<int>(i), table[i]);
    HBITMAP bitmap = CreateDIBitmap(screen, &d.Header(), CBM_INIT, c.stream.data(), d.Info(), DIB_RGB_COLORS);
    ASSERT_NE(bitmap, nullptr) << c.name;
    std::vector<Color> expected;
    for (int index : c.expected) expected.push_back(table[index]);
    // A failed fetch gives an empty list, which fails the comparison too.
    EXPECT_EQ(DeviceColors(bitmap, c.width, c.height), expected) << c.name;
    DeleteObject(bitmap);
  }
  ReleaseDC(nullptr, screen);
}
