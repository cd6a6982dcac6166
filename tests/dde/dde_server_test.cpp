// The server side of the transport on real sockets: who may connect, what
// frames it refuses, how it queues clients, what it leaves behind, and how it
// treats a socket that is already there.
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QCoreApplication>
#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "dde_support.h"
#include "platform/win32/dde_socket.h"

namespace {

using dde_test::Milliseconds;
using dde_test::PumpUntil;
using dde_test::RawClient;
using dde_test::RawFrame;
using dde_test::RunTool;
using dde_test::ServiceTest;

constexpr uid_t kNobody = 65534;
constexpr uint8_t kConnect = static_cast<uint8_t>(win32::FrameKind::Connect);
constexpr uint8_t kExecute = static_cast<uint8_t>(win32::FrameKind::Execute);

std::string SocketPath(const std::string& service = "VEZADUVAVOZI") { return win32::ServiceSocketPath(service).path; }

// The structure starts zeroed and at most its size less one is copied, so the path ends with a
// zero; a longer path would be cut short.
sockaddr_un AddressOf(const std::string& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
  return address;
}

// The inode number of what is at the path, or 0 when nothing is there. lstat looks at the entry
// itself and does not follow a symbolic link. Tests compare two answers to see whether a socket
// file was replaced.
ino_t InodeOf(const std::string& path) {
  struct stat status;
  return ::lstat(path.c_str(), &status) == 0 ? status.st_ino : 0;
}

// The order matters: groups and group id have to be changed while the process is still root,
// because after setuid it no longer may.
bool BecomeNobody() { return ::setgroups(0, nullptr) == 0 && ::setgid(kNobody) == 0 && ::setuid(kNobody) == 0; }

// Runs a client under another user id and expects the server to drop it without an answer and
// without asking the callback. A client of the server's own user must still be served afterwards.
TEST_F(ServiceTest, RefusesAnotherUsersConnection) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to run a client as another user; skipped";
  const std::string socketPath = SocketPath();
  // Open the way to the socket for the other user, so that only the peer
  // check stands between it and the server.
  const std::vector<std::string> folders = {runtime.path(), runtime.PrivatePath(), runtime.PrivatePath() + "/dde"};
  for (const std::string& folder : folders) ASSERT_EQ(::chmod(folder.c_str(), 0711), 0);
  ASSERT_EQ(::chmod(socketPath.c_str(), 0777), 0);

