// The user's private directory: where the stand-in keeps what must not be
// reachable by other users (temporary bitmap files, the automation sockets).
//
//   ${XDG_RUNTIME_DIR:-${TMPDIR:-/tmp}}/velquin-<uid>/
//
// (a relative XDG_RUNTIME_DIR or TMPDIR counts as unset). It is made with
// mode 0700 when missing; an existing one is used only when it is a real
// directory (not a symbolic link), owned by the user and closed to group and
// others. Nothing is cached: every call looks again, so a directory that was
// tampered with is refused at the next use.
#pragma once

#include <string>
#include <string_view>

namespace win32 {

// A checked path, or why there is none.
struct PrivatePath {
  std::string path;   // set when error is empty
  std::string error;  // a sentence naming the path and the fault
  bool ok() const { return error.empty(); }
};

// The private directory, made when missing. Never raises.
PrivatePath PrivateDirectory();

// A directory of the given plain name (no '/', not "." or "..") inside the
// private directory, made with mode 0700 when missing and checked as the
// private directory is. Never raises.
PrivatePath PrivateSubdirectory(std::string_view name);

// A new file of the private directory, created exclusively
// (O_CREAT | O_EXCL, mode 0600, close-on-exec) as
// <stem>-<pid>-XXXXXX<extension>, with the process id of its owner and a
// unique XXXXXX. The caller owns the descriptor and removes the file; the
// pid lets a later process tell the files of one that is gone
// (RemoveStaleTemporaryFiles).
struct PrivateFile {
  std::string path;
  int fd = -1;        // open for reading and writing; -1 on failure
  std::string error;  // set on failure
  bool ok() const { return fd >= 0; }
};

// stem: a non-empty plain name such as "test"; extension: empty or a '.'
// and a plain name, such as ".bmp". Never raises.
PrivateFile CreatePrivateFile(std::string_view stem, std::string_view extension);

// Removes the temporary files that processes of the user which no longer
// run left in the private directory (killed before they could): regular
// files owned by the user, named <stem>-<pid>-... (or, being staged for a
// rename, .<stem>-<pid>-...), whose pid names no running process. Files
// of this process and of every live one, links, folders and any other
// entry are left alone; nothing outside the directory is looked at, and no
// link is followed. Returns the number of files removed. Never raises.
int RemoveStaleTemporaryFiles();

}  // namespace win32
