// 32-bit device pixels (blue, green, red, a fourth byte), or the greys that
// stand for them, packed into the pixels of a 24-bit DIB row (blue, green,
// red). A 24-bit fetch packs every
// pixel of every page, so the packing takes the processor's widest byte
// shuffles where it has them, checked once at run time; every way gives
// the same bytes.
#pragma once

#include <cstdint>

namespace win32 {

enum class PackWay {
  Plain,      // four bytes copied per pixel, the fourth overwritten by the next
  Shuffle16,  // 4 pixels per 16-byte shuffle (SSSE3)
  Shuffle32,  // 8 pixels per 32-byte shuffle and lane permute (AVX2)
  Permute64,  // 16 pixels per 64-byte byte permute (AVX-512 VBMI)
};

// Whether the processor runs the way (Plain always). Never raises.
bool CanPack(PackWay way);

// The widest way the processor runs. Never raises.
PackWay WidestPackWay();

// Packs `width` pixels at src into 3 × width bytes at out, writing no byte
// past them, the way given (one that CanPack allows). Never raises.
void PackBgr(const uint8_t* src, uint8_t* out, int width, PackWay way);

// The same, the widest way.
void PackBgr(const uint8_t* src, uint8_t* out, int width);

// Widens `width` greys (bitmap_pixels.h) into 3 × width bytes at out, each
// grey its pixel's blue, green and red, writing no byte past them: 64
// greys a step where the processor has byte permutes (Permute64), else
// one by one. Never raises.
void WidenGreys(const uint8_t* greys, uint8_t* out, int width, PackWay way);
void WidenGreys(const uint8_t* greys, uint8_t* out, int width);

}  // namespace win32
