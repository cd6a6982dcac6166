// Drawing a region of a page (the whole page, or one TIFF band) by the
// host into a bitmap of the display's format, ready for the colour step.
#pragma once

#include "plugin/engine/page_request.h"
#include "plugin/engine/page_resources.h"
#include "plugin/engine/region_transform.h"

enum class RegionKind {
  TiffBand,   // failures end the page here, after their message
  WholePage,  // BMP and JPEG: a bitmap that cannot be had shows up as no DIB
};

// Makes a bitmap compatible with the screen of the region's device size,
// selects it into the page's memory context (resources.memoryDc), has the
// host draw the page through the region's matrix, captures the system
// palette on displays of fewer than 32 bits (selected into the memory
// context and realized), and selects the context's bitmap back, so that
// resources.bitmap and resources.palette are free for the colour step.
//
// TIFF bands: returns false after "Error in creating new bitmap.." (the
// bitmap cannot be made, or the region has no pixels) or "Error selecting pEmptyBitmap1 to memDC1!" (it
// cannot be selected); shows "temporaryDC is not properly cleaned!" when
// the screen context's release does not answer 1, and goes on. None of the
// three is shown when the request is silent. Whole pages: always true;
// when the bitmap cannot be made or selected, nothing is drawn and
// resources.bitmap stays null.
//
// May raise: the host's drawing raises for a page it cannot draw. Every
// object is recorded in `resources` before anything that may raise.
bool RenderRegion(PDPage page, const ASFixedRect& region, const RegionPlacement& placement, int displayBitsPerPixel,
                  RegionKind kind, const PageConversionRequest& request, PageResources& resources);
