// The matrix and pixel rectangle of a page-space region (the whole box, or
// one band) at a rotation and scale.
#pragma once

#include "plugin/engine/page_geometry.h"

struct RegionPlacement {
  ASFixedMatrix matrix{};  // page space to the region's own bitmap
  DeviceRect deviceRect;
  ASFixed scale = 0;      // pixels per point, as given
  ASFixedRect rotated{};  // the region turned by the rotation, in points
};

// Rotates the region (0, 90, 180, 270), moves its rotated lower-left corner
// to the origin, flips it so its top row comes first, and scales it. The
// region lands at the top left of its own bitmap. Never raises.
RegionPlacement RegionTransform(const ASFixedRect& region, int rotation, ASFixed scale);
