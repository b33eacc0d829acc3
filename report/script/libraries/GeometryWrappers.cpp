/*
 * Publishes the rectangle, point, vector and matrix wrappers so that scripts can reach the fields
 * of the records they hold. One helper turns a pointer to a float member into a readable and
 * writable property, and the publishing function applies it field by field.
 */
#include "report/script/libraries/GeometryWrappers.h"

#include "foundation/runtime/Properties.h"

namespace quil {

namespace {

// A float field of the wrapper's record as a published property.
template <class W, class R>
void Field(PublishedClass<W>& Class, const char* Name, float R::*Member) {
  // Both lambdas capture the member pointer by value, so they stay valid after Field returns. The
  // setter writes through GetRectP into the wrapper's own record; GetRect would change a copy.
  Class.Property(
      Name, [Member](const W& w) { return w.GetRectP()->*Member; },
      [Member](W& w, float Value) { w.GetRectP()->*Member = Value; });
}

}  // namespace

void zkwPublishGeometryWrappers() {
  static const bool done = [] {
    PublishedClass<TzkwRectF> rect("TzkwRectF", "TPersistent");
    Field(rect, "Left", &TRectF::Left);
    Field(rect, "Top", &TRectF::Top);
    Field(rect, "Right", &TRectF::Right);
    Field(rect, "Bottom", &TRectF::Bottom);
    PublishedClass<TzkwPointF> point("TzkwPointF", "TPersistent");
    // Scripts see pX and pY, while the record's members are X and Y.
    Field(point, "pX", &TPointF::X);
    Field(point, "pY", &TPointF::Y);
    PublishedClass<TzkwVector> vector("TzkwVector", "TPersistent");
    Field(vector, "pX", &TVector::X);
    Field(vector, "pY", &TVector::Y);
    Field(vector, "pW", &TVector::W);
    PublishedClass<TzkwMatrix> matrix("TzkwMatrix", "TPersistent");
    Field(matrix, "m11", &TMatrix::m11);
    Field(matrix, "m12", &TMatrix::m12);
    Field(matrix, "m13", &TMatrix::m13);
    Field(matrix, "m21", &TMatrix::m21);
    Field(matrix, "m22", &TMatrix::m22);
    Field(matrix, "m23", &TMatrix::m23);
    Field(matrix, "m31", &TMatrix::m31);
    Field(matrix, "m32", &TMatrix::m32);
    Field(matrix, "m33", &TMatrix::m33);
    return true;
  }();
  (void)done;
}

}  // namespace quil
