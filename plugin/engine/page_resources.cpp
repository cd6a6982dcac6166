/*
 * Releases what a page record names in three nested steps: the page's release runs the region's,
 * which runs the drawing's. Each handle or flag is cleared once dealt with, so a repeated call or
 * a half-filled record does no harm.
 */
#include "plugin/engine/page_resources.h"

#include <cstdlib>

#include "plugin/engine/tiff_output.h"

namespace {

template <class Handle>
void Delete(Handle& object) {
  if (object) ::DeleteObject(object);
  object = nullptr;
}

void Free(DibHandle& dib) {
  if (dib) FreeDib(dib);
  dib = nullptr;
}

}  // namespace

void ReleaseDrawing(PageResources& r) {
  // A bitmap or palette still selected cannot be deleted.
  if (r.bitmapSelectedOver) ::SelectObject(r.memoryDc, r.bitmapSelectedOver);
  r.bitmapSelectedOver = nullptr;
  if (r.paletteSelectedOver) ::SelectPalette(r.memoryDc, r.paletteSelectedOver, FALSE);
  r.paletteSelectedOver = nullptr;
  Delete(r.bitmap);
  Delete(r.palette);
}

void ReleaseRegion(PageResources& r) {
  ReleaseDrawing(r);
  Free(r.workDib);
  Free(r.dib);
  std::free(r.blackPaletteEntries);
  r.blackPaletteEntries = nullptr;
  Delete(r.blackBitmap);
  Delete(r.blackPalette);
  // The bitmap is a plain struct with no null state, so the flag tells whether it holds anything.
  if (r.toolkitBitmapHeld) TkFreeBitmap(&r.toolkitBitmap);
  r.toolkitBitmapHeld = false;
}

void ReleasePage(PageResources& r) {
  // Must precede DeleteDC: the drawing's old bitmap and palette are selected back into this
  // context.
  ReleaseRegion(r);
  if (r.memoryDc) ::DeleteDC(r.memoryDc);
  r.memoryDc = nullptr;
  RemoveTemporaryFile(r.swapFile);
  FreeRgbImage(r.pixels);
  r.pixels = nullptr;
  if (r.openTiffPage) AbandonTiffPage(r.openTiffPage);
  r.openTiffPage = nullptr;
}
