// The progress bar control, as the framework wraps it: a view of a dialog's
// progress bar by its handle (CDialog::GetDlgItem). The range is two 16-bit
// unsigned bounds, as the control's range message carries them; the
// position is kept inside the range. The handle must name a live control
// (make the view when needed, not once for the dialog's life); a null
// handle or one of another kind of control does nothing and reads 0.
// User-interface thread only; nothing here raises.
#pragma once

#include "platform/win32/windows_types.h"

class CProgressCtrl {
 public:
  explicit CProgressCtrl(HWND control = nullptr) : m_hWnd(control) {}

  void SetRange(WORD lower, WORD upper);
  void GetRange(int& lower, int& upper) const;
  // Returns the previous position.
  int SetPos(int position);
  int GetPos() const;

  HWND m_hWnd;
};
