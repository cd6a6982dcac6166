// The export run of one automation command: the PDF file that the command
// names is opened in the host without a view, every page is converted in
// silent mode under the batch progress dialog, and failures go to error
// files instead of messages.
#pragma once

#include <string_view>

// Runs the command (the text of an execute transaction, without its
// terminating zero) to its end on the user-interface thread:
//  - with no active document view in the host, shows the message box "You
//    need to open a PDF file first before you can run Velquin" and writes
//    nothing;
//  - a field beyond its limit, a negative dpi, or output names longer than
//    their limit, refuse the command with one line appended to DdeRefusalFileName
//    (dde_command.h); nothing is converted and no name is cut;
//  - a PDF file that cannot be opened gets its DdeErrorFileName written;
//  - a page that fails, a TIFF file that cannot be created, Cancel, and a
//    quit of the viewer (a signal) end the run with a line appended to
//    DdeRunErrorFileName; the files of the pages done stay.
// Never raises: host errors are caught in its own exception frames. Lets no
// C++ exception out: a failed allocation ends the run as a failed page
// does, with its line in DdeRunErrorFileName.
void RunDdeExport(std::string_view commandText);
