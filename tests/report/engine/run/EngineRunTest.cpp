// The engine's run and band tree over a memory table: template errors,
// pages and their headers and footers, data rows, groups, columns,
// keep-together, endless pages and double passes.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "foundation/runtime/Clock.h"
#include "foundation/runtime/DateTime.h"
#include "report/engine/model/Bands.h"
#include "report/engine/model/MemoView.h"
#include "report/engine/model/Report.h"
#include "report/engine/model/ReportPages.h"
#include "report/engine/run/Aggregates.h"
#include "report/engine/run/Engine.h"
#include "tests/common/RecordingHost.h"
#include "tests/report/engine/run/EngineFixture.h"

namespace quil {
namespace {

using TLayout = std::vector<std::vector<std::string>>;

// Printable height of the A4 page with 10 mm margins, in report units.
const double kPageHeight = 297 * qdzUnitsPerMM - 10 * qdzUnitsPerMM - 10 * qdzUnitsPerMM;

// The list holds one entry for each band shown as a header, in the order added. One band may be in
// it twice, so the test checks which of the two entries goes.
TEST(HeaderList, RemovingTakesTheFirstItemOfTheBandOnly) {
  // The headers live on the stack, so the list may hold pointers to them but must not own them:
  // Clear empties the list and frees no band.
  TqdzHeader a, b;
  TqdzHeaderList list;
  list.AddItem(&a, 0, false);
  list.AddItem(&b, 10, true);
  list.AddItem(&a, 20, false);
  // From a at 0, b at 10, a at 20, removing a drops the entry at 0 alone. The other two move up
  // with their own Left and keep flag, so b is now item 0 and the second a item 1.
  list.RemoveItem(&a);
  ASSERT_EQ(list.Count(), 2);
  EXPECT_EQ(list.Items(0).Band, &b);
  EXPECT_EQ(list.Items(0).Left, 10);
  EXPECT_TRUE(list.Items(0).IsInKeepList);
  EXPECT_EQ(list.Items(1).Band, &a);
  EXPECT_EQ(list.Items(1).Left, 20);
  // A band that has no entry, here null, must leave the list as it is.
  list.RemoveItem(nullptr);
  EXPECT_EQ(list.Count(), 2);
  list.Clear();
  EXPECT_EQ(list.Count(), 0);
}

// Adds the data rows and the master band that nearly all the tests start from. Report, Page and
// Data come from the fixture and are new after each SetUp, so a pointer taken from them before a
// TearDown is dead after it.
class EngineRun : public test::EngineFixture {
public:
  // The first Count / 2 rows are in group A and the rest in B. The division drops the half: three
  // rows give one A and two B. Row i is named "Item i" and worth 100 * i + 1 cents, so row 2 is
  // 2,01 and a sum tells by its cents how many rows went into it.
  void Rows(int Count) {
    for (int i = 1; i <= Count; ++i) AddRow(i <= Count / 2 ? "A" : "B", "Item " + std::to_string(i), 100 * i + 1);
  }
  // Top gives the band its place among the others in the template and not its place on paper. A
  // band at 40 under a page header of height 30 is printed at 30.
  TqdzMasterData* MasterOver(double Top, double Height) {
    auto* master = Band<TqdzMasterData>("MasterData1", Top, Height);
    master->SetDataSet(Data);
    return master;
  }
};

// Each case builds a template the engine must refuse. It is refused with exactly one error line
// and no page, so the checks have to be finished before the first page is made.
TEST_F(EngineRun, TemplateErrorsStopTheRunBeforeAnyPage) {
  struct Case {
    std::string Name;
    std::function<void(EngineRun&)> Build;
    std::string Error;
  };
  const std::vector<Case> cases = {
      {"header without data band", [](EngineRun& t) { t.Band<TqdzHeader>("Header1", 10, 20); },
       "Unconnected header/footer Header1"},
      {"footer without data band", [](EngineRun& t) { t.Band<TqdzFooter>("Footer1", 10, 20); },
       "Unconnected header/footer Footer1"},
      {"group without data band", [](EngineRun& t) { t.Band<TqdzGroupHeader>("GroupHeader1", 10, 20); },
       "No data band for the group GroupHeader1"},
      {"group footer without group",
       [](EngineRun& t) {
         t.MasterOver(10, 20);
         t.Band<TqdzGroupFooter>("GroupFooter1", 40, 20);
       },
       "No group header for GroupFooter1"},
      {"detail without master", [](EngineRun& t) { t.Band<TqdzDetailData>("DetailData1", 10, 20); },
       "Incorrect band position: DetailData1"},
      {"subdetail under a master",
       [](EngineRun& t) {
         // A subdetail needs a detail band between it and the master; directly under the master it
         // has skipped a level.
         t.MasterOver(10, 20);
         t.Band<TqdzSubdetailData>("SubdetailData1", 40, 20);
       },
       "Incorrect band position: SubdetailData1"},
      {"report and page on one dataset",
       [](EngineRun& t) {
         // Report, page and band all share the dataset here, yet one error comes out, the one for
         // report and page. That pair has to be checked before the two pairs that include the
         // band.
         t.MasterOver(10, 20);
         t.Report->SetDataSet(t.Data);
         t.Page->SetDataSet(t.Data);
       },
       "Cannot use the same dataset for Report.DataSet and Page.DataSet"},
      {"report and band on one dataset",
       [](EngineRun& t) {
         t.MasterOver(10, 20);
         t.Report->SetDataSet(t.Data);
       },
       "Cannot use the same dataset for Report.DataSet and Band.DataSet"},
      {"page and band on one dataset",
       [](EngineRun& t) {
         t.MasterOver(10, 20);
         t.Page->SetDataSet(t.Data);
       },
       "Cannot use the same dataset for Page.DataSet and Band.DataSet"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    // gtest has called SetUp once already and will call TearDown once more at the end, so tearing
    // down first keeps the calls in pairs and gives each case a new report.
    TearDown();
    SetUp();
    // The rows are there in every case, so that no run can fail or end early for want of data.
    Rows(3);
    c.Build(*this);
    EXPECT_FALSE(Prepare());
    ASSERT_EQ(Report->Errors().Count(), 1);
    EXPECT_EQ(Report->Errors().Strings(0), c.Error);
    EXPECT_EQ(Pages().GetCount(), 0);
  }
}

// An expression one object cannot evaluate fails the whole run, its error
// line naming the object and the expression; nothing is left to print.
TEST_F(EngineRun, AnExpressionErrorFailsTheRunNamingItsObject) {
  // The faulty memo stands in the summary, which is printed after the rows. By then the rows have
  // been laid out, so a count of zero pages shows that finished work is thrown away too.
  Rows(3);
  Memo(MasterOver(10, 20), "Valor", "[qdzDBDataset1.\"AD_NOME\"]");
  Memo(Band<TqdzReportSummary>("ReportSummary1", 40, 20), "Total", "[HOSTACC]");
  EXPECT_FALSE(Prepare());
  ASSERT_GE(Report->Errors().Count(), 1);
  const std::string error = Report->Errors().Strings(0);
  // rfind from position 0 looks at the start of the string alone, so the line must begin with the
  // object's name. The memo Valor has a valid expression and must not be the one named.
  EXPECT_EQ(error.rfind("Total: ", 0), 0u) << error;
  EXPECT_NE(error.find("HOSTACC"), std::string::npos) << error;
  EXPECT_EQ(Pages().GetCount(), 0);
}

// Expected pages and positions are worked out from the page height and not written as numbers, so
// they follow the units per millimetre.
TEST_F(EngineRun, RowsFillPagesUnderAHeaderOnEveryPage) {
  Rows(120);
  Band<TqdzPageHeader>("PageHeader1", 0, 30);
  MasterOver(40, 20);
  auto* footer = Band<TqdzFooter>("Footer1", 70, 25);
  Money(Memo(footer, "Memo1", "[SUM(<qdzDBDataset1.\"AD_VALOR\">,MasterData1)]"));
  ASSERT_TRUE(Prepare()) << Report->Errors().Text();

  // Each page gives 30 units to its header and the rest to rows of 20; the cast drops the part of
  // a row that does not fit. Footer1 is left out of the sum because it comes once, after the last
  // row.
  const int perPage = static_cast<int>((kPageHeight - 30) / 20);
  // This rounds up: a last page that is only partly filled still counts as a page.
  const int pages = (120 + perPage - 1) / perPage;
  const TLayout layout = Layout();
  ASSERT_EQ(static_cast<int>(layout.size()), pages);
  int row = 0;
  for (int p = 0; p < pages; ++p) {
    SCOPED_TRACE(p);
    ASSERT_FALSE(layout[static_cast<size_t>(p)].empty());
    EXPECT_EQ(layout[static_cast<size_t>(p)][0], "PageHeader1@0");
    // The header at index 0 is already checked. Bands other than rows are passed over here, which
    // leaves Footer1 to the check after the loop.
    for (size_t i = 1; i < layout[static_cast<size_t>(p)].size(); ++i) {
      const std::string& band = layout[static_cast<size_t>(p)][i];
      if (band.rfind("MasterData1@", 0) == 0) {
        // row runs on over all the pages, and its remainder by perPage is the place on the current
        // one, so the first row of each page is back at 30.
        EXPECT_EQ(band, "MasterData1@" + std::to_string(30 + 20 * (row % perPage)));
        ++row;
      }
    }
  }
  EXPECT_EQ(row, 120);
  // The last page has what the full pages before it left over, and the footer stands straight
  // under those rows, not at the bottom of the page.
  EXPECT_EQ(layout.back().back(), "Footer1@" + std::to_string(30 + 20 * (120 - (pages - 1) * perPage)));
  // 120 rows of 100 * i + 1 cents.
  EXPECT_NE(Texts().back().find("7.261,20"), std::string::npos) << Texts().back();
}

// Every case gives the whole expected layout, one inner list for each page and one "name@top" for
// each band in print order. Comparing it whole also catches a band too many, a page too many and a
// wrong order.
TEST_F(EngineRun, PagesRowsAndGroupsAsTheTemplateSaysEdgeCases) {
  struct Case {
    std::string Name;
    int Rows;
    std::function<void(EngineRun&)> Build;
    TLayout Expected;
  };
  const std::vector<Case> cases = {
      {"RowCount without dataset gives that many rows",
       0,
       [](EngineRun& t) { t.Band<TqdzMasterData>("MasterData1", 0, 20)->SetRowCount(5); },
       {{"MasterData1@0", "MasterData1@20", "MasterData1@40", "MasterData1@60", "MasterData1@80"}}},
      {"an empty dataset shows neither header nor footer",
       0,
       [](EngineRun& t) {
         // The run still makes one page, with nothing on it, hence one empty inner list. The case
         // with PrintIfEmpty off expects no list at all.
         t.Band<TqdzHeader>("Header1", 0, 10);
         t.MasterOver(20, 20);
         t.Band<TqdzFooter>("Footer1", 50, 10);
       },
       {{}}},
      {"header, rows and footer",
       2,
       [](EngineRun& t) {
         t.Band<TqdzHeader>("Header1", 0, 10);
         t.MasterOver(20, 20);
         t.Band<TqdzFooter>("Footer1", 50, 10);
       },
       {{"Header1@0", "MasterData1@10", "MasterData1@30", "Footer1@50"}}},
      {"of two data bands at one top only the first shows",
       2,
       [](EngineRun& t) {
         // Bands are told apart by their top, so the second band at 20 is dropped even though it
         // has a row of its own to show.
         t.MasterOver(20, 20);
         t.Band<TqdzMasterData>("MasterData2", 20, 15)->SetRowCount(1);
       },
       {{"MasterData1@0", "MasterData1@20"}}},
      {"a second master starts below the first one's footer",
       3,
       [](EngineRun& t) {
         // Footer1 lies between the two masters and so belongs to the first. Three rows end at 60,
         // the footer takes 10, and the second master goes on at 70.
         t.MasterOver(0, 20);
         t.Band<TqdzFooter>("Footer1", 30, 10);
         t.Band<TqdzMasterData>("MasterData2", 50, 15)->SetRowCount(2);
       },
       {{"MasterData1@0", "MasterData1@20", "MasterData1@40", "Footer1@60", "MasterData2@70", "MasterData2@85"}}},
      {"a page run three times",
       0,
       [](EngineRun& t) {
         t.Page->SetPageCount(3);
         t.Band<TqdzMasterData>("MasterData1", 0, 20)->SetRowCount(1);
       },
       {{"MasterData1@0"}, {"MasterData1@0"}, {"MasterData1@0"}}},
      {"a page printed on the previous one goes on below it",
       0,
       [](EngineRun& t) {
         t.Band<TqdzMasterData>("MasterData1", 0, 20)->SetRowCount(2);
         TqdzReportPage* second = t.NewPage("Page2");
         // Without this the second page would begin a new sheet. With it MasterData2 starts at 40,
         // where the two rows of the first page ended.
         second->SetPrintOnPreviousPage(true);
         t.Band<TqdzMasterData>("MasterData2", 0, 15, second)->SetRowCount(1);
       },
       {{"MasterData1@0", "MasterData1@20", "MasterData2@40"}}},
      {"the title above the page header",
       1,
       [](EngineRun& t) {
         t.Band<TqdzReportTitle>("ReportTitle1", 0, 20);
         t.Band<TqdzPageHeader>("PageHeader1", 30, 10);
         t.MasterOver(50, 20);
       },
       {{"ReportTitle1@0", "PageHeader1@20", "MasterData1@30"}}},
      {"the page header above the title",
       1,
       [](EngineRun& t) {
         // With the title first, its 20 units push the header down to 20; with the header first,
         // its 10 units push the title to 10. The row starts at 30 both ways.
         t.Page->SetTitleBeforeHeader(false);
         t.Band<TqdzReportTitle>("ReportTitle1", 0, 20);
         t.Band<TqdzPageHeader>("PageHeader1", 30, 10);
         t.MasterOver(50, 20);
       },
       {{"PageHeader1@0", "ReportTitle1@10", "MasterData1@30"}}},
      {"rows move on below the page header of the next page",
       9,
       [](EngineRun& t) {
         // ShortPage leaves 151 units to print on, as the footers of 21 at 130 in the next cases
         // show. Under a header of 30 six rows end at 150, so the seventh goes to the next page.
         ShortPage(t.Page);
         t.Band<TqdzPageHeader>("PageHeader1", 0, 30);
         t.MasterOver(40, 20);
       },
       {{"PageHeader1@0", "MasterData1@30", "MasterData1@50", "MasterData1@70", "MasterData1@90", "MasterData1@110",
         "MasterData1@130"},
        {"PageHeader1@0", "MasterData1@30", "MasterData1@50", "MasterData1@70"}}},
      {"a page footer not on the first page",
       9,
       [](EngineRun& t) {
         ShortPage(t.Page);
         t.MasterOver(0, 20);
         // The first page keeps the footer's 21 units free although it does not show it. Six rows
         // end at 120; a seventh would end at 140 and leave only 11, so it moves on.
         t.Band<TqdzPageFooter>("PageFooter1", 40, 21)->SetPrintOnFirstPage(false);
       },
       {{"MasterData1@0", "MasterData1@20", "MasterData1@40", "MasterData1@60", "MasterData1@80", "MasterData1@100"},
        {"MasterData1@0", "MasterData1@20", "MasterData1@40", "PageFooter1@130"}}},
      {"a page footer not on the last page",
       9,
       [](EngineRun& t) {
         ShortPage(t.Page);
         t.MasterOver(0, 20);
         // While the first page is being filled it is not the last, so the footer is printed
         // there. The second page, with three rows, is the last and goes without.
         t.Band<TqdzPageFooter>("PageFooter1", 40, 21)->SetPrintOnLastPage(false);
       },
       {{"MasterData1@0", "MasterData1@20", "MasterData1@40", "MasterData1@60", "MasterData1@80", "MasterData1@100",
         "PageFooter1@130"},
        {"MasterData1@0", "MasterData1@20", "MasterData1@40"}}},
      {"a summary pushed to a page of its own keeps the footer off the last page only",
       6,
       [](EngineRun& t) {
         ShortPage(t.Page);
         t.MasterOver(0, 20);
         t.Band<TqdzPageFooter>("PageFooter1", 40, 21)->SetPrintOnLastPage(false);
         // Six rows end at 120 and the summary would end at 140, too low for the footer's 21 units
         // within 151. It opens a second page, and that page, not the one with the rows, is then
         // the last.
         t.Band<TqdzReportSummary>("ReportSummary1", 80, 20);
       },
       {{"MasterData1@0", "MasterData1@20", "MasterData1@40", "MasterData1@60", "MasterData1@80", "MasterData1@100",
         "PageFooter1@130"},
        {"ReportSummary1@0"}}},
      {"a header printed again on the next page",
       9,
       [](EngineRun& t) {
         ShortPage(t.Page);
         // The header takes its 10 units on the second page again, so the rows there start at 10.
         // Seven rows under it end at 150 on the first page.
         t.Band<TqdzHeader>("Header1", 0, 10)->SetReprintOnNewPage(true);
         t.MasterOver(20, 20);
       },
       {{"Header1@0", "MasterData1@10", "MasterData1@30", "MasterData1@50", "MasterData1@70", "MasterData1@90",
         "MasterData1@110", "MasterData1@130"},
        {"Header1@0", "MasterData1@10", "MasterData1@30"}}},
      {"groups with their footers",
       4,
       [](EngineRun& t) {
         // Four rows are A, A, B, B. The footer of A comes at 50, before the header of B at 55, so
         // a change of group closes the old group first.
         t.Band<TqdzGroupHeader>("GroupHeader1", 0, 10)->SetCondition("<qdzDBDataset1.\"AD_GRUPO\">");
         t.MasterOver(20, 20);
         t.Band<TqdzGroupFooter>("GroupFooter1", 50, 5);
       },
       {{"GroupHeader1@0", "MasterData1@10", "MasterData1@30", "GroupFooter1@50", "GroupHeader1@55", "MasterData1@65",
         "MasterData1@85", "GroupFooter1@105"}}},
      {"a group footer hidden for a group of one row",
       3,
       [](EngineRun& t) {
         // Three rows are A, B, B. Group A has a single row and loses its footer, so the next
         // header follows at 30 with no gap; group B has two rows and keeps it.
         t.Band<TqdzGroupHeader>("GroupHeader1", 0, 10)->SetCondition("<qdzDBDataset1.\"AD_GRUPO\">");
         t.MasterOver(20, 20);
         t.Band<TqdzGroupFooter>("GroupFooter1", 50, 5)->SetHideIfSingleDataRecord(true);
       },
       {{"GroupHeader1@0", "MasterData1@10", "GroupHeader1@30", "MasterData1@40", "MasterData1@60",
         "GroupFooter1@80"}}},
      {"two group headers nest",
       4,
       [](EngineRun& t) {
         t.Band<TqdzGroupHeader>("GroupHeader1", 0, 10)->SetCondition("<qdzDBDataset1.\"AD_GRUPO\">");
         // The values are 1.01, 2.01, 3.01 and 4.01, so the inner condition changes at the second
         // row alone. At the third row the outer group changes, and the inner header is printed
         // again though its own value stays true: a new outer group restarts those inside it.
         t.Band<TqdzGroupHeader>("GroupHeader2", 20, 5)->SetCondition("<qdzDBDataset1.\"AD_VALOR\"> > 1.5");
         t.MasterOver(30, 20);
       },
       {{"GroupHeader1@0", "GroupHeader2@10", "MasterData1@15", "GroupHeader2@35", "MasterData1@40", "GroupHeader1@60",
         "GroupHeader2@70", "MasterData1@75", "MasterData1@95"}}},
      {"a group kept together moves to the next page whole",
       10,
       [](EngineRun& t) {
         ShortPage(t.Page);
         auto* group = t.Band<TqdzGroupHeader>("GroupHeader1", 0, 10);
         group->SetCondition("<qdzDBDataset1.\"AD_GRUPO\">");
         // Each group needs 10 + 5 * 20 = 110 units. The second would start at 110 and end at 220,
         // past 151, so its header goes over with its rows instead of staying behind with one or
         // two of them.
         group->SetKeepTogether(true);
         t.MasterOver(20, 20);
       },
       {{"GroupHeader1@0", "MasterData1@10", "MasterData1@30", "MasterData1@50", "MasterData1@70", "MasterData1@90"},
        {"GroupHeader1@0", "MasterData1@10", "MasterData1@30", "MasterData1@50", "MasterData1@70", "MasterData1@90"}}},
      {"three columns side by side, then below the lowest",
       0,
       [](EngineRun& t) {
         auto* master = t.Band<TqdzMasterData>("MasterData1", 0, 20);
         master->SetRowCount(4);
         // Three rows stand at one top and the fourth begins a new line at 20, below the whole
         // line and not below the column it falls in.
         master->SetColumns(3);
         master->SetColumnWidth(100);
       },
       {{"MasterData1@0", "MasterData1@0", "MasterData1@0", "MasterData1@20"}}},
      {"a footer kept with the last row takes it to the next page",
       7,
       [](EngineRun& t) {
         ShortPage(t.Page);
         // Seven rows end at 140 and fit, but the footer of 20 would end at 160. The last row was
         // already on the page and has to be taken off again to open the next one with the footer.
         t.MasterOver(0, 20)->SetKeepFooter(true);
         t.Band<TqdzFooter>("Footer1", 30, 20);
       },
       {{"MasterData1@0", "MasterData1@20", "MasterData1@40", "MasterData1@60", "MasterData1@80", "MasterData1@100"},
        {"MasterData1@0", "Footer1@20"}}},
      {"a header kept with the first row after a title goes with it",
       2,
       [](EngineRun& t) {
         ShortPage(t.Page);
         t.Band<TqdzReportTitle>("ReportTitle1", 0, 130);
         t.Band<TqdzHeader>("Header1", 140, 10);
         // After the title the header would end at 140 and fit, but the first row would end at
         // 160. Keeping the two together moves the header too, so it is not left alone at the foot
         // of the page.
         t.MasterOver(160, 20)->SetKeepHeader(true);
       },
       {{"ReportTitle1@0"}, {"Header1@0", "MasterData1@10", "MasterData1@30"}}},
      {"a page over a dataset is run once a row",
       2,
       [](EngineRun& t) {
         t.Page->SetDataSet(t.Data);
         t.Band<TqdzMasterData>("MasterData1", 0, 20)->SetRowCount(1);
       },
       {{"MasterData1@0"}, {"MasterData1@0"}}},
      {"a report over a dataset runs its pages once a row",
       3,
       [](EngineRun& t) {
         // With a dataset on the report the whole set of pages runs again for each row. The band
         // has a row count instead of the dataset because both may not use the same one.
         t.Report->SetDataSet(t.Data);
         t.Band<TqdzMasterData>("MasterData1", 0, 20)->SetRowCount(1);
       },
       {{"MasterData1@0"}, {"MasterData1@0"}, {"MasterData1@0"}}},
      {"without PrintIfEmpty an empty dataset makes no page",
       0,
       [](EngineRun& t) {
         // Unlike the earlier case of an empty dataset, which leaves a blank page, the expected
         // layout here has no page.
         t.Report->EngineOptions()->SetPrintIfEmpty(false);
         t.MasterOver(0, 20);
       },
       {}},
      {"a detail band runs for each master row",
       2,
       [](EngineRun& t) {
         t.Band<TqdzMasterData>("MasterData1", 0, 20)->SetRowCount(2);
         // The detail goes through its dataset from the start for each master row: two rows at 20
         // and 30 under the first, and the same two at 65 and 75 under the second.
         t.Band<TqdzDetailData>("DetailData1", 30, 10)->SetDataSet(t.Data);
         // Lying below the detail, this footer belongs to it and closes each pass over the detail
         // rows, not the master's.
         t.Band<TqdzFooter>("Footer1", 50, 5);
       },
       {{"MasterData1@0", "DetailData1@20", "DetailData1@30", "Footer1@40", "MasterData1@45", "DetailData1@65",
         "DetailData1@75", "Footer1@85"}}},
      {"a footer after each row",
       2,
       [](EngineRun& t) {
         t.MasterOver(0, 20)->SetFooterAfterEach(true);
         t.Band<TqdzFooter>("Footer1", 30, 5);
       },
       {{"MasterData1@0", "Footer1@20", "MasterData1@25", "Footer1@45"}}},
      {"a column header and footer in each column",
       9,
       [](EngineRun& t) {
         ShortPage(t.Page);
         // Under a header of 10, four rows of 30 end at 130 and a fifth would end at 160. Nine
         // rows therefore fill two columns of four and leave one for the next page, where the
         // column footer stands under that row at 40.
         t.Page->SetColumns(2);
         t.Band<TqdzColumnHeader>("ColumnHeader1", 0, 10);
         t.MasterOver(20, 30);
         t.Band<TqdzColumnFooter>("ColumnFooter1", 60, 10);
       },
       {{"ColumnHeader1@0", "MasterData1@10", "MasterData1@40", "MasterData1@70", "MasterData1@100",
         "ColumnFooter1@130", "ColumnHeader1@0", "MasterData1@10", "MasterData1@40", "MasterData1@70",
         "MasterData1@100", "ColumnFooter1@130"},
        {"ColumnHeader1@0", "MasterData1@10", "ColumnFooter1@40"}}},
      {"a row of columns that passes the page's end moves on whole",
       8,
       [](EngineRun& t) {
         ShortPage(t.Page);
         // Two rows share a line of 40. Three lines end at 120 and the fourth would end at 160, so
         // both of its rows move and the line is not split between pages.
         auto* master = t.MasterOver(0, 40);
         master->SetColumns(2);
         master->SetColumnWidth(200);
       },
       {{"MasterData1@0", "MasterData1@0", "MasterData1@40", "MasterData1@40", "MasterData1@80", "MasterData1@80"},
        {"MasterData1@0", "MasterData1@0"}}},
      {"a page of three columns",
       9,
       [](EngineRun& t) {
         ShortPage(t.Page);
         // Three rows of 50 end at 150, so three columns take all nine and the page breaks no
         // more. Each column starts again at 0.
         t.Page->SetColumns(3);
         t.MasterOver(0, 50);
       },
       {{"MasterData1@0", "MasterData1@50", "MasterData1@100", "MasterData1@0", "MasterData1@50", "MasterData1@100",
         "MasterData1@0", "MasterData1@50", "MasterData1@100"}}},
  };
  // An ASSERT ends the whole test, so a failed run hides the cases after it; a wrong layout is an
  // EXPECT and lets the others go on. The trace names the case in both.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TearDown();
    SetUp();
    Rows(c.Rows);
    c.Build(*this);
    ASSERT_TRUE(Prepare()) << Report->Errors().Text();
    EXPECT_EQ(Layout(), c.Expected);
  }
}

// They belong to the start of the page's run, not to each sheet it takes.
TEST_F(EngineRun, ObjectsOnThePageItselfShowAtItsStart) {
  // Nine rows of 20 take two sheets, seven on the first and two on the second. The memo must be on
  // the first alone, and its 10 units at 140 must take no room from the rows.
  Rows(9);
  ShortPage(Page);
  MasterOver(20, 20);
  auto* stamp = new TqdzMemoView(Page);
  stamp->SetName("Memo1");
  stamp->SetBounds(300, 140, 100, 10);
  stamp->SetMemoText("Confidencial");
  ASSERT_TRUE(Prepare()) << Report->Errors().Text();
  EXPECT_EQ(Texts(), (std::vector<std::string>{"Confidencial", ""}));
  // The memo is still the page's, where it was.
  EXPECT_EQ(stamp->Parent(), Page);
  // Printing must not change the order of the page's objects either: the memo was added last and
  // has to be last still.
  EXPECT_EQ(Page->Objects().back(), stamp);
  // Seven rows and the memo.
  EXPECT_EQ(Layout()[0].size(), 8u);
}

TEST_F(EngineRun, DateAndTimeAreTheClocksAtTheStart) {
  const auto instant = UTCToInstant(EncodeDate(2026, 11, 30) + EncodeTime(14, 5, 0, 0));
  // The clock stands still while this object lives, so the engine and the expected texts are made
  // from the same instant.
  const ScopedClock clock(instant);
  // The engine shows local time. Converting the instant here in the same way keeps the test
  // independent of the machine's time zone, even where that changes the day.
  const TDateTime local = InstantToLocal(instant);
  auto* master = Band<TqdzMasterData>("MasterData1", 0, 20);
  master->SetRowCount(1);
  Formatted(Memo(master, "Memo1", "[Date]"), TqdzFormatKind::fkDateTime, "dd/mm/yyyy");
  // In these format strings nn is the minutes and mm the month.
  Formatted(Memo(master, "Memo2", "[Time]", 100), TqdzFormatKind::fkDateTime, "hh:nn");
  ASSERT_TRUE(Prepare()) << Report->Errors().Text();
  // The whole part of a TDateTime is the day and the fraction the time, so floor leaves the date
  // alone.
  EXPECT_EQ(Engine().StartDate, std::floor(local));
  EXPECT_EQ(Texts(),
            (std::vector<std::string>{FormatDateTime("dd/mm/yyyy", local) + "|" + FormatDateTime("hh:nn", local)}));
}

TEST_F(EngineRun, ColumnsOfADataBandSitSideBySide) {
  auto* master = Band<TqdzMasterData>("MasterData1", 0, 20);
  master->SetRowCount(4);
  master->SetColumns(3);
  master->SetColumnWidth(100);
  // A column starts every 100 + 10 = 110 units: 0, 110, 220. The fourth row begins a new line and
  // is back at 0.
  master->SetColumnGap(10);
  ASSERT_TRUE(Prepare()) << Report->Errors().Text();
  std::vector<long> lefts;
  for (TqdzComponent* obj : Pages().GetPage(0)->Objects()) lefts.push_back(std::lround(obj->Left()));
  EXPECT_EQ(lefts, (std::vector<long>{0, 110, 220, 0}));
}

TEST_F(EngineRun, ADoublePassKnowsTheTotalPages) {
  Rows(9);
  ShortPage(Page);
  // The footer of page 1 is printed before page 2 exists, so one pass could not know the total.
  // The first pass counts the pages and the second prints the count.
  Report->EngineOptions()->SetDoublePass(true);
  MasterOver(0, 20);
  auto* footer = Band<TqdzPageFooter>("PageFooter1", 40, 21);
  Memo(footer, "Memo1", "[Page#] de [<TotalPages#>]");
  ASSERT_TRUE(Prepare()) << Report->Errors().Text();
  EXPECT_EQ(Texts(), (std::vector<std::string>{"1 de 2", "2 de 2"}));
  EXPECT_EQ(Engine().TotalPages, 2);
}

// The page height follows the content, so sixty rows stay on one page and the footer comes
// straight after them at 60 * 20 = 1200.
TEST_F(EngineRun, AnEndlessPageGrowsToItsRows) {
  Rows(60);
  Page->SetEndlessHeight(true);
  MasterOver(0, 20);
  Band<TqdzPageFooter>("PageFooter1", 40, 10);
  ASSERT_TRUE(Prepare()) << Report->Errors().Text();
  ASSERT_EQ(Pages().GetCount(), 1);
  auto* page = dynamic_cast<TqdzReportPage*>(Pages().GetPage(0));
  ASSERT_NE(page, nullptr);
  // PaperHeight is in millimetres and the bands are in report units, hence the division; the 20
  // added are the top and bottom margins of 10 each. Being floating point, it is compared with a
  // tolerance.
  EXPECT_NEAR(page->PaperHeight(), (60 * 20 + 10) / qdzUnitsPerMM + 20, 0.01);
  EXPECT_EQ(Layout()[0].back(), "PageFooter1@1200");
}

TEST_F(EngineRun, APageSubtotalWithoutTheFirstPageCarriesItsRows) {
  Rows(9);
  ShortPage(Page);
  MasterOver(0, 20);
  auto* footer = Band<TqdzPageFooter>("PageFooter1", 40, 21);
  // Six rows fall on page 1, whose footer is not printed, and three on page 2. The sum must still
  // hold all nine, 45,09; a sum of the rows of page 2 alone would be 24,03.
  footer->SetPrintOnFirstPage(false);
  Money(Memo(footer, "Memo1", "[SUM(<qdzDBDataset1.\"AD_VALOR\">,MasterData1)]"));
  ASSERT_TRUE(Prepare()) << Report->Errors().Text();
  // 100 * i + 1 cents for i = 1..9.
  EXPECT_EQ(Texts(), (std::vector<std::string>{"", "45,09"}));
}

// A template's script function that never returns by itself.
const char* const kSpinScript =
    "function Spin(n: Integer): Integer;\nbegin\n  while n > 0 do n := n + 1;\n  Result := n;\nend;\n"
    "function WaitAt(n: Integer): Integer;\nbegin\n  if n = 25 then\n    while True do Signal;\n  Result := n;\nend;\n"
    "begin\nend.";

TEST_F(EngineRun, TheRunsDeadlineStopsALoopingExpressionAndTheNextRunWorks) {
  Rows(5);
  // With no limit on steps, the loop in Spin goes on until the time limit ends it, which is the
  // limit under test.
  Report->SetExpressionMaxSteps(0);
  // The script calls Signal in WaitAt, so the function has to be known before the script is
  // compiled, even though this test calls Spin alone.
  Report->AddFunction("function Signal: Integer");
  Report->OnUserFunction = [](const std::string&, Variant&) { return Variant(0); };
  CompileScript(kSpinScript);
  auto* master = MasterOver(0, 20);
  TqdzMemoView* memo = Memo(master, "Memo1", "[Spin(<Line>)]");
  Report->RunMaxTime = std::chrono::milliseconds(100);
  EXPECT_FALSE(Prepare());
  EXPECT_TRUE(Report->Errors().Contains("The report took longer than its time limit of 100 ms"))
      << Report->Errors().Text();
  // The script's own budget is given back.
  EXPECT_EQ(Report->ExpressionMaxTime().count(), 0);

  // Zero means no time limit. The same report and memo are used again, with a text that ends by
  // itself, to show that the stopped run left nothing behind.
  Report->RunMaxTime = std::chrono::milliseconds(0);
  memo->SetMemoText("[<Line> * 2]");
  ASSERT_TRUE(Prepare()) << Report->Errors().Text();
  // The stopped run may leave the report marked as terminated; the new one has to clear that, or
  // it would stop at its first check.
  EXPECT_FALSE(Report->Terminated());
  EXPECT_EQ(Texts(), (std::vector<std::string>{"2|4|6|8|10"}));
  EXPECT_EQ(Temp.Files(), 0);
}

TEST_F(EngineRun, ACancelFromAnotherThreadKeepsThePagesMadeSoFar) {
  Rows(30);
  ShortPage(Page);
  Report->SetExpressionMaxSteps(0);
  std::promise<void> looping;
  // A promise can be kept once and a second set_value throws, while the script calls Signal on
  // every turn of its loop. Only the run's thread touches the flag, so it needs no lock.
  bool signalled = false;
  Report->AddFunction("function Signal: Integer");
  Report->OnUserFunction = [&](const std::string&, Variant&) {
    if (!signalled) {
      signalled = true;
      looping.set_value();
    }
    return Variant(0);
  };
  CompileScript(kSpinScript);
  // Pages go to the store's temporary file as soon as they are made.
  Report->EngineOptions()->SetUseFileCache(true);
  // With the memory limit at zero the pages take the way through the file, so that keeping them
  // after a cancel is tested on stored pages too.
  Report->EngineOptions()->SetMaxMemSize(0);
  auto* master = MasterOver(0, 20);
  TqdzMemoView* memo = Memo(master, "Memo1", "[WaitAt(<Line>)]");
  // Prepare blocks this thread, so the cancel must come from another. It waits until row 25 is
  // looping, which puts the cancel at the same row every time, without sleeps. If that row were
  // never reached, the join would wait for ever. No ASSERT may stand between the start and the
  // join: returning with the thread unjoined ends the program.
  std::thread stopper([this, &looping] {
    looping.get_future().wait();
    Report->Engine()->StopReport();
  });
  Prepare();
  stopper.join();
  EXPECT_TRUE(Report->Terminated());
  // The row being shown, the 25th, is the last: the fourth page's fourth.
  const TLayout layout = Layout();
  // Three pages of seven are 21 rows, so rows 22 to 25 are on the fourth page, at 0, 20, 40 and
  // 60.
  ASSERT_EQ(layout.size(), 4u);
  EXPECT_EQ(layout[0].size(), 7u);
  EXPECT_EQ(layout[3],
            (std::vector<std::string>{"MasterData1@0", "MasterData1@20", "MasterData1@40", "MasterData1@60"}));

  // The next run on the same report must finish all thirty rows: four pages of seven are 28, which
  // leaves 29 and 30 for the fifth.
  memo->SetMemoText("[<Line>]");
  ASSERT_TRUE(Prepare()) << Report->Errors().Text();
  EXPECT_EQ(Texts().back(), "29|30");
  // The store's file goes with the store; it never has a name.
  EXPECT_FALSE(Pages().XMLDoc().TempFile().empty());
  EXPECT_EQ(Temp.Files(), 0);
  // Freeing the report here, ahead of TearDown, lets the test look at the folder once the store is
  // gone.
  Report.reset();
  EXPECT_EQ(Temp.Files(), 0);
}

// A progress window's cancel button pressed while the host processes
// messages between bands.
class TCancellingHost : public test::RecordingHost {
public:
  void ProcessMessages() override {
    RecordingHost::ProcessMessages();
    // The base counts the call first, so CancelAt 11 means during the eleventh. The comparison is
    // for equality, so the flag is set once in a count and not again on later calls.
    if (MessagesProcessed == CancelAt && Report) Report->SetTerminated(true);
  }
  int CancelAt = 0;
  TqdzReport* Report = nullptr;
};

// Three runs of one report: one to count the calls, one cancelled in the middle and one with the
// thread-safe option, in which the host must not be called at all.
TEST_F(EngineRun, MessagesAreProcessedBetweenBandsAndACancelThereStopsTheRun) {
  Rows(20);
  ShortPage(Page);
  MasterOver(0, 20);
  // The host is not passed to the report: creating it is enough for the engine to call it.
  TCancellingHost host;
  Report->SetShowProgress(false);
  Report->EngineOptions()->SetEnableThreadSafe(false);
  ASSERT_TRUE(Prepare()) << Report->Errors().Text();
  const int perRun = host.MessagesProcessed;
  // More calls than the twenty rows means that the engine gives the host a turn at least about
  // once a row, so a cancel is not kept waiting for a whole page.
  EXPECT_GT(perRun, 20);
  EXPECT_EQ(Pages().GetCount(), 3);

  // Cancelled half way: the rows shown so far stay, no further row is
  // shown.
  host.MessagesProcessed = 0;
  host.Report = Report.get();
  host.CancelAt = 11;
  Prepare();
  EXPECT_TRUE(Report->Terminated());
  const TLayout layout = Layout();
  size_t rows = 0;
  // The bands have no memos and the page has no header or footer, so every entry in the layout is
  // a row.
  for (const auto& page : layout) rows += page.size();
  EXPECT_GT(rows, 0u);
  EXPECT_LT(rows, 20u);

  // Thread safe, nothing is processed.
  host.Report = nullptr;
  // The option is what keeps the host from being called here, since the count starts at zero and
  // must still be zero after a complete run.
  host.MessagesProcessed = 0;
  Report->EngineOptions()->SetEnableThreadSafe(true);
  ASSERT_TRUE(Prepare()) << Report->Errors().Text();
  EXPECT_EQ(host.MessagesProcessed, 0);
  EXPECT_EQ(Pages().GetCount(), 3);
}

// A run cancelled inside a group kept together ends with the block still
// open; the template then loses the group's header. The next run knows
// nothing of the block and lays the rows out as a template that never ran.
TEST_F(EngineRun, ARunCancelledInsideAKeptBlockLeavesNothingToTheNext) {
  const auto build = [](EngineRun& t) {
    t.Rows(10);
    ShortPage(t.Page);
    auto* group = t.Band<TqdzGroupHeader>("GroupHeader1", 0, 10);
    group->SetCondition("<qdzDBDataset1.\"AD_GRUPO\">");
    group->SetKeepTogether(true);
    t.MasterOver(20, 20);
  };
  build(*this);
  // The expected layout comes from a template that lost its header before it ever ran. It needs
  // more than one page, because a block left open would show itself at a page break.
  delete Report->FindObject("GroupHeader1");
  ASSERT_TRUE(Prepare()) << Report->Errors().Text();
  const TLayout layout = Layout();
  ASSERT_GT(layout.size(), 1u);

  TearDown();
  SetUp();
  build(*this);
  TCancellingHost host;
  host.Report = Report.get();
  // The ninth call falls after the first row of the second group. The place depends on how often
  // the engine calls the host, so a change there moves it; the checks on the cancelled layout
  // below would then fail and show that this number has to change.
  host.CancelAt = 9;
  Report->SetShowProgress(false);
  Report->EngineOptions()->SetEnableThreadSafe(false);
  Prepare();
  ASSERT_TRUE(Report->Terminated());
  // Cancelled after the first row of the second group.
  const TLayout cancelled = Layout();
  ASSERT_EQ(cancelled.size(), 1u);
  ASSERT_GE(cancelled[0].size(), 2u);
  // The first group ends at 110, where the second header is now next to last with one row after
  // it. The group has not reached the page's end, so it has not been moved and its block is still
  // open.
  EXPECT_EQ(cancelled[0][cancelled[0].size() - 2], "GroupHeader1@110");

  // The host stays in place for the next run, so its link to the report is cut to keep it from
  // cancelling again.
  host.Report = nullptr;
  delete Report->FindObject("GroupHeader1");
  ASSERT_TRUE(Prepare()) << Report->Errors().Text();
  EXPECT_EQ(Layout(), layout);
}

TEST_F(EngineRun, APageCapEndsTheRunWithAnErrorLine) {
  Rows(30);
  ShortPage(Page);
  MasterOver(0, 20);
  // Thirty rows need five pages, so the run meets the limit in the middle of its data. Unlike a
  // cancel, which keeps the pages made so far, this counts as a failure.
  Report->RunMaxPages = 2;
  EXPECT_FALSE(Prepare());
  EXPECT_EQ(Report->Errors().Text(), "The report has more pages than its limit of 2\r\n");
  // Stopped short of its rows, the run leaves no report to print.
  EXPECT_EQ(Pages().GetCount(), 0);

  // Zero takes the limit away, and the same report then gives all five pages: four of seven rows
  // and one of two.
  Report->RunMaxPages = 0;
  ASSERT_TRUE(Prepare()) << Report->Errors().Text();
  EXPECT_EQ(Pages().GetCount(), 5);
}

TEST_F(EngineRun, APageOutlineAndBandOutlinesNest) {
  Rows(3);
  // The outline text is an expression, so a fixed title needs its own quotes inside the string.
  Page->SetOutlineText("'Vendas'");
  auto* master = MasterOver(0, 20);
  master->SetOutlineText("<qdzDBDataset1.\"AD_NOME\">");
  ASSERT_TRUE(Prepare()) << Report->Errors().Text();
  TqdzCustomOutline* outline = Pages().Outline();
  // The outline is read one level at a time from a current position. After a run that position is
  // unknown, so the reading starts at the root.
  outline->LevelRoot();
  std::vector<std::string> items;
  for (int i = 0; i < outline->GetCount(); ++i) {
    std::string text;
    // Page and top start at -1, which no item should have, so a value GetItem does not fill in
    // shows up in the compared text.
    int page = -1, top = -1;
    outline->GetItem(i, text, page, top);
    items.push_back(text + "@" + std::to_string(page) + ":" + std::to_string(top));
  }
  EXPECT_EQ(items, (std::vector<std::string>{"Vendas@0:0"}));
  // This goes to the children of item 0, the page's entry. Had the rows not been nested, they
  // would have been at the root beside it and the first check would have failed.
  outline->LevelDown(0);
  items.clear();
  for (int i = 0; i < outline->GetCount(); ++i) {
    std::string text;
    int page = -1, top = -1;
    outline->GetItem(i, text, page, top);
    items.push_back(text + "@" + std::to_string(page) + ":" + std::to_string(top));
  }
  EXPECT_EQ(items, (std::vector<std::string>{"Item 1@0:0", "Item 2@0:20", "Item 3@0:40"}));
}

TEST_F(EngineRun, ADrillDownGroupShowsItsRowsOnlyWhenExpanded) {
  Rows(4);
  auto* group = Band<TqdzGroupHeader>("GroupHeader1", 0, 10);
  group->SetCondition("<qdzDBDataset1.\"AD_GRUPO\">");
  // A closed group prints its header alone, neither rows nor footer, so the two headers of 10
  // follow each other at 0 and 10.
  group->SetDrillDown(true);
  MasterOver(20, 20);
  Band<TqdzGroupFooter>("GroupFooter1", 50, 5);
  ASSERT_TRUE(Prepare()) << Report->Errors().Text();
  EXPECT_EQ(Layout(), (TLayout{{"GroupHeader1@0", "GroupHeader1@10"}}));
  // The second group is opened by its drill name.
  Report->DrillState().Add("GroupHeader1.2");
  ASSERT_TRUE(Prepare()) << Report->Errors().Text();
  EXPECT_EQ(Layout(),
            (TLayout{{"GroupHeader1@0", "GroupHeader1@10", "MasterData1@20", "MasterData1@40", "GroupFooter1@60"}}));
}

// A template kept between runs may lose objects and bands in between: the
// next run works from what is there now, as a template that never ran.
TEST_F(EngineRun, ARunAfterObjectsWereDeletedWorksFromTheTemplateAsItIsNow) {
  struct Case {
    std::string Name;
    std::string Deleted;
  };
  // Names of two lines, taller than the memo: Grows and Beside move the
  // objects under them.
  const auto build = [](EngineRun& t) {
    t.Rows(6);
    t.Band<TqdzPageHeader>("PageHeader1", 0, 20);
    auto* group = t.Band<TqdzGroupHeader>("GroupHeader1", 30, 10);
    group->SetCondition("<qdzDBDataset1.\"AD_GRUPO\">");
    TqdzMasterData* master = t.MasterOver(50, 40);
    // Stretched lets the band grow with its memos, so what a memo does also moves the rows below.
    // A wrong shift then shows in the layout.
    master->SetStretched(true);
    const auto memo = [&](const std::string& Name, const std::string& Text, double Left, double Top) {
      TqdzMemoView* m = t.Memo(master, Name, Text, Left, 100);
      m->SetTop(Top);
      m->SetHeight(10);
      return m;
    };
    // The pairs Grows with Below and Beside with Under stand at 0 and at 200, each 100 wide, so
    // they do not overlap sideways. Each growing memo therefore has its own memo to push down, and
    // deleting one tests one link at a time.
    memo("Grows", "[<qdzDBDataset1.\"AD_NOME\">]\r\nsegunda", 0, 0)->SetStretchMode(smActualHeight);
    memo("Below", "abaixo", 0, 20);
    memo("Beside", "[<qdzDBDataset1.\"AD_GRUPO\">]\r\nlado", 200, 0)->SetStretchMode(smActualHeight);
    memo("Under", "sob", 200, 25);
    t.Band<TqdzGroupFooter>("GroupFooter1", 100, 10);
    auto* footer = t.Band<TqdzFooter>("Footer1", 120, 20);
    t.Money(t.Memo(footer, "Total", "[SUM(<qdzDBDataset1.\"AD_VALOR\">,MasterData1)]"));
  };
  const std::vector<Case> cases = {
      {"a memo under a growing one", "Below"},  {"a growing memo with one under it", "Grows"},
      {"the page header", "PageHeader1"},       {"the group's footer", "GroupFooter1"},
      {"the footer with the total", "Footer1"}, {"the other growing memo", "Beside"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    // The oracle: the template without the object, run once.
    TearDown();
    SetUp();
    build(*this);
    delete Report->FindObject(c.Deleted);
    ASSERT_TRUE(Prepare()) << Report->Errors().Text();
    const TLayout layout = Layout();
    const std::vector<std::string> texts = Texts();

    TearDown();
    SetUp();
    build(*this);
    // This first run is the point of the second half: it makes the engine build whatever it links
    // between the objects, while the one to be deleted is still there.
    ASSERT_TRUE(Prepare()) << Report->Errors().Text();
    TqdzComponent* deleted = Report->FindObject(c.Deleted);
    ASSERT_NE(deleted, nullptr);
    delete deleted;
    ASSERT_TRUE(Prepare()) << Report->Errors().Text();
    EXPECT_EQ(Layout(), layout);
    EXPECT_EQ(Texts(), texts);
  }
}

}  // namespace
}  // namespace quil

namespace quil {
namespace {

// A print event of the program's frees a report page in the middle of a
// run: the page being run (from a band's object or from an object on the
// page itself), another page, a subreport's page while its rows print. The
// run stops with an error naming the page and leaves no pages; nothing it
// held of the page is read after the free (under AddressSanitizer a read
// would be caught); the next run works from the template as it is now.
TEST_F(EngineRun, APageFreedByAPrintEventStopsTheRunNamingIt) {
  struct Case {
    std::string Name;
    // The page to free, after the template is built.
    std::function<TqdzReportPage*(EngineRun&)> Build;
    int At;
  };
  const auto twoPages = [](EngineRun& t) {
    // Two pages let the same template serve for both cases: the page freed may be the one being
    // run or the one still waiting its turn.
    t.Rows(6);
    t.Memo(t.MasterOver(0, 20), "Nome", "[qdzDBDataset1.\"AD_NOME\"]");
    TqdzReportPage* second = t.NewPage("Page2");
    t.Memo(t.Band<TqdzReportTitle>("ReportTitle2", 0, 20, second), "Titulo", "segunda");
    return second;
  };
  const std::vector<Case> cases = {
      {"the second page, at the third object printed", twoPages, 3},
      {"the page being run, at the third object printed",
       [&](EngineRun& t) {
         twoPages(t);
         return t.Page;
       },
       3},
      {"the page being run, from an object on the page itself",
       [&](EngineRun& t) {
         twoPages(t);
         // The memo hangs on the page and not on a band, so the free happens while the engine is
         // going through the page's own objects and not inside a band.
         auto* loose = new TqdzMemoView(t.Page);
         loose->SetName("Solto");
         loose->SetBounds(0, 0, 100, 20);
         loose->SetMemoText("solto");
         return t.Page;
       },
       1},
      {"a subreport's page while its rows print",
       [](EngineRun& t) {
         t.Rows(3);
         TqdzMasterData* master = t.MasterOver(0, 20);
         auto* sub = new TqdzSubreport(master);
         sub->SetName("Sub1");
         sub->SetBounds(200, 0, 100, 20);
         TqdzReportPage* inner = t.NewPage("Page3");
         sub->SetPage(inner);
         auto* rows = t.Band<TqdzMasterData>("Rows3", 0, 20, inner);
         // The count is on the inner page's band, so each of the master's rows prints the
         // subreport's four. The fifth object printed falls among them, while the engine is inside
         // one page run from within another.
         rows->SetRowCount(4);
         t.Memo(rows, "Linha", "linha [Line]");
         return inner;
       },
       5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TearDown();
    SetUp();
    TqdzReportPage* doomed = c.Build(*this);
    // Copied now, because the page is gone when the error text is checked.
    const std::string name = doomed->Name();
    int printed = 0;
    Report->OnBeforePrint = [&](TqdzComponent*) {
      // The counter goes on after the free and is equal to At once, so the page is not deleted
      // twice.
      if (++printed == c.At) {
        // The fixture's own pointer would dangle after the delete, so it is cleared first.
        if (doomed == Page) Page = nullptr;
        delete doomed;
      }
    };
    if (Page) Page->AlignChildren();
    // PrepareReport is called directly, without the fixture's Prepare, since Page may be null
    // after the free. What has to be done on the page beforehand is done in the line above.
    EXPECT_FALSE(Report->PrepareReport());
    EXPECT_EQ(Report->Errors().Text(), "The page " + name + " was freed while the report was being prepared\r\n");
    EXPECT_EQ(Pages().GetCount(), 0);
    // The freed page must also be gone from the report's search by name, or the next run could
    // come upon it.
    EXPECT_EQ(Report->FindObject(name), nullptr);
    // Without this the next run would call a handler that holds a pointer to the freed page.
    Report->OnBeforePrint = nullptr;
    EXPECT_TRUE(Report->PrepareReport()) << Report->Errors().Text();
  }
}

TEST_F(EngineRun, AfterARunNoTemplateObjectPointsAtAnotherForTheRun) {
  // The band tree and the shift trees live for a run: between runs any
  // object may be freed, and the next run makes them again.
  Rows(4);
  // The template has one band of each kind that the run links together, a header, a group, a
  // master and their footers, and two memos one above the other, so every kind of link checked
  // below had a reason to be made.
  Band<TqdzHeader>("Header1", 0, 10);
  auto* group = Band<TqdzGroupHeader>("GroupHeader1", 20, 10);
  group->SetCondition("<qdzDBDataset1.\"AD_GRUPO\">");
  TqdzMasterData* master = MasterOver(40, 20);
  Memo(master, "Above", "[<qdzDBDataset1.\"AD_NOME\">]", 0, 100)->SetHeight(10);
  Memo(master, "Below", "abaixo", 0, 100)->SetTop(10);
  Band<TqdzGroupFooter>("GroupFooter1", 70, 10);
  Band<TqdzFooter>("Footer1", 90, 10);
  ASSERT_TRUE(Prepare()) << Report->Errors().Text();
  EXPECT_EQ(Page->SubBands().Count(), 0);
  for (TqdzComponent* c : Page->Objects()) {
    auto* band = dynamic_cast<TqdzBand*>(c);
    // Everything on this page is a band, so a failed cast means the template changed and the
    // checks below would pass over an object.
    ASSERT_NE(band, nullptr);
    SCOPED_TRACE(band->Name());
    EXPECT_EQ(band->SubBands().Count(), 0);
    EXPECT_EQ(band->Header(), nullptr);
    EXPECT_EQ(band->Footer(), nullptr);
    EXPECT_EQ(band->Group(), nullptr);
    EXPECT_EQ(band->ShiftChildren().Count(), 0);
    for (TqdzComponent* obj : band->Objects())
      EXPECT_EQ(dynamic_cast<TqdzReportComponent*>(obj)->ShiftChildren().Count(), 0);
  }
  const std::vector<std::string> texts = Texts();
  // Freed between runs: the next run has nothing of it.
  delete Report->FindObject("Footer1");
  delete Report->FindObject("Above");
  ASSERT_TRUE(Prepare()) << Report->Errors().Text();
  // One text is kept for each page, so this compares the number of pages. The texts themselves
  // differ, as the memo Above is no longer printed.
  EXPECT_EQ(Texts().size(), texts.size());
}

}  // namespace
}  // namespace quil
