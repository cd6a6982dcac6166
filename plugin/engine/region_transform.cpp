#include "plugin/engine/region_transform.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "plugin/host/host_services.h"

namespace {

// Device coordinates are kept within this many pixels of the origin, so
// that no edge, width or height of an absurd request leaves an int.
constexpr double kMaxDevicePixels = 1 << 30;

// The rotation matrices use the engine's minus one (0xFFFF0001), which is a
// hair smaller than -1.0: an edge of a rotated page can come out one pixel
// short.
ASFixedMatrix RotationMatrix(int rotation) {
  switch (rotation) {
    case 90:
      return {0, fixedMinusOne, fixedOne, 0, 0, 0};
    case 180:
      return {fixedMinusOne, 0, 0, fixedMinusOne, 0, 0};
    case 270:
      return {0, fixedOne, fixedMinusOne, 0, 0, 0};
    default:
      return {fixedOne, 0, 0, fixedOne, 0, 0};
  }
}

// A fixed-point edge in points to pixels: times the scale, plus one half,
// truncated toward zero.
int EdgeToPixels(ASFixed edge, ASFixed scale) {
  const double pixels = ASFixedToDouble(edge) * scale / 65536.0 + 0.5;
  return static_cast<int>(std::clamp(pixels, -kMaxDevicePixels, kMaxDevicePixels));
}

}  // namespace

RegionPlacement RegionTransform(const ASFixedRect& region, int rotation, ASFixed scale) {
  const ASFixedMatrix rotate = RotationMatrix(rotation);
  ASFixedRect q;
  ASFixedMatrixTransformRect(&q, &rotate, &region);

  const ASFixedMatrix translate = {
      fixedOne, 0, 0, fixedOne, ASFixedMul(fixedMinusOne, q.left), ASFixedMul(fixedMinusOne, q.bottom)};
  const ASFixedMatrix flip = {fixedOne, 0, 0, fixedMinusOne, 0, q.top - q.bottom};
  const ASFixedMatrix scaling = {scale, 0, 0, scale, 0, 0};

  ASFixedMatrix translated, flipped;
  RegionPlacement placement;
  placement.scale = scale;
  placement.rotated = q;
  ASFixedMatrixConcat(&translated, &translate, &rotate);
  ASFixedMatrixConcat(&flipped, &flip, &translated);
  ASFixedMatrixConcat(&placement.matrix, &scaling, &flipped);

  DeviceRect& r = placement.deviceRect;
  r.left = EdgeToPixels(q.left, scale);
  r.top = EdgeToPixels(q.top, scale);
  r.right = EdgeToPixels(q.right, scale);
  r.bottom = EdgeToPixels(q.bottom, scale);
  if (r.left > r.right) std::swap(r.left, r.right);
  if (r.top > r.bottom) std::swap(r.top, r.bottom);
  return placement;
}
