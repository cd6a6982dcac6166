#include "plugin/export/dde_export.h"

#include <cstdio>
#include <optional>
#include <string>

#include "platform/framework/application.h"
#include "plugin/engine/error_file.h"
#include "plugin/export/dde_command.h"
#include "plugin/export/naming.h"
#include "plugin/export/page_loop.h"
#include "plugin/export/run.h"
#include "plugin/host/c_edge.h"
#include "plugin/host/host_services.h"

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
// The viewer was asked to quit during the run: as Cancel, the pages done
// stay, and the client learns why the rest are missing.
constexpr char kSignalledText[] = "\nThe viewer was asked to quit. The operation was stopped.\n";

// An automation request has no quality dialog to ask.
constexpr int kJpegQuality = 75;
// A request exports one file: the file counter stays at file 0 of 1.
constexpr long kFileTotal = 1;
constexpr int kFileNumber = 0;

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

// The sentence of the refusal when a page's file name would be longer than
// its limit; nullopt when every name fits. The last page's is the longest.
std::optional<std::string> PageNamesTooLong(const ExportRun& run) {
  if (!run.onePerPage || run.pageCount <= 0) return std::nullopt;
  if (DdePageFileName(run.baseName, run.pageCount - 1, run.pageCount, run.format.kind)) return std::nullopt;
  return "the name of the file of page " + std::to_string(run.pageCount) +
         ", made from outputBase, would hold more than " + std::to_string(MaxDdeNameChars) + " characters";
}

// The line of the run's error file for the loop's end; nullopt when the
// run ends normally (no line, and an earlier file is left alone).
std::optional<std::string> LineFor(PageLoopEnd end, const ExportRun& run) {
  switch (end) {
    case PageLoopEnd::Done:
      return std::nullopt;
    case PageLoopEnd::FileNotCreated:
      return Formatted(kTiffNotCreatedFormat, run.outputPath);
    case PageLoopEnd::PageFailed:
    case PageLoopEnd::HostRaised:
      // The engine has written its own line already, into the file it names
      // after the page's file (for a base without a point, the run's file).
      return kPageFailedText;
    case PageLoopEnd::Cancelled:
      return kCancelledText;
    case PageLoopEnd::Signalled:
      return kSignalledText;
  }
  return kPageFailedText;
}

}  // namespace

namespace {

// The run of the command, into the record. May throw std::bad_alloc.
void RunCommand(ExportRun& run, const DdeExportCommand& command, std::string_view commandText) {
  run.view = AVAppGetActiveDoc();
  if (!run.view) {
    ::AfxMessageBox(kNoDocumentText, MB_OK | MB_ICONEXCLAMATION);
    return;
  }
  std::optional<std::string> fault = DdeFieldOverLimit(commandText);
  if (!fault) fault = DdeFieldOutOfRange(command);
  if (fault) {
    Refuse(command, *fault);
    return;
  }
  run.format = ParseOutputFormat(command.compression);
  run.dpi = command.dpi;
  run.black = command.black;
  run.colorOutput = command.colorOutput;
  run.colorBits = command.colorBits;
  run.jpegQuality = kJpegQuality;
  run.silent = true;
  run.fileNumber = kFileNumber;
  // Only multiPage 1 with a TIFF format makes one file; any other value is
  // read as one file per page, and BMP and JPEG always give one per page.
  run.onePerPage = !(command.multiPage == 1 && run.format.kind == FormatKind::Tiff);
  run.baseName = command.outputBase;
  // Fits: the field limits keep outputBase ".err", as long as this name,
  // within the limit.
  if (!run.onePerPage) run.outputPath = DdeMultiPageFileName(command.outputBase).value_or(std::string());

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
  if ((fault = PageNamesTooLong(run))) {
    EndRun(run);
    Refuse(command, *fault);
    return;
  }
  run.batchProgress->Start(kProgressCaption, kFileTotal, run.pageCount);
  const std::optional<std::string> line = LineFor(ExportPages(run, &DdePageFileName), run);
  EndRun(run);
  if (line) WriteIfNamed(DdeRunErrorFileName(command.outputBase), ErrorFileMode::Append, *line);
}

}  // namespace

void RunDdeExport(std::string_view commandText) {
  AtCEdge(
      [&] {
        const DdeExportCommand command = ParseDdeExportCommand(commandText);
        ExportRun run;
        try {
          RunCommand(run, command, commandText);
        } catch (...) {
          // An allocation that failed: the record lets go of what it holds,
          // and the run ends as a failed page ends it.
          EndRun(run);
          if (run.view) WriteIfNamed(DdeRunErrorFileName(command.outputBase), ErrorFileMode::Append, kPageFailedText);
        }
      },
      [] {});
}
