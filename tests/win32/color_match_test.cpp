// Nearest-colour mapping of the indexed fetches: chosen colours against
// their expected indices, and the lookup grid against a plain search over
// many colours and kinds of table. The display keeps every colour here (32
// bits), so the pixels are exactly the colours drawn.
#include <gtest/gtest.h>

#include <atomic>
#include <random>
#include <thread>

#include "platform/win32/color_match_impl.h"
#include "platform/win32/gdi.h"
#include "tests/win32/gdi_test_support.h"

using namespace gdi_test;
using velquin_test::NearestIndex;

namespace {

// The indices that a fetch at `bitCount` gives the colours, with `palette`
// (8 bits only) selected.
std::vector<int> Indices(const std::vector<Color>& colors, int bitCount, const std::vector<Color>& palette = {}) {
  const int width = static_cast<int>(colors.size());
  std::vector<uint8_t> bgra;
  for (const Color& c : colors) bgra.insert(bgra.end(), {c.b, c.g, c.r, 0});
  HBITMAP bitmap = velquin_test::DrawnBitmap(bgra, width, 1);
  HDC screen = GetDC(nullptr);
  HPALETTE selected = palette.empty() ? nullptr : PaletteOf(palette);
  HPALETTE previous = selected ? SelectPalette(screen, selected, FALSE) : nullptr;
  Fetched f = Fetch(screen, bitmap, width, 1, bitCount);
  if (previous) SelectPalette(screen, previous, FALSE);
  ReleaseDC(nullptr, screen);
  if (selected) DeleteObject(selected);
  DeleteObject(bitmap);
  std::vector<int> indices;
  for (int x = 0; x < width && f.lines == 1; ++x) indices.push_back(velquin_test::IndexAt(f.bits.data(), bitCount, x));
  return indices;
}

}  // namespace

TEST(ColorMatch, ChosenColoursGetTheirExpectedIndex) {
  struct Case {
    const char* table;
    int bitCount;
    Color color;
    int expected;
  };
  const Case cases[] = {
      {"black and white", 1, {127, 127, 128}, 0},  // just darker than the middle
      {"black and white", 1, {128, 127, 128}, 1},  // just lighter
      {"black and white", 1, {0, 0, 255}, 0},
      {"black and white", 1, {255, 255, 0}, 1},
      {"VGA", 4, {128, 0, 0}, 1},
      {"VGA", 4, {255, 255, 0}, 11},
      {"VGA", 4, {100, 100, 100}, 8},
      {"VGA", 4, {160, 160, 160}, 7},  // as near to grey 128 as to 192: the lower index
      {"VGA", 4, {200, 30, 30}, 9},
      {"VGA", 4, {255, 255, 255}, 15},
      {"halftone", 8, {0, 0, 0}, 0},
      {"halftone", 8, {255, 255, 255}, 225},  // the cube's white comes before the static one
      {"halftone", 8, {51, 102, 153}, 61},    // cube entry 10 + 36 * 1 + 6 * 2 + 3
      {"halftone", 8, {128, 128, 128}, 248},  // a static grey, not the cube's 153
      {"halftone", 8, {120, 120, 121}, 235},  // the grey ramp's 121
      {"halftone", 8, {192, 192, 192}, 7},
      {"halftone", 8, {166, 202, 240}, 9},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Indices({c.color}, c.bitCount), std::vector<int>{c.expected})
        << c.table << " (" << int{c.color.r} << "," << int{c.color.g} << "," << int{c.color.b} << ")";
}

TEST(ColorMatch, SelectedPalettesMatchAsAPlainSearchDoes) {
  std::mt19937 random(2024);
  auto randomColor = [&] {
    return Color{static_cast<uint8_t>(random()), static_cast<uint8_t>(random()), static_cast<uint8_t>(random())};
  };
  std::vector<std::pair<const char*, std::vector<Color>>> tables = {
      {"halftone", velquin_test::HalftoneTable()},
      {"VGA", velquin_test::VgaTable()},
      {"one colour", {{90, 10, 200}}},
  };
  std::vector<Color> random256, random37, crowded, duplicates;
  for (int i = 0; i < 256; ++i) random256.push_back(randomColor());
  for (int i = 0; i < 37; ++i) random37.push_back(randomColor());
  // Crowded into a corner of the colour space: the grid's cells far away
  // cannot tell the entries apart.
  for (int i = 0; i < 256; ++i)
    crowded.push_back(
        {static_cast<uint8_t>(120 + i % 7), static_cast<uint8_t>(120 + i / 7 % 7), static_cast<uint8_t>(120 + i / 49)});
  for (int i = 0; i < 40; ++i) duplicates.push_back(i % 2 ? Color{200, 100, 0} : Color{10, 20, 30});
  duplicates.push_back({255, 255, 255});
  tables.push_back({"random 256", random256});
  tables.push_back({"random 37", random37});
  tables.push_back({"crowded", crowded});
  tables.push_back({"duplicates", duplicates});

  // Random colours, and colours at and beside the grid's cell edges.
  std::vector<Color> colors;
  for (int i = 0; i < 6000; ++i) colors.push_back(randomColor());
  for (int v = 0; v < 256; v += 4)
    for (int d : {-1, 0, 3}) {
      uint8_t e = static_cast<uint8_t>(std::clamp(v + d, 0, 255));
      colors.push_back({e, e, e});
      colors.push_back({e, static_cast<uint8_t>(255 - e), static_cast<uint8_t>(e / 2)});
    }
  for (const auto& [name, table] : tables) {
    std::vector<int> got = Indices(colors, 8, table);
    ASSERT_EQ(got.size(), colors.size()) << name;
    int wrong = 0;
    for (size_t i = 0; i < colors.size() && wrong < 5; ++i) {
      int expected = NearestIndex(table, colors[i]);
      if (got[i] != expected) {
        ++wrong;
        ADD_FAILURE() << name << ": (" << int{colors[i].r} << "," << int{colors[i].g} << "," << int{colors[i].b}
                      << ") gave " << got[i] << ", nearest is " << expected;
      }
    }
  }
}

