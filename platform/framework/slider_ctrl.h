// A view of a dialog's slider by its handle; see wnd.h for the handle's
// rules. The position is kept inside the range. A null handle, or one of
// another kind of control, does nothing and reads 0. User-interface thread
// only; nothing here raises.
#pragma once

#include "platform/framework/wnd.h"

class CSliderCtrl : public CWnd {
 public:
  using CWnd::CWnd;

  // The range; the position moves into it. The slider is always redrawn.
  void SetRange(int minimum, int maximum, BOOL redraw = FALSE);
  int GetRangeMin() const;
  int GetRangeMax() const;
  // A position outside the range moves to its nearer end.
  void SetPos(int position);
  int GetPos() const;
};
