// The host's access to a memory context's bitmap, for drawing pages
// straight into it.
#include <cstring>

#include "gdi_impl.h"

namespace win32 {

BitmapSurface SelectedSurface(HDC dc) {
  DeviceContext* d = LookupDC(dc);
  if (!d || d->screen || !d->bitmap || d->bitmap->stock) return {};
  Bitmap* b = d->bitmap;
  return {b->bits.data(), b->width, b->height, b->stride, b->bitsPerPixel};
}

static uint8_t HalftoneIndex(uint8_t b, uint8_t g, uint8_t r) {
  // The nearest level of the halftone cube, 0..5 in steps of 51.
  auto level = [](uint8_t v) { return (v + 25) / 51; };
  return static_cast<uint8_t>(10 + 36 * level(r) + 6 * level(g) + level(b));
}

void StoreBgra(const BitmapSurface& s, int x, int y, int width, int height, const uint8_t* bgra,
               size_t bgraStride) {
  for (int row = 0; row < height; ++row) {
    const uint8_t* src = bgra + static_cast<size_t>(row) * bgraStride;
    uint8_t* dst = s.bits + static_cast<size_t>(y + row) * s.stride;
    switch (s.bitsPerPixel) {
      case 32:
        std::memcpy(dst + static_cast<size_t>(x) * 4, src, static_cast<size_t>(width) * 4);
        break;
      case 24:
        for (int i = 0; i < width; ++i) std::memcpy(dst + static_cast<size_t>(x + i) * 3, src + i * 4, 3);
        break;
      case 16:
        for (int i = 0; i < width; ++i) {
          const uint8_t* p = src + i * 4;
          uint16_t v = static_cast<uint16_t>(((p[2] >> 3) << 11) | ((p[1] >> 2) << 5) | (p[0] >> 3));
          dst[(x + i) * 2] = static_cast<uint8_t>(v & 0xFF);
          dst[(x + i) * 2 + 1] = static_cast<uint8_t>(v >> 8);
        }
        break;
      case 8:
        for (int i = 0; i < width; ++i) {
          const uint8_t* p = src + i * 4;
          dst[x + i] = HalftoneIndex(p[0], p[1], p[2]);
        }
        break;
      default:
        break;
    }
  }
}

}  // namespace win32
