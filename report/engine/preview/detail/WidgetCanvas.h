#pragma once
// Private to the preview: the canvas over a painter a widget paints with,
// so that the widgets draw through the same canvas calls as the pages.
#include <QPainter>
#include <QWidget>

#include "platform/ui/QtPainterCanvas.h"

namespace quil::preview {

class TWidgetCanvas : public ui::TQtPainterCanvas {
public:
  TWidgetCanvas(QWidget& Widget, QPainter& Painter) : FWidget(Widget), FPainter(Painter) {}
  int Width() const override { return FWidget.width(); }
  int Height() const override { return FWidget.height(); }

protected:
  QPainter* DevicePainter() override { return &FPainter; }
  QPaintDevice* MetricsDevice() override { return &FWidget; }

private:
  QWidget& FWidget;
  QPainter& FPainter;
};

}  // namespace quil::preview
