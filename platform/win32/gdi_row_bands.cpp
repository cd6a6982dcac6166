#include "gdi_row_bands.h"

#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace win32 {

namespace {

// Below this many pixels a transfer takes a few milliseconds at most, less
// than waking the workers is worth.
constexpr uint64_t kMinThreadedPixels = 256 * 1024;

std::atomic<int> bandLimit{0};

int UsableCores() {
  cpu_set_t set;
  CPU_ZERO(&set);
  // The cores this process may run on (taskset narrows them), else all.
  if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
  return std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
}

// Workers kept for the process's life, each waiting for the next run's
// bands. The caller of a run works on its bands too.
class BandPool {
 public:
  explicit BandPool(int workers) {
    try {
      for (int i = 0; i < workers; ++i) threads_.emplace_back([this] { Work(); });
    } catch (const std::system_error&) {
      // Fewer threads than asked: the runs share what there is.
    }
  }

  int Threads() const { return static_cast<int>(threads_.size()) + 1; }

  // Runs task(0) to task(count - 1), returning when all have finished; false,
  // having run nothing, when another run is going on or the pool has stopped.
  bool Run(int count, const std::function<void(int)>& task) {
    std::unique_lock<std::mutex> run(runMutex_, std::try_to_lock);
    if (!run.owns_lock()) return false;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (stopping_) return false;
      task_ = &task;
      next_ = 0;
      count_ = count;
      finished_ = 0;
    }
    wake_.notify_all();
    TakeTasks();
    std::unique_lock<std::mutex> lock(mutex_);
    done_.wait(lock, [this] { return finished_ == count_; });
    task_ = nullptr;
    count_ = 0;
    return true;
  }

  // Ends the workers; later runs are refused.
  void Stop() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stopping_ = true;
    }
    wake_.notify_all();
    for (std::thread& t : threads_)
      if (t.joinable()) t.join();
  }

 private:
  // Runs the current run's tasks not yet taken, one at a time.
  void TakeTasks() {
    std::unique_lock<std::mutex> lock(mutex_);
    while (next_ < count_) {
      const int index = next_++;
      const std::function<void(int)>* task = task_;
      lock.unlock();
      (*task)(index);
      lock.lock();
      if (++finished_ == count_) done_.notify_one();
    }
  }

  void Work() {
    for (;;) {
      {
        std::unique_lock<std::mutex> lock(mutex_);
        wake_.wait(lock, [this] { return stopping_ || next_ < count_; });
        if (stopping_) return;
      }
      TakeTasks();
    }
  }

  std::mutex runMutex_;  // one run at a time
  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable done_;
  const std::function<void(int)>* task_ = nullptr;
  int next_ = 0;
  int count_ = 0;
  int finished_ = 0;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

// The pool is made on first use and never destroyed, so that nothing run
// at exit finds it gone; its workers are ended at exit (or when the library
// is unloaded). A child made by fork() has none of its parent's workers, so
// it never uses the pool and never waits for them.
BandPool* pool = nullptr;
pid_t poolOwner = 0;

void StopPool() {
  if (getpid() == poolOwner) pool->Stop();
}

BandPool* SharedPool() {
  static BandPool* const made = [] {
    BandPool* p = new BandPool(std::min(UsableCores(), kMaxRowBands) - 1);
    pool = p;
    poolOwner = getpid();
    std::atexit(StopPool);
    return p;
  }();
  return getpid() == poolOwner ? made : nullptr;
}

}  // namespace

void SetRowBandLimit(int limit) { bandLimit.store(std::max(0, limit), std::memory_order_relaxed); }

void ForEachRowBand(uint32_t rows, uint64_t pixels, const std::function<void(int, uint32_t, uint32_t)>& work) {
  const int limit = bandLimit.load(std::memory_order_relaxed);
  BandPool* p = pixels >= kMinThreadedPixels && limit != 1 && rows > 1 ? SharedPool() : nullptr;
  const int most = static_cast<int>(std::min<uint32_t>(rows, kMaxRowBands));
  const int bands = p ? std::min({p->Threads(), most, limit ? limit : kMaxRowBands}) : 1;
  if (bands > 1) {
    auto band = [&](int i) {
      work(i, static_cast<uint32_t>(uint64_t{rows} * i / bands),
           static_cast<uint32_t>(uint64_t{rows} * (i + 1) / bands));
    };
    if (p->Run(bands, band)) return;
  }
  work(0, 0, rows);
}

}  // namespace win32
