#pragma once
// The main window with the month's own report in place of the recording
// one: the report start-up run for each test, the PDF printer on and the
// machine's printers out of reach.
#include <memory>

#include "app/RelatorioDoMes.h"
#include "report/engine/preview/ReportStartup.h"
#include "tests/app/MainFixture.h"
#include "tests/common/PrivateCups.h"

namespace quil::test {

class MainWithReportTest : public MainTest {
protected:
  ScopedPdfPrinter PdfOn{true};
  std::unique_ptr<app::TRelatorioDoMes> Relatorio;

  void SetUp() override {
    qdzStartReports();
    Relatorio = std::make_unique<app::TRelatorioDoMes>();
    Main->MonthReport = Relatorio.get();
  }
  void TearDown() override {
    Main->MonthReport = nullptr;
    Relatorio.reset();
    qdzStopReports();
  }
};

}  // namespace quil::test
