// The end of a month whose files the readers cannot all take: every file is
// written, the ones that cannot be read are left out of the coupon summary
// and the invoice totals, and one warning names them; a long list shows its
// beginning in a box that fits a small screen, the whole list scrollable in
// its details.
#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollBar>
#include <QTextEdit>
#include <QTimer>
#include <cstdio>

#include "app/AppMessages.h"
#include "foundation/runtime/Format.h"
#include "foundation/runtime/StrUtilsEx.h"
#include "foundation/runtime/StringList.h"
#include "foundation/util/QuilUtilStrings.h"
#include "tests/app/MainFixture.h"
#include "tests/nfe/component/DocumentosDeTeste.h"

namespace quil::test {
namespace {

const std::string Loja = CnpjWithCheckDigits("123456780001");

struct Linha {
  std::string Numero, Xml, Tipo;
};

// The shop of the address loja@exemplo.com.br with the rows as its March
// 2021, in this order, numbered 1, 2, ... in AD_NUMEROCFE.
std::vector<std::string> MesDaLoja(const std::vector<Linha>& Linhas) {
  std::string valores;
  int n = 0;
  for (const Linha& l : Linhas)
    valores += std::string(valores.empty() ? "" : ", ") + "('" + Loja + "', '2103', '" + l.Numero + "', '" + l.Xml +
               "', '" + l.Tipo + "', '" + std::to_string(++n) + "')";
  return {
      "INSERT INTO VOQ_SADu (AU_EMAIL, AU_CNPJ) VALUES ('loja@exemplo.com.br', '" + Loja + "')",
      "INSERT INTO M00 (M00_ID, M00_FANT, M00_CNPJ) VALUES (5, 'Loja', '" + Loja + "')",
      "INSERT INTO VOQ_SAD (AD_CNPJ, AD_DATA, AD_NUMERO, AD_XML, AD_TIPO, AD_NUMEROCFE) VALUES " + valores,
  };
}

std::string Cupom(int Numero, const std::string& Valor) {
  char numero[16];
  std::snprintf(numero, sizeof numero, "%06d", Numero);
  return std::string("<CFe><infCFe><ide><nCFe>") + numero +
         "</nCFe><dEmi>20210305</dEmi></ide><det nItem=\"1\"><prod><CFOP>5102</CFOP><vItem>" + Valor +
         "</vItem></prod></det><total><vCFe>" + Valor + "</vCFe></total></infCFe></CFe>";
}

// An invoice cut short inside its first item's taxes, as a file broken in
// transit is.
std::string NotaCortada(int Numero) {
  const std::string inteira = StringReplace(NFeDeTeste(Numero, "Loja", {{"5102", "10.00", ""}}), "</prod></det>",
                                            "</prod><imposto><vTotTrib>1.00</vTotTrib></imposto></det>", {});
  return inteira.substr(0, inteira.find("<vTotTrib>"));
}

const std::string kRecusada = "<NFe xmlns=\"http://www.portalfiscal.inf.br/nfe\"><infNFe versao=\"4.00\"/></NFe>";
const std::string kMalformado = "o XML está incompleto ou malformado (";

class MonthWarningTest : public MainTest {
protected:
  void Baixar(const std::vector<Linha>& Linhas) {
    ServeChanged(MesDaLoja(Linhas));
    List("loja@exemplo.com.br");
    Dialogs.SaveAnswers = {(Folder.Path() / Loja).string()};
    Download(Loja);
  }

  std::vector<RecordingDialogs::Shown> Avisos() const {
    std::vector<RecordingDialogs::Shown> avisos;
    for (const RecordingDialogs::Shown& d : Dialogs.Log)
      if (d.What == Kind::MessageDlg && d.DlgType == mtWarning) avisos.push_back(d);
    return avisos;
  }

