// The payment validator's commands and answers, and their trip through the
// python3 stand-in for the integrator.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "foundation/runtime/Properties.h"
#include "tests/webservices/IntegradorTestSupport.h"
#include "webservices/IntegradorPagamento.h"

using namespace quil;
using namespace quil::test;

namespace {

using Pares = std::vector<std::pair<std::string, std::string>>;

// An ordinary key as far as the writer is concerned: with it 1234.5 is written as 1234.50. It must
// differ from kChaveFixa, or the expected totals below change form.
const std::string kChaveValidador = "c0ffee00-1234-5678-9abc-def012345678";
// With this key the payment's total takes another form, 1234,5 instead of 1234.50. Held as a
// std::string so the tests can join it into texts and lower its case.
const std::string kChaveFixa(TEnviarPagamentoW::ChaveAcessoValidadorFixa);

// A validator command as its layout gives it.
std::string ComandoValidador(int Numero, const std::string& Metodo, const std::string& Chave, const Pares& Parametros) {
  // Joined by hand rather than with the project's XML writer, so the expected text does not depend
  // on the code under test. The key goes into the Construtor block, ahead of the method's own
  // Parametros, and the whole is compared as one string: order, case and spacing all count.
  std::string texto = "<Integrador><Identificador><Valor>" + std::to_string(Numero) +
                      "</Valor></Identificador><Componente Nome=\"VFP-e\"><Metodo Nome=\"" + Metodo +
                      "\"><Construtor><Parametros><Parametro><Nome>chaveAcessoValidador</Nome><Valor>" + Chave +
                      "</Valor></Parametro></Parametros></Construtor><Parametros>";
  // Values go in as they are, without escaping, so the lists passed here must hold the escaped
  // form, such as Banco &amp; Cia.
  for (const auto& [nome, valor] : Parametros)
    texto += "<Parametro><Nome>" + nome + "</Nome><Valor>" + valor + "</Valor></Parametro>";
  return texto + "</Parametros></Metodo></Componente></Integrador>";
}

// A payment with every field filled, so that writing it raises no alert. The tests start from it
// and change just the field they are about.
TEnviarPagamento Pagamento() {
  TEnviarPagamento p;
  p.Identificador = 123;
  p.ChaveAcessoValidador = kChaveValidador;
  p.ChaveRequisicao = "26359854-5698-1365-9856-965478231456";
  p.Estabelecimento = "10";
  p.SerialPOS = "POS-77";
  p.CNPJ = "06157250000116";
  // 18 and 1234.5 have fewer than two decimals, which shows the padding: 18.00 and 1234.50.
  p.IcmsBase = 18;
  p.ValorTotalVenda = 1234.5;
  p.HabilitarMultiplosPagamentos = true;
  // One switch is false while the other two are true, so both words turn up in the expected text.
  p.HabilitarControleAntiFraude = false;
  p.CodigoMoeda = "BRL";
  p.EmitirCupomNFCE = true;
  p.OrigemPagamento = "Mesa 7";
  return p;
}

// The parameters in the order they are written. The names are not quite the field names: SerialPOS
// becomes SerialPos and CNPJ becomes Cnpj, and the text comparison is case-sensitive.
const Pares kParametrosPagamento = {{"ChaveRequisicao", "26359854-5698-1365-9856-965478231456"},
                                    {"Estabelecimento", "10"},
                                    {"SerialPos", "POS-77"},
                                    {"Cnpj", "06157250000116"},
                                    {"IcmsBase", "18.00"},
                                    {"ValorTotalVenda", "1234.50"},
                                    {"HabilitarMultiplosPagamentos", "true"},
                                    {"HabilitarControleAntiFraude", "false"},
                                    {"CodigoMoeda", "BRL"},
                                    {"EmitirCupomNFCE", "true"},
                                    {"OrigemPagamento", "Mesa 7"}};

TStatusPagamento Status() {
  TStatusPagamento s;
  s.Identificador = 124;
  s.ChaveAcessoValidador = kChaveValidador;
  s.CodigoAutorizacao = "AUT9";
  s.Bin = "412345";
  s.DonoCartao = "MARIA DA SILVA";
  s.DataExpiracao = "12/29";
  // The ampersand is here to show escaping: written as &amp; in the command, read back by a parser
  // as a plain ampersand.
  s.InstituicaoFinanceira = "Banco & Cia";
  s.Parcelas = 3;
  s.CodigoPagamento = "PG1";
  s.ValorPagamento = 10.5;
  s.IDFila = 55;
  s.Tipo = "Credito";
  s.UltimosQuatroDigitos = 4321;
  return s;
}

// Values as they stand in the text, so the institution is already escaped. The queue's parameter
// begins with a small letter, idFila, unlike its neighbours.
const Pares kParametrosStatus = {{"CodigoAutorizacao", "AUT9"},
                                 {"Bin", "412345"},
                                 {"DonoCartao", "MARIA DA SILVA"},
                                 {"DataExpiracao", "12/29"},
                                 {"InstituicaoFinanceira", "Banco &amp; Cia"},
                                 {"Parcelas", "3"},
                                 {"CodigoPagamento", "PG1"},
                                 {"ValorPagamento", "10.50"},
                                 {"idFila", "55"},
                                 {"Tipo", "Credito"},
                                 {"UltimosQuatroDigitos", "4321"}};

TVerificarStatusValidador Verificacao() {
  TVerificarStatusValidador v;
  v.Identificador = 125;
  v.ChaveAcessoValidador = kChaveValidador;
  v.IDFila = 55;
  v.CNPJ = "06157250000116";
  return v;
}

// The same CNPJ field is named cnpj here, Cnpj in the payment and CNPJ in the fiscal answer. Each
// command has its own spelling, so these lists cannot share an entry.
const Pares kParametrosVerificacao = {{"idFila", "55"}, {"cnpj", "06157250000116"}};

TRespostaFiscal Fiscal() {
  TRespostaFiscal f;
  f.Identificador = 126;
  f.ChaveAcessoValidador = kChaveValidador;
  f.IDFila = 55;
  f.ChaveAcesso = "35240506157250000116650010000001231123456781";
  // The leading zeros must survive, which they do because the field is text and not a number.
  f.Nsu = "000123";
  f.NumerodeAprovacao = "789";
  f.Bandeira = "VISA";
  f.Adquirente = "STONE";
  f.CNPJ = "06157250000116";
  // Markup inside a value: it must reach the command as escaped text, &lt;linha&gt;, and not as a
  // child element of Valor.
  f.ImpressaoFiscal = "<linha>Cupom</linha>";
  f.NumeroDocumento = "123";
  return f;
}

const Pares kParametrosFiscal = {
    {"idFila", "55"},           {"ChaveAcesso", "35240506157250000116650010000001231123456781"},
    {"Nsu", "000123"},          {"NumerodeAprovacao", "789"},
    {"Bandeira", "VISA"},       {"Adquirente", "STONE"},
    {"CNPJ", "06157250000116"}, {"ImpressaoFiscal", "&lt;linha&gt;Cupom&lt;/linha&gt;"},
    {"NumeroDocumento", "123"}};

// The Valor of the command's Parametro of that Nome, as written.
std::string ValorDe(const std::string& Comando, const std::string& Nome) {
  // Name and opening Valor are searched for as one piece, so a name is matched whole and the value
  // begins right after the match. An empty value, written as <Valor/>, does not match either.
  const std::string marca = "<Nome>" + Nome + "</Nome><Valor>";
  const size_t inicio = Comando.find(marca);
  // A readable marker instead of an empty string, so that a failed comparison tells a missing
  // parameter from a wrong value.
  if (inicio == std::string::npos) return "(no " + Nome + ")";
  const size_t valor = inicio + marca.size();
  // The search for the closing tag starts at the value, so it finds this parameter's end and not
  // an earlier one. Nothing is unescaped: an ampersand comes back as &amp;.
  return Comando.substr(valor, Comando.find("</Valor>", valor) - valor);
}

// What python3's xml.etree reads of a command: the component, the method,
// the constructor's and the method's parameters.
std::string LidoPeloPython(const std::string& Comando) {
  // The command travels as hexadecimal digits, so quotes, angle brackets and bytes above 127 pass
  // through the argument list unchanged; the script turns them back into bytes and decodes them as
  // Windows-1252. It prints one line with number, component and method, then a name=value line per
  // parameter, the constructor's first.
  const RunResult lido = RunPython(
      "import sys, xml.etree.ElementTree as ET\n"
      "raiz = ET.fromstring(bytes.fromhex(sys.argv[1]).decode('cp1252'))\n"
      "m = raiz.find('Componente/Metodo')\n"
      "print(raiz.findtext('Identificador/Valor'), raiz.find('Componente').get('Nome'), m.get('Nome'))\n"
      "for p in m.findall('Construtor/Parametros/Parametro') + m.findall('Parametros/Parametro'):\n"
      "    print(p.findtext('Nome') + '=' + (p.findtext('Valor') or ''))\n",
      {ToHex(Comando)});
  // EXPECT and not ASSERT, since ASSERT can be used only in functions that return void. The output
  // is returned even after a failure, and the comparison in the caller then fails too.
  EXPECT_EQ(lido.ExitStatus, 0) << Comando;
  return lido.Output;
}

// The output LidoPeloPython should give. Names come from Parametros and values from Lidos, paired
// by position, so Lidos needs an entry for each parameter. For the verification: a line "125 VFP-e
// VerificarStatusValidador", the key's line, then idFila=55 and cnpj=06157250000116.
std::string Esperado(int Numero, const std::string& Metodo, const std::string& Chave, const Pares& Parametros,
                     const std::vector<std::string>& Lidos) {
  std::string texto = std::to_string(Numero) + " VFP-e " + Metodo + "\nchaveAcessoValidador=" + Chave + "\n";
  for (size_t i = 0; i < Parametros.size(); ++i) texto += Parametros[i].first + "=" + Lidos[i] + "\n";
  return texto;
}

}  // namespace

