// Report templates of growing size, and a long memo cut over pages, through
// the report's own road: the template's XML read into a new report and the
// report prepared into pages. Every side is ours; each ratio sets a case
// against the same work on a smaller scale, so that what grows faster than
// the template (or the text) shows.
//
//   bands     a page of N master data bands of one row each, every band
//             holding a memo of its own: 1,000 bands against 250 (at most
//             6 times, where 4 is linear), 10,000 against 2,500 (the
//             same) and 40,000 against 10,000 (at most 5 times);
//   split     one memo of 360 lines in the report summary, which may
//             split, cut over the pages it needs, against the same 360
//             lines as the 360 rows of a table, each row's memo showing
//             its line's field (at most 3 times); the same with 20,000
//             lines, over some 270 pages (at most 3 times too);
//   nesting   10,000 levels of elements, refused at once by the reader
//             (at 1,000 levels, as the README states), and a chain of
//             10,000 child bands, which loads and prepares; 500 levels of
//             each are the peer;
//   objects   one band holding 100,000 memos, in a column one under the
//             other, in a grid of rows of ten, or in a column of lines on
//             a band that splits over the pages they fill, against 25,000
//             (at most 6 times, where 4 is linear);
//   terms     a memo whose expression is a sum of 1,000,000 terms (2 MB),
//             refused, against a memo of the same text outside brackets,
//             which prints (at most 10 times: the refusal reads and copies
//             the text a few times, where printing it copies it once);
//   brackets  a memo of 100,000 expressions "[Line]" against one of
//             25,000 (at most 6 times).
//
// The interface's platform measures the texts, as in the application.
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/Harness.h"
#include "bench/ReportBenchPlatform.h"
#include "foundation/runtime/Streams.h"
#include "platform/canvas/Canvas.h"
#include "platform/data/MemTable.h"
#include "report/engine/model/Bands.h"
#include "report/engine/model/DBDataSet.h"
#include "report/engine/model/MemoView.h"
#include "report/engine/model/Report.h"
#include "report/engine/model/ReportPages.h"
#include "report/engine/preview/ReportStartup.h"

namespace {

using namespace quil;
using namespace quil::bench;

void StartPlatform() {
  static const bool started = [] {
    StartReportPlatform();
    qdzStartReports();
    // The fonts ready, the database and the report's default font, as in a
    // program that has drawn anything: only the split side measures text,
    // and the fonts' one-time start is no part of splitting.
    std::unique_ptr<TBitmap> bitmap = NewBitmap(1, 1);
    bitmap->Canvas().Font().SetFamily("Arial");
    bitmap->Canvas().Font().SetSize(10);
    (void)bitmap->Canvas().TextWidth("Relatório");
    return true;
  }();
  (void)started;
}

std::unique_ptr<TqdzReport> NewReport() {
  auto report = std::make_unique<TqdzReport>();
  report->SetName("Report1");
  report->EngineOptions()->SetNewSilentMode(simSilent);
  report->EngineOptions()->SetEnableThreadSafe(true);
  report->EngineOptions()->SetDestroyForms(false);
  report->SetShowProgress(false);
  return report;
}

// A new report of one page, as a template is made to be saved.
struct TTemplate {
  std::unique_ptr<TqdzReport> Report;
  TqdzReportPage* Page = nullptr;

  TTemplate() : Report((StartPlatform(), NewReport())) {
    Page = new TqdzReportPage(Report.get());
    Page->SetName("Page1");
  }

  // A master data band of Rows rows (0 for its default).
  TqdzMasterData* Band(const std::string& Name, double Top, int Rows) {
    auto* band = new TqdzMasterData(Page);
    band->SetName(Name);
    band->SetTop(Top);
    band->SetHeight(18);
    if (Rows > 0) band->SetRowCount(Rows);
    return band;
  }

