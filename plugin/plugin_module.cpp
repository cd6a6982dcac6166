// The plug-in module: plugin/host and every room it uses, linked whole.
// Its only export is PlugInMain (plugin.map).
#include "plugin/host/entry.h"
