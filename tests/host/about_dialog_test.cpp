// The About command, bound in-process (the dialog-open hook belongs to the
// module that runs the dialog): the modal dialog with its title, texts and
// picture, and the ways it closes.
#include "plugin/host/about_dialog.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QWidget>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/framework/dialog_automation.h"
#include "platform/viewer/alert.h"
#include "plugin/lifecycle/plugin_main.h"
#include "plugin_session.h"

namespace {

enum class Leave { Ok, Escape, Close };

QWidget* WindowOf(const CDialog& dialog) { return reinterpret_cast<QWidget*>(dialog.GetSafeHwnd()); }

void LeaveBy(CDialog& dialog, Leave leave) {
  QWidget* window = WindowOf(dialog);
  switch (leave) {
    case Leave::Ok:
      reinterpret_cast<QPushButton*>(dialog.GetDlgItem(IDOK))->click();
      break;
    case Leave::Escape: {
      QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
      QApplication::sendEvent(window, &escape);
      break;
    }
    case Leave::Close:
      window->close();
      break;
  }
}

// Runs act on every dialog that opens while it lives.
class DialogHook {
 public:
  explicit DialogHook(framework::DialogOpenHook act) : previous_(framework::SetDialogOpenHook(std::move(act))) {}
  ~DialogHook() { framework::SetDialogOpenHook(std::move(previous_)); }
  DialogHook(const DialogHook&) = delete;
  DialogHook& operator=(const DialogHook&) = delete;

 private:
  framework::DialogOpenHook previous_;
};

bool AnyWindowShown() {
  for (QWidget* widget : QApplication::topLevelWidgets())
    if (widget->isVisible()) return true;
  return false;
}

class AboutCommand : public host_test::PluginSession {
 protected:
  void SetUp() override {
    ASSERT_TRUE(host_.BindEntryPoint(&PlugInMain, "Velquin in this test").Bound());
    host_.InitPlugins();
    ASSERT_TRUE(Initialised());
  }
};

TEST_F(AboutCommand, ShowsTheModalAboutDialog) {
  int opened = 0;
  DialogHook hook([&](CDialog& dialog) {
    ++opened;
    QWidget* window = WindowOf(dialog);
    EXPECT_EQ(dialog.TemplateId(), 148);
    EXPECT_EQ(window->windowTitle().toStdString(), "About Okrid Velquin");
    EXPECT_TRUE(window->isModal());
    EXPECT_TRUE(window->isVisible());

    std::vector<std::string> texts;
    QLabel* picture = nullptr;
    for (QLabel* label : window->findChildren<QLabel*>()) {
      if (!label->pixmap().isNull())
        picture = label;
      else
        texts.push_back(label->text().toStdString());
    }
    const std::vector<std::string> expectedTexts = {
        "Okrid'\n Plugin for Acrobat Exchange\nOkrid Velquin v 4.0",
        "Okrid Velquin extracts PDF files into TIFF, BMP, or JPEG file format. ",
        "Okrid Velquin requires 100 Mb of free Hard drive space for swapping purposes. The higher the resolution or "
        "color, more hard drive space will be needed for outputting the file.",
    };
    EXPECT_EQ(texts, expectedTexts);
    const QList<QLabel*> labels = window->findChildren<QLabel*>();
    EXPECT_TRUE(labels.at(0)->alignment() & Qt::AlignHCenter);

    // Each group's text stands inside its frame, the groups below the
    // centred lines.
    const QList<QGroupBox*> groups = window->findChildren<QGroupBox*>();
    ASSERT_EQ(groups.size(), 2);
    EXPECT_EQ(groups.at(0)->title().toStdString(), "Description");
    EXPECT_EQ(groups.at(1)->title().toStdString(), "Requirement");
    EXPECT_TRUE(groups.at(0)->geometry().contains(labels.at(1)->geometry()));
    EXPECT_TRUE(groups.at(1)->geometry().contains(labels.at(2)->geometry()));
    EXPECT_GT(groups.at(0)->geometry().top(), labels.at(0)->geometry().bottom());
    const int groupsBottom = groups.at(1)->geometry().bottom();

    // The picture stands bottom left, below the groups.
    ASSERT_NE(picture, nullptr);
    EXPECT_LT(picture->geometry().right(), window->width() / 4);
    EXPECT_GT(picture->geometry().top(), groupsBottom);

    auto* ok = reinterpret_cast<QPushButton*>(dialog.GetDlgItem(IDOK));
    ASSERT_NE(ok, nullptr);
    EXPECT_EQ(ok->text().toStdString(), "OK");
    EXPECT_EQ(dialog.GetDlgItem(IDCANCEL), nullptr);
    EXPECT_EQ(window->findChildren<QPushButton*>().size(), 1);
    // Kept in the build folder, for a look.
    const QString folder = QCoreApplication::applicationDirPath() + "/screenshots";
    QDir().mkpath(folder);
    EXPECT_TRUE(window->grab().save(folder + "/about_dialog.png"));
    LeaveBy(dialog, Leave::Ok);
  });
  ASSERT_TRUE(host_.Menus().Execute(host_test::kAboutItem));
  EXPECT_EQ(opened, 1);
  EXPECT_FALSE(AnyWindowShown());
}

TEST_F(AboutCommand, ClosesOnOkEscapeAndTheCloseBox) {
  struct Case {
    Leave leave;
    INT_PTR result;
  };
  for (const Case& c : {Case{Leave::Ok, IDOK}, Case{Leave::Escape, IDCANCEL}, Case{Leave::Close, IDCANCEL}}) {
    SCOPED_TRACE(static_cast<int>(c.leave));
    DialogHook hook([&](CDialog& dialog) { LeaveBy(dialog, c.leave); });
    AboutDialog dialog;
    EXPECT_EQ(dialog.DoModal(), c.result);
    EXPECT_EQ(dialog.GetSafeHwnd(), nullptr);
    // The menu's command returns as the dialog closes, leaving no window.
    ASSERT_TRUE(host_.Menus().Execute(host_test::kAboutItem));
    EXPECT_FALSE(AnyWindowShown());
  }
}

// The command is a C edge: a dialog that cannot be made (an allocation that
// fails as it opens) is told in the host alert, and nothing is thrown back
// into the host's menu.
TEST_F(AboutCommand, AFailedAllocationIsToldAndNothingCrossesTheMenu) {
  std::vector<viewer::AlertRecord> alerts;
  viewer::SetAlertHook([&](const viewer::AlertRecord& a) {
    alerts.push_back(a);
    return 1;
  });
  DialogHook hook([](CDialog&) { throw std::bad_alloc(); });
  EXPECT_NO_THROW(ShowAbout(nullptr));
  viewer::SetAlertHook({});
  ASSERT_EQ(alerts.size(), 1u);
  EXPECT_EQ(alerts[0].message, "Unknown System Error (Code 001)");
  EXPECT_FALSE(AnyWindowShown());
}

}  // namespace
