// The memory a call drawn ahead is drawn into, and how its pixels reach the
// bitmap without a copy.
//
// A drawing ahead is drawn before the bitmap it is for exists (the plug-in
// makes a bitmap per band), and the plug-in may keep a pointer to the
// bitmap's memory across the draw, so that memory must stay where it is.
// What can move is memory pages: the drawing is made in an anonymous
// mapping of its own, its pixels starting at the same offset within a
// memory page as the bitmap's first pixel (guessed from the bitmap the
// call before drew into), so that every whole page of the bitmap's pixels
// lines up with a whole page of the drawing. The kernel then exchanges
// those pages (mremap with MREMAP_FIXED and MREMAP_DONTUNMAP, twice): the
// bitmap's own pages go into an empty mapping of the same layout, the
// drawing's take their place at the bitmap's addresses, and the drawing's
// range is left mapped and empty. No address range is ever unmapped, so no
// other thread's mapping can fall into one, and no page is freed or
// faulted in on the plug-in's thread: the bitmap's old pages are the
// next drawing's memory. The part pages at either end of the bitmap's
// pixels are copied. The bitmap keeps its address; its pixels' pages are
// the drawing's.
//
// This holds only while a bitmap's pixels are private anonymous memory
// that nobody else maps (platform/win32 allocates them so) and the draw
// writes every byte of them: a bitmap at 32 bits whose pixels are the
// call's clip, rows as long as the drawing's. Anything else, a guessed
// offset that does not match, or a kernel that refuses the move, is
// copied as before.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/win32/process_state.h"

namespace viewer {

// An anonymous mapping that holds `bytes` of pixels from a given offset
// within its first page. Never raises.
class PixelPages {
 public:
  PixelPages() = default;
  ~PixelPages();
  PixelPages(PixelPages&& other) noexcept;
  PixelPages& operator=(PixelPages&& other) noexcept;
  PixelPages(const PixelPages&) = delete;
  PixelPages& operator=(const PixelPages&) = delete;

  // Maps room for `bytes` from `pageOffset` on (taken modulo the page
  // size); empty when the memory cannot be had.
  static PixelPages Map(size_t bytes, uintptr_t pageOffset);

  unsigned char* pixels() const { return map_ ? map_ + offset_ : nullptr; }
  // Whether `other` has the same layout: its pixels can take these pages.
  bool SameLayout(const PixelPages& other) const {
    return mapBytes_ == other.mapBytes_ && offset_ == other.offset_ && bytes_ == other.bytes_;
  }
  size_t bytes() const { return bytes_; }
  size_t offset() const { return offset_; }
  explicit operator bool() const { return map_ != nullptr; }

 private:
  unsigned char* map_ = nullptr;
  size_t mapBytes_ = 0;
  size_t offset_ = 0;
  size_t bytes_ = 0;
};

// The offset of an address within its memory page.
uintptr_t PageOffset(const void* address);

// Stores the first `bytes` of `pages`' pixels at `to`, which must start at
// the same page offset, by exchanging whole pages: `spare` (empty, mapped
// as `pages` is, or mapped here when it is not) receives the pages that
// were at `to`, and the two are swapped, so that afterwards `pages` holds
// the target's old pages and `spare` is empty. The part pages at either
// end are copied. False, with nothing written or exchanged, when the
// offsets differ, when fewer bytes than are worth a move would move, or
// when the kernel refuses the first step (the caller copies then). Never
// raises.
bool ExchangePixelPages(PixelPages& pages, PixelPages& spare, unsigned char* to, size_t bytes);

}  // namespace viewer
