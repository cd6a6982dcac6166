// The binding's side of the plug-in's entry: the answer to the host's first
// call, the setup procedure and the handshake. The entry point itself,
// PlugInMain, belongs to the room above the binding (plugin/lifecycle),
// which hands the handshake the plug-in's initialisation and unload
// callbacks; the binding names nothing above itself.
#pragma once

#include "platform/sdk/handshake.h"

// The callbacks that the handshake gives the host.
struct PluginCallbacks {
  PIInitProc init = nullptr;
  PIUnloadProc unload = nullptr;
};

// Keeps the callbacks for the handshake. Called by the entry point before
// it hands back the setup procedure. Never raises.
void SetPluginCallbacks(const PluginCallbacks& callbacks);

// What the entry point answers: the handshake version the plug-in speaks
// (the smaller of the host's offer and 2.0) and the setup procedure. Never
// raises.
ASBool AnswerEntry(ASUns32 appHandshakeVersion, ASUns32* handshakeVersion, PISetupSDKProcType* setupProc);

// Binds the host function tables with their version rules; false when a
// table is missing or a version is wrong. Never raises.
ASBool PISetupSDK(ASUns32 handshakeVersion, void* sdkData);

// Names the extension and gives the host the initialisation and unload
// callbacks; false, writing nothing, for another handshake version.
ASBool PIHandshake(ASUns32 handshakeVersion, void* handshakeData);

// The extension's name, as the host sees it.
constexpr const char kExtensionName[] = "OKRD_Velquin2";
