/*
 * Moves pictures between packed DIBs, device bitmaps and palettes through GDI. ConvertDibFormat
 * joins the pieces: it builds a palette from the DIB's colour table, draws the DIB into a device
 * bitmap with it, and fetches that bitmap back in the requested format. A fetch has two steps,
 * since GDI must first tell how large the image will be before the block can be grown and filled.
 * Operations that fail answer null after releasing what they had acquired.
 */
#include "plugin/imaging/dib_bitmap.h"

#include <algorithm>
#include <cstddef>
#include <new>
#include <vector>

#include "plugin/imaging/dib_impl.h"

using namespace dib_detail;

namespace {

constexpr WORD kPaletteVersion = 0x300;

// A zero-filled LOGPALETTE of `count` entries, in memory of its own since
// the structure declares room for only one entry.
class LogPalette {
 public:
  // May raise std::bad_alloc.
  explicit LogPalette(WORD count)
      : bytes_(offsetof(LOGPALETTE, palPalEntry) + (count ? count : 1) * sizeof(PALETTEENTRY), 0) {
    // For 256 entries the buffer holds 4 + 256 × 4 = 1028 bytes; a count of 0 still gets room for
    // one entry, so the structure is whole.
    auto* palette = reinterpret_cast<LOGPALETTE*>(bytes_.data());
    palette->palVersion = kPaletteVersion;
    palette->palNumEntries = count;
  }
  PALETTEENTRY* Entries() { return reinterpret_cast<PALETTEENTRY*>(bytes_.data() + offsetof(LOGPALETTE, palPalEntry)); }
  const LOGPALETTE* Get() const { return reinterpret_cast<const LOGPALETTE*>(bytes_.data()); }

 private:
  std::vector<BYTE> bytes_;
};

// The depth that a (bitCount, compression) pair asks for, or 0 when the
// pair is not made. `kept`: the depth that a bitCount of 0 keeps (the input
// DIB's), or 0 where only the RLE compressions name the depth.
int RequestedBitCount(DWORD bitCount, DWORD compression, int kept) {
  // A kept depth wins over the one the compression implies: kept 8 with BI_RLE4 becomes 8 and is
  // then refused below, while kept 0 with BI_RLE4 becomes 4.
  if (bitCount == 0) {
    if (kept != 0)
      bitCount = static_cast<DWORD>(kept);
    else if (compression == BI_RLE4)
      bitCount = 4;
    else if (compression == BI_RLE8)
      bitCount = 8;
    else
      return 0;
  }
  // Each RLE form goes with its own depth only; 16 and 32 bits fall to the default and are
  // refused.
  switch (bitCount) {
    case 1:
    case 24:
      return compression == BI_RGB ? static_cast<int>(bitCount) : 0;
    case 4:
      return compression == BI_RGB || compression == BI_RLE4 ? 4 : 0;
    case 8:
      return compression == BI_RGB || compression == BI_RLE8 ? 8 : 0;
    default:
      return 0;
  }
}

// The header template of a fetch and the two steps of the fetch, with the
// palette (if any) selected into the screen context for the second step.
DibHandle FetchDib(HDC dc, HBITMAP bitmap, int bitCount, DWORD compression, HPALETTE palette) {
  BITMAP bm{};
  if (::GetObject(bitmap, sizeof bm, &bm) != static_cast<int>(sizeof bm)) return nullptr;
  BITMAPINFOHEADER t{};
  t.biSize = sizeof t;
  t.biWidth = bm.bmWidth;
  t.biHeight = bm.bmHeight;
  t.biPlanes = 1;
  t.biBitCount = static_cast<WORD>(bitCount);
  t.biCompression = compression;
  // First step: the block comes back at its full size with the header filled in, but without
  // pixels.
  DibHandle dib = AllocDibForBitmap(t, bitmap);
  if (!dib) return nullptr;

  HDC fetchDc = dc;
  HDC screen = nullptr;
  HPALETTE previous = nullptr;
  if (palette) {
    screen = ::GetDC(nullptr);
    if (screen) previous = ::SelectPalette(screen, palette, FALSE);
    // A null previous palette means that either the screen context or the selection failed; both
    // end the fetch.
    if (!previous) {
      if (screen) ::ReleaseDC(nullptr, screen);
      FreeDib(dib);
      return nullptr;
    }
    ::RealizePalette(screen);
    // From here the caller's context is not used, which is why ConvertDibFormat can pass a null
    // one along with its palette.
    fetchDc = screen;
  }
  // Stays 0 when the block cannot be locked, so that case takes the same failure path as a fetch
  // that copies no rows.
  int lines = 0;
  {
    BlockLock lock(dib);
    if (lock.Data())
      lines = ::GetDIBits(fetchDc, bitmap, 0, static_cast<UINT>(bm.bmHeight), DibBits(lock.Data()),
                          reinterpret_cast<BITMAPINFO*>(lock.Data()), DIB_RGB_COLORS);
  }
  // The earlier palette goes back before the context is released; the caller can then delete its
  // own palette, which is no longer selected here.
  if (screen) {
    ::SelectPalette(screen, previous, TRUE);
    ::RealizePalette(screen);
    ::ReleaseDC(nullptr, screen);
  }
  if (lines == 0) {
    FreeDib(dib);
    return nullptr;
  }
  return dib;
}

}  // namespace

