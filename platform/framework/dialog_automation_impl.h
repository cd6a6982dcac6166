// How the dialog base tells the automation hook that a dialog opened.
#pragma once

#include "platform/framework/dialog_automation.h"

namespace framework {

// Runs the dialog-open hook, if one is installed, on a dialog.
void NotifyDialogOpened(CDialog& dialog);

// True when a file-dialog answer hook is installed; *answer is then its
// answer (nullopt: Cancel).
bool AnswerFileDialog(const CFileDialog& dialog, FileDialogAnswer* answer);

}  // namespace framework
