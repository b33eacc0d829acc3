// Prepared pages drawn, printed on a recording printer, exported through a
// recording filter, and the mouse over them: links, clicks and drill-down.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/canvas/RecordingCanvas.h"
#include "report/engine/core/PrinterModel.h"
#include "report/engine/model/Bands.h"
#include "report/engine/model/MemoView.h"
#include "report/engine/model/Report.h"
#include "report/engine/model/ReportPages.h"
#include "report/engine/run/PreviewPages.h"
#include "tests/common/RecordingHost.h"
#include "tests/report/engine/run/HandPages.h"
#include "tests/report/engine/run/StoreFixture.h"

namespace quil {
namespace {

using test::AddBand;
using test::AddMemo;
using test::MakePage;
using test::THandPages;

// The lines of text drawn on a canvas, in order, and where the first one
// with Text starts.
std::vector<std::string> Texts(const TRecordingCanvas& Canvas) {
  // Only "FillText" calls count, so a page that reaches the canvas as one bitmap yields an empty
  // list. The strings are copied, so the result stays valid after the canvas is cleared.
  std::vector<std::string> texts;
  for (const TRecordedCall& call : Canvas.Calls)
    if (call.Op == "FillText") texts.push_back(call.Text);
  return texts;
}

// The match is on the whole string, and null means the text was never drawn. The pointer leads
// into Calls, so it must be read before that vector is cleared or grows; tests that reuse a canvas
// look the call up again after each clear.
const TRecordedCall* TextCall(const std::vector<TRecordedCall>& Calls, const std::string& Text) {
  for (const TRecordedCall& call : Calls)
    if (call.Op == "FillText" && call.Text == Text) return &call;
  return nullptr;
}

// --- A recording printer -------------------------------------------------------

struct TPrintedPage {
  // A copy taken at EndPage, so it survives the recorder being cleared for the next page.
  std::vector<TRecordedCall> Calls;
  std::vector<std::string> Texts() const {
    std::vector<std::string> texts;
    for (const TRecordedCall& call : Calls)
      if (call.Op == "FillText") texts.push_back(call.Text);
    return texts;
  }
};

// The printer the tests print on: 96 dots per inch unless set otherwise,
// every standard paper (turned for landscape) or a custom one, and the
// unprintable margins set. Every call goes to Log; every page's drawing is
// kept.
class TRecordingPrinter : public TqdzCustomPrinter {
public:
  TRecordingPrinter() : TqdzCustomPrinter("Gravadora", "") {}

  // Dpi and Margin are read here once, so they must be set before the first Init; later changes
  // have no effect. With Valid false the printer stays uninitialised, however often this is
  // called.
  void Init() override {
    if (FInitialized || !Valid) return;
    FDPI = {Dpi, Dpi};
    FPaper = FDefPaper = 9;
    FPaperWidth = FDefPaperWidth = 210;
    FPaperHeight = FDefPaperHeight = 297;
    FLeftMargin = FTopMargin = FRightMargin = FBottomMargin = Margin;
    // FCanvas points at a member of this same object, so what the page code draws lands in
    // FRecorder.
    FCanvas = &FRecorder;
    FInitialized = true;
  }
  void Abort() override { Log.push_back("Abort"); }
  // The title and, in brackets, the output file name are logged as they stand when the document
  // begins. With neither set the entry reads "BeginDoc  []", with two spaces.
  void BeginDoc() override { Log.push_back("BeginDoc " + FTitle + " [" + FFileName + "]"); }
  void BeginPage() override {
    Log.push_back("BeginPage");
    // Without this clear, each printed page would also hold the calls of all the pages before it.
    FRecorder.Calls.clear();
  }
  void EndPage() override {
    Log.push_back("EndPage");
    // The page is stored before the callback and before the failure, so a page whose end fails
    // still counts: with FailAtPage 2 the tests see rows "1" and "2".
    Printed.push_back({FRecorder.Calls});
    if (OnEndPage) OnEndPage();
    // The count is the size of Printed, so a test that clears Printed also restarts the numbering
    // that FailAtPage is compared with.
    if (static_cast<int>(Printed.size()) == FailAtPage) throw EPrinterError("A impressora parou");
  }
  void EndDoc() override { Log.push_back("EndDoc"); }
  void BeginRAWDoc() override {}
  void EndRAWDoc() override {}
  void WriteRAWDoc(std::string_view) override {}
  void SetViewParams(int APaperSize, long double APaperWidth, long double APaperHeight,
                     TPrinterOrientation AOrientation) override {
    // Logged under its own name, so that Calls("SetPrintParams") does not pick it up.
    Log.push_back("SetViewParams " + std::to_string(APaperSize));
    Paper(APaperSize, APaperWidth, APaperHeight, AOrientation);
  }
  void SetPrintParams(int APaperSize, long double APaperWidth, long double APaperHeight,
                      TPrinterOrientation AOrientation, int ABin, int ADuplex, int ACopies) override {
    // The paper is set before the entry is built, because the entry shows the resulting size and
    // not the arguments: paper 11 in landscape is logged as 210x148.
    Paper(APaperSize, APaperWidth, APaperHeight, AOrientation);
    Log.push_back("SetPrintParams " + std::to_string(APaperSize) + " " + std::to_string(std::lround(FPaperWidth)) +
                  "x" + std::to_string(std::lround(FPaperHeight)) +
                  (AOrientation == poLandscape ? " landscape" : " portrait") + " bin " + std::to_string(ABin) +
                  " duplex " + std::to_string(ADuplex) + " copies " + std::to_string(ACopies));
  }
  void PropertiesDlg() override {}
  bool ShowPrintDialog() override { return false; }

  // What was set up before Init.
  int Dpi = 96;
  // In millimetres, and used for all four sides alike.
  double Margin = 0;
  bool Valid = true;
  std::vector<std::string> Log;
  std::vector<TPrintedPage> Printed;
  // Runs inside EndPage, after the page is stored; the tests use it to cancel a run between two
  // pages.
  std::function<void()> OnEndPage;
  // The page whose end the device fails (from 1); 0 for none.
  int FailAtPage = 0;