// Checks each request twice: its exact text against the layout, and its meaning as an independent
// parser reads it. The two value lists differ where escaping is at work, in the institution and in
// ImpressaoFiscal.
TEST(IntegradorPagamento, CommandsFollowTheValidatorsLayout) {
  const struct {
    std::string Metodo;
    std::function<std::string()> Comando;
    int Numero;
    Pares Parametros;
    std::vector<std::string> Lidos;  // the values as a parser reads them
  } casos[] = {
      {"EnviarPagamento",
       [] { return Pagamento().AsXMLString(); },
       123,
       kParametrosPagamento,
       {"26359854-5698-1365-9856-965478231456", "10", "POS-77", "06157250000116", "18.00", "1234.50", "true", "false",
        "BRL", "true", "Mesa 7"}},
      {"EnviarStatusPagamento",
       [] { return Status().AsXMLString(); },
       124,
       kParametrosStatus,
       {"AUT9", "412345", "MARIA DA SILVA", "12/29", "Banco & Cia", "3", "PG1", "10.50", "55", "Credito", "4321"}},
      {"VerificarStatusValidador",
       [] { return Verificacao().AsXMLString(); },
       125,
       kParametrosVerificacao,
       {"55", "06157250000116"}},
      {"RespostaFiscal",
       [] { return Fiscal().AsXMLString(); },
       126,
       kParametrosFiscal,
       {"55", "35240506157250000116650010000001231123456781", "000123", "789", "VISA", "STONE", "06157250000116",
        "<linha>Cupom</linha>", "123"}},
  };
  // The requests are built inside the lambdas, so each case makes its own when its turn comes. A
  // mismatch is reported with the method's name and the remaining cases still run.
  for (const auto& caso : casos) {
    const std::string comando = caso.Comando();
    EXPECT_EQ(comando, ComandoValidador(caso.Numero, caso.Metodo, kChaveValidador, caso.Parametros)) << caso.Metodo;
    EXPECT_EQ(LidoPeloPython(comando),
              Esperado(caso.Numero, caso.Metodo, kChaveValidador, caso.Parametros, caso.Lidos));
  }

  // Every field filled: no alert.
  TEnviarPagamento pagamento = Pagamento();
  // The writer refers to the caller's object and holds no copy, as the address check shows, so the
  // payment has to outlive it.
  TEnviarPagamentoW escritor(pagamento);
  EXPECT_TRUE(escritor.GerarXml());
  EXPECT_EQ(&escritor.EnviarPagamento(), &pagamento);
  EXPECT_TRUE(escritor.GerarXml()) << "a second text starts afresh";
  // The text holds one command after two calls; had the second call appended to the first, it
  // would hold two.
  EXPECT_EQ(escritor.Gerador().ArquivoFormatoXML(),
            ComandoValidador(123, "EnviarPagamento", kChaveValidador, kParametrosPagamento));
}

