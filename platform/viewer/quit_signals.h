// SIGTERM and SIGINT end the application's event loop cleanly: the
// handler only writes a byte into a pipe (the one thing a signal handler
// may safely do), and a socket notifier on the pipe's other end quits the
// loop on the user-interface thread, from where shutdown runs as usual.
#pragma once

#include <memory>

class QSocketNotifier;

namespace viewer {

class QuitOnSignals {
 public:
  // Installs the handlers; needs the application object. Throws
  // std::runtime_error when the pipe cannot be made.
  QuitOnSignals();
  // Restores the default handlers and closes the pipe.
  ~QuitOnSignals();
  QuitOnSignals(const QuitOnSignals&) = delete;
  QuitOnSignals& operator=(const QuitOnSignals&) = delete;

  // The signal that ended the loop, or 0.
  int Received() const;

 private:
  std::unique_ptr<QSocketNotifier> notifier_;
};

}  // namespace viewer
