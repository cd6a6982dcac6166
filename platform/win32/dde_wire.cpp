/*
 * Builds, checks and moves the frames of the transport over sockets without blocking in send or
 * recv. FrameReader collects the header, lets CheckHeader refuse it or size the payload, then
 * collects the payload and checks its form. Its state lives between ReadFrom calls, so a frame may
 * arrive in pieces; after Complete, Take must run before the next frame can be read. Waiting
 * happens only in poll(), against a fixed deadline that interruptions do not extend.
 */
#include "dde_wire.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>

namespace {

constexpr size_t kConnectReplyBytes = 1;
constexpr size_t kExecuteReplyBytes = 4;

void PutLittleEndian(uint8_t* out, uint32_t value) {
  // Lowest byte first whatever the host's byte order: 0x1234 becomes 34 12 00 00.
  for (int i = 0; i < 4; ++i) out[i] = static_cast<uint8_t>(value >> (8 * i));
}

uint32_t GetLittleEndian(const uint8_t* in) {
  uint32_t value = 0;
  // The cast comes before the shift because a byte would otherwise promote to int, and a high byte
  // shifted by 24 could reach the sign bit.
  for (int i = 0; i < 4; ++i) value |= static_cast<uint32_t>(in[i]) << (8 * i);
  return value;
}

// Whether a side reads a kind, and the longest payload it takes of it.
bool Limits(win32::WireSide side, uint8_t kind, size_t* minimum, size_t* maximum) {
  using win32::FrameKind;
  using win32::WireSide;
  // FrameKind has a fixed underlying type, so casting any byte is defined; an unknown kind matches
  // no case and ends at the final false.
  switch (static_cast<FrameKind>(kind)) {
    case FrameKind::Connect:
      *minimum = 0;
      *maximum = win32::kMaxTopicChars;
      return side == WireSide::Server;
    case FrameKind::Execute:
      *minimum = 1;
      *maximum = win32::kMaxExecuteBytes;
      return side == WireSide::Server;
    case FrameKind::ConnectReply:
      *minimum = *maximum = kConnectReplyBytes;
      return side == WireSide::Client;
    case FrameKind::ExecuteReply:
      *minimum = *maximum = kExecuteReplyBytes;
      return side == WireSide::Client;
  }
  return false;
}

bool PayloadWellFormed(win32::FrameKind kind, const std::vector<uint8_t>& p) {
  switch (kind) {
    case win32::FrameKind::Connect:
      return std::find(p.begin(), p.end(), 0) == p.end();
    case win32::FrameKind::Execute:
      return win32::IsCommandText(p.data(), p.size());
    case win32::FrameKind::ConnectReply:
      // Indexing is in range because CheckHeader has already held this kind to exactly one byte.
      return p[0] == 0 || p[0] == 1;
    case win32::FrameKind::ExecuteReply:
      return true;
  }
  return false;
}

// Milliseconds left for poll(), rounded up so that a wait never ends early.
int RemainingMs(win32::Deadline deadline) {
  const auto left = deadline - std::chrono::steady_clock::now();
  if (left <= std::chrono::steady_clock::duration::zero()) return 0;
  // With 0.2 ms left this gives 1; rounding down would give 0 and make the callers take the
  // deadline as passed.
  const auto ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
  return static_cast<int>(std::min<decltype(ms)>(ms, INT_MAX));
}

// poll() for one event until the deadline; false when the time ran out.
bool WaitFor(int fd, short events, win32::Deadline deadline) {
  for (;;) {
    pollfd entry{fd, events, 0};
    const int ready = ::poll(&entry, 1, RemainingMs(deadline));
    if (ready > 0) return true;
    if (ready == 0) {
      // A wait capped at INT_MAX milliseconds can end before the deadline, so the clock is asked
      // again before giving up.
      if (RemainingMs(deadline) == 0) return false;
      continue;
    }
    if (errno != EINTR) return true;  // the next socket call reports the fault
  }
}

}  // namespace

