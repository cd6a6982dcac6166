#include "tools/client/image_check.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <tiffio.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// More directories than any export writes; a longer chain is taken as a
// damaged file rather than read on.
constexpr int kMaxTiffPages = 1000000;
// libtiff starts a directory or a value at an even offset.
constexpr uint64_t kTiffPaddingBytes = 1;
// The BMP file header (14 bytes) and the smallest info header (40).
constexpr size_t kBmpHeadersBytes = 54;
// JPEG segments before the frame header are few and small; a file that
// has none within this many bytes is not one of ours.
constexpr off_t kMaxJpegHeaderBytes = 1 << 20;

// A descriptor of a regular file, opened without following a link and
// without waiting on a device or a named pipe.
class ReadOnlyFile {
 public:
  explicit ReadOnlyFile(const std::string& path) {
    fd_ = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd_ < 0) {
      fault_ = std::string("cannot be opened: ") + std::strerror(errno);
      return;
    }
    struct stat status;
    if (::fstat(fd_, &status) != 0 || !S_ISREG(status.st_mode)) {
      fault_ = "is not a regular file";
      return;
    }
    size_ = status.st_size;
  }
  ~ReadOnlyFile() {
    if (fd_ >= 0) ::close(fd_);
  }
  ReadOnlyFile(const ReadOnlyFile&) = delete;
  ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;

  const std::string& fault() const { return fault_; }
  off_t size() const { return size_; }
  // A second descriptor of the file, for libtiff, which closes it.
  int Duplicate() const { return ::fcntl(fd_, F_DUPFD_CLOEXEC, 0); }
  // Exactly count bytes at offset, or false.
  bool ReadAt(off_t offset, void* buffer, size_t count) const {
    if (offset < 0 || offset + static_cast<off_t>(count) > size_) return false;
    return ::pread(fd_, buffer, count, offset) == static_cast<ssize_t>(count);
  }

 private:
  int fd_ = -1;
  off_t size_ = 0;
  std::string fault_;
};

uint32_t Le32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }
uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
uint16_t Be16(const uint8_t* p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }

// libtiff's first complaint about this handle, kept as the fault's text.
int KeepFirstError(TIFF*, void* userData, const char* module, const char* format, va_list args) {
  auto* text = static_cast<std::string*>(userData);
  if (!text->empty()) return 1;
  char message[512];
  std::vsnprintf(message, sizeof message, format, args);
  *text = std::string(module ? module : "libtiff") + ": " + message;
  return 1;
}
int IgnoreWarning(TIFF*, void*, const char*, const char*, va_list) { return 1; }

// The end of the current directory's strips (or tiles) when every one lies
// inside the file, else 0: a file cut short has its last strips beyond its
// end.
uint64_t StripsEnd(TIFF* tiff, off_t fileSize) {
  const uint32_t strips = TIFFNumberOfStrips(tiff);
  uint64_t end = 0;
  for (uint32_t s = 0; s < strips; ++s) {
    const uint64_t offset = TIFFGetStrileOffset(tiff, s);
    const uint64_t bytes = TIFFGetStrileByteCount(tiff, s);
    if (bytes == 0 || offset > static_cast<uint64_t>(fileSize) || bytes > static_cast<uint64_t>(fileSize) - offset)
      return 0;
    end = std::max(end, offset + bytes);
  }
  return end;
}

// Bytes of one value of a TIFF field type (TIFF 6.0, section 2, and BigTIFF's
// 8-byte types); 0 for a type that no reader knows.
uint64_t TypeBytes(uint16_t type) {
  switch (type) {
    case 1:
    case 2:
    case 6:
    case 7:
      return 1;  // BYTE, ASCII, SBYTE, UNDEFINED
    case 3:
    case 8:
      return 2;  // SHORT, SSHORT
    case 4:
    case 9:
    case 11:
    case 13:
      return 4;  // LONG, SLONG, FLOAT, IFD
    case 5:
    case 10:
    case 12:
    case 16:
    case 17:
    case 18:
      return 8;  // RATIONALs, DOUBLE, LONG8, SLONG8, IFD8
    default:
      return 0;
  }
}

