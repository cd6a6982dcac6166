// The frames of the automation transport. Each frame is a 5-byte header,
// the payload's length (32-bit little-endian) and its kind (one byte), then
// the payload:
//
//   Connect       client -> server  the topic's text, no zero (0..255 bytes)
//   Execute       client -> server  the command text and its terminating zero
//   ConnectReply  server -> client  one byte: 1 accepted, 0 refused
//   ExecuteReply  server -> client  the answer word, 32-bit little-endian
//
// A conversation is one Connect, answered, then any number of Execute
// frames, each answered in turn; either side ends it by closing the socket.
// A reader refuses a header whose kind is not one of its side's or whose
// length is over that kind's limit before reading the payload, so a peer
// can never make the other side hold more than one frame of kMaxFrameBytes.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace win32 {

constexpr size_t kFrameHeaderBytes = 5;
// An execute command is a few hundred characters: 255 for the PDF path, 255
// for the output base, 99 for the compression text, five numeric fields of
// at most 11 and eight commas. 64 KiB leaves room for any command of that
// kind while bounding what one connection can make the server hold.
constexpr size_t kMaxExecuteBytes = 64 * 1024;
// DDE string handles hold at most 255 characters.
constexpr size_t kMaxTopicChars = 255;
constexpr size_t kMaxFrameBytes = kFrameHeaderBytes + kMaxExecuteBytes;

enum class FrameKind : uint8_t {
  Connect = 0x01,
  Execute = 0x02,
  ConnectReply = 0x81,
  ExecuteReply = 0x82,
};

struct Frame {
  FrameKind kind = FrameKind::Connect;
  std::vector<uint8_t> payload;
};

// The bytes of one frame. The payload must be within its kind's limit.
// Never raises but for memory exhaustion.
std::vector<uint8_t> EncodeFrame(FrameKind kind, const void* payload, size_t size);
std::vector<uint8_t> EncodeExecuteReply(uint32_t word);

// The answer word of a well-formed ExecuteReply frame. Never raises.
uint32_t ExecuteReplyWord(const Frame& frame);

// Which frames a reader takes: a server reads what clients send, a client
// what servers send.
enum class WireSide { Server, Client };

// Reads frames from a socket a piece at a time, never more than the frame
// in hand needs, so bytes of later frames stay queued in the socket.
class FrameReader {
 public:
  enum class Status {
    NeedMore,   // the socket has nothing more now; the frame is not complete
    Complete,   // a well-formed frame is ready: Take it
    Closed,     // the peer closed or reset the socket (possibly inside a frame)
    Malformed,  // a kind of the other side, an unknown kind, an oversized
                // length or a payload of the wrong form
    Failed,     // the socket failed
  };

  explicit FrameReader(WireSide side) : side_(side) {}

  // Reads, never blocking, until a frame is complete or no byte is waiting.
  // Never raises but for memory exhaustion.
  Status ReadFrom(int fd);

  // The completed frame; the reader starts on the next one. Never raises.
  Frame Take();

  // True when some of a frame has been read but not all of it.
  bool InsideFrame() const { return filled_ > 0; }

 private:
  Status CheckHeader();

  WireSide side_;
  uint8_t header_[kFrameHeaderBytes] = {};
  std::vector<uint8_t> payload_;
  size_t filled_ = 0;  // bytes of the current frame read so far
  size_t payloadLength_ = 0;
};

// True when size bytes are a command text and its terminating zero: at
// least the zero, at most kMaxExecuteBytes, no zero before the last byte.
// Never raises.
bool IsCommandText(const uint8_t* data, size_t size);

using Deadline = std::chrono::steady_clock::time_point;

// Sends all bytes, each send() without blocking, waiting in poll() until the
// deadline for room (a deadline already past: not at all). False when the time ran out or
// the socket failed; a part may then have been sent. Never raises
// SIGPIPE or an exception.
bool SendAll(int fd, const std::vector<uint8_t>& bytes, Deadline deadline);

// Waits until the socket is readable (or closed, or failed) or the deadline
// passes; false when the deadline passed first. Never raises.
bool WaitReadable(int fd, Deadline deadline);

}  // namespace win32
