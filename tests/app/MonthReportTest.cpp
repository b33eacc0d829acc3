// The month report of the application: its template as compiled in, and
// the report a download of invoices shows, printed from its preview to the
// PDF printer and read back by poppler against what python3 reads of the
// cloud database.
#include <QScrollBar>
#include <QWindow>
#include <functional>
#include <regex>
#include <sstream>

#include "app/AppMessages.h"
#include "app/RelatorioDoMes.h"
#include "foundation/runtime/Format.h"
#include "tests/app/MainWithReportFixture.h"
#include "tests/app/MonthReportAccess.h"
#include "tests/common/ApprovedPictures.h"
#include "tests/common/Oracle.h"
#include "tests/common/PdfOracle.h"
#include "tests/nfe/component/DocumentosDeTeste.h"

namespace quil::test {
namespace {

// The month's invoices of a company as python3 reads them from the database
// (read-only), each as the report prints it under pt-BR settings: date,
// number, series, value with '.' for thousands and ',' for decimals (as the
// CFOP lines print theirs), key; then the total of their values the same
// way, and the trade name in upper case. From the invoices' own XML: the sum
// of their vNF, and their item values net of discounts per CFOP, as lines of
// the report's footer (in CFOP order) with the sum of those lines.
struct MonthOracle {
  std::vector<std::string> Rows;
  std::string Total;
  std::string Name;
  std::string Vnf;
  std::vector<std::string> Cfops;
  std::string CfopSum;
  // The invoices whose XML does not parse or holds no invoice, as "number
  // value" (the value as the rows print it), out of vNF and the CFOP lines.
  std::vector<std::string> Unread;
};

MonthOracle ReadMonth(const std::string& Database, const std::string& Cnpj, const std::string& Month) {
  const RunResult r = RunPython(R"PY(
import sqlite3, sys
import xml.etree.ElementTree as ET
from decimal import Decimal, ROUND_HALF_UP
db = sqlite3.connect('file:%s?mode=ro' % sys.argv[1], uri=True)
cnpj, month = sys.argv[2], sys.argv[3]
def money(d):
    return format(d.quantize(Decimal('0.01'), ROUND_HALF_UP), ',.2f').translate(str.maketrans(',.', '.,'))
def children(e, name):
    return [c for c in e.iter() if c.tag.split('}')[-1] == name]
def value(e, name):
    found = children(e, name)
    return Decimal(found[0].text) if found else Decimal(0)
total, vnf, cfops = Decimal(0), Decimal(0), {}
for cfe, serie, valor, numero, emissao, xml in db.execute(
        'SELECT AD_NUMEROCFE, AD_SERIE, AD_VALOR, AD_NUMERO, AD_EMISSAO, AD_XML FROM VOQ_SAD '
        "WHERE AD_CNPJ=? AND AD_DATA=? AND AD_TIPO='1' ORDER BY CAST(AD_NUMEROCFE AS INT)", (cnpj, month)):
    valor = Decimal(repr(valor))
    total += valor
    data = '%s/%s/%s' % (emissao[6:8], emissao[4:6], emissao[0:4])
    print('ROW %s %d %03d %s %s' % (data, int(cfe), int(serie), money(valor), numero.strip()))
    try:
        root = ET.fromstring(xml)
    except ET.ParseError:
        root = None
    if root is None or root.tag.split('}')[-1] not in ('NFe', 'nfeProc'):
        print('UNREAD %d %s' % (int(cfe), money(valor)))
        continue
    vnf += sum(value(t, 'vNF') for t in children(root, 'ICMSTot'))
    for prod in children(root, 'prod'):
        cfop = children(prod, 'CFOP')[0].text.strip()
        cfops[cfop] = cfops.get(cfop, Decimal(0)) + value(prod, 'vProd') - value(prod, 'vDesc')
print('TOTAL ' + money(total))
print('VNF ' + money(vnf))
for cfop in sorted(cfops):
    print('CFOP CFOP %s: R$ %s' % (cfop, money(cfops[cfop])))
print('CFOPSUM ' + money(sum(cfops.values(), Decimal(0))))
name = db.execute('SELECT M00_FANT FROM M00 WHERE M00_CNPJ=?', (cnpj,)).fetchone()[0]
print('NAME ' + name.upper())
)PY",
                                {Database, Cnpj, Month});
  EXPECT_EQ(r.ExitStatus, 0) << r.Output;
  MonthOracle oracle;
  for (const std::string& line : Lines(r.Output)) {
    if (line.rfind("ROW ", 0) == 0) oracle.Rows.push_back(line.substr(4));
    if (line.rfind("TOTAL ", 0) == 0) oracle.Total = line.substr(6);
    if (line.rfind("NAME ", 0) == 0) oracle.Name = line.substr(5);
    if (line.rfind("VNF ", 0) == 0) oracle.Vnf = line.substr(4);
    if (line.rfind("CFOP ", 0) == 0) oracle.Cfops.push_back(line.substr(5));
    if (line.rfind("CFOPSUM ", 0) == 0) oracle.CfopSum = line.substr(8);
    if (line.rfind("UNREAD ", 0) == 0) oracle.Unread.push_back(line.substr(7));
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

class MonthReportTest : public MainWithReportTest {
protected:
  std::vector<int> PreviewPages;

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

  // The demo with Distribuidora's March ten times over, each copy under
  // numbers of its own.
  void ServeLongMonth() {
    ServeChanged(
        {"WITH RECURSIVE k(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM k WHERE n < 9) "
         "INSERT INTO VOQ_SAD (AD_CNPJ, AD_DATA, AD_VALOR, AD_NUMERO, AD_XML, AD_BAIXADO, AD_ID, "
         "AD_NUMEROCFE, AD_SERIE, AD_TIPO, AD_EMISSAO) "
         "SELECT AD_CNPJ, AD_DATA, AD_VALOR, printf('%s%02d', substr(AD_NUMERO, 1, 42), n), AD_XML, "
         "AD_BAIXADO, AD_ID, CAST(AD_NUMEROCFE AS INT) + 1000 * n, AD_SERIE, AD_TIPO, AD_EMISSAO "
         "FROM VOQ_SAD, k WHERE AD_CNPJ = " +
         Quoted(Distribuidora) + " AND AD_DATA = '2103'"});
  }

  // Every page carries the header; the rows come in order; the last page
  // ends with the total and the totals lines, and is kept in LastPage.
  std::string LastPage;
  void ExpectReport(const std::string& File, const std::string& Cnpj, const MonthOracle& Oracle,
                    const std::string& Month = "MARÇO/2021") {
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
      for (const std::string& part :
           {Oracle.Name, Cnpj, std::string("ARQUIVOS XML NFC-e"), Month, std::string("NUMERO DA CHAVE")})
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
    LastPage = last;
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

  // A second month in the same session prints only its own rows; the PDF
  // printer asks for its file in the folder just chosen for the month.
  const MonthOracle segundo = ReadMonth(DemoDatabasePath(), Mercado, "2103");
  const std::string file2 = Folder.File("mercado.pdf");
  Dialogs.SaveAnswers = {(Folder.Path() / Mercado).string(), file2};
  PrintPreviewTo("");
  Download(Mercado);
  ASSERT_EQ(PreviewPages.size(), 2u);
  ExpectReport(file2, Mercado, segundo);
  ASSERT_EQ(Dialogs.SaveDialogs.size(), 3u);
  EXPECT_TRUE(EndsStr(".pdf", Dialogs.SaveDialogs[2].FileName()));
  EXPECT_EQ(Dialogs.SaveDialogs[2].InitialDir(), (Folder.Path() / Mercado).string());
}

// The month the cloud holds ten times over, each copy under numbers of
// its own: pages of rows, each under the page header, and the total once,
// on the last. The engine keeps no temporary file once the report is gone.
TEST_F(MonthReportTest, ALongMonthRepeatsItsHeaderOnEveryPageAndTotalsOnce) {
  ServeLongMonth();
  List("58306274");
  const MonthOracle oracle = ReadMonth(Folder.File("cloud.db"), Distribuidora, "2103");
  ASSERT_EQ(oracle.Rows.size(), 120u);
  const std::string file = Folder.File("longo.pdf");
  // From the download on, temporary files go to a folder of the test's.
  ScopedTmpDir temporary;
  DownloadAndPrint(Distribuidora, file);
  ASSERT_EQ(PreviewPages.size(), 1u);
  EXPECT_GE(PreviewPages.back(), 3);
  ExpectReport(file, Distribuidora, oracle);

  Main->MonthReport = nullptr;
  Relatorio.reset();
  EXPECT_EQ(FilesIn(temporary.Path()), std::vector<std::string>{});
}

// A company with a name as long as the cloud keeps and a month of thirty
// invoices over forty-five CFOPs: the rows leave room on the first page,
// but not for the footer with its forty-five lines, which goes whole to a
// second page under the page header.
TEST_F(MonthReportTest, AFooterTooTallForWhatIsLeftOfThePageGoesWholeToTheNext) {
  const std::string loja = CnpjWithCheckDigits("123456780001");
  const std::string nome = "Comércio Atacadista de Gêneros Alimentícios Irmãos Conceição";
  ASSERT_EQ(Length(nome), 60);
  std::string valores;
  for (int n = 1; n <= 30; ++n) {
    std::vector<ItemDeTeste> itens = {{std::to_string(5100 + n), std::to_string(n) + ".25", ""}};
    if (n <= 15) itens.push_back({std::to_string(6100 + n), "1000.50", ""});
    const std::string xml = NFeDeTeste(n, nome, itens);
    valores += std::string(valores.empty() ? "" : ", ") + "(" + Quoted(loja) + ", '2103', " + Quoted(ChaveDeTeste(n)) +
               ", " + Quoted(xml) + ", '1', '" + std::to_string(n) + "', '1', " + std::to_string(n) + ".75, '202103" +
               IntToStrZero((n - 1) % 28 + 1, 2) + "')";
  }
  ServeChanged({
      "INSERT INTO VOQ_SADu (AU_EMAIL, AU_CNPJ) VALUES ('loja@exemplo.com.br', " + Quoted(loja) + ")",
      "INSERT INTO M00 (M00_ID, M00_FANT, M00_CNPJ) VALUES (5, " + Quoted(nome) + ", " + Quoted(loja) + ")",
      "INSERT INTO VOQ_SAD (AD_CNPJ, AD_DATA, AD_NUMERO, AD_XML, AD_TIPO, AD_NUMEROCFE, AD_SERIE, AD_VALOR, "
      "AD_EMISSAO) VALUES " +
          valores,
  });
  List("loja@exemplo.com.br");
  MonthOracle oracle = ReadMonth(Folder.File("cloud.db"), loja, "2103");
  ASSERT_EQ(oracle.Rows.size(), 30u);
  // The header's name is one line high: a name that wraps shows its first
  // line, the rest clipped.
  ASSERT_EQ(oracle.Name.rfind("COMÉRCIO ATACADISTA DE GÊNEROS ALIMENTÍCIOS ", 0), 0u);
  oracle.Name = "COMÉRCIO ATACADISTA DE GÊNEROS ALIMENTÍCIOS";
  const std::string file = Folder.File("loja.pdf");
  DownloadAndPrint(loja, file);
  EXPECT_EQ(Lines(Main->Memo4.Text()).size(), 45u);
  ASSERT_EQ(PreviewPages.size(), 1u);
  ASSERT_EQ(PreviewPages.back(), 2);
  ExpectReport(file, loja, oracle);
  const std::string first = PageText(file, 1), second = PageText(file, 2);
  EXPECT_EQ(RowLines(first).size(), 30u) << first;
  EXPECT_EQ(first.find("CFOP"), std::string::npos) << first;
  EXPECT_TRUE(RowLines(second).empty()) << second;
}

// A month of five invoices whose third file cannot be read: cut short, or
// stored empty (no byte, or blank lines), each case a company of its own.
// The report lists all five and totals them as the cloud holds them, its
// CFOP lines take the four it could read, and the page names the third
// with its value under those lines; the warning names its file.
TEST_F(MonthReportTest, AnInvoiceThatCannotBeReadIsNamedWithItsValueUnderTheCfopLines) {
  const struct {
    const char* Name;
    std::string Cnpj;
    std::function<std::string(const std::string&)> Spoil;
  } cases[] = {
      {"cut short", CnpjWithCheckDigits("123456780001"),
       [](const std::string& Xml) { return Xml.substr(0, Xml.find("<vProd>")); }},
      {"stored empty", CnpjWithCheckDigits("123456780002"), [](const std::string&) { return std::string(); }},
      {"stored as blank lines", CnpjWithCheckDigits("123456780003"),
       [](const std::string&) { return std::string("\r\n\r\n"); }},
  };
  std::vector<std::string> sql;
  int id = 5;
  for (const auto& c : cases) {
    std::string valores;
    for (int n = 1; n <= 5; ++n) {
      std::string xml = NFeDeTeste(n, "Loja", {{"5102", std::to_string(10 * n) + ".25", ""}});
      if (n == 3) xml = c.Spoil(xml);
      valores += std::string(valores.empty() ? "" : ", ") + "(" + Quoted(c.Cnpj) + ", '2103', " +
                 Quoted(ChaveDeTeste(n)) + ", " + Quoted(xml) + ", '1', '" + std::to_string(n) + "', '1', " +
                 std::to_string(10 * n) + ".25, '2021030" + std::to_string(n) + "')";
    }
    sql.push_back("INSERT INTO VOQ_SADu (AU_EMAIL, AU_CNPJ) VALUES ('loja@exemplo.com.br', " + Quoted(c.Cnpj) + ")");
    sql.push_back("INSERT INTO M00 (M00_ID, M00_FANT, M00_CNPJ) VALUES (" + std::to_string(id++) + ", 'Loja', " +
                  Quoted(c.Cnpj) + ")");
    sql.push_back(
        "INSERT INTO VOQ_SAD (AD_CNPJ, AD_DATA, AD_NUMERO, AD_XML, AD_TIPO, AD_NUMEROCFE, AD_SERIE, AD_VALOR, "
        "AD_EMISSAO) VALUES " +
        valores);
  }
  ServeChanged(sql);
  List("loja@exemplo.com.br");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const MonthOracle oracle = ReadMonth(Folder.File("cloud.db"), c.Cnpj, "2103");
    ASSERT_EQ(oracle.Rows.size(), 5u);
    ASSERT_EQ(oracle.Unread, std::vector<std::string>{"3 30,25"});
    const std::string file = Folder.File(c.Cnpj + ".pdf");
    Dialogs.Log.clear();
    DownloadAndPrint(c.Cnpj, file);
    ExpectReport(file, c.Cnpj, oracle);
    // The total is the CFOP lines' and the unread invoice's together.
    EXPECT_EQ(oracle.Total, "151,25");
    EXPECT_EQ(oracle.CfopSum, "121,00");
    for (const std::string& cfop : oracle.Cfops) EXPECT_NE(LastPage.find(cfop), std::string::npos) << cfop;
    const std::string nota = Format(app::SNotaForaDosCfop, {std::string("3"), std::string("30,25")});
    EXPECT_NE(LastPage.find(nota), std::string::npos) << nota << "\n" << LastPage;

    bool avisou = false;
    for (const RecordingDialogs::Shown& d : Dialogs.Log)
      if (d.What == Kind::MessageDlg && d.DlgType == mtWarning)
        avisou = avisou || d.Text.find(ChaveDeTeste(3) + ": ") != std::string::npos;
    EXPECT_TRUE(avisou) << "the warning names the file";
  }
}

// A month whose rows do not all hold what their kind says: an invoice row
// holding a coupon, a coupon row holding the device's error answer and one
// holding an invoice. Each row is read by the reader of its kind alone and
// counted once: the report lists the invoice row and totals it, its CFOP
// lines leave it out and the page names it with its value; the summary
// holds neither the coupon of the invoice row nor anything of the two
// coupon rows, whose numbers it finds missing; and the one warning names
// the three files with what each holds.
TEST_F(MonthReportTest, ARowHoldingAnotherKindIsNamedAndCountedOnce) {
  const std::string loja = CnpjWithCheckDigits("123456780001");
  const auto cupom = [](int Numero, const std::string& Cfop, const std::string& Valor) {
    return "<CFe><infCFe><ide><nCFe>" + IntToStrZero(Numero, 6) + "</nCFe><dEmi>2021030" + std::to_string(Numero) +
           "</dEmi></ide><det nItem=\"1\"><prod><CFOP>" + Cfop + "</CFOP><vItem>" + Valor +
           "</vItem></prod></det><total><vCFe>" + Valor + "</vCFe></total></infCFe></CFe>";
  };
  const std::string erroDoSat =
      "<retornoSAT><numeroSessao>123456</numeroSessao><EEEEE>06010</EEEEE>"
      "<mensagem>Código de ativação inválido</mensagem></retornoSAT>";
  std::string valores;
  const auto linha = [&](const std::string& Numero, const std::string& Xml, const char* Tipo, int NumeroCfe,
                         const std::string& Valor) {
    valores += std::string(valores.empty() ? "" : ", ") + "(" + Quoted(loja) + ", '2103', " + Quoted(Numero) + ", " +
               Quoted(Xml) + ", '" + Tipo + "', '" + std::to_string(NumeroCfe) + "', '1', " + Valor + ", '2021030" +
               std::to_string(NumeroCfe) + "')";
  };
  for (int n = 1; n <= 3; ++n) {
    const std::string valor = std::to_string(10 * n) + ".25";
    linha(ChaveDeTeste(n), n == 2 ? cupom(9, "5405", valor) : NFeDeTeste(n, "Loja", {{"5102", valor, ""}}), "1", n,
          valor);
  }
  for (int n = 1; n <= 4; ++n) {
    const std::string valor = std::to_string(n) + ".00";
    linha("CFe" + std::to_string(n),
          n == 2   ? erroDoSat
          : n == 3 ? NFeDeTeste(7, "Loja", {{"6102", "99.00", ""}})
                   : cupom(n, "5102", valor),
          "2", n, valor);
  }
  ServeChanged({
      "INSERT INTO VOQ_SADu (AU_EMAIL, AU_CNPJ) VALUES ('loja@exemplo.com.br', " + Quoted(loja) + ")",
      "INSERT INTO M00 (M00_ID, M00_FANT, M00_CNPJ) VALUES (5, 'Loja', " + Quoted(loja) + ")",
      "INSERT INTO VOQ_SAD (AD_CNPJ, AD_DATA, AD_NUMERO, AD_XML, AD_TIPO, AD_NUMEROCFE, AD_SERIE, AD_VALOR, "
      "AD_EMISSAO) VALUES " +
          valores,
  });
  List("loja@exemplo.com.br");
  const MonthOracle oracle = ReadMonth(Folder.File("cloud.db"), loja, "2103");
  ASSERT_EQ(oracle.Rows.size(), 3u);
  ASSERT_EQ(oracle.Unread, std::vector<std::string>{"2 20,25"});
  const std::string file = Folder.File("loja.pdf");
  std::string resumo;
  Dialogs.SaveAnswers = {(Folder.Path() / loja).string()};
  PrintPreviewTo(file);
  Dialogs.ModalAnswers.push_back([&](TForm& Form) {
    EXPECT_EQ(&Form, Resumo.get());
    resumo = Resumo->Memo2.Text();
    return mrCancel;
  });
  Download(loja);
  EXPECT_EQ(Dialogs.Texts(Kind::Modal), (std::vector<std::string>{"Preview", "Resumo"}));

  // The page: the three rows and their total, the CFOP lines of the two
  // invoices, and the third named with its value under them.
  ExpectReport(file, loja, oracle);
  EXPECT_EQ(oracle.Total, "60,75");
  EXPECT_EQ(oracle.Cfops, std::vector<std::string>{"CFOP 5102: R$ 40,50"});
  EXPECT_EQ(Main->Memo4.Text(), "CFOP 5102: R$ 40,50\r\n");
  const std::string nota = Format(app::SNotaForaDosCfop, {std::string("2"), std::string("20,25")});
  EXPECT_NE(LastPage.find(nota), std::string::npos) << nota << "\n" << LastPage;

  // The summary: coupons 1 and 4, the two between them missing, and
  // nothing of the coupon that came in an invoice row.
  EXPECT_EQ(Resumo->memTable_Docto.RecordCount(), 2);
  for (const char* parte : {"|     000001 |          1,00 | 5102 |", "|     000004 |          4,00 | 5102 |",
                            "000002 |  ** FALTA **", "000003 |  ** FALTA **", "|  5102 |          5,00 |"})
    EXPECT_NE(resumo.find(parte), std::string::npos) << parte << "\n" << resumo;
  for (const char* fora : {"000009", "5405", "6102", "20,25", "99,00"})
    EXPECT_EQ(resumo.find(fora), std::string::npos) << fora << "\n" << resumo;

  // The warning names each of the three with what it holds.
  std::vector<std::string> avisos;
  for (const RecordingDialogs::Shown& d : Dialogs.Log)
    if (d.What == Kind::MessageDlg && d.DlgType == mtWarning) avisos.push_back(d.Text);
  ASSERT_EQ(avisos.size(), 1u);
  std::vector<std::string> linhas = Lines(avisos[0]);
  for (std::string& l : linhas)
    while (!l.empty() && l.back() == '\r') l.pop_back();
  ASSERT_FALSE(linhas.empty());
  EXPECT_EQ(linhas.front(), app::SNotasNaoLidas);
  linhas.erase(linhas.begin());
  std::sort(linhas.begin(), linhas.end());
  EXPECT_EQ(linhas, (std::vector<std::string>{
                        ChaveDeTeste(2) + ": o arquivo não contém nenhuma NF-e, e sim um CF-e",
                        "CFe2: o arquivo não contém nenhum CF-e, e sim um documento <retornoSAT>",
                        "CFe3: o arquivo não contém nenhum CF-e, e sim uma NF-e",
                    }));
}

// The windows a download opens take their keys as they open, without a
// click first, sent to the window as the window system sends them: the
// report's preview scrolls its pages with Page Down, End, Home and Down
// and closes on Escape; the coupon summary closes on Escape too.
TEST_F(MonthReportTest, TheWindowsOfAMonthTakeTheirKeysAsTheyOpen) {
  ServeLongMonth();
  List("58306274");
  const auto key = [](TForm& Form, Qt::Key Key) {
    QTest::keyClick(Form.Widget()->windowHandle(), Key);
    Application.ProcessMessages();
  };
  const auto opened = [](TForm& Form) {
    QApplication::setActiveWindow(Form.Widget());
    EXPECT_TRUE(QTest::qWaitForWindowActive(Form.Widget()));
  };
  const auto closesOnEscape = [&key](TForm& Form) {
    EXPECT_EQ(Form.ModalResult(), mrNone);
    key(Form, Qt::Key_Escape);
    EXPECT_EQ(Form.ModalResult(), mrCancel);
  };

  bool previewSeen = false;
  Dialogs.ModalAnswers.push_back([&](TForm& Form) {
    previewSeen = true;
    opened(Form);
    // The pages' vertical scroll bar.
    QScrollBar* bar = nullptr;
    for (QScrollBar* b : Form.Widget()->findChildren<QScrollBar*>())
      if (b->orientation() == Qt::Vertical && b->isVisible() && b->maximum() > 0) bar = b;
    EXPECT_NE(bar, nullptr);
    if (!bar) return mrOk;
    EXPECT_EQ(bar->value(), 0);
    key(Form, Qt::Key_PageDown);
    const int pageDown = bar->value();
    EXPECT_GT(pageDown, 0);
    key(Form, Qt::Key_End);
    EXPECT_EQ(bar->value(), bar->maximum());
    EXPECT_GT(bar->maximum(), pageDown);
    key(Form, Qt::Key_Home);
    EXPECT_EQ(bar->value(), 0);
    key(Form, Qt::Key_Down);
    EXPECT_GT(bar->value(), 0);
    EXPECT_LT(bar->value(), pageDown);
    closesOnEscape(Form);
    return mrOk;
  });
  Dialogs.SaveAnswers = {(Folder.Path() / Distribuidora).string()};
  Download(Distribuidora);
  EXPECT_TRUE(previewSeen);
  EXPECT_GE(PreparedPages(*Relatorio), 3);

  bool summarySeen = false;
  Dialogs.ModalAnswers.push_back([&](TForm& Form) {
    summarySeen = true;
    EXPECT_EQ(&Form, Resumo.get());
    opened(Form);
    closesOnEscape(Form);
    return mrOk;
  });
  Dialogs.SaveAnswers = {(Folder.Path() / Padaria).string()};
  Download(Padaria);
  EXPECT_TRUE(summarySeen);
  EXPECT_TRUE(Dialogs.ModalAnswers.empty());
}

// The first page as poppler draws it, against the approved picture.
TEST_F(MonthReportTest, TheFirstPageLooksAsApproved) {
  ServeDemo();
  List("58306274");
  const std::string file = Folder.File("distribuidora.pdf");
  DownloadAndPrint(Distribuidora, file);
  const RunResult png =
      test::Run({"pdftoppm", "-png", "-r", "72", "-f", "1", "-l", "1", "-singlefile", file, Folder.File("primeira")});
  ASSERT_EQ(png.ExitStatus, 0) << png.Output;
  ExpectLikeApproved("relatorio-do-mes", std::string(QUIL_TEST_DATA_DIR) + "/app/relatorio-do-mes.png",
                     Folder.File("primeira.png"), 20000);
}

// The mixes of a month a user meets: invoices only, coupons only, and both,
// a coupon first (as the demo's February holds them) or an invoice first
// (its last invoice moved to the front). The report, shown whenever an
// invoice came, lists the invoices alone: its total is the sum of their vNF,
// and its CFOP lines add up to the same. The summary of the coupons opens
// after it whenever a coupon came.
struct MonthMix {
  const char* Name;
  std::string Cnpj;
  int Month;  // of 2021
  bool InvoiceFirst;
  bool Report, Summary;
};

const MonthMix MonthMixes[] = {
    {"InvoicesOnly", Distribuidora, 3, false, true, false},
    {"CouponsOnly", Padaria, 3, false, false, true},
    {"CouponFirst", Padaria, 2, false, true, true},
    {"InvoiceFirst", Padaria, 2, true, true, true},
};

class MonthMixTest : public MonthReportTest, public ::testing::WithParamInterface<MonthMix> {};

TEST_P(MonthMixTest, TheReportTotalsTheInvoicesAndTheSummaryFollowsForCoupons) {
  const MonthMix& mix = GetParam();
  const std::string month = "21" + IntToStrZero(mix.Month, 2);
  if (mix.InvoiceFirst) {
    ServeChanged({"UPDATE VOQ_SAD SET LANC = -1 WHERE LANC = (SELECT MAX(LANC) FROM VOQ_SAD WHERE AD_CNPJ = " +
                  Quoted(mix.Cnpj) + " AND AD_DATA = " + Quoted(month) + ")"});
  } else {
    ServeDemo();
  }
  // The month as the download meets it.
  std::string types;
  const TCloudDataSet rows = Db->Select(MonthQuery(mix.Cnpj, month));
  for (const TCloudRow& row : rows.Rows) types += std::get<std::string>(row.at(rows.IndexOf("AD_TIPO")));
  ASSERT_EQ(types.find('1') != std::string::npos, mix.Report) << types;
  ASSERT_EQ(types.find('2') != std::string::npos, mix.Summary) << types;
  if (mix.Report && mix.Summary) {
    ASSERT_EQ(types.front() == '1', mix.InvoiceFirst) << types;
  }

  List("58306274", EncodeDate(2021, mix.Month, 10));
  const MonthOracle oracle =
      ReadMonth(mix.InvoiceFirst ? Folder.File("cloud.db") : DemoDatabasePath(), mix.Cnpj, month);
  const std::string file = Folder.File("mes.pdf");
  Dialogs.SaveAnswers = {(Folder.Path() / mix.Cnpj).string()};
  if (mix.Report) PrintPreviewTo(file);
  if (mix.Summary)
    Dialogs.ModalAnswers.push_back([this](TForm& Form) {
      EXPECT_EQ(&Form, Resumo.get());
      return mrCancel;
    });
  Download(mix.Cnpj);

  // The preview first, then the summary.
  std::vector<std::string> expected;
  if (mix.Report) expected.push_back("Preview");
  if (mix.Summary) expected.push_back("Resumo");
  EXPECT_EQ(Dialogs.Texts(Kind::Modal), expected);
  EXPECT_EQ(Resumo->memTable_Docto.RecordCount(), static_cast<int>(std::count(types.begin(), types.end(), '2')));
  if (!mix.Report) {
    EXPECT_EQ(PreparedPages(*Relatorio), 0);
    EXPECT_EQ(Main->Memo4.Text(), "");
    return;
  }
  ASSERT_EQ(oracle.Rows.size(), static_cast<size_t>(std::count(types.begin(), types.end(), '1')));
  ExpectReport(file, mix.Cnpj, oracle, mix.Month == 2 ? "FEVEREIRO/2021" : "MARÇO/2021");
  EXPECT_EQ(oracle.Total, oracle.Vnf);
  EXPECT_NE(LastPage.find(oracle.Vnf), std::string::npos) << oracle.Vnf << "\n" << LastPage;
  EXPECT_EQ(oracle.CfopSum, oracle.Vnf);
  std::vector<std::string> cfops;
  for (std::string line : Lines(Main->Memo4.Text())) {
    while (!line.empty() && line.back() == '\r') line.pop_back();
    cfops.push_back(line);
  }
  std::sort(cfops.begin(), cfops.end());
  EXPECT_EQ(cfops, oracle.Cfops);
}

INSTANTIATE_TEST_SUITE_P(Mixes, MonthMixTest, ::testing::ValuesIn(MonthMixes),
                         [](const ::testing::TestParamInfo<MonthMix>& Info) { return Info.param.Name; });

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
