/*
 * Keeps a Windows range and position beside Qt's own and refreshes the bar from them after each
 * change. The control view holds only a handle and looks up its widget on every call.
 */
#include "platform/framework/progress_ctrl.h"

#include <algorithm>

#include "platform/framework/progress_ctrl_impl.h"

namespace framework {

ProgressBar::ProgressBar(QWidget* parent) : QProgressBar(parent) {
  // A Windows progress bar shows no percentage.
  setTextVisible(false);
  Show();
}

void ProgressBar::SetRange(int lower, int upper) {
  lower_ = lower;
  upper_ = upper;
  // A new range can move the position: 80 becomes 50 when the range shrinks to 0..50.
  pos_ = Clamped(pos_);
  Show();
}

int ProgressBar::SetPos(int position) {
  const int previous = pos_;
  pos_ = Clamped(position);
  Show();
  return previous;
}

// std::clamp is undefined for reversed bounds, so these give the lower one.
int ProgressBar::Clamped(int position) const { return upper_ < lower_ ? lower_ : std::clamp(position, lower_, upper_); }

void ProgressBar::Show() {
  if (upper_ > lower_) {
    setRange(lower_, upper_);
    setValue(pos_);
  } else {
    // Qt shows its busy indicator for 0..0, hence 0..1 at 0; pos_ itself is untouched.
    setRange(0, 1);
    setValue(0);
  }
}

}  // namespace framework

namespace {

framework::ProgressBar* BarOf(HWND control) {
  // The cast gives null for a null handle or another kind of widget.
  return dynamic_cast<framework::ProgressBar*>(reinterpret_cast<QWidget*>(control));
}

}  // namespace

void CProgressCtrl::SetRange(WORD lower, WORD upper) {
  if (framework::ProgressBar* bar = BarOf(m_hWnd)) bar->SetRange(lower, upper);
}

void CProgressCtrl::GetRange(int& lower, int& upper) const {
  framework::ProgressBar* bar = BarOf(m_hWnd);
  lower = bar ? bar->Lower() : 0;
  upper = bar ? bar->Upper() : 0;
}

int CProgressCtrl::SetPos(int position) {
  framework::ProgressBar* bar = BarOf(m_hWnd);
  return bar ? bar->SetPos(position) : 0;
}

int CProgressCtrl::GetPos() const {
  framework::ProgressBar* bar = BarOf(m_hWnd);
  return bar ? bar->Pos() : 0;
}
