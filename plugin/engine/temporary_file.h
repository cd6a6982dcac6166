// The engine's temporary bitmap files. Where the system once used the
// fixed name "C:\test.bmp" (the JPEG round trip; the dithering is done in
// memory and needs no file), each use gets a new file of the user's private
// directory, <stem>-<pid>-XXXXXX.bmp with this process's id and a unique
// XXXXXX, created exclusively with mode 0600
// (platform/win32/private_directory.h), so that no other user can read or
// replace it, two conversions never meet, and a viewer started later knows
// the files of a process that was killed.
//
// The name is held in plain memory, so that a page's record of what it
// made can carry it through a host error (a longjmp) and still remove the
// file on the way out.
#pragma once

#include <cstddef>

// The longest path a temporary file may have (PATH_MAX on Linux).
constexpr size_t kTemporaryPathBytes = 4096;

struct TemporaryFile {
  char path[kTemporaryPathBytes] = {};  // empty: no file
  int fd = -1;                          // the file, open for reading and writing; -1: none
  bool Held() const { return path[0] != '\0'; }
};

// Creates a new, empty file <stem>-<pid>-XXXXXX.bmp in the private
// directory and names it in `file` (which must hold none), with the
// descriptor it was created on. False, with no file and
// nothing shown, when the private directory is refused (a link, someone
// else's, open to others) or the file cannot be made. Never raises.
bool CreateTemporaryFile(const char* stem, TemporaryFile& file);

// Closes the descriptor and removes the named file, if any, and forgets
// both. Never raises.
void RemoveTemporaryFile(TemporaryFile& file);
