// One page in, one image out: a TIFF page (one directory of the caller's
// open file), a BMP file or a JPEG file.
//
// The caller acquires the page before and releases it after, whatever the
// result; an active document view must exist in the host (its zoom and
// device resolution are measured); for TIFF formats the caller opens the
// file (TIFFOpen, mode "w") before and closes it after. The engine never
// pumps messages nor looks at a cancel flag.
//
// The steps: a host exception frame over all of them; the page view, the
// display depth and the page's geometry (page_geometry.h); TIFF: the page's
// tags, then band after band (band_plan.h) drawn (render_region.h), reduced
// (colour_step.h) and appended (tiff_output.h), then the directory ended;
// BMP and JPEG: the whole page drawn and reduced, then written: the BMP file
// through SaveDibFile, the JPEG file through a temporary bitmap file read
// back by BmpReader and encoded by WriteJpegRows (the rows as the file
// stores them, which code to the bytes WriteJpegFile gives the RGB picture).
//
// Failures and what the request's `silent` changes (beyond those of the
// steps, which say their own):
//   no active document / no page view   "Invalid PDF file, Aborting operation" /
//                                       "Invalid page view PDF, Aborting operation"; none when silent
//   the host raises (a damaged page)    the error file gets "Suspected Bad PDF file... Can not
//                                       continue operation\n" (also when silent), then the alert
//                                       "Suspected a bad PDF document.Click OK to continue" unless silent
//   BMP/JPEG page gives no DIB          "The resolution you chose is too high for JPEG or BMP. This
//                                       page can not be converted..."; silent: the error file, that
//                                       text between two line ends
//   the BMP file cannot be written      "Error writing the bitmap file <path>. Aborting operation";
//                                       silent: the error file, between two line ends
//   JPEG: the temporary bitmap not read "Error converting JPG file.. swap file is missing"; silent:
//                                       the error file, between two line ends
//   JPEG: the writer fails              its own message
//   TIFF format without a file          "Internal Error occured. Possible not enough space to save the
//                                       TIFF file. Aborting operation" (also when silent)
// The error file is the output path before its first ".", then ".err"
// (error_file.h), created anew.
//
// A TIFF page that fails after its tags were set is dropped
// (AbandonTiffPage): the file keeps the pages ended before.
#pragma once

#include "plugin/engine/page_request.h"

// Draws the page at the effective resolution, reduces its colours and
// writes it. Returns 1 when the page's output was produced, 0 when the page
// failed, after showing its message (or, when silent, writing the error
// file). Never raises: host errors end the page inside its own exception
// frame, and an allocation that fails ends it with "Out of memory!" (none
// when silent); nothing is thrown. Everything the page creates (device contexts, bitmaps, palettes,
// DIBs, the toolkit's bitmap, temporary files) is released on every way
// out.
int ConvertPage(const PageConversionRequest& request);
