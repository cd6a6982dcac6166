/*
 * Sets the two lifecycle callbacks before answering the handshake, and returns the handshake's own
 * result to the host unchanged.
 */
#include "plugin/lifecycle/plugin_main.h"

#include "plugin/host/entry.h"
#include "plugin/lifecycle/lifecycle.h"

extern "C" ASBool PlugInMain(ASUns32 appHandshakeVersion, ASUns32* handshakeVersion, PISetupSDKProcType* setupProc,
                             void*) {
  SetPluginCallbacks({&PluginInit, &PluginUnload});
  return AnswerEntry(appHandshakeVersion, handshakeVersion, setupProc);
}
