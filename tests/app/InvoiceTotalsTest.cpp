// The invoices of a month loaded into the main window's NF-e component and
// totalled per CFOP: the totals' rules as a table over documents in memory,
// and the whole road against the stand-in server, whose downloaded files an
// independent python3-lxml script totals too.
#include <string>
#include <vector>

#include "app/NotasDoMes.h"
#include "app/TotaisPorCFOP.h"
#include "foundation/runtime/FormatSettings.h"
#include "foundation/runtime/StrUtilsEx.h"
#include "tests/app/MainFixture.h"
#include "tests/common/Errors.h"
#include "tests/common/Oracle.h"
#include "tests/nfe/component/DocumentosDeTeste.h"

namespace quil::test {
namespace {

// Checks the per-CFOP totals at three depths. In memory, Carregar turns rows of Item into invoices
// and Totais runs the accumulating and formatting steps on them, so a rule can be tried with plain
// cents. Through the main window, MainTest serves a database, lists the companies and downloads a
// month, and the text in Memo4 is compared with sums worked out apart by TotaisDosArquivos or by
// hand. Between the two, TNotasDoMes is fed files directly to see what a refused one leaves in the
// collection that the totals are later read from.
struct Item {
  std::string CFOP;
  int64_t vProd, vDesc = 0, vFrete = 0, vSeg = 0, vOutro = 0;  // in cents
};

// Currency's raw unit is a ten-thousandth, so a cent is 100 of them: 10000 cents become 1000000
// raw, which is 100.00.
Currency Centavos(int64_t c) { return Currency::FromRaw(c * 100); }

// Adds one invoice per inner vector and one item per Item, in the order given. The order matters,
// since the totals come out in the order the codes are first met.
void Carregar(TQuilNFe& NFe, const std::vector<std::vector<Item>>& Notas) {
  for (const std::vector<Item>& itens : Notas) {
    TNFe& nota = NFe.NotasFiscais().Add().NFe();
    for (const Item& i : itens) {
      TProd& prod = nota.Det.New()->Prod;
      prod.CFOP = i.CFOP;
      prod.vProd = Centavos(i.vProd);
      prod.vDesc = Centavos(i.vDesc);
      prod.vFrete = Centavos(i.vFrete);
      prod.vSeg = Centavos(i.vSeg);
      prod.vOutro = Centavos(i.vOutro);
    }
  }
}

// Two steps: the sums are gathered as "code=total" entries, then written as display lines. NFe may
// be null, which gives no lines, and the documents behind it can come out changed, because the
// codes are normalised in place.
std::vector<std::string> Totais(TQuilNFe* NFe, bool Desconto = true, bool Outros = false) {
  TStringList lista, linhas;
  app::SomarTotaisPorCFOP_ToStrings(NFe, lista, Desconto, Outros);
  app::FormatarSaidaBonita(lista, linhas);
  return linhas.ToVector();
}

TEST(TotaisPorCFOP, TheRulesOfTheTotals) {
  // The expected lines have a decimal comma and a point for thousands, which come from the format
  // settings in force, so these are fixed for the test.
  ScopedFormatSettings ptBR{TFormatSettings::PtBR()};
  const struct {
    const char* caso;
    std::vector<std::vector<Item>> notas;
    bool desconto, outros;
    std::vector<std::string> linhas;
    // The item codes expected after the totalling, invoice by invoice; left empty, they are not
    // checked for that case.
    std::vector<std::string> cfopsDepois;
  } casos[] = {
      {"discount taken off",
       {{{"5102", 10000, 1000}, {"5102", 5000}}},
       true,
       false,
       {"CFOP 5102: R$ 140,00"},
       {"5102", "5102"}},
      {"discount kept", {{{"5102", 10000, 1000}, {"5102", 5000}}}, false, false, {"CFOP 5102: R$ 150,00"}, {}},
      {"blanks around the code",
       {{{" 5102 ", 100}}, {{"5102", 200}}},
       true,
       false,
       {"CFOP 5102: R$ 3,00"},
       {"5102", "5102"}},
      {"no code", {{{"", 700}, {"  ", 300}}}, true, false, {"CFOP SEM_CFOP: R$ 10,00"}, {"SEM_CFOP", "SEM_CFOP"}},
      {"order of first appearance",
       {{{"6102", 100}, {"5102", 100}}, {{"6102", 100}, {"1102", 100}}},
       true,
       false,
       {"CFOP 6102: R$ 2,00", "CFOP 5102: R$ 1,00", "CFOP 1102: R$ 1,00"},
       {}},
      {"thousands", {{{"5102", 123450}}}, true, false, {"CFOP 5102: R$ 1.234,50"}, {}},
      {"freight, insurance and others", {{{"5102", 10000, 1000, 200, 30, 4}}}, true, true, {"CFOP 5102: R$ 92,34"}, {}},
      {"negative net", {{{"5910", 100, 300}}}, true, false, {"CFOP 5910: R$ -2,00"}, {}},
      {"no documents", {}, true, false, {}, {}},
  };
  // With both flags on, the freight case works out as 100.00 - 10.00 + 2.00 + 0.30 + 0.04 = 92.34.
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.caso);
    // A new component for each case, as Carregar only adds and invoices of an earlier case would
    // be summed again.
    TQuilNFe nfe;
    Carregar(nfe, caso.notas);
    EXPECT_EQ(Totais(&nfe, caso.desconto, caso.outros), caso.linhas);
    // Read after Totais has run, to show what it wrote back: " 5102 " has become "5102" and a
    // blank code "SEM_CFOP".
    std::vector<std::string> cfops;
    for (int n = 0; n < nfe.NotasFiscais().Count(); ++n)
      for (int i = 0; i < nfe.NotasFiscais()[n].NFe().Det.Count(); ++i)
        cfops.push_back(nfe.NotasFiscais()[n].NFe().Det[i]->Prod.CFOP);
    if (!caso.cfopsDepois.empty()) {
      EXPECT_EQ(cfops, caso.cfopsDepois);
    }
  }
  EXPECT_TRUE(Totais(nullptr).empty());
}

