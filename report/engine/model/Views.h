#pragma once
// Views: the printable objects of a band. A view fills its box, draws its
// frame with an optional drop shadow, and evaluates the bracketed
// expressions of its tag and URL when printed. The stretcheable view is the
// base of views whose height follows their content; the shape view draws
// rectangles, ellipses, triangles, diamonds and diagonals. The highlight and
// the display format are the small records memos keep.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/canvas/Canvas.h"
#include "report/engine/core/ReportFont.h"
#include "report/engine/model/ComponentTree.h"
#include "report/engine/model/DataSets.h"
#include "report/engine/model/Frames.h"

namespace quil {

class TqdzFastCanvasLayer;
class TqdzReport;

// A mouse cursor of the preview, by its number.
using TCursor = int16_t;

enum TqdzShiftMode { smDontShift, smAlways, smWhenOverlapped };
PTypeInfo PublishedType(TqdzShiftMode);

enum TqdzStretchMode { smDontStretch, smActualHeight, smMaxHeight };
PTypeInfo PublishedType(TqdzStretchMode);

// Scoped: the runtime's float kinds own the name fkDateTime.
enum class TqdzFormatKind { fkText, fkNumeric, fkDateTime, fkBoolean };
PTypeInfo PublishedType(TqdzFormatKind);

enum TqdzShapeKind { skRectangle, skRoundRectangle, skEllipse, skTriangle, skDiamond, skDiagonal1, skDiagonal2 };
PTypeInfo PublishedType(TqdzShapeKind);

// The canvas dash a frame style draws with; the styles the canvas has no
// pattern for draw solid (double), dotted (alternate dots) or dashed
// (squares).
TStrokeDash qdzFrameDash(TqdzFrameStyle Style);

// Text with every expression between Open and its matching Close (nesting
// and quotes respected) replaced by Evaluate's text for it; the inserted
// texts are not scanned again. An empty Open finds nothing.
std::string qdzExpandExpressions(std::string_view Text, std::string_view Open, std::string_view Close,
                                 const std::function<std::string(const std::string& Expression)>& Evaluate);

// A memo's conditional font and colour.
class TqdzHighlight : public TPersistent {
public:
  TqdzHighlight();
  std::string ClassName() const override { return "TqdzHighlight"; }

  bool Active() const { return FActive; }
  void SetActive(bool Value) { FActive = Value; }
  TAlphaColor Color() const { return FColor; }
  void SetColor(TAlphaColor Value) { FColor = Value; }
  const std::string& Condition() const { return FCondition; }
  void SetCondition(std::string_view Value) { FCondition = Value; }
  TqdzFont* Font() const { return FFont.get(); }
  void SetFont(const TqdzFont* Value) { FFont->Assign(Value); }

  // Font, colour and condition; whether it is active stays.
  void Assign(const TPersistent* Source) override;

private:
  bool FActive = false;
  TAlphaColor FColor = 0;
  std::string FCondition;
  std::unique_ptr<TqdzFont> FFont;
};

// How a memo turns values into text.
class TqdzFormat : public TPersistent {
public:
  TqdzFormat();
  std::string ClassName() const override { return "TqdzFormat"; }

  const std::string& DecimalSeparator() const { return FDecimalSeparator; }
  void SetDecimalSeparator(std::string_view Value) { FDecimalSeparator = Value; }
  const std::string& ThousandSeparator() const { return FThousandSeparator; }
  void SetThousandSeparator(std::string_view Value) { FThousandSeparator = Value; }
  const std::string& FormatStr() const { return FFormatStr; }
  void SetFormatStr(std::string_view Value) { FFormatStr = Value; }
  TqdzFormatKind Kind() const { return FKind; }
  void SetKind(TqdzFormatKind Value) { FKind = Value; }

  void Assign(const TPersistent* Source) override;

private:
  std::string FDecimalSeparator;
  std::string FThousandSeparator;
  std::string FFormatStr;
  TqdzFormatKind FKind = TqdzFormatKind::fkText;
};

class TqdzView : public TqdzReportComponent {
public:
  explicit TqdzView(TComponent* AOwner = nullptr);
  ~TqdzView() override;

