#include "plugin/imaging/bmp_reader.h"

#if defined(__x86_64__)
#include <tmmintrin.h>
#endif

#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstring>
#include <memory>
#include <new>
#include <utility>

namespace {

// BITMAPFILEHEADER (14 bytes) and the 40-byte BITMAPINFOHEADER: where the
// palette starts, whatever biSize says.
constexpr int32_t kHeaderBytes = 54;

// A palette entry on file: blue, green, red, reserved.
constexpr int kPaletteEntryBytes = 4;

// A pixel index has at most 8 bits, so no pixel can name an entry beyond the
// 256th. Entries beyond that are still read (they count towards the position
// of the pixel data) but never kept, so a tiny file that claims a palette of
// a billion entries costs no memory: its read stops at the end of the file.
constexpr uint32_t kPaletteSlots = 256;

// The palette's size in bytes (4 × entries) must be a 32-bit size.
constexpr uint64_t kMaxPaletteBytes = UINT32_MAX;

// bfOffBits is signed: a palette that would end beyond its largest value
// ends beyond bfOffBits whatever the file says.
constexpr uint64_t kMaxPaletteEnd = INT32_MAX;

// The picture's size in bytes (width × height × 3) must be a 32-bit size;
// the engine's intermediate files stay near 10,000,000 bytes, well inside.
constexpr uint64_t kMaxImageBytes = UINT32_MAX;

constexpr uint32_t kBiRgb = 0;

// The stream reads the file in blocks of this size; gaps before the pixel
// data and palette entries beyond the 256th are skipped in blocks of the
// other.
constexpr size_t kStreamBufferBytes = 64 * 1024;
constexpr size_t kSkipBlockBytes = 4096;
// 24-bit rows are read this many bytes at a time, past the stream's
// buffer straight into a block that stays in the cache while its rows are
// turned into the picture's.
constexpr size_t kRowBlockBytes = 128 * 1024;
// Rows read as stored go to their places in one read of this many rows at
// a time (the system's limit of parts to one read).
constexpr int kRowsPerRead = IOV_MAX < 1024 ? IOV_MAX : 1024;

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

struct ImageFreer {
  void operator()(RgbImage* pixels) const { FreeRgbImage(pixels); }
};

bool IsSupportedBitCount(uint32_t bits) { return bits == 1 || bits == 4 || bits == 8 || bits == 24; }

// `bytes` bytes of 24-bit pixels, a multiple of 3: blue, green, red on
// file; red, green, blue in the picture.
void BgrToRgbPlain(const uint8_t* in, size_t bytes, uint8_t* out) {
  for (size_t i = 0; i < bytes; i += 3) {
    out[i] = in[i + 2];
    out[i + 1] = in[i + 1];
    out[i + 2] = in[i];
  }
}

#if defined(__x86_64__)
// The same, five pixels per byte shuffle. Each step stores 16 bytes of
// which the last is the next step's first, so it runs only while 16 bytes
// remain; the plain loop ends the row.
__attribute__((target("ssse3"))) void BgrToRgbShuffled(const uint8_t* in, size_t bytes, uint8_t* out) {
  const __m128i order = _mm_setr_epi8(2, 1, 0, 5, 4, 3, 8, 7, 6, 11, 10, 9, 14, 13, 12, 15);
  size_t i = 0;
  for (; i + 16 <= bytes; i += 15) {
    const __m128i pixels = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_shuffle_epi8(pixels, order));
  }
  BgrToRgbPlain(in + i, bytes - i, out + i);
}
#endif

// One row's pixels, with the byte shuffle where the processor has one.
void BgrToRgb(const uint8_t* in, size_t bytes, uint8_t* out) {
#if defined(__x86_64__)
  static const bool shuffles = __builtin_cpu_supports("ssse3");
  if (shuffles) return BgrToRgbShuffled(in, bytes, out);
#endif
  BgrToRgbPlain(in, bytes, out);
}

}  // namespace

struct BmpReader::Header {
  uint32_t fileSize = 0;
  uint32_t reserved1 = 0;
  uint32_t reserved2 = 0;
  uint32_t offBits = 0;
  uint32_t infoSize = 0;
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t planes = 0;
  uint32_t bitCount = 0;
  uint32_t compression = 0;
  uint32_t sizeImage = 0;
  uint32_t xPelsPerMeter = 0;
  uint32_t yPelsPerMeter = 0;
  uint32_t clrUsed = 0;
  uint32_t clrImportant = 0;

