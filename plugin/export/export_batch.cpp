#include "plugin/export/export_batch.h"

#include <tiffio.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/framework/application.h"
#include "platform/framework/file_dialog.h"
#include "plugin/dialogs/folder_chooser.h"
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
    else if (!run.onePerPage && !MultiPageFileName(*base))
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
  if (!run.onePerPage || PageFileName(run.baseName, run.pageCount - 1, run.pageCount, run.format.kind)) return true;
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

// Opens the file, converts all its pages and closes it again: nullopt, and
// the list goes on. Otherwise how the run ends here, what is open left to
// EndRun: a file that the host cannot open as a host error, a name too
// long as Done after its message, or the loop's end. May raise (host
// calls).
std::optional<PageLoopEnd> ExportDocument(ExportRun& run, const std::string& file) {
  run.document = OpenWithoutView(file.c_str());
  if (!run.document) return PageLoopEnd::HostRaised;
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
  if (!PageNamesFit(run, file)) return PageLoopEnd::Done;
  if (!run.onePerPage) run.outputPath = MultiPageFileName(run.baseName).value_or(std::string());
  const PageLoopEnd end = ExportPages(run, &PageFileName);
  if (end != PageLoopEnd::Done) return end;
  if (run.tiff) {
    TIFFClose(run.tiff);
    run.tiff = nullptr;
  }
  PDDocClose(run.document);
  run.document = nullptr;
  run.documentOpenedByRun = false;
  return std::nullopt;
}

}  // namespace

PageLoopEnd ExportBatch(ExportRun& run) {
  if (std::optional<std::vector<std::string>> files = AskPdfFiles())
    run.batchFiles = std::move(*files);
  else
    return PageLoopEnd::Done;
  if (run.batchFiles.size() > MaxBatchFiles) {
    ::AfxMessageBox(kTooManyFilesText);
    return PageLoopEnd::Done;
  }
  if (std::optional<std::string> folder = AskOutputFolder())
    run.folder = std::move(*folder);
  else
    return PageLoopEnd::Done;

  // Every page of each file.
  run.settings.pageRange = kPageSetAll;
  run.jpegQuality = 100;
  if (!FilesAndNamesFit(run)) return PageLoopEnd::Done;

  run.batchProgress = std::make_unique<BatchProgressDialog>();
  // The run holds every text from here on: a raise skips no destructor.
  for (size_t n = 0; n < run.batchFiles.size(); ++n) {
    run.fileNumber = static_cast<int>(n) + 1;
    if (const std::optional<PageLoopEnd> end = ExportDocument(run, run.batchFiles[n])) return *end;
  }
  return PageLoopEnd::Done;
}
