// Threads kept for the host's work beside the plug-in's thread: a page read
// ahead (read_ahead.cpp) and a call drawn ahead (ahead_drawing_impl.h). An
// export starts one of each per page or band, and making a thread costs
// the thread that makes it some 80 microseconds in this process (its stack
// mapped and guarded among the process's many mappings, measured on the
// 100-page black-and-white export: about a twentieth of the plug-in's
// thread); a thread kept from one task to the next costs a wake-up.
//
// A task is started and joined like a thread: the owner joins it before it
// touches what the task writes or drops what it reads, and the join orders
// everything the task did before what follows it. A thread is made when
// every kept one is busy; all of them are kept until the host ends.
#pragma once

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace viewer {

class TaskThreads;

// One task's run, joined like a thread. Destroying a task that was started
// and not joined waits for it.
class Task {
 public:
  Task() = default;
  ~Task() {
    if (joinable()) join();
  }
  Task(const Task&) = delete;
  Task& operator=(const Task&) = delete;

  // Started and not joined yet.
  bool joinable() const { return threads_ != nullptr; }
  // Waits until the work has returned. Only when joinable.
  void join();

 private:
  friend class TaskThreads;
  TaskThreads* threads_ = nullptr;
  bool done_ = false;  // under the threads' mutex
};

class TaskThreads {
 public:
  TaskThreads() = default;
  // Stops and joins every kept thread once its task, if any, has returned.
  ~TaskThreads();
  TaskThreads(const TaskThreads&) = delete;
  TaskThreads& operator=(const TaskThreads&) = delete;

  // Runs `work` (which never raises) on a kept thread that is idle, or on
  // a new one; `task` becomes joinable. False, with nothing started, when
  // no thread or memory can be had. `task` must not be joinable. Never
  // raises.
  bool Start(Task& task, std::function<void()> work) noexcept;

 private:
  friend class Task;
  struct Worker {
    std::thread thread;
    // Its own, so that a task wakes the one thread that runs it.
    std::condition_variable wake;  // work came, or all stop
    std::function<void()> work;    // the task in hand; empty while idle
    Task* task = nullptr;
  };
  void Run(Worker* worker);

  std::mutex mutex_;
  std::condition_variable finished_;  // a task has returned
  std::vector<std::unique_ptr<Worker>> workers_;
  bool stopping_ = false;
};

}  // namespace viewer
