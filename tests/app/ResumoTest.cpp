// The coupon summary: files read one by one, the text built on show and
// saved by "Salvar", compared byte for byte with golden files.
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <filesystem>

#include "foundation/runtime/Cp1252.h"
#include "foundation/runtime/DateTime.h"
#include "foundation/runtime/StrUtilsEx.h"
#include "foundation/runtime/Streams.h"
#include "foundation/runtime/Utf8.h"
#include "foundation/util/QuilUtilBase.h"
#include "tests/app/AppFixture.h"
#include "tests/common/Errors.h"

namespace quil::test {
namespace {

// The company every summary here is opened for; its fourteen digits also stand at positions 7 to
// 20 of the keys that Chave builds and in the file name the save dialog proposes.
const std::string Cnpj = "47218365000195";

struct ItemResumo {
  std::string Cfop, Valor;
};

// Digits 32 to 37 of a coupon key are its number.
std::string Chave(const std::string& Numero) {
  // A short number is padded with zeros on the left and a long one keeps only its first six
  // digits: "92" gives "000092", while "00000000012" gives "000000" although the coupon's nCFe
  // still holds all eleven.
  std::string n = Numero.size() < 6 ? std::string(6 - Numero.size(), '0') + Numero : Numero.substr(0, 6);
  // 31 fixed digits, the 6 of the number and 7 fixed ones make 44; the tail is the same for every
  // number, so no check digit is worked out.
  return "3521034721836500019559900012345" + n + "1234567";
}

// Builds a sale from the values exactly as given: nothing is escaped, checked or added up, so
// Total has to be written to match the items, and a test can damage one value by replacing its
// text afterwards.
std::string Venda(const std::string& Numero, const std::string& Data, const std::string& Total,
                  const std::vector<ItemResumo>& Itens) {
  std::string x = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<CFe><infCFe Id=\"CFe" + Chave(Numero) +
                  "\" versao=\"0.08\"><ide><nCFe>" + Numero + "</nCFe><dEmi>" + Data + "</dEmi></ide>\n";
  int n = 0;
  for (const ItemResumo& i : Itens)
    x += "<det nItem=\"" + std::to_string(++n) + "\"><prod><xProd>Pão de queijo</xProd><CFOP>" + i.Cfop +
         "</CFOP><vItem>" + i.Valor + "</vItem></prod></det>\n";
  return x + "<total><vCFe>" + Total + "</vCFe></total></infCFe></CFe>\n";
}

// Builds a cancellation, which has a number of its own and points at the cancelled coupon only
// through the key in chCanc. Both keys come from Chave, so Cancelado must be the same text the
// sale was built with, or at least give the same six digits. The date is written both before and
// inside ide, and the total is always 12.00, the amount of the coupon cancelled in the tests
// below.
std::string Cancelamento(const std::string& Numero, const std::string& Cancelado, const std::string& Data) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<CFeCanc><infCFe Id=\"CFe" + Chave(Numero) + "\" chCanc=\"CFe" +
         Chave(Cancelado) + "\" versao=\"0.08\"><dEmi>" + Data + "</dEmi><ide><nCFe>" + Numero + "</nCFe><dEmi>" +
         Data + "</dEmi></ide><total><vCFe>12.00</vCFe></total></infCFe></CFeCanc>\n";
}

// Its item has CFOP 5102, which the coupons use too, so anything wrongly taken from the invoice
// would show in the CFOP rows and in the sums.
std::string Nota() {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<nfeProc xmlns=\"http://www.portalfiscal.inf.br/nfe\" "
         "versao=\"4.00\"><NFe><infNFe Id=\"NFe35210358193724000100650010000000921000000001\" versao=\"4.00\">"
         "<ide><nNF>92</nNF></ide><det nItem=\"1\"><prod><CFOP>5102</CFOP><vProd>27.90</vProd></prod></det>"
         "<total><ICMSTot><vNF>27.90</vNF></ICMSTot></total></infNFe></NFe></nfeProc>\n";
}

// Opens the summary for March 2021 before each test. A test then feeds it coupons with Ler, has
// the text built and saved by MostrarESalvar, and hands the saved bytes to ExpectGolden.
class ResumoTest : public AppTest {
protected:
  // Holds the coupon files and the saved summary side by side; the .XML and .txt endings keep them
  // apart.
  TempDir Folder;

