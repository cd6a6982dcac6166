// The pixel source a host registers: compatible bitmaps take what it gives
// as their memory, and say through their first surface that they hold it
// unwritten.
#include "platform/win32/bitmap_pixels.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/win32/gdi.h"
#include "platform/win32/process_state.h"

namespace {

// Gives one block of `bytes` bytes, each `value`, to the first bitmap that
// asks for exactly that many, and records every request.
class OneBlockSource : public win32::BitmapPixelSource {
 public:
  OneBlockSource(size_t bytes, uint8_t value) : block_(win32::AllocateBitmapPixels(bytes)), bytes_(bytes) {
    std::memset(block_, value, bytes);
    win32::SetBitmapPixelSource(this);
  }
  ~OneBlockSource() {
    win32::ClearBitmapPixelSource(this);
    win32::FreeBitmapPixels(block_, bytes_);
  }
  uint8_t* PixelsFor(uint64_t bitmapId, int width, int height, int bitsPerPixel, size_t bytes) override {
    asked.push_back({bitmapId, width, height, bitsPerPixel});
    if (!block_ || bytes != bytes_) return nullptr;
    uint8_t* given = block_;
    block_ = nullptr;
    return given;
  }
  struct Request {
    uint64_t id;
    int width, height, bits;
  };
  std::vector<Request> asked;

 private:
  uint8_t* block_;
  size_t bytes_;
};

HBITMAP ScreenBitmap(int width, int height) {
  HDC screen = GetDC(nullptr);
  HBITMAP bitmap = CreateCompatibleBitmap(screen, width, height);
  ReleaseDC(nullptr, screen);
  return bitmap;
}

// A 1 MiB block (a mapping of its own) and a small one (the allocator's):
// both become the bitmap's and go with it.
class BitmapPixels : public testing::TestWithParam<int> {};

TEST_P(BitmapPixels, ACompatibleBitmapTakesWhatTheSourceGivesAndOnlyItsFirstSurfaceHoldsIt) {
  const int width = GetParam();
  const int height = 256;
  const int depth = win32::DisplayDepth();
  const size_t stride = (static_cast<size_t>(width) * depth + 31) / 32 * 4;
  OneBlockSource source(stride * height, 0xA7);

  HDC memory = CreateCompatibleDC(nullptr);
  HBITMAP other = ScreenBitmap(width + 1, height);  // asked, given nothing
  HBITMAP bitmap = ScreenBitmap(width, height);
  ASSERT_NE(other, nullptr);
  ASSERT_NE(bitmap, nullptr);
  ASSERT_EQ(source.asked.size(), 2u);
  EXPECT_NE(source.asked[0].id, source.asked[1].id);
  EXPECT_EQ(source.asked[1].width, width);
  EXPECT_EQ(source.asked[1].height, height);
  EXPECT_EQ(source.asked[1].bits, depth);

  HGDIOBJ previous = SelectObject(memory, bitmap);
  const win32::BitmapSurface first = win32::SelectedSurface(memory);
  EXPECT_TRUE(first.sourcePixels);
  EXPECT_EQ(first.bitmapId, source.asked[1].id);
  ASSERT_NE(first.bits, nullptr);
  EXPECT_EQ(first.bits[0], 0xA7);
  EXPECT_EQ(first.bits[stride * height - 1], 0xA7);
  EXPECT_FALSE(win32::SelectedSurface(memory).sourcePixels) << "the first surface may have written it";
  SelectObject(memory, other);
  EXPECT_FALSE(win32::SelectedSurface(memory).sourcePixels) << "a bitmap with memory of its own";
  SelectObject(memory, previous);

  // A bitmap made from a DIB is written whole: the source is not asked.
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = 2;
  info.bmiHeader.biHeight = 2;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 24;
  info.bmiHeader.biCompression = BI_RGB;
  const std::vector<uint8_t> rows(16, 0x40);
  HBITMAP fromDib = CreateDIBitmap(memory, &info.bmiHeader, CBM_INIT, rows.data(), &info, DIB_RGB_COLORS);
  EXPECT_NE(fromDib, nullptr);
  EXPECT_EQ(source.asked.size(), 2u);

  // Each frees its memory once (the sanitizer build checks).
  DeleteObject(fromDib);
  DeleteObject(bitmap);
  DeleteObject(other);
  DeleteDC(memory);
}

INSTANTIATE_TEST_SUITE_P(Sizes, BitmapPixels, testing::Values(1024, 64));

TEST(BitmapPixelSource, OnlyTheSourceRegisteredIsCleared) {
  OneBlockSource first(64, 0);
  {
    OneBlockSource second(64, 0);
    win32::ClearBitmapPixelSource(&first);  // not the one registered
    HBITMAP bitmap = ScreenBitmap(4, 4);
    EXPECT_EQ(second.asked.size(), 1u);
    DeleteObject(bitmap);
  }
  HBITMAP bitmap = ScreenBitmap(4, 4);
  EXPECT_TRUE(first.asked.empty()) << "a source cleared itself and left another's place";
  DeleteObject(bitmap);
}

}  // namespace
