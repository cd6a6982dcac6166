#include "cursor.h"

#include <QApplication>
#include <QCursor>

#include "message_box.h"
#include "process_state.h"

namespace {

struct SystemCursor {
  LPCSTR name;
  Qt::CursorShape shape;
};

// The handle of a system cursor is the address of its entry here.
SystemCursor gCursors[] = {
    {IDC_ARROW, Qt::ArrowCursor},
    {IDC_WAIT, Qt::WaitCursor},
};

win32::CursorHook& Hook() {
  static win32::CursorHook hook;
  return hook;
}

const SystemCursor* Lookup(HCURSOR cursor) {
  for (const SystemCursor& c : gCursors)
    if (reinterpret_cast<HCURSOR>(const_cast<SystemCursor*>(&c)) == cursor) return &c;
  return nullptr;
}

// The arrow is the application's own cursor: no override. Every other
// cursor replaces it for the whole application until the arrow comes back.
void ShowOnScreen(const SystemCursor* cursor) {
  win32::ProcessState& s = win32::State();
  if (!cursor || cursor->shape == Qt::ArrowCursor) {
    if (s.cursorOverridden) QApplication::restoreOverrideCursor();
    s.cursorOverridden = false;
    return;
  }
  if (s.cursorOverridden) {
    QApplication::changeOverrideCursor(QCursor(cursor->shape));
  } else {
    QApplication::setOverrideCursor(QCursor(cursor->shape));
    s.cursorOverridden = true;
  }
}

}  // namespace

namespace win32 {

CursorHook SetCursorHook(CursorHook hook) {
  CursorHook previous = std::move(Hook());
  Hook() = std::move(hook);
  return previous;
}

}  // namespace win32

HCURSOR LoadCursor(HINSTANCE instance, LPCSTR name) {
  if (instance) return nullptr;
  for (SystemCursor& c : gCursors)
    if (c.name == name) return reinterpret_cast<HCURSOR>(&c);
  return nullptr;
}

HCURSOR SetCursor(HCURSOR cursor) {
  win32::ProcessState& s = win32::State();
  HCURSOR previous = s.cursor;
  const SystemCursor* shown = Lookup(cursor);
  if (cursor && !shown) return previous;  // not a cursor handle: nothing changes
  s.cursor = cursor;
  if (!win32::IsHeadless()) ShowOnScreen(shown);
  if (Hook()) Hook()(cursor);
  return previous;
}

HCURSOR GetCursor() { return win32::State().cursor; }
