#include "plugin/engine/convert_page.h"

#include <new>
#include <optional>
#include <string>

#include "plugin/engine/band_plan.h"
#include "plugin/engine/colour_step.h"
#include "plugin/engine/display_depth.h"
#include "plugin/engine/engine_message.h"
#include "plugin/engine/error_file.h"
#include "plugin/engine/page_geometry.h"
#include "plugin/engine/page_resources.h"
#include "plugin/engine/render_region.h"
#include "plugin/engine/tiff_output.h"
#include "plugin/host/alert.h"
#include "plugin/host/host_frame.h"
#include "plugin/imaging/bmp_reader.h"
#include "plugin/imaging/dib_file.h"
#include "plugin/imaging/jpeg_writer.h"

namespace {

constexpr char kNoActiveDocument[] = "Invalid PDF file, Aborting operation";
constexpr char kNoPageView[] = "Invalid page view PDF, Aborting operation";
constexpr char kTooHigh[] = "The resolution you chose is too high for JPEG or BMP. This page can not be converted...";
constexpr char kTooHighLine[] =
    "\nThe resolution you chose is too high for JPEG or BMP. This page can not be converted...\n";
constexpr char kSwapFileMissing[] = "Error converting JPG file.. swap file is missing";
constexpr char kSwapFileMissingLine[] = "\nError converting JPG file.. swap file is missing\n";
constexpr char kBadPdfLine[] = "Suspected Bad PDF file... Can not continue operation\n";
constexpr char kBadPdfAlert[] = "Suspected a bad PDF document.Click OK to continue";
constexpr char kOutOfMemory[] = "Out of memory!";
constexpr char kScanlineFailure[] =
    "Internal Error occured. Possible not enough space to save the TIFF file. Aborting operation";
// A BMP output file that cannot be written: the page is not converted.
constexpr char kBmpWriteFailure[] = "Error writing the bitmap file ";
constexpr char kBmpWriteFailureEnd[] = ". Aborting operation";

// The temporary file between the page's DIB and the JPEG writer: "test"
// once.
constexpr char kSwapStem[] = "test";
// What the reader says of a file it read whole.
constexpr char kReaderOk[] = "OK";

const char* PathOf(const PageConversionRequest& request) { return request.outputPath ? request.outputPath : ""; }

// What a page may need that is not plain data, made before the host
// exception frame is armed: the texts that name the page's files, and the
// reader of the JPEG path's temporary bitmap.
struct PageTexts {
  explicit PageTexts(const PageConversionRequest& request)
      : errorFile(ErrorFileName(request.outputPath)),
        bmpWriteFailure(kBmpWriteFailure + std::string(PathOf(request)) + kBmpWriteFailureEnd),
        bmpWriteFailureLine("\n" + bmpWriteFailure + "\n") {}
  std::string errorFile;
  std::string bmpWriteFailure;
  std::string bmpWriteFailureLine;
  BmpReader reader;
};

// What a failure tells: a message box, or when silent a line of the error
// file.
void Report(const PageConversionRequest& request, const PageTexts& texts, const char* message, const char* line) {
  if (request.silent)
    WriteErrorFile(texts.errorFile.c_str(), ErrorFileMode::Replace, line);
  else
    EngineMessageAlways(message);
}

// Step 5 of the page: band after band drawn, reduced and appended to the
// page begun by its tags, then the directory ended. May raise (drawing,
// black palette).
int ConvertTiffPage(const PageConversionRequest& request, const PageGeometry& g, int displayBits, PageResources& r) {
  const BandPlan plan = PlanBands(g, displayBits);
  const RegionPlacement page = RegionTransform(g.mediaBox, g.rotation, g.scale);
  uint32_t scanline = 0;
  ASFixedRect previous = g.mediaBox;
  for (int i = 0; i < plan.bandsDrawn(); ++i) {
    const ASFixedRect band = BandRegion(plan, g, i, previous);
    previous = band;
    const RegionPlacement placement = PlaceBand(band, g, page, static_cast<int>(scanline));
    // A band thinner than half a pixel (the rest of an extent that does not
    // divide evenly) has no row of the page: nothing to draw.
    if (placement.deviceRect.Height() == 0 && g.width > 0 && g.height > 0) continue;
    if (!RenderRegion(request.page, band, placement, displayBits, RegionKind::TiffBand, request, r)) return 0;
    if (ColourStep(request, true, r) != ColourResult::Made) return 0;
    const bool written = WriteTiffRows(request.tiff, r.dib, request, placement.deviceRect.Width(),
                                       placement.deviceRect.Height(), scanline);
    ReleaseRegion(r);
    if (!written) {
      r.openTiffPage = nullptr;  // dropped by the writer
      return 0;
    }
  }
  r.openTiffPage = nullptr;  // ended, or dropped by the writer
  return EndTiffPage(request.tiff) ? 1 : 0;
}

// Step 7: the BMP output file. A file that cannot be written is no page.
// Never raises.
int WriteBmpPage(const PageConversionRequest& request, PageTexts& texts, PageResources& r) {
  const int code = SaveDibFile(r.dib, PathOf(request));
  FreeDib(r.dib);
  r.dib = nullptr;
  if (code == 0) return 1;
  Report(request, texts, texts.bmpWriteFailure.c_str(), texts.bmpWriteFailureLine.c_str());
  return 0;
}

// Step 8: the JPEG round trip, the DIB saved as a temporary bitmap file,
// read back as red, green, blue rows and encoded. No file written is no
// page. Never raises.
int WriteJpegPage(const PageConversionRequest& request, PageTexts& texts, PageResources& r) {
  // Written through the descriptor that created the file: one write, and
  // no staging name renamed onto a file of its own (which would make the
  // file system put the rows on disk before the file is deleted).
  const bool saved = CreateTemporaryFile(kSwapStem, r.swapFile) && WriteDibFile(r.dib, r.swapFile.fd) == 0;
  // Freed first: the picture is held once at a time.
  FreeDib(r.dib);
  r.dib = nullptr;
  int32_t width = 0;
  int32_t height = 0;
  // The rows as the file stores them: the library takes them as they are,
  // with no pass turning them red first and top row first.
  PictureRows rows;
  bool read = false;
  if (saved) {
    try {
      r.pixels = texts.reader.ReadBmpRows(r.swapFile.path, width, height, rows);
      read = r.pixels && texts.reader.errorText == kReaderOk;
    } catch (const std::bad_alloc&) {
      read = false;
    }
  }
  RemoveTemporaryFile(r.swapFile);
  bool written = false;
  if (read)
    written = WriteJpegRows(PathOf(request), rows, request.jpegQuality);
  else
    Report(request, texts, kSwapFileMissing, kSwapFileMissingLine);
  FreeRgbImage(r.pixels);
  r.pixels = nullptr;
  return written ? 1 : 0;
}

// Steps 6 to 8: the whole page drawn, reduced and written. May raise.
int ConvertWholePage(const PageConversionRequest& request, PageTexts& texts, const PageGeometry& g, int displayBits,
                     PageResources& r) {
  RegionPlacement whole;
  whole.matrix = g.pageMatrix;
  whole.deviceRect = g.deviceRect;
  whole.scale = g.scale;
  RenderRegion(request.page, g.mediaBox, whole, displayBits, RegionKind::WholePage, request, r);
  const ColourResult made = ColourStep(request, false, r);
  if (made == ColourResult::NoDib) Report(request, texts, kTooHigh, kTooHighLine);
  if (made != ColourResult::Made) return 0;
  return request.format.kind == FormatKind::Bmp ? WriteBmpPage(request, texts, r) : WriteJpegPage(request, texts, r);
}

// Steps 2 to 8, run inside the host exception frame. May raise.
int ConvertSteps(const PageConversionRequest& request, PageTexts& texts, PageResources& r) {
  AVDoc doc = AVAppGetActiveDoc();
  if (!doc) {
    EngineMessage(request, kNoActiveDocument);
    return 0;
  }
  AVPageView view = AVDocGetPageView(doc);
  if (!view) {
    EngineMessage(request, kNoPageView);
    return 0;
  }
  const int displayBits = DisplayBitsPerPixel(request.silent);
  const PageGeometry g = ComputePageGeometry(request.page, view, request.dpi, request.format.kind);
  const bool tiff = request.format.kind == FormatKind::Tiff;
  if (tiff) {
    // Before anything is drawn.
    WriteTiffTags(request.tiff, g, request);
    r.openTiffPage = request.tiff;
  }
  r.memoryDc = ::CreateCompatibleDC(nullptr);
  return tiff ? ConvertTiffPage(request, g, displayBits, r) : ConvertWholePage(request, texts, g, displayBits, r);
}

// Step 1: arms the host exception frame over the steps. `raised` tells
// whether the host raised an error; otherwise the steps' result is
// returned. Between arming and popping only plain data and handles live
// in this frame and in the steps' frames at every call that may raise.
int ConvertInFrame(const PageConversionRequest& request, PageTexts& texts, PageResources& r, bool& raised) {
  volatile int result = 0;
  volatile bool handled = false;
  DURING
  result = ConvertSteps(request, texts, r);
  HANDLER
  handled = true;
  END_HANDLER
  raised = handled;
  return result;
}

}  // namespace

