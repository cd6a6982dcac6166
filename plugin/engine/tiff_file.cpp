#include "plugin/engine/tiff_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>

#include "platform/win32/output_file.h"

namespace {

// Writes are gathered up to this size: a colour page's strips (about 16 KB
// each) go out 16 at a time, a black-and-white page's coded strips and
// tags mostly in one write.
constexpr size_t kBufferBytes = 256 * 1024;

// What a handle made here holds, libtiff's client data. Every procedure
// below is called from C: none raises.
struct TiffFile {
  bool onePage = true;
  int pageCount = 0;
  int finishedPages = 0;
  // Made without a name and put at its name when its (first) page is
  // finished; a multi-page file's later pages are written in place there.
  win32::StagedFile staged;
  int fd = -1;          // the staged file's
  bool failed = false;  // a write did not reach the file
  // Bytes not yet written, meant for the file from bufferStart on.
  std::unique_ptr<unsigned char[]> buffer;
  size_t buffered = 0;
  uint64_t bufferStart = 0;
  uint64_t position = 0;  // where libtiff reads or writes next
  uint64_t size = 0;      // the file's length, buffered bytes included
  // A small write into bytes already written: the link from the previous
  // directory (or the header) to the page's own, which libtiff writes
  // before the directory itself. It goes out after the directory, so that
  // no link on disk ever points at bytes not yet there.
  unsigned char link[8] = {};
  size_t linkBytes = 0;
  uint64_t linkAt = 0;
};

TiffFile* Of(thandle_t handle) { return static_cast<TiffFile*>(handle); }

bool WriteAt(int fd, const void* data, size_t count, uint64_t offset) {
  const auto* bytes = static_cast<const unsigned char*>(data);
  while (count > 0) {
    const ssize_t n = ::pwrite(fd, bytes, count, static_cast<off_t>(offset));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes += n;
    count -= static_cast<size_t>(n);
    offset += static_cast<uint64_t>(n);
  }
  return true;
}

bool FlushBuffer(TiffFile& file) {
  if (file.buffered == 0) return !file.failed;
  const bool written = WriteAt(file.fd, file.buffer.get(), file.buffered, file.bufferStart);
  file.buffered = 0;
  if (!written) file.failed = true;
  return !file.failed;
}

// Everything on disk, the held link last; a link is dropped when what it
// would point at did not reach the file.
bool Flush(TiffFile& file) {
  const bool flushed = FlushBuffer(file);
  if (file.linkBytes > 0 && flushed && !WriteAt(file.fd, file.link, file.linkBytes, file.linkAt)) file.failed = true;
  file.linkBytes = 0;
  return !file.failed;
}

tmsize_t WriteProc(thandle_t handle, void* data, tmsize_t count) {
  TiffFile& file = *Of(handle);
  if (count < 0) return -1;
  const size_t n = static_cast<size_t>(count);
  // A later write over the held link goes after it.
  if (file.linkBytes > 0 && file.position < file.linkAt + file.linkBytes && file.linkAt < file.position + n &&
      !Flush(file))
    return -1;
  const uint64_t gatheredEnd = file.bufferStart + file.buffered;
  // Bytes still gathered (the first page's link in the header) change in
  // place.
  if (file.buffered > 0 && file.position >= file.bufferStart && file.position + n <= gatheredEnd) {
    std::memcpy(file.buffer.get() + (file.position - file.bufferStart), data, n);
    file.position += n;
    return count;
  }
  // A link into bytes on disk waits for the bytes it points at.
  const bool onDisk = file.buffered == 0 ? file.position + n <= file.size : file.position + n <= file.bufferStart;
  if (n <= sizeof file.link && onDisk) {
    if (file.linkBytes > 0 && !Flush(file)) return -1;
    std::memcpy(file.link, data, n);
    file.linkBytes = n;
    file.linkAt = file.position;
    file.position += n;
    return count;
  }
  // Only bytes that continue the ones gathered are added to them.
  if (file.buffered > 0 && (file.position != gatheredEnd || file.buffered + n > kBufferBytes))
    if (!FlushBuffer(file)) return -1;
  if (n >= kBufferBytes) {
    if (!WriteAt(file.fd, data, n, file.position)) {
      file.failed = true;
      return -1;
    }
  } else {
    if (file.buffered == 0) file.bufferStart = file.position;
    std::memcpy(file.buffer.get() + file.buffered, data, n);
    file.buffered += n;
  }
  file.position += n;
  file.size = std::max(file.size, file.position);
  return count;
}

tmsize_t ReadProc(thandle_t handle, void* data, tmsize_t count) {
  TiffFile& file = *Of(handle);
  if (count < 0 || !Flush(file)) return -1;
  const ssize_t n = ::pread(file.fd, data, static_cast<size_t>(count), static_cast<off_t>(file.position));
  if (n < 0) return -1;
  file.position += static_cast<uint64_t>(n);
  return n;
}

toff_t SeekProc(thandle_t handle, toff_t offset, int whence) {
  TiffFile& file = *Of(handle);
  const uint64_t origin = whence == SEEK_CUR ? file.position : whence == SEEK_END ? file.size : 0;
  // libtiff passes an offset from the end or the current place as a
  // two's complement toff_t.
  file.position = origin + offset;
  return file.position;
}

toff_t SizeProc(thandle_t handle) { return Of(handle)->size; }

int MapProc(thandle_t, void**, toff_t*) { return 0; }
void UnmapProc(thandle_t, void*, toff_t) {}

// What a multi-page file's name holds goes when the file is made: a file,
// or a link (its target untouched). False, with errno set, when it cannot
// go.
bool ClearName(const char* path) {
  struct stat named {};
  if (::lstat(path, &named) != 0) return errno == ENOENT;
  if (!S_ISREG(named.st_mode) && !S_ISLNK(named.st_mode)) {
    errno = S_ISDIR(named.st_mode) ? EISDIR : ENXIO;
    return false;
  }
  return ::unlink(path) == 0 || errno == ENOENT;
}

// TIFFClose's last step: the file is closed, kept with its finished pages
// (at its name since its first page was finished), or removed. A set of no
// pages gives a file without pages.
int CloseProc(thandle_t handle) {
  std::unique_ptr<TiffFile> file(Of(handle));
  const bool flushed = Flush(*file);
  const bool keep = file->finishedPages > 0 || (!file->onePage && file->pageCount == 0);
  if (flushed && keep) return file->staged.Commit() ? 0 : -1;
  file->staged.Discard();
  return flushed ? 0 : -1;
}

TIFF* Open(const char* path, std::unique_ptr<TiffFile> file) {
  file->buffer.reset(new (std::nothrow) unsigned char[kBufferBytes]);
  TIFF* tiff = file->buffer ? TIFFClientOpen(path, "w", file.get(), ReadProc, WriteProc, SeekProc, CloseProc, SizeProc,
                                             MapProc, UnmapProc)
                            : nullptr;
  if (!tiff) {
    // libtiff does not call the close procedure when the open fails; the
    // staged file goes with the record.
    errno = file->buffer ? EIO : ENOMEM;
    return nullptr;
  }
  // So that TIFFFileno names the file, as for a file libtiff opened itself.
  TIFFSetFileno(tiff, file->fd);
  file.release();  // now the close procedure's
  return tiff;
}

}  // namespace

TIFF* CreateTiffPageFile(const char* path) {
  std::unique_ptr<TiffFile> file(new (std::nothrow) TiffFile);
  if (!file || !file->staged.Create(path)) return nullptr;
  file->fd = file->staged.Descriptor();
  return Open(path, std::move(file));
}

TIFF* CreateMultiPageTiffFile(const char* path, int pageCount) {
  std::unique_ptr<TiffFile> file(new (std::nothrow) TiffFile);
  if (!file || !file->staged.Create(path) || !ClearName(path)) return nullptr;
  file->onePage = false;
  file->pageCount = pageCount;
  file->fd = file->staged.Descriptor();
  return Open(path, std::move(file));
}

bool FinishTiffFilePage(TIFF* tiff) {
  if (TIFFGetCloseProc(tiff) != CloseProc) return true;
  TiffFile& file = *Of(TIFFClientdata(tiff));
  if (!Flush(file)) return false;
  // At its name, whole, as soon as its (first) page is; after that Publish
  // has nothing to do.
  if (!file.staged.Publish()) {
    file.failed = true;
    return false;
  }
  ++file.finishedPages;
  return true;
}
