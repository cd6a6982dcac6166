// Where velquin-export finds the viewer and its plug-ins: beside itself, as
// the build tree and an installation lay them out.
//
//   build tree:  bin/velquin-export, bin/velquin-viewer, bin/plugins/
//   installed:   P/bin/velquin-export, P/bin/velquin-viewer, P/lib/velquin/plugins/
#pragma once

#include <optional>
#include <string>

struct ViewerPaths {
  std::string viewer;   // the velquin-viewer program
  std::string plugins;  // the plug-ins folder to give it
};

// The paths found from /proc/self/exe, or the sentence saying what is
// missing. Never raises, short of memory exhaustion.
struct ViewerPathsOrError {
  std::optional<ViewerPaths> paths;
  std::string error;
};
ViewerPathsOrError FindViewer();
