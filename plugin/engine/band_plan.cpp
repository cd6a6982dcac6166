/*
 * Cuts a page into strips along its displayed vertical axis and fits each strip to the whole
 * page's pixel rows. PlanBands fixes the count, extent and start edge once; BandRegion then gives
 * a strip's page rectangle and PlaceBand its drawing matrix. Strips are asked for in order, since
 * the extra one starts at the previous one's far edge.
 */
#include "plugin/engine/band_plan.h"

#include <algorithm>
#include <cstdint>

namespace {

// A band's display-format bitmap holds about this many bytes; every page has
// at least two bands.
constexpr int64_t kBandTargetBytes = 10000000;
constexpr int kMinimumBands = 2;
// However absurd the page, the band count and the extra band fit an int.
constexpr int64_t kMaximumBands = INT32_MAX - 1;

}  // namespace

BandPlan PlanBands(const PageGeometry& g, int displayBitsPerPixel) {
  const ASFixedRect& box = g.mediaBox;
  ASFixed extent = 0;
  BandPlan plan;
  switch (g.rotation) {
    case 90:
      extent = box.right - box.left;
      plan.startEdge = box.left;
      break;
    case 180:
      extent = box.top - box.bottom;
      plan.startEdge = box.bottom;
      break;
    case 270:
      extent = box.right - box.left;
      plan.startEdge = box.right;
      break;
    default:
      extent = box.top - box.bottom;
      plan.startEdge = box.top;
      break;
  }
  const int64_t bytesPerPixel = std::max(1, displayBitsPerPixel / 8);
  const int64_t pictureBytes = static_cast<int64_t>(g.width) * g.height * bytesPerPixel;
  // The division rounds down, so bands can exceed the target: 2480 by 3508 pixels at 4 bytes is
  // 34799360 bytes, giving 3 bands of about 11.6 million.
  plan.bandCount = static_cast<int>(std::clamp<int64_t>(pictureBytes / kBandTargetBytes, kMinimumBands, kMaximumBands));
  plan.bandExtent = extent / plan.bandCount;
  plan.remainder = extent % plan.bandCount;
  return plan;
}

ASFixedRect BandRegion(const BandPlan& plan, const PageGeometry& g, int index, const ASFixedRect& previous) {
  ASFixedRect band = g.mediaBox;
  const bool extra = index >= plan.bandCount;
  const ASFixed ext = extra ? plan.remainder : plan.bandExtent;
  // Coordinates grow from the start edge at 90 and 180 degrees and shrink from it otherwise; the
  // page's other two edges stay as they are.
  switch (g.rotation) {
    case 90:
      band.left = extra ? previous.right : plan.startEdge + index * plan.bandExtent;
      band.right = band.left + ext;
      break;
    case 180:
      band.bottom = extra ? previous.top : plan.startEdge + index * plan.bandExtent;
      band.top = band.bottom + ext;
      break;
    case 270:
      band.right = extra ? previous.left : plan.startEdge - index * plan.bandExtent;
      band.left = band.right - ext;
      break;
    default:
      band.top = extra ? previous.bottom : plan.startEdge - index * plan.bandExtent;
      band.bottom = band.top - ext;
      break;
  }
  return band;
}

RegionPlacement PlaceBand(const ASFixedRect& band, const PageGeometry& g, const RegionPlacement& page, int rowsAbove) {
  RegionPlacement placement = RegionTransform(band, g.rotation, g.scale);
  // How far below the page's top the band's top edge is, in 1/65536
  // pixels: points (16.16) times pixels per point (16.16), rounded.
  const int64_t points = int64_t{page.rotated.top} - placement.rotated.top;
  // Adding half a unit before the shift rounds to nearest. A band top 100.25 pixels down with 100
  // rows above it gives a shift of 16384, a quarter pixel.
  const int64_t exactTop = (points * g.scale + (int64_t{1} << 15)) >> 16;
  const int64_t shift = exactTop - (int64_t{rowsAbove} << 16);
  placement.matrix.v =
      static_cast<ASFixed>(std::clamp<int64_t>(int64_t{placement.matrix.v} + shift, INT32_MIN, INT32_MAX));
  return placement;
}
