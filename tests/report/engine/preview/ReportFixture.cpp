/*
 * Builds one report and one page behind a private struct and hands out references to them, which
 * hold as long as the fixture lives. The constructor starts scripting and registers the recording
 * engine before it makes the report, and the destructor frees both objects before it clears that
 * registration. SetUnits reaches the report only through the settings file, whose path the
 * constructor gave it.
 */
#include "tests/report/engine/preview/ReportFixture.h"

#include <fstream>

#include "report/engine/model/ReportPages.h"
#include "tests/common/TempDir.h"
#include "tests/report/engine/model/ReportDoubles.h"

namespace quil::test {

struct ReportFixture::Parts {
  TempDir Folder;
  std::unique_ptr<TqdzReport> Report;
  std::unique_ptr<TqdzReportPage> Page;
};

ReportFixture::ReportFixture() : FParts(std::make_unique<Parts>()) {
  StartReportScripting();
  RegisterRecordingEngine();
  FParts->Report = QuietReport();
  FParts->Report->SetIniFile((FParts->Folder.Path() / "settings.ini").string());
  FParts->Page = std::make_unique<TqdzReportPage>();
  for (auto set : {&TqdzReportPage::SetLeftMargin, &TqdzReportPage::SetTopMargin, &TqdzReportPage::SetRightMargin,
                   &TqdzReportPage::SetBottomMargin})
    (FParts->Page.get()->*set)(10);
}

// The temporary folder goes last, with FParts, after this body has run.
ReportFixture::~ReportFixture() {
  FParts->Page.reset();
  FParts->Report.reset();
  qdzRegisterEngineClasses(nullptr, nullptr, nullptr);
}

TqdzReport& ReportFixture::Report() { return *FParts->Report; }

TqdzReportPage& ReportFixture::Page() { return *FParts->Page; }

void ReportFixture::SetPreviewPage(int Page) { FParts->Report->PreviewPages()->CurPreviewPage = Page; }

void ReportFixture::SetUnits(int Units) {
  std::ofstream((FParts->Folder.Path() / "settings.ini").string()) << "[TqdzDesignerForm]\nUnits=" << Units << "\n";
}

}  // namespace quil::test
