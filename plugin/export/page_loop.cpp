#include "plugin/export/page_loop.h"

#include <string>

#include "plugin/engine/convert_page.h"
#include "plugin/engine/tiff_file.h"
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

}  // namespace

bool ExportPages(ExportRun& run) {
  const bool onePerPage = run.settings.outputPage == 0;
  for (int i = 0; i < run.pageCount; ++i) {
    if (onePerPage) {
      // Fits: the caller checked the last page's name, the longest.
      run.outputPath = PageFileName(run.baseName, i, run.pageCount, run.kind).value_or(std::string());
      if (run.kind == FormatKind::Tiff) {
        run.tiff = CreateTiffPageFile(run.outputPath.c_str());
        if (!run.tiff) return false;
      }
    }
    StepProgress(run, i);
    const int pageNumber = PageNumberAt(run, i);
    if (pageNumber < 0) return false;
    const PDPage page = PDDocAcquirePage(run.document, pageNumber);
    // The engine is told the position in the set and the set's size, not
    // the page's number in the document.
    const PageConversionRequest request{page,
                                        run.outputPath.c_str(),
                                        static_cast<float>(run.dpi),
                                        run.tiff,
                                        i,
                                        run.pageCount,
                                        run.settings.compression.c_str(),
                                        run.settings.black,
                                        run.colorOutput,
                                        run.colorBits,
                                        run.jpegQuality,
                                        false};
    const int converted = ConvertPage(request);
    PDPageRelease(page);
    // The engine has shown its own message.
    if (!converted) return false;
    if (PollCancel(ProgressOf(run))) return false;
    if (onePerPage && run.tiff) {
      TIFFClose(run.tiff);
      run.tiff = nullptr;
    }
  }
  return true;
}
