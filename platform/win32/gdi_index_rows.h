// Rows of 32-bit device pixels (blue, green, red and an unused byte) mapped
// to the indices of a colour table, for the indexed fetches of GetDIBits.
// Every pixel gets the matcher's answer (color_match_impl.h); the ways of
// getting it differ only in speed. A page of text is mostly white and
// anti-aliased greys (blue, green and red alike), which a table of the 256
// greys answers; other colours go through a small cache of recent answers
// before the matcher's grid.
#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

#include "platform/win32/color_match_impl.h"

namespace win32 {

// The ways of mapping a row, each giving the same indices:
// - kPlain: sixteen pixels at a time told apart as a run of the last
//   colour, greys looked up one by one, or other colours;
// - kPermutes: 64 pixels at a time with 64-byte vectors (AVX-512 with byte
//   permutes): every grey looked up in the vector's registers, a run of
//   the last colour told at once, only other colours looked up one by one.
enum class RowKernel { kPlain, kPermutes };

// Whether this processor runs the kernel (kPlain always).
bool KernelRuns(RowKernel kernel);

// The fastest kernel this processor runs.
RowKernel FastestKernel();

class TrueColourRows {
 public:
  // A kernel that this processor does not run gives way to kPlain. Never
  // raises.
  explicit TrueColourRows(const ColorMatcher& matcher, RowKernel kernel = FastestKernel());

  // The index of each of the `width` pixels at src into out. Never raises.
  void Map(const uint8_t* src, uint8_t* out, int width);
  // The same for pixels held as greys, one byte each (bitmap_pixels.h).
  // Never raises.
  void MapGreys(const uint8_t* greys, uint8_t* out, int width);

 private:
  static constexpr uint32_t kWhite = 0x00FFFFFFu;  // as ColourAt gives it
  static constexpr int kCacheBits = 12;

  void MapPlain(const uint8_t* src, uint8_t* out, int width);
  void MapPermutes(const uint8_t* src, uint8_t* out, int width);
  void MapGreysPlain(const uint8_t* greys, uint8_t* out, int width) const;
  void MapGreysPermutes(const uint8_t* greys, uint8_t* out, int width) const;

  // A pixel's colour as one number, blue in its low byte, then green and
  // red; the unused byte is dropped.
  static uint32_t ColourAt(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap32(v);
    return v & kWhite;
  }

  // The answer for the 32-bit pixel at p.
  uint8_t Single(const uint8_t* p) {
    const uint32_t colour = ColourAt(p);
    if (((colour ^ colour >> 8) & 0xFFFFu) == 0) return greys_[colour & 0xFF];
    return Cached(colour);
  }

  // The answer for a colour from the cache. Each slot holds a colour (its
  // three bytes) and its answer; every slot starts as white's.
  uint8_t Cached(uint32_t colour) {
    uint32_t& slot = cache_[(colour * 0x9E3779B1u) >> (32 - kCacheBits)];
    if (slot >> 8 != colour)
      slot = colour << 8 | matcher_->Index(static_cast<uint8_t>(colour >> 16), static_cast<uint8_t>(colour >> 8),
                                           static_cast<uint8_t>(colour));
    return static_cast<uint8_t>(slot);
  }

  const ColorMatcher* matcher_;
  RowKernel kernel_;
  const uint8_t* greys_;
  std::array<uint32_t, size_t{1} << kCacheBits> cache_;
};

}  // namespace win32
