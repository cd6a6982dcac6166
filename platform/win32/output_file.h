// Output files that a reader sees whole or not at all, and that are never
// written through a symbolic link planted at their name.
//
// A file written in one go (a bitmap, a JPEG, a one-page TIFF, an error
// file made anew) is staged: it is made in its target's folder without a
// name (O_TMPFILE), written, given a unique name ".<name>.XXXXXX" when
// complete and at once renamed onto the target; so a process killed while
// writing leaves nothing. Where the file system has no unnamed files, the
// staging file is created exclusively (O_CREAT | O_EXCL) under that name
// from the start. Either way the mode is 0666 less the umask, and the
// rename replaces a file or a link at the name, never following the link;
// a folder, a pipe, a device or a socket there is refused before anything
// is written. Published early (a multi-page TIFF after its first page),
// a staged file grows in place at its name. A file to be added to (an
// error file) is opened with O_NOFOLLOW, a link at its name removed and a
// new file made in its place.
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
  // Open for writing (and reading); -1 before Create or after the end. It
  // stays the staged file's: a stream made on it takes a dup of it.
  int Descriptor() const { return fd_; }
  // Closes the file and renames it onto the target (or, once published,
  // only closes it). False, with the staged file removed and errno set,
  // when it cannot be closed or renamed.
  bool Commit();
  // Renames the file as written so far onto the target and keeps it open:
  // it is at its name from now on, and Commit only closes it. False, with
  // errno set and the target as it was, when it cannot be renamed; the
  // file is then lost (Commit fails) and stays open until discarded, so
  // that its descriptor never names another file.
  bool Publish();
  // Closes the file and removes it unless it was published; the target is
  // left as it was, or as Publish made it.
  void Discard();

 private:
  // Links the unnamed file under a unique staging name.
  bool NameUnnamedFile();

  std::string target_;
  std::string folder_;   // the target's folder with its '/', or empty
  std::string stem_;     // ".<name>." of the staging names
  std::string staging_;  // the staging file's name; empty while it has none
  int fd_ = -1;
  bool published_ = false;  // at the target's name
  bool lost_ = false;       // a publication failed: the file can no longer be put in place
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
