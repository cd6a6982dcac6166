// 16.16 fixed-point arithmetic of the host: products, matrix products and
// transformed rectangles, as the AcroSupport table offers them.
//
// Rounding: every result is the exact value rounded once to the nearest
// 1/65536, halves away from zero, so that a product and its negation are
// mirror images (the engine's matrices use -65535/65536 for minus one and
// rely on symmetric results). Results beyond the 32-bit range saturate.
#pragma once

#include "platform/sdk/as_fixed.h"

namespace viewer {

// a * b. Never raises.
ASFixed FixedMul(ASFixed a, ASFixed b);

// The matrix that applies m2 first, then m1. Never raises.
ASFixedMatrix FixedMatrixConcat(const ASFixedMatrix& m1, const ASFixedMatrix& m2);

// The bounding box of the rectangle's four corners transformed by m,
// normalised so that left <= right and top >= bottom. Never raises.
ASFixedRect FixedMatrixTransformRect(const ASFixedMatrix& m, const ASFixedRect& r);

}  // namespace viewer
