// Big bitmaps' pixels in mappings of their own, a few freed ones kept
// for reuse (pixel_memory_impl.h).
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <vector>

#include "pixel_memory_impl.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#define VELQUIN_POISON(data, bytes) ASAN_POISON_MEMORY_REGION(data, bytes)
#define VELQUIN_UNPOISON(data, bytes) ASAN_UNPOISON_MEMORY_REGION(data, bytes)
#else
#define VELQUIN_POISON(data, bytes) ((void)(data), (void)(bytes))
#define VELQUIN_UNPOISON(data, bytes) ((void)(data), (void)(bytes))
#endif

namespace win32 {

namespace {

struct Mapping {
  uint8_t* data = nullptr;
  size_t length = 0;  // whole pages; may be more than was asked for
};

// The mappings given out and those kept for reuse, oldest first. Bitmaps
// are made on the host's thread, which is the plug-in's; the lock keeps a
// stray call from another thread harmless.
struct Mappings {
  std::mutex lock;
  std::vector<Mapping> live;
  std::array<Mapping, kSpareMappings> kept{};
  int keptCount = 0;
};

// Never destroyed: blocks and bitmaps still alive when the process ends
// are freed by the destructors of other statics, in no set order.
Mappings& TheMappings() {
  static Mappings* mappings = new Mappings;
  return *mappings;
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

// The sanitizer build sees only what is given out: the rest of a mapping
// and the kept mappings are poisoned, so that pixels read past a bitmap's
// end or after it was deleted are caught, as they were in the allocator's
// heap. A mapping is unpoisoned before it moves or goes.
void Expose(const Mapping& m, size_t bytes) {
  VELQUIN_UNPOISON(m.data, bytes);
  VELQUIN_POISON(m.data + bytes, m.length - bytes);
}
void Hide(const Mapping& m) { VELQUIN_POISON(m.data, m.length); }
void Unmap(const Mapping& m) {
  VELQUIN_UNPOISON(m.data, m.length);
  munmap(m.data, m.length);
}

// A kept mapping of at least `length` bytes, or an empty one when none is
// kept. The smallest that holds the request is taken as it is (its pages
// are there already; cutting it down would make a larger request fault
// them again), or else the largest, grown: only the added pages fault.
Mapping TakeSpare(Mappings& m, size_t length) {
  int best = -1;
  for (int i = 0; i < m.keptCount; ++i)
    if (m.kept[i].length >= length && (best < 0 || m.kept[i].length < m.kept[best].length)) best = i;
  if (best < 0)
    for (int i = 0; i < m.keptCount; ++i)
      if (best < 0 || m.kept[i].length > m.kept[best].length) best = i;
  if (best < 0) return {};
  Mapping spare = m.kept[best];
  std::copy(m.kept.begin() + best + 1, m.kept.begin() + m.keptCount, m.kept.begin() + best);
  m.keptCount--;
  if (spare.length < length) {
    VELQUIN_UNPOISON(spare.data, spare.length);
    void* grown = mremap(spare.data, spare.length, length, MREMAP_MAYMOVE);
    if (grown == MAP_FAILED) {
      Unmap(spare);
      return {};
    }
    spare = {static_cast<uint8_t*>(grown), length};
  }
  return spare;
}

// Keeps a freed mapping for reuse; the oldest kept one goes when all places
// are taken.
void KeepSpare(Mappings& m, Mapping freed) {
  if (m.keptCount == kSpareMappings) {
    Unmap(m.kept[0]);
    std::copy(m.kept.begin() + 1, m.kept.end(), m.kept.begin());
    m.keptCount--;
  }
  Hide(freed);
  m.kept[m.keptCount++] = freed;
}

Mapping* FindLive(Mappings& m, const uint8_t* data) {
  for (Mapping& live : m.live)
    if (live.data == data) return &live;
  return nullptr;
}

uint8_t* MapPages(size_t bytes, Contents contents) {
  const size_t length = MappingLength(bytes);
  if (length == 0) return nullptr;
  Mappings& m = TheMappings();
  std::lock_guard<std::mutex> guard(m.lock);
  try {
    m.live.reserve(m.live.size() + 1);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  Mapping given = TakeSpare(m, length);
  if (given.data) {
    Expose(given, bytes);
    if (contents == Contents::Zero) std::memset(given.data, 0, bytes);
  } else {
    // Fresh pages read as zero.
    void* data = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (data == MAP_FAILED) return nullptr;
    given = {static_cast<uint8_t*>(data), length};
    Expose(given, bytes);
  }
  m.live.push_back(given);
  return given.data;
}

void UnmapPages(uint8_t* data, size_t bytes) {
  Mappings& m = TheMappings();
  std::lock_guard<std::mutex> guard(m.lock);
  Mapping* live = FindLive(m, data);
  if (!live) {
    munmap(data, MappingLength(bytes));  // not given out here: cannot be
    return;
  }
  const Mapping freed = *live;
  *live = m.live.back();
  m.live.pop_back();
  KeepSpare(m, freed);
}

}  // namespace

uint8_t* AllocatePixels(size_t bytes, Contents contents) {
  if (OwnMapping(bytes)) return MapPages(bytes, contents);
  // calloc skips the zeroing of memory fresh from the system.
  void* data =
      contents != Contents::Any ? std::calloc(std::max<size_t>(bytes, 1), 1) : std::malloc(std::max<size_t>(bytes, 1));
  return static_cast<uint8_t*>(data);
}

void FreePixels(uint8_t* data, size_t bytes) {
  if (!data) return;
  if (OwnMapping(bytes))
    UnmapPages(data, bytes);
  else
    std::free(data);
}

}  // namespace win32