int ConvertPage(const PageConversionRequest& given) {
  const PageConversionRequest& request = given;
  if (request.format.kind == FormatKind::Tiff && !request.tiff) {
    // No file to add the page to: as a page that cannot be written.
    EngineMessageAlways(kScanlineFailure);
    return 0;
  }
  std::optional<PageTexts> texts;
  try {
    texts.emplace(request);
  } catch (const std::bad_alloc&) {
    EngineMessage(request, kOutOfMemory);
    return 0;
  }
  // The record lives here, outside the frame's own function, so a raise
  // leaves it as the steps last wrote it; whatever way the page ends, what
  // it names is released here.
  PageResources resources;
  bool raised = false;
  int result = 0;
  try {
    result = ConvertInFrame(request, *texts, resources, raised);
  } catch (...) {
    // An allocation that failed inside a step (the frame is popped): the
    // page fails, and what it made is released all the same.
    ReleasePage(resources);
    try {
      EngineMessage(request, kOutOfMemory);
    } catch (...) {
    }
    return 0;
  }
  ReleasePage(resources);
  if (!raised) return result;
  // Steps 9 and 10.
  WriteErrorFile(texts->errorFile.c_str(), ErrorFileMode::Replace, kBadPdfLine);
  if (!request.silent) ShowAlert(kBadPdfAlert);
  return 0;
}
