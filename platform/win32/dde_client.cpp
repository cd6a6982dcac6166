// The client side: conversations with a server's socket, with blocking
// waits bounded by the caller's time-outs. No event loop is needed.
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "dde_impl.h"
#include "dde_socket.h"

namespace {

using win32::DdeClientConversation;
using win32::DdeFailure;
using win32::DdeInstance;

// The %g format drops trailing zeros, so 2500 gives "2.5" and 10000 gives "10".
std::string Seconds(DWORD milliseconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", milliseconds / 1000.0);
  return text;
}

// Counted on the steady clock, so a change of the system time neither stretches nor cuts a wait.
win32::Deadline DeadlineAfter(DWORD milliseconds) {
  return std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
}

bool DeadlinePassed(win32::Deadline deadline) { return std::chrono::steady_clock::now() >= deadline; }

// How a wait for the server's frame ended.
enum class Received { Frame, TimedOut, Closed, NotUnderstood };

// Waits for one whole frame. A frame may arrive in pieces: the conversation's reader keeps what
// came so far, and each further wait runs against the same deadline, so a server that trickles
// bytes cannot prolong the call. The frame is written only when the answer is Received::Frame.
Received ReceiveFrame(DdeClientConversation& conversation, win32::Deadline deadline, win32::Frame* frame) {
  for (;;) {
    if (!win32::WaitReadable(conversation.socket.get(), deadline)) return Received::TimedOut;
    switch (conversation.reader.ReadFrom(conversation.socket.get())) {
      case win32::FrameReader::Status::NeedMore:
        // Continues the outer loop, back to waiting for the rest of the frame.
        continue;
      case win32::FrameReader::Status::Complete:
        *frame = conversation.reader.Take();
        return Received::Frame;
      case win32::FrameReader::Status::Closed:
        return Received::Closed;
      case win32::FrameReader::Status::Malformed:
      case win32::FrameReader::Status::Failed:
        return Received::NotUnderstood;
    }
  }
}

// Connects a blocking socket, bounded by the time-out: a busy server's full
// backlog makes connect() wait, for as long as SO_SNDTIMEO allows. Later
// reads and writes pass MSG_DONTWAIT and wait in poll().
bool ConnectSocket(DdeInstance& instance, const std::string& service, const std::string& path,
                   win32::Descriptor& socket) {
  // Stored in the caller's descriptor at once, so the socket is closed with the conversation on
  // whichever path fails below.
  socket = win32::Descriptor(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (socket.get() < 0)
    return instance.Fail(DMLERR_SYS_ERROR, DdeFailure::System,
                         std::string("A socket cannot be made: ") + std::strerror(errno) + ".");
  // Splits milliseconds into whole seconds and microseconds: 2500 becomes 2 s and 500000 us.
  timeval wait{static_cast<time_t>(instance.connectTimeoutMs / 1000),
               static_cast<suseconds_t>(instance.connectTimeoutMs % 1000 * 1000)};
  if (wait.tv_sec == 0 && wait.tv_usec == 0) wait.tv_usec = 1;  // zero would mean no limit
  ::setsockopt(socket.get(), SOL_SOCKET, SO_SNDTIMEO, &wait, sizeof wait);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  int result;
  // A signal can interrupt connect() before it is done, so it is called again until it ends for
  // another reason.
  do {
    result = ::connect(socket.get(), reinterpret_cast<sockaddr*>(&address), sizeof address);
  } while (result != 0 && errno == EINTR);
  if (result != 0 && errno == EISCONN) result = 0;  // completed while interrupted
  if (result != 0) {
    if (errno == ENOENT)
      return instance.Fail(DMLERR_NO_CONV_ESTABLISHED, DdeFailure::NoService,
                           "No server offers the service " + service + " (there is no socket " + path + ").");
    if (errno == ECONNREFUSED)
      return instance.Fail(DMLERR_NO_CONV_ESTABLISHED, DdeFailure::NoService,
                           "No server offers the service " + service + " (the socket " + path +
                               " was left by a server that has ended).");
    // A blocking connect() that runs out of SO_SNDTIMEO fails with one of these codes, not with
    // ETIMEDOUT.
    if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINPROGRESS)
      return instance.Fail(
          DMLERR_NO_CONV_ESTABLISHED, DdeFailure::TimedOut,
          "The service " + service + " did not answer within " + Seconds(instance.connectTimeoutMs) + " s.");
    return instance.Fail(DMLERR_SYS_ERROR, DdeFailure::System,
                         "The socket " + path + " cannot be reached: " + std::strerror(errno) + ".");
  }
  // The peer can be told only once connected, and it is checked before DdeConnect sends the topic,
  // so another user's process is sent nothing.
  if (!win32::IsOwnUserPeer(socket.get()))
    return instance.Fail(DMLERR_NO_CONV_ESTABLISHED, DdeFailure::Refused,
                         "The socket " + path + " is served by another user's process; it is not used.");
  return true;
}

// The conversation of this thread with that handle, and its instance.
DdeClientConversation* FindClient(HCONV conv, DdeInstance** owner) {
  // The handle serves only as a map key and is not dereferenced, so an unknown or ended one simply
  // finds nothing. Conversations of other threads are not seen. The owner is set only on success.
  for (auto& [id, instance] : win32::DdeThread().instances) {
    auto it = instance->clientConversations.find(conv);
    if (it != instance->clientConversations.end()) {
      *owner = instance.get();
      return it->second.get();
    }
  }
  return nullptr;
}

}  // namespace

