/*
 * Treats the handle as a QWidget pointer and forwards each call to it after a null test.
 */
#include "platform/framework/wnd.h"

#include <QWidget>

namespace {

QWidget* WidgetOf(HWND handle) { return reinterpret_cast<QWidget*>(handle); }

}  // namespace

BOOL CWnd::EnableWindow(BOOL enable) {
  QWidget* widget = WidgetOf(m_hWnd);
  if (!widget) return FALSE;
  // Read before setEnabled changes it. isEnabled is also false while a parent is disabled, so that
  // counts as disabled too.
  const BOOL wasDisabled = !widget->isEnabled();
  widget->setEnabled(enable != FALSE);
  return wasDisabled;
}

BOOL CWnd::IsWindowEnabled() const {
  const QWidget* widget = WidgetOf(m_hWnd);
  return widget && widget->isEnabled();
}

BOOL CWnd::IsWindowVisible() const {
  const QWidget* widget = WidgetOf(m_hWnd);
  return widget && widget->isVisible();
}

void CWnd::SetFocus() {
  if (QWidget* widget = WidgetOf(m_hWnd)) widget->setFocus(Qt::OtherFocusReason);
}
