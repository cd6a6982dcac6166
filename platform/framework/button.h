// A view of a dialog's button (push button, radio button, check box) by
// its handle; see wnd.h for the handle's rules. A handle of another kind of
// control, or null, does nothing and reads unchecked. User-interface thread
// only; nothing here raises.
#pragma once

#include "platform/framework/wnd.h"

// Check states.
constexpr int BST_UNCHECKED = 0;
constexpr int BST_CHECKED = 1;
constexpr int BST_INDETERMINATE = 2;

class CButton : public CWnd {
 public:
  using CWnd::CWnd;

  // BST_INDETERMINATE shows a check box's third state (marked, greyed)
  // until the user clicks it; any other value but BST_CHECKED unchecks.
  // Radio buttons and check boxes only.
  void SetCheck(int state);
  // BST_UNCHECKED, BST_CHECKED or BST_INDETERMINATE.
  int GetCheck() const;
};
