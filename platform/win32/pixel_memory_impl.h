// Memory for bitmaps' pixels, private to platform/win32.
//
// A page is drawn band after band: each band gets a display-format bitmap
// of about 10 MB, freed before the next band. In the allocator's heap it
// leaves a hole that the small allocations made meanwhile (the drawing's
// own, the band's DIB block) cut into, so the next band's bitmap no longer
// fits there and the heap grows by what the small ones took. So a bitmap of
// kOwnMappingBytes or more gets a page-aligned anonymous mapping of its
// own, and a freed mapping is either reused by a later bitmap or returned
// to the system: at most kSpareMappings are kept, as the next band and the
// next page ask for the same again. A fresh mapping's pages come zeroed
// from the system and cost a page fault each when first touched (here
// twenty times dearer than writing them again), which is why the spares
// are kept, and kept whole when a smaller bitmap reuses one. Smaller
// bitmaps go to the allocator. Global memory blocks (a band's DIB among
// them) stay there: freed before the JPEG path's RGB rows are read, a DIB's
// memory serves them, where a kept mapping would serve only bitmaps.
#pragma once

#include <cstddef>
#include <cstdint>

namespace win32 {

// Requests of this many bytes and more get a mapping of their own.
constexpr size_t kOwnMappingBytes = size_t{1} << 20;
// Freed mappings kept for the next bitmaps: a band's drawn bitmap and the
// one a colour or black-and-white page makes from its DIB.
constexpr int kSpareMappings = 2;

// What a request's bytes must hold: zero; anything (the caller writes every
// byte it reads); or zero unless a kept mapping is reused, which holds what
// it held (for memory whose contents are undefined: zeroing a reused
// mapping would be a pass over it that its user writes over).
enum class Contents { Zero, Any, ZeroUnlessReused };

// `bytes` bytes (at least 1 byte's room), or null when memory is short.
// Never raises.
uint8_t* AllocatePixels(size_t bytes, Contents contents);
// Frees what AllocatePixels gave for `bytes` bytes. Null is ignored. Never
// raises.
void FreePixels(uint8_t* data, size_t bytes);

// Pixels that free themselves: one bitmap's rows.
class PixelMemory {
 public:
  PixelMemory() = default;
  PixelMemory(uint8_t* data, size_t bytes) : data_(data), bytes_(bytes) {}
  ~PixelMemory() { FreePixels(data_, bytes_); }
  PixelMemory(const PixelMemory&) = delete;
  PixelMemory& operator=(const PixelMemory&) = delete;
  PixelMemory(PixelMemory&& other) noexcept : data_(other.data_), bytes_(other.bytes_) { other.data_ = nullptr; }
  PixelMemory& operator=(PixelMemory&& other) noexcept {
    if (this != &other) {
      FreePixels(data_, bytes_);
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
