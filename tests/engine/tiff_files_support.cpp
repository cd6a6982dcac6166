/*
 * Turns a pixel function into DIB bands, passes them through the engine's tag, row and end-of-page
 * calls, and reads the result back with libtiff or the command-line tools. The same function
 * serves as input and expectation: WritePage renders it through MakeBandDib, and a test compares
 * it with what ReadPixels decodes. RedirectToFullDevice and TinyDisk provide the conditions for
 * testing writes that run out of room.
 */
#include "tiff_files_support.h"

#include <fcntl.h>
#include <sched.h>
#include <stdlib.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <regex>
#include <sstream>

#include <gtest/gtest.h>

#include "platform/win32/memory.h"
#include "plugin/engine/tiff_output.h"

namespace tiff_test {

namespace {
// Stores value least significant byte first, whatever the host's byte order, and advances the
// caller's pointer so that successive calls lay the fields back to back.
void Put(uint8_t*& out, uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) *out++ = static_cast<uint8_t>(value >> (8 * i));
}
}  // namespace

HGLOBAL MakeBandDib(int width, int top, int height, bool colour, const PagePixel& pixel) {
  const uint32_t bits = colour ? 24 : 1;
  // Rounds a row up to whole 32-bit words: 203 pixels take 28 bytes at 1 bit, and 612 at 24 bits,
  // of which 609 hold pixels.
  const uint32_t stride = (static_cast<uint32_t>(width) * bits + 31) / 32 * 4;
  const uint32_t tableBytes = colour ? 0 : 8;
  // GHND zeroes the block, and the 1-bit rows depend on it: only white pixels set a bit below,
  // black ones are left as they are.
  HGLOBAL dib = ::GlobalAlloc(GHND, 40 + tableBytes + size_t{stride} * height);
  auto* p = static_cast<uint8_t*>(::GlobalLock(dib));
  Put(p, 40, 4);  // biSize
  Put(p, static_cast<uint32_t>(width), 4);
  Put(p, static_cast<uint32_t>(height), 4);
  Put(p, 1, 2);     // biPlanes
  Put(p, bits, 2);  // biBitCount
  Put(p, 0, 4);     // BI_RGB
  Put(p, stride * static_cast<uint32_t>(height), 4);
  Put(p, 0, 4);  // biXPelsPerMeter
  Put(p, 0, 4);  // biYPelsPerMeter
  Put(p, 0, 4);  // biClrUsed: the default, 2 for 1 bit
  Put(p, 0, 4);  // biClrImportant
  if (!colour) {
    Put(p, 0x00000000, 4);  // colour 0 black
    Put(p, 0x00FFFFFF, 4);  // colour 1 white
  }
  for (int fileRow = 0; fileRow < height; ++fileRow) {
    uint8_t* row = p + size_t{stride} * fileRow;
    // By now p is past the header and table. Rows are stored bottom-up, so with top 60 and height
    // 60 the first stored row is page row 119.
    const int y = top + height - 1 - fileRow;
    for (int x = 0; x < width; ++x) {
      const uint32_t c = pixel(x, y);
      if (colour) {
        // DIB samples run blue, green, red, so 0x102030 is stored as 30 20 10.
        row[3 * x] = static_cast<uint8_t>(c);
        row[3 * x + 1] = static_cast<uint8_t>(c >> 8);
        row[3 * x + 2] = static_cast<uint8_t>(c >> 16);
      } else if (c == 0xFFFFFF) {
        row[x / 8] |= static_cast<uint8_t>(0x80 >> (x & 7));
      }
    }
    // Padding filled with a marker, which must never reach the file.
    for (uint32_t i = (static_cast<uint32_t>(width) * bits + 7) / 8; i < stride; ++i) row[i] = 0xA5;
  }
  ::GlobalUnlock(dib);
  // The caller owns the block and releases it with GlobalFree.
  return dib;
}

PageConversionRequest Request(TIFF* tiff, const char* compression, bool colour, int pageIndex, int pageCount,
                              bool silent) {
  PageConversionRequest r{};
  r.outputPath = "page.tif";
  r.tiff = tiff;
  r.pageIndex = pageIndex;
  r.pageCount = pageCount;
  r.format = ParseOutputFormat(compression);
  r.colorOutput = colour ? 1 : 0;
  r.colorBits = 24;
  r.silent = silent;
  return r;
}

PageGeometry Geometry(int width, int height, float dpi) {
  PageGeometry g;
  g.dpi = dpi;
  g.width = width;
  g.height = height;
  g.deviceRect = {0, 0, width, height};
  return g;
}

