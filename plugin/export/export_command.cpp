// TEMPORARY, branch h-lifecycle only: a placeholder so that the plug-in
// links while the export command is written in its own branch. The merge
// drops this file for the real one.
#include "plugin/export/export_command.h"

void RunExportCommand(void*) {}