  TqdzAlign Align() const { return FAlign; }
  void SetAlign(TqdzAlign Value) { FAlign = Value; }
  std::optional<TqdzAlign> ViewAlign() const override { return FAlign; }
  TAlphaColor Color() const { return FColor; }
  virtual void SetColor(TAlphaColor Value) { FColor = Value; }
  TCursor Cursor() const { return FCursor; }
  void SetCursor(TCursor Value) { FCursor = Value; }
  const std::string& DataField() const { return FDataField; }
  void SetDataField(std::string_view Value) { FDataField = Value; }
  TqdzDataSet* DataSet() const { return FDataSet; }
  // Also takes the dataset's user name.
  void SetDataSet(TqdzDataSet* Value);
  // The bound dataset's user name, else the name given.
  std::string DataSetName() const;
  // Resolved through the report's datasets.
  void SetDataSetName(std::string_view Value);
  TqdzFrame* Frame() const { return &FFrame; }
  void SetFrame(const TqdzFrame* Value) { FFrame.Assign(Value); }
  bool Printable() const { return FPrintable; }
  void SetPrintable(bool Value) { FPrintable = Value; }
  TqdzShiftMode ShiftMode() const { return FShiftMode; }
  void SetShiftMode(TqdzShiftMode Value) { FShiftMode = Value; }
  const std::string& TagStr() const { return FTagStr; }
  void SetTagStr(std::string_view Value) { FTagStr = Value; }
  const std::string& URL() const { return FURL; }
  void SetURL(std::string_view Value) { FURL = Value; }
  const std::string& Hint() const { return FHint; }
  void SetHint(std::string_view Value) { FHint = Value; }
  bool HintIsActive() const { return FHintIsActive; }
  void SetHintIsActive(bool Value) { FHintIsActive = Value; }
  bool ShowHint() const { return FShowHint; }
  void SetShowHint(bool Value) { FShowHint = Value; }
  bool PlainText() const { return FPlainText; }
  void SetPlainText(bool Value) { FPlainText = Value; }
  TBrushKind BrushStyle() const { return FBrushStyle; }
  void SetBrushStyle(TBrushKind Value) { FBrushStyle = Value; }
  TqdzFastCanvasLayer* FastCanvas() const { return FFastCanvas; }
  void SetFastCanvas(TqdzFastCanvasLayer* Value) { FFastCanvas = Value; }

  // A dataset is bound and names a field.
  bool IsDataField() const { return FDataSet && !FDataField.empty(); }

  // The device rectangle and scales of the last BeginDraw.
  int X() const { return FX; }
  int Y() const { return FY; }
  int X1() const { return FX1; }
  int Y1() const { return FY1; }
  int DX() const { return FDX; }
  int DY() const { return FDY; }
  double FrameWidth() const { return FFrameWidth; }

  virtual void BeginDraw(TCanvas& Canvas, long double ScaleX, long double ScaleY, long double OffsetX,
                         long double OffsetY);
  virtual void DrawBackground();
  virtual void DrawFrame();
  // The absolute box grown by the frame lines that are drawn.
  virtual void GetVisibleRect(TqdzRect& Rect);

  void Draw(TCanvas& Canvas, long double ScaleX, long double ScaleY, long double OffsetX, long double OffsetY) override;
  void BeforePrint() override;
  void GetData() override;
  void AfterPrint() override;
  std::string Diff(TqdzComponent* AComponent) override;

  // Every bracketed expression of S replaced by the text of its value; the
  // values inserted are not scanned again. Nothing changes without a report.
  void ExpandVariables(std::string& S);
  // The report the view belongs to, or null.
  TqdzReport* Report();

protected:
  void Notification(TComponent* AComponent, TOperation Operation) override;
  TCanvas* Canvas() const { return FCanvas; }
  long double ScaleX() const { return FScaleX; }
  long double ScaleY() const { return FScaleY; }
  long double OffsetX() const { return FOffsetX; }
  long double OffsetY() const { return FOffsetY; }

  int FX = 0;
  int FY = 0;
  int FX1 = 0;
  int FY1 = 0;
  int FDX = 0;
  int FDY = 0;
  double FFrameWidth = 0;

private:
  void DrawSide(TqdzFrameType Side, const TqdzFrameLine& Line);

  TqdzAlign FAlign = baNone;
  TAlphaColor FColor = 0;
  TCursor FCursor = 0;
  std::string FDataField;
  TqdzDataSet* FDataSet = nullptr;
  std::string FDataSetName;
  mutable TqdzFrame FFrame;  // held here: every view has one
  bool FPrintable = true;
  TqdzShiftMode FShiftMode = smAlways;
  std::string FTagStr;
  std::string FTempTag;
  std::string FTempURL;
  std::string FHint;
  bool FHintIsActive = false;
  bool FShowHint = false;
  std::string FURL;
  bool FPlainText = false;
  TBrushKind FBrushStyle = TBrushKind::Solid;
  long double FScaleX = 1;
  long double FScaleY = 1;
  long double FOffsetX = 0;
  long double FOffsetY = 0;
  TCanvas* FCanvas = nullptr;
  TqdzFastCanvasLayer* FFastCanvas = nullptr;
};

// A view whose height can follow its content.
class TqdzStretcheable : public TqdzView {
public:
  explicit TqdzStretcheable(TComponent* AOwner = nullptr);

