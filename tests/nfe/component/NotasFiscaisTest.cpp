// The document collection: cutting texts that hold several documents,
// decoding files in the encodings they come in, naming the items a file
// brought, the operations run over every item, and what it prints and saves.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "foundation/runtime/Streams.h"
#include "foundation/runtime/Utf8.h"
#include "foundation/util/QuilUtilXml.h"
#include "nfe/component/NotasFiscais.h"
#include "nfe/component/QuilNFe.h"
#include "tests/common/Errors.h"
#include "tests/common/Oracle.h"
#include "tests/common/TempDir.h"
#include "tests/nfe/component/DocumentosDeTeste.h"
#include "tests/nfe/component/NFeDoubles.h"

namespace quil {
namespace {

using test::MessageOf;
using test::NFeDeTeste;
using test::ProcDeTeste;

// This is the declaration that the tests expect in front of an item's XMLOriginal. Expected texts
// are built by putting it before the bare document and are compared byte for byte, so a changed
// blank or quote here breaks them.
constexpr std::string_view kDeclaracao = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";

// Reads the numbers by index, so the result shows the order of the items as well as which ones are
// there. An empty collection gives an empty vector.
std::vector<int> Numeros(const TNotasFiscais& notas) {
  std::vector<int> numeros;
  for (int i = 0; i < notas.Count(); ++i) numeros.push_back(notas[i].NFe().Ide.nNF);
  return numeros;
}

// Runs parallel to Numeros: position i belongs to the same item in both. A bare NFe carries no
// protocol and yields an empty string, which keeps the positions aligned.
std::vector<std::string> Protocolos(const TNotasFiscais& notas) {
  std::vector<std::string> protocolos;
  for (int i = 0; i < notas.Count(); ++i) protocolos.push_back(notas[i].NFe().procNFe.nProt);
  return protocolos;
}

// The documents of a text are found by parsing it: an end tag spelled
// with a blank, a prefix, a CDATA section or a comment holding an end tag
// hide none and split none.
TEST(NotasFiscais, TextsAreParsedIntoOneDocumentEach) {
  const std::string a = NFeDeTeste(1), b = NFeDeTeste(2), c = NFeDeTeste(3);
  const std::string ns = "xmlns=\"http://www.portalfiscal.inf.br/nfe\"";
  // Three substitutions turn the document into its prefixed form: "<ide>" becomes "<nfe:ide>",
  // "</ide>" becomes "</nfe:ide>", and the default namespace becomes a declaration of the prefix
  // nfe. The first needs a letter after "<", so end tags are left to the second. The "#" delimiter
  // spares escaping the slashes.
  const std::string prefixada = test::Run({"sed", "-e", "s#<\\([a-zA-Z]\\)#<nfe:\\1#g", "-e", "s#</#</nfe:#g", "-e",
                                           "s#" + ns + "#xmlns:nfe=\"http://www.portalfiscal.inf.br/nfe\"#"},
                                          test::WithInput(b))
                                    .Output;
  // Without this stop, a sed that changed nothing would leave the "prefixed elements" case passing
  // on an ordinary document.
  ASSERT_NE(prefixada.find("<nfe:infNFe"), std::string::npos);
  // Replaces the first occurrence and works on its own copy, so a and b stay usable by later
  // cases. A pattern that is not found fails the test, since the case would otherwise run on
  // unchanged text and prove nothing.
  const auto trocar = [](std::string texto, const std::string& de, const std::string& para) {
    const size_t onde = texto.find(de);
    EXPECT_NE(onde, std::string::npos) << de;
    return onde == std::string::npos ? texto : texto.replace(onde, de.size(), para);
  };
  // Each case gives the text, then the expected numbers and protocols, one entry per item. Both
  // lists are empty where no item is expected.
  const struct {
    const char* caso;
    std::string texto;
    std::vector<int> numeros;
    std::vector<std::string> protocolos;
  } casos[] = {
      {"two bare with a line break", a + "\r\n" + b, {1, 2}, {"", ""}},
      {"two bare without separator", a + b, {1, 2}, {"", ""}},
      {"blanks around", "  \r\n\t" + a + " \n " + b + " \r\n", {1, 2}, {"", ""}},
      {"one processed", ProcDeTeste(a, 1), {1}, {"135240000001"}},
      {"processed then bare", ProcDeTeste(a, 1) + "\r\n" + b, {1, 2}, {"135240000001", ""}},
      {"bare then processed", a + "\r\n" + ProcDeTeste(b, 2), {1, 2}, {"", "135240000002"}},
      {"bare, processed, bare", a + ProcDeTeste(b, 2) + c, {1, 2, 3}, {"", "135240000002", ""}},
      {"two processed", ProcDeTeste(a, 1) + ProcDeTeste(b, 2), {1, 2}, {"135240000001", "135240000002"}},
      {"each with its declaration",
       std::string(kDeclaracao) + a + "\r\n" + std::string(kDeclaracao) + b,
       {1, 2},
       {"", ""}},
      {"end tags with blanks",
       trocar(a, "</NFe>", "</NFe >") + ProcDeTeste(trocar(b, "</NFe>", "</NFe\r\n>"), 2),
       {1, 2},
       {"", "135240000002"}},
      {"prefixed elements", a + prefixada, {1, 2}, {"", ""}},
      {"an end tag in a CDATA section",
       trocar(a, "</ide>", "</ide><infAdic><infCpl><![CDATA[</NFe>]]></infCpl></infAdic>") + b,
       {1, 2},
       {"", ""}},
      {"an end tag in a comment", trocar(a, "<ide>", "<!--</NFe>--><ide>") + "<!--</NFe>-->" + b, {1, 2}, {"", ""}},
      {"a comment after the last", a + "\r\n<!-- fim -->\r\n", {1}, {""}},
      {"no document", "<outro>sem nota</outro>", {}, {}},
      {"empty", "", {}, {}},
      {"blanks", " \r\n", {}, {}},
  };
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.caso);
    // A new component for each case, because loading adds to the items already held and the counts
    // would run together.
    TQuilNFe nfe;
    // The expected return value is derived from the table: the collection starts empty, so loading
    // reports true exactly when the case lists at least one number.
    EXPECT_EQ(nfe.NotasFiscais().LoadFromString(caso.texto), !caso.numeros.empty());
    EXPECT_EQ(Numeros(nfe.NotasFiscais()), caso.numeros);
    EXPECT_EQ(Protocolos(nfe.NotasFiscais()), caso.protocolos);
  }
}

