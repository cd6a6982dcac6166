// The plug-in's application object: one, created when the plug-in is
// loaded and destroyed when it is unloaded. It is made without a name, so
// it is named after the plug-in file ("Velquin" for Velquin.so), and its
// start-up roots the settings store at
// HKEY_CURRENT_USER\Software\Okrid-Velquin2\<application name>.
#pragma once

#include "platform/framework/application.h"

class VelquinApp : public CWinApp {
 public:
  // Sets the registry key "Okrid-Velquin2"; answers the framework's
  // default (success). Runs when the plug-in is loaded, before the host
  // calls PlugInMain. Never raises.
  bool InitInstance() override;
};
