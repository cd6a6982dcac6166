// The state behind the DDE management calls: per thread, the instances with
// their string handles, services and conversations, and the data handles
// live during a callback. Private to platform/win32's dde_*.cpp.
#pragma once

#include <sys/types.h>

#include <QSocketNotifier>
#include <QTimer>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "dde.h"
#include "dde_wire.h"

namespace win32 {

// A server answers a connect between two callbacks; ten seconds covers a
// loaded machine, while a caller that knows the server may be exporting
// says how long it will wait.
constexpr DWORD kDefaultConnectTimeoutMs = 10000;
// A server closes a connection that brings no complete frame for this long:
// a client sends its connect at once and each command as a whole, so only
// a client that holds a conversation open between its commands waits
// longer, and it may connect again. Each open connection holds a descriptor
// and one of the server's places.
constexpr DWORD kDefaultIdleLimitMs = 30000;

struct DdeString {
  std::string text;
};

struct DdeData {
  std::vector<uint8_t> bytes;
};

// A descriptor closed when its owner goes.
class Descriptor {
 public:
  Descriptor() = default;
  explicit Descriptor(int fd) : fd_(fd) {}
  Descriptor(Descriptor&& other) noexcept : fd_(other.Release()) {}
  Descriptor& operator=(Descriptor&& other) noexcept {
    if (this != &other) {
      Reset();
      fd_ = other.Release();
    }
    return *this;
  }
  ~Descriptor() { Reset(); }
  int get() const { return fd_; }
  int Release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }
  void Reset();

 private:
  int fd_ = -1;
};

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
  FrameReader reader{WireSide::Server};
  Descriptor socket;
  std::unique_ptr<QTimer> idleTimer;          // ends the connection when it stays idle
  std::unique_ptr<QSocketNotifier> notifier;  // declared last: goes first
};

// The client's end; the socket is closed once the conversation is lost.
struct DdeClientConversation {
  FrameReader reader{WireSide::Client};
  Descriptor socket;
};

struct DdeInstance {
  DWORD id = 0;
  PFNCALLBACK callback = nullptr;
  DWORD flags = 0;
  UINT lastError = DMLERR_NO_ERROR;
  DdeErrorDetail detail;
  DWORD connectTimeoutMs = kDefaultConnectTimeoutMs;
  DWORD idleLimitMs = kDefaultIdleLimitMs;
  std::unordered_map<HSZ, std::unique_ptr<DdeString>> strings;
  std::vector<std::unique_ptr<DdeService>> services;
  std::unordered_map<HCONV, std::unique_ptr<DdeServerConversation>> serverConversations;
  std::unordered_map<HCONV, std::unique_ptr<DdeClientConversation>> clientConversations;

  // Records a failure; answers false for the caller to pass on.
  bool Fail(UINT error, DdeFailure failure, std::string text);
};

struct DdeThreadState {
  std::unordered_map<DWORD, std::unique_ptr<DdeInstance>> instances;
  std::unordered_map<HDDEDATA, std::unique_ptr<DdeData>> data;  // live during callbacks
  int callbackDepth = 0;                                        // callbacks of this thread running
};

DdeThreadState& DdeThread();
DdeInstance* FindInstance(DWORD id);
// The text of a handle the instance owns, or null.
const std::string* StringText(const DdeInstance& instance, HSZ hsz);
HSZ MakeString(DdeInstance& instance, std::string text);
void FreeString(DdeInstance& instance, HSZ hsz);

// Server side (dde_server.cpp). Withdraws every service and closes every
// server conversation of the instance, calling no callback.
void EndServerSide(DdeInstance& instance);
// Closes one server conversation; with tellCallback, a confirmed one is
// reported to the callback as XTYP_DISCONNECT afterwards.
void EndServerConversation(DWORD instanceId, HCONV conv, bool tellCallback);

}  // namespace win32
