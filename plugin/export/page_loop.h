// The one page loop of every export run: the open document's, each document
// of a batch, and an automation command's. The front ends differ only in
// what they put into the run record before it, how the pages are named, and
// how they tell the loop's end to the user (an alert or message box from
// the menu, a line of the error file for a command).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "plugin/export/run.h"

// How the loop ended.
enum class PageLoopEnd {
  Done,            // every page of the set was converted
  FileNotCreated,  // a TIFF file could not be created; run.outputPath names it
  PageFailed,      // the engine failed a page (it has reported), or "Current Page" had no page view
  HostRaised,      // the host raised while a page was taken
  Cancelled,       // the user pressed Cancel; the page in hand was finished
  Signalled,       // the viewer was asked to quit; the page in hand was finished
};

// The name of the file of the page at position pageIndex of pageCount pages
// (naming.h: PageFileName or DdePageFileName); nullopt when it does not fit.
using PageNamer = std::optional<std::string> (*)(std::string_view base, int pageIndex, int pageCount, FormatKind kind);

// Converts the pages of the run's set, positions 0 to run.pageCount - 1, of
// run.document with the run's request fields. One file per page when
// run.onePerPage (named by pageName from run.baseName; each TIFF file made
// here), else every page into the multi-page TIFF file run.outputPath,
// created here first. The set is all pages, the current page or the range,
// as run.settings.pageRange says. Each page moves the run's progress dialog
// first (the batch one at run.fileNumber) and is followed by the poll for
// Cancel. What is open at the end is left to EndRun. The caller has checked
// that the names fit. Never raises: the host calls that may raise run in a
// frame of their own.
PageLoopEnd ExportPages(ExportRun& run, PageNamer pageName);
