// The real velquin-dde program against a server in this process.
#include <sys/stat.h>

#include <unistd.h>

#include <QProcess>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "dde_support.h"
#include "image_support.h"
#include "platform/win32/dde_socket.h"
#include "tests/support/pdf_fixture.h"
#include "tests/support/scratch_dir.h"

namespace {

using dde_test::kAnsweredNothingWritten;
using dde_test::Milliseconds;
using dde_test::PumpUntil;
using dde_test::RunTool;
using dde_test::ServiceTest;

// The payload a server should see for a command: its bytes and one closing zero. The empty command
// is therefore one zero byte, not nothing.
std::vector<uint8_t> WithZero(const std::string& text) {
  std::vector<uint8_t> bytes(text.begin(), text.end());
  bytes.push_back(0);
  return bytes;
}

// A topic is free text to the service, so the empty one and one of 255 bytes, the longest a frame
// may carry, are accepted like "System". The server's callbacks run on this same thread, so events
// have to be handled while the tool runs.
TEST_F(ServiceTest, ProbeIsAcceptedOnAnyTopic) {
  const std::vector<std::string> topics = {"System", "", "anything at all", "a,b;c \"d\"", std::string(255, 't')};
  for (const std::string& topic : topics) {
    SCOPED_TRACE(topic);
    const dde_test::ToolResult result = RunTool({"--probe", "--topic", topic});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out, "The service VEZADUVAVOZI answers.\n");
  }
  const auto connects = server.EventsOf(XTYP_CONNECT);
  // ASSERT rather than EXPECT, because the loop below indexes connects by the topics' positions.
  ASSERT_EQ(connects.size(), topics.size());
  for (size_t i = 0; i < topics.size(); ++i) {
    EXPECT_EQ(connects[i].hsz1, topics[i]);
    EXPECT_EQ(connects[i].hsz2, "VEZADUVAVOZI");
    EXPECT_TRUE(connects[i].onMainThread);
  }
  EXPECT_EQ(server.EventsOf(XTYP_CONNECT_CONFIRM).size(), topics.size());
  // The server may notice the closed connection only after the tool has exited, so the count is
  // waited for and not read straight away.
  EXPECT_TRUE(PumpUntil([&] { return server.disconnectCount == static_cast<int>(topics.size()); }));
  // A probe only connects; it must not cause an execute.
  EXPECT_EQ(server.executeCount, 0);
}

TEST_F(ServiceTest, ExecuteDeliversTheExactCommandOnTheUiThread) {
  velquin_test::ScratchDir out;
  // Blanks, quotes, empty fields, bytes beyond ASCII and characters that a shell would interpret
  // must all arrive unchanged. The empty command and the one that begins with a dash are valid
  // too.
  const std::vector<std::string> commands = {
      "/in/report.pdf," + out.File("report") + ",200,JPEG,0,1,24,0,",
      " /in/a b.pdf , \"quoted\" ,\xC3\xA9,,;|&$(x)",
      "",
      "-starts with a dash,",
  };
  for (const std::string& command : commands) {
    SCOPED_TRACE(command);
    // The "--" ends the options; without it the command that starts with a dash would be read as
    // one.
    const dde_test::ToolResult result = RunTool({"--", command});
    // The server answers but writes no file, and the exit code reports that.
    EXPECT_EQ(result.exitCode, kAnsweredNothingWritten) << result.err;
    EXPECT_EQ(result.out, "answer: 0 (not processed)\n");
  }
  const auto executes = server.EventsOf(XTYP_EXECUTE);
  ASSERT_EQ(executes.size(), commands.size());
  for (size_t i = 0; i < commands.size(); ++i) {
    EXPECT_EQ(executes[i].data, WithZero(commands[i]));
    EXPECT_EQ(executes[i].format, CF_TEXT);
    // The topic is "System" when none is given on the command line.
    EXPECT_EQ(executes[i].hsz1, "System");
    EXPECT_TRUE(executes[i].onMainThread);
  }
}

