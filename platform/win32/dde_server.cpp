// The server side: registering a service, accepting connections of the
// user's own processes, reading their frames and calling the callback.
//
// Everything runs on the instance's thread from its event loop. While a
// callback runs, every automation notifier of the thread is disabled, so
// nothing is read, accepted or re-entered even when the callback pumps
// events; frames of other clients wait in their sockets, and each notifier
// fires again once it is enabled, since the data is still there.
//
// Idle connections never keep a client out: a connection that brings no
// complete frame within the instance's idle limit is closed, and a
// connection beyond the limit of places makes room by closing the one idle
// longest.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTimer>
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "dde_impl.h"
#include "dde_socket.h"

namespace {

using win32::DdeFailure;
using win32::DdeInstance;
using win32::DdeThread;
using win32::Descriptor;

// Connections waiting to be accepted; a client beyond them waits in
// connect() until there is room or its time-out ends.
constexpr int kListenBacklog = 16;
// Connections an instance holds at once. Each holds a descriptor and at
// most one frame (up to the execute limit), so the places bound what
// clients can make the server keep; a client beyond them takes the place of
// the connection idle longest.
constexpr size_t kMaxConnections = 64;

// A registered service: its listening socket, watched by the event loop, and
// the lock that marks the name as held while the process lives.
struct DdeService {
  std::string name;  // as the server gave it
  std::string socketPath;
  dev_t device = 0;  // the socket file bound, so that only it is removed
  ino_t inode = 0;
  Descriptor lock;
  Descriptor listener;
  std::unique_ptr<QSocketNotifier> notifier;  // declared last: goes first
  ~DdeService();
};

// The server's end of one connection.
struct DdeServerConversation {
  uint64_t serial = 0;  // tells a conversation from a later one at the same address
  std::string service;  // the registered name it came in on
  HSZ topic = nullptr;  // library-owned, from the connect on
  bool confirmed = false;
  // Since the connection was accepted or brought its last complete frame.
  std::chrono::steady_clock::time_point idleSince;
  win32::FrameReader reader{win32::WireSide::Server};
  Descriptor socket;
  std::unique_ptr<QTimer> idleTimer;          // ends the connection when it stays idle
  std::unique_ptr<QSocketNotifier> notifier;  // declared last: goes first
};

// What an instance serves. Its conversations are declared after its
// services, so they close first.
struct ServerSide final : win32::DdeServerSide {
  explicit ServerSide(DWORD instance) : instanceId(instance) {}
  bool Disconnect(HCONV conv) override;

