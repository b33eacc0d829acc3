#pragma once
// The frame of a view: four lines round it, each with its colour, style and
// width, and an optional drop shadow. Setting the frame's colour, style or
// width sets that of all four lines; a line stores only what differs from
// its frame.
#include <memory>
#include <string>

#include "foundation/runtime/Component.h"
#include "foundation/runtime/Properties.h"
#include "platform/canvas/Canvas.h"

namespace quil {

enum TqdzFrameStyle { fsSolid, fsDash, fsDot, fsDashDot, fsDashDotDot, fsDouble, fsAltDot, fsSquare };
PTypeInfo PublishedType(TqdzFrameStyle);

// Sides of a frame that are drawn: ftLeft 1, ftRight 2, ftTop 4, ftBottom 8.
enum TqdzFrameType { ftLeft, ftRight, ftTop, ftBottom };
using TqdzFrameTypes = unsigned;
constexpr TqdzFrameTypes qdzFrameType(TqdzFrameType T) { return 1u << T; }
PTypeInfo qdzFrameTypesType();

inline constexpr TAlphaColor qdzOpaqueBlack = 0xFF000000;

class TqdzFrame;

class TqdzFrameLine : public TPersistent {
public:
  explicit TqdzFrameLine(TqdzFrame* AFrame = nullptr);

  TqdzFrame* Frame() const { return FFrame; }
  TAlphaColor Color() const { return FColor; }
  void SetColor(TAlphaColor Value) { FColor = Value; }
  TqdzFrameStyle Style() const { return FStyle; }
  void SetStyle(TqdzFrameStyle Value) { FStyle = Value; }
  double Width() const { return FWidth; }
  void SetWidth(double Value) { FWidth = Value; }

  // Colour, style and width of another line.
  void Assign(const TPersistent* Source) override;

  // Each is stored only when it differs from the frame's.
  bool IsColorStored() const;
  bool IsStyleStored() const;
  bool IsWidthStored() const;

private:
  TqdzFrame* FFrame;
  TAlphaColor FColor = qdzOpaqueBlack;
  TqdzFrameStyle FStyle = fsSolid;
  double FWidth = 1;
};

class TqdzFrame : public TPersistent {
public:
  TqdzFrame();
  TqdzFrame(const TqdzFrame&) = delete;
  TqdzFrame& operator=(const TqdzFrame&) = delete;

  TqdzFrameLine* LeftLine() const { return &FLeftLine; }
  TqdzFrameLine* TopLine() const { return &FTopLine; }
  TqdzFrameLine* RightLine() const { return &FRightLine; }
  TqdzFrameLine* BottomLine() const { return &FBottomLine; }

  TAlphaColor Color() const { return FColor; }
  // The same for the four lines.
  void SetColor(TAlphaColor Value);
  bool DropShadow() const { return FDropShadow; }
  void SetDropShadow(bool Value) { FDropShadow = Value; }
  double ShadowWidth() const { return FShadowWidth; }
  void SetShadowWidth(double Value) { FShadowWidth = Value; }
  TAlphaColor ShadowColor() const { return FShadowColor; }
  void SetShadowColor(TAlphaColor Value) { FShadowColor = Value; }
  TqdzFrameStyle Style() const { return FStyle; }
  // The same for the four lines.
  void SetStyle(TqdzFrameStyle Value);
  TqdzFrameTypes Typ() const { return FTyp; }
  void SetTyp(TqdzFrameTypes Value) { FTyp = Value; }
  double Width() const { return FWidth; }
  // The same for the four lines.
  void SetWidth(double Value);

  // Every field of another frame, and each line from its line.
  void Assign(const TPersistent* Source) override;
  // The attributes ("Frame.Color"...) in which this frame differs from
  // AFrame. A line is compared with its own frame where the frame's value
  // changed, else with AFrame's line.
  std::string Diff(const TqdzFrame* AFrame) const;

private:
  // Held in the frame (every view has one, and a prepared page makes
  // thousands of views), handed out as the frame's own.
  mutable TqdzFrameLine FLeftLine{this};
  mutable TqdzFrameLine FTopLine{this};
  mutable TqdzFrameLine FRightLine{this};
  mutable TqdzFrameLine FBottomLine{this};
  TAlphaColor FColor = qdzOpaqueBlack;
  bool FDropShadow = false;
  double FShadowWidth = 4;
  TAlphaColor FShadowColor = qdzOpaqueBlack;
  TqdzFrameStyle FStyle = fsSolid;
  TqdzFrameTypes FTyp = 0;
  double FWidth = 1;
};

// A colour as the templates store it: a signed 32-bit number.
inline int32_t qdzColorValue(TAlphaColor Color) { return static_cast<int32_t>(Color); }
PTypeInfo qdzAlphaColorType();

}  // namespace quil
