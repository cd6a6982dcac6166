#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <utility>

#include "platform/viewer/pixel_pages_impl.h"

#ifndef MREMAP_DONTUNMAP
#define MREMAP_DONTUNMAP 4  // Linux 5.7 and later
#endif

namespace viewer {

namespace {

// Below this many bytes of whole pages a copy costs no more than the
// kernel's move and the mapping's faults on the next drawing.
constexpr size_t kMinMovedBytes = 64 * 1024;

uintptr_t PageBytes() {
  static const uintptr_t bytes = static_cast<uintptr_t>(::sysconf(_SC_PAGESIZE));
  return bytes;
}

uintptr_t RoundDown(uintptr_t v) { return v & ~(PageBytes() - 1); }
uintptr_t RoundUp(uintptr_t v) { return RoundDown(v + PageBytes() - 1); }

}  // namespace

uintptr_t PageOffset(const void* address) { return reinterpret_cast<uintptr_t>(address) & (PageBytes() - 1); }

PixelPages::~PixelPages() {
  if (map_) ::munmap(map_, mapBytes_);
}

PixelPages::PixelPages(PixelPages&& other) noexcept
    : map_(std::exchange(other.map_, nullptr)),
      mapBytes_(std::exchange(other.mapBytes_, 0)),
      offset_(std::exchange(other.offset_, 0)),
      bytes_(std::exchange(other.bytes_, 0)) {}

PixelPages& PixelPages::operator=(PixelPages&& other) noexcept {
  if (this != &other) {
    PixelPages gone(std::move(*this));
    map_ = std::exchange(other.map_, nullptr);
    mapBytes_ = std::exchange(other.mapBytes_, 0);
    offset_ = std::exchange(other.offset_, 0);
    bytes_ = std::exchange(other.bytes_, 0);
  }
  return *this;
}

PixelPages PixelPages::Map(size_t bytes, uintptr_t pageOffset) {
  PixelPages pages;
  const size_t offset = static_cast<size_t>(pageOffset & (PageBytes() - 1));
  if (bytes == 0 || bytes > SIZE_MAX - offset - PageBytes()) return pages;
  const size_t mapBytes = RoundUp(offset + bytes);
  void* map = ::mmap(nullptr, mapBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (map == MAP_FAILED) return pages;
  pages.map_ = static_cast<unsigned char*>(map);
  pages.mapBytes_ = mapBytes;
  pages.offset_ = offset;
  pages.bytes_ = bytes;
  return pages;
}

namespace {

// Moves `bytes` of whole pages from `from` onto `to`, replacing what was
// there and leaving `from` mapped and empty.
bool MovePages(unsigned char* from, unsigned char* to, size_t bytes) {
  return ::mremap(from, bytes, bytes, MREMAP_MAYMOVE | MREMAP_FIXED | MREMAP_DONTUNMAP, to) != MAP_FAILED;
}

}  // namespace

bool ExchangePixelPages(PixelPages& pages, PixelPages& spare, unsigned char* to, size_t bytes) {
  unsigned char* from = pages.pixels();
  if (!from || !to || bytes > pages.bytes() || PageOffset(from) != PageOffset(to)) return false;
  const uintptr_t start = reinterpret_cast<uintptr_t>(to);
  const uintptr_t first = RoundUp(start);          // the first whole page of the target
  const uintptr_t end = RoundDown(start + bytes);  // and the end of its last
  if (end <= first || end - first < kMinMovedBytes) return false;
  const size_t head = first - start;
  const size_t whole = end - first;
  if (!spare.SameLayout(pages)) spare = PixelPages::Map(pages.bytes(), pages.offset());
  if (!spare) return false;
  // The target's pages into the spare: the target stays mapped, empty.
  if (!MovePages(to + head, spare.pixels() + head, whole)) return false;
  // The drawing's pages onto the target. Should the kernel refuse now,
  // the target's whole pages are empty memory of its own, written below
  // as every other byte is.
  const bool moved = MovePages(from + head, to + head, whole);
  std::memcpy(to, from, head);
  if (!moved) std::memcpy(to + head, from + head, whole);
  std::memcpy(to + head + whole, from + head + whole, bytes - head - whole);
  std::swap(pages, spare);
  if (!moved) spare = PixelPages();  // it still holds the drawing
  return true;
}

}  // namespace viewer
