// The plug-in's entry point, the one symbol the plug-in exports.
#pragma once

#include "platform/sdk/handshake.h"

// Hands the binding the plug-in's initialisation and unload callbacks
// (lifecycle.h), then tells the host the handshake version the plug-in
// speaks (the smaller of the host's offer and 2.0) and hands back the setup
// procedure. Never raises.
extern "C" __attribute__((visibility("default"))) ASBool PlugInMain(ASUns32 appHandshakeVersion,
                                                                    ASUns32* handshakeVersion,
                                                                    PISetupSDKProcType* setupProc, void* windowData);
