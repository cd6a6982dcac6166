// Host alerts (AVAlert). On a screen an alert is a modal Qt message box
// with the given buttons; headless (the offscreen platform, or no
// application object) it is written on standard error with its line
// breaks, answered with button 1. Tests install a hook that records every
// alert and chooses the answer, as win32::SetMessageBoxHook does for
// message boxes.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/sdk/as_types.h"

namespace viewer {

struct AlertRecord {
  ASInt32 iconType = 0;
  std::string message;
  std::vector<std::string> buttons;  // the buttons given, in order: 1 to 3
  bool beep = false;
};

// Answers with the number of the button chosen (1, 2 or 3).
using AlertHook = std::function<ASInt32(const AlertRecord&)>;

// Installs a hook that receives every alert in place of the user; an empty
// hook restores normal behaviour. Returns the previous hook.
AlertHook SetAlertHook(AlertHook hook);

// Shows an alert and returns the button chosen. A record without buttons
// gets a single "OK". Never raises.
ASInt32 ShowAlert(const AlertRecord& alert);

}  // namespace viewer
