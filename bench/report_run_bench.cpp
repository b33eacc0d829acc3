// The report engine over a month-shaped template: an A4 page with 10 mm
// margins, a page header with the title and the column captions, a master
// band of five formatted memos over the month's documents, and a footer
// with the SUM of the values and a memo of several lines. The rows are made
// up the same way on every side, 1,000 and 10,000 of them.
//
//   prepare  the run alone, into prepared pages: 10,000 rows against 1,000
//            (both ours; the target, at most 12 times, leaves room for
//            nothing per row beyond the row's own work: no compiling, no
//            reparsing, no store growing quadratically);
//   pdf      the prepared pages printed to the PDF printer, against Qt
//            drawing the same texts (fonts, places, pages, read from our
//            prepared pages beforehand) straight into a QPdfWriter
//            (bench_peers); the target: at most 3 times;
//   job      the whole job, rows to PDF file, against python3-reportlab
//            laying out the same table (a header repeated on every page,
//            the total and the closing lines) and writing it.
//
// Every side writes its PDF into the case's folder; a side's figure is the
// processor time of its process, its cold figure the first call in a fresh
// process.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/Harness.h"
#include "foundation/runtime/Currency.h"
#include "foundation/runtime/DateTime.h"
#include "foundation/runtime/FormatSettings.h"
#include "platform/data/MemTable.h"
#include "report/engine/model/Bands.h"
#include "report/engine/model/DBDataSet.h"
#include "report/engine/model/MemoView.h"
#include "report/engine/model/Report.h"
#include "report/engine/model/ReportPages.h"
#include "report/engine/print/Printers.h"
#include "report/engine/run/Engine.h"
#include "report/engine/run/PreviewPages.h"
#include "report/script/ScriptLanguages.h"
#include "report/script/SysFunctions.h"

namespace quil::bench {
// The interface's platform, headless, with its bitmaps
// (ReportPageBenchPlatform.cpp).
void StartReportPlatform();
}  // namespace quil::bench

