// What the plug-in does between loading and unloading.
#pragma once

#include "platform/sdk/as_types.h"

// The initialisation callback: adds the menu items, then starts the
// automation service; false, without the service, when an item cannot be
// added (or memory ran out). Never raises; lets no C++ exception out.
ASBool PluginInit(void);

// The unload callback: stops the automation service; answers true whatever
// the stop reports. Never raises; lets no C++ exception out.
ASBool PluginUnload(void);
