// The C edges of the plug-in: the procedures that the host, the DDE library
// or a dialog's window system call (menu commands, the compute-enabled
// procedure, the initialisation and unload callbacks, the DDE callback). No
// C++ exception may cross back over one: the caller is C, and a throw
// through it ends the process, or worse, leaves the host's state half
// changed. An allocation that fails is the one thing that throws here.
#pragma once

#include <utility>

// Runs body and gives back its result; when it throws, runs failed (which
// tells the run's failure the way the run tells it) and gives back its
// result instead; when that throws too, gives back fallback. Never raises.
template <class Result, class Body, class Failed>
Result AtCEdge(Body&& body, Failed&& failed, Result fallback) noexcept {
  try {
    return std::forward<Body>(body)();
  } catch (...) {
  }
  try {
    return std::forward<Failed>(failed)();
  } catch (...) {
  }
  return fallback;
}

// The same for a procedure without a result.
template <class Body, class Failed>
void AtCEdge(Body&& body, Failed&& failed) noexcept {
  try {
    std::forward<Body>(body)();
    return;
  } catch (...) {
  }
  try {
    std::forward<Failed>(failed)();
  } catch (...) {
  }
}
