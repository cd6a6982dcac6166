/*
 * Translates between the BST_ check states and Qt's own for check boxes and radio buttons. Both
 * methods try the handle as a check box, then as a radio button; qobject_cast answers null for a
 * null pointer or another widget.
 */
#include "platform/framework/button.h"

#include <QCheckBox>
#include <QRadioButton>

void CButton::SetCheck(int state) {
  auto* widget = reinterpret_cast<QWidget*>(m_hWnd);
  if (auto* box = qobject_cast<QCheckBox*>(widget)) {
    // The third state is enabled only while it is being set, so otherwise a user's clicks just
    // switch between checked and unchecked.
    box->setTristate(state == BST_INDETERMINATE);
    box->setCheckState(state == BST_INDETERMINATE ? Qt::PartiallyChecked
                       : state == BST_CHECKED     ? Qt::Checked
                                                  : Qt::Unchecked);
  } else if (auto* radio = qobject_cast<QRadioButton*>(widget)) {
    radio->setChecked(state == BST_CHECKED);
  }
}

int CButton::GetCheck() const {
  auto* widget = reinterpret_cast<QWidget*>(m_hWnd);
  if (auto* box = qobject_cast<QCheckBox*>(widget)) {
    switch (box->checkState()) {
      case Qt::Checked:
        return BST_CHECKED;
      case Qt::PartiallyChecked:
        return BST_INDETERMINATE;
      case Qt::Unchecked:
        return BST_UNCHECKED;
    }
  }
  if (auto* radio = qobject_cast<QRadioButton*>(widget)) return radio->isChecked() ? BST_CHECKED : BST_UNCHECKED;
  return BST_UNCHECKED;
}
