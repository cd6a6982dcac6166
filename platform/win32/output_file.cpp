#include "output_file.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>

namespace {

// The unique part of a staging name, from this alphabet.
constexpr size_t kUniqueChars = 6;
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
// Names taken by others are skipped; this many tries is beyond chance.
constexpr int kCreateTries = 100;
// A file name's longest length (NAME_MAX); a staging name keeps the start
// of a long target name so that it fits.
constexpr size_t kMaxNameChars = 255;
constexpr size_t kStagingExtraChars = 2 + kUniqueChars;  // the leading '.', the '.' before the unique part

std::string UniquePart(int attempt) {
  unsigned char random[kUniqueChars];
  if (::getrandom(random, sizeof random, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof random)) {
    // No entropy to be had yet: the clock and the attempt still differ.
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    const unsigned long long seed =
        static_cast<unsigned long long>(now.tv_nsec) * 2654435761u + static_cast<unsigned>(attempt) * 40503u;
    for (size_t i = 0; i < kUniqueChars; ++i) random[i] = static_cast<unsigned char>(seed >> (i * 7));
  }
  std::string part(kUniqueChars, 'X');
  for (size_t i = 0; i < kUniqueChars; ++i) part[i] = kAlphabet[random[i] % (sizeof kAlphabet - 1)];
  return part;
}

// The descriptor's file as a path that linkat can follow without
// privileges.
std::string DescriptorPath(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

}  // namespace

namespace win32 {

StagedFile::~StagedFile() { Discard(); }

bool StagedFile::Create(const char* target) {
  Discard();
  if (!target || !*target) {
    errno = ENOENT;
    return false;
  }
  try {
    target_ = target;
    const size_t slash = target_.rfind('/');
    folder_ = slash == std::string::npos ? std::string() : target_.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? target_ : target_.substr(slash + 1);
    // Only a file or a link at the name is replaced. A folder cannot be,
    // and a device, a pipe or a socket is not a file that an export may
    // take the place of (renamed onto /dev/null by a user with the rights
    // to, the device would be gone): refused now, as an open of it would
    // be, rather than after the file is written.
    struct stat existing {};
    if (name.empty() || (::lstat(target, &existing) == 0 && S_ISDIR(existing.st_mode))) {
      errno = EISDIR;
      return false;
    }
    if (::lstat(target, &existing) == 0 && !S_ISREG(existing.st_mode) && !S_ISLNK(existing.st_mode)) {
      errno = ENXIO;
      return false;
    }
    stem_ = "." + name.substr(0, kMaxNameChars - kStagingExtraChars) + ".";
    // Best, a file without a name until it is whole: whatever ends the
    // process, nothing is left. It is named only when /proc lets it be.
    if (::access("/proc/self/fd", X_OK) == 0) {
      fd_ = ::open(folder_.empty() ? "." : folder_.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
      if (fd_ >= 0) return true;
      // Folders of file systems without unnamed files take a named one.
      if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return false;
    }
    for (int attempt = 0; attempt < kCreateTries; ++attempt) {
      std::string candidate = folder_ + stem_ + UniquePart(attempt);
      const int fd = ::open(candidate.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
      if (fd >= 0) {
        fd_ = fd;
        staging_ = std::move(candidate);
        return true;
      }
      if (errno != EEXIST) return false;
    }
    return false;
  } catch (const std::bad_alloc&) {
    errno = ENOMEM;
    return false;
  }
}

bool StagedFile::NameUnnamedFile() {
  for (int attempt = 0; attempt < kCreateTries; ++attempt) {
    std::string candidate = folder_ + stem_ + UniquePart(attempt);
    if (::linkat(AT_FDCWD, DescriptorPath(fd_).c_str(), AT_FDCWD, candidate.c_str(), AT_SYMLINK_FOLLOW) == 0) {
      staging_ = std::move(candidate);
      return true;
    }
    if (errno != EEXIST) return false;
  }
  return false;
}

bool StagedFile::Publish() {
  if (published_) return true;
  if (fd_ < 0 || lost_) {
    errno = fd_ < 0 ? EBADF : EIO;
    return false;
  }
  bool named = !staging_.empty();
  try {
    if (!named) named = NameUnnamedFile();
  } catch (const std::bad_alloc&) {
    errno = ENOMEM;
  }
  if (named && ::rename(staging_.c_str(), target_.c_str()) == 0) {
    staging_.clear();
    published_ = true;
    return true;
  }
  const int error = errno;
  if (!staging_.empty()) ::unlink(staging_.c_str());
  staging_.clear();
  lost_ = true;
  errno = error;
  return false;
}

bool StagedFile::Commit() {
  if (published_) {
    const int fd = fd_;
    fd_ = -1;
    published_ = false;
    return fd < 0 || ::close(fd) == 0 || errno == EINTR;
  }
  if ((fd_ < 0 && staging_.empty()) || lost_) {
    const int error = lost_ ? EIO : EBADF;
    Discard();
    errno = error;
    return false;
  }
  bool done = true;
  try {
    if (staging_.empty()) done = NameUnnamedFile();
  } catch (const std::bad_alloc&) {
    errno = ENOMEM;
    done = false;
  }
  if (done && fd_ >= 0) {
    const int fd = fd_;
    fd_ = -1;
    // A close that fails may have lost written bytes (a network folder).
    done = ::close(fd) == 0 || errno == EINTR;
  }
  if (done) done = ::rename(staging_.c_str(), target_.c_str()) == 0;
  if (!done) {
    const int error = errno;
    Discard();
    errno = error;
    return false;
  }
  staging_.clear();
  return true;
}

void StagedFile::Discard() {
  const int error = errno;
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (!staging_.empty()) ::unlink(staging_.c_str());
  staging_.clear();
  published_ = false;
  lost_ = false;
  errno = error;
}

bool WriteAll(int fd, const void* data, size_t count) {
  const auto* bytes = static_cast<const unsigned char*>(data);
  while (count > 0) {
    const ssize_t n = ::write(fd, bytes, count);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = ENOSPC;
      return false;
    }
    bytes += n;
    count -= static_cast<size_t>(n);
  }
  return true;
}

int OpenRegularNoFollow(const char* path, int flags, mode_t mode) {
  // Non-blocking until the file is known to be a regular one: a pipe at the
  // name is refused, not waited on.
  const int openFlags = flags | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
  // A link is removed first; O_NOFOLLOW refuses one planted after that.
  struct stat link {};
  if (::lstat(path, &link) == 0 && S_ISLNK(link.st_mode) && ::unlink(path) != 0) return -1;
  const int fd = ::open(path, openFlags, mode);
  if (fd < 0) return -1;
  struct stat status {};
  if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
    const int error = S_ISDIR(status.st_mode) ? EISDIR : ENXIO;
    ::close(fd);
    errno = error;
    return -1;
  }
  if (!(flags & O_NONBLOCK)) ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

}  // namespace win32
