// A headless velquin-viewer of velquin-export's own: started with the PDF
// file open as its document view, in a runtime folder made for it alone
// (its XDG_RUNTIME_DIR, so its automation socket is its own and parallel
// runs never meet), which is its configuration folder too (so it reads and
// writes none of the user's settings), and stopped when the command is
// done. Its standard output and error go to a log in memory, shown when
// something goes wrong. The folder is named for this process; a later
// run removes the folders of runs that were killed before they could.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>

#include "tools/velquin-export/program_paths.h"

class PrivateViewer {
 public:
  using Clock = std::chrono::steady_clock;

  PrivateViewer() = default;
  // Stops the viewer when it runs and removes the runtime folder.
  ~PrivateViewer();
  PrivateViewer(const PrivateViewer&) = delete;
  PrivateViewer& operator=(const PrivateViewer&) = delete;

  // Makes the runtime folder, starts the viewer with pdfPath (absolute)
  // open, waits until the viewer says on a pipe that it is ready (no probing
  // in a loop), points this process's automation client at the viewer's
  // service (XDG_RUNTIME_DIR) and checks that it answers, at most until the
  // deadline. False with the sentence in error() when it did not. Never
  // raises, short of memory exhaustion. threads: the viewer's --threads, 0
  // for its own choice.
  bool Start(const ViewerPaths& paths, const std::string& pdfPath, Clock::time_point deadline, int threads = 0);

  // Asks the viewer to end (SIGTERM: a run in hand ends after its page) and
  // waits for it (the end of the pipe), a few seconds at most, then kills
  // it. Never raises.
  void Stop();

  // What the viewer printed so far. Never raises.
  std::string Log() const;
  const std::string& error() const { return error_; }
  pid_t pid() const { return pid_; }

 private:
  bool Exited();
  // False with the sentence in error_ when the viewer ended first or the
  // deadline passed.
  bool WaitUntilReady(Clock::time_point deadline);

  std::string folder_;
  pid_t pid_ = -1;
  int ready_ = -1;  // our end of the viewer's readiness pipe
  int log_ = -1;    // the viewer's standard output and error, in memory
  std::string error_;
};
