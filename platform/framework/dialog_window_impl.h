// The Qt window of a CDialog: a top-level QDialog made from a template,
// with its controls. It calls back into its dialog object until the object
// lets go of it (Detach), and tells the object when it is destroyed from
// outside (its owner went away).
#pragma once

#include <QAbstractButton>
#include <QDialog>
#include <map>
#include <vector>

#include "platform/framework/dialog.h"
#include "platform/framework/dialog_template.h"

namespace framework {

class DialogWindow final : public QDialog {
 public:
  DialogWindow(CDialog& dialog, const DialogTemplate& dialogTemplate, QWidget* owner);
  ~DialogWindow() override;

  // The control with an id, or null.
  QWidget* Control(int id) const;

  // The radio buttons of the group that holds a control, from that control
  // on, in tab order; empty when the control is no radio button.
  std::vector<QAbstractButton*> RadioGroupFrom(QWidget* first) const;

  // The dialog object lets go: no more calls into it.
  void Detach() { dialog_ = nullptr; }

  // True while one of the dialog object's handlers runs for this window.
  bool InHandler() const { return handlerDepth_ > 0; }

  // Escape and the window system's close request: IDCANCEL.
  void reject() override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  // A notification from a control to the dialog object's OnCommand.
  void Command(int id, WORD code, QWidget* control);
  void AddControl(const ControlTemplate& control, int baseX, int baseY);
  // An automatic radio button's click: it is checked, the others of its
  // group unchecked.
  void CheckRadio(QAbstractButton* clicked);

  CDialog* dialog_;
  std::map<int, QWidget*> controls_;  // children of this window
  // The radio groups, each in tab order; a radio button's group number.
  std::vector<std::vector<QAbstractButton*>> radioGroups_;
  std::map<const QWidget*, size_t> radioGroupOf_;
  bool groupOpen_ = false;  // a radio button joins the last group
  bool modalFrame_;
  int handlerDepth_ = 0;
};

}  // namespace framework
