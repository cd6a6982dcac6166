// Pixels a host hands to the next compatible bitmap. A host that draws a
// bitmap's contents ahead, before the bitmap exists, registers a pixel
// source; each compatible bitmap then asks it for its memory first and
// takes what it gives as its own (its initial pixels are undefined, as on
// Windows, whatever they hold). The host learns from the bitmap's surface
// (process_state.h) whether the bitmap still holds those pixels unwritten.
#pragma once

#include <cstddef>
#include <cstdint>

namespace win32 {

// Memory for `bytes` bytes of a bitmap's pixels, contents undefined, as
// bitmaps get theirs; null when memory is short. Never raises.
uint8_t* AllocateBitmapPixels(size_t bytes);
// Frees what AllocateBitmapPixels gave for `bytes` bytes. Null is ignored.
// Never raises.
void FreeBitmapPixels(uint8_t* data, size_t bytes);

class BitmapPixelSource {
 public:
  // Memory from AllocateBitmapPixels of exactly `bytes` bytes for the new
  // bitmap `bitmapId` (width x height at bitsPerPixel, rows of
  // bytes / height), which then owns it; or null, and the bitmap gets
  // memory of its own. Called on the thread that makes the bitmap. Never
  // raises.
  virtual uint8_t* PixelsFor(uint64_t bitmapId, int width, int height, int bitsPerPixel, size_t bytes) = 0;

 protected:
  ~BitmapPixelSource() = default;
};

// Makes `source` the one compatible bitmaps ask (null: none).
void SetBitmapPixelSource(BitmapPixelSource* source);
// Unregisters `source` if it is the one registered.
void ClearBitmapPixelSource(const BitmapPixelSource* source);

}  // namespace win32