  void ExpectTheRunEnded() {
    EXPECT_TRUE(Dialogs.Texts(Kind::Exception).empty());
    EXPECT_FALSE(Main->Panel_Aviso.Visible());
    EXPECT_TRUE(Main->ListView_empresa.Enabled());
    EXPECT_FALSE(Main->Baixando());
  }
};

// Eighteen invoices, the sixth cut short: all eighteen are written, the
// totals take the other seventeen and the report names the sixth under
// them, and the warning names the sixth in Portuguese with the parser's
// text after it.
TEST_F(MonthWarningTest, AnInvoiceCutShortIsWrittenNamedAndLeftOutOfTheTotals) {
  std::vector<Linha> linhas;
  for (int n = 1; n <= 18; ++n)
    linhas.push_back(
        {"NFe" + std::to_string(n), n == 6 ? NotaCortada(n) : NFeDeTeste(n, "Loja", {{"5102", "10.00", ""}}), "1"});
  RecordingReport report;
  Main->MonthReport = &report;
  Baixar(linhas);

  EXPECT_EQ(FilesIn(Folder.Path() / Loja).size(), 18u);
  EXPECT_EQ(ReadFile(Folder.Path() / Loja / "NFe6.XML"), app::TextoDoArquivo(NotaCortada(6)));
  const auto avisos = Avisos();
  ASSERT_EQ(avisos.size(), 1u);
  const std::string& aviso = avisos[0].Text;
  EXPECT_TRUE(StartsStr(std::string(app::SNotasNaoLidas) + "\r\nNFe6: " + kMalformado, aviso)) << aviso;
  EXPECT_NE(aviso.find("Premature end of data"), std::string::npos) << aviso;
  EXPECT_TRUE(EndsStr(")", aviso)) << aviso;
  EXPECT_EQ(CountStr(aviso, "\r\n"), 1) << aviso;
  EXPECT_EQ(avisos[0].Details, "");
  EXPECT_EQ(Main->QuilNFe1.NotasFiscais().Count(), 17);
  EXPECT_EQ(Main->Memo4.Text(), "CFOP 5102: R$ 170,00\r\n");
  EXPECT_EQ(report.Shown, 1);
  // The report lists all eighteen: under its CFOP lines it names the one
  // they leave out, with its value (none in the cloud).
  const auto resumo =
      std::find_if(report.Variables.begin(), report.Variables.end(), [](const auto& v) { return v.first == "RESUMO"; });
  ASSERT_NE(resumo, report.Variables.end());
  EXPECT_EQ(resumo->second, "CFOP 5102: R$ 170,00\r\n" +
                                Format(app::SNotaForaDosCfop, {std::string("6"), std::string("0,00")}) + "\r\n");
  ExpectTheRunEnded();
}

// Coupons one of which is cut short, one with an empty number and one whose
// item value is no number: the month is written whole, and the summary opens
// without the three (their numbers missing from the sequence) after the one
// warning naming them.
TEST_F(MonthWarningTest, CouponsThatCannotBeReadAreLeftOutOfTheSummary) {
  Dialogs.ModalAnswers = {[](TForm&) { return mrCancel; }};
  Baixar({
      {"CFe1", Cupom(1, "1.00"), "2"},
      {"CFe2", Cupom(2, "2.00"), "2"},
      {"CFe3", Cupom(3, "3.00").substr(0, 40), "2"},
      {"CFe4", StringReplace(Cupom(4, "4.00"), "000004", "", {}), "2"},
      {"CFe5", StringReplace(Cupom(5, "5.00"), "<vItem>5.00", "<vItem>5.0.0", {}), "2"},
      {"CFe6", Cupom(6, "6.00"), "2"},
  });

  EXPECT_EQ(FilesIn(Folder.Path() / Loja),
            (std::vector<std::string>{"CFe1.XML", "CFe2.XML", "CFe3.XML", "CFe4.XML", "CFe5.XML", "CFe6.XML"}));
  const auto avisos = Avisos();
  ASSERT_EQ(avisos.size(), 1u);
  TStringList lista;
  lista.SetText(avisos[0].Text);
  const std::vector<std::string> linhas = lista.ToVector();
  ASSERT_EQ(linhas.size(), 4u) << avisos[0].Text;
  EXPECT_EQ(linhas[0], app::SNotasNaoLidas);
  EXPECT_TRUE(StartsStr("CFe3: " + kMalformado, linhas[1])) << linhas[1];
  EXPECT_EQ(linhas[2], "CFe4: o número do cupom (nCFe) não é um número: \"\"");
  EXPECT_EQ(linhas[3], "CFe5: o valor de vItem não é um número: \"5.0.0\"");
  // The warning comes before the summary, which ends as ever.
  EXPECT_EQ(Dialogs.Texts(Kind::Modal), std::vector<std::string>{"Resumo"});
  EXPECT_EQ(Dialogs.Texts(Kind::MessageDlg).back(), "Processo concluido !");
  EXPECT_EQ(Resumo->memTable_Docto.RecordCount(), 3);
  const std::string resumo = Resumo->Memo2.Text();
  for (const char* falta : {"000003 |  ** FALTA **", "000004 |  ** FALTA **", "000005 |  ** FALTA **"})
    EXPECT_NE(resumo.find(falta), std::string::npos) << falta << "\n" << resumo;
  EXPECT_NE(resumo.find("|  5102 |          9,00 |"), std::string::npos) << resumo;
  ExpectTheRunEnded();
}

// The box a recorded warning makes when the Qt dialogs show it: its size
// folded and with the details open, and what it shows.
struct Caixa {
  QSize Fechada, Aberta;
  bool BotaoDentro = false;
  QString BotaoDetalhes, Detalhes;
  bool Rola = false;
};

Caixa Mostrar(const RecordingDialogs::Shown& Aviso) {
  Caixa caixa;
  TDialogSeam* recording = SetDialogSeam(nullptr);
  QObject during;
  QTimer::singleShot(0, &during, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box) return ADD_FAILURE() << "no message box";
    caixa.Fechada = box->frameGeometry().size();
    QAbstractButton* ok = nullptr;
    QAbstractButton* detalhes = nullptr;
    for (QAbstractButton* b : box->buttons()) (box->buttonRole(b) == QMessageBox::ActionRole ? detalhes : ok) = b;
    if (!ok) return ADD_FAILURE() << "no OK button";
    caixa.BotaoDentro = QRect(QPoint(), box->size()).contains(QRect(ok->mapTo(box, QPoint()), ok->size()));
    if (detalhes) {
      caixa.BotaoDetalhes = detalhes->text();
      detalhes->click();
      QApplication::processEvents();
      caixa.Aberta = box->frameGeometry().size();
      if (auto* texto = box->findChild<QTextEdit*>()) {
        caixa.Detalhes = texto->toPlainText();
        caixa.Rola = texto->verticalScrollBar()->maximum() > 0;
      }
    }
    ok->click();
  });
  MessageDlgWithDetails(Aviso.Text, Aviso.Details, Aviso.DlgType, Aviso.Buttons);
  SetDialogSeam(recording);
  return caixa;
}