  // Only the calls of these kinds.
  std::vector<std::string> Calls(const std::string& Prefix) const {
    // The prefix is compared at the start of the entry only, and the order of Log is kept, so
    // index 0 is the first call of that kind.
    std::vector<std::string> calls;
    for (const std::string& entry : Log)
      if (entry.rfind(Prefix, 0) == 0) calls.push_back(entry);
    return calls;
  }

private:
  // The lookup replaces w and h for a standard paper, which is listed upright and therefore
  // swapped for landscape: paper 11 is 148x210, turned 210x148. For a custom paper the lookup
  // fails and the caller's size is taken as it is, with no swap, since it already describes the
  // sheet.
  void Paper(int APaperSize, long double APaperWidth, long double APaperHeight, TPrinterOrientation AOrientation) {
    double w = static_cast<double>(APaperWidth);
    double h = static_cast<double>(APaperHeight);
    if (qdzGetPaperDimensions(APaperSize, w, h) && AOrientation == poLandscape) std::swap(w, h);
    FPaper = APaperSize;
    FPaperWidth = w;
    FPaperHeight = h;
    FOrientation = AOrientation;
  }
  TRecordingCanvas FRecorder{0, 0};
};

// The printer the list makes, and what is set on it before it is
// initialised.
TRecordingPrinter*& NextPrinter() {
  // A pointer that owns nothing. The printer belongs to the list it was added to, so the pointer
  // has to be fetched again once a new list is made.
  static TRecordingPrinter* printer = nullptr;
  return printer;
}
// FillPrinters takes no arguments and the list is made by a factory, so the test's settings reach
// the printer through this static function.
std::function<void(TRecordingPrinter&)>& PrinterSetup() {
  static std::function<void(TRecordingPrinter&)> setup;
  return setup;
}

// A list of exactly one printer, which is therefore the one a run prints on.
class TRecordingPrinters : public TqdzCustomPrinters {
public:
  void FillPrinters() override {
    auto printer = std::make_unique<TRecordingPrinter>();
    // The setup runs before the printer joins the list, and so before anything can initialise it;
    // Dpi, Margin and Valid would come too late afterwards.
    if (PrinterSetup()) PrinterSetup()(*printer);
    // The address must be taken before the move on the next line, which leaves the local pointer
    // empty.
    NextPrinter() = printer.get();
    AddPrinter(std::move(printer));
  }
};

// --- The host: the print dialog, links and the preview window -----------------

class TLinkPreview : public TqdzCustomPreview {
public:
  TCanvas* GetCanvas() override { return nullptr; }
  void Init() override {}
  void ShowHint(const TRectF& R, const std::string& Text) override {
    // The position is rounded to whole pixels, to keep fractions out of the expected strings.
    Log.push_back("hint " + Text + " at " + std::to_string(std::lround(R.Left)) + "," +
                  std::to_string(std::lround(R.Top)));
  }
  void HideHint() override { Log.push_back("hide hint"); }
  void ClearBackBuffer() override { Log.push_back("clear back buffer"); }
  void Lock() override { Log.push_back("lock"); }
  void Unlock() override { Log.push_back("unlock"); }
  void RefreshReport() override { Log.push_back("refresh"); }
  // Progress calls are left out of Log, so that the tests can compare the whole log with the
  // navigation and repaint calls they expect.
  void InternalOnProgressStart(TqdzReport*, int, int) override {}
  void InternalOnProgress(TqdzReport*, int, int) override {}
  void InternalOnProgressStop(TqdzReport*, int, int) override {}
  void SetPageNo(int PageNo) override { Log.push_back("page " + std::to_string(PageNo)); }
  void SetPosition(int PageN, int Top) override {
    Log.push_back("position " + std::to_string(PageN) + " " + std::to_string(Top));
  }
  void Repaint() override { Log.push_back("repaint"); }
  std::vector<std::string> Log;
};

// The preview window's status line; a window shown modeless is kept by
// the host.
class TStatusWindow : public TqdzPreviewWindow {
public:
  // The window keeps references to the host's vectors, so the host has to outlive every window it
  // makes.
  TStatusWindow(std::vector<std::string>& AStatus, std::vector<std::unique_ptr<TqdzPreviewWindow>>& AKept)
      : FStatus(AStatus), FKept(AKept) {}
  TComponent* PreviewControl() override { return nullptr; }
  void SetDoubleBuffered(bool) override {}
  void Init() override {}
  void SetPosition(TqdzWindowPosition) override {}
  int ShowModal() override { return 1; }
  // The window hands itself to Kept, which deletes it later. The caller must have released its own
  // pointer by then, or the window would have two owners.
  void ShowModeless() override { FKept.emplace_back(this); }
  void Close() override {}
  void SetMessageText(const std::string& Value, bool IsHint) override {
    // An empty text only clears the line and is not recorded. The prefix tells hints from status
    // messages, since both arrive through this one method.
    if (!Value.empty()) FStatus.push_back((IsHint ? "hint: " : "status: ") + Value);
  }

private:
  std::vector<std::string>& FStatus;
  std::vector<std::unique_ptr<TqdzPreviewWindow>>& FKept;
};

class THost : public test::RecordingHost {
public:
  bool PrintDialog(TqdzReport& Report, int& DuplexMode) override {
    // Counted before the answer is looked at, so a cancelled dialog shows up in Dialogs as well.
    ++Dialogs;
    if (!Answer) return false;
    Answer(Report, DuplexMode);
    return true;
  }
  std::unique_ptr<TqdzPreviewWindow> CreatePreviewWindow() override {
    // Each window writes into the host's one Status list, so the tests read messages there without
    // holding on to the window.
    return std::make_unique<TStatusWindow>(Status, Kept);
  }
  // What the user does in the print dialog before OK; none cancels it.
  std::function<void(TqdzReport&, int&)> Answer;
  int Dialogs = 0;
  std::vector<std::string> Status;
  std::vector<std::unique_ptr<TqdzPreviewWindow>> Kept;
};

// --- Fixtures ------------------------------------------------------------------

class PreviewPagesOutput : public ::testing::Test {
protected:
  void SetUp() override {
    // In the silent mode messages end up in Report.Errors() and not in a box, which is where most
    // tests look for them. The dialog is turned off as well, because a host without an Answer
    // cancels it and Print would return false.
    Report.EngineOptions()->SetNewSilentMode(simSilent);
    Report.PrintOptions()->ShowDialog = false;
  }
  void TearDown() override {
    // The printer list and its class are global. Left in place, they would give the next test a
    // printer, and the test for no printer would fail.
    qdzResetPrinters();
    qdzRegisterPrintersClass(nullptr);
  }

  // Pages 1 to Count, A4.
  void MakePages(int Count) {
    // Page i carries the texts "Cabeçalho i", "Linha i" and "Rodapé i", so a text found in the
    // output tells which page it came from.
    for (int i = 1; i <= Count; ++i) Pages.Pages.push_back(MakePage(i));
  }
  TRecordingPrinter& Printer(std::function<void(TRecordingPrinter&)> Setup = nullptr) {
    // The order matters: the setup is stored first, the old list is dropped, the class is
    // registered, and only then does qdzPrinters() build the new list and run the setup. The setup
    // is cleared afterwards so that it cannot touch a later list, nor be called when the variables
    // it captured are gone.
    PrinterSetup() = std::move(Setup);
    qdzResetPrinters();
    qdzRegisterPrintersClass([] { return TqdzCustomPrinters::Create<TRecordingPrinters>(); });
    qdzPrinters();
    PrinterSetup() = nullptr;
    return *NextPrinter();
  }
  // The data rows printed, page by page.
  static std::vector<std::string> Rows(const TRecordingPrinter& P) {
    // One entry for each printed sheet, built from its "Linha n" texts with those six characters
    // cut off. Two pages joined on a sheet read "1+2", and a blank sheet gives an empty string and
    // not a missing entry.
    std::vector<std::string> rows;
    for (const TPrintedPage& page : P.Printed) {
      std::string row;
      for (const std::string& text : page.Texts())
        if (text.rfind("Linha ", 0) == 0) row += (row.empty() ? "" : "+") + text.substr(6);
      rows.push_back(row);
    }
    return rows;
  }