  const int outcome = dde_test::RunInChild([&] {
    if (!BecomeNobody()) return 10;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address = AddressOf(socketPath);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return 11;
    const std::vector<uint8_t> connect = RawFrame(6, kConnect, {'S', 'y', 's', 't', 'e', 'm'});
    // A failed send counts as success here: the server may have closed the connection already.
    // MSG_NOSIGNAL makes that an error return instead of a SIGPIPE that would end the child.
    if (::send(fd, connect.data(), connect.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(connect.size())) return 0;
    pollfd entry{fd, POLLIN, 0};
    if (::poll(&entry, 1, 5000) != 1) return 12;  // not closed in time
    char byte;
    // An end of stream or a reset is the expected outcome; a received byte means that the server
    // answered.
    return ::recv(fd, &byte, 1, 0) <= 0 ? 0 : 13;  // 0: closed without an answer
  });
  EXPECT_EQ(outcome, 0) << "10 setuid failed, 11 connect failed, 12 left open, 13 answered";
  EXPECT_TRUE(server.EventsOf(XTYP_CONNECT).empty());

  for (const std::string& folder : folders) ASSERT_EQ(::chmod(folder.c_str(), 0700), 0);
  EXPECT_EQ(RunTool({"--probe"}).exitCode, 0);
}

// Sends one broken frame on each of twelve connections while a good conversation stays open beside
// them. The server must close the broken connection, run no command from it, and go on serving the
// good one.
TEST_F(ServiceTest, MalformedFramesDropOnlyTheirConnection) {
  // RawFrame's first argument is the length that the header claims, and it need not match the
  // bytes that follow. The two oversized executes send no payload, so the server has to refuse
  // them on the header alone.
  const struct {
    const char* what;
    bool connectFirst;
    std::vector<uint8_t> bytes;
    bool thenShutWrite;
  } cases[] = {
      {"an execute over the limit", true, RawFrame(win32::kMaxExecuteBytes + 1, kExecute, {}), false},
      {"a length of 4 GiB", true, RawFrame(0xFFFFFFFF, kExecute, {}), false},
      {"a topic over 255", false, RawFrame(256, kConnect, std::vector<uint8_t>(256, 't')), false},
      {"a topic with a zero", false, RawFrame(3, kConnect, {'a', 0, 'b'}), false},
      {"an unknown kind", true, RawFrame(1, 0x07, {0}), false},
      {"a server's frame", true, RawFrame(4, 0x82, {0, 0, 0, 0}), false},
      {"an execute before the connect", false, RawFrame(2, kExecute, {'x', 0}), false},
      {"an execute without its zero", true, RawFrame(3, kExecute, {'a', 'b', 'c'}), false},
      {"an execute with a zero inside", true, RawFrame(4, kExecute, {'a', 0, 'b', 0}), false},
      {"an empty execute", true, RawFrame(0, kExecute, {}), false},
      {"a second connect", true, RawFrame(0, kConnect, {}), false},
      {"an end inside a frame", true, RawFrame(10, kExecute, {'a', 'b'}), true},
  };
  RawClient good;
  ASSERT_TRUE(good.Connect());
  int confirmedBad = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    RawClient bad;
    ASSERT_GE(bad.fd(), 0);
    if (c.connectFirst) {
      ASSERT_TRUE(bad.Connect());
      // Counts the conversations that were really made, since only their ends are reported to the
      // callback.
      ++confirmedBad;
    }
    const int executes = server.executeCount;
    ASSERT_TRUE(bad.Send(c.bytes));
    // The frame claims 10 bytes and carries 2. Without the end of the stream the server could only
    // wait for the rest; shutting the write side shows it that the rest will not come.
    if (c.thenShutWrite) ::shutdown(bad.fd(), SHUT_WR);
    EXPECT_TRUE(bad.ClosedByServer());
    EXPECT_EQ(server.executeCount, executes);
    // Starts as 1 so that an answer word of 0 is seen to have been written.
    uint32_t word = 1;
    EXPECT_TRUE(good.Execute("still served,", &word));
    EXPECT_EQ(word, DDE_FNOTPROCESSED);
  }
  // Nine of the twelve cases connect first, so nine ends are reported; the other three never had a
  // conversation, and the good client's is still open.
  EXPECT_EQ(server.disconnectCount, confirmedBad);
  // New connections are served as before.
  EXPECT_EQ(RunTool({"after,"}).exitCode, dde_test::kAnsweredNothingWritten);
}

