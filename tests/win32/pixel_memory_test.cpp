// Memory for bitmaps: big ones in mappings of their own, freed ones reused
// by later bitmaps of other sizes. What a reused mapping held must not show
// where zero is promised, no two live bitmaps may share a byte, and a
// mapping that cannot be had is the null that callers take for out of
// memory.
#include <sys/resource.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "platform/win32/gdi.h"
#include "platform/win32/pixel_memory_impl.h"

namespace {

using win32::Contents;

constexpr size_t kBig = win32::kOwnMappingBytes;
constexpr size_t kPage = 4096;

bool AllAre(const uint8_t* data, size_t from, size_t to, uint8_t value) {
  return std::all_of(data + from, data + to, [value](uint8_t b) { return b == value; });
}

// Leaves a freed mapping of `bytes` bytes full of `value` to be reused.
void LeaveDirty(size_t bytes, uint8_t value) {
  uint8_t* dirty = win32::AllocatePixels(bytes, Contents::Any);
  ASSERT_NE(dirty, nullptr);
  std::fill(dirty, dirty + bytes, value);
  win32::FreePixels(dirty, bytes);
}

// Sizes on either side of the limit and of page edges, each after a dirty
// mapping of another size was freed.
struct ReuseCase {
  size_t freed;
  size_t asked;
};
const ReuseCase kReuseCases[] = {
    {3 * kBig, kBig},           // a larger one, cut down
    {kBig, 3 * kBig + 100},     // a smaller one, grown
    {2 * kBig + 1, 2 * kBig},   // the same pages
    {5 * kBig, kBig - 1},       // below the limit: the allocator's
    {kBig + kPage, kBig + 17},  // ends inside a page
};

TEST(PixelMemory, ZeroRequestsReadZeroWhatEverWasFreedBefore) {
  for (const ReuseCase& c : kReuseCases) {
    SCOPED_TRACE(testing::Message() << "freed " << c.freed << ", asked " << c.asked);
    LeaveDirty(c.freed, 0xA5);
    uint8_t* zero = win32::AllocatePixels(c.asked, Contents::Zero);
    ASSERT_NE(zero, nullptr);
    EXPECT_TRUE(AllAre(zero, 0, c.asked, 0));
    win32::FreePixels(zero, c.asked);
  }
}

TEST(PixelMemory, LiveBuffersOfManySizesNeverShareAByte) {
  // Freed and made again in an order that reuses, cuts and grows the kept
  // mappings; each buffer keeps its own bytes.
  const size_t sizes[] = {3 * kBig, kBig + 5, 100, 2 * kBig, 4 * kBig + kPage, kBig, 7 * kBig};
  std::vector<std::pair<uint8_t*, size_t>> live;
  uint8_t next = 1;
  for (int round = 0; round < 3; ++round) {
    for (size_t i = 0; i < std::size(sizes); ++i) {
      const size_t bytes = sizes[(i + round) % std::size(sizes)];
      uint8_t* data = win32::AllocatePixels(bytes, Contents::Any);
      ASSERT_NE(data, nullptr);
      std::fill(data, data + bytes, next++);
      live.emplace_back(data, bytes);
      if (live.size() % 3 == 0) {  // free every other one of the last three
        win32::FreePixels(live[live.size() - 2].first, live[live.size() - 2].second);
        live.erase(live.end() - 2);
      }
    }
  }
  std::vector<uint8_t> values;
  for (size_t i = 0; i < live.size(); ++i) {
    const auto [data, bytes] = live[i];
    EXPECT_TRUE(AllAre(data, 0, bytes, data[0])) << "buffer " << i << " of " << bytes << " bytes was written over";
    values.push_back(data[0]);
  }
  std::sort(values.begin(), values.end());
  EXPECT_EQ(std::adjacent_find(values.begin(), values.end()), values.end()) << "two buffers share their bytes";
  for (const auto& [data, bytes] : live) win32::FreePixels(data, bytes);
}

TEST(PixelMemory, BitmapsMadeBlackReadBlackAfterADirtyBitmapWasDeleted) {
  // A compatible bitmap's pixels are undefined, as on Windows; one made
  // from a DIB header without its bits is black.
  const int width = 1000;
  const int height = 700;  // 2.8 MB at 32 bits
  HDC screen = GetDC(nullptr);
  HDC dc = CreateCompatibleDC(screen);
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 24;
  info.bmiHeader.biCompression = BI_RGB;
  const size_t stride = (static_cast<size_t>(width) * 3 + 3) / 4 * 4;
  std::vector<uint8_t> white(stride * height, 0xFF);
  HBITMAP dirty = CreateDIBitmap(screen, &info.bmiHeader, CBM_INIT, white.data(), &info, DIB_RGB_COLORS);
  ASSERT_NE(dirty, nullptr);
  ASSERT_TRUE(DeleteObject(dirty));

  HBITMAP blank = CreateDIBitmap(screen, &info.bmiHeader, 0, nullptr, nullptr, DIB_RGB_COLORS);
  ASSERT_NE(blank, nullptr);
  std::vector<uint8_t> read(stride * height, 0x33);
  ASSERT_EQ(GetDIBits(dc, blank, 0, height, read.data(), &info, DIB_RGB_COLORS), height);
  EXPECT_TRUE(AllAre(read.data(), 0, read.size(), 0)) << "a blank bitmap shows what another one held";
  DeleteObject(blank);
  DeleteDC(dc);
  ReleaseDC(nullptr, screen);
}

// Runs in a child whose address space cannot take another 64 MB: what the
// callers are given is null, their out-of-memory, and the bitmaps they have
// keep their pixels.
void MappingsRefused() {
  HDC screen = GetDC(nullptr);
  HDC dc = CreateCompatibleDC(screen);
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = 1000;
  info.bmiHeader.biHeight = 500;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 24;
  info.bmiHeader.biCompression = BI_RGB;
  std::vector<uint8_t> grey(3000 * 500, 0x80);
  HBITMAP held = CreateDIBitmap(screen, &info.bmiHeader, CBM_INIT, grey.data(), &info, DIB_RGB_COLORS);
  if (!held) std::exit(10);
  rlimit limit{};
  getrlimit(RLIMIT_AS, &limit);
  FILE* status = std::fopen("/proc/self/statm", "r");
  unsigned long pages = 0;
  if (!status || std::fscanf(status, "%lu", &pages) != 1) std::exit(11);
  std::fclose(status);
  limit.rlim_cur = pages * kPage + (64u << 20);
  if (setrlimit(RLIMIT_AS, &limit) != 0) std::exit(12);

  if (CreateCompatibleBitmap(screen, 20000, 20000) != nullptr) std::exit(13);
  info.bmiHeader.biWidth = 20000;
  info.bmiHeader.biHeight = 20000;
  if (CreateDIBitmap(screen, &info.bmiHeader, 0, nullptr, nullptr, DIB_RGB_COLORS) != nullptr) std::exit(14);
  info.bmiHeader.biWidth = 1000;
  info.bmiHeader.biHeight = 500;
  std::vector<uint8_t> read(grey.size(), 0);
  if (GetDIBits(dc, held, 0, 500, read.data(), &info, DIB_RGB_COLORS) != 500 || read != grey) std::exit(15);
  std::exit(0);
}

TEST(PixelMemoryDeathTest, AMappingThatCannotBeHadIsOutOfMemory) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(MappingsRefused(), testing::ExitedWithCode(0), "");
}

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

// Reads one byte `offset` bytes into a big bitmap's pixels, after freeing
// them first when asked.
void ReadPixels(size_t offset, bool freed) {
  uint8_t* pixels = win32::AllocatePixels(kBig + 10, Contents::Zero);
  if (freed) win32::FreePixels(pixels, kBig + 10);
  const uint8_t read = static_cast<volatile uint8_t*>(pixels)[offset];
  std::exit(read - read);
}

TEST(PixelMemoryDeathTest, TheSanitizerBuildCatchesPixelsPastTheEndAndFreedOnes) {
  if (!kSanitized) GTEST_SKIP() << "only the sanitizer build watches mapped memory";
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(ReadPixels(kBig + 10, false), "use-after-poison");
  EXPECT_DEATH(ReadPixels(0, true), "use-after-poison");
  EXPECT_EXIT(ReadPixels(kBig + 9, false), testing::ExitedWithCode(0), "");
}

}  // namespace
