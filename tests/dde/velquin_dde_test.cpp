// The real velquin-dde program against a server in this process.
#include <sys/stat.h>

#include <QProcess>
#include <memory>
#include <string>
#include <vector>

#include "dde_support.h"
#include "platform/win32/dde_socket.h"

namespace {

using dde_test::Milliseconds;
using dde_test::PumpUntil;
using dde_test::RunTool;
using dde_test::ServiceTest;

std::vector<uint8_t> WithZero(const std::string& text) {
  std::vector<uint8_t> bytes(text.begin(), text.end());
  bytes.push_back(0);
  return bytes;
}

TEST_F(ServiceTest, ProbeIsAcceptedOnAnyTopic) {
  const std::vector<std::string> topics = {"System", "", "anything at all", "a,b;c \"d\"", std::string(255, 't')};
  for (const std::string& topic : topics) {
    SCOPED_TRACE(topic);
    const dde_test::ToolResult result = RunTool({"--probe", "--topic", topic});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out, "The service VEZADUVAVOZI answers.\n");
  }
  const auto connects = server.EventsOf(XTYP_CONNECT);
  ASSERT_EQ(connects.size(), topics.size());
  for (size_t i = 0; i < topics.size(); ++i) {
    EXPECT_EQ(connects[i].hsz1, topics[i]);
    EXPECT_EQ(connects[i].hsz2, "VEZADUVAVOZI");
    EXPECT_TRUE(connects[i].onMainThread);
  }
  EXPECT_EQ(server.EventsOf(XTYP_CONNECT_CONFIRM).size(), topics.size());
  EXPECT_TRUE(PumpUntil([&] { return server.disconnectCount == static_cast<int>(topics.size()); }));
  EXPECT_EQ(server.executeCount, 0);
}

TEST_F(ServiceTest, ExecuteDeliversTheExactCommandOnTheUiThread) {
  const std::vector<std::string> commands = {
      "/in/report.pdf,/out/report,200,JPEG,0,1,24,0,",
      " /in/a b.pdf , \"quoted\" ,\xC3\xA9,,;|&$(x)",
      "",
      "-starts with a dash,",
  };
  for (const std::string& command : commands) {
    SCOPED_TRACE(command);
    const dde_test::ToolResult result = RunTool({"--", command});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out, "answer: 0 (not processed)\n");
  }
  const auto executes = server.EventsOf(XTYP_EXECUTE);
  ASSERT_EQ(executes.size(), commands.size());
  for (size_t i = 0; i < commands.size(); ++i) {
    EXPECT_EQ(executes[i].data, WithZero(commands[i]));
    EXPECT_EQ(executes[i].format, CF_TEXT);
    EXPECT_EQ(executes[i].hsz1, "System");
    EXPECT_TRUE(executes[i].onMainThread);
  }
}

TEST_F(ServiceTest, AnswerWordIsPrinted) {
  const struct {
    DWORD answer;
    const char* printed;
  } cases[] = {
      {DDE_FNOTPROCESSED, "answer: 0 (not processed)\n"},
      {DDE_FACK, "answer: 32768 (acknowledged)\n"},
      {DDE_FBUSY, "answer: 16384 (busy)\n"},
  };
  for (const auto& c : cases) {
    server.answer = c.answer;
    const dde_test::ToolResult result = RunTool({"--topic", "Export", "/in/a.pdf,/out/a,300,TIFF Group 4,0,0,24,1,"});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out, c.printed);
  }
}

TEST(VelquinDde, ProbeOfAServiceThatIsNotUp) {
  dde_test::RuntimeDirectory runtime;
  const dde_test::ToolResult result = RunTool({"--probe"});
  EXPECT_EQ(result.exitCode, 3);
  EXPECT_NE(result.err.find("No server offers the service VEZADUVAVOZI"), std::string::npos) << result.err;
  EXPECT_EQ(RunTool({"--service", "OTHER", "a,b,"}).exitCode, 3);
}

