#include "plugin/imaging/dib_file.h"

#include <fcntl.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <iterator>

#include "platform/win32/cursor.h"
#include "platform/win32/dib_stride.h"
#include "platform/win32/file.h"
#include "platform/win32/output_file.h"
#include "plugin/imaging/dib_error.h"
#include "plugin/imaging/dib_impl.h"

using namespace dib_detail;

namespace {

// The only header form read or written: BITMAPINFOHEADER.
constexpr DWORD kInfoHeaderBytes = sizeof(BITMAPINFOHEADER);
// An 8-bit colour table; a longer one could not be indexed and is refused.
constexpr DWORD kMaxColors = 256;
// The block first holds the header and the longest colour table.
constexpr size_t kFirstBlockBytes = kInfoHeaderBytes + kMaxColors * sizeof(RGBQUAD);
// "BM" as a little-endian 16-bit number.
constexpr uint16_t kBitmapFileType = 0x4D42;
constexpr size_t kFileTypeOffset = 0;
constexpr size_t kOffBitsOffset = 10;

uint16_t Le16(const BYTE* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
uint32_t Le32(const BYTE* p) { return p[0] | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24; }

class LeWriter {
 public:
  explicit LeWriter(BYTE* out) : p_(out) {}
  void U16(uint16_t v) {
    *p_++ = static_cast<BYTE>(v);
    *p_++ = static_cast<BYTE>(v >> 8);
  }
  void U32(uint32_t v) {
    U16(static_cast<uint16_t>(v));
    U16(static_cast<uint16_t>(v >> 16));
  }

 private:
  BYTE* p_;
};

// BITMAPINFOHEADER, field by field, little-endian.
BITMAPINFOHEADER ParseInfoHeader(const BYTE* p) {
  BITMAPINFOHEADER h;
  h.biSize = Le32(p);
  h.biWidth = static_cast<LONG>(Le32(p + 4));
  h.biHeight = static_cast<LONG>(Le32(p + 8));
  h.biPlanes = Le16(p + 12);
  h.biBitCount = Le16(p + 14);
  h.biCompression = Le32(p + 16);
  h.biSizeImage = Le32(p + 20);
  h.biXPelsPerMeter = static_cast<LONG>(Le32(p + 24));
  h.biYPelsPerMeter = static_cast<LONG>(Le32(p + 28));
  h.biClrUsed = Le32(p + 32);
  h.biClrImportant = Le32(p + 36);
  return h;
}

void WriteInfoHeader(const BITMAPINFOHEADER& h, LeWriter& out) {
  out.U32(h.biSize);
  out.U32(static_cast<uint32_t>(h.biWidth));
  out.U32(static_cast<uint32_t>(h.biHeight));
  out.U16(h.biPlanes);
  out.U16(h.biBitCount);
  out.U32(h.biCompression);
  out.U32(h.biSizeImage);
  out.U32(static_cast<uint32_t>(h.biXPelsPerMeter));
  out.U32(static_cast<uint32_t>(h.biYPelsPerMeter));
  out.U32(h.biClrUsed);
  out.U32(h.biClrImportant);
}

bool ReadExactly(HANDLE file, void* buffer, DWORD count) {
  DWORD got = 0;
  return ::ReadFile(file, buffer, count, &got, nullptr) && got == count;
}

// The file position as a 64-bit number; false when it cannot be had.
bool Position(HANDLE file, DWORD method, uint64_t& position) {
  LONG high = 0;
  DWORD low = ::SetFilePointer(file, 0, &high, method);
  if (low == INVALID_SET_FILE_POINTER && ::GetLastError() != NO_ERROR) return false;
  position = (static_cast<uint64_t>(static_cast<uint32_t>(high)) << 32) | low;
  return true;
}

bool Seek(HANDLE file, uint64_t position) {
  LONG high = static_cast<LONG>(position >> 32);
  DWORD low = ::SetFilePointer(file, static_cast<LONG>(position & 0xFFFFFFFF), &high, FILE_BEGIN);
  return !(low == INVALID_SET_FILE_POINTER && ::GetLastError() != NO_ERROR);
}

// The file's length; the position is left where it was.
bool FileLength(HANDLE file, uint64_t& length) {
  uint64_t here = 0;
  return Position(file, FILE_CURRENT, here) && Position(file, FILE_END, length) && Seek(file, here);
}

// Checks a file's header fields and completes the colour count and image
// size as the reader stores them. False for a header this reader refuses.
bool AcceptHeader(BITMAPINFOHEADER& h, DWORD& colors) {
  if (h.biSize != kInfoHeaderBytes) return false;  // the 12-byte core form, or a longer one
  if (h.biWidth <= 0 || h.biHeight <= 0) return false;
  switch (h.biBitCount) {
    case 1:
    case 4:
    case 8:
    case 24:
      break;
    default:
      return false;
  }
  bool rgb = h.biCompression == BI_RGB;
  bool rle = (h.biCompression == BI_RLE8 && h.biBitCount == 8) || (h.biCompression == BI_RLE4 && h.biBitCount == 4);
  if (!rgb && !rle) return false;
  if (h.biClrUsed > kMaxColors) return false;
  colors = h.biClrUsed != 0 ? h.biClrUsed : (h.biBitCount != 24 ? 1u << h.biBitCount : 0);
  if (h.biClrUsed == 0) h.biClrUsed = colors;

  // The uncompressed rows' size, in 64 bits so that no product overflows.
  const uint64_t stride = win32::DibRowStride(h.biWidth, h.biBitCount);
  const uint64_t rows = stride * static_cast<uint64_t>(h.biHeight);
  if (rows > UINT32_MAX) return false;
  if (h.biSizeImage == 0) h.biSizeImage = static_cast<DWORD>(rows);
  // Uncompressed pixels shorter than their rows would be read past later.
  if (rgb && h.biSizeImage < rows) return false;
  return DibSizesOf(h).has_value();
}

// Writes every byte of the parts, in order, going on after a signal or a
// short write; false (errno set) when not every byte could be written.
bool WriteAllParts(int fd, iovec* parts, size_t count) {
  while (count > 0) {
    const ssize_t n = ::writev(fd, parts, static_cast<int>(count));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = ENOSPC;
      return false;
    }
    size_t done = static_cast<size_t>(n);
    while (count > 0 && done >= parts->iov_len) {
      done -= parts->iov_len;
      ++parts;
      --count;
    }
    if (count > 0) {
      parts->iov_base = static_cast<BYTE*>(parts->iov_base) + done;
      parts->iov_len -= done;
    }
  }
  return true;
}

// Asks the file system for the blocks of `bytes` bytes at the position of
// `fd` at once, the file's size unchanged: a file system that reserves each
// block as it is first written (ext4's delayed allocation) then spends far
// less on the write. Nothing changes when it cannot: the write decides.
void ReserveBlocks(int fd, size_t bytes) {
  const off_t at = ::lseek(fd, 0, SEEK_CUR);
  if (at >= 0) ::fallocate(fd, FALLOC_FL_KEEP_SIZE, at, static_cast<off_t>(bytes));
}

// Writes the bitmap file of `dib` at the position of `fd`: the two headers
// and then the colour table and rows straight from the block, gathered
// into one write, after reserving the file's blocks when `reserve` says so.
// `isDib` tells whether the block held a DIB of the 40-byte form, the only
// one written; when it did not, nothing is written and the result is 0.
// Results otherwise as SaveDibFile's.
int WriteBitmapFile(DibHandle dib, int fd, bool reserve, bool& isDib) {
  isDib = false;
  BlockLock lock(dib);
  BYTE* data = lock.Data();
  if (!data) return kDibErrLock;
  if (::GlobalSize(dib) < sizeof(DWORD) || HeaderSize(data) != kInfoHeaderBytes) return kDibErrNotDib;
  std::optional<DibSizes> sizes = CheckedSizes(dib, data, true);
  if (!sizes) return kDibErrInvalidHandle;  // the block is shorter than its header says
  isDib = true;
  BITMAPINFOHEADER h = InfoHeader(data);
  if (h.biCompression != BI_RLE8 && h.biCompression != BI_RLE4) {
    h.biSizeImage = sizes->imageBytes;
    std::memcpy(data, &h, sizeof h);
  }
  BYTE headers[kBitmapFileHeaderBytes + kInfoHeaderBytes];
  LeWriter out(headers);
  out.U16(kBitmapFileType);   // bfType
  out.U32(sizes->fileBytes);  // bfSize
  out.U16(0);                 // bfReserved1
  out.U16(0);                 // bfReserved2
  out.U32(sizes->offBits);    // bfOffBits
  WriteInfoHeader(h, out);
  iovec parts[] = {{headers, sizeof headers},
                   {data + kInfoHeaderBytes, size_t{sizes->paletteBytes} + sizes->imageBytes}};
  if (reserve) ReserveBlocks(fd, size_t{sizes->fileBytes});
  return WriteAllParts(fd, parts, std::size(parts)) ? 0 : kDibErrOpen;
}

}  // namespace

