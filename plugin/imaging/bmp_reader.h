// Reads an uncompressed Windows bitmap file (1, 4, 8 or 24 bits per pixel)
// into an RgbImage. The file is read front to back through a buffered stream,
// the header field by field, the palette and each indexed row in one block,
// 24-bit rows many at a time; a
// running count of the bytes consumed decides the row padding and the skip to
// the pixel data, so the reader never seeks. The count is the one a read byte
// by byte would keep: a failed read counts the bytes it got and the one that
// was missing. The engine's JPEG path reads its intermediate bitmap file with
// it.
//
// Layout read (little-endian; the standard Windows field names):
//   0  bfType 'B' 'M'         14 biSize (taken as 40 whatever it says)
//   2  bfSize                 18 biWidth, 22 biHeight (signed; rows bottom first)
//   6  bfReserved1, bfReserved2  26 biPlanes, 28 biBitCount, 30 biCompression (0)
//   10 bfOffBits (signed)     34 biSizeImage, 38/42 pixels per metre,
//                             46 biClrUsed (0: 2^biBitCount), 50 biClrImportant
//   54 palette of 4-byte entries (blue, green, red, reserved) at 1, 4, 8 bits
//   bfOffBits: the rows, bottom row first, each padded to a multiple of 4
//   bytes counted from bfOffBits.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <string>

#include "plugin/imaging/picture_rows.h"
#include "plugin/imaging/rgb_image.h"

class BmpReader {
 public:
  // "OK" after construction and at the start of every read; the failure's
  // text when a read fails.
  std::string errorText = "OK";
  // File bytes consumed by the current read; 0 at its start.
  int32_t bytesRead = 0;

  // Reads the file at path. width and height are set to 0 first, and to
  // biWidth and biHeight once the header and the palette have been read, so a
  // later failure leaves them set. Returns a new buffer of width × height × 3
  // bytes (non-null also when it is empty) with errorText "OK"; on failure
  // returns null with the file closed, everything it allocated freed and
  // errorText one of:
  //   "Can't open file for reading :\n" + path
  //   "Read Error!"                  a signature byte, header field or palette byte is missing
  //   "Not a valid BMP File"         the file does not start with 'B' 'M'
  //   "This is a compressed file."   biCompression is not 0
  //   "Unsupported bit count"        biBitCount is not 1, 4, 8 or 24
  //   "Out of memory"                the palette's size does not fit 32 bits
  //   "Corrupt palette"              header and palette end beyond bfOffBits
  //   "Memory alloc Failed"          a negative dimension (a top-down file),
  //                                  width × height × 3 beyond 32 bits, or no memory
  //   "Read Error"                   a byte before or in the pixel rows is missing
  //   "Palette index out of range"   a pixel names an entry the palette lacks
  // Shows nothing. Raises nothing but std::bad_alloc, when not even the
  // error text fits in memory.
  RgbImage* ReadBmp(const char* path, int32_t& width, int32_t& height);

  // As ReadBmp, with the same checks, failures, texts, count, width and
  // height, but the rows of a 24-bit file come back as the file stores each
  // (blue, green, red, with its padding), read straight from the file into
  // their places top row first, with no pass over them; an indexed file
  // comes back as ReadBmp gives it. The rows are read at their place in the
  // file, so a file that cannot be read at a position (a pipe) reads as one
  // that ends where they start ("Read Error"). On success `rows` describes
  // the picture in the buffer (the JPEG writer takes it as it is); on
  // failure it is left empty. The buffer is released with FreeRgbImage.
  // Shows nothing; raises as ReadBmp.
  uint8_t* ReadBmpRows(const char* path, int32_t& width, int32_t& height, PictureRows& rows);

 private:
  struct Header;

  // ReadBmp, or ReadBmpRows when `stored` is given.
  uint8_t* Read(const char* path, int32_t& width, int32_t& height, PictureRows* stored);

  // Adds to bytesRead.
  void Count(uint64_t bytes);
  // Reads count bytes, counting those read and, when the file ends first,
  // the one that was missing. False when the file ends first.
  bool ReadBlock(std::FILE* file, uint8_t* buffer, size_t count);
  // Reads and drops count bytes, counting as ReadBlock does.
  bool Skip(std::FILE* file, uint64_t count);
  // Reads a little-endian field of 1 to 4 bytes, counting its full width
  // whether or not it can be read. False when it cannot be read in full.
  bool ReadField(std::FILE* file, int bytes, uint32_t& value);
  bool ReadHeader(std::FILE* file, Header& header);
  // Reads the rows of a 24-bit file, bottom row first, each followed by
  // its padding, into the picture, top row first, as red, green, blue.
  // False with "Read Error", counted as ReadBlock counts, when the file
  // ends first; false with "Memory alloc Failed" when the block the rows
  // are read into cannot be had.
  // Reads `rows` rows of `rowBytes` bytes each, starting where bytesRead
  // stands, straight into their places in `pixels`: the first row read
  // (the bottom one) last. Counts as ReadBlock does; false when the file
  // ends first.
  bool ReadRowsUpsideDown(std::FILE* file, uint8_t* pixels, size_t rows, size_t rowBytes);
  bool ReadRgbRows(std::FILE* file, int32_t rows, size_t rowBytes, size_t paddingBytes, RgbImage* pixels);
  RgbImage* Fail(std::string text);
  // Turns one row's packed indices (got of them read) into RGB pixels of the
  // palette (red, green, blue per entry). False, with the count and the
  // failure set as the byte-by-byte read sets them, at the first pixel that
  // names an entry beyond `entries` or whose byte is missing.
  bool DecodeIndexedRow(const uint8_t* packed, size_t got, unsigned bits, uint32_t entries,
                        const std::array<uint8_t, 3>* palette, int32_t width, RgbImage* out);
};
