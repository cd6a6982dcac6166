/*
 * Holds one error code per thread, ERROR_SUCCESS until one is set.
 */
#include "last_error.h"

namespace {
thread_local DWORD gLastError = ERROR_SUCCESS;
}

DWORD GetLastError() { return gLastError; }

void SetLastError(DWORD code) { gLastError = code; }
