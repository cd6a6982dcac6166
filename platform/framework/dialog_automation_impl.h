// How the dialog base tells the automation hook that a dialog opened.
#pragma once

class CDialog;

namespace framework {

// Runs the dialog-open hook, if one is installed, on a dialog.
void NotifyDialogOpened(CDialog& dialog);

}  // namespace framework
