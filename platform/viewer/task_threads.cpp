/*
 * Hands each task to an idle kept thread or a new one, and lets its owner wait for the end. One
 * mutex guards the workers' slots and the tasks' done flags; work itself runs with the mutex
 * released.
 */
#include <exception>

#include "platform/viewer/task_threads_impl.h"

namespace viewer {

void Task::join() {
  std::unique_lock<std::mutex> lock(threads_->mutex_);
  threads_->finished_.wait(lock, [this] { return done_; });
  threads_ = nullptr;
  done_ = false;
}

TaskThreads::~TaskThreads() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  for (auto& worker : workers_) worker->wake.notify_one();
  for (auto& worker : workers_) worker->thread.join();
}

bool TaskThreads::Start(Task& task, std::function<void()> work) noexcept {
  Worker* idle = nullptr;
  try {
    std::unique_lock<std::mutex> lock(mutex_);
    for (auto& worker : workers_)
      if (!worker->work) idle = worker.get();
    if (!idle) {
      // Should growing the vector throw after the thread had started, destroying that joinable
      // thread would end the process.
      workers_.reserve(workers_.size() + 1);
      auto worker = std::make_unique<Worker>();
      worker->thread = std::thread(&TaskThreads::Run, this, worker.get());
      idle = worker.get();
      workers_.push_back(std::move(worker));  // room reserved: cannot throw
    }
    idle->work = std::move(work);
    idle->task = &task;
    task.threads_ = this;
    task.done_ = false;
  } catch (const std::exception&) {
    return false;  // no thread or memory: the caller does the work itself
  }
  idle->wake.notify_one();
  return true;
}

void TaskThreads::Run(Worker* worker) {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    worker->wake.wait(lock, [&] { return stopping_ || worker->work; });
    // Work already handed over is still run when stopping.
    if (!worker->work) return;  // stopping, with nothing in hand
    lock.unlock();
    worker->work();
    lock.lock();
    worker->work = nullptr;
    // The task is last touched under the lock: once join returns, its owner may destroy it.
    worker->task->done_ = true;
    worker->task = nullptr;
    finished_.notify_all();
  }
}

}  // namespace viewer
