/*
 * Lets a test play both sides of a DDE conversation inside one process. Server callbacks reach the
 * live TestServer through one file-wide pointer, which counts and records them and returns the
 * configured answer. Requests come from the real client calls, from raw frames on a socket, or
 * from the separate tool. Most waits here pump the event loop on the calling thread, because a
 * server living on that thread can answer only while the loop runs. The runtime directory has to
 * be in place before a service is registered or looked up.
 */
#include "dde_support.h"

#include <malloc.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QProcess>
#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "platform/win32/dde_socket.h"

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer's allocator replaces malloc's own accounting; its runtime
// answers this (GCC ships no header for it).
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace dde_test {

namespace {

// The callback is a static function with no object passed to it, so it finds its server here. A
// second TestServer would take over the pointer, which is why only one may live at a time.
TestServer* current = nullptr;

// A fresh folder under /tmp; empty when none could be made.
std::string MakeShortFolder() {
  // A writable array, because mkdtemp replaces the X characters in place.
  char pattern[] = "/tmp/vqdde-XXXXXX";
  return ::mkdtemp(pattern) ? pattern : "";
}

std::string Text(DWORD instance, HSZ hsz) {
  if (!hsz) return {};
  char buffer[256];
  DdeQueryString(instance, hsz, buffer, sizeof buffer, CP_WINANSI);
  return buffer;
}

}  // namespace

// The order of the members matters: path_ is declared first, so the folder exists by the time the
// variable is set to it.
RuntimeDirectory::RuntimeDirectory() : path_(MakeShortFolder()), xdg_("XDG_RUNTIME_DIR", path_) {}

RuntimeDirectory::~RuntimeDirectory() {
  // The overload with an error code reports a failed removal without throwing, which a destructor
  // must not do.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::string RuntimeDirectory::PrivatePath() const { return path_ + "/velquin-" + std::to_string(::geteuid()); }

void RunOnClientThread(const std::function<void()>& body) {
  // Written by the client thread and polled by this one, hence atomic.
  std::atomic<bool> finished{false};
  std::thread client([&] {
    body();
    finished = true;
  });
  // The join follows even when the time runs out: the thread refers to locals of this function,
  // and destroying a joinable std::thread ends the program.
  PumpUntil([&] { return finished.load(); }, Milliseconds(120000));
  client.join();
}

ToolResult RunTool(const std::vector<std::string>& arguments, Milliseconds timeout) {
  QProcess process;
  return velquin_test::RunWhilePumping(process, QStringLiteral(VELQUIN_BIN_DIR "/velquin-dde"),
                                       velquin_test::ArgumentList(arguments), timeout);
}

TestServer::TestServer() : mainThread_(std::this_thread::get_id()) {
  // Set before DdeInitialize, so a callback finds its server from the first moment one can arrive.
  current = this;
  DdeInitialize(&instance_, &TestServer::Callback, APPCLASS_STANDARD, 0);
}

TestServer::~TestServer() {
  // The pointer is cleared only afterwards, as a callback during the shutdown would still go
  // through it.
  DdeUninitialize(instance_);
  current = nullptr;
}

bool TestServer::Register(const std::string& service, std::string* error) {
  HSZ name = DdeCreateStringHandle(instance_, service.c_str(), CP_WINANSI);
  const bool registered = DdeNameService(instance_, name, nullptr, DNS_REGISTER) != nullptr;
  // Read before the handle is freed, so that no later call on the instance can replace the detail.
  if (!registered && error) *error = win32::DdeLastErrorDetail(instance_).text;
  DdeFreeStringHandle(instance_, name);
  return registered;
}

bool TestServer::Unregister(const std::string& service) {
  HSZ name = DdeCreateStringHandle(instance_, service.c_str(), CP_WINANSI);
  const bool done = DdeNameService(instance_, name, nullptr, DNS_UNREGISTER) != nullptr;
  DdeFreeStringHandle(instance_, name);
  return done;
}

std::vector<Event> TestServer::EventsOf(UINT type) const {
  std::vector<Event> found;
  for (const Event& e : events)
    if (e.type == type) found.push_back(e);
  return found;
}

HDDEDATA CALLBACK TestServer::Callback(UINT type, UINT format, HCONV conv, HSZ hsz1, HSZ hsz2, HDDEDATA data, ULONG_PTR,
                                       ULONG_PTR) {
  TestServer& server = *current;
  ++server.depth_;
  // A callback that starts while another is still running lifts the depth from 1 to 2, and
  // maxDepth stays 2 after both return. A value of 1 means that none were nested.
  server.maxDepth = std::max(server.maxDepth, server.depth_);
  Event event;
  event.type = type;
  event.format = format;
  event.conv = conv;
  event.onMainThread = std::this_thread::get_id() == server.mainThread_;
  if (server.record) {
    event.hsz1 = Text(server.instance_, hsz1);
    event.hsz2 = Text(server.instance_, hsz2);
  }
  HDDEDATA result = nullptr;
  if (type == XTYP_DISCONNECT) {
    ++server.disconnectCount;
    if (server.onDisconnect) server.onDisconnect();
  }
  if (type == XTYP_CONNECT) result = reinterpret_cast<HDDEDATA>(server.acceptConnect ? 1 : 0);
  if (type == XTYP_EXECUTE) {
    ++server.executeCount;
    DWORD size = 0;
    LPBYTE bytes = DdeAccessData(data, &size);
    // Copied now, because the pointer is good only until DdeUnaccessData.
    if (bytes) event.data.assign(bytes, bytes + size);
    DdeUnaccessData(data);
    // The hook runs when executeCount already includes this command but events does not yet hold
    // it, so a nested callback is recorded ahead of the outer one.
    if (server.onExecute) server.onExecute(event);
    // The answer is read after the hook, which may therefore still change it. The number itself
    // travels in the handle's value; no data handle is created.
    result = reinterpret_cast<HDDEDATA>(static_cast<uintptr_t>(server.answer));
  }
  if (server.record) server.events.push_back(std::move(event));
  --server.depth_;
  return result;
}

Client::Client() { DdeInitialize(&instance_, nullptr, APPCMD_CLIENTONLY, 0); }

Client::~Client() { DdeUninitialize(instance_); }

HCONV Client::Connect(const std::string& service, const std::string& topic) {
  HSZ serviceName = DdeCreateStringHandle(instance_, service.c_str(), CP_WINANSI);
  HSZ topicName = DdeCreateStringHandle(instance_, topic.c_str(), CP_WINANSI);
  HCONV conv = DdeConnect(instance_, serviceName, topicName, nullptr);
  DdeFreeStringHandle(instance_, serviceName);
  DdeFreeStringHandle(instance_, topicName);
  return conv;
}

HDDEDATA Client::Execute(HCONV conv, const std::string& command, DWORD timeoutMs, DWORD* word) {
  auto* bytes = reinterpret_cast<LPBYTE>(const_cast<char*>(command.c_str()));
  // The size takes in the terminating zero that c_str provides: a command of 6 characters is sent
  // as 7 bytes.
  return DdeClientTransaction(bytes, static_cast<DWORD>(command.size() + 1), conv, nullptr, CF_TEXT, XTYP_EXECUTE,
                              timeoutMs, word);
}

RawClient::RawClient(const std::string& service) {
  const win32::PrivatePath path = win32::ServiceSocketPath(service);
  if (!path.ok()) return;
  fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // Copies at most one byte less than the array holds; the address starts zeroed, so the path
  // stays terminated.
  std::strncpy(address.sun_path, path.path.c_str(), sizeof address.sun_path - 1);
  if (::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd_);
    // Keeps the destructor from closing the descriptor a second time.
    fd_ = -1;
  }
}

RawClient::~RawClient() {
  if (fd_ >= 0) ::close(fd_);
}

bool RawClient::Send(const std::vector<uint8_t>& bytes) {
  // Without MSG_NOSIGNAL, writing to a connection the server has closed would raise SIGPIPE and
  // end the test program. A short write counts as failure.
  return ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
}

bool RawClient::Receive(win32::Frame* frame, bool* closed, Milliseconds timeout) {
  win32::FrameReader reader(win32::WireSide::Client);
  *closed = false;
  win32::FrameReader::Status status = win32::FrameReader::Status::NeedMore;
  PumpUntil(
      [&] {
        status = reader.ReadFrom(fd_);
        return status != win32::FrameReader::Status::NeedMore;
      },
      timeout);
  // Running out of time leaves NeedMore, so the result is false with closed false; only the Closed
  // status sets closed.
  if (status == win32::FrameReader::Status::Complete) {
    *frame = reader.Take();
    return true;
  }
  *closed = status == win32::FrameReader::Status::Closed;
  return false;
}

bool RawClient::Connect(const std::string& topic) {
  win32::Frame reply;
  bool closed = false;
  // The kind is checked before the payload is read, and a first byte of 1 means accepted.
  return Send(win32::EncodeFrame(win32::FrameKind::Connect, topic.data(), topic.size())) && Receive(&reply, &closed) &&
         reply.kind == win32::FrameKind::ConnectReply && reply.payload[0] == 1;
}

bool RawClient::Execute(const std::string& command, uint32_t* word) {
  win32::Frame reply;
  bool closed = false;
  if (!Send(win32::EncodeFrame(win32::FrameKind::Execute, command.c_str(), command.size() + 1)) ||
      !Receive(&reply, &closed) || reply.kind != win32::FrameKind::ExecuteReply)
    return false;
  *word = win32::ExecuteReplyWord(reply);
  return true;
}

bool RawClient::ClosedByServer(Milliseconds timeout) {
  win32::Frame frame;
  bool closed = false;
  // A frame that arrives before the close makes this false.
  return !Receive(&frame, &closed, timeout) && closed;
}

std::vector<uint8_t> RawFrame(uint32_t length, uint8_t kind, const std::vector<uint8_t>& payload) {
  std::vector<uint8_t> bytes;
  bytes.reserve(win32::kFrameHeaderBytes + payload.size());
  // Lowest byte first: a length of 258 becomes 2, 1, 0, 0. It is not compared with the payload, so
  // a test can send a length that does not match.
  for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<uint8_t>(length >> (8 * i)));
  bytes.push_back(kind);
  for (uint8_t b : payload) bytes.push_back(b);
  return bytes;
}

