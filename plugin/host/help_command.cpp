#include "plugin/host/help_command.h"

#include <dlfcn.h>

#include <filesystem>
#include <system_error>

#include "plugin/host/c_edge.h"
#include "plugin/host/host_frame.h"

namespace {

constexpr char kHelpError[] = "Error getting the help file";

}  // namespace

std::string HelpDocumentPath() {
  Dl_info info{};
  if (!dladdr(reinterpret_cast<void*>(&ShowHelp), &info) || !info.dli_fname || !*info.dli_fname) return {};
  // The module's file as the loader found it; made absolute, so the folder
  // does not depend on the current folder at the time of the command.
  std::error_code error;
  const std::filesystem::path module = std::filesystem::absolute(info.dli_fname, error);
  if (error) return {};
  std::string folder = module.parent_path().string();
  // The root folder is the one whose name ends in the separator.
  if (!folder.empty() && folder.back() == '/') folder.pop_back();
  return folder + "/" + kHelpDocumentName;
}

void ShowHelp(void*) {
  AtCEdge(
      [] {
        const std::string path = HelpDocumentPath();
        ASFileSys fileSys = ASGetDefaultFileSys();
        ASPathName hostPath = ASPathFromPlatformPath(path.c_str());
        volatile bool failed = false;
        // The host path is released on every way out, a throw included.
        try {
          DURING
          PDDoc doc = PDDocOpen(hostPath, fileSys, nullptr, false);
          AVDocOpenFromPDDoc(doc, nullptr);
          HANDLER
          failed = true;
          END_HANDLER
        } catch (...) {
          failed = true;
        }
        if (failed) AVAlert(1, kHelpError, "OK", nullptr, nullptr, false);
        ASFileSysReleasePath(fileSys, hostPath);
      },
      [] { AVAlert(1, kHelpError, "OK", nullptr, nullptr, false); });
}