// What follows a document and is no document, or a document that is no
// NF-e beside the NF-e, is an error with a message; the items read before
// stay. Text that is not a document at all is read by an item of its own,
// whose reader says what is wrong with it.
TEST(NotasFiscais, WhatFollowsTheDocumentsIsNotLostSilently) {
  const std::string a = NFeDeTeste(1);
  // The field mensagem is a part of the error text, while itens is the number of items left after
  // the failure. It is 2 where the faulty tail became an item of its own, 1 where the tail was
  // refused after a good document, and 0 where the fault came first. The UTF-16 text needs its
  // explicit length because it holds zero bytes: 2 for the mark, 8 for four characters and 1 left
  // over make 11.
  const struct {
    const char* caso;
    std::string texto;
    std::string mensagem;
    int itens;
  } casos[] = {
      {"an element cut short", a + "<resto>", "Premature end of data", 2},
      {"text", a + "lixo", "Start tag expected", 2},
      {"a document of another kind after", a + "<resto/>", "Documento que não é NF-e (\"resto\") no texto das NF-e", 1},
      {"a document of another kind before", "<resto/>" + a, "Documento que não é NF-e (\"resto\") no texto das NF-e",
       0},
      {"an NF-e of another namespace",
       a + "<NFe xmlns=\"urn:outra\"><infNFe Id=\"NFe1\" versao=\"4.00\"><ide><nNF>9</nNF></ide></infNFe></NFe>",
       "Documento \"NFe\" de outro namespace (\"urn:outra\") no texto das NF-e", 1},
      {"an NF-e prefixed into another namespace",
       "<x:NFe xmlns:x=\"urn:outra\"><infNFe Id=\"NFe1\" versao=\"4.00\"><ide><nNF>9</nNF></ide></infNFe></x:NFe>",
       "Documento \"NFe\" de outro namespace (\"urn:outra\") no texto das NF-e", 0},
      {"a declaration that does not end", "<?xml version=\"1.0\" encoding=\"UTF-8\"\r\n" + a,
       "Declaração XML sem \"?>\": <?xml version=\"1.0\" encoding=\"UTF-8\"\r\n<NFe", 0},
      {"a later declaration that does not end", a + "<?xml version=\"1.0\"" + a, "Declaração XML sem \"?>\"", 1},
      {"an encoding not known", "<?xml version=\"1.0\" encoding=\"EBCDIC-CP-BR\"?>" + a,
       "Codificação \"EBCDIC-CP-BR\" não suportada no XML", 0},
      {"UTF-16 declared, 8-bit written", "<?xml version=\"1.0\" encoding=\"UTF-16\"?>" + a,
       "XML declarado em UTF-16 sem estar em UTF-16", 0},
      {"UTF-16 cut in the middle of a character", std::string("\xFF\xFE<\0a\0/\0>\0!", 11),
       "Texto UTF-16 inválido no XML", 0},
  };
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.caso);
    TQuilNFe nfe;
    // The message is caught here rather than expected by type, so the collection can still be
    // examined after the failed load.
    const std::string mensagem = MessageOf([&] { nfe.NotasFiscais().LoadFromString(caso.texto); });
    EXPECT_NE(mensagem.find(caso.mensagem), std::string::npos) << mensagem;
    EXPECT_EQ(nfe.NotasFiscais().Count(), caso.itens);
    // Guards the index, as the cases with no items have nothing at position 0. Where items remain,
    // the first must still be the good document with number 1.
    if (caso.itens > 0) {
      EXPECT_EQ(nfe.NotasFiscais()[0].NFe().Ide.nNF, 1);
    }
  }
  // The item of what is no document keeps it.
  TQuilNFe nfe;
  EXPECT_THROW(nfe.NotasFiscais().LoadFromString(a + "\r\n<resto>"), Exception);
  ASSERT_EQ(nfe.NotasFiscais().Count(), 2);
  // The line break between the two texts is not part of the second item, and the declaration is
  // put in front even though the text could not be parsed.
  EXPECT_EQ(nfe.NotasFiscais()[1].XMLOriginal(), std::string(kDeclaracao) + "<resto>");
}

