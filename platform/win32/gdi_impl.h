// Internals of the GDI stand-in, private to platform/win32.
#pragma once

#include <cstddef>
#include <cstdint>
#include <unordered_set>
#include <vector>

#include "gdi.h"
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
  std::vector<uint8_t> bits;
  HDC selectedInto = nullptr;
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

// Makes a bitmap in the given format, or null when its size is out of range
// or memory is short.
Bitmap* NewBitmap(int width, int height, int bitsPerPixel);

size_t BitmapStride(int width, int bitsPerPixel);

Palette* StockDefaultPalette();

}  // namespace win32
