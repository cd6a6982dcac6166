// The client calls against a server in this process, from a client thread.
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <grp.h>

#include <csignal>
#include <cstring>
#include <string>
#include <vector>

#include "dde_support.h"
#include "platform/win32/dde_socket.h"

namespace {

using dde_test::Client;
using dde_test::Milliseconds;
using dde_test::RunOnClientThread;
using dde_test::ServiceTest;
using win32::DdeFailure;

// Checks that the word the server's callback answers reaches the client unchanged, and that the
// client derives both its result and its last error from it. DDE_FACK with extra low bits still
// counts as acknowledged, and the extra bits arrive in the word.
TEST_F(ServiceTest, AnswerWordComesBack) {
  const struct {
    DWORD answer;
    bool acknowledged;
    UINT error;
  } cases[] = {
      {DDE_FNOTPROCESSED, false, DMLERR_NOTPROCESSED},
      {DDE_FACK, true, DMLERR_NO_ERROR},
      {DDE_FACK | 0x00FF, true, DMLERR_NO_ERROR},  // the application's own bits travel too
      {DDE_FBUSY, false, DMLERR_BUSY},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.answer);
    server.answer = c.answer;
    // The three results start with values that no case expects, so a call that leaves one of them
    // unwritten fails the checks below.
    bool acknowledged = !c.acknowledged;
    UINT error = 0xFFFF;
    DWORD word = 0xDEAD;
    RunOnClientThread([&] {
      Client client;
      HCONV conv = client.Connect();
      ASSERT_NE(conv, nullptr);
      acknowledged = client.Execute(conv, "a,b,", 5000, &word) != nullptr;
      error = client.LastError();
      EXPECT_TRUE(DdeDisconnect(conv));
      // A conversation can be ended once; the second call finds the handle no longer valid and
      // answers false.
      EXPECT_FALSE(DdeDisconnect(conv));
    });
    EXPECT_EQ(acknowledged, c.acknowledged);
    EXPECT_EQ(error, c.error);
    EXPECT_EQ(word, c.answer);
  }
}

// The callback sleeps 600 ms and the client waits 150 ms, so the transaction times out while the
// server is still working. The client must then refuse to use that conversation again, while a new
// one works normally.
TEST_F(ServiceTest, TimedOutConversationIsEnded) {
  server.onExecute = [](const dde_test::Event&) { std::this_thread::sleep_for(Milliseconds(600)); };
  RunOnClientThread([&] {
    Client client;
    HCONV conv = client.Connect();
    ASSERT_NE(conv, nullptr);
    DWORD word = 7;
    EXPECT_EQ(client.Execute(conv, "slow,", 150, &word), nullptr);
    EXPECT_EQ(client.LastError(), DMLERR_EXECACKTIMEOUT);
    EXPECT_EQ(client.Failure(), DdeFailure::TimedOut);
    EXPECT_EQ(word, 0u);
    // Its answer would come out of turn: the conversation is over.
    EXPECT_EQ(client.Execute(conv, "again,", 2000, &word), nullptr);
    EXPECT_EQ(client.LastError(), DMLERR_NO_CONV_ESTABLISHED);
    // The timed-out conversation carries no more commands, but its handle still has to be
    // released, and that succeeds.
    EXPECT_TRUE(DdeDisconnect(conv));
  });
  server.onExecute = nullptr;
  RunOnClientThread([&] {
    Client client;
    DWORD word = 1;
    client.Execute(client.Connect(), "fresh,", 5000, &word);
    EXPECT_EQ(client.LastError(), DMLERR_NOTPROCESSED);
  });
  // Two commands reached the callback, "slow," and "fresh,"; "again," was refused in the client
  // and never sent.
  EXPECT_EQ(server.executeCount, 2);
}