// The word is printed as a decimal number with its meaning: DDE_FACK is 0x8000, so 32768. The exit
// code is the same for all three answers, even the acknowledged one, because it follows the files
// written and not the word.
TEST_F(ServiceTest, AnswerWordIsPrinted) {
  velquin_test::ScratchDir out;
  const struct {
    DWORD answer;
    const char* printed;
  } cases[] = {
      {DDE_FNOTPROCESSED, "answer: 0 (not processed)\n"},
      {DDE_FACK, "answer: 32768 (acknowledged)\n"},
      {DDE_FBUSY, "answer: 16384 (busy)\n"},
  };
  for (const auto& c : cases) {
    // The server lives in this process, so its next answer is set directly.
    server.answer = c.answer;
    const dde_test::ToolResult result =
        RunTool({"--topic", "Export", "/in/a.pdf," + out.File("a") + ",300,TIFF Group 4,0,0,24,1,"});
    EXPECT_EQ(result.exitCode, kAnsweredNothingWritten) << result.err;
    EXPECT_EQ(result.out, c.printed);
  }
}

// No server runs here, and the test has a runtime folder of its own, so the service cannot be
// found. That is exit code 3, kept apart from 4 for a refused conversation and 5 for a time-out.
TEST(VelquinDde, ProbeOfAServiceThatIsNotUp) {
  dde_test::RuntimeDirectory runtime;
  const dde_test::ToolResult result = RunTool({"--probe"});
  EXPECT_EQ(result.exitCode, 3);
  EXPECT_NE(result.err.find("No server offers the service VEZADUVAVOZI"), std::string::npos) << result.err;
  // A command says what to do next.
  velquin_test::ScratchDir out;
  const dde_test::ToolResult command =
      RunTool({"--service", "OTHER", "/in/a.pdf," + out.File("a") + ",72,BMP,0,1,24,0,"});
  EXPECT_EQ(command.exitCode, 3);
  EXPECT_NE(command.err.find("Start velquin-viewer with a document open first, or use velquin-export"),
            std::string::npos)
      << command.err;
}

TEST_F(ServiceTest, ProbeAfterWithdrawalFindsNoService) {
  // This first probe shows that the service was up, so the later exit code 3 can only come from
  // the withdrawal.
  ASSERT_EQ(RunTool({"--probe"}).exitCode, 0);
  ASSERT_TRUE(server.Unregister("VEZADUVAVOZI"));
  struct stat status;
  // lstat has to fail: nothing may be left at the service's name, not even a dangling link.
  EXPECT_NE(::lstat((runtime.PrivatePath() + "/dde/VEZADUVAVOZI").c_str(), &status), 0);
  EXPECT_EQ(RunTool({"--probe"}).exitCode, 3);
}

TEST_F(ServiceTest, ServiceNamesMatchWithoutCase) {
  // The server offers the name in capitals. It is asked for in lower case here and in mixed case
  // below, where the option is also written with an equals sign.
  EXPECT_EQ(RunTool({"--probe", "--service", "vezaduvavozi"}).exitCode, 0);
  EXPECT_EQ(RunTool({"--service=VezaduVavozi", "x,"}).exitCode, kAnsweredNothingWritten);
}

// The service is there but turns the conversation down. Probe and command both end with 4, no
// confirmation follows the connect, and the command never reaches the execute callback.
TEST_F(ServiceTest, RefusedConversation) {
  server.acceptConnect = false;
  const dde_test::ToolResult probe = RunTool({"--probe"});
  EXPECT_EQ(probe.exitCode, 4);
  EXPECT_NE(probe.err.find("refused a conversation on the topic \"System\""), std::string::npos) << probe.err;
  EXPECT_EQ(RunTool({"x,y,"}).exitCode, 4);
  EXPECT_EQ(server.executeCount, 0);
  EXPECT_TRUE(server.EventsOf(XTYP_CONNECT_CONFIRM).empty());
}

