#pragma once
// The drawing surface the script graphics and the report engine draw
// through, free of any UI toolkit: brushes, strokes, fonts, paths, the
// canvas with its matrix, saved states and clips, and bitmaps.
//
// A canvas turns every drawing call into a few primitives (fill or stroke a
// path, draw a bitmap, draw a line of text, measure text, clear) that an
// implementation supplies: the Qt one in platform/ui, the recording one of
// RecordingCanvas.h for tests. Shapes (rounded corners, arcs, polygons),
// text layout (wrapping and alignment) and hit tests are worked out here, so
// every implementation draws the same geometry.
//
// Colours are 32-bit ARGB, not premultiplied. Angles are degrees, clockwise
// on screen from the positive x axis. Coordinates are pixels at 96 dpi.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/runtime/Collection.h"
#include "foundation/runtime/Component.h"
#include "foundation/runtime/Exceptions.h"
#include "platform/canvas/Geometry.h"

namespace quil {

class TStream;
class TBitmap;

QUIL_DECLARE_EXCEPTION(EInvalidGraphic, Exception)

using TAlphaColor = uint32_t;

// The named colours, names without a prefix and with a capital first
// letter: the extended colour keywords of the web (both Gray and Grey where
// they have both), alphabetically and fully opaque, then Null (0).
struct TNamedAlphaColor {
  std::string Name;
  TAlphaColor Color;
};
const std::vector<TNamedAlphaColor>& NamedAlphaColors();
// A colour from text: a name of the table above, with or without the
// prefix "cla" and in any case; "#" and hexadecimal digits read as ARGB as
// written ("#FF0000" is red with alpha 0); or an integer as StrToInt reads
// it (decimal, signed or not, or '$' hexadecimal). Blanks around are
// ignored. Anything else raises EConvertError.
TAlphaColor StringToAlphaColor(std::string_view Value);

// Corner and side sets: bit n is the corner or side of position n.
using TCorners = unsigned;
constexpr TCorners crTopLeftBit = 1, crTopRightBit = 2, crBottomLeftBit = 4, crBottomRightBit = 8;
constexpr TCorners AllCorners = 15;
using TSides = unsigned;
constexpr TSides sdTopBit = 1, sdLeftBit = 2, sdBottomBit = 4, sdRightBit = 8;
constexpr TSides AllSides = 15;

// Font style bits.
using TFontStyles = unsigned;
constexpr TFontStyles fsBoldBit = 1, fsItalicBit = 2, fsUnderlineBit = 4, fsStrikeoutBit = 8;

// Text flags: bit 0 is right-to-left.
using TFillTextFlags = unsigned;
constexpr TFillTextFlags ftRightToLeftBit = 1;

// The width of a font's glyphs: the family's regular face, or its
// condensed one (where the family has none, the regular glyphs narrowed).
enum class TFontStretch { Regular, Condensed };

enum class TCornerType { Round, Bevel, InnerRound, InnerLine };
enum class TCanvasTextAlign { Center, Leading, Trailing };
enum class TBrushKind { None, Solid, Gradient, Bitmap, Resource, Grab };
enum class TGradientStyle { Linear, Radial };
enum class TWrapMode { Tile, TileOriginal, TileStretch };
enum class TStrokeCap { Flat, Round };
enum class TStrokeJoin { Miter, Round, Bevel };
enum class TStrokeDash { Solid, Dash, Dot, DashDot, DashDotDot, Custom };
enum class TPathPointKind { MoveTo, LineTo, CurveTo, Close };

// "TFont" to scripts (the controls have a font record of their own).
class TCanvasFont : public TPersistent {
public:
  std::string ClassName() const override { return "TFont"; }
  const std::string& Family() const { return FFamily; }
  void SetFamily(std::string Value) { FFamily = std::move(Value); }
  // The height of the em in pixels.
  float Size() const { return FSize; }
  void SetSize(float Value) { FSize = Value; }
  TFontStyles Style() const { return FStyle; }
  void SetStyle(TFontStyles Value) { FStyle = Value; }
  TFontStretch Stretch() const { return FStretch; }
  void SetStretch(TFontStretch Value) { FStretch = Value; }
  void Assign(const TPersistent* Source) override;

private:
  std::string FFamily = "Liberation Sans";
  float FSize = 12;
  TFontStyles FStyle = 0;
  TFontStretch FStretch = TFontStretch::Regular;
};

class TGradientPoint : public TCollectionItem {
public:
  using TCollectionItem::TCollectionItem;
  TAlphaColor Color() const { return FColor; }
  void SetColor(TAlphaColor Value) { FColor = Value; }
  // Where along the gradient, 0 to 1.
  float Offset() const { return FOffset; }
  void SetOffset(float Value) { FOffset = Value; }

private:
  TAlphaColor FColor = 0;
  float FOffset = 0;
};

class TGradientPoints : public TCollection {
public:
  TGradientPoints();
  TGradientPoint& Point(int Index) const;
};

// From opaque black at the start to opaque white at the stop; a linear
// gradient runs from StartPosition to StopPosition, given as fractions of the
// filled shape's bounds (top to bottom by default), a radial one from the
// centre of the bounds outwards.
class TGradient : public TPersistent {
public:
  TGradient();
  TGradientStyle Style() const { return FStyle; }
  void SetStyle(TGradientStyle Value) { FStyle = Value; }
  TGradientPoints& Points() { return FPoints; }
  const TGradientPoints& Points() const { return FPoints; }
  TPointF StartPosition() const { return FStart; }
  void SetStartPosition(TPointF Value) { FStart = Value; }
  TPointF StopPosition() const { return FStop; }
  void SetStopPosition(TPointF Value) { FStop = Value; }
  // The colours of the first and the last point.
  TAlphaColor Color() const;
  void SetColor(TAlphaColor Value);
  TAlphaColor Color1() const;
  void SetColor1(TAlphaColor Value);
  void Assign(const TPersistent* Source) override;

private:
  TGradientStyle FStyle = TGradientStyle::Linear;
  TGradientPoints FPoints;
  TPointF FStart{0, 0};
  TPointF FStop{0, 1};
};

// The bitmap a bitmap brush paints with (a copy of the one assigned),
// made when first asked for: every canvas has brushes, and a bitmap has a
// canvas.
class TBrushBitmap : public TPersistent {
public:
  TBrushBitmap();
  ~TBrushBitmap() override;
  TBrushBitmap(const TBrushBitmap&) = delete;
  TBrushBitmap& operator=(const TBrushBitmap&) = delete;
  TBitmap& Bitmap() const;
  TWrapMode WrapMode() const { return FWrapMode; }
  void SetWrapMode(TWrapMode Value) { FWrapMode = Value; }
  void Assign(const TPersistent* Source) override;

private:
  mutable std::unique_ptr<TBitmap> FBitmap;
  TWrapMode FWrapMode = TWrapMode::Tile;
};

// Named style resources: none exist here, so a resource brush paints
// nothing.
class TBrushResource : public TPersistent {};

class TBrush : public TPersistent {
public:
  TBrush(TBrushKind ADefaultKind, TAlphaColor ADefaultColor);
  TBrushKind Kind() const { return FKind; }
  void SetKind(TBrushKind Value);
  TAlphaColor Color() const { return FColor; }
  void SetColor(TAlphaColor Value);
  TGradient& Gradient() const { return *FGradient; }
  TBrushBitmap& Bitmap() const { return *FBitmap; }
  TBrushResource& Resource() const { return *FResource; }
  TBrushKind DefaultKind() const { return FDefaultKind; }
  TAlphaColor DefaultColor() const { return FDefaultColor; }
  void Assign(const TPersistent* Source) override;

