#pragma once
// Private to the UI layer: the canvas over a QPainter on a QImage, and the
// bitmap holding that image.
#include <QImage>
#include <QPainter>
#include <memory>
#include <string>
#include <vector>

#include "platform/canvas/Canvas.h"
#include "platform/ui/QtPainterCanvas.h"

namespace quil::ui {

class TQtBitmap;

class TQtCanvas : public TQtPainterCanvas {
public:
  explicit TQtCanvas(TQtBitmap& AOwner) : FOwner(AOwner) {}
  ~TQtCanvas() override;
  TQtCanvas(const TQtCanvas&) = delete;
  TQtCanvas& operator=(const TQtCanvas&) = delete;

  int Width() const override;
  int Height() const override;
  void EndScene() override { End(); }
  // Every family fontconfig offers, for every writing system, and the
  // families of the fonts loaded, each once by its own name.
  std::vector<std::string> FontFamilies() const override;
  // Ends the painting in progress, so the image's pixels can be read or
  // changed directly.
  void End();

protected:
  QPainter* DevicePainter() override;
  QPaintDevice* MetricsDevice() override;
  // A bitmap drawn onto itself draws a copy of what it held.
  QImage ImageOf(const TBitmap& Bitmap) override;

private:
  TQtBitmap& FOwner;
  std::unique_ptr<QPainter> FPainter;
};

class TQtBitmap : public TBitmap {
public:
  TQtBitmap(int AWidth, int AHeight);
  ~TQtBitmap() override;
  TQtBitmap(const TQtBitmap&) = delete;
  TQtBitmap& operator=(const TQtBitmap&) = delete;

  int Width() const override { return FImage.width(); }
  int Height() const override { return FImage.height(); }
  void SetSize(int AWidth, int AHeight) override;
  TCanvas& Canvas() override { return FCanvas; }
  std::vector<TAlphaColor> Pixels() const override;
  void SetPixels(int AWidth, int AHeight, const std::vector<TAlphaColor>& Pixels) override;
  void LoadFromBytes(const std::string& Bytes, std::string_view Source) override;
  std::string SaveToBytes(std::string_view Format) const override;
  void Rotate(float Angle) override;

  // The image with no painting in progress.
  const QImage& Image() const;
  // The image a painter draws on.
  QImage& Surface() { return FImage; }

private:
  void SetImage(QImage Image);
  QImage FImage;
  mutable TQtCanvas FCanvas{*this};
};

}  // namespace quil::ui
