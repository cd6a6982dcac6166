// Frames on a socket pair: read in pieces, one frame at a time, refused by
// their header before their payload is read.
#include "platform/win32/dde_wire.h"

#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "dde_support.h"

namespace {

using Status = win32::FrameReader::Status;
using win32::FrameKind;
using win32::WireSide;

// A connected pair of local stream sockets: the reader under test gets fds_[0], the test writes
// into fds_[1]. The object owns both descriptors and closes whichever are still open when it goes
// out of scope.
class SocketPair {
 public:
  SocketPair() { ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds_); }
  ~SocketPair() {
    if (fds_[0] >= 0) ::close(fds_[0]);
    if (fds_[1] >= 0) ::close(fds_[1]);
  }
  int reader() const { return fds_[0]; }
  int writer() const { return fds_[1]; }
  void Write(const std::vector<uint8_t>& bytes) const {
    // An ASSERT returns only from this void helper, so a short write marks the test as failed but
    // the calling test goes on.
    ASSERT_EQ(::write(fds_[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  void CloseWriter() {
    ::close(fds_[1]);
    // The -1 keeps the destructor from closing the same descriptor number a second time.
    fds_[1] = -1;
  }
  // FIONREAD counts the bytes that have arrived but were not read, without taking them, so a test
  // can see what the reader left behind.
  int Waiting() const {
    int bytes = 0;
    ::ioctl(fds_[0], FIONREAD, &bytes);
    return bytes;
  }

 private:
  int fds_[2] = {-1, -1};
};

// The size counts the closing zero of c_str(), which is part of an Execute payload: "first," has 6
// characters and travels as 7 bytes.
std::vector<uint8_t> Command(const std::string& text) {
  return win32::EncodeFrame(FrameKind::Execute, text.c_str(), text.size() + 1);
}

TEST(FrameReader, ReadsAFrameArrivingByteByByte) {
  SocketPair pair;
  const std::string command = "/in/a.pdf,/out/a,0,BMP,0,1,24,0,";
  const std::vector<uint8_t> frame = Command(command);
  win32::FrameReader reader(WireSide::Server);
  // The loop stops one byte short of the frame. With a single byte to be had each time, ReadFrom
  // must return instead of waiting for the rest, and must keep what it already has from call to
  // call.
  for (size_t i = 0; i + 1 < frame.size(); ++i) {
    pair.Write({frame[i]});
    ASSERT_EQ(reader.ReadFrom(pair.reader()), Status::NeedMore) << "after byte " << i;
    EXPECT_TRUE(reader.InsideFrame());
  }
  pair.Write({frame.back()});
  ASSERT_EQ(reader.ReadFrom(pair.reader()), Status::Complete);
  // Once the frame is taken the reader has to stand between frames again, which the last check of
  // this test asks of InsideFrame.
  const win32::Frame taken = reader.Take();
  EXPECT_EQ(taken.kind, FrameKind::Execute);
  EXPECT_EQ(std::string(taken.payload.begin(), taken.payload.end()), command + '\0');
  EXPECT_FALSE(reader.InsideFrame());
}

TEST(FrameReader, LeavesTheNextFrameInTheSocket) {
  SocketPair pair;
  const std::vector<uint8_t> first = Command("first,");
  const std::vector<uint8_t> second = Command("second,");
  std::vector<uint8_t> both = first;
  both.insert(both.end(), second.begin(), second.end());
  // Both frames go out in one write, and a stream keeps no boundary between them, so only the
  // length in the first header tells the reader where to stop.
  pair.Write(both);
  win32::FrameReader reader(WireSide::Server);
  ASSERT_EQ(reader.ReadFrom(pair.reader()), Status::Complete);
  EXPECT_EQ(reader.Take().payload.size(), 7u);
  // The whole second frame must still be waiting in the socket; a reader that read ahead would
  // leave fewer bytes here.
  EXPECT_EQ(pair.Waiting(), static_cast<int>(second.size()));
  ASSERT_EQ(reader.ReadFrom(pair.reader()), Status::Complete);
  EXPECT_EQ(reader.Take().payload.size(), 8u);
  // The socket is empty but its writer is still open, so this is NeedMore and not Closed.
  EXPECT_EQ(reader.ReadFrom(pair.reader()), Status::NeedMore);
}

// The cases stand on both sides of each limit, such as a topic of 255 bytes and one of 256. A kind
// is judged by who reads it: 0x01 passes at the server and is refused at the client.
TEST(FrameReader, JudgesHeadersBeforeTheirPayload) {
  const struct {
    const char* what;
    WireSide side;
    uint32_t length;
    uint8_t kind;
    Status expected;  // with the header alone in the socket
  } cases[] = {
      {"execute at the limit", WireSide::Server, win32::kMaxExecuteBytes, 0x02, Status::NeedMore},
      {"execute over the limit", WireSide::Server, win32::kMaxExecuteBytes + 1, 0x02, Status::Malformed},
      {"empty execute", WireSide::Server, 0, 0x02, Status::Malformed},
      {"topic at the limit", WireSide::Server, 255, 0x01, Status::NeedMore},
      {"topic over the limit", WireSide::Server, 256, 0x01, Status::Malformed},
      {"a client's kind at the client", WireSide::Client, 1, 0x01, Status::Malformed},
      {"a server's kind at the server", WireSide::Server, 1, 0x81, Status::Malformed},
      {"kind 0", WireSide::Server, 0, 0x00, Status::Malformed},
      {"kind 3", WireSide::Server, 1, 0x03, Status::Malformed},
      {"connect reply of 1", WireSide::Client, 1, 0x81, Status::NeedMore},
      {"connect reply of 2", WireSide::Client, 2, 0x81, Status::Malformed},
      {"execute reply of 4", WireSide::Client, 4, 0x82, Status::NeedMore},
      {"execute reply of 3", WireSide::Client, 3, 0x82, Status::Malformed},
      {"execute reply of 4 GiB", WireSide::Client, 0xFFFFFFFF, 0x82, Status::Malformed},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SocketPair pair;
    // No payload follows, so c.length is only a claim. NeedMore then means that the header was
    // accepted, Malformed that length and kind alone were enough to refuse it.
    pair.Write(dde_test::RawFrame(c.length, c.kind, {}));
    win32::FrameReader reader(c.side);
    EXPECT_EQ(reader.ReadFrom(pair.reader()), c.expected);
  }
}

// These headers are all in order, so the verdict rests on the bytes after them: a command has
// exactly one zero, at its end, a topic has none, and a connect reply is 0 or 1.
TEST(FrameReader, JudgesPayloadForm) {
  const struct {
    const char* what;
    WireSide side;
    uint8_t kind;
    std::vector<uint8_t> payload;
    Status expected;
  } cases[] = {
      {"a command and its zero", WireSide::Server, 0x02, {'a', ',', 0}, Status::Complete},
      {"only the zero", WireSide::Server, 0x02, {0}, Status::Complete},
      {"no zero at the end", WireSide::Server, 0x02, {'a', ','}, Status::Malformed},
      {"a zero inside", WireSide::Server, 0x02, {'a', 0, 'b', 0}, Status::Malformed},
      {"an empty topic", WireSide::Server, 0x01, {}, Status::Complete},
      {"a topic with a zero", WireSide::Server, 0x01, {'a', 0}, Status::Malformed},
      {"accepted", WireSide::Client, 0x81, {1}, Status::Complete},
      {"refused", WireSide::Client, 0x81, {0}, Status::Complete},
      {"neither", WireSide::Client, 0x81, {2}, Status::Malformed},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SocketPair pair;
    pair.Write(dde_test::RawFrame(static_cast<uint32_t>(c.payload.size()), c.kind, c.payload));
    win32::FrameReader reader(c.side);
    EXPECT_EQ(reader.ReadFrom(pair.reader()), c.expected);
  }
}

TEST(FrameReader, ReportsAnEndInsideAFrame) {
  SocketPair pair;
  const std::vector<uint8_t> frame = Command("cut short,");
  // The payload alone is 11 bytes, "cut short," and its zero, so 8 bytes are an unfinished frame
  // however they divide between header and payload.
  pair.Write(std::vector<uint8_t>(frame.begin(), frame.begin() + 8));
  // Bytes already written stay readable after the close. One ReadFrom call has to take them and
  // find the end behind them.
  pair.CloseWriter();
  win32::FrameReader reader(WireSide::Server);
  EXPECT_EQ(reader.ReadFrom(pair.reader()), Status::Closed);
}

TEST(FrameWriter, ReplyWordRoundTrips) {
  SocketPair pair;
  // The word has its top bit set and four different bytes, so a lost byte or a sign carried too
  // far would show.
  pair.Write(win32::EncodeExecuteReply(0x80FF1234));
  win32::FrameReader reader(WireSide::Client);
  ASSERT_EQ(reader.ReadFrom(pair.reader()), Status::Complete);
  EXPECT_EQ(win32::ExecuteReplyWord(reader.Take()), 0x80FF1234u);
}

TEST(SendAll, GivesUpAtTheDeadlineWhenThePeerDoesNotRead) {
  SocketPair pair;
  // Nobody reads the other end, so the blocks pile up until the socket takes no more. The loop's
  // 1000 blocks would come to 62.5 MiB, and all the calls share one fixed deadline.
  const std::vector<uint8_t> block(64 * 1024, 'x');
  const auto soon = std::chrono::steady_clock::now() + std::chrono::milliseconds(100);
  bool sent = true;
  for (int i = 0; i < 1000 && sent; ++i) sent = win32::SendAll(pair.writer(), block, soon);
  EXPECT_FALSE(sent);
  EXPECT_GE(std::chrono::steady_clock::now(), soon);
}

}  // namespace