  // Runs after the kind or the colour changed (Assign included), for a
  // brush that something other than a canvas paints with.
  std::function<void()> OnChanged;

private:
  TBrushKind FDefaultKind;
  TAlphaColor FDefaultColor;
  TBrushKind FKind;
  TAlphaColor FColor;
  std::unique_ptr<TGradient> FGradient = std::make_unique<TGradient>();
  std::unique_ptr<TBrushBitmap> FBitmap = std::make_unique<TBrushBitmap>();
  std::unique_ptr<TBrushResource> FResource = std::make_unique<TBrushResource>();
};

class TStrokeBrush : public TBrush {
public:
  TStrokeBrush(TBrushKind ADefaultKind, TAlphaColor ADefaultColor) : TBrush(ADefaultKind, ADefaultColor) {}
  float Thickness() const { return FThickness; }
  void SetThickness(float Value) { FThickness = Value; }
  TStrokeCap Cap() const { return FCap; }
  void SetCap(TStrokeCap Value) { FCap = Value; }
  TStrokeJoin Join() const { return FJoin; }
  void SetJoin(TStrokeJoin Value) { FJoin = Value; }
  TStrokeDash Dash() const { return FDash; }
  // A standard dash style; its pattern is the implementation's.
  void SetDash(TStrokeDash Value);
  // Dash and gap lengths, in multiples of the thickness, from Offset on;
  // the dash style becomes Custom.
  void SetCustomDash(std::vector<float> Dash, float Offset);
  const std::vector<float>& DashArray() const { return FDashArray; }
  float DashOffset() const { return FDashOffset; }
  void Assign(const TPersistent* Source) override;

private:
  float FThickness = 1;
  TStrokeCap FCap = TStrokeCap::Flat;
  TStrokeJoin FJoin = TStrokeJoin::Miter;
  TStrokeDash FDash = TStrokeDash::Solid;
  std::vector<float> FDashArray;
  float FDashOffset = 0;
};

struct TPathPoint {
  TPathPointKind Kind;
  TPointF Point;
  bool operator==(const TPathPoint&) const = default;
};

// A path of figures: a curve is three CurveTo points (two controls and the
// end of a cubic Bézier segment).
class TPathData : public TPersistent {
public:
  void MoveTo(TPointF P);
  void LineTo(TPointF P);
  void CurveTo(TPointF Control1, TPointF Control2, TPointF EndPoint);
  void ClosePath();
  void Clear() { FPoints.clear(); }
  bool IsEmpty() const { return FPoints.empty(); }
  const std::vector<TPathPoint>& Points() const { return FPoints; }
  // The current point (the origin on an empty path).
  TPointF LastPoint() const;

