// The plug-in module: plugin/lifecycle, plugin/host and every room they
// use, linked whole. Its only export is PlugInMain (plugin.map).
#include "plugin/lifecycle/plugin_main.h"