TEST(TotaisPorCFOP, EntriesAndLinesInTheLocale) {
  ScopedFormatSettings enUS{TFormatSettings::EnUS()};
  // An entry that is already there keeps its place and is formatted with the others at the end.
  TStringList lista{"x=1"};
  // An empty code adds nothing here; SEM_CFOP has to be put in its place before this call.
  app::_AcumularCFOP("", Currency(5), lista);
  EXPECT_EQ(lista.ToVector(), std::vector<std::string>{"x=1"});
  // 12345000 raw is 1234.50, and the 5000 raw added below is 0.50. The entry then reads 1235,
  // without decimals or thousands separator; those appear in the formatted line, 1,235.00.
  app::_AcumularCFOP("5102", Currency::FromRaw(12345000), lista);
  app::_AcumularCFOP("abc", Currency(1), lista);
  app::_AcumularCFOP("ABC", Currency(2), lista);  // names ignore case
  app::_AcumularCFOP("5102", Currency::FromRaw(5000), lista);
  EXPECT_EQ(lista.ToVector(), (std::vector<std::string>{"x=1", "5102=1235", "abc=3"}));
  lista.Add("ruim=não é dinheiro");
  app::_AcumularCFOP("ruim", Currency(4), lista);  // an unreadable total counts as 0
  // The line "antes" is missing from the result below: formatting replaces what the output list
  // held.
  TStringList linhas{"antes"};
  app::FormatarSaidaBonita(lista, linhas);
  EXPECT_EQ(linhas.ToVector(), (std::vector<std::string>{"CFOP x: R$ 1.00", "CFOP 5102: R$ 1,235.00",
                                                         "CFOP abc: R$ 3.00", "CFOP ruim: R$ 4.00"}));
}

