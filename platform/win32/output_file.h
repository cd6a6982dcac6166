// Output files that a reader sees whole or not at all, and that are never
// written through a symbolic link planted at their name.
//
// A file written in one go (a bitmap, a JPEG, a one-page TIFF, an error
// file made anew) is staged: it is created exclusively (O_CREAT | O_EXCL,
// mode 0666 less the umask) under a unique name beside its target,
// ".<name>.XXXXXX", written there, and renamed onto the target when
// complete. The rename replaces whatever the name held but a folder (a
// link, a pipe), and never follows a link. A file that grows in place (a multi-page TIFF, an
// error file appended to) is opened with O_NOFOLLOW; a link at its name is
// removed and a new file made in its place.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>

namespace win32 {

class StagedFile {
 public:
  StagedFile() = default;
  // A file not committed is removed.
  ~StagedFile();
  StagedFile(const StagedFile&) = delete;
  StagedFile& operator=(const StagedFile&) = delete;

  // Creates the staging file beside `target`. False, with errno set and
  // nothing made, when the target's folder cannot take it or the target is
  // a folder (EISDIR). Never raises
  // (false on an allocation failure).
  bool Create(const char* target);
  // Open for writing (and reading); -1 before Create or after the end.
  int Descriptor() const { return fd_; }
  // The descriptor is closed by someone else (a stream made on it):
  // Commit and Discard then only rename or remove.
  void ReleaseDescriptor() { fd_ = -1; }
  // Closes the file and renames it onto the target. False, with the staged
  // file removed and errno set, when it cannot be closed or renamed.
  bool Commit();
  // Closes and removes the staged file; the target is left as it was.
  void Discard();
  // The staging file's name ("" when none).
  const std::string& StagingPath() const { return staging_; }

 private:
  std::string target_;
  std::string staging_;
  int fd_ = -1;
};

// Writes all `count` bytes, going on after a signal; false (errno set) when
// not every byte could be written. Never raises.
bool WriteAll(int fd, const void* data, size_t count);

// Opens `path` (flags as open(2); O_NOFOLLOW and O_CLOEXEC are added) as
// a regular file without following a link at its name: a symbolic link
// there is removed first, and one planted after that makes the open fail
// (ELOOP). Anything else that is
// not a regular file (a folder, a pipe, a device) is refused with EISDIR
// or ENXIO, never waited on. -1 with errno set on failure. Never raises.
int OpenRegularNoFollow(const char* path, int flags, mode_t mode);

}  // namespace win32