TEST(VelquinDde, UsageErrors) {
  dde_test::RuntimeDirectory runtime;
  // "1e9" and "nan" read as numbers but are no usable time-out. The topic is one byte over the
  // limit of 255, and the last command, with its closing zero, is one byte over kMaxExecuteBytes.
  const std::vector<std::vector<std::string>> lines = {
      {},
      {"--probe", "a,b,"},
      {"a,", "b,"},
      {"--timeout", "0", "a,"},
      {"--timeout", "-1", "a,"},
      {"--timeout", "soon", "a,"},
      {"--timeout", "1e9", "a,"},
      {"--timeout", "nan", "a,"},
      {"--timeout"},
      {"--bogus", "a,"},
      {"--service", "../etc", "--probe"},
      {"--service", "", "--probe"},
      {"--service", "a/b", "a,"},
      {"--topic", std::string(256, 't'), "--probe"},
      {std::string(win32::kMaxExecuteBytes, 'x')},
  };
  for (const auto& line : lines) {
    SCOPED_TRACE(line.empty() ? "(nothing)" : line[0]);
    const dde_test::ToolResult result = RunTool(line);
    // No server is running, so 2 rather than 3 shows that the command line is judged before any
    // service is looked for.
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_FALSE(result.err.empty());
    EXPECT_TRUE(result.out.empty());
  }
  const dde_test::ToolResult help = RunTool({"--help"});
  EXPECT_EQ(help.exitCode, 0);
  EXPECT_NE(help.out.find("Exit status"), std::string::npos);
  const dde_test::ToolResult version = RunTool({"--version"});
  EXPECT_EQ(version.exitCode, 0);
  EXPECT_TRUE(version.out.starts_with("velquin-dde (Velquin) ")) << version.out;
}

TEST_F(ServiceTest, TimeOutWhileTheCommandRuns) {
  // The sleep holds up this thread, and with it the whole server, for 1.5 s, five times as long as
  // the client is willing to wait.
  server.onExecute = [](const dde_test::Event&) { std::this_thread::sleep_for(Milliseconds(1500)); };
  const dde_test::ToolResult result = RunTool({"--timeout", "0.3", "slow,"});
  EXPECT_EQ(result.exitCode, 5);
  EXPECT_NE(result.err.find("did not answer within 0.3 s"), std::string::npos) << result.err;
  // The answer finds the client gone; the server goes on.
  EXPECT_TRUE(PumpUntil([&] { return server.disconnectCount == 1; }));
  // Without this the next command would meet the same delay.
  server.onExecute = nullptr;
  EXPECT_EQ(RunTool({"fast,"}).exitCode, kAnsweredNothingWritten);
}

TEST_F(ServiceTest, TimeOutWhileTheServerIsBusy) {
  // The callback runs the event loop itself, as an export's cancel poll
  // does; the second client is still not served until it returns.
  dde_test::ToolResult probe;
  // The probe starts and ends inside the first command's callback. As the server takes no second
  // client until that callback returns, the probe can only time out, with exit code 5.
  server.onExecute = [&](const dde_test::Event&) { probe = RunTool({"--probe", "--timeout", "0.5"}); };
  EXPECT_EQ(RunTool({"busy,"}).exitCode, kAnsweredNothingWritten);
  EXPECT_EQ(probe.exitCode, 5) << probe.err;
  EXPECT_EQ(server.maxDepth, 1);
}