TEST(IntegradorPagamento, EmptyOrOversizedFieldsAreWrittenWithAlerts) {
  // A request nobody filled: number and queue are 0, key and CNPJ are empty.
  TVerificarStatusValidador vazio;
  TVerificarStatusValidadorW escritor(vazio);
  // False means that alerts were raised, not that there is no text. The command is complete, with
  // empty strings written as <Valor/>.
  EXPECT_FALSE(escritor.GerarXml());
  EXPECT_EQ(escritor.Gerador().ArquivoFormatoXML(),
            "<Integrador><Identificador><Valor>0</Valor></Identificador><Componente Nome=\"VFP-e\">"
            "<Metodo Nome=\"VerificarStatusValidador\"><Construtor><Parametros><Parametro>"
            "<Nome>chaveAcessoValidador</Nome><Valor/></Parametro></Parametros></Construtor><Parametros>"
            "<Parametro><Nome>idFila</Nome><Valor>0</Valor></Parametro><Parametro><Nome>cnpj</Nome><Valor/>"
            "</Parametro></Parametros></Metodo></Componente></Integrador>");
  // Two alerts, for the key and for cnpj. The zeros of Identificador and idFila count as values
  // and raise none. The paths leave out Componente and Metodo, so the word Construtor is what
  // tells the key's alert from the other.
  EXPECT_EQ(escritor.Gerador().ListaDeAlertas().Text(),
            "TAG:<Integrador><Construtor><Parametros><Parametro> ID:/Valor() - Nenhum valor informado.\r\n"
            "TAG:<Integrador><Parametros><Parametro> ID:/Valor() - Nenhum valor informado.\r\n");

  TRespostaFiscal fiscal = Fiscal();
  // 120 characters are too long for this field, while the short coupon of Fiscal() passes.
  fiscal.ImpressaoFiscal = std::string(120, 'L');
  TRespostaFiscalW longo(fiscal);
  EXPECT_FALSE(longo.GerarXml());
  // The long value is written whole, not cut to the permitted length; a caller that cares has to
  // look at the alerts or at the result of GerarXml.
  EXPECT_NE(longo.Gerador().ArquivoFormatoXML().find("<Valor>" + fiscal.ImpressaoFiscal + "</Valor>"),
            std::string::npos);
  EXPECT_EQ(longo.Gerador().ListaDeAlertas().Count(), 1);
  // The command is there all the same.
  EXPECT_EQ(fiscal.AsXMLString(), longo.Gerador().ArquivoFormatoXML());
}