// An nfeProc holds one NFe: of two, which one the protocol authorized is
// not sure. Reading says so, and so does the document's check, as the
// signature check does.
TEST(NotasFiscais, AnNfeProcOfTwoNFeSaysSo) {
  // The two texts differ in the second NFe: in dois it is an ordinary one, in outro an empty
  // element of another namespace. Both must give the same error, so the namespace does not excuse
  // a second NFe.
  const std::string dois = ProcDeTeste(NFeDeTeste(1) + NFeDeTeste(2), 1);
  const std::string outro = ProcDeTeste(NFeDeTeste(1) + "<NFe xmlns=\"urn:outra\"/>", 1);
  for (const std::string& texto : {dois, outro}) {
    TQuilNFe nfe;
    // A good document goes in front, so the test also shows that the error in the nfeProc leaves
    // the item before it in place.
    EXPECT_EQ(MessageOf([&] { nfe.NotasFiscais().LoadFromString(NFeDeTeste(3) + texto); }),
              "Mais de um elemento \"NFe\" no nfeProc");
    ASSERT_EQ(nfe.NotasFiscais().Count(), 2);
    EXPECT_EQ(nfe.NotasFiscais()[0].NFe().Ide.nNF, 3);
    NotaFiscal& nota = nfe.NotasFiscais()[1];
    // Number 0 shows that neither of the two NFe was taken into the item, not even the first,
    // whose number is 1.
    EXPECT_EQ(nota.NFe().Ide.nNF, 0);
    EXPECT_FALSE(nota.Confirmada());
    EXPECT_FALSE(nota.VerificarAssinatura());
    EXPECT_TRUE(nota.ErroValidacao().ends_with("\r\nMais de um elemento \"NFe\" no nfeProc")) << nota.ErroValidacao();
  }
}

