// The automation hook of the dialogs, for tests that drive the real
// dialogs on Qt's offscreen platform.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/framework/dialog.h"

class CFileDialog;

namespace framework {

using DialogOpenHook = std::function<void(CDialog& dialog)>;

// Installs a hook that runs whenever a dialog opens: a modal dialog once it
// is shown, before its message loop (when the hook ends it, by a button's
// click or EndDialog, DoModal returns that result at once; headless, what
// the hook leaves open is answered Cancel); a modeless dialog when Create
// has made its window, before its creator shows it (press its buttons by
// posting input, PostClick, to have them reach it through the message queue
// as a user's would). An empty hook removes it. Returns the previous hook.
// The hook belongs to the module that links this copy of the framework: the
// plug-in and a test program that links the plug-in's code each have their
// own. Never raises.
DialogOpenHook SetDialogOpenHook(DialogOpenHook hook);

// The files a user chose, in order, or nullopt for Cancel.
using FileDialogAnswer = std::optional<std::vector<std::string>>;
using FileDialogAnswerHook = std::function<FileDialogAnswer(const CFileDialog& dialog)>;

// Installs a hook that answers every common file dialog (file_dialog.h) in
// place of the user: the paths are the files chosen (as typed: the dialog's
// default extension is added to a name that has none), nullopt is Cancel.
// The dialog takes the answer as a user's: no file, an empty name, several
// files where one is asked for, or files that do not fit the selection
// buffer make it give back Cancel. An
// empty hook removes it. Returns the previous hook. Like the dialog-open
// hook it belongs to the module that links this copy of the framework.
// Never raises.
FileDialogAnswerHook SetFileDialogAnswerHook(FileDialogAnswerHook hook);

// Posts a press and a release of the left mouse button at the centre of a
// window or control into the message queue: a user's click, waiting until
// it is dispatched. The handle must be a live window; nothing for null.
// Never raises.
void PostClick(HWND window);

}  // namespace framework
