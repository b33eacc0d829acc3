// Templates whose pages must print what the data says, everything inside
// the paper, read back from the prepared pages: subreports in page and
// column footers (two deep, and too long for their footer), the page header
// of a two-pass report, a report title or page header whose subreport runs
// over pages, and page totals of rows that run over onto the next page,
// move to it whole (alone or with their group), or move there with their
// line of columns, counted by a page or a column footer; rows and groups
// that fill a page exactly, groups longer than a page under their header,
// rows as tall as a page column leaves; a page start that leaves a band no
// room, and what no page can hold, refused by name.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <functional>
#include <map>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "report/engine/model/ReportPages.h"
#include "tests/report/engine/run/PageEndTemplates.h"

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

// Rows rows over two pages or more, each page ending with the texts of
// Tail (its footer's and the footer's subreport's rows).
void ExpectEveryPageToEndWith(const TPages& Pages, const std::vector<std::string>& Tail, size_t Rows) {
  ASSERT_GE(Pages.size(), 2u);
  size_t rows = 0;
  for (const auto& page : Pages) {
    ASSERT_GE(page.size(), Tail.size());
    EXPECT_EQ(std::vector<std::string>(page.end() - static_cast<std::ptrdiff_t>(Tail.size()), page.end()), Tail);
    rows += CountStarting(page, "Item ");
  }
  EXPECT_EQ(rows, Rows);
}

// Each page's footer ends the page with "n=" and the count of the rows
// that start on it (their first text, "Item N"); Rows of them in all, over
// MinPages pages or more.
void ExpectRowsCountedWhereTheyStart(const TPages& Pages, size_t Rows, size_t MinPages = 3) {
  ASSERT_GE(Pages.size(), MinPages);
  size_t rows = 0;
  for (size_t i = 0; i < Pages.size(); ++i) {
    SCOPED_TRACE("page " + std::to_string(i + 1));
    const size_t here = CountStarting(Pages[i], "Item ");
    rows += here;
    EXPECT_EQ(Pages[i].back(), "n=" + std::to_string(here));
  }
  EXPECT_EQ(rows, Rows);
}

// The subreport rows "item N" over the pages, 1 to Count in order.
void ExpectItemsInOrder(const TPages& Pages, size_t Count) {
  std::vector<std::string> items;
  for (const auto& page : Pages)
    for (const std::string& text : page)
      if (text.rfind("item ", 0) == 0) items.push_back(text);
  ASSERT_EQ(items.size(), Count);
  for (size_t i = 0; i < items.size(); ++i) EXPECT_EQ(items[i], "item " + std::to_string(i + 1));
}

// Each of the Rows rows shows Each of its texts ("Item N", "fim Item N");
// Ordered, read page by page, top down and left to right, they never go
// back to an earlier row (rows in page columns are read across).
void ExpectRowsInOrder(const std::vector<std::vector<std::pair<double, std::pair<double, std::string>>>>& Pages,
                       int Rows, int Each, bool Ordered = true) {
  std::vector<int> seen(static_cast<size_t>(Rows) + 1, 0);
  int last = 0;
  for (size_t n = 0; n < Pages.size(); ++n) {
    auto page = Pages[n];
    std::stable_sort(page.begin(), page.end());
    for (const auto& [top, placed] : page) {
      const size_t at = placed.second.find("Item ");
      if (at == std::string::npos) continue;
      const int row = std::stoi(placed.second.substr(at + 5));
      ASSERT_GE(row, 1) << placed.second;
      ASSERT_LE(row, Rows) << placed.second;
      if (Ordered) {
        EXPECT_GE(row, last) << "page " << n + 1 << ": " << placed.second << " after a text of row " << last;
      }
      last = std::max(last, row);
      ++seen[static_cast<size_t>(row)];
    }
  }
  for (int row = 1; row <= Rows; ++row) EXPECT_EQ(seen[static_cast<size_t>(row)], Each) << "row " << row;
}

// A text of a prepared page where it lies on the page.
struct TPlaced {
  std::string Text;
  double Left, Top, Right, Bottom;
};

class EnginePageEnds : public test::PageEndTemplates {
public:
  TPages PageTexts() {
    TPages pages;
    for (const std::string& page : Texts()) pages.push_back(Split(page));
    return pages;
  }
  // Where the texts of the prepared pages lie.
  std::vector<std::vector<TPlaced>> Placed() {
    std::vector<std::vector<TPlaced>> result;
    for (int i = 0; i < Pages().GetCount(); ++i) {
      std::vector<TPlaced>& page = result.emplace_back();
      for (TqdzComponent* obj : Pages().GetPage(i)->GetAllObjects())
        if (auto* memo = dynamic_cast<TqdzCustomMemoView*>(obj)) {
          std::string text = memo->Text();
          while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
          page.push_back({text, memo->AbsLeft(), memo->AbsTop(), memo->AbsLeft() + memo->Width(),
                          memo->AbsTop() + memo->Height()});
        }
    }
    return result;
  }
  // The texts of each page by their top, then their left.
  std::vector<std::vector<std::pair<double, std::pair<double, std::string>>>> ByPlace() {
    std::vector<std::vector<std::pair<double, std::pair<double, std::string>>>> result;
    for (const std::vector<TPlaced>& page : Placed()) {
      auto& out = result.emplace_back();
      for (const TPlaced& p : page) out.push_back({std::round(p.Top * 100) / 100, {p.Left, p.Text}});
    }
    return result;
  }
  // The lines of the prepared pages' texts, read page by page, page column
  // by page column, top down.
  std::vector<std::string> LinesInReadingOrder() {
    const double width = Page->Columns() > 1 ? Page->ColumnWidth() * qdzUnitsPerMM : 1e9;
    std::vector<std::string> lines;
    for (std::vector<TPlaced> page : Placed()) {
      std::stable_sort(page.begin(), page.end(), [width](const TPlaced& A, const TPlaced& B) {
        const double a = std::floor((A.Left + 0.01) / width), b = std::floor((B.Left + 0.01) / width);
        return a < b || (a == b && A.Top < B.Top);
      });
      for (const TPlaced& p : page)
        for (size_t start = 0; start < p.Text.size();) {
          size_t end = p.Text.find("\r\n", start);
          if (end == std::string::npos) end = p.Text.size();
          lines.push_back(p.Text.substr(start, end - start));
          start = end + 2;
        }
    }
    return lines;
  }
  // Every text of every page inside the page's margins.
  void ExpectEverythingInsideThePaper() {
    const double height = BodyHeight();
    const std::vector<std::vector<TPlaced>> pages = Placed();
    for (size_t n = 0; n < pages.size(); ++n)
      for (const TPlaced& p : pages[n]) {
        EXPECT_GE(p.Top, -0.01) << "page " << n + 1 << ": " << p.Text;
        EXPECT_LE(p.Bottom, height + 0.01) << "page " << n + 1 << ": " << p.Text;
      }
  }