// The documents of a month joined into one text, each in the encoding its
// file had: each is read by its own bytes and its own declaration, as lxml
// reads it alone (one written in Windows-1252 under no declaration, or
// under UTF-8, as the older programs wrote them, as lxml reads it when told
// so); a comment with a Windows-1252 byte after a UTF-8 document changes
// nothing of it.
TEST(NotasFiscais, EachDocumentOfAMonthIsReadByItsOwnBytes) {
  // The literals are UTF-8, so iconv supplies the bytes of the other encodings independently of
  // the decoder under test.
  const auto em = [](const std::string& ACodificacao, const std::string& ATexto) {
    return test::Run({"iconv", "-f", "UTF-8", "-t", ACodificacao}, test::WithInput(ATexto)).Output;
  };
  const auto declarado = [](const std::string& ANome, const std::string& ATexto) {
    return "<?xml version=\"1.0\" encoding=\"" + ANome + "\"?>" + ATexto;
  };
  // Pairs the bytes given to the collection with those given to lxml. An empty Oraculo means that
  // lxml gets the same Bytes. The two differ where the declaration is absent or does not match the
  // bytes, since lxml must then be told windows-1252.
  struct Documento {
    std::string Bytes;
    // As lxml is given it.
    std::string Oraculo;
  };
  const std::string utf8 = declarado("UTF-8", NFeDeTeste(1, "Ação Comércio ✓"));
  const std::string semDeclaracao = NFeDeTeste(2, "Łódź Ação");
  const std::string cp1252 = em("CP1252", NFeDeTeste(3, "Pão &amp; Cia — “aspas” €"));
  const std::string latin1 = declarado("ISO-8859-1", em("ISO-8859-1", NFeDeTeste(4, "São João")));
  const std::string euro = declarado("windows-1252", em("CP1252", NFeDeTeste(6, "Preço € ‰")));
  const std::string proc = declarado("UTF-8", ProcDeTeste(NFeDeTeste(7, "Açúcar"), 7));
  // The cases below refer to these entries by position, and the names from lxml come back in the
  // same order. An entry inserted in the middle would shift the indices in casos and in the calls
  // of nomeDe, so new ones belong at the end.
  const Documento docs[] = {
      {utf8, utf8},
      {semDeclaracao, semDeclaracao},
      {cp1252, declarado("windows-1252", cp1252)},
      {declarado("UTF-8", cp1252), declarado("windows-1252", cp1252)},
      {latin1, latin1},
      {declarado("ISO8859-1", "<NFe xmlns=\"http://www.portalfiscal.inf.br/nfe\"><infNFe Id=\"NFe" +
                                  test::ChaveDeTeste(5) +
                                  "\" versao=\"4.00\"><ide><nNF>5</nNF></ide><emit><xNome>Controle \x80 \xE7</xNome>"
                                  "</emit></infNFe></NFe>"),
       ""},
      {euro, euro},
      {proc, proc},
  };
  // The oracle's names, in the order of docs.
  std::string entrada;
  // One line of hex per document keeps line breaks and non-UTF-8 bytes inside a document from
  // disturbing the line-based input of the script.
  for (const Documento& d : docs) entrada += test::ToHex(d.Oraculo.empty() ? d.Bytes : d.Oraculo) + "\n";
  // The script searches for xNome at any depth below the root, so one expression serves bare NFe
  // and nfeProc alike. It prints the name as hex of its UTF-8 bytes for the same reason the input
  // is hex.
  const std::vector<std::string> nomes = test::Lines(test::RunPython(R"(
import sys
from lxml import etree
ns = '{http://www.portalfiscal.inf.br/nfe}'
for linha in sys.stdin.read().splitlines():
    raiz = etree.fromstring(bytes.fromhex(linha))
    print(raiz.find('.//' + ns + 'xNome').text.encode('utf-8').hex())
)",
                                                                     {}, test::WithInput(entrada))
                                                         .Output);
  // Must stop the test here, because nomeDe indexes nomes without a check of its own.
  ASSERT_EQ(nomes.size(), std::size(docs));
  const auto nomeDe = [&](size_t i) { return test::FromHex(nomes[i]); };
  // The byte 0x80 tells the two encodings apart: Windows-1252 would make it the euro sign, while
  // ISO-8859-1 makes it the control character written C2 80 in UTF-8. This pins the oracle before
  // the collection is compared with it.
  EXPECT_EQ(nomeDe(5), "Controle \xC2\x80 \xC3\xA7");  // ISO-8859-1: 0x80 is U+0080

  const struct {
    const char* Caso;
    std::vector<size_t> Documentos;
    std::string Entre;
  } casos[] = {
      {"UTF-8, then Windows-1252", {0, 2}, "\r\n"},
      {"Windows-1252, then UTF-8", {2, 0}, "\r\n"},
      {"UTF-8, then ISO-8859-1 declared", {0, 4}, ""},
      {"ISO8859-1 declared, then UTF-8 without declaration", {5, 1}, "\n"},
      {"Windows-1252 under a UTF-8 declaration, then UTF-8", {3, 7}, ""},
      {"UTF-8, a comment in Windows-1252, UTF-8", {0, 7}, "\r\n<!-- Jos\xE9 -->\r\n"},
      {"the whole month", {0, 1, 2, 3, 4, 5, 6, 7}, "\r\n"},
  };
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.Caso);
    std::string texto;
    // The separator also follows the last document. In the case with the comment, the text
    // therefore ends in one holding the byte E9, which must not produce a further item.
    for (const size_t d : caso.Documentos) texto += docs[d].Bytes + caso.Entre;
    TQuilNFe nfe;
    // An exception ends the test, as there would be no items worth comparing, while a false return
    // is recorded and the checks go on.
    ASSERT_NO_THROW(EXPECT_TRUE(nfe.NotasFiscais().LoadFromString(texto)));
    ASSERT_EQ(nfe.NotasFiscais().Count(), static_cast<int>(caso.Documentos.size()));
    for (size_t i = 0; i < caso.Documentos.size(); ++i) {
      const NotaFiscal& nota = nfe.NotasFiscais()[static_cast<int>(i)];
      EXPECT_EQ(nota.NFe().Emit.xNome, nomeDe(caso.Documentos[i])) << i;
      // Whatever encoding the piece came in, the text kept by the item has to be UTF-8. A raw byte
      // such as E9 passed through unchanged would be caught here.
      EXPECT_TRUE(IsValidUtf8(nota.XMLOriginal()));
    }
  }
  // A UTF-8 document is handed over as it was, the comment after it read
  // by its own bytes.
  TQuilNFe nfe;
  // The lone byte E9 is not valid UTF-8, so it is read as Windows-1252 and kept as C3 A9. Were the
  // whole text decoded that way because of it, the accented letters of the document in front would
  // come out as two characters each.
  nfe.NotasFiscais().LoadFromString(utf8 + "<!-- Jos\xE9 -->");
  EXPECT_EQ(nfe.NotasFiscais()[0].XMLOriginal(), utf8 + "<!-- Jos\xC3\xA9 -->");
  // So is a file.
  test::TempDir dir;
  // Three encodings in one file, the last without a declaration. Item 2 is compared with the name
  // of docs[2], which holds the same Windows-1252 bytes.
  test::WriteFile(dir.File("mes.xml"), utf8 + "\r\n" + latin1 + "\r\n" + cp1252);
  TQuilNFe doArquivo;
  ASSERT_TRUE(doArquivo.NotasFiscais().LoadFromFile(dir.File("mes.xml")));
  ASSERT_EQ(doArquivo.NotasFiscais().Count(), 3);
  EXPECT_EQ(doArquivo.NotasFiscais()[2].NFe().Emit.xNome, nomeDe(2));
}

// The reader takes only nfeProc documents with their protocol; the older
// procNFe wrapper is found whole all the same.
TEST(NotasFiscais, TheOlderWrapperIsFoundWhole) {
  const std::string a = NFeDeTeste(1), b = NFeDeTeste(2);
  const std::string proc = ProcDeTeste(b, 2, "procNFe");
  // SepararDocumentosNFe is called directly because the item's reader would not accept this
  // wrapper. Both orders are tried, and the pieces come back unaltered, with the line break
  // between them in neither.
  EXPECT_EQ(SepararDocumentosNFe(proc + "\r\n" + a), (std::vector<std::string>{proc, a}));
  EXPECT_EQ(SepararDocumentosNFe(a + proc), (std::vector<std::string>{a, proc}));
}

// With no separator and no declaration in the text, each item must end exactly where its document
// does and receive the declaration by itself.
TEST(NotasFiscais, EachPieceIsItsOwnDocument) {
  TQuilNFe nfe;
  const std::string a = NFeDeTeste(1), b = NFeDeTeste(2);
  ASSERT_TRUE(nfe.NotasFiscais().LoadFromString(a + b));
  EXPECT_EQ(nfe.NotasFiscais()[0].XMLOriginal(), std::string(kDeclaracao) + a);
  EXPECT_EQ(nfe.NotasFiscais()[1].XMLOriginal(), std::string(kDeclaracao) + b);
}

