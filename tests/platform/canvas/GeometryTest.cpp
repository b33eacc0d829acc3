// The geometry records: rectangles, and matrices checked against the
// products worked out by hand.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "platform/canvas/Geometry.h"

namespace quil {
namespace {

TEST(Geometry, Rectangles) {
  const TRectF r{10, 20, 4, 8};
  EXPECT_EQ(r.Width(), -6);
  EXPECT_TRUE(r.IsEmpty());
  const TRectF n = r.Normalized();
  EXPECT_EQ(n, (TRectF{4, 8, 10, 20}));
  EXPECT_EQ(n.Height(), 12);
  EXPECT_TRUE(n.Contains({4, 8}));
  EXPECT_FALSE(n.Contains({10, 19}));
  EXPECT_FALSE(TRectF{}.Contains({0, 0}));
}

TEST(Geometry, MatricesTransformRowVectors) {
  const TMatrix move = TMatrix::Translation(5, -2);
  const TMatrix scale = TMatrix::Scaling(2, 3);
  EXPECT_EQ((TPointF{1, 1} * move), (TPointF{6, -1}));
  EXPECT_EQ((TVector{1, 1, 0} * move), (TVector{1, 1, 0}));  // directions do not move
  // Scale, then move: (1,1) -> (2,3) -> (7,1).
  EXPECT_EQ((TPointF{1, 1} * (scale * move)), (TPointF{7, 1}));
  EXPECT_EQ((TPointF{1, 1} * (move * scale)), (TPointF{12, -3}));
  EXPECT_EQ(TMatrix::Identity() * scale, scale);
  const TPointF turned = TPointF{1, 0} * TMatrix::Rotation(std::numbers::pi_v<float> / 2);
  EXPECT_NEAR(turned.X, 0, 1e-6);
  EXPECT_NEAR(turned.Y, 1, 1e-6);
}

}  // namespace
}  // namespace quil
