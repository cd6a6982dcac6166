// The toolkit's dither bit for bit against a plain reference of the same
// rule, written the obvious way (each pixel's 3 x 3 window looked up on
// its own, every pixel visited, the edges straightened in a second pass
// over the whole cut picture), on pictures that reach every branch of
// the fast code: blank and black rows, text-like strokes with grey rims,
// flat and ramped greys, noise, widths 1 to 70 and a page-wide one, in
// every depth the toolkit takes.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "platform/toolkit/bitmap_save.h"

namespace {

// A picture the record points into; its rows top first, as the toolkit's.
struct Picture {
  TkBitmap record;
  std::vector<uint8_t> rows;
};

// ---- The reference: the rule, pixel by pixel. ----

int ReferenceGrey(const TkBitmap& b, int x, int y) {
  const uint8_t* row = b.pixels + static_cast<size_t>(y) * b.bytesPerLine;
  int red, green, blue;
  if (b.bitsPerPixel == 24) {
    blue = row[3 * x];
    green = row[3 * x + 1];
    red = row[3 * x + 2];
  } else {
    const int perByte = 8 / b.bitsPerPixel;
    const int shift = 8 - b.bitsPerPixel * (x % perByte + 1);
    const int index = (row[x / perByte] >> shift) & ((1 << b.bitsPerPixel) - 1);
    red = b.palette[index].red;
    green = b.palette[index].green;
    blue = b.palette[index].blue;
  }
  // Luma in 256ths (0.299, 0.587, 0.114), rounded.
  return (77 * red + 150 * green + 29 * blue + 128) / 256;
}

// The cut picture's edge pixels straightened: each edge pixel's 3 x 3
// window in the cut picture (past its edges the edge pixel repeats) is
// matched against the patterns the rule names. cut: packed rows, bottom
// first, 1 white; edge: per pixel, top row first.
std::vector<uint8_t> StraightenedEdges(const std::vector<uint8_t>& cut, const std::vector<uint8_t>& edge, int width,
                                       int height) {
  const size_t stride = (static_cast<size_t>(width) + 31) / 32 * 4;
  auto black = [&](int x, int y) {
    x = std::clamp(x, 0, width - 1);
    y = std::clamp(y, 0, height - 1);
    return ((cut[stride * (height - 1 - y) + x / 8] >> (7 - x % 8)) & 1) == 0;
  };
  // True when the pixel at x, y is black and none of its eight neighbours is.
  auto alone = [&](int x, int y) {
    if (!black(x, y)) return false;
    for (int dy = -1; dy <= 1; ++dy)
      for (int dx = -1; dx <= 1; ++dx)
        if ((dx || dy) && black(x + dx, y + dy)) return false;
    return true;
  };
  std::vector<uint8_t> out = cut;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      if (!edge[static_cast<size_t>(y) * width + x]) continue;
      // n[row][column] black, row 0 above.
      bool n[3][3];
      for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) n[dy + 1][dx + 1] = black(x + dx, y + dy);
      const bool p = n[1][1];
      auto column = [&](int i, bool v) { return n[0][i] == v && n[1][i] == v && n[2][i] == v; };
      auto row = [&](int i, bool v) { return n[i][0] == v && n[i][1] == v && n[i][2] == v; };
      bool flip;
      if (p) {
        // Stands out of a straight edge: one side black, the rest white.
        flip = (!n[0][1] && !n[2][1] &&
                ((column(0, true) && column(2, false)) || (column(2, true) && column(0, false)))) ||
               (!n[1][0] && !n[1][2] && ((row(0, true) && row(2, false)) || (row(2, true) && row(0, false))));
      } else {
        // A notch: three sides black, the fourth white with a white
        // neighbour of its own across; or beside a lone black pixel.
        flip = (n[0][1] && n[2][1] &&
                ((!n[1][0] && (!n[0][0] || !n[2][0]) && n[1][2]) || (!n[1][2] && (!n[0][2] || !n[2][2]) && n[1][0]))) ||
               (n[1][0] && n[1][2] &&
                ((!n[0][1] && (!n[0][0] || !n[0][2]) && n[2][1]) || (!n[2][1] && (!n[2][0] || !n[2][2]) && n[0][1]))) ||
               (x > 0 && alone(x - 1, y)) || (x + 1 < width && alone(x + 1, y));
      }
      if (flip) out[stride * (height - 1 - y) + x / 8] ^= static_cast<uint8_t>(0x80 >> (x % 8));
    }
  return out;
}