int OpenDescriptorCount() {
  int count = 0;
  // The count includes the descriptor the iteration itself opens, so compare two counts rather
  // than rely on one.
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    (void)entry;
    ++count;
  }
  return count;
}

size_t AllocatedBytes() {
#if defined(__SANITIZE_ADDRESS__)
  return __sanitizer_get_current_allocated_bytes();
#else
  return mallinfo2().uordblks;
#endif
}

int RunInChild(const std::function<int()>& body, Milliseconds timeout) {
  const pid_t child = ::fork();
  // Leaves through _exit so that the child does not run the exit handlers copied from the parent.
  // Only the low 8 bits survive: a result of 256 arrives as 0.
  if (child == 0) ::_exit(body());
  if (child < 0) return -1;
  int status = 0;
  pid_t waited = 0;
  // With WNOHANG, waitpid gives 0 while the child runs, which keeps the loop pumping. On a timeout
  // the child is killed and then reaped, so no zombie stays behind.
  if (!PumpUntil([&] { return (waited = ::waitpid(child, &status, WNOHANG)) != 0; }, timeout)) {
    ::kill(child, SIGKILL);
    ::waitpid(child, &status, 0);
    return -1;
  }
  // A child ended by a signal has no exit status and gives -1, as does a failed waitpid.
  return waited == child && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace dde_test
