// Drawing, printing, export and the preview's mouse over prepared pages.
//
// Printers draw on canvases of the whole sheet, counted from the paper's
// corner, while the print steps place a page by the unprintable margins,
// counted from the printable area's corner: both shifts cancel, and every
// page (or cell, or piece) is drawn from the paper's corner, where it lies
// on the paper.
#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "foundation/runtime/Clock.h"
#include "foundation/runtime/Exceptions.h"
#include "foundation/runtime/NumberText.h"
#include "foundation/runtime/Utf8.h"
#include "report/engine/core/FastCanvas.h"
#include "report/engine/core/PlatformUtils.h"
#include "report/engine/core/PrinterModel.h"
#include "report/engine/core/ReportResources.h"
#include "report/engine/core/ReportUtils.h"
#include "report/engine/core/StringResources.h"
#include "report/engine/model/Bands.h"
#include "report/engine/model/MemoView.h"
#include "report/engine/model/ReportPages.h"
#include "report/engine/run/PageLinks.h"
#include "report/engine/run/PagePrinting.h"
#include "report/engine/run/PreviewPages.h"

namespace quil {

namespace {

constexpr TqdzCursor crHandPoint = -21;
constexpr long double kUnitsPerMM = qdzUnitsPerMM;

TqdzReportPage* AsReportPage(TqdzComponent* Page) { return dynamic_cast<TqdzReportPage*>(Page); }

// A device coordinate as the canvas takes it: positions of a page read
// from a file may lie beyond any canvas, or be no number.
float Device(long double Value) {
  // The self-comparison is false just for a number that is none (NaN); it must be caught first,
  // because clamp would hand such a value on unchanged.
  if (!(Value == Value)) return 0;
  // Narrowing a value beyond float's range is undefined, so it is clamped first: 1e300 becomes the
  // largest float.
  return static_cast<float>(
      std::clamp<long double>(Value, -std::numeric_limits<float>::max(), std::numeric_limits<float>::max()));
}

// The page's left margin as drawn: the right one on odd pages when the
// margins are mirrored.
double DrawnLeftMargin(const TqdzReportPage& Page, int Index) {
  // Index counts from 0, so the swap falls on the second, fourth and so on page: with margins of
  // 20 left and 10 right, index 0 gives 20 and index 1 gives 10. Call it on a page whose margins
  // are as stored; while a TMirroredMargins holds the same page they are already exchanged, and
  // this would exchange them back.
  return Page.MirrorMargins() && Index % 2 == 1 ? Page.RightMargin() : Page.LeftMargin();
}

// Swaps a page's left and right margins for the time it is drawn.
class TMirroredMargins {
public:
  // FSwap is settled once, here, so the destructor undoes exactly what was done even if drawing
  // changes the page's MirrorMargins. The page must outlive this object, as it is held by
  // reference.
  TMirroredMargins(TqdzReportPage& Page, int Index) : FPage(Page), FSwap(Page.MirrorMargins() && Index % 2 == 1) {
    if (FSwap) Swap();
  }
  // Runs on exceptions too. The page usually stays in the cache, and margins left swapped would be
  // swapped the wrong way at its next drawing.
  ~TMirroredMargins() {
    if (FSwap) Swap();
  }
  // A copy would swap the margins once more in its own destructor.
  TMirroredMargins(const TMirroredMargins&) = delete;
  TMirroredMargins& operator=(const TMirroredMargins&) = delete;

private:
  void Swap() {
    const double left = FPage.LeftMargin();
    FPage.SetLeftMargin(FPage.RightMargin());
    FPage.SetRightMargin(left);
  }
  TqdzReportPage& FPage;
  bool FSwap;
};

// Whether a view's rectangle R (device pixels) is to be drawn in WorkArea:
// an empty area draws everything; else R clipped to the area must keep its
// corners, moved one pixel inward, inside the area.
bool InWorkArea(TRectF R, TRectF WorkArea) {
  // All four sides must be 0; an area that is empty at some other place does not mean "everything"
  // and is tested like any other.
  if (WorkArea.Left == 0 && WorkArea.Top == 0 && WorkArea.Right == 0 && WorkArea.Bottom == 0) return true;
  // With an area from 0 to 1 the inward corners of a covering view would land on 1 and 0, the
  // area's very edges. Widened to 2, they land on 1, in its middle.
  if (WorkArea.Right - WorkArea.Left == 1) WorkArea.Right += 1;
  if (WorkArea.Bottom - WorkArea.Top == 1) WorkArea.Bottom += 1;
  // A view with a negative width or height gives a rectangle whose corners are exchanged; the max
  // and min below need them in order.
  R = R.Normalized();
  const TRectF clipped{std::max(R.Left, WorkArea.Left), std::max(R.Top, WorkArea.Top),
                       std::min(R.Right, WorkArea.Right), std::min(R.Bottom, WorkArea.Bottom)};
  // A view that does not overlap the area clips to a rectangle whose sides are crossed or meet,
  // and is left out here.
  if (clipped.IsEmpty()) return false;
  for (const TPointF corner :
       {TPointF{clipped.Left + 1, clipped.Top + 1}, TPointF{clipped.Right - 1, clipped.Top + 1},
        TPointF{clipped.Left + 1, clipped.Bottom - 1}, TPointF{clipped.Right - 1, clipped.Bottom - 1}})
    if (!WorkArea.Contains(corner)) return false;
  return true;
}

// Body, then Finally whether Body raised or not. The events, filters and
// printers called in either may raise: when both do, Body's exception is
// the one that goes on.
template <class TBody, class TFinally>
void WithFinally(TBody&& Body, TFinally&& Finally) {
  // Finally runs exactly once on either path: in the handler when Body raised, or after the try
  // block when it did not. It stands outside the try block so that its own exception on the normal
  // path is not caught and Finally run a second time.
  try {
    Body();
  } catch (...) {
    try {
      Finally();
    } catch (...) {
    }
    // The inner handler has ended by now, so the bare throw raises Body's exception again with its
    // type kept, which the callers' catch clauses depend on.
    throw;
  }
  Finally();
}

// An export that Terminated stopped, caught by Export.
class EExportTerminated : public EAbort {};

}  // namespace

// --- Drawing -------------------------------------------------------------------

void TqdzPreviewPages::DrawPageInternal(int Index, TCanvas& Canvas, long double ScaleX, long double ScaleY,
                                        long double OffsetX, long double OffsetY, const TRectF& WorkArea) {
  // The store owns the page and may destroy it once it leaves the cache, so the pointer is good
  // for this drawing and must not be kept.
  TqdzReportPage* page = AsReportPage(GetPage(Index));
  if (!page) return;
  // Must stand before the page is drawn and before its margins are added to the offsets, and live
  // until the return, so that the page's own drawing and its views' positions use the same
  // margins.
  const TMirroredMargins mirrored(*page, Index);
  const bool printing = FPrinting;
  // Set for the page's own drawing alone and taken back at once, because the same page object may
  // later serve the preview. Each view gets the same treatment below.
  page->SetIsPrinting(printing);
  page->Draw(Canvas, ScaleX, ScaleY, OffsetX, OffsetY);
  page->SetIsPrinting(false);
  // From here the offsets point to the corner inside the margins, from which the views' positions
  // count. The page itself was drawn above with the offsets of the paper's corner.
  OffsetX += ScaleX * page->LeftMargin() * kUnitsPerMM;
  OffsetY += ScaleY * page->TopMargin() * kUnitsPerMM;
  // A copy: drawing may ask the page for its objects again.
  const std::vector<TqdzComponent*> objects = page->GetAllObjects();
  const int total = GetCount();
  for (TqdzComponent* c : objects) {
    TqdzView* view = dynamic_cast<TqdzView*>(c);
    // Views marked as not printable are skipped on a printer but still show in the preview and in
    // its bitmaps.
    if (!view || (printing && !view->Printable())) continue;
    view->SetIsPrinting(printing);
    view->SetFastCanvas(FFastCanvas);
    // These values must be set before Draw. They are given anew at every drawing, since a cached
    // page can be drawn again for another copy or scale, or after the number of pages has changed.
    if (auto* memo = dynamic_cast<TqdzCustomMemoView*>(view)) {
      memo->SetTotalPages(total);
      memo->SetCopyNo(FCopyNo);
      memo->SetPrintScale(static_cast<double>(FPrintScale));
    }
    // Both edges are computed from the absolute position instead of adding a scaled width to a
    // rounded left edge, so neighbours that share an edge get the same device value.
    const TRectF r{Device(OffsetX + view->AbsLeft() * ScaleX), Device(OffsetY + view->AbsTop() * ScaleY),
                   Device(OffsetX + (view->AbsLeft() + view->Width()) * ScaleX),
                   Device(OffsetY + (view->AbsTop() + view->Height()) * ScaleY)};
    // The view gets the unrounded offsets; the float rectangle serves the test alone.
    if (InWorkArea(r, WorkArea)) view->Draw(Canvas, ScaleX, ScaleY, OffsetX, OffsetY);
    view->SetIsPrinting(false);
    // The layer may not outlive the drawing.
    view->SetFastCanvas(nullptr);
  }
}

void TqdzPreviewPages::DrawPage(int Index, TCanvas& Canvas, long double ScaleX, long double ScaleY, long double OffsetX,
                                long double OffsetY, const TRectF& WorkArea) {
  // Starts from no text layer at each call, so that one left by an earlier drawing, whose preview
  // may be gone, is not used.
  FFastCanvas = nullptr;
  TqdzReport* report = Report();
  // The print layer exists while Print or Export runs. It is attached to this call's canvas each
  // time, as a printer may give another canvas for another sheet.
  if (report && FFastPrintCanvas) {
    FFastPrintCanvas->SetCanvas(&Canvas);
    FFastCanvas = FFastPrintCanvas.get();
  }
  // Printing, a running engine or a store without a report draws straight on the canvas. The
  // bitmap cache is neither read nor filled here: a printer's scale would empty it, and pages of a
  // running report can still change.
  if (FPrinting || (Engine() && Engine()->Running) || !report) {
    DrawPageInternal(Index, Canvas, ScaleX, ScaleY, OffsetX, OffsetY, WorkArea);
    return;
  }
  if (TqdzCustomPreview* preview = report->Preview())
    FFastCanvas = dynamic_cast<TqdzFastCanvasLayer*>(preview->GetCanvas());
  // The preview's text canvas stays attached to whatever its workspace last
  // painted on (or to nothing): the page's text goes where the page goes.
  const auto drawOn = [&](TCanvas& Target, long double X, long double Y, const TRectF& Area) {
    // The pointer is taken before drawing and the old canvas put back on the same layer, even if
    // FFastCanvas changes or the drawing raises. Otherwise the layer would stay attached to a
    // bitmap that can be dropped from the cache.
    TqdzFastCanvasLayer* layer = FFastCanvas;
    TCanvas* attached = layer ? layer->Canvas() : nullptr;
    if (layer) layer->SetCanvas(&Target);
    WithFinally([&] { DrawPageInternal(Index, Target, ScaleX, ScaleY, X, Y, Area); },
                [&] {
                  if (layer) layer->SetCanvas(attached);
                });
  };
  // The cached bitmaps are all of one zoom, and their entries hold just a page index. A new zoom
  // must therefore empty the cache before the search below, or a page would be shown at its old
  // size.
  if (ScaleX != FLastScale) {
    ClearPageBitmapCache();
    FLastScale = ScaleX;
  }
  TBitmap* bitmap = nullptr;
  const auto cached = std::find_if(FPageBitmapCache.begin(), FPageBitmapCache.end(),
                                   [&](const TqdzCachedBitmap& Entry) { return Entry.Index == Index; });
  if (cached != FPageBitmapCache.end()) {
    // The page found moves to the front and the former front takes its place; the others keep
    // their order. Trimming takes from the back, so the page just shown is not the next to go
    // while there are others.
    std::iter_swap(cached, FPageBitmapCache.begin());
    bitmap = FPageBitmapCache.front().Bitmap.get();
  } else if (const TqdzPreviewOptions& options = *report->PreviewOptions(); options.PagesInPictureCache != 0) {
    TqdzComponent* page = GetPage(Index);
    const long double width = page ? std::nearbyint(ScaleX * page->Width()) : 0;
    const long double height = page ? std::nearbyint(ScaleY * page->Height()) : 0;
    // A page that is missing, rounds to zero pixels or reaches the largest picture size gets no
    // bitmap and is drawn directly below. The limits themselves are excluded: with a limit of
    // 4000, a width of 3999 is kept and 4000 is not. Checking before the cast also keeps huge
    // sizes out of int.
    if (page && width > 0 && height > 0 && width < options.MaxPagePictureWidth &&
        height < options.MaxPagePictureHeight) {
      std::unique_ptr<TBitmap> drawn = NewBitmap(static_cast<int>(width), static_cast<int>(height));
      // Starts from opaque white, because a page may leave parts of itself unpainted.
      drawn->Clear(0xFFFFFFFF);
      drawn->Canvas().BeginScene();
      // The whole page is drawn, with an empty area and no offset, since the bitmap will serve
      // later calls with other offsets and work areas.
      drawOn(drawn->Canvas(), 0, 0, TRectF{});
      drawn->Canvas().EndScene();
      FPageBitmapCache.insert(FPageBitmapCache.begin(), TqdzCachedBitmap{Index, std::move(drawn)});
      // One insertion removes at most one entry. With PagesInCache at 2, the third page makes
      // three entries and the last is dropped. The first test keeps the new bitmap even when the
      // option is 0, as the pointer taken below needs it alive.
      if (FPageBitmapCache.size() > 1 && static_cast<int64_t>(FPageBitmapCache.size()) > options.PagesInCache)
        FPageBitmapCache.pop_back();
      bitmap = FPageBitmapCache.front().Bitmap.get();
    }
  }
  if (bitmap) {
    const auto w = static_cast<float>(bitmap->Width());
    const auto h = static_cast<float>(bitmap->Height());
    const float x = Device(OffsetX);
    const float y = Device(OffsetY);
    // Source and target have the same size, so the bitmap is copied without scaling; the zoom is
    // already in its pixels.
    Canvas.DrawBitmap(*bitmap, TRectF{0, 0, w, h}, TRectF{x, y, x + w, y + h}, 1, true);
  } else {
    drawOn(Canvas, OffsetX, OffsetY, WorkArea);
  }
}

void TqdzPreviewPages::SplitPage(double A, double B, double C, double D, int& X, int& Y, bool& NeedChangeOrientation) {
  const TqdzSheetCount count = qdzSplitPage(A, B, C, D);
  X = count.X;
  Y = count.Y;
  NeedChangeOrientation = count.NeedChangeOrientation;
}

// --- Printing ------------------------------------------------------------------

struct TqdzPreviewPages::TqdzPrintRun {
  TqdzCustomPrinter& Printer;
  TqdzPrintOptions& Options;
  TqdzDuplexMode DuplexMode = dmNone;
  // The printer's paper upright, and as it lies now (both millimetres).
  double UprightWidth = 0;
  // Upright sizes are read once in Print and stay fixed; SheetWidth and SheetHeight are read again
  // in PrintPage after each change of the sheet's settings. In the default mode the upright sizes
  // stay 0 and are not used.
  double UprightHeight = 0;
  double SheetWidth = 0;
  double SheetHeight = 0;
  int SheetPaper = 0;
  // Overlap setting for split pages, taken from the options in the modes that use a chosen sheet
  // and 0 in the default mode.
  double SplicingLine = 0;
  // The page being printed now.
  TqdzPrintJob Job;
  // What the previous page sent to the printer.
  int LastPaperSize = 0;
  // Whole millimetres, rounded: 215.9 is kept as 216. PrintPage rounds in the same way before
  // comparing, so tiny differences in paper size do not send the settings again.
  int LastPaperWidth = 0;
  int LastPaperHeight = 0;
  int LastBin = 0;
  TPrinterOrientation LastOrientation = poPortrait;
  int LastDuplexMode = 0;
  // True while the last page sent lies on the front of a two-sided sheet; PageSettings flips it
  // for each page.
  bool NeedFinishDuplex = false;
  // Set when the document begins, not when a page is complete. It tells whether there is a
  // document to end or abort and whether the Last values mean anything.
  bool PagePrinted = false;
  // The printer's document was already dropped, so nothing may end or abort it a second time.
  bool Aborted = false;

