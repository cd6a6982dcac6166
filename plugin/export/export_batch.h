// The batch export: every page of a list of PDF files picked from disk,
// each file opened without a view, all with the options of the run, into
// one output folder.
#pragma once

#include <cstddef>

#include "platform/win32/windows_types.h"
#include "plugin/export/page_loop.h"
#include "plugin/export/run.h"

// At most this many files per run; one more is refused.
constexpr size_t MaxBatchFiles = 30;
// The Open dialog's selection buffer: the folder and every selected name.
constexpr DWORD FileListChars = 5000;
// A PDF path is handed to the host in a buffer of 100 characters with its
// terminator; a longer one is refused before anything is written.
constexpr size_t MaxBatchSourceChars = 99;

// Continues a run whose options dialog was left through Process Batch, with
// the request fields and onePerPage ready and the run's host frame armed:
// asks for the PDF files (an Open dialog of several files) and the output
// folder (the folder browser), then opens each file in turn without a
// view, converts all its pages into the folder with the batch progress
// dialog and Cancel, and closes it. The JPEG quality is always 100. Returns
// at every end, after its message where there is one (Done also for an end
// before the pages); the caller ends the run with EndRun and tells the
// end. HostRaised when the host could not open a selected file (the
// earlier files' outputs stay). May raise (host calls).
PageLoopEnd ExportBatch(ExportRun& run);
