/*
 * Turns a service name into the path of its Unix socket and finds out who is at the other end of a
 * connection. ServiceSocketPath checks the name before it touches the private directory, then
 * folds it. The three peer queries share one kernel lookup, PeerCredentials, and give no peer when
 * it fails.
 */
#include "dde_socket.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// The folder of the private directory that holds the services' sockets.
constexpr char kSocketFolder[] = "dde";

bool IsNameCharacter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-' || c == '.';
}

}  // namespace

namespace win32 {

bool IsValidServiceName(std::string_view service) {
  // The leading dot rule also keeps out "." and "..", which the character test alone would pass.
  if (service.empty() || service.size() > kMaxServiceChars || service[0] == '.') return false;
  for (char c : service)
    if (!IsNameCharacter(c)) return false;
  return true;
}

std::string FoldedServiceName(std::string_view service) {
  std::string folded(service);
  for (char& c : folded)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return folded;
}

PrivatePath ServiceSocketPath(std::string_view service) {
  if (!IsValidServiceName(service)) return {{}, "\"" + std::string(service) + "\" is not a valid service name."};
  PrivatePath folder = PrivateSubdirectory(kSocketFolder);
  if (!folder.ok()) return folder;
  const std::string path = folder.path + "/" + FoldedServiceName(service);
  // The array must hold the terminating zero too, so with 108 bytes a path of 107 passes and one
  // of 108 is refused.
  if (path.size() >= sizeof(sockaddr_un{}.sun_path))
    return {{}, "The socket path " + path + " is longer than a socket address holds."};
  return {path, {}};
}

namespace {

std::optional<ucred> PeerCredentials(int fd) {
  ucred credentials{};
  socklen_t size = sizeof credentials;
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0 || size != sizeof credentials)
    return std::nullopt;
  // A socket without a peer reports process 0 and the overflow user, which
  // is a real user (nobody): it must not pass for one.
  if (credentials.pid == 0) return std::nullopt;
  return credentials;
}

}  // namespace

std::optional<uid_t> PeerUser(int fd) {
  const std::optional<ucred> peer = PeerCredentials(fd);
  if (!peer) return std::nullopt;
  return peer->uid;
}

bool IsOwnUserPeer(int fd) {
  const std::optional<uid_t> peer = PeerUser(fd);
  return peer && *peer == ::geteuid();
}

std::optional<pid_t> OwnUserPeerProcess(int fd) {
  const std::optional<ucred> peer = PeerCredentials(fd);
  // User and process come from one lookup, so the process returned is the one whose user was
  // compared.
  if (!peer || peer->uid != ::geteuid()) return std::nullopt;
  return peer->pid;
}

}  // namespace win32
