// A view of a dialog's drop-down list by its handle; see wnd.h for the
// handle's rules. Items are texts; indexes are 0-based and CB_ERR stands
// for none. A search for a prefix compares without regard to letter case
// and starts after a given item, going on from the top up to that item
// (CB_ERR as the start: the whole list from the top). A null handle, or one
// of another kind of control, does nothing and answers CB_ERR.
// User-interface thread only; nothing here raises.
#pragma once

#include <string>

#include "platform/framework/wnd.h"

constexpr int CB_ERR = -1;

class CComboBox : public CWnd {
 public:
  using CWnd::CWnd;

  // Adds an item: at the end, or in its place in a sorted list (compared
  // without regard to letter case, after items that compare equal). The
  // item's index.
  int AddString(LPCSTR text);
  // Removes every item; no item is selected then.
  void ResetContent();
  int GetCount() const;
  // The selected item, or CB_ERR.
  int GetCurSel() const;
  // Selects an item; CB_ERR (or an index outside the list) selects none
  // and answers CB_ERR.
  int SetCurSel(int index);
  // An item's text; empty for an index outside the list.
  std::string GetLBText(int index) const;
  // The first item, searching after startAfter, whose text begins with
  // prefix, or CB_ERR.
  int FindString(int startAfter, LPCSTR prefix) const;
  // Selects what FindString finds and answers its index; without a match
  // the selection stays and the answer is CB_ERR.
  int SelectString(int startAfter, LPCSTR prefix);
};
