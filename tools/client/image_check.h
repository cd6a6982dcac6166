// Whether a file that an export wrote is a whole image of its format, read
// back as any reader would begin: a TIFF file's directories (pages) with
// their pixel sizes and strips inside the file, a BMP file's headers and
// pixel rows, a JPEG file's frame header and its end marker. A file cut
// short or holding no page is not whole.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "plugin/export/naming.h"

struct PixelSize {
  uint32_t width = 0;
  uint32_t height = 0;
  bool operator==(const PixelSize&) const = default;
};

struct ImageCheck {
  std::string fault;             // empty when the file is a whole image
  std::vector<PixelSize> pages;  // one per page read
  bool whole() const { return fault.empty(); }
};

// Reads the file as the format of kind says (a TIFF file may hold several
// pages; BMP and JPEG one). Never follows a symbolic link at the path and
// never waits on a file that is not a regular one. Never raises, short of
// memory exhaustion; safe to call from several threads at once.
ImageCheck CheckImage(const std::string& path, FormatKind kind);

// "1 page, 1275 x 1650 pixels", "3 pages, 1275 x 1650 pixels", or with
// pages of different sizes "2 pages: 1275 x 1650, 1650 x 1275 pixels".
std::string DescribePages(const std::vector<PixelSize>& pages);
