#include "plugin/engine/black_conversion.h"

#include <cstddef>
#include <cstring>
#include <optional>

namespace {

constexpr WORD kBitCount = 24;
constexpr BYTE kWhite = 255;
constexpr std::ptrdiff_t kGroupBytes = 12;  // four pixels
constexpr BYTE kWhiteGroup[kGroupBytes] = {kWhite, kWhite, kWhite, kWhite, kWhite, kWhite,
                                           kWhite, kWhite, kWhite, kWhite, kWhite, kWhite};

// Every pixel but pure white becomes black. One test per pixel, and no
// branch: all three bytes are 255 only when their bitwise and is, and then
// the mask keeps them.
void Blacken(BYTE* p) {
  const BYTE keep = (p[0] & p[1] & p[2]) == kWhite ? kWhite : 0;
  p[0] &= keep;
  p[1] &= keep;
  p[2] &= keep;
}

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
      BYTE* p = row;
      BYTE* const end = row + rowBytes;
      // Most of a page is white: four white pixels (twelve bytes of 255)
      // are passed over at once.
      for (; end - p >= kGroupBytes; p += kGroupBytes) {
        if (std::memcmp(p, kWhiteGroup, kGroupBytes) == 0) continue;
        for (BYTE* q = p; q != p + kGroupBytes; q += 3) Blacken(q);
      }
      for (; p != end; p += 3) Blacken(p);
    }
    converted = true;
  }
  ::GlobalUnlock(dib);
  return converted;
}
