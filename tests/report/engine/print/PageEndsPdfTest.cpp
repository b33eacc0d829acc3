// The ends of pages as they come out of the PDF printer, read back by
// python3 from the words poppler finds and where it finds them, every line
// inside the paper: a page footer whose subreport's rows hold subreports of
// their own prints each row below the last and all of it on the page; page
// totals count the rows each page shows, a row that moved whole or a line
// of columns that moved counted where it went; rows of a tenth of a page
// print ten a page; groups longer than a page start each page with their
// header; a column footer's note that passes it only by blank prints; the
// totals' boxes, framed and shadowed, end full columns, and the totals of
// band columns cut over page columns count each row where its first part
// prints; a band cut over pages prints each row of its subreport once, below
// its text or beside it, and a cell of band columns cut with its subreport
// counts its row where it prints; a page header whose subreport is longer
// than a page heads every page, and every row prints once; a two-pass
// template that ends its report itself prints its final pass's pages,
// filled.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "platform/print/QtPrinters.h"
#include "report/engine/bindings/ReportRTTI.h"
#include "report/engine/model/Report.h"
#include "report/engine/print/Printers.h"
#include "tests/common/Oracle.h"
#include "tests/common/PdfOracle.h"
#include "tests/common/PrivateCups.h"
#include "tests/common/RecordingHost.h"
#include "tests/report/engine/run/PageEndTemplates.h"

