// What the two progress dialogs share: how they open and close, and the
// cancelled flag that their Cancel button sets.
//
// Opening: the dialog is made modelessly from its template without a parent
// (so the thread's active window owns it), centred, shown, painted at once
// and handed to the host (WinAppRegisterModelessDialog), which then gives it
// its keyboard messages. Cancel (the button, Escape) sets the flag and
// closes the dialog at once. Close withdraws the dialog from the host and
// destroys its window; it does nothing once there is no window. A window
// that goes away by any other means is withdrawn from the host as well.
// The dialogs never run a message loop of their own: the exporting code
// hands them one message at a time (PeekMessage filtered to Window()).
//
// User-interface thread only. Nothing here raises.
#pragma once

#include <cstdint>

#include "platform/framework/dialog.h"

class ProgressDialog : public CDialog {
 public:
  // Does what Close does when the window still exists.
  ~ProgressDialog() override;

  // True once Cancel was pressed, or when the dialog has no window.
  bool IsCancelled() const;

  // Withdraws the dialog from the host and destroys its window; nothing when
  // it has none.
  void Close();

  // The dialog's window; null once closed.
  HWND Window() const { return GetSafeHwnd(); }

 protected:
  ProgressDialog() = default;

  // Opens the dialog (see above). The derived dialog calls it from its own
  // constructor, so the dialog-open hook sees the whole object.
  void Open(const framework::DialogTemplate& layout);

  // The 1-based number of a 0-based page index (the largest index wraps
  // instead of overflowing).
  static long PageNumber(long pageIndex);
  // A counter text: format (two %ld) printed with a number and a total.
  void SetCounter(int id, const char* format, long number, long total);
  // A bar's range 0..total, the total taken modulo 65536 as the control's
  // 16-bit range carries it; its position set to 0.
  void StartBar(int id, long total);
  // A bar's position (kept inside its range by the control).
  void StepBar(int id, long position);

  void OnCancel() override;
  void OnDestroy() override;

 private:
  int32_t cancelled_ = 0;      // 0 or 1
  HWND handedOver_ = nullptr;  // the window the host holds, while it does
};
