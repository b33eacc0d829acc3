// The month-shaped report run headless through the real report, script
// engine, engine and store, over 120 rows of a memory table.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "report/engine/run/PreviewPages.h"
#include "tests/report/engine/run/MonthReport.h"

namespace quil {
namespace {

// Both tests add rows, build the template and prepare the report before they read any page. Each
// page is then compared as one string, its texts joined by bars. The first test checks headings,
// row order and total, and the second compares those strings before and after a trip through a
// saved file.
class EngineMonth : public test::MonthReport {};

TEST_F(EngineMonth, OneHundredTwentyRowsBecomePagesWithTheirTotal) {
  constexpr int kRows = 120;
  AddMonthRows(kRows);
  BuildMonthTemplate();
  ASSERT_TRUE(Prepare()) << Report->Errors().Text();

  const int pages = ExpectedPages(kRows);
  ASSERT_EQ(Pages().GetCount(), pages);
  const std::vector<std::string> texts = Texts();
  std::string all;
  for (int p = 0; p < pages; ++p) {
    SCOPED_TRACE(p);
    const std::string& page = texts[static_cast<size_t>(p)];
    EXPECT_EQ(page.rfind(std::string(kTitle) + "|Data|Documento|Cliente|Quantidade|Valor", 0), 0u) << page;
    // The added bar closes the page's last text, so it cannot run into the next page's title.
    all += page + "|";
  }
  // Every row once, in order, with its five formatted values.
  size_t at = 0;
  for (int i = 1; i <= kRows; ++i) {
    SCOPED_TRACE(i);
    char date[16];
    // Dates repeat after 30 rows (row 31 is again 01/11/2026), so the document number, 004031
    // there, tells such rows apart.
    std::snprintf(date, sizeof date, "%02d/11/2026", 1 + (i - 1) % 30);
    char doc[16];
    std::snprintf(doc, sizeof doc, "%06d", 4000 + i);
    const std::string row = std::string(date) + "|" + doc + "|" + Customer(i) + "|";
    const size_t found = all.find(row, at);
    ASSERT_NE(found, std::string::npos) << row;
    // Searching on from the end of this match makes a row that comes too early fail.
    at = found + row.size();
  }
  EXPECT_NE(all.find("01/11/2026|004001|Cliente 001|1,250|80,32|"), std::string::npos);
  EXPECT_NE(all.find("|Cliente 120|150,000|"), std::string::npos);

  const std::string total = OracleTotal(kRows);
  // An empty total would make the search below look for two bars in a row, which a blank total
  // would satisfy.
  ASSERT_FALSE(total.empty());
  EXPECT_NE(texts.back().find("|" + total + "|Total do mês"), std::string::npos) << texts.back() << " " << total;
  EXPECT_EQ(Temp.Files(), 0);
}

TEST_F(EngineMonth, ThePreparedReportSavedAsAFileReadsBackTheSame) {
  Report->EngineOptions()->SetUseFileCache(true);
  Report->EngineOptions()->SetMaxMemSize(0);
  AddMonthRows(400);
  BuildMonthTemplate();
  ASSERT_TRUE(Prepare()) << Report->Errors().Text();
  const std::vector<std::string> texts = Texts();
  // Pages went to the store's temporary file, which has no name.
  EXPECT_FALSE(Pages().XMLDoc().TempFile().empty());
  EXPECT_EQ(Temp.Files(), 0);
  const std::string file = (Work.Path() / "mes.qdp3").string();
  Pages().SaveToFile(file);

  // Emptied first, so that the texts compared below come from the file.
  Report->PreviewPages()->Clear();
  ASSERT_TRUE(Pages().LoadFromFile(file, true));
  EXPECT_EQ(Pages().GetCount(), ExpectedPages(400));
  EXPECT_EQ(Texts(), texts);
  // The report is destroyed before the fixture's teardown so that the last count covers what it
  // leaves behind.
  Report.reset();
  EXPECT_EQ(Temp.Files(), 0);
}

}  // namespace
}  // namespace quil