  int32_t SignedOffBits() const { return static_cast<int32_t>(offBits); }
};

void BmpReader::Count(uint64_t bytes) {
  // Counted modulo 2^32: only a file beyond 2 GB wraps the count, and the
  // padding needs only the count's remainder by 4, which wrapping keeps.
  bytesRead = static_cast<int32_t>(static_cast<uint32_t>(bytesRead) + static_cast<uint32_t>(bytes));
}

bool BmpReader::ReadBlock(std::FILE* file, uint8_t* buffer, size_t count) {
  const size_t got = std::fread(buffer, 1, count, file);
  Count(got < count ? got + 1 : got);
  return got == count;
}

bool BmpReader::Skip(std::FILE* file, uint64_t count) {
  uint8_t ignored[kSkipBlockBytes];
  while (count > 0) {
    const size_t block = static_cast<size_t>(std::min<uint64_t>(count, sizeof ignored));
    if (!ReadBlock(file, ignored, block)) return false;
    count -= block;
  }
  return true;
}

bool BmpReader::ReadField(std::FILE* file, int bytes, uint32_t& value) {
  uint8_t raw[4] = {};
  const size_t got = std::fread(raw, 1, bytes, file);
  bytesRead += bytes;
  value = 0;
  for (int i = bytes - 1; i >= 0; --i) value = value << 8 | raw[i];
  return got == static_cast<size_t>(bytes);
}

bool BmpReader::ReadHeader(std::FILE* file, Header& header) {
  // The fields after bfType in file order, each with its width in bytes.
  const std::pair<int, uint32_t*> fields[] = {
      {4, &header.fileSize},      {2, &header.reserved1},   {2, &header.reserved2},    {4, &header.offBits},
      {4, &header.infoSize},      {4, &header.width},       {4, &header.height},       {2, &header.planes},
      {2, &header.bitCount},      {4, &header.compression}, {4, &header.sizeImage},    {4, &header.xPelsPerMeter},
      {4, &header.yPelsPerMeter}, {4, &header.clrUsed},     {4, &header.clrImportant},
  };
  for (const auto& [bytes, value] : fields)
    if (!ReadField(file, bytes, *value)) return false;
  return true;
}

RgbImage* BmpReader::Fail(std::string text) {
  errorText = std::move(text);
  return nullptr;
}

RgbImage* BmpReader::ReadBmp(const char* path, int32_t& width, int32_t& height) {
  return Read(path, width, height, nullptr);
}

uint8_t* BmpReader::ReadBmpRows(const char* path, int32_t& width, int32_t& height, PictureRows& rows) {
  rows = PictureRows{};
  return Read(path, width, height, &rows);
}