// Runs the same connect, execute and disconnect cycle many times and compares open descriptors and
// allocated bytes before and after, to find anything that is kept for each command.
TEST_F(ServiceTest, TwoHundredCommandsLeaveNoGrowth) {
  // Recording each event would itself make the memory grow and spoil the measurement.
  server.record = false;
  auto commands = [&](int count) {
    const int before = server.disconnectCount;
    dde_test::RunOnClientThread([count] {
      dde_test::Client client;
      for (int i = 0; i < count; ++i) {
        HCONV conv = client.Connect();
        DWORD word = 1;
        client.Execute(conv, "/in/a.pdf,/out/a,200,JPEG,0,1,24,0,", 5000, &word);
        DdeDisconnect(conv);
      }
    });
    // The client returns before the server has handled every disconnect. Waiting for all the
    // reports keeps half-closed connections out of the counts taken next.
    EXPECT_TRUE(PumpUntil([&] { return server.disconnectCount == before + count; }));
  };
  commands(20);  // the first calls make what lives for the process
  const int descriptors = dde_test::OpenDescriptorCount();
  const size_t bytes = dde_test::AllocatedBytes();
  const int executes = server.executeCount;
  commands(200);
  EXPECT_EQ(server.executeCount, executes + 200);
  EXPECT_EQ(dde_test::OpenDescriptorCount(), descriptors);
  // Both sizes are made signed first, because the process may hold less memory than before and an
  // unsigned difference would wrap to a huge number.
  const auto grown = static_cast<long long>(dde_test::AllocatedBytes()) - static_cast<long long>(bytes);
  RecordProperty("grownBytes", std::to_string(grown));
  // 64 KiB over 200 commands is about 327 bytes each, so a larger amount kept for every command
  // would fail, while small variations pass.
  EXPECT_LT(grown, 64 * 1024) << "bytes held after 200 commands";
}

// The second client connects first but sends only once the first client's command is running. That
// command's callback pumps events for 500 ms, which gives the server every chance to read the
// second command too early or in pieces. The command must arrive whole, and only after the first
// callback has ended.
TEST_F(ServiceTest, FramesOfAWaitingClientStayIntact) {
  // A large command, to show that a frame waiting in its socket during
  // another client's callback arrives whole.
  const std::string second = "second," + std::string(60000, 'x') + ",";
  std::atomic<bool> secondConnected{false};
  std::atomic<bool> firstStarted{false};
  std::atomic<bool> firstDone{false};
  std::atomic<bool> sentWhileBusy{false};
  // Needs no atomic, unlike the flags above: the server's callback writes it, and the test reads
  // it after both clients are joined.
  bool secondAfterFirst = false;
  server.onExecute = [&](const dde_test::Event& event) {
    if (event.data.size() == 7) {  // "first," and its zero
      firstStarted = true;
      // The callback pumps events, as an export's cancel poll does.
      const auto until = std::chrono::steady_clock::now() + Milliseconds(500);
      while (std::chrono::steady_clock::now() < until) QCoreApplication::processEvents();
      firstDone = true;
    } else {
      // True only when the first callback had already finished as the second command came in.
      secondAfterFirst = firstDone;
    }
  };
  UINT firstError = 0;
  UINT secondError = 0;
  std::thread secondClient([&] {
    dde_test::Client client;
    HCONV conv = client.Connect();
    secondConnected = true;
    while (!firstStarted) std::this_thread::sleep_for(Milliseconds(1));
    // Taken just before sending, to prove that the first callback was still running at that
    // moment; otherwise the test would show nothing about waiting.
    sentWhileBusy = !firstDone;
    DWORD word = 1;
    client.Execute(conv, second, 10000, &word);
    secondError = client.LastError();
  });
  std::thread firstClient([&] {
    while (!secondConnected) std::this_thread::sleep_for(Milliseconds(1));
    dde_test::Client client;
    HCONV conv = client.Connect();
    DWORD word = 1;
    client.Execute(conv, "first,", 10000, &word);
    firstError = client.LastError();
  });
  PumpUntil([&] { return server.executeCount == 2; }, Milliseconds(20000));
  firstClient.join();
  secondClient.join();

  EXPECT_EQ(firstError, DMLERR_NOTPROCESSED);
  EXPECT_EQ(secondError, DMLERR_NOTPROCESSED);
  EXPECT_TRUE(sentWhileBusy);
  EXPECT_TRUE(secondAfterFirst);
  // A depth of 1 means that the execute callback was never entered again from inside itself,
  // although it pumped events.
  EXPECT_EQ(server.maxDepth, 1);
  const auto executes = server.EventsOf(XTYP_EXECUTE);
  ASSERT_EQ(executes.size(), 2u);
  std::vector<uint8_t> expected(second.begin(), second.end());
  // The client sends the text with a terminating zero, so the recorded data is one byte longer
  // than the string.
  expected.push_back(0);
  EXPECT_TRUE(executes[1].data == expected) << "the waiting command arrived changed";
}

