// Internals of the GDI stand-in, private to platform/win32.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <unordered_set>
#include <vector>

#include "bitmap_pixels.h"
#include "color_match_impl.h"
#include "gdi.h"
#include "pixel_memory_impl.h"
#include "process_state.h"

namespace win32 {

enum class ObjectKind { Bitmap, Palette };

struct GdiObject {
  explicit GdiObject(ObjectKind k) : kind(k) {}
  virtual ~GdiObject() = default;
  ObjectKind kind;
  bool stock = false;  // stock objects are never deleted
};

// A device-dependent bitmap: rows top first, each row padded to 4 bytes.
// 32 bits: blue, green, red, unused; 24 bits: blue, green, red; 16 bits:
// RGB 5-6-5 little-endian; 8 bits: index into the system palette; 1 bit:
// monochrome, leftmost pixel in the most significant bit, 1 = white.
struct Bitmap : GdiObject {
  Bitmap() : GdiObject(ObjectKind::Bitmap) {}
  int width = 0;
  int height = 0;
  int bitsPerPixel = 0;
  size_t stride = 0;
  PixelMemory bits;  // height rows of stride bytes
  HDC selectedInto = nullptr;
  uint64_t id = 0;  // unique in the process, never reused
  // Its pixels came from the host's pixel source (bitmap_pixels.h), and
  // how many writable surfaces of it were handed out since.
  bool fromSource = false;
  uint64_t surfacesGiven = 0;
  // The greys that stand for its pixels (bitmap_pixels.h), rows of width
  // bytes, while its memory is unwritten; empty otherwise.
  PixelMemory greys;
};

struct Palette : GdiObject {
  Palette() : GdiObject(ObjectKind::Palette) {}
  std::vector<PALETTEENTRY> entries;
  int selections = 0;  // device contexts that hold it selected
};

struct DeviceContext {
  bool screen = false;
  Bitmap* bitmap = nullptr;  // memory contexts only
  Palette* palette = nullptr;
};

// Checked conversions from handles; null when the handle is not live or not
// of that kind.
DeviceContext* LookupDC(HDC dc);
Bitmap* LookupBitmap(HGDIOBJ object);
Palette* LookupPalette(HGDIOBJ object);

HGDIOBJ AsHandle(GdiObject* object);
HDC AsHandle(DeviceContext* dc);

// What a new bitmap's pixels hold: zero (black); nothing yet, for a caller
// that writes every byte before anything reads one; or what its memory held,
// as Win32 leaves a compatible bitmap's pixels undefined (fresh memory reads
// as zero, reused memory as the bitmap that had it).
enum class NewPixels { Black, Overwritten, Undefined };

// Makes a bitmap in the given format, or null when its size is out of range
// or memory is short. A bitmap of undefined pixels asks the pixel source
// for its memory first.
Bitmap* NewBitmap(int width, int height, int bitsPerPixel, NewPixels pixels = NewPixels::Black);

size_t BitmapStride(int width, int bitsPerPixel);

// What the registered pixel source gives a new bitmap (bitmap_pixels.h);
// nothing without a source. Greys come only for a 32-bit bitmap, and never
// with memory.
SourcedPixels SourcePixels(uint64_t bitmapId, int width, int height, int bitsPerPixel, size_t bytes);

// Writes out the greys a bitmap holds as its pixels and drops them. Never
// raises.
void ExpandGreys(Bitmap& bitmap);

// The depth of the bitmaps a context makes: the display's for the screen, the
// selected bitmap's for a memory context (monochrome while it holds its
// stock bitmap), as on Windows.
int CompatibleDepth(const DeviceContext& dc);

Palette* StockDefaultPalette();

// A 16-bit device pixel as the display shows it: each channel widened to 8
// bits by repeating its high bits, so that full intensity stays 255.
inline Rgb ExpandRgb565(uint16_t v) {
  uint8_t r = static_cast<uint8_t>(v >> 11);
  uint8_t g = static_cast<uint8_t>((v >> 5) & 0x3F);
  uint8_t b = static_cast<uint8_t>(v & 0x1F);
  return {static_cast<uint8_t>(r << 3 | r >> 2), static_cast<uint8_t>(g << 2 | g >> 4),
          static_cast<uint8_t>(b << 3 | b >> 2)};
}

// Bytes read and written as little-endian words, so that shifts move them
// the same way on every machine: byte 0 is the word's low byte.
inline uint64_t LoadLe64(const uint8_t* p) {
  uint64_t v;
  std::memcpy(&v, p, sizeof v);
  return std::endian::native == std::endian::little ? v : __builtin_bswap64(v);
}
inline uint32_t LoadLe32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, sizeof v);
  return std::endian::native == std::endian::little ? v : __builtin_bswap32(v);
}
inline void StoreLe64(uint8_t* p, uint64_t v) {
  if (std::endian::native != std::endian::little) v = __builtin_bswap64(v);
  std::memcpy(p, &v, sizeof v);
}
inline void StoreLe32(uint8_t* p, uint32_t v) {
  if (std::endian::native != std::endian::little) v = __builtin_bswap32(v);
  std::memcpy(p, &v, sizeof v);
}

// Stores `count` pixels, blue-green-red with `sourcePixelBytes` (3 or 4)
// bytes each, into a device row of the given depth from pixel x on. 8-bit
// devices get the nearest halftone colour, monochrome ones the nearer of
// black and white.
void StoreDeviceRow(int bitsPerPixel, uint8_t* row, int x, int count, const uint8_t* bgr, int sourcePixelBytes);

// Run-length coded DIB pixels (BI_RLE8, BI_RLE4). A pair (n, c) with n > 0
// is n pixels of c (for 4 bits: the two nibbles of c in turn); an escape 0
// is followed by 0 (end of line), 1 (end of bitmap), 2 (a move right and up
// by the next two bytes), or n >= 3 and n literal pixels padded to a 16-bit
// boundary.
class RleSink {
 public:
  // Counts only when out is null.
  RleSink(uint8_t* out, size_t capacity) : out_(out), capacity_(capacity) {}
  void Put(const uint8_t* bytes, size_t n);
  size_t Size() const { return size_; }
  bool Overflowed() const { return overflowed_; }

 private:
  uint8_t* out_;
  size_t capacity_;
  size_t size_ = 0;
  bool overflowed_ = false;
};

// Codes one row of pixel indices (each below 16 for 4 bits), then the end
// of the line, or the end of the bitmap after the last row.
void EncodeRleRow(int bitCount, const uint8_t* indices, int width, bool lastRow, RleSink& sink);

// Decodes an RLE8 or RLE4 stream of `size` bytes into rows of `width`
// indices, bottom row first, calling row(y, indices) once for every row
// 0..height-1 in order. Pixels that the stream leaves out (a move, an early
// end of line or of bitmap, a short stream) are index 0; pixels past the
// row's end are dropped. Never reads outside the stream.
void DecodeRle(int bitCount, const uint8_t* data, size_t size, int width, int height, uint8_t* rowBuffer,
               void (*row)(void* context, int y, const uint8_t* indices), void* context);

}  // namespace win32