// 360 invoices the reader refuses and two numbers that name no file: one
// warning with both lists, the long one cut after ten lines with how many
// more there are, the whole of both in the details; the box fits a
// 1024 x 768 screen folded and open, its OK button within it.
TEST_F(MonthWarningTest, ALongWarningShowsItsBeginningAndFitsASmallScreen) {
  std::vector<Linha> linhas{{"../fora", "<CFe/>", "1"}, {"a\\b", "<CFe/>", "1"}};
  for (int n = 1; n <= 360; ++n) linhas.push_back({"NFe" + std::to_string(n), kRecusada, "1"});
  Baixar(linhas);

  const auto avisos = Avisos();
  ASSERT_EQ(avisos.size(), 1u);
  std::string texto =
      std::string(app::SNumerosRecusados) + "\r\n'../fora'\r\n'a\\b'\r\n\r\n" + std::string(app::SNotasNaoLidas);
  std::string detalhes = texto;
  for (int n = 1; n <= 360; ++n) {
    const std::string linha = "\r\nNFe" + std::to_string(n) + ": Não encontrei o atributo: Id";
    if (n <= 10) texto += linha;
    detalhes += linha;
  }
  texto += "\r\n... e mais 350 (a lista completa está nos detalhes)";
  EXPECT_EQ(avisos[0].Text, texto);
  EXPECT_EQ(avisos[0].Details, detalhes);
  EXPECT_EQ(FilesIn(Folder.Path() / Loja).size(), 360u);
  ExpectTheRunEnded();

  const Caixa caixa = Mostrar(avisos[0]);
  EXPECT_GT(caixa.Fechada.height(), 0);
  EXPECT_LE(caixa.Fechada.width(), 1024);
  EXPECT_LE(caixa.Fechada.height(), 768);
  EXPECT_LE(caixa.Aberta.width(), 1024);
  EXPECT_LE(caixa.Aberta.height(), 768);
  EXPECT_TRUE(caixa.BotaoDentro);
  EXPECT_EQ(caixa.BotaoDetalhes.toStdString(), "Mostrar detalhes...");
  EXPECT_TRUE(caixa.Detalhes.toStdString() == StringReplace(detalhes, "\r\n", "\n", {rfReplaceAll}))
      << "the details differ from the whole lists";
  EXPECT_TRUE(caixa.Rola);
}

// A reader's message too long for a line of the box shows its beginning;
// the details hold it whole.
TEST_F(MonthWarningTest, ALongReasonShowsItsBeginning) {
  const std::string longo = std::string(200, 'x');  // the file name still fits the disk's limit
  Baixar({{"NFe" + longo, kRecusada, "1"}});
  const auto avisos = Avisos();
  ASSERT_EQ(avisos.size(), 1u);
  const std::string linha = "NFe" + longo + ": Não encontrei o atributo: Id";
  EXPECT_EQ(avisos[0].Text, std::string(app::SNotasNaoLidas) + "\r\n" + linha.substr(0, 200) + "...");
  EXPECT_EQ(avisos[0].Details, std::string(app::SNotasNaoLidas) + "\r\n" + linha);
}

}  // namespace
}  // namespace quil::test
