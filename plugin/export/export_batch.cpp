#include "plugin/export/export_batch.h"

#include <tiffio.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/framework/application.h"
#include "platform/framework/file_dialog.h"
#include "plugin/dialogs/folder_chooser.h"
#include "plugin/engine/tiff_file.h"
#include "plugin/export/page_loop.h"
#include "plugin/host/host_services.h"

namespace {

constexpr char kOpenFilter[] = "PDF Files (*.pdf)|*.pdf|All Files (*.*)|*.*||";
constexpr char kTooManyFilesText[] = "You can not extract more than 30 files at once for this operation.";
// The same title serves every file format.
constexpr char kFolderTitle[] = "Please select a folder to save TIFF file(s)";
// Names over their limits are refused, never cut short: a cut name would
// be some other file.
constexpr char kNothingExported[] = " Nothing was exported.";

// The PDF files chosen in the Open dialog, in its order; nullopt when it
// was cancelled or the selection did not fit its buffer. Holds the dialog
// object, so it runs outside any host call.
std::optional<std::vector<std::string>> AskPdfFiles() {
  CFileDialog dialog(TRUE, "pdf", nullptr, OFN_HIDEREADONLY | OFN_ALLOWMULTISELECT, kOpenFilter);
  dialog.SetFileBufferChars(FileListChars);
  if (dialog.DoModal() != IDOK) return std::nullopt;
  return dialog.GetPathNames();
}

// The folder chosen in the folder browser; nullopt when none was.
std::optional<std::string> AskOutputFolder() {
  FolderChooser chooser;
  chooser.title = kFolderTitle;
  if (!chooser.Browse()) return std::nullopt;
  return chooser.path;
}

// False after a message when a selected path is too long to hand to the
// host, or a document's names would not fit: its base name, or its one
// multi-page TIFF file. The names of single pages depend on the page count
// and are checked when each document is open (PageNamesFit).
bool FilesAndNamesFit(const ExportRun& run) {
  for (const std::string& file : run.batchFiles) {
    std::string fault;
    const std::optional<std::string> base = BatchBaseName(run.folder, file);
    if (file.size() > MaxBatchSourceChars)
      fault = "The path of the PDF file " + file + " is longer than " + std::to_string(MaxBatchSourceChars) +
              " characters.";
    else if (!base)
      fault = "The names of the output files of " + file + " would hold more than " +
              std::to_string(MaxBatchBaseChars) + " characters.";
    else if (run.settings.outputPage == 1 && !MultiPageFileName(*base))
      fault = "The name of the output file of " + file + " would hold more than " + std::to_string(MaxPathChars) +
              " characters.";
    if (fault.empty()) continue;
    ::AfxMessageBox((fault + kNothingExported).c_str());
    return false;
  }
  return true;
}

// False after a message when the file of the document's last page, the
// longest name, would not fit. The documents before it are done.
bool PageNamesFit(const ExportRun& run, const std::string& file) {
  if (run.settings.outputPage == 1 || PageFileName(run.baseName, run.pageCount - 1, run.pageCount, run.kind))
    return true;
  const std::string text = "The name of the file of page " + std::to_string(run.pageCount) + " of " + file +
                           " would hold more than " + std::to_string(MaxPathChars) +
                           " characters. It and the files after it were not exported.";
  ::AfxMessageBox(text.c_str());
  return false;
}

// The document's own path as the host knows it, made into the run's base
// name. Fits: the path the document was opened from was checked.
void TakeBaseName(ExportRun& run) {
  const ASPathName path = ASFileAcquirePathName(PDDocGetFile(run.document));
  const char* text = ASPathPlatformText(path);
  run.baseName = BatchBaseName(run.folder, text ? text : "").value_or(std::string());
  if (path) ASFileSysReleasePath(ASGetDefaultFileSys(), path);
}

// The outcome of one document of the list.
enum class DocumentEnd { Done, Stopped, NotOpened };

// Opens the file, converts all its pages and closes it again. Stopped: the
// run ends here (a name too long, a TIFF file not made, a failed page,
// Cancel); what is open is left to EndRun. May raise (host calls).
DocumentEnd ExportDocument(ExportRun& run, const std::string& file) {
  run.document = OpenWithoutView(file.c_str());
  if (!run.document) return DocumentEnd::NotOpened;
  run.documentOpenedByRun = true;
  if (const AVCursor wait = AVSysGetStandardCursor(kWaitCursorId)) {
    AVSysSetCursor(wait);
    run.waitCursorShown = true;
  }
  run.pageCount = PDDocGetNumPages(run.document);
  // No blank before the bracket.
  run.batchProgress->Start(("Exporting to " + run.settings.compression + "...(" + file + ")").c_str(),
                           static_cast<long>(run.batchFiles.size()), run.pageCount);
  TakeBaseName(run);
  if (!PageNamesFit(run, file)) return DocumentEnd::Stopped;
  if (run.settings.outputPage == 1) {
    run.outputPath = MultiPageFileName(run.baseName).value_or(std::string());
    run.tiff = CreateMultiPageTiffFile(run.outputPath.c_str(), run.pageCount);
    if (!run.tiff) return DocumentEnd::Stopped;
  }
  if (!ExportPages(run)) return DocumentEnd::Stopped;
  if (run.tiff) {
    TIFFClose(run.tiff);
    run.tiff = nullptr;
  }
  PDDocClose(run.document);
  run.document = nullptr;
  run.documentOpenedByRun = false;
  return DocumentEnd::Done;
}

}  // namespace

bool ExportBatch(ExportRun& run) {
  if (std::optional<std::vector<std::string>> files = AskPdfFiles())
    run.batchFiles = std::move(*files);
  else
    return true;
  if (run.batchFiles.size() > MaxBatchFiles) {
    ::AfxMessageBox(kTooManyFilesText);
    return true;
  }
  if (std::optional<std::string> folder = AskOutputFolder())
    run.folder = std::move(*folder);
  else
    return true;

  run.kind = FormatKindOf(run.settings.compression);
  // Every page of each file; BMP and JPEG always give one file per page,
  // and a TIFF outputPage other than 0 is read as one multi-page file, as
  // for the open document.
  run.settings.pageRange = kPageSetAll;
  run.settings.outputPage = run.kind == FormatKind::Tiff && run.settings.outputPage != 0 ? 1 : 0;
  run.jpegQuality = 100;
  if (!FilesAndNamesFit(run)) return true;

  run.batchProgress = std::make_unique<BatchProgressDialog>();
  // The run holds every text from here on: a raise skips no destructor.
  for (size_t n = 0; n < run.batchFiles.size(); ++n) {
    run.fileNumber = static_cast<int>(n) + 1;
    switch (ExportDocument(run, run.batchFiles[n])) {
      case DocumentEnd::Done:
        break;
      case DocumentEnd::Stopped:
        return true;
      case DocumentEnd::NotOpened:
        return false;
    }
  }
  return true;
}
