// The viewer at start-up removes the temporary bitmaps that runs killed
// before they could clean up left in the user's private folder, and only
// those: a live process's files stay.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/child_process.h"
#include "tests/support/scoped_env.h"
#include "tests/support/scratch_dir.h"

namespace {

using namespace std::chrono_literals;

constexpr auto kTimeout = 60s;
const std::string kViewer = std::string(VELQUIN_BIN_DIR) + "/velquin-viewer";

TEST(ViewerStart, RemovesTheTemporaryFilesOfEndedRunsOnly) {
  velquin_test::ScratchDir runtime;
  velquin_test::ScopedEnv xdg("XDG_RUNTIME_DIR", runtime.Path().string());
  const std::string folder = runtime.File("velquin-" + std::to_string(::geteuid()));
  ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
  const std::string stale = folder + "/test-" + std::to_string(velquin_test::EndedProcessId()) + "-a1B2c3.bmp";
  const std::string live = folder + "/didoviri-" + std::to_string(::getpid()) + "-a1B2c3.bmp";
  for (const std::string& path : {stale, live}) std::ofstream(path) << "BM";

  velquin_test::ChildProcess viewer({kViewer, "--headless"});
  ASSERT_TRUE(viewer.WaitForOutput("velquin-viewer: bound plug-in", kTimeout)) << viewer.Output();
  EXPECT_NE(viewer.Output().find("velquin-viewer: removed 1 temporary files of ended runs"), std::string::npos)
      << viewer.Output();
  EXPECT_FALSE(std::filesystem::exists(stale));
  EXPECT_TRUE(std::filesystem::exists(live));
  viewer.Signal(SIGTERM);
  EXPECT_EQ(viewer.WaitForExit(kTimeout), 0) << viewer.Output();
}

}  // namespace
