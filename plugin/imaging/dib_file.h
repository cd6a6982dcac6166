// Windows bitmap files: a 14-byte file header ("BM", bfSize, two reserved
// zeros, bfOffBits; little-endian) and the packed DIB after it.
#pragma once

#include "plugin/imaging/dib.h"

// Writes the DIB as a bitmap file at `path`, created or replaced whole: it
// is written under a unique name beside `path` and renamed onto it when
// complete, so a reader never sees half a file, a failed write leaves what
// the name held before untouched, and a symbolic link at the name is
// replaced, never followed. Returns 0 when written, 20 for no DIB, 4 when
// the file cannot be created or not every byte is written, 3 when the DIB
// cannot be locked; 0 also, writing nothing, for a DIB whose header is not
// the 40-byte form. For an uncompressed DIB the computed image size is
// stored into the DIB's own biSizeImage as well. Shows no message; never
// raises.
int SaveDibFile(DibHandle dib, const char* path);

// Writes the same bitmap file as SaveDibFile into `fd`, a file open for
// writing, at its position, in one gathered write and without a staging
// name: for a file of the writer's own that it has just created
// exclusively. Results as SaveDibFile's (4 also for no descriptor). Shows
// no message; never raises.
int WriteDibFile(DibHandle dib, int fd);

// Reads a bitmap file into a new DIB, with the wait cursor shown meanwhile.
// Null after showing "File Not Found!" when the file cannot be opened
// (silent or not), or null without a message when it is no readable bitmap
// file. Never raises.
DibHandle LoadDibFile(const char* path);

// Reads a bitmap file, open and positioned at its start, into a new DIB.
// Every header field is checked before it is used: null, without a message,
// for anything but a "BM" file with a 40-byte header, 1, 4, 8 or 24 bits per
// pixel, a positive width and height, uncompressed rows (or RLE8 at 8 bits,
// RLE4 at 4 bits), at most 256 colours, sizes within 32 bits, and all the
// colour table and pixel bytes it declares present in the file. A colour
// count of 0 is made explicit (2, 16 or 256; it stays 0 at 24 bits), and an
// image size of 0 becomes the rows' size. Never raises.
DibHandle ReadDibFromFile(HANDLE file);
