// The Help item: the user guide, velquinhelp.pdf, beside the plug-in.
#pragma once

#include <string>

// The help document's name; the build puts it beside the plug-in.
constexpr char kHelpDocumentName[] = "velquinhelp.pdf";

// The help document of the module holding this code: the folder of its
// file, then "/velquinhelp.pdf" ("/velquinhelp.pdf" for a module in the
// root folder). Empty when the module's file cannot be found. Never raises.
std::string HelpDocumentPath();

// The command of the Help item: opens the help document in a new document
// view of the host; when it cannot be opened (missing, unreadable, not a
// PDF file, or memory exhausted) shows the host alert "Error getting the
// help file". Ignores the client data. Never raises; lets no C++ exception
// out.
void ShowHelp(void* clientData);