// The end of the current directory, with the values that do not fit in its
// entries, when all of it lies inside the file, else 0: a file cut by a few
// bytes loses the end of its last directory, which libtiff may read without
// a word.
uint64_t DirectoryEnd(TIFF* tiff, const ReadOnlyFile& file) {
  const bool big = TIFFIsBigTIFF(tiff);
  const bool bigEndian = TIFFIsBigEndian(tiff);
  // An unsigned number of width bytes in the file's byte order.
  const auto number = [bigEndian](const uint8_t* p, int width) {
    uint64_t value = 0;
    for (int i = 0; i < width; ++i) value = value << 8 | p[bigEndian ? i : width - 1 - i];
    return value;
  };
  const auto at = static_cast<uint64_t>(TIFFCurrentDirOffset(tiff));
  const int countBytes = big ? 8 : 2;
  const int entryBytes = big ? 20 : 12;
  const int wordBytes = big ? 8 : 4;  // a count, and a value or its offset
  uint8_t count[8] = {};
  if (!file.ReadAt(static_cast<off_t>(at), count, countBytes)) return 0;
  const uint64_t entries = number(count, countBytes);
  if (entries >= (1u << 20)) return 0;
  std::vector<uint8_t> directory(entries * entryBytes);
  if (!file.ReadAt(static_cast<off_t>(at + countBytes), directory.data(), directory.size())) return 0;
  uint64_t end = at + countBytes + directory.size() + wordBytes;
  if (end > static_cast<uint64_t>(file.size())) return 0;
  for (uint64_t e = 0; e < entries; ++e) {
    const uint8_t* entry = &directory[e * entryBytes];
    const uint64_t valueBytes = TypeBytes(static_cast<uint16_t>(number(entry + 2, 2))) * number(entry + 4, wordBytes);
    if (valueBytes <= static_cast<uint64_t>(wordBytes)) continue;  // held in the entry itself
    const uint64_t offset = number(entry + 4 + wordBytes, wordBytes);
    if (offset > static_cast<uint64_t>(file.size()) || valueBytes > static_cast<uint64_t>(file.size()) - offset)
      return 0;
    end = std::max(end, offset + valueBytes);
  }
  return end;
}

void CheckTiff(const ReadOnlyFile& file, const std::string& path, ImageCheck* check) {
  // A classic header whose first directory offset is 0: a file begun for a
  // document that gave it no page.
  uint8_t header[8];
  if (file.ReadAt(0, header, sizeof header) && file.size() == sizeof header &&
      (std::memcmp(header, "II*\0", 4) == 0 || std::memcmp(header, "MM\0*", 4) == 0) && Le32(&header[4]) == 0) {
    check->fault = "holds no page";
    return;
  }
  std::string error;
  TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
  TIFFOpenOptionsSetErrorHandlerExtR(options, KeepFirstError, &error);
  TIFFOpenOptionsSetWarningHandlerExtR(options, IgnoreWarning, nullptr);
  TIFF* tiff = TIFFFdOpenExt(file.Duplicate(), path.c_str(), "rm", options);
  TIFFOpenOptionsFree(options);
  if (!tiff) {
    check->fault = "is not a readable TIFF file" + (error.empty() ? std::string() : " (" + error + ")");
    return;
  }
  const off_t size = file.size();
  uint64_t pagesEnd = 0;  // the end of the last byte that a page holds
  do {
    uint32_t width = 0;
    uint32_t height = 0;
    if (!TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width) || !TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &height) ||
        width == 0 || height == 0) {
      check->fault = "has a page without a pixel size (page " + std::to_string(check->pages.size() + 1) + ")";
      break;
    }
    const uint64_t stripsEnd = StripsEnd(tiff, size);
    const uint64_t directoryEnd = DirectoryEnd(tiff, file);
    if (stripsEnd == 0 || directoryEnd == 0) {
      check->fault = "is cut short: page " + std::to_string(check->pages.size() + 1) + " ends beyond the file";
      break;
    }
    pagesEnd = std::max({pagesEnd, stripsEnd, directoryEnd});
    check->pages.push_back({width, height});
  } while (check->pages.size() < static_cast<size_t>(kMaxTiffPages) && TIFFReadDirectory(tiff));
  if (check->fault.empty() && !error.empty()) check->fault = "is not a whole TIFF file (" + error + ")";
  // Each page is written after the last one, its directory last: a page
  // begun and never finished (a full disk, a failed page) leaves its strips
  // after everything that the finished pages hold. One byte may pad a value
  // to an even offset.
  if (check->fault.empty() && static_cast<uint64_t>(size) > pagesEnd + kTiffPaddingBytes)
    check->fault = "is not whole: after its " + std::to_string(check->pages.size()) +
                   (check->pages.size() == 1 ? " page" : " pages") + " it holds " +
                   std::to_string(static_cast<uint64_t>(size) - pagesEnd) + " bytes of a page never finished";
  TIFFClose(tiff);
}

