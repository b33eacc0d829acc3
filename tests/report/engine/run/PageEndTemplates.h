// Templates whose pages end with what the data says: rows of a data band
// over short pages, footers that count them or hold subreports, and page
// starts whose subreports run over pages. The engine's tests read their
// prepared pages; the printing tests read them back from a PDF.
#pragma once

#include <functional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "report/engine/model/ReportPages.h"
#include "report/engine/model/Variables.h"
#include "tests/report/engine/run/EngineFixture.h"

namespace quil::test {

class PageEndTemplates : public EngineFixture {
public:
  // The fixture made anew, the template built by Build and prepared.
  bool Prepared(const std::function<void()>& Build) {
    TearDown();
    SetUp();
    Build();
    return Prepare();
  }
  // Rows "Item N", the first half in group A, the rest in group B.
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
  // A band of the class holding the memo Text and a subreport of Rows rows
  // "item N", 20 high each.
  template <class T>
  T* BandWithItems(const std::string& Name, double Top, const std::string& Text, int Rows) {
    auto* band = Band<T>(Name, Top, 30);
    Memo(band, "Text" + Name, Text);
    SubreportIn(band, "Itens", Rows, 20, "item");
    return band;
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
  // A footer of the class (a page footer, or a column footer) that ends
  // every page with "n=" and the count of its rows.
  template <class T = TqdzPageFooter>
  void CountingFooter() {
    auto* footer = Band<T>(std::is_same_v<T, TqdzColumnFooter> ? "ColumnFooter1" : "PageFooter1", 40, 20);
    Memo(footer, "Conta", "n=[COUNT(MasterData1)]");
  }
  // Count rows of a master band that may split, each one line of text in
  // a stretched memo, on short pages that count them.
  void OneLineRowsThatMaySplit(int Count) {
    Rows(Count);
    ShortPage(Page);
    TqdzMasterData* master = MasterOver(0, 20);
    master->SetAllowSplit(true);
    master->SetStretched(true);
    static_cast<TqdzMemoView*>(master->Objects()[0])->SetStretchMode(smActualHeight);
    CountingFooter();
  }
  // Count rows of a master band in three columns, on short pages whose
  // footer of the class counts them.
  template <class T = TqdzPageFooter>
  void RowsInColumns(int Count) {
    Rows(Count);
    ShortPage(Page);
    TqdzMasterData* master = MasterOver(0, 20);
    master->SetColumns(3);
    master->SetColumnWidth(200);
    CountingFooter<T>();
  }
  // Rows "Item N" in two groups kept together on short pages whose footer
  // of the class counts them: three in group A, then five in group B, whose
  // first two fit below A before the group moves to the next page whole.
  template <class T = TqdzPageFooter>
  void KeptGroups() {
    for (int i = 1; i <= 8; ++i) AddRow(i <= 3 ? "A" : "B", "Item " + std::to_string(i), 100 * i);
    Table->First();
    ShortPage(Page);
    auto* group = Band<TqdzGroupHeader>("GroupHeader1", 0, 10);
    group->SetCondition("<qdzDBDataset1.\"AD_GRUPO\">");
    group->SetKeepTogether(true);
    MasterOver(20, 20);
    CountingFooter<T>();
  }
  // Count rows "Item N" on A4 pages below a page header "cabeçalho" whose
  // subreport of Items rows "item N", 20 high each, is longer than a page.
  void PageHeaderLongerThanAPage(int Count, int Items) {
    Rows(Count);
    BandWithItems<TqdzPageHeader>("PageHeader1", 0, "cabeçalho", Items);
    MasterOver(40, 20);
  }
  // Rows on short pages below a page header whose subreport of seven
  // rows "item N", 20 high each, ends Left above the page's bottom (0:
  // exactly at it), leaving no room for a row of 20 on any page.
  void HeaderFillingThePage(int Count, double Left) {
    Rows(Count);
    ShortPage(Page);
    auto* header = BandWithItems<TqdzPageHeader>("PageHeader1", 0, "cabeçalho", 7);
    const double height =
        Page->PaperHeight() * qdzUnitsPerMM - Page->TopMargin() * qdzUnitsPerMM - Page->BottomMargin() * qdzUnitsPerMM;
    header->FindObject("SubItens")->SetTop(height - Left - 7 * 20);
    MasterOver(40, 20);
  }
  // The height inside the page's margins.
  double BodyHeight() const { return (Page->PaperHeight() - Page->TopMargin() - Page->BottomMargin()) * qdzUnitsPerMM; }
  // Rows "Item N" Height high in groups, "grupo X" heading each and "fim X"
  // ending it.
  void Groups(const std::vector<std::pair<std::string, int>>& Sizes, double Height, bool KeepTogether,
              bool ReprintOnNewPage) {
    int n = 0;
    for (const auto& [group, rows] : Sizes)
      for (int i = 0; i < rows; ++i) {
        ++n;
        AddRow(group, "Item " + std::to_string(n), 100 * n);
      }
    Table->First();
    auto* header = Band<TqdzGroupHeader>("GroupHeader1", 0, Height);
    header->SetCondition("<qdzDBDataset1.\"AD_GRUPO\">");
    header->SetKeepTogether(KeepTogether);
    header->SetReprintOnNewPage(ReprintOnNewPage);
    Memo(header, "Grupo", "grupo [qdzDBDataset1.\"AD_GRUPO\"]");
    MasterOver(2 * Height, Height);
    Memo(Band<TqdzGroupFooter>("GroupFooter1", 4 * Height, Height), "Fim", "fim [qdzDBDataset1.\"AD_GRUPO\"]");
  }
  // Rows on short pages ending each column with a footer 90 high: its text
  // "coluna", and beside it from 2 down a subreport of three notes, each a
  // box 30 high holding Text and the note's number: the last box reaches 2
  // past the footer's end.
  void ColumnFooterWithNotes(const std::string& Text = "nota", int Notes = 3) {
    Rows(7);
    ShortPage(Page);
    MasterOver(0, 25);
    auto* footer = Band<TqdzColumnFooter>("ColumnFooter1", 40, 90);
    Memo(footer, "Coluna", "coluna")->SetHeight(20);
    TqdzReportPage* notes = SubreportIn(footer, "Notas", Notes, 30, Text);
    footer->FindObject("SubNotas")->SetTop(2);
    notes->FindObject("TextNotas")->SetHeight(30);
  }
  // Rows Height high on an A4 page of two columns under a page header 100
  // high.
  void TallRowsInPageColumns(int Count, double Height) {
    Rows(Count);
    Page->SetColumns(2);
    Memo(Band<TqdzPageHeader>("PageHeader1", 0, 100), "Cabecalho", "cabeçalho");
    MasterOver(120, Height);
  }
  // Nine rows in three columns of a data band on short pages, the fifth
  // row's cell, in the second line, holding Lines lines of text "linha N",
  // the others their name.
  void TallCellInBandColumns(int Lines, bool AllowSplit = false) {
    Rows(9);
    ShortPage(Page);
    std::string text;
    for (int i = 1; i <= Lines; ++i) text += "linha " + std::to_string(i) + "\r\n";
    // A value with line breaks stands as it is.
    Report->Variables()->SetVariable("LONGA", Variant(text));
    TqdzMasterData* master = Band<TqdzMasterData>("MasterData1", 0, 20);
    master->SetDataSet(Data);
    master->SetColumns(3);
    master->SetColumnWidth(200);
    master->SetStretched(true);
    master->SetAllowSplit(AllowSplit);
    Memo(master, "Nome", "[IIF(<Line> = 5, <LONGA>, <qdzDBDataset1.\"AD_NOME\">)]")->SetStretchMode(smActualHeight);
  }
  // One row on a band that may be cut: a text of Lines lines "obs N" that
  // grows, at the right (480 to 700) or, with Across, across the width; a
  // line "total" across the width below it, at 18; "assinatura" at the
  // left (0 to 200) below that, at 36.
  void CutTextBesideALineAcross(int Lines, bool Across) {
    Rows(1);
    auto* master = Band<TqdzMasterData>("MasterData1", 0, 54);
    master->SetDataSet(Data);
    master->SetAllowSplit(true);
    master->SetStretched(true);
    std::string text;
    for (int i = 1; i <= Lines; ++i) text += (i > 1 ? "\r\n" : "") + std::string("obs ") + std::to_string(i);
    TqdzMemoView* grows = Memo(master, "Obs", text);
    grows->SetBounds(Across ? 0 : 480, 0, Across ? 700 : 220, 18);
    grows->SetStretchMode(smActualHeight);
    Memo(master, "Total", "total")->SetBounds(0, 18, 700, 18);
    Memo(master, "Assinatura", "assinatura")->SetBounds(0, 36, 200, 18);
  }
  // Count rows Height high (that may not be cut) on an A4 page of
  // PageColumns columns, each with its name at the top, a subreport of
  // Items rows "item N" ItemHeight high beside it and "fim" with its name
  // at EndTop, below where the subreport ends.
  void BandBelowItsSubreport(int Count, double Height, int Items, double ItemHeight, double EndTop,
                             int PageColumns = 1) {
    Rows(Count);
    if (PageColumns > 1) Page->SetColumns(PageColumns);
    TqdzMasterData* master = MasterOver(0, Height);
    master->FindObject("Nome")->SetHeight(18);
    SubreportIn(master, "Itens", Items, ItemHeight, "item");
    master->FindObject("SubItens")->SetBounds(110, 0, 100, ItemHeight);
    Memo(master, "Fim", "fim [qdzDBDataset1.\"AD_NOME\"]")->SetBounds(0, EndTop, 100, 18);
  }
  // Count rows "Item N" on short pages of PageColumns columns (and
  // BottomMargin mm below), so tall that Fit of them fill a column exactly;
  // each column ends with a box 24 high holding "c=" and the count of its
  // rows, right above the page's, holding "n=" and the page's count; Box
  // draws both boxes' frames and shadows.
  void TotalsInBoxes(int Count, int PageColumns, int Fit, const std::function<void(TqdzFrame&)>& Box,
                     double BottomMargin = 10) {
    Rows(Count);
    ShortPage(Page);
    Page->SetBottomMargin(BottomMargin);
    if (PageColumns > 1) Page->SetColumns(PageColumns);
    MasterOver(0, (BodyHeight() - 48) / Fit);
    Box(*Memo(Band<TqdzColumnFooter>("ColumnFooter1", 200, 24), "ContaColuna", "c=[COUNT(MasterData1)]")->Frame());
    Box(*Memo(Band<TqdzPageFooter>("PageFooter1", 240, 24), "Conta", "n=[COUNT(MasterData1)]")->Frame());
  }
  // Count rows "Item N" in BandColumns columns of a band that may be cut,
  // on short pages of PageColumns columns, each column ending with "c="
  // and the count of its rows, each page with "n=" and the page's; the
  // rows in Tall (by their number) have Lines lines "linha N" below their
  // name.
  void CutCellsInPageColumns(int Count, int PageColumns, int BandColumns, const std::vector<int>& Tall, int Lines) {
    Rows(Count);
    ShortPage(Page);
    Page->SetColumns(PageColumns);
    std::string text;
    for (int i = 1; i <= Lines; ++i) text += "\r\nlinha " + std::to_string(i);
    Report->Variables()->SetVariable("LINHAS", Variant(text));
    std::string tall = "False";
    for (const int row : Tall) tall += " or (<Line#> = " + std::to_string(row) + ")";
    TqdzMasterData* master = Band<TqdzMasterData>("MasterData1", 0, 20);
    master->SetDataSet(Data);
    master->SetColumns(BandColumns);
    master->SetColumnWidth(Page->ColumnWidth() * qdzUnitsPerMM / BandColumns);
    master->SetStretched(true);
    master->SetAllowSplit(true);
    Memo(master, "Nome", "[qdzDBDataset1.\"AD_NOME\"][IIF(" + tall + ", <LINHAS>, '')]", 0, 90)
        ->SetStretchMode(smActualHeight);
    Memo(Band<TqdzColumnFooter>("ColumnFooter1", 200, 20), "ContaColuna", "c=[COUNT(MasterData1)]");
    CountingFooter();
  }
  // An expression that gives the row numbered N (<Line#>) a text of
  // Lines[N - 1] lines, Line(N, K) for K from 1 (none for 0, or past the
  // list's end), each text kept in the report's variable "LN".
  std::string LinesOfEachRow(const std::vector<int>& Lines, const std::function<std::string(int Row, int Line)>& Line) {
    std::string lines = "''";
    for (size_t at = 0; at < Lines.size(); ++at) {
      if (Lines[at] == 0) continue;
      const int row = static_cast<int>(at) + 1;
      // A value with line breaks stands as it is: two lines or more.
      std::string text = Line(row, 1);
      for (int i = 2; i <= Lines[at]; ++i) text += "\r\n" + Line(row, i);
      Report->Variables()->SetVariable("L" + std::to_string(row), Variant(text));
      lines = "IIF(<Line#> = " + std::to_string(row) + ", <L" + std::to_string(row) + ">, " + lines + ")";
    }
    return lines;
  }
  // Count rows "Item N" of a band that may be cut, on short pages: each
  // row's name and below it a text of Lines[row - 1] lines "linha N" (none,
  // or two or more; none past the list's end), and a subreport of Items
  // rows "item N" 20 high at Top: beside the name at 0, else below the
  // text; on pages of PageColumns columns, each ending with "c=" and the
  // count of its rows.
  void SubreportInCutBands(int Count, const std::vector<int>& Lines, int Items, double Top, int PageColumns = 1) {
    Rows(Count);
    ShortPage(Page);
    if (PageColumns > 1) {
      Page->SetColumns(PageColumns);
      Memo(Band<TqdzColumnFooter>("ColumnFooter1", 200, 20), "ContaColuna", "c=[COUNT(MasterData1)]");
    }
    const std::string lines = LinesOfEachRow(Lines, [](int, int Line) { return "linha " + std::to_string(Line); });
    TqdzMasterData* master = Band<TqdzMasterData>("MasterData1", 0, 60);
    master->SetDataSet(Data);
    master->SetStretched(true);
    master->SetAllowSplit(true);
    Memo(master, "Nome", "[qdzDBDataset1.\"AD_NOME\"]")->SetHeight(18);
    TqdzMemoView* text = Memo(master, "Texto", "[" + lines + "]");
    text->SetBounds(0, 20, 100, 18);
    text->SetStretchMode(smActualHeight);
    SubreportIn(master, "Itens", Items, 20, "item");
    master->FindObject("SubItens")->SetBounds(Top > 0 ? 0 : 110, Top, 100, 20);
    CountingFooter();
  }
  // Count rows "Item N" in BandColumns columns of a band that may be cut,
  // on short pages of PageColumns columns (each ending with "c=" and the
  // count of its rows, where there are more than one) whose footer counts
  // them: each row's name, below it a text of Lines[row - 1] lines "linha
  // N.K" (none, or two or more; none past the list's end) and, below the
  // text, a subreport of Items rows "de N, item K" 20 high.
  void SubreportInCutCells(int Count, int PageColumns, int BandColumns, const std::vector<int>& Lines, int Items) {
    Rows(Count);
    ShortPage(Page);
    if (PageColumns > 1) {
      Page->SetColumns(PageColumns);
      Memo(Band<TqdzColumnFooter>("ColumnFooter1", 200, 20), "ContaColuna", "c=[COUNT(MasterData1)]");
    }
    const std::string lines = LinesOfEachRow(
        Lines, [](int Row, int Line) { return "linha " + std::to_string(Row) + "." + std::to_string(Line); });
    TqdzMasterData* master = Band<TqdzMasterData>("MasterData1", 0, 60);
    master->SetDataSet(Data);
    master->SetColumns(BandColumns);
    const double width = (PageColumns > 1 ? Page->ColumnWidth() * qdzUnitsPerMM : BodyWidth()) / BandColumns;
    master->SetColumnWidth(width);
    master->SetStretched(true);
    master->SetAllowSplit(true);
    Memo(master, "Nome", "[qdzDBDataset1.\"AD_NOME\"]", 0, width - 10)->SetHeight(18);
    TqdzMemoView* text = Memo(master, "Texto", "[" + lines + "]", 0, width - 10);
    text->SetBounds(0, 20, width - 10, 18);
    text->SetStretchMode(smActualHeight);
    TqdzReportPage* items =
        SubreportIn(master, "Itens", Items, 20, "de [Copy(<qdzDBDataset1.\"AD_NOME\">, 6, 9)], item");
    master->FindObject("SubItens")->SetBounds(0, 40, width - 10, 20);
    auto* item = static_cast<TqdzMemoView*>(items->FindObject("TextItens"));
    item->SetWidth(width - 10);
    // One line each, however narrow the column.
    item->SetWordWrap(false);
    CountingFooter();
  }
  // The width inside the page's margins.
  double BodyWidth() const { return (Page->PaperWidth() - Page->LeftMargin() - Page->RightMargin()) * qdzUnitsPerMM; }
  // Nine rows on short pages and a page footer FooterHeight high: its text
  // "rodapé", and below it a subreport of Outer rows "fora N", each 30
  // high with a subreport of Inner rows "dentro N" 10 high below its text
  // and 100 further right; the outer rows' band, Stretched, grows to hold
  // more than the two inner rows the subreport is drawn for.
  void NestedFooterSubreports(int Outer, int Inner, double FooterHeight, bool Stretched = false) {
    Rows(9);
    ShortPage(Page);
    MasterOver(0, 20);
    auto* footer = Band<TqdzPageFooter>("PageFooter1", 40, FooterHeight);
    Memo(footer, "Rodape", "rodapé")->SetHeight(10);
    TqdzReportPage* outer = SubreportIn(footer, "Fora", Outer, 30, "fora");
    footer->FindObject("SubFora")->SetTop(10);
    outer->FindObject("TextFora")->SetHeight(10);
    auto* rows = dynamic_cast<TqdzBand*>(outer->FindObject("RowsFora"));
    rows->SetStretched(Stretched);
    SubreportIn(rows, "Dentro", Inner, 10, "dentro");
    rows->FindObject("SubDentro")->SetBounds(100, 10, 100, 20);
  }
};

}  // namespace quil::test
