/*
 * Each function reaches through qdzReport1() to the engine's report and hands back plain text,
 * counts or a page reference, so callers need only forward declarations.
 */
#include "tests/app/MonthReportAccess.h"

#include "app/RelatorioDoMes.h"
#include "foundation/runtime/Streams.h"
#include "report/engine/model/Report.h"
#include "report/engine/model/ReportBases.h"
#include "report/engine/model/ReportPages.h"

namespace quil::test {

std::string ReportErrors(app::TRelatorioDoMes& Report) { return Report.qdzReport1().Errors().Text(); }

std::string SavedTemplate(app::TRelatorioDoMes& Report) {
  TStringStream saved;
  Report.qdzReport1().SaveToStream(saved);
  return saved.DataString();
}

// Counts prepared output; the template's own pages are what PagesCount() counts.
int PreparedPages(app::TRelatorioDoMes& Report) { return Report.qdzReport1().PreviewPages()->GetCount(); }

bool PrintPreparedTo(app::TRelatorioDoMes& Report, const std::string& File) {
  TqdzReport& report = Report.qdzReport1();
  report.PrintOptions()->ShowDialog = false;
  // Both options stay set on the report after the call; an empty File clears an earlier name, and
  // the PDF printer then asks for one.
  report.PrintOptions()->PrnOutFileName = File;
  return report.Print();
}

TqdzReportPage& FirstPage(app::TRelatorioDoMes& Report) {
  // The cast gives null for a page of another kind, so such pages ahead of the first report page
  // are skipped.
  for (int i = 0; i < Report.qdzReport1().PagesCount(); ++i)
    if (auto* page = dynamic_cast<TqdzReportPage*>(Report.qdzReport1().Pages(i))) return *page;
  throw Exception("the month's template has no report page");
}

}  // namespace quil::test