namespace quil {
namespace {

// Each page of the file as python3 reads poppler's words: "PAGE" and the
// page's height, then every line of words top down as "LINE", its top,
// its bottom, its left edge and its words (points, from the page's top
// left corner). Words whose tops lie within two points share a line.
const char* const kLinesOfPages = R"(
import subprocess, sys
import xml.etree.ElementTree as ET
html = subprocess.run(['pdftotext', '-bbox', sys.argv[1], '-'], capture_output=True, check=True).stdout
root = ET.fromstring(html)
ns = '{http://www.w3.org/1999/xhtml}'
for page in root.iter(ns + 'page'):
    print('PAGE %.2f' % float(page.get('height')))
    lines = []
    boxes = []
    for word in page.iter(ns + 'word'):
        top, bottom, left = float(word.get('yMin')), float(word.get('yMax')), float(word.get('xMin'))
        right = float(word.get('xMax'))
        # Over each other: across by more than half a point and down by more
        # than half the lower word; rows packed closer than their font (cut
        # to their boxes when drawn) only touch.
        for other in boxes:
            across = min(right, other[2]) - max(left, other[0])
            down = min(bottom, other[3]) - max(top, other[1])
            if across > 0.5 and down > min(bottom - top, other[3] - other[1]) / 2:
                print('OVER %s %s' % (other[4], word.text))
        boxes.append((left, top, right, bottom, word.text))
        print('WORD %.2f %.2f %s' % (top, left, word.text))
        for line in lines:
            if abs(line[0] - top) <= 2:
                line[1] = max(line[1], bottom)
                line[3].append((left, word.text))
                break
        else:
            lines.append([top, bottom, left, [(left, word.text)]])
    for top, bottom, left, words in sorted(lines):
        words.sort()
        print('LINE %.2f %.2f %.2f %s' % (top, bottom, words[0][0], ' '.join(w for _, w in words)))
)";

struct TLine {
  double Top = 0, Bottom = 0, Left = 0;
  std::string Text;
};

struct TWord {
  double Top = 0, Left = 0;
  std::string Text;
};

struct TPdfPage {
  double Height = 0;
  std::vector<TLine> Lines;
  std::vector<TWord> Words;
  // Words drawn over others, each "first second".
  std::vector<std::string> Overlaps;
};

std::vector<TPdfPage> ReadPages(const std::string& File) {
  const test::RunResult read = test::RunPython(kLinesOfPages, {File});
  EXPECT_EQ(read.ExitStatus, 0) << read.Output;
  std::vector<TPdfPage> pages;
  for (const std::string& line : test::Lines(read.Output)) {
    if (line.rfind("PAGE ", 0) == 0) {
      pages.push_back({std::stod(line.substr(5)), {}, {}, {}});
    } else if (line.rfind("WORD ", 0) == 0 && !pages.empty()) {
      TWord w;
      char text[256] = {};
      if (std::sscanf(line.c_str(), "WORD %lf %lf %255[^\n]", &w.Top, &w.Left, text) == 3) {
        w.Text = text;
        pages.back().Words.push_back(w);
      }
    } else if (line.rfind("OVER ", 0) == 0 && !pages.empty()) {
      pages.back().Overlaps.push_back(line.substr(5));
    } else if (line.rfind("LINE ", 0) == 0 && !pages.empty()) {
      TLine l;
      char text[256] = {};
      if (std::sscanf(line.c_str(), "LINE %lf %lf %lf %255[^\n]", &l.Top, &l.Bottom, &l.Left, text) >= 3) {
        l.Text = text;
        pages.back().Lines.push_back(l);
      }
    }
  }
  return pages;
}

size_t Occurrences(const std::string& Text, const std::string& Word) {
  size_t n = 0;
  for (size_t at = Text.find(Word); at != std::string::npos; at = Text.find(Word, at + 1)) ++n;
  return n;
}

// Every page's last line is "n=" and the count of the rows ("Item N") it
// shows; Rows of them over the pages.
void ExpectEachPageCountsItsRows(const std::vector<TPdfPage>& Pages, size_t Rows) {
  ASSERT_GE(Pages.size(), 2u);
  size_t rows = 0;
  for (size_t i = 0; i < Pages.size(); ++i) {
    SCOPED_TRACE("page " + std::to_string(i + 1));
    size_t here = 0;
    for (const TLine& line : Pages[i].Lines) here += Occurrences(line.Text, "Item ");
    rows += here;
    ASSERT_FALSE(Pages[i].Lines.empty());
    EXPECT_EQ(Pages[i].Lines.back().Text, "n=" + std::to_string(here));
  }
  EXPECT_EQ(rows, Rows);
}

// Each of the Rows rows shows Each of its lines ("Item N", "fim Item N");
// Ordered, read page by page, top down and left to right, they never go
// back to an earlier row (rows in page columns are read across).
void ExpectRowsInOrder(const std::vector<TPdfPage>& Pages, int Rows, int Each, bool Ordered = true) {
  std::vector<int> seen(static_cast<size_t>(Rows) + 1, 0);
  int last = 0;
  for (size_t n = 0; n < Pages.size(); ++n)
    for (const TLine& line : Pages[n].Lines)
      // A line may hold the rows of several page columns.
      for (size_t at = line.Text.find("Item "); at != std::string::npos; at = line.Text.find("Item ", at + 1)) {
        const int row = std::atoi(line.Text.c_str() + at + 5);
        ASSERT_GE(row, 1) << line.Text;
        ASSERT_LE(row, Rows) << line.Text;
        if (Ordered) {
          EXPECT_GE(row, last) << "page " << n + 1 << ": " << line.Text;
        }
        last = std::max(last, row);
        ++seen[static_cast<size_t>(row)];
      }
  for (int row = 1; row <= Rows; ++row) EXPECT_EQ(seen[static_cast<size_t>(row)], Each) << "row " << row;
}

// Each page's total ("n=") and, with Columns page columns Width points
// wide from Margin points, each column's ("c="), count the rows whose name
// ("Item N") prints there: Rows rows, each named once, in order read column
// by column.
void ExpectTotalsCountWhatPrintsThere(const std::vector<TPdfPage>& Pages, int Rows, int Columns = 1, double Margin = 0,
                                      double Width = 1e9) {
  ASSERT_GE(Pages.size(), 2u);
  int last = 0;
  for (size_t n = 0; n < Pages.size(); ++n) {
    SCOPED_TRACE("page " + std::to_string(n + 1));
    std::vector<std::vector<TWord>> columns(static_cast<size_t>(Columns));
    for (const TWord& word : Pages[n].Words)
      columns[std::min(static_cast<size_t>(Columns - 1),
                       static_cast<size_t>(std::max(word.Left - Margin, 0.0) / Width))]
          .push_back(word);
    int pageRows = 0;
    std::string pageTotal;
    for (size_t c = 0; c < columns.size(); ++c) {
      SCOPED_TRACE("column " + std::to_string(c + 1));
      std::vector<TWord>& words = columns[c];
      // A column the report ends before is empty.
      if (words.empty()) continue;
      // Words whose tops lie within two points share a line.
      std::stable_sort(words.begin(), words.end(), [](const TWord& A, const TWord& B) {
        return A.Top < B.Top - 2 || (A.Top <= B.Top + 2 && A.Left < B.Left);
      });
      int rows = 0;
      std::string columnTotal;
      for (size_t i = 0; i < words.size(); ++i)
        if (words[i].Text == "Item" && i + 1 < words.size()) {
          ++rows;
          const int row = std::atoi(words[i + 1].Text.c_str());
          EXPECT_EQ(row, last + 1) << "row " << words[i + 1].Text;
          last = row;
        } else if (words[i].Text.rfind("c=", 0) == 0) {
          columnTotal = words[i].Text;
        } else if (words[i].Text.rfind("n=", 0) == 0) {
          pageTotal = words[i].Text;
        }
      pageRows += rows;
      if (Columns > 1) {
        EXPECT_EQ(columnTotal, "c=" + std::to_string(rows));
      }
    }
    EXPECT_EQ(pageTotal, "n=" + std::to_string(pageRows));
  }
  EXPECT_EQ(last, Rows);
}

// Read page by page, column by column (Columns of them, Width points wide
// from Margin points), top down: each of the Rows rows' name ("Item N") and
// then its Items subreport rows ("item 1" on).
void ExpectEachRowFollowedByItsItems(const std::vector<TPdfPage>& Pages, int Rows, int Items, int Columns = 1,
                                     double Margin = 0, double Width = 1e9) {
  std::vector<std::string> read, expected;
  for (int row = 1; row <= Rows; ++row) {
    expected.push_back("Item " + std::to_string(row));
    for (int i = 1; i <= Items; ++i) expected.push_back("item " + std::to_string(i));
  }
  for (const TPdfPage& page : Pages) {
    std::vector<TWord> words = page.Words;
    const auto column = [&](const TWord& W) {
      return std::min(Columns - 1, static_cast<int>(std::max(W.Left - Margin, 0.0) / Width));
    };
    std::stable_sort(words.begin(), words.end(), [&](const TWord& A, const TWord& B) {
      if (column(A) != column(B)) return column(A) < column(B);
      return A.Top < B.Top - 2 || (A.Top <= B.Top + 2 && A.Left < B.Left);
    });
    for (size_t i = 0; i + 1 < words.size(); ++i)
      if (words[i].Text == "Item" || words[i].Text == "item") read.push_back(words[i].Text + " " + words[i + 1].Text);
  }
  EXPECT_EQ(read, expected);
}

// Every page ends with the footer's text and its two outer rows, each with
// its three inner rows below it and 100 units further right.
void ExpectNestedFooterOnEveryPage(const std::vector<TPdfPage>& Pages) {
  ASSERT_GE(Pages.size(), 2u);
  const std::vector<std::string> expected = {"rodapé", "fora 1",   "dentro 1", "dentro 2", "dentro 3",
                                             "fora 2", "dentro 1", "dentro 2", "dentro 3"};
  for (size_t i = 0; i < Pages.size(); ++i) {
    SCOPED_TRACE("page " + std::to_string(i + 1));
    std::vector<std::string> footer;
    double fora = -1;
    for (const TLine& line : Pages[i].Lines) {
      if (line.Text.rfind("Item ", 0) == 0) continue;
      footer.push_back(line.Text);
      // The inner rows 100 units (75 points) right of the outer.
      if (line.Text.rfind("fora", 0) == 0) {
        fora = line.Left;
      } else if (line.Text.rfind("dentro", 0) == 0) {
        EXPECT_NEAR(line.Left - fora, 75, 1) << line.Text;
      }
    }
    EXPECT_EQ(footer, expected);
  }
}

// The lines "obs 1" to "obs Lines" once each, in order, over Pages pages;
// "total" and "assinatura" once, on the last page, the one below the other.
void ExpectCutTextThenLines(const std::vector<TPdfPage>& Pages, int Lines, size_t Count) {
  ASSERT_EQ(Pages.size(), Count);
  std::vector<std::string> read;
  double total = -1, signature = -1;
  for (size_t n = 0; n < Pages.size(); ++n)
    for (const TWord& word : Pages[n].Words) {
      if (word.Text == "obs") continue;
      if (word.Text == "total" || word.Text == "assinatura") {
        EXPECT_EQ(n + 1, Pages.size()) << word.Text;
        (word.Text == "total" ? total : signature) = word.Top;
      }
      read.push_back(word.Text);
    }
  std::vector<std::string> expected;
  for (int i = 1; i <= Lines; ++i) expected.push_back(std::to_string(i));
  expected.push_back("total");
  expected.push_back("assinatura");
  EXPECT_EQ(read, expected);
  EXPECT_GT(signature, total + 5);
}

// The lines starting with Start on each page.
std::vector<size_t> CountPerPage(const std::vector<TPdfPage>& Pages, const std::string& Start) {
  std::vector<size_t> counts;
  for (const TPdfPage& page : Pages) {
    size_t n = 0;
    for (const TLine& line : page.Lines) n += line.Text.rfind(Start, 0) == 0 ? 1 : 0;
    counts.push_back(n);
  }
  return counts;
}

class PageEndsPdf : public test::PageEndTemplates {
public:
  void SetUp() override {
    static const bool started = [] {
      test::StartReportScripting();
      zkwStartReportRTTI();
      return true;
    }();
    (void)started;
    PageEndTemplates::SetUp();
    qdzStartPrinters();
    Report->PrintOptions()->ShowDialog = false;
  }
  void TearDown() override {
    qdzStopPrinters();
    PageEndTemplates::TearDown();
  }
  std::vector<TPdfPage> Printed(const std::string& Name) {
    const std::string file = Temp.File(Name + ".pdf");
    Report->PrintOptions()->PrnOutFileName = file;
    EXPECT_TRUE(Report->Print()) << Report->Errors().Text();
    return ReadPages(file);
  }

