// Saving the toolkit's record as a 1-bit, dithered Windows bitmap file.
#pragma once

#include "platform/toolkit/bitmap.h"

// Writes the record's picture to path as an uncompressed 1-bit Windows
// bitmap file (format TK_FORMAT_WINDOWS_BITMAP and bitsPerPixel 1, the only
// ones offered; quality means nothing to such a file and is ignored). Colour 0 of the file is black and colour 1
// white. Each pixel's luminance is diffused Floyd-Steinberg fashion, so that
// greys become patterns of black and white pixels whose share of black
// follows the grey; pure black and pure white pixels stay as they are and
// take up no error, so solid areas and hairlines stay clean. The record is
// not changed.
//
// Result: TK_SUCCESS, or a negative TK_ERROR_ code; a regular file that
// could not be written whole is removed (a device such as /dev/full never
// is). The file is created (or emptied) with mode 0666 less the umask; a
// symbolic link at path is refused, not followed. Never raises, shows no
// message.
int TkSaveBitmap(const char* path, const TkBitmap* bitmap, int format = TK_FORMAT_WINDOWS_BITMAP, int bitsPerPixel = 1,
                 int quality = 0);
