// Every dither kernel this processor runs against the plain one, row for
// row, bit for bit, on pictures that reach each vector path's edges: widths
// around the 32- and 64-pixel steps, ink at the first, last and step-edge
// columns of otherwise blank rows, text-like strokes, noise, palettes with
// one, two or no white index, and every depth.
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/toolkit/dither_impl.h"

namespace {

using toolkit::DitherKernel;
using toolkit::OneBitDither;

struct Kernel {
  const char* name;
  DitherKernel kernel;
};
const Kernel kKernels[] = {{"vectors", DitherKernel::kVectors}, {"permutes", DitherKernel::kPermutes}};

// A picture the record points into, its rows exactly as long as the
// record says (no slack past the last row).
struct Picture {
  TkBitmap record;
  std::vector<uint8_t> rows;
};

enum class Palette { Greys, NoWhite, TwoWhites };

Picture Make(int width, int height, int bits, Palette palette) {
  Picture p;
  p.record.width = width;
  p.record.height = height;
  p.record.bitsPerPixel = bits;
  p.record.bytesPerLine = static_cast<uint32_t>((width * bits + 31) / 32 * 4);
  p.record.colorCount = bits == 24 ? 0 : 1u << bits;
  for (uint32_t i = 0; i < p.record.colorCount; ++i) {
    int level = static_cast<int>(i * 255 / (p.record.colorCount - 1));
    if (palette == Palette::NoWhite) level = level * 250 / 255;
    if (palette == Palette::TwoWhites && i == 0) level = 255;
    const auto v = static_cast<uint8_t>(level);
    p.record.palette[i] = TkColor{v, v, v};
  }
  p.rows.assign(static_cast<size_t>(p.record.bytesPerLine) * height, 0);
  return p;
}

// Sets pixel x of row y to index (or, at 24 bits, to that grey).
void Set(Picture& p, int x, int y, int index) {
  uint8_t* row = p.rows.data() + static_cast<size_t>(y) * p.record.bytesPerLine;
  const int bits = p.record.bitsPerPixel;
  if (bits == 24) {
    row[3 * x] = row[3 * x + 1] = row[3 * x + 2] = static_cast<uint8_t>(index);
    return;
  }
  const int perByte = 8 / bits, shift = 8 - bits * (x % perByte + 1), mask = (1 << bits) - 1;
  row[x / perByte] = static_cast<uint8_t>((row[x / perByte] & ~(mask << shift)) | ((index & mask) << shift));
}

// Blank rows with single ink pixels at the columns where steps begin and
// end, text-like strokes with grey rims, a band of noise and a ramp; white
// is the palette's top index (or, with two whites, index 0 in some rows).
Picture Page(int width, int bits, Palette palette, uint32_t seed) {
  const int height = 48;
  Picture p = Make(width, height, bits, palette);
  const int top = bits == 24 ? 255 : (1 << bits) - 1;
  std::mt19937 random(seed);
  for (int y = 0; y < height; ++y) {
    const int otherWhite = palette == Palette::TwoWhites && y % 5 == 1 ? 0 : top;
    for (int x = 0; x < width; ++x) Set(p, x, y, otherWhite);
  }
  const int columns[] = {0, 1, 31, 32, 62, 63, 64, 65, 127, 128, width - 2, width - 1};
  for (int i = 0; i < 12; ++i)
    if (columns[i] >= 0 && columns[i] < width) Set(p, columns[i], 2 + i, top / 3);
  for (int y = 16; y < 28; ++y)
    for (int x = 0; x < width; ++x) {
      const int phase = (x + y / 3) % 11;
      Set(p, x, y, phase < 2 ? 0 : phase == 2 ? top * 2 / 5 : phase == 3 ? top * 4 / 5 : top);
    }
  for (int y = 28; y < 38; ++y)
    for (int x = 0; x < width; ++x) Set(p, x, y, static_cast<int>(random() % (top + 1)));
  for (int y = 38; y < height; ++y)
    for (int x = 0; x < width; ++x) Set(p, x, y, (x * top) / std::max(width - 1, 1));
  p.record.pixels = p.rows.data();
  return p;
}

std::vector<uint8_t> Dithered(const TkBitmap& picture, DitherKernel kernel) {
  OneBitDither dither(picture, kernel);
  std::vector<uint8_t> out;
  for (int32_t row = 0; row < picture.height; ++row) {
    const uint8_t* packed = dither.NextRow();
    out.insert(out.end(), packed, packed + dither.RowBytes());
  }
  return out;
}

TEST(DitherKernels, EveryKernelMatchesThePlainOneBitForBit) {
  const int widths[] = {1, 2, 7, 8, 9, 15, 16, 17, 31, 32, 33, 63, 64, 65, 66, 127, 128, 129, 191, 200, 1700};
  int ran = 0;
  for (const Kernel& k : kKernels) {
    if (!toolkit::DitherKernelRuns(k.kernel)) continue;
    ++ran;
    for (int bits : {8, 24, 4, 1})
      for (Palette palette : {Palette::Greys, Palette::NoWhite, Palette::TwoWhites})
        for (int width : widths) {
          const Picture p = Page(width, bits, palette, static_cast<uint32_t>(width * 31 + bits));
          SCOPED_TRACE(std::string(k.name) + ", " + std::to_string(bits) + " bits, width " + std::to_string(width) +
                       ", palette " + std::to_string(static_cast<int>(palette)));
          ASSERT_EQ(Dithered(p.record, k.kernel), Dithered(p.record, DitherKernel::kPlain));
        }
  }
  if (ran == 0) GTEST_SKIP() << "this processor runs only the plain kernel";
}

TEST(DitherKernels, TheFastestKernelRunsHere) {
  EXPECT_TRUE(toolkit::DitherKernelRuns(toolkit::FastestDitherKernel()));
  EXPECT_TRUE(toolkit::DitherKernelRuns(DitherKernel::kPlain));
}

}  // namespace
