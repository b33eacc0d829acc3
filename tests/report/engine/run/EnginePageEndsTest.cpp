// Templates whose pages must print what the data says, read back from the
// prepared pages: subreports in page and column footers, the page header
// of a two-pass report, a report title whose subreport runs over pages,
// and page totals of rows that run over onto the next page.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "report/engine/model/ReportPages.h"
#include "tests/report/engine/run/EngineFixture.h"

namespace quil {
namespace {

using TPages = std::vector<std::vector<std::string>>;

std::vector<std::string> Split(const std::string& Text) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (size_t bar = Text.find('|'); bar != std::string::npos; bar = Text.find('|', start)) {
    parts.push_back(Text.substr(start, bar - start));
    start = bar + 1;
  }
  parts.push_back(Text.substr(start));
  return parts;
}

size_t CountOf(const std::vector<std::string>& Texts, const std::string& Text) {
  return static_cast<size_t>(std::count(Texts.begin(), Texts.end(), Text));
}

size_t CountStarting(const std::vector<std::string>& Texts, const std::string& Start) {
  return static_cast<size_t>(
      std::count_if(Texts.begin(), Texts.end(), [&](const std::string& t) { return t.rfind(Start, 0) == 0; }));
}

// Nine rows over two pages or more, each page ending with its footer's
// text and the two rows of the footer's subreport.
void ExpectEveryPageToEndWith(const TPages& Pages, const std::string& Footer) {
  ASSERT_GE(Pages.size(), 2u);
  size_t rows = 0;
  for (const auto& page : Pages) {
    ASSERT_GE(page.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(page.end() - 3, page.end()),
              (std::vector<std::string>{Footer, "nota 1", "nota 2"}));
    rows += CountStarting(page, "Item ");
  }
  EXPECT_EQ(rows, 9u);
}

// Each page's footer ends the page with "n=" and the count of the rows
// that start on it (their first text, "Item N"); Rows of them in all, over
// three pages or more.
void ExpectRowsCountedWhereTheyStart(const TPages& Pages, size_t Rows) {
  ASSERT_GE(Pages.size(), 3u);
  size_t rows = 0;
  for (size_t i = 0; i < Pages.size(); ++i) {
    SCOPED_TRACE("page " + std::to_string(i + 1));
    const size_t here = CountStarting(Pages[i], "Item ");
    rows += here;
    EXPECT_EQ(Pages[i].back(), "n=" + std::to_string(here));
  }
  EXPECT_EQ(rows, Rows);
}

class EnginePageEnds : public test::EngineFixture {
public:
  void Rows(int Count) {
    for (int i = 1; i <= Count; ++i) AddRow(i <= Count / 2 ? "A" : "B", "Item " + std::to_string(i), 100 * i);
    Table->First();
  }
  TqdzMasterData* MasterOver(double Top, double Height) {
    auto* master = Band<TqdzMasterData>("MasterData1", Top, Height);
    master->SetDataSet(Data);
    Memo(master, "Nome", "[qdzDBDataset1.\"AD_NOME\"]");
    return master;
  }
  // A subreport in Holder running a page of Rows rows "nota N" (or
  // "item N"), each Height high.
  TqdzReportPage* SubreportIn(TqdzBand* Holder, const std::string& Name, int Rows, double Height,
                              const std::string& Text) {
    auto* sub = new TqdzSubreport(Holder);
    sub->SetName("Sub" + Name);
    sub->SetBounds(300, 0, 200, Height);
    TqdzReportPage* inner = NewPage("Page" + Name);
    sub->SetPage(inner);
    auto* rows = Band<TqdzMasterData>("Rows" + Name, 0, Height, inner);
    rows->SetRowCount(Rows);
    Memo(rows, "Text" + Name, Text + " [Line]");
    return inner;
  }
  // Nine rows on short pages, each page ending with a footer band of the
  // class that shows Text and a subreport of two rows "nota N".
  template <class T>
  void FooterWithSubreport(const std::string& Text) {
    Rows(9);
    ShortPage(Page);
    MasterOver(0, 20);
    auto* footer = Band<T>("Footer", 40, 30);
    Memo(footer, "FooterText", Text);
    SubreportIn(footer, "Notas", 2, 10, "nota");
  }
  TPages PageTexts() {
    TPages pages;
    for (const std::string& page : Texts()) pages.push_back(Split(page));
    return pages;
  }
};

TEST_F(EnginePageEnds, TemplatesPrintWhatTheDataSays) {
  struct Case {
    std::string Name;
    std::function<void(EnginePageEnds&)> Build;
    // What every page, and the pages together, must show.
    std::function<void(const TPages&)> Check;
  };
  const std::vector<Case> cases = {
      {"a subreport in the page footer prints on every page",
       [](EnginePageEnds& t) { t.FooterWithSubreport<TqdzPageFooter>("rodapé"); },
       [](const TPages& pages) { ExpectEveryPageToEndWith(pages, "rodapé"); }},
      {"a subreport in the column footer prints on every page",
       [](EnginePageEnds& t) { t.FooterWithSubreport<TqdzColumnFooter>("coluna"); },
       [](const TPages& pages) { ExpectEveryPageToEndWith(pages, "coluna"); }},
      {"two passes print each page's header from the row it starts with",
       [](EnginePageEnds& t) {
         t.Rows(6);
         t.Report->EngineOptions()->SetDoublePass(true);
         auto* header = t.Band<TqdzPageHeader>("PageHeader1", 0, 20);
         t.Memo(header, "Grupo", "Grupo[qdzDBDataset1.\"AD_GRUPO\"]: página [Page#] de [<TotalPages#>]", 0, 300);
         auto* group = t.Band<TqdzGroupHeader>("GroupHeader1", 30, 20);
         group->SetCondition("<qdzDBDataset1.\"AD_GRUPO\">");
         group->SetStartNewPage(true);
         t.MasterOver(60, 20);
       },
       [](const TPages& pages) {
         ASSERT_EQ(pages.size(), 2u);
         EXPECT_EQ(pages[0].front(), "GrupoA: página 1 de 2");
         EXPECT_EQ(pages[1].front(), "GrupoB: página 2 de 2");
       }},
      {"a title whose subreport runs over pages keeps every page's header",
       [](EnginePageEnds& t) {
         t.Rows(2);
         auto* title = t.Band<TqdzReportTitle>("ReportTitle1", 0, 30);
         t.Memo(title, "Titulo", "título");
         t.SubreportIn(title, "Itens", 120, 20, "item");
         auto* header = t.Band<TqdzPageHeader>("PageHeader1", 40, 20);
         t.Memo(header, "Cabecalho", "cabeçalho");
         t.MasterOver(70, 20);
       },
       [](const TPages& pages) {
         ASSERT_GE(pages.size(), 3u);
         std::vector<std::string> items;
         for (size_t i = 0; i < pages.size(); ++i) {
           SCOPED_TRACE("page " + std::to_string(i + 1));
           const auto& page = pages[i];
           EXPECT_EQ(CountOf(page, "cabeçalho"), 1u);
           EXPECT_EQ(CountOf(page, "título"), i == 0 ? 1u : 0u);
           // Under the title on the first page, first on the others.
           ASSERT_GE(page.size(), 2u);
           EXPECT_EQ(page[i == 0 ? 1 : 0], "cabeçalho");
           for (const std::string& text : page)
             if (text.rfind("item ", 0) == 0) items.push_back(text);
         }
         ASSERT_EQ(items.size(), 120u);
         for (size_t i = 0; i < items.size(); ++i) EXPECT_EQ(items[i], "item " + std::to_string(i + 1));
         EXPECT_EQ(pages.back().back(), "Item 2");
       }},
      {"page totals count a row on the page it prints on, not where its subreport ends",
       [](EnginePageEnds& t) {
         t.Rows(6);
         ShortPage(t.Page);
         TqdzMasterData* master = t.MasterOver(0, 20);
         t.SubreportIn(master, "Notas", 3, 15, "nota");
         auto* footer = t.Band<TqdzPageFooter>("PageFooter1", 40, 20);
         t.Memo(footer, "Conta", "n=[COUNT(MasterData1)]");
       },
       [](const TPages& pages) { ExpectRowsCountedWhereTheyStart(pages, 6); }},
      {"page totals count a split row on the page it starts on",
       [](EnginePageEnds& t) {
         t.Rows(2);
         ShortPage(t.Page);
         TqdzMasterData* master = t.Band<TqdzMasterData>("MasterData1", 0, 20);
         master->SetDataSet(t.Data);
         master->SetAllowSplit(true);
         master->SetStretched(true);
         std::string text = "[qdzDBDataset1.\"AD_NOME\"]";
         for (int i = 1; i <= 12; ++i) text += "\r\nlinha " + std::to_string(i);
         t.Memo(master, "Nome", text)->SetStretchMode(smActualHeight);
         auto* footer = t.Band<TqdzPageFooter>("PageFooter1", 40, 20);
         t.Memo(footer, "Conta", "n=[COUNT(MasterData1)]");
       },
       [](const TPages& pages) { ExpectRowsCountedWhereTheyStart(pages, 2); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TearDown();
    SetUp();
    c.Build(*this);
    ASSERT_TRUE(Prepare()) << Report->Errors().Text();
    c.Check(PageTexts());
  }
}

}  // namespace
}  // namespace quil
