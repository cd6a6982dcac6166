// What the drawing tests share: a memory device context holding a bitmap
// of the display's format, and the page matrices the engine builds.
#pragma once

#include <cstdint>

#include "platform/sdk/as_fixed.h"
#include "platform/viewer/host.h"
#include "platform/win32/gdi.h"
#include "platform/win32/process_state.h"
#include "tests/support/picture.h"

namespace velquin_test {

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
  Picture ToRgb() const;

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
