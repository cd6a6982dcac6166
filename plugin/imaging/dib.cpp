/*
 * Works out where the parts of a packed DIB lie and how large they are, reading only its header.
 * The measuring calls branch on the stored header size, so they take both header forms and trust
 * the address they are given. DibSizesOf does the full sum for the 40-byte form, and CheckedSizes
 * compares that sum with the real size of the memory block.
 */
#include "plugin/imaging/dib.h"

#include "platform/win32/dib_stride.h"
#include "plugin/imaging/dib_impl.h"

using namespace dib_detail;

namespace {

BITMAPCOREHEADER CoreHeader(const void* header) {
  BITMAPCOREHEADER h;
  std::memcpy(&h, header, sizeof h);
  return h;
}

DWORD ColorsForBitCount(WORD bitCount) {
  switch (bitCount) {
    case 1:
      return 2;
    case 4:
      return 16;
    case 8:
      return 256;
    default:
      return 0;
  }
}

bool IsCore(const void* header) { return HeaderSize(header) == sizeof(BITMAPCOREHEADER); }

}  // namespace

DWORD DibColorCount(const void* header) {
  // The core header has no colours-used field, so its depth alone decides the count.
  if (IsCore(header)) return ColorsForBitCount(CoreHeader(header).bcBitCount);
  BITMAPINFOHEADER h = InfoHeader(header);
  return h.biClrUsed != 0 ? h.biClrUsed : ColorsForBitCount(h.biBitCount);
}

DWORD DibPaletteBytes(const void* header) {
  return DibColorCount(header) * (IsCore(header) ? sizeof(RGBTRIPLE) : sizeof(RGBQUAD));
}

// An 8-bit info DIB with biClrUsed 0 has its pixels at 40 + 256 × 4 = 1064.
BYTE* DibBits(void* header) { return static_cast<BYTE*>(header) + HeaderSize(header) + DibPaletteBytes(header); }

const BYTE* DibBits(const void* header) {
  return static_cast<const BYTE*>(header) + HeaderSize(header) + DibPaletteBytes(header);
}

LONG DibWidth(const void* header) { return IsCore(header) ? CoreHeader(header).bcWidth : InfoHeader(header).biWidth; }

LONG DibHeight(const void* header) {
  return IsCore(header) ? CoreHeader(header).bcHeight : InfoHeader(header).biHeight;
}

int FreeDib(DibHandle dib) {
  ::GlobalFree(dib);
  return 0;
}

std::optional<DibSizes> DibSizesOf(const BITMAPINFOHEADER& h) {
  // The casts to unsigned below rely on neither dimension being negative.
  if (h.biWidth < 0 || h.biHeight < 0) return std::nullopt;
  // Every product in 64 bits: none of the 32-bit factors can overflow them.
  const uint64_t stride = win32::DibRowStride(h.biWidth, h.biBitCount);
  // RLE rows vary in length, so their size cannot be computed and the stored one is taken, even
  // when it is 0.
  const uint64_t image = h.biCompression == BI_RLE8 || h.biCompression == BI_RLE4
                             ? h.biSizeImage
                             : stride * static_cast<uint64_t>(h.biHeight);
  const uint64_t palette =
      static_cast<uint64_t>(h.biClrUsed != 0 ? h.biClrUsed : ColorsForBitCount(h.biBitCount)) * sizeof(RGBQUAD);
  // For 10 × 10 pixels at 24 bits: stride 32, image 320, palette 0, dib 360, offBits 54, file 374.
  const uint64_t dib = h.biSize + palette + image;
  const uint64_t offBits = kBitmapFileHeaderBytes + h.biSize + palette;
  const uint64_t file = offBits + image;
  if (file > UINT32_MAX) return std::nullopt;  // every other size is smaller
  DibSizes s;
  s.stride = static_cast<uint32_t>(stride);
  s.imageBytes = static_cast<uint32_t>(image);
  s.paletteBytes = static_cast<uint32_t>(palette);
  s.dibBytes = static_cast<uint32_t>(dib);
  s.offBits = static_cast<uint32_t>(offBits);
  s.fileBytes = static_cast<uint32_t>(file);
  return s;
}

namespace dib_detail {

std::optional<DibSizes> CheckedSizes(HGLOBAL dib, const BYTE* data, bool withPixels) {
  const size_t blockBytes = ::GlobalSize(dib);
  // The block's size is tested before the header is read.
  if (!data || blockBytes < sizeof(BITMAPINFOHEADER) || HeaderSize(data) != sizeof(BITMAPINFOHEADER))
    return std::nullopt;
  std::optional<DibSizes> sizes = DibSizesOf(InfoHeader(data));
  if (!sizes) return std::nullopt;
  size_t needed = withPixels ? sizes->dibBytes : sizeof(BITMAPINFOHEADER) + sizes->paletteBytes;
  if (needed > blockBytes) return std::nullopt;
  return sizes;
}

}  // namespace dib_detail
