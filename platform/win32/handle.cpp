/*
 * Keeps kernel objects alive in the process state's table, keyed by address: registering hands
 * ownership to the table, and closing erases the entry, which destroys the object.
 */
#include "handle.h"

#include "handle_impl.h"
#include "last_error.h"

namespace win32 {

HANDLE RegisterKernelObject(std::unique_ptr<KernelObject> object) {
  KernelObject* raw = object.get();
  State().kernelObjects.emplace(raw, std::move(object));
  return raw;
}

KernelObject* LookupKernelObject(HANDLE handle) {
  auto& objects = State().kernelObjects;
  // Only compared as a key, so a closed handle is not dereferenced.
  auto it = objects.find(static_cast<KernelObject*>(handle));
  return it == objects.end() ? nullptr : it->second.get();
}

}  // namespace win32

BOOL CloseHandle(HANDLE object) {
  auto& objects = win32::State().kernelObjects;
  auto it = objects.find(static_cast<win32::KernelObject*>(object));
  if (it == objects.end()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  objects.erase(it);
  return TRUE;
}
