#pragma once
// The canvas over a QPainter on any Qt paint device, for the layers that
// implement the canvas with Qt: this layer's bitmaps paint on their images,
// the printing layer on printer pages. Drawing, clipping, text (laid out at
// a large size and scaled, by the font's design metrics) and fonts loaded
// from bytes are the same on every device. Text needs the application
// object (TApplication) to exist.
#include <QFont>
#include <QFontMetricsF>
#include <QImage>
#include <QPaintDevice>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

#include "platform/canvas/Canvas.h"

namespace quil::ui {

class TQtPainterCanvas : public TCanvas {
public:
  TQtPainterCanvas() = default;
  TQtPainterCanvas(const TQtPainterCanvas&) = delete;
  TQtPainterCanvas& operator=(const TQtPainterCanvas&) = delete;

protected:
  // The painter drawing on the device now; none when nothing can be drawn
  // (an empty image, no page open). Its state is set by each drawing call.
  virtual QPainter* DevicePainter() = 0;
  // The device text is measured for.
  virtual QPaintDevice* MetricsDevice() = 0;
  // What a bitmap draws as.
  virtual QImage ImageOf(const TBitmap& Bitmap);
  // Whether texts measured are kept shaped, so that drawing them on a
  // document's pages shapes them no second time.
  virtual bool KeepsShapedTexts() const { return false; }

  void DoClear(const TRectF* R, TAlphaColor Color) override;
  void DoFillPath(const TPathData& Path, const TBrush& Brush, float Opacity) override;
  void DoStrokePath(const TPathData& Path, const TStrokeBrush& Stroke, float Opacity) override;
  void DoDrawBitmap(const TBitmap& Bitmap, const TRectF& SrcRect, const TRectF& DstRect, float Opacity,
                    bool HighSpeed) override;
  void DoFillText(TPointF Origin, std::string_view Text, const TCanvasFont& Font, const TBrush& Brush, float Opacity,
                  bool RightToLeft) override;
  void DoTextToPath(TPathData& Path, TPointF Origin, std::string_view Text, const TCanvasFont& Font) override;
  float DoTextWidth(std::string_view Text, const TCanvasFont& Font) override;
  float DoLineHeight(const TCanvasFont& Font) override;
  std::string DoLoadFont(const std::string& Bytes) override;

private:
  // A font as laid out, with the texts measured in it (at the layout size):
  // a report measures the same texts again and again.
  // Looks texts up by view, so a text measured before costs no copy.
  struct TTextHash {
    using is_transparent = void;
    size_t operator()(std::string_view Text) const noexcept { return std::hash<std::string_view>{}(Text); }
  };
  struct TLaidText {
    double Advance = 0;
    // The text shaped into one line, when this canvas keeps it, and the
    // line's baseline.
    std::unique_ptr<QTextLayout> Shaped;
    double Baseline = 0;
  };
  struct TLaidFont {
    explicit TLaidFont(const QFont& AFont, QPaintDevice* Device) : Font(AFont), Metrics(AFont, Device) {}
    QFont Font;
    QFontMetricsF Metrics;
    std::unordered_map<std::string, TLaidText, TTextHash, std::equal_to<>> Texts;
    // The font with the resolution and the fonts loaded it was laid out
    // for: what its advances are shared by among the thread's canvases.
    std::string SharedKey;
  };

  // The device's painter set to the matrix and clips in force.
  QPainter* Painter();
  // The clips in force as one path, in the device's pixels.
  QPainterPath ClipPath() const;
  // The font laid out for the metrics device; made again when the device
  // or the fonts loaded change.
  TLaidFont& LaidOut(const TCanvasFont& Font);
  // Text as laid out in the font, at the layout size: its advance, and
  // its shaped line when this canvas keeps it.
  const TLaidText& LaidText(TLaidFont& Laid, std::string_view Text);
  double Advance(TLaidFont& Laid, std::string_view Text) { return LaidText(Laid, Text).Advance; }
  // The advance of a text of one line of the simple scripts, from the
  // advances of its words, blanks and digits.
  double AdvanceByParts(TLaidFont& Laid, std::string_view Text);

  std::unordered_map<std::string, std::unique_ptr<TLaidFont>> FLaidFonts;
  // What the laid-out fonts were made for.
  QPaintDevice* FLaidDevice = nullptr;
  int FLaidDpiX = 0;
  int FLaidDpiY = 0;
  unsigned FLaidGeneration = 0;
  // The last font asked for, the one asked for again most of the time.
  std::string FLastKey;
  TLaidFont* FLast = nullptr;
};

}  // namespace quil::ui
