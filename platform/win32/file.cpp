/*
 * Provides the Win32 file calls on top of POSIX descriptors. CreateFile maps the access and
 * creation mode to open() flags, vets the opened file and registers a File object; the other
 * handle calls look that object up again. ReadFile and WriteFile advance the descriptor's own
 * offset, which SetFilePointer moves. Sharing rules are applied by comparing a new file with the
 * File objects already registered. Failures are reported through SetLastError, with errno
 * translated where it tells the cause.
 */
#include "file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "handle_impl.h"

namespace {

// An open file. Device and inode identify it, so two paths or hard links to one file still meet in
// the sharing check. The destructor closes the descriptor, which lets CreateFile return early at
// any point without leaking it.
struct File : win32::KernelObject {
  int fd = -1;
  dev_t device = 0;
  ino_t inode = 0;
  DWORD access = 0;
  DWORD shareMode = 0;
  ~File() override {
    if (fd >= 0) ::close(fd);
  }
};

// Null for a handle that is not registered and also for one that belongs to another kind of kernel
// object.
File* LookupFile(HANDLE handle) { return dynamic_cast<File*>(win32::LookupKernelObject(handle)); }

DWORD ErrorFromErrno(int error) {
  switch (error) {
    case ENOENT:
      return ERROR_FILE_NOT_FOUND;
    case ENOTDIR:
      return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EISDIR:
    case EROFS:
    case ETXTBSY:
      return ERROR_ACCESS_DENIED;
    case EEXIST:
      return ERROR_FILE_EXISTS;
    case EMFILE:
    case ENFILE:
      return ERROR_TOO_MANY_OPEN_FILES;
    case ENOMEM:
      return ERROR_NOT_ENOUGH_MEMORY;
    case ENOSPC:
    case EDQUOT:
      return ERROR_DISK_FULL;
    case ENAMETOOLONG:
      return ERROR_FILENAME_EXCED_RANGE;
    case EBADF:
      return ERROR_INVALID_HANDLE;
    default:
      // Any errno not listed above ends up here, so this code does not prove that an argument was
      // wrong.
      return ERROR_INVALID_PARAMETER;
  }
}

// Whether a new handle with `access` and `shareMode` may open a file that
// `open` holds: each must allow what the other does.
bool SharingAllows(const File& open, DWORD access, DWORD shareMode) {
  auto allowed = [](DWORD share, DWORD acc) {
    return (!(acc & GENERIC_READ) || (share & FILE_SHARE_READ)) &&
           (!(acc & GENERIC_WRITE) || (share & FILE_SHARE_WRITE));
  };
  // Both directions count. A file held with GENERIC_READ and FILE_SHARE_READ refuses a new writer
  // whatever the writer shares, and a second reader gets in only if it shares reading itself.
  return allowed(open.shareMode, access) && allowed(shareMode, open.access);
}

bool SharingConflict(dev_t device, ino_t inode, DWORD access, DWORD shareMode) {
  for (const auto& [raw, object] : win32::State().kernelObjects) {
    const File* other = dynamic_cast<const File*>(object.get());
    if (other && other->device == device && other->inode == inode && !SharingAllows(*other, access, shareMode))
      return true;
  }
  return false;
}

HANDLE Fail(DWORD error) {
  SetLastError(error);
  return INVALID_HANDLE_VALUE;
}

}  // namespace