// Opens the socket, sends the topic in a Connect frame and waits for the server's one-byte answer.
// Until the server accepts, the conversation belongs to this function alone, so every early return
// closes its socket. Each failure after the instance is found is recorded there for
// DdeGetLastError and DdeLastErrorDetail.
HCONV DdeConnect(DWORD instance, HSZ service, HSZ topic, PCONVCONTEXT context) {
  DdeInstance* state = win32::FindInstance(instance);
  if (!state) return nullptr;
  const std::string* serviceName = win32::StringText(*state, service);
  const std::string* topicName = win32::StringText(*state, topic);
  if (!serviceName || !topicName || context) {
    state->Fail(DMLERR_INVALIDPARAMETER, DdeFailure::InvalidParameter,
                "A conversation needs service and topic name handles of the instance, and no context.");
    return nullptr;
  }
  if (!win32::IsValidServiceName(*serviceName)) {
    state->Fail(DMLERR_INVALIDPARAMETER, DdeFailure::InvalidParameter,
                "\"" + *serviceName + "\" is not a valid service name.");
    return nullptr;
  }
  const win32::PrivatePath path = win32::ServiceSocketPath(*serviceName);
  if (!path.ok()) {
    state->Fail(DMLERR_SYS_ERROR, DdeFailure::System, path.error);
    return nullptr;
  }
  // The clock starts before connecting, so the time spent there is taken from the exchange: of
  // 10000 ms, a connect that took 4 s leaves about 6 s for sending and the answer.
  const win32::Deadline deadline = DeadlineAfter(state->connectTimeoutMs);
  auto conversation = std::make_unique<DdeClientConversation>();
  if (!ConnectSocket(*state, *serviceName, path.path, conversation->socket)) return nullptr;

  const std::string timedOut =
      "The service " + *serviceName + " did not answer within " + Seconds(state->connectTimeoutMs) + " s.";
  const std::string closed = "The server of " + *serviceName + " closed the connection without answering.";
  if (!win32::SendAll(conversation->socket.get(),
                      win32::EncodeFrame(win32::FrameKind::Connect, topicName->data(), topicName->size()), deadline)) {
    // SendAll tells only that it failed; whether the deadline has passed decides between a
    // time-out and a closed connection.
    const bool late = DeadlinePassed(deadline);
    state->Fail(DMLERR_NO_CONV_ESTABLISHED, late ? DdeFailure::TimedOut : DdeFailure::Refused,
                late ? timedOut : closed);
    return nullptr;
  }
  win32::Frame reply;
  switch (ReceiveFrame(*conversation, deadline, &reply)) {
    case Received::Frame:
      break;
    case Received::TimedOut:
      state->Fail(DMLERR_NO_CONV_ESTABLISHED, DdeFailure::TimedOut, timedOut);
      return nullptr;
    case Received::Closed:
      state->Fail(DMLERR_NO_CONV_ESTABLISHED, DdeFailure::Refused, closed);
      return nullptr;
    case Received::NotUnderstood:
      state->Fail(DMLERR_SYS_ERROR, DdeFailure::System,
                  "The server of " + *serviceName + " answered in a form that is not understood.");
      return nullptr;
  }
  // The payload has the meaning read below only in a ConnectReply, so the kind is checked first.
  if (reply.kind != win32::FrameKind::ConnectReply) {
    state->Fail(DMLERR_SYS_ERROR, DdeFailure::System, "The server of " + *serviceName + " answered out of turn.");
    return nullptr;
  }
  // The server side answers 1 for accepted and 0 for refused.
  if (reply.payload[0] != 1) {
    state->Fail(DMLERR_NO_CONV_ESTABLISHED, DdeFailure::Refused,
                "The server of " + *serviceName + " refused a conversation on the topic \"" + *topicName + "\".");
    return nullptr;
  }
  // The handle is the address of the heap object, which stays the same when its owner moves into
  // the map. It must be taken before that move empties the pointer.
  const HCONV conv = reinterpret_cast<HCONV>(conversation.get());
  state->clientConversations.emplace(conv, std::move(conversation));
  return conv;
}

