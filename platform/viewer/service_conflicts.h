// A second viewer started while another one serves the automation service
// cannot serve it: commands sent to the service go to the other viewer. The
// viewer says so once it has started, naming that viewer's process.
#pragma once

#include <string>

#include "platform/win32/dde.h"

namespace viewer {

// The sentence that tells the user where commands to the service go.
std::string ServiceServedElsewhereText(const win32::DdeServiceHeldElsewhere& held);

// Tells the user of every service the plug-ins could not serve because
// another live process serves it: a line on standard error, and an alert
// too when the viewer has a window. Never raises.
void ReportServicesServedElsewhere(bool hasWindow);

}  // namespace viewer
