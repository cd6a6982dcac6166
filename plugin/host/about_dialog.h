// The About dialog: who makes Velquin, what it does and what it needs.
#pragma once

#include "platform/framework/dialog.h"

class AboutDialog : public CDialog {
 public:
  static constexpr int kResourceId = 148;
  // The product picture (bitmap resource 151), bottom left.
  static constexpr int kPictureId = 151;

  // A modal dialog without a parent: the active window owns it.
  AboutDialog();
};

// The command of the About item: shows the About dialog modally and returns
// when it is closed (OK, Escape or the close box); when it cannot be shown
// (memory exhausted), the host alert "Unknown System Error (Code 001)".
// Ignores the client data. Never raises; lets no C++ exception out.
void ShowAbout(void* clientData);
