// Waiting while this thread's event loop runs, so that a service or a
// child process of the test can be answered meanwhile.
#pragma once

#include <QProcess>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace velquin_test {

// Runs the event loop until done() is true; false when the time ran out.
// Never raises (unless done() does).
bool PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout = std::chrono::seconds(10));

struct ProgramResult {
  int exitCode = -1;  // -1: it did not start, did not finish in time, or crashed
  std::string out;
  std::string err;
};

// Arguments as QProcess takes them.
QStringList ArgumentList(const std::vector<std::string>& arguments);

// Starts the program with the arguments (the process's environment and
// current folder as set) and waits for its end while the event loop runs; a
// program still running when the time is up is killed. Never raises.
ProgramResult RunWhilePumping(QProcess& process, const QString& program, const QStringList& arguments,
                              std::chrono::milliseconds timeout);

}  // namespace velquin_test
