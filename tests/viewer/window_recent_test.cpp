// File > Open Recent: the last ten files opened from the windows, newest
// first, kept in the viewer's own settings file under XDG_CONFIG_HOME; a
// file that is gone when chosen is taken off the list with a message.
#include <QApplication>
#include <QFile>
#include <QMenu>
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/viewer/recent_files.h"
#include "tests/support/pdf_fixture.h"
#include "tests/support/scoped_answers.h"
#include "tests/viewer/window_support.h"

namespace {

class WindowRecent : public velquin_test::WindowTest {
 protected:
  // The files doc0.pdf ... docN-1.pdf, opened in turn through the window.
  std::vector<std::string> OpenMany(int count) {
    std::vector<std::string> files;
    for (int i = 0; i < count; ++i) {
      files.push_back(dir_.File("doc" + std::to_string(i) + ".pdf"));
      velquin_test::WriteFile(files.back(), velquin_test::MakePdf(velquin_test::NumberedPages(1)));
      EXPECT_TRUE(window_->OpenFile(files.back()));
    }
    return files;
  }

  // The Open Recent menu as it shows when opened.
  std::vector<QAction*> RecentMenu() {
    QMenu* menu = Menu("openRecent");
    if (!menu) return {};
    menu->popup(QPoint(0, 0));
    QApplication::processEvents();
    std::vector<QAction*> shown;
    for (QAction* action : menu->actions()) shown.push_back(action);
    menu->hide();
    return shown;
  }
  std::vector<std::string> RecentTexts() {
    std::vector<std::string> texts;
    for (QAction* action : RecentMenu()) texts.push_back(action->text().toStdString());
    return texts;
  }

  velquin_test::AlertRecorder alerts_;
};

TEST_F(WindowRecent, TheMenuListsTheLastTenFilesNewestFirst) {
  EXPECT_EQ(RecentTexts(), std::vector<std::string>{"No recent files"});
  const std::vector<std::string> files = OpenMany(12);
  std::vector<std::string> expected;
  for (int i = 0; i < 10; ++i)
    expected.push_back((i < 9 ? "&" + std::to_string(i + 1) : std::string("1&0")) + " " + files[11 - i]);
  EXPECT_EQ(RecentTexts(), expected);
  // Opened again, a file moves to the top, once.
  ASSERT_TRUE(window_->OpenFile(files[5]));
  const std::vector<std::string> paths = viewer::RecentFiles();
  ASSERT_EQ(paths.size(), 10u);
  EXPECT_EQ(paths[0], files[5]);
  EXPECT_EQ(paths[1], files[11]);
  EXPECT_EQ(std::count(paths.begin(), paths.end(), files[5]), 1);
}

TEST_F(WindowRecent, TheListIsKeptInTheViewersOwnSettingsFile) {
  const std::vector<std::string> files = OpenMany(2);
  const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe").filename();
  const std::filesystem::path kept = config_.Path() / program / (program.string() + ".ini");
  QFile file(QString::fromStdString(kept.string()));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << kept;
  const std::string text = file.readAll().toStdString();
  EXPECT_NE(text.find(files[0]), std::string::npos) << text;
  EXPECT_NE(text.find(files[1]), std::string::npos) << text;
  // Nothing else in the configuration folder: not the plug-in's store.
  int entries = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(config_.Path())) ++entries;
  EXPECT_EQ(entries, 1);
}

TEST_F(WindowRecent, ChoosingAFileOpensItInTheWindow) {
  const std::vector<std::string> files = OpenMany(3);
  std::vector<QAction*> shown = RecentMenu();
  ASSERT_EQ(shown.size(), 3u);
  shown[2]->trigger();  // the oldest
  EXPECT_EQ(window_->windowTitle(), "doc0.pdf - velquin-viewer");
  EXPECT_EQ(windows_->Windows().size(), 1u);
  EXPECT_EQ(host_.OpenDocumentCount(), 1);
  EXPECT_EQ(viewer::RecentFiles().front(), files[0]);
}

TEST_F(WindowRecent, AFileGoneWhenChosenIsTakenOffTheListWithAMessage) {
  const std::vector<std::string> files = OpenMany(3);
  std::filesystem::remove(files[1]);
  std::vector<QAction*> shown = RecentMenu();
  ASSERT_EQ(shown.size(), 3u);
  shown[1]->trigger();
  EXPECT_EQ(alerts_.messages,
            std::vector<std::string>{"Cannot find " + files[1] + ": it is taken off the list of recent files."});
  EXPECT_EQ(viewer::RecentFiles(), (std::vector<std::string>{files[2], files[0]}));
  EXPECT_EQ(window_->windowTitle(), "doc2.pdf - velquin-viewer");
  EXPECT_EQ(RecentMenu().size(), 2u);
}

// What opens without a window (headless, a plug-in's own opens) is no
// choice of the user's.
TEST_F(WindowRecent, OpensWithoutTheWindowAreNotListed) {
  ASSERT_NE(viewer::OpenForUser(host_, VELQUIN_SAMPLE_PDF, fixedOne, 0), nullptr);
  EXPECT_TRUE(viewer::RecentFiles().empty());
}

}  // namespace
