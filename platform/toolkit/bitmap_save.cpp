// The toolkit's 1-bit writer: error diffusion on luminance, one row at a
// time, straight into a buffered file. Memory is two error rows and one
// output row whatever the picture's height, so a 600-dpi band of a wide
// page costs a few tens of kilobytes.
#include "platform/toolkit/bitmap_save.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <new>
#include <vector>

#include "platform/toolkit/bitmap_impl.h"

using namespace toolkit;

namespace {

// bfSize is a 32-bit field.
constexpr uint64_t kMaxFileBytes = 0xFFFFFFFFu;
constexpr size_t kFileBufferBytes = 1 << 16;
// ITU-R BT.601 luma weights in 256ths: 0.299, 0.587, 0.114. They add up to
// 256, so black stays 0 and white stays 255.
constexpr int kRedWeight = 77;
constexpr int kGreenWeight = 150;
constexpr int kBlueWeight = 29;
// Floyd-Steinberg: 7/16 ahead, 3/16 below behind, 5/16 below, 1/16 below
// ahead. Errors are carried in sixteenths of a grey level.
constexpr int kAhead = 7;
constexpr int kBelowBehind = 3;
constexpr int kBelow = 5;
constexpr int kBelowAhead = 1;
constexpr int kWeightShift = 4;
constexpr int kThreshold = 128;
// Passes over a band's first row before it is written; even, so that the
// first row written still runs left to right.
constexpr int kSettlingPasses = 4;

uint8_t Luminance(const TkColor& c) {
  return static_cast<uint8_t>((kRedWeight * c.red + kGreenWeight * c.green + kBlueWeight * c.blue + 128) >> 8);
}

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

// The luminance of each pixel of one record row.
class LuminanceRow {
 public:
  explicit LuminanceRow(const TkBitmap& b) : bitmap_(b), values_(static_cast<size_t>(b.width)) {
    // Entries past colorCount are black, as in the record.
    for (int i = 0; i < 256; ++i) table_[i] = Luminance(b.palette[i]);
  }

  const uint8_t* Fetch(int32_t row) {
    const uint8_t* src = bitmap_.pixels + static_cast<size_t>(row) * bitmap_.bytesPerLine;
    const int32_t width = bitmap_.width;
    uint8_t* out = values_.data();
    switch (bitmap_.bitsPerPixel) {
      case 24:
        for (int32_t x = 0; x < width; ++x, src += 3)
          out[x] =
              static_cast<uint8_t>((kBlueWeight * src[0] + kGreenWeight * src[1] + kRedWeight * src[2] + 128) >> 8);
        break;
      case 8:
        for (int32_t x = 0; x < width; ++x) out[x] = table_[src[x]];
        break;
      case 4:
        for (int32_t x = 0; x < width; ++x) out[x] = table_[(src[x >> 1] >> ((x & 1) ? 0 : 4)) & 0x0F];
        break;
      default:  // 1
        for (int32_t x = 0; x < width; ++x) out[x] = table_[(src[x >> 3] >> (7 - (x & 7))) & 1];
        break;
    }
    return out;
  }

 private:
  const TkBitmap& bitmap_;
  std::vector<uint8_t> values_;
  uint8_t table_[256];
};

// Little-endian field writers for the headers.
void Put16(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}
void Put32(std::vector<uint8_t>& out, uint32_t v) {
  Put16(out, v & 0xFFFF);
  Put16(out, v >> 16);
}

std::vector<uint8_t> OneBitHeaders(const TkBitmap& b, const FileLayout& layout) {
  std::vector<uint8_t> out;
  out.reserve(static_cast<size_t>(layout.pixelOffset));
  // BITMAPFILEHEADER
  Put16(out, kBitmapSignature);                           // bfType
  Put32(out, static_cast<uint32_t>(layout.fileBytes));    // bfSize
  Put16(out, 0);                                          // bfReserved1
  Put16(out, 0);                                          // bfReserved2
  Put32(out, static_cast<uint32_t>(layout.pixelOffset));  // bfOffBits
  // BITMAPINFOHEADER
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
  return out;
}

// Dithers the record, bottom row first as the file stores it. The scan
// runs serpentine (alternate rows right to left) so that the error does not
// drift into diagonal streaks. All memory is taken at construction.
class Ditherer {
 public:
  Ditherer(const TkBitmap& b, const FileLayout& layout)
      : bitmap_(b),
        luminance_(b),
        // Index x + 1 holds pixel x; one spare entry at each end takes the
        // error that falls off the row's edges.
        current_(static_cast<size_t>(b.width) + 2, 0),
        below_(static_cast<size_t>(b.width) + 2, 0),
        packed_(static_cast<size_t>(layout.stride), 0) {}