// Sends one command and waits for the server's answer to it. Returns a non-null value only when
// the server acknowledged the command; otherwise null, with the reason recorded in the instance
// that owns the conversation.
HDDEDATA DdeClientTransaction(LPBYTE data, DWORD size, HCONV conv, HSZ item, UINT format, UINT type, DWORD timeoutMs,
                              DWORD* result) {
  if (result) *result = 0;
  DdeInstance* state = nullptr;
  DdeClientConversation* conversation = FindClient(conv, &state);
  // Without a conversation there is no instance to record an error in, so the last error stays as
  // it was.
  if (!conversation) return nullptr;
  if (type != XTYP_EXECUTE || item || (format != 0 && format != CF_TEXT) || timeoutMs == TIMEOUT_ASYNC || !data) {
    state->Fail(DMLERR_INVALIDPARAMETER, DdeFailure::InvalidParameter,
                "Only synchronous execute transactions of text without an item are offered.");
    return nullptr;
  }
  // The size counts the terminating zero, which is why the message gives a limit one byte lower.
  if (!win32::IsCommandText(data, size)) {
    state->Fail(DMLERR_INVALIDPARAMETER, DdeFailure::InvalidParameter,
                "An execute command is a text of at most " + std::to_string(win32::kMaxExecuteBytes - 1) +
                    " bytes followed by its terminating zero.");
    return nullptr;
  }
  // A lost conversation keeps its place in the map with a closed socket, so later commands are
  // told that the server is gone until the caller disconnects.
  if (conversation->socket.get() < 0) {
    state->Fail(DMLERR_NO_CONV_ESTABLISHED, DdeFailure::ServerGone, "The conversation has ended.");
    return nullptr;
  }
  const win32::Deadline deadline = DeadlineAfter(timeoutMs);
  const std::string timedOut = "The server did not answer within " + Seconds(timeoutMs) +
                               " s; the conversation is ended, since its answer would come out of turn.";
  // Stays Closed when sending fails before the deadline, which is then reported as a server that
  // ended.
  Received received = Received::Closed;
  win32::Frame reply;
  if (win32::SendAll(conversation->socket.get(), win32::EncodeFrame(win32::FrameKind::Execute, data, size), deadline))
    received = ReceiveFrame(*conversation, deadline, &reply);
  else if (DeadlinePassed(deadline))
    received = Received::TimedOut;
  if (received == Received::Frame && reply.kind != win32::FrameKind::ExecuteReply) received = Received::NotUnderstood;
  // Closed on every outcome but a proper reply: an answer arriving late would otherwise be taken
  // for the reply to the next command.
  if (received != Received::Frame) conversation->socket.Reset();
  switch (received) {
    case Received::Frame:
      break;
    case Received::TimedOut:
      state->Fail(DMLERR_EXECACKTIMEOUT, DdeFailure::TimedOut, timedOut);
      return nullptr;
    case Received::Closed:
      state->Fail(DMLERR_SERVER_DIED, DdeFailure::ServerGone, "The server ended the conversation before answering.");
      return nullptr;
    case Received::NotUnderstood:
      state->Fail(DMLERR_SYS_ERROR, DdeFailure::System, "The server answered in a form that is not understood.");
      return nullptr;
  }
  // The word is what the server's callback returned, cut to 32 bits. The caller gets it for
  // refused commands too, and the conversation stays open after a refusal.
  const uint32_t word = win32::ExecuteReplyWord(reply);
  if (result) *result = word;
  // The acknowledge bit is tested first, so it wins when the busy bit is set as well. The 1 only
  // marks success; it is not a data handle to be accessed.
  if (word & DDE_FACK) return reinterpret_cast<HDDEDATA>(1);
  if (word & DDE_FBUSY)
    state->Fail(DMLERR_BUSY, DdeFailure::NotProcessed, "The server answered that it is busy.");
  else
    state->Fail(DMLERR_NOTPROCESSED, DdeFailure::NotProcessed,
                "The server answered that it did not process the command.");
  return nullptr;
}

// Handles of both sides come through here: first this thread's client conversations, whose socket
// closes as the entry is erased, then the server's ends. A second call with the same ended handle
// answers FALSE.
BOOL DdeDisconnect(HCONV conv) {
  DdeInstance* owner = nullptr;
  if (FindClient(conv, &owner)) {
    owner->clientConversations.erase(conv);
    return TRUE;
  }
  for (auto& [id, instance] : win32::DdeThread().instances)
    if (instance->server && instance->server->Disconnect(conv)) return TRUE;
  return FALSE;
}
