#include "plugin/engine/colour_step.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "platform/sdk/exceptions.h"
#include "platform/toolkit/bitmap_load.h"
#include "platform/toolkit/bitmap_save.h"
#include "plugin/engine/black_conversion.h"
#include "plugin/engine/engine_message.h"
#include "plugin/host/host_services.h"
#include "plugin/imaging/dib.h"
#include "plugin/imaging/dib_bitmap.h"

namespace {

constexpr char kOutOfMemory[] = "Out of memory!";
constexpr char kNoEightBitDib[] = "DIB is not successfull! Possible out of memory!";
constexpr char kSaveFailure[] = "Error saving bitmap!Aborting...";
constexpr char kLoadFailureFormat[] = "Error %d loading bitmap";
constexpr char kDitheredFailure[] = "Error getting the dithered image! Aborting...";
constexpr char kNoTrueColourDib[] = "Could not create hDib1!";

// The toolkit's save: a Windows bitmap of 1 bit per pixel.
constexpr int kDitheredBits = 1;
// A packed DIB's sizes are 32-bit fields.
constexpr uint64_t kMaxDibBytes = 0xFFFFFFFFu;

// The all-black palette has as many entries as the 24-bit DIB's colour
// table, or this many when it has none (the usual case).
constexpr DWORD kBlackPaletteDefaultEntries = 256;
constexpr DWORD kMaxPaletteEntries = 0xFFFF;  // palNumEntries is 16 bits
constexpr WORD kPaletteVersion = 0x300;

int ColourBits(int requested) { return requested == 4 || requested == 8 ? requested : 24; }

DibHandle FetchDrawn(PageResources& r, int bitCount) {
  return DibFromBitmap(r.memoryDc, r.bitmap, static_cast<DWORD>(bitCount), BI_RGB, r.palette);
}

ColourResult Colour(const PageConversionRequest& request, bool tiff, PageResources& r) {
  const int bits = ColourBits(request.colorBits);
  r.dib = FetchDrawn(r, bits);
  ReleaseDrawing(r);
  if (tiff && bits != 24 && r.dib) {
    // The file is RGB: widened through the reduced DIB's own colour table,
    // the picture keeps its 16 or 256 colours.
    r.workDib = r.dib;
    r.dib = ConvertDibFormat(r.workDib, 24, BI_RGB);
    FreeDib(r.workDib);
    r.workDib = nullptr;
  }
  if (r.dib) return ColourResult::Made;
  if (!tiff) return ColourResult::NoDib;
  EngineMessage(request, kOutOfMemory);
  return ColourResult::Failed;
}

// The toolkit's dithered picture as a new packed DIB; null when the
// toolkit gives none or the block cannot be had.
DibHandle DitheredDib(const TkBitmap& picture) {
  const uint64_t bytes = TkSavedDibBytes(&picture, TK_FORMAT_WINDOWS_BITMAP, kDitheredBits);
  if (bytes == 0 || bytes > kMaxDibBytes) return nullptr;
  DibHandle dib = ::GlobalAlloc(GMEM_MOVEABLE, static_cast<size_t>(bytes));
  if (!dib) return nullptr;
  void* block = ::GlobalLock(dib);
  const bool made = block && TkSaveBitmapMemory(&picture, block, static_cast<size_t>(bytes), TK_FORMAT_WINDOWS_BITMAP,
                                                kDitheredBits) == TK_SUCCESS;
  if (block) ::GlobalUnlock(dib);
  if (made) return dib;
  FreeDib(dib);
  return nullptr;
}

ColourResult Dithered(const PageConversionRequest& request, bool tiff, PageResources& r) {
  r.workDib = FetchDrawn(r, 8);
  ReleaseDrawing(r);
  if (tiff && !r.workDib) {
    EngineMessage(request, kNoEightBitDib);
    return ColourResult::Failed;
  }
  // The 8-bit picture goes to the toolkit in memory. Without it (BMP,
  // JPEG), or when its block cannot be locked, there is nothing to hand
  // over: the step that saved it for the toolkit fails and says so.
  const void* header = r.workDib ? ::GlobalLock(r.workDib) : nullptr;
  if (!header) {
    EngineMessage(request, kSaveFailure);
    return ColourResult::Failed;
  }
  r.toolkitBitmapHeld = true;
  const int loaded = TkLoadBitmapMemory(header, ::GlobalSize(r.workDib), &r.toolkitBitmap);
  ::GlobalUnlock(r.workDib);
  FreeDib(r.workDib);
  r.workDib = nullptr;
  if (loaded != TK_SUCCESS) {
    char text[sizeof kLoadFailureFormat + 16];
    std::snprintf(text, sizeof text, kLoadFailureFormat, loaded);
    EngineMessage(request, text);
    return ColourResult::Failed;
  }
  r.dib = DitheredDib(r.toolkitBitmap);
  TkFreeBitmap(&r.toolkitBitmap);
  r.toolkitBitmapHeld = false;
  if (r.dib) return ColourResult::Made;
  EngineMessage(request, kDitheredFailure);
  return ColourResult::Failed;
}

// A palette of `entries` entries, every one black; raises host error 1
// when it cannot be made.
void MakeBlackPalette(DWORD entries, PageResources& r) {
  const size_t bytes = offsetof(LOGPALETTE, palPalEntry) + entries * sizeof(PALETTEENTRY);
  // Zero-filled: every entry is (0, 0, 0).
  r.blackPaletteEntries = static_cast<LOGPALETTE*>(std::calloc(1, bytes));
  if (!r.blackPaletteEntries) ASRaise(ErrGeneral);
  r.blackPaletteEntries->palVersion = kPaletteVersion;
  r.blackPaletteEntries->palNumEntries = static_cast<WORD>(entries);
  r.blackPalette = ::CreatePalette(r.blackPaletteEntries);
  std::free(r.blackPaletteEntries);
  r.blackPaletteEntries = nullptr;
  if (!r.blackPalette) ASRaise(ErrGeneral);
}

ColourResult BlackTiff(const PageConversionRequest& request, PageResources& r) {
  r.workDib = FetchDrawn(r, 24);
  ReleaseDrawing(r);
  if (!r.workDib) {
    EngineMessage(request, kNoTrueColourDib);
    return ColourResult::Failed;
  }
  BlackConversion(r.workDib);
  DWORD entries = 0;
  if (const void* header = ::GlobalLock(r.workDib)) {
    entries = DibColorCount(header);
    ::GlobalUnlock(r.workDib);
  }
  if (entries == 0 || entries > kMaxPaletteEntries) entries = kBlackPaletteDefaultEntries;
  MakeBlackPalette(entries, r);
  // To one bit through a device bitmap: what the black conversion left
  // black is colour 0, white colour 1.
  r.blackBitmap = DibToDeviceBitmap(r.workDib, r.blackPalette);
  r.dib = DibFromBitmap(r.memoryDc, r.blackBitmap, 1, BI_RGB, r.blackPalette);
  FreeDib(r.workDib);
  r.workDib = nullptr;
  ::DeleteObject(r.blackBitmap);
  r.blackBitmap = nullptr;
  ::DeleteObject(r.blackPalette);
  r.blackPalette = nullptr;
  if (r.dib) return ColourResult::Made;
  EngineMessage(request, kOutOfMemory);
  return ColourResult::Failed;
}

ColourResult BlackWhole(PageResources& r) {
  r.dib = FetchDrawn(r, 24);
  ReleaseDrawing(r);
  if (!r.dib) return ColourResult::NoDib;
  BlackConversion(r.dib);
  return ColourResult::Made;
}

}  // namespace

ColourResult ColourStep(const PageConversionRequest& request, bool tiff, PageResources& resources) {
  // A colour TIFF page stays a colour page: its tags say RGB.
  const bool black = request.black != 0 && !(tiff && request.colorOutput != 0);
  if (black) return tiff ? BlackTiff(request, resources) : BlackWhole(resources);
  if (request.colorOutput != 0) return Colour(request, tiff, resources);
  return Dithered(request, tiff, resources);
}