// Fills all 64 places of the server with idle connections and shows that each newcomer is still
// let in, at the cost of the connection that has been idle longest.
TEST_F(ServiceTest, IdleConnectionsNeverKeepAClientOut) {
  constexpr int kPlaces = 64;
  // Held open as a client may: some with their conversation made, some with
  // nothing sent, some with half a frame; the first one made is idle longest.
  std::vector<std::unique_ptr<RawClient>> idle;
  for (int i = 0; i < kPlaces; ++i) {
    idle.push_back(std::make_unique<RawClient>());
    ASSERT_GE(idle.back()->fd(), 0) << "client " << i;
    // The remainder of i by 3 chooses the state: 0 makes a conversation (0, 3, ... 63), 1 sends 2
    // bytes of a frame that claims 10, and 2 sends nothing.
    if (i % 3 == 0) {
      ASSERT_TRUE(idle.back()->Connect()) << "client " << i;
    } else if (i % 3 == 1) {
      ASSERT_TRUE(idle.back()->Send(RawFrame(10, kExecute, {'h', 'a'})));
    }
    PumpUntil([] { return false; }, Milliseconds(2));  // each accepted in its turn
  }
  // The probe takes the place of the connection idle longest, the first,
  // whose end is reported as the probe's is; a newcomer then takes the
  // place the probe left, and the next one that of the second.
  const auto probe = RunTool({"--probe", "--timeout", "5"});
  EXPECT_EQ(probe.exitCode, 0) << probe.err;
  EXPECT_TRUE(idle[0]->ClosedByServer());
  // Two ends are reported, that of idle[0], which had a conversation, and that of the probe.
  // Waiting for both makes sure that the probe's place is free before the next client comes.
  ASSERT_TRUE(PumpUntil([&] { return server.disconnectCount == 2; }));
  uint32_t word = 1;
  RawClient next;
  EXPECT_TRUE(next.Connect());
  EXPECT_TRUE(next.Execute("served at once,", &word));
  RawClient another;
  EXPECT_TRUE(another.Connect());
  // With next in the place the probe left, the server is full again, so another pushes out
  // idle[1], now the oldest.
  EXPECT_TRUE(idle[1]->ClosedByServer());
  // idle[3] also has a conversation but was not the oldest, so it keeps its place and is answered.
  EXPECT_TRUE(idle[3]->Execute("still served,", &word));
  EXPECT_TRUE(next.Execute("and again,", &word));
}

// The server has to close a connection to make room for the 65th client, and the callback that
// hears of this end withdraws the service. The newcomer must then be closed too, not accepted for
// a service that no longer exists.
TEST_F(ServiceTest, AServiceWithdrawnWhileMakingRoomTakesNoMore) {
  std::vector<std::unique_ptr<RawClient>> idle;
  for (int i = 0; i < 64; ++i) {
    idle.push_back(std::make_unique<RawClient>());
    ASSERT_TRUE(idle.back()->Connect()) << "client " << i;
  }
  // The end of the connection that makes room is reported, and the callback
  // withdraws the service then.
  server.onDisconnect = [&] { server.Unregister("VEZADUVAVOZI"); };
  RawClient newcomer;
  ASSERT_GE(newcomer.fd(), 0);
  EXPECT_TRUE(idle[0]->ClosedByServer());
  EXPECT_TRUE(newcomer.ClosedByServer());
  // Cleared so that connections ending later do not try to withdraw the name again.
  server.onDisconnect = {};
  EXPECT_EQ(RunTool({"--probe"}).exitCode, 3);  // nobody serves the name now
}

