// Pictures as the tests compare them: red, green, blue bytes read from a
// PPM file, MuPDF's own render of a page (mutool draw) to compare with, and
// how far one picture is from another.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/scratch_dir.h"

namespace velquin_test {

// Red, green, blue bytes, top row first, no row padding.
struct Picture {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgb;
  const uint8_t* At(int x, int y) const { return &rgb[(static_cast<size_t>(y) * width + x) * 3]; }
  bool Empty() const { return width == 0 || height == 0; }
};

// A binary PPM file (P6, maximum 255) as mutool, ImageMagick and djpeg
// write it; empty when it is none or cannot be read. Never raises.
Picture ReadPpm(const std::string& path);

struct RenderOptions {
  int rotation = 0;  // clockwise, a multiple of 90 degrees, after the page's own /Rotate
};

// mutool draw's picture of a page (from 1) at a resolution, as it would be
// shown (its /Rotate applied). Fails the test (and gives an empty picture)
// when mutool fails.
Picture ReferenceRender(const std::string& pdf, int page, int dpi, const ScratchDir& dir,
                        const RenderOptions& options = {});

// The top left part of a picture.
Picture Crop(const Picture& picture, int width, int height);

// How far a picture is from a reference.
struct Difference {
  int maxChannel = 0;       // the largest difference of one colour component
  double fractionOver = 0;  // the share of pixels with a component more than the threshold off
};

// Pixel by pixel: each pixel against the reference's at the same place.
// Pictures of different sizes, or empty ones, are wholly unlike.
Difference Compare(const Picture& picture, const Picture& reference, int threshold);

// The peak signal to noise ratio of a picture against a reference, in
// decibels: infinite for equal pictures, 0 for pictures of different sizes.
double Psnr(const Picture& picture, const Picture& reference);

// The share of pixels farther than `threshold` in some component from the
// reference's pixel at the same place and from all eight around it (band
// edges and rounded page edges may move content by less than a pixel),
// over the area the two have in common; 1 when they have none.
double FractionUnlike(const Picture& picture, const Picture& reference, int threshold);

}  // namespace velquin_test