  DWORD instanceId;
  std::vector<std::unique_ptr<DdeService>> services;
  std::unordered_map<HCONV, std::unique_ptr<DdeServerConversation>> conversations;
};

// The instance's server side; null before its first registration. Every
// server side is one of this file's.
ServerSide* ServerOf(DdeInstance& instance) { return static_cast<ServerSide*>(instance.server.get()); }

// Closes one server conversation; with tellCallback, a confirmed one is
// reported to the callback as XTYP_DISCONNECT afterwards.
void EndServerConversation(DWORD instanceId, HCONV conv, bool tellCallback);

uint64_t NextSerial() {
  thread_local uint64_t serial = 0;
  return ++serial;
}

// Enables the thread's notifiers when no callback runs.
void RefreshNotifiers() {
  auto& thread = DdeThread();
  const bool idle = thread.callbackDepth == 0;
  for (auto& [id, instance] : thread.instances) {
    ServerSide* server = ServerOf(*instance);
    if (!server) continue;
    for (auto& service : server->services) service->notifier->setEnabled(idle);
    for (auto& [conv, conversation] : server->conversations) conversation->notifier->setEnabled(idle);
  }
}

// Marks a callback as running for as long as it runs, even if it unwinds.
class CallbackScope {
 public:
  CallbackScope() {
    ++DdeThread().callbackDepth;
    RefreshNotifiers();
  }
  ~CallbackScope() {
    --DdeThread().callbackDepth;
    RefreshNotifiers();
  }
  CallbackScope(const CallbackScope&) = delete;
  CallbackScope& operator=(const CallbackScope&) = delete;
};

HDDEDATA Invoke(DdeInstance& instance, UINT type, UINT format, HCONV conv, HSZ hsz1, HSZ hsz2, HDDEDATA data) {
  const PFNCALLBACK callback = instance.callback;  // the instance may go during the call
  CallbackScope running;
  return callback(type, format, conv, hsz1, hsz2, data, 0, 0);
}

// The conversation if it is still the one that was served; the callback
// may have ended it, or the whole instance.
DdeServerConversation* Find(DWORD instanceId, HCONV conv, uint64_t serial, DdeInstance** instance) {
  *instance = win32::FindInstance(instanceId);
  ServerSide* server = *instance ? ServerOf(**instance) : nullptr;
  if (!server) return nullptr;
  auto it = server->conversations.find(conv);
  if (it == server->conversations.end() || it->second->serial != serial) return nullptr;
  return it->second.get();
}

void SendConnectReply(DWORD instanceId, HCONV conv, uint64_t serial, bool accepted) {
  DdeInstance* instance = nullptr;
  DdeServerConversation* conversation = Find(instanceId, conv, serial, &instance);
  if (!conversation) return;
  const uint8_t answer = accepted ? 1 : 0;
  const bool sent =
      win32::SendAll(conversation->socket.get(), win32::EncodeFrame(win32::FrameKind::ConnectReply, &answer, 1),
                     std::chrono::steady_clock::now());
  // A refused conversation was never confirmed, so its end is not reported.
  if (!sent || !accepted) EndServerConversation(instanceId, conv, true);
}

void OnConnect(DWORD instanceId, HCONV conv, uint64_t serial, const win32::Frame& frame) {
  DdeInstance* instance = nullptr;
  DdeServerConversation* conversation = Find(instanceId, conv, serial, &instance);
  if (conversation->topic) {  // a second connect on one conversation
    EndServerConversation(instanceId, conv, true);
    return;
  }
  conversation->topic = win32::MakeString(*instance, std::string(frame.payload.begin(), frame.payload.end()));
  const HSZ topic = conversation->topic;
  const HSZ service = win32::MakeString(*instance, conversation->service);
  const bool accepted = Invoke(*instance, XTYP_CONNECT, 0, nullptr, topic, service, nullptr) != nullptr;
  conversation = Find(instanceId, conv, serial, &instance);
  if (conversation && accepted) {
    conversation->confirmed = true;
    Invoke(*instance, XTYP_CONNECT_CONFIRM, 0, conv, topic, service, nullptr);
  }
  if ((instance = win32::FindInstance(instanceId))) win32::FreeString(*instance, service);
  SendConnectReply(instanceId, conv, serial, accepted);
}

void OnExecute(DWORD instanceId, HCONV conv, uint64_t serial, win32::Frame frame) {
  DdeInstance* instance = nullptr;
  DdeServerConversation* conversation = Find(instanceId, conv, serial, &instance);
  if (!conversation->confirmed) {  // a command before the conversation was made
    EndServerConversation(instanceId, conv, false);
    return;
  }
  auto& live = DdeThread().data;
  auto data = std::make_unique<win32::DdeData>(win32::DdeData{std::move(frame.payload)});
  const HDDEDATA handle = reinterpret_cast<HDDEDATA>(data.get());
  live.emplace(handle, std::move(data));
  const HDDEDATA answer = Invoke(*instance, XTYP_EXECUTE, CF_TEXT, conv, conversation->topic, nullptr, handle);
  live.erase(handle);
  conversation = Find(instanceId, conv, serial, &instance);
  if (!conversation) return;
  const auto word = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(answer));
  if (!win32::SendAll(conversation->socket.get(), win32::EncodeExecuteReply(word), std::chrono::steady_clock::now()))
    EndServerConversation(instanceId, conv, true);
}

void MarkActive(DdeServerConversation& conversation) {
  conversation.idleSince = std::chrono::steady_clock::now();
  conversation.idleTimer->start();
}

