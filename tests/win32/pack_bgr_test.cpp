// The 24-bit packing every way the processor runs against the plain one:
// the same bytes for every width up to past the widest step's reach and
// for a page's width, from any byte alignment, and no byte written past
// the row's.
#include "platform/win32/pack_bgr.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

using win32::PackWay;

struct NamedWay {
  PackWay way;
  const char* name;
};

constexpr NamedWay kWays[] = {
    {PackWay::Shuffle16, "16-byte shuffle"},
    {PackWay::Shuffle32, "32-byte shuffle"},
    {PackWay::Permute64, "64-byte permute"},
};

// Bytes the packing must not touch: before and after the row.
constexpr uint8_t kCanary = 0xC5;
constexpr size_t kMargin = 64;

std::vector<uint8_t> Packed(const std::vector<uint8_t>& pixels, size_t offset, int width, PackWay way) {
  std::vector<uint8_t> out(kMargin + size_t(width) * 3 + kMargin + offset, kCanary);
  win32::PackBgr(pixels.data() + offset, out.data() + kMargin + offset, width, way);
  return out;
}

TEST(PackBgr, EveryWayPacksAsThePlainOne) {
  std::mt19937 random(7);
  int ran = 0;
  for (const NamedWay& w : kWays) {
    if (!win32::CanPack(w.way)) {
      std::printf("the processor has no %s: not tested\n", w.name);
      continue;
    }
    ++ran;
    std::vector<int> widths;
    for (int width = 0; width <= 100; ++width) widths.push_back(width);
    widths.insert(widths.end(), {1275, 1700, 2001});
    for (const int width : widths) {
      for (const size_t offset : {size_t{0}, size_t{1}, size_t{3}}) {
        SCOPED_TRACE(std::string(w.name) + ", width " + std::to_string(width) + ", offset " + std::to_string(offset));
        std::vector<uint8_t> pixels(size_t(width) * 4 + offset);
        for (uint8_t& byte : pixels) byte = static_cast<uint8_t>(random());
        const std::vector<uint8_t> plain = Packed(pixels, offset, width, PackWay::Plain);
        // The plain way itself: blue, green, red of each pixel, in order.
        for (int x = 0; x < width; ++x)
          for (int c = 0; c < 3; ++c)
            ASSERT_EQ(plain[kMargin + offset + 3 * size_t(x) + c], pixels[offset + 4 * size_t(x) + c]);
        const std::vector<uint8_t> packed = Packed(pixels, offset, width, w.way);
        ASSERT_TRUE(packed == plain) << "other bytes, or a byte written past the row";
        for (size_t i = 0; i < kMargin + offset; ++i) ASSERT_EQ(packed[i], kCanary);
        for (size_t i = kMargin + offset + size_t(width) * 3; i < packed.size(); ++i) ASSERT_EQ(packed[i], kCanary);
      }
    }
  }
  // The widest way is one the processor runs, and is what PackBgr takes
  // when told none.
  EXPECT_TRUE(win32::CanPack(win32::WidestPackWay()));
  std::vector<uint8_t> pixels(1275 * 4);
  for (uint8_t& byte : pixels) byte = static_cast<uint8_t>(random());
  std::vector<uint8_t> widest(1275 * 3), plain(1275 * 3);
  win32::PackBgr(pixels.data(), widest.data(), 1275);
  win32::PackBgr(pixels.data(), plain.data(), 1275, PackWay::Plain);
  EXPECT_TRUE(widest == plain);
  EXPECT_TRUE(win32::CanPack(PackWay::Plain));
#if defined(__x86_64__)
  EXPECT_GT(ran, 0) << "an x86-64 processor has at least the 16-byte shuffle";
#endif
}

}  // namespace

// Greys widened by byte permutes against one by one: each grey three
// times, for every width across the 64-grey step and a page's width, and
// no byte written past the row (the sanitizer build checks no grey is read
// past it).
TEST(WidenGreys, ThePermutesWidenAsOneByOne) {
  if (!win32::CanPack(PackWay::Permute64)) GTEST_SKIP() << "the processor has no 64-byte permutes";
  std::mt19937 random(11);
  std::vector<int> widths;
  for (int width = 0; width <= 200; ++width) widths.push_back(width);
  widths.insert(widths.end(), {1275, 1700});
  for (const int width : widths) {
    SCOPED_TRACE("width " + std::to_string(width));
    std::vector<uint8_t> greys(static_cast<size_t>(width));
    for (uint8_t& g : greys) g = static_cast<uint8_t>(random());
    std::vector<uint8_t> plain(kMargin + size_t(width) * 3 + kMargin, kCanary);
    std::vector<uint8_t> permuted = plain;
    win32::WidenGreys(greys.data(), plain.data() + kMargin, width, PackWay::Plain);
    win32::WidenGreys(greys.data(), permuted.data() + kMargin, width, PackWay::Permute64);
    for (int x = 0; x < width; ++x)
      for (int c = 0; c < 3; ++c) ASSERT_EQ(plain[kMargin + 3 * size_t(x) + c], greys[x]);
    ASSERT_TRUE(permuted == plain) << "other bytes, or a byte written past the row";
  }
}
