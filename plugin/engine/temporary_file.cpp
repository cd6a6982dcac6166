#include "plugin/engine/temporary_file.h"

#include <unistd.h>

#include <cstring>
#include <new>

#include "platform/win32/file.h"
#include "platform/win32/private_directory.h"

namespace {

constexpr char kExtension[] = ".bmp";

}  // namespace

bool CreateTemporaryFile(const char* stem, TemporaryFile& file) {
  try {
    const win32::PrivateFile created = win32::CreatePrivateFile(stem, kExtension);
    if (!created.ok()) return false;
    if (created.path.size() >= sizeof file.path) {
      ::close(created.fd);
      ::DeleteFile(created.path.c_str());
      return false;
    }
    std::memcpy(file.path, created.path.c_str(), created.path.size() + 1);
    // Kept open: the file is written through the descriptor that made it,
    // so it needs no second name and no rename onto its own.
    file.fd = created.fd;
    return true;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

void RemoveTemporaryFile(TemporaryFile& file) {
  if (file.fd >= 0) ::close(file.fd);
  file.fd = -1;
  if (!file.Held()) return;
  ::DeleteFile(file.path);
  file.path[0] = '\0';
}
