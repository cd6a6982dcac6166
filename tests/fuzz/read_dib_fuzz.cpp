// Fuzz target: ReadDibFromFile over any file contents. Each input is written
// to a temporary file of this process and opened with CreateFile as
// LoadDibFile opens it; a DIB that is read is then made into a device bitmap
// and widened to 24 bits, so that the RLE decoder and the colour tables meet
// whatever the reader lets through, and freed.
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/win32/file.h"
#include "plugin/imaging/dib_bitmap.h"
#include "plugin/imaging/dib_file.h"

namespace {

// Device bitmaps of more pixels than this are not made from a DIB that was
// read: a small input may declare a huge RLE picture, and the fuzzer's
// memory limit, not the code under test, would end the run.
constexpr int64_t kMaxConvertedPixels = int64_t{1} << 16;

struct TempFile {
  std::string path;
  int fd = -1;
  TempFile() {
    const char* dir = std::getenv("TMPDIR");
    std::string pattern = std::string(dir && *dir ? dir : "/tmp") + "/read_dib_fuzz-XXXXXX";
    fd = mkstemp(pattern.data());
    if (fd >= 0) path = pattern;
  }
  ~TempFile() {
    if (fd >= 0) {
      close(fd);
      unlink(path.c_str());
    }
  }
  bool Hold(const uint8_t* data, size_t size) const {
    if (fd < 0 || ftruncate(fd, 0) != 0) return false;
    size_t done = 0;
    while (done < size) {
      ssize_t n = pwrite(fd, data + done, size - done, static_cast<off_t>(done));
      if (n <= 0) return false;
      done += static_cast<size_t>(n);
    }
    return true;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static TempFile file;
  if (!file.Hold(data, size)) return 0;
  HANDLE in = CreateFile(file.path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (in == INVALID_HANDLE_VALUE) return 0;
  DibHandle dib = ReadDibFromFile(in);
  CloseHandle(in);
  if (!dib) return 0;

  int64_t pixels = 0;
  if (const void* header = GlobalLock(dib)) {
    pixels = int64_t{DibWidth(header)} * DibHeight(header);
    GlobalUnlock(dib);
  }
  if (pixels > 0 && pixels <= kMaxConvertedPixels) {
    if (HBITMAP bitmap = DibToDeviceBitmap(dib, nullptr)) DeleteObject(bitmap);
    if (DibHandle wide = ConvertDibFormat(dib, 24, BI_RGB)) FreeDib(wide);
  }
  FreeDib(dib);
  return 0;
}
