// One export run, from its command to its end, and the two pieces that
// every kind of run shares: the poll for Cancel between pages and the
// teardown at every end.
//
// A run keeps one record and passes it down; EndRun releases what it holds.
// The record is made before any host exception frame of the run is armed
// and outlives it, so a raise never skips its destructor.
#pragma once

#include <tiffio.h>

#include <memory>
#include <string>

#include "platform/sdk/as_types.h"
#include "plugin/dialogs/batch_progress_dialog.h"
#include "plugin/dialogs/document_progress_dialog.h"
#include "plugin/dialogs/progress_dialog.h"
#include "plugin/export/naming.h"

struct ExportRun {
  AVDoc view = nullptr;      // the host's active document view, taken first
  PDDoc document = nullptr;  // the document exported
  // True only while `document` is one that the run opened itself (an
  // automation request, a batch file); the view's document is never closed.
  bool documentOpenedByRun = false;
  FormatKind kind = FormatKind::Tiff;
  std::string outputPath;  // the file of the current page, or the one multi-page file
  int pageCount = 0;
  TIFF* tiff = nullptr;  // the open TIFF output; none for BMP and JPEG
  bool waitCursorShown = false;
  // The run's modeless progress dialog, of one kind or the other.
  std::unique_ptr<DocumentProgressDialog> documentProgress;
  std::unique_ptr<BatchProgressDialog> batchProgress;
};

// True when the user has cancelled the run: one pending message of the
// progress dialog's window (of any window once the dialog has none) is
// dispatched, and only then is the dialog asked. False when no message was
// pending, so a press of Cancel takes effect after the page in hand. For
// both progress dialogs. Never raises.
bool PollCancel(const ProgressDialog& progress);

// Ends a run, normal or not, in this order and each step only for what
// exists: closes the open TIFF file, closes a document that the run opened
// itself, lets the wait cursor go, closes and deletes the progress dialog.
// Shows nothing; files already written stay, and a multi-page TIFF file
// keeps the pages written before the end. Never raises.
void EndRun(ExportRun& run);