  // Each page's total ("n=") and each page column's ("c=", where the
  // template has one) count the rows whose name ("Item N") prints there:
  // Rows rows, each named once, in order read column by column; no text's
  // box over another's.
  void ExpectTotalsCountWhatPrintsThere(int Rows) {
    const double width = Page->Columns() > 1 ? Page->ColumnWidth() * qdzUnitsPerMM : 1e9;
    const bool columnTotals = Page->FindObject("ColumnFooter1") != nullptr;
    const std::vector<std::vector<TPlaced>> pages = Placed();
    ASSERT_GE(pages.size(), 2u);
    int last = 0;
    for (size_t n = 0; n < pages.size(); ++n) {
      SCOPED_TRACE("page " + std::to_string(n + 1));
      std::map<int, std::vector<TPlaced>> columns;
      for (const TPlaced& p : pages[n]) columns[static_cast<int>(std::floor((p.Left + 0.01) / width))].push_back(p);
      size_t pageRows = 0;
      std::string pageTotal;
      for (auto& [column, texts] : columns) {
        SCOPED_TRACE("column " + std::to_string(column + 1));
        std::stable_sort(texts.begin(), texts.end(), [](const TPlaced& A, const TPlaced& B) {
          return A.Top < B.Top - 0.01 || (A.Top < B.Top + 0.01 && A.Left < B.Left);
        });
        size_t rows = 0;
        std::string columnTotal;
        for (const TPlaced& p : texts) {
          if (p.Text.rfind("Item ", 0) == 0) {
            ++rows;
            const int row = std::atoi(p.Text.c_str() + 5);
            EXPECT_EQ(row, last + 1) << p.Text;
            last = row;
          } else if (p.Text.rfind("c=", 0) == 0) {
            columnTotal = p.Text;
          } else if (p.Text.rfind("n=", 0) == 0) {
            pageTotal = p.Text;
          }
        }
        pageRows += rows;
        if (columnTotals) {
          EXPECT_EQ(columnTotal, "c=" + std::to_string(rows));
        }
      }
      EXPECT_EQ(pageTotal, "n=" + std::to_string(pageRows));
    }
    EXPECT_EQ(last, Rows);
    ExpectNothingOverAnything();
  }
  // No text's box over another's on any page.
  void ExpectNothingOverAnything() {
    const std::vector<std::vector<TPlaced>> pages = Placed();
    for (size_t n = 0; n < pages.size(); ++n)
      for (size_t i = 0; i < pages[n].size(); ++i)
        for (size_t j = i + 1; j < pages[n].size(); ++j) {
          const TPlaced& a = pages[n][i];
          const TPlaced& b = pages[n][j];
          if (a.Text.empty() || b.Text.empty()) continue;
          EXPECT_FALSE(a.Left < b.Right - 0.01 && b.Left < a.Right - 0.01 && a.Top < b.Bottom - 0.01 &&
                       b.Top < a.Bottom - 0.01)
              << "page " << n + 1 << ": " << a.Text << " over " << b.Text;
        }
  }

  struct TRefusal {
    std::string Name;
    std::function<void(EnginePageEnds&)> Build;
    // The start of the error line.
    std::string Error;
  };
  // Each template's preparation fails with its error, naming the band,
  // after a few pages.
  void ExpectRefused(const std::vector<TRefusal>& Cases) {
    for (const TRefusal& c : Cases) {
      SCOPED_TRACE(c.Name);
      EXPECT_FALSE(Prepared([&] {
        c.Build(*this);
        // Far above the few pages the refusal takes.
        Report->RunMaxPages = 200;
      }));
      EXPECT_EQ(Pages().GetCount(), 0);
      const std::string errors = Report->Errors().Text();
      EXPECT_EQ(errors.rfind(c.Error, 0), 0u) << errors;
      EXPECT_NE(errors.find(": it does not fit its page"), std::string::npos) << errors;
    }
  }
};

// The four pages of the column footer's template each end their column
// with "coluna" and its three notes (Text and the note's number); seven
// rows in all.
void ExpectEveryColumnToEndWithNotes(const TPages& Pages, const std::string& Text) {
  ASSERT_EQ(Pages.size(), 4u);
  ExpectEveryPageToEndWith(Pages, {"coluna", Text + "1", Text + "2", Text + "3"}, 7);
}

