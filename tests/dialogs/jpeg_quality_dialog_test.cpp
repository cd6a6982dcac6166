// The JPEG quality dialog, real on the offscreen platform and driven
// through the dialog-open hook: where the slider opens, and what OK and
// Escape leave in quality.
#include "plugin/dialogs/jpeg_quality_dialog.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QSlider>
#include <functional>

#include <gtest/gtest.h>

#include "dialog_driver.h"

namespace {

using dialogs_test::ControlOf;
using dialogs_test::DialogDriver;

// Escape and Close both end in Cancel but reach the dialog differently, one as a key press and the
// other as a window close, so each has its own cases.
enum class Leave { Ok, Escape, Close };

// The cast gives null when the control is not a QSlider, and the tests use the result directly, so
// the control must remain one.
QSlider* SliderOf(const CDialog& dialog) {
  return qobject_cast<QSlider*>(ControlOf(dialog, JpegQualityDialog::kQualitySlider));
}

TEST(JpegQualityDialog, StartsAtZero) { EXPECT_EQ(JpegQualityDialog().quality, 0); }

TEST(JpegQualityDialog, OkTakesTheSliderAndEscapeKeepsTheOpeningValue) {
  struct Case {
    int opened;
    int shown;    // the slider at opening
    int movedTo;  // -1: not moved
    Leave leave;
    INT_PTR result;
    int quality;
  };
  // Values outside 0 to 100 show the difference between the field and the slider. Opened with 150,
  // the slider stands at 100: OK stores 100, while Escape leaves 150 in quality. Opened with -5,
  // it stands at 0 and OK stores 0.
  const Case cases[] = {
      {75, 75, -1, Leave::Ok, IDOK, 75},         {75, 75, 90, Leave::Ok, IDOK, 90},
      {90, 90, 10, Leave::Escape, IDCANCEL, 90}, {90, 90, 10, Leave::Close, IDCANCEL, 90},
      {150, 100, -1, Leave::Ok, IDOK, 100},      {150, 100, -1, Leave::Escape, IDCANCEL, 150},
      {-5, 0, -1, Leave::Ok, IDOK, 0},           {0, 0, 100, Leave::Ok, IDOK, 100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.opened << " moved to " << c.movedTo << " leave " << int(c.leave));
    JpegQualityDialog dialog;
    dialog.quality = c.opened;
    // No slider position is -1, so the check after DoModal also fails if the driver's function was
    // never called.
    int shown = -1;
    // Must exist before DoModal, which returns only once the dialog has been left; the function
    // acts on the dialog while it is open.
    DialogDriver driver([&](CDialog& d) {
      QSlider* slider = SliderOf(d);
      shown = slider->value();
      EXPECT_EQ(slider->minimum(), 0);
      EXPECT_EQ(slider->maximum(), 100);
      if (c.movedTo >= 0) slider->setValue(c.movedTo);
      // On this platform the window handle is the QWidget itself, which gives the test direct
      // access to Qt.
      auto* window = reinterpret_cast<QWidget*>(d.GetSafeHwnd());
      switch (c.leave) {
        case Leave::Ok:
          dialogs_test::Click(d, IDOK);
          break;
        case Leave::Escape: {
          // sendEvent delivers at once and does not take ownership, so the event can live on the
          // stack.
          QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
          QApplication::sendEvent(window, &escape);
          break;
        }
        case Leave::Close:
          window->close();
          break;
      }
    });
    EXPECT_EQ(dialog.DoModal(), c.result);
    EXPECT_EQ(shown, c.shown);
    EXPECT_EQ(dialog.quality, c.quality);
    EXPECT_TRUE(driver.boxes.empty());
  }
}

TEST(JpegQualityDialog, ShowsItsLayout) {
  JpegQualityDialog dialog;
  dialog.quality = 60;
  DialogDriver driver([](CDialog& d) {
    auto* window = reinterpret_cast<QWidget*>(d.GetSafeHwnd());
    EXPECT_EQ(window->windowTitle().toStdString(), "JPEG Compression dialog");
    EXPECT_EQ(d.TemplateId(), 149);
    QStringList labels;
    for (QLabel* label : window->findChildren<QLabel*>()) labels << label->text();
    // Compared as a list, so the order of the labels counts as well as their text.
    EXPECT_EQ(labels, (QStringList{"JPEG Quality :", "Worst", "Best"}));
    EXPECT_EQ(SliderOf(d)->orientation(), Qt::Horizontal);
    EXPECT_EQ(SliderOf(d)->tickPosition(), QSlider::NoTicks);
    EXPECT_NE(d.GetDlgItem(IDOK), nullptr);
    // There is no Cancel button, which leaves Escape and closing the window as the ways to cancel
    // tested above.
    EXPECT_EQ(d.GetDlgItem(IDCANCEL), nullptr);
    // Without CustomizeWindowHint Qt gives the window its default title bar buttons, so the close
    // button flag is required only when that hint is set.
    EXPECT_TRUE(window->windowFlags() & Qt::WindowCloseButtonHint ||
                !(window->windowFlags() & Qt::CustomizeWindowHint));
    EXPECT_FALSE(dialogs_test::Screenshot(d, "jpeg_quality_dialog").isNull());
  });
  // Left open, it was answered Cancel.
  EXPECT_EQ(dialog.DoModal(), IDCANCEL);
  EXPECT_EQ(dialog.quality, 60);
}

}  // namespace