void CheckBmp(const ReadOnlyFile& file, ImageCheck* check) {
  std::array<uint8_t, kBmpHeadersBytes> h{};
  if (!file.ReadAt(0, h.data(), h.size()) || h[0] != 'B' || h[1] != 'M') {
    check->fault = "is not a BMP file";
    return;
  }
  const uint32_t pixelsAt = Le32(&h[10]);
  const uint32_t infoSize = Le32(&h[14]);
  const auto width = static_cast<int32_t>(Le32(&h[18]));
  const auto height = static_cast<int32_t>(Le32(&h[22]));
  const uint16_t bits = Le16(&h[28]);
  const uint32_t compression = Le32(&h[30]);
  if (infoSize < 40 || width <= 0 || height == 0 || height == INT32_MIN ||
      (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32)) {
    check->fault = "has a BMP header that no reader takes";
    return;
  }
  const uint64_t rows = static_cast<uint64_t>(height < 0 ? -static_cast<int64_t>(height) : height);
  // Uncompressed rows are padded to four bytes; run-length coded pixels
  // are as long as the file header says.
  const uint64_t stride = (static_cast<uint64_t>(width) * bits + 31) / 32 * 4;
  const uint64_t end = compression == 0 ? pixelsAt + stride * rows : Le32(&h[2]);
  if (pixelsAt < kBmpHeadersBytes || end > static_cast<uint64_t>(file.size())) {
    check->fault = "is cut short: its pixels end beyond the file";
    return;
  }
  check->pages.push_back({static_cast<uint32_t>(width), static_cast<uint32_t>(rows)});
}

// A start-of-frame marker: C0 to CF but for DHT (C4), JPG (C8) and DAC (CC).
bool IsFrameMarker(uint8_t marker) {
  return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

void CheckJpeg(const ReadOnlyFile& file, ImageCheck* check) {
  uint8_t b[9];
  if (!file.ReadAt(0, b, 2) || b[0] != 0xFF || b[1] != 0xD8) {
    check->fault = "is not a JPEG file";
    return;
  }
  // Segments up to the frame header: each is FF, a marker, a length that
  // counts itself.
  off_t at = 2;
  PixelSize size;
  for (;;) {
    if (at > kMaxJpegHeaderBytes || !file.ReadAt(at, b, 4) || b[0] != 0xFF) {
      check->fault = "has no JPEG frame header";
      return;
    }
    const uint16_t length = Be16(&b[2]);
    if (IsFrameMarker(b[1])) {
      if (length < 8 || !file.ReadAt(at + 4, b, 5)) {
        check->fault = "has a JPEG frame header cut short";
        return;
      }
      size = {Be16(&b[3]), Be16(&b[1])};
      break;
    }
    if (length < 2) {
      check->fault = "has a damaged JPEG segment";
      return;
    }
    at += 2 + length;
  }
  // The coded data runs to the end-of-image marker, the file's last bytes.
  if (size.width == 0 || size.height == 0) {
    check->fault = "has a JPEG frame without a pixel size";
    return;
  }
  if (!file.ReadAt(file.size() - 2, b, 2) || b[0] != 0xFF || b[1] != 0xD9) {
    check->fault = "is cut short: it does not end with the JPEG end marker";
    return;
  }
  check->pages.push_back(size);
}

std::string SizeText(PixelSize size) { return std::to_string(size.width) + " x " + std::to_string(size.height); }

}  // namespace

ImageCheck CheckImage(const std::string& path, FormatKind kind) {
  ImageCheck check;
  ReadOnlyFile file(path);
  if (!file.fault().empty()) {
    check.fault = file.fault();
    return check;
  }
  switch (kind) {
    case FormatKind::Tiff:
      CheckTiff(file, path, &check);
      break;
    case FormatKind::Bmp:
      CheckBmp(file, &check);
      break;
    case FormatKind::Jpeg:
      CheckJpeg(file, &check);
      break;
  }
  if (check.whole() && check.pages.empty()) check.fault = "holds no page";
  return check;
}

std::string DescribePages(const std::vector<PixelSize>& pages) {
  const std::string count = std::to_string(pages.size()) + (pages.size() == 1 ? " page" : " pages");
  if (pages.empty()) return count;
  bool same = true;
  for (const PixelSize& size : pages) same = same && size == pages.front();
  if (same) return count + ", " + SizeText(pages.front()) + " pixels";
  std::string text = count + ":";
  for (size_t i = 0; i < pages.size(); ++i) text += (i ? ", " : " ") + SizeText(pages[i]);
  return text + " pixels";
}
