/*
 * Turns a page setup into a Qt page size and layout, measures that layout in device pixels, and
 * writes a PDF through one painter that stays active from the first sheet to the last. A
 * single-copy page is drawn straight onto the writer; a page with more copies is recorded once and
 * replayed on a sheet for each copy when it ends. The canvas is borrowed: it gets a painter while
 * a page is open and loses it when the page closes, keeping its size.
 */
#include "platform/print/detail/PdfPages.h"

#include <algorithm>

namespace quil::print {

namespace {

constexpr double MillimetresPerInch = 25.4;

}  // namespace

QPageSize PageSizeOf(const TPrintPageSetup& Setup) {
  // The table's sizes are tenths of a millimetre, so 2100 becomes 210 mm.
  if (const TStandardPaper* paper = FindStandardPaper(Setup.Paper))
    return QPageSize(QSizeF(paper->Width / 10.0, paper->Height / 10.0), QPageSize::Millimeter, ToQ(paper->Name),
                     QPageSize::ExactMatch);
  if (Setup.Paper != PaperCustom) {
    const QPageSize::PageSizeId id = QPageSize::id(Setup.Paper);
    // A paper Qt has no id for falls through to the setup's own measures.
    if (id != QPageSize::Custom) return QPageSize(id);
  }
  // A size of nothing is no paper: Qt refuses it, and so does a printer.
  const double width = std::max(Setup.PaperWidth, 1.0), height = std::max(Setup.PaperHeight, 1.0);
  // ExactMatch keeps Qt from swapping the size for a standard one close to it.
  return QPageSize(QSizeF(width, height), QPageSize::Millimeter, QString(), QPageSize::ExactMatch);
}

QPageLayout PageLayoutOf(const TPrintPageSetup& Setup, const QMarginsF& Margins) {
  return QPageLayout(PageSizeOf(Setup),
                     Setup.Orientation == poLandscape ? QPageLayout::Landscape : QPageLayout::Portrait, Margins,
                     QPageLayout::Millimeter);
}

// Rounds to the nearest pixel: 210 mm at 600 dpi is 4960.6, so 4961.
QSize PixelsOf(const QSizeF& Millimetres, int Resolution) {
  return QSize(qRound(Millimetres.width() * Resolution / MillimetresPerInch),
               qRound(Millimetres.height() * Resolution / MillimetresPerInch));
}

// From millimetres: Qt's own pixel rectangles go through whole points.
TPrintDeviceCaps CapsOf(const QPageLayout& Layout, int Resolution) {
  const QRectF full = Layout.fullRect(QPageLayout::Millimeter);
  const QRectF paint = Layout.paintRect(QPageLayout::Millimeter);
  const QSize fullSize = PixelsOf(full.size(), Resolution);
  const QSize offset = PixelsOf(QSizeF(paint.left() - full.left(), paint.top() - full.top()), Resolution);
  const QSize paintSize = PixelsOf(paint.size(), Resolution);
  TPrintDeviceCaps caps;
  caps.DpiX = caps.DpiY = Resolution;
  caps.PhysicalWidth = fullSize.width();
  caps.PhysicalHeight = fullSize.height();
  caps.PhysicalOffsetX = offset.width();
  caps.PhysicalOffsetY = offset.height();
  caps.PrintableWidth = paintSize.width();
  caps.PrintableHeight = paintSize.height();
  return caps;
}

// --- TPageCanvas ------------------------------------------------------------------

TPageCanvas::TPageCanvas(int Resolution) : FMetrics(1, 1, QImage::Format_ARGB32_Premultiplied) {
  // QImage takes its resolution in whole dots per metre: 600 dpi gives 23622.
  const int dotsPerMetre = static_cast<int>(Resolution * 1000 / MillimetresPerInch + 0.5);
  FMetrics.setDotsPerMeterX(dotsPerMetre);
  FMetrics.setDotsPerMeterY(dotsPerMetre);
}

void TPageCanvas::SetPage(QPainter* Painter, QSize Size) {
  FPainter = Painter;
  FSize = Size;
}

// --- TPdfPages --------------------------------------------------------------------

TPdfPages::TPdfPages(QIODevice& Out, const std::string& Title, int Resolution, TPageCanvas& Canvas)
    : FWriter(&Out), FCanvas(Canvas) {
  FWriter.setResolution(Resolution);
  FWriter.setTitle(ToQ(Title));
}

TPdfPages::~TPdfPages() {
  FCanvas.SetPage(nullptr, QSize(FCanvas.Width(), FCanvas.Height()));
  if (FRecorder && FRecorder->isActive()) FRecorder->end();
  if (FPainter.isActive()) FPainter.end();
}

void TPdfPages::NextSheet(const QPageLayout& Layout) {
  // A layout set before a new page (or before the first) is that page's.
  FWriter.setPageLayout(Layout);
  // Beginning the painter opens the first page itself; newPage here would leave a blank sheet
  // before it.
  if (!FStarted) {
    if (!FPainter.begin(&FWriter)) throw EPrinterError("Não foi possível começar o documento PDF");
    FStarted = true;
  } else if (!FWriter.newPage()) {
    throw EPrinterError("Não foi possível começar uma nova página do documento PDF");
  }
}

void TPdfPages::BeginPage(const QPageLayout& Layout, int Copies) {
  // Must come before FLayout and FCopies change, since the open page's copies are replayed with
  // its own values.
  if (FInPage) EndPage();
  FLayout = Layout;
  FCopies = std::max(Copies, 1);
  NextSheet(Layout);
  const QSize size = PixelsOf(Layout.fullRect(QPageLayout::Millimeter).size(), FWriter.resolution());
  if (FCopies > 1) {
    FRecording = std::make_unique<QPicture>();
    FRecorder = std::make_unique<QPainter>(FRecording.get());
    FCanvas.SetPage(FRecorder.get(), size);
  } else {
    FCanvas.SetPage(&FPainter, size);
  }
  FInPage = true;
}

void TPdfPages::EndPage() {
  if (!FInPage) return;
  FInPage = false;
  FCanvas.SetPage(nullptr, QSize(FCanvas.Width(), FCanvas.Height()));
  if (!FRecorder) return;
  FRecorder->end();
  FRecorder.reset();
  const std::unique_ptr<QPicture> recording = std::move(FRecording);
  for (int copy = 0; copy < FCopies; ++copy) {
    // BeginPage already opened the sheet for copy 0, so three copies open two more here.
    if (copy > 0) NextSheet(FLayout);
    // Painter state outlives a sheet: a transform, clip or opacity left by an earlier page would
    // distort the copies.
    FPainter.resetTransform();
    FPainter.setClipping(false);
    FPainter.setOpacity(1);
    FPainter.drawPicture(0, 0, *recording);
  }
}

bool TPdfPages::Finish() {
  // Closes a page still open, so its recorded copies are written before the painter ends.
  EndPage();
  if (!FStarted) return false;
  return FPainter.end();
}

}  // namespace quil::print
