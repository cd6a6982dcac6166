// GDI: device contexts, device-dependent bitmaps in the display's format,
// logical palettes, and the transfers between device-dependent bitmaps and
// device-independent bitmaps (DIBs).
//
// The display is virtual: 32 bits per pixel unless the host set another
// depth (8, 16 or 24) before the first device context was made.
#pragma once

#include "windows_types.h"

// GetDeviceCaps indexes
constexpr int BITSPIXEL = 12;
constexpr int PLANES = 14;
constexpr int NUMCOLORS = 24;
constexpr int SIZEPALETTE = 104;
constexpr int RASTERCAPS = 38;
constexpr int RC_PALETTE = 0x0100;

// DIB compression
constexpr DWORD BI_RGB = 0;
constexpr DWORD BI_RLE8 = 1;
constexpr DWORD BI_RLE4 = 2;

constexpr UINT DIB_RGB_COLORS = 0;
constexpr DWORD CBM_INIT = 4;

struct BITMAP {
  LONG bmType;
  LONG bmWidth;
  LONG bmHeight;
  LONG bmWidthBytes;
  WORD bmPlanes;
  WORD bmBitsPixel;
  LPVOID bmBits;
};

struct BITMAPINFOHEADER {
  DWORD biSize;
  LONG biWidth;
  LONG biHeight;
  WORD biPlanes;
  WORD biBitCount;
  DWORD biCompression;
  DWORD biSizeImage;
  LONG biXPelsPerMeter;
  LONG biYPelsPerMeter;
  DWORD biClrUsed;
  DWORD biClrImportant;
};
static_assert(sizeof(BITMAPINFOHEADER) == 40);

struct BITMAPCOREHEADER {
  DWORD bcSize;
  WORD bcWidth;
  WORD bcHeight;
  WORD bcPlanes;
  WORD bcBitCount;
};
static_assert(sizeof(BITMAPCOREHEADER) == 12);

struct RGBQUAD {
  BYTE rgbBlue;
  BYTE rgbGreen;
  BYTE rgbRed;
  BYTE rgbReserved;
};

struct RGBTRIPLE {
  BYTE rgbtBlue;
  BYTE rgbtGreen;
  BYTE rgbtRed;
};

struct BITMAPINFO {
  BITMAPINFOHEADER bmiHeader;
  RGBQUAD bmiColors[1];
};

struct PALETTEENTRY {
  BYTE peRed;
  BYTE peGreen;
  BYTE peBlue;
  BYTE peFlags;
};

struct LOGPALETTE {
  WORD palVersion;
  WORD palNumEntries;
  PALETTEENTRY palPalEntry[1];
};

// Device contexts
HDC GetDC(HWND window);  // no window: the screen
int ReleaseDC(HWND window, HDC dc);
HDC CreateCompatibleDC(HDC dc);  // null: compatible with the screen
BOOL DeleteDC(HDC dc);
int GetDeviceCaps(HDC dc, int index);

// Bitmaps and objects
HBITMAP CreateCompatibleBitmap(HDC dc, int width, int height);
HGDIOBJ SelectObject(HDC dc, HGDIOBJ object);
BOOL DeleteObject(HGDIOBJ object);
int GetObject(HGDIOBJ object, int size, LPVOID buffer);

// Palettes
HPALETTE CreatePalette(const LOGPALETTE* palette);
HPALETTE SelectPalette(HDC dc, HPALETTE palette, BOOL forceBackground);
UINT RealizePalette(HDC dc);
UINT GetSystemPaletteEntries(HDC dc, UINT start, UINT count, PALETTEENTRY* entries);

// DIB transfers, between bitmaps of the display's format (or monochrome)
// and DIBs with a 40-byte header, rows bottom-up and padded to 4 bytes, at
// (1, BI_RGB), (4, BI_RGB), (4, BI_RLE4), (8, BI_RGB), (8, BI_RLE8) or
// (24, BI_RGB). Both never raise.
//
// GetDIBits: the header gives the depth and must give the bitmap's own
// width and height; the bitmap must not be selected into a context.
// Without `bits` (the size query) it fills in biSizeImage (for RLE, the
// coded size of the whole bitmap) and the colour table, and returns the
// bitmap's height. With `bits` it also fetches rows startScan ... (counted
// from the bottom; at most scanLines, clamped to the bitmap) and returns how
// many; an RLE fetch writes at most biSizeImage bytes and stores the size it
// wrote there. Colour tables: 1 bit black, white; 4 bits the 16 VGA colours;
// 8 bits the palette selected in `dc` if it is not the stock one and has
// entries, else the halftone palette; biClrUsed, when set and smaller,
// shortens the table. Every pixel becomes the index of the nearest table
// colour (least RGB distance, the lowest index of equals). 0 on failure.
int GetDIBits(HDC dc, HBITMAP bitmap, UINT startScan, UINT scanLines, LPVOID bits, BITMAPINFO* info, UINT usage);

// A bitmap compatible with `dc` (the display's format for the screen, the
// selected bitmap's for a memory context) of the header's size; with
// CBM_INIT it holds the DIB `bits` described by `info` (whose size must be
// the header's; an RLE DIB needs its biSizeImage). Indices past the colour
// table are black; RLE pixels that the stream leaves out take colour 0.
// Null on failure.
HBITMAP CreateDIBitmap(HDC dc, const BITMAPINFOHEADER* header, DWORD init, const void* bits, const BITMAPINFO* info,
                       UINT usage);
