// SIGTERM or SIGINT during an automation export, with the real headless
// viewer and the real velquin-dde client as child processes: the run ends
// after the page in hand as Cancel ends it (the pages done stay, the client
// is answered, the run's error file says why), then the viewer shuts down;
// a second signal while the first one waits for the page ends the viewer at
// once, and leaves no file without a finished page.
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/export/dde_session_support.h"
#include "tests/support/child_process.h"
#include "tests/support/pdf_fixture.h"
#include "tests/support/scoped_env.h"

namespace {

using namespace std::chrono_literals;
using export_test::Magic;
using export_test::TextOf;
using velquin_test::ChildProcess;

const std::string kViewer = std::string(VELQUIN_BIN_DIR) + "/velquin-viewer";
const std::string kClient = std::string(VELQUIN_BIN_DIR) + "/velquin-dde";
const std::string kAnswerLine = "answer: 0 (not processed)";
const std::string kQuitLine = "\nThe viewer was asked to quit. The operation was stopped.\n";

// Bounds of the waits: generous, for the sanitizer build on a busy machine.
constexpr auto kStartTimeout = 60s;
constexpr auto kExportTimeout = 300s;
// Once asked, the viewer finishes the page in hand and shuts down: well
// under a second for these pages here, a few in the sanitizer build.
constexpr auto kShutdownTimeout = 30s;

std::string SignalName(const testing::TestParamInfo<int>& info) { return info.param == SIGTERM ? "Sigterm" : "Sigint"; }

// A complete JPEG file: its start of image and, as its last bytes, its end
// of image.
bool IsWholeJpeg(const std::string& path) {
  const std::string bytes = TextOf(path).value_or("");
  return bytes.size() > 4 && bytes.compare(0, 2, "\xFF\xD8") == 0 &&
         bytes.compare(bytes.size() - 2, 2, "\xFF\xD9") == 0;
}

std::string DdePage(int ordinal, const char* extension) {
  char name[32];
  std::snprintf(name, sizeof name, "x.%03d.%s", ordinal, extension);
  return name;
}

class SignalDuringExport : public testing::TestWithParam<int> {
 protected:
  void SetUp() override {
    const std::string view = folders_.In("view.pdf");
    velquin_test::WriteFile(view, velquin_test::MakePdf(velquin_test::NumberedPages(1)));
    viewer_.emplace(std::vector<std::string>{kViewer, "--headless", view});
    // The service is up before the file is opened.
    ASSERT_TRUE(viewer_->WaitForOutput("velquin-viewer: opened " + view, kStartTimeout)) << viewer_->Output();
  }

  // Starts velquin-dde with the command, in the background.
  void Send(const std::string& command) {
    client_.emplace(std::vector<std::string>{kClient, "--timeout", "600", "--", command});
  }

  // Waits until done() holds, reading the viewer's output meanwhile; false
  // when the time ran out or the viewer ended.
  bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      if (viewer_->WaitForExit(20ms) != velquin_test::kStillRunning) return false;
    }
    return true;
  }

  // The multi-page file is at its name once its first page is finished; the
  // run then drops that page and polls before it takes the next, so a signal
  // right then ends it between pages. The next page takes seconds: a moment
  // later it is in hand.
  bool WaitForThePageAfterTheFirst(const std::string& file) {
    if (!WaitUntil([&] { return std::filesystem::exists(file); }, kExportTimeout)) return false;
    std::this_thread::sleep_for(300ms);
    return true;
  }

  export_test::Folders folders_;
  velquin_test::ScopedEnv runtime_{"XDG_RUNTIME_DIR", folders_.RuntimeDir()};
  velquin_test::ScopedEnv config_{"XDG_CONFIG_HOME", folders_.ConfigDir()};
  std::optional<ChildProcess> viewer_;
  std::optional<ChildProcess> client_;
};

TEST_P(SignalDuringExport, EndsTheRunAfterThePageInHandThenTheViewer) {
  constexpr int kPages = 200;
  const std::string pdf = folders_.In("long.pdf");
  velquin_test::WriteFile(pdf, velquin_test::MakePdf(velquin_test::NumberedPages(kPages)));
  Send(pdf + "," + folders_.Out("x") + ",150,JPEG,0,1,24,0,");
  ASSERT_TRUE(WaitUntil([&] { return velquin_test::NamesIn(folders_.Out("")).size() >= 3; }, kExportTimeout))
      << viewer_->Output();

  viewer_->Signal(GetParam());
  EXPECT_EQ(viewer_->WaitForExit(kShutdownTimeout), 0) << viewer_->Output();
  EXPECT_NE(viewer_->Output().find(": shutting down"), std::string::npos) << viewer_->Output();
  // The client was answered before the viewer went.
  EXPECT_NE(client_->WaitForExit(kShutdownTimeout), velquin_test::kStillRunning);
  EXPECT_NE(client_->Output().find(kAnswerLine), std::string::npos) << client_->Output();

  EXPECT_EQ(TextOf(folders_.Out("x.err")), kQuitLine);
  // The pages done, whole and in order from the first; not the rest.
  std::vector<std::string> pages = velquin_test::NamesIn(folders_.Out(""));
  std::erase(pages, "x.err");
  ASSERT_GE(pages.size(), 3u);
  EXPECT_LT(pages.size(), static_cast<size_t>(kPages));
  for (size_t i = 0; i < pages.size(); ++i) {
    EXPECT_EQ(pages[i], DdePage(static_cast<int>(i) + 1, "jpg"));
    EXPECT_TRUE(IsWholeJpeg(folders_.Out(pages[i]))) << pages[i];
  }
}

