// The page loop of an export run from the plug-in's menu: the pages of the
// document of the active view, or of each document of a batch.
#pragma once

#include "plugin/export/run.h"

// Converts the pages of the run's set, positions 0 to run.pageCount - 1, of
// run.document into their files: one file per page when
// run.settings.outputPage is 0 (each TIFF file made here), else every page
// into the open run.tiff. The set is all pages, the current page or the
// range, as run.settings.pageRange says (a batch takes all pages). Each page
// moves the run's progress dialog first (the batch one at run.fileNumber)
// and is followed by a poll for Cancel. True when every page was done;
// false at the first end: a TIFF file not made, no page view, a failed page
// (the engine has shown its message), Cancel. What is open is left to
// EndRun. The caller has checked
// that the names fit. May raise (host calls); holds only plain data while
// it calls the host, so a raise jumps over it into the run's frame.
bool ExportPages(ExportRun& run);
