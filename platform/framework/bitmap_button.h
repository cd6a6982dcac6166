// A view of a dialog's owner-drawn bitmap button by its handle; see wnd.h
// for the handle's rules. The button shows its up image, and its down image
// while it is pressed. Images are XPM images given as data. User-interface
// thread only; nothing here raises.
#pragma once

#include "platform/framework/button.h"

class CBitmapButton : public CButton {
 public:
  using CButton::CButton;

  // Gives the button its images. FALSE, changing nothing, when the handle is
  // no bitmap button or an image cannot be read.
  BOOL LoadBitmaps(const char* const* up, const char* const* down);
  // Makes the button as large as its up image; nothing before LoadBitmaps.
  void SizeToContent();
};
