// Subreports in bands that a page start shows (the report title, the page
// header, the column header): every row of the subreport is printed, on
// the pages it needs. The prepared pages are saved and read back by
// python3's XML parser, which lists each page's texts.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "report/engine/model/ReportPages.h"
#include "tests/common/Oracle.h"
#include "tests/report/engine/run/EngineFixture.h"

namespace quil {
namespace {

// Each prepared page's memo texts in document order, as python3 reads the
// saved prepared report.
std::vector<std::vector<std::string>> PagesAsPythonReadsThem(const std::string& File) {
  const test::RunResult read = test::RunPython(R"(
import sys
import xml.etree.ElementTree as ET
root = ET.parse(sys.argv[1]).getroot()
for page in root.find('previewpages'):
    print('PAGE')
    for element in page.iter():
        if 'u' in element.attrib:
            print(' ' + element.attrib['u'].replace('\r', '').replace('\n', '|').encode('utf-8').hex())
)",
                                               {File});
  EXPECT_EQ(read.ExitStatus, 0);
  std::vector<std::vector<std::string>> pages;
  for (const std::string& line : test::Lines(read.Output)) {
    if (line == "PAGE")
      pages.emplace_back();
    else if (!line.empty() && !pages.empty())
      pages.back().push_back(test::FromHex(line.substr(1)));
  }
  return pages;
}

std::vector<std::string> Items(int From, int To) {
  std::vector<std::string> result;
  for (int i = From; i <= To; ++i) result.push_back("item " + std::to_string(i));
  return result;
}

// The texts of a page that name subreport items, in order.
std::vector<std::string> ItemsOf(const std::vector<std::string>& Page) {
  std::vector<std::string> result;
  for (const std::string& text : Page)
    if (text.rfind("item ", 0) == 0) result.push_back(text);
  return result;
}

class EngineSubreportPageStart : public test::EngineFixture {
protected:
  // A band of the class at the top of the page, holding a subreport of
  // Rows rows; a master data band of Master rows below.
  template <class T>
  void Build(int Rows, int Master) {
    for (int i = 0; i < Master; ++i) AddRow("A", "linha " + std::to_string(i + 1), 100);
    auto* holder = Band<T>("Holder", 0, 30);
    Memo(holder, "HolderText", "cabeça");
    auto* sub = new TqdzSubreport(holder);
    sub->SetName("Subreport1");
    sub->SetBounds(300, 10, 200, 20);
    Inner = NewPage("Page2");
    sub->SetPage(Inner);
    auto* items = Band<TqdzMasterData>("Itens", 0, 20, Inner);
    items->SetRowCount(Rows);
    Memo(items, "Item", "item [Line]");
    auto* master = Band<TqdzMasterData>("MasterData1", 100, 20);
    master->SetDataSet(Data);
    Memo(master, "Nome", "[qdzDBDataset1.\"AD_NOME\"]");
  }

  std::vector<std::vector<std::string>> Oracle() {
    const std::string file = Temp.File("prepared.qdp");
    Pages().SaveToFile(file);
    return PagesAsPythonReadsThem(file);
  }

