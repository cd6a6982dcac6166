// TIFF output: each page becomes one image file directory of a TIFF file
// that the caller has opened for writing (tiff_file.h, or TIFFOpen with
// mode "w") and closes (TIFFClose). The page's tags are set before anything is drawn, each band's
// DIB rows are appended as scanlines, top row first, and the directory is
// ended after the last band.
//
// In the file, black-and-white pages are 1 bit per pixel, 0 white and 1
// black (PHOTOMETRIC_MINISWHITE), leftmost pixel in the most significant
// bit; colour pages are 8-bit red, green, blue, contiguous, whatever depth
// the colours were reduced to.
#pragma once

#include <tiffio.h>

#include <cstdint>

#include "plugin/engine/page_geometry.h"
#include "plugin/engine/page_request.h"
#include "plugin/imaging/dib.h"

// How a page's image is cut into strips: about 16 KB each, or 10 rows when
// a single row is already larger than that.
struct TiffStripPlan {
  uint64_t imageBytes = 0;    // width * height * 3 (colour) or height * width / 8 (black and white)
  uint64_t stripCount = 0;    // imageBytes / 16384, at least 1
  uint32_t rowsPerStrip = 0;  // height / stripCount, or 10 when that is 0
};

// Never raises. Negative sizes count as 0.
TiffStripPlan PlanTiffStrips(int width, int height, bool colorOutput);

// The TIFF compression tag of a coding and colour mode: colour pages are
// PackBits or uncompressed. Never raises.
uint16_t TiffCompression(TiffCoding coding, bool colorOutput);

// Sets the page's thirteen tags on the open file: width, length,
// orientation, samples per pixel, rows per strip, compression, planar
// configuration, x and y resolution, subfile type, page number (pageIndex of
// pageCount), bits per sample, photometric interpretation. If a
// black-and-white page's photometric tag is refused, shows the host alert
// "Error setting photometric tag" (also when silent) and goes on. Never
// raises.
void WriteTiffTags(TIFF* tiff, const PageGeometry& geometry, const PageConversionRequest& request);

// Appends one band's rows to the page: the DIB (24 bits for colour output,
// 1 bit with colour 0 black and colour 1 white for black and white) is
// changed in place (1-bit pixels inverted, colour pixels turned from blue,
// green, red to red, green, blue), then, when bandWidth and bandHeight are
// both positive, each of its rows is written from the top one down as
// scanline number `scanline`, which counts on. Returns false after showing
// "Internal Error occured. Possible not enough space to save the TIFF file.
// Aborting operation" (also when silent) when a scanline cannot be written,
// and likewise, writing nothing, when the DIB cannot be locked or is not the
// kind described above or has rows shorter than the page's scanlines. The
// page is then abandoned (AbandonTiffPage). Never raises.
//
// Black-and-white pages in Huffman's, Group 3 or Group 4 coding are coded
// by the engine (fax_coder.h), bit for bit as libtiff's coder would, and
// each strip is handed to libtiff whole; the page's last strip goes with
// its last row, and its coder is then released. Their rows must come in
// order from the first row of a strip, and not past the page's length: any
// other row fails as above (libtiff cannot take the first either). A page
// left unfinished is ended with EndTiffPage or dropped with
// AbandonTiffPage, which release its coder.
bool WriteTiffRows(TIFF* tiff, DibHandle dib, const PageConversionRequest& request, int bandWidth, int bandHeight,
                   uint32_t& scanline);

// Ends the page's directory (TIFFWriteDirectory) and, for a file of
// tiff_file.h, puts the page on disk as finished; the next page on the same
// handle starts a new one. Returns false after showing the message of
// WriteTiffRows (also when silent) when the page's last data or directory
// cannot be written; the page is then abandoned. Never raises.
bool EndTiffPage(TIFF* tiff);

// Drops the page being written, tags and rows, so that closing the file
// (TIFFClose writes an unfinished directory otherwise) leaves the pages
// ended before as they are, with nothing linked after them: no half-written
// or dangling page. A page with no ended page before it cannot be dropped
// this way; closing writes what it has. For every page that fails after
// WriteTiffTags. Never raises.
void AbandonTiffPage(TIFF* tiff);
