// Device contexts, compatible bitmaps and object selection, at the display
// depth of the test program.
#include <gtest/gtest.h>

#include "platform/win32/gdi.h"
#include "platform/win32/process_state.h"
#include "tests/support/drawn_bitmap.h"

namespace {

// GetObject gives the number of bytes it filled in. Anything but the full structure, as for a
// handle that is gone, becomes 0, which is no bitmap's depth.
int BitsOf(HBITMAP bitmap) {
  BITMAP bm{};
  return GetObject(bitmap, sizeof bm, &bm) == sizeof bm ? bm.bmBitsPixel : 0;
}

// The screen context is needed only for its format and is released before returning. The bitmap
// belongs to the caller, who must delete it.
HBITMAP ScreenBitmap(int width, int height) {
  HDC screen = GetDC(nullptr);
  HBITMAP bitmap = CreateCompatibleBitmap(screen, width, height);
  ReleaseDC(nullptr, screen);
  return bitmap;
}

}  // namespace

TEST(GdiDc, DeviceCapsDescribeTheDisplay) {
  HDC screen = GetDC(nullptr);
  const int depth = win32::DisplayDepth();
  EXPECT_EQ(GetDeviceCaps(screen, BITSPIXEL), depth);
  EXPECT_EQ(GetDeviceCaps(screen, PLANES), 1);
  // Only an 8-bit display has a palette, with 2^8 = 256 entries. At other depths the size is 0,
  // and the palette flag below must be off too.
  EXPECT_EQ(GetDeviceCaps(screen, SIZEPALETTE), depth == 8 ? 256 : 0);
  EXPECT_EQ(GetDeviceCaps(screen, RASTERCAPS) & RC_PALETTE, depth == 8 ? RC_PALETTE : 0);
  HDC memory = CreateCompatibleDC(screen);
  EXPECT_EQ(GetDeviceCaps(memory, BITSPIXEL), depth);
  DeleteDC(memory);
  EXPECT_EQ(ReleaseDC(nullptr, screen), 1);
  EXPECT_EQ(GetDeviceCaps(screen, BITSPIXEL), 0) << "a released context is gone";
}

TEST(GdiDc, CompatibleBitmapsHaveTheDisplaysFormat) {
  const int depth = win32::DisplayDepth();
  // At 24 bits, 37 pixels take 111 bytes and a row is padded to 112, so the stride check below
  // also covers the padding.
  HBITMAP bitmap = ScreenBitmap(37, 5);
  ASSERT_NE(bitmap, nullptr);
  BITMAP bm{};
  ASSERT_EQ(GetObject(bitmap, sizeof bm, &bm), static_cast<int>(sizeof bm));
  EXPECT_EQ(bm.bmWidth, 37);
  EXPECT_EQ(bm.bmHeight, 5);
  EXPECT_EQ(bm.bmBitsPixel, depth);
  EXPECT_EQ(bm.bmPlanes, 1);
  EXPECT_EQ(bm.bmWidthBytes, static_cast<LONG>(velquin_test::DibStride(37, depth)));

  // A memory context makes bitmaps like the one it holds: monochrome while
  // it holds its stock bitmap, the display's format after that.
  HDC memory = CreateCompatibleDC(nullptr);
  HBITMAP mono = CreateCompatibleBitmap(memory, 8, 8);
  EXPECT_EQ(BitsOf(mono), 1);
  HGDIOBJ stock = SelectObject(memory, bitmap);
  HBITMAP second = CreateCompatibleBitmap(memory, 8, 8);
  EXPECT_EQ(BitsOf(second), depth);
  // The stock bitmap goes back in first, because a bitmap that is still selected cannot be
  // deleted.
  SelectObject(memory, stock);
  DeleteDC(memory);
  EXPECT_TRUE(DeleteObject(mono));
  EXPECT_TRUE(DeleteObject(second));
  EXPECT_TRUE(DeleteObject(bitmap));
}

TEST(GdiDc, SizeZeroGivesTheStockBitmapAndBadSizesNothing) {
  HDC screen = GetDC(nullptr);
  // One zero dimension is enough to get the monochrome stock bitmap, whatever the other one is.
  HBITMAP empty = CreateCompatibleBitmap(screen, 0, 10);
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(BitsOf(empty), 1);
  EXPECT_TRUE(DeleteObject(empty)) << "deleting a stock object succeeds and does nothing";
  // Reading the depth again shows that the handle still works after the delete that reported
  // success.
  EXPECT_EQ(BitsOf(empty), 1);
  EXPECT_EQ(CreateCompatibleBitmap(screen, -1, 10), nullptr);
  EXPECT_EQ(CreateCompatibleBitmap(screen, 100000, 100000), nullptr) << "beyond what a display driver holds";
  ReleaseDC(nullptr, screen);
}

TEST(GdiDc, SelectObjectReturnsThePreviousBitmap) {
  HBITMAP a = ScreenBitmap(4, 4);
  HBITMAP b = ScreenBitmap(4, 4);
  HDC memory = CreateCompatibleDC(nullptr);
  HGDIOBJ stock = SelectObject(memory, a);
  ASSERT_NE(stock, nullptr);
  EXPECT_EQ(BitsOf(stock), 1) << "a new memory context holds the monochrome stock bitmap";
  EXPECT_EQ(SelectObject(memory, b), a);
  EXPECT_EQ(SelectObject(memory, b), b) << "selecting the selected bitmap again";
  // Selecting the stock bitmap returns b and lets go of it, so both bitmaps are free when they are
  // deleted.
  EXPECT_EQ(SelectObject(memory, stock), b);
  DeleteDC(memory);
  DeleteObject(a);
  DeleteObject(b);
}

