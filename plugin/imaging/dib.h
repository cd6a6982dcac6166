// The packed DIB: one movable global memory block holding, with no gaps, a
// header (the 40-byte BITMAPINFOHEADER, the only form this system makes or
// writes, or the 12-byte BITMAPCOREHEADER, which only the measuring calls
// accept), the colour table (4-byte RGBQUADs, 3-byte RGBTRIPLEs for the core
// form) and the pixel rows, bottom row first, each padded to 4 bytes,
// 24-bit pixels blue-green-red, 1-bit rows leftmost pixel in the top bit.
//
// A DibHandle returned by an operation belongs to the caller, who frees it
// with FreeDib; operations that take one never free it. Palettes and
// device-dependent bitmaps returned belong to the caller (DeleteObject).
#pragma once

#include <cstdint>
#include <optional>

#include "platform/win32/gdi.h"
#include "platform/win32/memory.h"

typedef HGLOBAL DibHandle;

// Measuring: each takes the address of a locked header, allocates nothing
// and never raises.

// Colour table entries: biClrUsed when not 0 (info form); otherwise, and
// always for the core form, 2 for 1 bit, 16 for 4, 256 for 8, else 0.
DWORD DibColorCount(const void* header);
// Colour count times 4 (info form) or 3 (core form).
DWORD DibPaletteBytes(const void* header);
// The first pixel row: header + header size + colour table bytes.
BYTE* DibBits(void* header);
const BYTE* DibBits(const void* header);
LONG DibWidth(const void* header);
LONG DibHeight(const void* header);

// Frees the DIB's block. Returns 0. Never raises.
int FreeDib(DibHandle dib);

// The sizes of a 40-byte-header DIB and of its bitmap file, from one place
// so that the stride, the image size and the file header agree.
struct DibSizes {
  uint32_t stride = 0;        // ((width * bitCount + 31) / 32) * 4
  uint32_t imageBytes = 0;    // RLE: the stored biSizeImage; else stride * height
  uint32_t paletteBytes = 0;  // DibPaletteBytes
  uint32_t dibBytes = 0;      // biSize + paletteBytes + imageBytes: the packed DIB
  uint32_t offBits = 0;       // bfOffBits: 14 + biSize + paletteBytes
  uint32_t fileBytes = 0;     // bfSize: offBits + imageBytes
};

// The bitmap file header's size.
constexpr uint32_t kBitmapFileHeaderBytes = 14;

// Empty when the width or height is negative or a size leaves 32 bits.
// Never raises.
std::optional<DibSizes> DibSizesOf(const BITMAPINFOHEADER& header);
