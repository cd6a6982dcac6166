// Image files for the tests of the clients' output checks, written with
// the real libraries (libtiff, libjpeg) or, for BMP, byte by byte as the
// format lays them out; and the faults a file can have.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "tools/client/image_check.h"

// Pixel sizes in test messages: "1275 x 1650".
inline void PrintTo(const PixelSize& size, std::ostream* out) { *out << size.width << " x " << size.height; }

namespace dde_test {

// A TIFF file of the pages (one directory each), 1-bit Group 4 when
// bilevel, else 8-bit grey uncompressed. Throws std::runtime_error on failure.
void WriteTiff(const std::string& path, const std::vector<PixelSize>& pages, bool bilevel = true);
// A bottom-up BMP file of the size at 1, 8 or 24 bits per pixel.
void WriteBmp(const std::string& path, PixelSize size, int bits = 24);
// A baseline JPEG file of the size.
void WriteJpeg(const std::string& path, PixelSize size);
// Writes whichever of the three the kind names, one page.
void WriteImage(const std::string& path, FormatKind kind, PixelSize size);
// Cuts the file to its first `keep` bytes.
void CutTo(const std::string& path, size_t keep);
// The file's size in bytes.
size_t SizeOf(const std::string& path);
// Sets the file's modification time this many seconds into the past.
void Age(const std::string& path, int seconds);

}  // namespace dde_test