// The packed rows the dither gives out, bottom row first: 1 white, 0
// black, rows padded to 4 bytes with 0 bits: each pixel cut or diffused,
// then the edge pixels straightened.
std::vector<uint8_t> ReferenceDither(const TkBitmap& b) {
  const int width = b.width, height = b.height;
  const size_t stride = (static_cast<size_t>(width) + 31) / 32 * 4;
  std::vector<uint8_t> out(stride * height, 0);
  auto grey = [&](int x, int y) {  // past the edges: the edge pixel
    return ReferenceGrey(b, std::clamp(x, 0, width - 1), std::clamp(y, 0, height - 1));
  };
  // Pixels cut on an edge (not pure black or white), top row first.
  std::vector<uint8_t> edge(static_cast<size_t>(width) * height, 0);
  // Errors in sixteenths of a grey level; entry x + 1 for pixel x.
  std::vector<int> here(width + 2, 0), next(width + 2, 0);
  auto ditherRow = [&](int y, bool forward, uint8_t* packed) {
    std::fill(next.begin(), next.end(), 0);
    const int step = forward ? 1 : -1;
    for (int i = 0; i < width; ++i) {
      const int x = forward ? i : width - 1 - i;
      const int value = grey(x, y);
      bool white = value == 255;
      if (value != 0 && value != 255) {
        int low = 255, high = 0;
        for (int dy = -1; dy <= 1; ++dy)
          for (int dx = -1; dx <= 1; ++dx) {
            low = std::min(low, grey(x + dx, y + dy));
            high = std::max(high, grey(x + dx, y + dy));
          }
        if (high >= 192 && high - low >= 80) {
          white = value >= (low + high + 1) / 2;
          edge[static_cast<size_t>(y) * width + x] = 1;
        } else {
          // The carried sixteenths rounded to whole levels, halves up.
          const int level = value + static_cast<int>(std::floor(here[x + 1] / 16.0 + 0.5));
          white = level >= 128;
          const int error = level - (white ? 255 : 0);
          here[x + 1 + step] += 7 * error;
          next[x + 1 - step] += 3 * error;
          next[x + 1] += 5 * error;
          next[x + 1 + step] += 1 * error;
        }
      }
      if (white) packed[x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
    }
    std::swap(here, next);
  };
  // Four settling passes over the first row, output dropped, then every
  // row from the bottom, alternating direction, left to right first.
  std::vector<uint8_t> dropped(stride);
  for (int pass = 0; pass < 4; ++pass) ditherRow(height - 1, pass % 2 == 0, dropped.data());
  for (int i = 0; i < height; ++i) ditherRow(height - 1 - i, i % 2 == 0, out.data() + stride * i);
  return StraightenedEdges(out, edge, width, height);
}

// ---- The pictures. ----

// Grey levels a picture is made of, by the kind of page.
enum class Kind { Blank, Text, Greys, Noise, Mixed };

std::vector<std::vector<int>> Levels(Kind kind, int width, int height, std::mt19937& random) {
  std::vector<std::vector<int>> levels(height, std::vector<int>(width, 255));
  auto draw = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  for (int y = 0; y < height; ++y) {
    // Some rows of every kind are all white or all black.
    const int rowKind = draw(8);
    if (kind == Kind::Blank || rowKind == 0) continue;
    if (rowKind == 1) {
      std::fill(levels[y].begin(), levels[y].end(), 0);
      continue;
    }
    for (int x = 0; x < width; ++x) {
      int& level = levels[y][x];
      switch (kind) {
        case Kind::Text: {  // strokes: a black core, grey rims, white between
          const int phase = (x + 3 * (y / 5)) % 11;
          level = phase < 2 ? 0 : phase == 2 ? 60 + draw(60) : phase == 3 ? 170 + draw(80) : 255;
          break;
        }
        case Kind::Greys:  // flat patches and a ramp
          level = x < width / 3 ? 64 : x < 2 * width / 3 ? 200 : (x * 7 + y * 3) % 256;
          break;
        case Kind::Noise:
          level = draw(256);
          break;
        default: {  // runs of white, black and grey of any length
          const int pick = draw(6);
          level = pick < 3 ? 255 : pick == 3 ? 0 : pick == 4 ? 128 + draw(127) : draw(256);
          break;
        }
      }
    }
  }
  return levels;
}

// The levels as a picture of the given depth: 24 bits grey or tinted, or
// indexes into a grey colour table (the levels quantised to its size).
Picture Make(const std::vector<std::vector<int>>& levels, int bits, bool tinted) {
  Picture p;
  TkBitmap& b = p.record;
  b.width = static_cast<int32_t>(levels[0].size());
  b.height = static_cast<int32_t>(levels.size());
  b.bitsPerPixel = bits;
  b.bytesPerLine = static_cast<uint32_t>((b.width * bits + 31) / 32 * 4);
  p.rows.assign(static_cast<size_t>(b.bytesPerLine) * b.height, 0);
  const int entries = bits == 24 ? 0 : 1 << bits;
  b.colorCount = static_cast<uint32_t>(entries);
  for (int i = 0; i < entries; ++i) {
    const auto level = static_cast<uint8_t>(i * 255 / (entries - 1));
    // A tinted table: colours whose luma is near the level, some not grey.
    b.palette[i] =
        tinted ? TkColor{uint8_t(level / 2), level, uint8_t(std::min(255, level + 20))} : TkColor{level, level, level};
  }
  for (int y = 0; y < b.height; ++y) {
    uint8_t* row = p.rows.data() + static_cast<size_t>(y) * b.bytesPerLine;
    for (int x = 0; x < b.width; ++x) {
      const int level = levels[y][x];
      if (bits == 24) {
        row[3 * x] = static_cast<uint8_t>(tinted ? level / 2 : level);
        row[3 * x + 1] = static_cast<uint8_t>(level);
        row[3 * x + 2] = static_cast<uint8_t>(tinted ? std::min(255, level + 20) : level);
        continue;
      }
      const int index = (level * (entries - 1) + 127) / 255;
      const int perByte = 8 / bits;
      row[x / perByte] |= static_cast<uint8_t>(index << (8 - bits * (x % perByte + 1)));
    }
  }
  b.pixels = p.rows.data();
  return p;
}

// The toolkit's packed rows, bottom first, from its in-memory DIB.
std::vector<uint8_t> ToolkitDither(const TkBitmap& b) {
  std::vector<uint8_t> dib(static_cast<size_t>(TkSavedDibBytes(&b)));
  EXPECT_EQ(TkSaveBitmapMemory(&b, dib.data(), dib.size()), TK_SUCCESS);
  constexpr size_t kHeaderAndTable = 40 + 2 * 4;
  return {dib.begin() + kHeaderAndTable, dib.end()};
}

// The first pixel where the two packed pictures differ, as "x,y" (y in
// rows from the bottom), or "" when they agree.
std::string FirstDifference(const std::vector<uint8_t>& got, const std::vector<uint8_t>& want, int width) {
  const size_t stride = (static_cast<size_t>(width) + 31) / 32 * 4;
  for (size_t i = 0; i < want.size(); ++i)
    if (got[i] != want[i]) {
      const int bit = __builtin_clz(static_cast<unsigned>(got[i] ^ want[i]) << 24);
      return std::to_string((i % stride) * 8 + bit) + "," + std::to_string(i / stride);
    }
  return got.size() == want.size() ? "" : "size";
}

struct Case {
  const char* name;
  Kind kind;
};

constexpr Case kKinds[] = {{"blank", Kind::Blank},
                           {"text", Kind::Text},
                           {"greys", Kind::Greys},
                           {"noise", Kind::Noise},
                           {"mixed", Kind::Mixed}};

void ExpectSameAsReference(const Picture& picture, const char* name, int bits, bool tinted) {
  SCOPED_TRACE(testing::Message() << name << ", " << picture.record.width << " x " << picture.record.height << ", "
                                  << bits << " bits" << (tinted ? " tinted" : ""));
  EXPECT_EQ(FirstDifference(ToolkitDither(picture.record), ReferenceDither(picture.record), picture.record.width), "");
}

// Every width from 1 to 70 (whole and partial words, rows shorter than a
// window), a few heights (one row, two, odd), every kind and depth.
TEST(DitherReference, NarrowPicturesOfEveryKindAndDepthMatch) {
  std::mt19937 random(20261224);
  for (const Case& c : kKinds)
    for (int width = 1; width <= 70; ++width)
      for (int height : {1, 2, 7}) {
        const auto levels = Levels(c.kind, width, height, random);
        for (int bits : {1, 4, 8, 24})
          for (bool tinted : {false, true}) ExpectSameAsReference(Make(levels, bits, tinted), c.name, bits, tinted);
      }
}

// A page-wide strip (the width of a letter page at 200 dpi): long white
// runs, word-sized blocks of each kind, the steady state of the error.
TEST(DitherReference, PageWidePicturesMatch) {
  std::mt19937 random(1700);
  for (const Case& c : kKinds)
    for (int bits : {8, 24}) {
      const auto levels = Levels(c.kind, 1700, 40, random);
      ExpectSameAsReference(Make(levels, bits, false), c.name, bits, false);
    }
}

}  // namespace
