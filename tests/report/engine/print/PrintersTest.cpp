// The report engine's printers: the settings record's arithmetic and the
// measures in millimetres over a stand-in printer list, failures that end a
// document, the properties dialog through the host services, the machine
// without printers, the PDF printer read back by poppler, and a private
// CUPS queue that a child run of this program prints on.
#include <gtest/gtest.h>

#include <cstdlib>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/canvas/RecordingCanvas.h"
#include "platform/print/QtPrinters.h"
#include "report/engine/model/Report.h"
#include "report/engine/model/ReportPages.h"
#include "report/engine/print/Printers.h"
#include "report/engine/run/Engine.h"
#include "report/engine/run/PreviewPages.h"
#include "tests/common/Errors.h"
#include "tests/common/PdfOracle.h"
#include "tests/common/PrivateCups.h"
#include "tests/common/RecordingHost.h"
#include "tests/common/TempDir.h"
#include "tests/report/engine/model/ReportDoubles.h"

namespace quil {
namespace {

const std::string kText = "MARÇO/2021 Ação Ltda";

// Looks at whether the variable exists, not at its value. It splits the program in two: where it
// is set the fixture ReportPrinters skips its tests, and where it is not ReportPrintersChild skips
// its own.
bool IsChild() { return std::getenv(test::PrintChildVariable) != nullptr; }

// --- A stand-in printer list ------------------------------------------------------

struct StandIn {
  TPrintPageSetup Defaults;
  std::vector<TPrintChoice> Papers = {{9, "A4"}, {256, "Custom"}, {1, "Letter"}};
  std::vector<TPrintChoice> Sources = {{7, "Auto"}, {1, "Tray 1"}, {4, "Manual"}};
  // Has to be set before a printer is opened and measured: calling an empty std::function throws
  // std::bad_function_call. SetUp gives Laser and Fiscal theirs, and the test of unusable printers
  // gives Blind its own.
  std::function<TPrintDeviceCaps(const TPrintPageSetup&)> Caps;
  bool NeedsFile = false;
  // The call (by its name and count) that fails, with the device's text.
  std::string FailAt;
  // Counts the matching calls down and fails the one that reaches 0: with 2, the first BeginPage
  // passes and the second throws. Later calls go below 0 and pass.
  int FailCount = 1;
};

// Records every call with the setup it came with.
class StandInDevice : public TPrintDevice {
public:
  // Keeps references to the settings and the log, both of which belong to StandInSystem, so the
  // system must outlive the device. A test can therefore change FailAt on an open device, and read
  // the log after the device is gone.
  StandInDevice(std::string AName, StandIn& AConfig, std::vector<std::string>& ALog)
      : FName(std::move(AName)), FConfig(AConfig), FLog(ALog) {}

  const std::string& Name() const override { return FName; }
  std::vector<TPrintChoice> Papers() override { return FConfig.Papers; }
  std::vector<TPrintChoice> Sources() override { return FConfig.Sources; }
  TPrintPageSetup Defaults() override { return FConfig.Defaults; }
  TPrintDeviceCaps Caps(const TPrintPageSetup& Setup) override { return FConfig.Caps(Setup); }
  bool NeedsOutputFile() const override { return FConfig.NeedsFile; }

  // The flag is raised after Call, so a BeginDoc that fails leaves the device not printing.
  void BeginDoc(const std::string& Title, const std::string& OutputFile, const TPrintPageSetup& First) override {
    Call("BeginDoc " + Title + " [" + OutputFile + "] " + Describe(First));
    FPrinting = true;
  }
  void BeginPage(const TPrintPageSetup& Setup) override { Call("BeginPage " + Describe(Setup)); }
  void EndPage() override { Call("EndPage"); }
  // Clears the flag before Call, which may throw: a document whose end fails is over for the
  // device all the same.
  void EndDoc() override {
    FPrinting = false;
    Call("EndDoc");
  }
  // Writes to the log directly and not through Call, so FailAt has no effect on an abort.
  void Abort() override {
    FLog.push_back("Abort");
    FPrinting = false;
  }
  bool Printing() const override { return FPrinting; }
  TCanvas& Canvas() override { return FCanvas; }
  void BeginRawDoc(const std::string& Title, const std::string& OutputFile) override {
    Call("BeginRawDoc " + Title + " [" + OutputFile + "]");
  }
  void WriteRawDoc(std::string_view Bytes) override { Call("WriteRawDoc " + std::string(Bytes)); }
  void EndRawDoc() override { Call("EndRawDoc"); }

