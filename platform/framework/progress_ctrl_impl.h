// The progress bar control's widget: it keeps the Windows range and
// position and shows them with Qt's bar. An empty range (upper not above
// lower) shows an empty bar, where Qt would show a busy indicator.
#pragma once

#include <QProgressBar>

namespace framework {

class ProgressBar final : public QProgressBar {
 public:
  explicit ProgressBar(QWidget* parent);

  // The position is kept inside the range, as the control keeps it.
  void SetRange(int lower, int upper);
  // Returns the previous position.
  int SetPos(int position);

  int Lower() const { return lower_; }
  int Upper() const { return upper_; }
  int Pos() const { return pos_; }

 private:
  int Clamped(int position) const;
  void Show();

  int lower_ = 0;
  int upper_ = 100;
  int pos_ = 0;
};

}  // namespace framework