  // A rectangle with the corners of the set cut or rounded by the radii
  // (clamped to half the size), clockwise from the top-left corner.
  void AddRectangle(const TRectF& R, float XRadius, float YRadius, TCorners Corners, TCornerType CornerType);
  // Only the sides of the set, each with its corners as AddRectangle draws
  // them where a drawn side meets them.
  void AddRectangleSides(const TRectF& R, float XRadius, float YRadius, TCorners Corners, TSides Sides,
                         TCornerType CornerType);
  void AddEllipse(const TRectF& R);
  // An open arc of the ellipse with the radii around Center.
  void AddArc(TPointF Center, TPointF Radius, float StartAngle, float SweepAngle);
  void AddPolygon(const std::vector<TPointF>& Points);

  // Each figure as a polyline, curves flattened.
  std::vector<std::vector<TPointF>> Flatten() const;
  TRectF GetBounds() const;
  // Inside by the non-zero winding rule (every figure closed).
  bool PtInPath(TPointF P) const;
  TPathData Transformed(const TMatrix& M) const;

  // The path as SVG path text: M, L, H, V, C, Q and Z, upper or lower case
  // (relative). Text that is no such path raises EInvalidGraphic.
  std::string Data() const;
  void SetData(std::string_view Value);

  void Assign(const TPersistent* Source) override;

private:
  void CornerTo(TPointF From, TPointF Corner, TPointF To, bool Cut, TCornerType CornerType, bool Start);
  void CornerShape(TPointF From, TPointF Corner, TPointF To, TCornerType CornerType);
  std::vector<TPathPoint> FPoints;
};

// One line of laid-out text: its first character and count (characters,
// not bytes) and the box it takes.
struct TLineMetric {
  int Index = 0;
  int Length = 0;
  TRectF Rect;
};

class TLineMetricInfo : public TObject {
public:
  std::vector<TLineMetric> Metrics;
  int Count() const { return static_cast<int>(Metrics.size()); }
};

class TCanvas;

// What SaveState saved: matrix, brushes, font and clips.
class TCanvasSaveState : public TPersistent {
public:
  TCanvasSaveState();
  ~TCanvasSaveState() override;
  TCanvasSaveState(const TCanvasSaveState&) = delete;
  TCanvasSaveState& operator=(const TCanvasSaveState&) = delete;

private:
  friend class TCanvas;
  struct TState;
  std::unique_ptr<TState> FState;
};

// A clip given to the canvas, with the matrix in force when it was given.
struct TClipOperation {
  bool Exclude = false;
  TRectF Rect;
  TMatrix Matrix;
};

class TCanvas : public TPersistent {
public:
  std::string ClassName() const override { return "TCanvas"; }
  TCanvas();
  ~TCanvas() override;
  TCanvas(const TCanvas&) = delete;
  TCanvas& operator=(const TCanvas&) = delete;

