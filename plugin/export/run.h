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
#include <vector>

#include "platform/sdk/as_types.h"
#include "plugin/dialogs/batch_progress_dialog.h"
#include "plugin/dialogs/document_progress_dialog.h"
#include "plugin/dialogs/export_options_dialog.h"
#include "plugin/dialogs/progress_dialog.h"
#include "plugin/export/naming.h"
#include "plugin/settings/export_settings.h"

struct ExportRun {
  AVDoc view = nullptr;      // the host's active document view, taken first
  PDDoc document = nullptr;  // the document exported
  // True only while `document` is one that the run opened itself (an
  // automation request, a batch file); the view's document is never closed.
  bool documentOpenedByRun = false;
  // The options as the export options dialog left them (an automation
  // command has none: its page set is all pages).
  ExportSettings settings;
  // What the engine is told for every page, from the options or the
  // command's fields, read once.
  int dpi = 0;  // 0: the page view's own resolution
  OutputFormat format;
  int black = 0;        // nonzero: convert all colours to black
  int colorBits = 0;    // 4, 8 or 24
  int colorOutput = 1;  // 1 colour, 0 black and white
  // 100 unless the JPEG quality dialog of an export of the open document
  // gave another; an automation command's is 75.
  int jpegQuality = 100;
  bool silent = false;  // an automation command: error files, no messages
  // One file per page, or every page into the one multi-page TIFF file
  // named by outputPath.
  bool onePerPage = true;
  std::string chosenPath;  // the Save As dialog's file
  std::string baseName;    // the base of the page names
  std::string outputPath;  // the file of the current page, or the one multi-page file
  int pageCount = 0;
  // Of a batch: the PDF files in the Open dialog's order, the output
  // folder, and the number of the file in hand, from 1 (an automation
  // command's batch progress dialog stays at file 0).
  std::vector<std::string> batchFiles;
  std::string folder;
  int fileNumber = 1;
  TIFF* tiff = nullptr;  // the open TIFF output; none for BMP and JPEG
  bool waitCursorShown = false;
  // The run's modeless progress dialog, of one kind or the other.
  std::unique_ptr<DocumentProgressDialog> documentProgress;
  std::unique_ptr<BatchProgressDialog> batchProgress;
  // Made before it is shown, kept until the end of the run.
  std::unique_ptr<ExportOptionsDialog> optionsDialog;
};

// What the poll between two pages found.
enum class Poll {
  GoOn,
  Cancelled,  // the user pressed Cancel
  Quit,       // the viewer is quitting (a signal asked it to)
};

// The poll between two pages: one pending message of the progress dialog's
// window (of any window once the dialog has none) is taken. A quit comes
// first: it is posted again for the loops outside the run, and the run
// ends. Any other message is dispatched, and only then is the dialog asked
// whether it was cancelled. GoOn when no message was pending, so a press
// of Cancel takes effect after the page in hand. For both progress dialogs.
// Never raises.
Poll PollCancel(const ProgressDialog& progress);

// Ends a run, normal or not, in this order and each step only for what
// exists: closes the open TIFF file, closes a document that the run opened
// itself, lets the wait cursor go, closes and deletes the progress dialog,
// deletes the export options dialog.
// Shows nothing; files already written stay, and a multi-page TIFF file
// keeps the pages written before the end. Never raises.
void EndRun(ExportRun& run);

// Opens the PDF file in the host without a view, with the default file
// system, no authorisation procedure and no repair; null when the host
// raised (a missing or damaged file). The host path made for the open is
// released in every case. Never raises.
PDDoc OpenWithoutView(const char* pdfPath);
