// The Core table: exception frames, atoms, callbacks and the extension
// manager that hands out the other tables.
#include <cstdio>
#include <cstdlib>

#include "platform/viewer/host_impl.h"

namespace viewer {

// Gives the newest frame's jump buffer to the restore procedure pushed with it, which must jump
// and not come back. Without a host or a frame there is nowhere to jump to, so the process ends.
[[noreturn]] void RaiseHostError(ASErrorCode code) {
  HostState* host = CurrentState();
  if (!host || host->frames.empty()) {
    std::fprintf(stderr, "velquin-viewer: fatal: host error %d raised outside any exception frame\n",
                 static_cast<int>(code));
    std::abort();
  }
  // The frame stays on the stack: the handler branch pops it.
  const ExceptionFrame frame = host->frames.back();
  if (frame.restore) frame.restore(frame.jumpBuffer);
  std::fprintf(stderr, "velquin-viewer: fatal: an exception frame's restore procedure returned\n");
  std::abort();
}

namespace {

void ASRaiseImpl(ASErrorCode code) { RaiseHostError(code); }

void ASPushExceptionFrameImpl(void* jumpBuffer, ACRestoreProc restore) noexcept {
  if (HostState* host = CurrentState()) host->frames.push_back({jumpBuffer, restore});
}

void ASPopExceptionFrameImpl() noexcept {
  HostState* host = CurrentState();
  // A pop with no frame left does nothing.
  if (host && !host->frames.empty()) host->frames.pop_back();
}

ASAtom ASAtomFromStringImpl(const char* text) noexcept {
  HostState* host = CurrentState();
  return host && text ? host->Atom(text) : ASAtomNull;
}

// A callback is the procedure itself: plug-in and host share one address
// space and one calling convention.
ASCallback ASCallbackCreateImpl(ExtensionID, void* proc) noexcept { return proc; }

HFT ASExtensionMgrGetHFTImpl(ASAtom name, ASVersion version) noexcept {
  HostState* host = CurrentState();
  if (!host) return nullptr;
  // An atom beyond the table's end reads as empty text, so an unknown name still reaches the
  // record of requests below.
  const std::string text = name < host->atomTexts.size() ? host->atomTexts[name] : std::string();
  HFT table = nullptr;
  if (auto offered = host->tableVersions.find(text); offered != host->tableVersions.end()) {
    // The major versions must match and the minor asked for may not exceed the one offered: an
    // offer of 2.3 serves 2.0 to 2.3, but neither 2.4 nor 3.0.
    if (HFTVersionMajor(version) == HFTVersionMajor(offered->second) &&
        HFTVersionMinor(version) <= HFTVersionMinor(offered->second))
      table = host->tables[text].data();
  }
  // Refused requests are recorded too, with false as their last field.
  host->tableRequests.push_back({text, version, table != nullptr});
  return table;
}

}  // namespace

// The table must already have its full size; HostState's constructor fills it with nulls, which
// stay where nothing is set here. Each static_cast has the compiler check the signature before
// AsEntry stores the procedure.
void FillCoreTable(std::vector<HFTEntry>& t) {
  t[ASRaiseSEL] = AsEntry(static_cast<ASRaiseProc>(&ASRaiseImpl));
  t[ASPushExceptionFrameSEL] = AsEntry(static_cast<ASPushExceptionFrameProc>(&ASPushExceptionFrameImpl));
  t[ASPopExceptionFrameSEL] = AsEntry(static_cast<ASPopExceptionFrameProc>(&ASPopExceptionFrameImpl));
  t[ASAtomFromStringSEL] = AsEntry(static_cast<ASAtomFromStringProc>(&ASAtomFromStringImpl));
  t[ASCallbackCreateSEL] = AsEntry(static_cast<ASCallbackCreateProc>(&ASCallbackCreateImpl));
  t[ASExtensionMgrGetHFTSEL] = AsEntry(static_cast<ASExtensionMgrGetHFTProc>(&ASExtensionMgrGetHFTImpl));
}

}  // namespace viewer
