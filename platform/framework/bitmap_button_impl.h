// The Qt widget of an owner-drawn bitmap button: it paints the image that
// CBitmapButton gave it for its state (up, or down while pressed) instead
// of a push button's face; without images it paints nothing.
#pragma once

#include <QPixmap>
#include <QPushButton>

namespace framework {

class BitmapButton final : public QPushButton {
 public:
  BitmapButton(const QString& text, QWidget* parent) : QPushButton(text, parent) {}

  void SetImages(const QPixmap& up, const QPixmap& down);
  // The size of the up image (an empty size without images).
  QSize ImageSize() const { return up_.size(); }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QPixmap up_;
  QPixmap down_;
};

}  // namespace framework
