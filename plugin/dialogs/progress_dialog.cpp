#include "plugin/dialogs/progress_dialog.h"

#include <cstdio>

#include "platform/framework/progress_ctrl.h"
#include "plugin/dialogs/handler_guard.h"
#include "plugin/host/host_services.h"

namespace {

// A counter: two numbers of at most 20 characters each (a 64-bit long with
// its sign), the word between them with its blanks, the terminating zero.
constexpr size_t kCounterTextSize = 64;

}  // namespace

ProgressDialog::~ProgressDialog() { Close(); }

bool ProgressDialog::IsCancelled() const { return cancelled_ == 1 || !GetSafeHwnd(); }

void ProgressDialog::Close() { DestroyWindow(); }

void ProgressDialog::Open(const framework::DialogTemplate& layout) {
  Create(layout, nullptr);
  // The dialog-open hook may have pressed Cancel already.
  if (!GetSafeHwnd()) return;
  CenterWindow();
  ShowWindow(SW_SHOW);
  // Visible before the caller's long work starts.
  RedrawWindow(RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
  if (WinAppRegisterModelessDialog(GetSafeHwnd())) handedOver_ = GetSafeHwnd();
}

void ProgressDialog::OnCancel() {
  cancelled_ = 1;
  // Runs inside a click's delivery. A close that fails leaves the flag set:
  // the run ends at its next poll and closes the dialog then.
  HandlerGuard().Run([this] { Close(); }, [] {});
}

void ProgressDialog::OnDestroy() {
  // Before the window goes: the host must not keep a window that is gone.
  if (handedOver_) WinAppUnRegisterModelessDialog(handedOver_);
  handedOver_ = nullptr;
}

long ProgressDialog::PageNumber(long pageIndex) { return static_cast<long>(static_cast<unsigned long>(pageIndex) + 1); }

void ProgressDialog::SetCounter(int id, const char* format, long number, long total) {
  char text[kCounterTextSize];
  std::snprintf(text, sizeof text, format, number, total);
  SetDlgItemText(id, text);
}

void ProgressDialog::StartBar(int id, long total) {
  CProgressCtrl bar(GetDlgItem(id));
  bar.SetRange(0, static_cast<WORD>(total));
  bar.SetPos(0);
}

void ProgressDialog::StepBar(int id, long position) {
  CProgressCtrl(GetDlgItem(id)).SetPos(static_cast<int>(position));
}