  test::ScopedPdfPrinter PdfOn{true};
  test::RecordingHost Host;
};

TEST_F(PageEndsPdf, WhatAPageEndsWithIsOnThePageAndCountsWhatItShows) {
  struct Case {
    std::string Name;
    std::function<void(PageEndsPdf&)> Build;
    std::function<void(const std::vector<TPdfPage>&)> Check;
  };
  const std::vector<Case> cases = {
      {"subreports two deep in a page footer", [](PageEndsPdf& t) { t.NestedFooterSubreports(2, 3, 100, true); },
       ExpectNestedFooterOnEveryPage},
      {"subreports two deep in a page footer, the outer rows' band not stretched",
       [](PageEndsPdf& t) { t.NestedFooterSubreports(2, 3, 100, false); }, ExpectNestedFooterOnEveryPage},
      {"rows of a tenth of the page",
       [](PageEndsPdf& t) {
         t.Rows(30);
         t.MasterOver(0, t.BodyHeight() / 10);
       },
       [](const std::vector<TPdfPage>& pages) {
         EXPECT_EQ(CountPerPage(pages, "Item "), (std::vector<size_t>{10, 10, 10}));
       }},
      {"groups longer than a page, kept together",
       [](PageEndsPdf& t) {
         t.Groups({{"A", 80}, {"B", 120}}, 20, true, true);
       },
       [](const std::vector<TPdfPage>& pages) {
         ASSERT_GE(pages.size(), 4u);
         for (size_t i = 0; i < pages.size(); ++i) {
           SCOPED_TRACE("page " + std::to_string(i + 1));
           ASSERT_FALSE(pages[i].Lines.empty());
           EXPECT_EQ(pages[i].Lines.front().Text.rfind("grupo ", 0), 0u) << pages[i].Lines.front().Text;
         }
         size_t rows = 0;
         for (const size_t n : CountPerPage(pages, "Item ")) rows += n;
         EXPECT_EQ(rows, 200u);
       }},
      {"a column footer whose last note's box passes its end by less than its blank",
       [](PageEndsPdf& t) { t.ColumnFooterWithNotes(); },
       [](const std::vector<TPdfPage>& pages) {
         EXPECT_EQ(CountPerPage(pages, "nota 3"), (std::vector<size_t>{1, 1, 1, 1}));
         EXPECT_EQ(CountPerPage(pages, "Item "), (std::vector<size_t>{2, 2, 2, 1}));
       }},
      {"one-line rows that may split", [](PageEndsPdf& t) { t.OneLineRowsThatMaySplit(20); },
       [](const std::vector<TPdfPage>& pages) { ExpectEachPageCountsItsRows(pages, 20); }},
      {"rows in three columns", [](PageEndsPdf& t) { t.RowsInColumns(40); },
       [](const std::vector<TPdfPage>& pages) { ExpectEachPageCountsItsRows(pages, 40); }},
      {"a band taller than its subreport's rows", [](PageEndsPdf& t) { t.BandBelowItsSubreport(6, 100, 1, 18, 80); },
       [](const std::vector<TPdfPage>& pages) { ExpectRowsInOrder(pages, 6, 2); }},
      {"bands that may not be cut, in three page columns, their subreports ending above their last text",
       [](PageEndsPdf& t) { t.BandBelowItsSubreport(14, 220, 4, 47, 190, 3); },
       [](const std::vector<TPdfPage>& pages) { ExpectRowsInOrder(pages, 14, 2, false); }},
      {"a column footer whose notes' texts fill their boxes",
       [](PageEndsPdf& t) { t.ColumnFooterWithNotes("nota\r\nmais"); },
       [](const std::vector<TPdfPage>& pages) {
         EXPECT_EQ(CountPerPage(pages, "mais 3"), (std::vector<size_t>{1, 1, 1, 1}));
         EXPECT_EQ(CountPerPage(pages, "Item "), (std::vector<size_t>{2, 2, 2, 1}));
       }},
      {"two passes, the template ending its report on its second page",
       [](PageEndsPdf& t) {
         t.Rows(20);
         ShortPage(t.Page);
         t.Report->EngineOptions()->SetDoublePass(true);
         t.Memo(t.Band<TqdzPageHeader>("PageHeader1", 0, 20), "Cabecalho", "ph [Page#] de [TotalPages#]");
         t.MasterOver(40, 20);
         t.Memo(dynamic_cast<TqdzBand*>(t.Page->FindObject("MasterData1")), "Fim",
                "[0; if <Page#> = 2 then Engine.StopReport]", 300);
       },
       [](const std::vector<TPdfPage>& pages) {
         ASSERT_EQ(pages.size(), 2u);
         for (size_t i = 0; i < pages.size(); ++i) {
           ASSERT_FALSE(pages[i].Lines.empty());
           EXPECT_EQ(pages[i].Lines.front().Text, "ph " + std::to_string(i + 1) + " de 2");
           for (const TLine& line : pages[i].Lines) EXPECT_EQ(line.Text.find('['), std::string::npos) << line.Text;
         }
         ExpectRowsInOrder(pages, 8, 1);
       }},
      {"framed boxes of the column's and the page's totals, every column full",
       [](PageEndsPdf& t) {
         t.TotalsInBoxes(20, 2, 5, [](TqdzFrame& Frame) {
           Frame.SetTyp(qdzFrameType(ftLeft) | qdzFrameType(ftRight) | qdzFrameType(ftTop) | qdzFrameType(ftBottom));
           Frame.SetDropShadow(true);
         });
       },
       [](const std::vector<TPdfPage>& pages) {
         // Two page columns 95 mm wide past a margin of 10 mm, in points.
         ExpectTotalsCountWhatPrintsThere(pages, 20, 2, 10 / 25.4 * 72, 95 / 25.4 * 72);
       }},
      {"band columns in page columns, cells cut over columns and pages",
       [](PageEndsPdf& t) {
         t.CutCellsInPageColumns(24, 2, 3, {14, 15}, 12);
       },
       [](const std::vector<TPdfPage>& pages) {
         ExpectTotalsCountWhatPrintsThere(pages, 24, 2, 10 / 25.4 * 72, 95 / 25.4 * 72);
       }},
      {"bands cut over pages, each with a subreport below its text",
       [](PageEndsPdf& t) {
         t.SubreportInCutBands(4, {2, 10, 0, 8}, 3, 40);
       },
       [](const std::vector<TPdfPage>& pages) {
         ExpectTotalsCountWhatPrintsThere(pages, 4);
         ExpectEachRowFollowedByItsItems(pages, 4, 3);
       }},
      {"bands cut over page columns, each with a subreport beside its name running over them",
       [](PageEndsPdf& t) {
         t.SubreportInCutBands(4, {2, 24, 0, 12}, 6, 0, 2);
       },
       [](const std::vector<TPdfPage>& pages) {
         ExpectTotalsCountWhatPrintsThere(pages, 4, 2, 10 / 25.4 * 72, 95 / 25.4 * 72);
         ExpectEachRowFollowedByItsItems(pages, 4, 6, 2, 10 / 25.4 * 72, 95 / 25.4 * 72);
       }},
      {"framed boxes of the totals on paper with no bottom margin",
       [](PageEndsPdf& t) {
         t.TotalsInBoxes(
             11, 1, 5,
             [](TqdzFrame& Frame) {
               Frame.SetTyp(qdzFrameType(ftLeft) | qdzFrameType(ftRight) | qdzFrameType(ftTop) |
                            qdzFrameType(ftBottom));
               Frame.SetWidth(2);
             },
             0);
       },
       [](const std::vector<TPdfPage>& pages) { ExpectTotalsCountWhatPrintsThere(pages, 11); }},
      {"a page header whose subreport is longer than a page, in two passes",
       [](PageEndsPdf& t) {
         t.PageHeaderLongerThanAPage(30, 70);
         t.Report->EngineOptions()->SetDoublePass(true);
       },
       [](const std::vector<TPdfPage>& pages) {
         ASSERT_GE(pages.size(), 2u);
         for (size_t i = 0; i < pages.size(); ++i) {
           SCOPED_TRACE("page " + std::to_string(i + 1));
           ASSERT_FALSE(pages[i].Lines.empty());
           EXPECT_EQ(pages[i].Lines.front().Text.rfind("cabeçalho", 0), 0u) << pages[i].Lines.front().Text;
         }
         ExpectRowsInOrder(pages, 30, 1);
       }},
      {"band columns, a cell cut with its subreport below its text",
       [](PageEndsPdf& t) {
         t.SubreportInCutCells(6, 1, 2, {0, 9, 0, 2, 0, 0}, 2);
       },
       [](const std::vector<TPdfPage>& pages) { ExpectTotalsCountWhatPrintsThere(pages, 6); }},
      {"band columns in two page columns, a cell cut with its subreport below its text",
       [](PageEndsPdf& t) {
         t.SubreportInCutCells(9, 2, 3, {0, 0, 7, 0, 10, 3, 0, 0, 0}, 3);
       },
       [](const std::vector<TPdfPage>& pages) {
         ExpectTotalsCountWhatPrintsThere(pages, 9, 2, 10 / 25.4 * 72, 95 / 25.4 * 72);
       }},
      {"a text at the right cut over pages, a line across below it and one at the left below that",
       [](PageEndsPdf& t) { t.CutTextBesideALineAcross(80, false); },
       [](const std::vector<TPdfPage>& pages) { ExpectCutTextThenLines(pages, 80, 2); }},
      {"the cut text across the width", [](PageEndsPdf& t) { t.CutTextBesideALineAcross(80, true); },
       [](const std::vector<TPdfPage>& pages) { ExpectCutTextThenLines(pages, 80, 2); }},
      {"the text fitting one page", [](PageEndsPdf& t) { t.CutTextBesideALineAcross(10, false); },
       [](const std::vector<TPdfPage>& pages) { ExpectCutTextThenLines(pages, 10, 1); }},
      {"a line of band columns whose tall cell is cut over the pages",
       [](PageEndsPdf& t) { t.TallCellInBandColumns(30, true); },
       [](const std::vector<TPdfPage>& pages) {
         // Read top down (a line of words may hold the cells side by side):
         // the rows but the fifth, whose cell is the text, and its lines.
         std::vector<std::string> rows, lines;
         for (const TPdfPage& page : pages)
           for (const TLine& line : page.Lines)
             for (const std::string word : {"Item ", "linha "})
               for (size_t at = line.Text.find(word); at != std::string::npos; at = line.Text.find(word, at + 1))
                 (word[0] == 'I' ? rows : lines)
                     .push_back(word + std::to_string(std::atoi(line.Text.c_str() + at + word.size())));
         EXPECT_EQ(rows, (std::vector<std::string>{"Item 1", "Item 2", "Item 3", "Item 4", "Item 6", "Item 7", "Item 8",
                                                   "Item 9"}));
         ASSERT_EQ(lines.size(), 30u);
         for (size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(lines[i], "linha " + std::to_string(i + 1));
       }},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    ASSERT_TRUE(Prepared([&] { c.Build(*this); })) << Report->Errors().Text();
    const std::vector<TPdfPage> pages = Printed("paginas" + std::to_string(++n));
    c.Check(pages);
    // Every line inside the paper, no word over another.
    for (size_t i = 0; i < pages.size(); ++i) {
      EXPECT_TRUE(pages[i].Overlaps.empty()) << "page " << i + 1 << ": " << pages[i].Overlaps.front();
      for (const TLine& line : pages[i].Lines) {
        EXPECT_GE(line.Top, 0) << "page " << i + 1 << ": " << line.Text;
        EXPECT_LE(line.Bottom, pages[i].Height) << "page " << i + 1 << ": " << line.Text;
      }
    }
  }
  EXPECT_TRUE(Host.Boxes.empty());
}

}  // namespace
}  // namespace quil