// The return value speaks of the collection, not of the file: vazio.xml gives false while there
// are no items and true once three are loaded. The name of a file goes to the items that came from
// it, so the two from duas.xml keep theirs when uma.xml is read.
TEST(NotasFiscais, LoadFromFileNamesOnlyTheItemsItAdded) {
  test::TempDir dir;
  TQuilNFe nfe;
  TNotasFiscais& notas = nfe.NotasFiscais();
  test::WriteFile(dir.File("vazio.xml"), "<nada/>");
  EXPECT_FALSE(notas.LoadFromFile(dir.File("vazio.xml")));

  test::WriteFile(dir.File("duas.xml"), NFeDeTeste(1) + "\r\n" + NFeDeTeste(2));
  EXPECT_TRUE(notas.LoadFromFile(dir.File("duas.xml")));
  test::WriteFile(dir.File("uma.xml"), ProcDeTeste(NFeDeTeste(3), 3));
  EXPECT_TRUE(notas.LoadFromFile(dir.File("uma.xml")));
  EXPECT_TRUE(notas.LoadFromFile(dir.File("vazio.xml")));  // the earlier ones count
  ASSERT_EQ(notas.Count(), 3);
  EXPECT_EQ(notas[0].NomeArq(), dir.File("duas.xml"));
  EXPECT_EQ(notas[1].NomeArq(), dir.File("duas.xml"));
  EXPECT_EQ(notas[2].NomeArq(), dir.File("uma.xml"));

  EXPECT_THROW(notas.LoadFromFile(dir.File("nao-existe.xml")), Exception);
  // A file that cannot be opened adds no item and leaves the earlier ones alone.
  EXPECT_EQ(notas.Count(), 3);
}

// The issuer's name as read from a file written in each encoding, decoded
// by what the file says of itself; the bytes of the other encodings come
// from iconv.
TEST(NotasFiscais, FilesInTheirEncodingsLoseNoCharacter) {
  const std::string nome = "Distribuidora São João Ação & Cia";  // & written as an entity below
  const std::string exotico = "Mercado Łódź ✓";                  // not in Windows-1252
  const std::string doc = NFeDeTeste(7, "Distribuidora São João Ação &amp; Cia");
  test::TempDir dir;
  const auto em = [](const std::string& ACodificacao, const std::string& ATexto) {
    return test::Run({"iconv", "-f", "UTF-8", "-t", ACodificacao}, test::WithInput(ATexto)).Output;
  };
  const std::string cp1252 = em("CP1252", doc);
  // If the conversion had changed nothing, the Windows-1252 cases would merely repeat the UTF-8
  // ones.
  ASSERT_NE(cp1252, doc);
  const std::string declaracaoUTF16 = "<?xml version=\"1.0\" encoding=\"UTF-16\"?>";
  // The expected name follows the declaration where the bytes allow it: UTF-8 bytes declared
  // ISO-8859-1 turn "ã", C3 A3, into "Ã£". For UTF-16, iconv writes a mark under the plain name
  // but none under UTF-16BE or UTF-16LE, so the big-endian case adds FE FF by hand and the last
  // case truly has none.
  const struct {
    const char* caso;
    std::string bytes;
    std::string esperado;
  } casos[] = {
      {"UTF-8 with mark and declaration", "\xEF\xBB\xBF" + std::string(kDeclaracao) + "\r\n" + doc, nome},
      {"UTF-8 with mark, no declaration", "\xEF\xBB\xBF" + doc, nome},
      {"UTF-8 without either", doc, nome},
      {"UTF-8 declared in lower case", "<?xml version=\"1.0\" encoding=\"utf-8\"?>" + doc, nome},
      {"Windows-1252 under a UTF-8 declaration", std::string(kDeclaracao) + cp1252, nome},
      {"Windows-1252 without declaration", cp1252, nome},
      {"Windows-1252 declared as such", "<?xml version=\"1.0\" encoding=\"windows-1252\"?>" + cp1252, nome},
      {"characters the code page lacks", NFeDeTeste(7, exotico), exotico},
      {"ISO-8859-1 declared as such", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>" + em("ISO-8859-1", doc), nome},
      // Its bytes are UTF-8, but the declaration says what they are.
      {"UTF-8 bytes declared ISO-8859-1", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>" + doc,
       "Distribuidora SÃ£o JoÃ£o AÃ§Ã£o & Cia"},
      {"UTF-16 with its mark", em("UTF-16", declaracaoUTF16 + doc), nome},
      {"UTF-16 big-endian with its mark", "\xFE\xFF" + em("UTF-16BE", declaracaoUTF16 + doc), nome},
      {"UTF-16 declared, no mark", em("UTF-16LE", declaracaoUTF16 + NFeDeTeste(7, exotico)), exotico},
  };
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.caso);
    // The same path serves all cases in turn. The new component below keeps the count at 1 for
    // each of them.
    test::WriteFile(dir.File("nota.xml"), caso.bytes);
    TQuilNFe nfe;
    ASSERT_NO_THROW(EXPECT_TRUE(nfe.NotasFiscais().LoadFromFile(dir.File("nota.xml"))));
    ASSERT_EQ(nfe.NotasFiscais().Count(), 1);
    EXPECT_EQ(nfe.NotasFiscais()[0].NFe().Emit.xNome, caso.esperado);
    EXPECT_EQ(nfe.NotasFiscais()[0].NFe().Ide.nNF, 7);
  }
}