uint8_t* BmpReader::Read(const char* path, int32_t& width, int32_t& height, PictureRows* stored) {
  width = 0;
  height = 0;
  errorText = "OK";
  bytesRead = 0;

  // Declared first: the stream uses it until it is closed. Null when memory
  // is short: the stream then takes a small one of its own.
  const std::unique_ptr<char[]> streamBuffer(new (std::nothrow) char[kStreamBufferBytes]);
  const std::unique_ptr<std::FILE, FileCloser> owned(std::fopen(path, "rb"));
  if (!owned) return Fail(std::string("Can't open file for reading :\n") + path);
  std::FILE* const file = owned.get();
  // The stream then fills its buffer from the file in large blocks (given
  // no buffer of its own, it would take one of the file system's block
  // size, whatever size is asked for).
  if (streamBuffer) std::setvbuf(file, streamBuffer.get(), _IOFBF, kStreamBufferBytes);

  uint8_t signature[2];
  if (!ReadBlock(file, signature, sizeof signature)) return Fail("Read Error!");
  if (signature[0] != 'B' || signature[1] != 'M') return Fail("Not a valid BMP File");

  Header header;
  if (!ReadHeader(file, header)) return Fail("Read Error!");
  if (header.compression != kBiRgb) return Fail("This is a compressed file.");
  // 16- and 32-bit pixels have no palette to look up and no decoding here;
  // the engine never writes them.
  if (!IsSupportedBitCount(header.bitCount)) return Fail("Unsupported bit count");

  const bool indexed = header.bitCount != 24;
  const uint32_t entries = header.clrUsed ? header.clrUsed : 1u << header.bitCount;
  // Each kept entry as the picture stores it: red, green, blue.
  std::array<std::array<uint8_t, 3>, kPaletteSlots> palette{};
  if (indexed) {
    const uint64_t paletteBytes = uint64_t{entries} * kPaletteEntryBytes;
    if (paletteBytes > kMaxPaletteBytes) return Fail("Out of memory");
    if (kHeaderBytes + paletteBytes > kMaxPaletteEnd) return Fail("Corrupt palette");
    const uint32_t kept = std::min(entries, kPaletteSlots);
    uint8_t stored[kPaletteSlots * kPaletteEntryBytes];
    if (!ReadBlock(file, stored, size_t{kept} * kPaletteEntryBytes)) return Fail("Read Error!");
    if (!Skip(file, paletteBytes - uint64_t{kept} * kPaletteEntryBytes)) return Fail("Read Error!");
    for (uint32_t i = 0; i < kept; ++i) {
      const uint8_t* entry = stored + size_t{i} * kPaletteEntryBytes;  // blue, green, red, reserved
      palette[i] = {entry[2], entry[1], entry[0]};
    }
  }
  // A palette stored with a 24-bit file is part of this gap.
  const int32_t offBits = header.SignedOffBits();
  if (bytesRead > offBits) return Fail("Corrupt palette");
  // Where the pixel data should start, the file may have ended.
  if (!Skip(file, static_cast<uint64_t>(offBits - bytesRead))) return Fail("Read Error");

  width = static_cast<int32_t>(header.width);
  height = static_cast<int32_t>(header.height);
  if (width < 0 || height < 0) return Fail("Memory alloc Failed");
  const uint64_t imageBytes = uint64_t{static_cast<uint32_t>(width)} * static_cast<uint32_t>(height) * 3;
  if (imageBytes > kMaxImageBytes) return Fail("Memory alloc Failed");

  const size_t rowBytes = size_t{static_cast<uint32_t>(width)} * 3;
  const unsigned bits = header.bitCount;
  // The row's bytes on file, padding aside: every row starts on a fresh byte.
  const size_t packedBytes = indexed ? (size_t{static_cast<uint32_t>(width)} * bits + 7) / 8 : rowBytes;
  // Each row starts at a multiple of 4 bytes from bfOffBits, the first one
  // at bfOffBits itself, so every row is padded alike.
  const size_t paddingBytes = (4 - packedBytes % 4) % 4;
  // A row of no pixels holds no bytes, not even padding, so a picture of
  // width 0 has nothing to read whatever its height.
  const int32_t rows = width > 0 ? height : 0;
  // 24-bit rows kept as stored take their padding with them.
  const bool asStored = stored && !indexed;
  const size_t storedBytes = size_t{static_cast<uint32_t>(rows)} * (rowBytes + paddingBytes);
  std::unique_ptr<RgbImage, ImageFreer> pixels(AllocateRgbImage(asStored ? storedBytes : imageBytes));
  if (!pixels) return Fail("Memory alloc Failed");
  if (asStored) {
    const size_t fileRowBytes = rowBytes + paddingBytes;
    if (!ReadRowsUpsideDown(file, pixels.get(), static_cast<uint32_t>(rows), fileRowBytes)) return Fail("Read Error");
    *stored = {pixels.get(), static_cast<ptrdiff_t>(fileRowBytes), static_cast<uint32_t>(width),
               static_cast<uint32_t>(height), PixelOrder::Bgr};
    return pixels.release();
  }
  if (!indexed) {
    if (!ReadRgbRows(file, rows, rowBytes, paddingBytes, pixels.get())) return nullptr;
    return pixels.release();
  }
  // The first row on file is the bottom row of the picture.
  for (int32_t row = rows - 1; row >= 0; --row) {
    RgbImage* out = pixels.get() + size_t{static_cast<uint32_t>(row)} * rowBytes;
    // The packed bytes go to the end of the row, where each is read before
    // the pixels written from the row's start reach it.
    uint8_t* packed = out + rowBytes - packedBytes;
    const size_t got = std::fread(packed, 1, packedBytes, file);
    if (!DecodeIndexedRow(packed, got, bits, entries, palette.data(), width, out)) return nullptr;
    Count(packedBytes);
    uint8_t padding[3];
    if (!ReadBlock(file, padding, paddingBytes)) return Fail("Read Error");
  }
  if (stored)
    *stored = {pixels.get(), static_cast<ptrdiff_t>(rowBytes), static_cast<uint32_t>(width),
               static_cast<uint32_t>(height), PixelOrder::Rgb};
  return pixels.release();
}

