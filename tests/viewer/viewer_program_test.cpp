// The velquin-viewer program as a child process: it binds the built
// plug-in, opens the file, and ends cleanly on SIGTERM or SIGINT after the
// plug-in's unload callback.
#include <csignal>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/child_process.h"
#include "tests/support/pdf_fixture.h"
#include "tests/support/scratch_dir.h"

namespace {

using namespace std::chrono_literals;

// Bounds of every wait: generous, for the sanitizer build on a busy
// machine; a healthy viewer needs well under a second.
constexpr auto kStartTimeout = 60s;
constexpr auto kExitTimeout = 60s;

const std::string kViewer = std::string(VELQUIN_BIN_DIR) + "/velquin-viewer";
const std::string kBound = "velquin-viewer: bound plug-in OKRD_Velquin2 (";
const std::string kUnloaded = "velquin-viewer: unloaded plug-in OKRD_Velquin2 (";

class ViewerProgram : public testing::TestWithParam<int> {
 protected:
  velquin_test::ScratchDir dir_;
};

TEST_P(ViewerProgram, BindsThePluginAndEndsCleanlyOnASignal) {
  const std::string pdf = dir_.File("two.pdf");
  velquin_test::WriteFile(pdf, velquin_test::MakePdf(velquin_test::NumberedPages(2)));
  velquin_test::ChildProcess viewer({kViewer, "--headless", "--zoom", "90", "--page", "2", pdf});
  ASSERT_TRUE(viewer.WaitForOutput("velquin-viewer: opened " + pdf, kStartTimeout)) << viewer.Output();
  EXPECT_NE(viewer.Output().find(kBound + VELQUIN_BIN_DIR + "/plugins/Velquin.so)"), std::string::npos)
      << viewer.Output();
  EXPECT_NE(viewer.Output().find("2 pages, showing page 2 at 90 %"), std::string::npos) << viewer.Output();
  viewer.Signal(GetParam());
  EXPECT_EQ(viewer.WaitForExit(kExitTimeout), 0) << viewer.Output();
  EXPECT_NE(viewer.Output().find(kUnloaded), std::string::npos) << viewer.Output();
}

INSTANTIATE_TEST_SUITE_P(Signals, ViewerProgram, testing::Values(SIGTERM, SIGINT),
                         [](const testing::TestParamInfo<int>& info) {
                           return std::string(info.param == SIGTERM ? "Sigterm" : "Sigint");
                         });

TEST(ViewerProgramFile, AFileThatCannotBeOpenedIsReportedAndTheViewerStaysUp) {
  velquin_test::ScratchDir dir;
  const std::string garbage = dir.File("garbage.pdf");
  velquin_test::WriteFile(garbage, velquin_test::Garbage(3000));
  velquin_test::ChildProcess viewer({kViewer, "--headless", garbage});
  ASSERT_TRUE(viewer.WaitForOutput("\n", kStartTimeout) &&
              viewer.WaitForOutput(
                  "velquin-viewer: Cannot open " + garbage + ": it is not a PDF file, or it is damaged beyond repair.",
                  kStartTimeout))
      << viewer.Output();
  EXPECT_EQ(viewer.WaitForExit(500ms), velquin_test::kStillRunning) << viewer.Output();
  viewer.Signal(SIGTERM);
  EXPECT_EQ(viewer.WaitForExit(kExitTimeout), 0) << viewer.Output();
}

TEST(ViewerProgramOptions, WrongOptionsAreRefusedWithTheUsage) {
  for (const auto& args : std::vector<std::vector<std::string>>{{"--zoom", "0"},
                                                                {"--zoom", "abc"},
                                                                {"--page", "0"},
                                                                {"--display-depth", "12"},
                                                                {"--plugins"},
                                                                {"--frobnicate"},
                                                                {"a.pdf", "b.pdf"}}) {
    std::vector<std::string> argv = {kViewer, "--headless"};
    argv.insert(argv.end(), args.begin(), args.end());
    std::string printed;
    EXPECT_EQ(velquin_test::RunProgram(argv, &printed), 2) << args[0];
    EXPECT_NE(printed.find("usage: velquin-viewer"), std::string::npos) << printed;
  }
}

}  // namespace