// Each case breaks one rule for an execute transaction: its data, item, format, type or timeout.
// The client must refuse it with an invalid-parameter error, and the conversation must survive all
// the refusals.
TEST_F(ServiceTest, BadTransactionsAreRefusedBeforeSending) {
  const std::vector<uint8_t> noZero = {'a', 'b'};
  const std::vector<uint8_t> zeroInside = {'a', 0, 'b', 0};
  const std::vector<uint8_t> tooLong(win32::kMaxExecuteBytes + 1, 0);
  const std::vector<uint8_t> good = {'o', 'k', 0};
  // An execute takes no item, so a made-up non-null handle is enough to have the call refused.
  HSZ item = reinterpret_cast<HSZ>(1);
  const struct {
    const char* what;
    const std::vector<uint8_t>* data;
    HSZ item;
    UINT format;
    UINT type;
    DWORD timeout;
  } cases[] = {
      {"no terminating zero", &noZero, nullptr, CF_TEXT, XTYP_EXECUTE, 1000},
      {"a zero inside", &zeroInside, nullptr, CF_TEXT, XTYP_EXECUTE, 1000},
      {"over the limit", &tooLong, nullptr, CF_TEXT, XTYP_EXECUTE, 1000},
      {"no data", nullptr, nullptr, CF_TEXT, XTYP_EXECUTE, 1000},
      {"an item", &good, item, CF_TEXT, XTYP_EXECUTE, 1000},
      {"another format", &good, nullptr, 2, XTYP_EXECUTE, 1000},
      {"another transaction", &good, nullptr, CF_TEXT, XTYP_CONNECT, 1000},
      {"asynchronous", &good, nullptr, CF_TEXT, XTYP_EXECUTE, TIMEOUT_ASYNC},
  };
  RunOnClientThread([&] {
    Client client;
    HCONV conv = client.Connect();
    ASSERT_NE(conv, nullptr);
    for (const auto& c : cases) {
      SCOPED_TRACE(c.what);
      DWORD word = 1;
      LPBYTE bytes = c.data ? const_cast<LPBYTE>(c.data->data()) : nullptr;
      // The case without data passes a null pointer with size 0.
      const DWORD size = c.data ? static_cast<DWORD>(c.data->size()) : 0;
      EXPECT_EQ(DdeClientTransaction(bytes, size, conv, c.item, c.format, c.type, c.timeout, &word), nullptr);
      EXPECT_EQ(client.LastError(), DMLERR_INVALIDPARAMETER);
    }
    DWORD word = 1;
    client.Execute(conv, "ok", 5000, &word);  // the conversation is still good
    EXPECT_EQ(client.LastError(), DMLERR_NOTPROCESSED);
  });
  // Only the closing "ok" reached the server's callback, which shows that none of the refused
  // transactions was sent.
  EXPECT_EQ(server.executeCount, 1);
}

// No server is registered in this test, so a well-formed name fails because nobody serves it,
// while the malformed names fail earlier as bad parameters. The two kinds of failure must stay
// distinguishable by their error codes.
TEST(DdeClient, ConnectRefusals) {
  dde_test::RuntimeDirectory runtime;
  RunOnClientThread([] {
    Client client;
    EXPECT_EQ(client.Connect("VEZADUVAVOZI"), nullptr);
    EXPECT_EQ(client.LastError(), DMLERR_NO_CONV_ESTABLISHED);
    EXPECT_EQ(client.Failure(), DdeFailure::NoService);

    for (const std::string& bad : std::vector<std::string>{"", "../x", "a/b", ".hidden", std::string(65, 'n')}) {
      SCOPED_TRACE(bad);
      EXPECT_EQ(client.Connect(bad), nullptr);
      EXPECT_EQ(client.LastError(), DMLERR_INVALIDPARAMETER);
    }
    HSZ service = DdeCreateStringHandle(client.instance(), "VEZADUVAVOZI", CP_WINANSI);
    // The service name is valid here; the null topic alone causes the refusal.
    EXPECT_EQ(DdeConnect(client.instance(), service, nullptr, nullptr), nullptr);  // no wild connections
    EXPECT_EQ(client.LastError(), DMLERR_INVALIDPARAMETER);
  });
}

