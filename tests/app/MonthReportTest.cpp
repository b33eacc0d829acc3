// The month report of the application: its template as compiled in, and
// the report a download of invoices shows, printed from its preview to the
// PDF printer and read back by poppler against what python3 reads of the
// cloud database.
#include <regex>
#include <sstream>

#include "app/RelatorioDoMes.h"
#include "report/engine/preview/ReportStartup.h"
#include "tests/app/MainFixture.h"
#include "tests/app/MonthReportAccess.h"
#include "tests/common/Oracle.h"
#include "tests/common/PdfOracle.h"
#include "tests/common/PrivateCups.h"

namespace quil::test {
namespace {

[[maybe_unused]] const bool kIsolated = IsolateFromMachinePrinters();

// The month's rows of a company as python3 reads them from the database
// (read-only), each as the report prints it: date, number, series, value
// with '.' for both separators, key; then the total the same way, and the
// trade name in upper case.
struct MonthOracle {
  std::vector<std::string> Rows;
  std::string Total;
  std::string Name;
};

MonthOracle ReadMonth(const std::string& Database, const std::string& Cnpj, const std::string& Month) {
  const RunResult r = RunPython(R"(
import sqlite3, sys
from decimal import Decimal, ROUND_HALF_UP
db = sqlite3.connect('file:%s?mode=ro' % sys.argv[1], uri=True)
cnpj, month = sys.argv[2], sys.argv[3]
def money(d):
    return format(d.quantize(Decimal('0.01'), ROUND_HALF_UP), ',.2f').replace(',', '.')
total = Decimal(0)
for cfe, serie, valor, numero, emissao in db.execute(
        'SELECT AD_NUMEROCFE, AD_SERIE, AD_VALOR, AD_NUMERO, AD_EMISSAO FROM VOQ_SAD '
        'WHERE AD_CNPJ=? AND AD_DATA=? ORDER BY CAST(AD_NUMEROCFE AS INT)', (cnpj, month)):
    valor = Decimal(repr(valor))
    total += valor
    data = '%s/%s/%s' % (emissao[6:8], emissao[4:6], emissao[0:4])
    print('ROW %s %d %03d %s %s' % (data, int(cfe), int(serie), money(valor), numero.strip()))
print('TOTAL ' + money(total))
name = db.execute('SELECT M00_FANT FROM M00 WHERE M00_CNPJ=?', (cnpj,)).fetchone()[0]
print('NAME ' + name.upper())
)",
                                {Database, Cnpj, Month});
  EXPECT_EQ(r.ExitStatus, 0) << r.Output;
  MonthOracle oracle;
  for (const std::string& line : Lines(r.Output)) {
    if (line.rfind("ROW ", 0) == 0) oracle.Rows.push_back(line.substr(4));
    if (line.rfind("TOTAL ", 0) == 0) oracle.Total = line.substr(6);
    if (line.rfind("NAME ", 0) == 0) oracle.Name = line.substr(5);
  }
  return oracle;
}

std::string PageText(const std::string& File, int N) {
  const std::string page = std::to_string(N);
  return test::Run({"pdftotext", "-layout", "-enc", "UTF-8", "-f", page, "-l", page, File, "-"}).Output;
}

// The lines of a page that begin with a date, their runs of spaces made one.
std::vector<std::string> RowLines(const std::string& Text) {
  std::vector<std::string> rows;
  for (const std::string& line : Lines(Text)) {
    std::istringstream words(line);
    std::string word, joined;
    while (words >> word) joined += (joined.empty() ? "" : " ") + word;
    if (std::regex_search(joined, std::regex(R"(^\d\d/\d\d/\d{4} )"))) rows.push_back(joined);
  }
  return rows;
}

class MonthReportTest : public MainTest {
protected:
  ScopedPdfPrinter PdfOn{true};
  std::unique_ptr<app::TRelatorioDoMes> Relatorio;
  std::vector<int> PreviewPages;

  void SetUp() override {
    qdzStartReports();
    Relatorio = std::make_unique<app::TRelatorioDoMes>();
    Main->MonthReport = Relatorio.get();
  }
  void TearDown() override {
    Main->MonthReport = nullptr;
    Relatorio.reset();
    qdzStopReports();
  }

  // The next preview shown prints itself to File and closes.
  void PrintPreviewTo(const std::string& File) {
    Dialogs.ModalAnswers.push_back([this, File](TForm&) {
      PreviewPages.push_back(PreparedPages(*Relatorio));
      EXPECT_TRUE(PrintPreparedTo(*Relatorio, File));
      return mrCancel;
    });
  }