TEST(NotasFiscais, StreamsAndTextsDecodeAsFilesDo) {
  TQuilNFe nfe;
  TBytesStream fluxo("\xEF\xBB\xBF" + std::string(kDeclaracao) + NFeDeTeste(1, "Ação"));
  // Leaves the stream at its end, where a read from the current position would find nothing.
  fluxo.SetPosition(fluxo.Size());
  EXPECT_TRUE(nfe.NotasFiscais().LoadFromStream(fluxo));  // read from the start, wherever the position
  EXPECT_TRUE(nfe.NotasFiscais().LoadFromString("\xEF\xBB\xBF" + NFeDeTeste(2, "Pão")));
  ASSERT_EQ(nfe.NotasFiscais().Count(), 2);
  EXPECT_EQ(nfe.NotasFiscais()[0].NFe().Emit.xNome, "Ação");
  EXPECT_EQ(nfe.NotasFiscais()[1].NFe().Emit.xNome, "Pão");
  // The mark as three characters of the ANSI code page goes too.
  EXPECT_EQ(DecodificarXMLCarregado("ï»¿<a/>"), "<a/>");
  EXPECT_EQ(DecodificarXMLCarregado("\xEF\xBB\xBF<a/>"), "<a/>");
  // The declaration is removed from the decoded text. The byte E7 followed by "<" is not valid
  // UTF-8, so it is read as "ç" in spite of what the declaration says.
  EXPECT_EQ(DecodificarXMLCarregado(std::string(kDeclaracao) + "<a>\xE7</a>"), "<a>ç</a>");
}

// The text of a document is its item's in UTF-8 behind the UTF-8
// declaration, whatever it declared in front of it; a file of one
// document hands its text over whole.
TEST(NotasFiscais, TheDocumentOfATextIsItsItemsTextInUtf8) {
  const std::string doc = NFeDeTeste(3, "Ação");
  const std::string proc = ProcDeTeste(NFeDeTeste(4), 4);
  const std::string cp1252 = test::Run({"iconv", "-f", "UTF-8", "-t", "CP1252"}, test::WithInput(doc)).Output;
  const std::string decl(kDeclaracao);
  // Original shows what is kept and what is replaced. A declaration of another form, such as one
  // with standalone, gives way to the standard one, and a doubled declaration shrinks to one.
  // Stylesheet instructions, comments and blanks around the document stay. A text without a
  // declaration gets one in front, even before its leading blanks.
  const struct {
    std::string Texto, Original;
  } casos[] = {
      {decl + doc, decl + doc},
      {decl + "\r\n" + proc + "\r\n", decl + "\r\n" + proc + "\r\n"},
      {"\xEF\xBB\xBF" + decl + doc, decl + doc},
      {decl + cp1252, decl + doc},
      {"<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"no\"?>" + doc, decl + doc},
      {decl + "<?xml-stylesheet href=\"nota.xsl\"?>" + doc, decl + "<?xml-stylesheet href=\"nota.xsl\"?>" + doc},
      {decl + "<!-- encoding ISO-8859-1 -->" + doc, decl + "<!-- encoding ISO-8859-1 -->" + doc},
      {decl + decl + doc, decl + doc},
      {doc, decl + doc},
      {" \r\n" + doc, decl + " \r\n" + doc},
  };
  for (const auto& caso : casos) {
    // The texts are long, and their first 80 bytes are enough to show which case failed.
    SCOPED_TRACE(caso.Texto.substr(0, 80));
    TQuilNFe nfe;
    nfe.NotasFiscais().LoadFromString(caso.Texto);
    ASSERT_EQ(nfe.NotasFiscais().Count(), 1);
    EXPECT_EQ(nfe.NotasFiscais()[0].XMLOriginal(), caso.Original);
  }
}

TEST(NotasFiscais, AReaderFailureKeepsItsItemAndTheOnesBefore) {
  TQuilNFe nfe;
  // The element infNFe has no Id, and that is what the reader reports. The missing namespace does
  // not keep the element from being taken for an NF-e.
  const std::string ruim = "<NFe><infNFe versao=\"4.00\"><ide><nNF>9</nNF></ide></infNFe></NFe>";
  EXPECT_EQ(MessageOf([&] { nfe.NotasFiscais().LoadFromString(NFeDeTeste(1) + ruim + NFeDeTeste(3)); }),
            "Não encontrei o atributo: Id");
  // The count is 2, not 3: the failing document keeps its item, and the good one after it is never
  // reached.
  ASSERT_EQ(nfe.NotasFiscais().Count(), 2);
  EXPECT_EQ(nfe.NotasFiscais()[1].XMLOriginal(), std::string(kDeclaracao) + ruim);
}

TEST(NotasFiscais, ReadingAgainReplacesTheDocument) {
  TQuilNFe nfe;
  NotaFiscal& nota = nfe.NotasFiscais().Add();
  const std::string doc = NFeDeTeste(5, "Emitente", {{"5102", "1.00", ""}, {"5405", "2.00", ""}});
  nota.LerXML(doc);
  nota.LerXML(doc);
  // Appending on the second read would give 4 products here instead of 2.
  EXPECT_EQ(nota.NFe().Det.Count(), 2);
  EXPECT_EQ(nota.NFe().Emit.EnderEmit.nro, "SEM NUMERO");  // a default of a group the text lacks
  nota.SetXML(NFeDeTeste(6));
  EXPECT_EQ(nota.NFe().Det.Count(), 1);
  EXPECT_EQ(nota.NFe().Ide.nNF, 6);
}

