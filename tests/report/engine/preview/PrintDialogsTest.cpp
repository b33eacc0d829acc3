// The print dialog and the page settings, offscreen, run as the store and
// the preview run them (through the host services), the user's actions
// played on the shown form: the print options they fill and the choices
// they write back, the printers and their sheets, the units of lengths,
// print to file, and the page the settings change.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <string>
#include <vector>

#include "foundation/runtime/Exceptions.h"
#include "platform/ui/Forms.h"
#include "report/engine/core/HostServices.h"
#include "report/engine/core/PrinterModel.h"
#include "report/engine/core/ReportUtils.h"
#include "report/engine/preview/HostServicesUI.h"
#include "report/engine/preview/PrintDialogs.h"
#include "report/engine/preview/ReportAccess.h"
#include "tests/common/ApprovedPictures.h"
#include "tests/common/ControlsInSight.h"
#include "tests/common/Errors.h"
#include "tests/common/RecordingDialogs.h"
#include "tests/common/TempDir.h"
#include "tests/report/engine/preview/ReportFixture.h"

namespace quil {
namespace {

// A printer with the papers asked for, after the custom one, whose
// properties dialog picks the duplex set for it.
class TTestPrinter : public TqdzVirtualPrinter {
public:
  // The paper numbers are only kept here; Init turns them into named papers later, so building a
  // printer does no lookup.
  TTestPrinter(std::string AName, std::string APort, std::vector<int> APapers)
      : TqdzVirtualPrinter(std::move(AName), std::move(APort)), FPaperNumbers(std::move(APapers)) {}

  // Fills the paper list once. Without the FInitialized check, a second call would add each paper
  // again and shift the list positions the tests rely on.
  void Init() override {
    if (FInitialized) return;
    FDPI = {300, 300};
    // The outer loop runs over the numbers asked for, so the papers come in that order and not in
    // the order of PaperInfo. For {9, 5} that gives A4, then Legal. A number PaperInfo does not
    // have adds nothing and raises nothing.
    for (const int number : FPaperNumbers)
      for (const TPaperInfo& paper : PaperInfo())
        if (paper.Typ == number) FPapers.Add(paper.Name, paper.Typ);
    FInitialized = true;
  }
  void PropertiesDlg() override {
    ++PropertiesShown;
    // Copied on each call, so a PickedDuplex of -1 also overwrites what an earlier call left in
    // FDuplex.
    FDuplex = PickedDuplex;
  }

  // In the printer's own numbering, not the dm constants of the dialog. The value -1 stands for no
  // duplex picked.
  int PickedDuplex = -1;
  int PropertiesShown = 0;

private:
  std::vector<int> FPaperNumbers;
};

// Two printers: the office's (Letter, A4, A5), the default one, and the
// counter's (A4, Legal).
class TTestPrinters : public TqdzCustomPrinters {
public:
  std::string GetDefaultPrinter() override { return "Escritório"; }
  // The order fixes the indexes used throughout the tests: 0 is the office's printer, 1 the
  // counter's. The first name must match GetDefaultPrinter letter for letter for it to be the
  // default one.
  void FillPrinters() override {
    AddPrinter(std::make_unique<TTestPrinter>("Escritório", "/dev/usb/lp0", std::vector<int>{1, 9, 11}));
    AddPrinter(std::make_unique<TTestPrinter>("Balcão", "192.0.2.7:9100", std::vector<int>{9, 5}));
  }
};

// The shown form made the active window, as the user's would be.
bool Activate(TForm& Form) {
  // Focus and key events need an active window, which a form shown offscreen does not become by
  // itself. The result is false when the wait times out, so callers assert it before they click or
  // type.
  QApplication::setActiveWindow(Form.Widget());
  return QTest::qWaitForWindowActive(Form.Widget());
}

// Gives access to PickedDuplex and PropertiesShown. The cast to a reference throws std::bad_cast
// if the list holds another kind of printer, as it does once the test class is unregistered and
// the list reset.
TTestPrinter& Printer(int Index) { return dynamic_cast<TTestPrinter&>(*qdzPrinters().GetItem(Index)); }

// The printers and the host services are global to the process, so SetUp and TearDown install and
// remove them around each test. The members below belong to one test.
class PrintDialogs : public ::testing::Test {
protected:
  void SetUp() override {
    // The class is registered before the reset, so that the list is built anew from TTestPrinters
    // and not kept from an earlier test.
    qdzRegisterPrintersClass(&TqdzCustomPrinters::Create<TTestPrinters>);
    qdzResetPrinters();
    qdzStartHostServices();
  }
  void TearDown() override {
    qdzStopHostServices();
    // Unregistering alone would leave the printers already built in place; the reset after it
    // drops them, so later tests do not meet these two.
    qdzRegisterPrintersClass(nullptr);
    qdzResetPrinters();
  }

  // A reference to the report's own options: what a test sets here is what the next dialog shows,
  // and what OK stores can be read back here.
  TqdzPrintOptions& Options() { return qdzReportPrintOptions(Fixture.Report()); }

  // Runs the print dialog with Act played on it; its answer.
  bool RunPrintDialog(std::function<void(TqdzPrintDialog&)> Act, int& Duplex) {
    // The answer is queued first, because PrintDialog returns only after the form has closed. Act
    // is copied into the queued function. The cast throws if another form than the print dialog is
    // shown.
    Dialogs.ModalAnswers.push_back([Act](TForm& Form) {
      Act(dynamic_cast<TqdzPrintDialog&>(Form));
      // No result is forced: whether the dialog answers true or false comes from what Act did to
      // the form, such as clicking OkB or CancelB.
      return mrNone;
    });
    return qdzHostServices().PrintDialog(Fixture.Report(), Duplex);
  }
  bool RunPrintDialog(std::function<void(TqdzPrintDialog&)> Act) {
    // For tests that do not look at the duplex; what the dialog writes into it is dropped.
    int duplex = dmNone;
    return RunPrintDialog(std::move(Act), duplex);
  }

