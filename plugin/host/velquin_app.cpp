#include "plugin/host/velquin_app.h"

namespace {
// The registry key name under which the plug-in keeps its settings.
constexpr char kRegistryKey[] = "Okrid-Velquin2";
}  // namespace

bool VelquinApp::InitInstance() {
  SetRegistryKey(kRegistryKey);
  return CWinApp::InitInstance();
}

namespace {

VelquinApp theApp;

// Loading the plug-in starts its application object, as the framework
// starts a module's: the object above is constructed first (it comes first
// in this file), then its start-up runs, all before the host can call
// PlugInMain.
[[maybe_unused]] const bool theAppStarted = theApp.InitInstance();

}  // namespace
