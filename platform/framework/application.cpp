#include "platform/framework/application.h"

#include <dlfcn.h>

#include <filesystem>

namespace {
CWinApp* gApp = nullptr;
}

namespace framework {

std::string ModuleNameOf(const void* address) {
  Dl_info info{};
  if (!dladdr(address, &info) || !info.dli_fname) return {};
  return std::filesystem::path(info.dli_fname).stem().string();
}

}  // namespace framework

CWinApp::CWinApp(const char* appName)
    : appName_(appName ? appName : framework::ModuleNameOf(reinterpret_cast<const void*>(&AfxGetApp))) {
  gApp = this;
}

CWinApp::~CWinApp() {
  if (gApp == this) gApp = nullptr;
}

bool CWinApp::InitInstance() { return true; }

void CWinApp::SetRegistryKey(const char* key) { registryKey_ = key ? key : ""; }

CWinApp* AfxGetApp() { return gApp; }

int AfxMessageBox(const char* text, UINT type) {
  const char* caption = gApp ? gApp->AppName().c_str() : nullptr;
  return MessageBox(GetActiveWindow(), text, caption, type);
}