// A table of small cases, each a lambda that returns text. Several results are joined with a bar
// so that one comparison covers them, and each lambda builds its own objects, so no case can
// affect the next.
TEST(IntegradorPagamento, EdgeCases) {
  const struct {
    const char* Caso;
    std::function<std::string()> Obtido;
    std::string Esperado;
  } casos[] = {
      {"Parcelas 3 and ValorPagamento 10.5",
       [] {
         const std::string c = Status().AsXMLString();
         return ValorDe(c, "Parcelas") + "|" + ValorDe(c, "ValorPagamento");
       },
       "3|10.50"},
      {"the total for an ordinary key", [] { return ValorDe(Pagamento().AsXMLString(), "ValorTotalVenda"); },
       "1234.50"},
      {"the total for the validator's own key",
       [] {
         // The key changes the form of the total alone: 1234.5 becomes 1234,5, with a comma and no
         // padding, while IcmsBase keeps its point and two decimals, 18.00.
         TEnviarPagamento p = Pagamento();
         p.ChaveAcessoValidador = kChaveFixa;
         const std::string c = p.AsXMLString();
         return ValorDe(c, "ValorTotalVenda") + "|" + ValorDe(c, "IcmsBase");
       },
       "1234,5|18.00"},
      {"a whole total for the validator's own key",
       [] {
         TEnviarPagamento p = Pagamento();
         p.ChaveAcessoValidador = kChaveFixa;
         // A whole number gets neither comma nor decimals with this key: 20, where an ordinary key
         // would pad it to two decimals.
         p.ValorTotalVenda = 20;
         return ValorDe(p.AsXMLString(), "ValorTotalVenda");
       },
       "20"},
      {"the validator's key compared whole",
       [] {
         TEnviarPagamento p = Pagamento();
         // The same key in small letters counts as an ordinary one, since the comparison minds
         // case, and the total goes back to 1234.50.
         p.ChaveAcessoValidador = LowerCase(kChaveFixa);
         return ValorDe(p.AsXMLString(), "ValorTotalVenda");
       },
       "1234.50"},
      {"Booleans in lower case",
       [] {
         TEnviarPagamento p = Pagamento();
         // The three switches are the reverse of those in Pagamento(), so between the two cases
         // each is seen as true and as false.
         p.HabilitarMultiplosPagamentos = false;
         p.HabilitarControleAntiFraude = true;
         p.EmitirCupomNFCE = false;
         const std::string c = p.AsXMLString();
         return ValorDe(c, "HabilitarMultiplosPagamentos") + "|" + ValorDe(c, "HabilitarControleAntiFraude") + "|" +
                ValorDe(c, "EmitirCupomNFCE");
       },
       "false|true|false"},
      {"a bare message ends in Retorno",
       [] {
         // With no envelope to read, the whole text becomes Retorno and the integrator's code
         // stays empty, hence the bar at the end of the expected text.
         TRespostaStatusPagamento r;
         r.SetXML("Pagamento nao encontrado");
         return r.Retorno + "|" + r.IntegradorResposta().Codigo;
       },
       "Pagamento nao encontrado|"},
      {"a bare message ends in IdRespostaFiscal",
       [] {
         // The leading spaces and the line end are part of the message: nothing is trimmed.
         TRetornoRespostaFiscal r;
         r.SetXML("  Fila 55 fechada\r\n");
         return r.IdRespostaFiscal;
       },
       "  Fila 55 fechada\r\n"},
      {"a text that is no XML is a bare message, whatever words it holds",
       [] {
         // The word is the tag's name in capitals, but without angle brackets it is plain text,
         // and the message is kept whole.
         TRespostaStatusPagamento r;
         r.SetXML("sem RETORNO aqui");
         return "[" + r.Retorno + "]";
       },
       "[sem RETORNO aqui]"},
      {"a text that is no XML is a bare message, whatever it names",
       [] {
         TRetornoRespostaFiscal r;
         r.SetXML("integrador fora do ar");
         return "[" + r.IdRespostaFiscal + "]";
       },
       "[integrador fora do ar]"},
      {"a retorno in a comment or a CDATA section is none",
       [] {
         // Two decoys come before the real element. A plain search for the tag would stop at the
         // comment and return falso; the markup has to be read as XML to reach verdadeiro.
         TRespostaStatusPagamento r;
         r.SetXML(
             "<Integrador><!-- <retorno>falso</retorno> --><x><![CDATA[<retorno>falso</retorno>]]></x>"
             "<Resposta><retorno>verdadeiro</retorno></Resposta></Integrador>");
         return "[" + r.Retorno + "]";
       },
       "[verdadeiro]"},
      {"Clear keeps the switches, the currency, the coupon and the origin",
       [] {
         // The expected text in pieces: 0 for the number followed by five empty strings; 0.000000
         // for the two amounts added together; then what Clear keeps, 1 and 0 for the switches,
         // BRL, 1 for the coupon and Mesa 7.
         TEnviarPagamento p = Pagamento();
         p.Clear();
         return std::to_string(p.Identificador) + p.ChaveAcessoValidador + p.ChaveRequisicao + p.Estabelecimento +
                p.SerialPOS + p.CNPJ + "|" + std::to_string(p.IcmsBase + p.ValorTotalVenda) + "|" +
                std::to_string(p.HabilitarMultiplosPagamentos) + std::to_string(p.HabilitarControleAntiFraude) +
                p.CodigoMoeda + std::to_string(p.EmitirCupomNFCE) + p.OrigemPagamento;
       },
       "0|0.000000|10BRL1Mesa 7"},
      {"an identificador that is no number",
       [] {
         // The conversion error reaches the caller, with the offending word in its message; the
         // number does not quietly become 0.
         TEnviarPagamento p;
         return MessageOf<EConvertError>([&] { p.SetAsXMLString("<identificador>doze</identificador>"); });
       },
       "'doze' is not a valid integer value"},
  };
  for (const auto& caso : casos) EXPECT_EQ(caso.Obtido(), caso.Esperado) << caso.Caso;
}

