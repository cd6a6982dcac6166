/*
 * Paints a dialog's button from two images and lets CBitmapButton set them through a handle. The
 * images live in the Qt widget, not in the view, so views of the same handle share them.
 */
#include "platform/framework/bitmap_button.h"

#include <QPainter>

#include "platform/framework/bitmap_button_impl.h"

namespace framework {

void BitmapButton::SetImages(const QPixmap& up, const QPixmap& down) {
  up_ = up;
  down_ = down;
  update();
}

void BitmapButton::paintEvent(QPaintEvent*) {
  // Owner-drawn: the image is the whole face.
  const QPixmap& image = isDown() ? down_ : up_;
  if (image.isNull()) return;
  QPainter painter(this);
  painter.drawPixmap(0, 0, image);
}

}  // namespace framework

namespace {

framework::BitmapButton* ButtonOf(HWND handle) {
  // The cast inspects the object itself, so a non-null handle must point to a living QWidget.
  return dynamic_cast<framework::BitmapButton*>(reinterpret_cast<QWidget*>(handle));
}

}  // namespace

BOOL CBitmapButton::LoadBitmaps(const char* const* up, const char* const* down) {
  framework::BitmapButton* button = ButtonOf(m_hWnd);
  if (!button || !up || !down) return FALSE;
  const QPixmap upImage(up);
  const QPixmap downImage(down);
  // Both images are checked before either is handed over, so a failed load leaves the earlier pair
  // in place.
  if (upImage.isNull() || downImage.isNull()) return FALSE;
  button->SetImages(upImage, downImage);
  return TRUE;
}

void CBitmapButton::SizeToContent() {
  framework::BitmapButton* button = ButtonOf(m_hWnd);
  if (button && !button->ImageSize().isEmpty()) button->resize(button->ImageSize());
}
