#pragma once
// The geometry records of drawing: points, rectangles, vectors and 3 by 3
// matrices of 32-bit floats, as the canvas, the controls and the scripts'
// graphics exchange them. A matrix transforms row vectors (x, y, 1): a point
// times a matrix, translation in the third row.
namespace quil {

// A point of whole numbers (a resolution across and down, say).
struct TPoint {
  int X = 0;
  int Y = 0;
  bool operator==(const TPoint&) const = default;
};

struct TPointF {
  float X = 0;
  float Y = 0;
  bool operator==(const TPointF&) const = default;
};

struct TRectF {
  float Left = 0;
  float Top = 0;
  float Right = 0;
  float Bottom = 0;

  float Width() const { return Right - Left; }
  float Height() const { return Bottom - Top; }
  bool IsEmpty() const { return Right <= Left || Bottom <= Top; }
  // Left and top inclusive, right and bottom exclusive.
  bool Contains(TPointF P) const { return P.X >= Left && P.X < Right && P.Y >= Top && P.Y < Bottom; }
  // With Left <= Right and Top <= Bottom.
  TRectF Normalized() const;
  bool operator==(const TRectF&) const = default;
};

// A point or direction in homogeneous form (W = 1 for points, 0 for
// directions).
struct TVector {
  float X = 0;
  float Y = 0;
  float W = 0;
  bool operator==(const TVector&) const = default;
};

struct TMatrix {
  float m11 = 0, m12 = 0, m13 = 0;
  float m21 = 0, m22 = 0, m23 = 0;
  float m31 = 0, m32 = 0, m33 = 0;

  static TMatrix Identity();
  static TMatrix Translation(float DX, float DY);
  static TMatrix Scaling(float SX, float SY);
  // Counter-clockwise in a y-up system (clockwise on screen), in radians.
  static TMatrix Rotation(float Angle);
  bool operator==(const TMatrix&) const = default;
};

// This then that.
TMatrix operator*(const TMatrix& A, const TMatrix& B);
TVector operator*(const TVector& V, const TMatrix& M);
TPointF operator*(const TPointF& P, const TMatrix& M);

}  // namespace quil
