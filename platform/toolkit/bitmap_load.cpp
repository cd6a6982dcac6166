// The toolkit's Windows bitmap reader. Every header field is outside input:
// sizes are proved against the limits below and against the file's real
// length (never against bfSize or biSizeImage, which writers often leave
// wrong or 0) before any memory is taken, and all header bytes are read
// through a bounded cursor.
#include "platform/toolkit/bitmap_load.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <functional>

#include "platform/toolkit/bitmap_impl.h"

using namespace toolkit;

namespace {

// The platform's memory blocks stop at 2 GiB (a 32-bit process's reach);
// one picture may take half of that.
constexpr uint64_t kMaxImageBytes = uint64_t{1} << 30;
// The header forms after the 12-byte core form: BITMAPINFOHEADER and its
// successors (V2 and V3 with colour masks, V4, V5). Their fields past the
// first 40 bytes (masks, colour space, gamma, profile) describe bit fields
// and colour management, which an uncompressed BI_RGB picture does not use.
constexpr uint32_t kInfoHeaderSizes[] = {40, 52, 56, 108, 124};
constexpr uint32_t kCoreHeaderBytes = 12;

// Reads little-endian fields from a buffer and remembers whether any read
// went past its end.
class Cursor {
 public:
  Cursor(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  uint16_t U16() { return static_cast<uint16_t>(Take(2)); }
  uint32_t U32() { return static_cast<uint32_t>(Take(4)); }
  int32_t S32() { return static_cast<int32_t>(U32()); }
  bool Ok() const { return ok_; }

 private:
  uint64_t Take(size_t bytes) {
    if (!ok_ || size_ - pos_ < bytes) {
      ok_ = false;
      return 0;
    }
    uint64_t value = 0;
    for (size_t i = 0; i < bytes; ++i) value |= uint64_t{data_[pos_ + i]} << (8 * i);
    pos_ += bytes;
    return value;
  }
  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
  bool ok_ = true;
};

// Reads exactly size bytes at offset; false when the file ends first or
// reading fails.
bool ReadAt(int fd, uint64_t offset, void* buffer, size_t size) {
  auto* out = static_cast<uint8_t*>(buffer);
  while (size > 0) {
    ssize_t got = ::pread(fd, out, size, static_cast<off_t>(offset));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    out += got;
    offset += static_cast<uint64_t>(got);
    size -= static_cast<size_t>(got);
  }
  return true;
}

// The fields of the headers that the reader uses.
struct Header {
  uint32_t pixelOffset = 0;  // bfOffBits
  uint32_t headerBytes = 0;  // biSize
  int32_t width = 0;
  int32_t height = 0;
  uint16_t planes = 0;
  uint16_t bitsPerPixel = 0;
  uint32_t compression = 0;
  int32_t xPelsPerMeter = 0;
  int32_t yPelsPerMeter = 0;
  uint32_t colorsUsed = 0;
};

bool IsInfoHeaderSize(uint32_t size) {
  for (uint32_t known : kInfoHeaderSizes)
    if (size == known) return true;
  return false;
}

// Parses the first 40 bytes of the info header. Result TK_SUCCESS or the
// code of the first fault found.
int ParseInfoHeader(Cursor& info, Header& h) {
  h.headerBytes = info.U32();
  if (!info.Ok()) return TK_ERROR_READ;
  if (h.headerBytes == kCoreHeaderBytes) return TK_ERROR_UNSUPPORTED;  // OS/2 core form: 16-bit sizes, RGBTRIPLEs
  if (!IsInfoHeaderSize(h.headerBytes)) return TK_ERROR_NOT_BITMAP;
  h.width = info.S32();
  h.height = info.S32();
  h.planes = info.U16();
  h.bitsPerPixel = info.U16();
  h.compression = info.U32();
  info.U32();  // biSizeImage: may be 0 for BI_RGB; the size follows from width, height and depth
  h.xPelsPerMeter = info.S32();
  h.yPelsPerMeter = info.S32();
  h.colorsUsed = info.U32();
  info.U32();  // biClrImportant: a display hint
  if (!info.Ok()) return TK_ERROR_READ;
  return TK_SUCCESS;
}

// Parses the file header and the first 40 bytes of the info header.
// Result TK_SUCCESS or the code of the first fault found.
int ParseHeader(const uint8_t* bytes, size_t available, Header& h) {
  Cursor file(bytes, available);
  uint16_t signature = file.U16();
  if (!file.Ok() || signature != kBitmapSignature) return TK_ERROR_NOT_BITMAP;
  file.U32();  // bfSize: not trusted, the file's own length is used
  file.U16();  // bfReserved1
  file.U16();  // bfReserved2
  h.pixelOffset = file.U32();
  if (!file.Ok()) return TK_ERROR_READ;
  return ParseInfoHeader(file, h);
}

// Checks the header's values against each other and the limits; fills the
// layout. Result TK_SUCCESS or the code of the first fault.
int CheckHeader(const Header& h, uint64_t fileBytes, FileLayout& layout, uint32_t& colorCount) {
  if (h.width <= 0 || h.height == 0 || h.planes != 1) return TK_ERROR_NOT_BITMAP;
  // A negative height marks top-down rows, which this toolkit is not asked
  // to read; every file the system writes is bottom-up.
  if (h.height < 0) return TK_ERROR_UNSUPPORTED;
  switch (h.bitsPerPixel) {
    case 1:
    case 4:
    case 8:
    case 24:
      break;
    case 16:
    case 32:
      return TK_ERROR_UNSUPPORTED;
    default:
      return TK_ERROR_NOT_BITMAP;
  }
  // RLE8, RLE4, bit fields and embedded JPEG or PNG pictures.
  if (h.compression != kCompressionNone) return TK_ERROR_UNSUPPORTED;
  if (static_cast<uint32_t>(h.width) > kMaxDimension || static_cast<uint32_t>(h.height) > kMaxDimension)
    return TK_ERROR_UNSUPPORTED;

  // "biClrUsed: the number of color indexes in the color table that are
  // actually used; 0: the maximum number the bit count allows." A 24-bit
  // file may carry a table too (an optimisation hint); its pixels do not
  // use it, but it moves the default pixel offset.
  uint32_t defaultCount = DefaultColorCount(h.bitsPerPixel);
  if (h.bitsPerPixel <= 8) {
    if (h.colorsUsed > defaultCount) return TK_ERROR_NOT_BITMAP;
    colorCount = h.colorsUsed ? h.colorsUsed : defaultCount;
  } else {
    if (h.colorsUsed > 256) return TK_ERROR_NOT_BITMAP;
    colorCount = h.colorsUsed;
  }
  layout = LayoutOf(static_cast<uint32_t>(h.width), static_cast<uint32_t>(h.height), h.bitsPerPixel, colorCount,
                    h.headerBytes);
  if (layout.imageBytes > kMaxImageBytes) return TK_ERROR_UNSUPPORTED;
  // bfOffBits 0 means "right after the colour table"; a value inside the
  // headers or the table would make them overlap the pixels.
  if (h.pixelOffset != 0) {
    if (h.pixelOffset < layout.pixelOffset) return TK_ERROR_NOT_BITMAP;
    layout.pixelOffset = h.pixelOffset;
  }
  if (layout.pixelOffset + layout.imageBytes > fileBytes) return TK_ERROR_READ;
  return TK_SUCCESS;
}

// Reads `size` bytes at a file offset; false when they are not all there.
using ReadFn = std::function<bool(uint64_t offset, void* buffer, size_t size)>;

// Fills the record from a checked header: the colour table and the rows,
// read through `read`. Result as TkLoadBitmap.
int LoadPicture(const Header& h, const FileLayout& layout, uint32_t colorCount, const ReadFn& read, TkBitmap* bitmap) {
  TkBitmap loaded;
  loaded.width = h.width;
  loaded.height = h.height;
  loaded.bitsPerPixel = h.bitsPerPixel;
  loaded.order = TK_ORDER_BGR;
  loaded.bytesPerLine = static_cast<uint32_t>(layout.stride);
  loaded.xPelsPerMeter = h.xPelsPerMeter;
  loaded.yPelsPerMeter = h.yPelsPerMeter;
  if (h.bitsPerPixel <= 8) {
    // RGBQUAD entries right after the info header, whatever its length.
    uint8_t table[256 * kColorEntryBytes];
    const size_t tableBytes = static_cast<size_t>(layout.tableBytes);
    if (!read(kFileHeaderBytes + uint64_t{h.headerBytes}, table, tableBytes)) return TK_ERROR_READ;
    loaded.colorCount = colorCount;
    for (uint32_t i = 0; i < colorCount; ++i) {
      loaded.palette[i].blue = table[i * kColorEntryBytes];
      loaded.palette[i].green = table[i * kColorEntryBytes + 1];
      loaded.palette[i].red = table[i * kColorEntryBytes + 2];
    }
  }

  loaded.pixels = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(layout.imageBytes)));
  if (!loaded.pixels) return TK_ERROR_NO_MEMORY;
  // The file stores the bottom row first; the record holds the top row
  // first.
  for (int32_t row = 0; row < h.height; ++row) {
    uint8_t* target = loaded.pixels + static_cast<size_t>(h.height - 1 - row) * layout.stride;
    if (!read(layout.pixelOffset + static_cast<uint64_t>(row) * layout.stride, target,
              static_cast<size_t>(layout.stride))) {
      TkFreeBitmap(&loaded);
      return TK_ERROR_READ;
    }
  }
  *bitmap = loaded;
  return TK_SUCCESS;
}

