#pragma once
// What the month report's tests read and do of its report, through
// functions: the report model's declarations and the user interface's name
// some of the same values, so the tests of the main window cannot include
// both.
#include <string>

namespace quil {
class TqdzReportPage;
}

namespace quil::app {
class TRelatorioDoMes;
}

namespace quil::test {

// The engine's errors of the last load or run, one a line.
std::string ReportErrors(app::TRelatorioDoMes& Report);
// The template as the report saves it.
std::string SavedTemplate(app::TRelatorioDoMes& Report);
// The pages prepared.
int PreparedPages(app::TRelatorioDoMes& Report);
// Prints the prepared pages on the default printer, into File, without the
// print dialog.
bool PrintPreparedTo(app::TRelatorioDoMes& Report, const std::string& File);
// The template's first page.
TqdzReportPage& FirstPage(app::TRelatorioDoMes& Report);

}  // namespace quil::test
