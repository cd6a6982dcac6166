#include "memory.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <unordered_map>

namespace {

// The system runs as a 32-bit process on its original platform: no block
// there can reach 2 GiB, and refusing larger ones keeps a bad size from
// reaching the allocator.
constexpr size_t kMaxBlockBytes = size_t{1} << 31;

struct Block {
  unsigned char* data = nullptr;
  size_t size = 0;
  int locks = 0;
  ~Block() { std::free(data); }
};

std::unordered_map<Block*, std::unique_ptr<Block>>& Blocks() {
  static std::unordered_map<Block*, std::unique_ptr<Block>> blocks;
  return blocks;
}

Block* Lookup(HGLOBAL handle) {
  auto it = Blocks().find(static_cast<Block*>(handle));
  return it == Blocks().end() ? nullptr : it->second.get();
}

}  // namespace

HGLOBAL GlobalAlloc(UINT flags, size_t bytes) {
  if (bytes > kMaxBlockBytes) return nullptr;
  auto block = std::make_unique<Block>();
  // Blocks of 0 bytes still get an address, as a 1-byte allocation.
  block->data = static_cast<unsigned char*>((flags & GMEM_ZEROINIT) ? std::calloc(bytes ? bytes : 1, 1)
                                                                    : std::malloc(bytes ? bytes : 1));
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
  auto* data = static_cast<unsigned char*>(std::realloc(b->data, bytes ? bytes : 1));
  if (!data) return nullptr;
  if ((flags & GMEM_ZEROINIT) && bytes > b->size) std::memset(data + b->size, 0, bytes - b->size);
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
