// The pixel source a host registers: compatible bitmaps take what it gives
// as their memory, and say through their first surface that they hold it
// unwritten.
#include "platform/win32/bitmap_pixels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <utility>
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
  win32::SourcedPixels PixelsFor(uint64_t bitmapId, int width, int height, int bitsPerPixel, size_t bytes) override {
    asked.push_back({bitmapId, width, height, bitsPerPixel});
    if (!block_ || bytes != bytes_) return {};
    uint8_t* given = block_;
    block_ = nullptr;
    return {given, nullptr};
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

// Gives the first 32-bit bitmap that asks greys of its size, made by
// `grey(x, y)`; every bitmap of another depth is offered greys too, which
// it must not take.
class GreySource : public win32::BitmapPixelSource {
 public:
  explicit GreySource(uint8_t (*grey)(int, int)) : grey_(grey) { win32::SetBitmapPixelSource(this); }
  ~GreySource() { win32::ClearBitmapPixelSource(this); }
  win32::SourcedPixels PixelsFor(uint64_t, int width, int height, int bitsPerPixel, size_t) override {
    if (given_ && bitsPerPixel == 32) return {};
    given_ = given_ || bitsPerPixel == 32;
    uint8_t* greys = win32::AllocateBitmapPixels(static_cast<size_t>(width) * height);
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) greys[static_cast<size_t>(y) * width + x] = grey_(x, y);
    return {nullptr, greys};
  }

 private:
  uint8_t (*grey_)(int, int);
  bool given_ = false;
};

uint8_t Ramp(int x, int y) { return x < 40 ? 255 : static_cast<uint8_t>(x * 7 + y * 3); }

std::vector<uint8_t> Fetch(HDC dc, HBITMAP bitmap, int width, int height, int bits, DWORD compression) {
  std::vector<uint8_t> info(sizeof(BITMAPINFOHEADER) + 256 * sizeof(RGBQUAD));
  auto* header = reinterpret_cast<BITMAPINFO*>(info.data());
  BITMAPINFOHEADER& h = header->bmiHeader;
  h.biSize = sizeof(BITMAPINFOHEADER);
  h.biWidth = width;
  h.biHeight = height;
  h.biPlanes = 1;
  h.biBitCount = static_cast<WORD>(bits);
  h.biCompression = compression;
  EXPECT_NE(GetDIBits(dc, bitmap, 0, static_cast<UINT>(height), nullptr, header, DIB_RGB_COLORS), 0);
  std::vector<uint8_t> pixels(header->bmiHeader.biSizeImage);
  EXPECT_EQ(GetDIBits(dc, bitmap, 0, static_cast<UINT>(height), pixels.data(), header, DIB_RGB_COLORS), height);
  pixels.insert(pixels.end(), info.begin(), info.end());
  return pixels;
}

// A bitmap given greys: its draw surface keeps them; its fetches at every
// depth are those of a bitmap holding (grey, grey, grey, 255) in each
// pixel; a surface for anything else writes them out as such pixels; a
// draw that does not take them clears the bitmap to a fresh one's zeros.
TEST(BitmapPixelSource, GreysStandForTheirPixels) {
  if (win32::DisplayDepth() != 32) GTEST_SKIP() << "greys stand for 32-bit pixels only";
  const int width = 301;  // rows that no vector step divides
  const int height = 37;
  HDC memory = CreateCompatibleDC(nullptr);
  HBITMAP written = ScreenBitmap(width, height);
  HGDIOBJ previous = SelectObject(memory, written);
  const win32::BitmapSurface plain = win32::SelectedSurface(memory);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const uint8_t g = Ramp(x, y);
      std::memcpy(plain.bits + y * plain.stride + 4 * x, std::vector<uint8_t>{g, g, g, 255}.data(), 4);
    }
  const std::vector<uint8_t> pixels(plain.bits, plain.bits + plain.stride * height);
  SelectObject(memory, previous);

  GreySource source(Ramp);
  HBITMAP greyed = ScreenBitmap(width, height);
  ASSERT_NE(greyed, nullptr);
  HBITMAP mono = CreateCompatibleBitmap(memory, width, height);  // 1 bit: offered greys, refuses them
  ASSERT_NE(mono, nullptr);
  SelectObject(memory, greyed);
  const win32::BitmapSurface draw = win32::SurfaceToDraw(memory);
  EXPECT_TRUE(draw.sourcePixels);
  EXPECT_TRUE(draw.greys);
  SelectObject(memory, previous);
  const std::pair<int, DWORD> formats[] = {{1, BI_RGB},  {4, BI_RGB},  {8, BI_RGB},
                                           {24, BI_RGB}, {8, BI_RLE8}, {4, BI_RLE4}};
  for (const auto& [bits, compression] : formats)
    EXPECT_EQ(Fetch(memory, greyed, width, height, bits, compression),
              Fetch(memory, written, width, height, bits, compression))
        << bits << " bits, compression " << compression;

  SelectObject(memory, greyed);
  const win32::BitmapSurface read = win32::SelectedSurface(memory);
  EXPECT_FALSE(read.greys);
  EXPECT_TRUE(std::equal(pixels.begin(), pixels.end(), read.bits)) << "written out as their pixels";
  SelectObject(memory, previous);

  HBITMAP cleared = ScreenBitmap(width, height);
  SelectObject(memory, cleared);
  const win32::BitmapSurface drawn = win32::SurfaceToDraw(memory);
  EXPECT_FALSE(drawn.greys) << "only the first 32-bit bitmap is given greys";
  SelectObject(memory, previous);
  DeleteObject(cleared);
  GreySource second(Ramp);
  cleared = ScreenBitmap(width, height);
  SelectObject(memory, cleared);
  const win32::BitmapSurface toClear = win32::SurfaceToDraw(memory);
  ASSERT_TRUE(toClear.greys);
  win32::ClearSourcePixels(memory, toClear);
  const win32::BitmapSurface after = win32::SelectedSurface(memory);
  EXPECT_TRUE(std::all_of(after.bits, after.bits + after.stride * height, [](uint8_t b) { return b == 0; }));
  SelectObject(memory, previous);

  for (HBITMAP b : {written, greyed, mono, cleared}) DeleteObject(b);
  DeleteDC(memory);
}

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
