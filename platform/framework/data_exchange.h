// Dialog data exchange: a dialog's DoDataExchange moves each field into its
// control (UpdateData(FALSE)) or out of it with its checks
// (UpdateData(TRUE)), one DDX_ or DDV_ call per field, in the order the
// dialog lists them. A failed check shows its message box (exclamation
// icon, the application's name as caption), gives the failed control the
// focus (an edit's text selected) and ends the exchange: every later call of
// the same exchange does nothing, so later fields keep their values.
// User-interface thread only; nothing here raises.
#pragma once

#include <string>

#include "platform/framework/dialog.h"

class CDataExchange {
 public:
  CDataExchange(CDialog* dialog, BOOL saveAndValidate);

  // The control of an id, remembered as the one that a failure points at.
  HWND PrepareCtrl(int id);
  // The same for an edit, whose text a failure selects.
  HWND PrepareEditCtrl(int id);
  // Ends the exchange after a failed check (see above); the message has been
  // shown.
  void Fail();
  bool Failed() const { return failed_; }

  BOOL m_bSaveAndValidate;
  CDialog* m_pDlgWnd;

 private:
  HWND lastControl_ = nullptr;
  bool lastIsEdit_ = false;
  bool failed_ = false;
};

// A drop-down list and a text. Into it: the first item that begins with the
// text, letter case aside, is selected, or none. Out of it: the selected
// item's text, or the empty text.
void DDX_CBString(CDataExchange* pDX, int id, std::string& value);

// A check box and a number. Into it: 0, 1 and 2 (the third state) are
// shown, any other number unchecked; the field is left as it is. Out of it:
// 1 when marked (checked or in the third state), else 0.
void DDX_Check(CDataExchange* pDX, int id, int& value);

// A radio group, named by its first button, and a position. Into it: the
// button at that position (0-based, radio buttons only) is checked, the
// others unchecked. Out of it: the checked button's position, or -1.
void DDX_Radio(CDataExchange* pDX, int id, int& value);

// An edit and an integer, as decimal text. Out of it: white space around a
// sign and digits is allowed; any other text fails with "Please enter an
// integer.". A number beyond the int range is held at its nearer end, for
// DDV_MinMaxInt to refuse.
void DDX_Text(CDataExchange* pDX, int id, int& value);

// Out of the controls only: a value below minimum or above maximum fails
// with "Please enter an integer between %1 and %2." (%1 the minimum, %2 the
// maximum), pointing at the edit of the DDX_Text before it.
void DDV_MinMaxInt(CDataExchange* pDX, int value, int minimum, int maximum);