  // Runs the page settings with Act played on them; their answer.
  bool RunPageSettings(std::function<void(TqdzPageSettingsForm&)> Act, bool& NeedRebuild) {
    // Works as in RunPrintDialog: Act is queued, the service shows the form, and the button Act
    // clicks decides the answer. NeedRebuild is written by the service and read by the caller
    // afterwards.
    Dialogs.ModalAnswers.push_back([Act](TForm& Form) {
      Act(dynamic_cast<TqdzPageSettingsForm&>(Form));
      return mrNone;
    });
    return qdzHostServices().PageSettings(Fixture.Page(), Fixture.Report(), NeedRebuild);
  }
  bool RunPageSettings(std::function<void(TqdzPageSettingsForm&)> Act) {
    bool rebuild = false;
    return RunPageSettings(std::move(Act), rebuild);
  }

  // The order of these members matters. Seam refers to Dialogs, so Dialogs must be built before it
  // and destroyed after it; Fixture comes last and so lives wholly while the seam is in place.
  test::RecordingDialogs Dialogs;
  ScopedDialogSeam Seam{Dialogs};
  test::ReportFixture Fixture;
};

// --- The print dialog -------------------------------------------------------

TEST_F(PrintDialogs, ThePrintDialogsTextsListsAndLayout) {
  // Built but never shown and given no report, so the test sees what the constructor alone sets
  // up.
  TqdzPrintDialog dialog;
  EXPECT_EQ(dialog.Caption(), "Print");
  EXPECT_EQ(dialog.ClientWidth(), 557);
  EXPECT_EQ(dialog.ClientHeight(), 333);
  EXPECT_EQ(dialog.Position(), TFormPosition::ScreenCenter);
  const std::pair<std::string, std::string> texts[] = {
      {dialog.Label12.Text(), "Printer"},
      {dialog.DescrL.Text(), "Enter page numbers and/or page ranges, separated by commas. For example, 1,3,5-12"},
      {dialog.Label1.Text(), "Pages"},
      {dialog.CopiesL.Text(), "Number of copies"},
      {dialog.CollateCB.Text(), "Collate"},
      {dialog.Label2.Text(), "Copies"},
      {dialog.PrintL.Text(), "Print"},
      {dialog.WhereL.Text(), "Where:"},
      {dialog.OkB.Text(), "OK"},
      {dialog.CancelB.Text(), "Cancel"},
      {dialog.PropButton.Text(), "Properties..."},
      {dialog.AllRB.Text(), "All"},
      {dialog.CurPageRB.Text(), "Current page"},
      {dialog.PageNumbersRB.Text(), "Pages:"},
      {dialog.FileCB.Text(), "Print to file"},
      {dialog.NameL.Text(), "Name:"},
      {dialog.ScaleGB.Text(), "Print mode"},
      {dialog.PagSizeL.Text(), "Print on sheet"},
      {dialog.DuplexL.Text(), "Duplex"},
      {dialog.OtherGB.Text(), "Other"},
      {dialog.OrderL.Text(), "Order"},
      {dialog.FileDlg.Title(), "Print to file"},
      {dialog.FileDlg.Filter(), "Printer file (*.prn)|*.prn"},
      {dialog.CopiesE.Text(), "1"},
  };
  for (const auto& [shown, expected] : texts) EXPECT_EQ(shown, expected);

  using Lines = std::vector<std::string>;
  // The order of the lines is a rule and not just looks: tests below use ppEven, pmJoin and
  // dmSimplex directly as item indexes. Moving a line would make the dialog store another choice
  // than the one shown.
  EXPECT_EQ(dialog.OrderCB.Items().ToVector(), (Lines{"Direct (1-9)", "Reverse (9-1)"}));
  EXPECT_EQ(dialog.PrintPagesCB.Items().ToVector(), (Lines{"All pages", "Odd pages", "Even pages"}));
  EXPECT_EQ(dialog.DuplexCB.Items().ToVector(), (Lines{"Default", "Vertical", "Horizontal", "Simplex"}));
  EXPECT_EQ(dialog.PrintModeCB.Items().ToVector(), (Lines{"Default", "Split big pages", "Join small pages", "Scale"}));
  EXPECT_EQ(dialog.PrintPagesCB.ItemIndex(), 0);
  EXPECT_EQ(dialog.DuplexCB.ItemIndex(), 0);
  // The mode starts as Default, which prints on the page's own sheet, so there is no sheet to
  // choose yet.
  EXPECT_FALSE(dialog.PrintModeCB.Enabled());
  EXPECT_FALSE(dialog.PagPageSizeCB.Enabled());
  EXPECT_TRUE(dialog.AllRB.IsChecked());

  // The printers of the list, the default one chosen, and its sheets
  // without the custom paper.
  EXPECT_EQ(dialog.PrintersCB.Items().ToVector(), (Lines{"Escritório", "Balcão"}));
  EXPECT_EQ(dialog.PrintersCB.ItemIndex(), 0);
  EXPECT_EQ(dialog.OldIndex, 0u);
  EXPECT_EQ(dialog.WhereL1.Text(), "/dev/usb/lp0");
  EXPECT_EQ(dialog.PagPageSizeCB.Items().ToVector(), (Lines{"Default", "Letter", "A4", "A5"}));

  // Bounds are left, top, width and height. The right edges line up: 478 + 75 for Cancel, 4 + 549
  // for the printer group and 272 + 281 for the right column all give 553, four short of the
  // client width of 557.
  EXPECT_EQ(dialog.OkB.Bounds(), (TBounds{398, 304, 75, 25}));
  EXPECT_EQ(dialog.CancelB.Bounds(), (TBounds{478, 304, 75, 25}));
  EXPECT_EQ(dialog.Label12.Bounds(), (TBounds{4, 4, 549, 73}));
  EXPECT_EQ(dialog.PrintersCB.Bounds().Width, 329);
  EXPECT_EQ(dialog.PropButton.Bounds(), (TBounds{444, 16, 95, 22}));
  EXPECT_EQ(dialog.Label1.Bounds(), (TBounds{4, 80, 261, 117}));
  EXPECT_EQ(dialog.PageNumbersE.Bounds().Left, 84);
  EXPECT_EQ(dialog.DescrL.Bounds(), (TBounds{8, 82, 249, 29}));
  EXPECT_EQ(dialog.Label2.Bounds(), (TBounds{272, 80, 281, 117}));
  EXPECT_EQ(dialog.ScaleGB.Bounds(), (TBounds{272, 200, 281, 97}));
  EXPECT_EQ(dialog.OtherGB.Bounds(), (TBounds{4, 200, 261, 97}));
  EXPECT_EQ(dialog.DuplexCB.Bounds().Top, 64);
}

// The dialog as the user sees it: every control whole inside its group and
// the groups inside the window, as the approved picture shows them.
TEST_F(PrintDialogs, ThePrintDialogShowsEveryControlAsApproved) {
  test::TempDir dir;
  const std::string shown = dir.File("print-dialog.png");
  // Starts with an entry so that the check for an empty list fails if the dialog never ran the
  // function below.
  std::vector<std::string> outOfSight{"not shown"};
  EXPECT_FALSE(RunPrintDialog([&](TqdzPrintDialog& Dialog) {
    // Lets pending layout and paint events finish, so that the controls have their final places
    // before they are measured and drawn.
    Application.ProcessMessages();
    outOfSight = test::ControlsOutOfSight(Dialog.Widget());
    SaveFormImage(Dialog, shown);
    Dialog.CancelB.Click();
  }));
  EXPECT_EQ(outOfSight, std::vector<std::string>{});
  test::ExpectLikeApproved("print-dialog", std::string(QUIL_TEST_DATA_DIR) + "/report/preview/print-dialog.png", shown,
                           20000);
}

TEST_F(PrintDialogs, PageNumbersCheckTheirButtonAndAllEmptiesThem) {
  // A stored page list is what makes the dialog open with its page numbers button checked instead
  // of All.
  Options().PageNumbers = "2-3";
  EXPECT_TRUE(RunPrintDialog([](TqdzPrintDialog& Dialog) {
    EXPECT_TRUE(Dialog.PageNumbersRB.IsChecked());
    EXPECT_FALSE(Dialog.AllRB.IsChecked());
    EXPECT_EQ(Dialog.PageNumbersE.Text(), "2-3");
    Dialog.AllRB.SetIsChecked(true);
    Dialog.OkB.Click();
  }));
  // All is stored as an empty page list, so the run after this one opens with AllRB checked.
  EXPECT_EQ(Options().PageNumbers, "");
  EXPECT_EQ(Dialogs.Texts(test::RecordingDialogs::Kind::Modal), (std::vector<std::string>{"Print"}));

  // Entering the edit chooses the page numbers; what it holds is stored.
  EXPECT_TRUE(RunPrintDialog([](TqdzPrintDialog& Dialog) {
    // The assertion leaves only this function, not the test; the steps below depend on real focus
    // and would fail in confusing ways without it.
    ASSERT_TRUE(Activate(Dialog));
    EXPECT_TRUE(Dialog.AllRB.IsChecked());
    QTest::mouseClick(Dialog.PageNumbersE.Widget(), Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_TRUE(Dialog.PageNumbersE.IsFocused());
    EXPECT_TRUE(Dialog.PageNumbersRB.IsChecked());
    QTest::keyClicks(Dialog.PageNumbersE.Widget(), "1,3,5-12");
    Dialog.OkB.Click();
  }));
  EXPECT_EQ(Options().PageNumbers, "1,3,5-12");

  // Choosing the page numbers takes the caret to them.
  EXPECT_TRUE(RunPrintDialog([](TqdzPrintDialog& Dialog) {
    ASSERT_TRUE(Activate(Dialog));
    EXPECT_TRUE(Dialog.PageNumbersRB.IsChecked());
    // The dialog opened on the page numbers because the run before stored some. Choosing All and
    // moving the focus away first gives the click below something to change.
    Dialog.AllRB.SetIsChecked(true);
    Dialog.CopiesE.SetFocus();
    ASSERT_FALSE(Dialog.PageNumbersE.IsFocused());
    QTest::mouseClick(Dialog.PageNumbersRB.Widget(), Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_TRUE(Dialog.PageNumbersRB.IsChecked());
    EXPECT_TRUE(Dialog.PageNumbersE.IsFocused());
    // Choosing All for a moment did not empty the edit. The list is dropped only when the dialog
    // is confirmed with All checked.
    EXPECT_EQ(Dialog.PageNumbersE.Text(), "1,3,5-12");
    Dialog.OkB.Click();
  }));
}

TEST_F(PrintDialogs, EnterConfirmsAndEscapeCancels) {
  Options().Copies = 1;
  EXPECT_TRUE(RunPrintDialog([](TqdzPrintDialog& Dialog) {
    ASSERT_TRUE(Activate(Dialog));
    Dialog.CopiesE.SetFocus();
    // The edit already holds "1" and the caret stands after it, so typing "2" makes "12". A result
    // of 2 would mean that the old text had been replaced.
    QTest::keyClicks(Dialog.CopiesE.Widget(), "2");
    QTest::keyClick(Dialog.CopiesE.Widget(), Qt::Key_Return);
  }));
  EXPECT_EQ(Options().Copies, 12);
  EXPECT_FALSE(RunPrintDialog([](TqdzPrintDialog& Dialog) {
    ASSERT_TRUE(Activate(Dialog));
    Dialog.CopiesE.SetText("4");
    QTest::keyClick(Dialog.CopiesE.Widget(), Qt::Key_Escape);
  }));
  // Still the 12 of the first run: the 4 typed before Escape was never stored.
  EXPECT_EQ(Options().Copies, 12);
}

TEST_F(PrintDialogs, AMachineWithoutPrintersListsTheVirtualPrinter) {
  // Undoes the registration of SetUp, so that the list falls back to what the program has when no
  // printers class is registered.
  qdzRegisterPrintersClass(nullptr);
  qdzResetPrinters();
  TqdzPrintDialog dialog;
  ASSERT_EQ(dialog.PrintersCB.Count(), 1);
  // The expected name is asked of the list itself, so the test does not depend on how that printer
  // is called.
  EXPECT_EQ(dialog.PrintersCB.Items().Get(0), qdzPrinters().GetItem(0)->Name());
  EXPECT_EQ(dialog.PrintersCB.ItemIndex(), 0);
  // The count includes the Default entry that heads the sheet list.
  EXPECT_EQ(dialog.PagPageSizeCB.Count(), 67);
}

TEST_F(PrintDialogs, CurrentPageStoresThePreviewsPage) {
  Fixture.SetPreviewPage(4);
  EXPECT_TRUE(RunPrintDialog([](TqdzPrintDialog& Dialog) {
    Dialog.CurPageRB.SetIsChecked(true);
    Dialog.OkB.Click();
  }));
  // The current page is stored as ordinary page number text, taken from the preview's position.
  EXPECT_EQ(Options().PageNumbers, "4");
}

TEST_F(PrintDialogs, OkWritesTheChoicesIntoThePrintOptions) {
  // The starting values differ from those chosen below, so that each check after OK proves a
  // write.
  Options().Collate = true;
  Options().Copies = 1;
  // The duplex is no print option: it goes in and comes out through this variable. Here
  // dmHorizontal must show as index 2 of the list, and dmSimplex must come back.
  int duplex = dmHorizontal;
  EXPECT_TRUE(RunPrintDialog(
      [](TqdzPrintDialog& Dialog) {
        EXPECT_EQ(Dialog.DuplexCB.ItemIndex(), 2);
        EXPECT_TRUE(Dialog.CollateCB.IsChecked());
        Dialog.CopiesE.SetText("3");
        Dialog.CollateCB.SetIsChecked(false);
        Dialog.PrintPagesCB.SetItemIndex(ppEven);
        Dialog.OrderCB.SetItemIndex(1);
        Dialog.DuplexCB.SetItemIndex(dmSimplex);
        Dialog.OkB.Click();
      },
      duplex));
  EXPECT_EQ(Options().Copies, 3);
  EXPECT_FALSE(Options().Collate);
  EXPECT_EQ(Options().PrintPages, ppEven);
  EXPECT_TRUE(Options().Reverse);
  // The mode was not touched, so OK must leave it at its default.
  EXPECT_EQ(Options().PrintMode, pmDefault);
  EXPECT_EQ(duplex, dmSimplex);

  // The dialog shows them again; cancelling changes nothing.
  duplex = dmVertical;
  EXPECT_FALSE(RunPrintDialog(
      [](TqdzPrintDialog& Dialog) {
        EXPECT_EQ(Dialog.PrintPagesCB.ItemIndex(), ppEven);
        EXPECT_EQ(Dialog.OrderCB.ItemIndex(), 1);
        EXPECT_FALSE(Dialog.CollateCB.IsChecked());
        Dialog.CopiesE.SetText("9");
        Dialog.OrderCB.SetItemIndex(0);
        Dialog.DuplexCB.SetItemIndex(0);
        Dialog.CancelB.Click();
      },
      duplex));
  EXPECT_EQ(Options().Copies, 3);
  EXPECT_TRUE(Options().Reverse);
  EXPECT_EQ(duplex, dmVertical);
}

TEST_F(PrintDialogs, TheCopiesUpDownStepsTheCopies) {
  TqdzPrintDialog dialog;
  // The value runs against the copies: one less turns "1" into "2", and one more turns it back
  // into "1".
  dialog.CopiesPB.SetValue(dialog.CopiesPB.Value() - 1);
  EXPECT_EQ(dialog.CopiesE.Text(), "2");
  dialog.CopiesPB.SetValue(dialog.CopiesPB.Value() + 1);
  EXPECT_EQ(dialog.CopiesE.Text(), "1");
}

TEST_F(PrintDialogs, SwitchingPrintersKeepsTheSheetTheNewPrinterHas) {
  Options().PrintMode = pmJoin;
  // Paper number 9 is A4, third in the office printer's list after Default and Letter, hence index
  // 2 below.
  Options().PrintOnSheet = 9;
  EXPECT_TRUE(RunPrintDialog([](TqdzPrintDialog& Dialog) {
    EXPECT_EQ(Dialog.PrintModeCB.ItemIndex(), pmJoin);
    EXPECT_TRUE(Dialog.PagPageSizeCB.Enabled());
    ASSERT_EQ(Dialog.PagPageSizeCB.ItemIndex(), 2);
    Dialog.PrintersCB.SetItemIndex(1);
    // The switch takes effect on the shared printers at once, not only on OK. That is why
    // cancelling has to put the old printer back.
    EXPECT_EQ(qdzPrinters().PrinterIndex(), 1);
    EXPECT_EQ(Dialog.WhereL1.Text(), "192.0.2.7:9100");
    using Lines = std::vector<std::string>;
    EXPECT_EQ(Dialog.PagPageSizeCB.Items().ToVector(), (Lines{"Default", "A4", "Legal"}));
    // The sheet is followed by its paper and not by its position: A4 was at index 2 and is at
    // index 1 here. Keeping the index would have turned it into Legal.
    EXPECT_EQ(Dialog.PagPageSizeCB.ItemIndex(), 1);
    // Letter, which the counter's printer lacks, gives way to the default.
    Dialog.PrintersCB.SetItemIndex(0);
    EXPECT_EQ(Dialog.PagPageSizeCB.ItemIndex(), 2);
    Dialog.PagPageSizeCB.SetItemIndex(1);
    Dialog.PrintersCB.SetItemIndex(1);
    EXPECT_EQ(Dialog.PagPageSizeCB.ItemIndex(), 0);
    Dialog.OkB.Click();
  }));
  // The printer chosen stays the current one.
  EXPECT_EQ(qdzPrinters().PrinterIndex(), 1);
  EXPECT_EQ(Options().PrintMode, pmJoin);
  // The dialog was confirmed with Default shown in the sheet list, yet the stored sheet is A4's
  // number, the one set at the start.
  EXPECT_EQ(Options().PrintOnSheet, 9u);
}

TEST_F(PrintDialogs, CancellingReturnsToThePrinterOfBefore) {
  EXPECT_FALSE(RunPrintDialog([](TqdzPrintDialog& Dialog) {
    Dialog.PrintersCB.SetItemIndex(1);
    EXPECT_EQ(qdzPrinters().PrinterIndex(), 1);
    // Closing the form without either button must count as cancelling, with the printer restored
    // as well.
    Dialog.Close();
  }));
  EXPECT_EQ(qdzPrinters().PrinterIndex(), 0);
}

TEST_F(PrintDialogs, ThePrintModeEnablesTheSheets) {
  // The indexes count in the office printer's list: Default, Letter, A4, A5. So sheet 11 is A5 at
  // index 3 and sheet 1 is Letter at index 1. With the default mode a stored 9 is not shown: the
  // list stays disabled on Default.
  struct Case {
    TqdzPrintMode Mode;
    uint32_t Sheet;
    bool Enabled;
    int Index;
  };
  // A mode other than the default with no sheet of its own prints on A4.
  for (const Case& c : {Case{pmDefault, 9, false, 0}, Case{pmSplit, 0, true, 2}, Case{pmScale, 11, true, 3},
                        Case{pmJoin, 1, true, 1}}) {
    Options().PrintMode = c.Mode;
    Options().PrintOnSheet = c.Sheet;
    TqdzPrintDialog dialog;
    // FormShow is called by hand in place of showing the form. The report must be set before it,
    // since the options to display come from there.
    dialog.AReport = &Fixture.Report();
    dialog.FormShow();
    EXPECT_EQ(dialog.PagPageSizeCB.Enabled(), c.Enabled) << c.Mode;
    EXPECT_EQ(dialog.PagPageSizeCB.ItemIndex(), c.Index) << c.Mode;
  }
}

TEST_F(PrintDialogs, ANonNumericCopiesFieldRaisesAndKeepsTheOptions) {
  // Each value here differs from what the dialog is given below, so an option stored before the
  // copies fail to convert would be noticed.
  Options().Copies = 2;
  Options().Collate = true;
  Options().PageNumbers = "1";
  Options().Reverse = false;
  int duplex = dmVertical;
  // The exception raised by the click on OK has to pass through the dialog and the host service up
  // to here; MessageOf returns its text.
  const std::string message = test::MessageOf<EConvertError>([&] {
    RunPrintDialog(
        [](TqdzPrintDialog& Dialog) {
          Dialog.CopiesE.SetText("dois");
          Dialog.CollateCB.SetIsChecked(false);
          Dialog.AllRB.SetIsChecked(true);
          Dialog.OrderCB.SetItemIndex(1);
          Dialog.DuplexCB.SetItemIndex(dmHorizontal);
          Dialog.OkB.Click();
        },
        duplex);
  });
  EXPECT_EQ(message, "'dois' is not a valid integer value");
  // All or nothing: the copies must be converted before the first option or the duplex is written.
  EXPECT_EQ(Options().Copies, 2);
  EXPECT_TRUE(Options().Collate);
  EXPECT_EQ(Options().PageNumbers, "1");
  EXPECT_FALSE(Options().Reverse);
  EXPECT_EQ(duplex, dmVertical);
}

TEST_F(PrintDialogs, PrintingToAFileAsksForItsName) {
  // A name left from an earlier print, which the new one has to replace.
  Printer(0).SetFileName("/tmp/velho.prn");
  Dialogs.SaveAnswers.push_back("/home/contador/saida.txt");
  EXPECT_TRUE(RunPrintDialog([](TqdzPrintDialog& Dialog) {
    Dialog.FileCB.SetIsChecked(true);
    Dialog.OkB.Click();
  }));
  // The extension typed is replaced, not added to: "saida.txt" becomes "saida.prn" and not
  // "saida.txt.prn".
  EXPECT_EQ(Printer(0).FileName(), "/home/contador/saida.prn");
  ASSERT_EQ(Dialogs.SaveDialogs.size(), 1u);
  EXPECT_EQ(Dialogs.SaveDialogs[0].Title(), "Print to file");
  // The name typed gets the printer files' extension before the dialog
  // asks whether to replace a file of that name.
  EXPECT_EQ(Dialogs.SaveDialogs[0].DefaultExt(), "prn");
  EXPECT_TRUE(Dialogs.SaveDialogs[0].OverwritePrompt());

  // To the device again: no file.
  EXPECT_TRUE(RunPrintDialog([](TqdzPrintDialog& Dialog) { Dialog.OkB.Click(); }));
  EXPECT_EQ(Printer(0).FileName(), "");
}

TEST_F(PrintDialogs, ACancelledPrintToFileDialogCancelsPrinting) {
  Options().Copies = 1;
  // An empty optional plays the user cancelling the save dialog.
  Dialogs.SaveAnswers.push_back(std::nullopt);
  EXPECT_FALSE(RunPrintDialog([](TqdzPrintDialog& Dialog) {
    Dialog.PrintersCB.SetItemIndex(1);
    Dialog.FileCB.SetIsChecked(true);
    Dialog.CopiesE.SetText("5");
    Dialog.OkB.Click();
  }));
  // Everything done before the cancelled save dialog is undone or never stored: the copies stay 1,
  // the printer goes back to index 0 and the counter's printer gets no file name.
  EXPECT_EQ(Options().Copies, 1);
  EXPECT_EQ(qdzPrinters().PrinterIndex(), 0);
  EXPECT_EQ(Printer(1).FileName(), "");
}

TEST_F(PrintDialogs, ThePrintersPropertiesPickTheDuplex) {
  struct Case {
    int Picked;
    int Expected;
  };
  // The printer's own numbers: 1 one-sided, 2 along the long edge, 3 along
  // the short one; none picked leaves the choice as it was.
  for (const Case& c : {Case{1, dmSimplex}, Case{2, dmVertical}, Case{3, dmHorizontal}, Case{-1, dmHorizontal}}) {
    Printer(0).PickedDuplex = c.Picked;
    // Set anew for each case. The last case picks nothing and so must end where it started, at
    // dmHorizontal.
    int duplex = dmHorizontal;
    EXPECT_TRUE(RunPrintDialog(
        [&c](TqdzPrintDialog& Dialog) {
          Dialog.PropButton.Click();
          EXPECT_EQ(Dialog.DuplexCB.ItemIndex(), c.Expected);
          Dialog.OkB.Click();
        },
        duplex));
    EXPECT_EQ(duplex, c.Expected) << c.Picked;
  }
  // One call per case, counted on the same printer object: the list is not rebuilt between the
  // dialogs.
  EXPECT_EQ(Printer(0).PropertiesShown, 4);
}

// --- The page settings ------------------------------------------------------

TEST_F(PrintDialogs, ThePageSettingsTextsAndLayout) {
  EXPECT_FALSE(RunPageSettings([](TqdzPageSettingsForm& Form) {
    EXPECT_EQ(Form.Caption(), "Page Settings");
    const std::pair<std::string, std::string> texts[] = {
        {Form.WidthL.Text(), "Width"},
        {Form.HeightL.Text(), "Height"},
        {Form.SizeL.Text(), "Size"},
        {Form.OrientationL.Text(), "Orientation"},
        {Form.LeftL.Text(), "Left"},
        {Form.TopL.Text(), "Top"},
        {Form.RightL.Text(), "Right"},
        {Form.BottomL.Text(), "Bottom"},
        {Form.MarginsL.Text(), "Margins"},
        {Form.PortraitRB.Text(), "Portrait"},
        {Form.LandscapeRB.Text(), "Landscape"},
        {Form.OKB.Text(), "OK"},
        {Form.CancelB.Text(), "Cancel"},
        {Form.OtherL.Text(), "Other"},
        {Form.ApplyToCurRB.Text(), "Apply to the current page"},
        {Form.ApplyToAllRB.Text(), "Apply to all pages"},
    };
    for (const auto& [shown, expected] : texts) EXPECT_EQ(shown, expected);
    EXPECT_EQ(Form.ClientWidth(), 286);
    EXPECT_EQ(Form.ClientHeight(), 359);
    EXPECT_EQ(Form.BorderStyle(), TFormBorderStyle::Single);
    EXPECT_EQ(Form.BorderIcons(), biSystemMenu);
    EXPECT_EQ(Form.OKB.Bounds(), (TBounds{126, 328, 75, 25}));
    EXPECT_EQ(Form.CancelB.Bounds(), (TBounds{206, 328, 75, 25}));
    EXPECT_EQ(Form.SizeCB.Bounds(), (TBounds{8, 18, 261, 21}));
    EXPECT_EQ(Form.WidthE.Bounds().Top, 46);
    EXPECT_EQ(Form.HeightE.Bounds().Top, 70);
    // Both pictures share the middle at 161 across: 148 + 13 and 145 + 16. Only one is visible at
    // a time, so turning the page seems to turn the picture in place.
    EXPECT_EQ(Form.PortraitImg.Bounds(), (TBounds{148, 21, 26, 32}));
    EXPECT_EQ(Form.LandscapeImg.Bounds(), (TBounds{145, 25, 32, 26}));
    EXPECT_EQ(Form.MarginRightE.Bounds(), (TBounds{203, 18, 40, 21}));
    EXPECT_EQ(Form.OtherL.Bounds(), (TBounds{4, 252, 277, 65}));
    // The current printer's papers, the page's chosen.
    EXPECT_EQ(Form.SizeCB.Items().ToVector(), (std::vector<std::string>{"Custom", "Letter", "A4", "A5"}));
    // Here index 0 is the custom size and not a default, so A4 is at index 2.
    EXPECT_EQ(Form.SizeCB.ItemIndex(), 2);
    EXPECT_TRUE(Form.PortraitRB.IsChecked());
    EXPECT_TRUE(Form.PortraitImg.Visible());
    EXPECT_FALSE(Form.LandscapeImg.Visible());
    EXPECT_TRUE(Form.ApplyToAllRB.IsChecked());
    Form.CancelB.Click();
  }));
}

TEST_F(PrintDialogs, LengthsShowInTheSettingsUnits) {
  // The fixture's page is A4 with 10 mm margins: 210 mm is 21 cm or about 8.27 in, and 10 mm is 1
  // cm or about 0.39 in. The inch texts go through qdzFloatToStr so that they match the form's
  // digits and decimal sign.
  struct Case {
    int Units;
    std::string Unit;
    std::string Width;
    std::string Margin;
  };
  // Every unit but inches is centimetres: 0, as 2 and 3, and values the
  // settings should not hold.
  for (const Case& c :
       {Case{0, "cm", "21", "1"}, Case{1, "in", qdzFloatToStr(210 / 25.4), qdzFloatToStr(10 / 25.4)},
        Case{2, "cm", "21", "1"}, Case{3, "cm", "21", "1"}, Case{4, "cm", "21", "1"}, Case{-1, "cm", "21", "1"}}) {
    Fixture.SetUnits(c.Units);
    EXPECT_FALSE(RunPageSettings([&c](TqdzPageSettingsForm& Form) {
      // The form keeps the number as it was given, even -1 or 4; only the conversion treats it as
      // centimetres.
      EXPECT_EQ(Form.Units, c.Units);
      for (const TLabel* label : {&Form.UnitL1, &Form.UnitL2, &Form.UnitL3, &Form.UnitL4, &Form.UnitL5, &Form.UnitL6})
        EXPECT_EQ(label->Text(), c.Unit) << c.Units;
      EXPECT_EQ(Form.WidthE.Text(), c.Width) << c.Units;
      EXPECT_EQ(Form.MarginLeftE.Text(), c.Margin) << c.Units;
      Form.CancelB.Click();
    }));
  }
}

TEST_F(PrintDialogs, EveryUnitButInchesConvertsAsCentimetres) {
  for (const int units : {0, 2, 4, 7, -3}) {
    Fixture.SetUnits(units);
    // The values are orientation, paper, width, height, then the left, top, right and bottom
    // margins, in millimetres. They are set on each pass because the pass before changed the width
    // and the left margin.
    qdzSetPageLayout(Fixture.Page(), {poPortrait, PaperCustom, 100, 150, 10, 12.5, 7, 20});
    EXPECT_TRUE(RunPageSettings([](TqdzPageSettingsForm& Form) {
      Form.WidthE.SetText("12");
      Form.MarginLeftE.SetText("3");
      Form.OKB.Click();
    }));
    const TqdzPageLayout layout = qdzPageLayout(Fixture.Page());
    // 12 cm typed is 120 mm stored, and 3 cm is 30 mm. The four lengths below were not edited and
    // must keep their values exactly.
    EXPECT_EQ(layout.PaperWidth, 120) << units;
    EXPECT_EQ(layout.PaperHeight, 150) << units;
    EXPECT_EQ(layout.LeftMargin, 30) << units;
    EXPECT_EQ(layout.TopMargin, 12.5) << units;
    EXPECT_EQ(layout.RightMargin, 7) << units;
    EXPECT_EQ(layout.BottomMargin, 20) << units;
  }
}

TEST_F(PrintDialogs, AnEditLeftAloneKeepsItsMillimetres) {
  Fixture.SetUnits(1);
  qdzSetPageLayout(Fixture.Page(), {poPortrait, PaperCustom, 10, 150, 10, 12.5, 7, 20});
  EXPECT_TRUE(RunPageSettings([](TqdzPageSettingsForm& Form) {
    EXPECT_EQ(Form.WidthE.Text(), qdzFloatToStr(10 / 25.4));
    EXPECT_EQ(Form.SizeCB.ItemIndex(), 0);
    Form.OKB.Click();
  }));
  const TqdzPageLayout layout = qdzPageLayout(Fixture.Page());
  // An exact comparison on purpose. 10 mm shows as 10 / 25.4 inches, which has no short decimal
  // form, so reading the text back could give a slightly different width. An edit nobody changed
  // must therefore not be converted back.
  EXPECT_EQ(layout.PaperWidth, 10);
  EXPECT_EQ(layout.PaperHeight, 150);
  EXPECT_EQ(layout.LeftMargin, 10);
  EXPECT_EQ(layout.TopMargin, 12.5);
  EXPECT_EQ(layout.RightMargin, 7);
  EXPECT_EQ(layout.BottomMargin, 20);
  EXPECT_EQ(layout.PaperSize, PaperCustom);
}

TEST_F(PrintDialogs, EnteringTenInchesStoresTwoHundredFiftyFourMillimetres) {
  Fixture.SetUnits(1);
  bool rebuild = false;
  EXPECT_TRUE(RunPageSettings(
      [](TqdzPageSettingsForm& Form) {
        EXPECT_EQ(Form.WidthE.Text(), qdzFloatToStr(210 / 25.4));
        Form.WidthE.SetText("10");
        // A comma is accepted as the decimal sign: half an inch is 0.5 * 25.4 = 12.7 mm.
        Form.MarginTopE.SetText("0,5");
        Form.OKB.Click();
      },
      rebuild));
  EXPECT_TRUE(rebuild);
  const TqdzPageLayout layout = qdzPageLayout(Fixture.Page());
  // The page was A4; a width typed by hand makes it custom, while the height keeps A4's 297.
  EXPECT_EQ(layout.PaperSize, PaperCustom);
  // 10 * 25.4 is computed in floating point, so this check allows for rounding; the untouched
  // lengths around it are compared exactly.
  EXPECT_DOUBLE_EQ(layout.PaperWidth, 254);
  EXPECT_EQ(layout.PaperHeight, 297);
  EXPECT_DOUBLE_EQ(layout.TopMargin, 12.7);
  EXPECT_EQ(layout.LeftMargin, 10);

  // In centimetres.
  Fixture.SetUnits(0);
  EXPECT_TRUE(RunPageSettings(
      [](TqdzPageSettingsForm& Form) {
        EXPECT_EQ(Form.WidthE.Text(), qdzFloatToStr(25.4));
        Form.HeightE.SetText("30");
        Form.ApplyToCurRB.SetIsChecked(true);
        Form.OKB.Click();
      },
      rebuild));
  // The variable still held true from the first run, so the dialog itself must have written false
  // when only the current page was changed.
  EXPECT_FALSE(rebuild);
  EXPECT_DOUBLE_EQ(qdzPageLayout(Fixture.Page()).PaperHeight, 300);
  EXPECT_DOUBLE_EQ(qdzPageLayout(Fixture.Page()).PaperWidth, 254);
}

TEST_F(PrintDialogs, TypingInTheWidthEditSwitchesToCustom) {
  EXPECT_FALSE(RunPageSettings([](TqdzPageSettingsForm& Form) {
    ASSERT_TRUE(Activate(Form));
    ASSERT_EQ(Form.SizeCB.ItemIndex(), 2);
    Form.WidthE.SetFocus();
    // End and Backspace turn "21" into "2", and the key then makes "22". Real keys are used so
    // that the edit's own change handling runs.
    QTest::keyClick(Form.WidthE.Widget(), Qt::Key_End);
    QTest::keyClick(Form.WidthE.Widget(), Qt::Key_Backspace);
    QTest::keyClick(Form.WidthE.Widget(), '2');
    EXPECT_EQ(Form.SizeCB.ItemIndex(), 0);
    EXPECT_EQ(Form.SizeCB.Items().Get(0), "Custom");
    // The size typed stays.
    EXPECT_EQ(Form.WidthE.Text(), "22");
    // Back to A4 first, so that the switch to Custom below can come only from the height.
    Form.SizeCB.SetItemIndex(2);
    Form.HeightE.SetText("40");
    EXPECT_EQ(Form.SizeCB.ItemIndex(), 0);
    Form.CancelB.Click();
  }));
  // Cancelled: the page is as it was.
  EXPECT_EQ(qdzPageLayout(Fixture.Page()).PaperWidth, 210);
  EXPECT_EQ(qdzPageLayout(Fixture.Page()).PaperSize, 9);
}

TEST_F(PrintDialogs, ChoosingAPaperOrTurningThePageShowsItsSize) {
  EXPECT_TRUE(RunPageSettings([](TqdzPageSettingsForm& Form) {
    // Index 3 is A5, 148 by 210 mm, shown in centimetres as 14.8 and 21.
    Form.SizeCB.SetItemIndex(3);
    EXPECT_EQ(Form.WidthE.Text(), qdzFloatToStr(14.8));
    EXPECT_EQ(Form.HeightE.Text(), "21");
    Form.LandscapeRB.SetIsChecked(true);
    EXPECT_TRUE(Form.LandscapeImg.Visible());
    EXPECT_FALSE(Form.PortraitImg.Visible());
    EXPECT_EQ(Form.WidthE.Text(), "21");
    EXPECT_EQ(Form.HeightE.Text(), qdzFloatToStr(14.8));
    Form.OKB.Click();
  }));
  const TqdzPageLayout layout = qdzPageLayout(Fixture.Page());
  // Still A5 although both edits changed twice. The sizes the form writes into them itself must
  // not count as typing, or the paper would have become custom.
  EXPECT_EQ(layout.PaperSize, 11);
  EXPECT_EQ(layout.Orientation, poLandscape);
  // The stored size is that of the turned page, so A5 in landscape is 210 wide and 148 high.
  EXPECT_EQ(layout.PaperWidth, 210);
  EXPECT_EQ(layout.PaperHeight, 148);

  // A size of one's own turns with the page.
  qdzSetPageLayout(Fixture.Page(), {poPortrait, PaperCustom, 100, 150, 10, 10, 10, 10});
  EXPECT_TRUE(RunPageSettings([](TqdzPageSettingsForm& Form) {
    Form.LandscapeRB.SetIsChecked(true);
    EXPECT_EQ(Form.WidthE.Text(), "15");
    EXPECT_EQ(Form.HeightE.Text(), "10");
    Form.OKB.Click();
  }));
  EXPECT_EQ(qdzPageLayout(Fixture.Page()).PaperWidth, 150);
  EXPECT_EQ(qdzPageLayout(Fixture.Page()).PaperHeight, 100);
  EXPECT_EQ(qdzPageLayout(Fixture.Page()).Orientation, poLandscape);
}

TEST_F(PrintDialogs, HeadlessBothAnswerCancel) {
  // TearDown stops the services once more after this, so stopping them twice has to be harmless.
  qdzStopHostServices();
  int duplex = dmVertical;
  // Starts as true, unlike in the other tests, so that a service which writes false while
  // answering cancel would be caught.
  bool rebuild = true;
  EXPECT_FALSE(qdzHostServices().PrintDialog(Fixture.Report(), duplex));
  EXPECT_FALSE(qdzHostServices().PageSettings(Fixture.Page(), Fixture.Report(), rebuild));
  EXPECT_EQ(duplex, dmVertical);
  EXPECT_TRUE(rebuild);
  // Nothing was logged, so the answers came without a form being shown.
  EXPECT_TRUE(Dialogs.Log.empty());
}

}  // namespace
}  // namespace quil
