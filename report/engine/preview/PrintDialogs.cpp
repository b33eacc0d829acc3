/*
 * Builds two dialogs, one for the print options of a report and one for the size, orientation and
 * margins of a page. In both, the constructor places and wires the controls, FormShow fills them
 * from the report or page, and Closing writes them back only when the result is mrOk; the report
 * and the page must therefore be set before the form is shown. Both work on the current printer of
 * qdzPrinters, which the print dialog switches as soon as another is picked. The page dialog keeps
 * its Updating flag on while it fills its own fields, so that their handlers stay out.
 */
#include "report/engine/preview/PrintDialogs.h"

#include <QKeySequence>
#include <QShortcut>
#include <QWidget>
#include <algorithm>
#include <filesystem>
#include <initializer_list>
#include <memory>

#include "foundation/runtime/NumberText.h"
#include "report/engine/core/PrinterModel.h"
#include "report/engine/core/ReportResources.h"
#include "report/engine/core/ReportUtils.h"
#include "report/engine/preview/ReportAccess.h"

namespace quil {

namespace {

// The most copies the up-down steps to.
constexpr int kMaxCopies = 999;

// The order of Names gives an entry its meaning: Closing casts the chosen index of most lists
// straight to the option's value, so such a list and its enumeration must keep the same order.
void FillList(TComboBox& List, std::initializer_list<const char*> Names) {
  List.Clear();
  for (const char* name : Names) List.Items().Add(qdzResources().Get(name));
  List.SetItemIndex(0);
}

// The list's index of an option's value, none for a value it lacks.
int ListIndex(const TComboBox& List, int Value) { return Value >= 0 && Value < List.Count() ? Value : -1; }

// Pressing Key anywhere in the form presses Button.
void PressOnKey(TForm& Form, Qt::Key Key, TButton& Button) {
  // The form's widget owns the shortcut and deletes it. The handler keeps a reference to Button,
  // which must therefore last as long as that widget.
  auto* shortcut = new QShortcut(QKeySequence(Key), Form.Widget());
  QObject::connect(shortcut, &QShortcut::activated, Form.Widget(), [&Button] { CallHandler([&] { Button.Click(); }); });
}

// The form's Updating flag, on for the scope's life.
class TUpdatingScope {
public:
  // Ends by clearing the flag, also when an exception leaves the scope, and not by restoring it,
  // so scopes must not be nested; PaperChanged and SizeEdited return before opening one if the
  // flag is already on.
  explicit TUpdatingScope(bool& Flag) : FFlag(Flag) { FFlag = true; }
  ~TUpdatingScope() { FFlag = false; }
  TUpdatingScope(const TUpdatingScope&) = delete;
  TUpdatingScope& operator=(const TUpdatingScope&) = delete;

private:
  bool& FFlag;
};

}  // namespace

// TqdzPrintDialog

TqdzPrintDialog::TqdzPrintDialog() {
  SetCaption(qdzGet(200));
  SetClientWidth(557);
  SetClientHeight(333);
  TForm::SetPosition(TFormPosition::ScreenCenter);

  OkB.SetText(qdzGet(1));
  OkB.SetBounds(398, 304, 75, 25);
  OkB.OnClick = [this](TObject*) { SetModalResult(mrOk); };
  CancelB.SetText(qdzGet(2));
  CancelB.SetBounds(478, 304, 75, 25);
  CancelB.OnClick = [this](TObject*) { SetModalResult(mrCancel); };
  // OK is the default button, Cancel the one Escape presses.
  PressOnKey(*this, Qt::Key_Return, OkB);
  PressOnKey(*this, Qt::Key_Enter, OkB);
  PressOnKey(*this, Qt::Key_Escape, CancelB);
  FileDlg.SetTitle(qdzGet(507));
  FileDlg.SetFilter(qdzGet(510));
  // The file printed into is the one named, with the printer files'
  // extension: a name typed without it gets it before the dialog asks
  // whether to replace a file of that name.
  FileDlg.SetDefaultExt("prn");
  FileDlg.SetOverwritePrompt(true);

  Label12.SetText(qdzGet(201));
  Label12.SetBounds(4, 4, 549, 73);
  PrintersCB.SetBounds(60, 16, 329, 21);
  PropButton.SetText(qdzGet(209));
  PropButton.SetBounds(444, 16, 95, 22);
  WhereL.SetText(qdzGet(208));
  WhereL.SetBounds(8, 48, 48, 17);
  WhereL1.SetBounds(60, 48, 329, 17);
  FileCB.SetText(qdzGet(210));
  FileCB.SetBounds(408, 48, 133, 17);

  Label1.SetText(qdzGet(202));
  Label1.SetBounds(4, 80, 261, 117);
  AllRB.SetText(qdzGet(3));
  AllRB.SetBounds(8, 20, 241, 17);
  CurPageRB.SetText(qdzGet(4));
  CurPageRB.SetBounds(8, 40, 241, 17);
  PageNumbersRB.SetText(qdzGet(5));
  PageNumbersRB.SetBounds(8, 60, 73, 17);
  PageNumbersE.SetBounds(84, 58, 165, 21);
  DescrL.SetText(qdzGet(9));
  DescrL.SetBounds(8, 82, 249, 29);
  DescrL.SetWordWrap(true);
  AllRB.SetIsChecked(true);

  Label2.SetText(qdzGet(205));
  Label2.SetBounds(272, 80, 281, 117);
  CopiesL.SetText(qdzGet(203));
  CopiesL.SetBounds(8, 20, 129, 17);
  CopiesE.SetText("1");
  CopiesE.SetBounds(140, 16, 113, 21);
  CopiesPB.SetOrientation(TOrientation::Vertical);
  CopiesPB.SetBounds(253, 16, 16, 21);
  // The bar's top is the most copies, so that its upper arrow adds one.
  CopiesPB.SetMin(1);
  CopiesPB.SetMax(kMaxCopies);
  CopiesPB.SetSmallChange(1);
  CopiesPB.SetValue(kMaxCopies);
  // The bar's sense is turned round: a value of 999 gives 1000 - 999 = 1 copy, and one step up to
  // 998 gives 2.
  CopiesPB.OnChange = [this](TObject*) {
    CopiesE.SetText(IntToStr(kMaxCopies + 1 - static_cast<int>(CopiesPB.Value())));
  };
  CollateImg.SetBounds(8, 48, 89, 41);
  NonCollateImg.SetBounds(8, 48, 89, 41);
  CollateCB.SetText(qdzGet(204));
  CollateCB.SetBounds(140, 58, 129, 17);

  ScaleGB.SetText(qdzGet(213));
  ScaleGB.SetBounds(272, 200, 281, 97);
  PrintModeCB.SetBounds(12, 16, 257, 21);
  PrintModeCB.SetEnabled(false);
  NameL.SetText(qdzGet(212));
  NameL.SetBounds(12, 44, 125, 17);
  PagSizeL.SetText(qdzGet(214));
  PagSizeL.SetBounds(12, 68, 125, 17);
  PagPageSizeCB.SetBounds(140, 64, 129, 21);
  PagPageSizeCB.SetEnabled(false);

  OtherGB.SetText(qdzGet(207));
  OtherGB.SetBounds(4, 200, 261, 97);
  PrintL.SetText(qdzGet(206));
  PrintL.SetBounds(8, 20, 73, 17);
  PrintPagesCB.SetBounds(84, 16, 165, 21);
  OrderL.SetText(qdzGet(211));
  OrderL.SetBounds(8, 44, 73, 17);
  OrderCB.SetBounds(84, 40, 165, 21);
  DuplexL.SetText(qdzGet(216));
  DuplexL.SetBounds(8, 68, 73, 17);
  DuplexCB.SetBounds(84, 64, 165, 21);

  FillList(OrderCB, {"poDirect", "poReverse"});
  FillList(PrintPagesCB, {"ppAll", "ppOdd", "ppEven"});
  FillList(DuplexCB, {"dupDefault", "dupVert", "dupHorz", "dupSimpl"});
  FillList(PrintModeCB, {"pmDefault", "pmSplit", "pmJoin", "pmScale"});

  TqdzCustomPrinters& printers = qdzPrinters();
  for (int i = 0; i < printers.Count(); ++i) PrintersCB.Items().Add(printers.GetItem(i)->Name());
  PrintersCB.SetItemIndex(printers.PrinterIndex());
  // Called by hand, as the change handler is wired only below: it fills the port and the sheet
  // list FormShow chooses from.
  PrinterChanged();
  OldIndex = static_cast<uint32_t>(printers.PrinterIndex());

  PrintersCB.OnChange = [this](TObject*) { PrinterChanged(); };
  PrintModeCB.OnChange = [this](TObject*) { PrintModeChanged(); };
  PropButton.OnClick = [this](TObject*) { PropertiesClicked(); };
  // Entering the field picks its button and picking the button enters the field, so that typing
  // page numbers is enough to have them used.
  PageNumbersE.OnEnter = [this](TObject*) { PageNumbersRB.SetIsChecked(true); };
  PageNumbersRB.OnChange = [this](TObject*) {
    if (PageNumbersRB.IsChecked() && TForm::Visible()) PageNumbersE.SetFocus();
  };
  OnShow = [this](TObject*) { FormShow(); };
  OnClose = [this](TObject*, TCloseAction&) { Closing(); };
}

void TqdzPrintDialog::FormShow() {
  const TqdzPrintOptions& options = qdzReportPrintOptions(*AReport);
  CollateCB.SetIsChecked(options.Collate);
  PageNumbersE.SetText(options.PageNumbers);
  if (!options.PageNumbers.empty()) PageNumbersRB.SetIsChecked(true);
  PrintPagesCB.SetItemIndex(ListIndex(PrintPagesCB, options.PrintPages));
  OrderCB.SetItemIndex(options.Reverse ? 1 : 0);
  PrintModeCB.SetItemIndex(ListIndex(PrintModeCB, options.PrintMode));
  DuplexCB.SetItemIndex(ListIndex(DuplexCB, ADuplexMode));
  // Has to come before SelectSheet: it settles the sheet for the mode, and with the default mode
  // that stays on the first entry. PrintOnSheet is a paper number, not an index; if the printer
  // lacks it, the sheet chosen here remains.
  PrintModeChanged();
  if (options.PrintMode != pmDefault) SelectSheet(static_cast<int>(options.PrintOnSheet));
}

bool TqdzPrintDialog::SelectSheet(int Paper) {
  // Starts at 1, since entry 0 is the default sheet, whose 0 is no paper to look for. With papers
  // 0, 8 and 9, a search for 9 chooses entry 2; a failed one leaves the choice alone.
  for (size_t i = 1; i < FSheetPapers.size(); ++i)
    if (FSheetPapers[i] == Paper) {
      PagPageSizeCB.SetItemIndex(static_cast<int>(i));
      return true;
    }
  return false;
}

void TqdzPrintDialog::PrinterChanged() {
  // The sheet is remembered by paper number, because the next printer may list its papers in
  // another order; the default sheet and no choice both give -1.
  const int sheet = PagPageSizeCB.ItemIndex();
  const int remembered = sheet > 0 && sheet < static_cast<int>(FSheetPapers.size()) ? FSheetPapers[sheet] : -1;

  TqdzCustomPrinters& printers = qdzPrinters();
  printers.SetPrinterIndex(PrintersCB.ItemIndex());
  TqdzCustomPrinter* printer = printers.GetCurrentPrinter();
  WhereL1.SetText(printer ? printer->Port() : "");

  PagPageSizeCB.Clear();
  FSheetPapers.clear();
  // FSheetPapers runs parallel to the list: each entry added gets its number, and a custom paper
  // is left out of both.
  PagPageSizeCB.Items().Add(qdzResources().Get("pgDefault"));
  FSheetPapers.push_back(0);
  if (printer)
    for (int i = 0; i < printer->Papers().Count(); ++i) {
      if (printer->Papers().Numbers(i) == PaperCustom) continue;
      PagPageSizeCB.Items().Add(printer->Papers().Names(i));
      FSheetPapers.push_back(printer->Papers().Numbers(i));
    }
  if (remembered < 0 || !SelectSheet(remembered)) PagPageSizeCB.SetItemIndex(0);
}

void TqdzPrintDialog::PrintModeChanged() {
  if (PrintModeCB.ItemIndex() == pmDefault) {
    PagPageSizeCB.SetItemIndex(0);
    PagPageSizeCB.SetEnabled(false);
    return;
  }
  PagPageSizeCB.SetEnabled(true);
  // The other modes need a real sheet: from the default entry the list moves to paper 9, and if
  // the printer lacks that, nothing is chosen. A sheet picked before stays.
  if (PagPageSizeCB.ItemIndex() == 0 && !SelectSheet(9)) PagPageSizeCB.SetItemIndex(-1);
}

void TqdzPrintDialog::PropertiesClicked() {
  TqdzCustomPrinter* printer = qdzPrinters().GetCurrentPrinter();
  if (!printer) return;
  printer->PropertiesDlg();
  const int picked = printer->Duplex();
  // The printer's numbers are moved to the dialog's: 1 becomes dmSimplex, 2 becomes 1 and 3
  // becomes 2. A printer's 0 gives -1, and the choice stays as it was.
  const int mode = picked == 1 ? dmSimplex : picked - 1;
  if (mode > 0) {
    ADuplexMode = static_cast<TqdzDuplexMode>(mode);
    DuplexCB.SetItemIndex(ListIndex(DuplexCB, mode));
  }
}

void TqdzPrintDialog::Closing() {
  TqdzCustomPrinters& printers = qdzPrinters();
  if (ModalResult() == mrOk) {
    if (TqdzCustomPrinter* printer = printers.GetCurrentPrinter()) {
      // Clears a file name left from an earlier print, so that a file is printed into only when
      // FileCB is checked.
      printer->SetFileName("");
      if (FileCB.IsChecked()) {
        // The extension is forced: out.txt becomes out.prn. Giving up the file dialog turns OK
        // into Cancel.
        if (FileDlg.Execute())
          printer->SetFileName(std::filesystem::path(FileDlg.FileName()).replace_extension(".prn").string());
        else
          SetModalResult(mrCancel);
      }
    }
  }
  // Asked again rather than as an else, because the file dialog may just have changed the result;
  // the printer then goes back too.
  if (ModalResult() != mrOk) {
    printers.SetPrinterIndex(static_cast<int>(OldIndex));
    return;
  }
  // One field after the other: a copies field that is no number stops here
  // and leaves every option as it was.
  TqdzPrintOptions& options = qdzReportPrintOptions(*AReport);
  options.Copies = StrToInt(CopiesE.Text());
  options.Collate = CollateCB.IsChecked();
  // The page numbers are stored as text: empty for all pages, the preview's page for the current
  // one, otherwise the field as typed, unchecked here.
  if (AllRB.IsChecked()) {
    options.PageNumbers.clear();
  } else if (CurPageRB.IsChecked()) {
    options.PageNumbers = IntToStr(qdzReportPreviewPage(*AReport));
  } else {
    options.PageNumbers = PageNumbersE.Text();
  }
  // No choice is -1, which max turns into 0, so that it counts as the first entry.
  options.PrintPages = static_cast<TqdzPrintPages>(std::max(PrintPagesCB.ItemIndex(), 0));
  ADuplexMode = static_cast<TqdzDuplexMode>(std::max(DuplexCB.ItemIndex(), 0));
  options.Reverse = OrderCB.ItemIndex() == 1;
  options.PrintMode = static_cast<TqdzPrintMode>(std::max(PrintModeCB.ItemIndex(), 0));
}

// TqdzPageSettingsForm

TqdzPageSettingsForm::TqdzPageSettingsForm() {
  SetBorderStyle(TFormBorderStyle::Single);
  SetBorderIcons(biSystemMenu);
  SetClientWidth(286);
  SetClientHeight(359);
  TForm::SetPosition(TFormPosition::ScreenCenter);

  OKB.SetBounds(126, 328, 75, 25);
  OKB.OnClick = [this](TObject*) { SetModalResult(mrOk); };
  CancelB.SetBounds(206, 328, 75, 25);
  CancelB.OnClick = [this](TObject*) { SetModalResult(mrCancel); };

  SizeL.SetBounds(4, 4, 277, 101);
  SizeCB.SetBounds(8, 18, 261, 21);
  WidthL.SetBounds(8, 50, 53, 17);
  HeightL.SetBounds(8, 74, 53, 17);
  WidthE.SetBounds(64, 46, 45, 21);
  HeightE.SetBounds(64, 70, 45, 21);
  UnitL1.SetBounds(112, 50, 29, 17);
  UnitL2.SetBounds(112, 74, 29, 17);

  OrientationL.SetBounds(4, 108, 277, 65);
  PortraitRB.SetBounds(8, 20, 133, 17);
  LandscapeRB.SetBounds(8, 40, 133, 17);
  PortraitImg.SetBounds(148, 21, 26, 32);
  LandscapeImg.SetBounds(145, 25, 32, 26);

  MarginsL.SetBounds(4, 176, 277, 73);
  LeftL.SetBounds(8, 22, 53, 17);
  TopL.SetBounds(8, 46, 53, 17);
  RightL.SetBounds(144, 22, 56, 17);
  BottomL.SetBounds(144, 46, 56, 17);
  MarginLeftE.SetBounds(64, 18, 40, 21);
  MarginTopE.SetBounds(64, 42, 40, 21);
  MarginRightE.SetBounds(203, 18, 40, 21);
  MarginBottomE.SetBounds(203, 42, 40, 21);
  UnitL3.SetBounds(108, 22, 29, 17);
  UnitL4.SetBounds(108, 46, 29, 17);
  UnitL5.SetBounds(247, 22, 26, 17);
  UnitL6.SetBounds(247, 46, 26, 17);

  OtherL.SetBounds(4, 252, 277, 65);
  ApplyToCurRB.SetBounds(8, 20, 261, 17);
  ApplyToAllRB.SetBounds(8, 40, 261, 17);
  ApplyToAllRB.SetIsChecked(true);

  // A turn may change both buttons; acting only on the one now checked turns the page once.
  PortraitRB.OnChange = [this](TObject*) {
    if (PortraitRB.IsChecked()) OrientationChanged();
  };
  LandscapeRB.OnChange = [this](TObject*) {
    if (LandscapeRB.IsChecked()) OrientationChanged();
  };
  SizeCB.OnChange = [this](TObject*) { PaperChanged(); };
  WidthE.OnChangeTracking = [this](TObject*) { SizeEdited(); };
  HeightE.OnChangeTracking = [this](TObject*) { SizeEdited(); };
  OnShow = [this](TObject*) { FormShow(); };
  OnClose = [this](TObject*, TCloseAction&) { Closing(); };
}

void TqdzPageSettingsForm::FormShow() {
  // On for the whole filling: otherwise setting a field or button could run PaperChanged or
  // SizeEdited and replace the page's own size.
  const TUpdatingScope updating(Updating);

  SetCaption(qdzGet(400));
  WidthL.SetText(qdzGet(401));
  HeightL.SetText(qdzGet(402));
  SizeL.SetText(qdzGet(403));
  OrientationL.SetText(qdzGet(404));
  LeftL.SetText(qdzGet(405));
  TopL.SetText(qdzGet(406));
  RightL.SetText(qdzGet(407));
  BottomL.SetText(qdzGet(408));
  MarginsL.SetText(qdzGet(409));
  PortraitRB.SetText(qdzGet(410));
  LandscapeRB.SetText(qdzGet(411));
  OKB.SetText(qdzGet(1));
  CancelB.SetText(qdzGet(2));
  OtherL.SetText(qdzGet(412));
  ApplyToCurRB.SetText(qdzGet(413));
  ApplyToAllRB.SetText(qdzGet(414));

  Units = qdzReportUnits(*Report);
  const std::string unit = qdzResources().Get(Units == 1 ? "uInch" : "uCm");
  for (TLabel* label : {&UnitL1, &UnitL2, &UnitL3, &UnitL4, &UnitL5, &UnitL6}) label->SetText(unit);

  SizeCB.Clear();
  const TqdzPageLayout layout = qdzPageLayout(*Page);
  if (const TqdzCustomPrinter* printer = qdzPrinters().GetCurrentPrinter()) {
    for (int i = 0; i < printer->Papers().Count(); ++i) SizeCB.Items().Add(printer->Papers().Names(i));
    const int paper = printer->PaperIndex(layout.PaperSize);
    SizeCB.SetItemIndex(paper >= 0 ? paper : printer->PaperIndex(PaperCustom));
  }

  FShown.clear();
  ShowMillimetres(WidthE, layout.PaperWidth);
  ShowMillimetres(HeightE, layout.PaperHeight);
  ShowMillimetres(MarginLeftE, layout.LeftMargin);
  ShowMillimetres(MarginTopE, layout.TopMargin);
  ShowMillimetres(MarginRightE, layout.RightMargin);
  ShowMillimetres(MarginBottomE, layout.BottomMargin);

  if (layout.Orientation == poPortrait)
    PortraitRB.SetIsChecked(true);
  else
    LandscapeRB.SetIsChecked(true);
  // Called for the picture alone: with Updating on, PaperChanged returns at once and the page's
  // size stays.
  OrientationChanged();
}

void TqdzPageSettingsForm::ShowMillimetres(TEdit& Edit, double Millimetres) {
  const std::string text = qdzFloatToStr(Millimetres / UnitSize());
  Edit.SetText(text);
  for (TShown& shown : FShown)
    if (shown.Edit == &Edit) {
      shown = {&Edit, text, Millimetres};
      return;
    }
  FShown.push_back({&Edit, text, Millimetres});
}

double TqdzPageSettingsForm::Millimetres(const TEdit& Edit) const {
  const std::string text = Edit.Text();
  // Only a text equal to the one shown stands for the remembered value; an edited one is parsed
  // and multiplied by the unit.
  for (const TShown& shown : FShown)
    if (shown.Edit == &Edit && shown.Text == text) return shown.Millimetres;
  return qdzStrToFloat(text) * UnitSize();
}

int TqdzPageSettingsForm::SelectedPaper(const TqdzCustomPrinter& Printer) const {
  const TListBoxItem* item = SizeCB.Selected();
  return Printer.PaperNameToNumber(item ? item->Text() : "");
}

void TqdzPageSettingsForm::OrientationChanged() {
  PortraitImg.SetVisible(PortraitRB.IsChecked());
  LandscapeImg.SetVisible(LandscapeRB.IsChecked());
  PaperChanged();
}

void TqdzPageSettingsForm::PaperChanged() {
  if (Updating || SizeCB.Count() == 0) return;
  TqdzCustomPrinter* printer = qdzPrinters().GetCurrentPrinter();
  if (!printer) return;
  // Keeps the two ShowMillimetres calls below from running SizeEdited, which would move the list
  // to its first entry.
  const TUpdatingScope updating(Updating);
  // Read before the fields are overwritten below with what the printer reports. A custom size of
  // 100 by 150 is passed on as 150 by 100, and so changes sides with the orientation.
  const double width = Millimetres(WidthE);
  const double height = Millimetres(HeightE);
  const int paper = SelectedPaper(*printer);
  const TPrinterOrientation orientation = LandscapeRB.IsChecked() ? poLandscape : poPortrait;
  // A size of one's own is turned with the page.
  if (paper == PaperCustom)
    printer->SetViewParams(paper, height, width, orientation);
  else
    printer->SetViewParams(paper, width, height, orientation);
  ShowMillimetres(WidthE, printer->PaperWidth());
  ShowMillimetres(HeightE, printer->PaperHeight());
}

void TqdzPageSettingsForm::SizeEdited() {
  if (Updating) return;
  // Choosing an entry could otherwise run PaperChanged, which writes over the size being typed.
  const TUpdatingScope updating(Updating);
  SizeCB.SetItemIndex(0);
}

// The page is changed by one call at the end, after the fields have been read. Without a printer
// the size counts as custom.
void TqdzPageSettingsForm::Closing() {
  if (ModalResult() != mrOk) return;
  TqdzPageLayout layout;
  layout.Orientation = LandscapeRB.IsChecked() ? poLandscape : poPortrait;
  layout.PaperWidth = Millimetres(WidthE);
  layout.PaperHeight = Millimetres(HeightE);
  const TqdzCustomPrinter* printer = qdzPrinters().GetCurrentPrinter();
  layout.PaperSize = printer ? SelectedPaper(*printer) : PaperCustom;
  layout.LeftMargin = Millimetres(MarginLeftE);
  layout.TopMargin = Millimetres(MarginTopE);
  layout.RightMargin = Millimetres(MarginRightE);
  layout.BottomMargin = Millimetres(MarginBottomE);
  qdzSetPageLayout(*Page, layout);
}

}  // namespace quil
