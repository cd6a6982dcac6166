// Pictures drawn into device-dependent bitmaps for the GDI and DIB tests,
// and, by plain search, what the display keeps of a colour and which table
// colour is nearest to it: the oracles that the lookup tables must match.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/win32/gdi.h"
#include "platform/win32/process_state.h"

namespace velquin_test {

struct Color {
  uint8_t r;
  uint8_t g;
  uint8_t b;
  bool operator==(const Color&) const = default;
};

// A picture of 32-bit blue-green-red-x rows, top row first, in four bands:
// a colour gradient, a grey ramp, dark and coloured strokes on white like
// text, and noise.
inline std::vector<uint8_t> TestPicture(int width, int height) {
  std::vector<uint8_t> bgra(static_cast<size_t>(width) * height * 4);
  uint32_t noise = 12345;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      Color c{255, 255, 255};
      switch (y * 4 / height) {
        case 0:
          c = {static_cast<uint8_t>(x * 255 / (width > 1 ? width - 1 : 1)),
               static_cast<uint8_t>(y * 255 / (height > 1 ? height - 1 : 1)), static_cast<uint8_t>((x + y) * 7)};
          break;
        case 1: {
          uint8_t v = static_cast<uint8_t>(x * 255 / (width > 1 ? width - 1 : 1));
          c = {v, v, v};
          break;
        }
        case 2:
          if ((x / 3) % 5 == 0 && y % 7 < 5)
            c = {20, 20, 30};
          else if (y % 7 == 6 && x % 11 < 6)
            c = {200, 30, 40};
          break;
        default:
          noise = noise * 1103515245u + 12345u;
          c = {static_cast<uint8_t>(noise >> 24), static_cast<uint8_t>(noise >> 16), static_cast<uint8_t>(noise >> 8)};
          break;
      }
      uint8_t* p = &bgra[(static_cast<size_t>(y) * width + x) * 4];
      p[0] = c.b;
      p[1] = c.g;
      p[2] = c.r;
      p[3] = 0;
    }
  }
  return bgra;
}

inline Color PixelOf(const std::vector<uint8_t>& bgra, int width, int x, int y) {
  const uint8_t* p = &bgra[(static_cast<size_t>(y) * width + x) * 4];
  return {p[2], p[1], p[0]};
}

// A bitmap compatible with the screen with the picture drawn into it, not
// selected into any context; null on failure.
inline HBITMAP DrawnBitmap(const std::vector<uint8_t>& bgra, int width, int height) {
  HDC screen = GetDC(nullptr);
  HBITMAP bitmap = CreateCompatibleBitmap(screen, width, height);
  ReleaseDC(nullptr, screen);
  if (!bitmap) return nullptr;
  HDC memory = CreateCompatibleDC(nullptr);
  HGDIOBJ previous = SelectObject(memory, bitmap);
  bool stored = win32::StoreBgra(win32::SelectedSurface(memory), 0, 0, width, height, bgra.data(),
                                 static_cast<size_t>(width) * 4);
  SelectObject(memory, previous);
  DeleteDC(memory);
  if (!stored) {
    DeleteObject(bitmap);
    return nullptr;
  }
  return bitmap;
}

// The table entry at the least squared distance, the lowest of equals.
inline int NearestIndex(const std::vector<Color>& table, Color c) {
  int best = 0;
  int bestDistance = 1 << 30;
  for (size_t i = 0; i < table.size(); ++i) {
    int dr = table[i].r - c.r;
    int dg = table[i].g - c.g;
    int db = table[i].b - c.b;
    int d = dr * dr + dg * dg + db * db;
    if (d < bestDistance) {
      bestDistance = d;
      best = static_cast<int>(i);
    }
  }
  return best;
}

inline std::vector<Color> HalftoneTable() {
  std::vector<Color> table;
  for (const PALETTEENTRY& e : win32::HalftonePalette()) table.push_back({e.peRed, e.peGreen, e.peBlue});
  return table;
}

// What a pixel of this colour holds on the display at its depth: 16 bits
// keep 5-6-5 bits, widened again by repeating the high bits; 8 bits keep the
// nearest halftone colour.
inline Color DeviceColor(Color c) {
  switch (win32::DisplayDepth()) {
    case 16: {
      int r = c.r >> 3, g = c.g >> 2, b = c.b >> 3;
      return {static_cast<uint8_t>(r << 3 | r >> 2), static_cast<uint8_t>(g << 2 | g >> 4),
              static_cast<uint8_t>(b << 3 | b >> 2)};
    }
    case 8: {
      static const std::vector<Color> halftone = HalftoneTable();
      return halftone[NearestIndex(halftone, c)];
    }
    default:
      return c;
  }
}

inline const std::vector<Color>& VgaTable() {
  static const std::vector<Color> table = {
      {0, 0, 0},     {128, 0, 0},     {0, 128, 0},     {128, 128, 0},   {0, 0, 128}, {128, 0, 128},
      {0, 128, 128}, {192, 192, 192}, {128, 128, 128}, {255, 0, 0},     {0, 255, 0}, {255, 255, 0},
      {0, 0, 255},   {255, 0, 255},   {0, 255, 255},   {255, 255, 255},
  };
  return table;
}

inline const std::vector<Color>& MonochromeTable() {
  static const std::vector<Color> table = {{0, 0, 0}, {255, 255, 255}};
  return table;
}

// Row stride of a DIB: padded to 4 bytes.
inline size_t DibStride(int width, int bitCount) { return (static_cast<size_t>(width) * bitCount + 31) / 32 * 4; }

// Pixel x of a DIB row at 1, 4 or 8 bits: its index.
inline int IndexAt(const uint8_t* row, int bitCount, int x) {
  switch (bitCount) {
    case 1:
      return (row[x >> 3] >> (7 - (x & 7))) & 1;
    case 4:
      return (x & 1) ? row[x >> 1] & 0x0F : row[x >> 1] >> 4;
    default:
      return row[x];
  }
}

}  // namespace velquin_test
