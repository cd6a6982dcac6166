// One page in, one image out: a TIFF page (one directory of the caller's
// open file), a BMP file or a JPEG file.
#pragma once

#include "plugin/engine/page_request.h"

// Draws the page at the effective resolution, reduces its colours and
// writes it. Returns 1 when the page's output was produced, 0 when the page
// failed, after showing its message (or, when silent, writing the error
// file named after the output path). Never raises: host errors end the page
// inside its own exception frame. Everything the page creates (device
// contexts, bitmaps, palettes, DIBs, temporary files) is released on every
// way out.
int ConvertPage(const PageConversionRequest& request);
