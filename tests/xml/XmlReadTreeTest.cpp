// The read tree against the document's objects loaded from the same text:
// the same names, children, texts and attributes, whether the tree was
// parsed from the text or built from the document; and the texts the tree
// leaves to the document.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include "xml/CodificacaoXml.h"
#include "xml/QuilXmlBase.h"
#include "xml/QuilXmlDocument.h"
#include "xml/QuilXmlReader.h"
#include "xml/XmlReadTree.h"

namespace quil {
namespace {

// The children the tree holds as nodes: the elements. Every other child
// (an instruction, an entity reference, a comment, a text) answers to no
// name, in the tree as in the document's lists.
std::vector<TQuilXmlNode*> Nomeados(const TQuilXmlNode* ANode) {
  std::vector<TQuilXmlNode*> result;
  for (TQuilXmlNode* child : ANode->Childrens()) {
    if (child->NodeType() == ntElement) {
      result.push_back(child);
      continue;
    }
    // A child that is not an element may still have a name of its own, as an instruction has its
    // target. The lookups below must then return nothing or an element, never that child. A child
    // without a name has nothing to be looked up by.
    const std::string nome = child->Name();
    if (nome.empty()) continue;
    EXPECT_TRUE(ANode->Childrens().Find(nome) == nullptr || ANode->Childrens().Find(nome)->NodeType() == ntElement)
        << nome;
    EXPECT_TRUE(ANode->Childrens().FindAnyNs(child->LocalName()) == nullptr ||
                ANode->Childrens().FindAnyNs(child->LocalName())->NodeType() == ntElement)
        << nome;
    for (TQuilXmlNode* achado : ANode->Childrens().FindAll(nome)) EXPECT_EQ(achado->NodeType(), ntElement) << nome;
    for (TQuilXmlNode* achado : ANode->Childrens().FindAllAnyNs(child->LocalName()))
      EXPECT_EQ(achado->NodeType(), ntElement) << nome;
    for (TQuilXmlNode* achado : ANode->Childrens().FindAllSameNs(child->LocalName()))
      EXPECT_EQ(achado->NodeType(), ntElement) << nome;
  }
  return result;
}

// Entries whose Node is null are children the tree does not hold as nodes. Skipping them gives a
// list that lines up, index by index, with the elements picked from the document by the other
// overload.
std::vector<const TXmlReadNode*> Nomeados(const TXmlReadNode* ANode) {
  std::vector<const TXmlReadNode*> result;
  for (uint32_t i = 0; i < ANode->ChildCount; ++i)
    if (ANode->Children[i].Node != nullptr) result.push_back(ANode->Children[i].Node);
  return result;
}

// Compares one element and then calls itself for each child element, so a call on the root covers
// the whole tree. Caminho grows on the way down, as in "/b[0]/c[0]", and tells where in the text a
// mismatch lies; the number is the position among the element children, not among those of the
// same name.
void Comparar(const TXmlReadTree& Arvore, const TXmlReadNode* No, const TQuilXmlNode* Objeto,
              const std::string& Caminho) {
  SCOPED_TRACE(Caminho);
  // A failed ASSERT leaves only this call, while the callers above go on with their remaining
  // children. It has to come before the first use of No, which would otherwise be read through
  // null.
  ASSERT_NE(No, nullptr);
  EXPECT_EQ(No->Name, Objeto->Name());
  EXPECT_EQ(No->Local(), Objeto->LocalName());
  EXPECT_EQ(Arvore.Text(No), Objeto->Content());
  ASSERT_EQ(Objeto->NodeType(), ntElement);

  // Joined as name=value and compared as whole lists, so a missing, extra or reordered attribute
  // fails as well as a wrong value.
  std::vector<std::string> atributosArvore;
  std::vector<std::string> atributosObjeto;
  for (const TXmlReadAttribute* a = No->Attributes; a != nullptr; a = a->Next)
    atributosArvore.push_back(std::string(a->Name) + "=" + Arvore.Text(a));
  for (TQuilXmlAttribute* a : Objeto->Attributes()) atributosObjeto.push_back(a->Name() + "=" + a->Content());
  EXPECT_EQ(atributosArvore, atributosObjeto);
  // The lists above show that the attributes are there; this shows that looking one up by name
  // gives the same value on both sides.
  for (TQuilXmlAttribute* a : Objeto->Attributes())
    EXPECT_EQ(Arvore.Text(TXmlReadTree::Attribute(No, a->Name())), Objeto->Attributes()[a->Name()]->Content());

  const std::vector<const TXmlReadNode*> filhos = Nomeados(No);
  const std::vector<TQuilXmlNode*> objetos = Nomeados(Objeto);
  // The loop below indexes both lists with one counter, so it must not run on lists of different
  // length.
  ASSERT_EQ(filhos.size(), objetos.size());
  for (size_t i = 0; i < filhos.size(); ++i) {
    // The first of a name is found, whatever came before it.
    const TQuilXmlNode* primeiro = Objeto->Childrens().Find(objetos[i]->Name());
    const TQuilXmlNode* primeiroLocal = Objeto->Childrens().FindAnyNs(objetos[i]->LocalName());
    // With repeated names the lookup need not return filhos[i]. In
    // <a><b>1</b><c>x</c><b>2</b></a>, i = 2 is the second b, yet both sides must answer with the
    // first, whose text is 1. That is why achado is compared with primeiro and not with
    // objetos[i].
    const TXmlReadNode* achado = TXmlReadTree::Child(No, objetos[i]->Name());
    const TXmlReadNode* achadoLocal = TXmlReadTree::ChildAnyNs(No, objetos[i]->LocalName());
    ASSERT_NE(achado, nullptr);
    ASSERT_NE(achadoLocal, nullptr);
    EXPECT_EQ(Arvore.Text(achado), primeiro->Content());
    EXPECT_EQ(achado->Name, primeiro->Name());
    EXPECT_EQ(Arvore.Text(achadoLocal), primeiroLocal->Content());
    Comparar(Arvore, filhos[i], objetos[i], Caminho + "/" + objetos[i]->Name() + "[" + std::to_string(i) + "]");
  }
  EXPECT_EQ(TXmlReadTree::Child(No, "nenhum"), nullptr);
}

// One text for the parameterized test. Nome becomes part of the test's name, so it has to be
// unique in the list and made of letters and digits.
struct TCaso {
  std::string Nome;
  std::string Xml;
  // Whether the tree parses it itself; otherwise it is built from the
  // document.
  bool Analisa;
};

// Lets gtest print a case by its name; without it a failure would show the raw bytes of the
// parameter.
std::ostream& operator<<(std::ostream& os, const TCaso& c) { return os << c.Nome; }

class ReadTreeTest : public testing::TestWithParam<TCaso> {};

// Texts and names longer than the parts the parser is handed the text in,
// with characters of several bytes and references across their edges.
std::string Longo() {
  // The text repeats a 34-byte cycle, one 10-byte piece with a reference and six of 4 bytes, and
  // comes to 43,716 bytes per item. The attribute value takes 18,000 bytes and the last element's
  // name 6,000. Each single text stays far below the 2 MiB run that Parse refuses further down, so
  // this case is still expected to be parsed.
  std::string texto;
  std::string valor;
  for (int i = 0; i < 9000; ++i) texto += i % 7 == 0 ? "&amp;ção" : "ã b";
  for (int i = 0; i < 3000; ++i) valor += "é&lt;";
  std::string xml = "<a v=\"" + valor + "\">";
  for (int i = 0; i < 40; ++i) xml += "\n  <item n=\"" + std::to_string(i) + "\">" + texto + "</item>";
  return xml + "<" + std::string(6000, 'n') + ">fim</" + std::string(6000, 'n') + "></a>";
}

// Three readings of one text meet here: the loaded document as the reference, a tree parsed from
// the text, and a tree built from a second document. The built tree is compared in every case, so
// a text that Parse refuses is still checked through Build.
TEST_P(ReadTreeTest, AnswersAsTheDocumentsObjects) {
  const TCaso& c = GetParam();
  TQuilXmlDocument documento;
  documento.LoadFromXml(c.Xml);

  TXmlReadTree analisada;
  EXPECT_EQ(analisada.Parse(c.Xml), c.Analisa);
  if (c.Analisa) {
    // A parsed tree has no document behind it, while a built one reports the document it came
    // from. A refused Parse must leave no root, so that a half-read tree cannot be taken for an
    // answer.
    EXPECT_EQ(analisada.Document(), nullptr);
    Comparar(analisada, analisada.Root(), documento.Root(), "");
  } else {
    EXPECT_EQ(analisada.Root(), nullptr);
  }

  // A document of its own, because Comparar may already have walked documento. It is declared
  // before the tree that points to it and is therefore destroyed after it.
  TQuilXmlDocument adiado;
  adiado.LoadFromXmlDeferred(c.Xml);
  TXmlReadTree construida;
  construida.Build(adiado);
  EXPECT_EQ(construida.Document(), &adiado);
  Comparar(construida, construida.Root(), documento.Root(), "");
}

const std::string Nfe = "http://www.portalfiscal.inf.br/nfe";

// The expected values are not written here; they come from the document loaded from the same text.
// A new case only has to state whether Parse takes the text itself. The four marked false are the
// instruction target with a colon, the undeclared prefix and the two texts with a DTD. References
// in LiteralReferenceText are resolved once: &amp;#38; gives the five characters &#38; and not a
// lone ampersand.
INSTANTIATE_TEST_SUITE_P(
    Texts, ReadTreeTest,
    testing::Values(
        TCaso{"Indented",
              "<NFe xmlns=\"" + Nfe +
                  "\">\n  <infNFe Id=\"NFe1\" versao=\"4.00\">\n    <ide>\n      <cUF>35</cUF>\n"
                  "      <natOp> Venda </natOp>\n    </ide>\n  </infNFe>\n</NFe>\n",
              true},
        // Runs of blanks of the same length but not the same blanks stay
        // apart in the texts that hold them.
        TCaso{"BlankRunsOfOneLength", "<a>x<b/>\t <c/>y<d/> \t<e/>z<f/>\n\n<g/>\r\n</a>", true},
        TCaso{"MixedContent", "<a>x<b>y<c>z</c></b>w<d/>v</a>", true},
        // The texts between children: the same before each, or not, with
        // or without a text after the last.
        TCaso{"SameTextBeforeEachChild", "<a>-<b>1</b>-<c>2</c>-<?p?>-<d><e/>-<f/></d></a>", true},
        TCaso{"SameTextBeforeEachChildAndOneAfter", "<a>\n <b>1</b>\n <c>2</c>\n</a>", true},
        TCaso{"NoTextBetweenChildren", "<a><b>1</b><c>2</c><d/></a>", true},
        TCaso{"NoTextBeforeTheFirstChild", "<a><b>1</b> <c>2</c> <d/></a>", true},
        TCaso{"TextOnlyAfterTheLastChild", "<a><b>1</b><c>2</c>fim</a>", true},
        TCaso{"TextOnlyBeforeTheLastChild", "<a><b>1</b>-<c>2</c></a>", true},
        TCaso{"CDataBesideText", "<a><b>1<![CDATA[<2>]]>3</b><![CDATA[]]><c><![CDATA[só]]></c></a>", true},
        TCaso{"CommentsSplitTexts", "<a><b>1<!-- x -->2</b><!-- c --><c><!--only--></c></a>", true},
        TCaso{"InstructionsAnswerToNoName",
              "<?pi antes?><a><?xNome Fulano?><xNome>Beltrano</xNome><b>1<?p meio?>2</b><?vazio?></a><?pi depois?>",
              true},
        TCaso{"InstructionsAndCommentsNamedLikeTheirElements",
              "<a><?b 0?><b>1<?c x?>2</b><!--c--><c>3</c><?d?><d xmlns:n=\"urn:n\"><?e y?><n:e>4</n:e></d>"
              "<?text t?>t<?comment c?></a>",
              true},
        // A target with a colon is no namespace-well-formed name: the
        // document's tree reads it.
        TCaso{"InstructionWithAPrefixedTarget", "<a xmlns:n=\"urn:n\"><?n:e y?><n:e>4</n:e></a>", false},
        TCaso{"References", "<a t=\"&amp;&#38;&lt;&#x41;&quot;\"><b>&amp;&#38;&lt;&gt;&#233;&#x1F600;</b></a>", true},
        TCaso{"LiteralReferenceText", "<a t=\"&amp;#38;\" u=\"&amp;amp;\"><b>&amp;#38;</b></a>", true},
        TCaso{"AttributeValuesAreNormalized", "<a t=\"1\t2\n3\r\n4\" u=' x '/>", true},
        TCaso{"Prefixes",
              "<n:a xmlns:n=\"urn:n\" xmlns=\"urn:d\" n:x=\"1\" x=\"2\" xml:lang=\"pt\"><n:b>1</n:b><b>2</b>"
              "<c xmlns=\"\">3</c><m:b xmlns:m=\"urn:n\">4</m:b></n:a>",
              true},
        TCaso{"RepeatedNames", "<a><b>1</b><c>x</c><b>2</b><n:b xmlns:n=\"urn:n\">3</n:b><c>y</c></a>", true},
        TCaso{"ManyChildren",
              "<a><c1>1</c1><c2>2</c2><c3>3</c3><c4>4</c4><c5>5</c5><c6>6</c6><c7>7</c7><c8>8</c8><c9>9</c9>"
              "<c1>10</c1><c10/><c11>11</c11></a>",
              true},
        TCaso{"EncodingDeclarationIsIgnored", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a>ção</a>", true},
        TCaso{"ByteOrderMark", "\xEF\xBB\xBF<a>b</a>", true},
        TCaso{"ByteOrderMarkAndDeclaration", "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?><a>é</a>", true},
        TCaso{"DeclaredUtf8InOtherLetters", "<?xml version=\"1.0\" encoding = 'utf-8' ?><a>ção</a>", true},
        TCaso{"DeclaredUtf16ReadAsUtf8", "<?xml version=\"1.0\" encoding=\"UTF-16\"?><a>ção</a>", true},
        TCaso{"DeclaredLatin1ReadAsUtf8", "<?xml version='1.0' encoding='latin1'?><a x='é'>ção</a>", true},
        TCaso{"EmptyElements", "<a><b/><c></c><d> </d></a>", true}, TCaso{"LongerThanTheParts", Longo(), true},
        TCaso{"UndeclaredPrefix", "<a><p:b>1</p:b><c p:x=\"2\"/></a>", false},
        TCaso{"EntitiesOfADtd",
              "<!DOCTYPE a [<!ENTITY e \"Nome\"><!ATTLIST a d CDATA \"padrão\">]><a t=\"&e;!\"><b>&e;</b></a>", false},
        TCaso{"ExternalDtd", "<!DOCTYPE a SYSTEM \"a.dtd\"><a>1</a>", false}),
    [](const testing::TestParamInfo<TCaso>& p) { return p.param.Nome; });

TEST(ReadTree, LeavesToTheDocumentWhatItCannotAnswerAlike) {
  // The texts fail for different reasons: crossed tags, nothing to read, two roots, namespace
  // names holding a tab or a less-than sign, bad bytes and an overlong run. The byte E7 opens a
  // three-byte sequence in UTF-8, but here a less-than sign follows it, so it is invalid whatever
  // the declaration says.
  for (const std::string& xml :
       {std::string("<a><b></a>"), std::string(), std::string("   "), std::string("<a/><b/>"),
        std::string("<a xmlns:n=\"urn:a&#9;b\"><n:b/></a>"), std::string("<a xmlns=\"x&lt;y\"/>"),
        // Bytes that are not UTF-8, however the text declares itself.
        std::string("<?xml version='1.0' encoding='ISO-8859-1'?><a>\xE7</a>"),
        std::string("<?xml version='1.0' encoding='UTF-8'?><a>\xE7</a>"), std::string("<a>\xE7</a>"),
        // A text run libxml2's builder would cut short.
        "<a>" + std::string(size_t{1} << 21, 'x') + "</a>"}) {
    TXmlReadTree arvore;
    // Only the first 60 bytes go into the message, since the last text is over 2 MiB long.
    EXPECT_FALSE(arvore.Parse(xml)) << xml.substr(0, 60);
    EXPECT_EQ(arvore.Root(), nullptr);
  }
}

// Named by a namespace, the tree answers a plain name with the elements of
// that namespace or of none, whatever their prefix, and names any other
// {uri}local; parsed or built from the document, alike.
TEST(ReadTree, NamesByANamespace) {
  // The prefixes p and q stand for the same namespace, so p:b and q:b must both come out as plain
  // b. The c has no namespace and keeps its plain name too, while o:b and d lie in urn:o and get
  // the long form. The instruction named b must add no name to the lists.
  const std::string xml =
      "<p:a xmlns:p=\"urn:n\" xmlns:q=\"urn:n\" xmlns:o=\"urn:o\"><p:b>1</p:b><q:b>2</q:b><c xmlns=\"\">3</c>"
      "<o:b>4</o:b><d xmlns=\"urn:o\">5</d><?b pi?></p:a>";
  TQuilXmlDocument documento;
  documento.LoadFromXml(xml);
  TXmlReadTree analisada, construida;
  ASSERT_TRUE(analisada.Parse(xml, "urn:n"));
  construida.Build(documento, "urn:n");
  // Both trees go through the same checks, so parsing and building cannot drift apart in how they
  // name elements.
  for (const TXmlReadTree* arvore : {&analisada, &construida}) {
    const TXmlReadNode* raiz = arvore->Root();
    EXPECT_EQ(raiz->Name, "a");
    std::vector<std::string> nomes, locais;
    for (uint32_t i = 0; i < raiz->ChildCount; ++i)
      if (const TXmlReadNode* filho = raiz->Children[i].Node) {
        nomes.emplace_back(filho->Name);
        locais.emplace_back(filho->Local());
      }
    EXPECT_EQ(nomes, (std::vector<std::string>{"b", "b", "c", "{urn:o}b", "{urn:o}d"}));
    EXPECT_EQ(locais, (std::vector<std::string>{"b", "b", "c", "b", "d"}));
    EXPECT_EQ(arvore->Text(TXmlReadTree::Child(raiz, "b")), "1");
    EXPECT_EQ(arvore->Text(TXmlReadTree::Child(raiz, "c")), "3");
    // The plain name finds nothing because this d is stored as {urn:o}d, the name the next check
    // uses.
    EXPECT_EQ(TXmlReadTree::Child(raiz, "d"), nullptr);
    EXPECT_EQ(arvore->Text(TXmlReadTree::Child(raiz, "{urn:o}d")), "5");
    // By local name in the root's namespace: the other namespace's d is
    // another element, which only the lookup of any namespace finds.
    EXPECT_EQ(TXmlReadTree::ChildSameNs(raiz, "d"), nullptr);
    EXPECT_EQ(arvore->Text(TXmlReadTree::ChildAnyNs(raiz, "d")), "5");
    EXPECT_EQ(arvore->Text(TXmlReadTree::ChildSameNs(raiz, "c")), "3");
  }
}

// A field is read in its group's namespace: an element of another one before
// it, of the same local name, is another element. One of no namespace, and
// any under a group of none, answers too; the lookups of any namespace and of
// the exact name stay as they are.
TEST(ReadTree, FieldsAreReadInTheirGroupsNamespace) {
  // An empty Esperado means that no field may be found. The same text is read through the
  // document's objects, the raw libxml2 nodes and the read tree, and all three must agree on it.
  struct TCasoNs {
    const char* Nome;
    std::string Xml;
    const char* Campo;
    const char* Esperado;
  };
  // Two cases differ only in the root. Under a root in urn:n, the s of urn:o is passed over and
  // the answer is 3; under a root of no namespace the first s answers whatever its namespace, so
  // it is 1.
  const std::vector<TCasoNs> casos = {
      {"OtherNamespaceFirst", "<r xmlns=\"urn:n\"><s xmlns=\"urn:o\">1</s><s>3</s></r>", "s", "3"},
      {"OtherPrefixedFirst", "<r xmlns=\"urn:n\" xmlns:o=\"urn:o\"><o:s>1</o:s><s>3</s></r>", "s", "3"},
      {"SamePrefixedAnswers", "<n:r xmlns:n=\"urn:n\"><n:s>3</n:s></n:r>", "s", "3"},
      {"NoNamespaceAnswers", "<r xmlns=\"urn:n\"><s xmlns=\"\">3</s></r>", "s", "3"},
      {"GroupOfNoNamespace", "<r><s xmlns=\"urn:o\">1</s><s>3</s></r>", "s", "1"},
      {"OnlyAnotherNamespace", "<r xmlns=\"urn:n\"><s xmlns=\"urn:o\">1</s></r>", "s", ""},
      {"InstructionFirst", "<r xmlns=\"urn:n\"><?s 1?><s>3</s></r>", "s", "3"},
  };
  for (const TCasoNs& caso : casos) {
    SCOPED_TRACE(caso.Nome);
    TQuilXmlDocument documento;
    documento.LoadFromXml(caso.Xml);
    const TQuilXmlNode* achado = documento.Root()->Childrens().FindSameNs(caso.Campo);
    EXPECT_EQ(achado != nullptr ? achado->Content() : std::string(), caso.Esperado);
    // A missing field and an empty one both read as an empty string above. This check separates
    // them: the list must be empty exactly when no value is expected.
    ASSERT_EQ(documento.Root()->Childrens().FindAllSameNs(caso.Campo).empty(), std::string(caso.Esperado).empty());
    const xmlNode* cru = XmlFindChildSameNs(documento.Root()->XmlNode(), caso.Campo);
    EXPECT_EQ(cru != nullptr ? documento.NodeText(cru) : std::string(), caso.Esperado);
    // The read tree named by the root's namespace (by none without one)
    // says the same.
    const std::string espaco = documento.Root()->NamespaceURI();
    TXmlReadTree arvore;
    // A root without a namespace passes a default TNamespace instead of one made from an empty
    // string, keeping "no namespace given" apart from a given name.
    ASSERT_TRUE(arvore.Parse(caso.Xml, espaco.empty() ? TXmlReadTree::TNamespace() : TXmlReadTree::TNamespace(espaco)));
    const TXmlReadNode* campo = TXmlReadTree::ChildSameNs(arvore.Root(), caso.Campo);
    EXPECT_EQ(campo != nullptr ? arvore.Text(campo) : std::string(), caso.Esperado);
  }
}

// The first document of a text that holds several: where it ends is where
// the next begins, and what follows a root that is no document is left to
// the next reading.
TEST(ReadTree, TheFirstDocumentOfAText) {
  // Fim is a byte offset into Texto, 0 when no first document was found. In UmComOQueOSegue it is
  // 8 for the element, 1 for the blank, 12 for the comment, 1 for the blank, 7 for the instruction
  // and 2 for the line end, 31 in all. Blanks, comments and instructions after the root belong to
  // the first document; another declaration, another element, loose text or an unclosed comment
  // does not.
  const struct {
    const char* Nome;
    std::string Texto;
    size_t Fim;
    bool Arvore;
  } casos[] = {
      {"Um", "<a>1</a>", 8, true},
      {"UmComOQueOSegue", "<a>1</a> <!-- fim --> <?p x?>\r\n", 31, true},
      {"Dois", "<a>1</a><b/>", 8, true},
      {"DoisComBrancos", "<a>1</a>\r\n <b/>", 11, true},
      {"OutraDeclaracao", "<a>1</a>\n<?xml version=\"1.0\"?><b/>", 9, true},
      {"FimComBranco", "<a>1</a ><b/>", 9, true},
      {"Texto", "<a>1</a>lixo", 8, true},
      {"ComentarioAberto", "<a>1</a><!-- x", 8, true},
      {"Cortado", "<a>1</b>", 0, false},
      {"SemRaiz", "lixo<a/>", 0, false},
      {"ComDTD", "<!DOCTYPE a [<!ENTITY e \"1\">]><a>&e;</a><b/>", 40, false},
  };
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.Nome);
    TXmlReadTree arvore;
    TXmlReadTree::TFirstDocument primeiro;
    EXPECT_EQ(arvore.ParseFirst(caso.Texto, primeiro), caso.Arvore);
    // End and the tree are separate answers. ComDTD gives no tree, yet its end is known: 30 bytes
    // of DOCTYPE and 10 of element make 40, so a caller can still cut the text there.
    EXPECT_EQ(primeiro.End, caso.Fim);
    // The root's name is reported even when the reading fails later, as in Cortado, where a was
    // opened before the wrong end tag. Only SemRaiz, which starts with loose text, has none. Nome
    // is a char pointer, so one side is made a std::string to compare the characters and not the
    // addresses.
    EXPECT_EQ(primeiro.RootLocalName, caso.Nome == std::string("SemRaiz") ? "" : "a");
    if (caso.Arvore) {
      EXPECT_EQ(arvore.Text(arvore.Root()), "1");
    }
  }
}

// One tree object is used three times. A refused text must leave nothing behind that disturbs the
// next Parse, and a second success must replace the first tree entirely.
TEST(ReadTree, ParsesAgainAfterATextItLeft) {
  TXmlReadTree arvore;
  EXPECT_FALSE(arvore.Parse("<a><b></a>"));
  ASSERT_TRUE(arvore.Parse("<a><b>1</b></a>"));
  EXPECT_EQ(arvore.Text(TXmlReadTree::Child(arvore.Root(), "b")), "1");
  ASSERT_TRUE(arvore.Parse("<c>2</c>"));
  EXPECT_EQ(arvore.Root()->Name, "c");
  EXPECT_EQ(arvore.Text(arvore.Root()), "2");
}

TEST(ReadTree, ReadsTheSampleInvoicesAsTheirDocuments) {
  for (const char* nome : {"2017nfe_antiga_v310.xml", "NFe.xml", "nfce.xml", "nfe_4.0.xml", "nfe_layout4.xml",
                           "nfe_layout4_com_prot.xml"}) {
    SCOPED_TRACE(nome);
    // The directory comes from a macro that the build has to define. Parse must take each sample
    // itself, since falling back to a document would make the comparison pointless.
    const std::string xml = LerArquivoXml(std::string(QUIL_TEST_DATA_DIR) + "/samples/nfe/" + nome);
    TQuilXmlDocument documento;
    documento.LoadFromXml(xml);
    TXmlReadTree arvore;
    ASSERT_TRUE(arvore.Parse(xml));
    Comparar(arvore, arvore.Root(), documento.Root(), "");
  }
}

// --- The reads on a tree ----------------------------------------------------------

TEST(ReadTree, ReadsValuesAsTheDocumentReads) {
  // The values are chosen to be awkward: blanks around a number and a text, a date with an offset,
  // an element split by a child, a CNPJ holding only a blank beside a filled CPF, and a reference
  // URI with blanks at both ends.
  const std::string xml =
      "<a><n> 42 </n><d>2024-03-01T10:20:30-03:00</d><v>1.50</v><s>  texto </s><m>1<x/>2</m>"
      "<emit><CPF>123</CPF><CNPJ> </CNPJ></emit><Signature><SignedInfo><Reference URI=\" #id \">"
      "<DigestValue>dv</DigestValue></Reference></SignedInfo><SignatureValue>sv</SignatureValue>"
      "<KeyInfo><X509Data><X509Certificate>cert</X509Certificate></X509Data></KeyInfo></Signature></a>";
  TQuilXmlDocument documento;
  documento.LoadFromXml(xml);
  TXmlReadTree arvore;
  ASSERT_TRUE(arvore.Parse(xml));
  // Six names by eight types, 48 pairs, many of which do not fit each other. The name ausente is
  // in no element, so it hands a null node to both readers.
  for (const char* nome : {"n", "d", "v", "s", "m", "ausente"})
    for (TQuilTipoCampo tipo : {tcStr, tcInt, tcInt64, tcDe2, tcDe4, tcDatHor, tcEsp, tcBool}) {
      SCOPED_TRACE(std::string(nome) + " " + std::to_string(tipo));
      // The value, or the failure's class and message.
      const auto valor = [](const auto& Ler) {
        // A failure is turned into text as well, so a pair that throws is compared like one that
        // returns. typeid on the caught reference gives the class actually thrown, and the tree
        // must fail with the same class and message as the document.
        try {
          return VarToStr(Ler());
        } catch (const Exception& e) {
          return std::string(typeid(e).name()) + ": " + e.Message();
        }
      };
      const std::string esperado =
          valor([&] { return ObterConteudoTag(documento.Root()->Childrens().Find(nome), tipo); });
      EXPECT_EQ(valor([&] { return ObterConteudoTag(arvore, TXmlReadTree::Child(arvore.Root(), nome), tipo); }),
                esperado);
      // The text reader skips the Variant on its way out, so it is held to the same expected
      // string as the reader that returns one.
      EXPECT_EQ(valor([&] { return Variant(ObterTextoTag(arvore, TXmlReadTree::Child(arvore.Root(), nome), tipo)); }),
                esperado);
    }
  EXPECT_EQ(ObterConteudoTagCNPJCPF(arvore, TXmlReadTree::Child(arvore.Root(), "emit")),
            ObterConteudoTagCNPJCPF(documento.Root()->Childrens().Find("emit")));
  TSignature daArvore;
  TSignature doDocumento;
  LerSignature(arvore, TXmlReadTree::Child(arvore.Root(), "Signature"), daArvore);
  LerSignature(documento.Root()->Childrens().Find("Signature"), doDocumento);
  EXPECT_EQ(daArvore.URI, doDocumento.URI);
  // Compared with a literal too: the two readers could agree on " #id " with its blanks and still
  // pass the line above.
  EXPECT_EQ(daArvore.URI, "#id");
  EXPECT_EQ(daArvore.DigestValue, doDocumento.DigestValue);
  EXPECT_EQ(daArvore.SignatureValue, doDocumento.SignatureValue);
  EXPECT_EQ(daArvore.X509Certificate, doDocumento.X509Certificate);
}

// --- A document loaded on demand ----------------------------------------------------

const std::string Texto =
    "<?xml version=\"1.0\" standalone=\"yes\"?>\n<!-- antes --><a x=\"1\"><b>2</b></a><?depois d?>";

// Makes a fresh shared copy on each call. The tests pass it as a temporary and keep no hold on it
// themselves.
std::shared_ptr<const std::string> Compartilhado(const std::string& AText) {
  return std::make_shared<const std::string>(AText);
}

TEST(OnDemandDocument, IsTheLoadedDocumentWhenLookedAt) {
  TQuilXmlDocument carregado;
  carregado.LoadFromXml(Texto);
  // Starts with a root of its own, which the load must replace.
  TQuilXmlDocument documento("velho");
  documento.LoadFromXmlOnDemand(Compartilhado(Texto));
  // Has to come before the first call to Root, because that call is what makes the document look
  // at its text. Mirrored is then expected to turn true.
  EXPECT_FALSE(documento.Mirrored());
  ASSERT_NE(documento.Root(), nullptr);
  EXPECT_TRUE(documento.Mirrored());
  EXPECT_EQ(documento.Root()->Name(), "a");
  EXPECT_EQ(documento.Xml(), carregado.Xml());
  EXPECT_EQ(documento.Name(), carregado.Name());
}

TEST(OnDemandDocument, ClearedBeforeBeingLookedAtIsTheClearedDocument) {
  TQuilXmlDocument carregado;
  carregado.LoadFromXml(Texto);
  carregado.Clear();
  TQuilXmlDocument documento;
  documento.LoadFromXmlOnDemand(Compartilhado(Texto));
  // Cleared while the text is still waiting to be read. The result must equal a document loaded
  // and then cleared, including the standalone mark of the declaration, so the pending text cannot
  // simply be dropped.
  documento.Clear();
  EXPECT_EQ(documento.Root(), nullptr);
  EXPECT_EQ(documento.Xml(), carregado.Xml());
  EXPECT_NE(documento.Xml().find("standalone"), std::string::npos);
}

TEST(OnDemandDocument, AnotherLoadTakesItsPlace) {
  // One document goes through all the steps, so each on-demand text is still unread when the next
  // load or the new root arrives.
  TQuilXmlDocument documento;
  documento.LoadFromXmlOnDemand(Compartilhado(Texto));
  documento.LoadFromXml("<c/>");
  EXPECT_EQ(documento.Root()->Name(), "c");
  documento.LoadFromXmlOnDemand(Compartilhado(Texto));
  documento.LoadFromXmlDeferred("<d/>");
  EXPECT_EQ(documento.Root()->Name(), "d");
  documento.LoadFromXmlOnDemand(Compartilhado(Texto));
  // Unlike a load, a new root changes the document that the pending text stands for. The expected
  // result is therefore a document loaded from that text and given the same root, compared by its
  // whole XML.
  documento.SetRootElement(documento.CreateElement("e"));
  TQuilXmlDocument carregado;
  carregado.LoadFromXml(Texto);
  carregado.SetRootElement(carregado.CreateElement("e"));
  EXPECT_EQ(documento.Xml(), carregado.Xml());
}

TEST(OnDemandDocument, NodesOfItsTreeHaveTheirObjects) {
  TQuilXmlDocument documento;
  documento.LoadFromXmlOnDemand(Compartilhado(Texto));
  // Reaches the tree through the libxml2 document without calling Root first, so this access too
  // must cause the pending text to be read. The raw node must then lead to the same object that
  // Root returns. Its text is 2, which stands in the child b.
  const xmlNode* raiz = quil::xmlDocGetRootElement(documento.XmlDocInternal());
  ASSERT_NE(raiz, nullptr);
  EXPECT_EQ(documento.NodeObject(raiz), documento.Root());
  EXPECT_EQ(documento.NodeText(raiz), "2");
}

}  // namespace
}  // namespace quil
