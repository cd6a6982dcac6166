// The application object of a module (the plug-in, or a test program):
// one per module, created when the module is loaded. Its name is the
// module file's name without its extension unless one is given; its
// registry key roots the module's profile settings.
#pragma once

#include <string>

#include "platform/win32/message_box.h"

class CWinApp {
 public:
  // appName null: the name of the module file that holds this object.
  explicit CWinApp(const char* appName = nullptr);
  virtual ~CWinApp();
  CWinApp(const CWinApp&) = delete;
  CWinApp& operator=(const CWinApp&) = delete;

  // Start-up; the framework's default succeeds.
  virtual bool InitInstance();

  // Roots the profile settings at Software\<key>\<application name>.
  void SetRegistryKey(const char* key);

  const std::string& AppName() const { return appName_; }
  const std::string& RegistryKey() const { return registryKey_; }

 private:
  std::string appName_;
  std::string registryKey_;
};

// The module's application object, or null before it is constructed.
CWinApp* AfxGetApp();

// A message box with the application's name as caption.
int AfxMessageBox(const char* text, UINT type = MB_OK | MB_ICONEXCLAMATION);

namespace framework {

// The file name, without folder and extension, of the module (shared
// object or program) that holds the given address.
std::string ModuleNameOf(const void* address);

}  // namespace framework
