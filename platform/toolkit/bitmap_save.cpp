// The toolkit's 1-bit writers: the dither (dither_impl.h) one row at a
// time, straight into a buffered file or into the caller's memory. Memory
// is a few rows whatever the picture's height, so a 600-dpi band of a wide
// page costs a few tens of kilobytes.
#include "platform/toolkit/bitmap_save.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "platform/toolkit/bitmap_impl.h"
#include "platform/toolkit/dither_impl.h"

using namespace toolkit;

namespace {

// bfSize is a 32-bit field.
constexpr uint64_t kMaxFileBytes = 0xFFFFFFFFu;
constexpr size_t kFileBufferBytes = 1 << 16;

bool IsSaveable(const TkBitmap& b) {
  if (!b.pixels || b.width <= 0 || b.height <= 0 || b.colorCount > 256) return false;
  switch (b.bitsPerPixel) {
    case 1:
    case 4:
    case 8:
    case 24:
      break;
    default:
      return false;
  }
  // Rows must be at least as long as the pixels they hold.
  uint64_t rowBytes = (uint64_t{static_cast<uint32_t>(b.width)} * static_cast<uint32_t>(b.bitsPerPixel) + 7) / 8;
  return b.bytesPerLine >= rowBytes;
}

// The checks both writers make; TK_SUCCESS with the 1-bit layout filled in,
// or the code of the first fault.
int CheckRequest(const TkBitmap* bitmap, int format, int bitsPerPixel, FileLayout& layout) {
  if (!bitmap || !IsSaveable(*bitmap)) return TK_ERROR_INVALID_ARGUMENT;
  if (format != TK_FORMAT_WINDOWS_BITMAP || bitsPerPixel != 1) return TK_ERROR_UNSUPPORTED;
  if (static_cast<uint32_t>(bitmap->width) > kMaxDimension || static_cast<uint32_t>(bitmap->height) > kMaxDimension)
    return TK_ERROR_UNSUPPORTED;
  layout = LayoutOf(static_cast<uint32_t>(bitmap->width), static_cast<uint32_t>(bitmap->height), 1, 2);
  if (layout.fileBytes > kMaxFileBytes) return TK_ERROR_UNSUPPORTED;
  return TK_SUCCESS;
}

// Little-endian field writers for the headers.
void Put16(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}
void Put32(std::vector<uint8_t>& out, uint32_t v) {
  Put16(out, v & 0xFFFF);
  Put16(out, v >> 16);
}

// BITMAPINFOHEADER and the two-colour table: the packed DIB's head, and
// what a bitmap file holds after its own header.
void PutInfoHeaderAndTable(std::vector<uint8_t>& out, const TkBitmap& b, const FileLayout& layout) {
  Put32(out, kInfoHeaderBytes);                          // biSize
  Put32(out, static_cast<uint32_t>(b.width));            // biWidth
  Put32(out, static_cast<uint32_t>(b.height));           // biHeight: positive, rows bottom-up
  Put16(out, 1);                                         // biPlanes
  Put16(out, 1);                                         // biBitCount
  Put32(out, kCompressionNone);                          // biCompression
  Put32(out, static_cast<uint32_t>(layout.imageBytes));  // biSizeImage
  Put32(out, static_cast<uint32_t>(b.xPelsPerMeter));    // biXPelsPerMeter
  Put32(out, static_cast<uint32_t>(b.yPelsPerMeter));    // biYPelsPerMeter
  Put32(out, 2);                                         // biClrUsed
  Put32(out, 2);                                         // biClrImportant
  // Colour table: colour 0 black, colour 1 white (blue, green, red, reserved).
  Put32(out, 0x00000000);
  Put32(out, 0x00FFFFFF);
}

std::vector<uint8_t> FileHeaders(const TkBitmap& b, const FileLayout& layout) {
  std::vector<uint8_t> out;
  out.reserve(static_cast<size_t>(layout.pixelOffset));
  // BITMAPFILEHEADER
  Put16(out, kBitmapSignature);                           // bfType
  Put32(out, static_cast<uint32_t>(layout.fileBytes));    // bfSize
  Put16(out, 0);                                          // bfReserved1
  Put16(out, 0);                                          // bfReserved2
  Put32(out, static_cast<uint32_t>(layout.pixelOffset));  // bfOffBits
  PutInfoHeaderAndTable(out, b, layout);
  return out;
}

// Removes what WriteFile created, only when path still names that regular
// file: a device or a file put in its place is never removed.
void RemoveIncomplete(const char* path, const struct stat& created) {
  struct stat now {};
  if (S_ISREG(created.st_mode) && ::lstat(path, &now) == 0 && now.st_dev == created.st_dev &&
      now.st_ino == created.st_ino)
    ::unlink(path);
}

// Creates the file and writes it whole; a regular file left incomplete is
// removed.
int WriteFile(const char* path, const std::vector<uint8_t>& headers, int32_t rows, OneBitDither& dither) {
  int fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) return TK_ERROR_WRITE;
  struct stat created {};
  std::FILE* file = ::fstat(fd, &created) == 0 ? ::fdopen(fd, "wb") : nullptr;
  if (!file) {
    ::close(fd);
    RemoveIncomplete(path, created);
    return TK_ERROR_WRITE;
  }
  std::setvbuf(file, nullptr, _IOFBF, kFileBufferBytes);
  bool written = std::fwrite(headers.data(), 1, headers.size(), file) == headers.size();
  for (int32_t row = 0; written && row < rows; ++row)
    written = std::fwrite(dither.NextRow(), 1, dither.RowBytes(), file) == dither.RowBytes();
  written = (std::fclose(file) == 0) && written;
  if (!written) {
    RemoveIncomplete(path, created);
    return TK_ERROR_WRITE;
  }
  return TK_SUCCESS;
}

}  // namespace

