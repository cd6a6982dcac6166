// Host exception frames. The code that opens a frame pushes it with its
// jump buffer and the plug-in's restore procedure, then arms the buffer
// with setjmp. ASRaise makes the host call the restore procedure of the
// innermost frame, which jumps back into the buffer with the value 1 and
// never returns. Both branches pop the frame.
//
// A longjmp skips destructors: between arming and popping a frame the
// caller holds only plain data and handles; locals written inside and read
// in the handler are volatile.
#pragma once

#include "as_types.h"

// Takes the frame's jump buffer (a jmp_buf) and jumps into it with 1.
typedef void (*ACRestoreProc)(void* jumpBuffer);

// Error codes raised by the host.
constexpr ASErrorCode ErrGeneral = 1;
