// The application object of a module (the plug-in, or a test program):
// one per module, created when the module is loaded. Its name is the
// module file's name without its extension unless one is given; its
// registry key roots the module's profile settings.
//
// The profile settings of an application live in
// ${XDG_CONFIG_HOME:-~/.config}/<registry key>/<application name>.reg, in
// the registry's text form, each section under
// HKEY_CURRENT_USER\Software\<registry key>\<application name>. Each value
// keeps its kind, a string or a 32-bit number, and a read of the other kind
// finds nothing. Names are matched exactly (case-sensitively). Without a
// registry key there is no store: reads give their defaults and writes
// fail. Values of the file that cannot be read (damaged lines, other kinds)
// count as missing and are dropped by the next write.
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

  // The number stored as entry of section (a sub-key path may be given with
  // '\' separators), or defaultValue when there is none or it is not a
  // number. Never raises.
  UINT GetProfileInt(LPCSTR section, LPCSTR entry, int defaultValue) const;

  // The string stored as entry of section, or defaultValue (null: the empty
  // text) when there is none or it is not a string. Never raises.
  std::string GetProfileString(LPCSTR section, LPCSTR entry, LPCSTR defaultValue = nullptr) const;

  // Stores a 32-bit number. FALSE, changing nothing, when the store cannot
  // be written or a name cannot be kept in it. Never raises.
  BOOL WriteProfileInt(LPCSTR section, LPCSTR entry, int value);

  // Stores a string; value null removes the entry, entry null the whole
  // section. FALSE, changing nothing, when the store cannot be written, or
  // a name or the value cannot be kept in it (a control character other
  // than tab, such as a line break). Never raises.
  BOOL WriteProfileString(LPCSTR section, LPCSTR entry, LPCSTR value);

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