TEST(GdiDc, ABitmapLivesInOneContextAtATime) {
  HBITMAP bitmap = ScreenBitmap(4, 4);
  HDC first = CreateCompatibleDC(nullptr);
  HDC second = CreateCompatibleDC(nullptr);
  HGDIOBJ stock = SelectObject(first, bitmap);
  ASSERT_NE(stock, nullptr);
  // The bitmap is still held by the first context, so the second refuses it; the delete fails for
  // the same reason.
  EXPECT_EQ(SelectObject(second, bitmap), nullptr);
  EXPECT_FALSE(DeleteObject(bitmap)) << "a selected bitmap cannot be deleted";

  // Once let go of (by selecting another, or deleting the context) it may
  // go elsewhere.
  SelectObject(first, stock);
  EXPECT_NE(SelectObject(second, bitmap), nullptr);
  DeleteDC(second);
  // This works only because deleting the second context let go of the bitmap it held.
  EXPECT_NE(SelectObject(first, bitmap), nullptr);
  DeleteDC(first);
  EXPECT_TRUE(DeleteObject(bitmap));
  EXPECT_FALSE(DeleteObject(bitmap)) << "a handle is gone after deletion";
}

// The stock bitmap is exempt from the rule that a bitmap lives in one context at a time, or a
// second memory context could not be given one.
TEST(GdiDc, EveryMemoryContextMayHoldTheStockBitmap) {
  HBITMAP a = ScreenBitmap(4, 4);
  HBITMAP b = ScreenBitmap(4, 4);
  HDC first = CreateCompatibleDC(nullptr);
  HDC second = CreateCompatibleDC(nullptr);
  HGDIOBJ stock = SelectObject(first, a);
  ASSERT_EQ(SelectObject(second, b), stock) << "both contexts started with the one stock bitmap";
  // Both give it back, although the other already holds it again.
  EXPECT_EQ(SelectObject(first, stock), a);
  EXPECT_EQ(SelectObject(second, stock), b);
  DeleteDC(first);
  DeleteDC(second);
  EXPECT_TRUE(DeleteObject(a));
  EXPECT_TRUE(DeleteObject(b));
}

TEST(GdiDc, ScreenContextsHoldNoBitmap) {
  HBITMAP bitmap = ScreenBitmap(4, 4);
  HDC screen = GetDC(nullptr);
  // The bitmap is held by no other context, so the refusal comes from the kind of context.
  EXPECT_EQ(SelectObject(screen, bitmap), nullptr);
  EXPECT_FALSE(DeleteDC(screen)) << "a screen context is released, not deleted";
  // The release still succeeds, which shows that the refused DeleteDC left the context alive.
  EXPECT_EQ(ReleaseDC(nullptr, screen), 1);
  DeleteObject(bitmap);
}

TEST(GdiDc, ASelectedPaletteCannotBeDeleted) {
  LOGPALETTE lp{0x300, 1, {{10, 20, 30, 0}}};
  HPALETTE palette = CreatePalette(&lp);
  ASSERT_NE(palette, nullptr);
  HDC screen = GetDC(nullptr);
  HPALETTE previous = SelectPalette(screen, palette, FALSE);
  ASSERT_NE(previous, nullptr);
  // The palette has one entry, and realizing it for the first time reports that one.
  EXPECT_EQ(RealizePalette(screen), 1u);
  EXPECT_FALSE(DeleteObject(palette));
  // Putting the earlier palette back returns this one and lets go of it, after which the delete
  // that failed before succeeds.
  EXPECT_EQ(SelectPalette(screen, previous, TRUE), palette);
  EXPECT_TRUE(DeleteObject(palette));
  ReleaseDC(nullptr, screen);
}

TEST(GdiDc, StoreBgraRefusesRectanglesOutsideTheBitmap) {
  HBITMAP bitmap = ScreenBitmap(8, 8);
  HDC memory = CreateCompatibleDC(nullptr);
  HGDIOBJ stock = SelectObject(memory, bitmap);
  // A surface is had only while a bitmap other than the stock one is selected, so the calls that
  // use it come before the stock bitmap goes back.
  win32::BitmapSurface surface = win32::SelectedSurface(memory);
  ASSERT_NE(surface.bits, nullptr);
  // The buffer is larger than any rectangle below needs (8 rows of 32 bytes are 256 of its 1024),
  // so each refusal is about the bitmap's edges.
  std::vector<uint8_t> pixels(16 * 16 * 4, 0xFF);
  EXPECT_TRUE(win32::StoreBgra(surface, 0, 0, 8, 8, pixels.data(), 32));
  // With a side of 8, x 1 plus width 8 ends at 9, and below, y 7 plus height 2 ends at 9 too. The
  // third call starts left of the bitmap.
  EXPECT_FALSE(win32::StoreBgra(surface, 1, 0, 8, 8, pixels.data(), 32));
  EXPECT_FALSE(win32::StoreBgra(surface, 0, 7, 1, 2, pixels.data(), 32));
  EXPECT_FALSE(win32::StoreBgra(surface, -1, 0, 1, 1, pixels.data(), 32));
  SelectObject(memory, stock);
  EXPECT_EQ(win32::SelectedSurface(memory).bits, nullptr) << "the stock bitmap is no surface";
  EXPECT_FALSE(win32::StoreBgra(win32::SelectedSurface(memory), 0, 0, 1, 1, pixels.data(), 32));
  DeleteDC(memory);
  DeleteObject(bitmap);
}
