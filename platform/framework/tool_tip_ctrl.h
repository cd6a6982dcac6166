// Tooltips for a dialog's controls: each control given a tool shows its
// text when the mouse rests on it, while the tooltips are active. The
// window system tracks the mouse over the dialog itself, so no message
// needs to be relayed to the tooltips. User-interface thread only; nothing
// here raises.
#pragma once

#include <memory>

#include "platform/framework/dialog.h"

class CToolTipCtrl {
 public:
  CToolTipCtrl();
  ~CToolTipCtrl();
  CToolTipCtrl(const CToolTipCtrl&) = delete;
  CToolTipCtrl& operator=(const CToolTipCtrl&) = delete;

  // Makes the tooltips of a dialog that has its window; active at first.
  // FALSE when the dialog has no window or the tooltips exist already.
  BOOL Create(CDialog* parent);
  // Gives a control of the dialog its text. FALSE before Create, for a
  // null handle or a control of another window.
  BOOL AddTool(HWND control, LPCSTR text);
  // Switches the tooltips on or off.
  void Activate(BOOL activate);

 private:
  struct Tools;
  std::unique_ptr<Tools> tools_;
};
