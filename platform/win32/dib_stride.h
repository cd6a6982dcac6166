// The bytes of one pixel row of a bitmap, device-independent or not: the
// row's bits padded to a multiple of 32. In 64 bits, so that no product of
// 32-bit widths and bit counts overflows; callers check the sizes they make
// from it.
#pragma once

#include <cstdint>

namespace win32 {

constexpr uint64_t DibRowStride(uint64_t width, uint64_t bitCount) { return (width * bitCount + 31) / 32 * 4; }

}  // namespace win32