bool BmpReader::ReadRowsUpsideDown(std::FILE* file, uint8_t* pixels, size_t rows, size_t rowBytes) {
  // The rows start where the count stands: every byte before them has been
  // consumed through the stream, which may hold some of theirs read ahead;
  // they are read again from the file at their own place.
  const uint64_t start = static_cast<uint32_t>(bytesRead);
  const int fd = ::fileno(file);
  const size_t total = rows * rowBytes;
  size_t done = 0;
  while (done < total) {
    // The next rows, each to its place (a first one maybe in part).
    iovec parts[kRowsPerRead];
    int count = 0;
    for (size_t at = done; at < total && count < kRowsPerRead; ++count) {
      const size_t row = at / rowBytes, column = at % rowBytes;
      parts[count] = {pixels + (rows - 1 - row) * rowBytes + column, rowBytes - column};
      at += rowBytes - column;
    }
    const ssize_t got = ::preadv(fd, parts, count, static_cast<off_t>(start + done));
    if (got < 0 && errno == EINTR) continue;
    // The end of the file, or a failed read, as the stream would see it.
    if (got <= 0) break;
    done += static_cast<size_t>(got);
  }
  // A short read fails at the first byte missing, as a read row by row and
  // padding by padding would: the count takes the bytes read and that one.
  Count(done < total ? done + 1 : done);
  return done == total;
}

bool BmpReader::ReadRgbRows(std::FILE* file, int32_t rows, size_t rowBytes, size_t paddingBytes, RgbImage* pixels) {
  if (rows == 0) return true;
  const size_t fileRowBytes = rowBytes + paddingBytes;
  // Whole rows at a time, as many as fit the block (at least one, and no
  // more than the picture has).
  const size_t rowsPerBlock =
      std::min<size_t>(static_cast<uint32_t>(rows), std::max<size_t>(1, kRowBlockBytes / fileRowBytes));
  const std::unique_ptr<uint8_t[]> block(new (std::nothrow) uint8_t[rowsPerBlock * fileRowBytes]);
  if (!block) {
    Fail("Memory alloc Failed");
    return false;
  }
  // The first row on file is the bottom row of the picture.
  size_t left = static_cast<uint32_t>(rows);
  while (left > 0) {
    const size_t count = std::min(left, rowsPerBlock);
    // A short read fails at the first byte missing, as a read row by row
    // and padding by padding would: the count takes the bytes read and
    // that one, and the picture is dropped.
    if (!ReadBlock(file, block.get(), count * fileRowBytes)) {
      Fail("Read Error");
      return false;
    }
    for (size_t i = 0; i < count; ++i)
      BgrToRgb(block.get() + i * fileRowBytes, rowBytes, pixels + (left - 1 - i) * rowBytes);
    left -= count;
  }
  return true;
}

bool BmpReader::DecodeIndexedRow(const uint8_t* packed, size_t got, unsigned bits, uint32_t entries,
                                 const std::array<uint8_t, 3>* palette, int32_t width, RgbImage* out) {
  const unsigned mask = (1u << bits) - 1;
  // Pixels come from the most significant bits of each byte first.
  uint8_t byte = 0;
  unsigned bitsInHand = 0;
  size_t next = 0;
  for (int32_t x = 0; x < width; ++x, out += 3) {
    if (bitsInHand == 0) {
      if (next == got) {
        // The byte that a read byte by byte would have missed counts too.
        Count(got + 1);
        Fail("Read Error");
        return false;
      }
      byte = packed[next++];
      bitsInHand = 8;
    }
    bitsInHand -= bits;
    const unsigned index = (byte >> bitsInHand) & mask;
    if (index >= entries) {
      Count(next);
      Fail("Palette index out of range");
      return false;
    }
    out[0] = palette[index][0];
    out[1] = palette[index][1];
    out[2] = palette[index][2];
  }
  return true;
}