  // The size is written for paper 256 alone, since the other papers are known by their number.
  // std::to_string gives a double six decimals, hence 100.000000x150.000000 in the expected log.
  static std::string Describe(const TPrintPageSetup& S) {
    std::string d = "paper " + std::to_string(S.Paper);
    if (S.Paper == 256) d += " " + std::to_string(S.PaperWidth) + "x" + std::to_string(S.PaperHeight);
    return d + (S.Orientation == poLandscape ? " landscape" : " portrait") + " source " + std::to_string(S.Source) +
           " duplex " + std::to_string(S.Duplex) + " copies " + std::to_string(S.Copies);
  }

private:
  // Takes the call's name from the entry up to its first space; an entry without one, such as
  // EndPage, is the whole name, because substr accepts npos as a length. The entry is logged
  // before the throw, so a call that fails is in the log too.
  void Call(const std::string& Entry) {
    const std::string name = Entry.substr(0, Entry.find(' '));
    FLog.push_back(Entry);
    if (name == FConfig.FailAt && --FConfig.FailCount == 0) throw EPrinterError("the device went away");
  }

  std::string FName;
  StandIn& FConfig;
  std::vector<std::string>& FLog;
  bool FPrinting = false;
  TRecordingCanvas FCanvas{0, 0};
};

class StandInSystem : public TPrintSystem {
public:
  std::vector<std::string> Names = {"Laser", "Fiscal"};
  std::string Default = "Fiscal";
  std::map<std::string, StandIn> Printers;
  std::vector<std::string> Log;

  std::vector<std::string> PrinterNames() override { return Names; }
  std::string DefaultPrinter() override { return Default; }
  std::unique_ptr<TPrintDevice> Open(const std::string& Name) override {
    // Checked before the subscript below, which would otherwise add an empty entry for an unknown
    // name and open it. The device keeps a reference to the entry; std::map leaves it valid when
    // others are added.
    if (!Printers.count(Name)) throw EPrinterError("no such printer");
    return std::make_unique<StandInDevice>(Name, Printers[Name], Log);
  }
};

// 300 dpi, the paper as it lies, 4 mm unprintable on the left and top and
// 6 mm on the right and bottom.
TPrintDeviceCaps Measures(const TPrintPageSetup& S) {
  // A4, kept when the paper is neither 256 nor a number in the standard table.
  double w = 210, h = 297;
  if (S.Paper == 256) {
    w = S.PaperWidth;
    h = S.PaperHeight;
  } else if (const TStandardPaper* p = FindStandardPaper(S.Paper)) {
    // The table is in tenths of a millimetre; dividing by 10.0 and not 10 keeps Letter's 215.9
    // from becoming 215.
    w = p->Width / 10.0;
    h = p->Height / 10.0;
  }
  // The sizes found above are those of the sheet as it is fed, so landscape turns them here: a
  // custom 100 x 150 is measured as 150 x 100.
  if (S.Orientation == poLandscape) std::swap(w, h);
  // Millimetres to dots, rounded to the nearest: at 300 dpi, 210 mm is 2480.3 and gives 2480, 297
  // mm is 3507.9 and gives 3508, and 4 mm gives 47.
  const auto px = [](double mm) { return static_cast<int>(mm * 300 / 25.4 + 0.5); };
  return {300, 300, px(w), px(h), px(4), px(4), px(w - 10), px(h - 10)};
}

class ReportPrinters : public ::testing::Test {
protected:
  void SetUp() override {
    if (IsChild()) GTEST_SKIP() << "run against a private print server only";
    for (const char* name : {"Laser", "Fiscal"}) System.Printers[name].Caps = Measures;
    System.Printers["Fiscal"].Defaults.Paper = 1;
    System.Printers["Fiscal"].Defaults.Duplex = DuplexVertical;
    System.Printers["Fiscal"].Defaults.Source = 4;
  }
  void TearDown() override { qdzStopPrinters(); }

  // Starts the list afresh and returns its current printer: the one named, or the one the list
  // chose when Current is empty. A change to Names or Default needs a new start to be seen.
  TqdzPrinter& Start(const std::string& Current = "") {
    qdzStartPrinters(System);
    if (!Current.empty()) qdzPrinters().SetPrinterIndex(qdzPrinters().IndexOf(Current));
    return dynamic_cast<TqdzPrinter&>(*qdzPrinters().GetCurrentPrinter());
  }