HANDLE CreateFile(LPCSTR path, DWORD access, DWORD shareMode, LPSECURITY_ATTRIBUTES security, DWORD creation,
                  DWORD flagsAndAttributes, HANDLE templateFile) {
  if (!path || !*path || security || templateFile || !(access & (GENERIC_READ | GENERIC_WRITE)))
    return Fail(ERROR_INVALID_PARAMETER);
  int flags = O_CLOEXEC | O_NOCTTY | O_NONBLOCK;  // no wait on a pipe or device before it is refused
  if ((access & GENERIC_READ) && (access & GENERIC_WRITE))
    flags |= O_RDWR;
  else if (access & GENERIC_WRITE)
    flags |= O_WRONLY;
  else
    flags |= O_RDONLY;
  bool truncate = false;
  switch (creation) {
    case CREATE_NEW:
      flags |= O_CREAT | O_EXCL;
      break;
    case CREATE_ALWAYS:
      flags |= O_CREAT;
      // Truncation is put off instead of passing O_TRUNC, so a file that is then refused for its
      // type or for sharing keeps its contents.
      truncate = true;
      break;
    case OPEN_EXISTING:
      break;
    case OPEN_ALWAYS:
      flags |= O_CREAT;
      break;
    case TRUNCATE_EXISTING:
      if (!(access & GENERIC_WRITE)) return Fail(ERROR_INVALID_PARAMETER);
      truncate = true;
      break;
    default:
      return Fail(ERROR_INVALID_PARAMETER);
  }
  // Whether the file was there decides the last error of CREATE_ALWAYS and
  // OPEN_ALWAYS, as on Windows.
  struct stat before {};
  // This has to run before open(), which may create the file and so hide the answer.
  bool existed = ::stat(path, &before) == 0;

  auto file = std::make_unique<File>();
  file->fd = ::open(path, flags, 0666);
  if (file->fd < 0) return Fail(ErrorFromErrno(errno));
  struct stat st {};
  // Asking the descriptor and not the path describes the file really opened, even if the path has
  // been renamed meanwhile.
  if (::fstat(file->fd, &st) != 0) return Fail(ErrorFromErrno(errno));
  // Directories, pipes and devices can be opened by open() but are turned away here.
  if (!S_ISREG(st.st_mode)) return Fail(ERROR_ACCESS_DENIED);
  // The new File is not registered yet, so it cannot conflict with itself.
  if (SharingConflict(st.st_dev, st.st_ino, access, shareMode)) return Fail(ERROR_SHARING_VIOLATION);
  if (truncate && st.st_size != 0 && ::ftruncate(file->fd, 0) != 0) return Fail(ErrorFromErrno(errno));
  ::fcntl(file->fd, F_SETFL, ::fcntl(file->fd, F_GETFL) & ~O_NONBLOCK);
  // This is only a hint to the kernel about read-ahead, so its result is not checked.
  if (flagsAndAttributes & FILE_FLAG_SEQUENTIAL_SCAN) ::posix_fadvise(file->fd, 0, 0, POSIX_FADV_SEQUENTIAL);
  file->device = st.st_dev;
  file->inode = st.st_ino;
  file->access = access;
  file->shareMode = shareMode;
  SetLastError((creation == CREATE_ALWAYS || creation == OPEN_ALWAYS) && existed ? ERROR_ALREADY_EXISTS
                                                                                 : ERROR_SUCCESS);
  return win32::RegisterKernelObject(std::move(file));
}

