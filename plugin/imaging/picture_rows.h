// A picture's rows as the JPEG writer takes them, wherever they are stored:
// the address of the top row, the distance in bytes from one row to the
// row below it (negative for rows stored bottom row first, as a bitmap
// file stores them; padding between rows is allowed), the size in pixels
// and the order of each pixel's three bytes. An RgbImage is the picture
// whose rows are width × 3 bytes apart, red first; a 24-bit bitmap file's
// rows, each read as it is stored into its place, top row first, are a
// picture of blue-first pixels in rows padded to 4 bytes. The rows are only
// pointed at: whoever made the buffer keeps it.
#pragma once

#include <cstddef>
#include <cstdint>

enum class PixelOrder {
  Rgb,  // red, green, blue
  Bgr,  // blue, green, red
};

struct PictureRows {
  const uint8_t* top = nullptr;
  ptrdiff_t step = 0;
  uint32_t width = 0;
  uint32_t height = 0;
  PixelOrder order = PixelOrder::Rgb;

  const uint8_t* Row(uint32_t y) const { return top + static_cast<ptrdiff_t>(y) * step; }
};
