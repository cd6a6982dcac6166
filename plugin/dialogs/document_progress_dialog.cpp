/*
 * Shows the progress of a run over pages with one counter and one bar. The constructor opens the
 * window, Start keeps the page total and resets the bar, and Step prints against that total, so
 * Start comes first.
 */
#include "plugin/dialogs/document_progress_dialog.h"

namespace {

constexpr int kCaptionId = 1022;
constexpr int kPageCounterId = 1016;
constexpr int kPageBarId = 1015;

// Two blanks between the word and the total.
constexpr char kCounterFormat[] = "%ld of  %ld";

using framework::ControlKind;

constexpr framework::ControlTemplate kControls[] = {
    {ControlKind::CenteredLabel, kCaptionId, "<Set dynamically>", 7, 12, 238, 8},
    {ControlKind::Label, IDC_STATIC, "Page:", 7, 32, 28, 8},
    {ControlKind::Label, kPageCounterId, "1 of 99", 36, 32, 100, 8},
    {ControlKind::ProgressBar, kPageBarId, nullptr, 7, 43, 238, 10},
    {ControlKind::PushButton, IDCANCEL, "Cancel", 101, 76, 50, 14},
};

// Caption-less, 252 by 102 units, 8-point MS Sans Serif.
constexpr framework::DialogTemplate kLayout{146, 252, 102, nullptr, "MS Sans Serif", 8, kControls};

}  // namespace

DocumentProgressDialog::DocumentProgressDialog() { Open(kLayout); }

void DocumentProgressDialog::Start(const char* caption, long pageTotal) {
  SetDlgItemText(kCaptionId, caption);
  pageTotal_ = pageTotal;
  StartBar(kPageBarId, pageTotal);
}

// With a total of 12, Step(0) shows "1 of  12" with the bar at 0, and Step(11) shows "12 of  12"
// with the bar at 11, one short of its end.
void DocumentProgressDialog::Step(long pageIndex) {
  SetCounter(kPageCounterId, kCounterFormat, PageNumber(pageIndex), pageTotal_);
  StepBar(kPageBarId, pageIndex);
}
