#include "tools/velquin-export/private_viewer.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

#include "tools/client/service_call.h"

extern char** environ;

namespace {

// How long the probe of the viewer, once it says it is ready, may wait.
constexpr double kProbeSeconds = 5;
// The viewer ends within a few seconds of SIGTERM (after the page in hand).
constexpr auto kStopWait = std::chrono::seconds(20);
// A socket's path holds at most 107 bytes; the runtime folder adds
// "/velquin-export-<pid>-XXXXXX/velquin-<uid>/dde/VEZADUVAVOZI", some 65
// more.
constexpr size_t kMaxRuntimeBaseChars = 36;

// The folder under which the runtime folder is made: the user's runtime
// folder, else TMPDIR, else /tmp (relative ones count as unset, as the
// private folder's rule has it; one too long for a socket's path too).
std::string RuntimeBase() {
  for (const char* name : {"XDG_RUNTIME_DIR", "TMPDIR"}) {
    const char* value = std::getenv(name);
    if (value && value[0] == '/' && std::strlen(value) <= kMaxRuntimeBaseChars) return value;
  }
  return "/tmp";
}

// The environment of the viewer: this one with its runtime and
// configuration folders replaced.
std::vector<std::string> ViewerEnvironment(const std::string& folder) {
  std::vector<std::string> environment;
  for (char** entry = environ; *entry; ++entry) {
    const std::string_view text = *entry;
    if (text.starts_with("XDG_RUNTIME_DIR=") || text.starts_with("XDG_CONFIG_HOME=")) continue;
    environment.emplace_back(text);
  }
  environment.push_back("XDG_RUNTIME_DIR=" + folder);
  // The runtime folder stands for the configuration folder too: the
  // viewer writes no settings for an automation command, and a folder less
  // is one less to make and remove on a disk.
  environment.push_back("XDG_CONFIG_HOME=" + folder);
  return environment;
}

constexpr char kFolderPrefix[] = "velquin-export-";

// The runtime folders that earlier runs killed outright (SIGKILL leaves no
// way to clean up; their viewers ended with them) are removed: only the
// user's own real folders, named for a process that no longer runs.
void RemoveFoldersOfEndedRuns(const std::string& base) {
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(base, ec)) {
    const std::string name = entry.path().filename().string();
    if (!name.starts_with(kFolderPrefix)) continue;
    char* end = nullptr;
    const long pid = std::strtol(name.c_str() + std::strlen(kFolderPrefix), &end, 10);
    struct stat status;
    if (pid <= 0 || *end != '-' || ::lstat(entry.path().c_str(), &status) != 0 || !S_ISDIR(status.st_mode) ||
        status.st_uid != ::getuid())
      continue;
    if (::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH) continue;
    std::filesystem::remove_all(entry.path(), ec);  // never follows a link inside
  }
}

std::vector<char*> Pointers(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  for (std::string& text : texts) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

// With a standard stream of this program closed, a new descriptor may take
// its number, which the child's dup2 onto the standard streams would then
// overwrite (or leave to close on exec). Moved above them; -1 stays -1.
int AboveStandardStreams(int fd) {
  if (fd < 0 || fd > STDERR_FILENO) return fd;
  const int above = ::fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
  ::close(fd);
  return above;
}

double SecondsLeft(PrivateViewer::Clock::time_point until) {
  return std::chrono::duration<double>(until - PrivateViewer::Clock::now()).count();
}

// Every signal this program catches goes back to its default, as exec
// would do; ignored ones stay ignored. Only system calls: it runs in a
// vfork child.
void ResetCaughtSignals() {
  for (int signal = 1; signal < NSIG; ++signal) {
    struct sigaction action;
    if (::sigaction(signal, nullptr, &action) != 0) continue;
    const bool caught =
        (action.sa_flags & SA_SIGINFO) || (action.sa_handler != SIG_DFL && action.sa_handler != SIG_IGN);
    if (!caught) continue;
    struct sigaction byDefault {};
    byDefault.sa_handler = SIG_DFL;
    ::sigaction(signal, &byDefault, nullptr);
  }
}

enum class ReadResult { Byte, End, Nothing };

// Waits at most `seconds` for the pipe to hold a byte or to end.
ReadResult WaitToRead(int fd, double seconds, char* byte) {
  pollfd watched{fd, POLLIN, 0};
  const int ms = static_cast<int>(std::min(seconds * 1000 + 1, double{INT_MAX}));
  if (::poll(&watched, 1, ms) <= 0) return ReadResult::Nothing;
  const ssize_t got = ::read(fd, byte, 1);
  if (got == 1) return ReadResult::Byte;
  if (got == 0) return ReadResult::End;
  return errno == EINTR || errno == EAGAIN ? ReadResult::Nothing : ReadResult::End;
}

}  // namespace

PrivateViewer::~PrivateViewer() {
  Stop();
  for (int fd : {ready_, log_})
    if (fd >= 0) ::close(fd);
  if (!folder_.empty()) {
    std::error_code ec;
    std::filesystem::remove_all(folder_, ec);  // never follows a link inside
  }
}

