// Writes a picture as a baseline JPEG file through libjpeg (version 6
// interface). The picture is an RgbImage: width × height pixels of red,
// green, blue bytes, top row first, rows of exactly width × 3 bytes; the
// rows go to the library one at a time straight from the caller's buffer,
// which stays the caller's and is only read.
#pragma once

#include <cstdint>

#include "plugin/imaging/picture_rows.h"
#include "plugin/imaging/rgb_image.h"

// Writes pixels to path (created or replaced) at the given quality (0..100,
// handed to the library unchanged). The file is written under a unique name
// beside path and renamed onto it when complete: a reader never sees half a
// picture, a failure leaves what the name held before untouched, and a
// symbolic link at the name is replaced, never followed. Returns true when
// the file was written completely. Returns false:
//   - without showing anything or touching a file, when pixels is null or
//     width or height is 0;
//   - after the message box "JpegFile :\nCan't open <path>\n", when the file
//     cannot be created, or not be closed and put in place;
//   - after a message box titled "JPEG Fatal Error" with the library's text,
//     when the library fails (out of memory, bad parameters, a write error);
//     nothing of the picture is left.
// Library warnings show a message box titled "JPEG Error" and the writing
// goes on. Never raises.
bool WriteJpegFile(const char* path, const RgbImage* pixels, uint32_t width, uint32_t height, int quality);

// As WriteJpegFile, for a picture wherever its rows are stored and whatever
// the order of its pixels' bytes (picture_rows.h): the library takes
// blue-first rows as they are, and codes them into the very bytes it codes
// from the same picture held red first. Results, messages and files as
// WriteJpegFile's; false without a word when rows.top is null or the
// picture is empty.
bool WriteJpegRows(const char* path, const PictureRows& rows, int quality);
