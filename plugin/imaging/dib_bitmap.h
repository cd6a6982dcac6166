// DIBs and the display: logical palettes from DIB colour tables and from
// the system palette, device-dependent bitmaps made from DIBs, and DIBs of
// a chosen depth fetched from device-dependent bitmaps.
//
// The (bitCount, compression) pairs that DibFromBitmap and ConvertDibFormat
// make: (1, BI_RGB), (4, BI_RGB), (4, BI_RLE4), (8, BI_RGB), (8, BI_RLE8),
// (24, BI_RGB). A bitCount of 0 keeps the depth: DibFromBitmap then takes
// only BI_RLE4 (4 bits) and BI_RLE8 (8 bits); ConvertDibFormat takes the
// input's bit count with BI_RGB, BI_RLE4 for a 4-bit input or BI_RLE8 for
// an 8-bit one. Every other pair yields null.
//
// Every call never raises, reports failure by a null result without a
// message, frees what it allocated for the result, and releases the screen
// contexts and re-selects the palettes it used on every way out.
#pragma once

#include "plugin/imaging/dib.h"

// A palette of the DIB's colour table (either header form); null when the
// DIB has no colour table or on failure.
HPALETTE DibPalette(DibHandle dib);

// A device-dependent bitmap in the display's format holding the DIB's
// picture, with `palette` (may be null) selected on the screen meanwhile.
HBITMAP DibToDeviceBitmap(DibHandle dib, HPALETTE palette);

// 2 to the power (bits per pixel x planes) of the device, the exponent
// taken modulo 32: 256 on an 8-bit display, 65536 on 16 bits, 1 on 32.
int DisplayColorCount(HDC dc);

// A palette of the display's current system palette entries: 256 on an
// 8-bit display; no entries on 16 or 24 bits.
HPALETTE CaptureSystemPalette();

// The first step of a fetch: a DIB block for the bitmap at the depth that
// the 40-byte template asks for, its header and colour table filled in, room
// for the pixels, which are not fetched yet.
DibHandle AllocDibForBitmap(const BITMAPINFOHEADER& headerTemplate, HBITMAP bitmap);

// The bitmap's pixels as a new DIB of the given depth. `dc` serves only when
// `palette` is null; with a palette the fetch runs on the screen with it
// selected. The bitmap must not be selected into any device context.
DibHandle DibFromBitmap(HDC dc, HBITMAP bitmap, DWORD bitCount, DWORD compression, HPALETTE palette);

// A new DIB of the same picture at another depth, through a device bitmap
// and the input's own colour table (so a DIB without one, such as a 24-bit
// DIB, yields null). The input stays unchanged and the caller's.
DibHandle ConvertDibFormat(DibHandle dib, UINT bitCount, DWORD compression);
