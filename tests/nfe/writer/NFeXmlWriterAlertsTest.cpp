// The alert lines, exactly: one change to a document without alerts and the
// lines it gives, in order.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "foundation/validators/QuilValidador.h"
#include "tests/nfe/writer/WriterTestSupport.h"

namespace quil::test {
namespace {

// One row of the table: the test's name, the change made to the base document, the exact lines
// expected, and a hook that sets writer options. Rows that need no option leave the hook out and
// get an empty function.
struct TCasoAlerta {
  std::string Nome;
  std::function<void(TNFe&)> Mudanca;
  std::vector<std::string> Linhas;
  std::function<void(TNFeXmlWriter&)> Opcoes = {};
};

// Lets gtest print a failing row by its name instead of by its bytes.
std::ostream& operator<<(std::ostream& os, const TCasoAlerta& c) { return os << c.Nome; }

// A line of the default pattern.
std::string A(const std::string& ID, const std::string& Tag, const std::string& Descricao, const std::string& Msg) {
  // %TAGNIVEL% stays in the expected text, because the writer leaves that placeholder unreplaced.
  // The closing period is added here, so Msg comes without one: C03, xNome and "Nenhum valor
  // informado" give "TAG:%TAGNIVEL% ID:C03/xNome(Razão social ou Nome) - Nenhum valor informado."
  return "TAG:%TAGNIVEL% ID:" + ID + "/" + Tag + "(" + Descricao + ") - " + Msg + ".";
}

// Ends in a blank, so that a row only appends the limit, as in Ocorrencias + "10".
const std::string Ocorrencias = "Número de ocorrências maior que o máximo permitido - Máximo ";

// The document every case starts from: an NF-e of layout 4.00 without alerts.
void Base(TNFe& NFe) {
  // The rows rely on this document being free of alerts, and the row "Nothing" proves it. If it
  // gained an alert, that line would turn up in the other rows as well.
  PreencherBase(NFe, 400, 55);
  AdicionarPagamento(NFe, TqmtFormaPagamento::fpDinheiro, Currency(25));
}

// TEST_P needs both a fixture and a parameter source; the environment supplies the first and
// WithParamInterface the second.
class AlertTest : public WriterEnvironment, public testing::WithParamInterface<TCasoAlerta> {};

TEST_P(AlertTest, ExactLines) {
  TNFe nfe;
  Base(nfe);
  // The change comes after the base is filled, so it can overwrite any field or add to any list.
  GetParam().Mudanca(nfe);
  const TEscrita escrita = Escrever(nfe, GetParam().Opcoes);
  // The two lists are compared as whole texts, so a missing, additional or reordered line fails
  // just like a wrong one.
  EXPECT_EQ(Juntar(escrita.Alertas), Juntar(GetParam().Linhas));
}

// The row "AboveTheMaximum" expects 61 characters to be too many and the message to quote the full
// value.
const std::string Nome61(61, 'N');
// With the 12 characters of "<![CDATA[" and "]]>" this makes 99, which the row "ShortQrCode"
// expects to be too short.
const std::string QrCode87(87, 'q');

// Rows with an empty list matter as much as the others: they show that a value near a limit, or an
// option left off, gives no line. The row's name becomes part of the test's name, so it must be
// unique and hold only letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, AlertTest,
    testing::Values(
        TCasoAlerta{"Nothing", [](TNFe&) {}, {}},
        // Sizes: empty, one character, short, long.
        TCasoAlerta{"EmptyMandatory",
                    [](TNFe& n) { n.Emit.xNome = "  "; },
                    {A("C03", "xNome", "Razão social ou Nome", "Nenhum valor informado")}},
        TCasoAlerta{"EmptyOptional", [](TNFe& n) { n.Emit.xFant = ""; }, {}},
        TCasoAlerta{"OneCharacterBelowTheMinimum", [](TNFe& n) { n.Emit.xNome = "A"; }, {}},
        TCasoAlerta{"TwoCharactersBelowTheMinimum",
                    [](TNFe& n) { n.Emit.EnderEmit.fone = "12"; },
                    {A("C16", "fone", "Telefone", "Tamanho menor que o mínimo permitido [12]")}},
        TCasoAlerta{"AboveTheMaximum",
                    [](TNFe& n) { n.Emit.xNome = Nome61; },
                    {A("C03", "xNome", "Razão social ou Nome",
                       "Tamanho maior que o máximo permitido [" + Nome61 + "]")}},
        TCasoAlerta{"SizesCountCharacters", [](TNFe& n) { n.Emit.xNome = std::string(30, 'a') + "ÇÃÉÍÓÚçãéíóú"; }, {}},
        TCasoAlerta{"DecimalAboveTheMaximum",
                    [](TNFe& n) { n.Total.ICMSTot.vNF = Currency(1000000) * Currency(100000000); },
                    {A("W16", "vNF", "Valor Total do DF-e",
                       "Tamanho maior que o máximo permitido [100000000000000]")}},
        TCasoAlerta{"MandatoryZeroIsWritten", [](TNFe& n) { n.Total.ICMSTot.vNF = Currency(0); }, {}},
        // tcEsp: not digits (empty included) before the size message.
        TCasoAlerta{"EmptyCfop",
                    [](TNFe& n) { n.Det.Items(0)->Prod.CFOP = " "; },
                    {A("I08", "CFOP", "CFOP", "Conteúdo inválido"), A("I08", "CFOP", "CFOP", "Nenhum valor informado")}},
        TCasoAlerta{"ShortCfop",
                    [](TNFe& n) { n.Det.Items(0)->Prod.CFOP = "5.1x0"; },
                    {A("I08", "CFOP", "CFOP", "Tamanho menor que o mínimo permitido [510]")}},
        TCasoAlerta{"ReferencedKeyPeriodAndModel",
                    [](TNFe& n) {
                      TNFrefCollectionItem& r = *n.Ide.NFref.New();
                      // 43 digits, one short of an access key, so both the size line and the
                      // content line are expected, in that order.
                      r.refNFe = "3524030615725000011655001000000077112345678";
                      // No state has the code 99.
                      r.RefNF.cUF = 99;
                      // The letter gives two lines: one for content that is not all digits and one
                      // for a period that cannot be read.
                      r.RefNF.AAMM = "24x3";
                      // The right length but a wrong last digit: the check digits for this base
                      // are 16, not 17. Only the content line follows.
                      r.RefNF.CNPJ = "06157250000117";
                      // Not accepted as a model for this kind of reference, which has a message of
                      // its own.
                      r.RefNF.modelo = 3;
                      // A valid number, set so that this field adds no line.
                      r.RefNF.nNF = 1;
                    },
                    {A("B13", "refNFe", "Chave de acesso das NF-e referenciadas",
                       "Tamanho menor que o mínimo permitido [3524030615725000011655001000000077112345678]"),
                     A("B13", "refNFe", "Chave de acesso das NF-e referenciadas", "Conteúdo inválido"),
                     A("B15", "cUF", "Código IBGE da UF", "Conteúdo inválido"),
                     A("B16", "AAMM", "Ano e Mês", "Conteúdo inválido"), A("B16", "AAMM", "Ano e Mês", "Periodo inválido"),
                     A("B17", "CNPJ", "CNPJ(MF)", "Conteúdo inválido"), A("B18", "mod", "Modelo do Documento Fiscal",
                                                                          "Modelo de documento inválido")}},
        // Tax numbers.
        TCasoAlerta{"MandatoryEmptyCnpjIsFourteenZeros",
                    [](TNFe& n) { n.Dest.CNPJCPF = ""; },
                    {A("E02", "CNPJ", "CNPJ", "Conteúdo inválido")}},
        TCasoAlerta{"InvalidCpf",
                    [](TNFe& n) { n.Dest.CNPJCPF = "123.456.789-00"; },
                    {A("E03", "CPF", "CPF", "Conteúdo inválido")}},
        TCasoAlerta{"ShortCpfIsZeroFilled", [](TNFe& n) { n.Dest.CNPJCPF = "4839260-86"; },
                    {A("E03", "CPF", "CPF", "Conteúdo inválido")}},
        TCasoAlerta{"NotZeroFilledCnpjOfOddLength",
                    [](TNFe& n) {
                      // Starts from a fresh pickup group; the address fields below are filled so
                      // that only the tax number gives lines.
                      n.Retirada = TRetirada();
                      // 13 digits fit neither a CPF of 11 nor a CNPJ of 14. The number is not
                      // padded to 14, and two lines follow: one for the CNPJ and one for the
                      // CNPJ-CPF pair.
                      n.Retirada.CNPJCPF = "1234567890123";
                      n.Retirada.xLgr = "RUA";
                      n.Retirada.nro = "1";
                      n.Retirada.xBairro = "B";
                      // The municipality code and the state agree, so neither adds a line.
                      n.Retirada.cMun = 3550308;
                      n.Retirada.xMun = "SP";
                      n.Retirada.UF = "SP";
                    },
                    {A("F02", "CNPJ", "CNPJ", "Conteúdo inválido"),
                     A("F02-F02a", "CNPJ-CPF", "CNPJ/CPF", "Conteúdo inválido")}},
        TCasoAlerta{"CnpjOfTheTechnicalResponsible",
                    [](TNFe& n) {
                      // Too short and also invalid, so the size line comes first and the content
                      // line second.
                      n.infRespTec.CNPJ = "123";
                      // Contact and e-mail are valid and stay silent between the lines for the
                      // CNPJ and the telephone.
                      n.infRespTec.xContato = "CONTATO";
                      n.infRespTec.email = "a@b.com";
                      // Three digits are below the minimum for a telephone; only the size is
                      // reported here.
                      n.infRespTec.fone = "123";
                    },
                    {A("#82", "CNPJ", "CNPJ(MF)", "Tamanho menor que o mínimo permitido [123]"),
                     A("#82", "CNPJ", "CNPJ(MF)", "Conteúdo inválido"),
                     A("#085", "fone", "Telefone", "Tamanho menor que o mínimo permitido [123]")}},
        // Codes checked by the group writers.
        TCasoAlerta{"StateAndMunicipalityCodes",
                    [](TNFe& n) {
                      // 99 belongs to no state.
                      n.Ide.cUF = 99;
                      // One above 3550308, the code of São Paulo, so the last digit no longer fits
                      // the first six.
                      n.Ide.cMunFG = 3550309;
                      // The state is compared as written: lower case is not accepted.
                      n.Emit.EnderEmit.UF = "sp";
                    },
                    {A("B02", "cUF", "Código IBGE da UF", "Conteúdo inválido"),
                     A("B12", "cMunFG", "Código do Município FG", "Conteúdo inválido"),
                     A("C12", "UF", "Sigla da UF", "Conteúdo inválido")}},
        TCasoAlerta{"UnlistedCountryWithRightCheckDigit",
                    [](TNFe& n) { n.Dest.EnderDest.cPais = 1236; },
                    {A("E14", "cPais", "Código do País", "Conteúdo inválido")}},
        TCasoAlerta{"CountryWithWrongCheckDigit",
                    [](TNFe& n) { n.Dest.EnderDest.cPais = 1234; },
                    {A("E14", "cPais", "Código do País", "Conteúdo inválido")}},
        TCasoAlerta{"ListedCountry", [](TNFe& n) { n.Dest.EnderDest.cPais = 2496; }, {}},
        TCasoAlerta{"GtinCheckDigit",
                    [](TNFe& n) { n.Det.Items(0)->Prod.cEAN = "7891000315508"; },
                    {A("I03", "cEAN", "Código de Barra do Item", ValidarGTIN("7891000315508"))}},
        TCasoAlerta{"NveAndImportDeclaration",
                    [](TNFe& n) {
                      TProd& p = n.Det.Items(0)->Prod;
                      // Two characters are below the minimum size and do not have the form of the
                      // code either, hence two lines for one field.
                      p.NVE.New()->NVE = "A1";
                      TDICollectionItem& di = *p.DI.New();
                      // Three digits do not form a valid declaration number. The row expects the
                      // content line alone, without a size line.
                      di.nDi = "123";
                      // Registration and clearance share one valid date, so the dates add no line.
                      di.dDi = di.dDesemb = EncodeDate(2024, 1, 1);
                      di.xLocDesemb = "PORTO";
                      di.UFDesemb = "SP";
                      di.tpViaTransp = TqmtTipoViaTransp::tvRodoviaria;
                      di.cExportador = "X";
                      // The addition gets a manufacturer, so that its drawback number is the only
                      // field in it to give a line.
                      di.adi.New()->cFabricante = "F";
                      // Nine digits that fail the content check without a size line.
                      di.adi.Items(0)->nDraw = "123456789";
                    },
                    {A("I05a", "NVE", "Nomenclatura de Valor Aduaneiro e Estatística",
                       "Tamanho menor que o mínimo permitido [A1]"),
                     A("I05a", "NVE", "Nomenclatura de Valor Aduaneiro e Estatística", "Conteúdo inválido"),
                     A("I19", "nDI", "Numero do Documento de Importação DI/DSI/DA", "Conteúdo inválido"),
                     A("I29a", "nDraw", "Número do Drawback", "Conteúdo inválido")}},
        TCasoAlerta{"Registrations",
                    [](TNFe& n) {
                      // The last digit is wrong: for São Paulo this registration ends in 114, not
                      // 115.
                      n.Emit.IE = "110042490115";
                      // Too short for a state registration. The indicator set next marks the
                      // recipient as a contributor, so the number counts as one to be checked.
                      n.Dest.IE = "123";
                      n.Dest.indIEDest = TqmtindIEDest::inContribuinte;
                      // The last digit is not the check digit of the first eight.
                      n.Dest.ISUF = "123456780";
                    },
                    {A("C17", "IE", "Inscrição Estadual", "Conteúdo inválido"),
                     A("E17", "IE", "Inscrição Estadual", "Conteúdo inválido"),
                     A("E18", "ISUF", "Inscrição na SUFRAMA", "Conteúdo inválido")},
                    [](TNFeXmlWriter& w) { w.Opcoes().ValidarInscricoes = true; }},
        TCasoAlerta{"RegistrationsUnchecked",
                    [](TNFe& n) {
                      // The same wrong numbers as in the row before, but ValidarInscricoes keeps
                      // its default of false. No line may appear, which shows that the digit
                      // checks depend on the option.
                      n.Emit.IE = "110042490115";
                      n.Dest.ISUF = "123456780";
                    },
                    {}},
        TCasoAlerta{"EmptyIssuerRegistration",
                    [](TNFe& n) { n.Emit.IE = ""; },
                    {A("C17", "IE", "Inscrição Estadual", "Nenhum valor informado")},
                    [](TNFeXmlWriter& w) { w.Opcoes().ValidarInscricoes = true; }},
        // Counts: after the items, or before them for trailers,
        // observations and sugar cane.
        TCasoAlerta{"CountAfterTheItems",
                    [](TNFe& n) {
                      // Eleven entries, one over the limit of 10. The CPF has wrong check digits,
                      // so each entry also gives a line of its own and the place of the count line
                      // becomes visible.
                      for (int i = 0; i < 11; ++i) n.autXML->New()->CNPJCPF = "12345678900";
                    },
                    [] {
                      // Eleven content lines and then one count line, twelve in all: the count is
                      // reported once, after the entries.
                      std::vector<std::string> linhas(11, A("G52", "CPF", "CPF", "Conteúdo inválido"));
                      // The description is empty, so the line reads "autXML()" with nothing
                      // between the parentheses.
                      linhas.push_back(A("G50", "autXML", "", Ocorrencias + "10"));
                      return linhas;
                    }()},
        TCasoAlerta{"CountBeforeTheTrailers",
                    [](TNFe& n) {
                      // Six trailers against a limit of 5. Only the state is set, so each one
                      // lacks its plate and gives a line.
                      for (int i = 0; i < 6; ++i) n.Transp.Reboque.New()->UF = "SP";
                    },
                    [] {
                      // Here the count line opens the list and the six plate lines follow. All six
                      // trailers are still processed, the one over the limit included.
                      std::vector<std::string> linhas{A("X22", "reboque", "Reboque", Ocorrencias + "5")};
                      for (int i = 0; i < 6; ++i)
                        linhas.push_back(A("X23", "placa", "Placa do Veículo", "Nenhum valor informado"));
                      return linhas;
                    }()},
        TCasoAlerta{"CountBeforeTheObservations",
                    [](TNFe& n) {
                      // Eleven observations against a limit of 10, each with a text but no field
                      // name.
                      for (int i = 0; i < 11; ++i) n.InfAdic.obsCont.New()->xTexto = "T";
                    },
                    [] {
                      // One count line, then eleven lines for the missing names, so the excess
                      // entry is checked like the rest.
                      std::vector<std::string> linhas{
                          A("Z04", "obsCont", "Observações de interesse do Contribuite", Ocorrencias + "10")};
                      for (int i = 0; i < 11; ++i)
                        linhas.push_back(A("Z05", "xCampo", "Identificação do Campo", "Nenhum valor informado"));
                      return linhas;
                    }()},
        TCasoAlerta{"LongFieldName",
                    [](TNFe& n) {
                      TobsFiscoCollectionItem& o = *n.InfAdic.obsFisco.New();
                      // The expected line ends without the value in brackets, unlike the size
                      // messages of the other rows.
                      o.xCampo = std::string(25, 'c');
                      o.xTexto = "T";
                    },
                    {A("Z08", "xCampo", "Identificação do Campo", "Tamanho maior que o máximo permitido")}},
        TCasoAlerta{"CountOfItems",
                    [](TNFe& n) {
                      while (n.Det.Count() < 991) n.Det.New()->Prod = n.Det.Items(0)->Prod;
                    },
                    {A("H02", "nItem", "Numero do item", Ocorrencias + "990")}},
        // The QR code counts its CDATA wrapper.
        TCasoAlerta{"ShortQrCode",
                    [](TNFe& n) { n.infNFeSupl.qrCode = QrCode87; },
                    {A("ZX02", "qrCode", "Texto com o QR-Code impresso no DANFE NFC-e.",
                       "Tamanho menor que o mínimo permitido [<![CDATA[" + QrCode87 + "]]>]"),
                     A("ZX03", "urlChave", "URL de consulta por chave de acesso a ser impressa no DANFE NFC-e",
                       "Nenhum valor informado")}},
        TCasoAlerta{"QrCodeOfTheMinimumSize",
                    [](TNFe& n) {
                      // 88 characters plus the 12 of the CDATA wrapper make 100, which is
                      // accepted; one character less is the row "ShortQrCode".
                      n.infNFeSupl.qrCode = QrCode87 + "q";
                      // The row above shows that a missing address gives a line of its own, so it
                      // is filled here to leave the code's size as the only thing tested.
                      n.infNFeSupl.urlChave = "https://consulta.example";
                    },
                    {}},
        // Another pattern: every placeholder replaced, %TAGNIVEL% kept.
        TCasoAlerta{"OwnPattern",
                    [](TNFe& n) { n.Emit.xNome = ""; },
                    {"C03|xNome|Razão social ou Nome|Nenhum valor informado|%TAGNIVEL%"},
                    [](TNFeXmlWriter& w) { w.Opcoes().FormatoAlerta = "%ID%|%TAG%|%DESCRICAO%|%MSG%|%TAGNIVEL%"; }}),
    [](const testing::TestParamInfo<TCasoAlerta>& p) { return p.param.Nome; });

}  // namespace
}  // namespace quil::test
