// Memory for bitmaps and global memory blocks: big requests in mappings of
// their own, freed ones reused by later requests of other sizes. What a
// reused mapping held must not show where zero is promised, no two live
// buffers may share a byte, and a mapping that cannot be had is the null
// that callers take for out of memory.
#include <sys/resource.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "platform/win32/gdi.h"
#include "platform/win32/memory.h"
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
  uint8_t* dirty = win32::AllocateMemory(bytes, Contents::Any);
  ASSERT_NE(dirty, nullptr);
  std::fill(dirty, dirty + bytes, value);
  win32::FreeMemory(dirty, bytes);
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
    uint8_t* zero = win32::AllocateMemory(c.asked, Contents::Zero);
    ASSERT_NE(zero, nullptr);
    EXPECT_TRUE(AllAre(zero, 0, c.asked, 0));
    win32::FreeMemory(zero, c.asked);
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
      uint8_t* data = win32::AllocateMemory(bytes, Contents::Any);
      ASSERT_NE(data, nullptr);
      std::fill(data, data + bytes, next++);
      live.emplace_back(data, bytes);
      if (live.size() % 3 == 0) {  // free every other one of the last three
        win32::FreeMemory(live[live.size() - 2].first, live[live.size() - 2].second);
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
  for (const auto& [data, bytes] : live) win32::FreeMemory(data, bytes);
}

TEST(PixelMemory, ResizingKeepsTheBytesAndZeroesOnlyWhatIsAdded) {
  // (from, to): within the allocator, into a mapping, within mappings (down,
  // and up again over bytes it held), and back out; the mappings reused
  // from a dirty one.
  const std::pair<size_t, size_t> steps[] = {
      {64, 1000},           {1000, kBig + 17}, {kBig + 17, 3 * kBig + 1}, {3 * kBig + 1, 2 * kBig},
      {2 * kBig, 3 * kBig}, {3 * kBig, 500}};
  for (Contents added : {Contents::Zero, Contents::Any}) {
    LeaveDirty(4 * kBig, 0xEE);
    LeaveDirty(2 * kBig, 0xEE);
    uint8_t* data = win32::AllocateMemory(steps[0].first, Contents::Any);
    ASSERT_NE(data, nullptr);
    std::fill(data, data + steps[0].first, 0x11);
    for (const auto& [from, to] : steps) {
      SCOPED_TRACE(testing::Message() << from << " to " << to << (added == Contents::Zero ? ", zeroed" : ""));
      uint8_t* resized = win32::ResizeMemory(data, from, to, added);
      ASSERT_NE(resized, nullptr);
      data = resized;
      const size_t kept = std::min(from, to);
      EXPECT_TRUE(AllAre(data, 0, kept, 0x11));
      if (added == Contents::Zero && to > from) {
        EXPECT_TRUE(AllAre(data, from, to, 0));
      }
      std::fill(data, data + to, 0x11);
    }
    win32::FreeMemory(data, steps[std::size(steps) - 1].second);
  }
}

TEST(PixelMemory, GlobalBlocksAskedZeroedAreZeroAfterADirtyBlockWasFreed) {
  // A band's DIB: a header block grown to the whole picture.
  for (size_t bytes : {kBig / 2, kBig, 3 * kBig + 3}) {
    SCOPED_TRACE(bytes);
    HGLOBAL dirty = GlobalAlloc(GMEM_MOVEABLE, bytes);
    ASSERT_NE(dirty, nullptr);
    auto* d = static_cast<uint8_t*>(GlobalLock(dirty));
    std::fill(d, d + bytes, 0x5A);
    GlobalUnlock(dirty);
    GlobalFree(dirty);

    HGLOBAL zeroed = GlobalAlloc(GHND, bytes);
    ASSERT_NE(zeroed, nullptr);
    auto* z = static_cast<uint8_t*>(GlobalLock(zeroed));
    EXPECT_TRUE(AllAre(z, 0, bytes, 0));
    std::fill(z, z + 40, 0x77);
    GlobalUnlock(zeroed);
    ASSERT_EQ(GlobalReAlloc(zeroed, bytes + kBig + 1, GMEM_MOVEABLE | GMEM_ZEROINIT), zeroed);
    z = static_cast<uint8_t*>(GlobalLock(zeroed));
    EXPECT_TRUE(AllAre(z, 0, 40, 0x77));
    EXPECT_TRUE(AllAre(z, 40, bytes + kBig + 1, 0));
    GlobalUnlock(zeroed);
    GlobalFree(zeroed);
  }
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
// callers are given is null, their out-of-memory, and a block that cannot
// grow stays as it was.
void MappingsRefused() {
  HGLOBAL block = GlobalAlloc(GHND, kBig);
  if (!block) std::exit(10);
  static_cast<uint8_t*>(GlobalLock(block))[0] = 42;
  GlobalUnlock(block);
  rlimit limit{};
  getrlimit(RLIMIT_AS, &limit);
  FILE* status = std::fopen("/proc/self/statm", "r");
  unsigned long pages = 0;
  if (!status || std::fscanf(status, "%lu", &pages) != 1) std::exit(11);
  std::fclose(status);
  limit.rlim_cur = pages * kPage + (64u << 20);
  if (setrlimit(RLIMIT_AS, &limit) != 0) std::exit(12);

  HDC screen = GetDC(nullptr);
  if (CreateCompatibleBitmap(screen, 20000, 20000) != nullptr) std::exit(13);
  ReleaseDC(nullptr, screen);
  if (GlobalAlloc(GMEM_MOVEABLE, size_t{1} << 30) != nullptr) std::exit(14);
  if (GlobalReAlloc(block, size_t{1} << 30, GMEM_MOVEABLE) != nullptr) std::exit(15);
  if (GlobalSize(block) != kBig || static_cast<uint8_t*>(GlobalLock(block))[0] != 42) std::exit(16);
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

// Reads one byte `offset` bytes into a big block, after freeing it first
// when asked.
void ReadBlock(size_t offset, bool freed) {
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, kBig + 10);
  auto* data = static_cast<volatile uint8_t*>(GlobalLock(block));
  GlobalUnlock(block);
  if (freed) GlobalFree(block);
  const uint8_t read = data[offset];
  std::exit(read - read);
}

TEST(PixelMemoryDeathTest, TheSanitizerBuildCatchesBytesPastABlockAndInAFreedOne) {
  if (!kSanitized) GTEST_SKIP() << "only the sanitizer build watches mapped memory";
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(ReadBlock(kBig + 10, false), "use-after-poison");
  EXPECT_DEATH(ReadBlock(0, true), "use-after-poison");
  EXPECT_EXIT(ReadBlock(kBig + 9, false), testing::ExitedWithCode(0), "");
}

}  // namespace