  TqdzPrintRun(TqdzCustomPrinter& APrinter, TqdzPrintOptions& AOptions) : Printer(APrinter), Options(AOptions) {}

  // The sheet's width and height for SetPrintParams when it lies so: a
  // custom paper is given as it lies.
  double LyingWidth(TPrinterOrientation Orientation) const {
    // For an upright sheet of 210 x 297, landscape gives a width of 297 and a height of 210.
    return Orientation == poLandscape ? UprightHeight : UprightWidth;
  }
  double LyingHeight(TPrinterOrientation Orientation) const {
    return Orientation == poLandscape ? UprightWidth : UprightHeight;
  }
  void Remember(int PaperSize, double PaperWidth, double PaperHeight, int Bin, TPrinterOrientation Orientation,
                int Duplex) {
    LastPaperSize = PaperSize;
    LastPaperWidth = static_cast<int>(std::nearbyint(PaperWidth));
    LastPaperHeight = static_cast<int>(std::nearbyint(PaperHeight));
    LastBin = Bin;
    LastOrientation = Orientation;
    LastDuplexMode = Duplex;
  }
  // The sheet's settings for a page, when they differ from the previous
  // page's (or nothing was printed yet).
  void SheetParams(TPrinterOrientation Orientation, int Bin, int Duplex) {
    // Works on the values Remember stored for the previous page, so each print step must call
    // Remember after its page. The paper is not compared, since all pages of a run in these modes
    // use SheetPaper.
    if (PagePrinted && Orientation == LastOrientation && Bin == LastBin && Duplex == LastDuplexMode) return;
    Printer.SetPrintParams(SheetPaper, LyingWidth(Orientation), LyingHeight(Orientation), Orientation, Bin, Duplex,
                           Job.Copies);
  }
  // The document, before its first page.
  void BeginDoc() {
    // Called before every page but begins the document once. The first sheet's settings must be
    // sent before it, as SheetParams and PrintPage do.
    if (PagePrinted) return;
    Printer.BeginDoc();
    PagePrinted = true;
  }
  // Terminated ends the run: the document is dropped.
  bool Cancelled(const TqdzReport& Report) {
    // Aborts the printer at once and marks the run, so that PrintDocument neither ends nor aborts
    // the document again.
    if (!Report.Terminated()) return false;
    Printer.Abort();
    Aborted = true;
    return true;
  }
  // Device pixels of a length in millimetres.
  long double PixelsX(double MM) const { return MM * Printer.DPI().X / 25.4L; }
  long double PixelsY(double MM) const { return MM * Printer.DPI().Y / 25.4L; }
};

bool TqdzPreviewPages::Print() {
  TqdzReport* report = Report();
  if (!report) return false;
  // What stops the print reaches the caller as the report's errors do: a
  // silent mode waits on no window.
  report->Errors().Clear();
  // Always answers false, so a caller can report and leave in one statement. After the options
  // have been changed, restoreOptions must come first.
  const auto refuse = [report](const std::string& Reason) {
    report->Errors().Add(Reason);
    report->ShowErrors();
    return false;
  };
  // Said rather than printed as a report: a run that failed left no page,
  // one that was stopped only part of them.
  if (const std::string refusal = OutputRefusal("print"); !refusal.empty()) return refuse(refusal);
  TqdzCustomPrinters& printers = qdzPrinters();
  // A printing system that failed (a print server that did not answer)
  // took its printers away, never those that do not depend on it (the PDF
  // printer): why is said with whatever follows.
  const std::string& failure = printers.Failure();
  const std::string because = failure.empty() ? std::string() : " (" + failure + ")";
  if (!printers.HasPhysicalPrinters()) return refuse(qdzResources().Get("clNoPrinters") + because);
  TqdzPrintOptions& options = *report->PrintOptions();
  // A printer the template names and the machine lacks is not silently
  // replaced by another: without the dialog to choose one, nothing prints.
  // "Default" (or no name) is whichever printer is current.
  const std::string& named = options.Printer;
  // The name is checked when no dialog will be shown; with a dialog the user can still choose a
  // printer that exists. Letter case does not matter in the comparison with the resource's text
  // for the default printer.
  if (!options.ShowDialog && !named.empty() && !AnsiSameText(named, qdzResources().Get("prDefault")) &&
      printers.IndexOf(named) < 0)
    return refuse(std::string(SPrinterNotValid) + ": \"" + named + "\"" + because);
  if (!failure.empty()) {
    // The printing goes on with the printers left; the caller hears why
    // the others are missing, the report's way, without being stopped.
    report->Errors().Add(failure);
    if (report->EngineOptions()->NewSilentMode() == simMessageBoxes)
      qdzHostServices().MessageBox(failure, TqdzMessageKind::Warning, {TqdzDialogButton::OK});
  }
  FPrintScale = 1;
  // The dialog and the print events work on the report's own options object. This copy brings the
  // template's values back afterwards, so one print does not change the next.
  TqdzPrintOptions saved;
  saved.Assign(&options);
  // The output file and duplex are copied by hand beside Assign, both here and in restoreOptions;
  // the two lists must stay in step.
  saved.PrnOutFileName = options.PrnOutFileName;
  saved.Duplex = options.Duplex;
  const auto restoreOptions = [&] {
    options.Assign(&saved);
    options.PrnOutFileName = saved.PrnOutFileName;
    options.Duplex = saved.Duplex;
  };
  report->SelectPrinter();
  if (options.ShowDialog) {
    int duplex = options.Duplex;
    if (!qdzHostServices().PrintDialog(*report, duplex)) {
      FCopyNo = 0;
      restoreOptions();
      return false;
    }
    // The dialog hands back a plain integer. A value outside the enumeration becomes dmNone, with
    // which PageSettings uses each page's own duplex setting.
    options.Duplex = duplex >= dmNone && duplex <= dmSimplex ? static_cast<TqdzDuplexMode>(duplex) : dmNone;
  }
  // Tested after the dialog, because the user may have changed the number of copies there.
  if (options.Copies > qdzMaxCopies) {
    // Refused whole: no page, no file.
    FCopyNo = 0;
    restoreOptions();
    return refuse("The report asks for " + std::to_string(options.Copies) + " copies, more than the limit of " +
                  std::to_string(qdzMaxCopies));
  }
  // Asked after SelectPrinter and the dialog, both of which may decide which printer is current.
  TqdzCustomPrinter* printer = printers.GetCurrentPrinter();
  if (!printer) {
    restoreOptions();
    return refuse(SPrinterNotValid);
  }
  const std::string savedFileName = printer->FileName();
  bool printed = false;
  try {
    // Whatever ends the run, the report hears of its end and gets its
    // options back, and the printer its own output file.
    WithFinally(
        [&] {
          if (!options.PrnOutFileName.empty()) printer->SetFileName(options.PrnOutFileName);
          TqdzPrintRun run(*printer, options);
          run.DuplexMode = options.Duplex;
          if (options.PrintMode != pmDefault) {
            // No sheet chosen: the printer's paper.
            run.SheetPaper = options.PrintOnSheet != 0 ? static_cast<int>(options.PrintOnSheet) : printer->Paper();
            const bool custom = run.SheetPaper == PaperCustom;
            printer->SetViewParams(run.SheetPaper, custom ? printer->PaperWidth() : 0,
                                   custom ? printer->PaperHeight() : 0, poPortrait);
            run.UprightWidth = run.SheetWidth = printer->PaperWidth();
            run.UprightHeight = run.SheetHeight = printer->PaperHeight();
            run.SplicingLine = options.SplicingLine;
          }
          if (report->OnPrintReport) report->OnPrintReport(report);
          report->DoNotifyEvent(report, report->OnReportPrint);
          // Must exist before PrintDocument, since DrawPage attaches it to each printer canvas.
          // Its presence also tells DrawPage to use it in place of the preview's layer.
          FFastPrintCanvas = TqdzFastCanvas::Create();
          // Raised inside the guarded part, so the after-print event and the restoring below still
          // run before the refusal is reported.
          if (!printer->Initialized()) throw EPrinterError(SPrinterNotValid);
          // Pages the preview has used are dropped, so that printing starts from pages rebuilt
          // from the document.
          ClearPageCache();
          PrintDocument(run);
          // Reached when PrintDocument returns normally. A selection without pages begins no
          // document and leaves this false, as does a cancelled run.
          printed = run.PagePrinted && !run.Aborted;
        },
        [&] {
          WithFinally(
              [&] {
                if (report->OnAfterPrintReport) report->OnAfterPrintReport(report);
              },
              [&] {
                // Stands in the inner Finally, so the state is put back even when the after-print
                // event raises.
                FCopyNo = 0;
                restoreOptions();
                FFastPrintCanvas.reset();
                FFastCanvas = nullptr;
                FPrinting = false;
                printer->SetFileName(savedFileName);
              });
        });
  } catch (const Exception& e) {
    // A printer that failed, a range of pages that is none, a page that
    // cannot be drawn: nothing more is printed, and the caller is told.
    return refuse(e.Message());
  }
  return printed;
}

void TqdzPreviewPages::PrintDocument(TqdzPrintRun& Run) {
  TqdzReport* report = Report();
  const TqdzPrintOptions& options = Run.Options;
  // Worked out before the progress starts: a range of pages that cannot be used raises here, with
  // no document begun and no progress to stop.
  const TqdzPageSelection selection(GetCount(), options.PageNumbers, options.PrintPages, options.Reverse);
  // Clears a stop left from an earlier run, which would otherwise cancel this one at its first
  // page.
  report->SetTerminated(false);
  report->InternalOnProgressStart(ptPrinting);
  WithFinally(
      [&] {
        const std::string& title = report->ReportOptions()->Name;
        Run.Printer.SetTitle(title.empty() ? report->FileName() : title);
        // DrawPage and DrawPageInternal read this flag to go past the preview's bitmaps and to
        // leave out views that do not print. It must be cleared on every way out, or the preview
        // would draw as a printer does.
        FPrinting = true;
        try {
          PrintPages(Run, selection.Indexes());
        } catch (...) {
          // Any failure, one raised by an event included, aborts a document that was begun and not
          // yet dropped. The exception then goes on to Print, which reports it.
          FPrinting = false;
          // The document begun is dropped.
          if (Run.PagePrinted && !Run.Aborted) Run.Printer.Abort();
          Run.Aborted = true;
          throw;
        }
        FPrinting = false;
        if (Run.PagePrinted && !Run.Aborted) Run.Printer.EndDoc();
      },
      [&] { report->InternalOnProgressStop(ptPrinting); });
}

void TqdzPreviewPages::PrintPages(TqdzPrintRun& Run, const std::vector<int>& Indexes) {
  TqdzReport* report = Report();
  const TqdzPrintOptions& options = Run.Options;
  if (options.PrintMode == pmJoin) {
    PrintJoined(Run, Indexes);
  } else {
    const TqdzPrintPasses passes = qdzPrintPasses(Indexes, options.Copies, options.Collate);
    for (int number = 0; number < passes.Count(); ++number) {
      bool go = true;
      const std::vector<TqdzPrintJob> pass = passes.Pass(number);
      for (const TqdzPrintJob& job : pass) {
        // JobPage, SheetParams and the print steps read the job from the run, so it must be set
        // before they are called.
        Run.Job = job;
        go = options.PrintMode == pmSplit ? PrintSplit(Run) : PrintPage(Run);
        if (!go) break;
      }
      // Leaves before the blank back page below, which must not be sent to a document already
      // aborted. A page that is missing does not stop the run: the steps return true for it and
      // the next job follows.
      if (!go || Run.Aborted) break;
      // A two-sided copy that ends on the front of a sheet leaves its back
      // blank: the next copy starts on a sheet of its own.
      if (Run.NeedFinishDuplex && Run.PagePrinted) {
        Run.Printer.BeginPage();
        Run.Printer.EndPage();
        Run.NeedFinishDuplex = false;
      }
      if (report->Terminated()) break;
    }
  }
}

void TqdzPreviewPages::PageSettings(TqdzPrintRun& Run, TqdzComponent* Page, int Index, int& Bin, int& Duplex) {
  TqdzReportPage* page = AsReportPage(Page);
  // The bin for the first page goes by the index in the store, not by the order of printing: with
  // pages 3 to 5 selected, each one takes BinOtherPages.
  Bin = !page ? PaperSourceAuto : Index == 0 ? page->Bin() : page->BinOtherPages();
  Duplex = Run.DuplexMode != dmNone ? Run.DuplexMode : (page ? page->Duplex() : dmNone);
  // A changed duplex mode starts a new sheet, so the count of sides restarts before the flip
  // below. Three two-sided pages give true, false, true, and the last true makes PrintPages add a
  // blank back.
  if (Duplex != Run.LastDuplexMode) Run.NeedFinishDuplex = false;
  if (Duplex == dmVertical || Duplex == dmHorizontal) Run.NeedFinishDuplex = !Run.NeedFinishDuplex;
}

// A null Page has two meanings that the caller tells apart by Run.Aborted: the run was stopped, or
// this page does not exist and is skipped.
struct TqdzPreviewPages::TqdzJobPage {
  TqdzReportPage* Page = nullptr;
  int Bin = 0;
  int Duplex = 0;
};

TqdzPreviewPages::TqdzJobPage TqdzPreviewPages::JobPage(TqdzPrintRun& Run) {
  TqdzJobPage job;
  TqdzReport* report = Report();
  if (Run.Cancelled(*report)) return job;
  FCopyNo = Run.Job.CopyNo;
  // FCopyNo is set first, so the handler and the drawing see the same copy number.
  if (report->OnPrintPage) report->OnPrintPage(GetPage(Run.Job.Index), FCopyNo);
  // Asked again: the event may have used the store.
  job.Page = AsReportPage(GetPage(Run.Job.Index));
  if (job.Page) PageSettings(Run, job.Page, Run.Job.Index, job.Bin, job.Duplex);
  return job;
}

bool TqdzPreviewPages::PrintPage(TqdzPrintRun& Run) {
  const auto [page, bin, duplex] = JobPage(Run);
  if (!page) return !Run.Aborted;
  TqdzReport* report = Report();
  TqdzCustomPrinter& printer = Run.Printer;
  const int index = Run.Job.Index;
  const TPrinterOrientation orientation = page->Orientation();
  if (Run.Options.PrintMode == pmDefault) {
    // Settings go to the printer when one of them differs from the previous page's, or for the
    // first page. LastPaperSize and the other Last values are meaningless until a page was
    // printed, so PagePrinted is tested first.
    if (!Run.PagePrinted || page->PaperSize() != Run.LastPaperSize ||
        std::nearbyint(page->PaperWidth()) != Run.LastPaperWidth ||
        std::nearbyint(page->PaperHeight()) != Run.LastPaperHeight || bin != Run.LastBin ||
        orientation != Run.LastOrientation || duplex != Run.LastDuplexMode)
      printer.SetPrintParams(page->PaperSize(), page->PaperWidth(), page->PaperHeight(), orientation, bin, duplex,
                             Run.Job.Copies);
  } else {
    Run.SheetParams(orientation, bin, duplex);
    // Read after SheetParams, which may have turned the paper; the zoom must use the sheet as it
    // lies for this page.
    Run.SheetWidth = printer.PaperWidth();
    Run.SheetHeight = printer.PaperHeight();
  }
  Run.BeginDoc();
  printer.BeginPage();
  long double zoomX = 1;
  long double zoomY = 1;
  if (Run.Options.PrintMode != pmDefault && page->PaperWidth() > 0 && page->PaperHeight() > 0) {
    // The page is stretched to fill the sheet, each direction by its own factor. A 210 x 297 page
    // on a 148 x 210 sheet gets about 0.705 across and 0.707 down, and FPrintScale takes the
    // smaller, 0.705.
    zoomX = Run.SheetWidth / page->PaperWidth();
    zoomY = Run.SheetHeight / page->PaperHeight();
    FPrintScale = std::min(zoomX, zoomY);
  }
  if (TCanvas* canvas = printer.Canvas())
    DrawPage(index, *canvas, printer.DPI().X / 96.0L * zoomX, printer.DPI().Y / 96.0L * zoomY, 0, 0, TRectF{});
  report->InternalOnProgress(ptPrinting, index + 1);
  printer.EndPage();
  // Must come before ClearPageCache, which destroys the page these values are read from. Nothing
  // may use the page after that.
  Run.Remember(page->PaperSize(), page->PaperWidth(), page->PaperHeight(), bin, orientation, duplex);
  ClearPageCache();
  return true;
}

bool TqdzPreviewPages::PrintSplit(TqdzPrintRun& Run) {
  const auto [page, bin, duplex] = JobPage(Run);
  if (!page) return !Run.Aborted;
  TqdzReport* report = Report();
  TqdzCustomPrinter& printer = Run.Printer;
  const int index = Run.Job.Index;
  const double pageWidth = page->PaperWidth();
  const double pageHeight = page->PaperHeight();
  // The choice is made against the upright sheet, so it does not depend on how the previous page
  // left the paper lying.
  const TPrinterOrientation orientation =
      qdzSplitPage(pageWidth, pageHeight, Run.UprightWidth, Run.UprightHeight).NeedChangeOrientation ? poLandscape
                                                                                                     : poPortrait;
  Run.SheetParams(orientation, bin, duplex);
  // Taken after SheetParams, since size and margins must be those of the sheet as turned for this
  // page.
  const TqdzSheet sheet{printer.PaperWidth(), printer.PaperHeight(), printer.LeftMargin(),
                        printer.TopMargin(),  printer.RightMargin(), printer.BottomMargin()};
  const TqdzSplitLayout layout = qdzSplitLayout(pageWidth, pageHeight, sheet, Run.SplicingLine);
  Run.BeginDoc();
  for (int row = 0; row < layout.Y; ++row)
    for (int column = 0; column < layout.X; ++column) {
      // Asked before every piece, so a large page can be stopped between its sheets. Returning
      // false ends all passes.
      if (Run.Cancelled(*report)) return false;
      printer.BeginPage();
      if (TCanvas* canvas = printer.Canvas()) {
        TCanvasSaveState* state = canvas->SaveState();
        // Each piece draws the whole page moved aside, so the clip keeps what belongs to other
        // pieces off this sheet. The saved state is restored and freed before the sheet ends.
        canvas->IntersectClipRect(
            TRectF{0, 0, static_cast<float>(Run.PixelsX(sheet.Width)), static_cast<float>(Run.PixelsY(sheet.Height))});
        // A piece is reached by moving the page left and up by whole steps. With a StepX of 190 mm
        // at 600 DPI, column 1 is drawn at 190 * 600 / 25.4, about 4488 pixels to the left.
        DrawPage(index, *canvas, printer.DPI().X / 96.0L, printer.DPI().Y / 96.0L, -Run.PixelsX(column * layout.StepX),
                 -Run.PixelsY(row * layout.StepY), TRectF{});
        canvas->RestoreState(state);
        canvas->FreeState(state);
      }
      printer.EndPage();
    }
  report->InternalOnProgress(ptPrinting, index + 1);
  Run.Remember(page->PaperSize(), pageWidth, pageHeight, bin, orientation, duplex);
  ClearPageCache();
  return true;
}

void TqdzPreviewPages::PrintJoined(TqdzPrintRun& Run, const std::vector<int>& Indexes) {
  TqdzReport* report = Report();
  TqdzCustomPrinter& printer = Run.Printer;
  const TqdzPrintOptions& options = Run.Options;
  if (Indexes.empty()) return;
  // The first selected page sets the cell size, bin, duplex and orientation for every sheet; later
  // pages are placed in cells of that size whatever their own.
  TqdzReportPage* first = AsReportPage(GetPage(Indexes.front()));
  if (!first) return;
  const double cellWidth = first->PaperWidth();
  const double cellHeight = first->PaperHeight();
  // The arguments are in the reverse order of PrintSplit's: the sheet is divided by the page, so
  // the result counts cells on a sheet and not sheets for a page.
  TqdzSheetCount count = qdzSplitPage(Run.UprightWidth, Run.UprightHeight, cellWidth, cellHeight);
  if (count.NeedChangeOrientation) std::swap(count.X, count.Y);
  const TPrinterOrientation orientation = count.NeedChangeOrientation ? poLandscape : poPortrait;
  int bin = 0;
  int duplex = 0;
  PageSettings(Run, first, Indexes.front(), bin, duplex);
  // The printer is asked for one copy because qdzJoinSheets already lays the copies out as cells
  // of their own; passing the number here as well would multiply them.
  printer.SetPrintParams(Run.SheetPaper, Run.LyingWidth(orientation), Run.LyingHeight(orientation), orientation, bin,
                         duplex, 1);
  Run.BeginDoc();
  const long double width = Run.PixelsX(cellWidth);
  const long double height = Run.PixelsY(cellHeight);
  // The product is formed in 64 bits and capped at 1 << 20 cells, so that tiny pages on a large
  // sheet cannot overflow the int.
  const TqdzJoinSheets sheets =
      qdzJoinSheets(Indexes, options.Copies, static_cast<int>(std::min<int64_t>(int64_t{count.X} * count.Y, 1 << 20)));
  for (int64_t number = 0; number < sheets.Count(); ++number) {
    const std::vector<TqdzPrintJob> sheet = sheets.Sheet(number);
    printer.BeginPage();
    for (size_t cell = 0; cell < sheet.size(); ++cell) {
      const TqdzPrintJob& job = sheet[cell];
      FCopyNo = job.CopyNo;
      // For the second and later copies the page is rebuilt, so that it is drawn with its new copy
      // number from a fresh state.
      if (job.CopyNo > 1) ClearPageCache();
      // Cells fill row by row: with two cells across, cell 3 lies in column 1 of row 1, which is
      // the second in the second row.
      const auto column = static_cast<long double>(cell % static_cast<size_t>(count.X));
      const auto row = static_cast<long double>(cell / static_cast<size_t>(count.X));
      if (TCanvas* canvas = printer.Canvas())
        DrawPage(job.Index, *canvas, printer.DPI().X / 96.0L, printer.DPI().Y / 96.0L, column * width, row * height,
                 TRectF{});
    }
    printer.EndPage();
    // Progress follows the last page on the sheet, counted from 1; the sheet must hold at least
    // one job.
    report->InternalOnProgress(ptPrinting, sheet.back().Index + 1);
    // The stop is looked for between sheets, so a sheet once begun is completed.
    if (Run.Cancelled(*report)) return;
    ClearPageCache();
  }
}

// --- Export --------------------------------------------------------------------

bool TqdzPreviewPages::Export(TComponent* AFilter) {
  FCopyNo = 0;
  auto* filter = dynamic_cast<TqdzCustomExportFilter*>(AFilter);
  TqdzReport* report = Report();
  if (!filter || !report) return false;
  if (const std::string refusal = OutputRefusal("export"); !refusal.empty()) {
    // Refused before the filter asks for a file or writes one.
    report->Errors().Clear();
    report->Errors().Add(refusal);
    report->ShowErrors();
    return false;
  }
  filter->CreationTime = Now();
  filter->Report = report;
  // A dialog result of 1 means go on; any other ends the export before the filter is started.
  if (filter->ShowDialog && filter->ShowModal() != 1) return false;
  // Replaces whatever range the filter carried. It must come before the selection is built below.
  if (filter->CurPage) filter->PageNumbers = report->Preview() ? IntToStr(CurPreviewPage) : std::string("1");
  bool result = true;
  report->SetTerminated(false);
  TqdzCustomPreview* preview = report->Preview();
  // A small bitmap whose canvas lends the text layer and AutoWidth memos something to work on; its
  // pixels are not used.
  std::unique_ptr<TBitmap> work = NewBitmap(1, 1);
  FFastPrintCanvas = TqdzFastCanvas::Create();
  // Progress shown, to be stopped however the export ends.
  bool progress = false;
  // Can be called on several paths without harm: the flag makes sure the progress is stopped once,
  // and not at all when it was never started.
  const auto stopProgress = [&] {
    if (progress) report->InternalOnProgressStop(ptExporting);
    progress = false;
  };
  try {
    // Built inside the try block, so a range that cannot be read is reported as an export error.
    const TqdzPageSelection selection(GetCount(), filter->PageNumbers);
    if (filter->OnBeginExport) filter->OnBeginExport(filter);
    // When Start answers false, neither the pages nor Finish follow, and the result stays true.
    if (filter->Start())
      WithFinally(
          [&] {
            if (preview) {
              preview->Lock();
              preview->Repaint();
            }
            progress = filter->ShowProgress;
            if (progress) report->InternalOnProgressStart(ptExporting);
            for (int i = 0; i < GetCount(); ++i)
              if (selection.Contains(i)) ExportPage(*filter, i, *work);
            stopProgress();
          },
          [&] {
            if (preview) preview->Unlock();
            filter->Finish();
          });
  } catch (const EExportTerminated&) {
    stopProgress();
  } catch (const Exception& e) {
    stopProgress();
    result = false;
    report->Errors().Add(e.Message());
    FFastPrintCanvas.reset();
    report->ShowErrors();
  }
  FFastPrintCanvas.reset();
  return result;
}

void TqdzPreviewPages::ExportPage(TqdzCustomExportFilter& Filter, int Index, TBitmap& Work) {
  if (Index >= GetCount()) return;
  TqdzReport* report = Report();
  TqdzReportPage* page = AsReportPage(GetPage(Index));
  if (!page) return;
  if (Filter.ShowProgress) report->InternalOnProgress(ptExporting, Index + 1);
  Filter.StartPage(page, Index);
  WithFinally(
      [&] {
        // Filters get objects placed from the paper's corner, so the page itself is moved by its
        // margins for the time of the export. The step at the end must undo this for a page that
        // stays cached, because DrawPageInternal and ObjectOver add the margins themselves.
        page->SetLeft(DrawnLeftMargin(*page, Index) * qdzUnitsPerMM);
        page->SetTop(page->TopMargin() * qdzUnitsPerMM);
        {
          // The page's colour, frame and back picture reach the filter as an ordinary picture
          // object ahead of all others, so that it lies beneath them. It lives for this block
          // alone: a filter must not keep its pointer.
          TqdzPictureView background;
          background.SetName("_pagebackground");
          background.SetColor(page->Color());
          background.SetFrame(page->Frame());
          background.SetPicture(page->BackPicture()->Picture());
          background.SetStretched(true);
          background.SetKeepAspectRatio(false);
          background.SetLeft(page->Left());
          background.SetTop(page->Top());
          background.SetWidth(page->Width() - (page->LeftMargin() + page->RightMargin()) * qdzUnitsPerMM);
          background.SetHeight(page->Height() - (page->TopMargin() + page->BottomMargin()) * qdzUnitsPerMM);
          ExportObject(Filter, &background, Work);
        }
        const int last = GetCount() - 1;
        // A copy: the filter may change the page's objects.
        const std::vector<TqdzComponent*> objects = page->Objects();
        for (TqdzComponent* c : objects) {
          // The header stays on the store's first page and the footer on its last, whichever pages
          // are selected. In a store of five pages with 2 to 4 exported, no page header or footer
          // appears at all. Their children are skipped with them.
          if (Filter.SuppressPageHeadersFooters &&
              ((dynamic_cast<TqdzPageHeader*>(c) && Index != 0) || (dynamic_cast<TqdzPageFooter*>(c) && Index != last)))
            continue;
          ExportObject(Filter, c, Work);
          const std::vector<TqdzComponent*> children = c->Objects();
          for (TqdzComponent* child : children) ExportObject(Filter, child, Work);
        }
      },
      [&] {
        // The filter finishes first, while the page still has its shifted position and is alive;
        // after that it is reset or destroyed.
        Filter.FinishPage(page, Index);
        if (report->Preview()) {
          page->SetLeft(0);
          page->SetTop(0);
        } else {
          ClearPageCache();
        }
      });
}

void TqdzPreviewPages::ExportObject(TqdzCustomExportFilter& Filter, TqdzComponent* Obj, TBitmap& Work) {
  // Lets through just objects that lie directly on a data band. The bands themselves and the page
  // background do not, so a data-only export leaves them out.
  if (Filter.DataOnly && !dynamic_cast<TqdzDataBand*>(Obj->Parent())) return;
  if (auto* memo = dynamic_cast<TqdzCustomMemoView*>(Obj)) {
    if (memo->Highlight()->Active()) memo->SetFont(memo->Highlight()->Font());
    // The totals and the copy number must be set before ExtractMacros, which works them into the
    // text. An export has no copies, so the number is always 1.
    memo->SetTotalPages(GetCount());
    memo->SetCopyNo(1);
    memo->ExtractMacros();
    // Drawn at scale 1 so that the memo settles its size before the filter reads it; the picture
    // is thrown away.
    if (memo->AutoWidth()) memo->Draw(Work.Canvas(), 1, 1, 0, 0);
  }
  auto* view = dynamic_cast<TqdzView*>(Obj);
  if (view) {
    FFastPrintCanvas->SetCanvas(&Work.Canvas());
    view->SetFastCanvas(FFastPrintCanvas.get());
  }
  WithFinally([&] { Filter.ExportObject(Obj); },
              [&] {
                // The layer dies at the end of Export while the page may stay in the cache, so the
                // view must not keep a pointer to it.
                if (view) view->SetFastCanvas(nullptr);
              });
  // Asked after each object, so a stop takes effect in the middle of a page. The exception runs
  // the finishing steps of ExportPage and Export on its way out.
  if (Report()->Terminated()) throw EExportTerminated();
}

// --- The mouse over a page -----------------------------------------------------

void TqdzPreviewPages::OpenLink(const std::string& URL) {
  TqdzReport* report = Report();
  TqdzCustomPreview* preview = report ? report->Preview() : nullptr;
  const TqdzLinkAction action = qdzLinkAction(URL);
  switch (action.Kind) {
    case TqdzLinkKind::Page:
      if (preview) preview->SetPageNo(action.Page);
      break;
    case TqdzLinkKind::Anchor:
      // The anchor's page is stored counting from 0 and the preview counts from 1: a stored 2 goes
      // to page 3. A value that is missing or unreadable counts as 0 and leads to the top of the
      // first page.
      if (TqdzXMLItem* anchor = FindAnchor(action.Target)) {
        if (preview)
          preview->SetPosition(StrToIntDef(anchor->Prop("page"), 0) + 1, StrToIntDef(anchor->Prop("top"), 0));
      } else if (report) {
        report->SetProgressMessage(qdzAnchorNotFound(action.Target));
      }
      break;
    case TqdzLinkKind::Open:
      if (!qdzHostServices().OpenLink(action.Target) && report)
        report->SetProgressMessage(qdzLinkNotOpened(action.Target));
      break;
    case TqdzLinkKind::Refused:
      if (report) report->SetProgressMessage(action.Status);
      break;
  }
}

void TqdzPreviewPages::ObjectOver(int Index, double X, double Y, TqdzMouseButton Button, TqdzShiftState Shift,
                                  double Scale, double OffsetX, double OffsetY, bool Click, TqdzCursor& Cursor,
                                  bool DBClick) {
  TqdzReport* report = Report();
  // While the engine runs the pages can still change, so the mouse has no effect on them.
  if (!report || Index < 0 || Index >= GetCount() || (Engine() && Engine()->Running)) return;
  TqdzReportPage* page = AsReportPage(GetPage(Index));
  if (!page) return;
  // The same shift by the drawn margins as in DrawPageInternal. It must stay in step with that
  // method, or the mouse would meet objects beside where they are seen.
  OffsetX += DrawnLeftMargin(*page, Index) * qdzUnitsPerMM * Scale;
  OffsetY += page->TopMargin() * qdzUnitsPerMM * Scale;
  // Both status texts are emptied at every move, so a link or hint does not remain after the mouse
  // has left its view.
  report->SetProgressMessage("", false);
  report->SetProgressMessage("", true);
  TqdzCustomPreview* preview = report->Preview();
  const bool reportHints = preview && preview->UseReportHints;
  const double offsetX = std::nearbyint(OffsetX);
  const double offsetY = std::nearbyint(OffsetY);
  const std::vector<TqdzComponent*> objects = page->GetAllObjects();
  TqdzGroupHeader* drill = nullptr;
  // Goes backwards because DrawPageInternal draws in list order: the object drawn last lies on top
  // and must be met first. The loop ends at the first view under the mouse.
  for (auto it = objects.rbegin(); it != objects.rend(); ++it) {
    TqdzComponent* c = *it;
    // Each edge is scaled and rounded by itself, so views that touch leave no gap between them: at
    // scale 1.5 an edge at 33 is 49.5 and becomes 50 for both.
    const TRectF r{Device(std::nearbyint(c->AbsLeft() * Scale) + offsetX),
                   Device(std::nearbyint(c->AbsTop() * Scale) + offsetY),
                   Device(std::nearbyint((c->AbsLeft() + c->Width()) * Scale) + offsetX),
                   Device(std::nearbyint((c->AbsTop() + c->Height()) * Scale) + offsetY)};
    const bool under = r.Contains(TPointF{Device(X), Device(Y)});
    if (auto* header = dynamic_cast<TqdzGroupHeader*>(c); header && under && header->DrillDown()) drill = header;
    auto* view = dynamic_cast<TqdzView*>(c);
    if (!view) continue;
    if (!under) {
      // HintIsActive is set when the hint was shown, so moving away hides it once and not at every
      // later move.
      if (view->HintIsActive()) {
        if (reportHints) preview->HideHint();
        view->SetHintIsActive(false);
      }
      continue;
    }
    // A view on a drill-down group header counts as the header itself, which makes the whole band
    // clickable, its texts included.
    if (auto* header = dynamic_cast<TqdzGroupHeader*>(view->Parent()); header && header->DrillDown()) drill = header;
    if (view->Cursor() != 0) Cursor = view->Cursor();
    if (!view->URL().empty()) {
      report->SetProgressMessage(view->URL(), false);
      // A cursor set for the view itself wins over the hand that marks a link.
      if (view->Cursor() == 0) Cursor = crHandPoint;
    }
    if (!view->Hint().empty() && view->ShowHint() && reportHints) {
      report->SetProgressMessage(GetLongHint(view->Hint()), true);
      preview->ShowHint(r, GetShortHint(view->Hint()));
      view->SetHintIsActive(true);
    }
    // A mere move ends here, and so does a click on a drill-down header: the group is toggled
    // after the loop, and the view's own click and link are passed over.
    if (!Click || drill) {
      if (report->OnMouseOverObject) report->OnMouseOverObject(view);
      break;
    }
    // The report's click comes before the link: moving the preview to
    // another page may rebuild pages, this one and its views with them.
    const std::string url = view->URL();
    bool modified = false;
    report->DoPreviewClick(view, Button, Shift, modified, DBClick);
    if (modified) {
      // The store keeps pages as XML, so a change made by the click handler is lost with the cache
      // unless it is written back here. It must come before the preview repaints.
      ModifyPage(Index, page);
      if (preview) {
        preview->ClearBackBuffer();
        preview->Repaint();
      }
    }
    if (!url.empty()) OpenLink(url);
    break;
  }
  if (drill) {
    Cursor = crHandPoint;
    if (Click && Button == mbLeft) {
      TStringList& state = report->DrillState();
      // The list holds the names of the toggled groups: a click removes a name that is in it and
      // adds one that is not, so two clicks restore the first state. The report is then refreshed
      // to show the change.
      if (const int at = state.IndexOf(drill->DrillName()); at >= 0)
        state.Delete(at);
      else
        state.Add(drill->DrillName());
      if (preview) preview->RefreshReport();
    }
  }
}

}  // namespace quil
