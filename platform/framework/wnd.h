// A view of a dialog's control by its handle (CDialog::GetDlgItem), with
// what every kind of control can do. The handle must name a live control
// (make the view when needed, not once for the dialog's life); on a null
// handle everything does nothing and answers FALSE. User-interface thread
// only; nothing here raises.
#pragma once

#include "platform/win32/windows_types.h"

class CWnd {
 public:
  explicit CWnd(HWND control = nullptr) : m_hWnd(control) {}

  // Enables or disables the control; nonzero when it was disabled before.
  BOOL EnableWindow(BOOL enable = TRUE);
  BOOL IsWindowEnabled() const;
  // Nonzero when the control and its window are shown.
  BOOL IsWindowVisible() const;
  // Gives the control the keyboard focus (its window's focus control).
  void SetFocus();

  HWND m_hWnd;
};
