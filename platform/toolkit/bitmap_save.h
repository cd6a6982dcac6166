// Saving the toolkit's record as a 1-bit, dithered Windows bitmap: into a
// file, or into memory as a packed DIB.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/toolkit/bitmap.h"

// How a picture becomes black and white, the same for both writers: pixels
// on a strong edge (text, rules, line art: a near-white and a much darker
// pixel within one pixel's reach) are thresholded at the local middle
// level, so edges stay sharp with no fringe of dots; smooth areas are
// error-diffused on luminance, so that greys become patterns whose share of
// black follows the grey; pure black and pure white pixels stay as they
// are. Only format TK_FORMAT_WINDOWS_BITMAP and bitsPerPixel 1 are offered.
// The record is not changed.

// Writes the record's picture to path as an uncompressed 1-bit Windows
// bitmap file. Colour 0 of the file is black and colour 1 white; quality
// means nothing to such a file and is ignored.
//
// Result: TK_SUCCESS, or a negative TK_ERROR_ code; a regular file that
// could not be written whole is removed (a device such as /dev/full never
// is). The file is created (or emptied) with mode 0666 less the umask; a
// symbolic link at path is refused, not followed. Never raises, shows no
// message.
int TkSaveBitmap(const char* path, const TkBitmap* bitmap, int format = TK_FORMAT_WINDOWS_BITMAP, int bitsPerPixel = 1,
                 int quality = 0);

// The bytes TkSaveBitmapMemory writes for the record: what the bitmap file
// would hold after its 14-byte file header. 0 when the record or the
// request cannot be saved. Never raises.
uint64_t TkSavedDibBytes(const TkBitmap* bitmap, int format = TK_FORMAT_WINDOWS_BITMAP, int bitsPerPixel = 1);

// Writes the record's picture into dib as a packed 1-bit DIB: the 40-byte
// BITMAPINFOHEADER, colour 0 black and colour 1 white, then the rows,
// bottom row first, each padded to 4 bytes; the same bytes as the file
// after its file header. bytes: the room at dib, at least TkSavedDibBytes.
//
// Result: TK_SUCCESS, or a negative TK_ERROR_ code with dib's contents
// undefined (TK_ERROR_INVALID_ARGUMENT for no record, no picture, no dib or
// too little room). Never raises, shows no message.
int TkSaveBitmapMemory(const TkBitmap* bitmap, void* dib, size_t bytes, int format = TK_FORMAT_WINDOWS_BITMAP,
                       int bitsPerPixel = 1);
