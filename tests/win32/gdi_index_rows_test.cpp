// Rows of 32-bit pixels mapped to table indices by each kernel this
// processor runs, against a plain search over the whole table: the
// colours where a mapping goes wrong (ties between entries, every grey and
// its neighbours, every value of each channel, the colours next to white
// and black) in runs that cross the kernels' steps, in rows of widths
// around the steps' sizes, with the unused byte set at random.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <tuple>

#include "platform/win32/color_match_impl.h"
#include "platform/win32/gdi_index_rows.h"
#include "tests/support/drawn_bitmap.h"

using velquin_test::Color;

namespace {

struct Kernel {
  const char* name;
  win32::RowKernel kernel;
};
const Kernel kKernels[] = {{"plain", win32::RowKernel::kPlain}, {"permutes", win32::RowKernel::kPermutes}};

Color Grey(int v) { return {static_cast<uint8_t>(v), static_cast<uint8_t>(v), static_cast<uint8_t>(v)}; }

// The colours that matter for a table: the midpoint of every two entries
// whose channels' sums are even (as near to one as to the other), and the
// colours beside it; every grey with each channel one more and one less;
// every value of each channel with the others at 0, 128 and 255; white and
// black with one or two channels a step in.
std::vector<Color> ColoursThatMatter(const std::vector<Color>& table) {
  std::vector<Color> colours;
  auto add = [&](int r, int g, int b) {
    if (r >= 0 && r <= 255 && g >= 0 && g <= 255 && b >= 0 && b <= 255)
      colours.push_back({static_cast<uint8_t>(r), static_cast<uint8_t>(g), static_cast<uint8_t>(b)});
  };
  for (size_t i = 0; i < table.size(); ++i)
    for (size_t j = i + 1; j < table.size(); ++j) {
      const int r = table[i].r + table[j].r, g = table[i].g + table[j].g, b = table[i].b + table[j].b;
      if (r % 2 || g % 2 || b % 2) continue;
      add(r / 2, g / 2, b / 2);
      add(r / 2 + 1, g / 2, b / 2);
      add(r / 2, g / 2 - 1, b / 2);
    }
  for (int v = 0; v < 256; ++v) {
    add(v, v, v);
    for (int d : {-1, 1}) {
      add(v + d, v, v);
      add(v, v + d, v);
      add(v, v, v + d);
    }
    for (int other : {0, 128, 255}) {
      add(v, other, other);
      add(other, v, other);
      add(other, other, v);
    }
  }
  for (int a : {0, 1, 2, 253, 254, 255})
    for (int b : {0, 1, 254, 255}) {
      add(a, b, b);
      add(b, a, b);
      add(b, b, a);
      add(a, a, b);
    }
  return colours;
}

// The colours laid out as a page: runs of 1 to 70 pixels (so that runs
// cross steps of 16 and 64 pixels), each colour after a stretch of white,
// of black or of the colour before it.
std::vector<Color> PageOf(const std::vector<Color>& colours) {
  std::vector<Color> page;
  for (size_t i = 0; i < colours.size(); ++i) {
    const size_t before = i * 13 % 5;
    for (size_t n = i * 29 % 17; n > 0; --n) page.push_back(before == 0 ? Grey(0) : Grey(255));
    const size_t run = i % 9 == 0 ? 1 + i * 7 % 70 : 1 + i * 7 % 5;
    page.insert(page.end(), run, colours[i]);
  }
  return page;
}

// Rows of these widths are cut from the page in turn: below, at and above
// the kernels' steps.
const int kWidths[] = {1, 2, 15, 16, 17, 31, 63, 64, 65, 100, 127, 128, 129, 200, 1700};

std::vector<std::pair<const char*, std::vector<Color>>> Tables() {
  std::mt19937 random(77);
  auto colour = [&] {
    return Color{static_cast<uint8_t>(random()), static_cast<uint8_t>(random()), static_cast<uint8_t>(random())};
  };
  std::vector<Color> random200, crowded, duplicates;
  for (int i = 0; i < 200; ++i) random200.push_back(colour());
  for (int i = 0; i < 256; ++i)
    crowded.push_back(
        {static_cast<uint8_t>(120 + i % 7), static_cast<uint8_t>(120 + i / 7 % 7), static_cast<uint8_t>(120 + i / 49)});
  for (int i = 0; i < 40; ++i) duplicates.push_back(i % 2 ? Color{200, 100, 0} : Color{128, 128, 128});
  duplicates.push_back(Grey(255));
  return {{"halftone", velquin_test::HalftoneTable()},
          {"VGA", velquin_test::VgaTable()},
          {"black and white", velquin_test::MonochromeTable()},
          {"random 200", random200},
          {"crowded", crowded},
          {"duplicates", duplicates},
          {"one colour", {{90, 10, 200}}}};
}

}  // namespace

