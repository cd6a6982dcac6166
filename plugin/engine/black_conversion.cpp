#include "plugin/engine/black_conversion.h"

#include <cstring>
#include <optional>

namespace {

constexpr WORD kBitCount = 24;
constexpr BYTE kWhite = 255;

}  // namespace

bool BlackConversion(DibHandle dib) {
  BYTE* block = static_cast<BYTE*>(::GlobalLock(dib));
  if (!block) return false;
  bool converted = false;
  BITMAPINFOHEADER header{};
  if (::GlobalSize(dib) >= sizeof header) std::memcpy(&header, block, sizeof header);
  const std::optional<DibSizes> sizes = DibSizesOf(header);
  if (header.biSize == sizeof header && header.biBitCount == kBitCount && header.biCompression == BI_RGB && sizes &&
      sizes->dibBytes <= ::GlobalSize(dib)) {
    const size_t rowBytes = static_cast<size_t>(DibWidth(block)) * 3;
    BYTE* row = DibBits(block);
    for (LONG y = 0; y < DibHeight(block); ++y, row += sizes->stride) {
      for (BYTE *p = row, *end = row + rowBytes; p != end; p += 3) {
        // One test per pixel: all three bytes are 255 only when their
        // bitwise and is.
        if ((p[0] & p[1] & p[2]) != kWhite) p[0] = p[1] = p[2] = 0;
      }
    }
    converted = true;
  }
  ::GlobalUnlock(dib);
  return converted;
}
