#include "plugin/lifecycle/lifecycle.h"

#include "plugin/export/dde_server.h"
#include "plugin/host/c_edge.h"
#include "plugin/lifecycle/menu_items.h"

ASBool PluginInit(void) {
  return AtCEdge<ASBool>(
      [] {
        // A menu item that cannot be added ends the initialisation at once,
        // with the automation service left out.
        if (!AddMenuItems()) return false;
        DdeServerStart();  // a service that cannot start is no failure of the plug-in
        return true;
      },
      [] { return false; }, false);
}

ASBool PluginUnload(void) {
  AtCEdge([] { DdeServerStop(); }, [] {});
  return true;
}