// A page is runs of one colour broken by edges, and the fetch tells the
// runs apart sixteen pixels at a time. Every colour of a lattice through the
// grid's cell edges (and every grey), laid out in runs of 1 to 11 pixels in
// rows of 37 that each start with a white pixel (so runs cross groups of
// sixteen and rows), gets the index that a search over the whole table gives:
// at 1 bit, at 4 bits (VGA), at 8 bits (halftone) and at 8 bits through a
// selected palette of 200 colours.
TEST(ColorMatch, RunsOfLatticeColoursMatchAsAPlainSearchDoes) {
  std::vector<uint8_t> values = {0, 1, 254, 255};
  for (int k = 0; k < 23; ++k) {
    const int edge = (4 + 11 * k) / 4 * 4;
    values.push_back(static_cast<uint8_t>(edge - 1));
    values.push_back(static_cast<uint8_t>(edge));
  }
  std::vector<Color> lattice;
  for (uint8_t r : values)
    for (uint8_t g : values)
      for (uint8_t b : values) lattice.push_back({r, g, b});
  for (int v = 0; v < 256; ++v)
    lattice.push_back({static_cast<uint8_t>(v), static_cast<uint8_t>(v), static_cast<uint8_t>(v)});

  constexpr int kWidth = 37;
  std::vector<Color> pixels;
  for (size_t i = 0; i < lattice.size(); ++i)
    for (size_t n = 1 + i * 7 % 11; n > 0; --n) {
      if (pixels.size() % kWidth == 0) pixels.push_back({255, 255, 255});
      pixels.push_back(lattice[i]);
    }
  while (pixels.size() % kWidth != 0) pixels.push_back({255, 255, 255});
  const int height = static_cast<int>(pixels.size() / kWidth);
  std::vector<uint8_t> bgra;
  for (const Color& c : pixels) bgra.insert(bgra.end(), {c.b, c.g, c.r, 0});

  std::mt19937 random(37);
  std::vector<Color> custom;
  for (int i = 0; i < 200; ++i)
    custom.push_back({static_cast<uint8_t>(random()), static_cast<uint8_t>(random()), static_cast<uint8_t>(random())});
  struct Case {
    const char* name;
    int bitCount;
    std::vector<Color> table;
    bool selected;
  };
  const Case cases[] = {
      {"black and white", 1, velquin_test::MonochromeTable(), false},
      {"VGA", 4, velquin_test::VgaTable(), false},
      {"halftone", 8, velquin_test::HalftoneTable(), false},
      {"selected palette", 8, custom, true},
  };
  HBITMAP bitmap = velquin_test::DrawnBitmap(bgra, kWidth, height);
  ASSERT_NE(bitmap, nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HDC screen = GetDC(nullptr);
    HPALETTE selected = c.selected ? PaletteOf(c.table) : nullptr;
    HPALETTE previous = selected ? SelectPalette(screen, selected, FALSE) : nullptr;
    Fetched f = Fetch(screen, bitmap, kWidth, height, c.bitCount);
    if (previous) SelectPalette(screen, previous, FALSE);
    ReleaseDC(nullptr, screen);
    if (selected) DeleteObject(selected);
    ASSERT_EQ(f.lines, height);

    int wrong = 0;
    Color last{0, 0, 1};
    int expected = velquin_test::NearestIndex(c.table, last);
    for (int y = 0; y < height && wrong < 5; ++y) {
      const uint8_t* row = f.bits.data() + static_cast<size_t>(height - 1 - y) * DibStride(kWidth, c.bitCount);
      for (int x = 0; x < kWidth && wrong < 5; ++x) {
        const Color& color = pixels[static_cast<size_t>(y) * kWidth + x];
        if (!(color == last)) {
          last = color;
          expected = velquin_test::NearestIndex(c.table, color);
        }
        const int got = velquin_test::IndexAt(row, c.bitCount, x);
        if (got != expected) {
          ++wrong;
          ADD_FAILURE() << "pixel " << x << "," << y << " (" << int{color.r} << "," << int{color.g} << ","
                        << int{color.b} << ") gave " << got << ", nearest is " << expected;
        }
      }
    }
  }
  DeleteObject(bitmap);
}