// Pages of rows "Item N" in groups, each page starting with its group's
// header "grupo X" and holding that group's rows only; the groups' sizes
// in order, every row once.
void ExpectEveryPageHeadedByItsGroup(const TPages& Pages, const std::vector<std::pair<std::string, int>>& Sizes) {
  ASSERT_GE(Pages.size(), 2u);
  int n = 0;
  std::vector<std::string> groupOf;
  for (const auto& [group, rows] : Sizes)
    for (int i = 0; i < rows; ++i) groupOf.push_back(group);
  for (size_t i = 0; i < Pages.size(); ++i) {
    SCOPED_TRACE("page " + std::to_string(i + 1));
    const auto& page = Pages[i];
    ASSERT_FALSE(page.empty());
    std::string group = page.front();
    ASSERT_EQ(group.rfind("grupo ", 0), 0u) << group;
    for (const std::string& text : page) {
      if (text.rfind("grupo ", 0) == 0) group = text;
      if (text.rfind("Item ", 0) != 0) continue;
      ASSERT_EQ(text, "Item " + std::to_string(++n));
      ASSERT_LE(static_cast<size_t>(n), groupOf.size());
      EXPECT_EQ(group, "grupo " + groupOf[static_cast<size_t>(n - 1)]) << text;
    }
  }
  EXPECT_EQ(static_cast<size_t>(n), groupOf.size());
}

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
       [](const TPages& pages) {
         ExpectEveryPageToEndWith(pages, {"rodapé", "nota 1", "nota 2"}, 9);
       }},
      {"a subreport in the column footer prints on every page",
       [](EnginePageEnds& t) { t.FooterWithSubreport<TqdzColumnFooter>("coluna"); },
       [](const TPages& pages) {
         ExpectEveryPageToEndWith(pages, {"coluna", "nota 1", "nota 2"}, 9);
       }},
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
         t.BandWithItems<TqdzReportTitle>("ReportTitle1", 0, "título", 120);
         auto* header = t.Band<TqdzPageHeader>("PageHeader1", 40, 20);
         t.Memo(header, "Cabecalho", "cabeçalho");
         t.MasterOver(70, 20);
       },
       [](const TPages& pages) {
         ASSERT_GE(pages.size(), 3u);
         for (size_t i = 0; i < pages.size(); ++i) {
           SCOPED_TRACE("page " + std::to_string(i + 1));
           const auto& page = pages[i];
           EXPECT_EQ(CountOf(page, "cabeçalho"), 1u);
           EXPECT_EQ(CountOf(page, "título"), i == 0 ? 1u : 0u);
           // Under the title on the first page, first on the others.
           ASSERT_GE(page.size(), 2u);
           EXPECT_EQ(page[i == 0 ? 1 : 0], "cabeçalho");
         }
         ExpectItemsInOrder(pages, 120);
         EXPECT_EQ(pages.back().back(), "Item 2");
       }},
      {"page totals count a row on the page it prints on, not where its subreport ends",
       [](EnginePageEnds& t) {
         t.Rows(6);
         ShortPage(t.Page);
         TqdzMasterData* master = t.MasterOver(0, 20);
         t.SubreportIn(master, "Notas", 3, 15, "nota");
         t.CountingFooter();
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
         t.CountingFooter();
       },
       [](const TPages& pages) { ExpectRowsCountedWhereTheyStart(pages, 2); }},
      {"page totals count a one-line row that may split where it moves whole to",
       [](EnginePageEnds& t) { t.OneLineRowsThatMaySplit(20); },
       [](const TPages& pages) { ExpectRowsCountedWhereTheyStart(pages, 20); }},
      {"page totals count a line of a band in columns where the line moves to",
       [](EnginePageEnds& t) { t.RowsInColumns(40); },
       [](const TPages& pages) { ExpectRowsCountedWhereTheyStart(pages, 40); }},
      {"column totals count a line of a band in columns where the line moves to",
       [](EnginePageEnds& t) { t.RowsInColumns<TqdzColumnFooter>(40); },
       [](const TPages& pages) { ExpectRowsCountedWhereTheyStart(pages, 40); }},
      {"page totals count a group kept together where it moves to", [](EnginePageEnds& t) { t.KeptGroups(); },
       [](const TPages& pages) { ExpectRowsCountedWhereTheyStart(pages, 8, 2); }},
      {"column totals count a group kept together where it moves to",
       [](EnginePageEnds& t) { t.KeptGroups<TqdzColumnFooter>(); },
       [](const TPages& pages) { ExpectRowsCountedWhereTheyStart(pages, 8, 2); }},
      {"a page header whose subreport runs over pages heads every page",
       [](EnginePageEnds& t) {
         t.Rows(2);
         t.BandWithItems<TqdzPageHeader>("PageHeader1", 0, "cabeçalho", 120);
         t.MasterOver(70, 20);
       },
       [](const TPages& pages) {
         ASSERT_GE(pages.size(), 3u);
         for (size_t i = 0; i < pages.size(); ++i) {
           SCOPED_TRACE("page " + std::to_string(i + 1));
           EXPECT_EQ(CountOf(pages[i], "cabeçalho"), 1u);
           ASSERT_FALSE(pages[i].empty());
           EXPECT_EQ(pages[i].front(), "cabeçalho");
         }
         ExpectItemsInOrder(pages, 120);
         EXPECT_EQ(CountStarting(pages.back(), "Item "), 2u);
       }},
      {"a page header whose subreport fills the page prints alone when no row waits",
       [](EnginePageEnds& t) { t.HeaderFillingThePage(0, 0); },
       [](const TPages& pages) {
         ASSERT_EQ(pages.size(), 1u);
         EXPECT_EQ(pages[0].front(), "cabeçalho");
         ExpectItemsInOrder(pages, 7);
       }},
      {"rows of a tenth of the page print ten a page",
       [](EnginePageEnds& t) {
         t.Rows(30);
         t.MasterOver(0, t.BodyHeight() / 10);
       },
       [](const TPages& pages) {
         ASSERT_EQ(pages.size(), 3u);
         for (const auto& page : pages) EXPECT_EQ(CountStarting(page, "Item "), 10u);
       }},
      {"a group kept together that fills its page exactly keeps its footer",
       [](EnginePageEnds& t) {
         t.Groups({{"A", 3}, {"B", 54}}, t.BodyHeight() / 56, true, false);
       },
       [](const TPages& pages) {
         ASSERT_EQ(pages.size(), 2u);
         EXPECT_EQ(pages[0].back(), "fim A");
         EXPECT_EQ(pages[1].front(), "grupo B");
         EXPECT_EQ(CountStarting(pages[1], "Item "), 54u);
         EXPECT_EQ(pages[1].back(), "fim B");
       }},
      {"groups longer than a page, kept together, head every page they run on",
       [](EnginePageEnds& t) {
         t.Groups({{"A", 80}, {"B", 120}}, 20, true, true);
       },
       [](const TPages& pages) {
         ExpectEveryPageHeadedByItsGroup(pages, {{"A", 80}, {"B", 120}});
       }},
      {"groups longer than a page, not kept together, head every page they run on",
       [](EnginePageEnds& t) {
         t.Groups({{"A", 80}, {"B", 120}}, 20, false, true);
       },
       [](const TPages& pages) {
         ExpectEveryPageHeadedByItsGroup(pages, {{"A", 80}, {"B", 120}});
       }},
      {"a column footer whose last note's box passes its end by less than the box's blank",
       [](EnginePageEnds& t) { t.ColumnFooterWithNotes(); },
       [](const TPages& pages) { ExpectEveryColumnToEndWithNotes(pages, "nota "); }},
      {"rows in two page columns, each as tall as a column leaves",
       [](EnginePageEnds& t) { t.TallRowsInPageColumns(3, 900); },
       [](const TPages& pages) {
         ASSERT_EQ(pages.size(), 2u);
         EXPECT_EQ(CountStarting(pages[0], "Item "), 2u);
         EXPECT_EQ(CountStarting(pages[1], "Item "), 1u);
       }},
      {"a line of columns with a tall cell moves on whole", [](EnginePageEnds& t) { t.TallCellInBandColumns(7); },
       [](const TPages& pages) {
         ASSERT_EQ(pages.size(), 3u);
         std::string lines;
         for (int i = 1; i <= 7; ++i) lines += std::string(i > 1 ? "\r\n" : "") + "linha " + std::to_string(i);
         EXPECT_EQ(pages[0], (std::vector<std::string>{"Item 1", "Item 2", "Item 3"}));
         EXPECT_EQ(pages[1], (std::vector<std::string>{"Item 4", lines, "Item 6"}));
         EXPECT_EQ(pages[2], (std::vector<std::string>{"Item 7", "Item 8", "Item 9"}));
       }},
      {"a column footer whose notes' texts fill their boxes",
       [](EnginePageEnds& t) { t.ColumnFooterWithNotes("nota\r\nmais"); },
       [](const TPages& pages) { ExpectEveryColumnToEndWithNotes(pages, "nota\r\nmais "); }},
      {"a column footer whose last note's text runs past its box, cut there as anywhere",
       [](EnginePageEnds& t) { t.ColumnFooterWithNotes("nota\r\nmais\r\nmais"); },
       [](const TPages& pages) { ExpectEveryColumnToEndWithNotes(pages, "nota\r\nmais\r\nmais "); }},
      {"a column footer whose last note's frame passes its end into the bottom margin",
       [](EnginePageEnds& t) {
         t.ColumnFooterWithNotes();
         dynamic_cast<TqdzMemoView*>(t.Report->FindObject("TextNotas"))->Frame()->SetTyp(qdzFrameType(ftBottom));
       },
       [](const TPages& pages) { ExpectEveryColumnToEndWithNotes(pages, "nota "); }},
      {"a column footer whose last note's frame passes its end onto the page footer's box, the column full",
       [](EnginePageEnds& t) {
         t.ColumnFooterWithNotes();
         dynamic_cast<TqdzMemoView*>(t.Report->FindObject("TextNotas"))->Frame()->SetTyp(qdzFrameType(ftBottom));
         t.Memo(t.Band<TqdzPageFooter>("PageFooter1", 200, 20), "Rodape", "rodapé");
         t.Page->FindObject("MasterData1")->SetHeight(t.BodyHeight() - 110);
       },
       [](const TPages& pages) {
         ExpectEveryPageToEndWith(pages, {"coluna", "nota 1", "nota 2", "nota 3", "rodapé"}, 7);
       }},
      {"a line of columns whose tall cell may be cut goes on over the next pages",
       [](EnginePageEnds& t) { t.TallCellInBandColumns(30, true); },
       [](const TPages& pages) {
         ASSERT_EQ(pages.size(), 4u);
         std::vector<std::string> rows, lines;
         for (const auto& page : pages)
           for (const std::string& text : page)
             for (size_t start = 0; start < text.size();) {
               size_t end = text.find("\r\n", start);
               if (end == std::string::npos) end = text.size();
               const std::string line = text.substr(start, end - start);
               (line.rfind("Item ", 0) == 0 ? rows : lines).push_back(line);
               start = end + 2;
             }
         std::vector<std::string> expected;
         for (int i = 1; i <= 30; ++i) expected.push_back("linha " + std::to_string(i));
         EXPECT_EQ(lines, expected);
         EXPECT_EQ(rows, (std::vector<std::string>{"Item 1", "Item 2", "Item 3", "Item 4", "Item 6", "Item 7", "Item 8",
                                                   "Item 9"}));
         // The line's other cells on the page it starts on, the next line
         // below the cell's last part.
         EXPECT_EQ(pages[0].back(), "Item 6");
         EXPECT_EQ(CountStarting(pages[1], "Item "), 0u);
         EXPECT_EQ(pages.back(), (std::vector<std::string>{pages.back().front(), "Item 7", "Item 8", "Item 9"}));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    ASSERT_TRUE(Prepared([&] { c.Build(*this); })) << Report->Errors().Text();
    c.Check(PageTexts());
    ExpectEverythingInsideThePaper();
  }
}

