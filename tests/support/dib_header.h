// DIB headers made field by field for the GDI and DIB tests: the 40-byte
// form with the fields the tests set (the rest 0), and the bytes a header
// puts at the start of a DIB block.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/win32/gdi.h"

namespace velquin_test {

// A 40-byte header of one plane; never raises.
inline BITMAPINFOHEADER DibHeader(int width, int height, int bitCount, DWORD compression = BI_RGB, DWORD sizeImage = 0,
                                  DWORD clrUsed = 0) {
  BITMAPINFOHEADER h{};
  h.biSize = sizeof h;
  h.biWidth = width;
  h.biHeight = height;
  h.biPlanes = 1;
  h.biBitCount = static_cast<WORD>(bitCount);
  h.biCompression = compression;
  h.biSizeImage = sizeImage;
  h.biClrUsed = clrUsed;
  return h;
}

// The bytes of a header of either form, as they begin a DIB block.
template <typename Header>
std::vector<uint8_t> HeaderBytes(const Header& header) {
  std::vector<uint8_t> bytes(sizeof header);
  std::memcpy(bytes.data(), &header, sizeof header);
  return bytes;
}

}  // namespace velquin_test
