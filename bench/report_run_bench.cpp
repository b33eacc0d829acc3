// The application's month report (the template it compiles in, loaded by
// its own report object as the main window loads it) over a memory table
// shaped as the one the cloud server's answer fills: the date text as a
// calculated field, the coupon's number, its series, its value and its
// 44-digit key, 1,000 and 10,000 generated rows of them, with the four
// variables the application sets after an invoice month (the company's
// name and CNPJ, the totals per CFOP ending in CR LF, "MARÇO/2026").
//
//   prepare  the run alone, into prepared pages: 10,000 rows against 1,000
//            (both ours; the target, at most 12 times, leaves room for
//            nothing per row beyond the row's own work: no compiling, no
//            reparsing, no store growing quadratically);
//   pdf      the prepared pages printed to the PDF printer, against Qt
//            drawing the same texts and lines (fonts, places, pages, read
//            from our prepared pages beforehand) straight into a
//            QPdfWriter (bench_peers); the targets: at most 3 times
//            cold, 2.5 times warm;
//   job      the whole job, from loading the template and filling the
//            table to the PDF file, against python3-reportlab laying out
//            the same page header (name, CNPJ, title, month, captions and
//            lines) on every page, the rows in the same columns and
//            formats, then the footer whole (a line, the total, the
//            totals' lines), with the same fonts embedded.
//
// Every side writes its PDF into the case's folder; a side's cold figure is
// the first call in a fresh process.
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "app/RelatorioDoMes.h"
#include "bench/Harness.h"
#include "bench/ReportBenchPlatform.h"
#include "foundation/runtime/FormatSettings.h"
#include "foundation/runtime/NumberText.h"
#include "foundation/runtime/StrUtilsEx.h"
#include "platform/data/MemTable.h"
#include "report/engine/model/DBDataSet.h"
#include "report/engine/model/Frames.h"
#include "report/engine/model/LinePicture.h"
#include "report/engine/model/MemoView.h"
#include "report/engine/model/Report.h"
#include "report/engine/model/ReportPages.h"
#include "report/engine/preview/ReportStartup.h"
#include "report/engine/run/PreviewPages.h"
#include "server/DemoDatabase.h"

namespace quil::app {
// The main window's date text of the report's rows (UnResumo.h, whose
// interface headers name values the report model's headers name too).
std::string DataDMY(std::string_view Ymd);
}  // namespace quil::app

