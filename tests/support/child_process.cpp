/*
 * Starts a child through posix_spawnp with both its output streams on one pipe, and gathers what
 * it prints while waiting with a deadline. The constructor leaves a process id and the pipe's read
 * end; the waits call ReadSome, which fills output_ and sets out_ to -1 once the pipe ends. Only
 * Reap takes the child's status from the system, so after WaitForOutput alone Status() still says
 * kStillRunning, even if the child has ended.
 */
#include "tests/support/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace velquin_test {

namespace {

int StatusOf(int waitStatus) {
  if (WIFEXITED(waitStatus)) return WEXITSTATUS(waitStatus);
  // A child ended by SIGKILL (9) gives 137.
  if (WIFSIGNALED(waitStatus)) return 128 + WTERMSIG(waitStatus);
  return kStillRunning;
}

}  // namespace

ChildProcess::ChildProcess(const std::vector<std::string>& argv) {
  int fds[2];
  if (argv.empty() || pipe2(fds, O_CLOEXEC) != 0) {
    status_ = 127;
    return;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, fds[1], STDERR_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = -1;
  const int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent's copy of the write end must go, or the pipe would never report its end after the
  // child exits.
  close(fds[1]);
  out_ = fds[0];
  // pid_ stays -1 here, so Signal, Reap and the destructor leave it alone; kill with -1 would
  // reach every process the user may signal.
  if (rc != 0) {
    status_ = 127;
    return;
  }
  pid_ = pid;
}

ChildProcess::~ChildProcess() {
  if (pid_ > 0 && status_ == kStillRunning) {
    kill(pid_, SIGKILL);
    Reap(true);
  }
  if (out_ >= 0) close(out_);
}

bool ChildProcess::ReadSome(std::chrono::milliseconds wait) {
  if (out_ < 0) return false;
  pollfd p{out_, POLLIN, 0};
  // False also means that nothing came in time; only a closed pipe or a read error resets out_.
  if (poll(&p, 1, static_cast<int>(wait.count())) <= 0) return false;
  char buffer[4096];
  const ssize_t n = read(out_, buffer, sizeof buffer);
  if (n <= 0) {
    close(out_);
    out_ = -1;
    return false;
  }
  output_.append(buffer, static_cast<size_t>(n));
  return true;
}

void ChildProcess::Reap(bool block) {
  // Once reaped, the id may belong to another process, so a known status is never asked for again.
  if (pid_ <= 0 || status_ != kStillRunning) return;
  int waitStatus = 0;
  if (waitpid(pid_, &waitStatus, block ? 0 : WNOHANG) == pid_) status_ = StatusOf(waitStatus);
}

bool ChildProcess::WaitForOutput(const std::string& text, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (output_.find(text) == std::string::npos && out_ >= 0) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    ReadSome(std::min(left, std::chrono::milliseconds(100)));
  }
  return output_.find(text) != std::string::npos;
}

int ChildProcess::WaitForExit(std::chrono::milliseconds timeout) {
  constexpr std::chrono::milliseconds kStep(20);
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  // The deadline is checked after a read and a reap, so a timeout of zero still notices a child
  // that has ended.
  for (;;) {
    // Keep the pipe drained, so a child writing much never blocks.
    if (out_ >= 0)
      ReadSome(kStep);
    else
      usleep(static_cast<useconds_t>(std::chrono::microseconds(kStep).count()));
    Reap(false);
    if (status_ != kStillRunning || std::chrono::steady_clock::now() >= deadline) break;
  }
  // Output may remain in the pipe after the exit; reading stops at its end or after 100 ms of
  // silence, as when a grandchild holds it open.
  if (status_ != kStillRunning)
    while (ReadSome(std::chrono::milliseconds(100))) {
    }
  return status_;
}

void ChildProcess::Signal(int signal) {
  if (pid_ > 0 && status_ == kStillRunning) kill(pid_, signal);
}

int RunProgram(const std::vector<std::string>& argv, std::string* output) {
  ChildProcess child(argv);
  // Tests give the readers small files; an hour is "forever" for a test.
  child.WaitForExit(std::chrono::hours(1));
  if (output) *output = child.Output();
  return child.Status();
}

int EndedProcessId() {
  const pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  int status = 0;
  ::waitpid(child, &status, 0);
  return child;
}

}  // namespace velquin_test
