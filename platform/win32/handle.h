// Handles of kernel objects (open files).
#pragma once

#include "windows_types.h"

// Ends a kernel object. FALSE (last error ERROR_INVALID_HANDLE) when the
// handle is not live; never raises.
BOOL CloseHandle(HANDLE object);