TEST_F(ServiceTest, ProbeAfterWithdrawalFindsNoService) {
  ASSERT_EQ(RunTool({"--probe"}).exitCode, 0);
  ASSERT_TRUE(server.Unregister("VEZADUVAVOZI"));
  struct stat status;
  EXPECT_NE(::lstat((runtime.PrivatePath() + "/dde/VEZADUVAVOZI").c_str(), &status), 0);
  EXPECT_EQ(RunTool({"--probe"}).exitCode, 3);
}

TEST_F(ServiceTest, ServiceNamesMatchWithoutCase) {
  EXPECT_EQ(RunTool({"--probe", "--service", "vezaduvavozi"}).exitCode, 0);
  EXPECT_EQ(RunTool({"--service=VezaduVavozi", "x,"}).exitCode, 0);
}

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
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_FALSE(result.err.empty());
    EXPECT_TRUE(result.out.empty());
  }
  const dde_test::ToolResult help = RunTool({"--help"});
  EXPECT_EQ(help.exitCode, 0);
  EXPECT_NE(help.out.find("Exit status"), std::string::npos);
}

TEST_F(ServiceTest, TimeOutWhileTheCommandRuns) {
  server.onExecute = [](const dde_test::Event&) { std::this_thread::sleep_for(Milliseconds(1500)); };
  const dde_test::ToolResult result = RunTool({"--timeout", "0.3", "slow,"});
  EXPECT_EQ(result.exitCode, 5);
  EXPECT_NE(result.err.find("did not answer within 0.3 s"), std::string::npos) << result.err;
  // The answer finds the client gone; the server goes on.
  EXPECT_TRUE(PumpUntil([&] { return server.disconnectCount == 1; }));
  server.onExecute = nullptr;
  EXPECT_EQ(RunTool({"fast,"}).exitCode, 0);
}

TEST_F(ServiceTest, TimeOutWhileTheServerIsBusy) {
  // The callback runs the event loop itself, as an export's cancel poll
  // does; the second client is still not served until it returns.
  dde_test::ToolResult probe;
  server.onExecute = [&](const dde_test::Event&) { probe = RunTool({"--probe", "--timeout", "0.5"}); };
  EXPECT_EQ(RunTool({"busy,"}).exitCode, 0);
  EXPECT_EQ(probe.exitCode, 5) << probe.err;
  EXPECT_EQ(server.maxDepth, 1);
}

TEST_F(ServiceTest, SecondClientWaitsForTheFirst) {
  std::unique_ptr<QProcess> second;
  bool firstDone = false;
  bool secondAfterFirst = false;
  server.onExecute = [&](const dde_test::Event& event) {
    if (event.data == WithZero("first,")) {
      second = std::make_unique<QProcess>();
      second->start(QStringLiteral(VELQUIN_BIN_DIR "/velquin-dde"), {QStringLiteral("second,")});
      second->waitForStarted();
      PumpUntil([] { return false; }, Milliseconds(700));  // the second client connects meanwhile
      firstDone = true;
    } else {
      secondAfterFirst = firstDone;
    }
  };
  EXPECT_EQ(RunTool({"first,"}).exitCode, 0);
  ASSERT_TRUE(second);
  ASSERT_TRUE(PumpUntil([&] { return second->state() == QProcess::NotRunning; }));
  EXPECT_EQ(second->exitCode(), 0) << second->readAllStandardError().toStdString();
  EXPECT_EQ(second->readAllStandardOutput().toStdString(), "answer: 0 (not processed)\n");
  const auto executes = server.EventsOf(XTYP_EXECUTE);
  ASSERT_EQ(executes.size(), 2u);
  EXPECT_EQ(executes[1].data, WithZero("second,"));
  EXPECT_TRUE(secondAfterFirst);
  EXPECT_EQ(server.maxDepth, 1);
}

}  // namespace