  // Members are destroyed in reverse order: Pages goes before the report it points to, and the
  // report before the host. Keep this order when adding members.
  THost Host;
  TqdzReport Report{nullptr};
  THandPages Pages{&Report};
};

// --- Drawing -------------------------------------------------------------------

TEST_F(PreviewPagesOutput, DrawsThePageAndItsViewsInsideTheWorkArea) {
  MakePages(2);
  TRecordingCanvas canvas(800, 1200);
  // The arguments after the canvas are the two scales, the two offsets and the work area. An empty
  // work area sets no limit, so all three texts are drawn.
  Pages.DrawPage(0, canvas, 1, 1, 0, 0, TRectF{});
  EXPECT_EQ(Texts(canvas), (std::vector<std::string>{"Cabeçalho 1", "Linha 1", "Rodapé 1"}));
  // Views start at the page's margins.
  const TRecordedCall* row = TextCall(canvas.Calls, "Linha 1");
  ASSERT_NE(row, nullptr);
  // Copied out of the call, since the recorded calls are cleared further down.
  const float left = row->Origin.X;
  // Views draw on whole device pixels, text 2 inside.
  EXPECT_EQ(left, std::lround(10 * qdzUnitsPerMM) + 2);

  // Only what lies inside the work area: the header and the row.
  canvas.Calls.clear();
  // The footer starts below 200 and is skipped as a whole.
  Pages.DrawPage(0, canvas, 1, 1, 0, 0, TRectF{0, 0, 800, 200});
  EXPECT_EQ(Texts(canvas), (std::vector<std::string>{"Cabeçalho 1", "Linha 1"}));
  // Scaled and moved.
  canvas.Calls.clear();
  Pages.DrawPage(1, canvas, 2, 2, 100, 0, TRectF{});
  row = TextCall(canvas.Calls, "Linha 2");
  ASSERT_NE(row, nullptr);
  // The offset is added before rounding and the text's inset grows with the scale: 100 + 75.6
  // gives 176, plus 2 times 2 makes 180.
  EXPECT_EQ(row->Origin.X, std::lround(100 + 20 * qdzUnitsPerMM) + 4);
  // No page: nothing.
  canvas.Calls.clear();
  Pages.DrawPage(7, canvas, 1, 1, 0, 0, TRectF{});
  EXPECT_TRUE(canvas.Calls.empty());
}

TEST_F(PreviewPagesOutput, MirroredMarginsSwapOnOddIndexes) {
  MakePages(2);
  for (auto& page : Pages.Pages) {
    // Margins this far apart make a missed swap plain: index 0 keeps 30 mm on the left, so its
    // text starts at 115, while index 1 takes the right margin's 5 mm and starts at 21.
    page->SetLeftMargin(30);
    page->SetRightMargin(5);
    page->SetMirrorMargins(true);
  }
  TRecordingCanvas canvas(800, 1200);
  Pages.DrawPage(0, canvas, 1, 1, 0, 0, TRectF{});
  Pages.DrawPage(1, canvas, 1, 1, 0, 0, TRectF{});
  EXPECT_EQ(TextCall(canvas.Calls, "Linha 1")->Origin.X, std::lround(30 * qdzUnitsPerMM) + 2);
  EXPECT_EQ(TextCall(canvas.Calls, "Linha 2")->Origin.X, std::lround(5 * qdzUnitsPerMM) + 2);
  // The page keeps its own margins.
  EXPECT_EQ(Pages.Pages[1]->LeftMargin(), 30);
}

TEST_F(PreviewPagesOutput, PreviewKeepsDrawnPagesAsBitmapsWhenAsked) {
  MakePages(3);
  Report.PreviewOptions()->PagesInPictureCache = 1;
  Report.PreviewOptions()->PagesInCache = 2;
  TRecordingCanvas canvas(800, 1200);
  // Counts on the canvas at the moment of the call, so the result goes back to 0 when the calls
  // are cleared.
  const auto bitmaps = [&] {
    int n = 0;
    for (const TRecordedCall& call : canvas.Calls) n += call.Op == "DrawBitmap";
    return n;
  };
  Pages.DrawPage(0, canvas, 0.5, 0.5, 10, 20, TRectF{});
  EXPECT_EQ(bitmaps(), 1);
  // The page's text was drawn on the bitmap's own canvas; this one receives the bitmap alone.
  EXPECT_TRUE(Texts(canvas).empty());
  // Reads counts how often the store was asked for a page. If it stands still over the next draw,
  // the page came from the cache.
  const int reads = Pages.Reads;
  // Drawn again from the bitmap, without the page.
  Pages.DrawPage(0, canvas, 0.5, 0.5, 10, 20, TRectF{});
  EXPECT_EQ(Pages.Reads, reads);
  // The bitmap has whole pixels, so the expected size is rounded the same way, and then placed at
  // the offset 10, 20.
  const auto w = static_cast<float>(std::nearbyint(0.5 * Pages.Pages[0]->Width()));
  const auto h = static_cast<float>(std::nearbyint(0.5 * Pages.Pages[0]->Height()));
  EXPECT_EQ(canvas.Calls.back().Rect, (TRectF{10, 20, 10 + w, 20 + h}));
  // Two pages at most: the third drops the oldest.
  Pages.DrawPage(1, canvas, 0.5, 0.5, 0, 0, TRectF{});
  Pages.DrawPage(2, canvas, 0.5, 0.5, 0, 0, TRectF{});
  Pages.DrawPage(0, canvas, 0.5, 0.5, 0, 0, TRectF{});
  // Pages 1 and 2 are new and page 0 was pushed out by them, so all three draws read a page. Had
  // page 0 still been kept, only two reads would have been added.
  EXPECT_GT(Pages.Reads, reads + 2);
  // Another zoom drops them all; pages too large are drawn directly.
  Report.PreviewOptions()->MaxPagePictureWidth = 100;
  canvas.Calls.clear();
  // At zoom 1 an A4 page is far wider than the limit of 100, so its three texts go straight to the
  // canvas.
  Pages.DrawPage(2, canvas, 1, 1, 0, 0, TRectF{});
  EXPECT_EQ(bitmaps(), 0);
  EXPECT_EQ(Texts(canvas).size(), 3u);
}

// --- Printing ------------------------------------------------------------------

TEST_F(PreviewPagesOutput, NoPrinterOrAnInvalidOne) {
  MakePages(1);
  // Told the report's way: its error summary in a box, or in the silent
  // mode nothing but the report's error lines.
  const std::vector<TqdzSilentMode> modes = {simMessageBoxes, simSilent};
  // No printer class is registered at this point, so the list stays empty.
  qdzResetPrinters();
  for (const TqdzSilentMode mode : modes) {
    SCOPED_TRACE(mode);
    Report.EngineOptions()->SetNewSilentMode(mode);
    // The host goes on collecting boxes, so they are dropped before each pass; otherwise the count
    // below would include earlier ones.
    Host.Boxes.clear();
    EXPECT_FALSE(Pages.Print());
    // The text is a single line in both passes, so each run has to start with an empty error list.
    EXPECT_EQ(Report.Errors().Text(), "No printers installed on your system\r\n");
    ASSERT_EQ(Host.Boxes.size(), mode == simSilent ? 0u : 1u);
    if (mode != simSilent) {
      EXPECT_EQ(Host.Boxes[0].Text, "The following error(s) have occured:\r\nNo printers installed on your system\r\n");
    }
  }

  // Valid is set before the list is complete, so Init returns early and the printer never becomes
  // initialised; Print must refuse it before the first page.
  TRecordingPrinter& printer = Printer([](TRecordingPrinter& P) { P.Valid = false; });
  for (const TqdzSilentMode mode : modes) {
    SCOPED_TRACE(mode);
    Report.EngineOptions()->SetNewSilentMode(mode);
    Host.Boxes.clear();
    EXPECT_FALSE(Pages.Print());
    EXPECT_EQ(Report.Errors().Text(), "Printer selected is not valid\r\n");
    EXPECT_TRUE(printer.Printed.empty());
    ASSERT_EQ(Host.Boxes.size(), mode == simSilent ? 0u : 1u);
    if (mode != simSilent) {
      EXPECT_EQ(Host.Boxes[0].Text, "The following error(s) have occured:\r\nPrinter selected is not valid\r\n");
    }
  }
}

TEST_F(PreviewPagesOutput, CopiesCollatedAndNot) {
  MakePages(2);
  TRecordingPrinter& printer = Printer();
  std::vector<std::string> events;
  // The page is recognised by its address, and the entry reads page/copy: "2/1" is the second page
  // in the first copy.
  Report.OnPrintPage = [&](TqdzComponent* Page, int CopyNo) {
    events.push_back(std::to_string(Page == Pages.Pages[0].get() ? 1 : 2) + "/" + std::to_string(CopyNo));
  };
  Report.PrintOptions()->Copies = 2;
  Report.ReportOptions()->Name = "Notas de março";
  ASSERT_TRUE(Pages.Print());
  EXPECT_EQ(Rows(printer), (std::vector<std::string>{"1", "2", "1", "2"}));
  EXPECT_EQ(events, (std::vector<std::string>{"1/1", "2/1", "1/2", "2/2"}));
  // Collated copies are made by running through the pages twice, so the device is told 1 copy. One
  // call is enough for four sheets, because nothing changes between them.
  EXPECT_EQ(printer.Calls("SetPrintParams"),
            (std::vector<std::string>{"SetPrintParams 256 210x297 portrait bin 7 duplex 0 copies 1"}));
  EXPECT_EQ(printer.Calls("BeginDoc"), (std::vector<std::string>{"BeginDoc Notas de março []"}));
  EXPECT_EQ(printer.Calls("EndDoc").size(), 1u);
  EXPECT_EQ(Pages.CopyNo(), 0);

  // The same printer serves both runs and keeps collecting, so its records are emptied in between.
  printer.Log.clear();
  printer.Printed.clear();
  events.clear();
  Report.PrintOptions()->Collate = false;
  ASSERT_TRUE(Pages.Print());
  EXPECT_EQ(Rows(printer), (std::vector<std::string>{"1", "2"}));
  // Uncollated, the device repeats each sheet itself. The pages go out once, the event sees copy 1
  // only, and the 2 appears in the print parameters.
  EXPECT_EQ(events, (std::vector<std::string>{"1/1", "2/1"}));
  EXPECT_EQ(printer.Calls("SetPrintParams"),
            (std::vector<std::string>{"SetPrintParams 256 210x297 portrait bin 7 duplex 0 copies 2"}));
}

TEST_F(PreviewPagesOutput, PrintParamsOnlyWhenTheyChange) {
  // Each page differs from the one before in just one respect: the bin, the paper, the
  // orientation, then the bin again. Five calls therefore show that any one of these is enough to
  // set the parameters anew.
  MakePages(5);
  Pages.Pages[2]->SetPaperSize(11);  // A5
  Pages.Pages[3]->SetPaperSize(11);
  Pages.Pages[3]->SetOrientation(poLandscape);
  Pages.Pages[4]->SetPaperSize(11);
  Pages.Pages[4]->SetOrientation(poLandscape);
  Pages.Pages[4]->SetBinOtherPages(4);
  // Bin applies to the first page and BinOtherPages to the later ones, which is why page 1 prints
  // from bin 2 and page 5 from bin 4.
  Pages.Pages[0]->SetBin(2);
  TRecordingPrinter& printer = Printer();
  ASSERT_TRUE(Pages.Print());
  EXPECT_EQ(printer.Calls("SetPrintParams"), (std::vector<std::string>{
                                                 "SetPrintParams 256 210x297 portrait bin 2 duplex 0 copies 1",
                                                 "SetPrintParams 256 210x297 portrait bin 7 duplex 0 copies 1",
                                                 "SetPrintParams 11 148x210 portrait bin 7 duplex 0 copies 1",
                                                 "SetPrintParams 11 210x148 landscape bin 7 duplex 0 copies 1",
                                                 "SetPrintParams 11 210x148 landscape bin 4 duplex 0 copies 1",
                                             }));
  EXPECT_EQ(printer.Calls("BeginPage").size(), 5u);
}

// One choice of pages and the rows it must print. Empty Numbers stand for all the pages; empty
// Rows mean that Print has to return false.
struct OutputSelectionCase {
  std::string Numbers;
  TqdzPrintPages Which;
  bool Reverse;
  std::vector<std::string> Rows;
};

TEST_F(PreviewPagesOutput, PageRangesOddEvenAndReverse) {
  MakePages(5);
  TRecordingPrinter& printer = Printer();
  // Odd and even go by the page's own number and not by its place in the selection: "1,3" with
  // ppOdd keeps both, though 3 comes second. "4-" runs to the last page, 5, while a backward range
  // and a page beyond the last select nothing.
  const std::vector<OutputSelectionCase> cases = {
      {"1,3", ppAll, false, {"1", "3"}}, {"1,3", ppOdd, false, {"1", "3"}},  {"1,3", ppEven, false, {}},
      {"", ppEven, false, {"2", "4"}},   {"", ppOdd, true, {"5", "3", "1"}}, {"2-4", ppAll, true, {"4", "3", "2"}},
      {"4-", ppAll, false, {"4", "5"}},  {"5-2", ppAll, false, {}},          {"9", ppAll, false, {}},
  };
  for (const OutputSelectionCase& c : cases) {
    printer.Log.clear();
    printer.Printed.clear();
    Report.PrintOptions()->PageNumbers = c.Numbers;
    Report.PrintOptions()->PrintPages = c.Which;
    Report.PrintOptions()->Reverse = c.Reverse;
    // Print reports success only if at least one page was selected.
    EXPECT_EQ(Pages.Print(), !c.Rows.empty()) << c.Numbers;
    EXPECT_EQ(Rows(printer), c.Rows) << c.Numbers << " " << c.Which << " " << c.Reverse;
    // Nothing printed: no document either.
    EXPECT_EQ(printer.Calls("BeginDoc").size(), c.Rows.empty() ? 0u : 1u) << c.Numbers;
  }
  // A range that is none: the message, nothing printed.
  printer.Log.clear();
  Report.PrintOptions()->PageNumbers = "1,x";
  EXPECT_FALSE(Pages.Print());
  EXPECT_TRUE(printer.Calls("BeginDoc").empty());
  // The report is silent: the message is its error line alone.
  EXPECT_TRUE(Host.Boxes.empty());
  EXPECT_NE(Report.Errors().Text().find("x"), std::string::npos) << Report.Errors().Text();
}

TEST_F(PreviewPagesOutput, FullPageCanvasShiftedByTheUnprintableMargins) {
  MakePages(2);
  for (auto& page : Pages.Pages) {
    page->SetLeftMargin(25);
    page->SetRightMargin(5);
    page->SetMirrorMargins(true);
  }
  // 192 dpi and 4 mm the printer cannot print: the page lies on the paper
  // as it is, at twice its pixels.
  TRecordingPrinter& printer = Printer([](TRecordingPrinter& P) {
    P.Dpi = 192;
    P.Margin = 4;
  });
  ASSERT_TRUE(Pages.Print());
  ASSERT_EQ(printer.Printed.size(), 2u);
  // At 192 dpi a unit is two dots: 25 mm gives 189 plus an inset of 4, so 193, and the mirrored
  // page's 5 mm gives 42. The 4 mm the printer cannot reach, some 30 dots, must not show in either
  // position.
  const TRecordedCall* first = TextCall(printer.Printed[0].Calls, "Linha 1");
  const TRecordedCall* second = TextCall(printer.Printed[1].Calls, "Linha 2");
  ASSERT_TRUE(first && second);
  EXPECT_EQ(first->Origin.X, std::lround(2 * 25 * qdzUnitsPerMM) + 4);
  EXPECT_EQ(second->Origin.X, std::lround(2 * 5 * qdzUnitsPerMM) + 4);
}

TEST_F(PreviewPagesOutput, DuplexCopiesEndOnASheetOfTheirOwn) {
  MakePages(3);
  TRecordingPrinter& printer = Printer();
  Report.PrintOptions()->Copies = 2;
  Report.PrintOptions()->Duplex = dmVertical;
  ASSERT_TRUE(Pages.Print());
  // Three pages a copy, then a blank one.
  EXPECT_EQ(Rows(printer), (std::vector<std::string>{"1", "2", "3", "", "1", "2", "3", ""}));
  // dmVertical reaches the device as duplex 1, and the two copies are still made by the run
  // itself, hence copies 1.
  EXPECT_EQ(printer.Calls("SetPrintParams")[0], "SetPrintParams 256 210x297 portrait bin 7 duplex 1 copies 1");
  // The options come back as they were.
  EXPECT_EQ(Report.PrintOptions()->Duplex, dmVertical);
  // Four pages fill their sheets.
  printer.Printed.clear();
  // With an even number of pages the second copy begins on a new sheet anyway, so no blank page
  // may be added.
  Pages.Pages.push_back(MakePage(4));
  ASSERT_TRUE(Pages.Print());
  EXPECT_EQ(Rows(printer), (std::vector<std::string>{"1", "2", "3", "4", "1", "2", "3", "4"}));
}

TEST_F(PreviewPagesOutput, CancelledRunAbortsWithoutEndingTheDocument) {
  MakePages(3);
  TRecordingPrinter& printer = Printer();
  int printed = 0;
  // The run is cancelled from within the end of page 2, so the check before page 3 has to notice
  // it. Page 2 itself is complete and stays among the printed ones.
  printer.OnEndPage = [&] {
    if (++printed == 2) Report.SetTerminated(true);
  };
  EXPECT_FALSE(Pages.Print());
  EXPECT_EQ(Rows(printer), (std::vector<std::string>{"1", "2"}));
  EXPECT_EQ(printer.Log.back(), "Abort");
  EXPECT_TRUE(printer.Calls("EndDoc").empty());
}

TEST_F(PreviewPagesOutput, APrinterThatFailsEndsTheRunWithItsMessage) {
  MakePages(3);
  TRecordingPrinter& printer = Printer();
  printer.FailAtPage = 2;
  // The printer's exception must not leave Print: it becomes an error line and the result false,
  // and the document is aborted, not ended.
  EXPECT_FALSE(Pages.Print());
  EXPECT_EQ(Rows(printer), (std::vector<std::string>{"1", "2"}));
  EXPECT_EQ(printer.Log.back(), "Abort");
  EXPECT_TRUE(printer.Calls("EndDoc").empty());
  EXPECT_TRUE(Host.Boxes.empty());
  EXPECT_EQ(Report.Errors().Text(), "A impressora parou\r\n");
  EXPECT_EQ(Pages.CopyNo(), 0);
  // The next run prints.
  printer.FailAtPage = 0;
  // The next run is judged by its own pages alone, so those of the failed one are removed first.
  printer.Printed.clear();
  EXPECT_TRUE(Pages.Print());
  EXPECT_EQ(Rows(printer), (std::vector<std::string>{"1", "2", "3"}));
}

TEST_F(PreviewPagesOutput, AnEventThatRaisesAfterPrintingLeavesTheOptionsAsTheyWere) {
  MakePages(1);
  TRecordingPrinter& printer = Printer();
  // This printer only logs the name, so no file is written.
  Report.PrintOptions()->PrnOutFileName = "/tmp/saida.pdf";
  Report.OnAfterPrintReport = [](TObject*) { throw EInvalidOperation("Evento falhou"); };
  // The document was already ended when the event raised, yet the result is false. The cleanup has
  // to run all the same: the option keeps its name, the printer loses the one it was lent, and
  // CopyNo is back at 0.
  EXPECT_FALSE(Pages.Print());
  EXPECT_EQ(printer.Calls("EndDoc").size(), 1u);
  EXPECT_TRUE(Host.Boxes.empty());
  EXPECT_EQ(Report.Errors().Text(), "Evento falhou\r\n");
  EXPECT_EQ(Report.PrintOptions()->PrnOutFileName, "/tmp/saida.pdf");
  EXPECT_EQ(printer.FileName(), "");
  EXPECT_EQ(Pages.CopyNo(), 0);
}

TEST_F(PreviewPagesOutput, PrintDialogThroughTheHost) {
  MakePages(3);
  TRecordingPrinter& printer = Printer();
  Report.PrintOptions()->ShowDialog = true;
  Report.PrintOptions()->PrnOutFileName = "/tmp/saida.pdf";
  int after = 0;
  Report.OnAfterPrintReport = [&](TObject*) { ++after; };
  // Cancelled: nothing at all.
  EXPECT_FALSE(Pages.Print());
  // No Answer is set yet, so the host's dialog counts as cancelled. The printer is not even asked
  // for parameters, and the event after printing stays silent.
  EXPECT_EQ(Host.Dialogs, 1);
  EXPECT_TRUE(printer.Log.empty());
  EXPECT_EQ(after, 0);
  // Confirmed: its choices for this run only.
  Host.Answer = [](TqdzReport& R, int& Duplex) {
    // Page numbers, copies and collation are written to the report's options, while duplex comes
    // back through the reference. All of them have to be undone after the run, as checked at the
    // end.
    R.PrintOptions()->PageNumbers = "2-3";
    R.PrintOptions()->Copies = 2;
    R.PrintOptions()->Collate = false;
    Duplex = dmHorizontal;
  };
  ASSERT_TRUE(Pages.Print());
  EXPECT_EQ(Rows(printer), (std::vector<std::string>{"2", "3"}));
  // Since collation is off, the two copies are left to the device, and pages 2 and 3 are each sent
  // once. dmHorizontal is duplex 2.
  EXPECT_EQ(printer.Calls("SetPrintParams")[0], "SetPrintParams 256 210x297 portrait bin 7 duplex 2 copies 2");
  EXPECT_EQ(printer.Calls("BeginDoc")[0], "BeginDoc  [/tmp/saida.pdf]");
  EXPECT_EQ(after, 1);
  EXPECT_EQ(Report.PrintOptions()->PageNumbers, "");
  EXPECT_EQ(Report.PrintOptions()->Copies, 1);
  EXPECT_EQ(Report.PrintOptions()->Duplex, dmNone);
  EXPECT_EQ(printer.FileName(), "");
}

TEST_F(PreviewPagesOutput, JoinModePutsTwoA5PagesOnATurnedA4Sheet) {
  // Two pages of 148 mm need 296 mm, which fits the 297 mm of a turned A4 sheet but not its
  // upright 210 mm. The third page stays alone on a second sheet.
  for (int i = 1; i <= 3; ++i) Pages.Pages.push_back(MakePage(i, 148, 210));
  TRecordingPrinter& printer = Printer();
  Report.PrintOptions()->PrintMode = pmJoin;
  Report.PrintOptions()->PrintOnSheet = 9;
  ASSERT_TRUE(Pages.Print());
  EXPECT_EQ(printer.Calls("SetPrintParams"),
            (std::vector<std::string>{"SetPrintParams 9 297x210 landscape bin 7 duplex 0 copies 1"}));
  EXPECT_EQ(Rows(printer), (std::vector<std::string>{"1+2", "3"}));
  // Side by side: the second cell starts 148 mm to the right.
  const float x1 = TextCall(printer.Printed[0].Calls, "Linha 1")->Origin.X;
  const float x2 = TextCall(printer.Printed[0].Calls, "Linha 2")->Origin.X;
  // 148 mm at 96 dots per inch is about 559.4 dots; the tolerance of 1 allows for rounding each
  // position.
  EXPECT_NEAR(x2 - x1, 148 * 96 / 25.4, 1);
  EXPECT_FLOAT_EQ(TextCall(printer.Printed[0].Calls, "Linha 1")->Origin.Y,
                  TextCall(printer.Printed[0].Calls, "Linha 2")->Origin.Y);

  // Two copies: each page fills two consecutive cells.
  printer.Printed.clear();
  std::vector<int> copies;
  Report.PrintOptions()->Copies = 2;
  ASSERT_TRUE(Pages.Print());
  EXPECT_EQ(Rows(printer), (std::vector<std::string>{"1+1", "2+2", "3+3"}));
}

TEST_F(PreviewPagesOutput, SplitModePrintsEachPieceOnItsSheet) {
  auto page = MakePage(1, 420, 297);
  // The memo goes into the row's band at 1400, beyond the first sheet's 793.7 dots, so it shows on
  // the second piece only. It has to be added before the page is moved into the store.
  AddMemo(page->Objects()[1], "Direita", 1400, 0);
  Pages.Pages.push_back(std::move(page));
  TRecordingPrinter& printer = Printer();
  Report.PrintOptions()->PrintMode = pmSplit;
  Report.PrintOptions()->PrintOnSheet = 9;
  Report.PrintOptions()->SplicingLine = 0;
  ASSERT_TRUE(Pages.Print());
  EXPECT_EQ(printer.Calls("SetPrintParams"),
            (std::vector<std::string>{"SetPrintParams 9 210x297 portrait bin 7 duplex 0 copies 1"}));
  ASSERT_EQ(printer.Printed.size(), 2u);
  // The second piece is the page moved left by one sheet, clipped to it.
  const float left = TextCall(printer.Printed[0].Calls, "Linha 1")->Origin.X;
  const TRecordedCall* right = TextCall(printer.Printed[1].Calls, "Direita");
  ASSERT_NE(right, nullptr);
  // Moved left by 793.7 dots, the memo lies about 606 to the right of where the row's text starts
  // on the first sheet.
  EXPECT_NEAR(right->Origin.X, left + 1400 - 210 * 96 / 25.4, 1);
  ASSERT_GE(right->Clips.size(), 1u);
  EXPECT_NEAR(right->Clips[0].Rect.Right, 210 * 96 / 25.4, 0.05);
}

TEST_F(PreviewPagesOutput, ScaleModeFitsThePageToTheSheet) {
  Pages.Pages.push_back(MakePage(1, 297, 420));
  TRecordingPrinter& printer = Printer();
  Report.PrintOptions()->PrintMode = pmScale;
  Report.PrintOptions()->PrintOnSheet = 9;
  ASSERT_TRUE(Pages.Print());
  const float x = TextCall(printer.Printed[0].Calls, "Linha 1")->Origin.X;
  // The factor is 210/297, about 0.707, and it applies to the text's inset too: 39.8 units become
  // about 28.1.
  EXPECT_NEAR(x, (10 * qdzUnitsPerMM + 2) * 210 / 297, 1);
}

// --- Export --------------------------------------------------------------------

class TRecordingFilter : public TqdzCustomExportFilter {
public:
  // The dialog is off unless a test asks for it, so Export goes straight to Start.
  TRecordingFilter() : TqdzCustomExportFilter(nullptr) { ShowDialog = false; }
  int ShowModal() override { return ModalAnswer; }
  bool Start() override {
    Log.push_back("start");
    return Starts;
  }
  void StartPage(TqdzComponent*, int Index) override { Log.push_back("page " + std::to_string(Index)); }
  void ExportObject(TqdzComponent* Obj) override {
    // Later rules replace earlier ones: a view without text is logged by its name, a memo by its
    // first line, and a band as "band" whatever it is called. Only the page background has its
    // position added.
    std::string entry = Obj->Name();
    if (const std::string* text = Obj->MemoText()) entry = text->substr(0, text->find('\r'));
    if (Obj->Name() == "_pagebackground")
      entry += " " + std::to_string(std::lround(Obj->Left())) + "," + std::to_string(std::lround(Obj->Top()));
    if (dynamic_cast<TqdzBand*>(Obj)) entry = "band";
    Log.push_back(entry);
    // Called after the entry is written, so an object whose callback raises or cancels is still in
    // the log.
    if (OnObject) OnObject(Obj);
  }
  void FinishPage(TqdzComponent*, int Index) override {
    // Logged before raising, which lets the tests see that the call was made even when it fails.
    Log.push_back("end " + std::to_string(Index));
    if (FailAtEnd) throw EInOutError("Arquivo fechado");
  }
  void Finish() override {
    Log.push_back("finish");
    if (FailAtEnd) throw EInOutError("Arquivo fechado de novo");
  }

