/*
 * Carries a host raise back to the plug-in's handler.
 */
#include "plugin/host/host_frame.h"

// The 1 fails DURING's setjmp test, so HANDLER's branch runs.
void RestoreProc(void* jumpBuffer) { std::longjmp(*static_cast<std::jmp_buf*>(jumpBuffer), 1); }