// Text is mostly greys, which the fetch answers from a table of the 256
// greys when a whole group of sixteen pixels is grey. Rows of greys, each
// broken by one colour a step away from grey (one channel one more or one
// less) at a place that moves along the row from row to row, and rows of
// one grey whose unused bytes differ, get the index of a search over the
// whole table at 1, 4 and 8 bits: the colour beside the greys is not taken
// for one, nor the unused byte for a colour.
TEST(ColorMatch, GreysBesideNearGreysMatchAsAPlainSearchDoes) {
  constexpr int kWidth = 16 * 4 + 7;  // groups and a tail
  std::vector<Color> pixels;
  std::vector<uint8_t> unused;
  std::mt19937 random(8);
  for (int row = 0; row < 3 * kWidth; ++row) {
    const int odd = row % kWidth;
    for (int x = 0; x < kWidth; ++x) {
      const uint8_t v = static_cast<uint8_t>((x * 37 + row * 11) % 256);
      Color c{v, v, v};
      if (x == odd) {
        const uint8_t near = static_cast<uint8_t>(v == 255 ? 254 : v + 1);
        const uint8_t far = static_cast<uint8_t>(v == 0 ? 1 : v - 1);
        const uint8_t step = row / kWidth == 1 ? far : near;
        if (row % 3 == 0) c.r = step;
        if (row % 3 == 1) c.g = step;
        if (row % 3 == 2) c.b = step;
      }
      pixels.push_back(c);
      unused.push_back(static_cast<uint8_t>(random()));
    }
  }
  for (int v : {0, 128, 255}) {
    for (int x = 0; x < kWidth; ++x) {
      pixels.push_back({static_cast<uint8_t>(v), static_cast<uint8_t>(v), static_cast<uint8_t>(v)});
      unused.push_back(static_cast<uint8_t>(random()));
    }
  }
  const int height = static_cast<int>(pixels.size() / kWidth);
  std::vector<uint8_t> bgra;
  for (size_t i = 0; i < pixels.size(); ++i)
    bgra.insert(bgra.end(), {pixels[i].b, pixels[i].g, pixels[i].r, unused[i]});
  HBITMAP bitmap = velquin_test::DrawnBitmap(bgra, kWidth, height);
  ASSERT_NE(bitmap, nullptr);
  const std::pair<int, std::vector<Color>> cases[] = {
      {1, velquin_test::MonochromeTable()}, {4, velquin_test::VgaTable()}, {8, velquin_test::HalftoneTable()}};
  HDC screen = GetDC(nullptr);
  for (const auto& [bitCount, table] : cases) {
    SCOPED_TRACE(bitCount);
    Fetched f = Fetch(screen, bitmap, kWidth, height, bitCount);
    ASSERT_EQ(f.lines, height);
    int wrong = 0;
    for (int y = 0; y < height && wrong < 5; ++y) {
      const uint8_t* row = f.bits.data() + static_cast<size_t>(height - 1 - y) * DibStride(kWidth, bitCount);
      for (int x = 0; x < kWidth && wrong < 5; ++x) {
        const Color& color = pixels[static_cast<size_t>(y) * kWidth + x];
        const int expected = NearestIndex(table, color);
        const int got = velquin_test::IndexAt(row, bitCount, x);
        if (got != expected) {
          ++wrong;
          ADD_FAILURE() << "pixel " << x << "," << y << " (" << int{color.r} << "," << int{color.g} << ","
                        << int{color.b} << ") gave " << got << ", nearest is " << expected;
        }
      }
    }
  }
  ReleaseDC(nullptr, screen);
  DeleteObject(bitmap);
}

// The grid is filled a coarse cell at a time on first use. Threads that ask
// a new matcher for the same colours at once, and so fill the same cells
// together, each get the answers of a plain search.
TEST(ColorMatch, ThreadsFillingTheGridAtOnceGetTheNearestEntries) {
  std::mt19937 random(11);
  std::vector<win32::Rgb> table;
  std::vector<Color> colors;
  for (int i = 0; i < 200; ++i) {
    table.push_back({static_cast<uint8_t>(random()), static_cast<uint8_t>(random()), static_cast<uint8_t>(random())});
    colors.push_back({table.back().r, table.back().g, table.back().b});
  }
  std::vector<Color> asked;
  std::vector<int> nearest;
  for (int i = 0; i < 20000; ++i) {
    asked.push_back({static_cast<uint8_t>(random()), static_cast<uint8_t>(random()), static_cast<uint8_t>(random())});
    nearest.push_back(velquin_test::NearestIndex(colors, asked.back()));
  }
  const win32::ColorMatcher matcher(table);
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&] {
      for (size_t i = 0; i < asked.size(); ++i)
        if (matcher.Index(asked[i].r, asked[i].g, asked[i].b) != nearest[i]) ++wrong;
    });
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(wrong.load(), 0);
}