// Reads everything after the descriptor is open. Result as TkLoadBitmap.
int LoadFromFile(int fd, TkBitmap* bitmap) {
  struct stat info {};
  if (::fstat(fd, &info) != 0) return TK_ERROR_READ;
  if (!S_ISREG(info.st_mode)) return TK_ERROR_NOT_BITMAP;
  const uint64_t fileBytes = static_cast<uint64_t>(info.st_size);

  uint8_t headerBytes[kFileHeaderBytes + kInfoHeaderBytes] = {};
  const size_t available = static_cast<size_t>(std::min<uint64_t>(fileBytes, kFileHeaderBytes + kInfoHeaderBytes));
  if (!ReadAt(fd, 0, headerBytes, available)) return TK_ERROR_READ;
  Header h;
  if (int code = ParseHeader(headerBytes, available, h); code != TK_SUCCESS) return code;
  FileLayout layout;
  uint32_t colorCount = 0;
  if (int code = CheckHeader(h, fileBytes, layout, colorCount); code != TK_SUCCESS) return code;
  return LoadPicture(
      h, layout, colorCount,
      [fd](uint64_t offset, void* buffer, size_t size) { return ReadAt(fd, offset, buffer, size); }, bitmap);
}

}  // namespace

int TkLoadBitmap(const char* path, TkBitmap* bitmap, int bitsPerPixel, int order) {
  if (!path || !bitmap) return TK_ERROR_INVALID_ARGUMENT;
  TkFreeBitmap(bitmap);
  if (bitsPerPixel != 0 || order != TK_ORDER_BGR) return TK_ERROR_UNSUPPORTED;
  int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return (errno == ENOENT || errno == ENOTDIR) ? TK_ERROR_FILE_NOT_FOUND : TK_ERROR_READ;
  int result = LoadFromFile(fd, bitmap);
  ::close(fd);
  return result;
}

int TkLoadBitmapMemory(const void* dib, size_t bytes, TkBitmap* bitmap) {
  if (!dib || !bitmap) return TK_ERROR_INVALID_ARGUMENT;
  TkFreeBitmap(bitmap);
  const auto* data = static_cast<const uint8_t*>(dib);
  Cursor info(data, bytes);
  Header h;  // pixelOffset 0: the rows follow the colour table
  if (int code = ParseInfoHeader(info, h); code != TK_SUCCESS) return code;
  // The block is read as the file it would be after a file header, so that
  // one set of checks and offsets serves both.
  const uint64_t fileBytes = uint64_t{bytes} + kFileHeaderBytes;
  FileLayout layout;
  uint32_t colorCount = 0;
  if (int code = CheckHeader(h, fileBytes, layout, colorCount); code != TK_SUCCESS) return code;
  return LoadPicture(
      h, layout, colorCount,
      [data, fileBytes](uint64_t offset, void* buffer, size_t size) {
        if (offset < kFileHeaderBytes || offset > fileBytes || fileBytes - offset < size) return false;
        std::memcpy(buffer, data + (offset - kFileHeaderBytes), size);
        return true;
      },
      bitmap);
}