namespace win32 {

std::vector<uint8_t> EncodeFrame(FrameKind kind, const void* payload, size_t size) {
  std::vector<uint8_t> bytes(kFrameHeaderBytes + size);
  PutLittleEndian(bytes.data(), static_cast<uint32_t>(size));
  bytes[4] = static_cast<uint8_t>(kind);
  // An empty payload may come with a null pointer, which memcpy must not be given.
  if (size) std::memcpy(bytes.data() + kFrameHeaderBytes, payload, size);
  return bytes;
}

std::vector<uint8_t> EncodeExecuteReply(uint32_t word) {
  uint8_t payload[kExecuteReplyBytes];
  PutLittleEndian(payload, word);
  return EncodeFrame(FrameKind::ExecuteReply, payload, sizeof payload);
}

uint32_t ExecuteReplyWord(const Frame& frame) { return GetLittleEndian(frame.payload.data()); }

bool IsCommandText(const uint8_t* data, size_t size) {
  if (size == 0 || size > kMaxExecuteBytes || data[size - 1] != 0) return false;
  // The search stops short of the last byte, so reaching that position means the only zero is the
  // terminator.
  return std::find(data, data + size - 1, 0) == data + size - 1;
}

FrameReader::Status FrameReader::CheckHeader() {
  size_t minimum = 0;
  size_t maximum = 0;
  payloadLength_ = GetLittleEndian(header_);
  if (!Limits(side_, header_[4], &minimum, &maximum)) return Status::Malformed;
  if (payloadLength_ < minimum || payloadLength_ > maximum) return Status::Malformed;
  // Memory is taken only after the length has passed its limit, so the peer's number alone cannot
  // force a large allocation.
  payload_.assign(payloadLength_, 0);
  return Status::NeedMore;
}

FrameReader::Status FrameReader::ReadFrom(int fd) {
  for (;;) {
    const bool inHeader = filled_ < kFrameHeaderBytes;
    // Tested before recv(): a Connect with an empty topic is complete at 5 bytes, and a recv() of
    // 0 bytes would return 0 and look like a closed socket.
    if (!inHeader && filled_ == kFrameHeaderBytes + payloadLength_) {
      return PayloadWellFormed(static_cast<FrameKind>(header_[4]), payload_) ? Status::Complete : Status::Malformed;
    }
    uint8_t* target = inHeader ? header_ + filled_ : payload_.data() + (filled_ - kFrameHeaderBytes);
    const size_t wanted = inHeader ? kFrameHeaderBytes - filled_ : kFrameHeaderBytes + payloadLength_ - filled_;
    const ssize_t got = ::recv(fd, target, wanted, MSG_DONTWAIT);
    if (got == 0) return Status::Closed;
    if (got < 0) {
      if (errno == EINTR) continue;
      // A peer that closes with bytes of ours unread resets the connection.
      if (errno == ECONNRESET) return Status::Closed;
      if (errno == EAGAIN || errno == EWOULDBLOCK) return Status::NeedMore;
      return Status::Failed;
    }
    filled_ += static_cast<size_t>(got);
    if (inHeader && filled_ == kFrameHeaderBytes) {
      // NeedMore here means the header was accepted, and the loop goes on to the payload.
      const Status header = CheckHeader();
      if (header != Status::NeedMore) return header;
    }
  }
}

Frame FrameReader::Take() {
  Frame frame{static_cast<FrameKind>(header_[4]), std::move(payload_)};
  payload_.clear();
  // A zero count sends the next ReadFrom back to the header and makes InsideFrame false.
  filled_ = 0;
  payloadLength_ = 0;
  return frame;
}

bool SendAll(int fd, const std::vector<uint8_t>& bytes, Deadline deadline) {
  size_t sent = 0;
  while (sent < bytes.size()) {
    const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n > 0) {
      sent += static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      // WaitFor polls once even when the time is up, so the deadline is tested first to keep an
      // expired one from granting another try.
      if (RemainingMs(deadline) == 0 || !WaitFor(fd, POLLOUT, deadline)) return false;
      continue;
    }
    return false;
  }
  return true;
}

bool WaitReadable(int fd, Deadline deadline) { return WaitFor(fd, POLLIN, deadline); }

}  // namespace win32
