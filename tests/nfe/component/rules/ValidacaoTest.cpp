// The frame of a check (the base documents, the header and the order of the
// lines, the clock and its edges, the collection's form, the hook), the sums
// and their edges, and what the rules do with models no reader would make.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <set>

#include "foundation/util/QuilUtilDateTime.h"
#include "nfe/component/rules/detail/Validacao.h"
#include "tests/common/Errors.h"
#include "tests/common/Oracle.h"
#include "tests/nfe/component/rules/RegrasTestSupport.h"
#include "tests/nfe/model/ModelWalkNFe.h"

namespace quil::test {
namespace {

using TF = TqmtFinalidadeNFe;
using TE = TqmtTipoEmissao;

// Expected lines carry no line break. TextoDeErros takes them in this form, and a test that spells
// out its text, like the header test, adds the CRLF itself.
const std::string Linha252 =
    "252-Rejeição: Ambiente informado diverge do Ambiente de recebimento (Tipo do ambiente da NF-e difere do "
    "ambiente do Web Service)";
const std::string Linha610 = "610-Rejeição: Total da NF difere do somatório dos Valores compõe o valor Total da NF.";
const std::string Linha851 = "851-Rejeição: Soma do valor das parcelas difere do Valor Líquido da Fatura";
const std::string Linha866 =
    "866-Rejeição: Ausência de troco quando o valor dos pagamentos informados for maior que o total da nota";
const std::string Linha869 = "869-Rejeição: Valor do troco incorreto";
const std::string Linha871 = "871-Rejeição: O campo Meio de Pagamento deve ser preenchido com a opção Sem Pagamento";

// --- The base documents ------------------------------------------------------------------

class BaseTest : public RegrasTest, public ::testing::WithParamInterface<TBase> {};

// The NFC-e shares the 4.00 schema with the NF-e, so just the 3.10 base picks another file.
// xmllint has to be on the path, --nonet keeps it from fetching anything, and 2>&1 brings its
// diagnostics into the output shown on failure.
TEST_P(BaseTest, IsAValidDocumentOfItsLayout) {
  const std::string esquema = GetParam() == TBase::NFe3 ? "nfe_v3.10.xsd" : "nfe_v4.00.xsd";
  const RunResult r = RunShell("xmllint --noout --nonet --schema '" + std::string(QUIL_DATA_DIR) +
                               "/nfe-schemas/PL_009_V4/" + esquema + "' '" + ArquivoBase(GetParam()) + "' 2>&1");
  EXPECT_EQ(r.ExitStatus, 0) << r.Output;
}

// The second run on the same document shows that the first left nothing behind that would turn a
// pass into a failure.
TEST_P(BaseTest, PassesEveryRuleAndAgainWithTheSameAnswer) {
  NotaFiscal& nota = Carregar(GetParam());
  EXPECT_TRUE(nota.ValidarRegrasdeNegocios());
  EXPECT_EQ(nota.ErroRegrasdeNegocios(), "");
  EXPECT_TRUE(nota.ValidarRegrasdeNegocios());
  EXPECT_EQ(nota.ErroRegrasdeNegocios(), "");
}

INSTANTIATE_TEST_SUITE_P(Bases, BaseTest, ::testing::Values(TBase::NFe4, TBase::NFCe4, TBase::NFe3),
                         [](const ::testing::TestParamInfo<TBase>& p) {
                           return std::string(p.param == TBase::NFe4    ? "NFe400"
                                              : p.param == TBase::NFCe4 ? "NFCe400"
                                                                        : "NFe310");
                         });

// Every rule of every table has a row above that makes it fail, and every
// row names a rule of its table.
TEST(TabelasTest, EveryRuleHasACaseThatFailsIt) {
  std::map<std::string, std::set<int>> casos;
  for (const TCaso& caso : Juntar({CasosDocumento(), CasosItens(), CasosTotais()})) {
    casos[caso.Tabela].insert(caso.Codigo);
    // A case must expect a line of its own rule, not just some failure. The dash closes the code,
    // so a case for 61 would not be satisfied by a line that starts with "610-".
    const bool linhaPropria = std::any_of(caso.Linhas.begin(), caso.Linhas.end(), [&](const std::string& l) {
      return l.starts_with(std::to_string(caso.Codigo) + "-");
    });
    EXPECT_TRUE(linhaPropria) << caso.Nome;
  }
  // Built in the same shape as casos so that one comparison works both ways: a rule without a case
  // and a case whose table or code does not exist both make the maps differ. The sets fold several
  // cases of one rule into one code.
  std::map<std::string, std::set<int>> regras;
  for (const regras::TTabelaDeRegras& tabela : regras::TabelasDeRegras())
    regras[std::string(tabela.Nome)].insert(tabela.Codigos.begin(), tabela.Codigos.end());
  EXPECT_EQ(casos, regras);
}

// --- The frame -------------------------------------------------------------------------------

TEST_F(RegrasTest, TheHeaderNamesTheDocumentAndTheLinesFollowTheTables) {
  NotaFiscal& nota = Carregar(TBase::NFe3);
  nota.NFe().infNFe.Versao = 3.0;
  Conf().WebServices()->SetAmbiente(TqmtTipoAmbiente::taProducao);
  // The text is spelled out here instead of built with TextoDeErros, so the header with document
  // number 310, the CRLF after each line, the last one included, and the order are checked apart
  // from the helper. 701 ahead of 252 shows that the lines are not sorted by code.
  EXPECT_FALSE(nota.ValidarRegrasdeNegocios());
  EXPECT_EQ(nota.ErroRegrasdeNegocios(),
            "Erro(s) nas Regras de negócios da nota: 310\r\n"
            "701-Rejeição: Versão inválida\r\n" +
                Linha252 + "\r\n");
}

TEST_F(RegrasTest, ItemLinesFollowTheItemsInOrder) {
  NotaFiscal& nota = Carregar(TBase::NFe4);
  TNFe& n = nota.NFe();
  // The changes go in from the last item to the first, while the expected lines run from item 1 to
  // item 3, so the order comes from the list. Items counts from zero and the text from one:
  // Items(2) is told as item 3. Within item 1, 777 precedes 461, so codes are not sorted there
  // either.
  n.Det.Items(2)->Prod.rastro.Items(0)->dFab = EncodeDate(2024, 4, 1);
  n.Det.Items(1)->Prod.uTrib = "UN";
  n.Det.Items(0)->Prod.NCM = "847160";
  n.Det.Items(0)->Prod.comb.pGLP = 1;
  EXPECT_EQ(
      Validar(nota),
      TextoDeErros(1234, {NoItem("777-Rejeição: Obrigatória a informação do NCM completo [nItem: ", 1),
                          NoItem("461-Rejeição: Informado campos de percentual de GLP e/ou GLGNn e/ou GLGNi "
                                 "para produto diferente de GLP [nItem: ",
                                 1),
                          NoItem("854-Rejeição: Unidade Tributável (tag:uTrib) incompatível com produto "
                                 "informado [nItem: ",
                                 2),
                          NoItem("877-Rejeição: Data de fabricação maior que a data de processamento [nItem: ", 3)}));
}

TEST_F(RegrasTest, ASecondRunGivesTheSameTextAndChangesNothing) {
  NotaFiscal& nota = Carregar(TBase::NFe4);
  nota.NFe().Ide.cMunFG = 3304557;
  nota.NFe().Det.Items(0)->Prod.NCM = "8471";
  // Taken after the edits and before the first run, so the comparison at the end covers what both
  // runs did. The text must also be non-empty, or two empty answers would agree and prove nothing.
  const auto antes = modeltest::Flatten(std::as_const(nota).NFe()).Lines;
  const std::string primeiro = Validar(nota);
  EXPECT_NE(primeiro, "");
  EXPECT_EQ(Validar(nota), primeiro);
  EXPECT_EQ(modeltest::Flatten(std::as_const(nota).NFe()).Lines, antes);
}

// The error text belongs to the last run: an incoming NFC-e fails, and once tpNF is outgoing again
// the old text must be gone.
TEST_F(RegrasTest, APassingRunClearsTheLastText) {
  NotaFiscal& nota = Carregar(TBase::NFCe4);
  nota.NFe().Ide.tpNF = TqmtTipoNFe::tnEntrada;
  EXPECT_NE(Validar(nota), "");
  nota.NFe().Ide.tpNF = TqmtTipoNFe::tnSaida;
  EXPECT_EQ(Validar(nota), "");
}

// A plain TEST on a bare TQuilNFe, outside the RegrasTest fixture. Both ways in, one document or
// the whole collection, must raise the same message instead of passing without having judged
// anything.
TEST(RegrasSemInstalarTest, AComponentWithoutRulesRaises) {
  TQuilNFe componente;
  NotaFiscal& nota = componente.NotasFiscais().Add();
  EXPECT_EQ(MessageOf([&] { nota.ValidarRegrasdeNegocios(); }), "Componente TRegrasdeNegocios não associado");
  std::string erros = "antes";
  EXPECT_EQ(MessageOf([&] { componente.NotasFiscais().ValidarRegrasdeNegocios(erros); }),
            "Componente TRegrasdeNegocios não associado");
}

// --- The collection --------------------------------------------------------------------------

TEST_F(RegrasTest, TheCollectionTellsEachFailingTextOnce) {
  Carregar(TBase::NFe4);
  Carregar(TBase::NFCe4);
  // This copy gives the same text as the first document, number 1234 included, so it must add
  // nothing to the joined text. It still keeps its own error, which the loop at the end checks.
  // What erros held before the call is replaced, not appended to.
  Carregar(TBase::NFe4);
  Conf().WebServices()->SetAmbiente(TqmtTipoAmbiente::taProducao);
  std::string erros = "de antes";
  EXPECT_FALSE(FComponente.NotasFiscais().ValidarRegrasdeNegocios(erros));
  EXPECT_EQ(erros, TextoDeErros(1234, {Linha252}) + "\r\n" + TextoDeErros(4321, {Linha252}) + "\r\n");
  for (int i = 0; i < 3; ++i) EXPECT_NE(FComponente.NotasFiscais().Items(i).ErroRegrasdeNegocios(), "");
}

TEST_F(RegrasTest, TheCollectionPassesWhenEveryDocumentPasses) {
  // An empty collection counts as passing and still clears the variable.
  std::string erros = "de antes";
  EXPECT_TRUE(FComponente.NotasFiscais().ValidarRegrasdeNegocios(erros));
  EXPECT_EQ(erros, "");
  Carregar(TBase::NFe4);
  Carregar(TBase::NFCe4);
  NotaFiscal& falha = Carregar(TBase::NFe3);
  falha.NFe().Dest.xNome = "";
  EXPECT_FALSE(FComponente.NotasFiscais().ValidarRegrasdeNegocios(erros));
  EXPECT_EQ(erros, TextoDeErros(310, {"724-Rejeição: NF-e sem o nome do destinatário"}) + "\r\n");
  falha.NFe().Dest.xNome = "Cliente";
  EXPECT_TRUE(FComponente.NotasFiscais().ValidarRegrasdeNegocios(erros));
  EXPECT_EQ(erros, "");
}

// --- The clock -------------------------------------------------------------------------------

TEST_F(RegrasTest, IssuedAtAgoraPassesAndOneSecondLaterFails) {
  NotaFiscal& nota = Carregar(TBase::NFe4);
  nota.NFe().Ide.dEmi = Agora();
  EXPECT_EQ(Validar(nota), "");
  nota.NFe().Ide.dEmi = IncSecond(Agora(), 1);
  EXPECT_EQ(Validar(nota),
            TextoDeErros(1234, {"703-Rejeição: Data-Hora de Emissão posterior ao horário de recebimento"}));
}

TEST_F(RegrasTest, ThirtyDaysAreNotTooLateAndOneSecondMoreIs) {
  NotaFiscal& nota = Carregar(TBase::NFe4);
  TNFe& n = nota.NFe();
  n.Ide.dEmi = IncDay(Agora(), -30);
  // The access key holds the year and month of issue, and thirty days back moves it from March to
  // February 2024, so the key must be made again or it would contradict the date. The further
  // second below stays in February and needs no second call.
  Rechavear(n);
  EXPECT_EQ(Validar(nota), "");
  n.Ide.dEmi = IncSecond(n.Ide.dEmi, -1);
  EXPECT_EQ(Validar(nota), TextoDeErros(1234, {"228-Rejeição: Data de Emissão muito atrasada"}));
}

TEST_F(RegrasTest, ContingencyEntryAtItsEdges) {
  NotaFiscal& nota = Carregar(TBase::NFe4);
  TNFe& n = nota.NFe();
  n.Ide.tpEmis = TE::teContingencia;
  n.Ide.xJust = "Falha de comunicacao com a SEFAZ autorizadora";
  // The emission type is a digit of the access key, hence the new key after changing tpEmis.
  // dhCont is not part of the key, so the loop can change it freely.
  Rechavear(n);
  // Both edges belong to the window: Agora() and exactly thirty days before it pass. One second
  // outside fails, with a separate rule for each side, 558 ahead and 569 behind.
  const struct {
    TDateTime dhCont;
    std::vector<std::string> linhas;
  } casos[] = {
      {Agora(), {}},
      {IncSecond(Agora(), 1), {"558-Rejeição: Data de entrada em contingência posterior a data de recebimento"}},
      {IncDay(Agora(), -30), {}},
      {IncSecond(IncDay(Agora(), -30), -1), {"569-Rejeição: Data de entrada em contingência muito atrasada"}},
  };
  for (const auto& caso : casos) {
    n.Ide.dhCont = caso.dhCont;
    EXPECT_EQ(Validar(nota), TextoDeErros(1234, caso.linhas)) << FormatDateTime("dd/mm/yyyy hh:nn:ss", caso.dhCont);
  }
}

TEST_F(RegrasTest, AnNFCeMayBeFiveMinutesOldUnlessInContingency) {
  const std::string linha704 = "704-Rejeição: NFC-e com Data-Hora de emissão atrasada";
  // Four and six minutes stand on either side of the limit, so the edge itself is not pinned here.
  // The same six minutes that give 704 in normal emission pass in both contingency types.
  const struct {
    int minutos;
    TE tpEmis;
    std::vector<std::string> linhas;
  } casos[] = {
      {4, TE::teNormal, {}},
      {6, TE::teNormal, {linha704}},
      {6, TE::teContingencia, {}},
      {6, TE::teOffLine, {}},
  };
  for (const auto& caso : casos) {
    NotaFiscal& nota = Carregar(TBase::NFCe4);
    TNFe& n = nota.NFe();
    n.Ide.dEmi = IncMinute(Inicio(), -caso.minutos);
    if (caso.tpEmis != TE::teNormal) {
      n.Ide.tpEmis = caso.tpEmis;
      n.Ide.xJust = "Sem conexao com a internet no caixa";
      Rechavear(n);
    }
    EXPECT_EQ(Validar(nota), TextoDeErros(4321, caso.linhas)) << caso.minutos << " " << TpEmisToStr(caso.tpEmis);
  }
}

// The process-wide time-zone setting that the configured zone is copied into
// goes back as it was.
class ZonaDoProcesso {
public:
  ZonaDoProcesso() { FSalva.Assign(&TimeZoneConf()); }
  // As a destructor it also runs when a failed ASSERT ends the test early or a call raises, so
  // later tests do not inherit the zone.
  ~ZonaDoProcesso() { TimeZoneConf().Assign(&FSalva); }

private:
  TTimeZoneConf FSalva;
};

TEST_F(RegrasTest, NowIsTakenInTheConfiguredZone) {
  ZonaDoProcesso zona;
  TTimeZoneConf& tz = Conf().WebServices()->TimeZoneConf();
  tz.SetModoDeteccao(tzManual);
  tz.SetTimeZoneStr("-02:00");
  // 13:22:30 UTC is 11:22:30 at -02:00, so Agora is 11:27:30.
  NotaFiscal& nota = Carregar(TBase::NFe4);
  // The time is written out instead of taken from Agora(), so an ignored offset would show: a zone
  // further west would make this time fail, and one further east would let the next one, a second
  // later, pass.
  nota.NFe().Ide.dEmi = EncodeDateTime(2024, 3, 15, 11, 27, 30, 0);
  EXPECT_EQ(Validar(nota), "");
  nota.NFe().Ide.dEmi = EncodeDateTime(2024, 3, 15, 11, 27, 31, 0);
  EXPECT_EQ(Validar(nota),
            TextoDeErros(1234, {"703-Rejeição: Data-Hora de Emissão posterior ao horário de recebimento"}));
}

// --- Sums and their edges --------------------------------------------------------------------

// The payments follow a changed total, so that only the totals are judged.
void PagarOTotal(TNFe& n) { n.pag.Items(0)->vPag = n.Total.ICMSTot.vNF; }

TEST_F(RegrasTest, UnitPricesTimesQuantitiesAllowACent) {
  NotaFiscal& nota = Carregar(TBase::NFe4);
  TNFe& n = nota.NFe();
  // 3.3333333333 times 3 misses 10.00 by 0.0000000001.
  ASSERT_DOUBLE_EQ(n.Det.Items(0)->Prod.vUnCom, 3.3333333333);
  ASSERT_EQ(n.Det.Items(0)->Prod.vProd, Valor(10));
  EXPECT_EQ(Validar(nota), "");
  n.Det.Items(0)->Prod.vProd = Valor(10.02);
  // The item goes up by 0.02, so the product total moves from 164.00 to 164.02 and the document
  // total from 164.50 to 164.52. What is left to fail is the item's own check, 10.02 against
  // 9.9999999999, once for the commercial and once for the taxable pair.
  n.Total.ICMSTot.vProd = Valor(164.02);
  n.Total.ICMSTot.vNF = Valor(164.52);
  PagarOTotal(n);
  EXPECT_EQ(Validar(nota),
            TextoDeErros(1234, {NoItem("629-Rejeição: Valor do Produto difere do produto Valor Unitário de "
                                       "Comercialização e Quantidade Comercial [nItem: ",
                                       1),
                                NoItem("630-Rejeição: Valor do Produto difere do produto Valor Unitário de Tributação "
                                       "e Quantidade Tributável [nItem: ",
                                       1)}));
}

TEST_F(RegrasTest, TheProductTotalAllowsNineThousandths) {
  NotaFiscal& nota = Carregar(TBase::NFe4);
  // Tried on both sides of 164.00, so the tolerance works on the size of the difference and not on
  // its sign.
  nota.NFe().Total.ICMSTot.vProd = Valor(164.009);
  EXPECT_EQ(Validar(nota), "");
  nota.NFe().Total.ICMSTot.vProd = Valor(163.991);
  EXPECT_EQ(Validar(nota), "");
}

TEST_F(RegrasTest, ADocumentTotalMayLeaveTheExemptedICMSIn) {
  NotaFiscal& nota = Carregar(TBase::NFe4);
  TNFe& n = nota.NFe();
  n.Det.Items(0)->Imposto.ICMS.vICMSDeson = Valor(1.50);
  n.Total.ICMSTot.vICMSDeson = Valor(1.50);
  // Two exact totals are accepted, not a range: 164.50 with the 1.50 left in and 163.00 with it
  // taken out. 163.01 lies between them and is still refused, as is 164.51, one cent over.
  const struct {
    double vNF;
    std::vector<std::string> linhas;
  } casos[] = {{164.50, {}}, {163.00, {}}, {163.01, {Linha610}}, {162.00, {Linha610}}, {164.51, {Linha610}}};
  for (const auto& caso : casos) {
    n.Total.ICMSTot.vNF = Valor(caso.vNF);
    PagarOTotal(n);
    EXPECT_EQ(Validar(nota), TextoDeErros(1234, caso.linhas)) << caso.vNF;
  }
}

TEST_F(RegrasTest, ImportsSkipTheDocumentTotal) {
  NotaFiscal& nota = Carregar(TBase::NFe4);
  TNFe& n = nota.NFe();
  // One item with a CFOP starting with 3, an entry from abroad, is enough to lift the check for
  // the whole document: 1000.00 passes where the parts make 164.50.
  n.Det.Items(2)->Prod.CFOP = "3102";
  n.Total.ICMSTot.vNF = Valor(1000);
  PagarOTotal(n);
  EXPECT_EQ(Validar(nota), "");
}

// Each part of the expected total, given by an item and its total: the
// document total must count it in (or out, for discounts), or leave it out.
struct TParcela {
  // Also the suffix of the test's name in gtest, so it must be unique and hold no spaces or
  // punctuation.
  const char* Nome;
  // Fills the item and, where the row has one, the matching total, so that the sum rule of that
  // total holds and 610 is left as the one to answer.
  std::function<void(TDetCollectionItem&, TICMSTot&)> Dar;
  // What the part adds to the total when it counts.
  double Efeito;
  bool Conta;
  // A direct-billing vehicle sale leaves it out.
  bool ForaNoFaturamentoDireto;
};

class ParcelaDoTotalTest : public RegrasTest, public ::testing::WithParamInterface<TParcela> {};

TEST_P(ParcelaDoTotalTest, CountsInTheDocumentTotalOrNot) {
  const TParcela& p = GetParam();
  for (bool direto : {false, true}) {
    NotaFiscal& nota = Carregar(TBase::NFe4);
    TNFe& n = nota.NFe();
    TDetCollectionItem& item = *n.Det.Items(0);
    if (direto) item.Prod.veicProd.tpOP = TqmtTipoOperacao::toFaturamentoDireto;
    p.Dar(item, n.Total.ICMSTot);
    // Direct billing takes out a counting part when its row says so and leaves the other rows as
    // they are. The ICMS-ST of 6.00 makes the total 170.50 in a normal sale and 164.50 in a direct
    // one.
    const bool conta = p.Conta && !(direto && p.ForaNoFaturamentoDireto);
    const std::string caso = std::string(p.Nome) + (direto ? " (faturamento direto)" : "");
    n.Total.ICMSTot.vNF = Valor(164.50 + (conta ? p.Efeito : 0));
    PagarOTotal(n);
    EXPECT_EQ(Validar(nota), "") << caso;
    // The total with the choice reversed must be refused, which a rule that ignored the part would
    // not do: freight of 7.00 needs 171.50, and 164.50 gives 610.
    n.Total.ICMSTot.vNF = Valor(164.50 + (conta ? 0 : p.Efeito));
    PagarOTotal(n);
    EXPECT_EQ(Validar(nota), TextoDeErros(1234, {Linha610})) << caso;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Parcelas, ParcelaDoTotalTest,
    ::testing::Values(
        TParcela{"Frete", [](auto& item, auto& tot) { item.Prod.vFrete = tot.vFrete = 7; }, 7, true, false},
        TParcela{"Seguro", [](auto& item, auto& tot) { item.Prod.vSeg = tot.vSeg = 3; }, 3, true, false},
        TParcela{"Outros", [](auto& item, auto& tot) { item.Prod.vOutro = tot.vOutro = 2; }, 2, true, false},
        TParcela{"Desconto", [](auto& item, auto& tot) { item.Prod.vDesc = tot.vDesc = 4; }, -4, true, false},
        TParcela{"II", [](auto& item, auto& tot) { item.Imposto.II.vII = tot.vII = 5; }, 5, true, false},
        TParcela{"ICMSST",
                 [](auto& item, auto& tot) {
                   // The ST base goes in with the tax, in the item and in the total, so that the
                   // sum of the bases agrees too.
                   item.Imposto.ICMS.vBCST = tot.vBCST = 20;
                   item.Imposto.ICMS.vICMSST = tot.vST = 6;
                 },
                 6, true, true},
        TParcela{"FCPST", [](auto& item, auto& tot) { item.Imposto.ICMS.vFCPST = tot.vFCPST = 1; }, 1, true, true},
        TParcela{"ICMSMonoReten", [](auto& item, auto&) { item.Imposto.ICMS.vICMSMonoReten = 8; }, 8, true, true},
        TParcela{"IPIDevol", [](auto& item, auto& tot) { item.vIPIDevol = tot.vIPIDevol = 9; }, 9, true, true},
        TParcela{"PISSTQueCompoe",
                 [](auto& item, auto&) {
                   item.Imposto.PISST.vPIS = 10;
                   // The indicator decides, not the amount: the next row has the same 10.00 with
                   // the other value and must stay out of the total.
                   item.Imposto.PISST.indSomaPISST = TIndSomaPISST::ispPISSTCompoe;
                 },
                 10, true, false},
        TParcela{"PISSTQueNaoCompoe",
                 [](auto& item, auto&) {
                   item.Imposto.PISST.vPIS = 10;
                   item.Imposto.PISST.indSomaPISST = TIndSomaPISST::ispPISSTNaoCompoe;
                 },
                 10, false, false},
        TParcela{"COFINSSTQueCompoe",
                 [](auto& item, auto&) {
                   item.Imposto.COFINSST.vCOFINS = 11;
                   item.Imposto.COFINSST.indSomaCOFINSST = TIndSomaCOFINSST::iscCOFINSSTCompoe;
                 },
                 11, true, false}),
    [](const ::testing::TestParamInfo<TParcela>& p) { return std::string(p.param.Nome); });

TEST_F(RegrasTest, AnItemOutsideTheTotalKeepsItsICMSAndValueOut) {
  NotaFiscal& nota = Carregar(TBase::NFe4);
  TNFe& n = nota.NFe();
  n.Det.Items(0)->Prod.IndTot = TqmtIndicadorTotal::itNaoSomaTotalNFe;
  n.Det.Items(0)->Prod.vFrete = 1;
  TICMSTot& t = n.Total.ICMSTot;
  // Its freight, IPI, PIS, COFINS and approximate taxes still count.
  t.vFrete = 1;
  // Item 1 is worth 10.00, so the product total falls from 164.00 to 154.00. The ICMS base is the
  // same 154.00 and the tax 12% of it. The document total is 154.00, plus 1.00 of freight, plus
  // the 0.50 that the base total has above its products.
  t.vBC = Valor(154);
  t.vICMS = Valor(18.48);
  t.vProd = Valor(154);
  t.vNF = Valor(155.50);
  PagarOTotal(n);
  EXPECT_EQ(Validar(nota), "");
}

// A service: NCM "00" or a service-list code.
TDetCollectionItem& Servico(TNFe& n) {
  TDetCollectionItem& s = *n.Det.New();
  s.Prod.nItem = 4;
  s.Prod.cProd = "S-004";
  s.Prod.cEAN = s.Prod.cEANTrib = "SEM GTIN";
  s.Prod.NCM = "00";
  s.Prod.CFOP = "6933";
  s.Prod.qCom = s.Prod.qTrib = 1;
  s.Prod.vUnCom = s.Prod.vUnTrib = 200;
  s.Prod.vProd = 200;
  // PIS is 1.65% and COFINS 7.6% of 200.00, and the ISSQN below is 5% of it. Both contributions
  // are repeated in ISSQNtot, where a service's amounts are summed.
  s.Imposto.PIS.vPIS = Valor(3.30);
  s.Imposto.COFINS.vCOFINS = Valor(15.20);
  s.Imposto.ISSQN.vBC = 200;
  s.Imposto.ISSQN.vAliq = 5;
  s.Imposto.ISSQN.vISSQN = 10;
  s.Imposto.ISSQN.cMunFG = 3550308;
  n.Emit.IM = "12345";
  n.Total.ISSQNtot.vServ = 200;
  n.Total.ISSQNtot.vPIS = Valor(3.30);
  n.Total.ISSQNtot.vCOFINS = Valor(15.20);
  // The document total takes the service in, 164.50 + 200.00, while ICMSTot.vProd stays as it was
  // because the amount is summed in ISSQNtot.vServ.
  n.Total.ICMSTot.vNF = Valor(364.50);
  return s;
}

TEST_F(RegrasTest, AServiceGoesToTheServiceTotals) {
  NotaFiscal& nota = Carregar(TBase::NFe4);
  Servico(nota.NFe());
  EXPECT_EQ(Validar(nota), "");
}

TEST_F(RegrasTest, AServiceListCodeMakesAService) {
  NotaFiscal& nota = Carregar(TBase::NFe4);
  TDetCollectionItem& s = Servico(nota.NFe());
  // "99" is not the service mark, so the list code alone has to make the item a service for the
  // totals set by Servico to match.
  s.Prod.NCM = "99";
  s.Imposto.ISSQN.cListServ = "14.01";
  EXPECT_EQ(Validar(nota), "");
}

TEST_F(RegrasTest, AServiceCountsAmongTheProductsOfAnAdjustment) {
  NotaFiscal& nota = Carregar(TBase::NFe4);
  TNFe& n = nota.NFe();
  Servico(n);
  n.Ide.finNFe = TF::fnAjuste;
  // The 200.00 now also enters the product total, 164.00 + 200.00, while ISSQNtot.vServ still
  // holds it. The document total takes both: 364.00 + 200.00 + 0.50 = 564.50.
  n.Total.ICMSTot.vProd = Valor(364);
  n.Total.ICMSTot.vNF = Valor(564.50);
  EXPECT_EQ(Validar(nota), "");
}

TEST_F(RegrasTest, InstalmentsMayExceedTheNetAmountButNotFallShort) {
  NotaFiscal& nota = Carregar(TBase::NFe4);
  TNFe& n = nota.NFe();
  n.Cobr.Fat.vOrig = 100;
  n.Cobr.Fat.vDesc = 10;
  n.Cobr.Fat.vLiq = 90;
  // The net amount is 100 - 10 = 90 and the document has two instalments. Two of 45 meet it, two
  // of 50 make 100 and still pass, and two of 40 make 80 and give 851.
  const struct {
    int parcela;
    std::vector<std::string> linhas;
  } casos[] = {{45, {}}, {50, {}}, {40, {Linha851}}};
  for (const auto& caso : casos) {
    for (TDupCollectionItem* dup : n.Cobr.Dup) dup->vDup = caso.parcela;
    EXPECT_EQ(Validar(nota), TextoDeErros(1234, caso.linhas)) << caso.parcela;
  }
}

TEST_F(RegrasTest, EachBadInstalmentTellsEachOfItsRules) {
  NotaFiscal& nota = Carregar(TBase::NFe4);
  TNFe& n = nota.NFe();
  for (TDupCollectionItem* dup : n.Cobr.Dup) {
    dup->nDup = "";
    dup->dVenc = 0;
  }
  const std::string l857 = "857-Rejeição: Número da parcela inválido ou não informado";
  const std::string l894 = "894-Rejeição: Data de vencimento da parcela não informada ou menor que Data de Emissão";
  const std::string l867 =
      "867-Rejeição: Data de vencimento da parcela não informada ou menor que a Data de vencimento da parcela "
      "anterior";
  // The lines go instalment by instalment, not rule by rule. 867 comes once, because the second
  // date, also zero, is not earlier than the one before it; 894 looks at the issue date instead
  // and comes twice.
  EXPECT_EQ(Validar(nota), TextoDeErros(1234, {l857, l894, l867, l857, l894}));
}

TEST_F(RegrasTest, ChangeMustMakeUpTheDifference) {
  NotaFiscal& nota = Carregar(TBase::NFCe4);
  TNFe& n = nota.NFe();
  // A total of 100.00 paid with 50.00 and 60.00.
  TProd& p = n.Det.Items(1)->Prod;
  p.qCom = p.qTrib = 1;
  p.vUnCom = p.vUnTrib = 80;
  p.vProd = 80;
  n.Total.ICMSTot.vProd = 100;
  n.Total.ICMSTot.vNF = 100;
  n.pag.Items(0)->vPag = 50;
  TpagCollectionItem& cartao = *n.pag.New();
  cartao.tPag = TqmtFormaPagamento::fpCartaoDebito;
  cartao.vPag = 60;
  // 50 + 60 - 100 leaves 10 to hand back. No change at all gives 866 alone and a wrong amount
  // gives 869 alone, so the two rules do not overlap.
  const struct {
    int troco;
    std::vector<std::string> linhas;
  } casos[] = {{0, {Linha866}}, {10, {}}, {5, {Linha869}}};
  for (const auto& caso : casos) {
    n.pag.vTroco = caso.troco;
    EXPECT_EQ(Validar(nota), TextoDeErros(4321, caso.linhas)) << caso.troco;
  }
}

TEST_F(RegrasTest, ReturnedGoodsRefuseEveryPaidPayment) {
  NotaFiscal& nota = Carregar(TBase::NFe4);
  TNFe& n = nota.NFe();
  n.Ide.finNFe = TF::fnDevolucao;
  n.Ide.NFref.New()->refNFe = "35240312345678000195550010000011111123456780";
  n.pag.Items(0)->tPag = TqmtFormaPagamento::fpCartaoCredito;
  n.pag.New()->tPag = TqmtFormaPagamento::fpCartaoDebito;
  n.pag.New()->tPag = TqmtFormaPagamento::fpSemPagamento;
  // One 871 for each payment that names a method. The third, fpSemPagamento, is what the rule asks
  // for and adds no line. The text carries no payment number, so the two lines are equal.
  EXPECT_EQ(Validar(nota), TextoDeErros(1234, {Linha871, Linha871}));
}

TEST_F(RegrasTest, NoPaymentInAnNFCeIsToldOnce) {
  NotaFiscal& nota = Carregar(TBase::NFCe4);
  TNFe& n = nota.NFe();
  n.pag.Items(0)->tPag = TqmtFormaPagamento::fpSemPagamento;
  n.pag.New()->tPag = TqmtFormaPagamento::fpSemPagamento;
  // Two offending payments give one line: unlike 871 above, 899 is told once for the document.
  EXPECT_EQ(Validar(nota), TextoDeErros(4321, {"899-Rejeição: Informado incorretamente o campo meio de pagamento"}));
}

TEST_F(RegrasTest, AdjustmentsCreditsAndDebitsHaveNoPaymentRules) {
  for (TF finalidade : {TF::fnAjuste, TF::fnCredito, TF::fnDebito}) {
    NotaFiscal& nota = Carregar(TBase::NFe4);
    TNFe& n = nota.NFe();
    n.Ide.finNFe = finalidade;
    // 1000.00 is paid against a total of 164.50 and the discount is just as large, yet for these
    // three purposes neither is judged.
    n.pag.Items(0)->vPag = 1000;
    n.Cobr.Fat.vDesc = 1000;
    EXPECT_EQ(Validar(nota), "") << FinNFeToStr(finalidade);
  }
}

TEST_F(RegrasTest, ALayout310NFeWithPaymentsSkipsBilling) {
  NotaFiscal& nota = Carregar(TBase::NFe3);
  TNFe& n = nota.NFe();
  n.pag.New()->vPag = 1;
  n.Cobr.Fat.vOrig = 10;
  n.Cobr.Fat.vDesc = 20;
  // An instalment with no number or date, beside a discount larger than the original amount, would
  // give the billing rules something to refuse. With a payment in a 3.10 NF-e, 768 must be the
  // sole answer.
  n.Cobr.Dup.New();
  EXPECT_EQ(Validar(nota), TextoDeErros(310, {"768-Rejeição: NF-e não deve possuir o grupo de Formas de Pagamento"}));
}

TEST_F(RegrasTest, FuelConsumedInAnotherStateLetsTheSameStateThrough) {
  NotaFiscal& nota = Carregar(TBase::NFe4);
  TNFe& n = nota.NFe();
  n.Dest.EnderDest.UF = "SP";
  n.Dest.EnderDest.cMun = 3550308;
  n.Entrega.UF = "SP";
  n.Entrega.cMun = 3550308;
  // With recipient and delivery place both in SP the document must first be refused, or the passes
  // below would show nothing.
  EXPECT_NE(Validar(nota), "");
  n.Det.Items(1)->Prod.comb.UFcons = "RJ";
  EXPECT_EQ(Validar(nota), "");
  // Back to SP, so the next two passes rest on their own reasons and not on the fuel's state.
  n.Det.Items(1)->Prod.comb.UFcons = "SP";
  // Without a delivery place the states cannot match.
  n.Entrega = TEntrega();
  EXPECT_EQ(Validar(nota), "");
  // Nor when the recipient is the issuer itself.
  n.Entrega.UF = "SP";
  n.Dest.CNPJCPF = n.Emit.CNPJCPF;
  EXPECT_EQ(Validar(nota), "");
}

TEST_F(RegrasTest, MedicinesNeedNoBatchInTheseOperations) {
  const std::vector<std::function<void(TNFe&)>> isencoes = {
      [](TNFe& n) { n.Det.Items(2)->Prod.CFOP = "6922"; },
      [](TNFe& n) { n.Det.Items(2)->Prod.CFOP = "5120"; },
      [](TNFe& n) { n.Ide.indPres = TqmtPresencaComprador::pcInternet; },
      [](TNFe& n) { n.Ide.indPres = TqmtPresencaComprador::pcTeleatendimento; },
      [](TNFe& n) { n.Ide.tpNF = TqmtTipoNFe::tnEntrada; },
      [](TNFe& n) { n.Det.Items(2)->Prod.med.Items(0)->cProdANVISA = ""; },
  };
  for (size_t i = 0; i < isencoes.size(); ++i) {
    NotaFiscal& nota = Carregar(TBase::NFe4);
    // The batches go before the exemption is applied, and on a new document each time, so that one
    // exemption cannot cover for another.
    nota.NFe().Det.Items(2)->Prod.rastro.Clear();
    isencoes[i](nota.NFe());
    EXPECT_EQ(Validar(nota), "") << i;
  }
}

TEST_F(RegrasTest, NFCeCFOPsAreSearchedAsText) {
  // The search finds a piece of a code as well as a whole one: "510" and "10" are both contained
  // in 5102. A code written with its dot passes too.
  for (const char* cfop : {"510", "5.102", "5949", "10"}) {
    NotaFiscal& nota = Carregar(TBase::NFCe4);
    nota.NFe().Det.Items(0)->Prod.CFOP = cfop;
    EXPECT_EQ(Validar(nota), "") << cfop;
  }
}

TEST_F(RegrasTest, TheFuelAndReturnedIPITotalsAreNFeOnly) {
  NotaFiscal& nota = Carregar(TBase::NFCe4);
  TICMSTot& t = nota.NFe().Total.ICMSTot;
  t.vFCPST = 1;
  t.vFCPSTRet = 2;
  t.vIPIDevol = 3;
  EXPECT_EQ(Validar(nota), "");
}

TEST_F(RegrasTest, OtherModelsSkipTheRulesOfNFeAndNFCe) {
  NotaFiscal& nota = Carregar(TBase::NFe4);
  TNFe& n = nota.NFe();
  n.Ide.modelo = 57;
  // The model is part of the access key, so the key is made again. The print layout, recipient
  // name and FCP-ST total changed below are not in the key.
  Rechavear(n);
  n.Ide.tpImp = TqmtTipoImpressao::tiNFCe;
  n.Dest.xNome = "";
  n.Total.ICMSTot.vFCPST = 1;
  EXPECT_EQ(Validar(nota), "");
}

// --- Models no reader makes ------------------------------------------------------------------

TEST_F(RegrasTest, EmptySlotsInTheListsAreSkipped) {
  NotaFiscal& nota = Carregar(TBase::NFe4);
  TNFe& n = nota.NFe();
  // The null entries follow the valid ones, so a loop over any of these lists has to test the
  // pointer before reading it. The valid entries are still judged and still pass.
  n.Det.Add(nullptr);
  n.Det.Items(2)->Prod.rastro.Add(nullptr);
  n.Det.Items(2)->Prod.med.Add(nullptr);
  n.Cobr.Dup.Add(nullptr);
  n.pag.Add(nullptr);
  n.autXML->Add(nullptr);
  EXPECT_EQ(Validar(nota), "");
}

TEST_F(RegrasTest, TheLargestAmountsAreSummedWithoutWrappingAround) {
  NotaFiscal& nota = Carregar(TBase::NFe4);
  TNFe& n = nota.NFe();
  // Built from the raw 64-bit integer, these are the outermost amounts Currency holds. In 64 bits
  // two of the largest would already wrap to -2, and the negative of the smallest does not fit.
  const Currency maximo = Currency::FromRaw(std::numeric_limits<int64_t>::max());
  const Currency minimo = Currency::FromRaw(std::numeric_limits<int64_t>::min());
  for (TDetCollectionItem* det : n.Det) {
    det->Prod.vFrete = maximo;
    det->Prod.vDesc = minimo;
  }
  n.Total.ICMSTot.vFrete = maximo;
  n.Cobr.Fat.vOrig = maximo;
  n.Cobr.Fat.vDesc = minimo;
  n.pag.Items(0)->vPag = maximo;
  n.pag.New()->vPag = maximo;
  n.pag.vTroco = minimo;
  const std::string texto = Validar(nota);
  // The leading \n ties each code to the start of a line, so the same digits inside a message do
  // not count. Other lines may come as well.
  for (const char* codigo : {"\n535-", "\n537-", "\n610-", "\n902-", "\n851-"})
    EXPECT_NE(texto.find(codigo), std::string::npos) << codigo;
}

TEST_F(RegrasTest, OddValuesAreJudgedWithoutRaising) {
  NotaFiscal& nota = Carregar(TBase::NFe4);
  TNFe& n = nota.NFe();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  n.infNFe.Versao = nan;
  n.infNFe.ID = "NFe";
  n.Ide.dEmi = inf;
  n.Ide.dSaiEnt = -inf;
  n.Ide.dhCont = nan;
  // The most negative int has no positive counterpart, so taking its absolute value would
  // overflow.
  n.Ide.cMunFG = std::numeric_limits<int>::min();
  n.Ide.nNF = -1;
  n.Ide.cNF = -1;
  n.Ide.tpEmis = static_cast<TE>(255);
  n.Ide.finNFe = static_cast<TF>(255);
  n.Emit.EnderEmit.cMun = -5;
  // These bytes cannot occur in UTF-8; further down "\xc3" and "\xe2\x82" are sequences cut short.
  n.Emit.EnderEmit.UF = "\xff\xfe";
  n.Emit.CNPJCPF = "abc";
  n.Emit.IE = "\t";
  n.Dest.CNPJCPF = std::string(100, '9');
  n.Retirada.UF = "EX";
  n.Retirada.cMun = -1;
  n.Det.Items(0)->Prod.vUnCom = nan;
  n.Det.Items(0)->Prod.vUnTrib = -inf;
  n.Det.Items(0)->Prod.CFOP = "\xc3";
  n.Det.Items(0)->Prod.NCM = "\xe2\x82";
  n.Det.Items(2)->Prod.rastro.Items(0)->dFab = nan;
  n.Cobr.Dup.Items(0)->dVenc = -inf;
  n.Cobr.Dup.Items(1)->dVenc = nan;
  n.autXML->Items(0)->CNPJCPF = "\x01\x02";
  EXPECT_FALSE(nota.ValidarRegrasdeNegocios());
  // Which lines come is left open. The run has to end with an answer, and its header has to show
  // the number -1 as it stands.
  EXPECT_NE(nota.ErroRegrasdeNegocios().find("Erro(s) nas Regras de negócios da nota: -1\r\n"), std::string::npos);
}

}  // namespace
}  // namespace quil::test
