// The plug-in's four menu items in the host: About, the two export items
// and Help.
#pragma once

#include "platform/sdk/as_types.h"

// Adds the four items, in order, each to its parent menu of the host at its
// position, with its command; the export items get ExportMenuEnabled. False
// at the first parent menu the host lacks or item it cannot make: the items
// added before stay. Shows nothing. Never raises.
bool AddMenuItems();

// The compute-enabled procedure of the export items: true while the host
// has an active document view. Ignores the client data. Never raises.
ASBool ExportMenuEnabled(void* clientData);
