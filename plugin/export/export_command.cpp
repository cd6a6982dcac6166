#include "plugin/export/export_command.h"

#include <optional>
#include <string>

#include "platform/framework/application.h"
#include "platform/framework/file_dialog.h"
#include "plugin/dialogs/jpeg_quality_dialog.h"
#include "plugin/engine/tiff_file.h"
#include "plugin/export/export_batch.h"
#include "plugin/export/page_loop.h"
#include "plugin/export/run.h"
#include "plugin/host/alert.h"
#include "plugin/host/host_frame.h"

namespace {

constexpr char kUnknownErrorText[] = "Unknown System Error (Code 001)";
constexpr char kColorDepthErrorText[] = "Error determining the color depth";
constexpr char kPageRangeInvalidText[] = "Page Range is invalid! Aborting extraction";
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
  const bool fits = run.settings.outputPage == 1
                        ? run.chosenPath.size() <= MaxPathChars
                        : PageFileName(run.baseName, run.pageCount - 1, run.pageCount, run.kind).has_value();
  if (fits) return true;
  const std::string which = run.settings.outputPage == 1 ? run.chosenPath : "of page " + std::to_string(run.pageCount);
  const std::string text =
      kNameTooLongStart + which + " would hold more than " + std::to_string(MaxPathChars) + kNameTooLongEnd;
  ::AfxMessageBox(text.c_str());
  return false;
}

// The export of the document of the active view, from the Save As dialog
// to the last page. Returns at every end, after its message where there is
// one; the caller ends the run.
void ExportOpenDocument(ExportRun& run) {
  run.kind = FormatKindOf(run.settings.compression);
  if (std::optional<std::string> chosen = AskOutputFile(run.kind))
    run.chosenPath = std::move(*chosen);
  else
    return;
  if (run.kind == FormatKind::Jpeg) run.jpegQuality = AskJpegQuality();

  run.pageCount = PageCountOf(run);
  if (run.pageCount < 0) {
    ::AfxMessageBox(kPageRangeInvalidText);
    return;
  }
  // BMP and JPEG always give one file per page. A TIFF format with an
  // outputPage other than 0 and 1 (the dialog reads back -1 when neither
  // TIFF page button is checked) is read as 1: one multi-page file.
  run.settings.outputPage = run.kind == FormatKind::Tiff && run.settings.outputPage != 0 ? 1 : 0;
  run.baseName = BaseFromChosenFile(run.chosenPath);
  // Checked before anything opens, so that a refused run writes nothing.
  if (!NamesFit(run)) return;

  run.documentProgress = std::make_unique<DocumentProgressDialog>();
  if (const AVCursor wait = AVSysGetStandardCursor(kWaitCursorId)) {
    AVSysSetCursor(wait);
    run.waitCursorShown = true;
  }
  run.documentProgress->Start(("Exporting to " + run.settings.compression + "... ").c_str(), run.pageCount);
  if (run.settings.outputPage == 1) {
    // Exactly the chosen name.
    run.outputPath = run.chosenPath;
    run.tiff = CreateMultiPageTiffFile(run.outputPath.c_str(), run.pageCount);
    if (!run.tiff) return;
  }
  // The multi-page file is closed by EndRun.
  ExportPages(run);
}

// The run from the options dialog on; returns at every end. False when
// the host could not open a file of a batch.
bool ExportSteps(ExportRun& run) {
  // The menu items are enabled only while a document is open.
  run.view = AVAppGetActiveDoc();
  run.document = AVDocGetPDDoc(run.view);
  run.settings = LoadExportSettings();
  run.optionsDialog = std::make_unique<ExportOptionsDialog>(run.settings);
  if (run.optionsDialog->DoModal() != IDOK) return true;
  run.settings = run.optionsDialog->settings;
  run.dpi = DpiFromResolution(run.settings.resolution);
  run.colorBits = BitsFromColorDepth(run.settings.colorDepth);
  if (run.colorBits == 0) {
    ::AfxMessageBox(kColorDepthErrorText);
    return true;
  }
  run.colorOutput = run.settings.color == 0 ? 1 : 0;
  if (run.settings.batch) return ExportBatch(run);
  ExportOpenDocument(run);
  return true;
}

}  // namespace

void RunExportCommand(void*) {
  // Made before the frame is armed: a raise inside skips no destructor of
  // it. What the steps make lives in the record or in calls that return
  // before the next host call.
  ExportRun run;
  // A raise, or a batch file that the host could not open (its open has a
  // frame of its own), ends the run as a host error.
  bool volatile hostFailed = false;
  DURING
  if (!ExportSteps(run)) hostFailed = true;
  HANDLER
  hostFailed = true;
  END_HANDLER
  EndRun(run);
  if (hostFailed) ShowAlert(kUnknownErrorText);
}
