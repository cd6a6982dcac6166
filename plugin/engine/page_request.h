// The values of one page conversion.
#pragma once

#include <tiffio.h>

#include "platform/sdk/as_types.h"

struct PageConversionRequest {
  PDPage page;              // acquired and released by the caller
  const char* outputPath;   // BMP/JPEG: the output file; every format: the base of the error file name
  float dpi;                // 0: the active view's own resolution
  TIFF* tiff;               // TIFF formats: the open output file; one call adds one directory
  int pageIndex;            // 0-based position within the pages being exported
  int pageCount;            // number of pages being exported
  const char* compression;  // "BMP", "JPEG", or a TIFF format text; compared exactly
  int black;                // nonzero: convert all colours to black
  int colorOutput;          // nonzero: colour output; 0: black and white
  int colorBits;            // 4, 8 or 24: depth of colour output
  int jpegQuality;          // 0..100
  bool silent;              // no message boxes of the engine's own; error files instead
};

// The format texts that are not TIFF.
constexpr const char kFormatBmp[] = "BMP";
constexpr const char kFormatJpeg[] = "JPEG";
