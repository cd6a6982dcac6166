#include "tools/velquin-export/private_viewer.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>
#include <vector>

#include "tools/client/service_call.h"

extern char** environ;

namespace {

// How long one probe of the starting viewer may wait; the viewer answers
// only from its event loop, once the document is open.
constexpr double kProbeSeconds = 5;
constexpr auto kProbePause = std::chrono::milliseconds(20);
// The viewer ends within a few seconds of SIGTERM (after the page in hand).
constexpr auto kStopWait = std::chrono::seconds(20);
constexpr char kLogName[] = "viewer.log";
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
    if (text.starts_with("XDG_RUNTIME_DIR=") || text.starts_with("XDG_CONFIG_HOME=") ||
        text.starts_with("QT_QPA_PLATFORM="))
      continue;
    environment.emplace_back(text);
  }
  environment.push_back("XDG_RUNTIME_DIR=" + folder);
  environment.push_back("XDG_CONFIG_HOME=" + folder + "/config");
  environment.push_back("QT_QPA_PLATFORM=offscreen");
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

}  // namespace

PrivateViewer::~PrivateViewer() {
  Stop();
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
  if (::mkdir((folder_ + "/config").c_str(), 0700) != 0) {
    error_ = "The viewer's configuration folder cannot be made in " + folder_ + ".";
    return false;
  }
  const int log = ::open((folder_ + "/" + kLogName).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  const int null = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  if (log < 0 || null < 0) {
    error_ = "The viewer's log file cannot be made in " + folder_ + ".";
    if (log >= 0) ::close(log);
    if (null >= 0) ::close(null);
    return false;
  }
  std::vector<std::string> arguments = {paths.viewer, "--headless", "--plugins", paths.plugins};
  if (threads > 0) arguments.insert(arguments.end(), {"--threads", std::to_string(threads)});
  arguments.push_back(pdfPath);
  std::vector<std::string> environment = ViewerEnvironment(folder_);
  std::vector<char*> argv = Pointers(arguments);
  std::vector<char*> envp = Pointers(environment);
  const pid_t parent = ::getpid();
  pid_ = ::fork();
  if (pid_ == 0) {
    // The viewer ends with this program, however it ends.
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (::getppid() != parent) ::_exit(127);
    ::dup2(null, STDIN_FILENO);
    ::dup2(log, STDOUT_FILENO);
    ::dup2(log, STDERR_FILENO);
    ::execve(argv[0], argv.data(), envp.data());
    ::_exit(127);
  }
  ::close(log);
  ::close(null);
  if (pid_ < 0) {
    error_ = std::string("The viewer cannot be started: ") + std::strerror(errno) + ".";
    return false;
  }
  // From here on this program's client talks to the viewer's service.
  ::setenv("XDG_RUNTIME_DIR", folder_.c_str(), 1);
  ServiceCall probe;
  probe.probe = true;
  for (;;) {
    const double left = std::chrono::duration<double>(deadline - Clock::now()).count();
    if (left <= 0) {
      error_ = "The viewer's automation service did not answer in time.";
      return false;
    }
    probe.timeoutSeconds = std::min(left, kProbeSeconds);
    const ServiceAnswer answer = CallService(probe);
    if (answer.answered) return true;
    if (Exited()) {
      error_ = "The viewer ended before its automation service answered.";
      return false;
    }
    if (answer.failure.failure != win32::DdeFailure::NoService &&
        answer.failure.failure != win32::DdeFailure::TimedOut) {
      error_ = "The viewer's automation service cannot be reached: " + answer.failure.text;
      return false;
    }
    std::this_thread::sleep_for(kProbePause);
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
  const Clock::time_point until = Clock::now() + kStopWait;
  while (Clock::now() < until) {
    if (Exited()) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ::kill(pid_, SIGKILL);
  ::waitpid(pid_, nullptr, 0);
  pid_ = -1;
}

std::string PrivateViewer::Log() const {
  if (folder_.empty()) return {};
  std::ifstream in(folder_ + "/" + kLogName, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
