/*
 * Keeps a list of controls with their texts and applies it through Qt's own widget tooltips. Until
 * Create has made this state, AddTool fails and Activate does nothing.
 */
#include "platform/framework/tool_tip_ctrl.h"

#include <QPointer>
#include <QWidget>
#include <utility>
#include <vector>

struct CToolTipCtrl::Tools {
  QPointer<QWidget> window;
  std::vector<std::pair<QPointer<QWidget>, QString>> tools;
  bool active = true;

  // Switching off sets an empty tooltip, which Qt does not show; the list keeps the text for
  // switching on again.
  void Show(QWidget* control, const QString& text) const { control->setToolTip(active ? text : QString()); }
};

CToolTipCtrl::CToolTipCtrl() = default;
CToolTipCtrl::~CToolTipCtrl() = default;

BOOL CToolTipCtrl::Create(CDialog* parent) {
  if (tools_ || !parent || !parent->GetSafeHwnd()) return FALSE;
  tools_ = std::make_unique<Tools>();
  tools_->window = reinterpret_cast<QWidget*>(parent->GetSafeHwnd());
  return TRUE;
}

BOOL CToolTipCtrl::AddTool(HWND control, LPCSTR text) {
  auto* widget = reinterpret_cast<QWidget*>(control);
  if (!tools_ || !tools_->window || !widget || widget->window() != tools_->window) return FALSE;
  const QString shown = text ? QString::fromUtf8(text) : QString();
  // A control added twice has two entries; Activate goes through them in order, so the later text
  // wins.
  tools_->tools.emplace_back(widget, shown);
  tools_->Show(widget, shown);
  return TRUE;
}

void CToolTipCtrl::Activate(BOOL activate) {
  if (!tools_) return;
  tools_->active = activate != FALSE;
  for (const auto& [control, text] : tools_->tools)
    if (control) tools_->Show(control, text);
}