namespace {

using namespace quil::bench;

const char* const kCompanyName = "MERCADO E PANIFICADORA SÃO JOÃO D'OESTE LTDA";
const char* const kCompanyCnpj = "11222333000181";
const char* const kMonth = "MARÇO/2026";
const char* const kCfops[] = {"5102", "5405", "5101", "5949"};

struct TRow {
  std::string Issued;  // yyyymmdd
  int Number;
  int Series;
  int64_t Cents;
  std::string Key;
  const char* Cfop;
};

// The month's coupons, the same on every side: numbered in order, a few
// series, values from a real to a few thousand.
std::vector<TRow> Rows(int Count) {
  std::vector<TRow> rows;
  uint32_t x = 12345;
  const std::string cnpj = kCompanyCnpj;
  for (int i = 1; i <= Count; ++i) {
    x = x * 1103515245u + 12345u;
    const int day = 1 + static_cast<int>((i - 1) * 31LL / Count);
    const int series = 1 + static_cast<int>((x >> 20) % 3);
    const int number = 4000 + i;
    char digits[48];
    std::snprintf(digits, sizeof digits, "352603%s65%03d%09d1%08u", cnpj.c_str(), series, number,
                  (x >> 3) % 100000000u);
    char issued[24];
    std::snprintf(issued, sizeof issued, "202603%02d", day);
    const int64_t cents = 100 + static_cast<int64_t>((x >> 8) % 350000);
    rows.push_back({issued, number, series, cents, quil::AccessKeyWithCheckDigit(digits), kCfops[(x >> 12) % 4]});
  }
  return rows;
}

// The totals per CFOP as the main window's memo holds them: a line a CFOP,
// each ending in CR LF.
std::string Resumo(const std::vector<TRow>& Rows) {
  std::map<std::string, int64_t> totals;
  for (const TRow& row : Rows) totals[row.Cfop] += row.Cents;
  std::string text;
  for (const auto& [cfop, cents] : totals)
    text += "CFOP " + cfop + ": R$ " + quil::FormatFloat("#,##0.00", static_cast<long double>(cents) / 100) + "\r\n";
  return text;
}

int RowsOf(const std::string& Case) { return Case.find("10,000") != std::string::npos ? 10000 : 1000; }

// The process's platform, headless, the PDF printer alone among printers,
// and the report's start-up as the application makes it.
void StartPlatform() {
  static const bool started = [] {
    ::setenv("CUPS_SERVER", "/nonexistent/quil-bench/cups.sock", 1);
    ::unsetenv("QUIL_NO_PDF_PRINTER");
    StartReportPlatform();
    quil::qdzStartReports();
    quil::FormatSettings() = quil::TFormatSettings::PtBR();
    return true;
  }();
  (void)started;
}

// The month report of the application over a table of Count rows.
class TMonthReport {
public:
  explicit TMonthReport(int Count) {
    // The fields the cloud server's answer gives these columns, and the
    // main window's calculated date.
    Table.SetName("mem_ArquivosXML_Relat");
    Table.FieldDefs().Add("AD_VALOR", quil::ftSingle);
    Table.FieldDefs().Add("AD_NUMERO", quil::ftFixedChar, 50);
    Table.FieldDefs().Add("AD_NUMEROCFE", quil::ftFixedChar, 10);
    Table.FieldDefs().Add("AD_SERIE", quil::ftFixedChar, 3);
    Table.FieldDefs().Add("AD_EMISSAO", quil::ftFixedChar, 10);
    Table.FieldDefs().Add("virtualData", quil::ftString, 10, quil::fkCalculated);
    Table.OnCalcFields = [](quil::TFDMemTable& DataSet) {
      DataSet.FieldByName("virtualData")
          ->SetAsString(quil::app::DataDMY(DataSet.FieldByName("AD_EMISSAO")->AsString()));
    };
    Table.Open();
    const std::vector<TRow> rows = Rows(Count);
    for (const TRow& row : rows) {
      Table.Append();
      Table.FieldByName("AD_VALOR")->SetAsFloat(static_cast<double>(row.Cents) / 100);
      Table.FieldByName("AD_NUMERO")->SetAsString(row.Key);
      Table.FieldByName("AD_NUMEROCFE")->SetAsString(std::to_string(row.Number));
      Table.FieldByName("AD_SERIE")->SetAsString(std::to_string(row.Series));
      Table.FieldByName("AD_EMISSAO")->SetAsString(row.Issued);
      Table.Post();
    }
    Table.First();
    quil::TqdzReport& report = Relatorio.qdzReport1();
    report.EngineOptions()->SetNewSilentMode(quil::simSilent);
    report.EngineOptions()->SetEnableThreadSafe(true);
    // The table lives on no form, where a template read back after each run
    // would find it again: the template stays as it is instead.
    report.EngineOptions()->SetDestroyForms(false);
    report.SetShowProgress(false);
    report.PrintOptions()->ShowDialog = false;
    report.PrintOptions()->Printer = "PDF";
    Relatorio.qdzDBDataset1().SetDataSet(&Table);
    Relatorio.SetVariable("EMPRESA_NOME", quil::QuotedStr(kCompanyName));
    Relatorio.SetVariable("EMPRESA_CNPJ", quil::QuotedStr(kCompanyCnpj));
    Relatorio.SetVariable("RESUMO", Resumo(rows));
    Relatorio.SetVariable("MES", quil::QuotedStr(kMonth));
  }
  ~TMonthReport() { Relatorio.qdzDBDataset1().SetDataSet(nullptr); }
  TMonthReport(const TMonthReport&) = delete;
  TMonthReport& operator=(const TMonthReport&) = delete;

