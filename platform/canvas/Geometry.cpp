/*
 * Builds transforms from an identity start, chains them by matrix product and applies them to
 * vectors and points.
 */
#include "platform/canvas/Geometry.h"

#include <algorithm>
#include <cmath>

namespace quil {

TRectF TRectF::Normalized() const {
  return {std::min(Left, Right), std::min(Top, Bottom), std::max(Left, Right), std::max(Top, Bottom)};
}

TMatrix TMatrix::Identity() {
  TMatrix m;
  m.m11 = m.m22 = m.m33 = 1;
  return m;
}

TMatrix TMatrix::Translation(float DX, float DY) {
  TMatrix m = Identity();
  m.m31 = DX;
  m.m32 = DY;
  return m;
}

TMatrix TMatrix::Scaling(float SX, float SY) {
  TMatrix m = Identity();
  m.m11 = SX;
  m.m22 = SY;
  return m;
}

TMatrix TMatrix::Rotation(float Angle) {
  TMatrix m = Identity();
  const float c = std::cos(Angle), s = std::sin(Angle);
  // A quarter turn sends (1, 0) to (c, s), which is (0, 1) up to float rounding.
  m.m11 = c;
  m.m12 = s;
  m.m21 = -s;
  m.m22 = c;
  return m;
}

TMatrix operator*(const TMatrix& A, const TMatrix& B) {
  // Order matters: Translation(10, 0) * Scaling(2, 2) has m31 = 20, so x = 1 goes to 11 and then
  // 22; the other way round it ends at 12.
  TMatrix r;
  r.m11 = A.m11 * B.m11 + A.m12 * B.m21 + A.m13 * B.m31;
  r.m12 = A.m11 * B.m12 + A.m12 * B.m22 + A.m13 * B.m32;
  r.m13 = A.m11 * B.m13 + A.m12 * B.m23 + A.m13 * B.m33;
  r.m21 = A.m21 * B.m11 + A.m22 * B.m21 + A.m23 * B.m31;
  r.m22 = A.m21 * B.m12 + A.m22 * B.m22 + A.m23 * B.m32;
  r.m23 = A.m21 * B.m13 + A.m22 * B.m23 + A.m23 * B.m33;
  r.m31 = A.m31 * B.m11 + A.m32 * B.m21 + A.m33 * B.m31;
  r.m32 = A.m31 * B.m12 + A.m32 * B.m22 + A.m33 * B.m32;
  r.m33 = A.m31 * B.m13 + A.m32 * B.m23 + A.m33 * B.m33;
  return r;
}

TVector operator*(const TVector& V, const TMatrix& M) {
  return {V.X * M.m11 + V.Y * M.m21 + V.W * M.m31, V.X * M.m12 + V.Y * M.m22 + V.W * M.m32,
          V.X * M.m13 + V.Y * M.m23 + V.W * M.m33};
}

TPointF operator*(const TPointF& P, const TMatrix& M) {
  // W = 1 lets the third row's translation in. The resulting W is dropped without a divide, so the
  // third column has to stay 0, 0, 1.
  const TVector v = TVector{P.X, P.Y, 1} * M;
  return {v.X, v.Y};
}

}  // namespace quil
