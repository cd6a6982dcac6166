// Pixels a host hands to the next compatible bitmap. A host that draws a
// bitmap's contents ahead, before the bitmap exists, registers a pixel
// source; each compatible bitmap then asks it for its memory first and
// takes what it gives as its own (its initial pixels are undefined, as on
// Windows, whatever they hold). The host learns from the bitmap's surface
// (process_state.h) whether the bitmap still holds those pixels unwritten.
//
// A page drawn in greys alone (black text and grey line art) may be given
// as greys: one byte a pixel, for a 32-bit bitmap whose every pixel is that
// grey (blue, green and red alike, the fourth byte 255). The bitmap keeps
// them so until its memory is handed out to be read or written
// (SelectedSurface), when they are written out as its pixels; its fetches
// (GetDIBits) read them as they are, a quarter of the bytes.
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

// What a pixel source gives a new bitmap, which then owns it: memory from
// AllocateBitmapPixels of exactly the bitmap's bytes; or for a 32-bit
// bitmap, greys from AllocateBitmapPixels of width x height bytes (rows of
// width bytes, top first), and the bitmap gets memory of its own for its
// pixels; or neither.
struct SourcedPixels {
  uint8_t* bits = nullptr;
  uint8_t* greys = nullptr;
};

class BitmapPixelSource {
 public:
  // The pixels of the new bitmap `bitmapId` (width x height at
  // bitsPerPixel, `bytes` bytes in rows of bytes / height). Called on the
  // thread that makes the bitmap. Never raises.
  virtual SourcedPixels PixelsFor(uint64_t bitmapId, int width, int height, int bitsPerPixel, size_t bytes) = 0;

 protected:
  ~BitmapPixelSource() = default;
};

// Makes `source` the one compatible bitmaps ask (null: none).
void SetBitmapPixelSource(BitmapPixelSource* source);
// Unregisters `source` if it is the one registered.
void ClearBitmapPixelSource(const BitmapPixelSource* source);

}  // namespace win32