  // 1 accepts the dialog; the tests cancel with 2.
  int ModalAnswer = 1;
  bool Starts = true;
  // The end of a page and of the export fail.
  bool FailAtEnd = false;
  std::vector<std::string> Log;
  std::function<void(TqdzComponent*)> OnObject;
};

TEST_F(PreviewPagesOutput, ExportPageByPage) {
  MakePages(3);
  TRecordingFilter filter;
  ASSERT_TRUE(Pages.Export(&filter));
  // The background starts at the page's margins, so both of its coordinates are the 10 mm margin,
  // 38 after rounding.
  const std::string back = "_pagebackground " + std::to_string(std::lround(10 * qdzUnitsPerMM));
  const std::vector<std::string> page0 = {"page 0", back + "," + std::to_string(std::lround(10 * qdzUnitsPerMM)),
                                          "band",   "Cabeçalho 1",
                                          "band",   "Linha 1",
                                          "band",   "Rodapé 1",
                                          "end 0"};
  ASSERT_GE(filter.Log.size(), 11u);
  // Entry 0 is "start"; the nine entries after it are the whole first page, each band followed by
  // its memo.
  EXPECT_EQ(std::vector<std::string>(filter.Log.begin() + 1, filter.Log.begin() + 10), page0);
  EXPECT_EQ(filter.Log.front(), "start");
  EXPECT_EQ(filter.Log.back(), "finish");
  EXPECT_EQ(filter.Report, &Report);
  EXPECT_GT(filter.CreationTime, 0);
}

TEST_F(PreviewPagesOutput, ExportWithoutRepeatedHeadersAndFootersOrOnlyData) {
  MakePages(3);
  TRecordingFilter filter;
  // The header remains on the first page only and the footer on the last only, while every row is
  // kept.
  filter.SuppressPageHeadersFooters = true;
  ASSERT_TRUE(Pages.Export(&filter));
  std::vector<std::string> texts;
  // Keeps the memo texts. "band", "start" and "finish" have no space, and the background, page and
  // end entries are dropped by their prefixes.
  for (const std::string& entry : filter.Log)
    if (entry.find(' ') != std::string::npos && entry.rfind("_page", 0) != 0 && entry.rfind("page ", 0) != 0 &&
        entry.rfind("end ", 0) != 0)
      texts.push_back(entry);
  EXPECT_EQ(texts, (std::vector<std::string>{"Cabeçalho 1", "Linha 1", "Linha 2", "Linha 3", "Rodapé 3"}));

  TRecordingFilter data;
  // Only the row's memo is passed on: no bands, no header or footer and no background. Page number
  // 2 arrives at the filter as index 1.
  data.DataOnly = true;
  data.PageNumbers = "2";
  ASSERT_TRUE(Pages.Export(&data));
  EXPECT_EQ(data.Log, (std::vector<std::string>{"start", "page 1", "Linha 2", "end 1", "finish"}));
}

TEST_F(PreviewPagesOutput, ExportDialogStartErrorsAndCancel) {
  MakePages(3);
  TRecordingFilter dialog;
  dialog.ShowDialog = true;
  dialog.ModalAnswer = 2;
  EXPECT_FALSE(Pages.Export(&dialog));
  EXPECT_TRUE(dialog.Log.empty());
  EXPECT_FALSE(Pages.Export(nullptr));

  TRecordingFilter refused;
  // A filter that does not start is no failure: Export returns true, but sends no pages and does
  // not call Finish.
  refused.Starts = false;
  EXPECT_TRUE(Pages.Export(&refused));
  EXPECT_EQ(refused.Log, std::vector<std::string>{"start"});

  // The current page alone, without a preview: the first.
  TRecordingFilter current;
  current.CurPage = true;
  current.DataOnly = true;
  ASSERT_TRUE(Pages.Export(&current));
  // Export writes the chosen page back into the filter's own PageNumbers.
  EXPECT_EQ(current.PageNumbers, "1");
  EXPECT_EQ(current.Log, (std::vector<std::string>{"start", "page 0", "Linha 1", "end 0", "finish"}));

  // Cancelled on the second page: quietly, the page and the run ended.
  TRecordingFilter cancelled;
  cancelled.DataOnly = true;
  cancelled.OnObject = [&](TqdzComponent* Obj) {
    // With DataOnly only memos arrive here, so MemoText() is not null.
    if (Obj->MemoText()->rfind("Linha 2", 0) == 0) Report.SetTerminated(true);
  };
  // Unlike Print, a cancelled export returns true. Page 3 is not started, but the second page and
  // the export are still closed, so the filter can finish its output.
  EXPECT_TRUE(Pages.Export(&cancelled));
  EXPECT_EQ(cancelled.Log,
            (std::vector<std::string>{"start", "page 0", "Linha 1", "end 0", "page 1", "Linha 2", "end 1", "finish"}));
  EXPECT_TRUE(Report.Errors().Count() == 0);

  // A failing filter: the error goes to the report.
  TRecordingFilter failing;
  failing.DataOnly = true;
  failing.OnObject = [](TqdzComponent*) { throw EInOutError("Disco cheio"); };
  // After an error the open page and the export are closed as well, and only then does Export
  // return false.
  EXPECT_FALSE(Pages.Export(&failing));
  EXPECT_EQ(failing.Log, (std::vector<std::string>{"start", "page 0", "Linha 1", "end 0", "finish"}));
  ASSERT_EQ(Report.Errors().Count(), 1);
  EXPECT_EQ(Report.Errors()[0], "Disco cheio");

  // Failing at the ends too: the first error is the one reported.
  failing.Log.clear();
  failing.FailAtEnd = true;
  EXPECT_FALSE(Pages.Export(&failing));
  EXPECT_EQ(failing.Log, (std::vector<std::string>{"start", "page 0", "Linha 1", "end 0", "finish"}));
  // The list is started anew for each run, and the errors raised while closing after "Disco cheio"
  // add no further lines.
  EXPECT_EQ(Report.Errors().Count(), 1);
  TRecordingFilter ends;
  ends.DataOnly = true;
  ends.FailAtEnd = true;
  EXPECT_FALSE(Pages.Export(&ends));
  EXPECT_EQ(ends.Log, (std::vector<std::string>{"start", "page 0", "Linha 1", "end 0", "finish"}));
  ASSERT_EQ(Report.Errors().Count(), 2);
  // Nothing fails before the page ends, so the error from FinishPage is raised first and takes
  // index 0.
  EXPECT_EQ(Report.Errors()[0], "Arquivo fechado");
}

// --- The mouse over a page -----------------------------------------------------

class PageMouse : public PreviewPagesOutput {
protected:
  void SetUp() override {
    PreviewPagesOutput::SetUp();
    MakePages(4);
    // Not modal, so the window is kept by the host and its status messages arrive in Host.Status.
    Report.PreviewOptions()->Modal = false;
    Report.ShowPreparedReport();
    Preview.UseReportHints = true;
    // Set after the window is shown, so that this preview is the one in place when the tests move
    // the mouse.
    Report.SetPreview(&Preview);
    // The second object of page 1 is the row's band, and its first object the memo with "Linha 1".
    Row = dynamic_cast<TqdzMemoView*>(Pages.Pages[0]->Objects()[1]->Objects()[0]);
  }
  void TearDown() override {
    // Preview belongs to this derived class and is destroyed before the base's report, which must
    // not be left pointing at it.
    Report.SetPreview(nullptr);
    PreviewPagesOutput::TearDown();
  }
  // A click, or a move, over the row memo of page 1 at zoom 1.
  TqdzCursor Over(bool Click, TqdzMouseButton Button = mbLeft) {
    // Starts at 0, so a result of 0 means that no view set a cursor.
    TqdzCursor cursor = 0;
    const double x = 10 * qdzUnitsPerMM + 50;
    // The point lies 50 to the right and 65 down from the corner of the margins, inside Row; the 5
    // keeps it clear of the memo's top edge.
    const double y = 10 * qdzUnitsPerMM + 60 + 5;
    Pages.ObjectOver(0, x, y, Button, 0, 1, 0, 0, Click, cursor);
    return cursor;
  }

