// Entry point, setup and handshake.
#include "plugin/host/binding.h"
#include "plugin/host/entry.h"
#include "plugin/host/host_services.h"

HostBinding gHostBinding;

namespace {

// Given by the entry point before the host can ask for the handshake.
PluginCallbacks gCallbacks;

// The slot is a pointer to member, so one loop can fill a different field of the binding for each
// table.
struct TableRequest {
  const char* name;
  HFT HostBinding::*slot;
  ASVersion minimum;
};

// The fixed order in which the tables are obtained; Cos is never called but
// must exist.
constexpr TableRequest kTables[] = {
    {kAcroSupportHFTName, &HostBinding::acroSupport, kTableRequestVersion},
    {kCosHFTName, &HostBinding::cos, kTableRequestVersion},
    {kPDModelHFTName, &HostBinding::pdModel, kTableRequestVersion},
    {kAcroViewHFTName, &HostBinding::acroView, kTableRequestVersion},
    {kWinHFTName, &HostBinding::win, kWinMinimumVersion},
};

// Both ends of the range are tried. The Win table is asked for at 0x00020002, 0x00020001 and
// 0x00020000; the others have a minimum equal to the first request and get a single try.
HFT ObtainTable(const TableRequest& request) {
  for (ASVersion version = kTableRequestVersion; version >= request.minimum; --version) {
    if (HFT table = ASExtensionMgrGetHFT(ASAtomFromString(request.name), version)) return table;
  }
  return nullptr;
}

}  // namespace

void SetPluginCallbacks(const PluginCallbacks& callbacks) { gCallbacks = callbacks; }

// A host that offers less than 2.0 gets its own number back here; the refusal comes later, from
// the version check in PISetupSDK.
ASBool AnswerEntry(ASUns32 appHandshakeVersion, ASUns32* handshakeVersion, PISetupSDKProcType* setupProc) {
  *handshakeVersion = appHandshakeVersion < HANDSHAKE_V0200 ? appHandshakeVersion : HANDSHAKE_V0200;
  *setupProc = &PISetupSDK;
  return true;
}

ASBool PISetupSDK(ASUns32 handshakeVersion, void* sdkData) {
  if (handshakeVersion != HANDSHAKE_V0200) return false;
  auto* data = static_cast<PISDKData_V0200*>(sdkData);
  if (data->handshakeVersion != HANDSHAKE_V0200) return false;
  // The identifier and the core table must be bound before the loop, because ASAtomFromString,
  // ASExtensionMgrGetHFT and ASCallbackCreate all go through the core table.
  gHostBinding.extensionID = data->extensionID;
  gHostBinding.core = data->coreHFT;
  for (const TableRequest& request : kTables) {
    HFT table = ObtainTable(request);
    if (!table) return false;
    gHostBinding.*request.slot = table;
  }
  data->handshakeCallback =
      ASCallbackCreate(gHostBinding.extensionID, reinterpret_cast<void*>(static_cast<PIHandshakeProc>(&PIHandshake)));
  return true;
}

ASBool PIHandshake(ASUns32 handshakeVersion, void* handshakeData) {
  if (handshakeVersion != HANDSHAKE_V0200) return false;
  auto* data = static_cast<PIHandshakeData_V0200*>(handshakeData);
  data->extensionName = ASAtomFromString(kExtensionName);
  data->exportHFTsCallback = nullptr;
  data->importReplaceAndRegisterCallback = nullptr;
  // Reads what SetPluginCallbacks stored, so that call must have come before the handshake.
  data->initCallback = ASCallbackCreate(gHostBinding.extensionID, reinterpret_cast<void*>(gCallbacks.init));
  data->unloadCallback = ASCallbackCreate(gHostBinding.extensionID, reinterpret_cast<void*>(gCallbacks.unload));
  return true;
}
