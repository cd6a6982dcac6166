#include "platform/viewer/quit_signals.h"

#include <fcntl.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QSocketNotifier>
#include <csignal>
#include <stdexcept>

#include "platform/win32/message_queue.h"

namespace viewer {

namespace {

// The pipe's ends; plain ints, as the signal handler reads them.
int gPipe[2] = {-1, -1};
volatile sig_atomic_t gReceived = 0;

constexpr int kSignals[] = {SIGTERM, SIGINT};

void OnSignal(int signal) {
  if (gReceived != 0) {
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
  action.sa_handler = &OnSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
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