TEST(IndexRows, EveryKernelGivesThePlainSearchsIndexForEveryPixel) {
  for (const auto& named : Tables()) {
    const char* tableName = named.first;
    const std::vector<Color>& table = named.second;
    std::vector<win32::Rgb> entries;
    for (const Color& c : table) entries.push_back({c.r, c.g, c.b});
    const win32::ColorMatcher matcher(entries);
    const std::vector<Color> page = PageOf(ColoursThatMatter(table));
    std::map<std::tuple<int, int, int>, int> nearest;
    auto expected = [&](const Color& c) {
      auto [at, added] = nearest.try_emplace({c.r, c.g, c.b}, 0);
      if (added) at->second = velquin_test::NearestIndex(table, c);
      return at->second;
    };
    std::mt19937 random(5);
    std::vector<uint8_t> unused(page.size());
    for (uint8_t& u : unused) u = static_cast<uint8_t>(random());

    for (const Kernel& k : kKernels) {
      if (!win32::KernelRuns(k.kernel)) continue;
      SCOPED_TRACE(std::string(tableName) + ", " + k.name);
      win32::TrueColourRows rows(matcher, k.kernel);
      int wrong = 0;
      size_t row = 0;
      for (size_t at = 0; at < page.size() && wrong < 5; ++row) {
        const int width = static_cast<int>(std::min<size_t>(kWidths[row % std::size(kWidths)], page.size() - at));
        // A row of its own size, so that a read past it is caught by the
        // sanitizer build; the indices with a guard past their end.
        std::vector<uint8_t> src;
        for (int x = 0; x < width; ++x) {
          const Color& c = page[at + x];
          src.insert(src.end(), {c.b, c.g, c.r, unused[at + x]});
        }
        std::vector<uint8_t> out(static_cast<size_t>(width) + 64, 0xA5);
        rows.Map(src.data(), out.data(), width);
        for (int x = 0; x < width && wrong < 5; ++x) {
          const Color& c = page[at + x];
          if (out[x] != expected(c)) {
            ++wrong;
            ADD_FAILURE() << "row " << row << " of " << width << ", pixel " << x << " (" << int{c.r} << "," << int{c.g}
                          << "," << int{c.b} << ") gave " << int{out[x]} << ", nearest is " << expected(c);
          }
        }
        for (size_t x = width; x < out.size(); ++x) ASSERT_EQ(out[x], 0xA5) << "written past the row's end";
        at += width;
      }
    }
  }
}

// Each row starts afresh: a row's first pixels get their own indices
// whatever the row before ended with, in either order of two colours.
TEST(IndexRows, RowsDoNotCarryTheRunOfTheRowBefore) {
  const std::vector<Color> table = velquin_test::HalftoneTable();
  std::vector<win32::Rgb> entries;
  for (const Color& c : table) entries.push_back({c.r, c.g, c.b});
  const win32::ColorMatcher matcher(entries);
  const Color colours[] = {{200, 30, 40}, {20, 20, 30}, Grey(255), Grey(0), {201, 30, 40}};
  for (const Kernel& k : kKernels) {
    if (!win32::KernelRuns(k.kernel)) continue;
    SCOPED_TRACE(k.name);
    win32::TrueColourRows rows(matcher, k.kernel);
    for (const Color& first : colours)
      for (const Color& second : colours)
        for (int width : {1, 16, 64, 80}) {
          for (const Color& c : {first, second}) {
            std::vector<uint8_t> src;
            for (int x = 0; x < width; ++x) src.insert(src.end(), {c.b, c.g, c.r, 0});
            std::vector<uint8_t> out(static_cast<size_t>(width));
            rows.Map(src.data(), out.data(), width);
            const int nearest = velquin_test::NearestIndex(table, c);
            for (int x = 0; x < width; ++x) ASSERT_EQ(out[x], nearest) << width << " pixels, pixel " << x;
          }
        }
  }
}

// A row held as greys (a byte a pixel) gets the indices of its 32-bit
// pixels: every grey, in runs of white and black that cross the steps, in
// rows of every width around the steps' sizes.
TEST(IndexRows, GreysGetTheIndicesOfTheirPixels) {
  std::vector<uint8_t> page;
  for (int v = 0; v < 256; ++v) {
    page.insert(page.end(), static_cast<size_t>(v * 37 % 71), v % 2 ? 255 : 0);
    page.insert(page.end(), 1 + v % 3, static_cast<uint8_t>(v));
  }
  for (const auto& named : Tables()) {
    std::vector<win32::Rgb> entries;
    for (const Color& c : named.second) entries.push_back({c.r, c.g, c.b});
    const win32::ColorMatcher matcher(entries);
    for (const Kernel& k : kKernels) {
      if (!win32::KernelRuns(k.kernel)) continue;
      SCOPED_TRACE(std::string(named.first) + ", " + k.name);
      win32::TrueColourRows rows(matcher, k.kernel);
      size_t row = 0;
      for (size_t at = 0; at < page.size(); ++row) {
        const int width = static_cast<int>(std::min<size_t>(kWidths[row % std::size(kWidths)], page.size() - at));
        const std::vector<uint8_t> greys(page.begin() + static_cast<std::ptrdiff_t>(at),
                                         page.begin() + static_cast<std::ptrdiff_t>(at) + width);
        std::vector<uint8_t> pixels;
        for (uint8_t g : greys) pixels.insert(pixels.end(), {g, g, g, 255});
        std::vector<uint8_t> expected(static_cast<size_t>(width));
        rows.Map(pixels.data(), expected.data(), width);
        std::vector<uint8_t> out(static_cast<size_t>(width) + 64, 0xA5);
        rows.MapGreys(greys.data(), out.data(), width);
        ASSERT_TRUE(std::equal(expected.begin(), expected.end(), out.begin())) << "row " << row << " of " << width;
        for (size_t x = width; x < out.size(); ++x) ASSERT_EQ(out[x], 0xA5) << "written past the row's end";
        at += width;
      }
    }
  }
}

TEST(IndexRows, ThisProcessorRunsTheVectorKernel) {
  if (!win32::KernelRuns(win32::RowKernel::kPermutes))
    GTEST_SKIP() << "no 64-byte vectors with byte permutes here: only the plain kernel is tested";
  EXPECT_EQ(win32::FastestKernel(), win32::RowKernel::kPermutes);
}
