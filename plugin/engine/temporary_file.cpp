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
    // The engine writes the file again by its name; the descriptor is not
    // needed.
    ::close(created.fd);
    if (created.path.size() >= sizeof file.path) {
      ::DeleteFile(created.path.c_str());
      return false;
    }
    std::memcpy(file.path, created.path.c_str(), created.path.size() + 1);
    return true;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

void RemoveTemporaryFile(TemporaryFile& file) {
  if (!file.Held()) return;
  ::DeleteFile(file.path);
  file.path[0] = '\0';
}
