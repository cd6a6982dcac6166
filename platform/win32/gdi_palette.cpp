// Logical palettes, their selection and realization, and the system palette
// of the virtual display.
#include <algorithm>

#include "gdi_impl.h"

using namespace win32;

namespace {

// The twenty static colours that Windows reserves in every system palette:
// ten at the start, ten at the end.
constexpr PALETTEENTRY kStaticLow[10] = {
    {0, 0, 0, 0},     {128, 0, 0, 0},   {0, 128, 0, 0},     {128, 128, 0, 0},   {0, 0, 128, 0},
    {128, 0, 128, 0}, {0, 128, 128, 0}, {192, 192, 192, 0}, {192, 220, 192, 0}, {166, 202, 240, 0},
};
constexpr PALETTEENTRY kStaticHigh[10] = {
    {255, 251, 240, 0}, {160, 160, 164, 0}, {128, 128, 128, 0}, {255, 0, 0, 0},   {0, 255, 0, 0},
    {255, 255, 0, 0},   {0, 0, 255, 0},     {255, 0, 255, 0},   {0, 255, 255, 0}, {255, 255, 255, 0},
};

}  // namespace

namespace win32 {

// Slots 0 to 9 and 246 to 255 hold the static colours, 10 to 225 a cube of six levels per channel,
// and 226 to 245 a ramp of greys. Built once, on the first call.
const std::array<PALETTEENTRY, 256>& HalftonePalette() {
  static const std::array<PALETTEENTRY, 256> table = [] {
    std::array<PALETTEENTRY, 256> t{};
    for (int i = 0; i < 10; ++i) t[i] = kStaticLow[i];
    for (int i = 0; i < 10; ++i) t[246 + i] = kStaticHigh[i];
    // Blue varies fastest. Red 1, green 2, blue 3 lands in slot 10 + 36 + 12 + 3 = 61 as (51, 102,
    // 153).
    for (int r = 0; r < 6; ++r)
      for (int g = 0; g < 6; ++g)
        for (int b = 0; b < 6; ++b)
          t[10 + 36 * r + 6 * g + b] = {static_cast<BYTE>(51 * r), static_cast<BYTE>(51 * g), static_cast<BYTE>(51 * b),
                                        0};
    // The ramp runs from 12 (255 / 21) to 242 (5100 / 21), leaving out black and white, which the
    // static colours already hold.
    for (int i = 0; i < 20; ++i) {
      BYTE v = static_cast<BYTE>(255 * (i + 1) / 21);
      t[226 + i] = {v, v, v, 0};
    }
    return t;
  }();
  return table;
}

Palette* StockDefaultPalette() {
  static Palette* stock = [] {
    auto p = std::make_unique<Palette>();
    p->stock = true;
    p->entries.assign(std::begin(kStaticLow), std::end(kStaticLow));
    p->entries.insert(p->entries.end(), std::begin(kStaticHigh), std::end(kStaticHigh));
    Palette* raw = p.get();
    // Registered like any other palette, so LookupPalette accepts its handle when SelectPalette is
    // asked to put it back.
    State().objects.emplace(raw, std::move(p));
    return raw;
  }();
  return stock;
}

}  // namespace win32

HPALETTE CreatePalette(const LOGPALETTE* palette) {
  if (!palette || palette->palVersion != 0x300) return nullptr;
  auto p = std::make_unique<Palette>();
  // The entries are copied, so the caller's LOGPALETTE need not outlive the call.
  p->entries.assign(palette->palPalEntry, palette->palPalEntry + palette->palNumEntries);
  Palette* raw = p.get();
  State().objects.emplace(raw, std::move(p));
  return AsHandle(raw);
}

HPALETTE SelectPalette(HDC dc, HPALETTE palette, BOOL) {
  DeviceContext* d = LookupDC(dc);
  Palette* p = LookupPalette(palette);
  if (!d || !p) return nullptr;
  // Relies on the context already holding a palette. Selecting the same one again lowers and
  // raises its count, leaving it unchanged.
  Palette* previous = d->palette;
  previous->selections--;
  p->selections++;
  d->palette = p;
  return AsHandle(previous);
}

UINT RealizePalette(HDC dc) {
  DeviceContext* d = LookupDC(dc);
  if (!d) return static_cast<UINT>(-1);
  // Nothing is remapped: the answer is simply the size of the selected palette.
  return static_cast<UINT>(d->palette->entries.size());
}

UINT GetSystemPaletteEntries(HDC dc, UINT start, UINT count, PALETTEENTRY* entries) {
  if (!LookupDC(dc)) return 0;
  // Only a palette device has a system palette; others report none.
  if (DisplayDepth() > 8) return 0;
  // A null buffer asks for the table's size, whatever start and count say.
  if (!entries) return 256;
  const auto& table = HalftonePalette();
  if (start >= table.size()) return 0;
  // With start below 256 the subtraction cannot wrap: start 250 and count 20 copy 6 entries.
  UINT n = std::min<UINT>(count, static_cast<UINT>(table.size()) - start);
  std::copy_n(table.begin() + start, n, entries);
  return n;
}
