/*
 * Keeps the module's current application object in one pointer, set by the constructor and handed
 * out by AfxGetApp, and forwards profile reads and writes to the profile store. The object passes
 * itself along with each request, and the kind of the value that comes back decides between it and
 * the caller's default.
 */
#include "platform/framework/application.h"

#include <dlfcn.h>

#include <QString>
#include <QVariant>
#include <filesystem>

#include "platform/framework/profile_store_impl.h"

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

// AfxGetApp is linked into the same module as this code, so its address leads to that module's
// file: a file libsample.so gives the name "libsample".
CWinApp::CWinApp(const char* appName)
    : appName_(appName ? appName : framework::ModuleNameOf(reinterpret_cast<const void*>(&AfxGetApp))) {
  gApp = this;
}

CWinApp::~CWinApp() {
  // A later object may have taken the pointer over; destroying an older one must not clear it.
  if (gApp == this) gApp = nullptr;
}

bool CWinApp::InitInstance() { return true; }

void CWinApp::SetRegistryKey(const char* key) { registryKey_ = key ? key : ""; }

UINT CWinApp::GetProfileInt(LPCSTR section, LPCSTR entry, int defaultValue) const {
  const QVariant value = framework::ReadProfileValue(*this, section, entry);
  // The result is unsigned, so a stored or default -1 reaches the caller as the largest UINT.
  return static_cast<UINT>(value.typeId() == QMetaType::Int ? value.toInt() : defaultValue);
}

std::string CWinApp::GetProfileString(LPCSTR section, LPCSTR entry, LPCSTR defaultValue) const {
  const QVariant value = framework::ReadProfileValue(*this, section, entry);
  if (value.typeId() == QMetaType::QString) return value.toString().toStdString();
  return defaultValue ? defaultValue : "";
}

BOOL CWinApp::WriteProfileInt(LPCSTR section, LPCSTR entry, int value) {
  // For WriteProfileString a null entry means the whole section, so a number without an entry is
  // refused here.
  return entry && framework::WriteProfileValue(*this, section, entry, QVariant(value));
}

BOOL CWinApp::WriteProfileString(LPCSTR section, LPCSTR entry, LPCSTR value) {
  // An invalid QVariant stands for removal, while an empty text is still a value to store.
  return framework::WriteProfileValue(*this, section, entry, value ? QVariant(QString::fromUtf8(value)) : QVariant());
}

CWinApp* AfxGetApp() { return gApp; }

int AfxMessageBox(const char* text, UINT type) {
  const char* caption = gApp ? gApp->AppName().c_str() : nullptr;
  return MessageBox(GetActiveWindow(), text, caption, type);
}