// Lowers the idle limit to 300 ms and checks what counts as idle. Silence and unfinished frames
// are cut off, and so is a made conversation that sends nothing, but regular complete commands
// keep a connection alive.
TEST_F(ServiceTest, ConnectionsIdleBeyondTheLimitAreClosed) {
  ASSERT_TRUE(win32::SetDdeIdleLimit(server.instance(), 300));
  const struct {
    const char* what;
    std::vector<uint8_t> sent;
  } cases[] = {
      {"nothing sent", {}},
      {"half a frame", RawFrame(10, kExecute, {'h', 'a'})},
      {"a frame's header only", RawFrame(10, kExecute, {})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    RawClient client;
    ASSERT_GE(client.fd(), 0);
    if (!c.sent.empty()) {
      ASSERT_TRUE(client.Send(c.sent));
    }
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(client.ClosedByServer());
    // The clock starts after the client has connected and sent, a little later than the server's
    // own, so slightly less than 300 ms is accepted.
    EXPECT_GE(std::chrono::steady_clock::now() - start, Milliseconds(250));
  }
  // A made conversation left idle is closed too, and reported as ended.
  RawClient quiet;
  ASSERT_TRUE(quiet.Connect());
  EXPECT_TRUE(quiet.ClosedByServer());
  // Only this connection had made a conversation; the three before it ended without a report.
  EXPECT_EQ(server.disconnectCount, 1);
  // A client that sends frame after frame within the limit stays served.
  RawClient busy;
  ASSERT_TRUE(busy.Connect());
  // Six pauses of 150 ms add up to 900 ms, three times the limit, though each pause stays at half
  // of it. The connection survives only if every command starts the idle time anew.
  for (int i = 0; i < 6; ++i) {
    PumpUntil([] { return false; }, Milliseconds(150));
    uint32_t word = 1;
    ASSERT_TRUE(busy.Execute("again,", &word)) << "command " << i;
  }
  EXPECT_EQ(RunTool({"--probe"}).exitCode, 0);
}

TEST_F(ServiceTest, ALongCallbackDoesNotCountAsIdle) {
  // The first client's callback outlasts the idle limit; a client that sent
  // its command meanwhile is served after it, not closed as idle.
  ASSERT_TRUE(win32::SetDdeIdleLimit(server.instance(), 200));
  // Connected before the first client, so it has been silent longest when the callback ends and
  // would be the one closed if the callback's time counted.
  RawClient waiting;
  ASSERT_TRUE(waiting.Connect());
  RawClient first;
  ASSERT_TRUE(first.Connect());
  bool sentDuringTheCallback = false;
  server.onExecute = [&](const dde_test::Event& event) {
    // The waiting client's command is 8 bytes with its zero and returns here; without this test
    // its callback would send and wait again.
    if (event.data.size() != 7) return;  // "first," and its zero
    const std::string command = "waited,";
    // Sent from inside the callback, so the frame is certain to lie in the socket while the server
    // is busy. The 8 bytes are the seven characters and the terminating zero.
    sentDuringTheCallback = waiting.Send(win32::EncodeFrame(win32::FrameKind::Execute, command.c_str(), 8));
    // 700 ms is well past the limit of 200 ms.
    const auto until = std::chrono::steady_clock::now() + Milliseconds(700);
    while (std::chrono::steady_clock::now() < until) QCoreApplication::processEvents();
  };
  uint32_t word = 1;
  ASSERT_TRUE(first.Execute("first,", &word));
  ASSERT_TRUE(sentDuringTheCallback);
  win32::Frame reply;
  bool closed = false;
  // Receives the reply directly, because the command was already sent from the callback.
  ASSERT_TRUE(waiting.Receive(&reply, &closed)) << "closed: " << closed;
  EXPECT_EQ(reply.kind, win32::FrameKind::ExecuteReply);
  EXPECT_EQ(server.executeCount, 2);
}

// A socket file left behind: by a server process that ended without
// withdrawing, or by one that never took the lock.
TEST(DdeServer, StaleSocketIsReplaced) {
  const struct {
    const char* what;
    bool lockedByTheDeadServer;
  } cases[] = {{"a dead server's", true}, {"an unlocked", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case gets its own directory, so a lock or socket left by one cannot affect the next.
    dde_test::RuntimeDirectory runtime;
    const std::string socketPath = SocketPath();
    const std::string lockPath = runtime.PrivatePath() + "/dde/.VEZADUVAVOZI.lock";
    const bool locked = c.lockedByTheDeadServer;
    // The child binds the socket and exits. The system then drops its lock and its listener, but
    // the socket file and the lock file stay behind, as after a crash.
    const int child = dde_test::RunInChild([&] {
      const int lock = ::open(lockPath.c_str(), O_RDWR | O_CREAT, 0600);
      if (locked && (lock < 0 || ::flock(lock, LOCK_EX | LOCK_NB) != 0)) return 1;
      const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
      sockaddr_un address = AddressOf(socketPath);
      if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 1) != 0) return 2;
      return 0;  // ends without removing its socket
    });
    ASSERT_EQ(child, 0);
    ASSERT_NE(InodeOf(socketPath), 0u);
    ASSERT_EQ(RunTool({"--probe"}).exitCode, 3);  // nobody listens there

    dde_test::TestServer server;
    std::string error;
    ASSERT_TRUE(server.Register("VEZADUVAVOZI", &error)) << error;
    EXPECT_EQ(RunTool({"--probe"}).exitCode, 0);
    // The only connect is that of the second probe; the first one came before this server existed.
    EXPECT_EQ(server.EventsOf(XTYP_CONNECT).size(), 1u);
  }
}

