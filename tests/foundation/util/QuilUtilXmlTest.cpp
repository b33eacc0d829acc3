/*
 * Checks the XML helpers that read declarations, cut elements out of a document, decode entities
 * and find or strip tags. Fixed tables cover the edge cases, and Python serves as an independent
 * judge: html.unescape for entities and the expat parser for element boundaries in sample
 * invoices. These checks therefore need a Python interpreter and the sample files under
 * QUIL_TEST_DATA_DIR. The helpers work on plain text without building a document tree, so many
 * cases pin down what happens with unclosed, nested or prefixed tags.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/runtime/Utf8.h"
#include "foundation/util/QuilUtilXml.h"
#include "tests/common/Oracle.h"

using namespace quil;

namespace {

// python3's html.unescape of each text.
std::vector<std::string> PythonUnescape(const std::vector<std::string>& texts) {
  // One script handles the whole list and writes one line per text, so an answer containing a line
  // feed would shift those after it; callers compare the sizes first. Writing encoded bytes to
  // stdout.buffer keeps the output UTF-8 whatever the locale.
  std::string script = "import html, sys\nfor t in [";
  for (const std::string& text : texts) script += test::PyLiteral(text) + ",";
  script += "]:\n  sys.stdout.buffer.write(html.unescape(t).encode() + b'\\n')\n";
  return test::PythonLines(script);
}

const std::string Decl = std::string(CUTF8DeclaracaoXML);

}  // namespace

// --- Encoding and declaration ---------------------------------------------------------

TEST(QuilUtilXml, RecognisesUtf8Declarations) {
  EXPECT_TRUE(XmlEhUTF8(Decl + "<a/>"));
  EXPECT_TRUE(XmlEhUTF8("<?xml version='1.0' ENCODING='Utf-8'?>"));
  EXPECT_FALSE(XmlEhUTF8("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>"));
  EXPECT_FALSE(XmlEhUTF8("<a>utf-8</a><?xml encoding=\"x\"?>"));
  // Both words must lie within the first 50 characters (not bytes).
  const auto padded = [](int count, const std::string& pad) {
    // The opening part has 19 characters and encoding=" has 10, so with 16 blanks UTF-8 ends
    // exactly at character 50, and with 17 at 51. Sixteen é also pass, although they push the end
    // to byte 66.
    std::string blanks;
    for (int i = 0; i < count; ++i) blanks += pad;
    return "<?xml version=\"1.0\"" + blanks + "encoding=\"UTF-8\"?>";
  };
  EXPECT_TRUE(XmlEhUTF8(padded(16, " ")));
  EXPECT_FALSE(XmlEhUTF8(padded(17, " ")));
  EXPECT_TRUE(XmlEhUTF8(padded(16, "é")));

  EXPECT_TRUE(XmlEhUTF8BOM("\xEF\xBB\xBF<a/>"));
  EXPECT_TRUE(XmlEhUTF8BOM("ï»¿<a/>"));  // the mark read as three ANSI characters
  EXPECT_FALSE(XmlEhUTF8BOM("<a/>"));
  EXPECT_FALSE(XmlEhUTF8BOM("ï»"));
}

TEST(QuilUtilXml, Declarations) {
  const std::string iso = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>";
  EXPECT_EQ(ObtemDeclaracaoXML(iso + "<a/>"), iso);
  EXPECT_EQ(ObtemDeclaracaoXML("<a><?pi x?></a>"), "<?pi x?>");
  EXPECT_EQ(ObtemDeclaracaoXML("<a/>?><?x"), "");
  // The opening and closing marks may not share a question mark, so this is no declaration.
  EXPECT_EQ(ObtemDeclaracaoXML("<?>"), "");

  // By default only the first declaration goes; the one nested in the element needs the second
  // argument.
  EXPECT_EQ(RemoverDeclaracaoXML(iso + "<a>" + iso + "</a>"), "<a>" + iso + "</a>");
  EXPECT_EQ(RemoverDeclaracaoXML(iso + "<a>" + iso + "</a>", true), "<a></a>");
  EXPECT_EQ(RemoverDeclaracaoXML("<a/>"), "<a/>");

  EXPECT_EQ(InserirDeclaracaoXMLSeNecessario("<a/>"), Decl + "<a/>");
  EXPECT_EQ(InserirDeclaracaoXMLSeNecessario(iso + "<a/>"), iso + "<a/>");
  // A replacement that is not itself a declaration is ignored, and the text comes back unchanged.
  EXPECT_EQ(InserirDeclaracaoXMLSeNecessario("<a/>", "<xml>"), "<a/>");
  EXPECT_EQ(InserirDeclaracaoXMLSeNecessario("<a/>", iso), iso + "<a/>");
}

TEST(QuilUtilXml, ConversionToNativeString) {
  const std::string iso = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>";
  const std::string native = "<a>ação €</a>";
  EXPECT_EQ(ConverteXMLtoNativeString(Decl + native), native);
  // The declaration promises UTF-8 but the bytes are Windows-1252; they are still decoded, by the
  // same fallback as in UTF8ToNativeString. With the ISO declaration below, the text keeps its
  // declaration and is not converted.
  EXPECT_EQ(ConverteXMLtoNativeString(Decl + "<a>a\xE7\xE3o</a>"), "<a>ação</a>");
  EXPECT_EQ(ConverteXMLtoNativeString(iso + native), iso + native);
}

// --- Element extraction ------------------------------------------------------------------

TEST(QuilUtilXml, SeparaDados) {
  struct Case {
    std::string text, key;
    bool keep, prefix, ignoreCase;
    std::string result;
  };
  // The key must match the whole tag name, so <ab> is not taken for a. With prefix set, a second
  // search accepts a namespace prefix, but only when the first found no complete element. Both a
  // missing element and an unclosed one give an empty text.
  const Case cases[] = {
      {"<a><ab>1</ab><a>2</a>", "a", false, true, true, "<ab>1</ab><a>2"},
      {"<x><a id=\"1\">v</a></x>", "a", false, true, true, "v"},
      {"<x><a id=\"1\">v</a></x>", "a", true, true, true, "<a id=\"1\">v</a>"},
      {"<X><A>v</A></X>", "a", false, true, true, "v"},
      {"<X><A>v</A></X>", "a", false, true, false, ""},
      {"<Ação>é</Ação>", "ação", false, true, true, "é"},
      {"<a>v", "a", false, false, true, ""},
      {"<a/>", "a", false, true, true, ""},
      {"<ns2:retEnviNFe xmlns:ns2=\"x\"><ns2:cStat>103</ns2:cStat></ns2:retEnviNFe>", "retEnviNFe", false, true, true,
       "<ns2:cStat>103</ns2:cStat>"},
      {"<ns2:retEnviNFe><ns2:cStat>103</ns2:cStat></ns2:retEnviNFe>", "cStat", true, true, true,
       "<ns2:cStat>103</ns2:cStat>"},
      {"<ns2:retEnviNFe><ns2:cStat>103</ns2:cStat></ns2:retEnviNFe>", "cStat", false, false, true, ""},
      {"", "a", false, true, true, ""},
      // An element that is there but empty is the answer: no retry with a prefix.
      {"<r><a></a><p:a>1</p:a></r>", "a", false, true, true, ""},
      {"<r><p:a>1</p:a></r>", "a", false, true, true, "1"},
      {"<r><a>x<p:a>1</p:a></r>", "a", false, true, true, "1"},  // no closing tag: the retry
      // The whole element ends at its own closing tag, not at a longer name's.
      {"<imposto><IPI><cEnq>999</cEnq><IPITrib><CST>50</CST></IPITrib></IPI></imposto>", "IPI", true, false, false,
       "<IPI><cEnq>999</cEnq><IPITrib><CST>50</CST></IPITrib></IPI>"},
      {"<total><ICMSTot><vBC>1</vBC></ICMSTot></total><ICMS><ICMS00><CST>00</CST></ICMS00></ICMS>", "ICMS", true, false,
       false, "<ICMS><ICMS00><CST>00</CST></ICMS00></ICMS>"},
      {"<Imposto><ipi><IPITrib>1</IPITrib></ipi></Imposto>", "IPI", true, false, true,
       "<ipi><IPITrib>1</IPITrib></ipi>"},
      {"<ns:IPI><ns:IPITrib>1</ns:IPITrib></ns:IPI>", "IPI", true, true, false,
       "<ns:IPI><ns:IPITrib>1</ns:IPITrib></ns:IPI>"},
      {"<a href=\"/a\">1</a>", "a", true, false, false, "<a href=\"/a\">1</a>"},
      {"<IPI><IPITrib>1</IPITrib>", "IPI", true, false, false, ""},  // never closed
  };
  for (const Case& c : cases)
    EXPECT_EQ(SeparaDados(c.text, c.key, c.keep, c.prefix, c.ignoreCase), c.result) << c.text << " " << c.key;

  const std::string xml = "<r><b> 2 </b><c>3</c></r>";
  // The order of the keys decides, not the order in the document: a is absent, so b answers, and
  // its blanks are trimmed. With c listed first the result is 3.
  EXPECT_EQ(SeparaDadosArray({"a", "b", "c"}, xml), "2");
  EXPECT_EQ(SeparaDadosArray({"c", "b"}, xml), "3");
  EXPECT_EQ(SeparaDadosArray({"x", "y"}, xml), "");
}

// Every element of the sample invoices, each name's first one, against the
// byte ranges python's expat parser reports for it.
TEST(QuilUtilXml, SeparaDadosCutsTheElementsExpatFinds) {
  // Prints name, start of the opening tag, start of the content, start of the closing tag and end
  // of the element. Only the first element of a name counts, and only if a space or > follows the
  // name; self-closing ones are dropped because no </ stands at their end. For <a>1</a> at byte 10
  // the line is a 10 13 14 18.
  const char* script = R"(import sys, xml.parsers.expat
raw = open(sys.argv[1], 'rb').read()
p = xml.parsers.expat.ParserCreate()
seen, stack = set(), []
def start(name, attrs):
    at = p.CurrentByteIndex
    first = name not in seen
    seen.add(name)
    stack.append((name, at, first and raw[at + 1 + len(name):at + 2 + len(name)] in (b' ', b'>')))
def end(name):
    name, at, wanted = stack.pop()
    close = p.CurrentByteIndex
    if wanted and raw[close:close + 2] == b'</':
        print(name, at, raw.index(b'>', at) + 1, close, close + len(name) + 3)
p.StartElementHandler, p.EndElementHandler = start, end
p.Parse(raw, True)
)";
  for (const char* sample : {"NFe.xml", "nfce.xml", "nfe_4.0.xml", "2017nfe_antiga_v310.xml"}) {
    const std::string file = std::string(QUIL_TEST_DATA_DIR) + "/samples/nfe/" + sample;
    const std::string text = test::ReadFile(file);
    const test::RunResult oracle = test::RunPython(script, {file});
    ASSERT_EQ(oracle.ExitStatus, 0) << sample;
    const std::vector<std::string> lines = test::Lines(oracle.Output);
    // Guards against an oracle that succeeds but reports next to nothing, which would let the loop
    // pass without checking.
    EXPECT_GT(lines.size(), 20u) << sample;
    for (const std::string& line : lines) {
      std::istringstream in(line);
      std::string name;
      size_t open, inner, close, end;
      in >> name >> open >> inner >> close >> end;
      // Expat reports byte offsets and substr counts bytes too, so they fit together even after
      // accented text.
      EXPECT_EQ(SeparaDados(text, name, true, false, false), text.substr(open, end - open)) << sample << " " << name;
      EXPECT_EQ(SeparaDados(text, name, false, false, false), text.substr(inner, close - inner))
          << sample << " " << name;
    }
  }
}

// --- Entities and tags ----------------------------------------------------------------------

TEST(QuilUtilXml, EntityTableAgreesWithPython) {
  std::vector<std::string> entities(HTML_ENTITIES_ARRAY.begin(), HTML_ENTITIES_ARRAY.end());
  const std::vector<std::string> expected = PythonUnescape(entities);
  ASSERT_EQ(expected.size(), entities.size());
  for (size_t i = 0; i < entities.size(); ++i) {
    // Entities and symbols are parallel arrays, so an entry added to one needs its partner at the
    // same index in the other.
    EXPECT_EQ(HTML_SYMBOLS_ARRAY[i], GetNamedEntity(entities[i]));
    // Here the no-break space is a plain blank.
    EXPECT_EQ(GetNamedEntity(entities[i]), entities[i] == "&nbsp;" ? " " : expected[i]) << entities[i];
  }
  // Names are case-sensitive, and an unknown name is returned as it came.
  EXPECT_EQ(GetNamedEntity("&AMP;"), "&AMP;");
  EXPECT_EQ(GetNamedEntity("&hellip;"), "&hellip;");
}

TEST(QuilUtilXml, NumericReferencesAgreeWithPython) {
  // html.unescape maps 0x80-0x9F to Windows-1252 and control codes to
  // replacements; the codes compared here are plain characters for both.
  std::vector<std::string> references;
  // Each code is tried in decimal, in upper-case hex and in lower-case hex between letters. Code
  // 160 must stay a real no-break space here, although the named &nbsp; gives a plain blank.
  for (int code : {32, 38, 60, 65, 126, 160, 199, 233, 255, 256, 0x20AC, 0x3042, 0xFB01, 0x1F600, 0x10FFFD}) {
    references.push_back("&#" + std::to_string(code) + ";");
    char hex[16];
    snprintf(hex, sizeof hex, "&#x%X;", code);
    references.push_back(hex);
    snprintf(hex, sizeof hex, "&#X%x;", code);
    references.push_back(std::string("a") + hex + "b");
  }
  const std::vector<std::string> expected = PythonUnescape(references);
  ASSERT_EQ(expected.size(), references.size());
  for (size_t i = 0; i < references.size(); ++i)
    EXPECT_EQ(DecodeHTMLEntities(references[i]), expected[i]) << references[i];
}

TEST(QuilUtilXml, DecodeHTMLEntitiesKeepsWhatItCannotRead) {
  // References without valid digits stay as written, as do the surrogate D800 and 110000, which
  // lies past the last code point. Decoding is a single pass, so &amp;lt; stops at &lt;.
  const std::pair<const char*, const char*> cases[] = {
      {"a&nbsp;b", "a b"},
      {"&lt;p&gt; &Ccedil;&atilde;o", "<p> Ção"},
      {"&hellip; &#12a; &#x; &#xZZ; &#; &#xD800; &#x110000;", "&hellip; &#12a; &#x; &#xZZ; &#; &#xD800; &#x110000;"},
      {"R&D", "R&D"},
      {"a & b;", "a & b;"},
      {"&amp;lt;", "&lt;"},
      {"&#233;&", "é&"},
      {"", ""},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(DecodeHTMLEntities(in), out) << in;
}

TEST(QuilUtilXml, ParseText) {
  EXPECT_EQ(ParseText("&lt;a&gt;&amp;&quot;&#39;&#45;&apos;"), "<a>&\"'-'");
  // One decoding: what the sender escaped stays the text it wrote.
  EXPECT_EQ(ParseText("&amp;lt;"), "&lt;");
  EXPECT_EQ(ParseText("a?b=1&amp;amp;c=&amp;aacute;"), "a?b=1&amp;c=&aacute;");
  EXPECT_EQ(ParseText("&aacute;&Aacute;&ccedil;&Ccedil;&uuml;&Uuml;&otilde;&agrave;"), "áÁçÇüÜõà");
  EXPECT_EQ(ParseText("ação &amp;"), "ação &");
  EXPECT_EQ(ParseText("a\xE7\xE3o"), "ação");               // not UTF-8: Windows-1252
  EXPECT_EQ(ParseText("a\xE7\xE3o", true, false), "ação");  // ANSI bytes
  EXPECT_EQ(ParseText("\xC3\xA9", true, false), "Ã©");      // read as ANSI when told so
  // With false as second argument the function escapes instead: the five markup characters are
  // replaced and accented letters stay as they are.
  EXPECT_EQ(ParseText("<a b=\"x\">'&'</a>", false), "&lt;a b=&quot;x&quot;&gt;&#39;&amp;&#39;&lt;/a&gt;");
  EXPECT_EQ(ParseText("ação", false), "ação");
  EXPECT_EQ(ParseText(ParseText("<&>\"'", false)), "<&>\"'");
}

TEST(QuilUtilXml, ReverterFiltroTextoXML) {
  // CDATA content is returned undecoded. Otherwise the replacements run in sequence, so &amp;lt;
  // becomes &lt; and then <, unlike in ParseText. Hex digits are read as pairs, one code page byte
  // each: 4142 gives AB and 80 gives €.
  const std::pair<const char*, const char*> cases[] = {
      {" <![CDATA[a &amp; b]]> ", "a &amp; b"},
      {"<![CDATA[x]]><![CDATA[y]]>", "x<![CDATA[y]]>"},
      {" a &amp;lt; &quot;b&quot; ", "a < \"b\""},  // one after the other
      {"&#x41;&#x42;&#x41;", "ABA"},
      {"caf&#xE9;", "café"},
      {"&#x4142;", "AB"},
      {"&#x80;", "€"},
      {"x&#xZZ;y", "xZZy"},
      {"x&#x41", "xA"},
      {"&amp;#x41;", "A"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(ReverterFiltroTextoXML(in), out) << in;
}

TEST(QuilUtilXml, Tags) {
  std::string tag;
  // Starting at -1 shows that the function itself writes the 0 that means no tag. Positions count
  // from 1, and the tag comes back in lower case.
  int pos = -1;
  AcharProximaTag("ab<P>c", 1, tag, pos);
  EXPECT_EQ(pos, 3);
  EXPECT_EQ(tag, "<p>");
  // A < followed by a blank opens no tag, so the one at position 3 is passed over.
  AcharProximaTag("a < b <B>", 1, tag, pos);
  EXPECT_EQ(pos, 7);
  EXPECT_EQ(tag, "<b>");
  AcharProximaTag("<a><b>", 2, tag, pos);
  EXPECT_EQ(pos, 4);
  AcharProximaTag("abc", 1, tag, pos);
  EXPECT_EQ(pos, 0);
  EXPECT_EQ(tag, "");
  AcharProximaTag("a<b", 1, tag, pos);
  EXPECT_EQ(pos, 0);

  EXPECT_EQ(StripHTML("a<b>c</b>d"), "acd");
  EXPECT_EQ(StripHTML("<p class=\"x\">Olá, <i>mundo</i></p>"), "Olá, mundo");
  EXPECT_EQ(StripHTML("1 < 2"), "1 < 2");
  // Removing <b> leaves <>, which is not scanned again as a tag.
  EXPECT_EQ(StripHTML("<<b>>"), "<>");

  // The inserted text contains the search text, so the search must go on behind it; starting over
  // would never end.
  EXPECT_EQ(InternalStringReplace("a-b-c", "-", "--"), "a--b--c");
  EXPECT_EQ(InternalStringReplace("abc", "x", "y"), "abc");
}