// The totals of the files as python3-lxml reads them: vProd - vDesc per
// CFOP in the order the CFOPs are first met, written as Brazilians write
// money, one line per CFOP ended by CR LF.
std::string TotaisDosArquivos(const std::vector<std::string>& Arquivos) {
  // Matching by local-name() makes the XML namespace irrelevant, and an absent or empty value
  // counts as 0. The separators are swapped by way of "_", so that one replacement does not undo
  // the other: 1,234.50 goes through 1_234.50 and 1_234,50 to 1.234,50.
  const RunResult r = RunPython(R"(
import sys
from decimal import Decimal
from lxml import etree
totais = {}
for arquivo in sys.argv[1:]:
    for prod in etree.parse(arquivo).xpath('//*[local-name()="det"]/*[local-name()="prod"]'):
        def valor(nome):
            texto = prod.xpath('string(*[local-name()="%s"])' % nome).strip()
            return Decimal(texto) if texto else Decimal(0)
        cfop = prod.xpath('string(*[local-name()="CFOP"])').strip() or 'SEM_CFOP'
        totais[cfop] = totais.get(cfop, Decimal(0)) + valor('vProd') - valor('vDesc')
for cfop, total in totais.items():
    texto = format(total, ',.2f').replace(',', '_').replace('.', ',').replace('_', '.')
    sys.stdout.write('CFOP %s: R$ %s\r\n' % (cfop, texto))
)",
                                Arquivos);
  // An EXPECT, because the ASSERT macros return without a value and cannot be used in a function
  // that returns a string.
  EXPECT_EQ(r.ExitStatus, 0);
  return r.Output;
}

TEST_F(MainTest, AMonthOfInvoicesIsLoadedAndTotalledPerCfop) {
  ServeDemo();
  // The window takes this entry for the administrator's address, which lists all the companies, so
  // both can be downloaded from one listing.
  List("58306274");
  for (const std::string& cnpj : {Distribuidora, Mercado}) {
    SCOPED_TRACE(cnpj);
    RecordingReport report;
    Main->MonthReport = &report;
    const fs::path pasta = Folder.Path() / cnpj;
    Dialogs.SaveAnswers = {pasta.string()};
    Download(cnpj);

    std::vector<std::string> arquivos;
    // "2103" is March 2021 as year and month, the month List picks by default. The writing order
    // is needed because the collection is compared position by position.
    for (const auto& [nome, xml] : InWritingOrder(cnpj, "2103")) arquivos.push_back((pasta / nome).string());
    ASSERT_GT(arquivos.size(), 5u);
    TNotasFiscais& notas = Main->QuilNFe1.NotasFiscais();
    // Must stop the test on a mismatch, since the next loop indexes arquivos by the collection's
    // count.
    ASSERT_EQ(notas.Count(), static_cast<int>(arquivos.size()));
    for (int i = 0; i < notas.Count(); ++i) EXPECT_EQ(notas[i].NomeArq(), arquivos[static_cast<size_t>(i)]);
    const std::string totais = TotaisDosArquivos(arquivos);
    // Without this, a script that found no items would agree with an empty memo.
    EXPECT_NE(totais, "");
    EXPECT_EQ(Main->Memo4.Text(), totais);

    ASSERT_EQ(report.Variables.size(), 4u);
    EXPECT_EQ(report.Variables[0].first, "EMPRESA_NOME");
    EXPECT_EQ(report.Variables[1], (std::pair<std::string, std::string>{"EMPRESA_CNPJ", "'" + cnpj + "'"}));
    EXPECT_EQ(report.Variables[2], (std::pair<std::string, std::string>{"RESUMO", totais}));
    EXPECT_EQ(report.Variables[3], (std::pair<std::string, std::string>{"MES", "'MARÇO/2021'"}));
    EXPECT_EQ(report.Shown, 1);
    ASSERT_EQ(report.Rows.size(), arquivos.size());
    // A row starts with the document's number, then a blank and the date; stoi stops at the blank,
    // so the comparison is by number and not by text, where "10" would come before "9".
    for (size_t i = 1; i < report.Rows.size(); ++i)
      EXPECT_LT(std::stoi(report.Rows[i - 1]), std::stoi(report.Rows[i])) << report.Rows[i];
  }
  EXPECT_EQ(Dialogs.Texts(Kind::MessageDlg), std::vector<std::string>{});

  // A month of coupons leaves nothing to total.
  Dialogs.SaveAnswers = {(Folder.Path() / Padaria).string()};
  // A month of coupons opens the summary window, which needs an answer for the download to finish.
  Dialogs.ModalAnswers = {[](TForm&) { return mrCancel; }};
  Download(Padaria);
  // The invoices of the last company in the loop must be gone, not merely left out of the totals.
  EXPECT_EQ(Main->QuilNFe1.NotasFiscais().Count(), 0);
  EXPECT_EQ(Main->Memo4.Text(), "");
}

