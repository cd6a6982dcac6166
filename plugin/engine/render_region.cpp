#include "plugin/engine/render_region.h"

#include <algorithm>
#include <cstdint>

#include "plugin/engine/engine_message.h"
#include "plugin/host/host_services.h"
#include "plugin/imaging/dib_bitmap.h"

namespace {

// Displays of this depth and more have no system palette to capture.
constexpr int kTrueColourBits = 32;

constexpr char kBitmapFailure[] = "Error in creating new bitmap..";
constexpr char kScreenReleaseFailure[] = "temporaryDC is not properly cleaned!";
constexpr char kSelectFailure[] = "Error selecting pEmptyBitmap1 to memDC1!";

// The host paints the page's background and contents over the pixels
// whose centres lie inside the update rectangle, and clips to the bitmap.
// A region's bitmap has its rounded device size, and a band is moved by
// less than a pixel into the page's rows (PlaceBand): the region measures
// up to a pixel and a half less than its bitmap on either side. So the
// update rectangle is the region widened by this many pixels on every
// side: every pixel of the bitmap is drawn, none left as the blank
// bitmap's black, and a band's edge rows show what lies there.
constexpr int64_t kUpdateMarginPixels = 2;
// However small the scale, the margin stays within an inch.
constexpr int64_t kMaxUpdateMargin = int64_t{72} << 16;

ASFixed Widened(ASFixed edge, int64_t by) {
  return static_cast<ASFixed>(std::clamp<int64_t>(int64_t{edge} + by, INT32_MIN, INT32_MAX));
}

ASFixedRect UpdateRect(const ASFixedRect& region, ASFixed scale) {
  // Pixels in fixed-point points: pixels / (scale / 2^16) * 2^16.
  const int64_t margin = scale > 0 ? std::min((kUpdateMarginPixels << 32) / scale, kMaxUpdateMargin) : 0;
  return {Widened(region.left, -margin), Widened(region.top, margin), Widened(region.right, margin),
          Widened(region.bottom, -margin)};
}

}  // namespace

bool RenderRegion(PDPage page, const ASFixedRect& region, const RegionPlacement& placement, int displayBitsPerPixel,
                  RegionKind kind, const PageConversionRequest& request, PageResources& r) {
  const bool band = kind == RegionKind::TiffBand;
  const int width = placement.deviceRect.Width();
  const int height = placement.deviceRect.Height();
  HDC screen = ::GetDC(nullptr);
  // A region of no pixels has no bitmap of its own (the platform would
  // hand out its 1 x 1 stock bitmap, and a page of one black pixel would
  // pass for the picture).
  r.bitmap = width > 0 && height > 0 ? ::CreateCompatibleBitmap(screen, width, height) : nullptr;
  const int released = ::ReleaseDC(nullptr, screen);
  if (band && !r.bitmap) {
    EngineMessage(request, kBitmapFailure);
    return false;
  }
  if (band && released != 1) EngineMessage(request, kScreenReleaseFailure);
  if (!r.bitmap) return true;

  r.bitmapSelectedOver = ::SelectObject(r.memoryDc, r.bitmap);
  if (!r.bitmapSelectedOver) {
    if (band) {
      EngineMessage(request, kSelectFailure);
      return false;
    }
    // An undrawn bitmap must not become the page's picture.
    ReleaseDrawing(r);
    return true;
  }

  const ASFixedRect update = UpdateRect(region, placement.scale);
  PDPageDrawContentsToWindow(page, nullptr, r.memoryDc, false, &placement.matrix, &update, nullptr, nullptr);

  if (displayBitsPerPixel < kTrueColourBits) {
    r.palette = CaptureSystemPalette();
    if (r.palette) {
      r.paletteSelectedOver = ::SelectPalette(r.memoryDc, r.palette, FALSE);
      ::RealizePalette(r.memoryDc);
    }
  }
  ::SelectObject(r.memoryDc, r.bitmapSelectedOver);
  r.bitmapSelectedOver = nullptr;
  return true;
}