  virtual int Width() const = 0;
  virtual int Height() const = 0;
  // A scene resets the clips; drawing outside one is allowed too.
  virtual bool BeginScene();
  virtual void EndScene();

  TBrush& Fill() { return FFill; }
  TStrokeBrush& Stroke() { return FStroke; }
  TCanvasFont& Font() { return FFont; }
  const TMatrix& Matrix() const { return FMatrix; }
  void SetMatrix(const TMatrix& M) { FMatrix = M; }
  // M then the current matrix.
  void MultiplyMatrix(const TMatrix& M) { FMatrix = M * FMatrix; }

  // The canvas keeps the states it saved until it is destroyed or told to
  // free one; restoring a state it does not keep raises.
  TCanvasSaveState* SaveState();
  void RestoreState(TCanvasSaveState* State);
  // For callers that save and restore on every drawing: the state is gone,
  // and State dangles. A state the canvas does not keep is ignored.
  void FreeState(TCanvasSaveState* State);

  void IntersectClipRect(const TRectF& R);
  void ExcludeClipRect(const TRectF& R);
  const std::vector<TClipOperation>& Clips() const { return FClips; }

  // Every pixel (or those of R) set to Color, regardless of matrix and clips.
  void Clear(TAlphaColor Color) { DoClear(nullptr, Color); }
  void ClearRect(const TRectF& R, TAlphaColor Color) { DoClear(&R, Color); }

  void DrawLine(TPointF P1, TPointF P2, float Opacity);
  void FillRect(const TRectF& R, float XRadius, float YRadius, TCorners Corners, float Opacity, TCornerType CornerType);
  void DrawRect(const TRectF& R, float XRadius, float YRadius, TCorners Corners, float Opacity, TCornerType CornerType);
  void DrawRectSides(const TRectF& R, float XRadius, float YRadius, TCorners Corners, float Opacity, TSides Sides,
                     TCornerType CornerType);
  void FillEllipse(const TRectF& R, float Opacity);
  void DrawEllipse(const TRectF& R, float Opacity);
  void FillArc(TPointF Center, TPointF Radius, float StartAngle, float SweepAngle, float Opacity);
  void DrawArc(TPointF Center, TPointF Radius, float StartAngle, float SweepAngle, float Opacity);
  void FillPolygon(const std::vector<TPointF>& Points, float Opacity);
  void DrawPolygon(const std::vector<TPointF>& Points, float Opacity);
  // Point and path in the same coordinates.
  bool PtInPath(TPointF P, const TPathData& Path) const { return Path.PtInPath(P); }
  void FillPath(const TPathData& Path, float Opacity) { DoFillPath(Path, FFill, Opacity); }
  void DrawPath(const TPathData& Path, float Opacity) { DoStrokePath(Path, FStroke, Opacity); }
  void DrawBitmap(const TBitmap& Bitmap, const TRectF& SrcRect, const TRectF& DstRect, float Opacity, bool HighSpeed) {
    DoDrawBitmap(Bitmap, SrcRect, DstRect, Opacity, HighSpeed);
  }

