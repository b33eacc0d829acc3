/*
 * Holds the colour, style and width of a view's frame and its four lines, and works out which of
 * them need to be stored. The frame's setters for these three overwrite the lines, so a line's own
 * value has to be set after the frame's. A line decides what to store by comparing itself with its
 * frame, while Diff compares two whole frames and writes the differences as attribute text. The
 * properties are published once, during static initialisation, by a constant that both
 * constructors refer to.
 */
#include "report/engine/model/Frames.h"

#include <cmath>

#include "foundation/runtime/Format.h"
#include "foundation/runtime/NumberText.h"
#include "report/engine/core/ReportXML.h"
#include "report/engine/model/Report.h"
#include "report/engine/model/XMLSerializer.h"

namespace quil {

namespace {

// Shared by the line and the frame, which both have a Color. It returns the class, so that the
// caller can go on with Stored or Default for the property just added. Colours travel as signed
// numbers: opaque black, 0xFF000000, is -16777216.
template <class C>
PublishedClass<C>& ColorProperty(PublishedClass<C>& Class) {
  return Class
      .Property(
          "Color", [](const C& c) { return qdzColorValue(c.Color()); },
          [](C& c, int32_t v) { c.SetColor(static_cast<TAlphaColor>(v)); })
      .Type(qdzAlphaColorType());
}

bool RegisterFrames() {
  // A line has no fixed defaults: what counts as its default is the current value of its frame,
  // hence a Stored test for each property.
  PublishedClass<TqdzFrameLine> line("TqdzFrameLine", "TPersistent");
  ColorProperty(line)
      .Stored(&TqdzFrameLine::IsColorStored)
      .Property("Style", &TqdzFrameLine::Style, &TqdzFrameLine::SetStyle)
      .Stored(&TqdzFrameLine::IsStyleStored)
      .Property("Width", &TqdzFrameLine::Width, &TqdzFrameLine::SetWidth)
      .Stored(&TqdzFrameLine::IsWidthStored);

  // The values left out here (black, solid, shadow width 4, width 1, no sides) are the ones the
  // fields start with, and both places must change together. The four lines are published after
  // Color, Style and Width, whose setters would overwrite what the lines hold.
  PublishedClass<TqdzFrame> frame("TqdzFrame", "TPersistent");
  ColorProperty(frame)
      .Default(qdzColorValue(qdzOpaqueBlack))
      .Property("DropShadow", &TqdzFrame::DropShadow, &TqdzFrame::SetDropShadow)
      .Default(false)
      .Property(
          "ShadowColor", [](const TqdzFrame& f) { return qdzColorValue(f.ShadowColor()); },
          [](TqdzFrame& f, int32_t v) { f.SetShadowColor(static_cast<TAlphaColor>(v)); })
      .Type(qdzAlphaColorType())
      .Default(qdzColorValue(qdzOpaqueBlack))
      .Property("ShadowWidth", &TqdzFrame::ShadowWidth, &TqdzFrame::SetShadowWidth)
      .Stored([](const TqdzFrame& f) { return f.ShadowWidth() != 4; })
      .Property("Style", &TqdzFrame::Style, &TqdzFrame::SetStyle)
      .Default(static_cast<int>(fsSolid))
      .Property(
          "Typ", [](const TqdzFrame& f) { return f.Typ(); }, [](TqdzFrame& f, unsigned v) { f.SetTyp(v); })
      .Type(qdzFrameTypesType())
      .Stored([](const TqdzFrame& f) { return f.Typ() != 0; })
      .Property("Width", &TqdzFrame::Width, &TqdzFrame::SetWidth)
      .Stored([](const TqdzFrame& f) { return f.Width() != 1; })
      .Property("LeftLine", [](const TqdzFrame& f) { return f.LeftLine(); })
      .Type(ClassType("TqdzFrameLine"))
      .Property("TopLine", [](const TqdzFrame& f) { return f.TopLine(); })
      .Type(ClassType("TqdzFrameLine"))
      .Property("RightLine", [](const TqdzFrame& f) { return f.RightLine(); })
      .Type(ClassType("TqdzFrameLine"))
      .Property("BottomLine", [](const TqdzFrame& f) { return f.BottomLine(); })
      .Type(ClassType("TqdzFrameLine"));
  return true;
}

const bool kFramesPublished = RegisterFrames();

// Widths closer than this are the same.

std::string Signed(TAlphaColor Color) { return IntToStr(qdzColorValue(Color)); }

}  // namespace

// The parameter is never read; its type alone selects this overload. The names must follow the
// order of the enum.
PTypeInfo PublishedType(TqdzFrameStyle) {
  static const PTypeInfo type = EnumType("TqdzFrameStyle", {"fsSolid", "fsDash", "fsDot", "fsDashDot", "fsDashDotDot",
                                                            "fsDouble", "fsAltDot", "fsSquare"});
  return type;
}

// A name's place is its bit, so the order is left, right, top, bottom (1, 2, 4, 8), not the left,
// top, right, bottom used for the lines elsewhere.
PTypeInfo qdzFrameTypesType() {
  static const PTypeInfo type = SetType("TqdzFrameTypes", {"ftLeft", "ftRight", "ftTop", "ftBottom"});
  return type;
}

PTypeInfo qdzAlphaColorType() {
  static const PTypeInfo type = IntegerType("TAlphaColor");
  return type;
}

// TqdzFrameLine

TqdzFrameLine::TqdzFrameLine(TqdzFrame* AFrame) : FFrame(AFrame) { (void)kFramesPublished; }

// FFrame is not copied: the line stays with its own frame and is measured against that one. A null
// source or one of another class changes nothing.
void TqdzFrameLine::Assign(const TPersistent* Source) {
  const auto* source = dynamic_cast<const TqdzFrameLine*>(Source);
  if (!source) return;
  FColor = source->FColor;
  FStyle = source->FStyle;
  FWidth = source->FWidth;
}

// A line without a frame has nothing to inherit from, so its colour is stored whatever it is;
// style and width below work alike.
bool TqdzFrameLine::IsColorStored() const { return !FFrame || FColor != FFrame->Color(); }

bool TqdzFrameLine::IsStyleStored() const { return !FFrame || FStyle != FFrame->Style(); }

bool TqdzFrameLine::IsWidthStored() const { return !FFrame || FWidth != FFrame->Width(); }

// TqdzFrame

TqdzFrame::TqdzFrame() { (void)kFramesPublished; }

// Any colour a line had of its own is lost here, and the same goes for style and width in the two
// setters below.
void TqdzFrame::SetColor(TAlphaColor Value) {
  FColor = Value;
  for (TqdzFrameLine* line : {LeftLine(), TopLine(), RightLine(), BottomLine()}) line->SetColor(Value);
}

void TqdzFrame::SetStyle(TqdzFrameStyle Value) {
  FStyle = Value;
  for (TqdzFrameLine* line : {LeftLine(), TopLine(), RightLine(), BottomLine()}) line->SetStyle(Value);
}

void TqdzFrame::SetWidth(double Value) {
  FWidth = Value;
  for (TqdzFrameLine* line : {LeftLine(), TopLine(), RightLine(), BottomLine()}) line->SetWidth(Value);
}

void TqdzFrame::Assign(const TPersistent* Source) {
  const auto* source = dynamic_cast<const TqdzFrame*>(Source);
  if (!source) return;
  FColor = source->FColor;
  FDropShadow = source->FDropShadow;
  FShadowWidth = source->FShadowWidth;
  FShadowColor = source->FShadowColor;
  FStyle = source->FStyle;
  FTyp = source->FTyp;
  FWidth = source->FWidth;
  // Each line is copied from its counterpart, so a line that differs from its frame in the source
  // differs here too.
  FLeftLine.Assign(source->LeftLine());
  FTopLine.Assign(source->TopLine());
  FRightLine.Assign(source->RightLine());
  FBottomLine.Assign(source->BottomLine());
}

// AFrame must not be null. The frame's own attributes are written ahead of the lines', because
// applying a frame value resets all four lines and a line's exception has to follow it.
std::string TqdzFrame::Diff(const TqdzFrame* AFrame) const {
  std::string result;
  const bool colorChanged = FColor != AFrame->FColor;
  const bool styleChanged = FStyle != AFrame->FStyle;
  const bool widthChanged = FloatDiff(FWidth, AFrame->FWidth);
  if (colorChanged) result += qdzAttributeText("Frame.Color", Signed(FColor));
  if (FDropShadow != AFrame->FDropShadow)
    result += qdzAttributeText("Frame.DropShadow", qdzValueToXML(Variant(FDropShadow)));
  if (FShadowColor != AFrame->FShadowColor) result += qdzAttributeText("Frame.ShadowColor", Signed(FShadowColor));
  if (FloatDiff(FShadowWidth, AFrame->FShadowWidth))
    result += qdzAttributeText("Frame.ShadowWidth", FloatToStr(FShadowWidth));
  if (styleChanged) result += qdzAttributeText("Frame.Style", IntToStr(static_cast<int>(FStyle)));
  // The mask keeps the four side bits; a frame with left and top drawn gives 1 + 4 = 5.
  if (FTyp != AFrame->FTyp) result += qdzAttributeText("Frame.Typ", IntToStr(static_cast<int>(FTyp & 15u)));
  if (widthChanged) result += qdzAttributeText("Frame.Width", FloatToStr(FWidth));
  // Ties each attribute prefix to the line of this frame and the matching line of the other, so
  // that one loop serves all four sides.
  const struct {
    const char* Name;
    const TqdzFrameLine* Own;
    const TqdzFrameLine* Other;
  } lines[] = {{"Frame.LeftLine", LeftLine(), AFrame->LeftLine()},
               {"Frame.TopLine", TopLine(), AFrame->TopLine()},
               {"Frame.RightLine", RightLine(), AFrame->RightLine()},
               {"Frame.BottomLine", BottomLine(), AFrame->BottomLine()}};
  for (const auto& line : lines) {
    const std::string name = line.Name;
    // Say the frame goes from black to red. Applying Frame.Color turns every line red, so a red
    // line needs no attribute, while a left line still black must be written although it equals
    // the other frame's line. With the frame's colour unchanged, the other frame's line is the
    // right measure. Style and width follow the same rule, each by its own flag.
    const bool color = colorChanged ? line.Own->Color() != FColor : line.Own->Color() != line.Other->Color();
    if (color) result += qdzAttributeText(name + ".Color", Signed(line.Own->Color()));
    const bool style = styleChanged ? line.Own->Style() != FStyle : line.Own->Style() != line.Other->Style();
    if (style) result += qdzAttributeText(name + ".Style", IntToStr(static_cast<int>(line.Own->Style())));
    const bool width =
        widthChanged ? FloatDiff(line.Own->Width(), FWidth) : FloatDiff(line.Own->Width(), line.Other->Width());
    if (width) result += qdzAttributeText(name + ".Width", FloatToStr(line.Own->Width()));
  }
  return result;
}

}  // namespace quil