  ResumoTest() {
    // The month has to be set for the proposed file name, which carries it as "mar21".
    Main->DateEdit1.SetDateTime(EncodeDate(2021, 3, 15));
    // The name ends in a blank that the summary's first line no longer has, as
    // ALongSummaryOpensAtItsFirstLine checks.
    Resumo->IniciarMes(Cnpj, "PADARIA SÃO JOÃO ");
  }

  // Writes a downloaded file and reads it as the download does.
  void Ler(const std::string& Nome, const std::string& Xml) {
    // The extension is added here, so callers pass the bare name. An exception from LerXml passes
    // through to the caller, which InvoiceFilesAddNothing relies on.
    const std::string file = Folder.File(Nome + ".XML");
    WriteFileBytes(file, app::TextoDoArquivo(Xml));
    Resumo->LerXml(file);
  }

  // Shows the summary, saves it and returns the saved bytes.
  std::string MostrarESalvar() {
    // Both answers have to be in place before ShowModal, because the recorded dialogs take them
    // while it runs. The saving happens inside the modal answer, when the text has already been
    // built by the showing of the form.
    const std::string saved = Folder.File("resumo.txt");
    Dialogs.SaveAnswers = {saved};
    Dialogs.ModalAnswers = {[this](TForm&) {
      Resumo->Button2.Click();
      Resumo->Button1.Click();
      return mrCancel;
    }};
    Resumo->ShowModal();
    // Exactly one message is expected in the log, so reading the files must not have shown any,
    // and a second call in the same test would need the log cleared first.
    EXPECT_EQ(Dialogs.Texts(Kind::MessageDlg), std::vector<std::string>{"Processo concluido !"});
    EXPECT_FALSE(Resumo->Panel_Aviso.Visible());
    // These are the bytes as saved, in Windows-1252; a test that looks for accented text or prints
    // it converts them with Cp1252ToUtf8 first.
    return ReadFile(saved);
  }

