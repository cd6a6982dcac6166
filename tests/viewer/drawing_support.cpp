#include "tests/viewer/drawing_support.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include <gtest/gtest.h>

#include "tests/support/child_process.h"
#include "tests/support/host_calls.h"
#include "tests/support/pdf_fixture.h"

namespace velquin_test {

namespace {

// A binary PPM (P6, maximum 255), as mutool writes it.
RgbImage ReadPpm(const std::string& bytes) {
  RgbImage image;
  size_t pos = 0;
  auto token = [&]() {
    while (pos < bytes.size() && std::isspace(static_cast<unsigned char>(bytes[pos]))) ++pos;
    const size_t start = pos;
    while (pos < bytes.size() && !std::isspace(static_cast<unsigned char>(bytes[pos]))) ++pos;
    return bytes.substr(start, pos - start);
  };
  if (token() != "P6") return image;
  const int width = std::atoi(token().c_str());
  const int height = std::atoi(token().c_str());
  if (token() != "255" || width <= 0 || height <= 0) return image;
  ++pos;  // the single blank after the maximum
  const size_t size = static_cast<size_t>(width) * height * 3;
  if (bytes.size() - pos < size) return image;
  image.width = width;
  image.height = height;
  image.rgb.assign(bytes.begin() + static_cast<long>(pos), bytes.begin() + static_cast<long>(pos + size));
  return image;
}

ASFixedMatrix Matrix(ASFixed a, ASFixed b, ASFixed c, ASFixed d, ASFixed h, ASFixed v) { return {a, b, c, d, h, v}; }

}  // namespace

RgbImage ReferenceRender(const std::string& pdf, int page, int dpi, int rotation, const ScratchDir& dir) {
  const std::string out = dir.File("reference-" + std::to_string(page) + "-" + std::to_string(rotation) + ".ppm");
  std::string printed;
  const int status = RunProgram({"mutool", "draw", "-q", "-r", std::to_string(dpi), "-R", std::to_string(rotation),
                                 "-o", out, pdf, std::to_string(page)},
                                &printed);
  EXPECT_EQ(status, 0) << printed;
  RgbImage image = status == 0 ? ReadPpm(ReadFile(out)) : RgbImage{};
  EXPECT_GT(image.width, 0) << "no picture from mutool for " << pdf;
  return image;
}

RgbImage Crop(const RgbImage& image, int width, int height) {
  RgbImage part;
  part.width = std::min(width, image.width);
  part.height = std::min(height, image.height);
  for (int y = 0; y < part.height; ++y)
    part.rgb.insert(part.rgb.end(), image.At(0, y), image.At(0, y) + static_cast<size_t>(part.width) * 3);
  return part;
}

Difference Compare(const RgbImage& a, const RgbImage& b, int threshold) {
  Difference d;
  if (a.width != b.width || a.height != b.height) {
    d.maxChannel = 255;
    d.fractionOver = 1;
    return d;
  }
  size_t over = 0;
  for (size_t i = 0; i < a.rgb.size(); i += 3) {
    int worst = 0;
    for (size_t c = 0; c < 3; ++c) worst = std::max(worst, std::abs(a.rgb[i + c] - b.rgb[i + c]));
    d.maxChannel = std::max(d.maxChannel, worst);
    over += worst > threshold ? 1 : 0;
  }
  d.fractionOver = a.rgb.empty() ? 0 : static_cast<double>(over) / (a.rgb.size() / 3);
  return d;
}

MemoryBitmap::MemoryBitmap(int width, int height) {
  HDC screen = GetDC(nullptr);
  dc_ = CreateCompatibleDC(screen);
  bitmap_ = CreateCompatibleBitmap(screen, width, height);
  ReleaseDC(nullptr, screen);
  previous_ = SelectObject(dc_, bitmap_);
  EXPECT_NE(previous_, nullptr) << "bitmap of " << width << " x " << height << " not selected";
}

MemoryBitmap::~MemoryBitmap() {
  SelectObject(dc_, previous_);
  DeleteObject(bitmap_);
  DeleteDC(dc_);
}

void MemoryBitmap::FillBytes(uint8_t value) {
  const win32::BitmapSurface s = Surface();
  std::memset(s.bits, value, s.stride * s.height);
}

RgbImage MemoryBitmap::ToRgb() const {
  const win32::BitmapSurface s = Surface();
  RgbImage image;
  if (s.bitsPerPixel != 32) return image;
  image.width = s.width;
  image.height = s.height;
  image.rgb.resize(static_cast<size_t>(s.width) * s.height * 3);
  for (int y = 0; y < s.height; ++y) {
    const uint8_t* row = s.bits + static_cast<size_t>(y) * s.stride;
    for (int x = 0; x < s.width; ++x) {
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
  if (rotation == 90) r = Matrix(0, minus, one, 0, 0, 0);
  if (rotation == 180) r = Matrix(minus, 0, 0, minus, 0, 0);
  if (rotation == 270) r = Matrix(0, one, minus, 0, 0, 0);
  ASFixedRect q;
  transform(&q, &r, &region);
  const ASFixedMatrix t = Matrix(one, 0, 0, one, mul(minus, q.left), mul(minus, q.bottom));
  const ASFixedMatrix f = Matrix(one, 0, 0, minus, 0, q.top - q.bottom);
  const ASFixedMatrix s = Matrix(scale, 0, 0, scale, 0, 0);
  ASFixedMatrix tr, ftr, sftr;
  concat(&tr, &t, &r);
  concat(&ftr, &f, &tr);
  concat(&sftr, &s, &ftr);
  return sftr;
}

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