TEST(NotasFiscais, TheOwnerMustBeAnNFeComponent) {
  TQuilDFe dfe;
  EXPECT_EQ(MessageOf([&] { TNotasFiscais notas(&dfe); }), "AOwner deve ser do tipo TQuilNFe");
  // A null owner is refused with the same message as a component of the wrong type.
  EXPECT_EQ(MessageOf([&] { TNotasFiscais notas(nullptr); }), "AOwner deve ser do tipo TQuilNFe");
  TQuilNFe nfe;
  EXPECT_EQ(&TNotasFiscais(&nfe).QuilNFe(), &nfe);
}

TEST(NotasFiscais, ItemsAreAddedInsertedCopiedAndRemoved) {
  TQuilNFe nfe;
  TNotasFiscais& notas = nfe.NotasFiscais();
  notas.Add().LerXML(NFeDeTeste(1));
  notas.Add().LerXML(NFeDeTeste(3));
  notas.Insert(1).LerXML(NFeDeTeste(2));
  EXPECT_EQ(Numeros(notas), (std::vector<int>{1, 2, 3}));
  // Copies the content of item 2 over item 0 and leaves the source in place, so number 3 appears
  // twice afterwards.
  notas.SetItem(0, notas[2]);
  EXPECT_EQ(Numeros(notas), (std::vector<int>{3, 2, 3}));
  notas.Delete(1);
  EXPECT_EQ(Numeros(notas), (std::vector<int>{3, 3}));
  // Two items remain at this point, so index 2 is one past the last. Inserting at 3 would leave a
  // gap and is refused too.
  EXPECT_THROW(notas.Items(2), EListError);
  EXPECT_THROW(notas.Insert(3), EListError);
  notas.Clear();
  EXPECT_EQ(notas.Count(), 0);
  EXPECT_EQ(TNotasFiscais::GetNamePath(), "NotaFiscal");
}

TEST(NotasFiscais, SignatureCheckOfAnEmptyCollection) {
  TQuilNFe nfe;
  std::string erros;
  // An empty collection counts as a failed check rather than as one with no errors, and the
  // message names the document by the configured model.
  EXPECT_FALSE(nfe.NotasFiscais().VerificarAssinatura(erros));
  EXPECT_EQ(erros, "Nenhuma NFe carregada");
  nfe.Configuracoes()->Geral()->SetModeloDF(TqmtModeloDF::moNFCe);
  EXPECT_FALSE(nfe.NotasFiscais().VerificarAssinatura(erros));
  // The new text replaces the one from the first call; erros is not appended to across calls.
  EXPECT_EQ(erros, "Nenhuma NFCe carregada");
}

TEST(NotasFiscais, SignatureCheckCollectsEachFailure) {
  TQuilNFe nfe;
  // The signature check fails for the documents numbered 2 and 3.
  test::UsarProvedoresDeTeste(nfe)->Verificar = [](std::string_view ConteudoXML, std::string& MsgErro) {
    for (int n : {2, 3})
      if (ContainsStr(ConteudoXML, "<nNF>" + std::to_string(n) + "</nNF>")) {
        MsgErro = "assinatura inválida";
        return false;
      }
    MsgErro.clear();
    return true;
  };
  ASSERT_TRUE(nfe.NotasFiscais().LoadFromString(NFeDeTeste(1) + NFeDeTeste(2) + NFeDeTeste(3)));
  std::string erros;
  EXPECT_FALSE(nfe.NotasFiscais().VerificarAssinatura(erros));
  EXPECT_EQ(erros,
            "Falha na validação da assinatura da nota: 2\r\nassinatura inválida\r\n"
            "Falha na validação da assinatura da nota: 3\r\nassinatura inválida\r\n");
  // The higher index goes first. Deleting item 1 first would move the third document down to index
  // 1 and leave no index 2.
  nfe.NotasFiscais().Delete(2);
  nfe.NotasFiscais().Delete(1);
  EXPECT_TRUE(nfe.NotasFiscais().VerificarAssinatura(erros));
  // A successful check empties erros, which still held the two failures from before.
  EXPECT_EQ(erros, "");
}

TEST(NotasFiscais, PrintingGoesThroughTheComponentsReport) {
  TQuilNFe nfe;
  TNotasFiscais& notas = nfe.NotasFiscais();
  TMemoryStream pdf;
  // The operations are kept in a list so the same calls run twice, first without a report and then
  // with one. The log expected at the end depends on their order here.
  const std::vector<std::function<void()>> operacoes = {
      [&] { notas.Imprimir(); },
      [&] { notas.ImprimirCancelado(); },
      [&] { notas.ImprimirResumido(); },
      [&] { notas.ImprimirPDF(); },
      [&] { notas.ImprimirPDF(pdf); },
      [&] { notas.ImprimirResumidoPDF(); },
      [&] { notas.ImprimirResumidoPDF(pdf); },
  };
  for (const auto& operacao : operacoes) EXPECT_EQ(MessageOf(operacao), "Componente DANFE não associado.");
  test::RecordingDANFE danfe;
  nfe.SetDANFE(&danfe);
  for (const auto& operacao : operacoes) operacao();
  EXPECT_EQ(danfe.Log, (std::vector<std::string>{"ImprimirDANFE(todas)", "ImprimirDANFECancelado(todas)",
                                                 "ImprimirDANFEResumido(todas)", "ImprimirDANFEPDF(todas)",
                                                 "ImprimirDANFEPDF(stream)(todas)", "ImprimirDANFEResumidoPDF(todas)",
                                                 "ImprimirDANFEResumidoPDF(stream)(todas)"}));
}

