#include "pack_bgr.h"

#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace win32 {

namespace {

void WidenPlain(const uint8_t* greys, uint8_t* out, int w) {
  for (int i = 0; i < w; ++i, out += 3) out[0] = out[1] = out[2] = greys[i];
}

void PackPlain(const uint8_t* src, uint8_t* out, int w) {
  int i = 0;
  for (; i + 1 < w; ++i, src += 4, out += 3) std::memcpy(out, src, 4);
  if (i < w) std::memcpy(out, src, 3);
}

#if defined(__x86_64__)
// Each way stores a whole vector of which the last bytes are the next
// step's, so it runs only while enough pixels remain for those bytes to be
// the row's; a narrower way ends the row.

// 16 bytes stored, 12 of them pixels: while 6 pixels remain.
__attribute__((target("ssse3"))) void PackShuffle16(const uint8_t* src, uint8_t* out, int w) {
  const __m128i order = _mm_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
  int i = 0;
  for (; i + 6 <= w; i += 4, src += 16, out += 12)
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out),
                     _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(src)), order));
  PackPlain(src, out, w - i);
}

// Each 16-byte lane packed to its first 12 bytes, then the lanes' three
// packed words brought together: 32 bytes stored, 24 of them pixels, while
// 11 pixels remain.
__attribute__((target("avx2"))) void PackShuffle32(const uint8_t* src, uint8_t* out, int w) {
  const __m256i order = _mm256_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1,  //
                                         0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
  const __m256i words = _mm256_setr_epi32(0, 1, 2, 4, 5, 6, 3, 7);
  int i = 0;
  for (; i + 11 <= w; i += 8, src += 32, out += 24) {
    const __m256i packed = _mm256_shuffle_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(src)), order);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), _mm256_permutevar8x32_epi32(packed, words));
  }
  PackShuffle16(src, out, w - i);
}

// Byte k of the 48 taken from byte 4 × (k / 3) + k % 3 of the 64 (the
// other 16 zeroed, which also spares the permute an undefined source): 64
// bytes stored, 48 of them pixels, while 22 pixels remain.
constexpr __mmask64 kPixelBytes = (__mmask64{1} << 48) - 1;

__attribute__((target("avx512f,avx512bw,avx512vbmi"))) void PackPermute64(const uint8_t* src, uint8_t* out, int w) {
  alignas(64) uint8_t from[64];
  for (int k = 0; k < 64; ++k) from[k] = static_cast<uint8_t>(k < 48 ? 4 * (k / 3) + k % 3 : 0);
  const __m512i order = _mm512_load_si512(from);
  int i = 0;
  for (; i + 22 <= w; i += 16, src += 64, out += 48)
    _mm512_storeu_si512(out, _mm512_maskz_permutexvar_epi8(kPixelBytes, order, _mm512_loadu_si512(src)));
  PackShuffle32(src, out, w - i);
}

// 64 greys make 192 bytes: byte k of the j-th 64 is grey (64 j + k) / 3.
// The permutes are masked with every byte kept, which spares them the
// undefined source of the unmasked form.
__attribute__((target("avx512f,avx512bw,avx512vbmi"))) void WidenPermute64(const uint8_t* greys, uint8_t* out, int w) {
  alignas(64) uint8_t from[3][64];
  for (int j = 0; j < 3; ++j)
    for (int k = 0; k < 64; ++k) from[j][k] = static_cast<uint8_t>((64 * j + k) / 3);
  constexpr __mmask64 kEveryByte = ~__mmask64{0};
  const __m512i first = _mm512_load_si512(from[0]);
  const __m512i second = _mm512_load_si512(from[1]);
  const __m512i third = _mm512_load_si512(from[2]);
  int i = 0;
  for (; i + 64 <= w; i += 64, out += 192) {
    const __m512i g = _mm512_loadu_si512(greys + i);
    _mm512_storeu_si512(out, _mm512_maskz_permutexvar_epi8(kEveryByte, first, g));
    _mm512_storeu_si512(out + 64, _mm512_maskz_permutexvar_epi8(kEveryByte, second, g));
    _mm512_storeu_si512(out + 128, _mm512_maskz_permutexvar_epi8(kEveryByte, third, g));
  }
  WidenPlain(greys + i, out, w - i);
}
#endif

}  // namespace

void WidenGreys(const uint8_t* greys, uint8_t* out, int width, PackWay way) {
#if defined(__x86_64__)
  if (way == PackWay::Permute64) return WidenPermute64(greys, out, width);
#endif
  (void)way;
  WidenPlain(greys, out, width);
}

void WidenGreys(const uint8_t* greys, uint8_t* out, int width) { WidenGreys(greys, out, width, WidestPackWay()); }

bool CanPack(PackWay way) {
#if defined(__x86_64__)
  static const bool ssse3 = __builtin_cpu_supports("ssse3");
  static const bool avx2 = __builtin_cpu_supports("avx2");
  static const bool vbmi =
      __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vbmi");
  switch (way) {
    case PackWay::Plain:
      return true;
    case PackWay::Shuffle16:
      return ssse3;
    case PackWay::Shuffle32:
      return ssse3 && avx2;
    case PackWay::Permute64:
      return ssse3 && avx2 && vbmi;
  }
  return false;
#else
  return way == PackWay::Plain;
#endif
}

PackWay WidestPackWay() {
  static const PackWay widest = CanPack(PackWay::Permute64)   ? PackWay::Permute64
                                : CanPack(PackWay::Shuffle32) ? PackWay::Shuffle32
                                : CanPack(PackWay::Shuffle16) ? PackWay::Shuffle16
                                                              : PackWay::Plain;
  return widest;
}

void PackBgr(const uint8_t* src, uint8_t* out, int width, PackWay way) {
#if defined(__x86_64__)
  switch (way) {
    case PackWay::Permute64:
      return PackPermute64(src, out, width);
    case PackWay::Shuffle32:
      return PackShuffle32(src, out, width);
    case PackWay::Shuffle16:
      return PackShuffle16(src, out, width);
    case PackWay::Plain:
      break;
  }
#endif
  (void)way;
  PackPlain(src, out, width);
}

void PackBgr(const uint8_t* src, uint8_t* out, int width) { PackBgr(src, out, width, WidestPackWay()); }

}  // namespace win32
