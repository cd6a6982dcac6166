// Global memory blocks. A movable block is addressed through its handle
// and locked to get its address; GlobalReAlloc keeps the handle.
#pragma once

#include <cstddef>

#include "windows_types.h"

constexpr UINT GMEM_FIXED = 0x0000;
constexpr UINT GMEM_MOVEABLE = 0x0002;
constexpr UINT GMEM_ZEROINIT = 0x0040;
constexpr UINT GHND = GMEM_MOVEABLE | GMEM_ZEROINIT;
constexpr UINT GPTR = GMEM_FIXED | GMEM_ZEROINIT;

// Null when the size is beyond a 32-bit process's reach or memory is short.
HGLOBAL GlobalAlloc(UINT flags, size_t bytes);
// Null when the handle is not a live block.
LPVOID GlobalLock(HGLOBAL block);
BOOL GlobalUnlock(HGLOBAL block);
// Resizes a block that is not locked; null (the block unchanged) on failure.
// With GMEM_ZEROINIT the added bytes are zero.
HGLOBAL GlobalReAlloc(HGLOBAL block, size_t bytes, UINT flags);
// Null on success, the handle back when it is not a live block.
HGLOBAL GlobalFree(HGLOBAL block);
size_t GlobalSize(HGLOBAL block);
