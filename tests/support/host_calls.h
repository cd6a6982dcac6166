// Calling the viewer host's function tables from tests as a plug-in would:
// an entry by table name and selector, host exception frames, and the
// usual open-a-document sequence.
#pragma once

#include <csetjmp>
#include <string>

#include "platform/sdk/host_procs.h"
#include "platform/viewer/host.h"

namespace velquin_test {

// The entry of a table of the host, as the procedure type it has.
template <class Proc>
Proc HostEntry(viewer::Host& host, const char* table, ASUns32 selector) {
  return reinterpret_cast<Proc>(host.Table(table)[selector]);
}

[[noreturn]] inline void JumpBackToFrame(void* jumpBuffer) { std::longjmp(*static_cast<std::jmp_buf*>(jumpBuffer), 1); }

// Runs a call inside a host exception frame; true when the host raised.
// The call holds only plain data and handles (a raise skips destructors);
// what it writes goes to variables of the caller.
template <class Call>
bool RaisesHostError(viewer::Host& host, Call&& call) {
  const auto push = HostEntry<ASPushExceptionFrameProc>(host, kCoreHFTName, ASPushExceptionFrameSEL);
  const auto pop = HostEntry<ASPopExceptionFrameProc>(host, kCoreHFTName, ASPopExceptionFrameSEL);
  std::jmp_buf frame;
  push(&frame, &JumpBackToFrame);
  if (setjmp(frame) == 0) {
    call();
    pop();
    return false;
  }
  pop();
  return true;
}

// Opens a PDF file as a plug-in does (a host path, PDDocOpen, the path
// released); null when the host raised.
inline PDDoc OpenThroughHost(viewer::Host& host, const std::string& path) {
  const auto pathFrom = HostEntry<ASPathFromPlatformPathProc>(host, kAcroSupportHFTName, ASPathFromPlatformPathSEL);
  const auto fileSys = HostEntry<ASGetDefaultFileSysProc>(host, kAcroSupportHFTName, ASGetDefaultFileSysSEL);
  const auto release = HostEntry<ASFileSysReleasePathProc>(host, kAcroSupportHFTName, ASFileSysReleasePathSEL);
  const auto open = HostEntry<PDDocOpenProc>(host, kPDModelHFTName, PDDocOpenSEL);
  ASPathName hostPath = pathFrom(path.c_str());
  ASFileSys fs = fileSys();
  PDDoc doc = nullptr;
  const bool raised = RaisesHostError(host, [&] { doc = open(hostPath, fs, nullptr, false); });
  release(fs, hostPath);
  return raised ? nullptr : doc;
}

// A page of a document (from 0), acquired as a plug-in does; null when the
// host raised.
inline PDPage AcquirePage(viewer::Host& host, PDDoc doc, int index) {
  const auto acquire = HostEntry<PDDocAcquirePageProc>(host, kPDModelHFTName, PDDocAcquirePageSEL);
  PDPage page = nullptr;
  return RaisesHostError(host, [&] { page = acquire(doc, index); }) ? nullptr : page;
}

inline void ReleasePage(viewer::Host& host, PDPage page) {
  HostEntry<PDPageReleaseProc>(host, kPDModelHFTName, PDPageReleaseSEL)(page);
}

inline void CloseDocument(viewer::Host& host, PDDoc doc) {
  HostEntry<PDDocCloseProc>(host, kPDModelHFTName, PDDocCloseSEL)(doc);
}

}  // namespace velquin_test