  // Compares byte for byte, line ends and encoding included. On a difference the actual text is
  // first copied to the system's temporary directory as "actual-" plus the name, so that the file
  // named in the failure message exists when the message is read.
  void ExpectGolden(const std::string& Name, const std::string& Actual) {
    const std::string expected = ReadFile(Golden(Name));
    if (Actual != expected) {
      WriteFileBytes(Folder.File(Name), Actual);
      // Without overwrite_existing the copy would throw as soon as an earlier failure had left a
      // file of the same name.
      std::filesystem::copy_file(Folder.File(Name), std::filesystem::temp_directory_path() / ("actual-" + Name),
                                 std::filesystem::copy_options::overwrite_existing);
    }
    EXPECT_EQ(Actual, expected) << Name << " differs; the actual text is in "
                                << (std::filesystem::temp_directory_path() / ("actual-" + Name)).string();
  }
};

// The result is one character longer than the width asked for: "000001" at width 9 gets four
// blanks and becomes ten characters. "D" puts the blanks on the left, "E" on the right.
TEST_F(ResumoTest, PaddingKeepsTheWidthPlusOne) {
  EXPECT_EQ(app::Espacar("000001", "D", 9), "    000001");
  EXPECT_EQ(app::Espacar("CANCELADO", "E", 12), "CANCELADO    ");
  EXPECT_EQ(app::Espacar("", "E", 4), "     ");
  // A text that already fills width plus one comes back whole, never cut; with nine characters at
  // width 9 there is still room for one blank.
  EXPECT_EQ(app::Espacar("1234567890", "D", 9), "1234567890");
  EXPECT_EQ(app::Espacar("123456789", "D", 9), " 123456789");
  // The width counts characters, not bytes: "ação" is four characters in six bytes, so width 5
  // gives two blanks to reach six.
  EXPECT_EQ(app::Espacar("ação", "D", 5), "  ação");
  // A side that is neither "D" nor "E" pads on the right, as "E" does.
  EXPECT_EQ(app::Espacar("x", "X", 2), "x  ");
}

// Between coupons 2 and 5 the numbers 3 and 4 are absent. The 1234.50 also sends an amount above a
// thousand through the value columns.
TEST_F(ResumoTest, MissingNumbersAreListed) {
  Ler("CFe1", Venda("000001", "20210301", "10.00", {{"5102", "10.00"}}));
  Ler("CFe2", Venda("000002", "20210302", "1234.50", {{"5102", "1234.50"}}));
  Ler("CFe5", Venda("000005", "20210305", "7.25", {{"5405", "7.25"}}));
  ExpectGolden("resumo_faltas.txt", MostrarESalvar());
}

// From 10 to 300 the step is 290, so the numbers in between are not taken as missing coupons.
TEST_F(ResumoTest, AJumpOfTwoHundredOrMoreIsARestart) {
  Ler("CFe10", Venda("000010", "20210310", "5.00", {{"5102", "5.00"}}));
  Ler("CFe300", Venda("000300", "20210320", "6.00", {{"5102", "6.00"}}));
  ExpectGolden("resumo_reinicio.txt", MostrarESalvar());
}

// The first coupon has CFOP 5102 twice with 5405 between them, so the rows have to be gathered by
// code and not by neighbourhood: 5102 adds up to 10.00 + 5.00 = 15.00 and 5405 to 3.00 + 4.50 =
// 7.50, together the 22.50 of the two totals.
TEST_F(ResumoTest, ItemsAreGroupedByCfop) {
  Ler("CFe1", Venda("000001", "20210301", "18.00", {{"5102", "10.00"}, {"5405", "3.00"}, {"5102", "5.00"}}));
  Ler("CFe2", Venda("000002", "20210301", "4.50", {{"5405", "4.50"}}));
  ExpectGolden("resumo_cfops.txt", MostrarESalvar());
}

// Coupon 7 cancels coupon 5, whose 12.00 is spread over two CFOPs, so both lose their share;
// coupons 4 and 6 leave 3.00 + 1.00 = 4.00. The numbers run from 4 to 7 without a gap, which keeps
// missing-number lines out of this case.
TEST_F(ResumoTest, ACancellationZeroesTheCouponItCancels) {
  Ler("CFe4", Venda("000004", "20210304", "3.00", {{"5102", "3.00"}}));
  Ler("CFe5", Venda("000005", "20210305", "12.00", {{"5102", "10.00"}, {"5405", "2.00"}}));
  Ler("CFe6", Venda("000006", "20210306", "1.00", {{"5102", "1.00"}}));
  Ler("CFeCanc7", Cancelamento("000007", "000005", "20210305"));
  ExpectGolden("resumo_cancelamento.txt", MostrarESalvar());
}

// A sale and a cancellation are told by what the file holds, whatever
// the file's name says: the same month under swapped names is the same
// summary.
TEST_F(ResumoTest, ACouponIsReadByWhatItHoldsNotByItsName) {
  // The contents match the test above coupon by coupon and are compared with the same golden file,
  // so a change to the coupons of one test has to be made in the other as well.
  Ler("CFeCanc4", Venda("000004", "20210304", "3.00", {{"5102", "3.00"}}));
  Ler("CFeC5", Venda("000005", "20210305", "12.00", {{"5102", "10.00"}, {"5405", "2.00"}}));
  Ler("CFe6", Venda("000006", "20210306", "1.00", {{"5102", "1.00"}}));
  Ler("CFe7", Cancelamento("000007", "000005", "20210305"));
  ExpectGolden("resumo_cancelamento.txt", MostrarESalvar());
}

// Eleven digits exceed the ten characters that Espacar fills for a width of 9, so the number comes
// back uncut and only its own line grows. Its value is 12, a step of 11 from the first coupon and
// far from the two hundred of a restart.
TEST_F(ResumoTest, ALongNumberWidensItsOwnLine) {
  Ler("CFe1", Venda("000001", "20210301", "2.00", {{"5102", "2.00"}}));
  Ler("CFeLongo", Venda("00000000012", "20210331", "3.00", {{"5102", "3.00"}}));
  ExpectGolden("resumo_numero_longo.txt", MostrarESalvar());
}

// An invoice handed to the coupon summary is named as what it is and adds
// nothing.
TEST_F(ResumoTest, InvoiceFilesAddNothing) {
  Ler("CFe1", Venda("000001", "20210301", "2.00", {{"5102", "2.00"}}));
  // The refusal leaves LerXml as an exception and comes out through Ler. A good coupon is read
  // before and another after it, to show that the refusal neither removes rows nor stops the
  // reading.
  EXPECT_EQ(MessageOf([&] { Ler("NFe35210358193724000100650010000000921000000001", Nota()); }),
            "o arquivo não contém nenhum CF-e, e sim uma NF-e");
  Ler("CFe2", Venda("000002", "20210302", "3.00", {{"5405", "3.00"}}));
  EXPECT_EQ(Resumo->memTable_Docto.RecordCount(), 2);
  // The count must see the CFOP rows of both coupons, so the filter is lifted first; one row for
  // 5102 and one for 5405 make the two.
  Resumo->memTable_CFOP.SetFiltered(false);
  EXPECT_EQ(Resumo->memTable_CFOP.RecordCount(), 2);
  ExpectGolden("resumo_com_nota.txt", MostrarESalvar());
}

// Only the number is present, since a coupon without one is refused. The absent date still gives
// "//", the two separators with nothing between them, and the absent total is stored as null yet
// printed as 0,00.
TEST_F(ResumoTest, MissingElementsGiveEmptyTexts) {
  Ler("CFe1", "<?xml version=\"1.0\"?><CFe><infCFe><ide><nCFe>000001</nCFe></ide></infCFe></CFe>");
  ASSERT_EQ(Resumo->memTable_Docto.RecordCount(), 1);
  Resumo->memTable_Docto.First();
  EXPECT_EQ(Resumo->memTable_Docto.FieldByName("CZ_DATA")->AsString(), "//");
  EXPECT_TRUE(Resumo->memTable_Docto.FieldByName("CZ_VALORCFE")->IsNull());
  const std::string text = Cp1252ToUtf8(MostrarESalvar());
  EXPECT_NE(text.find("| // |     000001 |          0,00 |      |          0,00 |"), std::string::npos) << text;
}

// A file the summary cannot take says why in Portuguese and adds nothing,
// not even the items read before the value that failed; the summary then
// builds from the rest.
TEST_F(ResumoTest, AFileThatCannotBeReadAddsNothingAndSaysWhy) {
  // The first item is good in every case made from this sale. When the second item's value is the
  // broken one, a reader that stored rows as it went would leave the 1.00 of CFOP 5102 behind.
  const std::string venda = Venda("000002", "20210302", "3.00", {{"5102", "1.00"}, {"5405", "2.00"}});
  const struct {
    const char* Caso;
    std::string Xml;
    std::string Motivo;  // the whole reason, or its beginning when it ends with '('
  } casos[] = {
      {"cut short", "<CFe><infCFe><nCFe>9</nCFe>", "o XML está incompleto ou malformado ("},
      {"not XML", "número 2", "o XML está incompleto ou malformado ("},
      {"empty number", StringReplace(venda, "<nCFe>000002", "<nCFe>", {}),
       "o número do cupom (nCFe) não é um número: \"\""},
      {"letter in the number", StringReplace(venda, "<nCFe>000002", "<nCFe>00000A", {}),
       "o número do cupom (nCFe) não é um número: \"00000A\""},
      {"second item value", StringReplace(venda, "2.00</vItem>", "2.0.0</vItem>", {}),
       "o valor de vItem não é um número: \"2.0.0\""},
      {"total", StringReplace(venda, "<vCFe>3.00", "<vCFe>três", {}), "o valor de vCFe não é um número: \"três\""},
      {"empty", "", "o arquivo está vazio"},
      // Well-formed, and no coupon: named for what the file holds.
      {"the device's error answer",
       "<?xml version=\"1.0\"?><retornoSAT><numeroSessao>123456</numeroSessao><EEEEE>06010</EEEEE>"
       "<mensagem>Código de ativação inválido</mensagem></retornoSAT>",
       "o arquivo não contém nenhum CF-e, e sim um documento <retornoSAT>"},
      {"an invoice", Nota(), "o arquivo não contém nenhum CF-e, e sim uma NF-e"},
      {"an invoice's event",
       "<procEventoNFe xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"1.00\"><evento><infEvento>"
       "<nSeqEvento>1</nSeqEvento></infEvento></evento></procEventoNFe>",
       "o arquivo não contém nenhum CF-e, e sim um evento de NF-e"},
      {"a long root", "<" + std::string(300, 'r') + "><nCFe>000002</nCFe></" + std::string(300, 'r') + ">",
       "o arquivo não contém nenhum CF-e, e sim um documento <" + std::string(40, 'r') + "...>"},
      {"a coupon inside another document", "<retorno>" + venda.substr(venda.find("<CFe>")) + "</retorno>",
       "o arquivo não contém nenhum CF-e, e sim um documento <retorno>"},
  };
  // One good coupon goes in first, so the counts below must stay at 1: a failed file may neither
  // add a row nor clear what was already read.
  Ler("CFe1", Venda("000001", "20210301", "10.00", {{"5102", "10.00"}}));
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.Caso);
    const std::string file = Folder.File(std::string("CFe2 ") + caso.Caso + ".XML");
    WriteFileBytes(file, app::TextoDoArquivo(caso.Xml));
    // Stays empty if LerXml throws nothing, and no expected reason is empty, so a file accepted by
    // mistake fails the comparison. An exception of another type is not caught here and fails the
    // test.
    std::string motivo;
    try {
      Resumo->LerXml(file);
    } catch (const app::EArquivoIlegivel& e) {
      motivo = e.Message();
    }
    // An expected reason ending in "(" is only a beginning, because the parser's own text follows
    // it. The size check asks for at least one character between the brackets, so a bare "()" does
    // not pass.
    if (caso.Motivo.back() == '(') {
      EXPECT_TRUE(StartsStr(caso.Motivo, motivo) && EndsStr(")", motivo) && motivo.size() > caso.Motivo.size() + 1)
          << motivo;
    } else {
      EXPECT_EQ(motivo, caso.Motivo);
    }
    EXPECT_EQ(Resumo->memTable_Docto.RecordCount(), 1);
    Resumo->memTable_CFOP.SetFiltered(false);
    EXPECT_EQ(Resumo->memTable_CFOP.RecordCount(), 1);
  }
  // The only amount left is the 10.00 of the good coupon; a leftover 1.00 from a refused file
  // would make it 11,00.
  const std::string text = Cp1252ToUtf8(MostrarESalvar());
  EXPECT_NE(text.find("|  5102 |         10,00 |"), std::string::npos) << text;
}

