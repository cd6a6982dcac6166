#include "plugin/host/lifecycle.h"

// The menu items and the automation service are added here as they are
// built; until then the plug-in has nothing to set up or withdraw.
ASBool PluginInit(void) { return true; }

ASBool PluginUnload(void) { return true; }