  TqdzReportPage* Inner = nullptr;
};

TEST_F(EngineSubreportPageStart, InTheReportTitleEveryRowOnce) {
  Build<TqdzReportTitle>(5, 3);
  ASSERT_TRUE(Prepare()) << Report->Errors().Text();
  const auto pages = Oracle();
  ASSERT_EQ(pages.size(), 1u);
  EXPECT_EQ(ItemsOf(pages[0]), Items(1, 5));
  EXPECT_EQ(pages[0].front(), "cabeça");
  EXPECT_EQ(pages[0].back(), "linha 3");
}

TEST_F(EngineSubreportPageStart, InTheReportTitleRunningOverPagesEveryRowOnceInOrder) {
  Build<TqdzReportTitle>(75, 2);
  ASSERT_TRUE(Prepare()) << Report->Errors().Text();
  const auto pages = Oracle();
  ASSERT_GE(pages.size(), 2u);
  std::vector<std::string> all;
  for (const auto& page : pages)
    for (const std::string& item : ItemsOf(page)) all.push_back(item);
  EXPECT_EQ(all, Items(1, 75));
  // The title's own text once, on the first page; the rows after the items.
  EXPECT_EQ(pages[0].front(), "cabeça");
  EXPECT_EQ(pages.back().back(), "linha 2");
}

TEST_F(EngineSubreportPageStart, InThePageHeaderEveryRowOnEveryPage) {
  Build<TqdzPageHeader>(4, 120);
  ASSERT_TRUE(Prepare()) << Report->Errors().Text();
  const auto pages = Oracle();
  ASSERT_GE(pages.size(), 3u);
  int rows = 0;
  for (size_t i = 0; i < pages.size(); ++i) {
    EXPECT_EQ(ItemsOf(pages[i]), Items(1, 4)) << "page " << i + 1;
    for (const std::string& text : pages[i]) rows += text.rfind("linha ", 0) == 0 ? 1 : 0;
  }
  EXPECT_EQ(rows, 120);
}

TEST_F(EngineSubreportPageStart, InTheColumnHeaderEveryRowOnEveryPage) {
  Build<TqdzColumnHeader>(3, 120);
  ASSERT_TRUE(Prepare()) << Report->Errors().Text();
  const auto pages = Oracle();
  ASSERT_GE(pages.size(), 3u);
  for (size_t i = 0; i < pages.size(); ++i) EXPECT_EQ(ItemsOf(pages[i]), Items(1, 3)) << "page " << i + 1;
}

TEST_F(EngineSubreportPageStart, APageHeaderTallerThanAPageRunsOverOnceAndTheRunEnds) {
  // The header's rows go on to a page of their own, where the header does
  // not start again; every master row is printed once.
  Report->RunMaxPages = 40;
  Build<TqdzPageHeader>(60, 3);
  ASSERT_TRUE(Prepare()) << Report->Errors().Text();
  const auto pages = Oracle();
  ASSERT_LT(pages.size(), 40u);
  std::vector<std::string> rows;
  std::vector<std::string> header;
  for (const auto& page : pages)
    for (const std::string& text : page) {
      if (text.rfind("linha ", 0) == 0) rows.push_back(text);
      if (text.rfind("item ", 0) == 0) header.push_back(text);
    }
  EXPECT_EQ(rows, (std::vector<std::string>{"linha 1", "linha 2", "linha 3"}));
  // Each header printed whole, in order.
  ASSERT_FALSE(header.empty());
  EXPECT_EQ(header.size() % 60, 0u);
  for (size_t i = 0; i < header.size(); ++i) EXPECT_EQ(header[i], "item " + std::to_string(i % 60 + 1));
}

// A page header whose subreport of 70 rows is longer than a page, over
// 30 master rows: every page starts with its header as far as the page
// holds it, the header's rows going on at the top of the next; every
// master row prints once, in order, also when the report runs twice, with
// taller rows and on smaller paper.
TEST_F(EngineSubreportPageStart, APageHeaderLongerThanAPageLosesNoRow) {
  struct Case {
    const char* Name;
    bool DoublePass;
    double RowHeight;
    double PaperHeight;
  };
  const Case cases[] = {
      {"one pass", false, 20, 297},
      {"two passes", true, 20, 297},
      {"two passes, rows 40 high", true, 40, 297},
      {"two passes, on paper 200 mm high", true, 20, 200},
      {"two passes, rows 40 high on paper 200 mm high", true, 40, 200},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TearDown();
    SetUp();
    Build<TqdzPageHeader>(70, 30);
    Report->RunMaxPages = 100;
    Page->SetPaperHeight(c.PaperHeight);
    Report->FindObject("MasterData1")->SetHeight(c.RowHeight);
    Report->EngineOptions()->SetDoublePass(c.DoublePass);
    Memo(Band<TqdzPageFooter>("PageFooter1", 300, 20), "Rodape", "fim [Page#]");
    ASSERT_TRUE(Prepare()) << Report->Errors().Text();
    const auto pages = Oracle();
    ASSERT_GE(pages.size(), 2u);
    std::vector<std::string> rows, header;
    for (size_t i = 0; i < pages.size(); ++i) {
      SCOPED_TRACE("page " + std::to_string(i + 1));
      ASSERT_FALSE(pages[i].empty());
      EXPECT_EQ(pages[i].front(), "cabeça");
      EXPECT_EQ(pages[i].back(), "fim " + std::to_string(i + 1));
      for (const std::string& text : pages[i]) {
        if (text.rfind("linha ", 0) == 0) rows.push_back(text);
        if (text.rfind("item ", 0) == 0) header.push_back(text);
      }
    }
    std::vector<std::string> expected;
    for (int i = 1; i <= 30; ++i) expected.push_back("linha " + std::to_string(i));
    EXPECT_EQ(rows, expected);
    // Each page start's rows whole, in order, one start after another.
    ASSERT_FALSE(header.empty());
    EXPECT_EQ(header.size() % 70, 0u);
    for (size_t i = 0; i < header.size(); ++i) EXPECT_EQ(header[i], "item " + std::to_string(i % 70 + 1));
  }
}

// A page header whose subreport runs over onto the next page and ends too
// low there for a row leaves no room on any page: the run is refused
// naming the header, not only the row it leaves out; a little more paper,
// and every row prints.
TEST_F(EngineSubreportPageStart, APageHeaderThatLeavesNoRoomIsNamed) {
  for (const bool doublePass : {false, true}) {
    SCOPED_TRACE(doublePass ? "two passes" : "one pass");
    TearDown();
    SetUp();
    Build<TqdzPageHeader>(70, 30);
    Report->EngineOptions()->SetDoublePass(doublePass);
    // 130 mm inside the margins: the header's rows end 1 above the bottom
    // of the page they end on.
    Page->SetPaperHeight(150);
    EXPECT_FALSE(Prepare());
    EXPECT_EQ(Report->Errors().Text(),
              "The band MasterData1 is 20 high and Holder, which starts each page and runs over onto the next, "
              "leaves it 1: it does not fit its page\r\n");
    EXPECT_EQ(Pages().GetCount(), 0);

    // 5 mm more leave the row 20 on each page that starts with the header.
    Page->SetPaperHeight(155);
    ASSERT_TRUE(Prepare()) << Report->Errors().Text();
    std::vector<std::string> rows;
    for (const auto& page : Oracle())
      for (const std::string& text : page)
        if (text.rfind("linha ", 0) == 0) rows.push_back(text);
    ASSERT_EQ(rows.size(), 30u);
    for (size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(rows[i], "linha " + std::to_string(i + 1));
  }
}

// A page that the page header's subreport and a subreport among the rows
// both show: the rows' run of it, going on over pages, would be paused at
// each page it breaks while the header runs the same page again. Refused
// naming both, for a short list as for a long one; beside it, the rows'
// subreport printed on its band, and each subreport showing a page of its
// own, print every row once.
TEST_F(EngineSubreportPageStart, APageShownByAPageStartAndAmongTheRowsIsRefusedWhateverTheData) {
  struct TCase {
    std::string Name;
    int Items;
    bool OnParent;
    bool OwnPage;
  };
  const std::vector<TCase> cases = {
      {"a short list", 3, false, false},
      {"a list longer than a page", 80, false, false},
      {"the rows' subreport printed on its band", 3, true, false},
      {"each subreport its own page, the rows' list longer than a page", 80, false, true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TearDown();
    SetUp();
    for (int i = 0; i < 3; ++i) AddRow("A", "linha " + std::to_string(i + 1), 100);
    const auto list = [&](const std::string& Name, int Items) {
      TqdzReportPage* page = NewPage(Name);
      auto* items = Band<TqdzMasterData>("Itens" + Name, 0, 20, page);
      items->SetRowCount(Items);
      Memo(items, "Item" + Name, "item [Line]");
      return page;
    };
    const auto subreport = [](TqdzBand* Holder, const std::string& Name, TqdzReportPage* Shown) {
      auto* sub = new TqdzSubreport(Holder);
      sub->SetName(Name);
      sub->SetBounds(300, 5, 200, 20);
      sub->SetPage(Shown);
      return sub;
    };
    auto* header = Band<TqdzPageHeader>("PageHeader1", 0, 30);
    Memo(header, "Cabecalho", "cabeça");
    TqdzReportPage* shown = list("PageS", c.OwnPage ? 3 : c.Items);
    subreport(header, "SubH", shown);
    auto* master = Band<TqdzMasterData>("MasterData1", 100, 30);
    master->SetDataSet(Data);
    master->SetStretched(true);
    Memo(master, "Nome", "[qdzDBDataset1.\"AD_NOME\"]");
    subreport(master, "SubB", c.OwnPage ? list("PageB", c.Items) : shown)->SetPrintOnParent(c.OnParent);
    if (!c.OnParent && !c.OwnPage) {
      EXPECT_FALSE(Prepare());
      EXPECT_EQ(Report->Errors().Text(),
                "The subreport SubH shows the page PageS, which the subreport SubB runs among the rows: a page's "
                "start or end would run it again while that run goes on over pages, and a page does not run twice "
                "at once\r\n");
      EXPECT_EQ(Pages().GetCount(), 0);
      continue;
    }
    ASSERT_TRUE(Prepare()) << Report->Errors().Text();
    std::vector<std::string> rows;
    size_t items = 0;
    // The texts of the prepared pages (those a subreport printed on its
    // band are the band's own).
    for (const std::string& page : Texts())
      for (size_t from = 0; from <= page.size();) {
        const size_t to = std::min(page.find('|', from), page.size());
        const std::string text = page.substr(from, to - from);
        if (text.rfind("linha ", 0) == 0) rows.push_back(text);
        if (text.rfind("item ", 0) == 0) ++items;
        from = to + 1;
      }
    EXPECT_EQ(rows, (std::vector<std::string>{"linha 1", "linha 2", "linha 3"}));
    // Each row's list under the rows, and the header's on each page.
    EXPECT_GE(items, static_cast<size_t>(3 * c.Items + 3));
  }
}

}  // namespace
}  // namespace quil