  std::string Saved() {
    TStringStream stream;
    Report->SaveToStream(stream);
    return stream.DataString();
  }
};

TqdzMemoView* NewMemo(TqdzBand* Band, const std::string& Name, const std::string& Text) {
  auto* memo = new TqdzMemoView(Band);
  memo->SetName(Name);
  memo->SetBounds(0, 0, 600, Band->Height());
  memo->SetMemoText(Text);
  return memo;
}

// N bands of one row, each with its memo.
std::string BandsTemplate(int Count) {
  TTemplate t;
  for (int i = 1; i <= Count; ++i)
    NewMemo(t.Band("MasterData" + std::to_string(i), 20.0 * i, 1), "Memo" + std::to_string(i),
            "Faixa " + std::to_string(i) + " do modelo");
  return t.Saved();
}

std::string Line(int I) { return "Linha " + std::to_string(I) + " de um texto longo que ocupa uma linha inteira"; }

// Count lines as the rows of a table of the program, which templates read
// as "Linhas"; made once a process (each prepares one template of one
// size), before the first template.
TqdzDBDataset& Lines(int Count) {
  static TFDMemTable* table = [Count] {
    auto* t = new TFDMemTable;
    t->SetName("memLinhas");
    t->FieldDefs().Add("LINHA", ftString, 80);
    t->Open();
    for (int i = 1; i <= Count; ++i) {
      t->Append();
      t->FieldByName("LINHA")->SetAsString(Line(i));
      t->Post();
    }
    t->First();
    return t;
  }();
  static TqdzDBDataset* data = [] {
    auto* d = new TqdzDBDataset;
    d->SetName("Linhas");
    d->SetDataSet(table);
    return d;
  }();
  return *data;
}

// Count lines as one memo of the report summary that splits, or as the
// rows of a data band, each showing its line's field.
std::string SplitTemplate(bool AsRows, int Count) {
  TTemplate t;
  if (AsRows) {
    TqdzMasterData* band = t.Band("MasterData1", 0, 0);
    t.Report->DataSets()->Add(&Lines(Count));
    band->SetDataSet(&Lines(Count));
    TqdzMemoView* memo = NewMemo(band, "Memo1", "");
    memo->SetDataSet(&Lines(Count));
    memo->SetDataField("LINHA");
  } else {
    auto* band = new TqdzReportSummary(t.Page);
    band->SetName("ReportSummary1");
    band->SetHeight(18);
    band->SetStretched(true);
    band->SetAllowSplit(true);
    std::string text;
    for (int i = 1; i <= Count; ++i) text += Line(i) + "\r\n";
    NewMemo(band, "Memo1", text)->SetStretchMode(smActualHeight);
  }
  return t.Saved();
}

// Levels of nested views, or a chain of child bands.
std::string NestedTemplate(const std::string& Kind, int Levels) {
  TTemplate t;
  TqdzMasterData* band = t.Band("MasterData1", 0, 1);
  if (Kind == "elements") {
    TqdzComponent* parent = band;
    for (int i = 1; i <= Levels; ++i) {
      auto* memo = new TqdzMemoView(parent);
      memo->SetName("Memo" + std::to_string(i));
      memo->SetBounds(0, 0, 10, 10);
      parent = memo;
    }
  } else {
    TqdzBand* last = band;
    for (int i = 1; i <= Levels; ++i) {
      auto* child = new TqdzChild(t.Page);
      child->SetName("Child" + std::to_string(i));
      child->SetHeight(2);
      last->SetChild(child);
      last = child;
    }
  }
  return t.Saved();
}

// One band of Count memos: in a column, each under the last, or in a grid
// of rows of ten; or a band that may split holding a column of them, each
// a line high, cut over the pages they fill.
std::string ObjectsTemplate(const std::string& Kind, int Count) {
  TTemplate t;
  if (Kind == "split") {
    auto* band = new TqdzReportSummary(t.Page);
    band->SetName("ReportSummary1");
    band->SetAllowSplit(true);
    for (int i = 0; i < Count; ++i) {
      auto* memo = new TqdzMemoView(band);
      memo->SetName("Memo" + std::to_string(i + 1));
      memo->SetBounds(0, 10.0 * i, 600, 10);
      memo->SetMemoText("m");
    }
    band->SetHeight(10.0 * Count);
    return t.Saved();
  }
  TqdzMasterData* band = t.Band("MasterData1", 0, 1);
  const bool grid = Kind == "grid";
  for (int i = 0; i < Count; ++i) {
    auto* memo = new TqdzMemoView(band);
    memo->SetName("Memo" + std::to_string(i + 1));
    const int row = grid ? i / 10 : i;
    memo->SetBounds(grid ? 60.0 * (i % 10) : 0, 0.01 * row, grid ? 60 : 600, 0.01);
    memo->SetMemoText("m");
  }
  band->SetHeight(0.01 * (grid ? Count / 10 : Count));
  return t.Saved();
}

// A memo showing the sum of Count terms, or (Plain) its text as it stands.
std::string TermsTemplate(int Count, bool Plain) {
  TTemplate t;
  std::string sum = "1";
  sum.reserve(static_cast<size_t>(Count) * 2 + 2);
  for (int i = 1; i < Count; ++i) sum += "+1";
  NewMemo(t.Band("MasterData1", 0, 1), "Memo1", Plain ? sum : "[" + sum + "]");
  return t.Saved();
}

// A memo of Count expressions, each the row's number.
std::string BracketsTemplate(int Count) {
  TTemplate t;
  std::string text;
  for (int i = 0; i < Count; ++i) text += "n[Line] ";
  NewMemo(t.Band("MasterData1", 0, 1), "Memo1", text);
  return t.Saved();
}

// The template read into a new report and prepared; a refusal of the
// report's own (an error line, or an exception of the reader) is printed
// when Refusal says so and counts as the run's end.
TCall LoadAndPrepare(const std::string& Template, bool MayRefuse) {
  StartPlatform();
  return [Template, MayRefuse] {
    std::unique_ptr<TqdzReport> report = NewReport();
    TStringStream stream(Template);
    std::string error;
    try {
      report->LoadFromStream(stream);
      if (report->Errors().Count() == 0 && !report->PrepareReport()) error = report->Errors().Text();
      if (error.empty() && report->Errors().Count() > 0) error = report->Errors().Text();
    } catch (const std::exception& e) {
      error = e.what();
    }
    if (!error.empty() && !MayRefuse) throw std::runtime_error("the report did not prepare: " + error);
    if (!error.empty()) {
      static bool told = false;
      if (!told) std::fprintf(stderr, "refused: %s\n", error.c_str());
      told = true;
    }
    Keep(report->PreviewPages()->GetCount());
  };
}

TPrepare Bands(int Count) {
  return [Count](const std::string&) { return LoadAndPrepare(BandsTemplate(Count), false); };
}

TPrepare Objects(int Count) {
  return [Count](const std::string& Case) { return LoadAndPrepare(ObjectsTemplate(Case, Count), false); };
}

TPrepare Terms(int Count, bool Plain) {
  return [Count, Plain](const std::string&) { return LoadAndPrepare(TermsTemplate(Count, Plain), !Plain); };
}

TPrepare Brackets(int Count) {
  return [Count](const std::string&) { return LoadAndPrepare(BracketsTemplate(Count), false); };
}

TPrepare Nested(int Levels) {
  return [Levels](const std::string& Case) { return LoadAndPrepare(NestedTemplate(Case, Levels), true); };
}

}  // namespace

