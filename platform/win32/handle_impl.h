// Kernel objects of the handle table, private to platform/win32: what a
// HANDLE names (open files); CloseHandle ends any of them.
#pragma once

#include <memory>

#include "process_state.h"

namespace win32 {

struct KernelObject {
  virtual ~KernelObject() = default;
};

// Takes ownership; the handle is the object's address.
HANDLE RegisterKernelObject(std::unique_ptr<KernelObject> object);

// Null when the handle is not a live kernel object.
KernelObject* LookupKernelObject(HANDLE handle);

}  // namespace win32
