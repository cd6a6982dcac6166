// The window and its documents: the title, File > Open through the file
// dialog (a file that cannot be opened leaves the document shown), and
// closing the window, which ends the program's event loop as SIGTERM does.
#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/viewer/alert.h"
#include "platform/win32/common_dialog_folder.h"
#include "tests/support/host_calls.h"
#include "tests/support/pdf_fixture.h"
#include "tests/viewer/window_support.h"

namespace {

using namespace std::chrono_literals;
using velquin_test::HostEntry;

// How long a test waits for the event loop to end before it gives up: far
// beyond what a healthy window needs, for the sanitizer build.
constexpr auto kLoopLimit = 30s;

class WindowFiles : public velquin_test::WindowTest {
 protected:
  void SetUp() override {
    viewer::SetAlertHook([this](const viewer::AlertRecord& alert) {
      alerts_.push_back(alert.message);
      return 1;
    });
    velquin_test::WriteFile(other_, velquin_test::MakePdf(velquin_test::NumberedPages(2)));
    velquin_test::WriteFile(garbage_, velquin_test::Garbage(3000));
  }
  void TearDown() override { viewer::SetAlertHook({}); }

  void OpenThroughDialog(const std::string& path) { ChooseThroughDialog(Action("open"), path); }

  AVDoc Active() { return HostEntry<AVAppGetActiveDocProc>(host_, kAcroViewHFTName, AVAppGetActiveDocSEL)(); }

  std::vector<std::string> alerts_;
  std::string other_ = dir_.File("other.pdf");
  std::string garbage_ = dir_.File("garbage.pdf");
};

TEST_F(WindowFiles, TheTitleNamesTheDocument) {
  EXPECT_EQ(window_->windowTitle(), "velquin-viewer");
  ASSERT_NE(OpenSample(), nullptr);
  EXPECT_EQ(window_->windowTitle(), "sample.pdf - velquin-viewer");
}

TEST_F(WindowFiles, FileOpenShowsTheChosenFileInPlaceOfTheDocument) {
  ASSERT_NE(OpenSample(fixedOne * 2, 2), nullptr);
  OpenThroughDialog(other_);
  EXPECT_TRUE(alerts_.empty());
  EXPECT_EQ(window_->windowTitle(), "other.pdf - velquin-viewer");
  EXPECT_EQ(host_.OpenDocumentCount(), 1);
  EXPECT_EQ(PageNum(), 0);
  EXPECT_EQ(Zoom(), fixedOne);
  EXPECT_EQ(GrabPage().size(), QSize(612, 792));
}

// Opened as it stood before a damaged last update, a file is shown after an
// alert that says so; a sound file opens without one.
TEST_F(WindowFiles, AFileShownAsItStoodBeforeADamagedUpdateSaysSo) {
  const std::string updated = dir_.File("updated.pdf");
  velquin_test::WriteFile(updated,
                          velquin_test::WithDamagedUpdate(velquin_test::MakePdf(velquin_test::NumberedPages(2))));
  ASSERT_NE(viewer::OpenForUser(host_, updated, fixedOne, 0), nullptr);
  EXPECT_EQ(alerts_,
            std::vector<std::string>{updated + " is damaged by its last update: it is shown as it stood before that "
                                               "update."});
  alerts_.clear();
  ASSERT_NE(viewer::OpenForUser(host_, other_, fixedOne, 0), nullptr);
  EXPECT_TRUE(alerts_.empty());
}

TEST_F(WindowFiles, AFileThatCannotBeOpenedIsReportedAndTheDocumentStays) {
  AVDoc shown = OpenSample();
  ASSERT_NE(shown, nullptr);
  Action("nextPage")->trigger();
  const QImage before = GrabPage();
  OpenThroughDialog(garbage_);
  EXPECT_EQ(alerts_, std::vector<std::string>{"Cannot open " + garbage_ +
                                              ": it is not a PDF file, or it is damaged beyond repair."});
  EXPECT_EQ(Active(), shown);
  EXPECT_EQ(PageNum(), 1);
  EXPECT_EQ(window_->windowTitle(), "sample.pdf - velquin-viewer");
  EXPECT_EQ(GrabPage(), before);
  EXPECT_EQ(host_.OpenDocumentCount(), 1);
  // A file gone since it was chosen.
  EXPECT_FALSE(window_->OpenFile(dir_.File("gone.pdf")));
  EXPECT_EQ(alerts_.back(), "Cannot open " + dir_.File("gone.pdf") + ": there is no such file.");
  EXPECT_EQ(Active(), shown);
}

TEST_F(WindowFiles, CancellingTheDialogChangesNothing) {
  AVDoc shown = OpenSample();
  OpenThroughDialog("");
  EXPECT_EQ(Active(), shown);
  EXPECT_TRUE(alerts_.empty());
}

// File > Open starts in the folder of the file last chosen in a common
// dialog of the program: its own choices and the plug-ins' (an export's
// Save As) alike.
TEST_F(WindowFiles, FileOpenStartsInTheFolderLastChosen) {
  const std::filesystem::path sub = dir_.Path() / "sub";
  std::filesystem::create_directories(sub);
  const std::string inSub = (sub / "inside.pdf").string();
  std::filesystem::copy_file(other_, inSub);
  OpenThroughDialog(inSub);
  EXPECT_EQ(window_->windowTitle(), "inside.pdf - velquin-viewer");
  EXPECT_EQ(ChooseThroughDialog(Action("open"), ""), sub.string());
  EXPECT_EQ(ChooseThroughDialog(Action("openInNewWindow"), ""), sub.string());
  // As the framework's Save As keeps an export's folder.
  ASSERT_TRUE(win32::RememberCommonDialogChoice(dir_.File("page.tif")));
  EXPECT_EQ(ChooseThroughDialog(Action("open"), ""), dir_.Path().string());
}

class WindowClosing : public velquin_test::WindowTest, public testing::WithParamInterface<bool> {};

// The program runs the application's event loop until it ends, then
// unloads the plug-ins: closing the window (or File > Quit) ends it, even
// while a plug-in's modeless window is up.
TEST_P(WindowClosing, EndsTheEventLoop) {
  const bool quit = GetParam();
  QWidget modeless;
  modeless.show();
  QTimer::singleShot(0, [&] {
    if (quit)
      Action("quit")->trigger();
    else
      window_->close();
  });
  QTimer limit;
  limit.setSingleShot(true);
  QObject::connect(&limit, &QTimer::timeout, [] { QCoreApplication::exit(1); });
  limit.start(kLoopLimit);
  EXPECT_EQ(QApplication::exec(), 0);
  EXPECT_FALSE(window_->isVisible());
}

INSTANTIATE_TEST_SUITE_P(Ways, WindowClosing, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& info) {
                           return std::string(info.param ? "FileQuit" : "CloseBox");
                         });

}  // namespace
