/*
 * Forwards each slider call to the QSlider behind the handle, looked up afresh every time, so the
 * view holds no range or position itself.
 */
#include "platform/framework/slider_ctrl.h"

#include <QSlider>

namespace {

// qobject_cast gives null for a null handle or another kind of widget, which the callers test.
QSlider* SliderOf(HWND handle) { return qobject_cast<QSlider*>(reinterpret_cast<QWidget*>(handle)); }

}  // namespace

void CSliderCtrl::SetRange(int minimum, int maximum, BOOL) {
  if (QSlider* slider = SliderOf(m_hWnd)) slider->setRange(minimum, maximum);
}

int CSliderCtrl::GetRangeMin() const {
  const QSlider* slider = SliderOf(m_hWnd);
  return slider ? slider->minimum() : 0;
}

int CSliderCtrl::GetRangeMax() const {
  const QSlider* slider = SliderOf(m_hWnd);
  return slider ? slider->maximum() : 0;
}

void CSliderCtrl::SetPos(int position) {
  if (QSlider* slider = SliderOf(m_hWnd)) slider->setValue(position);
}

int CSliderCtrl::GetPos() const {
  const QSlider* slider = SliderOf(m_hWnd);
  return slider ? slider->value() : 0;
}
