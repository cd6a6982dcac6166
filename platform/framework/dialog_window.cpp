#include "platform/framework/dialog_window_impl.h"

#include <qdrawutil.h>
#include <QFontMetrics>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>

#include "platform/framework/progress_ctrl_impl.h"

namespace {

// The letters whose mean width is a font's average character width, as
// the dialog manager measures it.
constexpr char kAverageWidthSample[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
constexpr int kAverageWidthSampleLength = sizeof(kAverageWidthSample) - 1;
// A horizontal dialog unit is a quarter of the average width, a vertical
// one an eighth of the height.
constexpr int kUnitsPerBaseX = 4;
constexpr int kUnitsPerBaseY = 8;

int MulDiv(int value, int numerator, int denominator) {
  return static_cast<int>((static_cast<long long>(value) * numerator + denominator / 2) / denominator);
}

QString TextOf(const char* text) { return text ? QString::fromUtf8(text) : QString(); }

WPARAM MakeWParam(int low, WORD high) {
  return static_cast<WPARAM>(static_cast<WORD>(low)) | (static_cast<WPARAM>(high) << 16);
}

}  // namespace

namespace framework {

DialogWindow::DialogWindow(CDialog& dialog, const DialogTemplate& dialogTemplate, QWidget* owner)
    : QDialog(owner, dialogTemplate.caption ? Qt::Dialog : Qt::Dialog | Qt::FramelessWindowHint),
      dialog_(&dialog),
      modalFrame_(!dialogTemplate.caption) {
  if (dialogTemplate.caption) setWindowTitle(TextOf(dialogTemplate.caption));
  QFont font(TextOf(dialogTemplate.fontName));
  font.setPointSize(dialogTemplate.fontPoints);
  setFont(font);
  const QFontMetrics metrics(font);
  const int averageWidth = metrics.horizontalAdvance(QLatin1String(kAverageWidthSample));
  // Rounded as the dialog manager rounds it.
  const int baseX = (averageWidth / (kAverageWidthSampleLength / 2) + 1) / 2;
  const int baseY = metrics.height();
  setFixedSize(MulDiv(dialogTemplate.width, baseX, kUnitsPerBaseX),
               MulDiv(dialogTemplate.height, baseY, kUnitsPerBaseY));
  for (const ControlTemplate& control : dialogTemplate.controls) AddControl(control, baseX, baseY);
}

DialogWindow::~DialogWindow() {
  if (dialog_) dialog_->WindowGone();
}

QWidget* DialogWindow::Control(int id) const {
  const auto found = controls_.find(id);
  return found == controls_.end() ? nullptr : found->second;
}

void DialogWindow::reject() {
  QWidget* cancel = Control(IDCANCEL);
  Command(IDCANCEL, cancel);
}

void DialogWindow::paintEvent(QPaintEvent* event) {
  QDialog::paintEvent(event);
  if (!modalFrame_) return;
  // The modal frame of a caption-less pop-up: a raised edge.
  QPainter painter(this);
  qDrawWinPanel(&painter, rect(), palette(), false);
}

void DialogWindow::Command(int id, QWidget* control) {
  if (!dialog_) return;
  ++handlerDepth_;
  dialog_->OnCommand(MakeWParam(id, BN_CLICKED), reinterpret_cast<LPARAM>(control));
  --handlerDepth_;
}

void DialogWindow::AddControl(const ControlTemplate& control, int baseX, int baseY) {
  const QRect area(MulDiv(control.x, baseX, kUnitsPerBaseX), MulDiv(control.y, baseY, kUnitsPerBaseY),
                   MulDiv(control.width, baseX, kUnitsPerBaseX), MulDiv(control.height, baseY, kUnitsPerBaseY));
  QWidget* widget = nullptr;
  switch (control.kind) {
    case ControlKind::Label:
    case ControlKind::CenteredLabel: {
      auto* label = new QLabel(TextOf(control.text), this);
      // Plain text: "<Set dynamically>" is a text, not markup.
      label->setTextFormat(Qt::PlainText);
      label->setWordWrap(true);
      label->setAlignment((control.kind == ControlKind::CenteredLabel ? Qt::AlignHCenter : Qt::AlignLeft) |
                          Qt::AlignTop);
      label->setGeometry(area);
      widget = label;
      break;
    }
    case ControlKind::Picture: {
      auto* picture = new QLabel(this);
      const QPixmap bitmap = control.bitmap ? QPixmap(control.bitmap) : QPixmap();
      picture->setPixmap(bitmap);
      // A bitmap control takes the bitmap's own size.
      picture->setGeometry(QRect(area.topLeft(), bitmap.isNull() ? area.size() : bitmap.size()));
      widget = picture;
      break;
    }
    case ControlKind::ProgressBar: {
      auto* bar = new ProgressBar(this);
      bar->setGeometry(area);
      widget = bar;
      break;
    }
    case ControlKind::PushButton: {
      auto* button = new QPushButton(TextOf(control.text), this);
      button->setGeometry(area);
      const int id = control.id;
      QObject::connect(button, &QPushButton::clicked, this, [this, id, button] { Command(id, button); });
      widget = button;
      break;
    }
  }
  // The first control of an id is the one found, as on Windows.
  if (control.id != IDC_STATIC) controls_.emplace(control.id, widget);
}

}  // namespace framework