namespace {

using namespace quil::bench;

const char* const kIssuers[] = {"Comércio de Alimentos São João Ltda", "Distribuidora Paraná S.A.",
                                "Açougue e Mercearia Boa Vista", "Papelaria Central ME", "Farmácia Popular do Brás"};

struct TRow {
  int Number;
  std::string Issuer;
  int Day;
  std::string Cfop;
  int64_t Cents;
};

// The month's documents, the same on every side.
std::vector<TRow> Rows(int Count) {
  std::vector<TRow> rows;
  uint32_t x = 12345;
  for (int i = 1; i <= Count; ++i) {
    x = x * 1103515245u + 12345u;
    rows.push_back({100000 + i, kIssuers[(x >> 8) % 5], 1 + static_cast<int>((x >> 4) % 28),
                    (x >> 12) % 3 == 0 ? "5102" : "5405", 100 + static_cast<int64_t>((x >> 10) % 2500000)});
  }
  return rows;
}

quil::TDateTime Date(int Day) {
  quil::TDateTime date = 0;
  quil::TryEncodeDate(2026, 3, Day, date);
  return date;
}

int RowsOf(const std::string& Case) { return Case.find("10,000") != std::string::npos ? 10000 : 1000; }

// The process's platform, headless, the PDF printer alone among printers.
void StartPlatform() {
  static const bool started = [] {
    ::setenv("CUPS_SERVER", "/nonexistent/quil-bench/cups.sock", 1);
    ::unsetenv("QUIL_NO_PDF_PRINTER");
    StartReportPlatform();
    quil::zkwInitialize();
    quil::zkwAddRTTIModule(quil::zkwModuleClass<quil::TzkwSysFunctions>);
    quil::qdzRegisterPreviewPages();
    quil::qdzRegisterEngine();
    quil::qdzStartPrinters();
    quil::FormatSettings() = quil::TFormatSettings::PtBR();
    return true;
  }();
  (void)started;
}

// The month report over a table of Count rows.
class TMonthReport {
public:
  explicit TMonthReport(int Count) {
    Table.SetName("memNotas");
    Table.FieldDefs().Add("AD_NUMERO", quil::ftInteger);
    Table.FieldDefs().Add("AD_EMITENTE", quil::ftString, 60);
    Table.FieldDefs().Add("AD_DATA", quil::ftDateTime);
    Table.FieldDefs().Add("AD_CFOP", quil::ftString, 4);
    Table.FieldDefs().Add("AD_VALOR", quil::ftCurrency);
    Table.Open();
    for (const TRow& row : Rows(Count)) {
      Table.Append();
      Table.FieldByName("AD_NUMERO")->SetAsInteger(row.Number);
      Table.FieldByName("AD_EMITENTE")->SetAsString(row.Issuer);
      Table.FieldByName("AD_DATA")->SetAsDateTime(Date(row.Day));
      Table.FieldByName("AD_CFOP")->SetAsString(row.Cfop);
      Table.FieldByName("AD_VALOR")->SetAsCurrency(quil::Currency::FromRaw(row.Cents * 100));
      Table.Post();
    }
    Report.EngineOptions()->SetNewSilentMode(quil::simSilent);
    Report.EngineOptions()->SetEnableThreadSafe(true);
    // The table lives on no form, where a template read back after each run
    // would find it again: the template stays as it is instead.
    Report.EngineOptions()->SetDestroyForms(false);
    Report.SetShowProgress(false);
    Report.PrintOptions()->ShowDialog = false;
    Report.PrintOptions()->Printer = "PDF";
    Report.ReportOptions()->Name = "Notas de março";
    Report.SetName("Report1");
    auto* data = new quil::TqdzDBDataset(&Report);
    data->SetName("qdzDBDataset1");
    data->SetDataSet(&Table);
    Report.DataSets()->Add(data);
    auto* page = new quil::TqdzReportPage(&Report);
    page->SetName("Page1");
    page->SetLeftMargin(10);
    page->SetTopMargin(10);
    page->SetRightMargin(10);
    page->SetBottomMargin(10);
    auto* header = Band<quil::TqdzPageHeader>(page, "PageHeader1", 0, 50);
    Memo(header, "Titulo", "Notas fiscais de março de 2026", 0, 0, 500, 24)->Font()->SetSize(14);
    const char* captions[] = {"Número", "Emitente", "Data", "CFOP", "Valor"};
    for (int i = 0; i < 5; ++i) Memo(header, "Coluna" + std::to_string(i), captions[i], Lefts[i], 28, Widths[i], 18);
    auto* master = Band<quil::TqdzMasterData>(page, "MasterData1", 80, 18);
    master->SetDataSet(data);
    const char* fields[] = {"AD_NUMERO", "AD_EMITENTE", "AD_DATA", "AD_CFOP", "AD_VALOR"};
    for (int i = 0; i < 5; ++i) {
      quil::TqdzMemoView* memo = Memo(master, std::string("Campo") + std::to_string(i),
                                      std::string("[qdzDBDataset1.\"") + fields[i] + "\"]", Lefts[i], 0, Widths[i], 18);
      if (i == 2) Format(memo, quil::TqdzFormatKind::fkDateTime, "dd/mm/yyyy");
      if (i == 4) {
        Format(memo, quil::TqdzFormatKind::fkNumeric, "###,##0.00");
        memo->SetHAlign(quil::haRight);
      }
    }
    auto* footer = Band<quil::TqdzFooter>(page, "Footer1", 120, 80);
    quil::TqdzMemoView* total =
        Memo(footer, "Total", "[SUM(<qdzDBDataset1.\"AD_VALOR\">,MasterData1)]", Lefts[4], 4, Widths[4], 18);
    Format(total, quil::TqdzFormatKind::fkNumeric, "###,##0.00");
    total->SetHAlign(quil::haRight);
    Memo(footer, "Observacoes",
         "Documentos baixados da nuvem para a pasta da empresa.\r\nValores somados pelos itens de cada nota.\r\n"
         "Conferir com o livro de saídas do mês.",
         0, 26, 500, 50)
        ->SetStretchMode(quil::smActualHeight);
    page->AlignChildren();
  }

  void Prepare() {
    if (!Report.PrepareReport()) throw std::runtime_error("the report did not prepare: " + Report.Errors().Text());
  }
  void Print(const std::string& File) {
    Report.PrintOptions()->PrnOutFileName = File;
    if (!Report.Print()) throw std::runtime_error("the report did not print");
  }
  quil::TqdzPreviewPages& Pages() { return *dynamic_cast<quil::TqdzPreviewPages*>(Report.PreviewPages()); }

private:
  template <class T>
  static T* Band(quil::TqdzReportPage* Page, const std::string& Name, double Top, double Height) {
    auto* band = new T(Page);
    band->SetName(Name);
    band->SetTop(Top);
    band->SetHeight(Height);
    return band;
  }
  static quil::TqdzMemoView* Memo(quil::TqdzBand* Band, const std::string& Name, const std::string& Text, double Left,
                                  double Top, double Width, double Height) {
    auto* memo = new quil::TqdzMemoView(Band);
    memo->SetName(Name);
    memo->SetBounds(Left, Top, Width, Height);
    memo->SetMemoText(Text);
    return memo;
  }
  static void Format(quil::TqdzMemoView* Memo, quil::TqdzFormatKind Kind, const std::string& Text) {
    Memo->DisplayFormat()->SetKind(Kind);
    Memo->DisplayFormat()->SetFormatStr(Text);
  }

