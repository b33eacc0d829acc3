// The older framework's text reader: the groups, fields and attributes of the
// authorities' sample answers as python3-lxml reads them, and the reader's
// own rules (tag case, stop tags, quotes, entities, typed reads, levels, the
// group stack and the host hook) as one table each.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "foundation/runtime/DateTime.h"
#include "tests/common/Errors.h"
#include "tests/common/Oracle.h"
#include "tests/common/TempDir.h"
#include "xml/CodificacaoXml.h"
#include "xml/Leitor.h"

namespace quil {
namespace {

using T = TqmtTipoCampo;
using test::MessageOf;

// For every element with element children (a group) down to ten levels: its
// chain of names from the root, each with its place among the same names in
// the group above; then its attributes; then, for each name of a childless
// child, the text of the first element of that name (any letter case) in the
// group, when that first element is written as a plain start tag with text.
constexpr std::string_view kOraculo = R"PY(
import sys
from lxml import etree
parser = etree.XMLParser(resolve_entities=False, no_network=True, load_dtd=False)
root = etree.parse(sys.argv[1], parser).getroot()
BLANKS = ''.join(chr(i) for i in range(33))
def name(el):
    return (el.prefix + ':' if el.prefix else '') + etree.QName(el).localname
def kids(el):
    return [c for c in el if isinstance(c.tag, str)]
def place(el, scope):
    same = [d for d in scope.iter() if isinstance(d.tag, str) and d is not scope and name(d) == name(el)]
    return same.index(el) + 1
def walk(el, chain, scope, depth):
    if depth > 10 or not kids(el):
        return
    chain = chain + ['%s#%d' % (name(el), 1 if scope is None else place(el, scope))]
    print('G\t' + '|'.join(chain))
    for key, value in el.attrib.items():
        if not key.startswith('{'):
            print('A\t%s\t%s' % (key, value.encode().hex()))
    seen = set()
    for leaf in kids(el):
        leaf_name = name(leaf)
        if kids(leaf) or ':' in leaf_name or leaf_name.upper() in seen:
            continue
        seen.add(leaf_name.upper())
        same = [d for d in el.iter() if isinstance(d.tag, str) and d is not el and name(d).upper() == leaf_name.upper()]
        if name(el).upper() == leaf_name.upper():
            continue
        if any(kids(d) or d.attrib or not d.text or d.nsmap != d.getparent().nsmap for d in same):
            continue
        print('F\t%s\t%s' % (leaf_name, same[0].text.strip(BLANKS).encode().hex()))
    for child in kids(el):
        walk(child, chain, el, depth + 1)
walk(root, [], None, 1)
)PY";

// The oracle prints a G line for a group and then the A and F lines that belong to it, so the
// reader's current group has to stay in place from one line to the next. Reading the lines in
// another order would test fields against the wrong group.
TEST(Leitor, ReadsTheSampleAnswersAsLxmlDoes) {
  int grupos = 0, campos = 0, atributos = 0;
  for (const auto& entrada : std::filesystem::directory_iterator(QUIL_TEST_DATA_DIR "/samples/soap")) {
    const std::string arquivo = entrada.path().string();
    const test::RunResult oraculo = test::RunPython(kOraculo, {arquivo});
    ASSERT_EQ(oraculo.ExitStatus, 0) << arquivo;
    TLeitor leitor;
    ASSERT_TRUE(leitor.CarregarArquivo(arquivo));
    std::string grupo;
    for (const std::string& linha : test::Lines(oraculo.Output)) {
      // The search starts at 2 to skip the line's letter and its tab. A line "A\tId\t4E" gives the
      // name "Id" and the value "N"; a G line has no second tab, so the name runs to the end and
      // the value is empty.
      const size_t tab = linha.find('\t', 2);
      const std::string nome = linha.substr(2, tab - 2);
      const std::string valor = tab == std::string::npos ? "" : test::FromHex(linha.substr(tab + 1));
      if (linha[0] == 'G') {
        ++grupos;
        int nivel = 0;
        // A level is cut from the one above it, so the chain is replayed from the root. For
        // "a#1|b#2" the bar is at 3, which gives "a#1" for level 1; then at is 4, no bar is left,
        // and "b#2" goes to level 2. The next at, 8, is past the size of 7 and ends the loop.
        for (size_t at = 0; at <= nome.size(); ++nivel) {
          const size_t barra = std::min(nome.find('|', at), nome.size());
          const std::string elo = nome.substr(at, barra - at);
          const size_t cerquilha = elo.find('#');
          grupo = elo.substr(0, cerquilha);
          // The oracle counts the place among all descendants of that name, not just direct
          // children, because the reader searches text and does not see depth.
          const std::string texto = leitor.rExtrai(nivel + 1, grupo, "", std::stoi(elo.substr(cerquilha + 1)));
          ASSERT_EQ(texto, leitor.Grupo()) << arquivo << " " << nome;
          at = barra + 1;
        }
        // The start is compared without ">" because the group's tag may carry attributes.
        EXPECT_TRUE(leitor.Grupo().starts_with("<" + grupo)) << arquivo << " " << nome;
        EXPECT_TRUE(leitor.Grupo().ends_with("</" + grupo + ">")) << arquivo << " " << nome;
      } else if (linha[0] == 'A') {
        ++atributos;
        // The variable grupo still holds the last name of the latest chain, the element these
        // attributes belong to.
        EXPECT_EQ(leitor.rAtributo(nome, grupo), valor) << arquivo << " " << grupo << " " << nome;
      } else {
        ++campos;
        EXPECT_EQ(VarToStr(leitor.rCampo(T::tcStr, nome)), valor) << arquivo << " " << grupo << " " << nome;
      }
    }
  }
  // These floors keep the test from passing when the folder or the oracle's output is empty.
  EXPECT_GE(grupos, 35);
  EXPECT_GE(campos, 80);
  EXPECT_GE(atributos, 10);
}

TEST(Leitor, GroupsByLevelAndItem) {
  TLeitor leitor;
  leitor.SetArquivo(
      "<ret><infProt Id=\"1\"><cStat>100</cStat></infProt>\r\n<infProt Id=\"2\"><cStat>101</cStat></infProt>  \r\n"
      "<g><g>x</g></g><soap:Body><a>1</a></soap:Body></ret>");
  // Blanks around the name are trimmed, and the group includes its own tags.
  EXPECT_EQ(leitor.rExtrai(1, " infProt "), "<infProt Id=\"1\"><cStat>100</cStat></infProt>");
  EXPECT_EQ(leitor.Grupo(), "<infProt Id=\"1\"><cStat>100</cStat></infProt>");
  EXPECT_EQ(leitor.rExtrai(1, "infProt", "", 2), "<infProt Id=\"2\"><cStat>101</cStat></infProt>");
  // Fields come from the group the last rExtrai left, here the second infProt.
  EXPECT_EQ(VarToStr(leitor.rCampo(T::tcStr, "cStat")), "101");
  // A third one is not there: the group is empty, and the level keeps its text.
  EXPECT_EQ(leitor.rExtrai(1, "infProt", "", 3), "");
  EXPECT_EQ(leitor.Grupo(), "");
  // Levels narrow: level 2 is cut from level 1.
  leitor.rExtrai(1, "infProt", "", 2);
  EXPECT_EQ(leitor.rExtrai(2, "cStat"), "<cStat>101</cStat>");
  // Case-sensitive, and nested groups of one name are not told apart.
  EXPECT_EQ(leitor.rExtrai(1, "INFPROT"), "");
  // The cut runs from the first "<g>" to the first "</g>", which is the inner one.
  EXPECT_EQ(leitor.rExtrai(1, "g"), "<g><g>x</g>");
  // A prefix is a name too.
  EXPECT_EQ(leitor.rExtrai(1, "soap"), "<soap:Body><a>1</a></soap:");
  EXPECT_EQ(leitor.rExtrai(1, "soap:Body"), "<soap:Body><a>1</a></soap:Body>");
  // A group is found with its closing tag only.
  leitor.SetArquivo("<a><b>1</b>");
  EXPECT_EQ(leitor.rExtrai(1, "a"), "");
  EXPECT_EQ(leitor.rExtrai(1, "b", "", 2), "");
  // Levels run from 1 to 10.
  EXPECT_EQ(leitor.rExtrai(10, "b"), "");
  // The index in the message differs by side: level 0 fails on the level above it, -1, while level
  // 11 has a valid level 10 above it and fails on itself.
  EXPECT_EQ(MessageOf([&] { leitor.rExtrai(0, "a"); }), "List index out of bounds (-1)");
  EXPECT_EQ(MessageOf([&] { leitor.rExtrai(11, "a"); }), "List index out of bounds (11)");
  EXPECT_THROW(leitor.rExtrai(-5, "a"), EListError);
}

TEST(Leitor, FieldAndAttributeRules) {
  TLeitor leitor;
  struct Campo {
    std::string grupo;
    TqmtTipoCampo tipo;
    std::string tag, parada, esperado;
  };
  // Tags match in any letter case and values are trimmed. tcStr decodes entities and tcEsp leaves
  // them as written. Integer reads keep the digits alone, so "abc" gives 0. With a stop tag, a
  // field inside or after it counts as missing: nNF within det reads 0, but nNF ahead of det reads
  // 5.
  for (const Campo& c : {
           Campo{"<r><cStat>100</cStat></r>", T::tcStr, "cStat", "", "100"},
           {"<r><CSTAT> 100 </CSTAT></r>", T::tcStr, " cstat ", "", "100"},
           {"<r><xMotivo>A &amp; B &lt; &#233;</xMotivo></r>", T::tcStr, "xMotivo", "", "A & B < é"},
           {"<r><xMotivo>A &amp; B</xMotivo></r>", T::tcEsp, "xMotivo", "", "A &amp; B"},
           {"<r><det><nNF>5</nNF></det></r>", T::tcInt, "nNF", "det", "0"},
           {"<r><nNF>5</nNF><det/></r>", T::tcInt, "nNF", "det", "5"},
           {"<r><nNF>5</nNF></r>", T::tcInt, "nNF", "det", "5"},
           {"<r><x a=\"1\">v</x></r>", T::tcStr, "x", "", "v"},
           {"<r><x a=\"1\">v</x><det></det></r>", T::tcStr, "x", "det", ""},
           {"<r><x>v</r>", T::tcStr, "x", "", ""},
           {"<r></r>", T::tcStr, "x", "", ""},
           {"<r><n>-12a</n></r>", T::tcInt, "n", "", "12"},
           {"<r><n>abc</n></r>", T::tcInt, "n", "", "0"},
           {"<r><n>123456789012</n></r>", T::tcInt64, "n", "", "123456789012"},
       }) {
    // Setting the group directly lets a case skip the levels and rExtrai.
    leitor.SetGrupo(c.grupo);
    EXPECT_EQ(VarToStr(leitor.rCampo(c.tipo, c.tag, c.parada)), c.esperado) << c.grupo;
  }
  leitor.SetGrupo("<r><n>12.5</n><m>x</m></r>");
  EXPECT_DOUBLE_EQ(leitor.rCampo(T::tcDe2, "n").AsDouble(), 12.5);
  EXPECT_DOUBLE_EQ(leitor.rCampo(T::tcDe2, "m").AsDouble(), 0);
  leitor.SetGrupo("<r><n>1234</n></r>");
  // With this on, the text is a whole number with implied decimals: 1234 is 12.34 with two places
  // and 1.234 with three. It stays on for the remaining typed reads of this test.
  leitor.SetFloatIsIntString(true);
  EXPECT_DOUBLE_EQ(leitor.rCampo(T::tcDe2, "n").AsDouble(), 12.34);
  EXPECT_DOUBLE_EQ(leitor.rCampo(T::tcDe3, "n").AsDouble(), 1.234);
  // A missing field is 0; digits that are no number raise the conversion error.
  EXPECT_DOUBLE_EQ(leitor.rCampo(T::tcDe2, "ausente").AsDouble(), 0);
  leitor.SetGrupo("<r><n>12a4</n></r>");
  // Unlike the integer reads, a decimal read does not drop a letter found among digits.
  EXPECT_THROW(leitor.rCampo(T::tcDe2, "n"), EConvertError);

  struct Atributo {
    std::string grupo, atributo, tag, esperado;
  };
  // The attribute name is trimmed and may bring its own "=", but its case must match. Either quote
  // works, and the value ends at the same kind that opened it, so 'it"s' stays whole. A tag name
  // moves the search to that tag: with Id on both infNFe and x, asking for x gives "a". Missing,
  // unquoted or unclosed values read as empty.
  for (const Atributo& c : {
           Atributo{"<infNFe versao=\"4.00\" Id=\"NFe35\">", "Id", "infNFe", "NFe35"},
           {"<infNFe versao='4.00' Id='NFe35'>", " Id ", "infNFe", "NFe35"},
           {"<infNFe Id = \"NFe35\">", "Id", "", "NFe35"},
           {"<infNFe Id=\"NFe35\">", "Id=", "", "NFe35"},
           {"<x Id=\"a\"/><infNFe Id=\"b\">", "Id", "infNFe", "b"},
           {"<infNFe Id=\"b\"><x Id=\"a\"/>", "Id", "x", "a"},
           {"<infNFe Id=\"b\"><x Id=\"a\"/>", "Id", "infNFe", "b"},
           {"<x a=\"1 &amp; 2\"/>", "a", "", "1 & 2"},
           {"<x a='it\"s'/>", "a", "", "it\"s"},
           {"<x a=\"\"/>", "a", "", ""},
           {"<x a=\"1/>", "a", "", ""},
           {"<x a=1/>", "a", "", ""},
           {"<x b=\"1\"/>", "a", "", ""},
           {"<x a=\"1\"/>", " ", "", ""},
           {"<x A=\"1\"/>", "a", "", ""},
       }) {
    leitor.SetGrupo(c.grupo);
    EXPECT_EQ(leitor.rAtributo(c.atributo, c.tag), c.esperado) << c.grupo << " " << c.atributo;
  }

  leitor.SetGrupo("<emit><CNPJ> </CNPJ><CPF>123</CPF></emit>");
  // A CNPJ holding just a blank counts as empty, so the CPF is taken; when both are filled, the
  // CNPJ wins.
  EXPECT_EQ(leitor.rCampoCNPJCPF(), "123");
  leitor.SetGrupo("<emit><CNPJ>06157250000116</CNPJ><CPF>123</CPF></emit>");
  EXPECT_EQ(leitor.rCampoCNPJCPF(), "06157250000116");
  // Positions count from 1 and 0 means not found. Matches may overlap: the last "aa" in "aaa"
  // starts at 2.
  EXPECT_EQ(leitor.PosLast("ab", "abcab"), 4);
  EXPECT_EQ(leitor.PosLast("aa", "aaa"), 2);
  EXPECT_EQ(leitor.PosLast("x", "abc"), 0);
}

TEST(Leitor, DatesTimesAndUnreadTypes) {
  TLeitor leitor;
  // Each call replaces the reader's group, so no case depends on the one before.
  const auto ler = [&](TqmtTipoCampo tipo, const std::string& texto) {
    leitor.SetGrupo("<r><v>" + texto + "</v></r>");
    return leitor.rCampo(tipo, "v").AsDateTime();
  };
  struct Data {
    TqmtTipoCampo tipo;
    std::string texto;
    TDateTime esperada;
  };
  const TDateTime dia = EncodeDate(2024, 1, 5);
  const TDateTime hora = EncodeTime(10, 20, 30, 0);
  // The -03:00 offset is ignored and the local time is kept. Seconds that are no number become 0,
  // and empty text gives the zero date instead of an error. In "05/01/2024" and "05012024" the day
  // comes first.
  for (const Data& c : {
           Data{T::tcDatHor, "2024-01-05T10:20:30-03:00", dia + hora},
           {T::tcDatHor, "05/01/2024 10:20:30", dia + hora},
           {T::tcDatHor, "05/01/2024T10:20:30", dia + hora},
           {T::tcDatHor, "05/01/202410:20:30", dia + hora},
           {T::tcDatHor, "2024-01-05T10:20:xx", dia + EncodeTime(10, 20, 0, 0)},
           {T::tcDatHor, "", 0},
           {T::tcDat, "2024-01-05", dia},
           {T::tcDat, "", 0},
           {T::tcDatCFe, "20240105", dia},
           {T::tcHor, "10:20:30", hora},
           {T::tcHorCFe, "102030", hora},
           {T::tcDatVcto, "05/01/2024", dia},
           {T::tcDatHorCFe, "20240105102030", dia + hora},
           {T::tcDatBol, "05012024", dia},
           {T::tcDatBol, "", 0},
       })
    EXPECT_DOUBLE_EQ(ler(c.tipo, c.texto), c.esperada) << c.texto;

  // Text that is present but does not fit raises an error: month 13, hour 25, a time without
  // seconds, a day without its leading zero.
  for (const auto& [tipo, texto] : {std::pair{T::tcDat, "2024-13-05"},
                                    {T::tcDat, "x"},
                                    {T::tcDatHor, "2024-01-05"},
                                    {T::tcDatHor, "2024-01-05Tab:20:30"},
                                    {T::tcHor, "10:20"},
                                    {T::tcHor, "25:00:00"},
                                    {T::tcDatVcto, "5/1/2024"},
                                    {T::tcDatBol, "2024-01-05"}})
    EXPECT_THROW(ler(tipo, texto), EConvertError) << texto;

  leitor.SetGrupo("<r><x> a&amp;b </x></r>");
  // For types the reader does not handle, the message shows the tag in capitals and the content
  // trimmed but with its entities undecoded.
  for (TqmtTipoCampo tipo : {T::tcBoolStr, T::tcStrOrig, T::tcNumStr, T::tcDe1})
    EXPECT_EQ(MessageOf([&] { leitor.rCampo(tipo, "x"); }), "Tag <X> com conteúdo inválido. a&amp;b");
  // A missing tag raises the same error, with nothing after the final blank.
  EXPECT_EQ(MessageOf([&] { leitor.rCampo(T::tcBoolStr, "y"); }), "Tag <Y> com conteúdo inválido. ");
}

std::vector<std::string> Chamadas;
// Result is filled for any type but Tratado is set for tcBoolStr alone, which lets the test show
// that an unclaimed Result is discarded.
void Gancho(TqmtTipoCampo Tipo, const std::string& TAG, const std::string& Conteudo, Variant& Result, bool& Tratado) {
  Chamadas.push_back(TAG + "=" + Conteudo);
  Tratado = Tipo == TqmtTipoCampo::tcBoolStr;
  Result = Variant(Conteudo == "S");
}

TEST(Leitor, AHostHookReadsWhatItSaysItRead) {
  TLeitor leitor;
  leitor.SetGrupo("<r><ok> S </ok><n>7</n></r>");
  {
    // The hook is global, so the scope object must end before the checks below, which expect it to
    // be gone.
    TLeitorLerValorCampoScope gancho(&Gancho);
    EXPECT_TRUE(leitor.rCampo(T::tcBoolStr, "ok").AsBoolean());
    // The hook left false in Result here, yet the reader's own 7 comes back.
    EXPECT_EQ(leitor.rCampo(T::tcInt, "n").AsInteger(), 7);
    EXPECT_EQ(Chamadas, (std::vector<std::string>{"OK=S", "N=7"}));
  }
  EXPECT_EQ(OnLeitorLerValorCampo, nullptr);
  EXPECT_THROW(leitor.rCampo(T::tcBoolStr, "ok"), Exception);
}

TEST(Leitor, GroupStackAndLoading) {
  TLeitor leitor;
  leitor.SetArquivo("<a><b>1</b><c>2</c></a>");
  // With nothing stored, a restore falls back to the whole text.
  leitor.GroupRestore(true);
  EXPECT_EQ(leitor.Grupo(), leitor.Arquivo());
  leitor.rExtrai(1, "b");
  leitor.GroupStore();
  leitor.rExtrai(1, "c");
  leitor.GroupStore();
  // True takes the entry off the stack and false leaves it there. The stack holds b and c: this
  // removes c, the next call shows b and keeps it, the third removes b, and the fourth finds the
  // stack empty.
  leitor.GroupRestore(true);
  EXPECT_EQ(leitor.Grupo(), "<c>2</c>");
  leitor.GroupRestore(false);
  EXPECT_EQ(leitor.Grupo(), "<b>1</b>");
  leitor.GroupRestore(true);
  EXPECT_EQ(leitor.Grupo(), "<b>1</b>");
  leitor.GroupRestore(true);
  EXPECT_EQ(leitor.Grupo(), leitor.Arquivo());

  test::TempDir pasta;
  // The byte E7 alone is not valid UTF-8; it is read as a single-byte "ç" and converted.
  test::WriteFile(pasta.File("a.xml"), "<a>\n<b>\xE7</b></a>");
  EXPECT_TRUE(leitor.CarregarArquivo(pasta.File("a.xml")));
  // Loading from a file turns line breaks into CR LF and ends the last line with one.
  EXPECT_EQ(leitor.Arquivo(), "<a>\r\n<b>ç</b></a>\r\n");
  test::WriteFile(pasta.File("u.xml"), "<a>ção</a>");
  EXPECT_EQ(LerArquivoXml(pasta.File("u.xml")), "<a>ção</a>\r\n");
  // A missing file raises an error instead of returning false.
  EXPECT_THROW(leitor.CarregarArquivo(pasta.File("nada.xml")), EFOpenError);
  const TStringStream stream("<x>1</x>");
  EXPECT_TRUE(leitor.CarregarArquivo(stream));
  // Text from a stream gets no line break added, unlike text from a file.
  EXPECT_EQ(leitor.Arquivo(), "<x>1</x>");
}

}  // namespace
}  // namespace quil
