// Where the common Open and Save As dialogs start: in the folder of the
// file last chosen in one of them by this program, as the system's own
// common dialogs remember it for each program. The folder is kept in the
// program's settings (application_settings.h), so it lasts from one run to
// the next and is shared by the host and its plug-ins.
#pragma once

#include <string>

namespace win32 {

// The folder a common dialog starts in: the one kept, while it is still a
// folder; empty when none is kept (the dialog then starts in the current
// folder). Never raises.
std::string CommonDialogStartFolder();

// Keeps the folder of a file chosen in a common dialog (a path that has no
// folder, or a relative one, changes nothing). False when the settings
// cannot be written. Never raises.
bool RememberCommonDialogChoice(const std::string& chosenFile);

}  // namespace win32