// Both clients are real processes. The first command's callback starts the second client and keeps
// the event loop running, which gives the server every chance to let the second command in too
// early.
TEST_F(ServiceTest, SecondClientWaitsForTheFirst) {
  std::unique_ptr<QProcess> second;
  bool firstDone = false;
  bool secondAfterFirst = false;
  server.onExecute = [&](const dde_test::Event& event) {
    if (event.data == WithZero("first,")) {
      second = std::make_unique<QProcess>();
      // The process is started without waiting for its end: it gets its answer only after this
      // callback has returned, so waiting here would hold up both.
      second->start(QStringLiteral(VELQUIN_BIN_DIR "/velquin-dde"), {QStringLiteral("second,")});
      second->waitForStarted();
      // The condition is never true, so the loop runs for the full 700 ms.
      PumpUntil([] { return false; }, Milliseconds(700));  // the second client connects meanwhile
      // Set as the very last step. Had the second command been let in during the loop above, it
      // would have seen false here.
      firstDone = true;
    } else {
      secondAfterFirst = firstDone;
    }
  };
  EXPECT_EQ(RunTool({"first,"}).exitCode, kAnsweredNothingWritten);
  ASSERT_TRUE(second);
  // The first client may be done before the second has its answer, so events are handled until the
  // second process ends.
  ASSERT_TRUE(PumpUntil([&] { return second->state() == QProcess::NotRunning; }));
  EXPECT_EQ(second->exitCode(), kAnsweredNothingWritten) << second->readAllStandardError().toStdString();
  EXPECT_EQ(second->readAllStandardOutput().toStdString(), "answer: 0 (not processed)\n");
  const auto executes = server.EventsOf(XTYP_EXECUTE);
  ASSERT_EQ(executes.size(), 2u);
  EXPECT_EQ(executes[1].data, WithZero("second,"));
  EXPECT_TRUE(secondAfterFirst);
  EXPECT_EQ(server.maxDepth, 1);
}

// What velquin-dde makes of the files a command's run wrote: the test's
// server writes them (or not) while it handles the command, as the service
// would, and the client reads them back after the answer.
struct OutputCase {
  const char* what;
  std::string fields;                              // after pdfPath and outputBase
  std::function<void(const std::string&)> before;  // with the base, before the command
  std::function<void(const std::string&)> during;  // with the base, while the server runs it
  // 0 when every page is whole and from this run, 6 when the export left an error file, 7 when
  // output is missing or unfit and no error file explains it.
  int exitCode;
  std::vector<std::string> listed;  // the lines after the answer, with the base as "B"
  std::vector<std::string> said;    // parts of standard error, with the base as "B"
};

// Puts the real base in place of each "B" that opens the text or follows a blank; a B inside a
// word stays. After a replacement the search goes on behind the inserted base, so a B in the base
// itself is not replaced in turn.
std::string WithBase(std::string text, const std::string& base) {
  for (size_t at = text.find('B'); at != std::string::npos; at = text.find('B', at + base.size()))
    if (at == 0 || text[at - 1] == ' ') text.replace(at, 1, base);
  return text;
}

// A page of 8.5 x 11 inches at 200 pixels per inch: 1700 x 2200.
constexpr PixelSize kLetter200{1700, 2200};
const std::string kPageFailed = "Internal error has occured\nThis file is not converted sucessfully\n";

// Writes pages 1 to count as base.001.jpg, base.002.jpg and so on. The two zeros are fixed, so the
// names keep three digits only up to page 9.
void WriteJpegs(const std::string& base, int count) {
  for (int i = 1; i <= count; ++i) dde_test::WriteJpeg(base + ".00" + std::to_string(i) + ".jpg", kLetter200);
}

