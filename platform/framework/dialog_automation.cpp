#include "platform/framework/dialog_automation.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QWidget>
#include <utility>

#include "platform/framework/dialog_automation_impl.h"

namespace {

framework::DialogOpenHook& Hook() {
  static framework::DialogOpenHook hook;
  return hook;
}

}  // namespace

namespace framework {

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
  QCoreApplication::postEvent(widget, new QMouseEvent(QEvent::MouseButtonPress, centre, global, Qt::LeftButton,
                                                      Qt::LeftButton, Qt::NoModifier));
  QCoreApplication::postEvent(widget, new QMouseEvent(QEvent::MouseButtonRelease, centre, global, Qt::LeftButton,
                                                      Qt::NoButton, Qt::NoModifier));
}

}  // namespace framework
