/*
 * Checks how typed values become XML elements with alerts, and how element text becomes typed
 * values again. The writing tests hand AddNode and its relatives a field kind, size limits and a
 * value, then compare the element and the writer's alert list with literals or with what python
 * prints. The reading tests load a document and pass its nodes to the free reading functions or to
 * a small reader. Alerts and options live in the writer, so many cases make a new one, and the
 * reading hook is a global that must be reset after use.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "foundation/runtime/DateTime.h"
#include "tests/common/TempDir.h"
#include "tests/xml/XmlTestSupport.h"
#include "xml/QuilXmlReader.h"
#include "xml/QuilXmlWriter.h"

namespace quil {
namespace {

using Writer = test::TPlainWriter;

// Parses the text that CarregarArquivo left in Arquivo(), so a file or stream must be loaded
// before LerXml is called.
class Reader : public TQuilXmlReader {
public:
  bool LerXml() override {
    Document().LoadFromXml(Arquivo());
    return true;
  }
};

// A python float literal of the same double.
std::string PyFloat(double v) {
  // Seventeen significant digits bring back the same double. A whole value such as 5.0 comes out
  // as 5, an integer to python, which the f masks used here accept as well.
  char text[32];
  std::snprintf(text, sizeof text, "%.17g", v);
  return text;
}

// The element as the writer's document saves it (no self-closed tags).
std::string Outer(std::unique_ptr<TQuilXmlNode> node) {
  // A null node means that the writer left the element out; the marker keeps that apart from an
  // element written empty.
  if (!node) return "<null>";
  TQuilXmlDocument document;
  document.SetSaveOptions({XML_SAVE_NO_DECL, XML_SAVE_NO_EMPTY});
  document.SetRootElement(std::move(node));
  std::string xml = document.Xml();
  // Drops the line break that ends the saved document.
  return xml.substr(0, xml.size() - 1);
}

TEST(XmlWriter, AlertLinesAndElementsFollowTheLayoutLimits) {
  struct Case {
    TQuilTipoCampo tipo;
    // With ocorrencias 0 an empty value leaves the element out without an alert; with 1 it is
    // written empty and reported, as the first two rows show.
    int16_t min, max, ocorrencias;
    Variant valor;
    std::string outer;
    std::string alerta;
  };
  // Some rows fix exceptions. With a minimum of 3, "ab" is reported but the single character "a"
  // is not. 1234567890123.25 has 16 characters and passes a maximum of 15, so the separator is not
  // counted. In the last row the ends are trimmed, inner spaces collapse, the line break becomes a
  // semicolon and accents are dropped, giving "a b;cao". A value that breaks a rule is still
  // written as it is, next to its alert.
  const std::vector<Case> cases = {
      {tcStr, 2, 60, 1, Variant(""), "<xNome></xNome>",
       "TAG:%TAGNIVEL% ID:C03/xNome(Razão Social) - Nenhum valor informado."},
      {tcStr, 2, 60, 0, Variant(""), "<null>", ""},
      {tcStr, 3, 5, 1, Variant("ab"), "<xNome>ab</xNome>",
       "TAG:%TAGNIVEL% ID:C03/xNome(Razão Social) - Tamanho menor que o mínimo permitido [ab]."},
      {tcStr, 3, 5, 1, Variant("a"), "<xNome>a</xNome>", ""},
      {tcStr, 1, 3, 1, Variant("abcd"), "<xNome>abcd</xNome>",
       "TAG:%TAGNIVEL% ID:C03/xNome(Razão Social) - Tamanho maior que o máximo permitido [abcd]."},
      {tcDe2, 1, 15, 1, Variant(10), "<xNome>10.00</xNome>", ""},
      {tcDe2, 1, 15, 1, Variant(1234567890123.25), "<xNome>1234567890123.25</xNome>", ""},
      {tcInt, 0, 9, 0, Variant("abc"), "<null>", ""},
      {tcInt, 3, 9, 1, Variant(7), "<xNome>007</xNome>", ""},
      {tcDat, 0, 10, 0, Variant::FromDate(0), "<null>", ""},
      {tcDat, 0, 10, 1, Variant::FromDate(EncodeDate(2024, 1, 5)), "<xNome>2024-01-05</xNome>", ""},
      {tcDatCFe, 0, 10, 1, Variant::FromDate(EncodeDate(2024, 1, 5)), "<xNome>20240105</xNome>", ""},
      {tcDatHor, 0, 19, 1, Variant::FromDate(EncodeDateTime(2024, 1, 5, 9, 8, 7, 0)),
       "<xNome>2024-01-05T09:08:07</xNome>", ""},
      {tcHorCFe, 0, 6, 1, Variant::FromDate(EncodeTime(9, 8, 7, 0)), "<xNome>090807</xNome>", ""},
      {tcDatVcto, 0, 10, 1, Variant::FromDate(EncodeDate(2024, 1, 5)), "<xNome>05/01/2024</xNome>", ""},
      {tcEsp, 0, 5, 1, Variant("12a"), "<xNome>12a</xNome>",
       "TAG:%TAGNIVEL% ID:C03/xNome(Razão Social) - Conteúdo inválido."},
      {tcBool, 0, 5, 1, Variant(true), "<xNome>true</xNome>", ""},
      {tcNumStr, 4, 5, 1, Variant(" 12 "), "<xNome>0012</xNome>", ""},
      {tcStr, 0, 60, 1, Variant("  a   b\r\nção "), "<xNome>a b;cao</xNome>", ""},
  };
  for (const Case& c : cases) {
    // A new writer for each row, so that the list holds the alerts of that row alone.
    Writer writer;
    // The identifier is passed with spaces around it, and the alerts show it trimmed.
    EXPECT_EQ(Outer(writer.AddNode(c.tipo, " C03 ", "xNome", c.min, c.max, c.ocorrencias, c.valor, "Razão Social")),
              c.outer)
        << VarToStr(c.valor);

    // Text() ends each alert with CR LF, so the line end is expected only where there is an alert.
    EXPECT_EQ(writer.ListaDeAlertas().Text(), c.alerta.empty() ? "" : c.alerta + "\r\n") << VarToStr(c.valor);
  }
}

TEST(XmlWriter, DecimalOptionsAndAttributes) {
  Writer writer;
  // The option drops decimals that are zero: 10 gives 10 here, where the table above expects
  // 10.00.
  writer.Opcoes().SuprimirDecimais = true;
  EXPECT_EQ(Outer(writer.AddNode(tcDe2, "X", "v", 1, 15, 1, Variant(10))), "<v>10</v>");
  {
    // A whole number beyond a 64-bit integer is written in plain digits too.
    Writer large;
    large.Opcoes().SuprimirDecimais = true;
    EXPECT_EQ(Outer(large.AddNode(tcDe2, "X", "v", 1, 40, 1, Variant(1e17))), "<v>100000000000000000</v>");
    // The expected digits are those of the double nearest to 1e30, not a one followed by thirty
    // zeros. The maximum of 40 leaves room, so no size alert is raised.
    EXPECT_EQ(Outer(large.AddNode(tcDe2, "X", "v", 1, 40, 1, Variant(1e30))), "<v>1000000000000000019884624838656</v>");
    EXPECT_EQ(Outer(large.AddNode(tcDe2, "X", "v", 1, 40, 1, Variant(-2.5e20))), "<v>-250000000000000000000</v>");
    EXPECT_EQ(large.ListaDeAlertas().Count(), 0);
  }
  writer.Opcoes().SuprimirDecimais = false;
  writer.Opcoes().DecimalChar = ',';
  EXPECT_EQ(Outer(writer.AddNode(tcDe4, "X", "v", 1, 15, 1, Variant(2.5))), "<v>2,5000</v>");
  // The attribute is given as plain text; the spaces around the equals sign go and the value gets
  // its quotes.
  EXPECT_EQ(Outer(writer.AddNode(tcStr, "X", "det", 1, 15, 1, Variant("x"), "", true, "nItem = 1")),
            "<det nItem=\"1\">x</det>");
  writer.Opcoes().SomenteValidar = true;
  // With SomenteValidar set the call gives no node, though an empty value with one occurrence
  // would otherwise be written as an empty element. The alert is still recorded, and it is the
  // first on this writer because the earlier calls raised none.
  EXPECT_EQ(writer.AddNode(tcStr, "X", "a", 2, 3, 1, Variant("")), nullptr);
  EXPECT_EQ(writer.ListaDeAlertas().Count(), 1);
  writer.SetPrefixoPadrao("ns");
  EXPECT_EQ(writer.CreateElement("NFe")->Name(), "ns:NFe");
  EXPECT_EQ(writer.ObterNomeArquivo(), "");
}

// Money rounds from its exact four decimals, halves away from zero, as
// python's decimal module rounds them; through the nearest double a half
// cent such as 1.005 would go down. What rounds to zero has no sign.
TEST(XmlWriter, MoneyRoundsFromItsExactDigits) {
  // Raw amounts in ten-thousandths. 10050 is 1.005 and gives 1.01 with two places; -50 is -0.0050
  // and gives -0.01, while -49 gives 0.00 without a sign. INT64_MIN is the lower end of the range:
  // its negation does not fit in 64 bits, and neither does the raw value scaled up to ten places.
  const std::vector<int64_t> brutos{10050,     -10050, 25, 12345, 99995, -99995, 1, -10, -49, -50, 922337203685477580LL,
                                    INT64_MIN, 0};
  std::string script = "from decimal import Decimal, ROUND_HALF_UP\n";
  for (int64_t bruto : brutos)
    for (int casas : {2, 3, 10})
      script += "q = (Decimal(" + std::to_string(bruto) + ") / 10000).quantize(Decimal(1).scaleb(-" +
                std::to_string(casas) +
                "), rounding=ROUND_HALF_UP)\nprint(format(q.copy_abs() if q == 0 else q, 'f'))\n";
  const std::vector<std::string> esperado = test::PythonLines(script);
  // One line for each amount and each of the three precisions. The loops below take them through a
  // running index, so the count must be right first, and the kinds must stay in the order of the
  // places 2, 3 and 10 in the script.
  ASSERT_EQ(esperado.size(), brutos.size() * 3);
  Writer writer;
  size_t i = 0;
  for (int64_t bruto : brutos)
    for (TQuilTipoCampo tipo : {tcDe2, tcDe3, tcDe10}) {
      const Variant valor(Currency::FromRaw(bruto));
      EXPECT_EQ(writer.AddNode(tipo, "X", "v", 1, 40, 1, valor)->Content(), esperado[i++]) << bruto;
    }
  // The decimal character applies to money as it does to floating values.
  writer.Opcoes().DecimalChar = ',';
  EXPECT_EQ(writer.AddNode(tcDe2, "X", "v", 1, 15, 1, Variant(Currency::FromRaw(10050)))->Content(), "1,01");
}

// Numbers are padded as python pads them: the sign first, then the zeros.
TEST(XmlWriter, ZerosGoBetweenTheSignAndTheDigits) {
  struct Case {
    TQuilTipoCampo tipo;
    // Has to agree with the kind in the same row, because the python mask is built from this
    // number.
    int casas;  // 0 for the integer kinds
    int16_t min;
    double valor;
  };
  // Traced: -5 with a minimum of 3 gives -05. For tcDe2, -5.0 with a minimum of 6 is formatted to
  // a width of 7 and gives -005.00. Rows whose number is already longer than the minimum, such as
  // -1234.5 with 3, show that nothing is cut.
  const Case cases[] = {
      {tcInt, 0, 3, -5},       {tcInt, 0, 3, 5},        {tcInt, 0, 5, -123},    {tcInt, 0, 2, -5},
      {tcInt64, 0, 12, -1234}, {tcInt64, 0, 3, -12345}, {tcDe2, 2, 6, -5.0},    {tcDe2, 2, 6, 5.0},
      {tcDe3, 3, 9, -0.25},    {tcDe4, 4, 10, -12.5},   {tcDe2, 2, 3, -1234.5}, {tcDe2, 2, 1, -0.5},
  };
  std::string script;
  std::vector<std::string> ours;
  for (const Case& c : cases) {
    Writer writer;
    // Integer kinds receive a 64-bit integer, not a double, and the script likewise gets an
    // integer literal, since python's d format refuses a float.
    const Variant valor = c.casas == 0 ? Variant(static_cast<int64_t>(c.valor)) : Variant(c.valor);
    auto node = writer.AddNode(c.tipo, "X", "v", c.min, 40, 1, valor);
    ours.push_back(node ? node->Content() : "<null>");
    // The writer gives the separator its own place within the minimum.
    const int width = c.casas == 0 ? c.min : c.min + 1;
    script += c.casas == 0 ? "print(format(" + std::to_string(static_cast<int64_t>(c.valor)) + ", '0" +
                                 std::to_string(width) + "d'))\n"
                           : "print(format(" + PyFloat(c.valor) + ", '0" + std::to_string(width) + "." +
                                 std::to_string(c.casas) + "f'))\n";
  }
  // One python run answers for all rows; its lines come in the order in which the rows were
  // written.
  EXPECT_EQ(ours, test::PythonLines(script));
}

// Values the float mask would write with an exponent come out in the plain
// digits of the double held, as python writes them, with the size alert where
// the layout's size is exceeded.
TEST(XmlWriter, LargeDecimalsAreWrittenInPlainDigits) {
  // The fourth value has no exact double, so both sides must show the digits of the nearest one
  // rather than those typed here.
  const double values[] = {1e18, 1.5e18, -2.5e19, 123456789012345678901234.0, 1e15};
  std::string script;
  std::vector<std::string> ours;
  for (const double v : values) {
    Writer writer;
    ours.push_back(writer.AddNode(tcDe2, "X", "v", 1, 40, 1, Variant(v))->Content());
    EXPECT_EQ(writer.ListaDeAlertas().Count(), 0) << v;
    script += "print(format(" + PyFloat(v) + ", '.2f'))\n";
  }
  EXPECT_EQ(ours, test::PythonLines(script));

  Writer writer;
  // Nineteen digits and two decimals exceed the maximum of 15. The value is written whole all the
  // same, and the excess shows only in the alert.
  EXPECT_EQ(writer.AddNode(tcDe2, "W16", "vProd", 1, 15, 1, Variant(1.5e18))->Content(), "1500000000000000000.00");
  // ASSERT, because the next check reads the first alert.
  ASSERT_EQ(writer.ListaDeAlertas().Count(), 1);
  EXPECT_NE(writer.ListaDeAlertas()[0].find("Tamanho maior que o máximo permitido"), std::string::npos)
      << writer.ListaDeAlertas()[0];
}

TEST(XmlWriter, CnpjAndCpf) {
  {
    Writer writer;
    // Punctuation is removed before the digits are counted: eleven remain, so the element is a
    // CPF.
    EXPECT_EQ(Outer(writer.AddNodeCNPJCPF("E02", "E03", "123.456.789-09", true, true)), "<CPF>12345678909</CPF>");
    EXPECT_EQ(writer.ListaDeAlertas().Count(), 0);
  }
  {
    Writer writer;
    // An empty number that must be present is filled with fourteen zeros as a CNPJ, and then
    // reported as invalid.
    EXPECT_EQ(Outer(writer.AddNodeCNPJCPF("E02", "E03", "", true, true)), "<CNPJ>00000000000000</CNPJ>");
    EXPECT_EQ(writer.ListaDeAlertas().Text(), "TAG:%TAGNIVEL% ID:E02/CNPJ(CNPJ) - Conteúdo inválido.\r\n");
  }
  {
    Writer writer;
    // Twelve digits without zero filling are written unchanged and reported twice: once for the
    // CNPJ element, and once for the pair, under both identifiers.
    EXPECT_EQ(Outer(writer.AddNodeCNPJCPF("E02", "E03", "123456789012", true, false)), "<CNPJ>123456789012</CNPJ>");
    EXPECT_EQ(writer.ListaDeAlertas().Text(),
              "TAG:%TAGNIVEL% ID:E02/CNPJ(CNPJ) - Conteúdo inválido.\r\n"
              "TAG:%TAGNIVEL% ID:E02-E03/CNPJ-CPF(CNPJ/CPF) - Conteúdo inválido.\r\n");
  }
  // A longer number keeps every digit, zero-filled or not, and is reported:
  // cutting it would make a plausible but wrong CNPJ.
  for (const char* numero : {"587165230001191", "5871652300011912"}) {
    for (const bool preencheZeros : {true, false}) {
      Writer writer;
      EXPECT_EQ(Outer(writer.AddNodeCNPJCPF("E02", "E03", numero, true, preencheZeros)),
                std::string("<CNPJ>") + numero + "</CNPJ>");
      // The order of the alerts is part of the expectation: size first, then the element, then the
      // pair.
      EXPECT_EQ(writer.ListaDeAlertas().Text(),
                std::string("TAG:%TAGNIVEL% ID:E02/CNPJ() - Tamanho maior que o máximo permitido [") + numero +
                    "].\r\n"
                    "TAG:%TAGNIVEL% ID:E02/CNPJ(CNPJ) - Conteúdo inválido.\r\n"
                    "TAG:%TAGNIVEL% ID:E02-E03/CNPJ-CPF(CNPJ/CPF) - Conteúdo inválido.\r\n")
          << numero << " " << preencheZeros;
    }
  }
  {
    Writer writer;
    // Thirteen digits are taken as a CNPJ and filled to fourteen with a leading zero. The alert
    // for the pair is then absent, unlike in the unfilled case above.
    EXPECT_EQ(Outer(writer.AddNodeCNPJCPF("E02", "E03", "5871652300019", true, true)), "<CNPJ>05871652300019</CNPJ>");
    EXPECT_EQ(writer.ListaDeAlertas().Text(), "TAG:%TAGNIVEL% ID:E02/CNPJ(CNPJ) - Conteúdo inválido.\r\n");
  }
  {
    Writer writer;
    // The third argument decides what is written: 1600 gives an empty element and 1058 the bare
    // digits. Neither raises an alert.
    EXPECT_EQ(Outer(writer.AddNodeCNPJ("C02", "58.716.523/0001-19", 1600, true)), "<CNPJ></CNPJ>");
    EXPECT_EQ(writer.ListaDeAlertas().Count(), 0);
    EXPECT_EQ(Outer(writer.AddNodeCNPJ("C02", "58.716.523/0001-19", 1058, true)), "<CNPJ>58716523000119</CNPJ>");
    EXPECT_EQ(writer.ListaDeAlertas().Count(), 0);
  }
}

TEST(XmlWriter, SignatureTreeAndItsReadingBack) {
  Writer writer;
  TSignature values;
  values.URI = "#NFe1";
  values.DigestValue = "ZGln";
  values.SignatureValue = "c2ln";
  values.X509Certificate = "Y2Vy";
  writer.Document().SetRootElement(writer.CreateElement("NFe"));
  // The document takes ownership of the new node, and AppendChild returns a plain pointer into the
  // tree. It is read again below, so the writer has to outlive that use.
  TQuilXmlNode* signature = writer.Document().Root()->AppendChild(writer.GerarSignature(values));
  EXPECT_EQ(
      writer.Document().Xml(),
      "<NFe><Signature xmlns=\"http://www.w3.org/2000/09/xmldsig#\"><SignedInfo>"
      "<CanonicalizationMethod Algorithm=\"http://www.w3.org/TR/2001/REC-xml-c14n-20010315\"></CanonicalizationMethod>"
      "<SignatureMethod Algorithm=\"http://www.w3.org/2000/09/xmldsig#rsa-sha1\"></SignatureMethod>"
      "<Reference URI=\"#NFe1\"><Transforms>"
      "<Transform Algorithm=\"http://www.w3.org/2000/09/xmldsig#enveloped-signature\"></Transform>"
      "<Transform Algorithm=\"http://www.w3.org/TR/2001/REC-xml-c14n-20010315\"></Transform></Transforms>"
      "<DigestMethod Algorithm=\"http://www.w3.org/2000/09/xmldsig#sha1\"></DigestMethod>"
      "<DigestValue>ZGln</DigestValue></Reference></SignedInfo><SignatureValue>c2ln</SignatureValue>"
      "<KeyInfo><X509Data><X509Certificate>Y2Vy</X509Certificate></X509Data></KeyInfo></Signature></NFe>\n");
  TSignature back;
  LerSignature(signature, back);
  EXPECT_EQ(back.URI, "#NFe1");
  EXPECT_EQ(back.X509Certificate, "Y2Vy");

  // The same structure with a ds prefix on each element: the reading must find them whatever the
  // prefix, and it trims the URI from " #x " to "#x". It reuses back, so the new values must
  // replace those of the first reading.
  TQuilXmlDocument prefixed;
  prefixed.LoadFromXml(
      "<ds:Signature xmlns:ds=\"http://www.w3.org/2000/09/xmldsig#\"><ds:SignedInfo><ds:Reference URI=\" #x \">"
      "<ds:DigestValue>d</ds:DigestValue></ds:Reference></ds:SignedInfo><ds:SignatureValue>s</ds:SignatureValue>"
      "<ds:KeyInfo><ds:X509Data><ds:X509Certificate>c</ds:X509Certificate></ds:X509Data></ds:KeyInfo></ds:Signature>");
  LerSignature(prefixed.Root(), back);
  EXPECT_EQ(back.URI, "#x");
  EXPECT_EQ(back.DigestValue, "d");
  EXPECT_EQ(back.SignatureValue, "s");
  EXPECT_EQ(back.X509Certificate, "c");
  // A null node leaves the target as it was, so the URI of the previous reading is still there.
  LerSignature(nullptr, back);
  EXPECT_EQ(back.URI, "#x");
}

TEST(XmlBase, TypedReadingOfElementText) {
  TQuilXmlDocument document;
  document.LoadFromXml(
      "<r><i> 1.234 </i><x>abc</x><d>1234</d><h>10:20</h><c>102030</c><b>TRUE</b><y>yes</y>"
      "<dt>2021-01-15T10:20:30-03:00</dt><v>05/01/2024</v><CNPJ> </CNPJ><CPF>123</CPF></r>");
  const TQuilXMLNodeList& c = document.Root()->Childrens();
  // A missing element reads as the empty value of its kind: empty text, zero or false.
  EXPECT_EQ(VarToStr(ObterConteudoTag(nullptr, tcStr)), "");
  EXPECT_EQ(ObterConteudoTag(nullptr, tcInt).AsInteger(), 0);
  EXPECT_EQ(ObterConteudoTag(nullptr, tcDe2).AsDouble(), 0.0);
  EXPECT_FALSE(ObterConteudoTag(nullptr, tcBool).AsBoolean());
  // The dot is not read as a decimal separator in an integer: " 1.234 " gives 1234. Text that is
  // no number gives 0 instead of an exception.
  EXPECT_EQ(ObterConteudoTag(c.Find("i"), tcInt).AsInteger(), 1234);
  EXPECT_EQ(ObterConteudoTag(c.Find("x"), tcInt).AsInteger(), 0);
  EXPECT_EQ(ObterConteudoTag(c.Find("d"), tcDe2).AsDouble(), 1234.0);
  // The flag belongs to the node and makes the last two digits its decimals, so the same text 1234
  // now reads as 12.34.
  c.Find("d")->SetFloatIsIntString(true);
  EXPECT_DOUBLE_EQ(ObterConteudoTag(c.Find("d"), tcDe2).AsDouble(), 12.34);
  EXPECT_DOUBLE_EQ(ObterConteudoTag(c.Find("h"), tcHor).AsDateTime(), EncodeTime(10, 20, 0, 0));
  EXPECT_DOUBLE_EQ(ObterConteudoTag(c.Find("c"), tcHorCFe).AsDateTime(), EncodeTime(10, 20, 30, 0));
  // Unlike a bad integer, a bad time throws.
  EXPECT_THROW(ObterConteudoTag(c.Find("x"), tcHor), EConvertError);
  EXPECT_TRUE(ObterConteudoTag(c.Find("b"), tcBool).AsBoolean());
  EXPECT_FALSE(ObterConteudoTag(c.Find("y"), tcBool).AsBoolean());
  // The offset -03:00 is left out of the result, which keeps the clock time as written.
  EXPECT_DOUBLE_EQ(ObterConteudoTag(c.Find("dt"), tcDatHor).AsDateTime(), EncodeDateTime(2021, 1, 15, 10, 20, 30, 0));
  EXPECT_DOUBLE_EQ(ObterConteudoTag(c.Find("v"), tcDatVcto).AsDateTime(), EncodeDate(2024, 1, 5));
  EXPECT_THROW(ObterConteudoTag(c.Find("x"), static_cast<TQuilTipoCampo>(99)), Exception);
  // The CNPJ element is there but holds only a space, so the CPF is returned.
  EXPECT_EQ(ObterConteudoTagCNPJCPF(document.Root()), "123");
  Reader reader;
  EXPECT_EQ(reader.ObterCNPJCPF(document.Root()), "123");
}

Variant LastHookType;
// Sets a result for every kind but claims only tcStr through Tratado, so the test can tell whether
// an unclaimed result is ignored.
void Hook(TQuilXmlNode*, TQuilTipoCampo Tipo, const std::string& Conteudo, Variant& Result, bool& Tratado) {
  Tratado = Tipo == tcStr;
  Result = Variant("hook:" + Conteudo);
}

TEST(XmlBase, HostHookTakesOverWhenItSaysSo) {
  TQuilXmlDocument document("a");
  document.Root()->SetContent(" v ");
  OnObterConteudoTag = &Hook;
  // The hook receives the text already trimmed, hence "hook:v" from " v ".
  EXPECT_EQ(VarToStr(ObterConteudoTag(document.Root(), tcStr)), "hook:v");
  EXPECT_EQ(VarToStr(ObterConteudoTag(document.Root(), tcEsp)), "v");
  // The hook is global to the process; left in place it would change what later tests read.
  OnObterConteudoTag = nullptr;
}

TEST(XmlBase, TextFilterBooleansEnumerationsAndEnvironment) {
  EXPECT_EQ(FiltrarTextoXML(true, " a   b ", false, false, ";"), "a b");
  EXPECT_EQ(FiltrarTextoXML(false, "a\r\nb", false, true, ";"), "a;b");
  EXPECT_EQ(FiltrarTextoXML(false, "ação\tx", true, false), "acao x");
  // Only the word true counts, in upper or lower case; "1" normalizes to False.
  EXPECT_EQ(NormatizarBoolean("True"), "True");
  EXPECT_EQ(NormatizarBoolean("tRUE"), "True");
  EXPECT_EQ(NormatizarBoolean("1"), "False");
  enum E { A, B, C };
  // The code "1" stands twice on purpose: reading it gives C, the value at its last position. An
  // unknown code gives the first value with ok false, so a caller has to look at ok to tell it
  // from a real match.
  const std::string_view codes[] = {"1", "2", "1"};
  const E values[] = {A, B, C};
  bool ok = false;
  EXPECT_EQ(StrToEnumerado<E>(ok, "1", codes, values), C);
  EXPECT_TRUE(ok);
  EXPECT_EQ(StrToEnumerado<E>(ok, "9", codes, values), A);
  EXPECT_FALSE(ok);
  EXPECT_EQ(EnumeradoToStr<E>(B, codes, values), "2");
  EXPECT_EQ(TipoAmbienteToStr(taHomologacao), "2");
  EXPECT_EQ(StrToTipoAmbiente(ok, "2"), taHomologacao);
  // An unknown code still returns taProducao; ok is the one sign that the text was not recognized.
  EXPECT_EQ(StrToTipoAmbiente(ok, "x"), taProducao);
  EXPECT_FALSE(ok);
}

TEST(XmlReader, LoadsFilesAsCrLfLinesAndStreamsAsText) {
  test::TempDir folder;
  // The single byte E7 followed by a tag is not valid UTF-8, so the file has to be read in a
  // one-byte encoding to give ç.
  test::WriteFile(folder.File("a.xml"), "<a>\n<b>\xE7</b></a>");
  Reader reader;
  EXPECT_TRUE(reader.CarregarArquivo(folder.File("a.xml")));
  // Line breaks become CR LF, and the last line gets one although the file has none.
  EXPECT_EQ(reader.Arquivo(), "<a>\r\n<b>ç</b></a>\r\n");
  EXPECT_TRUE(reader.LerXml());
  EXPECT_EQ(reader.Document().Root()->Childrens().Find("b")->Content(), "ç");
  // A UTF-8 file without byte-order mark keeps its text.
  test::WriteFile(folder.File("utf8.xml"), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<a>ção</a>");
  EXPECT_TRUE(reader.CarregarArquivo(folder.File("utf8.xml")));
  EXPECT_EQ(reader.Arquivo(), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<a>ção</a>\r\n");
  EXPECT_TRUE(reader.LerXml());
  EXPECT_EQ(reader.Document().Root()->Content(), "ção");
  TStringStream stream("xx<n>ção</n>");
  // Reading starts at the stream's current position, past the two leading characters, and no line
  // end is added to the text.
  stream.SetPosition(2);
  EXPECT_TRUE(reader.CarregarArquivo(stream));
  EXPECT_EQ(reader.Arquivo(), "<n>ção</n>");
  EXPECT_THROW(reader.CarregarArquivo(folder.File("nada.xml")), Exception);
}

}  // namespace
}  // namespace quil
