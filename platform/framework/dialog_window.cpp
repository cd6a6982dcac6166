#include "platform/framework/dialog_window_impl.h"

#include <qdrawutil.h>
#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>

#include "platform/framework/bitmap_button_impl.h"
#include "platform/framework/combo_box_impl.h"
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
  // Qt's minimal platform (the headless viewer's) puts no pixel anywhere:
  // painting the dialog there (the progress dialog of every automation
  // command, at each counter and bar step) is work nobody sees. The window
  // is still shown, exposed and holds every text and state.
  if (QGuiApplication::platformName() == QLatin1String("minimal")) setUpdatesEnabled(false);
}

DialogWindow::~DialogWindow() {
  if (dialog_) dialog_->WindowGone();
}

QWidget* DialogWindow::Control(int id) const {
  const auto found = controls_.find(id);
  return found == controls_.end() ? nullptr : found->second;
}

std::vector<QAbstractButton*> DialogWindow::RadioGroupFrom(QWidget* first) const {
  const auto group = radioGroupOf_.find(first);
  if (group == radioGroupOf_.end()) return {};
  const std::vector<QAbstractButton*>& buttons = radioGroups_[group->second];
  auto from = buttons.begin();
  while (*from != first) ++from;
  return {from, buttons.end()};
}

void DialogWindow::reject() {
  QWidget* cancel = Control(IDCANCEL);
  Command(IDCANCEL, BN_CLICKED, cancel);
}

void DialogWindow::paintEvent(QPaintEvent* event) {
  QDialog::paintEvent(event);
  if (!modalFrame_) return;
  // The modal frame of a caption-less pop-up: a raised edge.
  QPainter painter(this);
  qDrawWinPanel(&painter, rect(), palette(), false);
}

void DialogWindow::Command(int id, WORD code, QWidget* control) {
  if (!dialog_) return;
  ++handlerDepth_;
  dialog_->OnCommand(MakeWParam(id, code), reinterpret_cast<LPARAM>(control));
  --handlerDepth_;
}

void DialogWindow::CheckRadio(QAbstractButton* clicked) {
  const auto group = radioGroupOf_.find(clicked);
  if (group == radioGroupOf_.end()) return;
  for (QAbstractButton* button : radioGroups_[group->second]) button->setChecked(button == clicked);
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
      if (control.style & kDefaultButton) button->setDefault(true);
      QObject::connect(button, &QPushButton::clicked, this, [this, id, button] { Command(id, BN_CLICKED, button); });
      widget = button;
      break;
    }
    case ControlKind::GroupBox: {
      auto* box = new QGroupBox(TextOf(control.text), this);
      box->setGeometry(area);
      widget = box;
      break;
    }
    case ControlKind::DropDownList: {
      auto* list = new ComboBox(control.style & kSorted, this);
      list->setGeometry(area);
      const int id = control.id;
      // activated: the user's choice only, as the selection-change
      // notification is.
      QObject::connect(list, &QComboBox::activated, this, [this, id, list] { Command(id, CBN_SELCHANGE, list); });
      widget = list;
      break;
    }
    case ControlKind::RadioButton: {
      auto* button = new QRadioButton(TextOf(control.text), this);
      // The group is the dialog's, not the parent widget's.
      button->setAutoExclusive(false);
      button->setGeometry(area);
      if ((control.style & kGroup) || !groupOpen_) radioGroups_.emplace_back();
      radioGroups_.back().push_back(button);
      radioGroupOf_.emplace(button, radioGroups_.size() - 1);
      const int id = control.id;
      QObject::connect(button, &QRadioButton::clicked, this, [this, id, button] {
        CheckRadio(button);
        Command(id, BN_CLICKED, button);
      });
      widget = button;
      break;
    }
    case ControlKind::CheckBox: {
      auto* box = new QCheckBox(TextOf(control.text), this);
      box->setGeometry(area);
      const int id = control.id;
      QObject::connect(box, &QCheckBox::clicked, this, [this, id, box] {
        // A box shown in its third state by the program is two-state
        // again once the user clicks it.
        box->setTristate(false);
        Command(id, BN_CLICKED, box);
      });
      widget = box;
      break;
    }
    case ControlKind::Edit: {
      auto* edit = new QLineEdit(TextOf(control.text), this);
      edit->setGeometry(area);
      widget = edit;
      break;
    }
    case ControlKind::Slider: {
      auto* slider = new QSlider(Qt::Horizontal, this);
      slider->setRange(0, 100);
      slider->setTickPosition(QSlider::NoTicks);
      slider->setGeometry(area);
      widget = slider;
      break;
    }
    case ControlKind::BitmapButton: {
      auto* button = new BitmapButton(TextOf(control.text), this);
      button->setGeometry(area);
      const int id = control.id;
      QObject::connect(button, &QPushButton::clicked, this, [this, id, button] { Command(id, BN_CLICKED, button); });
      widget = button;
      break;
    }
  }
  // A radio group ends at the next control that starts a group.
  if (control.kind == ControlKind::RadioButton)
    groupOpen_ = true;
  else if (control.style & kGroup)
    groupOpen_ = false;
  if (control.style & kHidden) widget->hide();
  if (control.style & kDisabled) widget->setEnabled(false);
  // The first control of an id is the one found, as on Windows.
  if (control.id != IDC_STATIC) controls_.emplace(control.id, widget);
}

}  // namespace framework