int TkSaveBitmap(const char* path, const TkBitmap* bitmap, int format, int bitsPerPixel, int /*quality*/) {
  // The quality has no meaning for an uncompressed 1-bit file.
  FileLayout layout;
  if (!path) return TK_ERROR_INVALID_ARGUMENT;
  if (int code = CheckRequest(bitmap, format, bitsPerPixel, layout); code != TK_SUCCESS) return code;
  try {
    const std::vector<uint8_t> headers = FileHeaders(*bitmap, layout);
    OneBitDither dither(*bitmap);
    return WriteFile(path, headers, bitmap->height, dither);
  } catch (const std::bad_alloc&) {
    return TK_ERROR_NO_MEMORY;
  }
}

uint64_t TkSavedDibBytes(const TkBitmap* bitmap, int format, int bitsPerPixel) {
  FileLayout layout;
  if (CheckRequest(bitmap, format, bitsPerPixel, layout) != TK_SUCCESS) return 0;
  return layout.fileBytes - kFileHeaderBytes;
}

int TkSaveBitmapMemory(const TkBitmap* bitmap, void* dib, size_t bytes, int format, int bitsPerPixel) {
  FileLayout layout;
  if (!dib) return TK_ERROR_INVALID_ARGUMENT;
  if (int code = CheckRequest(bitmap, format, bitsPerPixel, layout); code != TK_SUCCESS) return code;
  if (bytes < layout.fileBytes - kFileHeaderBytes) return TK_ERROR_INVALID_ARGUMENT;
  try {
    std::vector<uint8_t> head;
    PutInfoHeaderAndTable(head, *bitmap, layout);
    OneBitDither dither(*bitmap);
    auto* out = static_cast<uint8_t*>(dib);
    std::memcpy(out, head.data(), head.size());
    out += head.size();
    for (int32_t row = 0; row < bitmap->height; ++row, out += dither.RowBytes())
      std::memcpy(out, dither.NextRow(), dither.RowBytes());
    return TK_SUCCESS;
  } catch (const std::bad_alloc&) {
    return TK_ERROR_NO_MEMORY;
  }
}
