#include "plugin/engine/page_geometry.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "plugin/engine/region_transform.h"
#include "plugin/host/host_services.h"

namespace {

// Pages this many inches wide (or high, shown rotated) are drawn at no more
// than kLargePageMaxDpi: their bitmaps would grow beyond any display memory.
constexpr double kLargePageInches = 28.0;
constexpr float kLargePageMaxDpi = 400.0f;
// BMP and JPEG pages are held whole: their 24-bit picture stays at or below
// this many bytes.
constexpr double kWholePageMaxBytes = 10000000.0;
// Device positions are 16.16 fixed-point numbers in the host's matrices and
// rectangles, so no pixel beyond this one can be addressed: a page side is
// held to it, its resolution lowered to fit, as for large pages. (Drawn
// beyond it, the bands far down the page would wrap around and come out
// black.)
constexpr double kMaxPageSidePixels = 32767.0;
// The scale is a fixed-point number: a request too high for it (or no
// measurable view) gets the largest (or no) scale, never an overflow.
constexpr double kMaxScale = 2147483647.0;

// z × r / viewResolution + 0.5, truncated, within 0 and kMaxScale; not a
// number counts as 0.
ASFixed Scale(ASFixed zoom, float r, float viewResolution) {
  const double scale = static_cast<double>(zoom) * r / viewResolution + 0.5;
  return static_cast<ASFixed>(scale >= 0 ? std::min(scale, kMaxScale) : 0.0);
}

float ViewResolution(AVPageView view) {
  const ASFixedRect inch = {0, ASInt32ToFixed(72), ASInt32ToFixed(72), 0};
  AVDevRect device{};
  AVPageViewRectToDevice(view, &inch, &device);
  return static_cast<float>(std::abs(device.right - device.left));
}

}  // namespace

PageGeometry ComputePageGeometry(PDPage page, AVPageView view, float requestedDpi, FormatKind kind) {
  PageGeometry g;
  g.viewResolution = ViewResolution(view);
  PDPageGetMediaBox(page, &g.mediaBox);
  g.rotation = PDPageGetRotate(page);

  float r = requestedDpi == 0 ? g.viewResolution : requestedDpi;
  const double w = ASFixedToDouble(g.mediaBox.right - g.mediaBox.left) / 72.0;
  const double h = ASFixedToDouble(g.mediaBox.top - g.mediaBox.bottom) / 72.0;
  if (w >= kLargePageInches && r > kLargePageMaxDpi) r = kLargePageMaxDpi;
  if ((g.rotation == 90 || g.rotation == 270) && h >= kLargePageInches && r > kLargePageMaxDpi) r = kLargePageMaxDpi;
  if (kind != FormatKind::Tiff && w * h * r * r * 3 > kWholePageMaxBytes)
    r = static_cast<float>(std::floor(std::sqrt(kWholePageMaxBytes / (3 * w * h))));
  const double longest = std::max(w, h);
  if (longest * r > kMaxPageSidePixels) r = static_cast<float>(std::floor(kMaxPageSidePixels / longest));
  g.dpi = r;

  g.scale = Scale(AVPageViewGetZoom(view), r, g.viewResolution);

  const RegionPlacement whole = RegionTransform(g.mediaBox, g.rotation, g.scale);
  g.pageMatrix = whole.matrix;
  g.deviceRect = whole.deviceRect;
  g.width = g.deviceRect.Width();
  g.height = g.deviceRect.Height();
  return g;
}
