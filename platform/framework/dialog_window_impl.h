// The Qt window of a CDialog: a top-level QDialog made from a template,
// with its controls. It calls back into its dialog object until the object
// lets go of it (Detach), and tells the object when it is destroyed from
// outside (its owner went away).
#pragma once

#include <QDialog>
#include <map>

#include "platform/framework/dialog.h"
#include "platform/framework/dialog_template.h"

namespace framework {

class DialogWindow final : public QDialog {
 public:
  DialogWindow(CDialog& dialog, const DialogTemplate& dialogTemplate, QWidget* owner);
  ~DialogWindow() override;

  // The control with an id, or null.
  QWidget* Control(int id) const;

  // The dialog object lets go: no more calls into it.
  void Detach() { dialog_ = nullptr; }

  // True while one of the dialog object's handlers runs for this window.
  bool InHandler() const { return handlerDepth_ > 0; }

  // Escape and the window system's close request: IDCANCEL.
  void reject() override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void Command(int id, QWidget* control);
  void AddControl(const ControlTemplate& control, int baseX, int baseY);

  CDialog* dialog_;
  std::map<int, QWidget*> controls_;  // children of this window
  bool modalFrame_;
  int handlerDepth_ = 0;
};

}  // namespace framework
