// The AcroSupport table: fixed-point arithmetic, host path objects and the
// default file system.
//
// A host path object is a zero-terminated copy of the path text owned by
// the host; its handle is the address of the text. It lives until
// ASFileSysReleasePath, and the host counts the live ones.
#include <cstring>

#include "platform/viewer/fixed_math.h"
#include "platform/viewer/host_impl.h"

namespace viewer {

namespace {

ASFixed ASFixedMulImpl(ASFixed a, ASFixed b) noexcept { return FixedMul(a, b); }

void ASFixedMatrixConcatImpl(ASFixedMatrix* result, const ASFixedMatrix* m1, const ASFixedMatrix* m2) noexcept {
  if (result && m1 && m2) *result = FixedMatrixConcat(*m1, *m2);
}

void ASFixedMatrixTransformRectImpl(ASFixedRect* result, const ASFixedMatrix* m, const ASFixedRect* r) noexcept {
  if (result && m && r) *result = FixedMatrixTransformRect(*m, *r);
}

ASPathName NewPath(HostState& host, const char* text) {
  const size_t size = std::strlen(text) + 1;
  auto copy = std::make_unique<char[]>(size);
  std::memcpy(copy.get(), text, size);
  const char* handle = copy.get();
  host.paths.emplace(handle, std::move(copy));
  return reinterpret_cast<ASPathName>(const_cast<char*>(handle));
}

ASPathName ASPathFromPlatformPathImpl(const char* platformPath) noexcept {
  HostState* host = CurrentState();
  return host && platformPath ? NewPath(*host, platformPath) : nullptr;
}

ASFileSys ASGetDefaultFileSysImpl() noexcept {
  HostState* host = CurrentState();
  return host ? reinterpret_cast<ASFileSys>(&host->fileSys) : nullptr;
}

void ASFileSysReleasePathImpl(ASFileSys, ASPathName path) noexcept {
  if (HostState* host = CurrentState()) host->paths.erase(reinterpret_cast<const char*>(path));
}

ASPathName ASFileAcquirePathNameImpl(ASFile file) noexcept {
  HostState* host = CurrentState();
  if (!host) return nullptr;
  const FileRecord* record = host->LookupFile(file);
  return record ? NewPath(*host, record->path.c_str()) : nullptr;
}

}  // namespace

void FillAcroSupportTable(std::vector<HFTEntry>& t) {
  t[ASFixedMulSEL] = AsEntry(static_cast<ASFixedMulProc>(&ASFixedMulImpl));
  t[ASFixedMatrixConcatSEL] = AsEntry(static_cast<ASFixedMatrixConcatProc>(&ASFixedMatrixConcatImpl));
  t[ASFixedMatrixTransformRectSEL] =
      AsEntry(static_cast<ASFixedMatrixTransformRectProc>(&ASFixedMatrixTransformRectImpl));
  t[ASPathFromPlatformPathSEL] = AsEntry(static_cast<ASPathFromPlatformPathProc>(&ASPathFromPlatformPathImpl));
  t[ASGetDefaultFileSysSEL] = AsEntry(static_cast<ASGetDefaultFileSysProc>(&ASGetDefaultFileSysImpl));
  t[ASFileSysReleasePathSEL] = AsEntry(static_cast<ASFileSysReleasePathProc>(&ASFileSysReleasePathImpl));
  t[ASFileAcquirePathNameSEL] = AsEntry(static_cast<ASFileAcquirePathNameProc>(&ASFileAcquirePathNameImpl));
}

}  // namespace viewer