// A band taller than what its subreport prints: the next row starts below
// the band, not where the subreport's rows end, over the band's lower part;
// also for a band that may not be cut, in one, two and three page columns.
TEST_F(EnginePageEnds, TheRowAfterABandStartsBelowItsSubreportAndItself) {
  struct Case {
    std::string Name;
    int Rows;
    double Height;
    int Items;
    double ItemHeight, EndTop;
    int Columns;
  };
  const Case cases[] = {
      {"a subreport of one short row at the top of a tall band", 14, 100, 1, 18, 80, 1},
      {"a band that may not be cut, its subreport ending above its last text", 10, 220, 4, 47, 202, 1},
      {"the same in two page columns", 10, 220, 4, 47, 202, 2},
      {"the same in three page columns", 14, 220, 4, 47, 202, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    ASSERT_TRUE(Prepared([&] { BandBelowItsSubreport(c.Rows, c.Height, c.Items, c.ItemHeight, c.EndTop, c.Columns); }))
        << Report->Errors().Text();
    ASSERT_GE(Pages().GetCount(), c.Columns == 1 ? 2 : 1);
    ExpectRowsInOrder(ByPlace(), c.Rows, 2, c.Columns == 1);
    ExpectEverythingInsideThePaper();
    // Each band of a page column below the one before it.
    for (int i = 0; i < Pages().GetCount(); ++i) {
      std::map<double, double> bottoms;
      for (TqdzComponent* obj : Pages().GetPage(i)->Objects())
        if (obj->Name() == "MasterData1") {
          double& bottom = bottoms[std::round(obj->Left())];
          EXPECT_GE(obj->Top(), bottom - 0.01);
          bottom = obj->Top() + obj->Height();
        }
    }
  }
}

// What every page starts with leaves a band no room: each new page would
// start the same way and print nothing else. The preparation fails with
// the band's name after a few pages instead of making pages up to the cap
// (with no cap, without end) or printing the band below the paper.
TEST_F(EnginePageEnds, APageStartThatLeavesABandNoRoomIsRefusedByName) {
  ExpectRefused({
      {"rows below a page header whose subreport ends at the page's bottom",
       [](EnginePageEnds& t) { t.HeaderFillingThePage(3, 0); }, "The band MasterData1 is 20 high and"},
      {"rows below a page header whose subreport leaves less than a row",
       [](EnginePageEnds& t) { t.HeaderFillingThePage(3, 10); }, "The band MasterData1 is 20 high and"},
      {"a row that may split, its text lower than the room left",
       [](EnginePageEnds& t) {
         t.HeaderFillingThePage(3, 10);
         auto* master = dynamic_cast<TqdzMasterData*>(t.Page->FindObject("MasterData1"));
         master->SetHeight(30);
         master->SetAllowSplit(true);
         master->SetStretched(true);
         auto* text = static_cast<TqdzMemoView*>(master->Objects()[0]);
         text->SetBounds(0, 12, 100, 18);
         text->SetStretchMode(smActualHeight);
       },
       "The band MasterData1 is 35 high and"},
      {"a group header printed again on every page",
       [](EnginePageEnds& t) {
         t.HeaderFillingThePage(3, 10);
         t.Page->FindObject("MasterData1")->SetTop(70);
         auto* group = t.Band<TqdzGroupHeader>("GroupHeader1", 40, 20);
         group->SetCondition("<qdzDBDataset1.\"AD_GRUPO\">");
         group->SetReprintOnNewPage(true);
         t.Memo(group, "Grupo", "grupo");
       },
       "The band GroupHeader1 is 20 high and"},
      {"a page header taller than its page, its text below the page's end",
       [](EnginePageEnds& t) {
         t.Rows(3);
         ShortPage(t.Page);
         auto* header = t.Band<TqdzPageHeader>("PageHeader1", 0, 400);
         header->SetAllowSplit(true);
         t.Memo(header, "Cabecalho", "cabeçalho")->SetTop(300);
         t.MasterOver(420, 20);
       },
       "The band PageHeader1 is 400 high and"},
  });
}

// A page start that grows on some pages only (a notice the page header
// shows on page 3) leaves a row no room there: the row waits for the next
// page that holds it, and every row prints once, in order. Beside it, the
// notice on every page from the third on leaves the rows no room on any
// page after the second, which is refused.
TEST_F(EnginePageEnds, APageStartLeavingNoRoomOnOnePageOnlyPrintsOnTheNext) {
  const auto notice = [](const std::string& When) {
    return [When](EnginePageEnds& t) {
      t.Rows(5);
      ShortPage(t.Page);
      auto* header = t.Band<TqdzPageHeader>("PageHeader1", 0, 121);
      header->SetStretched(true);
      t.Memo(header, "Cabecalho", "cabeçalho")->SetHeight(20);
      TqdzMemoView* text = t.Memo(header, "Aviso", "[IIF(" + When + ", 'aviso', '')]");
      text->SetBounds(0, 120, 300, 1);
      text->SetStretchMode(smActualHeight);
      t.MasterOver(140, 18);
    };
  };
  ASSERT_TRUE(Prepared([&] { notice("<Page#> = 3")(*this); })) << Report->Errors().Text();
  const TPages pages = PageTexts();
  std::vector<size_t> rows;
  for (const std::vector<std::string>& page : pages) rows.push_back(CountStarting(page, "Item "));
  EXPECT_EQ(rows, (std::vector<size_t>{1, 1, 0, 1, 1, 1}));
  ASSERT_GE(pages.size(), 3u);
  EXPECT_EQ(CountStarting(pages[2], "aviso"), 1u);
  std::vector<std::string> order;
  for (const std::vector<std::string>& page : pages)
    for (const std::string& text : page)
      if (text.rfind("Item ", 0) == 0) order.push_back(text);
  EXPECT_EQ(order, (std::vector<std::string>{"Item 1", "Item 2", "Item 3", "Item 4", "Item 5"}));
  ExpectRefused({{"the notice on every page from the third on", notice("<Page#> >= 3"),
                  "The band MasterData1 is 18 high and a new page leaves it "}});
}

// A refusal tells the room a page leaves as it is, to the unit or to the
// decimals that tell it from the height it is too small for: a room a hair
// under 24 is 24, one of 23.6 is 23.6, never a unit less.
TEST_F(EnginePageEnds, ARefusalTellsTheRoomLeftAsItIs) {
  const auto below = [](double Room, double Row) {
    return [Room, Row](EnginePageEnds& t) {
      t.Rows(3);
      t.Band<TqdzPageHeader>("PageHeader1", 0, t.BodyHeight() - Room);
      t.MasterOver(t.BodyHeight(), Row);
    };
  };
  ExpectRefused({
      {"a hair under 24", below(23.9999, 25),
       "The band MasterData1 is 25 high and a new page leaves it 24: it does not fit its page"},
      {"23.6", below(23.6, 24),
       "The band MasterData1 is 24 high and a new page leaves it 23.6: it does not fit its page"},
  });
}

// What a page cannot hold whole, on any page, and may not be cut: the
// preparation fails with the band's name rather than print it below the
// paper, over the text below it, or lose what passes its band, with the
// column or page full. Their neighbours that print whole are in the tables
// above and below.
TEST_F(EnginePageEnds, WhatNoPageCanHoldIsRefusedByName) {
  ExpectRefused({
      {"a row taller than a column of the page leaves it", [](EnginePageEnds& t) { t.TallRowsInPageColumns(3, 1000); },
       "The band MasterData1 is 1000 high and"},
      {"a line of columns whose tall cell no page holds", [](EnginePageEnds& t) { t.TallCellInBandColumns(90); },
       "The band MasterData1 is "},
      {"a column footer whose notes run past the paper's end",
       [](EnginePageEnds& t) { t.ColumnFooterWithNotes("nota", 8); }, "The band ColumnFooter1 is 90 high and"},
      {"a page footer on paper with no bottom margin whose subreport's text passes the paper's end",
       [](EnginePageEnds& t) {
         t.FooterWithSubreport<TqdzPageFooter>("rodapé");
         t.Page->SetBottomMargin(0);
         dynamic_cast<TqdzDataBand*>(t.Report->FindObject("RowsNotas"))->SetRowCount(5);
       },
       "The band Footer is 30 high and"},
      {"a column footer whose last note's text falls on the page footer's text below it",
       [](EnginePageEnds& t) {
         t.ColumnFooterWithNotes("nota", 4);
         // The column full, the column footer ends at the page footer.
         t.Memo(t.Band<TqdzPageFooter>("PageFooter1", 200, 20), "Rodape", "rodapé");
         t.Page->FindObject("MasterData1")->SetHeight(t.BodyHeight() - 110);
       },
       "The band ColumnFooter1 is 90 high and"},
  });
  // The page footer's neighbour on paper with a bottom margin: the rows of
  // its subreport print in the margin, the page full.
  ASSERT_TRUE(Prepared([&] {
    FooterWithSubreport<TqdzPageFooter>("rodapé");
    dynamic_cast<TqdzDataBand*>(Report->FindObject("RowsNotas"))->SetRowCount(5);
  })) << Report->Errors().Text();
  ExpectEveryPageToEndWith(PageTexts(), {"rodapé", "nota 1", "nota 2", "nota 3", "nota 4", "nota 5"}, 9);
  EXPECT_EQ(CountStarting(PageTexts()[0], "Item "), 6u);
  for (const std::vector<TPlaced>& page : Placed())
    for (const TPlaced& p : page) EXPECT_LE(p.Bottom, Page->PaperHeight() * qdzUnitsPerMM) << p.Text;
}

// Frame lines and shadows at a page's end meet the lines of the band below
// and are clipped by the paper's edge, as a printer clips them: the column's
// total in a box right above the page's, both framed or shadowed, prints
// with every column filled to its last row, in one, two and three page
// columns, and on paper with no bottom margin.
TEST_F(EnginePageEnds, FramesAndShadowsAtPageEndsPrintWithFullColumns) {
  const auto framed = [](double Width, TqdzFrameStyle Style) {
    return [Width, Style](TqdzFrame& Frame) {
      Frame.SetTyp(qdzFrameType(ftLeft) | qdzFrameType(ftRight) | qdzFrameType(ftTop) | qdzFrameType(ftBottom));
      Frame.SetWidth(Width);
      Frame.SetStyle(Style);
    };
  };
  const auto shadowed = [](TqdzFrame& Frame) {
    Frame.SetTyp(qdzFrameType(ftLeft) | qdzFrameType(ftRight) | qdzFrameType(ftTop) | qdzFrameType(ftBottom));
    Frame.SetDropShadow(true);
  };
  struct Case {
    std::string Name;
    int PageColumns;
    std::function<void(TqdzFrame&)> Box;
    double BottomMargin;
  };
  const std::vector<Case> cases = {
      {"framed boxes, their lines meeting", 1, framed(1, fsSolid), 10},
      {"framed boxes with wide lines", 1, framed(4, fsSolid), 10},
      {"framed boxes with double lines", 1, framed(2, fsDouble), 10},
      {"shadowed boxes in two page columns", 2, shadowed, 10},
      {"shadowed boxes in three page columns", 3, shadowed, 10},
      {"framed boxes on paper with no bottom margin", 1, framed(2, fsSolid), 0},
      {"shadowed boxes on paper with no bottom margin", 2, shadowed, 0},
  };
  for (const Case& c : cases)
    // Every column full, then one row more.
    for (const int rows : {10 * c.PageColumns, 10 * c.PageColumns + 1}) {
      SCOPED_TRACE(c.Name + ", " + std::to_string(rows) + " rows");
      ASSERT_TRUE(Prepared([&] { TotalsInBoxes(rows, c.PageColumns, 5, c.Box, c.BottomMargin); }))
          << Report->Errors().Text();
      EXPECT_EQ(Pages().GetCount(), (rows + 5 * c.PageColumns - 1) / (5 * c.PageColumns));
      ExpectTotalsCountWhatPrintsThere(rows);
      ExpectEverythingInsideThePaper();
    }
}

// A line of band columns in a page column whose cells are cut over page
// columns and pages: each page's and each column's total counts the rows
// whose first part prints there, a row whose first part places nothing
// where its rest starts.
TEST_F(EnginePageEnds, TotalsCountEachRowWhereItsFirstPartPrints) {
  struct Case {
    std::string Name;
    int Rows, PageColumns, BandColumns;
    std::vector<int> Tall;
    int Lines;
  };
  const std::vector<Case> cases = {
      {"two tall cells in the last line of a page column", 24, 2, 3, {14, 15}, 12},
      {"a tall cell in every line", 24, 2, 3, {2, 5, 8, 11, 14, 17, 20, 23}, 9},
      {"tall cells in two columns of a band in three page columns", 30, 3, 2, {9, 10, 19}, 14},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    ASSERT_TRUE(Prepared([&] { CutCellsInPageColumns(c.Rows, c.PageColumns, c.BandColumns, c.Tall, c.Lines); }))
        << Report->Errors().Text();
    ExpectTotalsCountWhatPrintsThere(c.Rows);
    ExpectEverythingInsideThePaper();
  }
}

// A band cut over pages prints every row of its subreport once, below what
// grew above it (or beside it, where it stands there), and the uncut bands
// too; the page totals count each band where its first part prints.
TEST_F(EnginePageEnds, ACutBandPrintsItsSubreportBelowWhatGrewAboveIt) {
  struct Case {
    std::string Name;
    std::vector<int> Lines;
    int Items;
    double Top;
    int PageColumns = 1;
  };
  const std::vector<Case> cases = {
      {"below a text that grows", {2, 12, 3, 12, 0, 20}, 3, 40},
      {"beside the row's name", {2, 12, 3, 12, 0, 20}, 3, 0},
      {"below a text that ends at a page's end", {5, 4, 6, 2, 7, 3}, 3, 40},
      {"beside the row's name, running over pages the text runs over", {2, 30, 3, 12, 0, 20}, 6, 0, 2},
      {"below a text, in two page columns", {2, 12, 3, 12, 0, 20}, 3, 40, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    const int rows = static_cast<int>(c.Lines.size());
    ASSERT_TRUE(Prepared([&] { SubreportInCutBands(rows, c.Lines, c.Items, c.Top, c.PageColumns); }))
        << Report->Errors().Text();
    ExpectTotalsCountWhatPrintsThere(rows);
    ExpectEverythingInsideThePaper();
    // Read page by page, column by column, top down: each row's name, its
    // text's lines, and its items, below the text where they stand below
    // it.
    std::vector<std::string> read;
    std::vector<std::string> expected;
    for (int row = 1; row <= rows; ++row) {
      expected.push_back("Item " + std::to_string(row));
      if (c.Top > 0)
        for (int i = 1; i <= c.Lines[static_cast<size_t>(row - 1)]; ++i)
          expected.push_back("linha " + std::to_string(i));
      for (int i = 1; i <= c.Items; ++i) expected.push_back("item " + std::to_string(i));
    }
    for (const std::string& line : LinesInReadingOrder()) {
      const bool total = line.rfind("n=", 0) == 0 || line.rfind("c=", 0) == 0;
      if (!total && (c.Top > 0 || line.rfind("linha", 0) != 0)) read.push_back(line);
    }
    EXPECT_EQ(read, expected);
  }
}

// A subreport below the text of a cell of band columns that is cut at the
// page's end: its rows go on below the text's rest, in the cell's column,
// and each page's and each page column's total counts the rows whose name
// prints there; in one page column and in two, with a subreport longer
// than a page too; and in cells that may not be cut, whose subreports run
// on their own over the pages, in the cell's column.
TEST_F(EnginePageEnds, ASubreportInACutCellCountsItsRowWhereItPrints) {
  struct Case {
    std::string Name;
    int PageColumns, BandColumns;
    std::vector<int> Lines;
    int Items;
    bool MayBeCut = true;
    bool ColumnTotals = true;
  };
  const std::vector<Case> cases = {
      {"two band columns, the second row's text cut", 1, 2, {0, 9, 0, 2, 0, 0}, 2},
      {"in two page columns", 2, 2, {0, 9, 0, 2, 0, 0}, 2},
      {"three band columns, tall texts in two lines", 1, 3, {0, 0, 7, 0, 10, 3, 0, 0, 0}, 3},
      {"three band columns in two page columns", 2, 3, {0, 0, 7, 0, 10, 3, 0, 0, 0}, 3},
      {"a subreport longer than a page", 1, 2, {0, 6, 0, 0}, 9},
      {"cells that may not be cut, subreports longer than a page", 1, 2, {0, 0, 0, 0, 0, 0}, 8, false},
      {"cells that may not be cut in two page columns, subreports longer than a page, no column totals",
       2,
       2,
       {0, 0, 0, 0},
       8,
       false,
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    const int rows = static_cast<int>(c.Lines.size());
    ASSERT_TRUE(Prepared([&] {
      SubreportInCutCells(rows, c.PageColumns, c.BandColumns, c.Lines, c.Items);
      dynamic_cast<TqdzBand*>(Page->FindObject("MasterData1"))->SetAllowSplit(c.MayBeCut);
      if (!c.ColumnTotals) delete Page->FindObject("ColumnFooter1");
    })) << Report->Errors().Text();
    ExpectTotalsCountWhatPrintsThere(rows);
    ExpectEverythingInsideThePaper();
    // Read page by page, page column by page column, top down: each row's
    // name, its text's lines and its subreport's rows, in that order.
    std::vector<std::vector<std::string>> read(static_cast<size_t>(rows) + 1);
    for (const std::string& line : LinesInReadingOrder()) {
      int row = 0;
      if (line.rfind("Item ", 0) == 0) row = std::atoi(line.c_str() + 5);
      if (line.rfind("linha ", 0) == 0) row = std::atoi(line.c_str() + 6);
      if (line.rfind("de ", 0) == 0) row = std::atoi(line.c_str() + 3);
      if (row >= 1 && row <= rows) read[static_cast<size_t>(row)].push_back(line);
    }
    for (int row = 1; row <= rows; ++row) {
      const std::string name = "Item " + std::to_string(row);
      std::vector<std::string> expected{name};
      for (int i = 1; i <= c.Lines[static_cast<size_t>(row - 1)]; ++i)
        expected.push_back("linha " + std::to_string(row) + "." + std::to_string(i));
      for (int i = 1; i <= c.Items; ++i)
        expected.push_back("de " + std::to_string(row) + ", item " + std::to_string(i));
      EXPECT_EQ(read[static_cast<size_t>(row)], expected) << name;
    }
    if (c.MayBeCut) continue;
    // A cell that may not be cut places the line's next cell once its
    // subreport is done: in the page column (of the page) where its rows
    // end, at the height the line started at, beside them.
    const std::vector<std::vector<TPlaced>> pages = Placed();
    const auto at = [&](const std::string& Text) {
      for (size_t n = 0; n < pages.size(); ++n)
        for (const TPlaced& p : pages[n])
          if (p.Text == Text) return std::pair{n, p};
      ADD_FAILURE() << Text << " not printed";
      return std::pair{size_t{0}, TPlaced{}};
    };
    const auto [firstPage, first] = at("Item 1");
    const auto [lastItemPage, lastItem] = at("de 1, item " + std::to_string(c.Items));
    const auto [nextPage, next] = at("Item 2");
    EXPECT_TRUE(lastItemPage > firstPage || (lastItemPage == firstPage && lastItem.Left > first.Left + 100));
    EXPECT_EQ(nextPage, lastItemPage);
    EXPECT_NEAR(next.Top, first.Top, 0.01);
    EXPECT_GT(next.Left, lastItem.Left);
  }
}

// A subreport beside a band whose rows run on to the next column before
// the band's end: the column's footer, and the next row, below both.
TEST_F(EnginePageEnds, AColumnASubreportEndsBesideItsBandEndsBelowBoth) {
  ASSERT_TRUE(Prepared([&] {
    BandBelowItsSubreport(4, 100, 5, 24, 82, 2);
    ShortPage(Page);
    Memo(Band<TqdzColumnFooter>("ColumnFooter1", 200, 20), "ContaColuna", "c=[COUNT(MasterData1)]");
    CountingFooter();
  })) << Report->Errors().Text();
  ExpectTotalsCountWhatPrintsThere(4);
  ExpectRowsInOrder(ByPlace(), 4, 2, false);
  ExpectEverythingInsideThePaper();
}

using EngineFooterSubreports = EnginePageEnds;

// Every page ends with the footer's rows, each row's own rows below its
// text and above the next row, nothing over anything else and nothing
// below the page; also when the inner rows are more than their subreport
// was drawn for, whether the outer rows' band is stretched or not.
TEST_F(EngineFooterSubreports, SubreportsTwoDeepPrintEachRowBelowTheLast) {
  // The last: the last inner row's box reaches 2 past the footer, its
  // text above the footer's end.
  for (const auto& [inner, stretched, footerHeight] : {std::tuple{2, false, 100.0}, std::tuple{3, true, 100.0},
                                                       std::tuple{3, false, 100.0}, std::tuple{4, false, 108.0}}) {
    SCOPED_TRACE(std::to_string(inner) + " inner rows" + (stretched ? ", the outer rows' band stretched" : "") +
                 ", the footer " + std::to_string(static_cast<int>(footerHeight)) + " high");
    ASSERT_TRUE(Prepared([&, inner = inner, footerHeight = footerHeight, stretched = stretched] {
      NestedFooterSubreports(2, inner, footerHeight, stretched);
    })) << Report->Errors().Text();
    // Inside the page's margins; the last case's last box passes the footer
    // into the bottom margin by its blank, inside the paper.
    const double height =
        (Page->PaperHeight() - Page->TopMargin() - (footerHeight > 100 ? 0 : Page->BottomMargin())) * qdzUnitsPerMM;
    std::vector<std::string> expected = {"rodapé"};
    for (int outer = 1; outer <= 2; ++outer) {
      expected.push_back("fora " + std::to_string(outer));
      for (int i = 1; i <= inner; ++i) expected.push_back("dentro " + std::to_string(i));
    }
    const std::vector<std::vector<TPlaced>> pages = Placed();
    ASSERT_GE(pages.size(), 2u);
    for (size_t n = 0; n < pages.size(); ++n) {
      SCOPED_TRACE("page " + std::to_string(n + 1));
      std::vector<TPlaced> page = pages[n];
      for (const TPlaced& a : page) {
        EXPECT_LE(a.Bottom, height + 0.01) << a.Text;
        for (const TPlaced& b : page) {
          if (&a == &b) continue;
          EXPECT_FALSE(a.Left < b.Right - 0.01 && b.Left < a.Right - 0.01 && a.Top < b.Bottom - 0.01 &&
                       b.Top < a.Bottom - 0.01)
              << a.Text << " over " << b.Text;
        }
      }
      std::stable_sort(page.begin(), page.end(), [](const TPlaced& a, const TPlaced& b) { return a.Top < b.Top; });
      std::vector<std::string> footer;
      double below = 0;
      for (const TPlaced& p : page) {
        if (p.Text.rfind("Item ", 0) == 0) continue;
        footer.push_back(p.Text);
        // Each a line of its own, below the one before.
        EXPECT_GE(p.Top, below - 0.01) << p.Text;
        below = p.Bottom;
        // The outer subreport 300 from the left, the inner one 100 into it.
        if (p.Text.rfind("fora", 0) == 0) {
          EXPECT_NEAR(p.Left, 300, 0.01);
        } else if (p.Text.rfind("dentro", 0) == 0) {
          EXPECT_NEAR(p.Left, 400, 0.01);
        }
      }
      EXPECT_EQ(footer, expected);
    }
  }
}

// A footer too short for its subreport's rows fails the preparation with
// the footer's name, rather than printing them below the paper.
TEST_F(EngineFooterSubreports, AFooterTooShortForItsSubreportIsRefusedByName) {
  NestedFooterSubreports(40, 1, 60);
  EXPECT_FALSE(Prepare());
  EXPECT_NE(Report->Errors().Text().find("PageFooter1"), std::string::npos) << Report->Errors().Text();
}

}  // namespace
}  // namespace quil