TEST(NotasFiscais, GeneratingSigningAndValidatingRunOverEveryItem) {
  TQuilNFe nfe;
  // The item is added before GerarNFe fails for want of a writer, so it remains in the collection.
  // The Clear that follows is needed for index 1 to be the document numbered 2 later on.
  EXPECT_EQ(MessageOf([&] {
              nfe.NotasFiscais().Add();
              nfe.NotasFiscais().GerarNFe();
            }),
            "Componente TNFeXmlWriter não associado");
  nfe.NotasFiscais().Clear();
  test::PlugFakeConverters(nfe);
  test::RegistroSSL& log = *test::UsarProvedoresDeTeste(nfe);
  nfe.Configuracoes()->Arquivos()->SetSalvar(false);
  nfe.Configuracoes()->Arquivos()->SetPathSchemas(QUIL_DATA_DIR "/nfe-schemas/PL_009_V4");
  for (int n : {1, 2}) {
    NotaFiscal& nota = nfe.NotasFiscais().Add();
    nota.NFe().Ide.nNF = n;
    nota.NFe().Ide.cUF = 35;
    nota.NFe().Ide.cNF = 12345678;
  }
  nfe.NotasFiscais().GerarNFe();
  // Looking at the second item shows that generation went on past the first.
  EXPECT_TRUE(ContainsStr(nfe.NotasFiscais()[1].XMLOriginal(), "<nNF>2</nNF>"));
  // Drops whatever was recorded during generation, so the log holds just the signing calls, one
  // for each of the two items.
  log.Log.clear();
  nfe.NotasFiscais().Assinar();
  EXPECT_EQ(log.Log, (std::vector<std::string>{"Assinar", "Assinar"}));
  nfe.NotasFiscais().Validar();  // the recording facade finds everything valid
}

TEST(NotasFiscais, IniFormsGoThroughTheItemsConverters) {
  TQuilNFe nfe;
  // With no items there is nothing to convert, so the result is empty even though no converters
  // are plugged in yet.
  EXPECT_EQ(nfe.NotasFiscais().GerarIni(), "");
  EXPECT_EQ(MessageOf([&] { nfe.NotasFiscais().LoadFromIni("nNF=4"); }), "Componente TNFeIniReader não associado");
  // Removes any item the failed load may have left, since the checks below take the new one to be
  // at index 0.
  nfe.NotasFiscais().Clear();
  test::PlugFakeConverters(nfe);
  EXPECT_TRUE(nfe.NotasFiscais().LoadFromIni("nNF=4"));
  EXPECT_EQ(nfe.NotasFiscais()[0].NFe().Ide.nNF, 4);
  EXPECT_TRUE(ContainsStr(nfe.NotasFiscais()[0].XMLOriginal(), "<nNF>4</nNF>"));  // generated after reading
  EXPECT_EQ(nfe.NotasFiscais().GerarIni(), "nNF=4");
}

TEST(NotasFiscais, SavingEveryItem) {
  test::TempDir dir;
  TQuilNFe nfe;
  nfe.Configuracoes()->Arquivos()->SetPathSalvar(dir.File("salvar"));
  // With no items, GravarTXT reports false.
  EXPECT_FALSE(nfe.NotasFiscais().GravarTXT(""));
  ASSERT_TRUE(nfe.NotasFiscais().LoadFromString(NFeDeTeste(1) + NFeDeTeste(2)));

  EXPECT_TRUE(nfe.NotasFiscais().GravarXML(dir.File("saida/nota.xml")));
  // One name for every item: the last one stays.
  EXPECT_EQ(test::ReadFile(dir.File("saida/nota.xml")), nfe.NotasFiscais()[1].XMLOriginal());
  // The first item also records the name, although the file now holds the text of the second.
  EXPECT_EQ(nfe.NotasFiscais()[0].NomeArq(), dir.File("saida/nota.xml"));
  // The ending slash makes the path a folder, and each item is then saved under its own NumID, so
  // neither overwrites the other.
  EXPECT_TRUE(nfe.NotasFiscais().GravarXML(dir.File("pasta/")));
  for (int i : {0, 1}) {
    const NotaFiscal& nota = nfe.NotasFiscais()[i];
    EXPECT_EQ(nota.NomeArq(), dir.File("pasta/" + nota.NumID() + "-nfe.xml"));
    EXPECT_EQ(test::ReadFile(nota.NomeArq()), nota.XMLOriginal());
  }

  EXPECT_TRUE(nfe.NotasFiscais().GravarTXT(dir.File("lista.txt")));
  EXPECT_EQ(test::ReadFile(dir.File("lista.txt")), "NOTA FISCAL|2\r\n");
  // An empty name falls back to NFe.TXT in the folder given to SetPathSalvar. The 2 in the first
  // line matches the two items loaded.
  EXPECT_TRUE(nfe.NotasFiscais().GravarTXT(""));
  EXPECT_EQ(test::ReadFile(dir.File("salvar/NFe.TXT")), "NOTA FISCAL|2\r\n");
}

}  // namespace
}  // namespace quil
