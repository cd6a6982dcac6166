/*
 * Locates the viewer and its plug-ins folder relative to the running executable, so neither PATH
 * nor the current folder matters.
 */
#include "tools/velquin-export/program_paths.h"

#include <unistd.h>

#include <filesystem>

namespace fs = std::filesystem;

ViewerPathsOrError FindViewer() {
  ViewerPathsOrError found;
  std::error_code ec;
  // The kernel's link names the real executable, even when the program was started through a
  // symbolic link.
  const fs::path self = fs::read_symlink("/proc/self/exe", ec);
  if (ec) {
    found.error = "The program's own location cannot be read from /proc/self/exe (" + ec.message() + ").";
    return found;
  }
  const fs::path bin = self.parent_path();
  const fs::path viewer = bin / "velquin-viewer";
  if (::access(viewer.c_str(), X_OK) != 0) {
    found.error = "The viewer " + viewer.string() + " is not there or cannot be run.";
    return found;
  }
  // For /opt/v/bin this tries /opt/v/bin/plugins, then /opt/v/lib/velquin/plugins; the first
  // existing folder wins.
  for (const fs::path& plugins : {bin / "plugins", bin.parent_path() / "lib" / "velquin" / "plugins"}) {
    if (fs::is_directory(plugins, ec)) {
      found.paths = ViewerPaths{viewer.string(), plugins.string()};
      return found;
    }
  }
  found.error = "No plug-ins folder is beside the viewer (" + (bin / "plugins").string() + " or " +
                (bin.parent_path() / "lib" / "velquin" / "plugins").string() + ").";
  return found;
}