// Compares a cleared request with a new one through their text, so every field that is written
// gets covered. The payment is left out because its Clear keeps five of its fields.
TEST(IntegradorPagamento, RequestsClearEverythingElse) {
  TStatusPagamento s = Status();
  s.Clear();
  EXPECT_EQ(s.AsXMLString(), TStatusPagamento().AsXMLString());
  TVerificarStatusValidador v = Verificacao();
  v.Clear();
  EXPECT_EQ(v.AsXMLString(), TVerificarStatusValidador().AsXMLString());
  TRespostaFiscal f = Fiscal();
  f.Clear();
  EXPECT_EQ(f.AsXMLString(), TRespostaFiscal().AsXMLString());
  // A new request carries the number 0, so two empty texts could not pass for equal above.
  EXPECT_NE(TRespostaFiscal().AsXMLString().find("<Valor>0</Valor>"), std::string::npos);
}

TEST(IntegradorPagamento, APaymentRequestIsReadFromText) {
  // Starts from a filled payment and not an empty one, so that fields the reader skips can be
  // recognised by their old values.
  TEnviarPagamento p = Pagamento();
  // Tag names are matched whatever their case, as chaverequisicao and ESTABELECIMENTO show, and
  // entities are decoded. The total comes with a decimal comma and IcmsBase with a point; both
  // must be read as numbers.
  p.SetAsXMLString("<Pagamento><Identificador>77</Identificador><ChaveAcessoValidador>" + kChaveFixa +
                   "</ChaveAcessoValidador><chaverequisicao>R-1</chaverequisicao><ESTABELECIMENTO>3</ESTABELECIMENTO>"
                   "<Cnpj>11222333000181</Cnpj><SerialPos>S &amp; N</SerialPos><IcmsBase>12.34</IcmsBase>"
                   "<ValorTotalVenda>1234,5</ValorTotalVenda><OrigemPagamento>outra</OrigemPagamento>"
                   "<CodigoMoeda>USD</CodigoMoeda></Pagamento>");
  EXPECT_EQ(p.Identificador, 77);
  EXPECT_EQ(p.ChaveAcessoValidador, kChaveFixa);
  EXPECT_EQ(p.ChaveRequisicao, "R-1");
  EXPECT_EQ(p.Estabelecimento, "3");
  EXPECT_EQ(p.CNPJ, "11222333000181");
  EXPECT_EQ(p.SerialPOS, "S & N");
  EXPECT_DOUBLE_EQ(p.IcmsBase, 12.34);
  EXPECT_DOUBLE_EQ(p.ValorTotalVenda, 1234.5);
  // Fields it does not read keep their values.
  EXPECT_EQ(p.OrigemPagamento, "Mesa 7");
  // The text says USD, yet the currency stays BRL: like the origin, it is written to a command but
  // not read from a text.
  EXPECT_EQ(p.CodigoMoeda, "BRL");
  EXPECT_TRUE(p.EmitirCupomNFCE);

  // The command itself nests its number in a Valor: no number to read.
  TEnviarPagamento q;
  // So AsXMLString and SetAsXMLString are no round trip: what the first writes, the second
  // refuses.
  EXPECT_THROW(q.SetAsXMLString(Pagamento().AsXMLString()), EConvertError);
  // An empty text has no number either and raises the same error, so a caller must be ready for
  // the exception.
  EXPECT_THROW(q.SetAsXMLString(""), EConvertError);
}

