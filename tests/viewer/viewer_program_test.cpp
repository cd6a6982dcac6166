// The velquin-viewer program as a child process: it binds the built
// plug-in, opens the file, and ends cleanly on SIGTERM or SIGINT after the
// plug-in's unload callback.
#include <poll.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "platform/viewer/alert.h"
#include "platform/viewer/service_conflicts.h"
#include "platform/win32/dde.h"
#include "tests/support/child_process.h"
#include "tests/support/pdf_fixture.h"
#include "tests/support/scoped_env.h"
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

// --version and --help answer and end at once, as a script expects of a
// Linux program; an unknown option is a usage error.
TEST(ViewerProgramOptions, VersionAndHelpAnswerAndAnUnknownOptionIsRefused) {
  std::string printed;
  EXPECT_EQ(velquin_test::RunProgram({kViewer, "--version"}, &printed), 0);
  EXPECT_EQ(printed, "velquin-viewer (Velquin) 4.0\n");
  EXPECT_EQ(velquin_test::RunProgram({kViewer, "--help"}, &printed), 0);
  EXPECT_NE(printed.find("--version"), std::string::npos) << printed;
  EXPECT_EQ(velquin_test::RunProgram({kViewer, "--threads", "0"}, &printed), 2);
  EXPECT_NE(printed.find("--threads takes a whole number from 1 to 64"), std::string::npos) << printed;
  EXPECT_EQ(velquin_test::RunProgram({kViewer, "--no-such-option"}, &printed), 2);
  EXPECT_NE(printed.find("unknown option --no-such-option"), std::string::npos) << printed;
}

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

// A runtime folder of the test's own, short enough for socket paths, so
// that the viewers' automation service is the test's alone.
class PrivateRuntime {
 public:
  PrivateRuntime() : path_(MakeFolder()), env_("XDG_RUNTIME_DIR", path_) {}
  ~PrivateRuntime() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }

 private:
  static std::string MakeFolder() {
    char pattern[] = "/tmp/vqviewer-XXXXXX";
    return ::mkdtemp(pattern) ? pattern : "";
  }
  std::string path_;
  velquin_test::ScopedEnv env_;
};

// True once the automation service answers a probe.
bool ServiceAnswers(std::chrono::milliseconds within) {
  const auto until = std::chrono::steady_clock::now() + within;
  do {
    if (velquin_test::RunProgram({std::string(VELQUIN_BIN_DIR) + "/velquin-dde", "--probe", "--timeout", "5"}) == 0)
      return true;
    std::this_thread::sleep_for(50ms);
  } while (std::chrono::steady_clock::now() < until);
  return false;
}

TEST(ViewerProgramService, ASecondViewerNamesTheViewerThatServesTheService) {
  PrivateRuntime runtime;
  const std::string servedElsewhere = "velquin-viewer: The automation service VEZADUVAVOZI is served by process ";
  velquin_test::ChildProcess first({kViewer, "--headless"});
  ASSERT_TRUE(ServiceAnswers(kStartTimeout)) << first.Output();

  velquin_test::ChildProcess second({kViewer, "--headless"});
  const std::string named = servedElsewhere + std::to_string(first.Pid()) +
                            " (velquin-viewer); commands sent to it go there, not to this viewer.\n";
  EXPECT_TRUE(second.WaitForOutput(named, kStartTimeout)) << second.Output();
  EXPECT_EQ(second.WaitForExit(300ms), velquin_test::kStillRunning) << second.Output();
  second.Signal(SIGTERM);
  EXPECT_EQ(second.WaitForExit(kExitTimeout), 0) << second.Output();
  EXPECT_TRUE(ServiceAnswers(kStartTimeout)) << "the first viewer still serves";
  EXPECT_EQ(first.Output().find(servedElsewhere), std::string::npos) << first.Output();

  // A viewer that died leaves its socket; the next one takes it over
  // without a word.
  first.Signal(SIGKILL);
  ASSERT_EQ(first.WaitForExit(kExitTimeout), 128 + SIGKILL);
  velquin_test::ChildProcess third({kViewer, "--headless"});
  ASSERT_TRUE(ServiceAnswers(kStartTimeout)) << third.Output();
  third.Signal(SIGTERM);
  EXPECT_EQ(third.WaitForExit(kExitTimeout), 0) << third.Output();
  EXPECT_EQ(third.Output().find(servedElsewhere), std::string::npos) << third.Output();
}

// What a reader of the viewer's readiness descriptor sees within the time:
// a byte, the end, or nothing yet.
std::string ReadyPipeSays(int fd, std::chrono::milliseconds within) {
  pollfd watched{fd, POLLIN, 0};
  if (::poll(&watched, 1, static_cast<int>(within.count())) <= 0) return "nothing";
  char byte = 0;
  const ssize_t got = ::read(fd, &byte, 1);
  return got == 1 ? "byte" : got == 0 ? "end" : "error";
}