// Pages of 27 by 27 inches at 600 dpi, each painted over sixteen times and
// last in white: their drawing takes a second or more however fast the
// rest of a page is, so signals come while a page is in hand.
constexpr int kBigPages = 6;
std::string BigPagesPdf(const export_test::Folders& folders) {
  velquin_test::PdfPage big;
  big.width = big.height = 27 * 72;
  for (int i = 0; i < 16; ++i)
    big.rects.push_back({0, 0, big.width, big.height, i % 2 ? velquin_test::kBlue : velquin_test::kRed});
  big.rects.push_back({0, 0, big.width, big.height, velquin_test::kWhite});
  const std::string pdf = folders.In("big.pdf");
  velquin_test::WriteFile(pdf, velquin_test::MakePdf(std::vector<velquin_test::PdfPage>(kBigPages, big)));
  return pdf;
}

// Whether the process holds a file of the folder open (one not yet at its
// name shows as "(deleted)"): the run is writing there.
bool HoldsAFileIn(int pid, const std::string& folder) {
  std::error_code ec;
  for (const auto& fd : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec)) {
    const std::string target = std::filesystem::read_symlink(fd.path(), ec).string();
    if (!ec && target.starts_with(folder)) return true;
  }
  return false;
}

// The second signal comes while the first one waits for the page in hand,
// and the viewer ends at once, by the signal. The multi-page file is put at
// its name only once its first page is finished: ended during that page, it
// leaves nothing. (That a file ended later keeps its finished pages,
// readable, is the TIFF file's own test.)
TEST_P(SignalDuringExport, ASecondSignalEndsTheViewerAtOnceLeavingNoFileWithoutAPage) {
  Send(BigPagesPdf(folders_) + "," + folders_.Out("x") + ",600,TIFF Group 4,1,0,24,1,");
  ASSERT_TRUE(WaitUntil([&] { return HoldsAFileIn(viewer_->Pid(), folders_.Out("")); }, kExportTimeout))
      << viewer_->Output();

  viewer_->Signal(GetParam());
  ASSERT_EQ(viewer_->WaitForExit(200ms), velquin_test::kStillRunning) << "the page in hand was done already";
  viewer_->Signal(GetParam());
  EXPECT_EQ(viewer_->WaitForExit(kShutdownTimeout), 128 + GetParam()) << viewer_->Output();
  // No file at all, and the run said nothing in its error file.
  EXPECT_EQ(velquin_test::NamesIn(folders_.Out("")), std::vector<std::string>{});
}

// A terminal's Ctrl+C reaches the viewer and velquin-export, which passes
// it on: the same request from two senders at once is one request, and the
// run ends after the page in hand.
TEST_P(SignalDuringExport, TheSameRequestFromTwoSendersEndsTheRunAfterThePageInHand) {
  const std::string pdf = BigPagesPdf(folders_);
  Send(pdf + "," + folders_.Out("x") + ",600,TIFF Group 4,1,0,24,1,");
  ASSERT_TRUE(WaitForThePageAfterTheFirst(folders_.Out("x.tif"))) << viewer_->Output();

  viewer_->Signal(GetParam());
  // The same request passed on by another process.
  const pid_t passer = ::fork();
  ASSERT_GE(passer, 0);
  if (passer == 0) ::_exit(::kill(viewer_->Pid(), SIGTERM) == 0 ? 0 : 1);
  int passed = -1;
  ASSERT_EQ(::waitpid(passer, &passed, 0), passer);
  EXPECT_TRUE(WIFEXITED(passed) && WEXITSTATUS(passed) == 0);
  EXPECT_EQ(viewer_->WaitForExit(kExportTimeout), 0) << viewer_->Output();
  EXPECT_NE(client_->WaitForExit(kShutdownTimeout), velquin_test::kStillRunning);
  EXPECT_NE(client_->Output().find(kAnswerLine), std::string::npos) << client_->Output();
  EXPECT_EQ(TextOf(folders_.Out("x.err")), kQuitLine);
  // The pages finished, the one in hand among them, and not the rest.
  const int pages = export_test::TiffPagesByTiffinfo(folders_.Out("x.tif"));
  EXPECT_GE(pages, 1);
  EXPECT_LT(pages, kBigPages);
  EXPECT_EQ(export_test::TiffPagesByLibtiff(folders_.Out("x.tif")), pages);
}

INSTANTIATE_TEST_SUITE_P(Signals, SignalDuringExport, testing::Values(SIGTERM, SIGINT), SignalName);

}  // namespace
