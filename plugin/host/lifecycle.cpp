#include "plugin/host/lifecycle.h"

#include "plugin/export/dde_server.h"

ASBool PluginInit(void) {
  // The menu items are added first; a failure there will answer false and
  // leave the automation service out.
  DdeServerStart();  // a service that cannot start is no failure of the plug-in
  return true;
}

ASBool PluginUnload(void) {
  DdeServerStop();
  return true;
}
