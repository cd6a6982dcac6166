#include "private_directory.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

namespace {

// Only the owner may list, enter or change the directory.
constexpr mode_t kDirectoryMode = 0700;
// The unique part that mkostemps fills in.
constexpr char kUniqueMark[] = "-XXXXXX";
// A file name's longest length on the file systems we run on (NAME_MAX).
constexpr size_t kMaxFileNameChars = 255;
// Process ids are below 2^22 on Linux; a longer number names no process.
constexpr long long kMaxPid = 1 << 22;

// An environment value that names a folder: set, not empty, absolute.
const char* FolderFromEnvironment(const char* variable) {
  const char* value = std::getenv(variable);
  return value && value[0] == '/' ? value : nullptr;
}

std::string BaseFolder() {
  const char* base = FolderFromEnvironment("XDG_RUNTIME_DIR");
  if (!base) base = FolderFromEnvironment("TMPDIR");
  std::string folder = base ? base : "/tmp";
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return folder;
}

std::string Joined(const std::string& folder, std::string_view name) {
  std::string path = folder;
  if (path.back() != '/') path += '/';
  path.append(name);
  return path;
}

bool IsPlainName(std::string_view name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
         name.find('\0') == std::string_view::npos;
}

std::string ModeText(mode_t mode) {
  char text[8];
  std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
  return text;
}

win32::PrivatePath Refused(const std::string& path, const std::string& fault) {
  return {{}, "The private directory " + path + " " + fault + "; it is not used."};
}

// Makes the directory when it is missing, then checks what is there. It is
// looked up first and made only when the look-up finds nothing: mkdir takes
// the parent folder's lock for writing even when the name exists (processes
// of one user share the parent, and a run uses the directory some ten
// times), where a look-up takes no lock.
win32::PrivatePath EnsureDirectory(const std::string& path) {
  bool created = false;
  struct stat status;
  if (::lstat(path.c_str(), &status) != 0) {
    if (errno != ENOENT)
      return {{}, "The private directory " + path + " cannot be examined: " + std::strerror(errno) + "."};
    // Another process may make it in between: then it is checked as found.
    if (::mkdir(path.c_str(), kDirectoryMode) == 0)
      created = true;
    else if (errno != EEXIST)
      return {{}, "The private directory " + path + " cannot be created: " + std::strerror(errno) + "."};
    if (::lstat(path.c_str(), &status) != 0)
      return {{}, "The private directory " + path + " cannot be examined: " + std::strerror(errno) + "."};
  }
  if (S_ISLNK(status.st_mode)) return Refused(path, "is a symbolic link");
  if (!S_ISDIR(status.st_mode)) return Refused(path, "is not a directory");
  if (status.st_uid != ::geteuid())
    return Refused(path, "belongs to another user (uid " + std::to_string(status.st_uid) + ")");
  // A directory just made may lack owner bits under a strict umask.
  if (created && (status.st_mode & 0777) != kDirectoryMode) {
    if (::chmod(path.c_str(), kDirectoryMode) != 0)
      return {{}, "The private directory " + path + " cannot be given mode 0700: " + std::strerror(errno) + "."};
    status.st_mode = (status.st_mode & ~07777) | kDirectoryMode;
  }
  if ((status.st_mode & 0077) != 0)
    return Refused(path, "is open to other users (mode " + ModeText(status.st_mode) + ", not 0700)");
  if ((status.st_mode & 0700) != 0700)
    return Refused(path, "is not usable by its owner (mode " + ModeText(status.st_mode) + ", not 0700)");
  return {path, {}};
}

// The process id in a temporary file's name, <stem>-<pid>-... with an
// optional leading "." (a file staged for a rename onto such a name); 0
// for any other name.
pid_t OwnerOf(std::string_view name) {
  if (!name.empty() && name[0] == '.') name.remove_prefix(1);
  const size_t first = name.find('-');
  if (first == 0 || first == std::string_view::npos) return 0;
  const size_t second = name.find('-', first + 1);
  if (second == std::string_view::npos || second == first + 1) return 0;
  long long pid = 0;
  for (size_t i = first + 1; i < second; ++i) {
    if (name[i] < '0' || name[i] > '9') return 0;
    pid = pid * 10 + (name[i] - '0');
    if (pid > kMaxPid) return 0;
  }
  return static_cast<pid_t>(pid);
}

// Whether a process of this id runs (one of another user counts too).
bool ProcessRuns(pid_t pid) { return ::kill(pid, 0) == 0 || errno == EPERM; }

}  // namespace

namespace win32 {

PrivatePath PrivateDirectory() {
  return EnsureDirectory(Joined(BaseFolder(), "velquin-" + std::to_string(::geteuid())));
}

PrivatePath PrivateSubdirectory(std::string_view name) {
  if (!IsPlainName(name)) return {{}, "\"" + std::string(name) + "\" is not a plain directory name."};
  PrivatePath parent = PrivateDirectory();
  if (!parent.ok()) return parent;
  return EnsureDirectory(Joined(parent.path, name));
}

PrivateFile CreatePrivateFile(std::string_view stem, std::string_view extension) {
  PrivateFile file;
  const bool extensionPlain = extension.empty() || (extension[0] == '.' && IsPlainName(extension.substr(1)));
  if (!IsPlainName(stem) || !extensionPlain) {
    file.error = "\"" + std::string(stem) + std::string(extension) + "\" is not a plain file name.";
    return file;
  }
  const std::string owner = "-" + std::to_string(::getpid());
  if (stem.size() + owner.size() + sizeof kUniqueMark - 1 + extension.size() > kMaxFileNameChars) {
    file.error = "The temporary file name \"" + std::string(stem) + std::string(extension) + "\" is too long.";
    return file;
  }
  PrivatePath folder = PrivateDirectory();
  if (!folder.ok()) {
    file.error = folder.error;
    return file;
  }
  std::string pattern = Joined(folder.path, stem) + owner + kUniqueMark + std::string(extension);
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  // mkostemps opens with O_CREAT | O_EXCL and mode 0600, trying other
  // unique parts while a name is taken; it never follows a link.
  const int fd = ::mkostemps(name.data(), static_cast<int>(extension.size()), O_CLOEXEC);
  if (fd < 0) {
    file.error = "A temporary file cannot be created in " + folder.path + ": " + std::strerror(errno) + ".";
    return file;
  }
  file.path = name.data();
  file.fd = fd;
  return file;
}

int RemoveStaleTemporaryFiles() {
  PrivatePath folder;
  try {
    folder = PrivateDirectory();
  } catch (const std::bad_alloc&) {
    return 0;
  }
  if (!folder.ok()) return 0;
  const int dirFd = ::open(folder.path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (dirFd < 0) return 0;
  DIR* dir = ::fdopendir(dirFd);
  if (!dir) {
    ::close(dirFd);
    return 0;
  }
  int removed = 0;
  while (const dirent* entry = ::readdir(dir)) {
    const pid_t owner = OwnerOf(entry->d_name);
    if (owner <= 0 || owner == ::getpid() || ProcessRuns(owner)) continue;
    struct stat status {};
    if (::fstatat(dirFd, entry->d_name, &status, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (!S_ISREG(status.st_mode) || status.st_uid != ::geteuid()) continue;
    if (::unlinkat(dirFd, entry->d_name, 0) == 0) ++removed;
  }
  ::closedir(dir);  // closes dirFd too
  return removed;
}

}  // namespace win32
