// The pixel source compatible bitmaps ask first (bitmap_pixels.h).
#include "bitmap_pixels.h"

#include "gdi_impl.h"

namespace win32 {

uint8_t* AllocateBitmapPixels(size_t bytes) { return AllocatePixels(bytes, Contents::Any); }

void FreeBitmapPixels(uint8_t* data, size_t bytes) { FreePixels(data, bytes); }

void SetBitmapPixelSource(BitmapPixelSource* source) { State().pixelSource = source; }

void ClearBitmapPixelSource(const BitmapPixelSource* source) {
  if (State().pixelSource == source) State().pixelSource = nullptr;
}

SourcedPixels SourcePixels(uint64_t bitmapId, int width, int height, int bitsPerPixel, size_t bytes) {
  BitmapPixelSource* source = State().pixelSource;
  SourcedPixels given = source ? source->PixelsFor(bitmapId, width, height, bitsPerPixel, bytes) : SourcedPixels{};
  // Greys stand only for the pixels of a 32-bit bitmap.
  if (given.greys && (bitsPerPixel != 32 || given.bits)) {
    FreeBitmapPixels(given.greys, static_cast<size_t>(width) * static_cast<size_t>(height));
    given.greys = nullptr;
  }
  return given;
}

}  // namespace win32