  bool WriteRows(std::FILE* file) {
    SettleFirstRowError();
    for (int32_t fileRow = 0; fileRow < bitmap_.height; ++fileRow) {
      DitherRow(luminance_.Fetch(bitmap_.height - 1 - fileRow), (fileRow & 1) == 0);
      if (std::fwrite(packed_.data(), 1, packed_.size(), file) != packed_.size()) return false;
      current_.swap(below_);
    }
    return true;
  }

 private:
  // The engine dithers a page band by band. A scan that starts with no error
  // carried in draws its first rows differently from the steady state, which
  // shows as a line where two bands meet: run over the first row a few times
  // first (output dropped) so that the row starts with a settled error.
  void SettleFirstRowError() {
    for (int pass = 0; pass < kSettlingPasses; ++pass) {
      DitherRow(luminance_.Fetch(bitmap_.height - 1), (pass & 1) == 0);
      current_.swap(below_);
    }
  }

  void DitherRow(const uint8_t* grey, bool forward) {
    std::fill(packed_.begin(), packed_.end(), 0);
    std::fill(below_.begin(), below_.end(), 0);
    if (forward)
      DitherRowToward<1>(grey);
    else
      DitherRowToward<-1>(grey);
  }

  // One row scanned in the direction kStep (1: left to right). Pages are
  // mostly white: a run of pure white is kept as it is and set in whole
  // bytes, and pure black needs no bit at all.
  template <int kStep>
  void DitherRowToward(const uint8_t* grey) {
    const int32_t width = bitmap_.width;
    // Index x holds pixel x; the spare entries at each end take the error
    // that falls off the row's edges.
    int32_t* current = current_.data() + 1;
    int32_t* below = below_.data() + 1;
    uint8_t* packed = packed_.data();
    const int32_t end = kStep > 0 ? width : -1;
    int32_t x = kStep > 0 ? 0 : width - 1;
    while (x != end) {
      int value = grey[x];
      if (value == 255) {
        // Pure black and pure white are kept and absorb the error that
        // reached them.
        const int32_t runStart = x;
        do x += kStep;
        while (x != end && grey[x] == 255);
        SetWhite(packed, std::min(runStart, x - kStep), std::max(runStart, x - kStep));
        continue;
      }
      if (value != 0) {
        // The carried sixteenths, rounded to whole grey levels (the shift
        // floors, so half is added first).
        value += (current[x] + (1 << (kWeightShift - 1))) >> kWeightShift;
        const bool white = value >= kThreshold;
        const int error = value - (white ? 255 : 0);
        current[x + kStep] += error * kAhead;
        below[x - kStep] += error * kBelowBehind;
        below[x] += error * kBelow;
        below[x + kStep] += error * kBelowAhead;
        if (white) packed[x >> 3] |= static_cast<uint8_t>(0x80 >> (x & 7));
      }
      x += kStep;
    }
  }

  // Sets the bits of pixels first to last (inclusive) of a packed row.
  static void SetWhite(uint8_t* packed, int32_t first, int32_t last) {
    const int32_t firstByte = first >> 3;
    const int32_t lastByte = last >> 3;
    const auto headMask = static_cast<uint8_t>(0xFF >> (first & 7));
    const auto tailMask = static_cast<uint8_t>(0xFF << (7 - (last & 7)));
    if (firstByte == lastByte) {
      packed[firstByte] |= headMask & tailMask;
      return;
    }
    packed[firstByte] |= headMask;
    std::fill(packed + firstByte + 1, packed + lastByte, uint8_t{0xFF});
    packed[lastByte] |= tailMask;
  }

  const TkBitmap& bitmap_;
  LuminanceRow luminance_;
  std::vector<int32_t> current_;
  std::vector<int32_t> below_;
  std::vector<uint8_t> packed_;
};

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
int WriteFile(const char* path, const std::vector<uint8_t>& headers, Ditherer& ditherer) {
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
  bool written = std::fwrite(headers.data(), 1, headers.size(), file) == headers.size() && ditherer.WriteRows(file);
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
  if (!path || !bitmap || !IsSaveable(*bitmap)) return TK_ERROR_INVALID_ARGUMENT;
  if (format != TK_FORMAT_WINDOWS_BITMAP || bitsPerPixel != 1) return TK_ERROR_UNSUPPORTED;
  if (static_cast<uint32_t>(bitmap->width) > kMaxDimension || static_cast<uint32_t>(bitmap->height) > kMaxDimension)
    return TK_ERROR_UNSUPPORTED;
  const FileLayout layout = LayoutOf(static_cast<uint32_t>(bitmap->width), static_cast<uint32_t>(bitmap->height), 1, 2);
  if (layout.fileBytes > kMaxFileBytes) return TK_ERROR_UNSUPPORTED;
  try {
    const std::vector<uint8_t> headers = OneBitHeaders(*bitmap, layout);
    Ditherer ditherer(*bitmap, layout);
    return WriteFile(path, headers, ditherer);
  } catch (const std::bad_alloc&) {
    return TK_ERROR_NO_MEMORY;
  }
}