// The reader's message for the CST 999 of IBS/CBS.
const std::string kCodigoNovo = "Valor string inválido para TCSTIBSCBS: 999";

// A file whose second document fails leaves neither in the collection.
TEST(NotasDoMes, AFileThatFailsLeavesNoneOfItsDocuments) {
  TempDir dir;
  TQuilNFe nfe;
  app::TNotasDoMes notas(nfe);
  WriteFile(dir.File("boa.xml"), NFeDeTeste(1));
  // The first document is good and is read before the second, which lacks its Id, fails; the count
  // staying at 1 shows that the good one was taken out again.
  WriteFile(dir.File("meia.xml"), NFeDeTeste(2) + "<NFe><infNFe versao=\"4.00\"/></NFe>");
  notas.LoadFromFile(dir.File("boa.xml"));
  EXPECT_EQ(MessageOf([&] { notas.LoadFromFile(dir.File("meia.xml")); }), "Não encontrei o atributo: Id");
  ASSERT_EQ(nfe.NotasFiscais().Count(), 1);
  // Nor does a file without an invoice: none at all, or a document of
  // another kind, which is named.
  const std::pair<std::string, std::string> semNota[] = {
      {"", std::string(app::SMotivoSemNFe)},
      {"<CFe><infCFe><ide><nCFe>000001</nCFe></ide></infCFe></CFe>",
       "o arquivo não contém nenhuma NF-e, e sim um CF-e"},
      {"<CFeCanc><infCFe chCanc=\"CFe1\"><ide><nCFe>000002</nCFe></ide></infCFe></CFeCanc>",
       "o arquivo não contém nenhuma NF-e, e sim um cancelamento de CF-e"},
      {"<procEventoNFe xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"1.00\"><evento versao=\"1.00\">"
       "<infEvento Id=\"ID1101113521035819372400010065001000000092100000000101\"><nSeqEvento>1</nSeqEvento>"
       "</infEvento></evento></procEventoNFe>",
       "o arquivo não contém nenhuma NF-e, e sim um evento de NF-e"},
      {"<retornoSAT><mensagem>Código de ativação inválido</mensagem></retornoSAT>",
       "o arquivo não contém nenhuma NF-e, e sim um documento <retornoSAT>"},
  };
  for (const auto& [xml, motivo] : semNota) {
    SCOPED_TRACE(xml);
    WriteFile(dir.File("outra.xml"), xml);
    EXPECT_EQ(MessageOf([&] { notas.LoadFromFile(dir.File("outra.xml")); }), motivo);
    ASSERT_EQ(nfe.NotasFiscais().Count(), 1);
  }
  // The invoice that remains is the one loaded before the failures, so undoing a failed file did
  // not touch its neighbours.
  EXPECT_EQ(nfe.NotasFiscais()[0].NomeArq(), dir.File("boa.xml"));
  notas.Clear();
  EXPECT_EQ(nfe.NotasFiscais().Count(), 0);
}

