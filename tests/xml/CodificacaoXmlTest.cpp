// The one decoding of XML bytes every reader of documents and answers
// calls: by the mark, the declaration, the protocol's charset, the older
// files' rule; the encodings by the names libxml2 knows them by. Each case
// against libxml2 itself (python's lxml over the same bytes, or over the
// bytes of the form the rule says they are).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/runtime/Exceptions.h"
#include "foundation/runtime/Streams.h"
#include "foundation/runtime/Utf8.h"
#include "foundation/util/QuilUtilXml.h"
#include "tests/common/Errors.h"
#include "tests/common/Oracle.h"
#include "tests/common/TempDir.h"
#include "xml/CodificacaoXml.h"
#include "xml/QuilXmlDocument.h"

namespace quil {
namespace {

using test::FromHex;
using test::MessageOf;
using test::ToHex;

// What lxml reads of each text given in hex (one a line, an optional
// "|charset" the parser is told): the canonical form of its root, in hex;
// "erro" when it refuses the text.
std::vector<std::string> LidoPeloLxml(const std::vector<std::pair<std::string, std::string>>& ATextos) {
  std::string entrada;
  for (const auto& [bytes, charset] : ATextos) entrada += ToHex(bytes) + "|" + charset + "\n";
  const char* script = R"(
import sys
from lxml import etree
for linha in sys.stdin.read().splitlines():
    bytes_, charset = linha.split('|')
    try:
        parser = etree.XMLParser(encoding=charset or None, resolve_entities=False)
        raiz = etree.fromstring(bytes.fromhex(bytes_), parser)
        print(etree.tostring(raiz, method='c14n').hex())
    except Exception:
        print('erro')
)";
  return test::Lines(test::RunPython(script, {}, test::WithInput(entrada)).Output);
}

// ASCII text in UTF-16LE, without a mark.
std::string EmUTF16LE(std::string_view AAscii) {
  std::string bytes;
  for (const char c : AAscii) bytes.append({c, '\0'});
  return bytes;
}

constexpr std::string_view kLatin1Alto =
    "\x80\x81\x8D\x9F\xA0\xA9\xC0\xC7\xE3\xE7\xE9\xFF";  // C1 controls and letters alike
constexpr std::string_view kWindows1252Alto = "\x80\x82\x8A\x93\x96\x9F\xA9\xC7\xE3\xE7\xE9\xFF";
const std::string kAcaoUTF8 = "a\xC3\xA7\xC3\xA3o \xE2\x82\xAC";  // "ação €"

// Every name libxml2 (through the C library's iconv, or by itself) takes
// for an encoding read here names it here too, in any case, and the bytes
// read as libxml2 reads them.
TEST(CodificacaoXml, TheNamesLibxml2KnowsAreKnownHere) {
  const struct {
    std::vector<std::string> Nomes;
    std::string Corpo;
  } familias[] = {
      {{"UTF-8", "utf8"}, kAcaoUTF8},
      {{"US-ASCII", "ascii", "ANSI_X3.4-1968", "ANSI_X3.4-1986", "ISO646-US", "ISO-IR-6", "US", "IBM367", "CP367",
        "csASCII"},
       "texto simples"},
      {{"ISO-8859-1", "iso-8859-1", "ISO8859-1", "ISO_8859-1", "ISO88591", "ISO-IR-100", "latin1", "L1", "IBM819",
        "CP819", "CSISOLATIN1", "ISO-LATIN-1"},
       std::string(kLatin1Alto)},
      {{"windows-1252", "CP1252", "MS-ANSI"}, std::string(kWindows1252Alto)},
  };
  std::vector<std::pair<std::string, std::string>> textos;
  std::vector<std::string> nossos;
  for (const auto& familia : familias)
    for (const std::string& nome : familia.Nomes) {
      const std::string texto = "<?xml version=\"1.0\" encoding=\"" + nome + "\"?><a>" + familia.Corpo + "</a>";
      SCOPED_TRACE(nome);
      EXPECT_TRUE(CodificacaoXmlDoNome(nome).has_value());
      textos.push_back({texto, ""});
      nossos.push_back(DecodificarXml(texto));
      textos.push_back({nossos.back(), ""});
    }
  const std::vector<std::string> lidos = LidoPeloLxml(textos);
  ASSERT_EQ(lidos.size(), textos.size());
  for (size_t i = 0; i < lidos.size(); i += 2) {
    SCOPED_TRACE(textos[i].first.substr(0, 60));
    EXPECT_NE(lidos[i], "erro");
    EXPECT_EQ(lidos[i + 1], lidos[i]);
    // The declaration says what the text now is.
    const std::string nome = UpperCase(CodificacaoDaDeclaracao(DeclaracaoXmlInicial(nossos[i / 2])));
    EXPECT_TRUE(nome == "UTF-8" || nome == "UTF8") << nossos[i / 2];
  }
  // Known to libxml2 but not read here, or names no declaration holds
  // (libxml2 refuses them): said so, never read as another.
  for (const std::string nome : {"ISO-8859-15", "EBCDIC-CP-BR", "UCS-4", "latin-1x", "ISO_8859-1:1987", "8859_1",
                                 "ISO LATIN 1", "ISO-10646/UTF8"}) {
    EXPECT_FALSE(CodificacaoXmlDoNome(nome).has_value()) << nome;
    EXPECT_EQ(MessageOf([&] { DecodificarXml("<?xml version=\"1.0\" encoding=\"" + nome + "\"?><a/>"); }),
              "Codificação \"" + nome + "\" não suportada no XML");
  }
}

// A text read as libxml2 reads it, told the charset the protocol gave
// where neither a mark nor a declaration says: the mark, then the
// declaration, then the charset decide. Where the bytes are not what the
// text names (UTF-8 or nothing), libxml2 reads them as the Windows-1252
// they are when the text says so.
TEST(CodificacaoXml, EachTextReadsAsLibxml2ReadsIt) {
  const std::string bom = "\xEF\xBB\xBF";
  const auto declarado = [](const std::string& ANome, const std::string& ACorpo) {
    return "<?xml version=\"1.0\" encoding=\"" + ANome + "\"?>" + ACorpo;
  };
  const auto utf16 = [](const std::string& ACodec, const std::string& ATexto) {
    return test::RunPython(
               "import sys; sys.stdout.buffer.write(sys.stdin.buffer.read().decode('utf-8').encode('" + ACodec + "'))",
               {}, test::WithInput(ATexto))
        .Output;
  };
  const std::string corpo = "<r a=\"" + kAcaoUTF8 + "\"><b>" + kAcaoUTF8 + "</b></r>";
  const std::string latin1 = "<r><b>\x80\xE7\xE3</b></r>";
  const struct {
    const char* Caso;
    std::string Bytes, Charset;
    // What libxml2 is given for the same reading, and the charset it is
    // told (the text itself when empty).
    std::string Oraculo, CharsetDoOraculo;
  } casos[] = {
      {"UTF-8, a mark and a declaration, ISO-8859-1 from the protocol", bom + declarado("UTF-8", corpo), "ISO-8859-1",
       bom + declarado("UTF-8", corpo), ""},
      {"a mark alone, ISO-8859-1 from the protocol", bom + corpo, "ISO-8859-1", bom + corpo, ""},
      {"a mark and a Latin-1 declaration: the declaration, as libxml2 reads it", bom + declarado("ISO-8859-1", latin1),
       "", bom + declarado("ISO-8859-1", latin1), ""},
      {"ISO-8859-1 declared: 0x80 is U+0080", declarado("ISO-8859-1", latin1), "", declarado("ISO-8859-1", latin1), ""},
      {"ISO8859-1 declared", declarado("ISO8859-1", latin1), "", declarado("ISO8859-1", latin1), ""},
      {"Windows-1252 declared: 0x80 is the euro", declarado("windows-1252", latin1), "",
       declarado("windows-1252", latin1), ""},
      {"ISO-8859-1 from the protocol alone", latin1, "ISO-8859-1", latin1, "ISO-8859-1"},
      {"the protocol's charset quoted", latin1, " \"iso-8859-1\" ", latin1, "ISO-8859-1"},
      {"the declaration before the protocol", declarado("windows-1252", latin1), "ISO-8859-1",
       declarado("windows-1252", latin1), ""},
      {"UTF-16LE with its mark", utf16("utf-16", declarado("UTF-16", corpo)), "ISO-8859-1",
       utf16("utf-16", declarado("UTF-16", corpo)), ""},
      {"UTF-16BE with its mark", "\xFE\xFF" + utf16("utf-16-be", declarado("UTF-16", corpo)), "",
       "\xFE\xFF" + utf16("utf-16-be", declarado("UTF-16", corpo)), ""},
      {"UTF-16LE declared, no mark", utf16("utf-16-le", declarado("UTF-16", corpo)), "",
       utf16("utf-16-le", declarado("UTF-16", corpo)), ""},
      {"UTF-16BE with no mark and no declaration", utf16("utf-16-be", corpo), "UTF-16", utf16("utf-16-be", corpo),
       "UTF-16BE"},
      {"UTF-8 declared, Windows-1252 written", declarado("UTF-8", latin1), "", declarado("windows-1252", latin1), ""},
      {"nothing declared, Windows-1252 written", latin1, "", declarado("windows-1252", latin1), ""},
      {"UTF-8 declared, Windows-1252 written, UTF-8 from the protocol", latin1, "utf-8",
       declarado("windows-1252", latin1), ""},
      // The root's bytes decide; a comment after it is read by its own.
      {"a comment in Windows-1252 after a UTF-8 document", declarado("UTF-8", corpo) + "<!-- \xE9 -->", "",
       declarado("UTF-8", corpo), ""},
      // A charset not read here is read by iconv, as libxml2 reads it.
      {"ISO-8859-15 from the protocol, through iconv", "<r><b>\xA4\xBD\xE7</b></r>", "ISO-8859-15",
       "<r><b>\xA4\xBD\xE7</b></r>", "ISO-8859-15"},
      {"KOI8-R from the protocol, through iconv", "<r><b>\xF3\xC5\xD2</b></r>", "koi8-r", "<r><b>\xF3\xC5\xD2</b></r>",
       "KOI8-R"},
      // Bytes that say nothing of themselves and are UTF-8 are UTF-8,
      // whatever the label.
      {"UTF-8 bytes, nothing declared, ISO-8859-1 from the protocol", corpo, "ISO-8859-1", corpo, ""},
      {"UTF-8 bytes, nothing declared, ISO-8859-15 from the protocol", corpo, "ISO-8859-15", corpo, ""},
  };
  std::vector<std::pair<std::string, std::string>> textos;
  for (const auto& caso : casos) {
    textos.push_back({caso.Oraculo, caso.CharsetDoOraculo});
    std::string nosso;
    EXPECT_EQ(MessageOf([&] { nosso = DecodificarXml(caso.Bytes, caso.Charset); }), "(no error)") << caso.Caso;
    textos.push_back({nosso, ""});
  }
  const std::vector<std::string> lidos = LidoPeloLxml(textos);
  ASSERT_EQ(lidos.size(), textos.size());
  for (size_t i = 0; i < std::size(casos); ++i) {
    SCOPED_TRACE(casos[i].Caso);
    EXPECT_NE(lidos[2 * i], "erro");
    EXPECT_EQ(FromHex(lidos[2 * i + 1]), FromHex(lidos[2 * i]));
  }
  EXPECT_TRUE(DecodificarXml(declarado("UTF-8", corpo) + "<!-- \xE9 -->").ends_with("<!-- \xC3\xA9 -->"));
  EXPECT_TRUE(DecodificarXml(declarado("ISO-8859-1", latin1)).starts_with(declarado("UTF-8", "")));
}

// What cannot be read is said, in the system's words: an encoding not read,
// UTF-16 declared over 8-bit bytes or cut inside a character, a
// declaration no "?>" ends (it would swallow the document).
TEST(CodificacaoXml, WhatCannotBeReadIsSaid) {
  const struct {
    std::string Bytes, Charset, Mensagem;
  } casos[] = {
      {"<?xml version=\"1.0\" encoding=\"KOI8-R\"?><a/>", "", "Codificação \"KOI8-R\" não suportada no XML"},
      {"<a>\xE7</a>", "x-nenhuma", "Codificação \"x-nenhuma\" não suportada no XML"},
      // A name and no more: what iconv would read past it is none.
      {"<a>\xE7</a>", "ISO-8859-15//TRANSLIT", "Codificação \"ISO-8859-15//TRANSLIT\" não suportada no XML"},
      {"<a>\x8E\xFF</a>", "EUC-JP", "Texto inválido na codificação \"EUC-JP\" do XML"},
      {"<?xml version=\"1.0\" encoding=\"UTF-16\"?><a/>", "", "XML declarado em UTF-16 sem estar em UTF-16"},
      {"<a>\xE7</a>", "UTF-16", "XML declarado em UTF-16 sem estar em UTF-16"},
      {std::string("<a>\0</a>", 8), "", "Caractere nulo (U+0000) no XML"},
      {std::string("\xFF\xFE<\0a\0/\0>\0!", 11), "", "Texto UTF-16 inválido no XML"},
      {std::string("\xFF\xFE<\0a\0\x00\xDC/\0>\0", 12), "", "Texto UTF-16 inválido no XML"},
      {EmUTF16LE("<?xml version='1.0' encoding='latin1'?><a/>"), "",
       "Documento declarado em \"latin1\" num texto de outra codificação"},
      {"<?xml version=\"1.0\" encoding=\"UTF-8\"<NFe><a>1</a></NFe>", "",
       "Declaração XML sem \"?>\": <?xml version=\"1.0\" encoding=\"UTF-8\"<NFe"},
      {"<?xml version=\"1.0\"", "", "Declaração XML sem \"?>\": <?xml version=\"1.0\""},
  };
  for (const auto& caso : casos) {
    EXPECT_EQ(MessageOf([&] { DecodificarXml(caso.Bytes, caso.Charset); }), caso.Mensagem) << ToHex(caso.Bytes);
    EXPECT_THROW(DecodificarXml(caso.Bytes, caso.Charset), EQuilXmlException);
  }
  // A processing instruction is no declaration, and a declaration's "?>"
  // ends it.
  EXPECT_EQ(DecodificarXml("<?xml-stylesheet href=\"a.xsl\"?><a/>"), "<?xml-stylesheet href=\"a.xsl\"?><a/>");
  EXPECT_EQ(DeclaracaoXmlInicial(" \r\n<?xml version='1.0' encoding = 'latin1' ?><a/>"),
            "<?xml version='1.0' encoding = 'latin1' ?>");
  EXPECT_EQ(CodificacaoDaDeclaracao("<?xml version='1.0' encoding = 'latin1' ?>"), "latin1");
  EXPECT_EQ(DeclaracaoXmlInicial("<a/><?xml version=\"1.0\"?>"), "");
}

// One mark opens a document, as libxml2 reads it: behind it a declaration
// still says what the bytes are. A mark more, after blanks or not, of
// either form, libxml2 refuses, and so does every reader here, in the same
// words: the one decoding, the collection of documents, the document
// model. The older programs' reading of a mark as three ANSI characters,
// alone or behind a mark, is their files' (libxml2 is given the text
// without it).
TEST(CodificacaoXml, OneMarkOpensADocumentAsLibxml2ReadsIt) {
  const std::string marca = "\xEF\xBB\xBF", comoAnsi = "\xC3\xAF\xC2\xBB\xC2\xBF";
  const std::string latin1 = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>";
  const std::string raiz = "<a>\xC3\xA9</a>";
  const auto emUTF16BE = [](std::string_view AAscii) {
    std::string bytes;
    for (const char c : AAscii) bytes.append({'\0', c});
    return bytes;
  };
  const struct {
    std::string Bytes;
    // What libxml2 is given for the same reading, when not the bytes.
    std::string Oraculo;
    bool Recusado;
  } casos[] = {
      {marca + latin1 + raiz, "", false},
      {marca + " \r\n" + raiz, "", false},
      {"\xFF\xFE" + EmUTF16LE("<a>b</a>"), "", false},
      {marca + comoAnsi + raiz, raiz, false},
      {comoAnsi + latin1 + "<a>\xE9</a>", latin1 + "<a>\xE9</a>", false},
      {marca + marca + latin1 + raiz, "", true},
      {marca + marca + raiz, "", true},
      {" " + marca + raiz, "", true},
      {marca + "\r\n" + marca + latin1 + raiz, "", true},
      {"\xFF\xFE\xFF\xFE" + EmUTF16LE("<a/>"), "", true},
      {"\xFE\xFF\xFE\xFF" + emUTF16BE("<a/>"), "", true},
      {"\xFF\xFE" + EmUTF16LE(" ") + "\xFF\xFE" + EmUTF16LE("<a/>"), "", true},
      {comoAnsi + comoAnsi + raiz, "", true},
      {comoAnsi + marca + raiz, "", true},
      {marca + comoAnsi + comoAnsi + raiz, "", true},
  };
  const std::string recusa = "Marca de ordem de bytes fora do início do XML";
  std::vector<std::pair<std::string, std::string>> textos;
  for (const auto& caso : casos) {
    SCOPED_TRACE(ToHex(caso.Bytes));
    textos.push_back({caso.Oraculo.empty() ? caso.Bytes : caso.Oraculo, ""});
    std::string lido, doDocumento, doModelo;
    const std::string erro = MessageOf([&] { lido = DecodificarXml(caso.Bytes); });
    const std::string erroDoDocumento = MessageOf([&] {
      TDocumentosXml documentos(caso.Bytes);
      if (documentos.Proximo()) doDocumento = documentos.TextoDoDocumento();
    });
    const std::string erroDoModelo = MessageOf([&] {
      TBytesStream fluxo(caso.Bytes);
      TQuilXmlDocument documento;
      documento.LoadFromStream(fluxo);
      doModelo = documento.Root()->Content();
    });
    EXPECT_EQ(erro, caso.Recusado ? recusa : "(no error)");
    EXPECT_EQ(erroDoDocumento, erro);
    EXPECT_EQ(erroDoModelo, erro);
    textos.push_back({lido, ""});
    textos.push_back({doDocumento, ""});
  }
  const std::vector<std::string> lidos = LidoPeloLxml(textos);
  ASSERT_EQ(lidos.size(), textos.size());
  for (size_t i = 0; i < std::size(casos); ++i) {
    SCOPED_TRACE(ToHex(casos[i].Bytes));
    if (casos[i].Recusado) {
      EXPECT_EQ(lidos[3 * i], "erro");
      continue;
    }
    EXPECT_NE(lidos[3 * i], "erro");
    EXPECT_EQ(lidos[3 * i + 1], lidos[3 * i]);
    EXPECT_EQ(lidos[3 * i + 2], lidos[3 * i]);
  }

  // Each document of a text joined from files may carry its file's mark,
  // and no more.
  const auto documentos = [](const std::string& ATexto) {
    std::vector<std::string> raizes;
    TDocumentosXml separador(ATexto);
    while (separador.Proximo()) raizes.push_back(separador.RaizLocal());
    return raizes;
  };
  EXPECT_EQ(documentos(marca + "<a/>\r\n" + marca + "<b/>\r\n" + marca), (std::vector<std::string>{"a", "b"}));
  for (const std::string& juntos : {"<a/>" + marca + marca + "<b/>", "<a/>" + marca + " " + comoAnsi + "<b/>"})
    EXPECT_EQ(MessageOf([&] { documentos(juntos); }), recusa) << ToHex(juntos);
}

// The documents of one text, each read by its own bytes and declaration,
// whatever the others are: lxml reads each alone.
TEST(CodificacaoXml, EachDocumentOfATextByItsOwnBytes) {
  const std::string utf8 = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><a>" + kAcaoUTF8 + "</a>";
  const std::string semDeclaracao = "<a>" + kAcaoUTF8 + "</a>";
  const std::string cp1252 = "<a>a\xE7\xE3o \x80</a>";
  const std::string latin1 = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a>a\xE7\xE3o \x80</a>";
  const std::string comentario = "<!-- \xE9 -->";
  // Latin-1 bytes that UTF-8 would read as U+FFFF, which no XML holds.
  const std::string latin1FFFF = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a>\xEF\xBF\xBF</a>";
  const std::vector<std::string> pedacos = {utf8,       cp1252,        latin1 + comentario,
                                            latin1FFFF, semDeclaracao, "\xEF\xBB\xBF" + utf8};
  std::string texto;
  for (const std::string& pedaco : pedacos) texto += pedaco + "\r\n";
  TDocumentosXml documentos(texto);
  std::vector<std::pair<std::string, std::string>> textos;
  while (documentos.Proximo()) {
    EXPECT_TRUE(documentos.Inteiro());
    EXPECT_EQ(documentos.RaizLocal(), "a");
    textos.push_back({documentos.TextoDoDocumento(), ""});
  }
  ASSERT_EQ(textos.size(), pedacos.size());
  EXPECT_TRUE(textos[2].first.ends_with(comentario.substr(0, 5) + "\xC3\xA9 -->")) << textos[2].first;
  // Each alone, as libxml2 reads it: the Windows-1252 one by the older
  // files' rule, named.
  for (const std::string& pedaco : pedacos)
    textos.push_back({pedaco == cp1252 ? "<?xml version=\"1.0\" encoding=\"windows-1252\"?>" + cp1252 : pedaco, ""});
  const std::vector<std::string> lidos = LidoPeloLxml(textos);
  ASSERT_EQ(lidos.size(), 2 * pedacos.size());
  for (size_t i = 0; i < pedacos.size(); ++i) {
    SCOPED_TRACE(pedacos[i]);
    EXPECT_NE(lidos[i + pedacos.size()], "erro");
    EXPECT_EQ(lidos[i], lidos[i + pedacos.size()]);
  }
}

// A Latin-1 document whose bytes are all UTF-8, the last three U+FFFE
// (which XML holds nowhere), before a UTF-8 document: two documents, each
// as lxml reads it alone, the second kept.
TEST(CodificacaoXml, ALatin1DocumentThatLooksLikeUTF8KeepsTheNextOne) {
  const std::string latin1 = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a>\xC3\xA7\xEF\xBF\xBE</a>";
  const std::string utf8 = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><b>" + kAcaoUTF8 + "</b>";
  TDocumentosXml documentos(latin1 + "\n" + utf8);
  std::vector<std::pair<std::string, std::string>> textos;
  while (documentos.Proximo()) {
    EXPECT_TRUE(documentos.Inteiro());
    textos.push_back({documentos.TextoDoDocumento(), ""});
  }
  ASSERT_EQ(textos.size(), 2u);
  textos.push_back({latin1, ""});
  textos.push_back({utf8, ""});
  const std::vector<std::string> lidos = LidoPeloLxml(textos);
  ASSERT_EQ(lidos.size(), 4u);
  EXPECT_NE(lidos[2], "erro");
  EXPECT_EQ(lidos[0], lidos[2]);
  EXPECT_EQ(lidos[1], lidos[3]);
}

// A text already read stands behind the UTF-8 declaration, in place of
// the one that named the bytes it was read from; it is never read again.
TEST(CodificacaoXml, ATextAlreadyReadStandsBehindTheUTF8Declaration) {
  const std::string utf8(CUTF8DeclaracaoXML);
  const std::string texto = "<a>a\xC3\xA7\xC3\xA3o \xE2\x82\xAC</a>";
  for (const std::string& antes : {"<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>" + texto, texto, utf8 + texto,
                                   "<?xml version='1.0'?>\r\n" + texto})
    EXPECT_EQ(AtrasDaDeclaracaoUTF8(antes), utf8 + (antes.ends_with("\r\n" + texto) ? "\r\n" : "") + texto) << antes;
}

// A text read once reads the same read again, whatever brought it: a mark
// and the older programs' reading of it, the older files' bytes, a
// declared Latin-1, a charset read by iconv.
TEST(CodificacaoXml, ATextReadOnceReadsTheSameTwice) {
  const struct {
    std::string Bytes, Charset;
  } casos[] = {
      {"\xEF\xBB\xBF<a>\xC3\xA7</a>", ""},
      {"\xEF\xBB\xBF\xC3\xAF\xC2\xBB\xC2\xBF<a/>", ""},
      {"\xFF\xFE" + EmUTF16LE("<a/>"), ""},
      {"<a>\xE7\xE3o \x80</a><!-- \xE9 -->", ""},
      {"<?xml version=\"1.0\" encoding=\"latin1\"?><a>\xC3\xA7</a>", ""},
      {"<a>\xA4</a>", "ISO-8859-15"},
  };
  for (const auto& caso : casos) {
    const std::string uma = DecodificarXml(caso.Bytes, caso.Charset);
    EXPECT_TRUE(IsValidUtf8(uma)) << ToHex(caso.Bytes);
    EXPECT_EQ(DecodificarXml(uma), uma) << ToHex(caso.Bytes);
  }
}

// The document's files and streams are read by the same decoding: a file of
// the older programs (Windows-1252 under a UTF-8 declaration), one in
// ISO-8859-1 (0x80 is U+0080) and one in UTF-16 load as the collection of
// documents reads them.
TEST(CodificacaoXml, TheDocumentReadsFilesAndStreamsAlike) {
  const struct {
    std::string Bytes, Texto;
  } casos[] = {
      {"<?xml version=\"1.0\" encoding=\"UTF-8\"?><a>P\xE3o \x80</a>", "P\xC3\xA3o \xE2\x82\xAC"},
      {"<?xml version=\"1.0\" encoding=\"ISO8859-1\"?><a>P\xE3o \x80</a>", "P\xC3\xA3o \xC2\x80"},
      {"\xFF\xFE" + EmUTF16LE("<a>Pao</a>"), "Pao"},
  };
  test::TempDir pasta;
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.Texto);
    test::WriteFile(pasta.File("a.xml"), caso.Bytes);
    TQuilXmlDocument arquivo;
    arquivo.LoadFromFile(pasta.File("a.xml"));
    EXPECT_EQ(arquivo.Root()->Content(), caso.Texto);
    TBytesStream fluxo(caso.Bytes);
    TQuilXmlDocument doFluxo;
    doFluxo.LoadFromStream(fluxo);
    EXPECT_EQ(doFluxo.Root()->Content(), caso.Texto);
  }
  test::WriteFile(pasta.File("b.xml"), "<?xml version=\"1.0\" encoding=\"KOI8-R\"?><a/>");
  TQuilXmlDocument documento;
  EXPECT_EQ(MessageOf([&] { documento.LoadFromFile(pasta.File("b.xml")); }),
            "Codificação \"KOI8-R\" não suportada no XML");
}

}  // namespace
}  // namespace quil
