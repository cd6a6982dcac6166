// The Qt widget of a drop-down list control: a combo box without an edit
// field that knows whether it keeps its items sorted.
#pragma once

#include <QComboBox>

namespace framework {

class ComboBox final : public QComboBox {
 public:
  ComboBox(bool sorted, QWidget* parent) : QComboBox(parent), sorted_(sorted) {}

  bool Sorted() const { return sorted_; }

 private:
  bool sorted_;
};

}  // namespace framework
