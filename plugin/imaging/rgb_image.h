// A picture as one buffer of 3-byte pixels: red, green, blue, in rows of
// exactly width × 3 bytes, the top row first, with no row padding. Its size
// in bytes is width × height × 3. An RgbImage* points at the first byte (the
// red of the top-left pixel); the buffer carries no size of its own, so its
// width and height travel beside it.
//
// The BMP reader makes the buffer; whoever receives it owns it and releases
// it with FreeRgbImage.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>

using RgbImage = uint8_t;

// A new buffer of the given size, never null for a size of 0 (an empty
// picture is still a picture); null when memory is short. Never raises.
inline RgbImage* AllocateRgbImage(size_t bytes) { return static_cast<RgbImage*>(std::malloc(bytes ? bytes : 1)); }

// Releases a buffer made by AllocateRgbImage; null is allowed. Never raises.
inline void FreeRgbImage(RgbImage* pixels) { std::free(pixels); }
