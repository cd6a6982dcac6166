// The automation service "VEZADUVAVOZI": other programs send it execute
// commands (dde_command.h) and it exports the named PDF file with no dialog
// to answer (dde_export.h). The service lives from the host's
// initialisation of the plug-in to its unload, on the host's
// user-interface thread, whose event loop delivers the transactions.
#pragma once

#include "platform/win32/dde.h"

constexpr char kDdeServiceName[] = "VEZADUVAVOZI";

// Announces the service. False, leaving nothing behind, when the DDE
// library cannot be initialised, the service name cannot be made, or the
// name cannot be registered (another live server holds it); nothing is
// shown and the plug-in works on without the service. Never raises.
bool DdeServerStart();

// Withdraws the service: unregisters the name, frees it and ends the DDE
// instance, all three whatever the others report. True when all three
// succeeded, or when the service was not up. Never raises.
bool DdeServerStop();

// The callback given to DdeInitialize: accepts every conversation
// (XTYP_CONNECT on any topic answers 1), runs each execute command to its
// end and answers DDE_FNOTPROCESSED (0) whatever the outcome, and answers 0
// to everything else. Never raises: no exception crosses back into the DDE
// library.
HDDEDATA CALLBACK DdeCallback(UINT type, UINT format, HCONV conv, HSZ hsz1, HSZ hsz2, HDDEDATA data, ULONG_PTR data1,
                              ULONG_PTR data2);
