/*
 * Holds the two replaceable callbacks that let a test program drive dialogs, and makes the mouse
 * click it can send them. NotifyDialogOpened and AnswerFileDialog run whatever the matching setter
 * stored last; an empty callback leaves the dialog to carry on by itself.
 */
#include "platform/framework/dialog_automation.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QWidget>
#include <utility>

#include "platform/framework/dialog_automation_impl.h"

namespace {

// Built on first use, so a hook can be installed even during static initialisation.
framework::DialogOpenHook& Hook() {
  static framework::DialogOpenHook hook;
  return hook;
}

framework::FileDialogAnswerHook& FileHook() {
  static framework::FileDialogAnswerHook hook;
  return hook;
}

}  // namespace

namespace framework {

FileDialogAnswerHook SetFileDialogAnswerHook(FileDialogAnswerHook hook) {
  FileDialogAnswerHook previous = std::move(FileHook());
  FileHook() = std::move(hook);
  return previous;
}

bool AnswerFileDialog(const CFileDialog& dialog, FileDialogAnswer* answer) {
  // A copy: the hook may replace itself while it runs.
  const FileDialogAnswerHook hook = FileHook();
  // *answer is left untouched here, so the caller must look at the result first.
  if (!hook) return false;
  *answer = hook(dialog);
  return true;
}

DialogOpenHook SetDialogOpenHook(DialogOpenHook hook) {
  DialogOpenHook previous = std::move(Hook());
  Hook() = std::move(hook);
  return previous;
}

void NotifyDialogOpened(CDialog& dialog) {
  // A copy: the hook may replace itself while it runs.
  const DialogOpenHook hook = Hook();
  if (hook) hook(dialog);
}

void PostClick(HWND window) {
  auto* widget = reinterpret_cast<QWidget*>(window);
  if (!widget) return;
  const QPoint centre = widget->rect().center();
  const QPoint global = widget->mapToGlobal(centre);
  // Qt owns posted events and drops them if the widget dies before delivery.
  QCoreApplication::postEvent(widget, new QMouseEvent(QEvent::MouseButtonPress, centre, global, Qt::LeftButton,
                                                      Qt::LeftButton, Qt::NoModifier));
  QCoreApplication::postEvent(widget, new QMouseEvent(QEvent::MouseButtonRelease, centre, global, Qt::LeftButton,
                                                      Qt::NoButton, Qt::NoModifier));
}

}  // namespace framework
