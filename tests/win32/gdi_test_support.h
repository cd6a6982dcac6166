// Helpers of the GDI tests: DIB headers with room for a colour table, the
// two-step fetch, and palettes from colour lists.
#pragma once

#include <cstddef>
#include <cstring>
#include <vector>

#include "platform/win32/gdi.h"
#include "tests/support/dib_header.h"
#include "tests/support/drawn_bitmap.h"

namespace gdi_test {

using velquin_test::Color;
using velquin_test::DibStride;

// A header and room for the longest colour table.
struct DibInfo {
  std::vector<uint8_t> bytes = std::vector<uint8_t>(sizeof(BITMAPINFOHEADER) + 256 * 4, 0);
  BITMAPINFO* Info() { return reinterpret_cast<BITMAPINFO*>(bytes.data()); }
  BITMAPINFOHEADER& Header() { return Info()->bmiHeader; }
  Color TableColor(int i) const {
    const uint8_t* q = bytes.data() + sizeof(BITMAPINFOHEADER) + 4 * i;
    return {q[2], q[1], q[0]};
  }
  void SetTableColor(int i, Color c) {
    uint8_t* q = bytes.data() + sizeof(BITMAPINFOHEADER) + 4 * i;
    q[0] = c.b;
    q[1] = c.g;
    q[2] = c.r;
    q[3] = 0;
  }
};

inline DibInfo InfoFor(int width, int height, int bitCount, DWORD compression = BI_RGB) {
  DibInfo d;
  d.Header() = velquin_test::DibHeader(width, height, bitCount, compression);
  return d;
}

struct Fetched {
  DibInfo info;
  std::vector<uint8_t> bits;
  int lines = 0;
};

// The two steps: the size query, then the fetch into a buffer of that size.
inline Fetched Fetch(HDC dc, HBITMAP bitmap, int width, int height, int bitCount, DWORD compression = BI_RGB) {
  Fetched f;
  f.info = InfoFor(width, height, bitCount, compression);
  if (!GetDIBits(dc, bitmap, 0, static_cast<UINT>(height), nullptr, f.info.Info(), DIB_RGB_COLORS)) return f;
  f.bits.assign(f.info.Header().biSizeImage, 0xCD);
  f.lines = GetDIBits(dc, bitmap, 0, static_cast<UINT>(height), f.bits.data(), f.info.Info(), DIB_RGB_COLORS);
  return f;
}

// The picture of a bitmap as the display holds it, top row first, by a
// 24-bit fetch.
inline std::vector<Color> DeviceColors(HBITMAP bitmap, int width, int height) {
  HDC screen = GetDC(nullptr);
  Fetched f = Fetch(screen, bitmap, width, height, 24);
  ReleaseDC(nullptr, screen);
  std::vector<Color> colors;
  if (f.lines != height) return colors;
  for (int y = 0; y < height; ++y) {
    const uint8_t* row = f.bits.data() + static_cast<size_t>(height - 1 - y) * DibStride(width, 24);
    for (int x = 0; x < width; ++x) colors.push_back({row[3 * x + 2], row[3 * x + 1], row[3 * x]});
  }
  return colors;
}

inline HPALETTE PaletteOf(const std::vector<Color>& colors) {
  std::vector<uint8_t> bytes(sizeof(LOGPALETTE) + colors.size() * sizeof(PALETTEENTRY));
  auto* lp = reinterpret_cast<LOGPALETTE*>(bytes.data());
  lp->palVersion = 0x300;
  lp->palNumEntries = static_cast<WORD>(colors.size());
  auto* entries = reinterpret_cast<PALETTEENTRY*>(bytes.data() + offsetof(LOGPALETTE, palPalEntry));
  for (size_t i = 0; i < colors.size(); ++i) entries[i] = {colors[i].r, colors[i].g, colors[i].b, 0};
  return CreatePalette(lp);
}

// A bitmap of the display's format whose pixels (top row first) are the
// table's colours at the given indices.
inline HBITMAP IndexedBitmap(const std::vector<std::vector<int>>& rows, const std::vector<Color>& table) {
  const int width = static_cast<int>(rows[0].size());
  const int height = static_cast<int>(rows.size());
  std::vector<uint8_t> bgra;
  for (const auto& row : rows)
    for (int index : row) bgra.insert(bgra.end(), {table[index].b, table[index].g, table[index].r, 0});
  return velquin_test::DrawnBitmap(bgra, width, height);
}

}  // namespace gdi_test