  TLinkPreview Preview;
  TqdzMemoView* Row = nullptr;
};

// One link and what a click on it must cause: calls on the preview, addresses opened by the host,
// and a further status line, empty if none is expected.
struct ClickCase {
  std::string URL;
  std::vector<std::string> Preview;
  std::vector<std::string> Opened;
  std::string Status;
};

TEST_F(PageMouse, LinksFromAFileOfAnyOrigin) {
  const std::string refused = "status: Only web and mail addresses are opened: ";
  // "@" goes to a page by its number and "#" to an anchor by its name, both within the preview.
  // Web and mail addresses go to the host, and anything else is answered with the refusal and the
  // address.
  const std::vector<ClickCase> cases = {
      {"@3", {"page 3"}, {}, ""},
      {"#Totais", {}, {}, "status: No anchor is named Totais"},
      {"https://example.com/nfe", {}, {"https://example.com/nfe"}, ""},
      {"mailto:fiscal@example.com", {}, {"mailto:fiscal@example.com"}, ""},
      {"/etc/passwd", {}, {}, refused + "/etc/passwd"},
      {"file:///etc/passwd", {}, {}, refused + "file:///etc/passwd"},
      {"javascript:alert(1)", {}, {}, refused + "javascript:alert(1)"},
  };
  for (const ClickCase& c : cases) {
    Row->SetURL(c.URL);
    Preview.Log.clear();
    Host.Links.clear();
    Host.Status.clear();
    // -21 is the hand, and it shows for refused links as well: the kind of address is checked on
    // the click only.
    EXPECT_EQ(Over(false), -21) << c.URL;
    // Moving shows the target; nothing opens.
    EXPECT_EQ(Host.Status, std::vector<std::string>{"status: " + c.URL});
    EXPECT_TRUE(Host.Links.empty());
    // The move has already reported the target, and the click reports it again, so the list is
    // emptied to see the click's messages alone.
    Host.Status.clear();
    Over(true);
    EXPECT_EQ(Preview.Log, c.Preview) << c.URL;
    EXPECT_EQ(Host.Links, c.Opened) << c.URL;
    // The target comes first and the outcome second.
    std::vector<std::string> status = {"status: " + c.URL};
    if (!c.Status.empty()) status.push_back(c.Status);
    EXPECT_EQ(Host.Status, status) << c.URL;
  }
  // The desktop could not open it.
  Row->SetURL("https://example.com/nfe");
  Host.LinksOpen = false;
  Host.Status.clear();
  Over(true);
  // The last entry is checked, since the target itself was reported before it.
  EXPECT_EQ(Host.Status.back(), "status: The link could not be opened: https://example.com/nfe");
  // A view's own cursor wins over the hand.
  Row->SetCursor(-3);
  EXPECT_EQ(Over(false), -3);
}

TEST_F(PageMouse, AClickThatModifiesThePage) {
  int clicks = 0;
  Report.OnClickObject = [&](TqdzComponent* Sender, TqdzMouseButton, TqdzShiftState, bool& Modified) {
    ++clicks;
    EXPECT_EQ(Sender, Row);
    // Modified is the handler's answer. Once it is true, the page is handed back to the store
    // under its index, and the preview clears its buffer before it repaints; in the other order
    // the old picture would be shown.
    Modified = true;
  };
  Over(false);
  EXPECT_EQ(clicks, 0);
  EXPECT_TRUE(Pages.Modified.empty());
  Over(true);
  EXPECT_EQ(clicks, 1);
  ASSERT_EQ(Pages.Modified.size(), 1u);
  EXPECT_EQ(Pages.Modified[0].first, 0);
  EXPECT_EQ(Pages.Modified[0].second, Pages.Pages[0].get());
  EXPECT_EQ(Preview.Log, (std::vector<std::string>{"clear back buffer", "repaint"}));
  // Outside every view: nothing.
  TqdzCursor cursor = 0;
  // The point 1, 1 lies in the page's margin, which is about 38 wide, so there is no view under
  // it.
  Pages.ObjectOver(0, 1, 1, mbLeft, 0, 1, 0, 0, true, cursor);
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(cursor, 0);
}

TEST_F(PageMouse, HintsShowAndHide) {
  Row->SetHint("Linha|Valor da nota na linha");
  Row->SetShowHint(true);
  Over(false);
  EXPECT_TRUE(Row->HintIsActive());
  // The hint is split at the bar: the part before it appears beside the mouse in the preview, the
  // part after it in the status line.
  EXPECT_EQ(Host.Status, std::vector<std::string>{"hint: Valor da nota na linha"});
  ASSERT_EQ(Preview.Log.size(), 1u);
  EXPECT_EQ(Preview.Log[0].rfind("hint Linha at ", 0), 0u);
  TqdzCursor cursor = 0;
  // Moving off the view, with no click, is what ends the hint.
  Pages.ObjectOver(0, 1, 1, mbLeft, 0, 1, 0, 0, false, cursor);
  EXPECT_FALSE(Row->HintIsActive());
  EXPECT_EQ(Preview.Log.back(), "hide hint");
}

TEST_F(PageMouse, DrillDownToggles) {
  // The row's band sits inside a group header that drills down.
  auto* group = AddBand<TqdzGroupHeader>(Pages.Pages[0].get(), 50, 200);
  group->SetDrillDown(true);
  group->SetDrillName("Cliente1");
  TqdzComponent* band = Pages.Pages[0]->Objects()[1];
  Row->SetParent(group);
  // A view's position is relative to its parent, so the difference of the two tops keeps Row where
  // it was on the page.
  Row->SetBounds(0, band->Top() - group->Top(), 200, 20);
  // Row has no link here; the hand comes from the group around it.
  EXPECT_EQ(Over(false), -21);
  EXPECT_EQ(Report.DrillState().Count(), 0);
  // A click adds the group's drill name to the state and asks for a refresh, and a second one
  // takes it out again. The right button changes nothing.
  Over(true);
  ASSERT_EQ(Report.DrillState().Count(), 1);
  EXPECT_EQ(Report.DrillState()[0], "Cliente1");
  EXPECT_EQ(Preview.Log, std::vector<std::string>{"refresh"});
  Over(true, mbRight);
  EXPECT_EQ(Report.DrillState().Count(), 1);
  Over(true);
  EXPECT_EQ(Report.DrillState().Count(), 0);
  EXPECT_EQ(Preview.Log, (std::vector<std::string>{"refresh", "refresh"}));
}

TEST_F(PageMouse, NothingOutsideThePagesOrWhileTheEngineRuns) {
  TqdzCursor cursor = 5;
  // The four pages have the indexes 0 to 3, so these are the first ones outside on either side.
  // The cursor keeps the caller's 5 and is not reset to 0.
  Pages.ObjectOver(4, 0, 0, mbLeft, 0, 1, 0, 0, true, cursor);
  Pages.ObjectOver(-1, 0, 0, mbLeft, 0, 1, 0, 0, true, cursor);
  EXPECT_EQ(cursor, 5);
  EXPECT_TRUE(Host.Status.empty());
  // Positions of a hand-made file beyond any canvas, or no number.
  Row->SetURL("@2");
  for (const double at : {1e300, -1e300, std::nan("")}) {
    Row->SetBounds(at, at, at, 20);
    // Row has a link, so a hit would return -21; 0 shows that such a position is never under the
    // mouse.
    EXPECT_EQ(Over(true), 0) << at;
    TRecordingCanvas canvas(800, 1200);
    // Drawn both with a work area and without one, since the limit might otherwise hide a position
    // that cannot be turned into pixels.
    Pages.DrawPage(0, canvas, 1, 1, 0, 0, TRectF{0, 0, 800, 1200});
    Pages.DrawPage(0, canvas, 1, 1, 0, 0, TRectF{});
  }
}

// --- A store the engine's calls filled -----------------------------------------

class FilledStore : public test::StoreFixture {
protected:
  void TearDown() override {
    // The report lives in the base fixture and outlasts Preview, so it is detached here, before
    // the base's own TearDown.
    Report->SetPreview(nullptr);
    qdzResetPrinters();
    qdzRegisterPrintersClass(nullptr);
    test::StoreFixture::TearDown();
  }
  test::RecordingHost Host;
  TLinkPreview Preview;
};

TEST_F(FilledStore, RebuiltPagesDrawPrintAndLinkToAnchors) {
  // Set before the run, so that every prepared row carries the link.
  Cell->SetURL("#linha7");
  // Ten rows, four to a page, make three pages: 1 to 4, 5 to 8, and 9 and 10. Index 1 therefore
  // starts with row 5, and the last page printed holds row 9.
  Run(10, 4);
  ASSERT_EQ(Pages().GetCount(), 3);
  TRecordingCanvas canvas(800, 1200);
  Pages().DrawPage(1, canvas, 1, 1, 0, 0, TRectF{});
  const std::vector<std::string> texts = Texts(canvas);
  // The ampersand, the angle brackets and the accents have to come back from the store as plain
  // characters.
  EXPECT_NE(std::find(texts.begin(), texts.end(), "Linha 5 & <ação>"), texts.end());
  EXPECT_NE(std::find(texts.begin(), texts.end(), "Vendas do mês"), texts.end());

  // Printed: every page once, in order.
  PrinterSetup() = nullptr;
  qdzRegisterPrintersClass([] { return TqdzCustomPrinters::Create<TRecordingPrinters>(); });
  qdzResetPrinters();
  // Builds the list, and with it the printer that NextPrinter() returns; before this call the
  // pointer may still be that of an earlier test.
  qdzPrinters();
  TRecordingPrinter& printer = *NextPrinter();
  Report->PrintOptions()->ShowDialog = false;
  ASSERT_TRUE(Pages().Print());
  ASSERT_EQ(printer.Printed.size(), 3u);
  const std::vector<std::string> last = printer.Printed[2].Texts();
  EXPECT_NE(std::find(last.begin(), last.end(), "Linha 9 & <ação>"), last.end());

  // The first row's link goes to the seventh row: page 2, 70 down.
  Report->SetPreview(&Preview);
  TqdzCursor cursor = 0;
  Pages().ObjectOver(0, 10 * qdzUnitsPerMM + 50, 10 * qdzUnitsPerMM + 35, mbLeft, 0, 1, 0, 0, true, cursor);
  // Row 7 is the third row on the second page. The preview gets the page counted from 1, while
  // ObjectOver takes an index from 0.
  EXPECT_EQ(Preview.Log, std::vector<std::string>{"position 2 70"});
  EXPECT_EQ(cursor, -21);
}

}  // namespace
}  // namespace quil
