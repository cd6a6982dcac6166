// The Win table: modeless dialogs handed over to the host. A dialog is its
// window handle, the address of its QWidget; while it is handed over the
// host counts it among its windows. Qt already gives every window its own
// keyboard input, so keeping the set is all the host has to do.
#include "platform/viewer/host_impl.h"

namespace viewer {

namespace {

// False for a null dialog.
ASBool WinAppRegisterModelessDialogImpl(void* dialog) noexcept {
  HostState* host = CurrentState();
  if (!host || !dialog) return false;
  host->modelessDialogs.insert(dialog);
  return true;
}

// False for a dialog that was not handed over.
ASBool WinAppUnRegisterModelessDialogImpl(void* dialog) noexcept {
  HostState* host = CurrentState();
  return host && host->modelessDialogs.erase(dialog) > 0;
}

}  // namespace

void FillWinTable(std::vector<HFTEntry>& t) {
  t[WinAppRegisterModelessDialogSEL] =
      AsEntry(static_cast<WinAppRegisterModelessDialogProc>(&WinAppRegisterModelessDialogImpl));
  t[WinAppUnRegisterModelessDialogSEL] =
      AsEntry(static_cast<WinAppUnRegisterModelessDialogProc>(&WinAppUnRegisterModelessDialogImpl));
}

}  // namespace viewer
