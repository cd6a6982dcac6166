// The state behind the DDE management calls: per thread, the instances with
// their string handles, services and conversations, and the data handles
// live during a callback. Private to platform/win32's dde_*.cpp.
//
// Nothing here needs an event loop: the server side's records (services
// watched by Qt, the server's ends of conversations) live in dde_server.cpp,
// behind DdeServerSide, so that the client side builds without Qt and the
// command-line clients start without loading it.
#pragma once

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

// The client's end; the socket is closed once the conversation is lost.
struct DdeClientConversation {
  FrameReader reader{WireSide::Client};
  Descriptor socket;
};

// An instance's server side: its services and the server's ends of its
// conversations. Made by the instance's first registration (dde_server.cpp);
// the instance and client code reach it only through these calls.
class DdeServerSide {
 public:
  // Withdraws every service and closes every server conversation, calling
  // no callback.
  virtual ~DdeServerSide() = default;
  // Closes the conversation without telling the callback when it is one of
  // this side's; false otherwise. Never raises.
  virtual bool Disconnect(HCONV conv) = 0;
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
  std::unordered_map<HCONV, std::unique_ptr<DdeClientConversation>> clientConversations;
  std::unique_ptr<DdeServerSide> server;  // none until the first registration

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

}  // namespace win32
