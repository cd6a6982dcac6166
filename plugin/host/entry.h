// The plug-in's entry point and the handshake procedures it hands the host.
#pragma once

#include "platform/sdk/handshake.h"

// Tells the host the handshake version the plug-in speaks (the smaller of
// the host's offer and 2.0) and hands back the setup procedure. Never
// raises.
extern "C" __attribute__((visibility("default"))) ASBool PlugInMain(ASUns32 appHandshakeVersion,
                                                                    ASUns32* handshakeVersion,
                                                                    PISetupSDKProcType* setupProc, void* windowData);

// Binds the host function tables with their version rules; false when a
// table is missing or a version is wrong. Never raises.
ASBool PISetupSDK(ASUns32 handshakeVersion, void* sdkData);

// Names the extension and gives the host the initialisation and unload
// callbacks; false, writing nothing, for another handshake version.
ASBool PIHandshake(ASUns32 handshakeVersion, void* handshakeData);

// The extension's name, as the host sees it.
constexpr const char kExtensionName[] = "OKRD_Velquin2";