  // A font file's bytes from the stream's position on; on success the font
  // becomes usable by its family name, which the canvas's font takes.
  bool LoadFontFromStream(TStream& Stream);
  // Lines break at line breaks and, with WordWrap, between words that do
  // not fit the width; the block of lines is placed in R by the alignments.
  // A canvas that draws text through another one passes both calls on.
  virtual void FillText(const TRectF& R, std::string_view Text, bool WordWrap, float Opacity, TFillTextFlags Flags,
                        TCanvasTextAlign TextAlign, TCanvasTextAlign VTextAlign);
  // R becomes the box the text takes when laid out in R.
  virtual void MeasureText(TRectF& R, std::string_view Text, bool WordWrap, TFillTextFlags Flags,
                           TCanvasTextAlign TextAlign, TCanvasTextAlign VTextAlign);
  void MeasureLines(TLineMetricInfo& Lines, const TRectF& R, std::string_view Text, bool WordWrap, TFillTextFlags Flags,
                    TCanvasTextAlign TextAlign, TCanvasTextAlign VTextAlign);
  // Adds the outlines of the laid-out text to Path.
  bool TextToPath(TPathData& Path, const TRectF& R, std::string_view Text, bool WordWrap, TCanvasTextAlign TextAlign,
                  TCanvasTextAlign VTextAlign);
  float TextWidth(std::string_view Text) { return DoTextWidth(Text, FFont); }
  float TextHeight(std::string_view) { return DoLineHeight(FFont); }
  // The font families this kind of canvas can draw with, by the names the
  // fonts give them, with no mark of their maker (none for a canvas that
  // knows no font files).
  virtual std::vector<std::string> FontFamilies() const { return {}; }

protected:
  // The primitives. Paths and rectangles are in user coordinates: the
  // implementation applies Matrix() and Clips().
  virtual void DoClear(const TRectF* R, TAlphaColor Color) = 0;
  virtual void DoFillPath(const TPathData& Path, const TBrush& Brush, float Opacity) = 0;
  virtual void DoStrokePath(const TPathData& Path, const TStrokeBrush& Stroke, float Opacity) = 0;
  virtual void DoDrawBitmap(const TBitmap& Bitmap, const TRectF& SrcRect, const TRectF& DstRect, float Opacity,
                            bool HighSpeed) = 0;
  // One line of text, its box's top-left at Origin.
  virtual void DoFillText(TPointF Origin, std::string_view Text, const TCanvasFont& Font, const TBrush& Brush,
                          float Opacity, bool RightToLeft) = 0;
  virtual void DoTextToPath(TPathData& Path, TPointF Origin, std::string_view Text, const TCanvasFont& Font) = 0;
  virtual float DoTextWidth(std::string_view Text, const TCanvasFont& Font) = 0;
  virtual float DoLineHeight(const TCanvasFont& Font) = 0;
  // The family of the font in the bytes, empty when they hold none.
  virtual std::string DoLoadFont(const std::string& Bytes) = 0;

private:
  struct TLaidLine {
    int Index;
    std::string Text;
    TRectF Rect;
    // The width of Text when the layout has measured it already, else -1.
    float Width = -1;
  };
  std::vector<TLaidLine> LayoutText(const TRectF& R, std::string_view Text, bool WordWrap, TFillTextFlags Flags,
                                    TCanvasTextAlign TextAlign, TCanvasTextAlign VTextAlign);

