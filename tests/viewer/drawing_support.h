// What the drawing tests share: MuPDF's own render of a page (mutool draw)
// to compare with, a memory device context holding a bitmap of the
// display's format, and the page matrices the engine builds.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/sdk/as_fixed.h"
#include "platform/viewer/host.h"
#include "platform/win32/gdi.h"
#include "platform/win32/process_state.h"
#include "tests/support/scratch_dir.h"

namespace velquin_test {

// Pixels as red, green, blue, top row first, no row padding.
struct RgbImage {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgb;
  const uint8_t* At(int x, int y) const { return &rgb[(static_cast<size_t>(y) * width + x) * 3]; }
};

// mutool draw's picture of a page (from 1) at a resolution, turned
// clockwise by a multiple of 90 degrees after the page's own /Rotate.
// Fails the test (and gives an empty picture) when mutool fails.
RgbImage ReferenceRender(const std::string& pdf, int page, int dpi, int rotation, const ScratchDir& dir);

// The top left part of a picture.
RgbImage Crop(const RgbImage& image, int width, int height);

// How far two pictures of the same size are apart.
struct Difference {
  int maxChannel = 0;       // the largest difference of one colour component
  double fractionOver = 0;  // the share of pixels with a component more than `threshold` off
};
Difference Compare(const RgbImage& a, const RgbImage& b, int threshold);

// A memory device context with a bitmap of the display's format selected;
// everything is given back when it goes.
class MemoryBitmap {
 public:
  MemoryBitmap(int width, int height);
  ~MemoryBitmap();
  MemoryBitmap(const MemoryBitmap&) = delete;
  MemoryBitmap& operator=(const MemoryBitmap&) = delete;

  HDC Dc() const { return dc_; }
  win32::BitmapSurface Surface() const { return win32::SelectedSurface(dc_); }
  // Sets every byte of the pixels, so that untouched pixels show.
  void FillBytes(uint8_t value);
  // The pixels of a 32-bit bitmap as RGB.
  RgbImage ToRgb() const;

 private:
  HDC dc_ = nullptr;
  HBITMAP bitmap_ = nullptr;
  HGDIOBJ previous_ = nullptr;
};

// The page-to-pixel matrix of a region as the engine builds it: the
// rotation R, then the translation T that puts the turned region at the
// origin, the vertical flip F and the scale S, combined with the host's
// own ASFixedMatrixConcat, ASFixedMatrixTransformRect and ASFixedMul.
ASFixedMatrix RegionMatrix(viewer::Host& host, const ASFixedRect& region, int rotation, ASFixed scale);

// Fixed-point pixels per point for a resolution, as the engine rounds it.
ASFixed ScaleForDpi(int dpi);

// Draws a page through the host's PDPageDrawContentsToWindow; false when
// the host raised.
bool DrawThroughHost(viewer::Host& host, PDPage page, HDC dc, const ASFixedMatrix& matrix,
                     const ASFixedRect& updateRect);

// The page's box as the host reports it (PDPageGetMediaBox), its rotation.
ASFixedRect PageBox(viewer::Host& host, PDPage page);
int PageRotation(viewer::Host& host, PDPage page);

}  // namespace velquin_test
