// Helpers of the automation tests: a private runtime directory per test, an
// event loop that runs while the test waits, the real velquin-dde program,
// a recording server and a raw socket client.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/win32/dde.h"
#include "platform/win32/dde_wire.h"
#include "tests/support/event_loop.h"
#include "tests/support/scoped_env.h"

namespace dde_test {

using Milliseconds = std::chrono::milliseconds;

// velquin-dde's exit status when the server answered but no output file of
// the command was written: the test servers of this room write none unless
// a test has them do it.
constexpr int kAnsweredNothingWritten = 7;

// A fresh directory under /tmp (short, so socket paths fit) that is the
// test's XDG_RUNTIME_DIR until the object goes; then it is removed.
class RuntimeDirectory {
 public:
  RuntimeDirectory();
  ~RuntimeDirectory();
  RuntimeDirectory(const RuntimeDirectory&) = delete;
  RuntimeDirectory& operator=(const RuntimeDirectory&) = delete;
  const std::string& path() const { return path_; }
  // <path>/velquin-<uid>
  std::string PrivatePath() const;

 private:
  std::string path_;
  velquin_test::ScopedEnv xdg_;
};

using velquin_test::PumpUntil;

// Runs body on another thread while the event loop runs here, and waits
// for it to end.
void RunOnClientThread(const std::function<void()>& body);

using ToolResult = velquin_test::ProgramResult;

// Runs bin/velquin-dde with the arguments while the event loop runs.
ToolResult RunTool(const std::vector<std::string>& arguments, Milliseconds timeout = Milliseconds(30000));

// What the server's callback saw.
struct Event {
  UINT type = 0;
  UINT format = 0;
  HCONV conv = nullptr;
  std::string hsz1;
  std::string hsz2;
  std::vector<uint8_t> data;  // XTYP_EXECUTE: the bytes of the data handle
  bool onMainThread = false;
};

// A server in this process, on the main thread; one at a time.
class TestServer {
 public:
  // behaviour, set before use:
  bool acceptConnect = true;
  DWORD answer = DDE_FNOTPROCESSED;
  bool record = true;  // false: count only, so that long runs hold no memory
  std::function<void(const Event&)> onExecute;
  std::function<void()> onDisconnect;

  TestServer();
  ~TestServer();
  TestServer(const TestServer&) = delete;
  TestServer& operator=(const TestServer&) = delete;

  // Registers the service; false (with the detail in error) when refused.
  bool Register(const std::string& service, std::string* error = nullptr);
  bool Unregister(const std::string& service);
  DWORD instance() const { return instance_; }

  std::vector<Event> events;
  int executeCount = 0;
  int disconnectCount = 0;
  int maxDepth = 0;  // the most callbacks running at once

  std::vector<Event> EventsOf(UINT type) const;

 private:
  static HDDEDATA CALLBACK Callback(UINT type, UINT format, HCONV conv, HSZ hsz1, HSZ hsz2, HDDEDATA data, ULONG_PTR,
                                    ULONG_PTR);
  DWORD instance_ = 0;
  int depth_ = 0;
  std::thread::id mainThread_;
};

// A test with the service VEZADUVAVOZI up in this process.
class ServiceTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(server.Register("VEZADUVAVOZI", &error)) << error; }

  RuntimeDirectory runtime;  // first: it outlives the server
  TestServer server;
  std::string error;
};

// The real client calls, for use on one client thread: the instance
// belongs to the thread that makes the object.
class Client {
 public:
  Client();
  ~Client();
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;
  DWORD instance() const { return instance_; }

  HCONV Connect(const std::string& service = "VEZADUVAVOZI", const std::string& topic = "System");
  // DdeClientTransaction of the command and its zero.
  HDDEDATA Execute(HCONV conv, const std::string& command, DWORD timeoutMs, DWORD* word);
  UINT LastError() { return DdeGetLastError(instance_); }
  win32::DdeFailure Failure() const { return win32::DdeLastErrorDetail(instance_).failure; }

 private:
  DWORD instance_ = 0;
};

// A client of our own on a raw socket, for frames the real client never
// sends. Waits pump the event loop, so the server in this process runs.
class RawClient {
 public:
  // Connects to the service's socket; fd() is -1 when that failed.
  explicit RawClient(const std::string& service = "VEZADUVAVOZI");
  ~RawClient();
  RawClient(const RawClient&) = delete;
  RawClient& operator=(const RawClient&) = delete;
  int fd() const { return fd_; }

  bool Send(const std::vector<uint8_t>& bytes);
  // A frame from the server, or false when it closed or time ran out; closed
  // tells which.
  bool Receive(win32::Frame* frame, bool* closed, Milliseconds timeout = Milliseconds(5000));
  // Sends a Connect frame and waits for the server's acceptance.
  bool Connect(const std::string& topic = "System");
  // Sends a command and its zero and waits for the answer word.
  bool Execute(const std::string& command, uint32_t* word);
  // True when the server closes the connection within the time.
  bool ClosedByServer(Milliseconds timeout = Milliseconds(5000));

 private:
  int fd_ = -1;
};

// The frame of a header and payload exactly as given, right or wrong.
std::vector<uint8_t> RawFrame(uint32_t length, uint8_t kind, const std::vector<uint8_t>& payload);

int OpenDescriptorCount();
// Bytes the allocator holds for the program now.
size_t AllocatedBytes();

// A forked child runs body (plain system calls only) and exits with its
// result; the event loop runs while it does. The child's exit status, or -1.
int RunInChild(const std::function<int()>& body, Milliseconds timeout = Milliseconds(10000));

}  // namespace dde_test
