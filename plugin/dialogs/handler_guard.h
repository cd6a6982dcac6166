// The dialogs' handlers (a button clicked, a list's choice changed) run
// inside the window system's delivery of input, Qt's signals and event
// loop, which no C++ exception may cross: the caller there is not ours, and
// a throw through it leaves its state half changed. A handler's body runs
// under HandlerGuard::Run: an exception (an allocation that fails) is kept
// and the handler's failure step runs instead (a modal dialog ends with
// kHandlerFailed); back on the plug-in's side, after DoModal, Rethrow throws it
// again, so that the run's own C edge tells it as the run's failure.
#pragma once

#include <exception>
#include <utility>

// What a modal dialog ends with when a handler failed: -1, as a dialog that
// cannot be made; DoModal throws the handler's exception in its place.
constexpr int kHandlerFailed = -1;

class HandlerGuard {
 public:
  // Runs the handler; when it throws, keeps the first exception and runs
  // failed. Never raises.
  template <class Handler, class Failed>
  void Run(Handler&& handler, Failed&& failed) noexcept {
    try {
      std::forward<Handler>(handler)();
      return;
    } catch (...) {
      if (!failure_) failure_ = std::current_exception();
    }
    try {
      std::forward<Failed>(failed)();
    } catch (...) {
    }
  }

  // Throws the exception a handler kept, once; nothing when none was.
  void Rethrow() {
    if (failure_) std::rethrow_exception(std::exchange(failure_, nullptr));
  }

 private:
  std::exception_ptr failure_;
};
