// The record of everything one page conversion has made and not yet
// released: device contexts, bitmaps, palettes, DIBs, the imaging
// toolkit's bitmap, temporary files, the pixel buffer of the JPEG path and
// the unfinished TIFF page.
//
// The host may raise an error while a page is drawn, and a raise is a
// longjmp that skips destructors. So the record holds plain data and
// handles only, each filled in the moment its object exists, and it lives
// in the frame of the function that calls the one arming the host
// exception frame: whatever way the page ends, that function releases what
// the record names.
#pragma once

#include <tiffio.h>

#include "platform/toolkit/bitmap.h"
#include "platform/win32/gdi.h"
#include "plugin/engine/temporary_file.h"
#include "plugin/imaging/dib.h"
#include "plugin/imaging/rgb_image.h"

struct PageResources {
  // The page's memory device context, compatible with the screen.
  HDC memoryDc = nullptr;

  // The region (the whole page, or one TIFF band) being drawn.
  HBITMAP bitmap = nullptr;
  HGDIOBJ bitmapSelectedOver = nullptr;    // the context's bitmap while `bitmap` is selected
  HPALETTE palette = nullptr;              // the captured system palette
  HPALETTE paletteSelectedOver = nullptr;  // the context's palette while `palette` is selected

  // The colour step.
  DibHandle workDib = nullptr;  // a DIB on its way to the output DIB
  DibHandle dib = nullptr;      // the region's output DIB
  LOGPALETTE* blackPaletteEntries = nullptr;
  HPALETTE blackPalette = nullptr;
  HBITMAP blackBitmap = nullptr;
  TkBitmap toolkitBitmap;
  bool toolkitBitmapHeld = false;

  // The JPEG path.
  TemporaryFile swapFile;
  RgbImage* pixels = nullptr;  // the file's rows as read back (BmpReader::ReadBmpRows)

  // TIFF: the page's tags are set and its directory not yet ended or
  // dropped.
  TIFF* openTiffPage = nullptr;
};

// Deletes the drawn bitmap and the captured palette, selecting back what
// they had replaced in the memory context first. Never raises.
void ReleaseDrawing(PageResources& resources);

// Releases everything of the region: the drawing, every DIB, the black
// palette and its bitmap, the toolkit's bitmap. Never raises.
void ReleaseRegion(PageResources& resources);

// Releases everything the record names: the region, the memory context,
// the JPEG path's file and pixels, and drops a TIFF page that was begun
// but not ended (AbandonTiffPage). Never raises.
void ReleasePage(PageResources& resources);