  static constexpr double Lefts[5] = {0, 70, 390, 480, 540};
  static constexpr double Widths[5] = {66, 316, 86, 56, 170};
  // The platform and the scripts' modules before the report makes its
  // script.
  bool FStarted = (StartPlatform(), true);
  quil::TFDMemTable Table;
  quil::TqdzReport Report{nullptr};
};

// The run over a given number of rows, whatever the case.
TPrepare PrepareRows(int Count) {
  return [Count](const std::string&) -> TCall {
    auto report = std::make_shared<TMonthReport>(Count);
    return [report] { report->Prepare(); };
  };
}

TCall Print(const std::string& Case) {
  auto report = std::make_shared<TMonthReport>(RowsOf(Case));
  report->Prepare();
  const std::string file = CaseFolder(Case) + "/ours.pdf";
  return [report, file] { report->Print(file); };
}

TCall Job(const std::string& Case) {
  const std::string file = CaseFolder(Case) + "/ours.pdf";
  return [Case, file] {
    TMonthReport report(RowsOf(Case));
    report.Prepare();
    report.Print(file);
  };
}

// What the peers read: the rows as CSV, and what our prepared pages show,
// a line a text: page, left, top, width, height (points from the paper's
// corner), the font's family, pixels and boldness, the alignment and the
// text with its line breaks as "\n".
void WriteCaseFiles(const std::string& Case) {
  std::string csv;
  for (const TRow& row : Rows(RowsOf(Case)))
    csv += std::to_string(row.Number) + ";" + row.Issuer + ";" + std::to_string(row.Day) + ";" + row.Cfop + ";" +
           std::to_string(row.Cents) + "\n";
  WriteCaseFile(Case, "rows.csv", csv);
  if (Case.rfind("pdf", 0) != 0) return;
  TMonthReport report(RowsOf(Case));
  report.Prepare();
  std::string layout;
  constexpr double kPoints = 72.0 / 96;
  const double margin = 10 * quil::qdzUnitsPerMM;
  char line[160];
  for (int i = 0; i < report.Pages().GetCount(); ++i) {
    quil::TqdzComponent* page = report.Pages().GetPage(i);
    for (quil::TqdzComponent* obj : page->GetAllObjects()) {
      auto* memo = dynamic_cast<quil::TqdzCustomMemoView*>(obj);
      if (!memo || memo->Text().empty()) continue;
      std::string text = memo->Text();
      while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
      std::string escaped;
      for (char c : text)
        if (c == '\n')
          escaped += "\\n";
        else if (c != '\r')
          escaped += c;
      std::snprintf(line, sizeof line, "%d\t%.2f\t%.2f\t%.2f\t%.2f\t%s\t%.1f\t%d\t%d\t", i,
                    (obj->AbsLeft() + margin) * kPoints, (obj->AbsTop() + margin) * kPoints, obj->Width() * kPoints,
                    obj->Height() * kPoints, memo->Font()->Name().c_str(), memo->Font()->Size() * 96.0 / 72,
                    memo->Font()->Style() != 0 ? 1 : 0, memo->HAlign() == quil::haRight ? 2 : 0);
      layout += line + escaped + "\n";
    }
  }
  WriteCaseFile(Case, "layout.tsv", layout);
}

std::vector<std::string> ReportLab(const TRun& Run) {
  std::vector<std::string> argv = {"/usr/bin/python3", std::string(QUIL_BENCH_DIR) + "/report_run_peer.py",
                                   QUIL_BENCH_DIR, CaseFolder(Run.Case)};
  for (const std::string& a : TimingArguments(Run)) argv.push_back(a);
  return argv;
}

}  // namespace

int main(int argc, char** argv) {
  Register("prepare 1,000", PrepareRows(1000));
  Register("prepare 10,000", PrepareRows(10000));
  Register("print", Print);
  Register("job", Job);
  if (const auto code = RunChild(argc, argv)) return *code;
  Initialize(argc, argv);
  const std::vector<std::string> cases = {"prepare", "pdf 1,000", "pdf 10,000", "job 1,000", "job 10,000"};
  for (const std::string& c : cases) WriteCaseFiles(c);

  TComparison prepare;
  prepare.Title = "Report run, prepare: 10,000 rows against 1,000 (ten times the rows)";
  prepare.Cases = {"prepare"};
  prepare.Ours = {"10,000 rows", {Ours("prepare 10,000")}};
  prepare.Peers = {{{"1,000 rows (ours too)", {Ours("prepare 1,000")}}, 12.0, 12.0}};

  TComparison pdf;
  pdf.Title = "Report run, the prepared pages printed to the PDF printer against Qt drawing their texts";
  pdf.Cases = {"pdf 1,000", "pdf 10,000"};
  pdf.Ours = {"ours", {Ours("print")}};
  pdf.Peers = {{{"QPdfWriter", {Peer("qt_pdf_writer")}}, 3.0, 3.0}};

  TComparison job;
  job.Title = "Report run, the whole job from rows to PDF file against python3-reportlab";
  job.Cases = {"job 1,000", "job 10,000"};
  job.WarmUp = 1;
  job.WarmCalls = 3;
  job.Ours = {"ours", {Ours("job")}};
  job.Peers = {{{"python3-reportlab", {Program("python3-reportlab", ReportLab, true)}}, std::nullopt, std::nullopt}};
  return Compare({prepare, pdf, job});
}
