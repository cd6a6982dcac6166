#include "memory.h"

#include <memory>
#include <unordered_map>

#include "pixel_memory_impl.h"

namespace {

// The system runs as a 32-bit process on its original platform: no block
// there can reach 2 GiB, and refusing larger ones keeps a bad size from
// reaching the allocator.
constexpr size_t kMaxBlockBytes = size_t{1} << 31;

// A DIB of a page's band is a block of several megabytes: big blocks live
// in mappings of their own, as bitmaps' pixels do (pixel_memory_impl.h).
struct Block {
  uint8_t* data = nullptr;
  size_t size = 0;
  int locks = 0;
  ~Block() { win32::FreeMemory(data, Room(size)); }
  // Blocks of 0 bytes still get an address, as a 1-byte allocation.
  static size_t Room(size_t bytes) { return bytes ? bytes : 1; }
};

std::unordered_map<Block*, std::unique_ptr<Block>>& Blocks() {
  static std::unordered_map<Block*, std::unique_ptr<Block>> blocks;
  return blocks;
}

win32::Contents ZeroIf(UINT flags) { return (flags & GMEM_ZEROINIT) ? win32::Contents::Zero : win32::Contents::Any; }

Block* Lookup(HGLOBAL handle) {
  auto it = Blocks().find(static_cast<Block*>(handle));
  return it == Blocks().end() ? nullptr : it->second.get();
}

}  // namespace

HGLOBAL GlobalAlloc(UINT flags, size_t bytes) {
  if (bytes > kMaxBlockBytes) return nullptr;
  auto block = std::make_unique<Block>();
  block->data = win32::AllocateMemory(Block::Room(bytes), ZeroIf(flags));
  if (!block->data) return nullptr;
  block->size = bytes;
  Block* raw = block.get();
  Blocks().emplace(raw, std::move(block));
  return raw;
}

LPVOID GlobalLock(HGLOBAL handle) {
  Block* b = Lookup(handle);
  if (!b) return nullptr;
  b->locks++;
  return b->data;
}

BOOL GlobalUnlock(HGLOBAL handle) {
  Block* b = Lookup(handle);
  if (!b || b->locks == 0) return FALSE;
  return --b->locks > 0;
}

HGLOBAL GlobalReAlloc(HGLOBAL handle, size_t bytes, UINT flags) {
  Block* b = Lookup(handle);
  if (!b || b->locks > 0 || bytes > kMaxBlockBytes) return nullptr;
  uint8_t* data = win32::ResizeMemory(b->data, b->size, Block::Room(bytes), ZeroIf(flags));
  if (!data) return nullptr;
  b->data = data;
  b->size = bytes;
  return handle;
}

HGLOBAL GlobalFree(HGLOBAL handle) {
  if (!Lookup(handle)) return handle;
  Blocks().erase(static_cast<Block*>(handle));
  return nullptr;
}

size_t GlobalSize(HGLOBAL handle) {
  Block* b = Lookup(handle);
  return b ? b->size : 0;
}