bool WritePage(TIFF* tiff, const PageGeometry& geometry, const PageConversionRequest& request,
               const std::vector<int>& bandHeights, const PagePixel& pixel, uint32_t* scanlines) {
  WriteTiffTags(tiff, geometry, request);
  uint32_t scanline = 0;
  int top = 0;
  bool written = true;
  for (int height : bandHeights) {
    HGLOBAL dib = MakeBandDib(geometry.width, top, height, request.colorOutput != 0, pixel);
    // The count is carried from band to band, so each band continues below the one before.
    written = WriteTiffRows(tiff, dib, request, geometry.width, height, scanline);
    ::GlobalFree(dib);
    if (!written) break;
    top += height;
  }
  // Reported after a failed band too, so a test can see how far the page got.
  if (scanlines) *scanlines = scanline;
  // After a failed band the page is not ended; dropping it or closing the handle is left to the
  // caller.
  return written && EndTiffPage(tiff);
}

bool RedirectToFullDevice(TIFF* tiff) {
  const int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
  if (full < 0) return false;
  // Replaces the file behind libtiff's own descriptor number, so the handle carries on unaware and
  // data it still has buffered fails as well.
  const bool redirected = ::dup2(full, TIFFFileno(tiff)) >= 0;
  ::close(full);
  return redirected;
}

TinyDisk::TinyDisk(const std::string& folder, const char* size) : folder_(folder) {
  if (::unshare(CLONE_NEWNS) != 0) return;
  // Makes every mount private first; with shared propagation the tmpfs would also appear outside
  // this namespace.
  if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return;
  const std::string options = std::string("size=") + size;
  mounted_ = ::mount("tmpfs", folder.c_str(), "tmpfs", 0, options.c_str()) == 0;
}

TinyDisk::~TinyDisk() {
  // A lazy unmount succeeds even while a file on the disk is still open.
  if (mounted_) ::umount2(folder_.c_str(), MNT_DETACH);
}

std::string RunCommand(const std::string& command, int* exitCode) {
  std::string output;
  int status = -1;
  if (std::FILE* pipe = ::popen(command.c_str(), "r")) {
    char buffer[4096];
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, got);
    status = ::pclose(pipe);
  }
  // Gives -1 when the command could not be started or was ended by a signal, so a real exit status
  // is never confused with either.
  if (exitCode) *exitCode = (status != -1 && WIFEXITED(status)) ? WEXITSTATUS(status) : -1;
  return output;
}

std::vector<uint32_t> ReadPixels(TIFF* tiff) {
  uint32_t width = 0, height = 0;
  uint16_t samples = 1, bits = 1;
  TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width);
  TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &height);
  // The defaulted getters supply the TIFF default of 1 when a tag is absent.
  TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &samples);
  TIFFGetFieldDefaulted(tiff, TIFFTAG_BITSPERSAMPLE, &bits);
  std::vector<uint8_t> row(static_cast<size_t>(TIFFScanlineSize64(tiff)));
  std::vector<uint32_t> pixels;
  pixels.reserve(size_t{width} * height);
  for (uint32_t y = 0; y < height; ++y) {
    if (TIFFReadScanline(tiff, row.data(), y, 0) != 1) {
      ADD_FAILURE() << "scanline " << y << " cannot be read";
      // An empty result makes the caller's check of the pixel count fail too.
      return {};
    }
    for (uint32_t x = 0; x < width; ++x) {
      if (samples == 3 && bits == 8)
        pixels.push_back(uint32_t{row[3 * x]} << 16 | uint32_t{row[3 * x + 1]} << 8 | row[3 * x + 2]);
      else  // 1 bit, min-is-white: a set bit is black
        pixels.push_back(((row[x / 8] >> (7 - (x & 7))) & 1) ? 0x000000 : 0xFFFFFF);
    }
  }
  return pixels;
}

std::vector<int> DumpedTags(const std::string& path) {
  // "ImageWidth (256) SHORT (3) 1<203>": the tag's name, then its number.
  std::istringstream text(RunCommand("tiffdump '" + path + "' 2>&1"));
  std::vector<int> tags;
  std::string line;
  // Captures the number in the first parentheses; the type and count must follow, so header lines
  // do not match.
  static const std::regex entry(R"(^\S.*? \((\d+)\) [A-Z0-9]+ \(\d+\) )");
  int directories = 0;
  while (std::getline(text, line)) {
    // Stops at the second directory heading, leaving out later pages' tags.
    if (line.rfind("Directory ", 0) == 0 && ++directories > 1) break;
    std::smatch m;
    if (std::regex_search(line, m, entry)) tags.push_back(std::stoi(m[1]));
  }
  return tags;
}

}  // namespace tiff_test
