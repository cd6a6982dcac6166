/*
 * Reads pictures, has mutool render reference pages, and measures how far two pictures are apart.
 * ReferenceRender runs the program into a scratch file and loads the result through ReadPpm.
 * Compare and FractionUnlike share Measure, the first allowing no shift and the second one pixel
 * in each direction, while Psnr sums squared errors on its own. An empty Picture stands for
 * failure throughout, and the comparisons turn it into their worst result instead of dividing by
 * zero.
 */
#include "tests/support/picture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>

#include "tests/support/child_process.h"
#include "tests/support/pdf_fixture.h"

namespace velquin_test {

namespace {

// A pixel's component farthest from another pixel's.
int ChannelDistance(const uint8_t* a, const uint8_t* b) {
  // The bytes are promoted to int before subtracting, so a difference may go negative and abs sees
  // its true size.
  return std::max({std::abs(a[0] - b[0]), std::abs(a[1] - b[1]), std::abs(a[2] - b[2])});
}

// Compares the top left width × height pixels of a picture with the
// reference around the same places: a pixel matches when the reference
// within `slack` rows and columns holds one no more than `threshold` off.
Difference Measure(const Picture& picture, const Picture& reference, int width, int height, int threshold, int slack) {
  Difference d;
  size_t over = 0;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      // The largest possible distance, which stands until a reference pixel inside the picture has
      // been compared.
      int best = 255;
      // The search ends at the first neighbour within the threshold. With slack, maxChannel
      // therefore holds the distance at which the search stopped, not necessarily the smallest one
      // around.
      for (int dy = -slack; dy <= slack && best > threshold; ++dy)
        for (int dx = -slack; dx <= slack && best > threshold; ++dx) {
          const int rx = x + dx, ry = y + dy;
          if (rx < 0 || ry < 0 || rx >= reference.width || ry >= reference.height) continue;
          best = std::min(best, ChannelDistance(picture.At(x, y), reference.At(rx, ry)));
        }
      d.maxChannel = std::max(d.maxChannel, best);
      over += best > threshold ? 1 : 0;
    }
  // Callers must pass a positive width and height, or this divides by zero. In a 100 x 50 area, 25
  // pixels over the threshold give 0.005.
  d.fractionOver = static_cast<double>(over) / (static_cast<double>(width) * height);
  return d;
}

}  // namespace

Picture ReadPpm(const std::string& path) {
  Picture picture;
  std::string bytes;
  try {
    bytes = ReadFile(path);
  } catch (const std::exception&) {
    return picture;
  }
  size_t pos = 0;
  // Skips white space and returns the characters up to the next blank, leaving pos on that blank.
  // At the end of the bytes it returns an empty string, which fails the checks below.
  auto token = [&]() {
    while (pos < bytes.size() && std::isspace(static_cast<unsigned char>(bytes[pos]))) ++pos;
    const size_t start = pos;
    while (pos < bytes.size() && !std::isspace(static_cast<unsigned char>(bytes[pos]))) ++pos;
    return bytes.substr(start, pos - start);
  };
  if (token() != "P6") return picture;
  // atoi gives 0 for a token that is no number, and the size check below refuses that.
  const int width = std::atoi(token().c_str());
  const int height = std::atoi(token().c_str());
  if (token() != "255" || width <= 0 || height <= 0) return picture;
  // Exactly one byte is skipped, since the first pixel bytes may themselves have the value of a
  // blank.
  ++pos;  // the single blank after the maximum
  const size_t size = static_cast<size_t>(width) * height * 3;
  if (bytes.size() < pos + size) return picture;
  // The size is set after the last check has passed, so the earlier returns hand back a picture
  // that counts as empty. Bytes after the pixels are ignored.
  picture.width = width;
  picture.height = height;
  picture.rgb.assign(bytes.begin() + static_cast<long>(pos), bytes.begin() + static_cast<long>(pos + size));
  return picture;
}

Picture ReferenceRender(const std::string& pdf, int page, int dpi, const ScratchDir& dir,
                        const RenderOptions& options) {
  // The name holds page, resolution and rotation but not the document, so another document with
  // the same settings in the same folder overwrites the file. The picture returned is already in
  // memory by then.
  const std::string out = dir.File("reference-" + std::to_string(page) + "-" + std::to_string(dpi) + "-" +
                                   std::to_string(options.rotation) + ".ppm");
  std::vector<std::string> argv = {"mutool", "draw", "-q", "-r", std::to_string(dpi), "-o", out};
  if (options.rotation != 0) argv.insert(argv.end(), {"-R", std::to_string(options.rotation)});
  argv.insert(argv.end(), {pdf, std::to_string(page)});
  std::string printed;
  const int status = RunProgram(argv, &printed);
  // EXPECT lets the test run on after a failure, so the caller must be ready for an empty picture.
  // What the program printed is shown with the failure.
  EXPECT_EQ(status, 0) << printed;
  Picture picture = status == 0 ? ReadPpm(out) : Picture{};
  EXPECT_FALSE(picture.Empty()) << "no picture from mutool for " << pdf << " page " << page;
  return picture;
}

double Psnr(const Picture& picture, const Picture& reference) {
  if (picture.width != reference.width || picture.height != reference.height || picture.Empty()) return 0;
  double sum = 0;
  for (size_t i = 0; i < picture.rgb.size(); ++i) {
    const double d = static_cast<double>(picture.rgb[i]) - reference.rgb[i];
    sum += d * d;
  }
  // This is 10 log10(255² / mean squared error), the mean taken over components. If each component
  // is off by 1, the mean is 1 and the result about 48.13 dB. Equal pictures would divide by zero,
  // hence the separate case.
  return sum == 0 ? INFINITY : 10 * std::log10(255.0 * 255.0 * static_cast<double>(picture.rgb.size()) / sum);
}

// A size beyond the picture's is cut to it, so asking for more returns the whole picture. Rows are
// copied one by one because those of the source may be wider.
Picture Crop(const Picture& picture, int width, int height) {
  Picture part;
  part.width = std::min(width, picture.width);
  part.height = std::min(height, picture.height);
  for (int y = 0; y < part.height; ++y)
    part.rgb.insert(part.rgb.end(), picture.At(0, y), picture.At(0, y) + static_cast<size_t>(part.width) * 3);
  return part;
}

Difference Compare(const Picture& picture, const Picture& reference, int threshold) {
  if (picture.width != reference.width || picture.height != reference.height || picture.Empty())
    return {.maxChannel = 255, .fractionOver = 1};
  return Measure(picture, reference, picture.width, picture.height, threshold, 0);
}

double FractionUnlike(const Picture& picture, const Picture& reference, int threshold) {
  const int width = std::min(picture.width, reference.width);
  const int height = std::min(picture.height, reference.height);
  // Without a common area Measure would divide by zero.
  if (width <= 0 || height <= 0) return 1;
  return Measure(picture, reference, width, height, threshold, 1).fractionOver;
}

}  // namespace velquin_test
