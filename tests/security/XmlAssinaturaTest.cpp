// The XML work under the libxml2 signer: elements found by name and
// namespace, the signature block of an element, canonical forms against
// python3-lxml and against Canonical XML's own rules, the template appended,
// the values filled, libxml2's detailed messages, the document written
// back; and the provider's defaults and its start-up.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/runtime/StrUtilsEx.h"
#include "foundation/runtime/Utf8.h"
#include "nfe/component/DFeException.h"
#include "security/DFeSSLXmlSignLibXml2.h"
#include "security/detail/XmlAssinatura.h"
#include "tests/common/Errors.h"
#include "tests/common/Oracle.h"
#include "tests/common/TempDir.h"
#include "tests/security/AssinaturaXmlTestSupport.h"

namespace quil {
namespace {

using test::MessageOf;

// Used both to build the test documents and as the namespace searched for, so a block counts as a
// signature only when its namespace matches this text exactly.
const std::string kDs = "http://www.w3.org/2000/09/xmldsig#";

// The check is non-fatal: when parsing fails the test is marked and a null document still goes
// back to the caller. Use it only for XML that must parse; a test of malformed XML calls
// LerDocumentoXml itself. Nodes taken from the result belong to the document, so keep it in a
// variable while they are in use.
detail::TDocumentoXml Ler(const std::string& AXml) {
  detail::TDocumentoXml doc = detail::LerDocumentoXml(AXml);
  EXPECT_TRUE(doc) << AXml;
  return doc;
}

xmlNodePtr Raiz(const detail::TDocumentoXml& ADoc) { return quil::xmlDocGetRootElement(ADoc.get()); }

// The attribute n of a node, "-" without a node.
std::string N(xmlNodePtr ANo) {
  // Two different marks keep failures apart: "-" means that no node was found, "?" that a node was
  // found but carries no n attribute, which points to the wrong element.
  if (!ANo) return "-";
  // libxml2 hands back a copy that the caller must free, so the text is moved into a std::string
  // before xmlFree runs.
  xmlChar* valor = quil::xmlGetNoNsProp(ANo, reinterpret_cast<const xmlChar*>("n"));
  const std::string texto = valor ? reinterpret_cast<const char*>(valor) : "?";
  quil::xmlFree(valor);
  return texto;
}

TEST(LibXmlLookUpNode, ElementsByNameAndNamespaceDepthFirst) {
  // The first b sits inside a and the second directly under the root, which tells depth-first
  // order (b1) from level by level (b2). The letter d appears as a processing instruction's
  // target, a comment and a text, but never as an element.
  const auto doc =
      Ler("<r n=\"r\" xmlns=\"urn:r\"><a n=\"a\"><b n=\"b1\"/><c n=\"c\" xmlns=\"urn:c\"/></a><b n=\"b2\"/><?d x?>"
          "<!--d--><e n=\"e\">d</e></r>");
  // An empty or blank name gives the starting node itself, and a prefix in the name is dropped, so
  // "p:c" finds c. "text" and "comment" are the names libxml2 gives to its text and comment nodes;
  // finding nothing for them shows that only elements are compared. b inherits urn:r, so asking
  // for it in urn:c fails.
  const struct {
    std::string Nome, Namespace, Achado;
  } casos[] = {
      {"", "", "r"},    {"  ", "", "r"},     {"r", "", "r"},       {"r", "urn:r", "r"}, {"b", "", "b1"},
      {"p:c", "", "c"}, {"c", "urn:c", "c"}, {"c", "urn:x", "-"},  {"b", "urn:c", "-"}, {"x", "", "-"},
      {"d", "", "-"},   {"text", "", "-"},   {"comment", "", "-"}, {"B", "", "-"},      {"e", "urn:r", "e"},
  };
  for (const auto& caso : casos)
    EXPECT_EQ(N(detail::LibXmlLookUpNode(Raiz(doc), caso.Nome, caso.Namespace)), caso.Achado)
        << caso.Nome << " " << caso.Namespace;
  // From an inner element, its subtree only.
  xmlNodePtr a = detail::LibXmlLookUpNode(Raiz(doc), "a");
  EXPECT_EQ(N(detail::LibXmlLookUpNode(a, "b")), "b1");
  // e follows a as a sibling, so a search that ran on past the end of its starting element would
  // wrongly find it.
  EXPECT_EQ(N(detail::LibXmlLookUpNode(a, "e")), "-");
  EXPECT_EQ(detail::LibXmlLookUpNode(nullptr, ""), nullptr);
}

TEST(LibXmlFindSignatureNode, TheBlockBesideTheSignedElement) {
  const std::string ds = " xmlns=\"" + kDs + "\"";
  // Achado is the n of the block expected, "-" for none. In the case with blocks s and r, both are
  // signatures, and s must win because it stands beside infNFe while r is only the root's last
  // child.
  const struct {
    std::string Xml, infElement, Achado;
  } casos[] = {
      {"<NFe><infNFe/><x/><Signature n=\"s\"" + ds + "/></NFe>", "infNFe", "s"},
      // The last of the siblings after it.
      {"<NFe><infNFe/><Signature n=\"1\"" + ds + "/><Signature n=\"2\"" + ds + "/><x/></NFe>", "infNFe", "2"},
      // Not before it; and the root's last child is not one.
      {"<NFe><Signature n=\"s\"" + ds + "/><infNFe/></NFe>", "infNFe", "-"},
      // Deeper down, beside it.
      {"<p><NFe><infNFe/><Signature n=\"s\"" + ds + "/></NFe><Signature n=\"r\"" + ds + "/></p>", "infNFe", "s"},
      // Without the element, or without a name: the root's last child.
      {"<NFe><a/><Signature n=\"s\"" + ds + "/></NFe>", "infEvento", "s"},
      {"<NFe><a/><Signature n=\"s\"" + ds + "/></NFe>", "", "s"},
      {"<NFe><Signature n=\"s\"" + ds + "/><a/></NFe>", "", "-"},
      // The signed element is the root.
      {"<infNFe Id=\"a\"><a/><Signature n=\"s\"" + ds + "/></infNFe>", "infNFe", "s"},
      // Another namespace, or none, is no signature block.
      {"<NFe><infNFe/><Signature n=\"s\"/></NFe>", "infNFe", "-"},
      {"<NFe><infNFe/><Signature n=\"s\" xmlns=\"urn:x\"/></NFe>", "infNFe", "-"},
      {"<NFe xmlns:ds=\"" + kDs + "\"><infNFe/><ds:Signature n=\"s\"/></NFe>", "infNFe", "s"},
  };
  for (const auto& caso : casos) {
    const auto doc = Ler(caso.Xml);
    // The name is given without a prefix, and ds:Signature is still found: the namespace decides,
    // not the prefix.
    EXPECT_EQ(N(detail::LibXmlFindSignatureNode(doc.get(), caso.infElement, "Signature", kDs)), caso.Achado)
        << caso.Xml;
  }
  // A document without a root element has neither siblings nor a last child to look at, and must
  // give null.
  const detail::TDocumentoXml vazio(quil::xmlNewDoc(reinterpret_cast<const xmlChar*>("1.0")));
  EXPECT_EQ(detail::LibXmlFindSignatureNode(vazio.get(), "infNFe", "Signature", kDs), nullptr);
}

TEST(CanonC14n, TheElementWhereItStands) {
  // The cases gather what canonicalization rewrites: namespaces declared on ancestors, attributes
  // out of order, a line feed in an attribute, escaped characters, nodes outside the root and
  // empty elements. An empty name stands for the whole document.
  const struct {
    std::string Xml, Nome;
  } casos[] = {
      {"<nfeProc xmlns=\"urn:n\" versao=\"4.00\"><NFe xmlns:xsi=\"urn:xsi\"><infNFe Id=\"a\" versao=\"4.00\">"
       "<ide>1</ide> <emit a=\"x&#10;y\">2 &amp; 3</emit></infNFe></NFe></nfeProc>",
       "infNFe"},
      {"<r xmlns=\"urn:r\" xmlns:p=\"urn:p\" xmlns:q=\"urn:q\"><e p:b=\"1\" a=\"2\" xmlns:z=\"urn:z\">t&lt;</e></r>",
       "e"},
      {"<?pi x?><!--c--><r b=\"1\" a=\"2\"><a>1</a><!--d--><b/></r><!--e-->", ""},
      {"<r><e/></r>", "r"},
  };
  for (const auto& caso : casos) {
    const auto doc = Ler(caso.Xml);
    // The expected text is computed by lxml from the same XML and name, so a new case needs only
    // its input.
    EXPECT_EQ(detail::CanonC14n(doc.get(), caso.Nome), test::CanonicoDoLxml(caso.Xml, caso.Nome)) << caso.Xml;
  }
}

TEST(CanonC14n, InheritedXmlAttributesAndTheLeftOutBlock) {
  // Canonical XML 1.0 carries the xml:* attributes of the ancestors.
  const auto doc = Ler("<r xml:lang=\"pt\" xml:space=\"preserve\"><m xml:lang=\"en\"><e>1</e></m><s><x/></s></r>");
  // Neither attribute is written on e. The nearest ancestor wins for xml:lang, so "en" from m
  // hides "pt" from r, while xml:space comes from r because m does not set it.
  EXPECT_EQ(detail::CanonC14n(doc.get(), "e"), "<e xml:lang=\"en\" xml:space=\"preserve\">1</e>");
  xmlNodePtr s = detail::LibXmlLookUpNode(Raiz(doc), "s");
  // The third argument is a node to leave out together with its subtree: s disappears along with
  // its x. That is how a signature block is kept out of the data it signs.
  EXPECT_EQ(detail::CanonC14n(doc.get(), Raiz(doc), s),
            "<r xml:lang=\"pt\" xml:space=\"preserve\"><m xml:lang=\"en\"><e>1</e></m></r>");
  EXPECT_EQ(detail::CanonC14n(doc.get(), std::string_view(), s), detail::CanonC14n(doc.get(), Raiz(doc), s));
}

TEST(CanonC14n, ItsFailures) {
  const detail::TDocumentoXml vazio(quil::xmlNewDoc(reinterpret_cast<const xmlChar*>("1.0")));
  // The missing root is reported before the name is looked up; the next check has a root but no
  // such element, and gets the other message.
  EXPECT_EQ(MessageOf([&] { detail::CanonC14n(vazio.get(), "infNFe"); }), "Erro: Falha ao localizar o nó Raiz");
  const auto doc = Ler("<r><a/></r>");
  EXPECT_EQ(MessageOf([&] { detail::CanonC14n(doc.get(), "infNFe"); }), "Erro: Falha ao localizar o nó de Assinatura");
  // Canonical XML refuses a relative namespace name.
  const auto relativo = Ler("<r xmlns=\"relativo\"><a/></r>");
  // libxml2 only warns about a relative namespace when parsing, so Ler succeeds and the error
  // arises in the canonicalization itself.
  EXPECT_EQ(MessageOf([&] { detail::CanonC14n(relativo.get(), "a"); }), "Erro ao aplicar transformação C14N");
}

TEST(AdicionarNode, TheTemplateGoesLastIntoItsElement) {
  const auto doc = Ler("<p><NFe><infNFe/></NFe><NFe/></p>");
  // The template may hold several top-level elements. Both s and u are appended, in order, to the
  // first NFe only, and the node returned is the first of them, hence n="1".
  xmlNodePtr bloco = detail::AdicionarNode(doc.get(), "<s n=\"1\"><t/></s><u n=\"2\"/>", "NFe");
  EXPECT_EQ(N(bloco), "1");
  EXPECT_EQ(detail::SalvarNo(doc.get(), Raiz(doc)), "<p><NFe><infNFe/><s n=\"1\"><t/></s><u n=\"2\"/></NFe><NFe/></p>");
  // With an empty name the template goes to the end of the root, after the second NFe.
  detail::AdicionarNode(doc.get(), "<v/>", "");
  EXPECT_TRUE(EndsStr("<v/></p>", detail::SalvarNo(doc.get(), Raiz(doc))));
  EXPECT_EQ(MessageOf([&] { detail::AdicionarNode(doc.get(), "<v/>", "infEvento"); }), "Nenhum elemento encontrado");
  // Only the fixed start of the message is compared, since what follows the arrow is libxml2's own
  // text.
  EXPECT_TRUE(MessageOf([&] {
                detail::AdicionarNode(doc.get(), "<v>", "NFe");
              }).starts_with("Erro: Falha ao interpretar o XML \"xmlParseDoc\" --> "));
}

TEST(PreencherAssinatura, EveryValueHasItsElement) {
  test::FacadeXml facade;
  const struct {
    std::string Bloco, Mensagem;
  } casos[] = {
      {"<Signature><SignedInfo/><SignatureValue/><X509Certificate/></Signature>", "Node DigestValue não encontrado"},
      {"<Signature><DigestValue/><SignatureValue/><X509Certificate/></Signature>", "Node SignedInfo não encontrado"},
      {"<Signature><SignedInfo><DigestValue/></SignedInfo><X509Certificate/></Signature>",
       "Node SignatureValue não encontrado"},
      {"<Signature><SignedInfo><DigestValue/></SignedInfo><SignatureValue/></Signature>",
       "Node X509Certificate não encontrado"},
  };
  // Each block lacks exactly one of the four elements, so the message must name that one.
  for (const auto& caso : casos) {
    const auto doc = Ler(caso.Bloco);
    EXPECT_EQ(MessageOf([&] { detail::PreencherAssinatura(facade.SSL, doc.get(), Raiz(doc), "dados"); }),
              caso.Mensagem);
  }
  // Filled: the digest of the data, the signature of the canonical
  // SignedInfo with it, the certificate.
  const auto doc = Ler("<Signature xmlns=\"" + kDs +
                       "\"><SignedInfo><DigestValue/></SignedInfo><SignatureValue/><X509Certificate/></Signature>");
  detail::PreencherAssinatura(facade.SSL, doc.get(), Raiz(doc), "dados");
  // printf adds no line feed, which would change the digest, and -A keeps the Base64 on one line,
  // as the block holds it.
  const std::string digest = test::Shell("printf dados | openssl dgst -sha1 -binary | openssl base64 -A");
  // In the document SignedInfo has no xmlns of its own, but its canonical form takes the one of
  // Signature. The signature covers this form with the digest already filled in, so the digest has
  // to be written before signing.
  const std::string signedInfo =
      "<SignedInfo xmlns=\"" + kDs + "\"><DigestValue>" + digest + "</DigestValue></SignedInfo>";
  const test::PfxPieces pecas({test::kPfxCNPJ, "minhasenha"});
  // An RSA signature made this way has no random part, so the same key and data give the same
  // bytes and the two texts can be compared directly.
  const std::string assinatura =
      test::Shell("openssl dgst -sha1 -sign '" + pecas.KeyPem + "' | openssl base64 -A", test::WithInput(signedInfo));
  const std::string certificado = test::Shell("openssl base64 -A -in '" + pecas.CertDer + "'");
  EXPECT_EQ(detail::SalvarNo(doc.get(), Raiz(doc)), "<Signature xmlns=\"" + kDs + "\"><SignedInfo><DigestValue>" +
                                                        digest + "</DigestValue></SignedInfo>" + "<SignatureValue>" +
                                                        assinatura + "</SignatureValue><X509Certificate>" +
                                                        certificado + "</X509Certificate></Signature>");
}

TEST(MensagemErroDetalhada, LibXml2sCodeAndMessage) {
  // libxml2 keeps its last error between calls, so one left by an earlier test would be appended
  // to the first message here.
  quil::xmlResetLastError();
  EXPECT_EQ(detail::MensagemErroDetalhada("Texto"), "Texto");
  // LerDocumentoXml is called directly because this parse has to fail: the unclosed tag leaves
  // behind the error that the next message reports.
  EXPECT_FALSE(detail::LerDocumentoXml("<a>"));
  const std::string mensagem = detail::MensagemErroDetalhada("Texto");
  // An ASSERT, since substr(15) below throws on a shorter text. "Texto --> 77 - " is exactly 15
  // characters, so what remains is libxml2's message, trimmed and then looked for in xmllint's
  // output.
  ASSERT_TRUE(mensagem.starts_with("Texto --> 77 - ")) << mensagem;
  const std::string xmllint = test::RunShell("xmllint --noout - 2>&1", test::WithInput("<a>")).Output;
  EXPECT_NE(xmllint.find(Trim(mensagem.substr(15))), std::string::npos) << xmllint;
}

TEST(SalvarDocumento, LineBreaksOfTheContentWrittenBackAsReferences) {
  const auto doc =
      Ler("<?xml version=\"1.0\" encoding=\"UTF-8\"?><r a=\"1&#10;2&#13;\"><e/><t>&#10;a&#10;&#10;b&#13;"
          "ç&#10;</t><u>x&#10;<v/>y</u></r>");
  // Line feeds in text and attributes come back as &#10;, empty elements as a pair of tags, and
  // one line feed ends the document.
  EXPECT_EQ(detail::SalvarDocumento(doc.get()),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<r a=\"1&#10;2&#13;\"><e></e><t>&#10;a&#10;&#10;b&#13;"
            "ç&#10;</t><u>x&#10;<v></v>y</u></r>\n");
  // What the text says is unchanged.
  const auto antes = Ler("<r><t>&#10;a&#10;&#10;b&#13;ç&#10;</t></r>");
  const auto depois = Ler(detail::SalvarDocumento(antes.get()));
  // A raw carriage return would be read back as a line feed. It survives the round trip because it
  // was saved as a reference, and Canonical XML then writes it as &#xD;.
  EXPECT_EQ(detail::CanonC14n(depois.get(), "r"), "<r><t>\na\n\nb&#xD;ç\n</t></r>");
}

TEST(TDFeSSLXmlSignLibXml2, TheSignatureBlockIsAlwaysTheXmlDSigOne) {
  test::FacadeXml facade;
  TDFeSSLXmlSignLibXml2 provedor(facade.SSL);
  for (const std::string& pedido : {std::string(), std::string(".//ds:Signature"), std::string("Assinatura")}) {
    // Both arguments are read and overwritten by the call, so each round starts from fresh values
    // that differ from the expected ones.
    std::string nome = pedido, ns = "xmlns:ds=\"urn:x\"";
    provedor.VerificarValoresPadrao(nome, ns);
    EXPECT_EQ(nome, "Signature");
    EXPECT_EQ(ns, kDs);
  }
  // dynamic_cast gives null for any other class, so this checks which signer the facade uses when
  // none was chosen.
  EXPECT_NE(dynamic_cast<TDFeSSLXmlSignLibXml2*>(&facade.SSL.SSLXmlSignClass()), nullptr);
  EXPECT_NE(dynamic_cast<TDFeSSLXmlSignLibXml2*>(provedor.Criar(facade.SSL).get()), nullptr);
}

TEST(TDFeSSLXmlSignLibXml2, WithoutLibXml2EveryOperationRaises) {
  test::FacadeXml facade;
  TDFeSSLXmlSignLibXml2 provedor(facade.SSL);
  EXPECT_FALSE(provedor.LibXml2Inicializada());
  test::TempDir semBiblioteca;
  // Unloading comes before the change of path, so that the next start-up has to load the library
  // again and finds only an empty folder.
  DestroyLibXml2Interface();
  LibXml2Path = semBiblioteca.Path().string();
  const std::string kErro = "Erro ao inicializar a Biblioteca LibXML2";
  std::string erro;
  EXPECT_EQ(MessageOf([&] { provedor.Assinar("<NFe/>", "NFe", "infNFe", "", "", "", "", ""); }), kErro);
  EXPECT_EQ(MessageOf([&] { provedor.Validar("<NFe/>", "nfe.xsd", erro); }), kErro);
  facade.SSL.CarregarCertificado();
  EXPECT_EQ(MessageOf([&] { provedor.VerificarAssinatura("<NFe/>", erro, "infNFe", "", "", "", ""); }), kErro);
  // The certificate loaded just above is no longer held: the check of a signature lets go of it
  // even when the library could not start.
  EXPECT_FALSE(facade.SSL.CertificadoLido());
  EXPECT_FALSE(provedor.LibXml2Inicializada());
  // The path is global to the process, so it is put back and the library loaded again before other
  // tests need it.
  LibXml2Path.clear();
  ASSERT_TRUE(InitLibXml2Interface());
  // With the library back, a failed validation is an ordinary false and not an exception, and the
  // same provider now reports itself initialized.
  EXPECT_FALSE(provedor.Validar("<NFe/>", "nfe.xsd", erro));
  EXPECT_TRUE(provedor.LibXml2Inicializada());
}

}  // namespace
}  // namespace quil
