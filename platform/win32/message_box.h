// Message boxes. On a screen they are real modal Qt message boxes; headless
// (the offscreen or minimal platform, or no application object) each is written to
// standard error, with its line breaks, and answered IDOK. Tests install a hook that
// records every box and chooses the answer.
#pragma once

#include <functional>
#include <string>

#include "windows_types.h"

constexpr UINT MB_OK = 0x00000000;
constexpr UINT MB_OKCANCEL = 0x00000001;
constexpr UINT MB_YESNO = 0x00000004;
constexpr UINT MB_ICONHAND = 0x00000010;
constexpr UINT MB_ICONSTOP = MB_ICONHAND;
constexpr UINT MB_ICONERROR = MB_ICONHAND;
constexpr UINT MB_ICONQUESTION = 0x00000020;
constexpr UINT MB_ICONEXCLAMATION = 0x00000030;
constexpr UINT MB_ICONWARNING = MB_ICONEXCLAMATION;
constexpr UINT MB_ICONINFORMATION = 0x00000040;

constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr int IDYES = 6;
constexpr int IDNO = 7;

// Shows a modal message box; caption null gives the platform's "Error".
int MessageBox(HWND owner, LPCSTR text, LPCSTR caption, UINT type);

// The active window of the thread, or null.
HWND GetActiveWindow();

namespace win32 {

struct MessageBoxRecord {
  HWND owner;
  std::string text;
  std::string caption;
  UINT type;
};

using MessageBoxHook = std::function<int(const MessageBoxRecord&)>;

// Installs a hook that receives every message box in place of the user;
// an empty hook restores normal behaviour. Returns the previous hook.
MessageBoxHook SetMessageBoxHook(MessageBoxHook hook);

// True when nobody can answer a dialog: no application object, or Qt's
// offscreen platform (the tests') or minimal platform (the headless
// viewer's).
bool IsHeadless();

// Writes a message on standard error in one write: the caption, ": ", and
// the text with its line breaks (carriage returns dropped), ended by one
// line end.
void WriteHeadlessLine(const std::string& caption, const std::string& text);

}  // namespace win32