TEST(IntegradorPagamento, AnswersAreRead) {
  // The common head of the answers; fim closes what it leaves open, and each answer puts its own
  // elements between the two.
  const std::string envelope =
      "<Integrador><Identificador><Valor>12</Valor></Identificador><IntegradorResposta>"
      "<Codigo>AP</Codigo><Valor>ok</Valor></IntegradorResposta><Resposta>";
  const std::string fim = "</Resposta></Integrador>";

  TRespostaPagamento pagamento;
  pagamento.SetXML(envelope +
                   "<IDPagamento>321</IDPagamento><Mensagem>Pagamento &amp; fila</Mensagem>"
                   "<StatusPagamento>Pendente</StatusPagamento><retorno>1234</retorno>" +
                   fim);
  EXPECT_EQ(pagamento.IDPagamento, 321);
  EXPECT_EQ(pagamento.Mensagem, "Pagamento & fila");
  EXPECT_EQ(pagamento.StatusPagamento, "Pendente");
  EXPECT_EQ(pagamento.Retorno, "1234");
  // The number comes from the envelope's Identificador, a sibling of IntegradorResposta, while
  // Codigo comes from inside that element. The object gathers both.
  EXPECT_EQ(pagamento.IntegradorResposta().Identificador, 12);
  EXPECT_EQ(pagamento.IntegradorResposta().Codigo, "AP");
  // Reading again starts from nothing; Clear leaves the text.
  pagamento.SetAsXMLString("<retorno>9</retorno>");
  // Absent elements give 0 or an empty string, not the value of the answer before, so one object
  // can read several answers in turn.
  EXPECT_EQ(pagamento.IDPagamento, 0);
  EXPECT_EQ(pagamento.Mensagem, "");
  EXPECT_EQ(pagamento.Retorno, "9");
  EXPECT_EQ(pagamento.IntegradorResposta().Codigo, "");
  pagamento.Clear();
  EXPECT_EQ(pagamento.Retorno, "");
  // The text last read outlives Clear, which empties just the values taken from it. XML() and
  // AsXMLString() both still return it.
  EXPECT_EQ(pagamento.XML(), "<retorno>9</retorno>");
  EXPECT_EQ(pagamento.AsXMLString(), "<retorno>9</retorno>");

  TRespostaVerificarStatusValidador verificacao;
  // An answer with all its fields, to check each one's type: Parcelas and IdFila become integers,
  // ValorPagamento a floating-point number, while CodigoPagamento stays text although it holds
  // digits.
  verificacao.SetXML(envelope +
                     "<CodigoAutorizacao>A1</CodigoAutorizacao><Bin>412345</Bin><DonoCartao>MARIA</DonoCartao>"
                     "<DataExpiracao>12/29</DataExpiracao><InstituicaoFinanceira>Banco</InstituicaoFinanceira>"
                     "<Parcelas>3</Parcelas><UltimosQuatroDigitos>4321</UltimosQuatroDigitos>"
                     "<CodigoPagamento>99</CodigoPagamento><ValorPagamento>10.50</ValorPagamento><IdFila>55</IdFila>"
                     "<Tipo>Credito</Tipo><retorno>ok</retorno>" +
                     fim);
  EXPECT_EQ(verificacao.CodigoAutorizacao, "A1");
  EXPECT_EQ(verificacao.Bin, "412345");
  EXPECT_EQ(verificacao.DonoCartao, "MARIA");
  EXPECT_EQ(verificacao.DataExpiracao, "12/29");
  EXPECT_EQ(verificacao.InstituicaoFinanceira, "Banco");
  EXPECT_EQ(verificacao.Parcelas, 3);
  EXPECT_EQ(verificacao.UltimosQuatroDigitos, 4321);
  EXPECT_EQ(verificacao.CodigoPagamento, "99");
  EXPECT_DOUBLE_EQ(verificacao.ValorPagamento, 10.5);
  EXPECT_EQ(verificacao.IDFila, 55);
  EXPECT_EQ(verificacao.Tipo, "Credito");
  EXPECT_EQ(verificacao.Retorno, "ok");
  EXPECT_EQ(verificacao.IntegradorResposta().Valor, "ok");
  verificacao.Clear();
  EXPECT_EQ(verificacao.Parcelas, 0);
  EXPECT_EQ(verificacao.IntegradorResposta().Identificador, 0);
  // Here too the text is kept when the values are cleared.
  EXPECT_FALSE(verificacao.XML().empty());

  TRespostaStatusPagamento status;
  status.SetXML(envelope + "<retorno>Confirmado</retorno>" + fim);
  EXPECT_EQ(status.Retorno, "Confirmado");
  EXPECT_EQ(status.IntegradorResposta().Identificador, 12);

  TRetornoRespostaFiscal fiscal;
  fiscal.SetXML(envelope + "<retorno>RF-9</retorno>" + fim);
  // This class puts the content of retorno into IdRespostaFiscal, where the other answers have
  // Retorno.
  EXPECT_EQ(fiscal.IdRespostaFiscal, "RF-9");
  EXPECT_EQ(fiscal.IntegradorResposta().Codigo, "AP");
}