// A child process gives up root and listens at the very path the client will try. The client must
// refuse that listener although the connection itself would be possible, and the command line tool
// must name the reason.
TEST(DdeClient, ServerOfAnotherUserIsNotTrusted) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to run a server as another user; skipped";
  dde_test::RuntimeDirectory runtime;
  const std::string socketPath = win32::ServiceSocketPath("VEZADUVAVOZI").path;
  const std::string folder = runtime.PrivatePath() + "/dde";
  // Mode 0711 lets the other user pass through these two folders; the dde folder gets 0777 because
  // binding creates the socket file in it.
  ASSERT_EQ(::chmod(runtime.path().c_str(), 0711), 0);
  ASSERT_EQ(::chmod(runtime.PrivatePath().c_str(), 0711), 0);
  ASSERT_EQ(::chmod(folder.c_str(), 0777), 0);
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t child = ::fork();
  if (child == 0) {
    // Another user's listener where ours would be.
    if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The address was zeroed and one byte is kept back, so the path always ends with a zero.
    std::strncpy(address.sun_path, socketPath.c_str(), sizeof address.sun_path - 1);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 4) != 0) ::_exit(2);
    char byte = 1;
    // Written only after listen succeeded, so once the parent has read this byte the listener is
    // ready for connections.
    if (::write(ready[1], &byte, 1) != 1) ::_exit(3);
    ::pause();
    ::_exit(0);
  }
  ASSERT_GT(child, 0);
  char byte = 0;
  const bool listening = ::read(ready[0], &byte, 1) == 1;
  ::close(ready[0]);
  ::close(ready[1]);
  // The folders are private again before the client runs, so what is left to object to is the
  // process behind the socket.
  ASSERT_EQ(::chmod(folder.c_str(), 0700), 0);
  ASSERT_EQ(::chmod(runtime.PrivatePath().c_str(), 0700), 0);
  if (listening) {
    RunOnClientThread([] {
      Client client;
      EXPECT_EQ(client.Connect(), nullptr);
      EXPECT_EQ(client.LastError(), DMLERR_NO_CONV_ESTABLISHED);
      EXPECT_EQ(client.Failure(), DdeFailure::Refused);
    });
    const dde_test::ToolResult probe = dde_test::RunTool({"--probe"});
    EXPECT_EQ(probe.exitCode, 4);
    EXPECT_NE(probe.err.find("another user's process"), std::string::npos) << probe.err;
  }
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
  EXPECT_TRUE(listening) << "the other user's listener did not start";
}

TEST(DdeClient, InstancesAndStringHandles) {
  // The instance variable must be 0 on entry; the 5 makes the first call fail although its other
  // arguments are good.
  DWORD instance = 5;
  EXPECT_EQ(DdeInitialize(&instance, nullptr, APPCMD_CLIENTONLY, 0), DMLERR_INVALIDPARAMETER);  // not 0
  instance = 0;
  EXPECT_EQ(DdeInitialize(&instance, nullptr, APPCLASS_STANDARD, 0),
            DMLERR_INVALIDPARAMETER);  // a server needs a callback
  EXPECT_EQ(DdeInitialize(&instance, nullptr, 0x4000, 0), DMLERR_INVALIDPARAMETER);
  ASSERT_EQ(DdeInitialize(&instance, nullptr, APPCMD_CLIENTONLY, 0), DMLERR_NO_ERROR);

  // 256 characters is one more than a string handle may hold.
  EXPECT_EQ(DdeCreateStringHandle(instance, std::string(256, 's').c_str(), CP_WINANSI), nullptr);
  EXPECT_EQ(DdeCreateStringHandle(instance, "text", 1200), nullptr);  // no Unicode handles
  HSZ hsz = DdeCreateStringHandle(instance, "VEZADUVAVOZI", CP_WINANSI);
  ASSERT_NE(hsz, nullptr);
  // Without a buffer the call answers the text's length, 12, not counting the terminating zero.
  EXPECT_EQ(DdeQueryString(instance, hsz, nullptr, 0, CP_WINANSI), 12u);
  char small[5];
  // Five bytes hold four characters and the terminating zero, so the text is cut to "VEZA" and the
  // answer is 4.
  EXPECT_EQ(DdeQueryString(instance, hsz, small, sizeof small, CP_WINANSI), 4u);
  EXPECT_STREQ(small, "VEZA");
  EXPECT_TRUE(DdeFreeStringHandle(instance, hsz));
  // The handle was created once, so one free releases it; a second free fails, and a query on it
  // answers 0.
  EXPECT_FALSE(DdeFreeStringHandle(instance, hsz));
  EXPECT_EQ(DdeQueryString(instance, hsz, nullptr, 0, CP_WINANSI), 0u);

  // An instance belongs to its thread.
  bool seenElsewhere = true;
  // The same instance number is used from a second thread, where the call must fail.
  std::thread other([&] { seenElsewhere = DdeCreateStringHandle(instance, "x", CP_WINANSI) != nullptr; });
  other.join();
  EXPECT_FALSE(seenElsewhere);
  EXPECT_TRUE(DdeUninitialize(instance));
  EXPECT_FALSE(DdeUninitialize(instance));
  // After DdeUninitialize the number names no instance, so even asking for its last error reports
  // an invalid parameter.
  EXPECT_EQ(DdeGetLastError(instance), DMLERR_INVALIDPARAMETER);
}

}  // namespace
