#include "platform/viewer/fixed_math.h"

#include <algorithm>
#include <cstdint>
#include <limits>

namespace viewer {

namespace {

// A sum of fixed-point products carries 32 fraction bits; 128 bits hold
// three of them without overflow.
using Wide = __int128;

ASFixed RoundWide(Wide products) {
  const Wide half = Wide{1} << 15;
  Wide q = products >= 0 ? (products + half) >> 16 : -((-products + half) >> 16);
  q = std::clamp<Wide>(q, std::numeric_limits<ASFixed>::min(), std::numeric_limits<ASFixed>::max());
  return static_cast<ASFixed>(q);
}

Wide Product(ASFixed a, ASFixed b) { return static_cast<Wide>(a) * b; }

// A fixed-point value at the scale of a product (32 fraction bits).
Wide Widened(ASFixed a) { return static_cast<Wide>(a) << 16; }

struct Point {
  ASFixed x;
  ASFixed y;
};

Point Transform(const ASFixedMatrix& m, ASFixed x, ASFixed y) {
  return {RoundWide(Product(m.a, x) + Product(m.c, y) + Widened(m.h)),
          RoundWide(Product(m.b, x) + Product(m.d, y) + Widened(m.v))};
}

}  // namespace

ASFixed FixedMul(ASFixed a, ASFixed b) { return RoundWide(Product(a, b)); }

ASFixedMatrix FixedMatrixConcat(const ASFixedMatrix& m1, const ASFixedMatrix& m2) {
  // A point goes through m2, then m1: x' = m1.a (m2.a x + m2.c y + m2.h) +
  // m1.c (m2.b x + m2.d y + m2.v) + m1.h, and so on.
  ASFixedMatrix r;
  r.a = RoundWide(Product(m1.a, m2.a) + Product(m1.c, m2.b));
  r.b = RoundWide(Product(m1.b, m2.a) + Product(m1.d, m2.b));
  r.c = RoundWide(Product(m1.a, m2.c) + Product(m1.c, m2.d));
  r.d = RoundWide(Product(m1.b, m2.c) + Product(m1.d, m2.d));
  r.h = RoundWide(Product(m1.a, m2.h) + Product(m1.c, m2.v) + Widened(m1.h));
  r.v = RoundWide(Product(m1.b, m2.h) + Product(m1.d, m2.v) + Widened(m1.v));
  return r;
}

ASFixedRect FixedMatrixTransformRect(const ASFixedMatrix& m, const ASFixedRect& r) {
  const Point corners[4] = {Transform(m, r.left, r.top), Transform(m, r.right, r.top), Transform(m, r.left, r.bottom),
                            Transform(m, r.right, r.bottom)};
  ASFixedRect out{corners[0].x, corners[0].y, corners[0].x, corners[0].y};
  for (const Point& p : corners) {
    out.left = std::min(out.left, p.x);
    out.right = std::max(out.right, p.x);
    out.top = std::max(out.top, p.y);
    out.bottom = std::min(out.bottom, p.y);
  }
  return out;
}

}  // namespace viewer