// Each case gives the state before the command, what the server writes while it runs, and what the
// tool must make of the result. Standard output is compared as a whole, standard error only by the
// parts listed.
TEST_F(ServiceTest, ExitsZeroOnlyWhenEveryOutputWasWrittenWholeByThisRun) {
  const std::string jpeg = "200,JPEG,0,1,24,0,";
  const std::string multi = "200,TIFF Group 4,0,0,24,1,";
  const std::string pages = "200,TIFF Group 4,0,0,24,0,";
  const auto nothing = [](const std::string&) {};
  const OutputCase cases[] = {
      {"every page written",
       jpeg,
       nothing,
       [](const std::string& b) { WriteJpegs(b, 3); },
       0,
       {"wrote B.001.jpg (1 page, 1700 x 2200 pixels)", "wrote B.002.jpg (1 page, 1700 x 2200 pixels)",
        "wrote B.003.jpg (1 page, 1700 x 2200 pixels)"},
       {}},
      {"a multi-page TIFF",
       multi,
       nothing,
       [](const std::string& b) {
         // The pages differ in size, so the tool has to list each size instead of giving one for
         // all.
         dde_test::WriteTiff(b + ".tif", {kLetter200, {2200, 1700}, kLetter200});
       },
       0,
       {"wrote B.tif (3 pages: 1700 x 2200, 2200 x 1700, 1700 x 2200 pixels)"},
       {}},
      {"one TIFF per page",
       pages,
       nothing,
       [](const std::string& b) { dde_test::WriteTiff(b + ".001.tif", {kLetter200}); },
       0,
       {"wrote B.001.tif (1 page, 1700 x 2200 pixels)"},
       {}},
      {"nothing written, as with no document open in the viewer",
       jpeg,
       nothing,
       nothing,
       7,
       {},
       {"B.001.jpg was not written.", "no output file was written, and no error file says why"}},
      {"only an earlier run's files",
       jpeg,
       [](const std::string& b) { WriteJpegs(b, 2); },
       nothing,
       7,
       {},
       {"B.001.jpg was not written by this run (the file there is older)."}},
      {"an earlier run's longer document",
       jpeg,
       [](const std::string& b) {
         WriteJpegs(b, 5);
         // Pages 4 and 5 stay behind from the longer run with a time 60 seconds back. They must be
         // neither listed nor counted as a failure, while pages 1 to 3 are written anew.
         for (int i = 1; i <= 5; ++i) dde_test::Age(b + ".00" + std::to_string(i) + ".jpg", 60);
       },
       [](const std::string& b) { WriteJpegs(b, 3); },
       0,
       {"wrote B.001.jpg (1 page, 1700 x 2200 pixels)", "wrote B.002.jpg (1 page, 1700 x 2200 pixels)",
        "wrote B.003.jpg (1 page, 1700 x 2200 pixels)"},
       {}},
      {"a page that failed",
       jpeg,
       nothing,
       [](const std::string& b) {
         // Two pages are good and the error file explains the end, so both are still listed, the
         // exit code is 6, and page 3 is named as the first one missing.
         WriteJpegs(b, 2);
         velquin_test::WriteFile(b + ".err", kPageFailed);
       },
       6,
       {"wrote B.001.jpg (1 page, 1700 x 2200 pixels)", "wrote B.002.jpg (1 page, 1700 x 2200 pixels)"},
       {"the export wrote the error file B.err:\n" + kPageFailed,
        "B.003.jpg was not written; nor were the pages after it, if any."}},
      {"a page cut short",
       jpeg,
       nothing,
       [](const std::string& b) {
         WriteJpegs(b, 2);
         // Half of the file is enough to lose the end marker. Page 1 is still listed, but one bad
         // page makes the exit code 7.
         dde_test::CutTo(b + ".002.jpg", dde_test::SizeOf(b + ".002.jpg") / 2);
       },
       7,
       {"wrote B.001.jpg (1 page, 1700 x 2200 pixels)"},
       {"B.002.jpg is cut short: it does not end with the JPEG end marker."}},
      {"a multi-page TIFF without pages",
       multi,
       nothing,
       [](const std::string& b) { velquin_test::WriteFile(b + ".tif", std::string("II*\0\0\0\0\0", 8)); },
       7,
       {},
       {"B.tif "}},
      {"a multi-page TIFF whose last page was begun and never finished, as on a full disk",
       multi,
       nothing,
       [](const std::string& b) {
         dde_test::WriteTiff(b + ".tif", {kLetter200, kLetter200});
         // These 4000 bytes follow two complete pages and belong to no directory, so a reader that
         // only walks the pages would find nothing wrong.
         std::ofstream(b + ".tif", std::ios::binary | std::ios::app) << std::string(4000, '\0');
       },
       7,
       {},
       {"B.tif is not whole: after its 2 pages it holds 4000 bytes of a page never finished."}},
      {"two pages in a page's file",
       pages,
       nothing,
       [](const std::string& b) {
         // Without the multi-page setting each file must hold exactly one page, so a second one is
         // a fault even though the TIFF itself is whole.
         dde_test::WriteTiff(b + ".001.tif", {kLetter200, kLetter200});
       },
       7,
       {},
       {"B.001.tif holds 2 pages instead of one."}},
      {"a link at a page's name",
       jpeg,
       nothing,
       [](const std::string& b) {
         // The target is a whole JPEG written during the run, so the refusal can only be due to
         // the link.
         dde_test::WriteJpeg(b + "-target.jpg", kLetter200);
         std::filesystem::create_symlink(b + "-target.jpg", b + ".001.jpg");
       },
       7,
       {},
       {"B.001.jpg was not written (what stands at its name is not a regular file)."}},
      {"a PDF file that cannot be opened",
       jpeg,
       nothing,
       [](const std::string& b) { velquin_test::WriteFile(b + "-in.err", "\nError, PDF File can not be opened.\n"); },
       6,
       {},
       {"the export wrote the error file B-in.err:\n\nError, PDF File can not be opened.\n"}},
  };
  int n = 0;
  for (const OutputCase& c : cases) {
    SCOPED_TRACE(c.what);
    velquin_test::ScratchDir dir;
    // A new folder and a new name for each case, so no file of one case can be taken for
    // another's.
    const std::string base = dir.File("x" + std::to_string(++n));
    // The earlier run's files must be in place before the tool starts, since it has to tell them
    // from what the command writes.
    c.before(base);
    server.onExecute = [&](const dde_test::Event&) { c.during(base); };
    // The input file is never created; only its name matters here, as in the last case, where the
    // error file is named after the input and not after the output base.
    const dde_test::ToolResult result = RunTool({base + "-in.pdf," + base + "," + c.fields});
    EXPECT_EQ(result.exitCode, c.exitCode) << result.err;
    std::string listed = "answer: 0 (not processed)\n";
    for (const std::string& line : c.listed) listed += WithBase(line, base) + "\n";
    EXPECT_EQ(result.out, listed);
    for (const std::string& part : c.said)
      EXPECT_NE(result.err.find(WithBase(part, base)), std::string::npos) << WithBase(part, base) << "\n" << result.err;
    // A run that succeeded says nothing on standard error.
    if (c.exitCode == 0) {
      EXPECT_EQ(result.err, "");
    }
  }
  // Each case must have reached the server exactly once, the failing ones included: their faults
  // are found after the answer.
  EXPECT_EQ(server.executeCount, static_cast<int>(std::size(cases)));
}

