#pragma once
// Private to the printing layer: a PDF document written page by page, each
// page with its own layout, through Qt's PDF writer, and the canvas its
// pages are drawn on. Every printer of this layer draws this way: the PDF
// printer keeps the document in its file, a CUPS printer sends it to its
// queue (or keeps it in the output file asked for).
#include <QIODevice>
#include <QImage>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <QPicture>
#include <memory>
#include <string>

#include "platform/canvas/Printers.h"
#include "platform/ui/QtPainterCanvas.h"

namespace quil::print {

// UTF-8 text as Qt holds it.
inline QString ToQ(std::string_view S) { return QString::fromUtf8(S.data(), static_cast<qsizetype>(S.size())); }

// The layout of a page of that setup: the paper of the table by its code
// (exactly Windows' size) or the custom size, turned for landscape, with
// the margins given.
QPageLayout PageLayoutOf(const TPrintPageSetup& Setup, const QMarginsF& Margins = {});
// The setup's paper as Qt names it.
QPageSize PageSizeOf(const TPrintPageSetup& Setup);
// Millimetres in pixels at a resolution.
QSize PixelsOf(const QSizeF& Millimetres, int Resolution);
// The measures of a layout at a resolution, as a printer reports them.
TPrintDeviceCaps CapsOf(const QPageLayout& Layout, int Resolution);

// Draws nowhere outside a page; measures text as the page does.
class TPageCanvas : public ui::TQtPainterCanvas {
public:
  explicit TPageCanvas(int Resolution);
  int Width() const override { return FSize.width(); }
  int Height() const override { return FSize.height(); }
  // The painter of the page being drawn and its size in pixels; none
  // between pages.
  void SetPage(QPainter* Painter, QSize Size);
  void SetSize(QSize Size) { FSize = Size; }

protected:
  QPainter* DevicePainter() override { return FPainter; }
  QPaintDevice* MetricsDevice() override { return &FMetrics; }
  bool KeepsShapedTexts() const override { return true; }

private:
  QPainter* FPainter = nullptr;
  QSize FSize;
  QImage FMetrics;
};

// A document on Out (open for writing, kept by the caller). A page drawn
// with more than one copy is recorded and played that many times, each on
// a sheet of its own. Raises EPrinterError when Qt cannot write a page;
// the document is then unusable and the caller drops it.
class TPdfPages {
public:
  TPdfPages(QIODevice& Out, const std::string& Title, int Resolution, TPageCanvas& Canvas);
  ~TPdfPages();
  TPdfPages(const TPdfPages&) = delete;
  TPdfPages& operator=(const TPdfPages&) = delete;

  void BeginPage(const QPageLayout& Layout, int Copies);
  void EndPage();
  bool InPage() const { return FInPage; }
  // Ends the last page and the document; false when nothing was drawn.
  bool Finish();

private:
  void NextSheet(const QPageLayout& Layout);
  QPdfWriter FWriter;
  QPainter FPainter;
  TPageCanvas& FCanvas;
  bool FStarted = false;
  bool FInPage = false;
  int FCopies = 1;
  QPageLayout FLayout;
  std::unique_ptr<QPicture> FRecording;
  std::unique_ptr<QPainter> FRecorder;
};

}  // namespace quil::print
