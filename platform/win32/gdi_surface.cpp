// The host's access to a memory context's bitmap, for drawing pages
// straight into it, and the conversion of colours into device pixels.
#include <cstring>

#include "gdi_impl.h"

namespace win32 {

namespace {

// Null for the screen, for a context without a bitmap and for a stock bitmap, so none of these
// gives the host pixels to write.
Bitmap* SelectedBitmap(HDC dc) {
  DeviceContext* d = LookupDC(dc);
  if (!d || d->screen || !d->bitmap || d->bitmap->stock) return nullptr;
  return d->bitmap;
}

BitmapSurface SurfaceOf(Bitmap& b, bool keepGreys) {
  // Whoever holds a surface may write it: the source's pixels count as
  // held only by the first, and only a draw keeps them as greys.
  const bool sourcePixels = b.fromSource && b.surfacesGiven == 0;
  // On a source bitmap held as greys, a first SurfaceToDraw keeps them; a SelectedSurface, or a
  // second call of either, expands them first, so the bits are then current.
  if (b.greys.get() && !(keepGreys && sourcePixels)) ExpandGreys(b);
  b.surfacesGiven++;
  return {b.bits.get(), b.width, b.height, b.stride, b.bitsPerPixel, b.id, sourcePixels, b.greys.get() != nullptr};
}

}  // namespace

// Writes four bytes per pixel, so greys belong only with 32-bit bitmaps. A grey of 0x80 becomes
// 0xFF808080.
void ExpandGreys(Bitmap& b) {
  const uint8_t* grey = b.greys.get();
  if (!grey) return;
  for (int y = 0; y < b.height; ++y, grey += b.width) {
    uint8_t* row = b.bits.get() + static_cast<size_t>(y) * b.stride;
    for (int x = 0; x < b.width; ++x) {
      // Blue, green and red the grey, the fourth byte 255: as a page drawn
      // in colour holds it.
      StoreLe32(row + 4 * static_cast<size_t>(x), 0xFF000000u | uint32_t{grey[x]} * 0x010101u);
    }
  }
  // From here the bits are the only copy, and another call returns at once.
  b.greys = PixelMemory();
}

BitmapSurface SelectedSurface(HDC dc) {
  Bitmap* b = SelectedBitmap(dc);
  return b ? SurfaceOf(*b, false) : BitmapSurface{};
}

BitmapSurface SurfaceToDraw(HDC dc) {
  Bitmap* b = SelectedBitmap(dc);
  return b ? SurfaceOf(*b, true) : BitmapSurface{};
}

void ClearSourcePixels(HDC dc, const BitmapSurface& surface) {
  Bitmap* b = SelectedBitmap(dc);
  // The id check keeps a surface taken before another bitmap was selected from clearing the new
  // one.
  if (!b || !surface.sourcePixels || b->id != surface.bitmapId) return;
  std::memset(b->bits.get(), 0, b->stride * static_cast<size_t>(b->height));
  // Greys left in place would be expanded over the cleared bits later.
  b->greys = PixelMemory();
}

// On false the buffer is not taken and stays the caller's. On success the bits are left as they
// were until ExpandGreys writes them.
bool GiveGreys(HDC dc, uint8_t* greys, size_t bytes) {
  Bitmap* b = SelectedBitmap(dc);
  if (!b || b->bitsPerPixel != 32 || bytes != static_cast<size_t>(b->width) * static_cast<size_t>(b->height))
    return false;
  b->greys = PixelMemory(greys, bytes);
  return true;
}

// Writes count pixels from pixel x of the row, checking no bounds: the caller must keep them
// inside it, as StoreBgra does. Source pixels start with blue, green and red, sourcePixelBytes
// apart.
void StoreDeviceRow(int bitsPerPixel, uint8_t* row, int x, int count, const uint8_t* bgr, int sourcePixelBytes) {
  const size_t step = static_cast<size_t>(sourcePixelBytes);
  switch (bitsPerPixel) {
    case 32: {
      uint8_t* dst = row + static_cast<size_t>(x) * 4;
      if (sourcePixelBytes == 4) {
        // The fourth byte is carried over here, while the paths below set it to zero.
        std::memcpy(dst, bgr, static_cast<size_t>(count) * 4);
        break;
      }
      int i = 0;
      if (sourcePixelBytes == 3) {
        // Four pixels at a time: twelve bytes become two words of blue,
        // green, red and a zero byte.
        for (; i + 4 <= count; i += 4, dst += 16, bgr += 12) {
          // Exactly twelve bytes are read, none past the fourth pixel. Bytes 0 to 2 stay put and 3
          // to 5 move up one byte; in the second word, bytes 6 and 7 from first join byte 8 from
          // last, and 9 to 11 fill the upper half.
          const uint64_t first = LoadLe64(bgr);
          const uint64_t last = LoadLe32(bgr + 8);
          StoreLe64(dst, (first & 0xFFFFFFu) | (first << 8 & 0xFFFFFF00000000u));
          StoreLe64(dst + 8, (first >> 48) | (last & 0xFFu) << 16 | (last >> 8) << 32);
        }
      }
      // Takes the up to three pixels left over, or the whole row for other pixel sizes.
      for (; i < count; ++i, dst += 4, bgr += step) {
        dst[0] = bgr[0];
        dst[1] = bgr[1];
        dst[2] = bgr[2];
        dst[3] = 0;
      }
      break;
    }
    case 24: {
      uint8_t* dst = row + static_cast<size_t>(x) * 3;
      if (sourcePixelBytes == 3) {
        std::memcpy(dst, bgr, static_cast<size_t>(count) * 3);
        break;
      }
      for (int i = 0; i < count; ++i, dst += 3, bgr += step) {
        dst[0] = bgr[0];
        dst[1] = bgr[1];
        dst[2] = bgr[2];
      }
      break;
    }
    case 16: {
      uint8_t* dst = row + static_cast<size_t>(x) * 2;
      for (int i = 0; i < count; ++i, dst += 2, bgr += step) {
        // Five bits of red, six of green, five of blue: red 255, green 128, blue 64 give 0xFC08,
        // stored as 08 FC.
        uint16_t v = static_cast<uint16_t>((bgr[2] >> 3) << 11 | (bgr[1] >> 2) << 5 | bgr[0] >> 3);
        dst[0] = static_cast<uint8_t>(v & 0xFF);
        dst[1] = static_cast<uint8_t>(v >> 8);
      }
      break;
    }
    case 8: {
      const ColorMatcher& halftone = HalftoneMatcher();
      uint8_t* dst = row + x;
      for (int i = 0; i < count; ++i, bgr += step) dst[i] = halftone.Index(bgr[2], bgr[1], bgr[0]);
      break;
    }
    case 1: {
      const ColorMatcher& mono = MonochromeMatcher();
      for (int i = 0; i < count; ++i, bgr += step) {
        int px = x + i;
        // The leftmost pixel is the top bit: pixel 10 is mask 0x20 in byte 1. Only that bit
        // changes, so neighbours outside the span survive.
        uint8_t mask = static_cast<uint8_t>(0x80 >> (px & 7));
        if (mono.Index(bgr[2], bgr[1], bgr[0]))
          row[px >> 3] |= mask;
        else
          row[px >> 3] &= static_cast<uint8_t>(~mask);
      }
      break;
    }
    default:
      break;
  }
}

bool StoreBgra(const BitmapSurface& s, int x, int y, int width, int height, const uint8_t* bgra, size_t bgraStride) {
  // Subtracting keeps the sums from overflowing: at x 90 of 100, a width of 20 exceeds 10 and is
  // refused. A zero width or height succeeds, writing nothing.
  if (!s.bits || !bgra || x < 0 || y < 0 || width < 0 || height < 0 || width > s.width - x || height > s.height - y)
    return false;
  for (int row = 0; row < height; ++row)
    StoreDeviceRow(s.bitsPerPixel, s.bits + static_cast<size_t>(y + row) * s.stride, x, width,
                   bgra + static_cast<size_t>(row) * bgraStride, 4);
  return true;
}

}  // namespace win32
