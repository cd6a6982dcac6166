// Where a service's socket lives and who may talk on it.
//
// A service's socket is <private directory>/dde/<NAME>, NAME the service
// name in ASCII upper case (service names match without regard to case). A
// service name is 1 to kMaxServiceChars characters of letters, digits, '_',
// '-' and '.', not starting with '.': it becomes a file name, so it can
// never name another folder or a hidden file.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "private_directory.h"

namespace win32 {

// A socket's address holds 107 characters of path; a short name leaves room
// for a deep private directory.
constexpr size_t kMaxServiceChars = 64;

// Never raises.
bool IsValidServiceName(std::string_view service);

// The name in ASCII upper case: the form in which names are compared and
// socket files are named. Never raises.
std::string FoldedServiceName(std::string_view service);

// The socket path of a valid service name, with the dde folder made when
// missing; an error when the private directory is refused or the path is
// longer than a socket address holds. Never raises.
PrivatePath ServiceSocketPath(std::string_view service);

// The user of the process at the other end of a connected Unix socket, as
// the kernel recorded it when the connection (or socket pair) was made;
// none when the descriptor is not such a socket. Never raises.
std::optional<uid_t> PeerUser(int fd);

// True when the peer runs as this process's effective user. Never raises.
bool IsOwnUserPeer(int fd);

// The process at the other end of a connected Unix socket (for a client,
// the server that listens), when it runs as this process's effective user;
// none otherwise. Never raises.
std::optional<pid_t> OwnUserPeerProcess(int fd);

}  // namespace win32
