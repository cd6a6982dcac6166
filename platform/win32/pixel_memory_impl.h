// Memory for bitmaps' pixels and global memory blocks, private to
// platform/win32.
//
// A page is drawn band after band: each band gets a display-format bitmap
// of about 10 MB and its DIB copy, both freed before the next band. In the
// allocator's heap those leave a hole that the small allocations made
// meanwhile (the drawing's own) cut into, so the next band's buffers no
// longer fit there and the heap grows by what the small ones took, band
// after band; what the heap frees it keeps. So a request of
// kOwnMappingBytes or more gets a page-aligned anonymous mapping of its
// own, and a freed mapping is either reused by a later request or
// returned to the system: at most kSpareMappings freed mappings are kept,
// the buffers of one band (a bitmap and its DIB), as the next band and the
// next page ask for the same again. A fresh mapping's pages come zeroed
// from the system and cost a page fault each when first touched (here
// twenty times dearer than writing them again), which is why the spares
// are kept, and kept whole when a smaller request reuses one. Smaller
// requests go to the allocator.
#pragma once

#include <cstddef>
#include <cstdint>

namespace win32 {

// Requests of this many bytes and more get a mapping of their own.
constexpr size_t kOwnMappingBytes = size_t{1} << 20;
// Freed mappings kept for the next requests: a band's bitmap and its DIB.
constexpr int kSpareMappings = 2;

// What a request's bytes must hold: zero; anything (the caller writes every
// byte it reads); or zero unless a kept mapping is reused, which holds what
// it held (for memory whose contents are undefined: zeroing a reused
// mapping would be a pass over it that its user writes over).
enum class Contents { Zero, Any, ZeroUnlessReused };

// `bytes` bytes (at least 1 byte's room), or null when memory is short.
// Never raises.
uint8_t* AllocateMemory(size_t bytes, Contents contents);
// Frees what AllocateMemory or ResizeMemory gave for `bytes` bytes. Null
// is ignored. Never raises.
void FreeMemory(uint8_t* data, size_t bytes);
// Moves or resizes `bytes` bytes at `data` to `newBytes`, keeping the first
// min(bytes, newBytes); the added bytes are zero when `added` is Zero. Null,
// with `data` left as it was, when memory is short. Never raises.
uint8_t* ResizeMemory(uint8_t* data, size_t bytes, size_t newBytes, Contents added);

// Pixels that free themselves: one bitmap's rows.
class PixelMemory {
 public:
  PixelMemory() = default;
  PixelMemory(uint8_t* data, size_t bytes) : data_(data), bytes_(bytes) {}
  ~PixelMemory() { FreeMemory(data_, bytes_); }
  PixelMemory(const PixelMemory&) = delete;
  PixelMemory& operator=(const PixelMemory&) = delete;
  PixelMemory(PixelMemory&& other) noexcept : data_(other.data_), bytes_(other.bytes_) { other.data_ = nullptr; }
  PixelMemory& operator=(PixelMemory&& other) noexcept {
    if (this != &other) {
      FreeMemory(data_, bytes_);
      data_ = other.data_;
      bytes_ = other.bytes_;
      other.data_ = nullptr;
    }
    return *this;
  }
  uint8_t* get() const { return data_; }

 private:
  uint8_t* data_ = nullptr;
  size_t bytes_ = 0;
};

}  // namespace win32
