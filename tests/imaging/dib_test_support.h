// Helpers of the DIB tests: DIBs made byte by byte, reading their pixels,
// a private folder, recorded message boxes, and ImageMagick as an
// independent reader of bitmap files.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "plugin/imaging/dib.h"
#include "tests/support/dib_header.h"
#include "tests/support/drawn_bitmap.h"
#include "tests/support/message_recorder.h"

namespace dib_test {

using velquin_test::Color;
using velquin_test::DibStride;

// A DIB block: a 40-byte header with these fields (the rest 0), the table,
// then the pixel bytes as given.
inline DibHandle MakeDib(int width, int height, int bitCount, const std::vector<Color>& table,
                         const std::vector<uint8_t>& pixels, DWORD compression = BI_RGB, DWORD sizeImage = 0) {
  std::vector<uint8_t> bytes =
      velquin_test::HeaderBytes(velquin_test::DibHeader(width, height, bitCount, compression, sizeImage));
  for (const Color& c : table) bytes.insert(bytes.end(), {c.b, c.g, c.r, 0});
  bytes.insert(bytes.end(), pixels.begin(), pixels.end());
  DibHandle dib = GlobalAlloc(GHND, bytes.size());
  std::memcpy(GlobalLock(dib), bytes.data(), bytes.size());
  GlobalUnlock(dib);
  return dib;
}

// A locked view of a DIB of the 40-byte form.
class DibView {
 public:
  explicit DibView(DibHandle dib) : dib_(dib), data_(static_cast<uint8_t*>(GlobalLock(dib))) {
    if (data_) std::memcpy(&header_, data_, sizeof header_);
  }
  ~DibView() {
    if (data_) GlobalUnlock(dib_);
  }
  DibView(const DibView&) = delete;
  DibView& operator=(const DibView&) = delete;

  bool Valid() const { return data_ != nullptr; }
  const BITMAPINFOHEADER& Header() const { return header_; }
  const uint8_t* Data() const { return data_; }
  size_t BlockBytes() const { return GlobalSize(dib_); }
  int Width() const { return header_.biWidth; }
  int Height() const { return header_.biHeight; }
  int Bits() const { return header_.biBitCount; }
  Color TableColor(int i) const {
    const uint8_t* q = data_ + header_.biSize + 4 * i;
    return {q[2], q[1], q[0]};
  }
  const uint8_t* Pixels() const { return DibBits(data_); }
  // Row y counted from the top, as the picture shows it.
  const uint8_t* Row(int y) const {
    return Pixels() + static_cast<size_t>(Height() - 1 - y) * DibStride(Width(), Bits());
  }
  int IndexAt(int x, int y) const { return velquin_test::IndexAt(Row(y), Bits(), x); }
  Color ColorAt(int x, int y) const {
    if (Bits() == 24) {
      const uint8_t* p = Row(y) + 3 * x;
      return {p[2], p[1], p[0]};
    }
    return TableColor(IndexAt(x, y));
  }
  std::vector<Color> Colors() const {
    std::vector<Color> colors;
    for (int y = 0; y < Height(); ++y)
      for (int x = 0; x < Width(); ++x) colors.push_back(ColorAt(x, y));
    return colors;
  }

 private:
  DibHandle dib_;
  uint8_t* data_;
  BITMAPINFOHEADER header_{};
};

// A folder of the test's own, removed afterwards.
class TempFolder {
 public:
  TempFolder() {
    char pattern[] = "/tmp/velquin-dib-test-XXXXXX";
    if (mkdtemp(pattern)) path_ = pattern;
  }
  ~TempFolder() {
    if (!path_.empty()) std::filesystem::remove_all(path_);
  }
  std::string File(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

using velquin_test::MessageRecorder;

inline std::string ReadAll(FILE* pipe) {
  std::string out;
  char buffer[65536];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  return out;
}

// The picture of an image file as ImageMagick reads it, top row first; empty
// when it cannot. The path is the test's own, made in a TempFolder.
inline std::optional<std::vector<Color>> MagickPixels(const std::string& path, int& width, int& height) {
  std::string quoted = "'" + path + "'";
  FILE* identify = popen(("identify -format '%w %h' " + quoted + " 2>/dev/null").c_str(), "r");
  if (!identify) return std::nullopt;
  std::string size = ReadAll(identify);
  if (pclose(identify) != 0 || std::sscanf(size.c_str(), "%d %d", &width, &height) != 2) return std::nullopt;
  FILE* convert = popen(("convert " + quoted + " -depth 8 rgb:- 2>/dev/null").c_str(), "r");
  if (!convert) return std::nullopt;
  std::string rgb = ReadAll(convert);
  if (pclose(convert) != 0 || rgb.size() != static_cast<size_t>(width) * height * 3) return std::nullopt;
  std::vector<Color> colors;
  for (size_t i = 0; i < rgb.size(); i += 3)
    colors.push_back(
        {static_cast<uint8_t>(rgb[i]), static_cast<uint8_t>(rgb[i + 1]), static_cast<uint8_t>(rgb[i + 2])});
  return colors;
}

}  // namespace dib_test