  void Prepare() {
    quil::TqdzReport& report = Relatorio.qdzReport1();
    if (!report.PrepareReport()) throw std::runtime_error("the report did not prepare: " + report.Errors().Text());
  }
  void Print(const std::string& File) {
    quil::TqdzReport& report = Relatorio.qdzReport1();
    report.PrintOptions()->PrnOutFileName = File;
    if (!report.Print()) throw std::runtime_error("the report did not print");
  }
  quil::TqdzPreviewPages& Pages() {
    return *dynamic_cast<quil::TqdzPreviewPages*>(Relatorio.qdzReport1().PreviewPages());
  }

private:
  // The platform and the report's start-up before the report is made.
  bool FStarted = (StartPlatform(), true);
  quil::TFDMemTable Table;
  quil::app::TRelatorioDoMes Relatorio;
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

// What the peers read. rows.csv: a row a line, the date as yyyymmdd, the
// number, the series, the value in cents and the key; header.txt: the
// company's name, its CNPJ, the month, then the totals' lines.
// layout.tsv, what our prepared pages show, a line an object: the page,
// then left, top, width and height in points from the paper's corner; for
// a text, "text", the font's family, pixels and boldness, the alignment (0
// left, 1 centred, 2 right) and the text with its line breaks as "\n"; for
// a line, "line" and the pen's width in points.
void WriteCaseFiles(const std::string& Case) {
  const std::vector<TRow> rows = Rows(RowsOf(Case));
  std::string csv;
  for (const TRow& row : rows)
    csv += row.Issued + ";" + std::to_string(row.Number) + ";" + std::to_string(row.Series) + ";" +
           std::to_string(row.Cents) + ";" + row.Key + "\n";
  WriteCaseFile(Case, "rows.csv", csv);
  std::string header = std::string(kCompanyName) + "\n" + kCompanyCnpj + "\n" + kMonth + "\n";
  for (char c : Resumo(rows))
    if (c != '\r') header += c;
  WriteCaseFile(Case, "header.txt", header);
  if (Case.rfind("pdf", 0) != 0) return;
  TMonthReport report(RowsOf(Case));
  report.Prepare();
  std::string layout;
  constexpr double kPoints = 72.0 / 96;
  const double margin = 10 * quil::qdzUnitsPerMM;
  char line[200];
  for (int i = 0; i < report.Pages().GetCount(); ++i) {
    quil::TqdzComponent* page = report.Pages().GetPage(i);
    for (quil::TqdzComponent* obj : page->GetAllObjects()) {
      std::snprintf(line, sizeof line, "%d\t%.2f\t%.2f\t%.2f\t%.2f\t", i, (obj->AbsLeft() + margin) * kPoints,
                    (obj->AbsTop() + margin) * kPoints, obj->Width() * kPoints, obj->Height() * kPoints);
      if (auto* rule = dynamic_cast<quil::TqdzCustomLineView*>(obj)) {
        layout += line;
        std::snprintf(line, sizeof line, "line\t%.2f\n", rule->Frame()->Width() * kPoints);
        layout += line;
        continue;
      }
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
      layout += line;
      std::snprintf(line, sizeof line, "text\t%s\t%.1f\t%d\t%d\t", memo->Font()->Name().c_str(),
                    memo->Font()->Size() * 96.0 / 72, memo->Font()->Style() != 0 ? 1 : 0,
                    memo->HAlign() == quil::haRight    ? 2
                    : memo->HAlign() == quil::haCenter ? 1
                                                       : 0);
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
  prepare.Title = "Month report, prepare: 10,000 rows against 1,000 (ten times the rows)";
  prepare.Cases = {"prepare"};
  prepare.Ours = {"10,000 rows", {Ours("prepare 10,000")}};
  prepare.Peers = {{{"1,000 rows (ours too)", {Ours("prepare 1,000")}}, 12.0, 12.0}};

  TComparison pdf;
  pdf.Title = "Month report, the prepared pages printed to the PDF printer against Qt drawing their texts and lines";
  pdf.Cases = {"pdf 1,000", "pdf 10,000"};
  pdf.Ours = {"ours", {Ours("print")}};
  pdf.Peers = {{{"QPdfWriter", {Peer("qt_pdf_writer")}}, 3.0, 2.5}};

  TComparison job;
  job.Title = "Month report, the whole job from rows to PDF file against python3-reportlab";
  job.Cases = {"job 1,000", "job 10,000"};
  job.WarmUp = 1;
  job.WarmCalls = 3;
  job.Ours = {"ours", {Ours("job")}};
  job.Peers = {{{"python3-reportlab", {Program("python3-reportlab", ReportLab, true)}}, std::nullopt, std::nullopt}};
  return Compare({prepare, pdf, job});
}