// One frame, or the end of the connection.
void Serve(DWORD instanceId, HCONV conv, uint64_t serial) {
  DdeInstance* instance = nullptr;
  DdeServerConversation* conversation = Find(instanceId, conv, serial, &instance);
  // An activation already pending when a callback began waits for the next.
  if (!conversation || DdeThread().callbackDepth > 0) return;
  switch (conversation->reader.ReadFrom(conversation->socket.get())) {
    case win32::FrameReader::Status::NeedMore:
      return;
    case win32::FrameReader::Status::Complete:
      break;
    case win32::FrameReader::Status::Closed:
    case win32::FrameReader::Status::Malformed:
    case win32::FrameReader::Status::Failed:
      EndServerConversation(instanceId, conv, true);
      return;
  }
  win32::Frame frame = conversation->reader.Take();
  MarkActive(*conversation);
  if (frame.kind == win32::FrameKind::Connect)
    OnConnect(instanceId, conv, serial, frame);
  else
    OnExecute(instanceId, conv, serial, std::move(frame));
  // The idle time counts from the answer, however long the callback took.
  if ((conversation = Find(instanceId, conv, serial, &instance))) MarkActive(*conversation);
}

// The idle limit has passed since the connection's last complete frame.
// While a callback runs nothing is read, so the limit waits for it to end;
// bytes that came meanwhile are read first, and a frame they complete
// keeps the connection.
void OnIdleLimit(DWORD instanceId, HCONV conv, uint64_t serial) {
  DdeInstance* instance = nullptr;
  DdeServerConversation* conversation = Find(instanceId, conv, serial, &instance);
  if (!conversation) return;
  if (DdeThread().callbackDepth > 0) {
    conversation->idleTimer->start();
    return;
  }
  const auto since = conversation->idleSince;
  Serve(instanceId, conv, serial);
  conversation = Find(instanceId, conv, serial, &instance);
  if (conversation && conversation->idleSince == since) EndServerConversation(instanceId, conv, true);
}

// Makes room for one more connection: closes the one idle longest.
void CloseLongestIdle(ServerSide& server) {
  const auto longest =
      std::min_element(server.conversations.begin(), server.conversations.end(),
                       [](const auto& a, const auto& b) { return a.second->idleSince < b.second->idleSince; });
  if (longest != server.conversations.end()) EndServerConversation(server.instanceId, longest->first, true);
}

bool StillRegistered(DdeInstance& instance, const DdeService* service) {
  const ServerSide* server = ServerOf(instance);
  return server && std::any_of(server->services.begin(), server->services.end(),
                               [service](const std::unique_ptr<DdeService>& s) { return s.get() == service; });
}

