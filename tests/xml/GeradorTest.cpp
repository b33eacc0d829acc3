// The older framework's text generator: the same field calls give the DOM
// writer's elements (compared in canonical form by xmllint) and the same
// alert lines, except where the two are meant to differ; group tags, the path
// in alerts, indentation, prefixes, the CPF/CNPJ fields, the TXT layout and
// the saved file.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/runtime/DateTime.h"
#include "foundation/runtime/StrUtilsEx.h"
#include "tests/common/Oracle.h"
#include "tests/common/TempDir.h"
#include "tests/xml/XmlTestSupport.h"
#include "xml/Gerador.h"
#include "xml/QuilXmlWriter.h"

namespace quil {
namespace {

using T = TqmtTipoCampo;

using Writer = test::TPlainWriter;

// What one wCampo call appended, on a fresh generator.
std::string Campo(TqmtTipoCampo Tipo, int16_t min, int16_t max, int16_t ocorrencias, const Variant& valor,
                  bool ParseTextoXML = true, std::string_view Atributo = "") {
  // Alerts raised by the call are lost with this local generator, so the tests that check them
  // build a generator of their own.
  TGerador gerador;
  gerador.wCampo(Tipo, "A01", "x", min, max, ocorrencias, valor, "d", ParseTextoXML, Atributo);
  return gerador.ArquivoFormatoXML();
}

bool BemFormado(const std::string& xml) {
  // xmllint reads the text from standard input and exits with zero when it parses. This needs a
  // single root element, so a run of sibling fields has to be wrapped first. No schema is
  // involved.
  return test::RunShell("xmllint --noout - 2>/dev/null", test::WithInput(xml)).ExitStatus == 0;
}

// The canonical form of each <c> child of a document, in order.
std::vector<std::string> CasosCanonicos(const std::string& xml) {
  // Canonical form writes an empty element as a start and end pair and settles attribute quoting
  // and spacing. That is why <x/> and <x></x> compare equal later, and why a case with no content
  // is still found as "<c>".
  const std::string canonico = test::CanonicalOfText(xml);
  std::vector<std::string> casos;
  for (size_t at = 0; (at = canonico.find("<c>", at)) != std::string::npos;) {
    // A plain text search is enough because cases are not nested, and a "<" inside a value is
    // escaped in canonical form, so it can't be taken for a tag.
    const size_t fim = canonico.find("</c>", at);
    // The 3 is the length of "<c>". In <r><c><x>1</x></c></r>, at is 3 and fim is 14, so 8
    // characters from position 6 are kept: <x>1</x>.
    casos.push_back(canonico.substr(at + 3, fim - at - 3));
    // The next search starts at the closing tag, which does not itself contain "<c>", so the same
    // case is not matched twice.
    at = fim;
  }
  return casos;
}

// Alerts are compared case by case inside the loop. Elements are gathered into one document per
// writer and compared by position at the end, so xmllint runs a few times per pass instead of for
// each row.
TEST(Gerador, FieldsAgreeWithTheDomWriter) {
  // One row drives one call in each writer. The two type enumerations are separate, and the names
  // do not always match: tcBoolStr is paired with tcBool, and tcDatBol with tcDatUSA.
  struct Caso {
    TqmtTipoCampo tipoGerador;
    TQuilTipoCampo tipoDom;
    int16_t min, max, ocorrencias;
    Variant valor;
    bool parse = true;
    // The same attribute in each writer's own syntax.
    std::string atributoDom = "", atributoGerador = "";
  };
  // Rows are identified in failures by their index. Several sit on a limit: "ab" is under a
  // minimum of 3, "abcd" is over a maximum of 3, and an occurrence of 0 with an empty or zero
  // value makes the field optional.
  const std::vector<Caso> casos = {
      {T::tcStr, tcStr, 2, 60, 1, Variant("")},
      {T::tcStr, tcStr, 2, 60, 0, Variant("")},
      {T::tcStr, tcStr, 3, 5, 1, Variant("ab")},
      {T::tcStr, tcStr, 1, 3, 1, Variant("abcd")},
      {T::tcStr, tcStr, 0, 60, 1, Variant("  a   b\r\nção ")},
      {T::tcStr, tcStr, 0, 60, 1, Variant(R"(a & b < c > d "e" 'f')")},
      {T::tcStr, tcStr, 0, 60, 1, Variant("€ 日本")},
      {T::tcStr, tcStr, 1, 15, 1, Variant("x"), true, "nItem = 1", "nItem=\"1\""},
      {T::tcStrOrig, tcStrOrig, 0, 10, 1, Variant(" a "), false},
      {T::tcNumStr, tcNumStr, 4, 5, 1, Variant(" 12 ")},
      {T::tcEsp, tcEsp, 0, 5, 1, Variant("12a")},
      {T::tcEsp, tcEsp, 14, 14, 0, Variant("")},
      {T::tcInt, tcInt, 0, 9, 0, Variant("abc")},
      {T::tcInt, tcInt, 3, 9, 1, Variant(7)},
      {T::tcInt, tcInt, 3, 9, 1, Variant(-5)},
      {T::tcInt64, tcInt64, 12, 15, 1, Variant(int64_t{-1234})},
      {T::tcInt64, tcInt64, 1, 3, 1, Variant(int64_t{123456})},
      {T::tcDe2, tcDe2, 1, 15, 1, Variant(10)},
      {T::tcDe2, tcDe2, 1, 15, 1, Variant(1234567890123.25)},
      {T::tcDe2, tcDe2, 1, 15, 0, Variant(0)},
      {T::tcDe2, tcDe2, 1, 15, 1, Variant("x")},
      {T::tcDe3, tcDe3, 1, 4, 1, Variant(12.3456)},
      {T::tcDe4, tcDe4, 1, 15, 1, Variant(2.5)},
      {T::tcDe5, tcDe5, 1, 15, 1, Variant(-0.125)},
      {T::tcDe6, tcDe6, 1, 15, 1, Variant(1.0 / 3)},
      {T::tcDe7, tcDe7, 1, 15, 1, Variant(1.5)},
      {T::tcDe8, tcDe8, 1, 15, 1, Variant(99.999999995)},
      {T::tcDe10, tcDe10, 1, 15, 1, Variant(0.1)},
      {T::tcDat, tcDat, 0, 10, 0, Variant::FromDate(0)},
      {T::tcDat, tcDat, 10, 10, 1, Variant::FromDate(0)},
      {T::tcDat, tcDat, 0, 10, 1, Variant::FromDate(EncodeDate(2024, 1, 5))},
      {T::tcDatCFe, tcDatCFe, 0, 10, 1, Variant::FromDate(EncodeDate(2024, 1, 5))},
      {T::tcDatHor, tcDatHor, 0, 19, 1, Variant::FromDate(EncodeDateTime(2024, 1, 5, 9, 8, 7, 0))},
      {T::tcDatHorCFe, tcDatHorCFe, 0, 14, 1, Variant::FromDate(EncodeDateTime(2024, 1, 5, 9, 8, 7, 0))},
      {T::tcHor, tcHor, 0, 8, 1, Variant::FromDate(EncodeTime(9, 8, 7, 0))},
      {T::tcHorCFe, tcHorCFe, 0, 6, 1, Variant::FromDate(EncodeTime(9, 8, 7, 0))},
      {T::tcHorCFe, tcHorCFe, 0, 6, 0, Variant::FromDate(EncodeTime(0, 0, 0, 0))},
      {T::tcDatVcto, tcDatVcto, 0, 10, 1, Variant::FromDate(EncodeDate(2024, 1, 5))},
      {T::tcBoolStr, tcBool, 0, 5, 1, Variant(true)},
      {T::tcBoolStr, tcBool, 0, 5, 1, Variant(false)},
      {T::tcDatBol, tcDatUSA, 0, 8, 1, Variant::FromDate(EncodeDate(2024, 1, 5))},
  };
  // The whole table runs with the option off and then on, set alike in both writers, so they have
  // to agree under either setting.
  for (const bool suprimir : {false, true}) {
    Writer writer;
    writer.Opcoes().SuprimirDecimais = suprimir;
    writer.Document().SetRootElement(writer.CreateElement("r"));
    std::string gerado = "<r>";
    for (const Caso& c : casos) {
      // The generator is new for each row, so its alert list holds this row's alerts alone. The
      // DOM writer lives for the whole pass and its list keeps growing.
      TGerador gerador;
      gerador.Opcoes().SuprimirDecimais = suprimir;
      // The DOM writer's default; the generator's is ''.
      gerador.Opcoes().QuebraLinha = ";";
      // ID, tag and description are given with blanks around them. A tag written as it came would
      // give "< x >", which is not well formed, so the check after the loop also depends on the
      // tag being trimmed.
      gerador.wCampo(c.tipoGerador, " A01 ", " x ", c.min, c.max, c.ocorrencias, c.valor, " Descrição ", c.parse,
                     c.atributoGerador);
      // The wrapper is added even when the field wrote nothing. An omitted field then counts as an
      // empty case and the later rows keep their index.
      gerado += "<c>" + gerador.ArquivoFormatoXML() + "</c>";

      // Marks where this row's alerts will begin in the shared list; those from this index on are
      // the ones compared below.
      const int antes = writer.ListaDeAlertas().Count();
      // The <c> is created before the field is tried, so the DOM side also has one case for a row
      // that yields no node.
      TQuilXmlNode* caso = writer.Document().Root()->AddChild("c");
      // AddNode returns a detached node that the caller holds, or null when the field is left out.
      // It reaches the document only by being moved into caso.
      if (auto node = writer.AddNode(c.tipoDom, " A01 ", " x ", c.min, c.max, c.ocorrencias, c.valor, " Descrição ",
                                     c.parse, c.atributoDom))
        caso->AppendChild(std::move(node));
      // The generator fills %TAGNIVEL% with its path, empty outside groups.
      std::vector<std::string> esperadas;
      for (int i = antes; i < writer.ListaDeAlertas().Count(); ++i)
        esperadas.push_back(FastStringReplace(writer.ListaDeAlertas()[i], "%TAGNIVEL%", "", {rfReplaceAll}));
      EXPECT_EQ(gerador.ListaDeAlertas().ToVector(), esperadas) << VarToStr(c.valor) << " " << suprimir;
    }
    gerado += "</r>";
    // Checked before the canonical form is taken, since that needs text that parses; on failure
    // the raw text is printed.
    ASSERT_TRUE(BemFormado(gerado)) << gerado;
    const std::vector<std::string> dom = CasosCanonicos(writer.Document().Xml());
    const std::vector<std::string> texto = CasosCanonicos(gerado);
    // These two size checks must stop the test, because the loop below indexes both vectors by the
    // row number.
    ASSERT_EQ(dom.size(), casos.size());
    ASSERT_EQ(texto.size(), casos.size());
    for (size_t i = 0; i < casos.size(); ++i)
      EXPECT_EQ(texto[i], dom[i]) << "case " << i << " " << VarToStr(casos[i].valor) << " " << suprimir;
  }
}

// Where the two writers are meant to differ.
TEST(Gerador, WhereItDiffersFromTheDomWriter) {
  Writer writer;
  // This generator is kept to the end of the test, so the alert from its first field stays at
  // index 0 and the one raised under the open groups is at index 1.
  TGerador gerador;
  // One character below the minimum: only the generator reports it.
  writer.AddNode(tcStr, "A01", "x", 2, 10, 1, Variant("a"), "d");
  // The value is a single character. A longer short value, such as "ab" with a minimum of 3 in the
  // table above, gives the same alerts in both writers.
  gerador.wCampo(T::tcStr, "A01", "x", 2, 10, 1, Variant("a"), "d");
  EXPECT_EQ(writer.ListaDeAlertas().Count(), 0);
  EXPECT_EQ(gerador.ListaDeAlertas().Text(), "TAG: ID:A01/x(d) - Tamanho menor que o mínimo permitido [a].\r\n");
  // A value under the minimum is reported but still written.
  EXPECT_EQ(gerador.ArquivoFormatoXML(), "<x>a</x>");
  // Unfiltered text goes into the XML as it is.
  EXPECT_EQ(Campo(T::tcStr, 0, 10, 1, Variant("a<b"), false), "<x>a<b</x>");
  EXPECT_EQ(Campo(T::tcStr, 0, 10, 1, Variant("a<b"), true), "<x>a&lt;b</x>");
  // One decimal, which the DOM writer has no type for.
  EXPECT_EQ(Campo(T::tcDe1, 1, 5, 1, Variant(1.25)), "<x>1.3</x>");
  // 1.25 is exact in binary, so the 1.3 above shows a half being rounded up and not to the even
  // digit. Zero with an occurrence of 0 counts as no value and writes nothing.
  EXPECT_EQ(Campo(T::tcDe1, 1, 5, 0, Variant(0)), "");
  // An empty element is one self-closing tag unless told otherwise; the
  // attribute goes into the start tag as written.
  EXPECT_EQ(Campo(T::tcStr, 1, 10, 1, Variant(""), true, " a=\"1\" "), "<x a=\"1\"/>");
  // The path of open groups fills %TAGNIVEL%.
  gerador.wGrupo("det nItem=\"1\"", "H01");
  // Neither group is closed, so the path still holds both when the alert is raised, with the
  // attribute of det included.
  gerador.wGrupo("prod", "I01");
  gerador.wAlerta("I02", "cProd", "Código", "Nenhum valor informado");
  EXPECT_EQ(gerador.ListaDeAlertas()[1], "TAG:<det nItem=\"1\"><prod> ID:I02/cProd(Código) - Nenhum valor informado.");
}

TEST(Gerador, EdgeCases) {
  // The occurrence decides what is written: 1 keeps an empty element, 0 drops an empty field, and
  // -1 drops the field even when it has a value.
  EXPECT_EQ(Campo(T::tcStr, 1, 10, 1, Variant("")), "<x/>");
  EXPECT_EQ(Campo(T::tcStr, 1, 10, 0, Variant("")), "");
  EXPECT_EQ(Campo(T::tcStr, 1, 10, -1, Variant("abc")), "");
  EXPECT_EQ(Campo(T::tcDe7, 1, 15, 1, Variant(1.5)), "<x>1.5000000</x>");
  // A real date still gives an element without content here, and as a pair of tags. The table
  // above can't show which form was used, because canonical form makes both alike.
  EXPECT_EQ(Campo(T::tcDatBol, 0, 8, 1, Variant::FromDate(EncodeDate(2024, 1, 5))), "<x></x>");
  {
    TGerador gerador;
    gerador.Opcoes().TagVaziaNoFormatoResumido = false;
    gerador.wCampo(T::tcStr, "A01", "x", 1, 10, 1, Variant(""), "d");
    EXPECT_EQ(gerador.ArquivoFormatoXML(), "<x></x>");
    EXPECT_EQ(gerador.ListaDeAlertas().Text(), "TAG: ID:A01/x(d) - Nenhum valor informado.\r\n");
    // Nothing from a negative occurrence, not even an alert.
    gerador.wCampo(T::tcStr, "A01", "y", 1, 10, -1, Variant(""), "d");
    EXPECT_EQ(gerador.ListaDeAlertas().Count(), 1);
    // Alerts only.
    gerador.Opcoes().SomenteValidar = true;
    // With SomenteValidar on, wCampo adds no element, but group tags and wTexto still reach the
    // XML. The path is also kept up, as the <g> in the alert below shows.
    gerador.wGrupo("g", "A03");
    gerador.wCampo(T::tcStr, "A02", "z", 3, 10, 1, Variant("ab"), "d");
    gerador.wTexto("<t/>");
    EXPECT_EQ(gerador.ArquivoFormatoXML(), "<x></x><g><t/>");
    EXPECT_EQ(gerador.ListaDeAlertas()[1], "TAG:<g> ID:A02/z(d) - Tamanho menor que o mínimo permitido [ab].");
  }
  {
    TGerador gerador;
    gerador.SetPrefixo("ns:");
    gerador.wGrupo("g", "A01");
    gerador.wCampo(T::tcStr, "A02", "x", 1, 10, 1, Variant("v"));
    // The group is closed by its bare name; the prefix is put in after the slash, giving </ns:g>.
    gerador.wGrupo("/g");
    EXPECT_EQ(gerador.ArquivoFormatoXML(), "<ns:g><ns:x>v</ns:x></ns:g>");
    EXPECT_EQ(gerador.TagNivel(), "");
  }
  {
    TGerador gerador;
    // Each open group indents by three spaces, and each tag or field line ends in CRLF. The field
    // z is inside g and h, so it gets six.
    gerador.Opcoes().IdentarXML = true;
    gerador.wGrupo("g", "A01");
    gerador.wCampo(T::tcStr, "A02", "x", 1, 10, 1, Variant("v"));
    gerador.wCampo(T::tcStr, "A03", "y", 1, 10, 1, Variant(""), "", true, "a=\"1\"");
    gerador.wGrupo("h", "A04");
    gerador.wCampo(T::tcInt, "A05", "z", 1, 10, 1, Variant(5));
    gerador.wGrupo("/h");
    gerador.wGrupo("/g");
    EXPECT_EQ(gerador.ArquivoFormatoXML(),
              "<g>\r\n   <x>v</x>\r\n   <y a=\"1\"/>\r\n   <h>\r\n      <z>5</z>\r\n   </h>\r\n</g>\r\n");
    EXPECT_TRUE(BemFormado(gerador.ArquivoFormatoXML()));
  }
  {
    // The item's group cuts the path back before "<det".
    TGerador gerador;
    gerador.wGrupo("infNFe", "A01");
    gerador.wGrupo("det nItem=\"1\"", "H01");
    gerador.wGrupo("prod", "I01");
    EXPECT_EQ(gerador.TagNivel(), "<infNFe><det nItem=\"1\"><prod>");
    // Closing det while prod is still open removes both from the path. The group is matched by
    // name alone, though it was opened with an attribute.
    gerador.wGrupo("/det");
    EXPECT_EQ(gerador.TagNivel(), "<infNFe>");
    gerador.wGrupo("/infNFe");
    EXPECT_EQ(gerador.TagNivel(), "");
    // Tags of the ignore list stay out of the path.
    gerador.SetIgnorarTagNivel("|skip|");
    // The ignore list is matched on the name without its attributes. The group ID is still
    // recorded, so IDNivel changes while TagNivel does not.
    gerador.wGrupo("skip a=\"1\"", "B01");
    EXPECT_EQ(gerador.TagNivel(), "");
    EXPECT_EQ(gerador.IDNivel(), "B01");
  }
  {
    TGerador gerador;
    // With 1058 the punctuation is removed and the digits are written. With 1600 the same valid
    // number gives an empty element, and neither call raises an alert.
    gerador.wCampoCNPJ("C02", "06.157.250/0001-16", 1058, true);
    gerador.wCampoCNPJ("C02", "06.157.250/0001-16", 1600, true);
    gerador.wCampoCPF("C03", "904.839.260-86", 1058, true);
    gerador.wCampoCPF("C03", "904.839.260-86", 1600, true);
    EXPECT_EQ(gerador.ArquivoFormatoXML(), "<CNPJ>06157250000116</CNPJ><CNPJ/><CPF>90483926086</CPF><CPF/>");
    EXPECT_EQ(gerador.ListaDeAlertas().Count(), 0);
    gerador.SetArquivoFormatoXML({});
    // Only the last check digit differs from the number accepted above. The value is reported as
    // invalid but written all the same.
    gerador.wCampoCNPJ("C02", "06.157.250/0001-17", 1058, true);
    // An empty CPF that is not required leaves no element, yet adds two identical alerts, which
    // makes three in the list with the one for the CNPJ.
    gerador.wCampoCPF("C03", "", 1058, false);
    EXPECT_EQ(gerador.ArquivoFormatoXML(), "<CNPJ>06157250000117</CNPJ>");
    EXPECT_EQ(gerador.ListaDeAlertas().ToVector(),
              (std::vector<std::string>{"TAG: ID:C02/CNPJ(CNPJ(MF)) - Conteúdo inválido.",
                                        "TAG: ID:C03/CPF(CPF) - Conteúdo inválido.",
                                        "TAG: ID:C03/CPF(CPF) - Conteúdo inválido."}));
  }
}

// The CPF-or-CNPJ rule is the DOM writer's: the same elements and alerts.
TEST(Gerador, CnpjOrCpfFieldsAsTheDomWriterWrites) {
  struct Caso {
    std::string numero;
    bool obrigatorio, zeros;
  };
  // Naming Caso in the first entry gives the list its type, which the bare braces after it could
  // not. The numbers have 11, 0, 0, 12, 4, 14 and 15 digits, so they cover both valid lengths and
  // lengths that fit neither document.
  for (const Caso& c : {Caso{"904.839.260-86", true, true},
                        {"", true, true},
                        {"", false, true},
                        {"123456789012", true, false},
                        {"1234", true, true},
                        {"06.157.250/0001-16", true, true},
                        {"061572500001169", true, true}}) {
    Writer writer;
    TGerador gerador;
    auto node = writer.AddNodeCNPJCPF("C02", "C02a", c.numero, c.obrigatorio, c.zeros);
    gerador.wCampoCNPJCPF("C02", "C02a", c.numero, c.obrigatorio, c.zeros);
    // Empty text can't be put in canonical form, so a writer that gives no element is compared as
    // <n/>. If only one of them writes something, the comparison fails.
    EXPECT_EQ(test::CanonicalOfText(gerador.ArquivoFormatoXML().empty() ? "<n/>" : gerador.ArquivoFormatoXML()),
              test::CanonicalOfText(node ? node->OuterXml() : "<n/>"))
        << c.numero;
    std::vector<std::string> esperadas;
    for (const std::string& linha : writer.ListaDeAlertas())
      esperadas.push_back(FastStringReplace(linha, "%TAGNIVEL%", "", {rfReplaceAll}));
    EXPECT_EQ(gerador.ListaDeAlertas().ToVector(), esperadas) << c.numero;
  }
}

// A layout of our own: records met by their group IDs, placeholders filled by
// the fields and the first attribute of a group, unfilled records dropped.
TEST(Gerador, FillsTheTxtLayout) {
  // A layout line is a group ID in angle brackets followed by the record, where a name ending in ¨
  // is a placeholder. Lines are added before the first group opens, as records are taken from them
  // while the XML is being written.
  TGerador gerador;
  for (const char* linha : {"<A01>A|VERSAO¨|ID¨|", "<B01>B|CUF¨|NATOP¨|", "<C01>EMITA|XNOME¨|", "<D01>D|XDEST¨|",
                            "<E01>E05|VALOR¨|OBS¨|", "<F01>NOTA FISCAL|^ID^|QTD¨|", "<G01>G|VAZIO¨|"})
    gerador.LayoutArquivoTXT().Add(linha);
  // Only the first attribute is used: versao fills VERSAO¨ with 4.00, while Id is second and
  // leaves ID¨ empty, giving "A|4.00||".
  gerador.wGrupo("infNFe versao=\"4.00\" Id=\"NFe123\"", "A01");
  // The lower case b01 still finds the <B01> record, so group IDs are matched without regard to
  // case, as field names are: cUF fills CUF¨.
  gerador.wGrupo("ide", "b01");
  gerador.wCampo(T::tcInt, "B02", "cUF", 2, 2, 1, Variant(35));
  gerador.wCampo(T::tcStr, "B03", "natOp", 1, 60, 1, Variant("Venda"));
  gerador.wGrupo("/ide");
  gerador.wGrupo("emit", "C01");
  gerador.wCampo(T::tcStr, "C03", "xNome", 1, 60, 1, Variant("Empresa"));
  gerador.wGrupo("/emit");
  gerador.wGrupo("total", "E01");
  // OBS¨ in the same record is never given a value. Since VALOR¨ is filled, the record stays, with
  // an empty column: "E05|10.50||".
  gerador.wCampo(T::tcDe2, "E02", "valor", 1, 15, 1, Variant(10.5));
  gerador.wGrupo("/total");
  gerador.wGrupo("inf", "F01");
  gerador.wCampo(T::tcInt, "F02", "qtd", 1, 5, 1, Variant(3));
  gerador.wGrupo("/inf");
  // This group meets its record but no field fills it, so G is absent from the result. D is absent
  // because no group with the ID D01 is opened.
  gerador.wGrupo("vazio", "G01");
  gerador.wGrupo("/vazio");
  gerador.wGrupo("/infNFe");
  // Called once the last group is closed and before the TXT is read. The ^ID^ of the last record
  // ends up as the value passed here.
  gerador.gtAjustarRegistros("NFe123");
  EXPECT_EQ(gerador.ArquivoFormatoTXT(),
            "A|4.00||\r\nB|35|Venda|\r\nEMITa|Empresa|\r\nE05|10.50||\r\nNOTA FISCAL|NFe123|3|\r\n");
  EXPECT_TRUE(BemFormado(gerador.ArquivoFormatoXML()));

  // Without a layout nothing reaches the TXT.
  TGerador semLayout;
  semLayout.wGrupo("ide", "B01");
  semLayout.wCampo(T::tcInt, "B02", "cUF", 2, 2, 1, Variant(35));
  semLayout.gtAjustarRegistros("x");
  EXPECT_EQ(semLayout.ArquivoFormatoTXT(), "");
}

TEST(Gerador, SavesTheTextAsAUtf8Line) {
  test::TempDir pasta;
  TGerador gerador;
  // The last argument turns filtering off, so the accented text goes in untouched and the saved
  // bytes can be compared directly.
  gerador.wCampo(T::tcStr, "A01", "x", 1, 10, 1, Variant("ação"), "", false);
  gerador.SetArquivoFormatoTXT("T|1|");
  // XML is the format when none is named. The file gets a CRLF that is not in the generator's
  // text, and no byte order mark, since the comparison covers the whole file.
  EXPECT_TRUE(gerador.SalvarArquivo(pasta.File("a.xml")));
  EXPECT_EQ(test::ReadFile(pasta.File("a.xml")), "<x>ação</x>\r\n");
  EXPECT_TRUE(gerador.SalvarArquivo(pasta.File("a.txt"), TqmtFormatoGravacao::fgTXT));
  EXPECT_EQ(test::ReadFile(pasta.File("a.txt")), "T|1|\r\n");
  // The folder nada does not exist and is not created. The failure arrives as an exception, so a
  // caller can't rely on the returned bool alone.
  EXPECT_THROW(gerador.SalvarArquivo(pasta.File("nada/a.xml")), EFileStreamError);
}

}  // namespace
}  // namespace quil