// A month longer than the window: the summary opens at its first line (the
// company and the column headings in sight), and Ctrl+End and Ctrl+Home
// take the user to its end and back.
TEST_F(ResumoTest, ALongSummaryOpensAtItsFirstLine) {
  // Forty coupons without a gap give enough lines to overflow the memo.
  for (int n = 1; n <= 40; ++n) {
    const std::string numero = IntToStrZero(n, 6);
    Ler("CFe" + numero, Venda(numero, "20210301", "1.00", {{"5102", "1.00"}}));
  }
  // The cast is unchecked, so the memo's widget has to remain a QPlainTextEdit.
  auto* memo = static_cast<QPlainTextEdit*>(Resumo->Memo2.Widget());
  // The number of the first line in sight.
  const auto primeiraVisivel = [memo] { return memo->cursorForPosition(QPoint(1, 1)).blockNumber(); };
  std::vector<int> primeiras;
  // Positions can only be measured while the form is on show, so everything happens in the modal
  // answer and the line numbers are kept for the checks after ShowModal.
  Dialogs.ModalAnswers = {[&](TForm&) {
    // Pending events are handled first, so that the memo has its final size before its lines are
    // measured.
    Application.ProcessMessages();
    // Without anything to scroll, the first line would be in sight whatever the form did and the
    // test would prove nothing.
    EXPECT_GT(memo->verticalScrollBar()->maximum(), 0);
    primeiras.push_back(primeiraVisivel());
    QTest::keyClick(memo, Qt::Key_End, Qt::ControlModifier);
    // Looks up the line two pixels above the lower edge, which after Ctrl+End must be the last
    // one.
    EXPECT_EQ(memo->cursorForPosition(QPoint(1, memo->viewport()->height() - 2)).blockNumber(), memo->blockCount() - 1);
    primeiras.push_back(primeiraVisivel());
    QTest::keyClick(memo, Qt::Key_Home, Qt::ControlModifier);
    primeiras.push_back(primeiraVisivel());
    return mrCancel;
  }};
  Resumo->ShowModal();
  EXPECT_EQ(Resumo->Memo2.Lines()[0], "Empresa: " + Cnpj + " - PADARIA SÃO JOÃO");
  // Stops here if the modal answer did not run, since the lines below index the three positions.
  ASSERT_EQ(primeiras.size(), 3u);
  EXPECT_EQ(primeiras[0], 0);
  EXPECT_GT(primeiras[1], 0);
  EXPECT_EQ(primeiras[2], 0);
}

