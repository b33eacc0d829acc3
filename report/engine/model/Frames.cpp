#include "report/engine/model/Frames.h"

namespace quil {

namespace {

template <class C>
PublishedClass<C>& ColorProperty(PublishedClass<C>& Class) {
  return Class
      .Property(
          "Color", [](const C& c) { return qdzColorValue(c.Color()); },
          [](C& c, int32_t v) { c.SetColor(static_cast<TAlphaColor>(v)); })
      .Type(qdzAlphaColorType());
}

bool RegisterFrames() {
  PublishedClass<TqdzFrameLine> line("TqdzFrameLine", "TPersistent");
  ColorProperty(line)
      .Stored(&TqdzFrameLine::IsColorStored)
      .Property("Style", &TqdzFrameLine::Style, &TqdzFrameLine::SetStyle)
      .Stored(&TqdzFrameLine::IsStyleStored)
      .Property("Width", &TqdzFrameLine::Width, &TqdzFrameLine::SetWidth)
      .Stored(&TqdzFrameLine::IsWidthStored);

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

}  // namespace

PTypeInfo PublishedType(TqdzFrameStyle) {
  static const PTypeInfo type = EnumType("TqdzFrameStyle", {"fsSolid", "fsDash", "fsDot", "fsDashDot", "fsDashDotDot",
                                                            "fsDouble", "fsAltDot", "fsSquare"});
  return type;
}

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

void TqdzFrameLine::Assign(const TPersistent* Source) {
  const auto* source = dynamic_cast<const TqdzFrameLine*>(Source);
  if (!source) return;
  FColor = source->FColor;
  FStyle = source->FStyle;
  FWidth = source->FWidth;
}

bool TqdzFrameLine::IsColorStored() const { return !FFrame || FColor != FFrame->Color(); }

bool TqdzFrameLine::IsStyleStored() const { return !FFrame || FStyle != FFrame->Style(); }

bool TqdzFrameLine::IsWidthStored() const { return !FFrame || FWidth != FFrame->Width(); }

// TqdzFrame

TqdzFrame::TqdzFrame()
    : FLeftLine(std::make_unique<TqdzFrameLine>(this)),
      FTopLine(std::make_unique<TqdzFrameLine>(this)),
      FRightLine(std::make_unique<TqdzFrameLine>(this)),
      FBottomLine(std::make_unique<TqdzFrameLine>(this)) {
  (void)kFramesPublished;
}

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
  FLeftLine->Assign(source->LeftLine());
  FTopLine->Assign(source->TopLine());
  FRightLine->Assign(source->RightLine());
  FBottomLine->Assign(source->BottomLine());
}

}  // namespace quil
