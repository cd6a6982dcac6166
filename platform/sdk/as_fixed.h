// 16.16 fixed-point numbers, rectangles and matrices of the plug-in
// interface. 1.0 is 0x10000. Page measurements travel in this form.
#pragma once

#include "as_types.h"

typedef ASInt32 ASFixed;

constexpr ASFixed fixedZero = 0;
constexpr ASFixed fixedOne = 0x10000;
// What the engine means by "minus one" in its matrices: -65535/65536, not
// -1.0. Kept exactly, because it decides rounding at band edges.
constexpr ASFixed fixedMinusOne = static_cast<ASFixed>(0xFFFF0001u);

struct ASFixedPoint {
  ASFixed h;
  ASFixed v;
};

// Page-space rectangle in points; top is above bottom.
struct ASFixedRect {
  ASFixed left;
  ASFixed top;
  ASFixed right;
  ASFixed bottom;
};

// (x, y) maps to (a*x + c*y + h, b*x + d*y + v).
struct ASFixedMatrix {
  ASFixed a;
  ASFixed b;
  ASFixed c;
  ASFixed d;
  ASFixed h;
  ASFixed v;
};

constexpr ASFixed ASInt32ToFixed(ASInt32 n) { return static_cast<ASFixed>(static_cast<ASUns32>(n) << 16); }
constexpr double ASFixedToDouble(ASFixed f) { return static_cast<double>(f) / 65536.0; }
inline ASFixed ASDoubleToFixed(double d) { return static_cast<ASFixed>(d * 65536.0 + (d < 0 ? -0.5 : 0.5)); }
