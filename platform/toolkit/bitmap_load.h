// Loading a Windows bitmap file into the toolkit's record.
#pragma once

#include <cstddef>

#include "platform/toolkit/bitmap.h"

// Reads an uncompressed, bottom-up Windows bitmap file of 1, 4, 8 or 24 bits
// per pixel (a 40-byte header or one of its longer successors) into the
// record. bitsPerPixel 0 keeps the depth as stored (the only depth this
// toolkit loads at); order TK_ORDER_BGR is the only order it holds.
//
// Result: TK_SUCCESS when the file's picture is now held in the record (the
// record's earlier picture, if any, is released first); otherwise a negative
// TK_ERROR_ code, the record left empty. Every header field is checked
// against the file and against the limits in bitmap_load.cpp before memory
// is taken. Never raises, shows no message.
int TkLoadBitmap(const char* path, TkBitmap* bitmap, int bitsPerPixel = 0, int order = TK_ORDER_BGR);

// Reads a packed DIB in memory (what a Windows bitmap file holds after its
// 14-byte file header: the info header, the colour table right after it,
// then the rows, bottom-up) of `bytes` bytes into the record, with the same
// kinds, checks, limits and results as TkLoadBitmap; the record's rows are
// a copy, the block is not kept. TK_ERROR_INVALID_ARGUMENT for no block or
// no record; TK_ERROR_READ when the block ends before the rows do. Never
// raises, shows no message.
int TkLoadBitmapMemory(const void* dib, size_t bytes, TkBitmap* bitmap);