int SaveDibFile(DibHandle dib, const char* path) {
  if (!dib) return kDibErrInvalidHandle;
  // Written beside the target and renamed onto it when whole: no reader
  // sees half a bitmap, and a link at the name is replaced, not followed.
  win32::StagedFile file;
  if (!file.Create(path)) return kDibErrOpen;
  bool isDib = false;
  const int code = WriteBitmapFile(dib, file.Descriptor(), false, isDib);
  // Any other header form is not written: no file, and the result is 0.
  if (code != 0 || !isDib) return code;
  return file.Commit() ? 0 : kDibErrOpen;
}

int WriteDibFile(DibHandle dib, int fd) {
  if (!dib) return kDibErrInvalidHandle;
  if (fd < 0) return kDibErrOpen;
  bool isDib = false;
  return WriteBitmapFile(dib, fd, true, isDib);
}

DibHandle ReadDibFromFile(HANDLE file) {
  DibHandle dib = ::GlobalAlloc(GHND, kFirstBlockBytes);
  if (!dib) return nullptr;
  BITMAPINFOHEADER h{};
  DWORD colors = 0;
  uint32_t offBits = 0;
  bool accepted = false;
  uint64_t length = 0;
  uint64_t tableStart = 0;
  {
    BlockLock lock(dib);
    BYTE fileHeader[kBitmapFileHeaderBytes];
    accepted = lock.Data() && ReadExactly(file, fileHeader, kBitmapFileHeaderBytes) &&
               Le16(fileHeader + kFileTypeOffset) == kBitmapFileType &&
               ReadExactly(file, lock.Data(), kInfoHeaderBytes);
    if (accepted) {
      offBits = Le32(fileHeader + kOffBitsOffset);
      h = ParseInfoHeader(lock.Data());
      accepted = AcceptHeader(h, colors);
    }
    if (accepted) std::memcpy(lock.Data(), &h, sizeof h);
  }
  // Every byte the header declares must be in the file before any is read.
  accepted = accepted && Position(file, FILE_CURRENT, tableStart) && FileLength(file, length);
  const uint64_t tableEnd = tableStart + uint64_t{colors} * sizeof(RGBQUAD);
  const uint64_t pixelStart = offBits != 0 ? offBits : tableEnd;
  accepted = accepted && tableEnd <= length && pixelStart + h.biSizeImage <= length;
  const size_t total = size_t{kInfoHeaderBytes} + colors * sizeof(RGBQUAD) + h.biSizeImage;
  if (!accepted || !::GlobalReAlloc(dib, total, GMEM_MOVEABLE)) {
    FreeDib(dib);
    return nullptr;
  }
  {
    BlockLock lock(dib);
    BYTE* table = lock.Data() ? lock.Data() + kInfoHeaderBytes : nullptr;
    accepted = table && ReadExactly(file, table, static_cast<DWORD>(colors * sizeof(RGBQUAD))) &&
               (offBits == 0 || Seek(file, offBits)) &&
               ReadExactly(file, table + colors * sizeof(RGBQUAD), h.biSizeImage);
  }
  if (!accepted) {
    FreeDib(dib);
    return nullptr;
  }
  return dib;
}

DibHandle LoadDibFile(const char* path) {
  ::SetCursor(::LoadCursor(nullptr, IDC_WAIT));
  HANDLE file = ::CreateFile(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                             FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  DibHandle dib = nullptr;
  if (file != INVALID_HANDLE_VALUE) {
    dib = ReadDibFromFile(file);
    ::CloseHandle(file);
  }
  // The arrow comes back before the message, which would otherwise show
  // under the wait cursor.
  ::SetCursor(::LoadCursor(nullptr, IDC_ARROW));
  if (file == INVALID_HANDLE_VALUE) ShowDibError(kDibErrFileNotFound);
  return dib;
}
