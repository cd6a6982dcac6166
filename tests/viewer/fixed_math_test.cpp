// The AcroSupport arithmetic: fixed-point products, matrix products in the
// order the engine composes them, transformed rectangles.
#include <climits>

#include <gtest/gtest.h>

#include "tests/support/host_calls.h"

namespace {

using velquin_test::HostEntry;

class FixedMath : public testing::Test {
 protected:
  ASFixed Mul(ASFixed a, ASFixed b) {
    return HostEntry<ASFixedMulProc>(host_, kAcroSupportHFTName, ASFixedMulSEL)(a, b);
  }
  ASFixedMatrix Concat(const ASFixedMatrix& m1, const ASFixedMatrix& m2) {
    ASFixedMatrix r{};
    HostEntry<ASFixedMatrixConcatProc>(host_, kAcroSupportHFTName, ASFixedMatrixConcatSEL)(&r, &m1, &m2);
    return r;
  }
  ASFixedRect Transform(const ASFixedMatrix& m, const ASFixedRect& rect) {
    ASFixedRect r{};
    HostEntry<ASFixedMatrixTransformRectProc>(host_, kAcroSupportHFTName, ASFixedMatrixTransformRectSEL)(&r, &m, &rect);
    return r;
  }

  viewer::Host host_;
};

constexpr ASFixed F(int n) { return ASInt32ToFixed(n); }

struct MulCase {
  ASFixed a, b, product;
};

TEST_F(FixedMath, ProductsRoundToTheNearestAndSaturate) {
  const MulCase cases[] = {
      {F(3), F(4), F(12)},
      {F(-3), F(4), F(-12)},
      {fixedOne / 2, fixedOne / 2, fixedOne / 4},
      // Minus one as the engine writes it, times a whole number of points.
      {fixedMinusOne, F(612), -612 * 65535},
      {fixedMinusOne, F(-612), 612 * 65535},
      // Half of the last unit rounds away from zero, on both sides.
      {1, fixedOne / 2, 1},
      {-1, fixedOne / 2, -1},
      {1, fixedOne / 2 - 1, 0},
      {F(30000), F(30000), INT_MAX},
      {F(-30000), F(30000), INT_MIN},
  };
  for (const MulCase& c : cases) EXPECT_EQ(Mul(c.a, c.b), c.product) << c.a << " * " << c.b;
}

TEST_F(FixedMath, ConcatAppliesTheSecondMatrixFirst) {
  const ASFixedMatrix quarterTurn{0, -fixedOne, fixedOne, 0, 0, 0};  // (x, y) to (y, -x)
  const ASFixedMatrix shift{fixedOne, 0, 0, fixedOne, F(10), F(0)};
  const ASFixedMatrix turnThenShift = Concat(shift, quarterTurn);
  EXPECT_EQ(turnThenShift.a, 0);
  EXPECT_EQ(turnThenShift.b, -fixedOne);
  EXPECT_EQ(turnThenShift.c, fixedOne);
  EXPECT_EQ(turnThenShift.d, 0);
  EXPECT_EQ(turnThenShift.h, F(10));
  EXPECT_EQ(turnThenShift.v, 0);
  // The other order turns the shift as well: (10, 0) becomes (0, -10).
  const ASFixedMatrix shiftThenTurn = Concat(quarterTurn, shift);
  EXPECT_EQ(shiftThenTurn.h, 0);
  EXPECT_EQ(shiftThenTurn.v, F(-10));
}

// A US-letter page at 200 dpi and 100 % zoom as the engine builds its
// matrix (R, then T, then F, then S): the page lands on 1700 x 2200 pixels,
// its top left corner at the origin.
TEST_F(FixedMath, TheEnginesPageMatrixPutsTheTopLeftCornerAtTheOrigin) {
  const ASFixedRect box{0, F(792), F(612), 0};
  const ASFixedMatrix r{fixedOne, 0, 0, fixedOne, 0, 0};
  const ASFixedRect q = Transform(r, box);
  const ASFixedMatrix t{fixedOne, 0, 0, fixedOne, Mul(fixedMinusOne, q.left), Mul(fixedMinusOne, q.bottom)};
  const ASFixedMatrix f{fixedOne, 0, 0, fixedMinusOne, 0, q.top - q.bottom};
  const ASFixed scale = 182044;  // 200 dpi over 72 device pixels per inch
  const ASFixedMatrix s{scale, 0, 0, scale, 0, 0};
  const ASFixedMatrix m = Concat(s, Concat(f, Concat(t, r)));
  const ASFixedRect device = Transform(m, box);
  EXPECT_NEAR(ASFixedToDouble(device.left), 0, 0.01);
  EXPECT_NEAR(ASFixedToDouble(device.right), 1700, 0.01);
  // The flip keeps the top of the page at y = 0, the bottom at 2200.
  EXPECT_NEAR(ASFixedToDouble(device.bottom), 0, 0.1);
  EXPECT_NEAR(ASFixedToDouble(device.top), 2200, 0.1);
  const ASFixedRect topLeft = Transform(m, {0, F(792), 0, F(792)});
  EXPECT_NEAR(ASFixedToDouble(topLeft.left), 0, 0.01);
  EXPECT_NEAR(ASFixedToDouble(topLeft.top), 0, 0.1);
}

TEST_F(FixedMath, ATransformedRectangleIsNormalised) {
  const ASFixedRect page{0, F(792), F(612), 0};
  const ASFixedMatrix turns[] = {{0, fixedMinusOne, fixedOne, 0, 0, 0},
                                 {fixedMinusOne, 0, 0, fixedMinusOne, 0, 0},
                                 {0, fixedOne, fixedMinusOne, 0, 0, 0}};
  for (const ASFixedMatrix& m : turns) {
    const ASFixedRect q = Transform(m, page);
    EXPECT_LE(q.left, q.right);
    EXPECT_GE(q.top, q.bottom);
  }
  // A quarter turn: (x, y) to (y, -x).
  const ASFixedRect q = Transform(turns[0], page);
  EXPECT_EQ(q.left, 0);
  EXPECT_EQ(q.right, F(792));
  EXPECT_EQ(q.top, 0);
  EXPECT_EQ(q.bottom, Mul(fixedMinusOne, F(612)));
}

}  // namespace
