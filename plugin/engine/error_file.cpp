#include "plugin/engine/error_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/win32/output_file.h"

namespace {

constexpr char kErrorExtension[] = ".err";

void ReplaceWith(const char* fileName, const char* text) {
  win32::StagedFile file;
  if (file.Create(fileName) && win32::WriteAll(file.Descriptor(), text, std::strlen(text))) file.Commit();
}

// Takes back what a failed write put at the end; false when it cannot be.
bool CutBackTo(int fd, off_t size) { return ::ftruncate(fd, size) == 0; }

// The error file to add to, or -1. It is opened exclusively first, so that
// `made` tells a file made here, which is removed again when its text
// cannot be written. An earlier file that is also another name's (a hard
// link planted at the name) is not added to: a new one takes its name.
int OpenForAppending(const char* fileName, bool& made, struct stat& before) {
  made = true;
  int fd = win32::OpenRegularNoFollow(fileName, O_WRONLY | O_APPEND | O_CREAT | O_EXCL, 0666);
  if (fd < 0 && errno == EEXIST) {
    made = false;
    fd = win32::OpenRegularNoFollow(fileName, O_WRONLY | O_APPEND, 0);
  }
  if (fd < 0) return -1;
  if (::fstat(fd, &before) != 0) {
    ::close(fd);
    return -1;
  }
  if (!made && before.st_nlink > 1) {
    ::close(fd);
    if (::unlink(fileName) != 0) return -1;
    made = true;
    fd = win32::OpenRegularNoFollow(fileName, O_WRONLY | O_APPEND | O_CREAT | O_EXCL, 0666);
    before.st_size = 0;
  }
  return fd;
}

void AppendTo(const char* fileName, const char* text) {
  bool made = false;
  struct stat before {};
  const int fd = OpenForAppending(fileName, made, before);
  if (fd < 0) return;
  if (!win32::WriteAll(fd, text, std::strlen(text))) {
    if (made)
      ::unlink(fileName);
    else
      CutBackTo(fd, before.st_size);
  }
  ::close(fd);
}

}  // namespace

std::string ErrorFileName(const char* outputPath) {
  const std::string path = outputPath ? outputPath : "";
  const size_t slash = path.rfind('/');
  const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
  const size_t dot = path.find('.', nameStart);
  return path.substr(0, dot == std::string::npos ? path.size() : dot) + kErrorExtension;
}

void WriteErrorFile(const char* fileName, ErrorFileMode mode, const char* text) {
  if (!fileName || !*fileName || !text) return;
  if (mode == ErrorFileMode::Replace)
    ReplaceWith(fileName, text);
  else
    AppendTo(fileName, text);
}
