// How the command-line clients tell what an export run wrote: one line per
// file written on standard output ("wrote PATH (3 pages, 1275 x 1650
// pixels)"), and on standard error each error file the run wrote with its
// new text and each expected file that is missing or not whole.
#pragma once

#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>

#include "tools/client/run_watch.h"

std::string WrittenLine(const WrittenOutput& output);

// Prints the outcome; the first `alreadyListed` written files were printed
// as they appeared (see OutputProgress) and are not listed again; with
// listWritten false none is. program prefixes the lines of standard error.
// When nothing was written and no error file says why, the sentence
// nothingWrittenWhy (when given) says it in place of the guesses of a
// client that does not know the viewer.
void PrintOutcome(const char* program, const RunOutcome& outcome, bool listWritten, size_t alreadyListed = 0,
                  const std::string& nothingWrittenWhy = {});

// Prints each output file of a run on standard output as soon as it is
// whole: a page's file once the next one appears (the service writes them
// in order), so a reader never sees a half-written name. Runs on a thread
// of its own from construction to Stop(). A multi-page file is listed only
// by PrintOutcome.
class OutputProgress {
 public:
  explicit OutputProgress(const RunWatch& watch);
  ~OutputProgress();
  OutputProgress(const OutputProgress&) = delete;
  OutputProgress& operator=(const OutputProgress&) = delete;

  // Ends the thread; answers how many files it printed.
  size_t Stop();

 private:
  void Watch();

  const RunWatch& watch_;
  // Stop wakes the thread at once: the end of the run waits for no poll.
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stop_ = false;  // under mutex_
  size_t printed_ = 0;
  std::thread thread_;
};
