#include "plugin/export/export_command.h"

#include <optional>
#include <string>

#include "platform/framework/application.h"
#include "platform/framework/file_dialog.h"
#include "plugin/dialogs/jpeg_quality_dialog.h"
#include "plugin/export/export_batch.h"
#include "plugin/export/page_loop.h"
#include "plugin/export/run.h"
#include "plugin/host/alert.h"
#include "plugin/host/c_edge.h"
#include "plugin/host/host_frame.h"

namespace {

constexpr char kUnknownErrorText[] = "Unknown System Error (Code 001)";
constexpr char kColorDepthErrorText[] = "Error determining the color depth";
constexpr char kPageRangeInvalidText[] = "Page Range is invalid! Aborting extraction";
// A TIFF file that cannot be created (a folder that does not exist or
// cannot be written) is told as the TIFF writer tells a file it cannot
// write, as BMP and JPEG files that cannot be made are told.
constexpr char kTiffNotCreatedText[] =
    "Internal Error occured. Possible not enough space to save the TIFF file. Aborting operation";
// A name longer than the platform's path buffer is refused before anything
// is written: cut short, it would name some other file.
constexpr char kNameTooLongStart[] = "The name of the output file ";
constexpr char kNameTooLongEnd[] = " characters. Nothing was exported.";

// The Save As dialog of each file format.
struct SaveAsDialogOf {
  const char* defaultExtension;
  const char* filter;
};

SaveAsDialogOf SaveAsDialogFor(FormatKind kind) {
  switch (kind) {
    case FormatKind::Bmp:
      return {"bmp", "BMP Files (*.bmp)|*.bmp|All Files (*.*)|*.*||"};
    case FormatKind::Jpeg:
      return {"jpg", "JPEG Files (*.jpg)|*.jpg|All Files (*.*)|*.*||"};
    case FormatKind::Tiff:
      break;
  }
  return {"tif", "TIFF Files (*.tif)|*.tif|All Files (*.*)|*.*||"};
}

// The file chosen in the Save As dialog of the kind, or nullopt when it
// was cancelled. Holds the dialog object, so it runs outside any host call.
std::optional<std::string> AskOutputFile(FormatKind kind) {
  const SaveAsDialogOf of = SaveAsDialogFor(kind);
  CFileDialog dialog(FALSE, of.defaultExtension, nullptr, OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, of.filter);
  if (dialog.DoModal() != IDOK) return std::nullopt;
  return dialog.GetPathName();
}

// The stored quality through the JPEG quality dialog, however it was
// closed, stored again.
int AskJpegQuality() {
  JpegQualityDialog dialog;
  dialog.quality = LoadJpegQuality();
  dialog.DoModal();
  SaveJpegQuality(dialog.quality);
  return dialog.quality;
}

// The page count of the page set; for Page Range, -1 when the range does
// not lie within the document's pages. May raise (host calls).
int PageCountOf(const ExportRun& run) {
  const ExportSettings& s = run.settings;
  if (s.pageRange == kPageSetCurrent) return 1;
  const int documentPages = PDDocGetNumPages(run.document);
  if (s.pageRange != kPageSetRange) return documentPages;
  // In long arithmetic: the From and To edits allow up to 10^9 each.
  const long count = static_cast<long>(s.toPage) - s.fromPage + 1;
  const bool valid = count <= documentPages && count >= 1 && s.fromPage >= 1 && s.toPage <= documentPages;
  return valid ? static_cast<int>(count) : -1;
}

// False after a message when a file name of the run would be longer than
// MaxPathChars: the one multi-page file, or the last page's (the longest).
bool NamesFit(const ExportRun& run) {
  const bool fits = !run.onePerPage
                        ? run.chosenPath.size() <= MaxPathChars
                        : PageFileName(run.baseName, run.pageCount - 1, run.pageCount, run.format.kind).has_value();
  if (fits) return true;
  const std::string which = !run.onePerPage ? run.chosenPath : "of page " + std::to_string(run.pageCount);
  const std::string text =
      kNameTooLongStart + which + " would hold more than " + std::to_string(MaxPathChars) + kNameTooLongEnd;
  ::AfxMessageBox(text.c_str());
  return false;
}

// The export of the document of the active view, from the Save As dialog
// to the last page. Returns at every end, after its message where there is
// one (Done also for an end before the pages, its message shown); the
// caller ends the run and tells the loop's end.
PageLoopEnd ExportOpenDocument(ExportRun& run) {
  if (std::optional<std::string> chosen = AskOutputFile(run.format.kind))
    run.chosenPath = std::move(*chosen);
  else
    return PageLoopEnd::Done;
  if (run.format.kind == FormatKind::Jpeg) run.jpegQuality = AskJpegQuality();

  run.pageCount = PageCountOf(run);
  if (run.pageCount < 0) {
    ::AfxMessageBox(kPageRangeInvalidText);
    return PageLoopEnd::Done;
  }
  run.baseName = BaseFromChosenFile(run.chosenPath);
  // Checked before anything opens, so that a refused run writes nothing.
  if (!NamesFit(run)) return PageLoopEnd::Done;

  run.documentProgress = std::make_unique<DocumentProgressDialog>();
  if (const AVCursor wait = AVSysGetStandardCursor(kWaitCursorId)) {
    AVSysSetCursor(wait);
    run.waitCursorShown = true;
  }
  run.documentProgress->Start(("Exporting to " + run.settings.compression + "... ").c_str(), run.pageCount);
  // The multi-page file bears exactly the chosen name; EndRun closes it.
  if (!run.onePerPage) run.outputPath = run.chosenPath;
  return ExportPages(run, &PageFileName);
}

// The run from the options dialog on; returns at every end.
PageLoopEnd ExportSteps(ExportRun& run) {
  // The menu items are enabled only while a document is open.
  run.view = AVAppGetActiveDoc();
  run.document = AVDocGetPDDoc(run.view);
  run.settings = LoadExportSettings();
  run.optionsDialog = std::make_unique<ExportOptionsDialog>(run.settings);
  if (run.optionsDialog->DoModal() != IDOK) return PageLoopEnd::Done;
  run.settings = run.optionsDialog->settings;
  run.dpi = DpiFromResolution(run.settings.resolution);
  run.colorBits = BitsFromColorDepth(run.settings.colorDepth);
  if (run.colorBits == 0) {
    ::AfxMessageBox(kColorDepthErrorText);
    return PageLoopEnd::Done;
  }
  run.colorOutput = run.settings.color == 0 ? 1 : 0;
  run.black = run.settings.black;
  run.format = ParseOutputFormat(run.settings.compression);
  // BMP and JPEG always give one file per page. A TIFF format with an
  // outputPage other than 0 and 1 (the dialog reads back -1 when neither
  // TIFF page button is checked) is read as 1: one multi-page file. A batch
  // reads it the same way.
  run.onePerPage = run.format.kind != FormatKind::Tiff || run.settings.outputPage == 0;
  if (run.settings.batch) return ExportBatch(run);
  return ExportOpenDocument(run);
}

// What the user is told of the run's end, after EndRun. A failed page has
// been told by the engine; Cancel and a quit of the viewer need no word.
void TellEnd(PageLoopEnd end) {
  switch (end) {
    case PageLoopEnd::FileNotCreated:
      ::AfxMessageBox(kTiffNotCreatedText);
      break;
    case PageLoopEnd::HostRaised:
      ShowAlert(kUnknownErrorText);
      break;
    case PageLoopEnd::Done:
    case PageLoopEnd::PageFailed:
    case PageLoopEnd::Cancelled:
    case PageLoopEnd::Signalled:
      break;
  }
}

// The run inside the host exception frame; its end. A raise anywhere ends
// it as a host error. May throw std::bad_alloc (the frame is popped).
PageLoopEnd ExportInFrame(ExportRun& run) {
  PageLoopEnd volatile end = PageLoopEnd::Done;
  DURING
  end = ExportSteps(run);
  HANDLER
  end = PageLoopEnd::HostRaised;
  END_HANDLER
  return end;
}

}  // namespace

void RunExportCommand(void*) {
  AtCEdge(
      [] {
        // Made before the frame is armed: a raise inside skips no destructor
        // of it. What the steps make lives in the record or in calls that
        // return before the next host call.
        ExportRun run;
        PageLoopEnd end = PageLoopEnd::HostRaised;
        try {
          end = ExportInFrame(run);
        } catch (...) {
          // An allocation that failed ends the run as a host error does;
          // the record lets go of what it holds first.
        }
        EndRun(run);
        TellEnd(end);
      },
      [] { ShowAlert(kUnknownErrorText); });
}
