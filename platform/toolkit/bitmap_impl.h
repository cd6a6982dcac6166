// The Windows bitmap file layout as the toolkit's loader and writer share
// it. Private to platform/toolkit.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/toolkit/bitmap.h"

namespace toolkit {

// Largest width and height the reader and the writer take. A page side of
// 200 inches (the largest a PDF page may be) at 600 dpi is 120,000 pixels;
// twice that leaves room and keeps every size product of a picture far
// inside 64 bits.
constexpr uint32_t kMaxDimension = 1u << 18;

// BITMAPFILEHEADER: bfType "BM", bfSize, bfReserved1, bfReserved2, bfOffBits.
constexpr uint32_t kFileHeaderBytes = 14;
// BITMAPINFOHEADER, the only header form the writer produces.
constexpr uint32_t kInfoHeaderBytes = 40;
// RGBQUAD: blue, green, red, reserved.
constexpr uint32_t kColorEntryBytes = 4;
constexpr uint16_t kBitmapSignature = 0x4D42;  // "BM" read as a little-endian 16-bit number
constexpr uint32_t kCompressionNone = 0;       // BI_RGB

// Where everything of an uncompressed bitmap lies, in 64 bits so that no
// header value can wrap it. "Each scan line is zero-padded to the nearest
// 4-byte boundary": stride = ((width * bits + 31) / 32) * 4.
struct FileLayout {
  uint64_t stride = 0;       // bytes per pixel row, padding included
  uint64_t imageBytes = 0;   // stride * height
  uint64_t tableBytes = 0;   // colour table
  uint64_t pixelOffset = 0;  // bfOffBits when nothing lies between table and pixels
  uint64_t fileBytes = 0;    // bfSize
};

// headerBytes: the info header's own size. width, height > 0.
FileLayout LayoutOf(uint32_t width, uint32_t height, uint32_t bitsPerPixel, uint32_t colorCount,
                    uint32_t headerBytes = kInfoHeaderBytes);

// The colour count a depth implies when the header gives none: 2, 16, 256,
// or 0 for 24 bits (no table).
uint32_t DefaultColorCount(uint32_t bitsPerPixel);

}  // namespace toolkit