// These faults can be seen before the command is sent, so the tool ends with exit code 8 and
// leaves the server alone.
TEST_F(ServiceTest, AnOutputFolderThatCannotTakeTheFilesIsRefusedBeforeAnythingIsSent) {
  velquin_test::ScratchDir dir;
  velquin_test::WriteFile(dir.File("file"), "not a folder");
  std::filesystem::create_directory(dir.File("errors"));
  // A folder stands where the error file x.err would go. The output folder itself is fine, and not
  // even root can write a file at that name.
  std::filesystem::create_directory(dir.File("errors/x.err"));
  std::filesystem::create_directory(dir.File("closed"));
  // The owner may list and enter the folder but not create anything in it.
  std::filesystem::permissions(dir.File("closed"),
                               std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
  struct {
    std::string base;
    std::string said;
    bool skipAsRoot;  // root writes into any folder
  } cases[] = {
      {"/no/such/dir/o", "The output folder /no/such/dir does not exist", false},
      {dir.File("missing/o"), "The output folder " + dir.File("missing") + " does not exist", false},
      {dir.File("file/o"), "The output folder " + dir.File("file") + " is not a folder", false},
      {dir.File("errors/x"), "The error file " + dir.File("errors/x.err") + " cannot be written", false},
      {dir.File("closed/o"), "The output folder " + dir.File("closed") + " cannot be written", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.base);
    if (c.skipAsRoot && ::geteuid() == 0) continue;
    const dde_test::ToolResult result = RunTool({"/in/a.pdf," + c.base + ",72,JPEG,0,1,24,0,"});
    EXPECT_EQ(result.exitCode, 8);
    EXPECT_NE(result.err.find(c.said), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("Nothing was sent."), std::string::npos) << result.err;
    EXPECT_EQ(result.out, "");
  }
  // Not even a connect may have reached the server.
  EXPECT_TRUE(server.events.empty());
  std::filesystem::permissions(dir.File("closed"), std::filesystem::perms::owner_all);
}

}  // namespace
