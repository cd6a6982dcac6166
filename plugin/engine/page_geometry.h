// Where a page is drawn: its box, rotation, the resolution actually used,
// the scale and matrix from page space to pixels, and the pixel size.
#pragma once

#include "platform/sdk/as_fixed.h"
#include "platform/sdk/as_types.h"
#include "plugin/engine/output_format.h"

// Pixels; normalised so that left <= right and top <= bottom.
struct DeviceRect {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
  int Width() const { return right - left; }
  int Height() const { return bottom - top; }
};

struct PageGeometry {
  ASFixedRect mediaBox{};
  int rotation = 0;            // 0, 90, 180 or 270
  float viewResolution = 0;    // device pixels per inch of the active view
  float dpi = 0;               // effective resolution; the TIFF resolution tags
  ASFixed scale = 0;           // pixels per point
  ASFixedMatrix pageMatrix{};  // page space to pixels, whole page
  DeviceRect deviceRect;
  int width = 0;
  int height = 0;
};

// Settles the resolution a page is drawn at and where its pixels go: the
// view's own resolution when requestedDpi is 0, then the limits (400 dpi for
// pages 28 inches wide, or high once rotated a quarter turn; 10,000,000 bytes
// of 24-bit picture for BMP and JPEG, which are held whole). May raise (host
// calls).
PageGeometry ComputePageGeometry(PDPage page, AVPageView view, float requestedDpi, FormatKind kind);
