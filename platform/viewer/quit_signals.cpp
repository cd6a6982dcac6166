#include "platform/viewer/quit_signals.h"

#include <fcntl.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QSocketNotifier>
#include <csignal>
#include <ctime>
#include <stdexcept>

#include "platform/win32/message_queue.h"

namespace viewer {

namespace {

// The pipe's ends; plain ints, as the signal handler reads them.
int gPipe[2] = {-1, -1};
volatile sig_atomic_t gReceived = 0;
// Who sent the first signal (a process id, or kSentByKernel) and when.
volatile sig_atomic_t gFirstSender = 0;
volatile sig_atomic_t gFirstSecond = 0;
volatile sig_atomic_t gFirstNanosecond = 0;

constexpr int kSignals[] = {SIGTERM, SIGINT};

// A terminal's Ctrl+C comes from the kernel, not a process.
constexpr sig_atomic_t kSentByKernel = -1;
// One request often arrives twice, from two senders at once: a terminal's
// Ctrl+C reaches its whole process group, and a parent that stops its
// viewer on a signal (velquin-export) passes it on as well; so do a
// service manager that signals every process of a group and the parent.
// A signal from another sender this soon after the first is that same
// request; a person's second Ctrl+C comes from the same sender.
constexpr long kSameRequestNanoseconds = 1'000'000'000;

sig_atomic_t SenderOf(const siginfo_t* info) {
  const bool byProcess = info->si_code == SI_USER || info->si_code == SI_QUEUE || info->si_code == SI_TKILL;
  return byProcess ? static_cast<sig_atomic_t>(info->si_pid) : kSentByKernel;
}

long NanosecondsSinceFirst(const timespec& now) {
  return (now.tv_sec - gFirstSecond) * 1'000'000'000L + (now.tv_nsec - gFirstNanosecond);
}

void OnSignal(int signal, siginfo_t* info, void*) {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);  // async-signal-safe
  const sig_atomic_t sender = SenderOf(info);
  if (gReceived != 0) {
    if (sender != gFirstSender && NanosecondsSinceFirst(now) < kSameRequestNanoseconds) return;
    // Asked twice: no more waiting for a page in hand. The signal is
    // blocked while its handler runs, so the default action takes it on
    // the way out.
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(signal, &action, nullptr);
    raise(signal);
    return;
  }
  gFirstSender = sender;
  gFirstSecond = static_cast<sig_atomic_t>(now.tv_sec);
  gFirstNanosecond = static_cast<sig_atomic_t>(now.tv_nsec);
  gReceived = signal;
  ::PostQuitMessage(0);
  const unsigned char byte = 1;
  // Nothing to do when the pipe is full: a quit is pending already.
  [[maybe_unused]] const ssize_t written = write(gPipe[1], &byte, 1);
}

}  // namespace

QuitOnSignals::QuitOnSignals() {
  if (pipe2(gPipe, O_CLOEXEC | O_NONBLOCK) != 0) throw std::runtime_error("cannot make the signal pipe");
  gReceived = 0;
  notifier_ = std::make_unique<QSocketNotifier>(gPipe[0], QSocketNotifier::Read);
  QObject::connect(notifier_.get(), &QSocketNotifier::activated, [] {
    unsigned char bytes[16];
    while (read(gPipe[0], bytes, sizeof bytes) > 0) {
    }
    QCoreApplication::quit();
  });
  struct sigaction action {};
  action.sa_sigaction = &OnSignal;
  sigemptyset(&action.sa_mask);
  // Both signals blocked while either is handled: the handler's state is
  // set by one at a time.
  for (int s : kSignals) sigaddset(&action.sa_mask, s);
  action.sa_flags = SA_RESTART | SA_SIGINFO;
  for (int s : kSignals) sigaction(s, &action, nullptr);
}

QuitOnSignals::~QuitOnSignals() {
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  for (int s : kSignals) sigaction(s, &action, nullptr);
  notifier_.reset();
  close(gPipe[0]);
  close(gPipe[1]);
  gPipe[0] = gPipe[1] = -1;
}

int QuitOnSignals::Received() const { return gReceived; }

}  // namespace viewer
