// Fuzz target: the bytes a peer of the automation transport may send, read
// by the frame reader of either side through a real socket pair, as the
// server and the client read them. Every frame taken must be one of the
// reader's side and within its kind's limit; whatever the bytes, the reader
// ends in a status and never holds more than one frame.
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>

#include "platform/win32/dde_wire.h"

namespace {

using win32::FrameKind;
using win32::FrameReader;
using win32::WireSide;

void Check(bool condition) {
  if (!condition) std::abort();
}

bool TakesKind(WireSide side, FrameKind kind) {
  if (side == WireSide::Server) return kind == FrameKind::Connect || kind == FrameKind::Execute;
  return kind == FrameKind::ConnectReply || kind == FrameKind::ExecuteReply;
}

void ReadAll(WireSide side, const uint8_t* data, size_t size) {
  int fds[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) return;
  // The whole input is queued, then the sending end closes, so the reader
  // meets the end of the stream where the input ends.
  int buffer = static_cast<int>(size) + 4096;
  ::setsockopt(fds[0], SOL_SOCKET, SO_SNDBUF, &buffer, sizeof buffer);
  ::fcntl(fds[0], F_SETFL, O_NONBLOCK);
  size_t sent = 0;
  while (sent < size) {
    const ssize_t n = ::send(fds[0], data + sent, size - sent, MSG_NOSIGNAL);
    if (n <= 0) break;
    sent += static_cast<size_t>(n);
  }
  ::close(fds[0]);
  ::fcntl(fds[1], F_SETFL, O_NONBLOCK);
  FrameReader reader(side);
  for (;;) {
    const FrameReader::Status status = reader.ReadFrom(fds[1]);
    if (status != FrameReader::Status::Complete) break;
    const win32::Frame frame = reader.Take();
    Check(TakesKind(side, frame.kind));
    Check(frame.payload.size() <= win32::kMaxExecuteBytes);
    if (frame.kind == FrameKind::Execute) Check(win32::IsCommandText(frame.payload.data(), frame.payload.size()));
    if (frame.kind == FrameKind::Connect) Check(frame.payload.size() <= win32::kMaxTopicChars);
  }
  ::close(fds[1]);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ReadAll(WireSide::Server, data, size);
  ReadAll(WireSide::Client, data, size);
  return 0;
}