HPALETTE DibPalette(DibHandle dib) {
  BlockLock lock(dib);
  const BYTE* data = lock.Data();
  const size_t blockBytes = ::GlobalSize(dib);
  // The block must hold the size field before it is read, and the whole header before
  // DibColorCount reads further into it.
  if (!data || blockBytes < sizeof(DWORD)) return nullptr;
  const DWORD headerSize = HeaderSize(data);
  const bool core = headerSize == sizeof(BITMAPCOREHEADER);
  if ((!core && headerSize != sizeof(BITMAPINFOHEADER)) || blockBytes < headerSize) return nullptr;
  // A 24-bit DIB with biClrUsed 0 counts no colours and therefore yields no palette.
  const DWORD count = DibColorCount(data);
  const size_t entryBytes = core ? sizeof(RGBTRIPLE) : sizeof(RGBQUAD);
  // palNumEntries is a 16-bit field; the table must lie inside the block.
  if (count == 0 || count > 0xFFFF || headerSize + count * entryBytes > blockBytes) return nullptr;
  try {
    LogPalette palette(static_cast<WORD>(count));
    PALETTEENTRY* entries = palette.Entries();
    for (DWORD i = 0; i < count; ++i) {
      // The table stores blue first and PALETTEENTRY red first, so the outer two bytes change
      // places.
      const BYTE* color = data + headerSize + i * entryBytes;  // blue, green, red
      entries[i] = {color[2], color[1], color[0], 0};
    }
    return ::CreatePalette(palette.Get());
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

HBITMAP DibToDeviceBitmap(DibHandle dib, HPALETTE palette) {
  HDC screen = ::GetDC(nullptr);
  if (!screen) return nullptr;
  // Without a palette the context keeps the one it has; previous is then null and nothing is put
  // back below.
  HPALETTE previous = palette ? ::SelectPalette(screen, palette, FALSE) : nullptr;
  ::RealizePalette(screen);
  HBITMAP bitmap = nullptr;
  {
    BlockLock lock(dib);
    // GDI reads the pixels straight from the block, so the whole image must lie inside it, not
    // just the header and colour table.
    if (CheckedSizes(dib, lock.Data(), true))
      bitmap = ::CreateDIBitmap(screen, reinterpret_cast<const BITMAPINFOHEADER*>(lock.Data()), CBM_INIT,
                                DibBits(lock.Data()), reinterpret_cast<const BITMAPINFO*>(lock.Data()), DIB_RGB_COLORS);
  }
  if (previous) ::SelectPalette(screen, previous, FALSE);
  ::ReleaseDC(nullptr, screen);
  return bitmap;
}

int DisplayColorCount(HDC dc) {
  const int bits = ::GetDeviceCaps(dc, BITSPIXEL) * ::GetDeviceCaps(dc, PLANES);
  // The remainder keeps the shift below the width of the type: 8 bits give 256, 24 give 16777216,
  // and 32 give 1.
  return static_cast<int>(1u << (static_cast<unsigned>(bits) % 32));
}

HPALETTE CaptureSystemPalette() {
  HDC screen = ::GetDC(nullptr);
  if (!screen) return nullptr;
  // palNumEntries is 16 bits: 256 on an 8-bit display, 0 from 16 bits on.
  // The system palette is read into as many entries as the palette holds.
  const WORD count = static_cast<WORD>(static_cast<unsigned>(DisplayColorCount(screen)) % 65536);
  HPALETTE palette = nullptr;
  try {
    LogPalette entries(count);
    ::GetSystemPaletteEntries(screen, 0, count, entries.Entries());
    palette = ::CreatePalette(entries.Get());
  } catch (const std::bad_alloc&) {
    palette = nullptr;
  }
  ::ReleaseDC(nullptr, screen);
  return palette;
}

DibHandle AllocDibForBitmap(const BITMAPINFOHEADER& headerTemplate, HBITMAP bitmap) {
  if (headerTemplate.biSize != sizeof(BITMAPINFOHEADER)) return nullptr;
  std::optional<DibSizes> templateSizes = DibSizesOf(headerTemplate);
  if (!templateSizes) return nullptr;
  // Taken from the template, before GDI writes to the block's copy of the header, so the room for
  // the colour table stays fixed.
  const uint32_t paletteBytes = templateSizes->paletteBytes;
  // Only the header and colour table at first; the image's size is not yet known.
  DibHandle dib = ::GlobalAlloc(GHND, sizeof(BITMAPINFOHEADER) + paletteBytes);
  if (!dib) return nullptr;
  // Remains 0 when the lock or the screen context cannot be had, which leads to the failure path
  // below.
  int answered = 0;
  uint64_t imageBytes = 0;
  {
    BlockLock lock(dib);
    if (lock.Data()) {
      std::memcpy(lock.Data(), &headerTemplate, sizeof headerTemplate);
      HDC screen = ::GetDC(nullptr);
      if (screen) {
        // With a null pixel address GDI copies no rows and only fills in the header, including
        // biSizeImage for the requested compression.
        answered = ::GetDIBits(screen, bitmap, 0, static_cast<UINT>(headerTemplate.biHeight), nullptr,
                               reinterpret_cast<BITMAPINFO*>(lock.Data()), DIB_RGB_COLORS);
        ::ReleaseDC(nullptr, screen);
      }
      BITMAPINFOHEADER h = InfoHeader(lock.Data());
      // The cap at UINT32_MAX makes an oversized image fail the total check below rather than wrap
      // round to a small block. The header is written back so that it agrees with the block's
      // final size.
      if (h.biSizeImage == 0) {
        // The platform left the size open: the uncompressed rows'.
        h.biSizeImage = static_cast<DWORD>(
            std::min<uint64_t>(uint64_t{templateSizes->stride} * static_cast<uint64_t>(h.biHeight), UINT32_MAX));
        std::memcpy(lock.Data(), &h, sizeof h);
      }
      imageBytes = h.biSizeImage;
    }
  }
  // The lock's scope has ended by now, since a movable block has to be unlocked before it can be
  // moved to grow. A 10 × 10 picture at 24 bits needs 40 + 0 + 320 = 360 bytes.
  const uint64_t total = sizeof(BITMAPINFOHEADER) + uint64_t{paletteBytes} + imageBytes;
  // A failed reallocation leaves the first block in place, so it still has to be freed.
  if (!answered || total > UINT32_MAX || !::GlobalReAlloc(dib, static_cast<size_t>(total), GMEM_MOVEABLE)) {
    FreeDib(dib);
    return nullptr;
  }
  return dib;
}

DibHandle DibFromBitmap(HDC dc, HBITMAP bitmap, DWORD bitCount, DWORD compression, HPALETTE palette) {
  // There is no input DIB whose depth could be kept, so a bitCount of 0 works only with an RLE
  // compression.
  int bits = RequestedBitCount(bitCount, compression, 0);
  if (!bits) return nullptr;
  return FetchDib(dc, bitmap, bits, compression, palette);
}

DibHandle ConvertDibFormat(DibHandle dib, UINT bitCount, DWORD compression) {
  int inputBits = 0;
  {
    BlockLock lock(dib);
    // Refuses a core header, a negative dimension, or pixels that run past the block before
    // anything is created.
    if (!CheckedSizes(dib, lock.Data(), true)) return nullptr;
    inputBits = InfoHeader(lock.Data()).biBitCount;
  }
  int bits = RequestedBitCount(bitCount, compression, bitCount == 0 ? inputBits : 0);
  if (!bits) return nullptr;
  // The conversion needs a colour table in the input; a DIB without one ends here with null.
  HPALETTE palette = DibPalette(dib);
  if (!palette) return nullptr;
  HBITMAP deviceBitmap = DibToDeviceBitmap(dib, palette);
  if (!deviceBitmap) {
    ::DeleteObject(palette);
    return nullptr;
  }
  // The device bitmap and palette are only intermediates: both are deleted whether or not the
  // fetch succeeds, and the input DIB stays with the caller.
  DibHandle converted = FetchDib(nullptr, deviceBitmap, bits, compression, palette);
  ::DeleteObject(deviceBitmap);
  ::DeleteObject(palette);
  return converted;
}