// velquin-export waits on this descriptor instead of probing: the byte comes
// once the file is open and the service answers, and the descriptor stays
// open, held by the viewer alone (not by what it starts), until it ends.
TEST(ViewerProgramService, SaysOnTheReadyDescriptorWhenItServesAndEndsItWhenItEnds) {
  PrivateRuntime runtime;
  velquin_test::ScratchDir dir;
  const std::string pdf = dir.File("one.pdf");
  velquin_test::WriteFile(pdf, velquin_test::MakePdf(velquin_test::NumberedPages(1)));
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);  // inherited by the viewer
  velquin_test::ChildProcess viewer({kViewer, "--headless", "--ready-fd", std::to_string(ready[1]), pdf});
  ::close(ready[1]);
  ASSERT_EQ(ReadyPipeSays(ready[0], kStartTimeout), "byte") << viewer.Output();
  EXPECT_TRUE(viewer.WaitForOutput("velquin-viewer: opened " + pdf, kStartTimeout)) << viewer.Output();
  EXPECT_EQ(velquin_test::RunProgram({std::string(VELQUIN_BIN_DIR) + "/velquin-dde", "--probe", "--timeout", "5"}), 0);
  EXPECT_EQ(ReadyPipeSays(ready[0], 200ms), "nothing") << "one byte only, and open while the viewer runs";
  viewer.Signal(SIGTERM);
  EXPECT_EQ(ReadyPipeSays(ready[0], kExitTimeout), "end") << viewer.Output();
  EXPECT_EQ(viewer.WaitForExit(kExitTimeout), 0) << viewer.Output();
  ::close(ready[0]);
}

// A starter that is gone before the viewer is ready (its end of the pipe
// closed) does not take the viewer with it: the write's SIGPIPE is taken.
TEST(ViewerProgramService, AReadyDescriptorWithNoReaderLeftDoesNotEndTheViewer) {
  PrivateRuntime runtime;
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  ::close(ready[0]);
  velquin_test::ChildProcess viewer({kViewer, "--headless", "--ready-fd", std::to_string(ready[1])});
  ::close(ready[1]);
  ASSERT_TRUE(ServiceAnswers(kStartTimeout)) << viewer.Output();
  EXPECT_EQ(viewer.WaitForExit(300ms), velquin_test::kStillRunning) << viewer.Output();
  viewer.Signal(SIGTERM);
  EXPECT_EQ(viewer.WaitForExit(kExitTimeout), 0) << viewer.Output();
}

HDDEDATA CALLBACK Unused(UINT, UINT, HCONV, HSZ, HSZ, HDDEDATA, ULONG_PTR, ULONG_PTR) { return nullptr; }

TEST(ViewerProgramService, WithAWindowTheServingViewerIsNamedInAnAlertToo) {
  PrivateRuntime runtime;
  velquin_test::ChildProcess serving({kViewer, "--headless"});
  ASSERT_TRUE(ServiceAnswers(kStartTimeout)) << serving.Output();
  // This process registers the name as a second viewer's plug-in would.
  DWORD instance = 0;
  ASSERT_EQ(DdeInitialize(&instance, &Unused, APPCLASS_STANDARD, 0), static_cast<UINT>(DMLERR_NO_ERROR));
  HSZ name = DdeCreateStringHandle(instance, "VEZADUVAVOZI", CP_WINANSI);
  EXPECT_EQ(DdeNameService(instance, name, nullptr, DNS_REGISTER), nullptr);
  DdeFreeStringHandle(instance, name);
  DdeUninitialize(instance);

  std::vector<viewer::AlertRecord> alerts;
  viewer::SetAlertHook([&](const viewer::AlertRecord& alert) {
    alerts.push_back(alert);
    return 1;
  });
  viewer::ReportServicesServedElsewhere(true);
  viewer::SetAlertHook({});
  ASSERT_EQ(alerts.size(), 1u);
  EXPECT_EQ(alerts[0].message, "The automation service VEZADUVAVOZI is served by process " +
                                   std::to_string(serving.Pid()) +
                                   " (velquin-viewer); commands sent to it go there, not to this viewer.");
}

TEST(ViewerProgramOptions, WrongOptionsAreRefusedWithTheUsage) {
  for (const auto& args : std::vector<std::vector<std::string>>{{"--zoom", "0"},
                                                                {"--zoom", "abc"},
                                                                {"--page", "0"},
                                                                {"--display-depth", "12"},
                                                                {"--plugins"},
                                                                {"--ready-fd", "1"},
                                                                {"--ready-fd", "999"},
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
