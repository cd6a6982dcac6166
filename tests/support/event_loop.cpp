#include "tests/support/event_loop.h"

#include <QEventLoop>
#include <QTimer>

namespace velquin_test {

namespace {

// How long one turn of the loop waits for events before done() is asked
// again: short against the waits, long enough not to spin.
constexpr int kTurnMilliseconds = 5;
// How long a program may take to start, and to go once killed.
constexpr int kStartMilliseconds = 10000;
constexpr int kKilledMilliseconds = 5000;

}  // namespace

bool PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!done()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    QEventLoop loop;
    QTimer::singleShot(kTurnMilliseconds, &loop, &QEventLoop::quit);
    loop.exec();
  }
  return true;
}

QStringList ArgumentList(const std::vector<std::string>& arguments) {
  QStringList list;
  for (const std::string& a : arguments) list << QString::fromStdString(a);
  return list;
}

ProgramResult RunWhilePumping(QProcess& process, const QString& program, const QStringList& arguments,
                              std::chrono::milliseconds timeout) {
  process.start(program, arguments);
  ProgramResult result;
  if (!process.waitForStarted(kStartMilliseconds)) return result;
  if (!PumpUntil([&] { return process.state() == QProcess::NotRunning; }, timeout)) {
    process.kill();
    process.waitForFinished(kKilledMilliseconds);
  } else if (process.exitStatus() == QProcess::NormalExit) {
    result.exitCode = process.exitCode();
  }
  result.out = process.readAllStandardOutput().toStdString();
  result.err = process.readAllStandardError().toStdString();
  return result;
}

}  // namespace velquin_test
