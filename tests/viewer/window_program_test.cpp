// velquin-viewer with its window, as a child process on the offscreen
// platform: it binds the plug-in, shows the file, and ends cleanly after
// the plug-in's unload callback on SIGTERM.
#include <csignal>
#include <fstream>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/child_process.h"
#include "tests/support/pdf_fixture.h"
#include "tests/support/scoped_env.h"
#include "tests/support/scratch_dir.h"

namespace {

using namespace std::chrono_literals;

// Generous, for the sanitizer build on a busy machine.
constexpr auto kStartTimeout = 60s;
constexpr auto kExitTimeout = 60s;

const std::string kViewer = std::string(VELQUIN_BIN_DIR) + "/velquin-viewer";

// The viewer keeps its settings (the file joins the recent files) and the
// plug-in its socket in the test's own folders.
class WindowProgram : public testing::Test {
 protected:
  velquin_test::ScratchDir config_;
  velquin_test::ScopedEnv configHome_{"XDG_CONFIG_HOME", config_.Path().string()};
  velquin_test::ScopedEnv runtimeDir_{"XDG_RUNTIME_DIR", config_.Path().string()};

  // The viewer's settings file as it stands (empty when there is none).
  std::string SettingsText() const {
    std::ifstream in(config_.Path() / "velquin-viewer" / "velquin-viewer.ini");
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
};

size_t Count(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

TEST_F(WindowProgram, ShowsTheFileAndEndsCleanlyOnSigterm) {
  velquin_test::ScratchDir dir;
  const std::string pdf = dir.File("two.pdf");
  velquin_test::WriteFile(pdf, velquin_test::MakePdf(velquin_test::NumberedPages(2)));
  velquin_test::ChildProcess viewer({kViewer, "--zoom", "150", "--page", "2", pdf});
  ASSERT_TRUE(viewer.WaitForOutput("velquin-viewer: opened " + pdf, kStartTimeout)) << viewer.Output();
  EXPECT_NE(viewer.Output().find("2 pages, showing page 2 at 150 %"), std::string::npos) << viewer.Output();
  EXPECT_NE(viewer.Output().find("velquin-viewer: bound plug-in OKRD_Velquin2 ("), std::string::npos)
      << viewer.Output();
  viewer.Signal(SIGTERM);
  EXPECT_EQ(viewer.WaitForExit(kExitTimeout), 0) << viewer.Output();
  EXPECT_EQ(Count(viewer.Output(), "velquin-viewer: unloaded plug-in OKRD_Velquin2 ("), 1u) << viewer.Output();
  // The file opened in the window is the first of the recent files, in the
  // viewer's own settings file.
  EXPECT_NE(SettingsText().find(pdf), std::string::npos) << SettingsText();
}

// A headless viewer opens files for programs, not for a user: it keeps no
// recent files.
TEST_F(WindowProgram, AHeadlessViewerKeepsNoRecentFiles) {
  velquin_test::ScratchDir dir;
  const std::string pdf = dir.File("two.pdf");
  velquin_test::WriteFile(pdf, velquin_test::MakePdf(velquin_test::NumberedPages(2)));
  velquin_test::ChildProcess viewer({kViewer, "--headless", pdf});
  ASSERT_TRUE(viewer.WaitForOutput("velquin-viewer: opened " + pdf, kStartTimeout)) << viewer.Output();
  viewer.Signal(SIGTERM);
  EXPECT_EQ(viewer.WaitForExit(kExitTimeout), 0) << viewer.Output();
  EXPECT_EQ(SettingsText().find(pdf), std::string::npos) << SettingsText();
}

TEST_F(WindowProgram, AFileThatCannotBeOpenedIsReportedAndTheWindowStaysUp) {
  velquin_test::ScratchDir dir;
  const std::string garbage = dir.File("garbage.pdf");
  velquin_test::WriteFile(garbage, velquin_test::Garbage(3000));
  velquin_test::ChildProcess viewer({kViewer, garbage});
  ASSERT_TRUE(viewer.WaitForOutput("Cannot open " + garbage + ": it is not a PDF file, or it is damaged beyond repair.",
                                   kStartTimeout))
      << viewer.Output();
  EXPECT_EQ(viewer.WaitForExit(500ms), velquin_test::kStillRunning) << viewer.Output();
  viewer.Signal(SIGTERM);
  EXPECT_EQ(viewer.WaitForExit(kExitTimeout), 0) << viewer.Output();
}

}  // namespace
