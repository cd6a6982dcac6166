// The values of one page conversion.
#pragma once

#include <tiffio.h>

#include "platform/sdk/as_types.h"
#include "plugin/engine/output_format.h"

struct PageConversionRequest {
  PDPage page;             // acquired and released by the caller
  const char* outputPath;  // BMP/JPEG: the output file; every format: the base of the error file name
  float dpi;               // 0: the active view's own resolution
  TIFF* tiff;              // TIFF formats: the open output file; one call adds one directory
  int pageIndex;           // 0-based position within the pages being exported
  int pageCount;           // number of pages being exported
  OutputFormat format;     // read once from the compression text (output_format.h)
  int black;               // nonzero: convert all colours to black
  int colorOutput;         // nonzero: colour output; 0: black and white
  int colorBits;           // 4, 8 or 24: depth of colour output
  int jpegQuality;         // 0..100
  bool silent;             // no message boxes of the engine's own; error files instead
};