TPrepare Split(bool AsRows, int Count) {
  return [AsRows, Count](const std::string&) { return LoadAndPrepare(SplitTemplate(AsRows, Count), false); };
}

int main(int argc, char** argv) {
  for (int count : {250, 1000, 2500, 10000, 40000}) Register("bands " + std::to_string(count), Bands(count));
  for (int count : {360, 20000}) {
    Register("split memo " + std::to_string(count), Split(false, count));
    Register("split rows " + std::to_string(count), Split(true, count));
  }
  Register("nested 500", Nested(500));
  for (int count : {25000, 100000}) Register("objects " + std::to_string(count), Objects(count));
  Register("terms 1000000", Terms(1000000, false));
  Register("text 1000000", Terms(1000000, true));
  for (int count : {25000, 100000}) Register("brackets " + std::to_string(count), Brackets(count));
  Register("nested 10,000", Nested(10000));
  if (const auto code = RunChild(argc, argv)) return *code;
  Initialize(argc, argv);

  // One case of ours against a peer of ours, within Target on both clocks;
  // the larger cases take fewer warm calls.
  const auto against = [](const std::string& Title, const std::string& Case, const std::string& OursName,
                          const std::string& OursFunction, const std::string& PeerName, const std::string& PeerFunction,
                          double Target, int WarmUp, int WarmCalls) {
    TComparison comparison;
    comparison.Title = Title;
    comparison.Cases = {Case};
    comparison.WarmUp = WarmUp;
    comparison.WarmCalls = WarmCalls;
    comparison.Ours = {OursName, {Ours(OursFunction)}};
    comparison.Peers = {{{PeerName, {Ours(PeerFunction)}}, Target, Target}};
    return comparison;
  };
  const TComparison bands = against("Report templates loaded and prepared: 1,000 bands against 250", "1,000",
                                    "1,000 bands", "bands 1000", "250 bands (ours too)", "bands 250", 6.0, 2, 5);
  const TComparison large = against("Report templates loaded and prepared: 10,000 bands against 2,500", "10,000",
                                    "10,000 bands", "bands 10000", "2,500 bands (ours too)", "bands 2500", 6.0, 1, 3);
  const TComparison largest =
      against("Report templates loaded and prepared: 40,000 bands against 10,000", "40,000", "40,000 bands",
              "bands 40000", "10,000 bands (ours too)", "bands 10000", 5.0, 0, 1);
  const TComparison split =
      against("A memo of 360 lines split over pages, against the same lines as 360 rows of a data band", "360 lines",
              "split memo", "split memo 360", "360 rows (ours too)", "split rows 360", 3.0, 2, 5);
  const TComparison longSplit = against(
      "A memo of 20,000 lines split over pages, against the same lines as 20,000 rows of a data band", "20,000 lines",
      "split memo", "split memo 20000", "20,000 rows (ours too)", "split rows 20000", 3.0, 1, 3);

  TComparison nesting;
  nesting.Title = "Deep templates: 10,000 levels of elements, or a chain of 10,000 child bands, against 500";
  nesting.Cases = {"elements", "children"};
  nesting.WarmUp = 1;
  nesting.WarmCalls = 3;
  nesting.Ours = {"10,000 levels", {Ours("nested 10,000")}};
  nesting.Peers = {{{"500 levels (ours too)", {Ours("nested 500")}}, std::nullopt, std::nullopt}};

  TComparison objects = against(
      "One band of 100,000 memos, in a column, in rows of ten or in a column of lines cut over pages, against 25,000",
      "column", "100,000 memos", "objects 100000", "25,000 memos (ours too)", "objects 25000", 6.0, 0, 1);
  objects.Cases = {"column", "grid", "split"};
  const TComparison terms =
      against("A sum of 1,000,000 terms, refused, against the same text as a memo's text", "sum", "1,000,000 terms",
              "terms 1000000", "the same text (ours too)", "text 1000000", 10.0, 1, 3);
  const TComparison brackets =
      against("A memo of 100,000 expressions against one of 25,000", "memo", "100,000 expressions", "brackets 100000",
              "25,000 expressions (ours too)", "brackets 25000", 6.0, 1, 3);
  return Compare({bands, large, largest, split, longSplit, nesting, objects, terms, brackets});
}
