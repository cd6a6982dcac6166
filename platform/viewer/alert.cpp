/*
 * Passes an alert to the first that can answer it: the installed hook, standard error when
 * headless, or a modal Qt message box. The hook is one object for the whole process.
 */
#include "platform/viewer/alert.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

#include "platform/win32/message_box.h"

namespace viewer {

namespace {

// The caption of alerts: the host's name.
constexpr char kAlertCaption[] = "velquin-viewer";

// Built at its first use, so it is ready whatever order other files' statics start in.
AlertHook& Hook() {
  static AlertHook hook;
  return hook;
}

// Icon types of the plug-in interface: 0 error, 1 warning, 2 question,
// 3 note; anything else shows no icon.
QMessageBox::Icon IconOf(ASInt32 iconType) {
  switch (iconType) {
    case 0:
      return QMessageBox::Critical;
    case 1:
      return QMessageBox::Warning;
    case 2:
      return QMessageBox::Question;
    case 3:
      return QMessageBox::Information;
    default:
      return QMessageBox::NoIcon;
  }
}

ASInt32 ShowQtAlert(const AlertRecord& alert) {
  QMessageBox box(IconOf(alert.iconType), QString::fromUtf8(kAlertCaption), QString::fromLocal8Bit(alert.message),
                  QMessageBox::NoButton, QApplication::activeWindow());
  std::vector<QPushButton*> buttons;
  for (const std::string& text : alert.buttons)
    buttons.push_back(box.addButton(QString::fromLocal8Bit(text), QMessageBox::AcceptRole));
  // Enter chooses the first button and Escape the last. Both calls need a non-empty list, which
  // ShowAlert ensures.
  box.setDefaultButton(buttons.front());
  box.setEscapeButton(buttons.back());
  if (alert.beep) QApplication::beep();
  box.exec();
  // Answers count from 1: a click on buttons[1] gives 2.
  for (size_t i = 0; i < buttons.size(); ++i)
    if (box.clickedButton() == buttons[i]) return static_cast<ASInt32>(i + 1);
  // No button reported as clicked counts as the last, as Escape does.
  return static_cast<ASInt32>(buttons.size());
}

}  // namespace

AlertHook SetAlertHook(AlertHook hook) {
  AlertHook previous = std::move(Hook());
  Hook() = std::move(hook);
  return previous;
}

ASInt32 ShowAlert(const AlertRecord& given) {
  AlertRecord alert = given;
  if (alert.buttons.empty()) alert.buttons.push_back("OK");
  // Asked before the headless test, so a hook answers in both modes.
  if (Hook()) return Hook()(alert);
  if (win32::IsHeadless()) {
    win32::WriteHeadlessLine(kAlertCaption, alert.message);
    return 1;
  }
  return ShowQtAlert(alert);
}

}  // namespace viewer