// The fields can also be reached by name at run time. A renamed property would still compile and
// fail here.
TEST(IntegradorPagamento, PublishesTheFields) {
  TEnviarPagamento p = Pagamento();
  EXPECT_DOUBLE_EQ(GetPropValue(p, "ValorTotalVenda").AsDouble(), 1234.5);
  SetPropValue(p, "OrigemPagamento", Variant("Balcao"));
  EXPECT_EQ(p.OrigemPagamento, "Balcao");
  TRespostaStatusPagamento r;
  // Setting the XML property parses the text just as SetXML does: the bare message ends up in
  // Retorno.
  SetPropValue(r, "XML", Variant("mensagem"));
  EXPECT_EQ(r.Retorno, "mensagem");
  // The property hands out the object's own member and not a copy, so the pointer is good only as
  // long as r lives.
  EXPECT_EQ(GetPropValue(r, "IntegradorResposta").AsObject(), &r.IntegradorResposta());
}

// --- Through the integrator ----------------------------------------------------------------

TEST_F(IntegradorTest, TheFourCommandsGoThroughTheIntegrator) {
  // Fixes the random draw, so every command below gets the number 499999. It has to stay in scope
  // until the last command is sent.
  ScopedRandom sorteio([] { return 0x80000000u; });
  const std::string cabeca =
      "<Integrador><Identificador><Valor>{sessao}</Valor></Identificador>"
      "<IntegradorResposta><Codigo>AP</Codigo><Valor>ok</Valor></IntegradorResposta>"
      "<Resposta>";
  const std::string fim = "</Resposta></Integrador>";
  // The answers are given in this order, one per command taken, so the calls below must follow the
  // same order. {sessao} is replaced by the number of the command being answered.
  FakeIntegrador& fake = Integrar(Plano({
      cabeca + "<IDPagamento>321</IDPagamento><StatusPagamento>Pendente</StatusPagamento><retorno>1</retorno>" + fim,
      cabeca + "<retorno>Confirmado</retorno>" + fim,
      cabeca + "<Parcelas>3</Parcelas><retorno>2</retorno>" + fim,
      cabeca + "<retorno>RF-9</retorno>" + fim,
  }));
  std::vector<std::string> log;
  Integrador.SetOnGravarLog([&](const std::string& linha, bool&) { log.push_back(linha); });
  // What the four commands leave alone.
  Integrador.SetNomeMetodo("Anterior");
  Integrador.SetNomeComponente("NFCE");
  Integrador.Parametros().Add("cUF=35");
  Integrador.Respostas().Add("anterior");

  TEnviarPagamento pagamento = Pagamento();
  // The call writes the number it drew into the caller's request: 123 goes in and 499999 is there
  // afterwards. The request is therefore changed by being sent.
  const auto respostaPagamento = Integrador.EnviarPagamento(pagamento);
  EXPECT_EQ(pagamento.Identificador, 499999);
  EXPECT_EQ(respostaPagamento->IDPagamento, 321);
  EXPECT_EQ(respostaPagamento->StatusPagamento, "Pendente");
  EXPECT_EQ(respostaPagamento->Retorno, "1");
  EXPECT_EQ(respostaPagamento->XML(), Integrador.UltimaResposta());
  EXPECT_EQ(respostaPagamento->IntegradorResposta().Identificador, 499999);

  TStatusPagamento status = Status();
  EXPECT_EQ(Integrador.EnviarStatusPagamento(status)->Retorno, "Confirmado");
  TVerificarStatusValidador verificacao = Verificacao();
  EXPECT_EQ(Integrador.VerificarStatusValidador(verificacao)->Parcelas, 3);
  TRespostaFiscal fiscal = Fiscal();
  EXPECT_EQ(Integrador.RespostaFiscal(fiscal)->IdRespostaFiscal, "RF-9");

  const std::string nomes[] = {"EnviarPagamento", "EnviarStatusPagamento", "VerificarStatusValidador",
                               "RespostaFiscal"};
  // Stops the test if a command is missing, since the loop reads the record of each of the four.
  ASSERT_EQ(fake.ComandosTomados(), 4);
  for (int i = 0; i < 4; ++i) {
    const std::vector<std::string> lido = fake.Comando(i + 1);
    ASSERT_GT(lido.size(), 5u);
    // These file names hold just the method in small letters and the number,
    // enviarpagamento-499999.xml; the names made by Enviar also carry date and time.
    EXPECT_EQ(lido[0], "arquivo=" + LowerCase(nomes[i]) + "-499999.xml");
    EXPECT_EQ(lido[3], "componente=VFP-e");
    EXPECT_EQ(lido[4], "metodo=" + nomes[i]);
    EXPECT_EQ(lido[5], "construtor=chaveAcessoValidador=" + kChaveValidador);
  }
  // The text matches because the request now holds the drawn number; with its old 123 it would
  // not.
  EXPECT_EQ(fake.BytesComando(1), pagamento.AsXMLString());
  EXPECT_EQ(fake.BytesComando(4), fiscal.AsXMLString());
  // The logged text already carries the drawn number, so the number must be set before this line
  // is logged.
  EXPECT_EQ(log[0], "EnviarPagamento( " + pagamento.AsXMLString() + " )");

  EXPECT_EQ(Integrador.NomeMetodo(), "Anterior");
  EXPECT_EQ(Integrador.NomeComponente(), "NFCE");
  EXPECT_EQ(Integrador.Parametros().ToVector(), std::vector<std::string>{"cUF=35"});
  // The answer goes into the returned object alone; the list that Enviar fills with the pieces
  // split at each bar is not touched.
  EXPECT_EQ(Integrador.Respostas().ToVector(), std::vector<std::string>{"anterior"});
  EXPECT_EQ(Arquivos(Saida), std::vector<std::string>{});
}

// Integrar is not called, so nobody takes the command or answers it. The wait has to end by
// itself, in an exception and not in an empty answer.
TEST_F(IntegradorTest, AValidatorCommandWithoutAnAnswerFails) {
  TVerificarStatusValidador verificacao = Verificacao();
  EXPECT_EQ(MessageOf<EComandoIntegradorException>([&] { Integrador.VerificarStatusValidador(verificacao); }),
            "Sem Resposta do Integrador");
  EXPECT_TRUE(Integrador.ErroTimeout());
  // The command nobody took is removed again, so an integrator that starts later does not carry
  // out a request its caller has given up on.
  EXPECT_EQ(Arquivos(Entrada), std::vector<std::string>{});
}
