// "Convert all colors to black": only pure white stays white.
#pragma once

#include "plugin/imaging/dib.h"

// Turns every pixel of a 24-bit DIB that is not pure white (255, 255, 255)
// black (0, 0, 0), however light it is, in place, row by row; the row
// padding is left alone. False, changing nothing, for a DIB that is not an
// uncompressed 24-bit DIB with a 40-byte header whose rows lie inside its
// block. Never raises.
bool BlackConversion(DibHandle dib);
