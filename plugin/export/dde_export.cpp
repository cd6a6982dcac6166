#include "plugin/export/dde_export.h"

#include <cstdio>
#include <optional>
#include <string>

#include "platform/framework/application.h"
#include "plugin/engine/convert_page.h"
#include "plugin/engine/error_file.h"
#include "plugin/engine/tiff_file.h"
#include "plugin/export/dde_command.h"
#include "plugin/export/naming.h"
#include "plugin/export/run.h"
#include "plugin/host/host_frame.h"

namespace {

constexpr char kNoDocumentText[] = "You need to open a PDF file first before you can run Velquin";
// The same caption for every format.
constexpr char kProgressCaption[] = "Exporting to TIFF G4...";
constexpr char kCannotOpenFormat[] = "\nError, PDF File %s can not be opened. File does not exist.\n";
constexpr char kPageFailedText[] = "Internal error has occured\nThis file is not converted sucessfully\n";
constexpr char kCancelledText[] = "\nUser canceled the operation.\n";
// A silent run must not pass for a success when its output cannot even be
// created, nor hand the engine a file that is not there.
constexpr char kTiffNotCreatedFormat[] = "\nError, TIFF File %s can not be created. The export is stopped.\n";
constexpr char kRefusedFormat[] = "\nCommand refused: %s. Nothing was converted.\n";

// An automation request has no quality dialog to ask.
constexpr int kJpegQuality = 75;
// A request exports one file: the file counter stays at file 0 of 1.
constexpr long kFileTotal = 1;
constexpr long kFileNumber = 0;

std::string Formatted(const char* format, const std::string& text) {
  const int size = std::snprintf(nullptr, 0, format, text.c_str());
  if (size < 0) return std::string();
  std::string result(static_cast<size_t>(size) + 1, '\0');
  std::snprintf(result.data(), result.size(), format, text.c_str());
  result.resize(static_cast<size_t>(size));
  return result;
}

// A name that could not be made (too long) loses its line; the run goes on
// as if written.
void WriteIfNamed(const std::optional<std::string>& path, ErrorFileMode mode, const std::string& text) {
  if (path) WriteErrorFile(path->c_str(), mode, text.c_str());
}

void Refuse(const DdeExportCommand& command, const std::string& why) {
  WriteIfNamed(DdeRefusalFileName(command), ErrorFileMode::Append, Formatted(kRefusedFormat, why));
}

// The page, or null when the host raised (a page that cannot be read): a
// raise outside a frame would end the host.
PDPage AcquirePage(PDDoc document, int pageNumber) {
  PDPage volatile page = nullptr;
  DURING
  page = PDDocAcquirePage(document, pageNumber);
  HANDLER
  page = nullptr;
  END_HANDLER
  return page;
}

// The sentence of the refusal when a page's file name would be longer than
// its limit; nullopt when every name fits. The last page's is the longest.
std::optional<std::string> PageNamesTooLong(const DdeExportCommand& command, const ExportRun& run, bool onePerPage) {
  if (!onePerPage || run.pageCount <= 0) return std::nullopt;
  if (DdePageFileName(command.outputBase, run.pageCount - 1, run.pageCount, run.kind)) return std::nullopt;
  return "the name of the file of page " + std::to_string(run.pageCount) +
         ", made from outputBase, would hold more than " + std::to_string(MaxDdeNameChars) + " characters";
}

// Creates the TIFF file named run.outputPath as run.tiff, for one page or
// for all; false when it cannot be created.
bool OpenTiff(ExportRun& run, bool onePage) {
  run.tiff = onePage ? CreateTiffPageFile(run.outputPath.c_str())
                     : CreateMultiPageTiffFile(run.outputPath.c_str(), run.pageCount);
  return run.tiff != nullptr;
}

// Converts the pages of the open document into their files. Nullopt when
// every page was done; otherwise the line for the run's error file: a TIFF
// file that cannot be created, a page that failed, or Cancel. What is open
// is left to EndRun.
std::optional<std::string> ExportPages(ExportRun& run, const DdeExportCommand& command, bool onePerPage) {
  if (!onePerPage) {
    // Fits: the field limits keep outputBase ".err", as long as this name,
    // within the limit.
    run.outputPath = DdeMultiPageFileName(command.outputBase).value_or(std::string());
    if (!OpenTiff(run, false)) return Formatted(kTiffNotCreatedFormat, run.outputPath);
  }
  for (int i = 0; i < run.pageCount; ++i) {
    if (onePerPage) {
      // Fits: the last page's name, the longest, was checked.
      run.outputPath = DdePageFileName(command.outputBase, i, run.pageCount, run.kind).value_or(std::string());
      if (run.kind == FormatKind::Tiff && !OpenTiff(run, true)) return Formatted(kTiffNotCreatedFormat, run.outputPath);
    }
    run.batchProgress->Step(kFileNumber, i);
    const PDPage page = AcquirePage(run.document, i);
    if (!page) return kPageFailedText;
    const PageConversionRequest request{page,
                                        run.outputPath.c_str(),
                                        static_cast<float>(command.dpi),
                                        run.tiff,
                                        i,
                                        run.pageCount,
                                        command.compression.c_str(),
                                        command.black,
                                        command.colorOutput,
                                        command.colorBits,
                                        kJpegQuality,
                                        true};
    const int converted = ConvertPage(request);
    PDPageRelease(page);
    // The engine has written its own line already, into the file it names
    // after the page's file (for a base without a point, the run's file).
    if (!converted) return kPageFailedText;
    if (PollCancel(*run.batchProgress)) return kCancelledText;
    if (onePerPage && run.tiff) {
      TIFFClose(run.tiff);
      run.tiff = nullptr;
    }
  }
  return std::nullopt;
}

}  // namespace

void RunDdeExport(std::string_view commandText) {
  ExportRun run;
  run.view = AVAppGetActiveDoc();
  if (!run.view) {
    ::AfxMessageBox(kNoDocumentText, MB_OK | MB_ICONEXCLAMATION);
    return;
  }
  const DdeExportCommand command = ParseDdeExportCommand(commandText);
  if (const std::optional<std::string> fault = DdeFieldOverLimit(commandText)) {
    Refuse(command, *fault);
    return;
  }
  run.kind = FormatKindOf(command.compression);
  // Only multiPage 1 with a TIFF format makes one file; any other value is
  // read as one file per page, and BMP and JPEG always give one per page.
  const bool onePerPage = !(command.multiPage == 1 && run.kind == FormatKind::Tiff);

  run.batchProgress = std::make_unique<BatchProgressDialog>();
  run.document = OpenWithoutView(command.pdfPath.c_str());
  if (!run.document) {
    EndRun(run);
    WriteIfNamed(DdeErrorFileName(command.pdfPath), ErrorFileMode::Replace,
                 Formatted(kCannotOpenFormat, command.pdfPath));
    return;
  }
  run.documentOpenedByRun = true;
  if (const AVCursor wait = AVSysGetStandardCursor(kWaitCursorId)) {
    AVSysSetCursor(wait);
    run.waitCursorShown = true;
  }
  run.pageCount = PDDocGetNumPages(run.document);
  if (const std::optional<std::string> fault = PageNamesTooLong(command, run, onePerPage)) {
    EndRun(run);
    Refuse(command, *fault);
    return;
  }
  run.batchProgress->Start(kProgressCaption, kFileTotal, run.pageCount);
  const std::optional<std::string> line = ExportPages(run, command, onePerPage);
  EndRun(run);
  if (line) WriteIfNamed(DdeRunErrorFileName(command.outputBase), ErrorFileMode::Append, *line);
}