BOOL ReadFile(HANDLE handle, LPVOID buffer, DWORD count, DWORD* bytesRead, LPOVERLAPPED overlapped) {
  File* file = LookupFile(handle);
  // Cleared before the checks so that every failure leaves a defined count.
  if (bytesRead) *bytesRead = 0;
  if (!file) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  // A null buffer is accepted when count is 0; the loop is then skipped and the call succeeds with
  // 0 bytes.
  if (!bytesRead || overlapped || (!buffer && count > 0)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (!(file->access & GENERIC_READ)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  auto* out = static_cast<uint8_t*>(buffer);
  DWORD done = 0;
  // read() may return less than asked, so the loop goes on until count or end of file. Asking for
  // 10 bytes of a 6-byte file reads 6, then 0, and returns TRUE with a count of 6.
  while (done < count) {
    ssize_t n = ::read(file->fd, out + done, count - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      *bytesRead = done;
      SetLastError(ERROR_READ_FAULT);
      return FALSE;
    }
    if (n == 0) break;  // end of file
    done += static_cast<DWORD>(n);
  }
  *bytesRead = done;
  return TRUE;
}

BOOL WriteFile(HANDLE handle, const void* buffer, DWORD count, DWORD* bytesWritten, LPOVERLAPPED overlapped) {
  File* file = LookupFile(handle);
  if (bytesWritten) *bytesWritten = 0;
  if (!file) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (!bytesWritten || overlapped || (!buffer && count > 0)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (!(file->access & GENERIC_WRITE)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  const auto* in = static_cast<const uint8_t*>(buffer);
  DWORD done = 0;
  while (done < count) {
    ssize_t n = ::write(file->fd, in + done, count - done);
    if (n < 0 && errno == EINTR) continue;
    // A write of 0 bytes counts as a fault, since retrying it could loop forever; errno is
    // consulted only when n is negative.
    if (n <= 0) {
      *bytesWritten = done;
      SetLastError(n < 0 && (errno == ENOSPC || errno == EDQUOT) ? ERROR_DISK_FULL : ERROR_WRITE_FAULT);
      return FALSE;
    }
    done += static_cast<DWORD>(n);
  }
  *bytesWritten = done;
  return TRUE;
}

DWORD SetFilePointer(HANDLE handle, LONG distance, LONG* distanceHigh, DWORD method) {
  File* file = LookupFile(handle);
  if (!file) {
    SetLastError(ERROR_INVALID_HANDLE);
    return INVALID_SET_FILE_POINTER;
  }
  // With distanceHigh the two halves form one signed 64-bit number: high 1 and low 0 give
  // 4294967296, high -1 and low -1 give -1. The low half goes through uint32_t so that its sign
  // does not spread into the high half. Without distanceHigh, distance is itself signed.
  int64_t move = distanceHigh
                     ? static_cast<int64_t>((static_cast<uint64_t>(static_cast<uint32_t>(*distanceHigh)) << 32) |
                                            static_cast<uint32_t>(distance))
                     : static_cast<int64_t>(distance);
  int64_t origin = 0;
  if (method == FILE_CURRENT) {
    origin = ::lseek(file->fd, 0, SEEK_CUR);
  } else if (method == FILE_END) {
    struct stat st {};
    origin = ::fstat(file->fd, &st) == 0 ? st.st_size : -1;
  } else if (method != FILE_BEGIN) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_SET_FILE_POINTER;
  }
  if (origin < 0) {
    SetLastError(ErrorFromErrno(errno));
    return INVALID_SET_FILE_POINTER;
  }
  // Both halves are below 2^63 in magnitude, so the sum cannot overflow.
  if (move < 0 && origin + move < 0) {
    SetLastError(ERROR_NEGATIVE_SEEK);
    return INVALID_SET_FILE_POINTER;
  }
  // Comparing with the room left above origin avoids computing a sum that could overflow.
  if (move > 0 && move > INT64_MAX - origin) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_SET_FILE_POINTER;
  }
  int64_t target = origin + move;
  // Without distanceHigh the caller has no place to receive the upper half, so positions past 32
  // bits are refused before the offset moves.
  if (!distanceHigh && target > INT64_C(0xFFFFFFFF)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_SET_FILE_POINTER;
  }
  if (::lseek(file->fd, static_cast<off_t>(target), SEEK_SET) < 0) {
    SetLastError(ErrorFromErrno(errno));
    return INVALID_SET_FILE_POINTER;
  }
  if (distanceHigh) *distanceHigh = static_cast<LONG>(static_cast<uint64_t>(target) >> 32);
  // A valid low half can equal INVALID_SET_FILE_POINTER, as for position 4294967295 (0xFFFFFFFF).
  // Clearing the last error lets the caller tell that from a failure.
  SetLastError(ERROR_SUCCESS);
  return static_cast<DWORD>(static_cast<uint64_t>(target) & 0xFFFFFFFF);
}

BOOL DeleteFile(LPCSTR path) {
  if (!path || !*path) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // unlink() removes the name only; a File still open on it keeps working through its descriptor.
  if (::unlink(path) != 0) {
    SetLastError(ErrorFromErrno(errno));
    return FALSE;
  }
  return TRUE;
}
