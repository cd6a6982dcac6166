// Bitmap files for the toolkit's tests, written field by field apart from
// the toolkit's own writer, and the small helpers the tests share.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/scratch_dir.h"

namespace toolkit_test {

using velquin_test::ScratchDir;

struct Rgb {
  uint8_t red;
  uint8_t green;
  uint8_t blue;
};

// The value of pixel (x, y), y counted from the top: a colour table index
// for 1, 4 and 8 bits, 0xRRGGBB for 24 bits.
using PixelFn = std::function<uint32_t(int x, int y)>;

// An uncompressed, bottom-up Windows bitmap file with a 40-byte header.
void WriteBmp(const std::string& path, int width, int height, int bits, const std::vector<Rgb>& table,
              const PixelFn& pixel);

// The 256 greys 0..255 in order.
std::vector<Rgb> GreyTable();

std::vector<uint8_t> ReadBytes(const std::string& path);

// Standard output of a shell command built from the test's own paths.
std::string RunCommand(const std::string& command);

// Whether ImageMagick's identify and convert are there.
bool HaveImageMagick();

// ImageMagick's view of a picture: each pixel as 0xRRGGBB, top row first.
std::vector<uint32_t> ImageMagickPixels(const std::string& path, int& width, int& height);

}  // namespace toolkit_test
