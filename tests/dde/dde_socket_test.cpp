// Service names, socket paths, and the peer check on real socket pairs.
#include "platform/win32/dde_socket.h"

#include <grp.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "dde_support.h"

namespace {

// Letters of either case, digits, underscore, dash and an inner dot pass, as do 64 characters but
// not 65. The row with a zero byte gives its length of 5, since a plain literal would end at the
// zero and test only "nul".
TEST(ServiceName, OnlyPlainNamesAreValid) {
  const struct {
    std::string name;
    bool valid;
  } cases[] = {
      {"VEZADUVAVOZI", true},
      {"vezaduvavozi", true},
      {"My_Service-2.1", true},
      {std::string(64, 'n'), true},
      {std::string(65, 'n'), false},
      {"", false},
      {".hidden", false},
      {"..", false},
      {"a/b", false},
      {"../up", false},
      {"sp ace", false},
      {std::string("nul\0x", 5), false},
      {"\xC3\xA9", false},
      {"star*", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(win32::IsValidServiceName(c.name), c.valid);
  }
}

TEST(ServiceSocketPath, FoldsCaseInsideThePrivateDirectory) {
  // Has to exist before the path is asked for, because it points XDG_RUNTIME_DIR at its own
  // folder.
  dde_test::RuntimeDirectory runtime;
  const win32::PrivatePath path = win32::ServiceSocketPath("VezaduVavozi");
  ASSERT_TRUE(path.ok()) << path.error;
  EXPECT_EQ(path.path, runtime.PrivatePath() + "/dde/VEZADUVAVOZI");
  EXPECT_FALSE(win32::ServiceSocketPath("../x").ok());
}

TEST(ServiceSocketPath, RefusesAPathLongerThanASocketAddress) {
  dde_test::RuntimeDirectory runtime;
  // The folder from mkdtemp has 17 characters, so this path has 17 + 1 + 90 = 108 and fills
  // sun_path on Linux even before the private directory and the name are added.
  const std::string deep = runtime.path() + "/" + std::string(90, 'd');
  ASSERT_EQ(::mkdir(deep.c_str(), 0700), 0);
  ::setenv("XDG_RUNTIME_DIR", deep.c_str(), 1);
  const win32::PrivatePath path = win32::ServiceSocketPath("VEZADUVAVOZI");
  EXPECT_FALSE(path.ok());
  EXPECT_NE(path.error.find("longer than a socket address holds"), std::string::npos) << path.error;
}

TEST(PeerUser, OwnSocketPairIsAccepted) {
  int pair[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
  // Both ends were made by this process, so the kernel holds its effective user as the peer of
  // either.
  EXPECT_EQ(win32::PeerUser(pair[0]), ::geteuid());
  EXPECT_TRUE(win32::IsOwnUserPeer(pair[0]));
  EXPECT_TRUE(win32::IsOwnUserPeer(pair[1]));
  ::close(pair[0]);
  ::close(pair[1]);
}

TEST(PeerUser, NoPeerIsRefused) {
  int pipeEnds[2];
  ASSERT_EQ(::pipe(pipeEnds), 0);
  // A pipe is not a socket and has no peer credentials, so the answer is empty rather than some
  // user id.
  EXPECT_FALSE(win32::PeerUser(pipeEnds[0]).has_value());
  EXPECT_FALSE(win32::IsOwnUserPeer(pipeEnds[0]));
  ::close(pipeEnds[0]);
  ::close(pipeEnds[1]);
  // An unconnected socket reports the overflow user, nobody: not a peer.
  const int lone = ::socket(AF_UNIX, SOCK_STREAM, 0);
  EXPECT_FALSE(win32::PeerUser(lone).has_value());
  ::close(lone);
  EXPECT_FALSE(win32::PeerUser(-1).has_value());
}

// A socket pair made by a process of another user, handed over to us.
TEST(PeerUser, AnotherUsersSocketPairIsRefused) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to make a socket pair as another user; skipped";
  int channel[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, channel), 0);
  const pid_t child = ::fork();
  if (child == 0) {
    // Groups go first and the user last: once setuid has given up root, the process may no longer
    // change its groups.
    if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(1);
    int theirs[2];
    // Made after the switch, since the kernel fixes a pair's credentials at creation.
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, theirs) != 0) ::_exit(2);
    // On a stream socket, a descriptor has to travel with at least one byte of ordinary data.
    char byte = 'x';
    iovec io{&byte, 1};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
    msghdr message{};
    message.msg_iov = &io;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    cmsghdr* header = CMSG_FIRSTHDR(&message);
    header->cmsg_level = SOL_SOCKET;
    header->cmsg_type = SCM_RIGHTS;
    header->cmsg_len = CMSG_LEN(sizeof(int));
    std::memcpy(CMSG_DATA(header), &theirs[0], sizeof(int));
    ::_exit(::sendmsg(channel[1], &message, 0) == 1 ? 0 : 3);
  }
  ASSERT_GT(child, 0);
  char byte = 0;
  iovec io{&byte, 1};
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
  msghdr message{};
  message.msg_iov = &io;
  message.msg_iovlen = 1;
  message.msg_control = control;
  message.msg_controllen = sizeof control;
  const ssize_t got = ::recvmsg(channel[0], &message, 0);
  int status = 0;
  ::waitpid(child, &status, 0);
  ASSERT_EQ(got, 1) << "child status " << status;
  cmsghdr* header = CMSG_FIRSTHDR(&message);
  ASSERT_NE(header, nullptr);
  int fd = -1;
  // The kernel has installed a new descriptor for the same socket here, and this process has to
  // close it.
  std::memcpy(&fd, CMSG_DATA(header), sizeof(int));
  // The credentials date from the pair's creation, so they name 65534 even if the sender has
  // exited; this process runs as user 0, hence the refusal below.
  EXPECT_EQ(win32::PeerUser(fd), static_cast<uid_t>(65534));
  EXPECT_FALSE(win32::IsOwnUserPeer(fd));
  ::close(fd);
  ::close(channel[0]);
  ::close(channel[1]);
}

}  // namespace