void Accept(DWORD instanceId, const DdeService* service) {
  DdeInstance* instance = win32::FindInstance(instanceId);
  if (!instance || DdeThread().callbackDepth > 0) return;
  ServerSide* server = ServerOf(*instance);  // the service's own
  for (;;) {
    const int fd = ::accept4(service->listener.get(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) {
      if (errno == EINTR || errno == ECONNABORTED) continue;
      break;
    }
    win32::Descriptor socket(fd);
    if (!win32::IsOwnUserPeer(fd)) continue;  // another user's process: closed at once
    if (server->conversations.size() >= kMaxConnections) {
      CloseLongestIdle(*server);
      // The disconnect callback may have ended the instance or the service.
      if (!(instance = win32::FindInstance(instanceId)) || !StillRegistered(*instance, service)) return;
      server = ServerOf(*instance);
    }
    auto conversation = std::make_unique<DdeServerConversation>();
    conversation->serial = NextSerial();
    conversation->service = service->name;
    conversation->socket = std::move(socket);
    const HCONV conv = reinterpret_cast<HCONV>(conversation.get());
    const uint64_t serial = conversation->serial;
    conversation->idleTimer = std::make_unique<QTimer>();
    conversation->idleTimer->setSingleShot(true);
    conversation->idleTimer->setInterval(static_cast<int>(std::min<DWORD>(instance->idleLimitMs, INT_MAX)));
    QObject::connect(conversation->idleTimer.get(), &QTimer::timeout,
                     [instanceId, conv, serial] { OnIdleLimit(instanceId, conv, serial); });
    conversation->notifier = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
    QObject::connect(conversation->notifier.get(), &QSocketNotifier::activated,
                     [instanceId, conv, serial] { Serve(instanceId, conv, serial); });
    MarkActive(*conversation);
    server->conversations.emplace(conv, std::move(conversation));
  }
  RefreshNotifiers();
}

// What a client's connect to a socket file finds there.
struct ListenerProbe {
  bool nobody = false;  // no process listens: the file is stale
  pid_t process = 0;    // the listening process, when it is the user's and could be told
};

ListenerProbe ProbeListener(const std::string& path) {
  win32::Descriptor probe(::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
  if (probe.get() < 0) return {};
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  if (::connect(probe.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
    return {errno == ECONNREFUSED, 0};
  // The kernel gives a client the credentials its server had when it began
  // to listen.
  return {false, win32::OwnUserPeerProcess(probe.get()).value_or(0)};
}

std::mutex heldElsewhereMutex;
std::vector<win32::DdeServiceHeldElsewhere> heldElsewhere;

void ForgetHeldElsewhere(const std::string& name) {
  std::lock_guard<std::mutex> guard(heldElsewhereMutex);
  std::erase_if(heldElsewhere, [&](const win32::DdeServiceHeldElsewhere& held) {
    return win32::FoldedServiceName(held.service) == win32::FoldedServiceName(name);
  });
}

// The registration fails: another live process serves the name. Recorded
// for the host, which tells its user.
bool HeldElsewhere(DdeInstance& instance, const std::string& name, pid_t process) {
  ForgetHeldElsewhere(name);
  {
    std::lock_guard<std::mutex> guard(heldElsewhereMutex);
    heldElsewhere.push_back({name, process});
  }
  const std::string which = process ? ", process " + std::to_string(process) : "";
  return instance.Fail(
      DMLERR_DLL_USAGE, DdeFailure::Unavailable,
      "The service " + name + " is served by a running server" + which + "; its name is not taken over.");
}

// A socket file at the path that no live server listens on, or none: the
// name may be taken. A live listener, or something that is not a socket,
// is left alone.
bool ClearStaleSocket(DdeInstance& instance, const std::string& name, const std::string& path) {
  struct stat status;
  if (::lstat(path.c_str(), &status) != 0) {
    if (errno == ENOENT) return true;
    return instance.Fail(DMLERR_SYS_ERROR, DdeFailure::System,
                         "The socket " + path + " cannot be examined: " + std::strerror(errno) + ".");
  }
  if (!S_ISSOCK(status.st_mode))
    return instance.Fail(DMLERR_SYS_ERROR, DdeFailure::System, path + " is not a socket; it is left alone.");
  const ListenerProbe probe = ProbeListener(path);
  if (!probe.nobody) return HeldElsewhere(instance, name, probe.process);
  if (::unlink(path.c_str()) == 0 || errno == ENOENT) return true;
  return instance.Fail(DMLERR_SYS_ERROR, DdeFailure::System,
                       "The stale socket " + path + " cannot be removed: " + std::strerror(errno) + ".");
}

bool Register(DdeInstance& instance, const std::string& name) {
  if (instance.flags & APPCMD_CLIENTONLY)
    return instance.Fail(DMLERR_DLL_USAGE, DdeFailure::InvalidParameter,
                         "A client-only instance cannot register a service.");
  if (!QCoreApplication::instance())
    return instance.Fail(DMLERR_DLL_USAGE, DdeFailure::Unavailable,
                         "A service needs the application's event loop, and there is no application object.");
  const win32::PrivatePath path = win32::ServiceSocketPath(name);
  if (!path.ok()) {
    const bool bad = !win32::IsValidServiceName(name);
    return instance.Fail(bad ? DMLERR_INVALIDPARAMETER : DMLERR_SYS_ERROR,
                         bad ? DdeFailure::InvalidParameter : DdeFailure::System, path.error);
  }
  auto service = std::make_unique<DdeService>();
  service->name = name;
  service->socketPath = path.path;

  // The lock marks the name as held for as long as this process holds the
  // descriptor, and is freed by the kernel when the process ends, so a dead
  // server's socket can be told from a live one's. Service names never
  // start with '.', so lock files never meet a socket's name.
  const std::string folder = path.path.substr(0, path.path.rfind('/') + 1);
  const std::string lockPath = folder + "." + path.path.substr(folder.size()) + ".lock";
  service->lock = win32::Descriptor(::open(lockPath.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (service->lock.get() < 0)
    return instance.Fail(DMLERR_SYS_ERROR, DdeFailure::System,
                         "The lock " + lockPath + " cannot be opened: " + std::strerror(errno) + ".");
  if (::flock(service->lock.get(), LOCK_EX | LOCK_NB) != 0)
    return HeldElsewhere(instance, name, ProbeListener(path.path).process);
  if (!ClearStaleSocket(instance, name, path.path)) return false;

  service->listener = win32::Descriptor(::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.path.c_str(), path.path.size() + 1);
  struct stat status;
  if (service->listener.get() < 0 ||
      ::bind(service->listener.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::lstat(path.path.c_str(), &status) != 0) {
    return instance.Fail(DMLERR_SYS_ERROR, DdeFailure::System,
                         "The socket " + path.path + " cannot be made: " + std::strerror(errno) + ".");
  }
  service->device = status.st_dev;
  service->inode = status.st_ino;
  if (::listen(service->listener.get(), kListenBacklog) != 0)
    return instance.Fail(DMLERR_SYS_ERROR, DdeFailure::System,
                         "The socket " + path.path + " cannot listen: " + std::strerror(errno) + ".");
  service->notifier = std::make_unique<QSocketNotifier>(service->listener.get(), QSocketNotifier::Read);
  const DWORD instanceId = instance.id;
  const DdeService* registered = service.get();
  QObject::connect(service->notifier.get(), &QSocketNotifier::activated,
                   [instanceId, registered] { Accept(instanceId, registered); });
  if (!instance.server) instance.server = std::make_unique<ServerSide>(instance.id);
  ServerOf(instance)->services.push_back(std::move(service));
  ForgetHeldElsewhere(name);
  RefreshNotifiers();
  return true;
}

bool Unregister(DdeInstance& instance, const std::string* name) {
  ServerSide* server = ServerOf(instance);
  const size_t withdrawn = !server ? 0 : std::erase_if(server->services, [&](const std::unique_ptr<DdeService>& s) {
    return !name || win32::FoldedServiceName(s->name) == win32::FoldedServiceName(*name);
  });
  if (name && withdrawn == 0)
    return instance.Fail(DMLERR_INVALIDPARAMETER, DdeFailure::InvalidParameter,
                         "The service " + *name + " is not registered by this instance.");
  return true;
}

DdeService::~DdeService() {
  notifier.reset();
  // Remove the socket only while it is still the one bound here: a later
  // server may have replaced a socket that was taken for stale.
  struct stat status;
  if (inode && ::lstat(socketPath.c_str(), &status) == 0 && status.st_dev == device && status.st_ino == inode)
    ::unlink(socketPath.c_str());
}

void EndServerConversation(DWORD instanceId, HCONV conv, bool tellCallback) {
  DdeInstance* instance = win32::FindInstance(instanceId);
  ServerSide* server = instance ? ServerOf(*instance) : nullptr;
  if (!server) return;
  auto it = server->conversations.find(conv);
  if (it == server->conversations.end()) return;
  const bool confirmed = it->second->confirmed;
  if (it->second->topic) win32::FreeString(*instance, it->second->topic);
  server->conversations.erase(it);
  RefreshNotifiers();
  if (tellCallback && confirmed) Invoke(*instance, XTYP_DISCONNECT, 0, conv, nullptr, nullptr, nullptr);
}

bool ServerSide::Disconnect(HCONV conv) {
  if (!conversations.count(conv)) return false;
  EndServerConversation(instanceId, conv, false);
  return true;
}

}  // namespace

namespace win32 {

std::vector<DdeServiceHeldElsewhere> DdeServicesHeldElsewhere() {
  std::lock_guard<std::mutex> guard(heldElsewhereMutex);
  return heldElsewhere;
}

}  // namespace win32

HDDEDATA DdeNameService(DWORD instance, HSZ service, HSZ reserved, UINT command) {
  DdeInstance* state = win32::FindInstance(instance);
  if (!state) return nullptr;
  const std::string* name = service ? win32::StringText(*state, service) : nullptr;
  bool done = false;
  if (reserved || (service && !name) || (command != DNS_REGISTER && command != DNS_UNREGISTER) ||
      (command == DNS_REGISTER && !name))
    done = state->Fail(DMLERR_INVALIDPARAMETER, DdeFailure::InvalidParameter,
                       "DdeNameService needs a service name handle of the instance and no second handle.");
  else if (command == DNS_REGISTER)
    done = Register(*state, *name);
  else
    done = Unregister(*state, name);
  return done ? reinterpret_cast<HDDEDATA>(1) : nullptr;
}
