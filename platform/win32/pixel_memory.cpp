// Big requests in mappings of their own, a few freed ones kept for reuse
// (pixel_memory_impl.h).
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "pixel_memory_impl.h"

namespace win32 {

namespace {

struct Mapping {
  uint8_t* data = nullptr;
  size_t length = 0;  // whole pages
};

// The freed mappings kept, oldest first. Bitmaps are made on the host's
// thread, blocks on the plug-in's, which is the same one; the lock keeps a
// stray call from another thread harmless.
struct Spares {
  std::mutex lock;
  std::array<Mapping, kSpareMappings> kept{};
  int count = 0;
};

Spares& TheSpares() {
  static Spares spares;
  return spares;
}

size_t PageBytes() {
  static const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  return page;
}

// The whole pages that hold `bytes`; 0 when that does not fit in a size_t.
size_t MappingLength(size_t bytes) {
  const size_t page = PageBytes();
  if (bytes > SIZE_MAX - page) return 0;
  return (bytes + page - 1) / page * page;
}

bool OwnMapping(size_t bytes) { return bytes >= kOwnMappingBytes; }

// A kept mapping resized to `length`, or an empty one when none is kept.
// The smallest that holds the request is taken, or else the largest, grown:
// its pages are there already, only the added ones fault.
Mapping TakeSpare(size_t length) {
  Spares& s = TheSpares();
  std::lock_guard<std::mutex> guard(s.lock);
  if (s.count == 0) return {};
  int best = -1;
  for (int i = 0; i < s.count; ++i)
    if (s.kept[i].length >= length && (best < 0 || s.kept[i].length < s.kept[best].length)) best = i;
  if (best < 0)
    for (int i = 0; i < s.count; ++i)
      if (best < 0 || s.kept[i].length > s.kept[best].length) best = i;
  Mapping m = s.kept[best];
  std::copy(s.kept.begin() + best + 1, s.kept.begin() + s.count, s.kept.begin() + best);
  s.count--;
  if (m.length > length) {
    // The rest goes back to the system: what is held is what is asked for.
    munmap(m.data + length, m.length - length);
  } else if (m.length < length) {
    void* grown = mremap(m.data, m.length, length, MREMAP_MAYMOVE);
    if (grown == MAP_FAILED) {
      munmap(m.data, m.length);
      return {};
    }
    m.data = static_cast<uint8_t*>(grown);
  }
  m.length = length;
  return m;
}

// Keeps a freed mapping for reuse; the oldest kept one goes when all places
// are taken.
void KeepSpare(Mapping m) {
  Spares& s = TheSpares();
  Mapping returned{};
  {
    std::lock_guard<std::mutex> guard(s.lock);
    if (s.count == kSpareMappings) {
      returned = s.kept[0];
      std::copy(s.kept.begin() + 1, s.kept.end(), s.kept.begin());
      s.count--;
    }
    s.kept[s.count++] = m;
  }
  if (returned.data) munmap(returned.data, returned.length);
}

uint8_t* MapPages(size_t bytes, Contents contents) {
  const size_t length = MappingLength(bytes);
  if (length == 0) return nullptr;
  if (Mapping m = TakeSpare(length); m.data) {
    if (contents == Contents::Zero) std::memset(m.data, 0, bytes);
    return m.data;
  }
  // Fresh pages read as zero.
  void* data = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  return data == MAP_FAILED ? nullptr : static_cast<uint8_t*>(data);
}

}  // namespace

uint8_t* AllocateMemory(size_t bytes, Contents contents) {
  if (OwnMapping(bytes)) return MapPages(bytes, contents);
  // calloc skips the zeroing of memory fresh from the system.
  void* data =
      contents != Contents::Any ? std::calloc(std::max<size_t>(bytes, 1), 1) : std::malloc(std::max<size_t>(bytes, 1));
  return static_cast<uint8_t*>(data);
}

void FreeMemory(uint8_t* data, size_t bytes) {
  if (!data) return;
  if (OwnMapping(bytes))
    KeepSpare({data, MappingLength(bytes)});
  else
    std::free(data);
}

uint8_t* ResizeMemory(uint8_t* data, size_t bytes, size_t newBytes, Contents added) {
  if (!OwnMapping(bytes) && !OwnMapping(newBytes)) {
    auto* resized = static_cast<uint8_t*>(std::realloc(data, std::max<size_t>(newBytes, 1)));
    if (resized && added != Contents::Any && newBytes > bytes) std::memset(resized + bytes, 0, newBytes - bytes);
    return resized;
  }
  if (OwnMapping(bytes) && OwnMapping(newBytes)) {
    const size_t length = MappingLength(bytes);
    const size_t newLength = MappingLength(newBytes);
    if (newLength == 0) return nullptr;
    void* moved = newLength == length ? data : mremap(data, length, newLength, MREMAP_MAYMOVE);
    if (moved == MAP_FAILED) return nullptr;
    auto* resized = static_cast<uint8_t*>(moved);
    // Pages added by the move read as zero; the old last page's tail may
    // hold what a reused mapping held before.
    if (added != Contents::Any && newBytes > bytes) std::memset(resized + bytes, 0, std::min(newBytes, length) - bytes);
    return resized;
  }
  // Across the limit: to memory of the other kind, and the old one freed.
  uint8_t* resized = AllocateMemory(newBytes, added);
  if (!resized) return nullptr;
  std::memcpy(resized, data, std::min(bytes, newBytes));
  FreeMemory(data, bytes);
  return resized;
}

}  // namespace win32
