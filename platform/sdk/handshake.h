// The records of the version 2.0 handshake between host and plug-in, and
// the signatures of the entry point and the callbacks exchanged in it.
#pragma once

#include "as_types.h"
#include "hft.h"

constexpr ASVersion HANDSHAKE_V0200 = 0x00020000;

// Host callbacks are plain procedures; ASCallbackCreate turns a procedure
// into a callback the host may call.
typedef void* ASCallback;

typedef ASBool (*PIHandshakeProc)(ASUns32 handshakeVersion, void* handshakeData);
typedef ASBool (*PIInitProc)(void);
typedef ASBool (*PIUnloadProc)(void);
typedef ASBool (*PIExportHFTsProc)(void);
typedef ASBool (*PIImportReplaceAndRegisterProc)(void);

// Given by the host to the setup procedure.
struct PISDKData_V0200 {
  ASUns32 handshakeVersion;   // must be HANDSHAKE_V0200
  ExtensionID extensionID;    // kept by the plug-in
  HFT coreHFT;                // the Core table, version 2.0
  ASCallback handshakeCallback;  // written by the plug-in: PIHandshake
};

// Given by the host to the handshake callback.
struct PIHandshakeData_V0200 {
  ASUns32 handshakeVersion;   // not read by the plug-in
  ASAtom appName;             // not read by the plug-in
  ASAtom extensionName;       // written by the plug-in
  ASCallback exportHFTsCallback;
  ASCallback importReplaceAndRegisterCallback;
  ASCallback initCallback;
  ASCallback unloadCallback;
};

typedef ASBool (*PISetupSDKProcType)(ASUns32 handshakeVersion, void* sdkData);

// The host's window data passed to the entry point: main window and
// instance handles. The plug-in ignores it.
struct PIWindowData {
  void* mainWindow;
  void* instance;
};

// The single exported entry point of a plug-in.
typedef ASBool (*PlugInMainProc)(ASUns32 appHandshakeVersion, ASUns32* handshakeVersion,
                                 PISetupSDKProcType* setupProc, void* windowData);
constexpr const char kPlugInMainName[] = "PlugInMain";
