#include "gdi_index_rows.h"

#include <algorithm>
#include <bit>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace win32 {

namespace {

// The bytes of blue, green and red in a pixel read as one native number;
// and of blue against green and green against red in the number xor itself
// shifted by a byte.
constexpr bool kLittleEndian = std::endian::native == std::endian::little;
constexpr uint32_t kColourBytes = kLittleEndian ? 0x00FFFFFFu : 0xFFFFFF00u;
constexpr uint32_t kChannelPairs = kLittleEndian ? 0x0000FFFFu : 0x00FFFF00u;

// Four 32-bit pixels, each read as one native number.
using Pixels = uint32_t __attribute__((vector_size(16)));

Pixels Load(const uint8_t* p) {
  Pixels v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

bool None(Pixels v) {
  uint64_t halves[2];
  std::memcpy(halves, &v, sizeof halves);
  return (halves[0] | halves[1]) == 0;
}

}  // namespace

bool KernelRuns(RowKernel kernel) {
  switch (kernel) {
    case RowKernel::kPlain:
      return true;
    case RowKernel::kPermutes: {
#if defined(__x86_64__)
      static const bool runs = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
                               __builtin_cpu_supports("avx512vbmi");
      return runs;
#else
      return false;
#endif
    }
  }
  return false;
}

RowKernel FastestKernel() { return KernelRuns(RowKernel::kPermutes) ? RowKernel::kPermutes : RowKernel::kPlain; }

TrueColourRows::TrueColourRows(const ColorMatcher& matcher, RowKernel kernel)
    : matcher_(&matcher), kernel_(KernelRuns(kernel) ? kernel : RowKernel::kPlain), greys_(matcher.GreyIndices()) {
  cache_.fill(kWhite << 8 | greys_[255]);
}

void TrueColourRows::Map(const uint8_t* src, uint8_t* out, int width) {
  if (width <= 0) return;
#if defined(__x86_64__)
  if (kernel_ == RowKernel::kPermutes) return MapPermutes(src, out, width);
#endif
  MapPlain(src, out, width);
}

void TrueColourRows::MapGreys(const uint8_t* greys, uint8_t* out, int width) {
  if (width <= 0) return;
#if defined(__x86_64__)
  if (kernel_ == RowKernel::kPermutes) return MapGreysPermutes(greys, out, width);
#endif
  MapGreysPlain(greys, out, width);
}

// A page of greys is mostly white: eight white pixels are told at once.
void TrueColourRows::MapGreysPlain(const uint8_t* greys, uint8_t* out, int w) const {
  const uint8_t* const table = greys_;
  const uint8_t white = table[255];
  int i = 0;
  for (; i + 8 <= w; i += 8) {
    uint64_t eight;
    std::memcpy(&eight, greys + i, 8);
    if (eight == ~uint64_t{0}) {
      std::memset(out + i, white, 8);
      continue;
    }
#pragma GCC unroll 8
    for (int k = 0; k < 8; ++k) out[i + k] = table[greys[i + k]];
  }
  for (; i < w; ++i) out[i] = table[greys[i]];
}

// Pages are mostly runs of one colour, so a group of the last colour is
// told at once; a group of greys is looked up pixel by pixel in the table
// of greys; other pixels one by one.
void TrueColourRows::MapPlain(const uint8_t* src, uint8_t* out, int w) {
  constexpr int kGroup = 16;  // pixels told at once: four vectors
  // Locals, so that the stores of bytes through out cannot be taken to
  // change them.
  const uint8_t* const greys = greys_;
  uint32_t last;
  std::memcpy(&last, src, 4);
  last &= kColourBytes;
  uint8_t index = Single(src);
  int i = 0;
  for (; i + kGroup <= w; i += kGroup, src += 4 * kGroup) {
    const Pixels a = Load(src);
    const Pixels b = Load(src + 16);
    const Pixels c = Load(src + 32);
    const Pixels d = Load(src + 48);
    const Pixels run = Pixels{} + last;
    if (None(((a ^ run) | (b ^ run) | (c ^ run) | (d ^ run)) & kColourBytes)) {
      std::memset(out + i, index, kGroup);
      continue;
    }
    // Grey when blue equals green and green equals red.
    if (None(((a ^ (a >> 8)) | (b ^ (b >> 8)) | (c ^ (c >> 8)) | (d ^ (d >> 8))) & kChannelPairs)) {
#pragma GCC unroll 16
      for (int k = 0; k < kGroup; ++k) out[i + k] = greys[src[4 * k + 1]];
    } else {
      for (int k = 0; k < kGroup; ++k) out[i + k] = Single(src + 4 * k);
    }
    last = d[3] & kColourBytes;
    index = out[i + kGroup - 1];
  }
  for (; i < w; ++i, src += 4) out[i] = Single(src);
}

#if defined(__x86_64__)
#define VELQUIN_PERMUTES __attribute__((target("avx512f,avx512bw,avx512vbmi")))

namespace {

// Sixteen pixels as numbers, for a shift that the compiler spells without
// the intrinsics' undefined operand.
using Words = uint32_t __attribute__((vector_size(64)));

// One bit per pixel of sixteen: set where blue, green and red are not alike.
VELQUIN_PERMUTES inline uint64_t NotGrey(__m512i v) {
  const __m512i shifted = reinterpret_cast<__m512i>(reinterpret_cast<Words>(v) >> 8);
  return _mm512_test_epi32_mask(_mm512_xor_si512(v, shifted), _mm512_set1_epi32(static_cast<int>(kChannelPairs)));
}

// One bit per pixel of sixteen: set where the colour is the run's.
VELQUIN_PERMUTES inline uint64_t OfRun(__m512i v, __m512i run) {
  return _mm512_testn_epi32_mask(_mm512_xor_si512(v, run), _mm512_set1_epi32(static_cast<int>(kColourBytes)));
}

}  // namespace

// 64 pixels a step; the row's last pixels are copied into a step of their
// own, whose other pixels are black. Each grey's index comes from the table
// of greys held in four registers: two permutes look up 128 entries each,
// the green byte's top bit picks between them. A pixel of the colour of
// the last other pixel (the run of a coloured area) takes its index at
// once; only the remaining other colours are looked up one by one.
VELQUIN_PERMUTES void TrueColourRows::MapPermutes(const uint8_t* src, uint8_t* out, int w) {
  const __m512i greys0 = _mm512_loadu_si512(greys_);
  const __m512i greys1 = _mm512_loadu_si512(greys_ + 64);
  const __m512i greys2 = _mm512_loadu_si512(greys_ + 128);
  const __m512i greys3 = _mm512_loadu_si512(greys_ + 192);
  // Byte j of a permute of two vectors of 16 pixels: the green byte of
  // pixel j mod 32. The lower half of the first two vectors' and the upper
  // half of the last two's are the 64 greens.
  alignas(64) static constexpr uint8_t kGreens[64] = {
      1,  5,  9,  13,  17,  21,  25,  29,  33,  37,  41, 45, 49, 53,  57,  61,  65,  69,  73,  77, 81, 85,
      89, 93, 97, 101, 105, 109, 113, 117, 121, 125, 1,  5,  9,  13,  17,  21,  25,  29,  33,  37, 41, 45,
      49, 53, 57, 61,  65,  69,  73,  77,  81,  85,  89, 93, 97, 101, 105, 109, 113, 117, 121, 125};
  const __m512i greens = _mm512_load_si512(kGreens);
  // The last colour other than a grey and its index; white's at the start,
  // which no such pixel has.
  uint32_t runColour = kWhite;
  uint8_t runIndex = greys_[255];
  __m512i run = _mm512_set1_epi32(static_cast<int>(runColour));
  alignas(64) uint8_t lastPixels[256];
  alignas(64) uint8_t lastIndices[64];
  for (int x = 0; x < w; x += 64) {
    const uint8_t* p = src + 4 * static_cast<size_t>(x);
    uint8_t* o = out + x;
    const int n = std::min(64, w - x);
    if (n < 64) {
      std::memset(lastPixels, 0, sizeof lastPixels);
      std::memcpy(lastPixels, p, 4 * static_cast<size_t>(n));
      p = lastPixels;
      o = lastIndices;
    }
    const __m512i a = _mm512_loadu_si512(p);
    const __m512i b = _mm512_loadu_si512(p + 64);
    const __m512i c = _mm512_loadu_si512(p + 128);
    const __m512i d = _mm512_loadu_si512(p + 192);
    const __m512i green = _mm512_mask_blend_epi8(0xFFFFFFFF00000000u, _mm512_permutex2var_epi8(a, greens, b),
                                                 _mm512_permutex2var_epi8(c, greens, d));
    __m512i indices =
        _mm512_mask_blend_epi8(_mm512_movepi8_mask(green), _mm512_permutex2var_epi8(greys0, green, greys1),
                               _mm512_permutex2var_epi8(greys2, green, greys3));
    const uint64_t others = NotGrey(a) | NotGrey(b) << 16 | NotGrey(c) << 32 | NotGrey(d) << 48;
    if (others != 0) {
      const uint64_t inRun = OfRun(a, run) | OfRun(b, run) << 16 | OfRun(c, run) << 32 | OfRun(d, run) << 48;
      indices = _mm512_mask_blend_epi8(others & inRun, indices, _mm512_set1_epi8(static_cast<char>(runIndex)));
      _mm512_storeu_si512(o, indices);
      uint64_t rest = others & ~inRun;
      if (rest != 0) {
        do {
          const int k = std::countr_zero(rest);
          const uint32_t colour = ColourAt(p + 4 * k);
          if (colour != runColour) {
            runColour = colour;
            runIndex = Cached(colour);
          }
          o[k] = runIndex;
          rest &= rest - 1;
        } while (rest != 0);
        run = _mm512_set1_epi32(static_cast<int>(runColour));
      }
    } else {
      _mm512_storeu_si512(o, indices);
    }
    if (n < 64) std::memcpy(out + x, lastIndices, static_cast<size_t>(n));
  }
}
// 64 greys a step, looked up in the table held in four registers as in
// MapPermutes; the row's last greys in a step of their own.
VELQUIN_PERMUTES void TrueColourRows::MapGreysPermutes(const uint8_t* greys, uint8_t* out, int w) const {
  const __m512i greys0 = _mm512_loadu_si512(greys_);
  const __m512i greys1 = _mm512_loadu_si512(greys_ + 64);
  const __m512i greys2 = _mm512_loadu_si512(greys_ + 128);
  const __m512i greys3 = _mm512_loadu_si512(greys_ + 192);
  int x = 0;
  for (; x + 64 <= w; x += 64) {
    const __m512i g = _mm512_loadu_si512(greys + x);
    _mm512_storeu_si512(out + x,
                        _mm512_mask_blend_epi8(_mm512_movepi8_mask(g), _mm512_permutex2var_epi8(greys0, g, greys1),
                                               _mm512_permutex2var_epi8(greys2, g, greys3)));
  }
  if (x == w) return;
  const __mmask64 rest = ~uint64_t{0} >> (64 - (w - x));
  const __m512i g = _mm512_maskz_loadu_epi8(rest, greys + x);
  _mm512_mask_storeu_epi8(out + x, rest,
                          _mm512_mask_blend_epi8(_mm512_movepi8_mask(g), _mm512_permutex2var_epi8(greys0, g, greys1),
                                                 _mm512_permutex2var_epi8(greys2, g, greys3)));
}
#undef VELQUIN_PERMUTES
#endif

}  // namespace win32
