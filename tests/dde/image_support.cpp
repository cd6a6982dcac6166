/*
 * Writes image files of known page and pixel sizes, then cuts or ages them, so that a test can
 * compare what a checker finds with what was put in. TIFF and JPEG rows go through libtiff and
 * libjpeg, while a BMP is built in a string from little-endian fields and written in one go.
 * WriteImage picks among the three writers by kind. Cutting, measuring and ageing work by path on
 * a finished file, so they come after the writer has returned.
 */
#include "image_support.h"

#include <sys/stat.h>
#include <sys/time.h>
#include <tiffio.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <stdexcept>

#include <jpeglib.h>

#include "tests/support/pdf_fixture.h"

namespace dde_test {

namespace {

void Put16(std::string& out, uint32_t v) {
  out += static_cast<char>(v & 0xFF);
  out += static_cast<char>(v >> 8 & 0xFF);
}
// The low half goes first, so 0x12345678 is stored as 78 56 34 12.
void Put32(std::string& out, uint32_t v) {
  Put16(out, v & 0xFFFF);
  Put16(out, v >> 16);
}

}  // namespace

void WriteTiff(const std::string& path, const std::vector<PixelSize>& pages, bool bilevel) {
  TIFF* tiff = TIFFOpen(path.c_str(), "w");
  if (!tiff) throw std::runtime_error("cannot write " + path);
  for (const PixelSize& page : pages) {
    // All the tags are set again for each page, because libtiff starts every new directory from
    // its defaults.
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, page.width);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, page.height);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, bilevel ? 1 : 8);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, bilevel ? COMPRESSION_CCITTFAX4 : COMPRESSION_NONE);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, page.height);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    // A bilevel row packs eight pixels into a byte, rounded up: 1700 pixels take 213 bytes.
    std::vector<uint8_t> row(bilevel ? (page.width + 7) / 8 : page.width, 0);
    for (uint32_t y = 0; y < page.height; ++y) {
      row[0] = static_cast<uint8_t>(y);  // some ink, so the coding has work
      TIFFWriteScanline(tiff, row.data(), y, 0);
    }
    TIFFWriteDirectory(tiff);
  }
  TIFFClose(tiff);
}

void WriteBmp(const std::string& path, PixelSize size, int bits) {
  const uint32_t colours = bits <= 8 ? 1u << bits : 0;
  // BMP rows are padded to a multiple of four bytes: 33 pixels at 1 bit take 8 bytes, not 5.
  const uint32_t stride = (size.width * bits + 31) / 32 * 4;
  // The pixels follow the 14-byte file header, the 40-byte info header and four bytes per palette
  // colour: offset 54 at 24 bits, 1078 at 8 bits.
  const uint32_t pixelsAt = 54 + colours * 4;
  std::string out = "BM";
  Put32(out, pixelsAt + stride * size.height);
  Put32(out, 0);
  Put32(out, pixelsAt);
  Put32(out, 40);
  Put32(out, size.width);
  Put32(out, size.height);
  Put16(out, 1);
  Put16(out, bits);
  for (uint32_t v : {0u, stride * size.height, 2835u, 2835u, colours, 0u}) Put32(out, v);
  // An even grey ramp from black to white: at 8 bits entry c is c times 0x010101, at 1 bit the two
  // entries are 0 and 0xFFFFFF.
  for (uint32_t c = 0; c < colours; ++c) Put32(out, c * 0xFFFFFF / std::max(1u, colours - 1));
  out.append(static_cast<size_t>(stride) * size.height, '\x7F');
  velquin_test::WriteFile(path, out);
}

void WriteJpeg(const std::string& path, PixelSize size) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) throw std::runtime_error("cannot write " + path);
  jpeg_compress_struct cinfo;
  jpeg_error_mgr jerr;
  cinfo.err = jpeg_std_error(&jerr);
  jpeg_create_compress(&cinfo);
  jpeg_stdio_dest(&cinfo, file);
  cinfo.image_width = size.width;
  cinfo.image_height = size.height;
  cinfo.input_components = 3;
  cinfo.in_color_space = JCS_RGB;
  jpeg_set_defaults(&cinfo);
  jpeg_start_compress(&cinfo, TRUE);
  std::vector<JSAMPLE> row(size.width * 3);
  for (uint32_t y = 0; y < size.height; ++y) {
    for (size_t x = 0; x < row.size(); ++x) row[x] = static_cast<JSAMPLE>((x + y) * 7);
    JSAMPROW rows[] = {row.data()};
    jpeg_write_scanlines(&cinfo, rows, 1);
  }
  // This writes the end marker and flushes the last data into the file, so it has to come before
  // fclose.
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  std::fclose(file);
}

void WriteImage(const std::string& path, FormatKind kind, PixelSize size) {
  switch (kind) {
    case FormatKind::Tiff:
      return WriteTiff(path, {size});
    case FormatKind::Bmp:
      return WriteBmp(path, size);
    case FormatKind::Jpeg:
      return WriteJpeg(path, size);
  }
}

void CutTo(const std::string& path, size_t keep) {
  if (::truncate(path.c_str(), static_cast<off_t>(keep)) != 0) throw std::runtime_error("cannot cut " + path);
}

size_t SizeOf(const std::string& path) { return static_cast<size_t>(std::filesystem::file_size(path)); }

void Age(const std::string& path, int seconds) {
  timeval now;
  ::gettimeofday(&now, nullptr);
  // The first entry is the access time, the second the modification time.
  const timeval times[2] = {{now.tv_sec - seconds, 0}, {now.tv_sec - seconds, 0}};
  ::utimes(path.c_str(), times);
}

}  // namespace dde_test
