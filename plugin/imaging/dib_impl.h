// Helpers of the DIB utilities, private to plugin/imaging.
#pragma once

#include <cstring>
#include <optional>

#include "plugin/imaging/dib.h"

namespace dib_detail {

// Holds a global memory block locked for the life of the object.
class BlockLock {
 public:
  explicit BlockLock(HGLOBAL block) : block_(block), data_(static_cast<BYTE*>(::GlobalLock(block))) {}
  ~BlockLock() {
    if (data_) ::GlobalUnlock(block_);
  }
  BlockLock(const BlockLock&) = delete;
  BlockLock& operator=(const BlockLock&) = delete;
  BYTE* Data() const { return data_; }

 private:
  HGLOBAL block_;
  BYTE* data_;
};

// The header's first field, its own size: 40 or 12 for the two forms.
inline DWORD HeaderSize(const void* header) {
  DWORD size;
  std::memcpy(&size, header, sizeof size);
  return size;
}

inline BITMAPINFOHEADER InfoHeader(const void* header) {
  BITMAPINFOHEADER h;
  std::memcpy(&h, header, sizeof h);
  return h;
}

// The sizes of a DIB of the 40-byte form whose block (locked at `data`)
// holds its header and colour table, and with `withPixels` its pixels too;
// empty for any other block, so that no caller reads past it.
std::optional<DibSizes> CheckedSizes(HGLOBAL dib, const BYTE* data, bool withPixels);

}  // namespace dib_detail