TEST_F(MainTest, InvoicesTheReaderRefusesAreToldAndLeftOutOfTheTotals) {
  const std::string loja = CnpjWithCheckDigits("123456780001");
  const std::string ruim = "<NFe xmlns=\"http://www.portalfiscal.inf.br/nfe\"><infNFe versao=\"4.00\"/></NFe>";
  // The sums expected below: 5102 is 100.00 - 10.00 + 50.00 = 140.00 from NFe1, while NFe3 gives
  // 5405 its 20.00 and the blank code 5.00.
  const std::vector<std::pair<std::string, std::string>> linhas = {
      {"NFe1", NFeDeTeste(1, "Loja", {{"5102", "100.00", "10.00"}, {"5102", "50.00", ""}})},
      {"NFe2", ruim},
      {"NFe3", NFeDeTeste(3, "Loja", {{" 5405 ", "20.00", ""}, {"", "5.00", ""}})},
      // A tax-reform code newer than the reader.
      {"NFe4", StringReplace(NFeDeTeste(4, "Loja", {{"6102", "1000.00", ""}}), "</prod></det>",
                             "</prod><imposto><IBSCBS><CST>999</CST></IBSCBS></imposto></det>", {})},
  };
  // The XML goes between apostrophes as it is, so a text added to the table above must hold none.
  // The running number n fills AD_NUMEROCFE.
  std::string valores;
  int n = 0;
  for (const auto& [numero, xml] : linhas)
    valores += std::string(valores.empty() ? "" : ", ") + "('" + loja + "', '2103', '" + numero + "', '" + xml +
               "', '1', '" + std::to_string(++n) + "')";
  // The three inserts depend on one another by CNPJ: the address leads to the company, the company
  // to its name and its documents.
  ServeChanged({
      "INSERT INTO VOQ_SADu (AU_EMAIL, AU_CNPJ) VALUES ('loja@exemplo.com.br', '" + loja + "')",
      "INSERT INTO M00 (M00_ID, M00_FANT, M00_CNPJ) VALUES (5, 'Loja', '" + loja + "')",
      "INSERT INTO VOQ_SAD (AD_CNPJ, AD_DATA, AD_NUMERO, AD_XML, AD_TIPO, AD_NUMEROCFE) VALUES " + valores,
  });
  RecordingReport report;
  Main->MonthReport = &report;
  List("loja@exemplo.com.br");
  Dialogs.SaveAnswers = {(Folder.Path() / loja).string()};
  Download(loja);

  // A single message gathers both refusals, each under its document's number, after the run has
  // gone through all four.
  EXPECT_EQ(Dialogs.Texts(Kind::MessageDlg),
            std::vector<std::string>{std::string(app::SNotasNaoLidas) +
                                     "\r\nNFe2: Não encontrei o atributo: Id\r\nNFe4: " + kCodigoNovo});
  for (const RecordingDialogs::Shown& d : Dialogs.Log)
    if (d.What == Kind::MessageDlg) {
      EXPECT_EQ(d.DlgType, mtWarning);
    }
  EXPECT_EQ(Main->QuilNFe1.NotasFiscais().Count(), 2);
  // The 1000.00 of code 6102 is absent: an invoice refused for its tax code adds nothing, although
  // its CFOP and value are readable.
  EXPECT_EQ(Main->Memo4.Text(), "CFOP 5102: R$ 140,00\r\nCFOP 5405: R$ 20,00\r\nCFOP SEM_CFOP: R$ 5,00\r\n");
  EXPECT_EQ(report.Shown, 1);
  // Refused invoices are still saved to the folder; being unreadable keeps them out of the
  // collection, not off the disk.
  EXPECT_EQ(FilesIn(Folder.Path() / loja), (std::vector<std::string>{"NFe1.XML", "NFe2.XML", "NFe3.XML", "NFe4.XML"}));
  EXPECT_FALSE(Main->Baixando());
}

}  // namespace
}  // namespace quil::test
