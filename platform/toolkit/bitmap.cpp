/*
 * Computes the sizes and offsets of a bitmap file and releases a record's pixels.
 */
#include "platform/toolkit/bitmap.h"

#include <cstdlib>

#include "platform/toolkit/bitmap_impl.h"
#include "platform/win32/dib_stride.h"

namespace toolkit {

FileLayout LayoutOf(uint32_t width, uint32_t height, uint32_t bitsPerPixel, uint32_t colorCount, uint32_t headerBytes) {
  FileLayout layout;
  layout.stride = win32::DibRowStride(width, bitsPerPixel);
  // The 64-bit stride makes this a 64-bit product. A 10 by 5 picture at 24 bits has stride 32, 160
  // image bytes, pixel offset 54 and 214 file bytes.
  layout.imageBytes = layout.stride * height;
  layout.tableBytes = uint64_t{colorCount} * kColorEntryBytes;
  layout.pixelOffset = kFileHeaderBytes + uint64_t{headerBytes} + layout.tableBytes;
  layout.fileBytes = layout.pixelOffset + layout.imageBytes;
  return layout;
}

uint32_t DefaultColorCount(uint32_t bitsPerPixel) { return bitsPerPixel <= 8 ? 1u << bitsPerPixel : 0; }

}  // namespace toolkit

void TkFreeBitmap(TkBitmap* bitmap) {
  if (!bitmap) return;
  std::free(bitmap->pixels);
  *bitmap = TkBitmap{};
}
