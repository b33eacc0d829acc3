#pragma once
// The graphics library: the named colours, the alignment, corner, side,
// font, gradient, stroke and brush vocabulary, and fonts, brushes, canvases,
// bitmaps and paths, over the canvas layer. Bitmaps a script makes come from
// the canvas layer's bitmap factory (Qt images in the program).
//
// Ownership: a script owns the fonts, brushes and bitmaps it makes; a
// canvas, its brushes, its font and its saved states belong to their bitmap
// (or to the canvas), and a script handed them cannot free them. Every
// handler checks its objects: nil or freed is a run-time error.
#include <string>

#include "foundation/runtime/Component.h"
#include "report/script/Script.h"
#include "report/script/ScriptItems.h"

namespace quil {

// The library's marker component.
class TzkwGraphicsRTTI : public TComponent {
public:
  using TComponent::TComponent;
};

// Classes that scripts name and no drawing call uses: bounds (Left, Top,
// Right and Bottom, published), transforms and splines.
class TzkwBounds : public TPersistent {
public:
  std::string ClassName() const override { return "TBounds"; }
  float Left = 0, Top = 0, Right = 0, Bottom = 0;
};
class TzkwTransform : public TPersistent {
public:
  std::string ClassName() const override { return "TTransform"; }
};
class TzkwSpline : public TObject {
public:
  std::string ClassName() const override { return "TSpline"; }
};

namespace zkw_igraphicsrtti {

class TFunctions : public TzkwRTTIModule {
public:
  explicit TFunctions(TzkwScript* AScript);

  Variant CallMethod(TObject* Instance, const TClassInfo* ClassType, const std::string& MethodName,
                     TzkwMethodHelper& Caller);
  Variant GetProp(TObject* Instance, const TClassInfo* ClassType, const std::string& PropName);
  void SetProp(TObject* Instance, const TClassInfo* ClassType, const std::string& PropName, const Variant& Value);

private:
  Variant Construct(TObject* Instance, const TClassInfo* ClassType, const std::string& MethodName,
                    TzkwMethodHelper& Caller);
  Variant CallCanvas(TObject* Instance, const std::string& MethodName, TzkwMethodHelper& Caller);
  Variant CallBitmap(TObject* Instance, const std::string& MethodName, TzkwMethodHelper& Caller);

  const TClassInfo* FFont = nullptr;
  const TClassInfo* FBrush = nullptr;
  const TClassInfo* FStrokeBrush = nullptr;
  const TClassInfo* FCanvas = nullptr;
  const TClassInfo* FBitmap = nullptr;
};

}  // namespace zkw_igraphicsrtti

void zkwStartGraphicsRTTI();
void zkwStopGraphicsRTTI();

}  // namespace quil
