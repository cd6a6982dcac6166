// SIGTERM and SIGINT end the application's event loop cleanly: the
// handler only posts a quit to the message queue and writes a byte into a
// pipe (what a signal handler may safely do), and a socket notifier on the
// pipe's other end quits the loop on the user-interface thread, from where
// shutdown runs as usual.
//
// A plug-in's run does not return to the event loop until it ends, so the
// notifier waits for it; the run's poll between pages sees the posted quit
// and ends the run after the page in hand, as Cancel does. A second signal
// while the first one waits for that ends the process at once, by the
// signal's default action; files a run leaves are whole at every moment, so
// that loses only the page in hand. A signal from another sender within a
// second of the first is the same request delivered twice (a terminal's
// Ctrl+C reaches the whole process group, and velquin-export passes it on
// to its viewer too) and changes nothing.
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
