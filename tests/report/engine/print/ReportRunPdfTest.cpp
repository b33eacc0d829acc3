// The month-shaped report run headless and printed on the PDF printer:
// poppler reads back its pages, the rows in order, the header on every
// page and the total.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "platform/print/QtPrinters.h"
#include "report/engine/model/Report.h"
#include "report/engine/print/Printers.h"
#include "tests/common/Oracle.h"
#include "tests/common/PdfOracle.h"
#include "tests/common/PrivateCups.h"
#include "tests/common/RecordingHost.h"
#include "tests/report/engine/run/MonthReport.h"

namespace quil {
namespace {

using test::PageText;

// Wraps the month report in a running printer setup; the dialog is off so that Print() can finish
// with nobody there to answer it.
class MonthPdf : public test::MonthReport {
public:
  void SetUp() override {
    MonthReport::SetUp();
    qdzStartPrinters();
    Report->PrintOptions()->ShowDialog = false;
    Report->ReportOptions()->Name = "Vendas de novembro";
  }
  void TearDown() override {
    // Undoes SetUp in reverse: the printers stop while the base fixture is still up.
    qdzStopPrinters();
    MonthReport::TearDown();
  }

  // Both members are built before SetUp and destroyed after TearDown, so they outlive the started
  // printers.
  test::ScopedPdfPrinter PdfOn{true};
  test::RecordingHost Host;
};

TEST_F(MonthPdf, ThePrintedMonthHasItsRowsInOrderAndItsTotal) {
  constexpr int kRows = 120;
  AddMonthRows(kRows);
  BuildMonthTemplate();
  ASSERT_TRUE(Prepare()) << Report->Errors().Text();
  const std::string file = (Work.Path() / "vendas.pdf").string();
  Report->PrintOptions()->PrnOutFileName = file;
  ASSERT_TRUE(Report->Print());

  const test::PdfInfo info = test::ReadPdfInfo(file);
  ASSERT_EQ(info.Pages, ExpectedPages(kRows));
  EXPECT_EQ(info.Title, "Vendas de novembro");
  std::vector<int> rows;
  std::string last;
  for (int n = 1; n <= info.Pages; ++n) {
    SCOPED_TRACE(n);
    const std::string text = PageText(file, n);
    EXPECT_NE(text.find(kTitle), std::string::npos) << text;
    // Group 2 is the note number and group 3 the customer, which is also the row's index: row 7
    // reads 004007 and Cliente 007.
    const std::regex row(R"((\d\d)/11/2026 +(\d{6}) +Cliente (\d{3}) +([0-9.,]+) +([0-9.,]+))");
    for (auto it = std::sregex_iterator(text.begin(), text.end(), row); it != std::sregex_iterator(); ++it) {
      const int i = std::stoi((*it)[3].str());
      rows.push_back(i);
      EXPECT_EQ(std::stoi((*it)[2].str()), 4000 + i);
    }
    // After the loop this holds the final page, where the total and the signature are looked for.
    last = text;
  }
  std::vector<int> expected;
  for (int i = 1; i <= kRows; ++i) expected.push_back(i);
  // Comparing whole vectors catches a row lost, repeated or out of order, also across a page
  // break.
  EXPECT_EQ(rows, expected);
  const std::string total = OracleTotal(kRows);
  // An empty string is found in any text, which would make the next check pass for nothing.
  ASSERT_FALSE(total.empty());
  EXPECT_NE(last.find(total), std::string::npos) << last;
  EXPECT_NE(last.find("Conferido por: Joana"), std::string::npos) << last;
  EXPECT_TRUE(Host.Boxes.empty());
  // The report goes first, so that files it holds until its destruction are not counted.
  Report.reset();
  EXPECT_EQ(Temp.Files(), 0);
}

}  // namespace
}  // namespace quil
