/*
 * Gives drawing tests a screen-format bitmap, a matrix that maps part of a page onto it, and calls
 * into the host. A test reads the page's box and rotation, builds the matrix from them and a
 * scale, draws through the bitmap's device context and reads the pixels back as RGB.
 */
#include "tests/viewer/drawing_support.h"

#include <cstring>

#include <gtest/gtest.h>

#include "tests/support/host_calls.h"

namespace velquin_test {

namespace {

ASFixedMatrix Matrix(ASFixed a, ASFixed b, ASFixed c, ASFixed d, ASFixed h, ASFixed v) { return {a, b, c, d, h, v}; }

}  // namespace

MemoryBitmap::MemoryBitmap(int width, int height) {
  HDC screen = GetDC(nullptr);
  dc_ = CreateCompatibleDC(screen);
  // Made from the screen, not from dc_: a new memory context holds a monochrome bitmap, and one
  // compatible with it would be monochrome too.
  bitmap_ = CreateCompatibleBitmap(screen, width, height);
  ReleaseDC(nullptr, screen);
  previous_ = SelectObject(dc_, bitmap_);
  EXPECT_NE(previous_, nullptr) << "bitmap of " << width << " x " << height << " not selected";
}

MemoryBitmap::~MemoryBitmap() {
  // GDI does not delete a bitmap that is still selected, so the old one goes back first.
  SelectObject(dc_, previous_);
  DeleteObject(bitmap_);
  DeleteDC(dc_);
}

void MemoryBitmap::FillBytes(uint8_t value) {
  const win32::BitmapSurface s = Surface();
  std::memset(s.bits, value, s.stride * s.height);
}

Picture MemoryBitmap::ToRgb() const {
  const win32::BitmapSurface s = Surface();
  Picture image;
  if (s.bitsPerPixel != 32) return image;
  image.width = s.width;
  image.height = s.height;
  image.rgb.resize(static_cast<size_t>(s.width) * s.height * 3);
  for (int y = 0; y < s.height; ++y) {
    const uint8_t* row = s.bits + static_cast<size_t>(y) * s.stride;
    for (int x = 0; x < s.width; ++x) {
      // Source rows lie stride bytes apart, the result is packed; the fourth byte of a pixel is
      // dropped.
      uint8_t* out = &image.rgb[(static_cast<size_t>(y) * s.width + x) * 3];
      out[0] = row[x * 4 + 2];
      out[1] = row[x * 4 + 1];
      out[2] = row[x * 4 + 0];
    }
  }
  return image;
}

ASFixedMatrix RegionMatrix(viewer::Host& host, const ASFixedRect& region, int rotation, ASFixed scale) {
  const auto concat = HostEntry<ASFixedMatrixConcatProc>(host, kAcroSupportHFTName, ASFixedMatrixConcatSEL);
  const auto transform =
      HostEntry<ASFixedMatrixTransformRectProc>(host, kAcroSupportHFTName, ASFixedMatrixTransformRectSEL);
  const auto mul = HostEntry<ASFixedMulProc>(host, kAcroSupportHFTName, ASFixedMulSEL);
  const ASFixed one = fixedOne;
  const ASFixed minus = fixedMinusOne;
  ASFixedMatrix r = Matrix(one, 0, 0, one, 0, 0);
  // Any angle but these three, 360 and -90 included, leaves the identity.
  if (rotation == 90) r = Matrix(0, minus, one, 0, 0, 0);
  if (rotation == 180) r = Matrix(minus, 0, 0, minus, 0, 0);
  if (rotation == 270) r = Matrix(0, one, minus, 0, 0, 0);
  ASFixedRect q;
  transform(&q, &r, &region);
  // A 612 x 792 point page turned by 90 has q.left 0 and q.bottom -612, so T lifts it by 612
  // points, less a trace: fixedMinusOne is one unit short of minus one.
  const ASFixedMatrix t = Matrix(one, 0, 0, one, mul(minus, q.left), mul(minus, q.bottom));
  const ASFixedMatrix f = Matrix(one, 0, 0, minus, 0, q.top - q.bottom);
  const ASFixedMatrix s = Matrix(scale, 0, 0, scale, 0, 0);
  ASFixedMatrix tr, ftr, sftr;
  // concat applies its second matrix first; swapped arguments would turn the shift as well.
  concat(&tr, &t, &r);
  concat(&ftr, &f, &tr);
  concat(&sftr, &s, &ftr);
  return sftr;
}

// Adding a half makes the cast round positive values to the nearest: 12 dpi gives 10922.67, stored
// as 10923.
ASFixed ScaleForDpi(int dpi) { return static_cast<ASFixed>(fixedOne * (dpi / 72.0) + 0.5); }

bool DrawThroughHost(viewer::Host& host, PDPage page, HDC dc, const ASFixedMatrix& matrix,
                     const ASFixedRect& updateRect) {
  const auto draw = HostEntry<PDPageDrawContentsToWindowProc>(host, kPDModelHFTName, PDPageDrawContentsToWindowSEL);
  return !RaisesHostError(host, [&] { draw(page, nullptr, dc, false, &matrix, &updateRect, nullptr, nullptr); });
}

ASFixedRect PageBox(viewer::Host& host, PDPage page) {
  ASFixedRect box{};
  HostEntry<PDPageGetMediaBoxProc>(host, kPDModelHFTName, PDPageGetMediaBoxSEL)(page, &box);
  return box;
}

int PageRotation(viewer::Host& host, PDPage page) {
  return HostEntry<PDPageGetRotateProc>(host, kPDModelHFTName, PDPageGetRotateSEL)(page);
}

}  // namespace velquin_test
