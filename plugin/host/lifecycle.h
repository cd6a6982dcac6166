// What the plug-in does between loading and unloading.
#pragma once

#include "platform/sdk/as_types.h"

// The initialisation callback: sets up the plug-in's services in the host.
ASBool PluginInit(void);

// The unload callback: withdraws them; answers true whatever happens.
ASBool PluginUnload(void);