// A server instance must have a callback; this one answers nothing, as registering a name is all
// it is needed for.
HDDEDATA CALLBACK Silent(UINT, UINT, HCONV, HSZ, HSZ, HDDEDATA, ULONG_PTR, ULONG_PTR) { return nullptr; }

// Registers the name in a second instance; answers whether that worked.
bool RegisterElsewhere(const std::string& service, win32::DdeFailure* failure) {
  DWORD instance = 0;
  DdeInitialize(&instance, &Silent, APPCLASS_STANDARD, 0);
  HSZ name = DdeCreateStringHandle(instance, service.c_str(), CP_WINANSI);
  const bool registered = DdeNameService(instance, name, nullptr, DNS_REGISTER) != nullptr;
  *failure = win32::DdeLastErrorDetail(instance).failure;
  // The failure has to be read before this call, since afterwards the instance number is no longer
  // valid.
  DdeUninitialize(instance);
  return registered;
}

// A second registration of a name in use must fail and must leave the first server's socket file
// in place, which the unchanged inode shows. The lower-case spelling is refused as well, so names
// differing only in case count as the same name.
TEST_F(ServiceTest, LiveServerIsNotStolen) {
  const ino_t live = InodeOf(SocketPath());
  for (const std::string name : {"VEZADUVAVOZI", "vezaduvavozi"}) {
    SCOPED_TRACE(name);
    win32::DdeFailure failure = win32::DdeFailure::None;
    EXPECT_FALSE(RegisterElsewhere(name, &failure));
    EXPECT_EQ(failure, win32::DdeFailure::Unavailable);
    EXPECT_EQ(InodeOf(SocketPath()), live);
  }
  // The command must still reach the first server, not merely find a socket file at the path.
  EXPECT_EQ(RunTool({"still mine,"}).exitCode, dde_test::kAnsweredNothingWritten);
  ASSERT_EQ(server.EventsOf(XTYP_EXECUTE).size(), 1u);
}