  TBrush FFill{TBrushKind::Solid, 0xFF000000};
  TStrokeBrush FStroke{TBrushKind::Solid, 0xFF000000};
  TCanvasFont FFont;
  TMatrix FMatrix = TMatrix::Identity();
  std::vector<TClipOperation> FClips;
  std::vector<std::unique_ptr<TCanvasSaveState>> FSaved;
  // States freed, made into the next ones saved: a report saves one for
  // each of its thousands of memos.
  static constexpr size_t kSpareStates = 4;
  std::vector<std::unique_ptr<TCanvasSaveState>> FSpare;
};

// A raster image with its canvas. Pixel operations take the pixels as
// they are after any drawing begun on the canvas.
class TBitmap : public TPersistent {
public:
  std::string ClassName() const override { return "TBitmap"; }
  virtual int Width() const = 0;
  virtual int Height() const = 0;
  // A new size, every pixel transparent; negative sizes raise.
  virtual void SetSize(int AWidth, int AHeight) = 0;
  virtual TCanvas& Canvas() = 0;
  // Row by row, top to bottom.
  virtual std::vector<TAlphaColor> Pixels() const = 0;
  virtual void SetPixels(int AWidth, int AHeight, const std::vector<TAlphaColor>& Pixels) = 0;
  // PNG, JPEG or BMP bytes; anything else, or a damaged image, raises
  // EInvalidGraphic.
  virtual void LoadFromBytes(const std::string& Bytes, std::string_view Source) = 0;
  // Format by the extension ("png", "jpg", "jpeg", "bmp").
  virtual std::string SaveToBytes(std::string_view Format) const = 0;

  TAlphaColor Pixel(int X, int Y) const;
  bool IsEmpty() const { return Width() == 0 || Height() == 0; }
  void Clear(TAlphaColor Color) { Canvas().Clear(Color); }
  void ClearRect(const TRectF& R, TAlphaColor Color) { Canvas().ClearRect(R, Color); }
  // By Angle degrees clockwise around the centre; the bitmap grows to hold
  // the turned image, the corners transparent.
  virtual void Rotate(float Angle);
  void FlipHorizontal();
  void FlipVertical();
  // Alpha becomes 255 minus alpha.
  void InvertAlpha();

  void LoadFromFile(const std::string& FileName);
  void SaveToFile(const std::string& FileName) const;
  // From the stream's position to its end.
  void LoadFromStream(TStream& Stream);
  // As PNG.
  void SaveToStream(TStream& Stream) const;
  void Assign(const TPersistent* Source) override;
};

// Bitmaps are made by the implementation in use: the recording one unless
// another is put in place (the UI layer puts its own).
using TBitmapFactory = std::unique_ptr<TBitmap> (*)(int AWidth, int AHeight);
std::unique_ptr<TBitmap> NewBitmap(int AWidth, int AHeight);
// Puts Factory in place (nullptr restores the recording one); returns the
// previous one.
TBitmapFactory SetBitmapFactory(TBitmapFactory Factory);

// Raises "Invalid bitmap size: WxH" for a negative size or one beyond
// 32767 pixels a side or 2^27 pixels in all (half a gigabyte).
void CheckBitmapSize(int AWidth, int AHeight);
// What SetPixels checks first: the size, then "The pixels do not fill the
// bitmap" unless there are AWidth x AHeight of them.
void CheckBitmapPixels(int AWidth, int AHeight, const std::vector<TAlphaColor>& Pixels);
// Raises "Invalid rotation angle" for an angle that is no number.
void CheckRotation(float Angle);

// "Cannot read the image file 'name'" and its like, for the messages of
// the implementations.
[[noreturn]] void RaiseInvalidImage(std::string_view Source);

}  // namespace quil