  TqdzStretchMode StretchMode() const { return FStretchMode; }
  void SetStretchMode(TqdzStretchMode Value) { FStretchMode = Value; }
  double SaveHeight() const { return FSaveHeight; }
  void SetSaveHeight(double Value) { FSaveHeight = Value; }
  double SavedTop() const { return FSavedTop; }
  void SetSavedTop(double Value) { FSavedTop = Value; }

  // The height the content needs; the height as it is here.
  virtual double CalcHeight() { return Height(); }
  // Keeps what fits and returns how much height is left over; nothing here.
  virtual double DrawPart() { return 0; }
  virtual void InitPart() {}
  virtual bool HasNextDataPart() { return false; }

private:
  TqdzStretchMode FStretchMode = smDontStretch;
  double FSaveHeight = 0;
  double FSavedTop = 0;
};

class TqdzShapeView : public TqdzView {
public:
  explicit TqdzShapeView(TComponent* AOwner = nullptr);
  std::string ClassName() const override { return "TqdzShapeView"; }
  std::string GetDescription() override;

  int32_t Curve() const { return FCurve; }
  void SetCurve(int32_t Value) { FCurve = Value; }
  TqdzShapeKind Shape() const { return FShape; }
  void SetShape(TqdzShapeKind Value) { FShape = Value; }

  void Draw(TCanvas& Canvas, long double ScaleX, long double ScaleY, long double OffsetX, long double OffsetY) override;
  void GetVisibleRect(TqdzRect& Rect) override;
  std::string Diff(TqdzComponent* AComponent) override;

protected:
  void DesignFlags(int Flags) override;

private:
  int32_t FCurve = 0;
  TqdzShapeKind FShape = skRectangle;
};

// The published properties that concrete views choose among; each adds to
// the class being registered.
namespace qdzViewProperties {

template <class C>
PublishedClass<C>& Color(PublishedClass<C>& Class) {
  return Class
      .Property(
          "Color", [](const C& c) { return qdzColorValue(c.Color()); },
          [](C& c, int32_t v) { c.SetColor(static_cast<TAlphaColor>(v)); })
      .Type(qdzAlphaColorType());
}

template <class C>
PublishedClass<C>& Cursor(PublishedClass<C>& Class) {
  return Class
      .Property(
          "Cursor", [](const C& c) { return static_cast<int32_t>(c.Cursor()); },
          [](C& c, int32_t v) { c.SetCursor(static_cast<TCursor>(v)); })
      .Default(0);
}

template <class C>
PublishedClass<C>& Frame(PublishedClass<C>& Class) {
  return Class.Property("Frame", [](const C& c) { return c.Frame(); }).Type(ClassType("TqdzFrame"));
}

template <class C>
PublishedClass<C>& TagStr(PublishedClass<C>& Class) {
  return Class.Property(
      "TagStr", [](const C& c) { return c.TagStr(); }, [](C& c, std::string v) { c.SetTagStr(v); });
}

template <class C>
PublishedClass<C>& URL(PublishedClass<C>& Class) {
  return Class.Property(
      "URL", [](const C& c) { return c.URL(); }, [](C& c, std::string v) { c.SetURL(v); });
}

template <class C>
PublishedClass<C>& DataField(PublishedClass<C>& Class) {
  return Class.Property(
      "DataField", [](const C& c) { return c.DataField(); }, [](C& c, std::string v) { c.SetDataField(v); });
}

template <class C>
PublishedClass<C>& DataSet(PublishedClass<C>& Class) {
  return Class
      .Property(
          "DataSet", [](const C& c) { return c.DataSet(); }, [](C& c, TqdzDataSet* v) { c.SetDataSet(v); })
      .Type(ClassType("TqdzDataSet"));
}

template <class C>
PublishedClass<C>& DataSetName(PublishedClass<C>& Class) {
  return Class.Property(
      "DataSetName", [](const C& c) { return c.DataSetName(); }, [](C& c, std::string v) { c.SetDataSetName(v); });
}

}  // namespace qdzViewProperties

}  // namespace quil