bool PrivateViewer::Start(const ViewerPaths& paths, const std::string& pdfPath, Clock::time_point deadline,
                          int threads) {
  RemoveFoldersOfEndedRuns(RuntimeBase());
  // The process id in the name tells a later run whether this one is over.
  std::string pattern = RuntimeBase() + "/" + kFolderPrefix + std::to_string(::getpid()) + "-XXXXXX";
  if (!::mkdtemp(pattern.data())) {
    error_ = "A runtime folder cannot be made in " + RuntimeBase() + " (" + std::strerror(errno) + ").";
    return false;
  }
  folder_ = pattern;
  // The log lives in memory: nothing of it reaches a disk unless it is
  // shown, and nothing is left to remove.
  log_ = AboveStandardStreams(::memfd_create("velquin-viewer-log", MFD_CLOEXEC));
  const int null = AboveStandardStreams(::open("/dev/null", O_RDONLY | O_CLOEXEC));
  int ready[2] = {-1, -1};
  if (log_ < 0 || null < 0 || ::pipe2(ready, O_CLOEXEC) != 0) {
    error_ = std::string("The viewer's log or its readiness pipe cannot be made (") + std::strerror(errno) + ").";
    if (null >= 0) ::close(null);
    return false;
  }
  const int log = log_;
  ready_ = ready[0];
  ready[1] = AboveStandardStreams(ready[1]);
  std::vector<std::string> arguments = {paths.viewer,  "--headless", "--plugins",
                                        paths.plugins, "--ready-fd", std::to_string(ready[1])};
  if (threads > 0) arguments.insert(arguments.end(), {"--threads", std::to_string(threads)});
  arguments.push_back(pdfPath);
  std::vector<std::string> environment = ViewerEnvironment(folder_);
  std::vector<char*> argv = Pointers(arguments);
  std::vector<char*> envp = Pointers(environment);
  const pid_t parent = ::getpid();
  // vfork: the child lends this program's memory until its exec, so that no
  // page table is copied and no page copied on a write (some sixty page
  // faults of every start). Signals wait meanwhile: a handler of this
  // program must never run in the child, which takes the defaults exec
  // would give it before it lets them in.
  sigset_t allSignals, previousMask;
  sigfillset(&allSignals);
  ::pthread_sigmask(SIG_SETMASK, &allSignals, &previousMask);
  pid_ = ::vfork();
  if (pid_ == 0) {
    ResetCaughtSignals();
    ::pthread_sigmask(SIG_SETMASK, &previousMask, nullptr);
    // The viewer ends with this program, however it ends.
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (::getppid() != parent) ::_exit(127);
    ::dup2(null, STDIN_FILENO);
    ::dup2(log, STDOUT_FILENO);
    ::dup2(log, STDERR_FILENO);
    ::fcntl(ready[1], F_SETFD, 0);  // the one descriptor the viewer keeps
    ::execve(argv[0], argv.data(), envp.data());
    ::_exit(127);
  }
  ::pthread_sigmask(SIG_SETMASK, &previousMask, nullptr);
  for (int fd : {null, ready[1]}) ::close(fd);
  if (pid_ < 0) {
    error_ = std::string("The viewer cannot be started: ") + std::strerror(errno) + ".";
    return false;
  }
  if (!WaitUntilReady(deadline)) return false;
  // From here on this program's client talks to the viewer's service. One
  // probe tells a service that did not start from one that answers.
  ::setenv("XDG_RUNTIME_DIR", folder_.c_str(), 1);
  ServiceCall probe;
  probe.probe = true;
  probe.timeoutSeconds = std::max(0.001, std::min(SecondsLeft(deadline), kProbeSeconds));
  const ServiceAnswer answer = CallService(probe);
  if (answer.answered) return true;
  if (answer.failure.failure == win32::DdeFailure::TimedOut)
    error_ = "The viewer's automation service did not answer in time.";
  else
    error_ = "The viewer's automation service cannot be reached: " + answer.failure.text;
  return false;
}

bool PrivateViewer::WaitUntilReady(Clock::time_point deadline) {
  for (;;) {
    const double left = SecondsLeft(deadline);
    if (left <= 0) {
      error_ = "The viewer's automation service did not answer in time.";
      return false;
    }
    char byte = 0;
    switch (WaitToRead(ready_, left, &byte)) {
      case ReadResult::Byte:
        return true;
      case ReadResult::End:
        error_ = "The viewer ended before its automation service answered.";
        return false;
      case ReadResult::Nothing:
        break;  // the time is up, or a signal came: the loop looks again
    }
  }
}

bool PrivateViewer::Exited() {
  if (pid_ <= 0) return true;
  int status = 0;
  const pid_t done = ::waitpid(pid_, &status, WNOHANG);
  if (done == pid_ || (done < 0 && errno == ECHILD)) {
    pid_ = -1;
    return true;
  }
  return false;
}

void PrivateViewer::Stop() {
  if (Exited()) return;
  ::kill(pid_, SIGTERM);
  // The viewer's end closes its end of the pipe; it is reaped then.
  const Clock::time_point until = Clock::now() + kStopWait;
  bool ended = false;
  char byte = 0;
  while (!ended && ready_ >= 0 && SecondsLeft(until) > 0)
    ended = WaitToRead(ready_, SecondsLeft(until), &byte) == ReadResult::End;
  if (!ended && Exited()) return;
  if (!ended) ::kill(pid_, SIGKILL);
  ::waitpid(pid_, nullptr, 0);
  pid_ = -1;
}

std::string PrivateViewer::Log() const {
  std::string text;
  if (log_ < 0) return text;
  char buffer[4096];
  for (off_t at = 0;;) {
    const ssize_t got = ::pread(log_, buffer, sizeof buffer, at);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return text;
    text.append(buffer, static_cast<size_t>(got));
    at += got;
  }
}
