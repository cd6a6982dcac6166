#include "plugin/export/page_loop.h"

#include "plugin/engine/convert_page.h"
#include "plugin/engine/tiff_file.h"
#include "plugin/host/host_frame.h"
#include "plugin/host/host_services.h"

namespace {

// The host page number (from 0) at position i of the page set; -1 for the
// current page when the view has no page view. May raise (host calls).
int PageNumberAt(const ExportRun& run, int i) {
  switch (run.settings.pageRange) {
    case kPageSetCurrent: {
      const AVPageView pageView = AVDocGetPageView(run.view);
      return pageView ? AVPageViewGetPageNum(pageView) : -1;
    }
    case kPageSetRange:
      return run.settings.fromPage - 1 + i;
    default:
      return i;
  }
}

// The page at position i, acquired; null with `raised` false when the view
// has no page view, null with `raised` true when the host raised (a page
// that cannot be read). Only plain data lives in the frame.
PDPage AcquirePageAt(const ExportRun& run, int i, bool& raised) {
  PDPage volatile page = nullptr;
  bool volatile handled = false;
  DURING
  const int pageNumber = PageNumberAt(run, i);
  if (pageNumber >= 0) page = PDDocAcquirePage(run.document, pageNumber);
  HANDLER
  page = nullptr;
  handled = true;
  END_HANDLER
  raised = handled;
  return page;
}

void StepProgress(ExportRun& run, int i) {
  if (run.batchProgress)
    run.batchProgress->Step(run.fileNumber, i);
  else
    run.documentProgress->Step(i);
}

const ProgressDialog& ProgressOf(const ExportRun& run) {
  if (run.batchProgress) return *run.batchProgress;
  return *run.documentProgress;
}

// Creates the TIFF file named run.outputPath as run.tiff, for one page or
// for the whole set; false when it cannot be created.
bool OpenTiff(ExportRun& run) {
  run.tiff = run.onePerPage ? CreateTiffPageFile(run.outputPath.c_str())
                            : CreateMultiPageTiffFile(run.outputPath.c_str(), run.pageCount);
  return run.tiff != nullptr;
}

}  // namespace

PageLoopEnd ExportPages(ExportRun& run, PageNamer pageName) {
  const bool tiff = run.format.kind == FormatKind::Tiff;
  if (!run.onePerPage && !OpenTiff(run)) return PageLoopEnd::FileNotCreated;
  for (int i = 0; i < run.pageCount; ++i) {
    if (run.onePerPage) {
      // Fits: the caller checked the last page's name, the longest.
      run.outputPath = pageName(run.baseName, i, run.pageCount, run.format.kind).value_or(std::string());
      if (tiff && !OpenTiff(run)) return PageLoopEnd::FileNotCreated;
    }
    StepProgress(run, i);
    bool raised = false;
    const PDPage page = AcquirePageAt(run, i, raised);
    if (raised) return PageLoopEnd::HostRaised;
    if (!page) return PageLoopEnd::PageFailed;
    // The engine is told the position in the set and the set's size, not
    // the page's number in the document.
    const PageConversionRequest request{page,
                                        run.outputPath.c_str(),
                                        static_cast<float>(run.dpi),
                                        run.tiff,
                                        i,
                                        run.pageCount,
                                        run.format,
                                        run.black,
                                        run.colorOutput,
                                        run.colorBits,
                                        run.jpegQuality,
                                        run.silent};
    const int converted = ConvertPage(request);
    PDPageRelease(page);
    // The engine has reported, by message or in its error file.
    if (!converted) return PageLoopEnd::PageFailed;
    switch (PollCancel(ProgressOf(run))) {
      case Poll::Cancelled:
        return PageLoopEnd::Cancelled;
      case Poll::Quit:
        return PageLoopEnd::Signalled;
      case Poll::GoOn:
        break;
    }
    if (run.onePerPage && run.tiff) {
      TIFFClose(run.tiff);
      run.tiff = nullptr;
    }
  }
  return PageLoopEnd::Done;
}
