// Cursors: the system's arrow and wait cursors. On a screen the wait cursor
// is Qt's override cursor for the whole application; headless nothing is
// shown and the cursor set is only recorded (GetCursor, the test hook).
#pragma once

#include <functional>

#include "windows_types.h"

#define IDC_ARROW MAKEINTRESOURCE(32512)
#define IDC_WAIT MAKEINTRESOURCE(32514)

// One of the system's cursors (instance null, name IDC_ARROW or IDC_WAIT);
// the same handle every time. Null for anything else. Never raises.
HCURSOR LoadCursor(HINSTANCE instance, LPCSTR name);

// Makes `cursor` the current one (null: none) and returns the previous one.
// Never raises.
HCURSOR SetCursor(HCURSOR cursor);

// The current cursor; null before any was set.
HCURSOR GetCursor();

namespace win32 {

// Receives every cursor that SetCursor makes current; an empty hook removes
// it. Returns the previous hook.
using CursorHook = std::function<void(HCURSOR)>;
CursorHook SetCursorHook(CursorHook hook);

}  // namespace win32
