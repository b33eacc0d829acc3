/*
 * Gives scripts the drawing library: fonts, brushes, bitmaps, paths and the canvas. Simple
 * properties are published once on the native classes, while constants, enumerations, constructors
 * and the members of TCanvas and TBitmap are added to each script by the TFunctions constructor. A
 * script call then reaches CallMethod, which sends constructors to Construct and the rest to the
 * canvas or bitmap handler. These read parameters by position, convert them with the helpers at
 * the top, and draw on the native object. Declarations and handlers must therefore agree on names
 * and parameter order.
 */
#include "report/script/libraries/GraphicsRTTI.h"

#include <algorithm>
#include <vector>

#include "foundation/runtime/Format.h"
#include "foundation/runtime/Properties.h"
#include "foundation/runtime/Streams.h"
#include "platform/canvas/Canvas.h"
#include "report/script/libraries/GeometryWrappers.h"
#include "report/script/libraries/ScriptLibrary.h"

namespace quil {

namespace {

// An ordinal a script passes for an enumeration: out of range is an error.
template <class E>
E OrdinalOf(int Value, E Last, const char* What) {
  // Both ends are tested before the cast, so -1 and Last + 1 throw. This relies on E counting up
  // from 0 without gaps and on Last being its highest member.
  if (Value < 0 || Value > static_cast<int>(Last))
    throw EArgumentOutOfRangeException(Format("Invalid %s: %d", {What, Value}));
  return static_cast<E>(Value);
}

// Colours travel as signed 32-bit integers.
int32_t ColorValue(TAlphaColor Color) { return static_cast<int32_t>(Color); }
// Reads 64 bits and then keeps the low 32, so a colour may come in signed or unsigned. Opaque
// black, 0xFF000000, leaves ColorValue as -16777216; that number and 4278190080 both come back as
// 0xFF000000.
TAlphaColor ColorOf(const Variant& Value) { return static_cast<TAlphaColor>(static_cast<uint32_t>(Value.AsInt64())); }

// Guarded by a local static, so it does its work on the first call only. It runs from both the
// start function and the TFunctions constructor, and must finish before FindClassInfo looks up the
// names published here.
void PublishGraphicsLibrary() {
  static const bool done = [] {
    // The wrappers go first because the canvas methods take their rectangles, points and matrices
    // as these classes, and TzkwMatrix is looked up by name later.
    zkwPublishGeometryWrappers();
    // Published under the script's name, TFont, though the native type is TCanvasFont. Writing
    // Style keeps the low four bits, one for each name in TFontStyles, and drops the others
    // without an error: 18 is stored as 2.
    PublishedClass<TCanvasFont>("TFont", "TPersistent")
        .Property("Family", &TCanvasFont::Family, [](TCanvasFont& f, std::string v) { f.SetFamily(std::move(v)); })
        .Property("Size", &TCanvasFont::Size, &TCanvasFont::SetSize)
        .Property(
            "Style", [](const TCanvasFont& f) { return static_cast<int32_t>(f.Style()); },
            [](TCanvasFont& f, int32_t v) { f.SetStyle(static_cast<TFontStyles>(v) & 15u); });
    PublishedClass<TGradientPoint>("TGradientPoint", "TCollectionItem")
        .Property(
            "Color", [](const TGradientPoint& p) { return ColorValue(p.Color()); },
            [](TGradientPoint& p, int32_t v) { p.SetColor(static_cast<TAlphaColor>(v)); })
        .Property("Offset", &TGradientPoint::Offset, &TGradientPoint::SetOffset);
    PublishedClass<TGradientPoints>("TGradientPoints", "TCollection");
    // Points can be read but not replaced; a script edits the collection it gets. The getter
    // receives a const gradient, so the const_cast is what lets the script change the points.
    PublishedClass<TGradient>("TGradient", "TPersistent")
        .Property(
            "Style", [](const TGradient& g) { return static_cast<int32_t>(g.Style()); },
            [](TGradient& g, int32_t v) { g.SetStyle(OrdinalOf(v, TGradientStyle::Radial, "gradient style")); })
        .Property(
            "Color", [](const TGradient& g) { return ColorValue(g.Color()); },
            [](TGradient& g, int32_t v) { g.SetColor(static_cast<TAlphaColor>(v)); })
        .Property(
            "Color1", [](const TGradient& g) { return ColorValue(g.Color1()); },
            [](TGradient& g, int32_t v) { g.SetColor1(static_cast<TAlphaColor>(v)); })
        .Property("Points", [](const TGradient& g) { return const_cast<TGradientPoints*>(&g.Points()); });
    // Published without properties: Canvas, Width and Height are declared in the TFunctions
    // constructor and served by GetProp and SetProp. TCanvas below is handled the same way.
    PublishedClass<TBitmap>("TBitmap", "TPersistent");
    PublishedClass<TBrushBitmap>("TBrushBitmap", "TPersistent")
        .Property("Bitmap", [](const TBrushBitmap& b) { return &b.Bitmap(); })
        .Property(
            "WrapMode", [](const TBrushBitmap& b) { return static_cast<int32_t>(b.WrapMode()); },
            [](TBrushBitmap& b, int32_t v) { b.SetWrapMode(OrdinalOf(v, TWrapMode::TileStretch, "wrap mode")); });
    PublishedClass<TBrushResource>("TBrushResource", "TPersistent");
    PublishedClass<TLineMetricInfo>("TLineMetricInfo", "TObject").Property("Count", [](const TLineMetricInfo& l) {
      return l.Count();
    });
    // Gradient and Bitmap have no setters, so a script changes the objects the brush already holds
    // and cannot swap in others. Kind is checked against its highest member, so a bad ordinal
    // throws and leaves the brush as it was.
    PublishedClass<TBrush>("TBrush", "TPersistent")
        .Property(
            "Kind", [](const TBrush& b) { return static_cast<int32_t>(b.Kind()); },
            [](TBrush& b, int32_t v) { b.SetKind(OrdinalOf(v, TBrushKind::Grab, "brush kind")); })
        .Property(
            "Color", [](const TBrush& b) { return ColorValue(b.Color()); },
            [](TBrush& b, int32_t v) { b.SetColor(static_cast<TAlphaColor>(v)); })
        .Property("Gradient", [](const TBrush& b) { return &b.Gradient(); })
        .Property("Bitmap", [](const TBrush& b) { return &b.Bitmap(); });
    // Adds to the properties of TBrush. The limits for Cap, Join and Dash are repeated in SetProp,
    // where the canvas offers the same settings directly, so a change to one of these enumerations
    // touches both places.
    PublishedClass<TStrokeBrush>("TStrokeBrush", "TBrush")
        .Property("Thickness", &TStrokeBrush::Thickness, &TStrokeBrush::SetThickness)
        .Property(
            "Cap", [](const TStrokeBrush& b) { return static_cast<int32_t>(b.Cap()); },
            [](TStrokeBrush& b, int32_t v) { b.SetCap(OrdinalOf(v, TStrokeCap::Round, "stroke cap")); })
        .Property(
            "Join", [](const TStrokeBrush& b) { return static_cast<int32_t>(b.Join()); },
            [](TStrokeBrush& b, int32_t v) { b.SetJoin(OrdinalOf(v, TStrokeJoin::Bevel, "stroke join")); })
        .Property(
            "Dash", [](const TStrokeBrush& b) { return static_cast<int32_t>(b.Dash()); },
            [](TStrokeBrush& b, int32_t v) { b.SetDash(OrdinalOf(v, TStrokeDash::Custom, "stroke dash")); });
    PublishedClass<TCanvasSaveState>("TCanvasSaveState", "TPersistent");
    PublishedClass<TCanvas>("TCanvas", "TPersistent");
    PublishedClass<TzkwSpline>("TSpline", "TObject");
    // The four edges have getters alone, so scripts can read bounds but not alter them through
    // these properties.
    PublishedClass<TzkwBounds>("TBounds", "TPersistent")
        .Property("Left", &TzkwBounds::Left)
        .Property("Top", &TzkwBounds::Top)
        .Property("Right", &TzkwBounds::Right)
        .Property("Bottom", &TzkwBounds::Bottom);
    PublishedClass<TzkwTransform>("TTransform", "TPersistent");
    PublishedClass<TPathData>("TPathData", "TPersistent")
        .Property("Data", &TPathData::Data, [](TPathData& p, std::string v) { p.SetData(v); });
    PublishedClass<TzkwGraphicsRTTI>("TzkwGraphicsRTTI", "TComponent").Factory([]() -> TObject* {
      return new TzkwGraphicsRTTI(nullptr);
    });
    return true;
  }();
  (void)done;
}

// Script numbers are read as doubles and the canvas takes floats, so values are rounded to the
// nearest float here; 0.1 arrives slightly changed.
float Single(TzkwMethodHelper& Caller, int Index) { return static_cast<float>(Caller.GetVParam(Index).AsDouble()); }

TCornerType CornerType(TzkwMethodHelper& Caller, int Index) {
  return OrdinalOf(Caller.GetVParam(Index).AsInteger(), TCornerType::InnerLine, "corner type");
}

// One enumeration serves both the horizontal and the vertical alignment parameters, so both get
// the same range check.
TCanvasTextAlign TextAlign(TzkwMethodHelper& Caller, int Index) {
  return OrdinalOf(Caller.GetVParam(Index).AsInteger(), TCanvasTextAlign::Trailing, "text alignment");
}

// For corners, sides and text flags, which are passed on as combined bits. There is no last
// ordinal to compare with, so the integer goes through as it stands: 5 has bits 0 and 2 set.
unsigned Bits(TzkwMethodHelper& Caller, int Index) {
  return static_cast<unsigned>(Caller.GetVParam(Index).AsInteger());
}

// The elements of a script array, low bound to high bound; anything else is
// an error.
std::vector<Variant> ArrayOf(const Variant& Value) {
  // The array test comes first so that the dimension count is asked of arrays only. A
  // two-dimensional array is refused as well, since the loop below supplies a single index.
  if (!VarIsArray(Value) || VarArrayDimCount(Value) != 1) throw EVariantInvalidArgError("An array was expected");
  std::vector<Variant> elements;
  // Both bounds are inclusive and need not start at 0: bounds 1 to 3 give three elements, and a
  // high bound below the low one gives an empty vector. The span wraps i as the one-element index
  // list VarArrayGet takes.
  for (int i = VarArrayLowBound(Value, 1); i <= VarArrayHighBound(Value, 1); ++i)
    elements.push_back(VarArrayGet(Value, std::span<const int>(&i, 1)));
  return elements;
}

// Each element has to be a TzkwPointF object. GetRect copies its record, so the polygon doesn't
// depend on the wrappers afterwards. Order is kept, and an empty array gives no points.
std::vector<TPointF> PolygonOf(const Variant& Value) {
  std::vector<TPointF> points;
  for (const Variant& element : ArrayOf(Value)) points.push_back(zkwObject<TzkwPointF>(element).GetRect());
  return points;
}

}  // namespace

namespace zkw_igraphicsrtti {

// Works from the bottom up: native classes, constants and types, then classes with their members.
// Method declarations name the types, so the types have to be in the script before the methods are
// added.
TFunctions::TFunctions(TzkwScript* AScript) : TzkwRTTIModule(AScript) {
  PublishGraphicsLibrary();
  TzkwScript& s = *Script;

  // The prefix is joined to the colour's name, so one named Red becomes claRed. The value is
  // stored in the signed form that ColorOf converts back.
  for (const TNamedAlphaColor& color : NamedAlphaColors())
    s.AddConst("cla" + color.Name, "Integer", Variant(ColorValue(color.Color)));
  s.AddType("TAlignment", fvtInt);
  s.AddType("TLeftRight", fvtInt);
  // The parameter type is spelled out because a braced list can't be deduced for a generic lambda
  // parameter.
  const auto constants = [&s](std::initializer_list<std::pair<const char*, int>> List) {
    for (const auto& [name, value] : List) s.AddConst(name, "Integer", Variant(value));
  };
  constants({{"taLeftJustify", 0}, {"taRightJustify", 1}, {"taCenter", 2}});
  s.AddType("TVerticalAlignment", fvtInt);
  constants({{"taAlignTop", 0}, {"taAlignBottom", 1}, {"taVerticalCenter", 2}});
  s.AddType("TCorners", fvtInt);
  constants({{"crTopLeft", 0}, {"crTopRight", 1}, {"crBottomLeft", 2}, {"crBottomRight", 3}});
  s.AddType("TSides", fvtInt);
  constants({{"sdTop", 0}, {"sdLeft", 1}, {"sdBottom", 2}, {"sdRight", 3}});
  constants({{"ftRightToLeft", 0}});
  s.AddType("TFillTextFlags", fvtInt);
  s.AddEnumSet("TFontStyles", "fsBold, fsItalic, fsUnderline, fsStrikeout");
  s.AddEnum("TFontPitch", "fpDefault, fpVariable, fpFixed");
  s.AddEnum("TFontQuality",
            "fqDefault, fqDraft, fqProof, fqNonAntialiased, fqAntialiased, fqClearType, fqClearTypeNatural");
  // Here and in the lists below, the final name matches the limit given to OrdinalOf for that
  // type, such as gsRadial with TGradientStyle::Radial or bkGrab with TBrushKind::Grab. A value
  // added to one of these enumerations has to be added to the script's list and to the limit.
  s.AddEnum("TGradientStyle", "gsLinear, gsRadial");
  s.AddEnum("TWrapMode", "wmTile, wmTileOriginal, wmTileStretch");
  s.AddEnum("TCornerType", "ctRound, ctBevel, ctInnerRound, ctInnerLine");
  s.AddEnum("TAlignLayout",
            "alNone, alTop, alLeft, alRight, alBottom, alMostTop, alMostBottom, alMostLeft, alMostRight, alClient, "
            "alContents, alCenter, alVertCenter, alHorzCenter, alHorizontal, alVertical, alScale, alFit, alFitLeft, "
            "alFitRight");
  s.AddEnum("TPathPointKind", "ppMoveTo, ppLineTo, ppCurveTo, ppClose");
  s.AddEnum("TStrokeCap", "scFlat, scRound");
  s.AddEnum("TStrokeJoin", "sjMiter, sjRound, sjBevel");
  s.AddEnum("TStrokeDash", "sdSolid, sdDash, sdDot, sdDashDot, sdDashDotDot, sdCustom");
  s.AddEnum("TBrushKind", "bkNone, bkSolid, bkGradient, bkBitmap, bkResource, bkGrab");
  // The drawing calls declare these; without them the calls could not be
  // given ordinals (text alignments) or arrays of points.
  s.AddType("TTextAlign", fvtInt);
  s.AddType("TPolygon", fvtArray);

  // These three lead to CallMethod, GetProp and SetProp of this object. Sharing them among the
  // classes is why those methods must sort requests by class and name.
  const TzkwCallMethodNewEvent call = zkwCallHandler(this);
  const TzkwGetValueEvent get = zkwGetHandler(this);
  const TzkwSetValueEvent set = zkwSetHandler(this);
  // Looks the class up, stores its info when the caller wants it for dispatch, and returns what
  // AddClass gives. Info is stored even when AddClass returns null, in which case the callers skip
  // adding members.
  const auto addClass = [&s](const char* Name, const char* Ancestor, const TClassInfo** Info = nullptr) {
    const TClassInfo* info = FindClassInfo(Name);
    if (Info) *Info = info;
    return s.AddClass(info, Ancestor);
  };

  addClass("TzkwMatrix", "TPersistent");
  if (TzkwClassVariable* c = addClass("TFont", "TPersistent", &FFont)) c->AddConstructor("constructor Create", call);
  addClass("TGradientPoint", "TCollectionItem");
  addClass("TGradientPoints", "TCollection");
  addClass("TGradient", "TPersistent");
  addClass("TBrushBitmap", "TPersistent");
  addClass("TBrushResource", "TPersistent");
  addClass("TLineMetricInfo", "TObject");
  // The parameters of Create are read by index in Construct: kind is 0 and colour is 1.
  if (TzkwClassVariable* c = addClass("TBrush", "TPersistent", &FBrush)) {
    c->AddConstructor("constructor Create(ADefaultKind: TBrushKind; ADefaultColor: TAlphaColor)", call);
    c->AddProperty("DefaultColor", "TAlphaColor", get);
    c->AddProperty("DefaultKind", "TBrushKind", get);
  }
  // Adds no constructor of its own. Its info is kept because Create, declared on TBrush, can be
  // called for a stroke brush, and Construct must then build the descendant.
  addClass("TStrokeBrush", "TBrush", &FStrokeBrush);
  addClass("TCanvasSaveState", "TPersistent");
  if (TzkwClassVariable* c = addClass("TCanvas", "TPersistent", &FCanvas)) {
    // The position of a parameter in its declaration is the index CallCanvas reads, and the method
    // name in upper case is the string it compares. Reordering, adding or renaming here requires
    // the same change there.
    for (const char* declaration : {
             "function BeginScene: Boolean",
             "procedure EndScene",
             "procedure Clear(Color: TAlphaColor)",
             "procedure ClearRect(ARect: TzkwRectF; AColor: TAlphaColor = 0)",
             "procedure SetMatrix(const M: TzkwMatrix)",
             "procedure MultiplyMatrix(const M: TzkwMatrix)",
             "function SaveState: TCanvasSaveState",
             "procedure RestoreState(State: TCanvasSaveState)",
             "procedure SetClipRects(ARects: array of TzkwRectF)",
             "procedure IntersectClipRect(ARect: TzkwRectF)",
             "procedure ExcludeClipRect(ARect: TzkwRectF)",
             "procedure ResetClipRect",
             "procedure DrawLine(APt1: TzkwPointF; APt2: TzkwPointF; AOpacity: Single)",
             "procedure FillRect(ARect: TzkwRectF; XRadius: Single; YRadius: Single; ACorners: TCorners; AOpacity: "
             "Single; ACornerType: TCornerType)",
             "procedure DrawRect(ARect: TzkwRectF; XRadius: Single; YRadius: Single; ACorners: TCorners; AOpacity: "
             "Single; ACornerType: TCornerType)",
             "procedure FillEllipse(ARect: TzkwRectF; AOpacity: Single)",
             "procedure DrawEllipse(ARect: TzkwRectF; AOpacity: Single)",
             "procedure FillArc(Center: TzkwPointF; Radius: TzkwPointF; StartAngle: Single; SweepAngle: Single; "
             "AOpacity: Single)",
             "procedure DrawArc(Center: TzkwPointF; Radius: TzkwPointF; StartAngle: Single; SweepAngle: Single; "
             "AOpacity: Single)",
             "function PtInPath(APoint: TzkwPointF; APath: TPathData): Boolean",
             "procedure FillPath(APath: TPathData; AOpacity: Single)",
             "procedure DrawPath(APath: TPathData; AOpacity: Single)",
             "procedure DrawBitmap(ABitmap: TBitmap; SrcRect: TzkwRectF; DstRect: TzkwRectF; AOpacity: Single; "
             "HighSpeed: Boolean)",
             "procedure DrawRectSides(ARect: TzkwRectF; XRadius: Single; YRadius: Single; ACorners: TCorners; "
             "AOpacity: Single; ASides: TSides; ACornerType: TCornerType)",
             "procedure FillPolygon(Points: TPolygon; AOpacity: Single)",
             "procedure DrawPolygon(Points: TPolygon; AOpacity: Single)",
             "function LoadFontFromStream(AStream: TStream): Boolean",
             "procedure FillText(ARect: TzkwRectF; AText: string; WordWrap: Boolean; AOpacity: Single; Flags: "
             "TFillTextFlags; ATextAlign: TTextAlign; AVTextAlign: TTextAlign)",
             "procedure MeasureText(var ARect: TzkwRectF; AText: string; WordWrap: Boolean; Flags: TFillTextFlags; "
             "ATextAlign: TTextAlign; AVTextAlign: TTextAlign)",
             "procedure MeasureLines(ALines: TLineMetricInfo; ARect: TzkwRectF; AText: string; WordWrap: Boolean; "
             "Flags: TFillTextFlags; ATextAlign: TTextAlign; AVTextAlign: TTextAlign)",
             "function TextToPath(Path: TPathData; ARect: TzkwRectF; AText: string; WordWrap: Boolean; ATextAlign: "
             "TTextAlign; AVTextAlign: TTextAlign): Boolean",
             "function TextWidth(AText: string): Single",
             "function TextHeight(AText: string): Single",
             "procedure SetCustomDash(Dash: array; Offset: Single)",
         })
      c->AddMethod(declaration, call);
    c->AddProperty("Stroke", "TStrokeBrush", get);
    // The null reader makes this and the next two properties write-only on the canvas. A script
    // that wants the current value can read it from Stroke, whose Cap, Dash and Join are
    // published.
    c->AddProperty("StrokeCap", "TStrokeCap", nullptr, set);
    c->AddProperty("StrokeDash", "TStrokeDash", nullptr, set);
    c->AddProperty("StrokeJoin", "TStrokeJoin", nullptr, set);
    c->AddProperty("StrokeThickness", "Single", get, set);
    c->AddProperty("Fill", "TBrush", get, set);
    // No writer is given, so a script can't replace the font; it changes the properties of the one
    // the canvas returns.
    c->AddProperty("Font", "TFont", get);
    c->AddProperty("Matrix", "TzkwMatrix", get);
    c->AddProperty("Width", "Integer", get);
    c->AddProperty("Height", "Integer", get);
  }
  if (TzkwClassVariable* c = addClass("TBitmap", "TPersistent", &FBitmap)) {
    // The names of the three constructors all begin with Create, which is what CallMethod uses to
    // send them to Construct. A bitmap method with that prefix would be taken for a constructor.
    c->AddConstructor("constructor Create(AWidth, AHeight: Integer)", call);
    c->AddConstructor("constructor CreateFromStream(AStream: TStream)", call);
    c->AddConstructor("constructor CreateFromFile(AFileName: string)", call);
    for (const char* declaration :
         {"procedure SetSize(AWidth, AHeight: Integer)", "procedure Clear(AColor: TAlphaColor)",
          "procedure ClearRect(ARect: TzkwRectF; AColor: TAlphaColor = 0)", "function IsEmpty: Boolean",
          "procedure Rotate(Angle: Single)", "procedure FlipHorizontal", "procedure FlipVertical",
          "procedure InvertAlpha", "procedure LoadFromFile(AFileName: string)",
          "procedure SaveToFile(AFileName: string)", "procedure LoadFromStream(Stream: TStream)",
          "procedure SaveToStream(Stream: TStream)"})
      c->AddMethod(declaration, call);
    c->AddProperty("Canvas", "TCanvas", get);
    // Width and Height can be written, and each write becomes a SetSize call in SetProp.
    c->AddProperty("Width", "Integer", get, set);
    c->AddProperty("Height", "Integer", get, set);
  }
  addClass("TSpline", "TObject");
  addClass("TBounds", "TPersistent");
  addClass("TTransform", "TPersistent");
  addClass("TPathData", "TPersistent");
  addClass("TCanvasSaveState", "TPersistent");  // named twice: changes nothing
}

// Constructors are recognised by prefix before the class is looked at, because fonts, brushes and
// bitmaps have them. After that only the canvas and the bitmap have methods; other classes give 0.
Variant TFunctions::CallMethod(TObject* Instance, const TClassInfo* ClassType, const std::string& MethodName,
                               TzkwMethodHelper& Caller) {
  if (MethodName.starts_with("CREATE")) return Construct(Instance, ClassType, MethodName, Caller);
  if (ClassType == FCanvas) return CallCanvas(Instance, MethodName, Caller);
  if (ClassType == FBitmap) return CallBitmap(Instance, MethodName, Caller);
  return Variant(0);
}

// ClassType is the class that declares the constructor, while the token's ClassRef is the class
// the script asked to create. They differ when a descendant uses an inherited constructor, so the
// brush and bitmap branches check ClassRef before building.
Variant TFunctions::Construct(TObject* Instance, const TClassInfo* ClassType, const std::string& MethodName,
                              TzkwMethodHelper& Caller) {
  // For a creation call, Instance is a placeholder token and not a real object. A failed cast
  // means the script called Create on an object it already has, and that object is returned.
  auto* token = dynamic_cast<TzkwNewInstance*>(Instance);
  // Create called on an object that exists already makes nothing new.
  if (!token) return Variant::FromObject(Instance);
  if (ClassType == FFont && MethodName == "CREATE") return Variant::FromObject(token->Construct<TCanvasFont>());
  if (ClassType == FBrush && MethodName == "CREATE") {
    // Both arguments are converted before an object is allocated, so a bad kind throws with
    // nothing to clean up.
    const TBrushKind kind = OrdinalOf(Caller.GetVParam(0).AsInteger(), TBrushKind::Grab, "brush kind");
    const TAlphaColor color = ColorOf(Caller.GetVParam(1));
    // TStrokeBrush.Create arrives with ClassType equal to FBrush, as TBrush declares the
    // constructor. Without this test the request would be refused by the next line.
    if (token->ClassRef == FStrokeBrush) return zkwAdopted(*Script, new TStrokeBrush(kind, color));
    if (token->ClassRef != FBrush) zkwInvalidCast();
    return zkwAdopted(*Script, new TBrush(kind, color));
  }
  if (ClassType == FBitmap) {
    if (token->ClassRef != FBitmap) zkwInvalidCast();
    // Held by a unique_ptr while it is filled, so that an exception from loading frees the
    // half-made bitmap.
    std::unique_ptr<TBitmap> bitmap;
    if (MethodName == "CREATE") {
      bitmap = NewBitmap(Caller.GetVParam(0).AsInteger(), Caller.GetVParam(1).AsInteger());
    } else if (MethodName == "CREATEFROMSTREAM") {
      // The stream parameter is resolved before the bitmap is made. The bitmap then starts at 0 by
      // 0 and takes its content from the stream.
      auto& stream = zkwObjectParam<TStream>(Caller, 0);
      bitmap = NewBitmap(0, 0);
      bitmap->LoadFromStream(stream);
    } else if (MethodName == "CREATEFROMFILE") {
      bitmap = NewBitmap(0, 0);
      bitmap->LoadFromFile(Caller.GetVParam(0).AsString());
    } else {
      return Variant(0);
    }
    // Ownership leaves the unique_ptr only here, after loading has succeeded, and the finished
    // object goes to zkwAdopted together with the script.
    return zkwAdopted(*Script, bitmap.release());
  }
  return Variant(0);
}

// A run of separate tests, at most one of which matches. Functions return from their branch, while
// procedures fall through to the 0 at the end, so a new function must return its result itself. An
// unknown name also ends at 0.
Variant TFunctions::CallCanvas(TObject* Instance, const std::string& MethodName, TzkwMethodHelper& Caller) {
  auto& canvas = zkwInstance<TCanvas>(Instance);
  // The lambdas return by value, so rect and point give copies of the wrapped records. That suits
  // input parameters; a record the canvas must write to has to be fetched with zkwRecordParam
  // directly.
  auto rect = [&Caller](int i) { return zkwRecordParam<TzkwRectF>(Caller, i); };
  auto point = [&Caller](int i) { return zkwRecordParam<TzkwPointF>(Caller, i); };
  auto single = [&Caller](int i) { return Single(Caller, i); };
  auto text = [&Caller](int i) { return Caller.GetVParam(i).AsString(); };
  auto flag = [&Caller](int i) { return Caller.GetVParam(i).AsBoolean(); };
  const std::string& m = MethodName;
  if (m == "BEGINSCENE") return Variant(canvas.BeginScene());
  if (m == "ENDSCENE") canvas.EndScene();
  if (m == "CLEAR") canvas.Clear(ColorOf(Caller.GetVParam(0)));
  if (m == "CLEARRECT") canvas.ClearRect(rect(0), ColorOf(Caller.GetVParam(1)));
  if (m == "SETMATRIX") canvas.SetMatrix(zkwRecordParam<TzkwMatrix>(Caller, 0));
  if (m == "MULTIPLYMATRIX") canvas.MultiplyMatrix(zkwRecordParam<TzkwMatrix>(Caller, 0));
  if (m == "SAVESTATE") return Variant::FromObject(canvas.SaveState());
  if (m == "RESTORESTATE") canvas.RestoreState(zkwOptionalObjectParam<TCanvasSaveState>(Caller, 0));
  if (m == "INTERSECTCLIPRECT") canvas.IntersectClipRect(rect(0));
  if (m == "EXCLUDECLIPRECT") canvas.ExcludeClipRect(rect(0));
  if (m == "DRAWLINE") canvas.DrawLine(point(0), point(1), single(2));
  // Parameter 3 holds the corner bits, 4 the opacity and 5 the corner type, in the order of the
  // declaration. DrawRect uses the same layout.
  if (m == "FILLRECT")
    canvas.FillRect(rect(0), single(1), single(2), Bits(Caller, 3), single(4), CornerType(Caller, 5));
  if (m == "DRAWRECT")
    canvas.DrawRect(rect(0), single(1), single(2), Bits(Caller, 3), single(4), CornerType(Caller, 5));
  if (m == "FILLELLIPSE") canvas.FillEllipse(rect(0), single(1));
  if (m == "DRAWELLIPSE") canvas.DrawEllipse(rect(0), single(1));
  if (m == "FILLARC") canvas.FillArc(point(0), point(1), single(2), single(3), single(4));
  if (m == "DRAWARC") canvas.DrawArc(point(0), point(1), single(2), single(3), single(4));
  if (m == "PTINPATH") return Variant(canvas.PtInPath(point(0), zkwObjectParam<TPathData>(Caller, 1)));
  if (m == "FILLPATH") canvas.FillPath(zkwObjectParam<TPathData>(Caller, 0), single(1));
  if (m == "DRAWPATH") canvas.DrawPath(zkwObjectParam<TPathData>(Caller, 0), single(1));
  if (m == "DRAWBITMAP") canvas.DrawBitmap(zkwObjectParam<TBitmap>(Caller, 0), rect(1), rect(2), single(3), flag(4));
  // The sides are inserted at 5, which moves the corner type to 6, unlike in FillRect and
  // DrawRect.
  if (m == "DRAWRECTSIDES")
    canvas.DrawRectSides(rect(0), single(1), single(2), Bits(Caller, 3), single(4), Bits(Caller, 5),
                         CornerType(Caller, 6));
  // An argument that is not a one-dimensional array throws in ArrayOf, before anything is drawn.
  if (m == "FILLPOLYGON") canvas.FillPolygon(PolygonOf(Caller.GetVParam(0)), single(1));
  if (m == "DRAWPOLYGON") canvas.DrawPolygon(PolygonOf(Caller.GetVParam(0)), single(1));
  if (m == "LOADFONTFROMSTREAM") return Variant(canvas.LoadFontFromStream(zkwObjectParam<TStream>(Caller, 0)));
  // Opacity sits at 3, so the flags are at 4 and the two alignments at 5 and 6. MeasureText has no
  // opacity and shifts these down by one; MeasureLines has none either, but starts with the line
  // object and so ends at 6 again.
  if (m == "FILLTEXT")
    canvas.FillText(rect(0), text(1), flag(2), single(3), Bits(Caller, 4), TextAlign(Caller, 5), TextAlign(Caller, 6));
  // The rectangle is a var parameter, so the record inside the script's wrapper is passed instead
  // of a copy from rect. With a copy, the measured size would be lost to the script.
  if (m == "MEASURETEXT")
    canvas.MeasureText(zkwRecordParam<TzkwRectF>(Caller, 0), text(1), flag(2), Bits(Caller, 3), TextAlign(Caller, 4),
                       TextAlign(Caller, 5));
  if (m == "MEASURELINES")
    canvas.MeasureLines(zkwObjectParam<TLineMetricInfo>(Caller, 0), rect(1), text(2), flag(3), Bits(Caller, 4),
                        TextAlign(Caller, 5), TextAlign(Caller, 6));
  // Takes no flags, so the alignments are at 4 and 5, right after the word-wrap switch.
  if (m == "TEXTTOPATH")
    return Variant(canvas.TextToPath(zkwObjectParam<TPathData>(Caller, 0), rect(1), text(2), flag(3),
                                     TextAlign(Caller, 4), TextAlign(Caller, 5)));
  if (m == "TEXTWIDTH") return Variant(static_cast<double>(canvas.TextWidth(text(0))));
  if (m == "TEXTHEIGHT") return Variant(static_cast<double>(canvas.TextHeight(text(0))));
  // The dash pattern belongs to the stroke brush, so the call is passed to Stroke. The elements
  // are narrowed to floats in array order, and the finished vector is moved into the brush with
  // the offset.
  if (m == "SETCUSTOMDASH") {
    std::vector<float> dash;
    for (const Variant& element : ArrayOf(Caller.GetVParam(0))) dash.push_back(static_cast<float>(element.AsDouble()));
    canvas.Stroke().SetCustomDash(std::move(dash), single(1));
  }
  // SetClipRects and ResetClipRect do nothing.
  return Variant(0);
}

// Built like CallCanvas: IsEmpty returns its answer, and the other methods act on the bitmap and
// fall through to 0. Loading replaces the content of the existing bitmap, unlike the CreateFrom
// constructors, which make a new one.
Variant TFunctions::CallBitmap(TObject* Instance, const std::string& MethodName, TzkwMethodHelper& Caller) {
  auto& bitmap = zkwInstance<TBitmap>(Instance);
  const std::string& m = MethodName;
  if (m == "SETSIZE") bitmap.SetSize(Caller.GetVParam(0).AsInteger(), Caller.GetVParam(1).AsInteger());
  if (m == "CLEAR") bitmap.Clear(ColorOf(Caller.GetVParam(0)));
  if (m == "CLEARRECT") bitmap.ClearRect(zkwRecordParam<TzkwRectF>(Caller, 0), ColorOf(Caller.GetVParam(1)));
  if (m == "ISEMPTY") return Variant(bitmap.IsEmpty());
  if (m == "ROTATE") bitmap.Rotate(Single(Caller, 0));
  if (m == "FLIPHORIZONTAL") bitmap.FlipHorizontal();
  if (m == "FLIPVERTICAL") bitmap.FlipVertical();
  if (m == "INVERTALPHA") bitmap.InvertAlpha();
  if (m == "LOADFROMFILE") bitmap.LoadFromFile(Caller.GetVParam(0).AsString());
  if (m == "SAVETOFILE") bitmap.SaveToFile(Caller.GetVParam(0).AsString());
  if (m == "LOADFROMSTREAM") bitmap.LoadFromStream(zkwObjectParam<TStream>(Caller, 0));
  if (m == "SAVETOSTREAM") bitmap.SaveToStream(zkwObjectParam<TStream>(Caller, 0));
  return Variant(0);
}

// Returns objects by address, so what a script gets for Stroke, Fill, Font or a bitmap's Canvas is
// the live part of its owner, and changes show there at once. Numbers come back as values, and a
// name that matches nothing gives 0.
Variant TFunctions::GetProp(TObject* Instance, const TClassInfo* ClassType, const std::string& PropName) {
  if (ClassType == FCanvas) {
    auto& canvas = zkwInstance<TCanvas>(Instance);
    if (PropName == "STROKE") return Variant::FromObject(&canvas.Stroke());
    // A shortcut to the Thickness of Stroke, widened from float to double for the variant.
    if (PropName == "STROKETHICKNESS") return Variant(static_cast<double>(canvas.Stroke().Thickness()));
    if (PropName == "FILL") return Variant::FromObject(&canvas.Fill());
    if (PropName == "FONT") return Variant::FromObject(&canvas.Font());
    if (PropName == "WIDTH") return Variant(canvas.Width());
    if (PropName == "HEIGHT") return Variant(canvas.Height());
    // Reading Matrix gives 0.
  }
  if (ClassType == FBitmap) {
    auto& bitmap = zkwInstance<TBitmap>(Instance);
    if (PropName == "CANVAS") return Variant::FromObject(&bitmap.Canvas());
    if (PropName == "WIDTH") return Variant(bitmap.Width());
    if (PropName == "HEIGHT") return Variant(bitmap.Height());
  }
  if (ClassType == FBrush) zkwInstance<TBrush>(Instance);  // DefaultColor and DefaultKind give 0
  return Variant(0);
}

// Handles the canvas's stroke shortcuts and the bitmap's size. Other names and classes leave the
// object unchanged.
void TFunctions::SetProp(TObject* Instance, const TClassInfo* ClassType, const std::string& PropName,
                         const Variant& Value) {
  if (ClassType == FCanvas) {
    // Fetched once for the four shortcuts, which write to the same brush that Stroke returns. A
    // script sees the same result whether it sets StrokeThickness or Stroke.Thickness.
    TStrokeBrush& stroke = zkwInstance<TCanvas>(Instance).Stroke();
    // The ordinal is checked before the setter runs, so an invalid value throws and the stroke
    // keeps its old cap.
    if (PropName == "STROKECAP") stroke.SetCap(OrdinalOf(Value.AsInteger(), TStrokeCap::Round, "stroke cap"));
    if (PropName == "STROKEDASH") stroke.SetDash(OrdinalOf(Value.AsInteger(), TStrokeDash::Custom, "stroke dash"));
    if (PropName == "STROKEJOIN") stroke.SetJoin(OrdinalOf(Value.AsInteger(), TStrokeJoin::Bevel, "stroke join"));
    if (PropName == "STROKETHICKNESS") stroke.SetThickness(static_cast<float>(Value.AsDouble()));
    // Writing Fill does nothing.
  } else if (ClassType == FBitmap) {
    auto& bitmap = zkwInstance<TBitmap>(Instance);
    // SetSize needs both dimensions, so the other one is read back from the bitmap. Setting Width
    // to 200 on a 100 by 50 bitmap calls SetSize(200, 50). Setting both properties therefore
    // resizes twice, where the SetSize method does it once.
    if (PropName == "WIDTH") bitmap.SetSize(Value.AsInteger(), bitmap.Height());
    if (PropName == "HEIGHT") bitmap.SetSize(bitmap.Width(), Value.AsInteger());
  }
}

}  // namespace zkw_igraphicsrtti

// The native classes are published first, so they can be found by name before a script constructs
// the module. The constructor repeats the call, which by then does nothing.
void zkwStartGraphicsRTTI() {
  PublishGraphicsLibrary();
  zkwStartModule(zkwModuleClass<zkw_igraphicsrtti::TFunctions>);
}

// Names the same module class as the start function. The native classes stay published, because
// the static guard in PublishGraphicsLibrary is never reset.
void zkwStopGraphicsRTTI() { zkwStopModule(zkwModuleClass<zkw_igraphicsrtti::TFunctions>); }

}  // namespace quil