  StandInSystem System;
  test::RecordingHost Host;
};

TEST_F(ReportPrinters, ListOfTheMachinesPrinters) {
  TqdzPrinter& fiscal = Start();
  TqdzCustomPrinters& list = qdzPrinters();
  EXPECT_TRUE(list.HasPhysicalPrinters());
  EXPECT_EQ(list.Printers(), (std::vector<std::string>{"Laser", "Fiscal"}));
  EXPECT_EQ(list.PrinterIndex(), 1);
  EXPECT_EQ(fiscal.Name(), "Fiscal");
  EXPECT_EQ(fiscal.Port(), "");
  EXPECT_EQ(fiscal.Driver(), "");
  EXPECT_TRUE(fiscal.Initialized());
  EXPECT_FALSE(list.GetItem(0)->Initialized());

  // The device's defaults, measured in whole millimetres.
  EXPECT_EQ(fiscal.DPI(), (TPoint{300, 300}));
  EXPECT_EQ(fiscal.DefPaper(), 1);
  EXPECT_EQ(fiscal.Paper(), 1);
  EXPECT_EQ(fiscal.DefBin(), 4);
  EXPECT_EQ(fiscal.DefDuplex(), 2);
  EXPECT_EQ(fiscal.DefOrientation(), poPortrait);
  EXPECT_EQ(fiscal.DefPaperWidth(), 216);  // 215.9
  EXPECT_EQ(fiscal.DefPaperHeight(), 279);
  EXPECT_EQ(fiscal.LeftMargin(), 4);
  EXPECT_EQ(fiscal.TopMargin(), 4);
  // The right margin is what the left margin and the printable width leave, each rounded by
  // itself: the printable 205.9 counts as 206, so 216 - 206 - 4 gives 6.
  EXPECT_EQ(fiscal.RightMargin(), 216 - 206 - 4);
  EXPECT_EQ(fiscal.BottomMargin(), 279 - 269 - 4);
  EXPECT_EQ(fiscal.Bin(), -1);
  EXPECT_EQ(fiscal.Duplex(), -1);
  EXPECT_NE(fiscal.Canvas(), nullptr);

  // "Custom" and "Default" first; the device's 256 and 7 are not repeated.
  ASSERT_EQ(fiscal.Papers().Count(), 3);
  EXPECT_EQ(fiscal.Papers().Names(0), "Custom");
  EXPECT_EQ(fiscal.Papers().Names(1), "A4");
  EXPECT_EQ(fiscal.Papers().Names(2), "Letter");
  EXPECT_EQ(fiscal.PaperNameToNumber("Letter"), 1);
  ASSERT_EQ(fiscal.Bins().Count(), 3);
  EXPECT_EQ(fiscal.Bins().Numbers(0), 7);
  EXPECT_EQ(fiscal.Bins().Names(1), "Tray 1");
  EXPECT_EQ(fiscal.BinNameToNumber("Manual"), 4);
  // A name the printer does not know falls back to bin 7, which stands for the printer's own
  // source.
  EXPECT_EQ(fiscal.BinNameToNumber("Tray 9"), 7);

  // A default printer that is gone: the first is current.
  System.Default = "";
  TqdzPrinter& first = Start();
  EXPECT_EQ(first.Name(), "Laser");
}

// A printing system that fails leaves the list without its printers and
// says why; the list's default is the one the same look found.
TEST_F(ReportPrinters, AFailingSystemIsSaidByTheList) {
  class Failing : public StandInSystem {
  public:
    std::vector<std::string> PrinterNames() override { throw EPrinterError("o servidor não respondeu"); }
  } failing;
  // The exception does not leave the start: its text is kept as the list's Failure, and the next
  // good start clears it.
  qdzStartPrinters(failing);
  EXPECT_FALSE(qdzPrinters().HasPhysicalPrinters());
  EXPECT_EQ(qdzPrinters().Failure(), "o servidor não respondeu");
  qdzStartPrinters(System);
  EXPECT_EQ(qdzPrinters().Failure(), "");
  EXPECT_EQ(qdzPrinters().GetCurrentPrinter()->Name(), "Fiscal");
  System.Default = "Laser";
  // -1 selects the default printer. Laser became the system's default after the start, and the
  // list does not ask again.
  qdzPrinters().SetPrinterIndex(-1);
  EXPECT_EQ(qdzPrinters().GetCurrentPrinter()->Name(), "Fiscal");
}

// Gone is listed and cannot be opened, Blind opens and has no measures, Laser works. The first two
// stay in the list uninitialised, and choosing them throws nothing.
TEST_F(ReportPrinters, PrintersThatCannotBeUsedStayUninitialised) {
  System.Names = {"Gone", "Blind", "Laser"};
  System.Default = "Blind";
  System.Printers["Blind"].Caps = [](const TPrintPageSetup&) { return TPrintDeviceCaps{}; };
  TqdzPrinter& blind = Start();
  EXPECT_FALSE(blind.Initialized());
  EXPECT_EQ(blind.Device(), nullptr);
  EXPECT_EQ(blind.Canvas(), nullptr);
  // Said by the print run that uses it, the report's way, not here.
  EXPECT_TRUE(Host.Boxes.empty());
  {
    test::StartReportScripting();
    qdzRegisterPreviewPages();
    qdzRegisterEngine();
    std::unique_ptr<TqdzReport> report = test::QuietReport();
    report->EngineOptions()->SetEnableThreadSafe(true);
    report->PrintOptions()->ShowDialog = false;
    // A page to print.
    new TqdzReportPage(report.get());
    ASSERT_TRUE(report->PrepareReport()) << report->Errors().Text();
    EXPECT_FALSE(report->Print());
    EXPECT_EQ(report->Errors().Text(), "Printer selected is not valid\r\n");
    EXPECT_TRUE(Host.Boxes.empty());
  }
  // Nothing happens on a printer without a device.
  blind.BeginDoc();
  blind.BeginPage();
  blind.SetPrintParams(9, 0, 0, poPortrait, 7, 0, 1);
  blind.EndDoc();
  EXPECT_FALSE(blind.Printing());

  qdzPrinters().SetPrinterIndex(0);
  EXPECT_FALSE(qdzPrinters().GetCurrentPrinter()->Initialized());
  qdzPrinters().SetPrinterIndex(2);
  EXPECT_TRUE(qdzPrinters().GetCurrentPrinter()->Initialized());
}

TEST_F(ReportPrinters, SettingsRecord) {
  TqdzPrinter& printer = Start("Laser");
  EXPECT_EQ(printer.DefDuplex(), 1);
  EXPECT_EQ(printer.DefBin(), 7);
  // Paper to Copies are the arguments of SetPrintParams, Fields to DuplexValue the record expected
  // after it, and the last two the size measured for that record.
  struct Case {
    int Paper;
    double Width, Height;
    TPrinterOrientation Orientation;
    int Bin, Duplex, Copies;
    uint32_t Fields;
    int Length, PaperWidth, Source, DuplexValue;
    double MeasuredWidth, MeasuredHeight;
  };
  // The fields that each row sets. A custom paper adds its length and width, and duplex 1 or 2
  // adds DM_DUPLEX and is stored one higher, as 2 or 3; 0 and 3 add no field on Laser and leave
  // its 1.
  const uint32_t base = DM_ORIENTATION | DM_PAPERSIZE | DM_COPIES | DM_DEFAULTSOURCE;
  const Case cases[] = {
      // A custom paper in landscape: the record keeps it as it is fed.
      {256, 100, 150, poLandscape, 7, 3, 1, base | DM_PAPERLENGTH | DM_PAPERWIDTH, 1000, 1500, 7, 1, 100, 150},
      {256, 100.04, 149.96, poPortrait, 7, 3, 1, base | DM_PAPERLENGTH | DM_PAPERWIDTH, 1500, 1000, 7, 1, 100, 150},
      {9, 0, 0, poPortrait, 1, 1, 2, base | DM_DUPLEX, 0, 0, 1, 2, 210, 297},
      {9, 0, 0, poLandscape, 4, 2, 1, base | DM_DUPLEX, 0, 0, 4, 3, 297, 210},
      {11, 0, 0, poPortrait, 7, 0, 3, base, 0, 0, 7, 1, 148, 210},
  };
  for (const Case& c : cases) {
    // A new start for each row, so that none sees the record left by the one before.
    TqdzPrinter& p = Start("Laser");
    // The custom sizes are stored in tenths of a millimetre, rounded: 100.04 gives 1000 and 149.96
    // gives 1500. In landscape width and height change places, so 100 x 150 is stored as length
    // 1000 and width 1500, and Measures turns it back to 100 x 150.
    p.SetPrintParams(c.Paper, c.Width, c.Height, c.Orientation, c.Bin, c.Duplex, c.Copies);
    const TqdzDeviceMode& m = p.Mode();
    EXPECT_EQ(m.dmFields, c.Fields) << c.Paper << " " << c.Duplex;
    EXPECT_EQ(m.dmPaperSize, c.Paper);
    EXPECT_EQ(m.dmPaperLength, c.Length) << c.Paper;
    EXPECT_EQ(m.dmPaperWidth, c.PaperWidth) << c.Paper;
    EXPECT_EQ(m.dmOrientation, c.Orientation == poLandscape ? 2 : 1);
    EXPECT_EQ(m.dmCopies, c.Copies);
    EXPECT_EQ(m.dmDefaultSource, c.Source);
    EXPECT_EQ(m.dmDuplex, c.DuplexValue) << c.Duplex;
    EXPECT_EQ(p.Paper(), c.Paper);
    EXPECT_EQ(p.Orientation(), c.Orientation);
    EXPECT_EQ(p.PaperWidth(), c.MeasuredWidth) << c.Paper;
    EXPECT_EQ(p.PaperHeight(), c.MeasuredHeight) << c.Paper;
  }
  // Duplex none and bin 7 take the device's own.
  TqdzPrinter& fiscal = Start("Fiscal");
  fiscal.SetPrintParams(9, 0, 0, poPortrait, 7, 0, 1);
  EXPECT_EQ(fiscal.Mode().dmDefaultSource, 4);
  EXPECT_EQ(fiscal.Mode().dmDuplex, 2);
  EXPECT_TRUE(fiscal.Mode().dmFields & DM_DUPLEX);
}

TEST_F(ReportPrinters, ViewParams) {
  TqdzPrinter& p = Start("Laser");
  p.SetViewParams(11, 0, 0, poLandscape);
  EXPECT_EQ(p.Mode().dmFields, DM_ORIENTATION | DM_PAPERSIZE);
  EXPECT_EQ(p.Paper(), 11);
  EXPECT_EQ(p.PaperWidth(), 210);
  EXPECT_EQ(p.PaperHeight(), 148);
  EXPECT_EQ(p.Orientation(), poLandscape);
  // A custom size keeps A4's margins and takes the size given.
  p.SetViewParams(256, 80.5, 120.25, poPortrait);
  // The record holds paper 9 while Paper() answers 256: the margins come from A4, and the size
  // asked for takes the place of A4's without rounding, as 80.5 shows.
  EXPECT_EQ(p.Mode().dmPaperSize, 9);
  EXPECT_EQ(p.Paper(), 256);
  EXPECT_EQ(p.PaperWidth(), 80.5);
  EXPECT_EQ(p.PaperHeight(), 120.25);
  EXPECT_EQ(p.RightMargin(), 210 - 200 - 4);
}

TEST_F(ReportPrinters, DocumentsHandEachPageItsSettings) {
  TqdzPrinter& p = Start("Laser");
  p.SetTitle("Notas de março");
  int started = 0;
  p.OnDocStarted = [&](TObject* Sender) {
    EXPECT_EQ(Sender, &p);
    ++started;
  };
  p.SetPrintParams(9, 0, 0, poPortrait, 1, 3, 2);
  p.BeginDoc();
  EXPECT_TRUE(p.Printing());
  p.BeginPage();
  p.EndPage();
  // Settings changed between pages reach the device with the next BeginPage, inside the same
  // document. The 150 x 100 asked for in landscape is logged as the sheet that is fed, 100 x 150.
  p.SetPrintParams(256, 150, 100, poLandscape, 7, 3, 1);
  p.BeginPage();
  p.EndPage();
  p.EndDoc();
  EXPECT_FALSE(p.Printing());
  EXPECT_EQ(started, 1);
  EXPECT_EQ(System.Log, (std::vector<std::string>{
                            "BeginDoc Notas de março [] paper 9 portrait source 1 duplex 1 copies 2",
                            "BeginPage paper 9 portrait source 1 duplex 1 copies 2",
                            "EndPage",
                            "BeginPage paper 256 100.000000x150.000000 landscape source 7 duplex 1 copies 1",
                            "EndPage",
                            "EndDoc",
                        }));
  // The record's source and duplex go back to the device's.
  EXPECT_EQ(p.Mode().dmDefaultSource, 7);
  EXPECT_EQ(p.Mode().dmDuplex, 1);
  EXPECT_TRUE(p.Mode().dmFields & DM_DUPLEX);

  // An untitled document to a file.
  System.Log.clear();
  p.SetTitle("");
  p.SetFileName("/tmp/saida.prn");
  p.BeginDoc();
  p.Abort();
  EXPECT_FALSE(p.Printing());
  // rfind with position 0 matches at the start or not at all, so this compares the beginning and
  // leaves the settings after it free. An empty title is replaced by a default one.
  EXPECT_EQ(System.Log[0].rfind("BeginDoc Quorin Document [/tmp/saida.prn]", 0), 0u) << System.Log[0];
  EXPECT_EQ(System.Log[1], "Abort");

  // Raw documents go to the output file when one is set.
  System.Log.clear();
  p.SetTitle("Bruto");
  p.BeginRAWDoc();
  // The @ also ends the \x escape, which takes every hexadecimal digit that follows: with abc
  // straight after 1B, the letters would be part of the number.
  p.WriteRAWDoc("\x1B@abc");
  p.EndRAWDoc();
  EXPECT_EQ(System.Log,
            (std::vector<std::string>{"BeginRawDoc Bruto [/tmp/saida.prn]", "WriteRawDoc \x1B@abc", "EndRawDoc"}));
}

TEST_F(ReportPrinters, AFailingDeviceEndsTheDocument) {
  for (const std::string failAt : {"BeginDoc", "BeginPage", "EndPage", "EndDoc"}) {
    System.Log.clear();
    System.Printers["Laser"].FailAt = failAt;
    // The second page fails; a document has one beginning and one end.
    System.Printers["Laser"].FailCount = failAt == "BeginPage" || failAt == "EndPage" ? 2 : 1;
    TqdzPrinter& p = Start("Laser");
    std::string error;
    try {
      p.BeginDoc();
      for (int page = 0; page < 3; ++page) {
        p.BeginPage();
        p.EndPage();
      }
      p.EndDoc();
    } catch (const EPrinterError& e) {
      error = e.Message();
    }
    EXPECT_EQ(error, "the device went away") << failAt;
    EXPECT_FALSE(p.Printing()) << failAt;
    // The test does not call Abort. The device's flag falls in EndDoc or Abort alone, so after a
    // failed page it is down here because the printer ended the document itself.
    EXPECT_FALSE(p.Device()->Printing()) << failAt;
    // The next document works.
    System.Printers["Laser"].FailAt.clear();
    System.Log.clear();
    p.BeginDoc();
    p.BeginPage();
    p.EndPage();
    p.EndDoc();
    EXPECT_EQ(System.Log.size(), 4u) << failAt;
    EXPECT_EQ(System.Log.back(), "EndDoc");
  }
}

TEST_F(ReportPrinters, PrintersThatMakeFilesAskForOne) {
  System.Printers["Laser"].NeedsFile = true;
  TqdzPrinter& p = Start("Laser");
  p.SetTitle("Notas 03/2021");
  Host.PromptAnswers = {std::nullopt, "/tmp/notas.pdf"};
  // Declined: no document, and the page calls do nothing.
  p.BeginDoc();
  EXPECT_FALSE(p.Printing());
  p.BeginPage();
  p.EndPage();
  p.EndDoc();
  EXPECT_TRUE(System.Log.empty());
  p.BeginDoc();
  EXPECT_TRUE(p.Printing());
  ASSERT_EQ(Host.Prompts.size(), 2u);
  EXPECT_EQ(Host.Prompts[0].Kind, TqdzFilePromptKind::Save);
  EXPECT_EQ(Host.Prompts[0].DefaultExt, "pdf");
  // The slash cannot stand in a file name and becomes a dash there; the document's title, logged
  // below, keeps it.
  EXPECT_EQ(Host.Prompts[0].FileName, "Notas 03-2021.pdf");
  EXPECT_EQ(System.Log[0].rfind("BeginDoc Notas 03/2021 [/tmp/notas.pdf]", 0), 0u);
  p.EndDoc();
  EXPECT_TRUE(p.FileName().empty());  // asked again for the next document
}

TEST_F(ReportPrinters, PropertiesDialogThroughTheHostServices) {
  TqdzPrinter& p = Start("Laser");
  Host.PrinterSetupAnswers = {[](TqdzPrinterSetup&) { return false; },
                              [](TqdzPrinterSetup& S) {
                                S.Setup.Source = 4;
                                S.Setup.Duplex = DuplexHorizontal;
                                S.Setup.Paper = 11;
                                S.Setup.Orientation = poLandscape;
                                return true;
                              }};
  p.PropertiesDlg();
  EXPECT_EQ(p.Bin(), -1);
  p.PropertiesDlg();
  ASSERT_EQ(Host.PrinterSetups.size(), 2u);
  EXPECT_EQ(Host.PrinterSetups[0].Printer, "Laser");
  EXPECT_EQ(Host.PrinterSetups[0].Papers, System.Printers["Laser"].Papers);
  EXPECT_EQ(Host.PrinterSetups[0].Sources, System.Printers["Laser"].Sources);
  EXPECT_EQ(Host.PrinterSetups[0].Setup.Paper, 9);
  EXPECT_EQ(p.Bin(), 4);
  EXPECT_EQ(p.Duplex(), 3);
  // Bin 7 and duplex none now mean the ones picked.
  p.SetPrintParams(9, 0, 0, poPortrait, 7, 0, 1);
  EXPECT_EQ(p.Mode().dmDefaultSource, 4);
  EXPECT_EQ(p.Mode().dmDuplex, 3);
  // A bin other than 7 wins over the one picked, and the duplex picked stays with 3 as it did with
  // 0.
  p.SetPrintParams(9, 0, 0, poPortrait, 1, 3, 1);
  EXPECT_EQ(p.Mode().dmDefaultSource, 1);
  EXPECT_EQ(p.Mode().dmDuplex, 3);
  // Until a document ends.
  p.BeginDoc();
  p.EndDoc();
  EXPECT_EQ(p.Bin(), -1);
  EXPECT_EQ(p.Duplex(), -1);
  p.SetPrintParams(9, 0, 0, poPortrait, 7, 0, 1);
  EXPECT_EQ(p.Mode().dmDefaultSource, 7);
  EXPECT_EQ(p.Mode().dmDuplex, 1);
  // Without host services the dialog answers Cancel.
  qdzSetHostServices(nullptr);
  p.PropertiesDlg();
  EXPECT_EQ(p.Bin(), -1);
  qdzSetHostServices(&Host);
}

// --- The machine's printers -------------------------------------------------------

TEST_F(ReportPrinters, WithoutPrintersOnlyTheVirtualPrinter) {
  // Has to come before the start, which is when the list looks for printers.
  test::ScopedPdfPrinter off(false);
  qdzStartPrinters();
  TqdzCustomPrinters& list = qdzPrinters();
  EXPECT_FALSE(list.HasPhysicalPrinters());
  EXPECT_TRUE(list.Printers().empty());
  ASSERT_EQ(list.Count(), 1);
  TqdzCustomPrinter& virtualPrinter = *list.GetCurrentPrinter();
  EXPECT_EQ(virtualPrinter.Name(), "Virtual");
  virtualPrinter.SetViewParams(9, 0, 0, poLandscape);
  EXPECT_EQ(virtualPrinter.PaperWidth(), 297);
  EXPECT_EQ(virtualPrinter.PaperHeight(), 210);
  for (const double margin : {virtualPrinter.LeftMargin(), virtualPrinter.TopMargin(), virtualPrinter.RightMargin(),
                              virtualPrinter.BottomMargin()})
    EXPECT_EQ(margin, 5);
}

// Two pages: A4 portrait, then a 100 x 150 mm paper in landscape, each
// with a line of text.
void PrintTwoPages(TqdzCustomPrinter& Printer) {
  // Asks the printer for its canvas at each page, because the second page has another size and the
  // text's right edge is taken from the canvas's width.
  const auto page = [&Printer] {
    TCanvas& canvas = *Printer.Canvas();
    const float dpi = static_cast<float>(Printer.DPI().X);
    canvas.Font().SetFamily("Liberation Sans");
    // Points to dots: 12 points at 600 dpi are 100. The text's box starts half an inch from the
    // left and top edges, 300 dots at that resolution.
    canvas.Font().SetSize(12 * dpi / 72);
    canvas.Fill().SetColor(0xFF000000);
    canvas.FillText(TRectF{dpi / 2, dpi / 2, canvas.Width() - dpi / 2, dpi}, kText, false, 1, 0,
                    TCanvasTextAlign::Leading, TCanvasTextAlign::Leading);
  };
  Printer.SetPrintParams(9, 210, 297, poPortrait, 7, 0, 1);
  Printer.BeginDoc();
  Printer.BeginPage();
  page();
  Printer.EndPage();
  Printer.SetPrintParams(256, 150, 100, poLandscape, 7, 0, 1);
  Printer.BeginPage();
  page();
  Printer.EndPage();
  Printer.EndDoc();
}

void ExpectTwoPages(const std::string& File, const std::string& Title) {
  // The page sizes are in points, millimetres times 72 / 25.4: 210 x 297 gives 595.276 x 841.89,
  // and the landscape 150 x 100 gives 425.197 x 283.465.
  test::ExpectPrintedPdf(File, Title, {{595.276, 841.89}, {425.197, 283.465}}, kText);
}

TEST_F(ReportPrinters, PdfPrinter) {
  test::ScopedPdfPrinter on(true);
  qdzStartPrinters();
  TqdzCustomPrinters& list = qdzPrinters();
  EXPECT_TRUE(list.HasPhysicalPrinters());
  EXPECT_EQ(list.Printers(), std::vector<std::string>{"PDF"});
  TqdzCustomPrinter& pdf = *list.GetCurrentPrinter();
  EXPECT_TRUE(pdf.Initialized());
  EXPECT_EQ(pdf.DPI(), (TPoint{600, 600}));
  EXPECT_EQ(pdf.DefPaper(), 9);
  EXPECT_EQ(pdf.PaperWidth(), 210);
  EXPECT_EQ(pdf.PaperHeight(), 297);
  EXPECT_EQ(pdf.LeftMargin() + pdf.TopMargin() + pdf.RightMargin() + pdf.BottomMargin(), 0);
  EXPECT_EQ(pdf.Papers().Count(), 67);
  EXPECT_EQ(pdf.PaperNameToNumber("A4"), 9);

  test::TempDir dir;
  pdf.SetTitle("Relatório de março");
  Host.PromptAnswers = {dir.File("março.pdf")};
  PrintTwoPages(pdf);
  ASSERT_EQ(Host.Prompts.size(), 1u);
  EXPECT_EQ(Host.Prompts[0].FileName, "Relatório de março.pdf");
  ExpectTwoPages(dir.File("março.pdf"), "Relatório de março");

  // A file that cannot be written: the platform's words, no file, and the
  // next document works.
  test::WriteFile(dir.File("pasta"), "x");
  // pasta is a plain file, so nothing can be created below it.
  pdf.SetFileName(dir.File("pasta") + "/saida.pdf");
  const std::string error = test::MessageOf<EPrinterError>([&] { PrintTwoPages(pdf); });
  EXPECT_EQ(error.rfind("Não foi possível gravar o arquivo", 0), 0u) << error;
  EXPECT_FALSE(pdf.Printing());
  pdf.SetFileName(dir.File("segunda.pdf"));
  PrintTwoPages(pdf);
  ExpectTwoPages(dir.File("segunda.pdf"), "Relatório de março");
  // Copies repeat the pages of a file.
  pdf.SetFileName(dir.File("copias.pdf"));
  pdf.SetPrintParams(9, 210, 297, poPortrait, 7, 0, 2);
  pdf.BeginDoc();
  pdf.BeginPage();
  pdf.EndPage();
  pdf.EndDoc();
  EXPECT_EQ(test::ReadPdfInfo(dir.File("copias.pdf")).Pages, 2);
  EXPECT_EQ(test::MessageOf<EPrinterError>([&] { pdf.BeginRAWDoc(); }),
            "A impressora PDF não aceita documentos em modo bruto (RAW)");
}

// The child run of CupsQueue: the queue "q" is the default printer.
TEST(ReportPrintersChild, PrintsOnTheQueue) {
  if (!IsChild()) GTEST_SKIP() << "the child run of ReportPrinters.CupsQueue";
  qdzStartPrinters();
  TqdzCustomPrinters& list = qdzPrinters();
  EXPECT_EQ(list.Printers(), (std::vector<std::string>{"q", "PDF"}));
  EXPECT_EQ(list.PrinterIndex(), 0);
  TqdzCustomPrinter& q = *list.GetCurrentPrinter();
  EXPECT_TRUE(q.Initialized());
  // Index 0 is Custom, so 1 or more means that A4 is among the papers the queue offers.
  EXPECT_GE(q.PaperIndex(9), 1);
  q.SetTitle("Relatório de março");
  PrintTwoPages(q);
  q.SetTitle("Bruto");
  // The second job of this run: CupsQueue reads the jobs by number, so the order of the two
  // documents matters.
  q.BeginRAWDoc();
  q.WriteRAWDoc("\x1B@Texto\r\n");
  q.EndRAWDoc();
  qdzStopPrinters();
}

// Starts a private server with the queue q, has a child run of this program print on it, and then
// reads back what the server received: job 1 must be the two-page PDF and job 2 the raw bytes
// unchanged.
TEST_F(ReportPrinters, CupsQueue) {
  test::PrivateCups cups;
  // The set-up installs the server: one that is there and does not start is
  // a failure, not a reason to skip.
  if (!cups.Installed()) GTEST_SKIP() << cups.Why();
  ASSERT_TRUE(cups.Available()) << cups.Why();
  // An empty answer means success. A raw queue passes the data on without filtering it, so the
  // jobs can be compared with what was sent.
  ASSERT_EQ(cups.AddRawQueue("q", true), "");
  const test::RunResult child = test::RunChildTests(cups, "ReportPrintersChild.*");
  ASSERT_EQ(child.ExitStatus, 0) << child.Output << cups.Log();
  test::TempDir dir;
  test::WriteFile(dir.File("job.pdf"), cups.Job(1));
  ExpectTwoPages(dir.File("job.pdf"), "Relatório de março");
  EXPECT_EQ(cups.Job(2), "\x1B@Texto\r\n");
}

}  // namespace
}  // namespace quil