TEST_F(ResumoTest, TheProposedNameCarriesTheMonthAndTheCnpj) {
  // The save dialog gets no file name back, so only the name it proposed and its title are
  // checked.
  Dialogs.SaveAnswers = {std::nullopt};
  Resumo->Button2Click(nullptr);
  EXPECT_EQ(Dialogs.Texts(Kind::Save), std::vector<std::string>{"Resumo_mar21_" + Cnpj + ".txt"});
  EXPECT_EQ(Resumo->SaveDialog1.Title(), "Salvar resumo");
}

// "Salvar" to a place that takes no file: a Portuguese message with the path
// and the reason; a file already there keeps its content.
TEST_F(ResumoTest, ASummaryThatCannotBeSavedIsToldInPortuguese) {
  const std::filesystem::path protegida = ProtectedFolder(Folder);
  // The folder "falta" is never created, so this target has no folder to go into.
  const std::string semPasta = Folder.File("falta/resumo.txt");
  const std::pair<std::string, std::string> cases[] = {
      {semPasta, "Não foi possível gravar o arquivo " + semPasta + ": a pasta não existe"},
      {Folder.Path().string(),
       "Não foi possível gravar o arquivo " + Folder.Path().string() + ": já existe uma pasta com esse nome"},
      {(protegida / "resumo.txt").string(),
       "Não foi possível gravar o arquivo " + (protegida / "resumo.txt").string() + ": permissão negada"},
  };
  for (const auto& [target, message] : cases) {
    SCOPED_TRACE(target);
    // Each round starts with an empty log, so the single message expected below can only come from
    // this target.
    Dialogs.Log.clear();
    Dialogs.SaveAnswers = {target};
    Resumo->Button2.Click();
    EXPECT_EQ(Dialogs.Texts(Kind::MessageDlg), std::vector<std::string>{message});
    EXPECT_EQ(Dialogs.Log.back().DlgType, mtError);
  }
  // A failed save must leave the disk as it was: the folder used as a target is still a folder,
  // and the absent one was not created along the way.
  EXPECT_TRUE(std::filesystem::is_directory(Folder.Path()));
  EXPECT_FALSE(std::filesystem::exists(Folder.File("falta")));
}

}  // namespace
}  // namespace quil::test
