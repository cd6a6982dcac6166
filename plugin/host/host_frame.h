// Host exception frames as the plug-in opens them:
//
//   DURING
//     ... host calls that may raise ...
//   HANDLER
//     ... runs after a raise; the frame is already popped ...
//   END_HANDLER
//
// Between DURING and HANDLER hold only plain data and handles (a raise
// skips destructors); locals written inside and read in the handler must be
// volatile. The handler must not raise. A C++ exception (an allocation that
// fails) thrown between DURING and HANDLER pops the frame and goes on up:
// no dead jump buffer is left on the host's frame stack.
#pragma once

#include <csetjmp>

#include "plugin/host/host_services.h"

// Jumps back into the frame's buffer with 1. Never returns.
[[noreturn]] void RestoreProc(void* jumpBuffer);

#define DURING                                             \
  {                                                        \
    std::jmp_buf hostFrameBuffer_;                         \
    ASPushExceptionFrame(&hostFrameBuffer_, &RestoreProc); \
    if (setjmp(hostFrameBuffer_) == 0) {                   \
      try {
#define HANDLER            \
  }                        \
  catch (...) {            \
    ASPopExceptionFrame(); \
    throw;                 \
  }                        \
  ASPopExceptionFrame();   \
  }                        \
  else {                   \
    ASPopExceptionFrame();
#define END_HANDLER \
  }                 \
  }
