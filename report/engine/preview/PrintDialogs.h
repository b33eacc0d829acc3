#pragma once
// The two modal windows printing asks the user through: the print dialog,
// which picks the printer, the pages, the copies and their order and writes
// them into the report's print options, and the page settings of a prepared
// page (paper, orientation, margins). The host services run them for the
// store and the preview (PrintDialog, PageSettings).
#include <cstdint>
#include <string>
#include <vector>

#include "platform/ui/Forms.h"
#include "platform/ui/Tracks.h"
#include "report/engine/model/ReportOptions.h"
#include "report/engine/preview/ReportForms.h"

namespace quil {

class TqdzCustomPrinter;
class TqdzReport;
class TqdzReportPage;

class TqdzPrintDialog : public TqdzForm {
public:
  // Fills the printer list from the machine's printers, the current one
  // chosen. AReport must be set before the dialog is shown.
  TqdzPrintDialog();

  // Shows the report's print options (run when the dialog is shown).
  void FormShow();

  TButton OkB{*this};
  TButton CancelB{*this};
  TSaveDialog FileDlg;
  TGroupBox Label12{*this};
  TLabel WhereL{Label12};
  TLabel WhereL1{Label12};
  TComboBox PrintersCB{Label12};
  TButton PropButton{Label12};
  TCheckBox FileCB{Label12};
  TGroupBox Label1{*this};
  TLabel DescrL{Label1};
  TRadioButton AllRB{Label1};
  TRadioButton CurPageRB{Label1};
  TRadioButton PageNumbersRB{Label1};
  TEdit PageNumbersE{Label1};
  TGroupBox Label2{*this};
  TLabel CopiesL{Label2};
  TImage CollateImg{Label2};
  TImage NonCollateImg{Label2};
  // Steps the copies up and down.
  TSmallScrollBar CopiesPB{Label2};
  TEdit CopiesE{Label2};
  TCheckBox CollateCB{Label2};
  TGroupBox ScaleGB{*this};
  TComboBox PagPageSizeCB{ScaleGB};
  TLabel NameL{ScaleGB};
  TLabel PagSizeL{ScaleGB};
  TComboBox PrintModeCB{ScaleGB};
  TGroupBox OtherGB{*this};
  TLabel PrintL{OtherGB};
  TLabel DuplexL{OtherGB};
  TComboBox PrintPagesCB{OtherGB};
  TComboBox DuplexCB{OtherGB};
  TLabel OrderL{OtherGB};
  TComboBox OrderCB{OtherGB};

  // The printer's index when the dialog was made: cancelling returns to it.
  uint32_t OldIndex = 0;
  TqdzReport* AReport = nullptr;
  TqdzDuplexMode ADuplexMode = dmNone;

private:
  void PrinterChanged();
  void PrintModeChanged();
  void PropertiesClicked();
  // Selects the sheet list's entry of that paper number; false when the
  // list has none.
  bool SelectSheet(int Paper);
  void Closing();

  // The paper number of each entry of the sheet list (0 for "Default").
  std::vector<int> FSheetPapers;
};

class TqdzPageSettingsForm : public TqdzForm {
public:
  TqdzPageSettingsForm();

  // Shows Page's paper, orientation and margins in the units of the
  // report's settings (run when the form is shown). Page and Report must be
  // set before.
  void FormShow();
  // After OK: whether the settings go to every page of the template (the
  // report is then prepared again) rather than to the prepared page alone.
  bool NeedRebuild() const { return ApplyToAllRB.IsChecked(); }

  TButton OKB{*this};
  TButton CancelB{*this};
  TGroupBox SizeL{*this};
  TLabel WidthL{SizeL};
  TLabel HeightL{SizeL};
  TLabel UnitL1{SizeL};
  TLabel UnitL2{SizeL};
  TEdit WidthE{SizeL};
  TEdit HeightE{SizeL};
  TComboBox SizeCB{SizeL};
  TGroupBox OrientationL{*this};
  TImage PortraitImg{OrientationL};
  TImage LandscapeImg{OrientationL};
  TRadioButton PortraitRB{OrientationL};
  TRadioButton LandscapeRB{OrientationL};
  TGroupBox MarginsL{*this};
  TLabel LeftL{MarginsL};
  TLabel TopL{MarginsL};
  TLabel RightL{MarginsL};
  TLabel BottomL{MarginsL};
  TLabel UnitL3{MarginsL};
  TLabel UnitL4{MarginsL};
  TLabel UnitL5{MarginsL};
  TLabel UnitL6{MarginsL};
  TEdit MarginLeftE{MarginsL};
  TEdit MarginTopE{MarginsL};
  TEdit MarginRightE{MarginsL};
  TEdit MarginBottomE{MarginsL};
  TGroupBox OtherL{*this};
  TRadioButton ApplyToCurRB{OtherL};
  TRadioButton ApplyToAllRB{OtherL};

  TqdzReportPage* Page = nullptr;
  TqdzReport* Report = nullptr;
  // The settings' units: 1 is inches, any other value centimetres.
  int32_t Units = 0;
  // Set while the form changes its own controls, whose handlers then do
  // nothing.
  bool Updating = false;

private:
  // Millimetres in one unit of the form.
  double UnitSize() const { return Units == 1 ? 25.4 : 10; }
  // Shows Millimetres in the edit, in the form's units.
  void ShowMillimetres(TEdit& Edit, double Millimetres);
  // The edit's value in millimetres: the one it was given while its text is
  // still the one shown, so that a value the user left alone does not move
  // by the rounding of its text.
  double Millimetres(const TEdit& Edit) const;
  // The number of the paper chosen in the list (the printer's first, the
  // custom paper, for none).
  int SelectedPaper(const TqdzCustomPrinter& Printer) const;
  void OrientationChanged();
  void PaperChanged();
  void SizeEdited();
  void Closing();

  struct TShown {
    const TEdit* Edit;
    std::string Text;
    double Millimetres;
  };
  std::vector<TShown> FShown;
};

}  // namespace quil