  // Downloads the company's March 2021 into the test's folder and prints
  // the report shown to File.
  void DownloadAndPrint(const std::string& Cnpj, const std::string& File) {
    Dialogs.SaveAnswers = {(Folder.Path() / Cnpj).string()};
    PrintPreviewTo(File);
    Download(Cnpj);
  }

  // Every page carries the header; the rows come in order; the last page
  // ends with the total and the totals lines.
  void ExpectReport(const std::string& File, const std::string& Cnpj, const MonthOracle& Oracle) {
    const PdfInfo info = ReadPdfInfo(File);
    ASSERT_FALSE(PreviewPages.empty());
    ASSERT_EQ(info.Pages, PreviewPages.back());
    ASSERT_EQ(info.Sizes.size(), static_cast<size_t>(info.Pages));
    for (const PdfPageSize& size : info.Sizes) {  // A4 portrait
      EXPECT_NEAR(size.Width, 595.276, 0.5);
      EXPECT_NEAR(size.Height, 841.89, 0.5);
    }
    std::vector<std::string> rows;
    std::string last;
    for (int n = 1; n <= info.Pages; ++n) {
      SCOPED_TRACE(n);
      const std::string text = PageText(File, n);
      for (const std::string& part : {Oracle.Name, Cnpj, std::string("ARQUIVOS XML NFC-e"), std::string("MARÇO/2021"),
                                      std::string("NUMERO DA CHAVE")})
        EXPECT_NE(text.find(part), std::string::npos) << part << "\n" << text;
      for (const std::string& row : RowLines(text)) rows.push_back(row);
      if (n < info.Pages) {
        EXPECT_EQ(text.find(Oracle.Total), std::string::npos) << text;
      }
      last = text;
    }
    EXPECT_EQ(rows, Oracle.Rows);
    EXPECT_NE(last.find(Oracle.Total), std::string::npos) << Oracle.Total << "\n" << last;
    const std::vector<std::string> resumo = Lines(Main->Memo4.Text());
    EXPECT_FALSE(resumo.empty());
    for (std::string line : resumo) {
      while (!line.empty() && line.back() == '\r') line.pop_back();
      EXPECT_NE(last.find(line), std::string::npos) << line << "\n" << last;
    }
    // The totals print without the quotes of a text literal.
    EXPECT_EQ(last.find("'CFOP"), std::string::npos) << last;
  }
};

TEST_F(MonthReportTest, TheTemplateLoadsAndSavesBackAsItIs) {
  const std::string_view modelo = app::ModeloRelatorioDoMes();
  EXPECT_EQ(ReportErrors(*Relatorio), "");
  EXPECT_EQ(SavedTemplate(*Relatorio), modelo);
  const std::string file = Folder.File("modelo.xml");
  WriteFile(file, std::string(modelo));
  const RunResult lint = test::Run({"xmllint", "--noout", file});
  EXPECT_EQ(lint.ExitStatus, 0) << lint.Output;
}

TEST_F(MonthReportTest, AnInvoiceMonthShowsItsReportAndPrintsIt) {
  ServeDemo();
  List("58306274");
  const MonthOracle oracle = ReadMonth(DemoDatabasePath(), Distribuidora, "2103");
  ASSERT_GT(oracle.Rows.size(), 5u);
  const std::string file = Folder.File("distribuidora.pdf");
  DownloadAndPrint(Distribuidora, file);
  ASSERT_EQ(PreviewPages.size(), 1u);
  ExpectReport(file, Distribuidora, oracle);
  bool embedded = false;
  for (const PdfFont& font : PdfFonts(file)) {
    EXPECT_TRUE(font.Embedded) << font.Name;
    EXPECT_TRUE(font.Unicode) << font.Name;
    embedded = true;
  }
  EXPECT_TRUE(embedded);

  // A second month in the same session prints only its own rows.
  const MonthOracle segundo = ReadMonth(DemoDatabasePath(), Mercado, "2103");
  const std::string file2 = Folder.File("mercado.pdf");
  DownloadAndPrint(Mercado, file2);
  ASSERT_EQ(PreviewPages.size(), 2u);
  ExpectReport(file2, Mercado, segundo);
}

TEST_F(MonthReportTest, ACouponMonthOpensNoReport) {
  ServeDemo();
  List("58306274");
  Dialogs.SaveAnswers = {(Folder.Path() / Padaria).string()};
  // The coupon summary is the one window shown.
  Dialogs.ModalAnswers.push_back([](TForm&) { return mrOk; });
  Download(Padaria);
  EXPECT_EQ(Dialogs.Texts(Kind::Modal).size(), 1u);
  EXPECT_EQ(PreparedPages(*Relatorio), 0);
}

}  // namespace
}  // namespace quil::test
