// Programs run by tests: the viewer itself, and the independent readers
// (mutool, tiffinfo, ...). A program's standard output and standard error
// are captured together. Arguments go straight to the program, never
// through a shell.
#pragma once

#include <chrono>
#include <string>
#include <vector>

namespace velquin_test {

// What a finished program came to: its exit status, or 128 + the signal
// that ended it. kStillRunning while it runs.
constexpr int kStillRunning = -1;

// Runs a program (looked up in PATH) to its end and returns its status;
// *output receives what it printed. 127 when it cannot be started.
int RunProgram(const std::vector<std::string>& argv, std::string* output = nullptr);

// The id of a process that has ended: a child that exits at once, reaped.
int EndedProcessId();

class ChildProcess {
 public:
  // Starts the program; Status() is 127 at once when it cannot be started.
  explicit ChildProcess(const std::vector<std::string>& argv);
  // A child still running is killed and reaped.
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // Reads the child's output until it holds the text, the child ends or
  // the time is up; true when the text appeared.
  bool WaitForOutput(const std::string& text, std::chrono::milliseconds timeout);
  // Waits until the child ends or the time is up; returns its status, or
  // kStillRunning.
  int WaitForExit(std::chrono::milliseconds timeout);
  void Signal(int signal);
  int Status() const { return status_; }
  int Pid() const { return pid_; }
  const std::string& Output() const { return output_; }

 private:
  // Reads what is there, waiting at most the given time; false at the end
  // of the output.
  bool ReadSome(std::chrono::milliseconds wait);
  void Reap(bool block);

  int pid_ = -1;
  int out_ = -1;
  int status_ = kStillRunning;
  std::string output_;
};

}  // namespace velquin_test
