// The export command for the open document: the execute procedure of the
// plug-in's two export menu items.
#pragma once

// Loads the saved options, shows the export options dialog, asks for the
// output file and exports the pages of the active document view (or, when
// the dialog was left through Process Batch, a list of PDF files), with a
// progress dialog and Cancel. Ignores the client data; returns nothing:
// every outcome is shown to the user. Never raises (the run holds its own
// host exception frame) and lets no C++ exception out: a failed allocation
// ends the run with the host error's alert.
void RunExportCommand(void* clientData);
