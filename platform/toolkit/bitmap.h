// The imaging toolkit's bitmap record and the codes its calls answer with.
//
// A record holds one picture: its size, depth, colour table and pixel rows,
// top row first, each row padded to a multiple of 4 bytes. Pixels of 1, 4
// and 8 bits are indexes into the colour table, the leftmost pixel in the
// most significant bits of its byte; 24-bit pixels are blue, green, red.
// The record belongs to the caller; what the toolkit allocates for it is
// released by TkFreeBitmap.
#pragma once

#include <cstdint>

// Results of the toolkit's calls: TK_SUCCESS, or one negative code per kind
// of failure.
constexpr int TK_SUCCESS = 1;
constexpr int TK_ERROR_FILE_NOT_FOUND = -1;    // no file of that name
constexpr int TK_ERROR_NOT_BITMAP = -2;        // not a Windows bitmap file, or its header contradicts itself
constexpr int TK_ERROR_UNSUPPORTED = -3;       // a bitmap of a kind the toolkit does not handle, or such a request
constexpr int TK_ERROR_NO_MEMORY = -4;         // the picture's memory could not be had
constexpr int TK_ERROR_READ = -5;              // the file could not be read to its end (cut short, I/O error)
constexpr int TK_ERROR_WRITE = -6;             // the output file could not be created or written whole
constexpr int TK_ERROR_INVALID_ARGUMENT = -7;  // no path, no record, or a record that holds no picture

// File formats of TkSaveBitmap.
constexpr int TK_FORMAT_WINDOWS_BITMAP = 6;

// Colour orders of TkLoadBitmap: 24-bit pixels held blue, green, red, as a
// Windows bitmap stores them.
constexpr int TK_ORDER_BGR = 1;

struct TkColor {
  uint8_t blue = 0;
  uint8_t green = 0;
  uint8_t red = 0;
};

struct TkBitmap {
  int32_t width = 0;         // pixels
  int32_t height = 0;        // rows
  int32_t bitsPerPixel = 0;  // 1, 4, 8 or 24; 0 while the record holds no picture
  int32_t order = TK_ORDER_BGR;
  uint32_t bytesPerLine = 0;  // distance between rows in pixels
  uint32_t colorCount = 0;    // entries of palette in use (0 for 24 bits)
  TkColor palette[256]{};     // entries past colorCount are black
  int32_t xPelsPerMeter = 0;  // resolution as the file gave it, kept when saving
  int32_t yPelsPerMeter = 0;
  uint8_t* pixels = nullptr;  // height rows of bytesPerLine bytes, top row first
};

// Releases the record's picture and leaves the record empty, as a new one.
// Safe on an empty record and when called twice. Never raises.
void TkFreeBitmap(TkBitmap* bitmap);
