// Pages converted in-process through the real viewer host, as the engine
// tests and the page conversion benchmark do it: a page acquired under a
// host frame, and a request with the engine's usual values. Header only:
// whoever includes it links the engine and the viewer host.
#pragma once

#include <string>

#include "plugin/engine/page_request.h"
#include "plugin/host/host_frame.h"
#include "plugin/host/host_services.h"

namespace velquin_test {

// A page (from 0) of a document, acquired; release it with PDPageRelease.
// Null when the host raised; never raises.
inline PDPage AcquirePage(PDDoc doc, int index) {
  PDPage volatile page = nullptr;
  DURING
  page = PDDocAcquirePage(doc, index);
  HANDLER
  page = nullptr;
  END_HANDLER
  return page;
}

// A request with the engine's usual values: 24-bit colour, quality 75, page
// 0 of 1, not silent; `tiff` for TIFF formats. The output path lives as
// long as the caller keeps `output`.
inline PageConversionRequest UsualRequest(PDPage page, const std::string& output, const char* compression, float dpi,
                                          TIFF* tiff = nullptr) {
  PageConversionRequest r{};
  r.page = page;
  r.outputPath = output.c_str();
  r.dpi = dpi;
  r.tiff = tiff;
  r.pageIndex = 0;
  r.pageCount = 1;
  r.format = ParseOutputFormat(compression);
  r.black = 0;
  r.colorOutput = 1;
  r.colorBits = 24;
  r.jpegQuality = 75;
  r.silent = false;
  return r;
}

}  // namespace velquin_test