// The listener here is a bare socket that never took the lock, so a free lock alone must not be
// read as a free name. Registration has to notice that something is listening and keep its hands
// off the file.
TEST(DdeServer, ForeignListenerIsNotStolen) {
  dde_test::RuntimeDirectory runtime;
  const std::string socketPath = SocketPath();
  const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address = AddressOf(socketPath);
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(::listen(listener, 4), 0);
  const ino_t foreign = InodeOf(socketPath);

  dde_test::TestServer server;
  std::string error;
  EXPECT_FALSE(server.Register("VEZADUVAVOZI", &error));
  EXPECT_NE(error.find("running server"), std::string::npos) << error;
  EXPECT_EQ(InodeOf(socketPath), foreign);

  ::close(listener);  // now it is stale
  // Closing the listener leaves its socket file on disk; with nobody listening behind it,
  // registration may now replace it.
  EXPECT_TRUE(server.Register("VEZADUVAVOZI", &error)) << error;
}

// An ordinary file sits where the socket belongs. Registration must fail with a message that says
// so, and the file must keep its content.
TEST(DdeServer, SomethingElseAtTheSocketPathIsLeftAlone) {
  dde_test::RuntimeDirectory runtime;
  const std::string socketPath = SocketPath();
  std::ofstream(socketPath) << "keep me";
  dde_test::TestServer server;
  std::string error;
  EXPECT_FALSE(server.Register("VEZADUVAVOZI", &error));
  EXPECT_NE(error.find("is not a socket"), std::string::npos) << error;
  std::ifstream kept(socketPath);
  std::string text;
  std::getline(kept, text);
  EXPECT_EQ(text, "keep me");
}

TEST(DdeServer, WithdrawingRemovesTheSocket) {
  dde_test::RuntimeDirectory runtime;
  const std::string socketPath = SocketPath();
  {
    // The inner scope ends the server's life before the last check, so that the removal by its
    // clean-up can be seen.
    dde_test::TestServer server;
    ASSERT_TRUE(server.Register("VEZADUVAVOZI"));
    ASSERT_NE(InodeOf(socketPath), 0u);
    ASSERT_TRUE(server.Unregister("VEZADUVAVOZI"));
    EXPECT_EQ(InodeOf(socketPath), 0u);
    // The name is no longer registered, so withdrawing it a second time fails.
    EXPECT_FALSE(server.Unregister("VEZADUVAVOZI"));
    ASSERT_TRUE(server.Register("VEZADUVAVOZI"));  // the lock went with the withdrawal
  }
  EXPECT_EQ(InodeOf(socketPath), 0u);  // DdeUninitialize withdrew it too
}

TEST(DdeServer, RegisterRefusals) {
  dde_test::RuntimeDirectory runtime;
  DWORD client = 0;
  ASSERT_EQ(DdeInitialize(&client, nullptr, APPCMD_CLIENTONLY, 0), DMLERR_NO_ERROR);
  HSZ name = DdeCreateStringHandle(client, "VEZADUVAVOZI", CP_WINANSI);
  // A client-only instance may not register a name, even a valid one; the error is a usage error,
  // not a bad parameter.
  EXPECT_EQ(DdeNameService(client, name, nullptr, DNS_REGISTER), nullptr);
  EXPECT_EQ(DdeGetLastError(client), DMLERR_DLL_USAGE);
  DdeUninitialize(client);

  dde_test::TestServer server;
  std::string error;
  // Names that could leave the socket folder, hide the file, hold a space, be empty or run too
  // long, each refused as a bad parameter.
  const std::vector<std::string> names = {"", ".hidden", "../up", "a/b", "sp ace", std::string(65, 'n')};
  for (const std::string& bad : names) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(server.Register(bad, &error));
    EXPECT_EQ(DdeGetLastError(server.instance()), DMLERR_INVALIDPARAMETER);
  }
  // "../up" taken as a path from the dde folder would have landed here, one level higher; nothing
  // may have been created.
  EXPECT_FALSE(std::filesystem::exists(runtime.PrivatePath() + "/up"));
}

}  // namespace
