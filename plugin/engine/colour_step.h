// The colour step: from a drawn region (the bitmap and captured palette in
// the page's record) to the DIB that is written, by the request's `black`,
// `colorOutput` and `colorBits` and the output's kind:
//
//   output     black  colour  DIB
//   TIFF       0      1       24 bits (colours reduced first at 4 or 8 bits)
//   TIFF       0      0       1 bit, dithered by the imaging toolkit
//   TIFF       1      0       1 bit, every pixel but pure white black
//   BMP, JPEG  0      1       colorBits: 4, 8 or 24
//   BMP, JPEG  0      0       1 bit, dithered by the imaging toolkit
//   BMP, JPEG  1      any     24 bits, every pixel but pure white black
//
// A TIFF request with both colour output and `black` is a colour page (its
// tags say RGB): `black` is ignored. A colour depth other than 4 or 8 is
// taken as 24 bits. Every 1-bit DIB has colour 0 black and colour 1 white.
//
// The dithering is done in memory: the 8-bit picture is loaded by the
// imaging toolkit from its packed DIB and saved by it, dithered, into a new
// 1-bit DIB; no file is written.
#pragma once

#include "plugin/engine/page_request.h"
#include "plugin/engine/page_resources.h"

enum class ColourResult {
  Made,    // resources.dib holds the region's DIB
  NoDib,   // BMP and JPEG, colour or black: no DIB could be made, nothing shown
  Failed,  // the page fails; the message has been shown (unless silent)
};

// Makes resources.dib from resources.bitmap and resources.palette (both
// released once read) in the memory context resources.memoryDc. Failures
// and their messages (none when silent):
//   TIFF colour, no DIB                    "Out of memory!"
//   TIFF dithered, no 8-bit DIB            "DIB is not successfull! Possible out of memory!"
//   dithered, no 8-bit picture to hand to the toolkit (BMP, JPEG: no DIB)
//                                          "Error saving bitmap!Aborting..."
//   dithered, the toolkit's load answers v "Error %d loading bitmap" with v
//   dithered, no 1-bit DIB from the toolkit "Error getting the dithered image! Aborting..."
//   TIFF black, no 24-bit DIB              "Could not create hDib1!"
//   TIFF black, no 1-bit DIB               "Out of memory!"
// May raise: a host error with code 1 when the all-black palette of the
// TIFF black path cannot be made (memory or palette); what exists then is
// recorded in `resources`.
ColourResult ColourStep(const PageConversionRequest& request, bool tiff, PageResources& resources);
