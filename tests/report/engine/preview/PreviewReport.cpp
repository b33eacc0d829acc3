/*
 * Builds a report template in memory, one page holding one master data band and one memo, and
 * drives the real engine and page store over it. The constructor registers the store and engine
 * before it makes the report; Prepare or ShowReport then runs it, and the remaining calls read or
 * change that same report. Progress from the run is passed on to OnPage.
 */
#include "tests/report/engine/preview/PreviewReport.h"

#include "report/engine/model/Bands.h"
#include "report/engine/model/MemoView.h"
#include "report/engine/model/Report.h"
#include "report/engine/model/ReportPages.h"
#include "report/engine/run/Engine.h"
#include "report/engine/run/PreviewPages.h"
#include "tests/report/engine/model/ReportDoubles.h"

namespace quil::test {

struct PreviewReport::Parts {
  std::unique_ptr<TqdzReport> Report;
};

PreviewReport::PreviewReport(int Pages) : FParts(std::make_unique<Parts>()) {
  StartReportScripting();
  qdzRegisterPreviewPages();
  qdzRegisterEngine();
  FParts->Report = QuietReport();
  TqdzReport& report = *FParts->Report;
  report.SetName("Report1");
  report.EngineOptions()->SetDestroyForms(false);
  report.PreviewOptions()->Maximized = false;
  report.PrintOptions()->ShowDialog = false;
  auto* page = new TqdzReportPage(&report);
  page->SetName("Page1");
  for (auto set : {&TqdzReportPage::SetLeftMargin, &TqdzReportPage::SetTopMargin, &TqdzReportPage::SetRightMargin,
                   &TqdzReportPage::SetBottomMargin})
    (page->*set)(10);
  // One band a page: taller than half the printable height.
  auto* band = new TqdzMasterData(page);
  band->SetName("MasterData1");
  band->SetBounds(0, 0, 700, 700);
  // An A4 page is about 1123 pixels high; less two margins of 10 mm (38 pixels each) it leaves
  // 1047, so two bands of 700 never share a page and the row count is the page count.
  band->SetRowCount(Pages);
  band->SetOutlineText("'Item'");
  auto* memo = new TqdzMemoView(band);
  memo->SetName("Memo1");
  memo->SetBounds(0, 0, 300, 20);
  memo->SetMemoText("Linha [Line#]");
  page->AlignChildren();
  // OnPage is looked up at each call, so a test may set it after construction. The lambda holds
  // this, which is why the object must stay where it is.
  report.OnProgress = [this](TqdzReport*, TqdzProgressType Type, int Progress) {
    if (Type == ptRunning && OnPage) OnPage(Progress);
  };
}

PreviewReport::~PreviewReport() = default;

TqdzReport& PreviewReport::Report() { return *FParts->Report; }

TqdzPreviewOptions& PreviewReport::Options() { return *FParts->Report->PreviewOptions(); }

bool PreviewReport::Prepare() { return FParts->Report->PrepareReport(true); }

void PreviewReport::ShowReport() {
  FParts->Report->SetOldStyleProgress(false);
  FParts->Report->SetShowProgress(false);
  FParts->Report->ShowReport();
}

void PreviewReport::Attach(TComponent* Preview) {
  // A component that is no TqdzCustomPreview casts to null, and the report is then given no
  // preview.
  FParts->Report->SetPreview(dynamic_cast<TqdzCustomPreview*>(Preview));
}

TqdzPreviewWindow* PreviewReport::Window() { return FParts->Report->PreviewForm(); }

int PreviewReport::StorePages() { return FParts->Report->PreviewPages()->GetCount(); }

void PreviewReport::SetPrintFile(const std::string& FileName) {
  FParts->Report->PrintOptions()->PrnOutFileName = FileName;
}

bool PreviewReport::Terminated() { return FParts->Report->Terminated(); }

}  // namespace quil::test
