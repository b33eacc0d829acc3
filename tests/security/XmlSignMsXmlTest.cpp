// The signers over the COM-shaped XML documents, with the provider over
// COM-shaped certificates and with the platform-store provider: NF-e
// samples (indented, and inside nfeProc), an event and a voiding sign to
// what xmlsec1 verifies, with the libxml2 signer's very values, valid under
// the shared schemas and without prefixes; validation and verification
// give their messages, the libxml2 signer's texts when values differ.
#include <gtest/gtest.h>

#include <ostream>
#include <regex>
#include <string>
#include <vector>

#include "foundation/codecs/Codecs.h"
#include "nfe/component/DFeException.h"
#include "security/DFeSSLXmlSignMsXml.h"
#include "security/detail/AssinaturaMsXml.h"
#include "tests/common/Errors.h"
#include "tests/common/Oracle.h"
#include "tests/common/TempDir.h"
#include "tests/security/AssinaturaXmlTestSupport.h"
#include "tests/xml/XmlTestSupport.h"

namespace quil {
namespace {

using test::MessageOf;
using test::ReadFile;
using test::WriteFile;

const std::string kXmlnsNFe = "xmlns=\"http://www.portalfiscal.inf.br/nfe\"";
// The key of 44 digits goes into the event's Id between its type and its sequence, giving
// ID110111, the key and then 01, and again into chNFe.
const std::string kChave = "35240506157250000116550010000001231123456789";

// One pairing of a certificate provider with an XML signer; Nome becomes part of the generated
// test names, so it has to be unique and made of letters, digits or underscores.
struct Combinacao {
  std::string Nome;
  TSSLCryptLib Crypt;
  TSSLXmlSignLib XmlSign;
};

// The order counts: the certificate chain test takes element 0 as the Capicom pairing.
const std::vector<Combinacao> kCombinacoes = {
    {"Capicom", TSSLCryptLib::cryCapicom, TSSLXmlSignLib::xsMsXmlCapicom},
    {"MsXml", TSSLCryptLib::cryWinCrypt, TSSLXmlSignLib::xsMsXml},
};

// Holds a TDFeSSL set up for one pairing. The constructor only configures it: no certificate has
// been read when the first signature is asked for, which the configuration error test relies on
// when it looks at CertificadoLido().
struct FacadeMsXml {
  explicit FacadeMsXml(const Combinacao& C, const std::string& APfx = test::kPfxCNPJ,
                       const std::string& ASenha = "minhasenha") {
    InstalarDFeSSL(SSL);
    SSL.SetSSLCryptLib(C.Crypt);
    SSL.SetSSLXmlSignLib(C.XmlSign);
    SSL.SetArquivoPFX(APfx);
    SSL.SetSenha(ASenha);
  }
  TDFeSSL SSL;
};

// A document to sign: docElement is the element that receives the signature, infElement the one
// whose Id the signature refers to, and Esquema the schema of the whole text, which may have a
// root outside docElement, as nfeProc around NFe.
struct Documento {
  std::string Nome, Xml, docElement, infElement, Esquema;
};

// googletest finds this by argument-dependent lookup, so it has to stay in the namespace of
// Documento; with it a failure shows the document's name instead of a dump of the object's bytes.
void PrintTo(const Documento& D, std::ostream* S) { *S << D.Nome; }

// Other tests pick from this list by position, 0 for the indented NF-e and 3 for the voiding, so
// new documents belong at the end. Two texts hold accented letters, which puts UTF-8 through the
// digest, and the voiding has no XML declaration while the event has one. The voiding's Id repeats
// its fields with padding: serie 1 is 001, and the numbers 1 and 10 are 000000001 and 000000010.
std::vector<Documento> Documentos() {
  const std::string indentado = test::SemAssinatura(ReadFile(test::SampleNFe("nfe_layout4.xml")));
  const std::string proc = test::SemAssinatura(ReadFile(test::SampleNFe("nfe_layout4_com_prot.xml")));
  return {
      {"NFeIndentada", indentado, "NFe", "infNFe", "nfe_v4.00.xsd"},
      {"NFeEmNfeProc", proc, "NFe", "infNFe", "procNFe_v4.00.xsd"},
      {"Evento",
       "<?xml version=\"1.0\" encoding=\"UTF-8\"?><envEvento " + kXmlnsNFe +
           " versao=\"1.00\"><idLote>42</idLote><evento versao=\"1.00\"><infEvento Id=\"ID110111" + kChave +
           "01\"><cOrgao>35</cOrgao><tpAmb>2</tpAmb><CNPJ>06157250000116</CNPJ><chNFe>" + kChave +
           "</chNFe><dhEvento>2024-05-01T13:45:00-03:00</dhEvento><tpEvento>110111</tpEvento>"
           "<nSeqEvento>1</nSeqEvento><verEvento>1.00</verEvento><detEvento versao=\"1.00\">"
           "<descEvento>Cancelamento</descEvento><nProt>135240000000001</nProt>"
           "<xJust>Cancelamento por erro de digitação do valor</xJust></detEvento></infEvento></evento></envEvento>",
       "evento", "infEvento", "envEventoCancNFe_v1.00.xsd"},
      {"Inutilizacao",
       "<inutNFe " + kXmlnsNFe +
           " versao=\"4.00\"><infInut Id=\"ID35240615725000011655001000000001000000010\"><tpAmb>2</tpAmb>"
           "<xServ>INUTILIZAR</xServ><cUF>35</cUF><ano>24</ano><CNPJ>06157250000116</CNPJ><mod>55</mod>"
           "<serie>1</serie><nNFIni>1</nNFIni><nNFFin>10</nNFFin><xJust>Numeração pulada por falha no sistema"
           "</xJust></infInut></inutNFe>",
       "inutNFe", "infInut", "inutNFe_v4.00.xsd"},
  };
}

class AssinaturaMsXml : public ::testing::TestWithParam<std::tuple<Combinacao, Documento>> {};

// Three signers work on the same document, this one, the libxml2 one and xmlsec1, and have to
// reach the same four values. The signed text then goes through the outside tools first and the
// facade's own checks after them, so a mistake shared by signing and verifying in the facade would
// still show.
TEST_P(AssinaturaMsXml, Xmlsec1VerifiesTheLibXml2SignersValuesValidAndUnprefixed) {
  const auto& [combinacao, doc] = GetParam();
  FacadeMsXml facade(combinacao);
  const std::string assinado = test::ComDigestNoProtocolo(facade.SSL.Assinar(doc.Xml, doc.docElement, doc.infElement));
  EXPECT_EQ(assinado.find_first_of("\r\n"), std::string::npos);
  // The pattern wants a colon in the name right after < or </, so ds:Signature is caught in its
  // start and end tags, while a colon in an attribute name or a value is not.
  EXPECT_FALSE(std::regex_search(assinado, std::regex("</?[A-Za-z_][\\w.-]*:"))) << "a prefixed name";

  test::TempDir dir;
  WriteFile(dir.File("assinado.xml"), assinado);
  EXPECT_EQ(test::Xmlsec1Verifica(dir.File("assinado.xml"), doc.infElement), 0);

  const std::vector<std::string> valores = test::ValoresDaAssinatura(assinado);
  // An assertion, not an expectation, since comparing lists of a wrong size would say little about
  // the signature.
  ASSERT_EQ(valores.size(), 4u);
  test::FacadeXml libxml2;
  // Equal values can be asked for because the signature is deterministic: the same key over the
  // same canonical bytes gives the same SignatureValue. A difference in canonicalization alone
  // would already change the digest.
  EXPECT_EQ(test::ValoresDaAssinatura(libxml2.SSL.Assinar(doc.Xml, doc.docElement, doc.infElement)), valores);
  // The signed text is turned into a template and xmlsec1 signs it, so the values are also
  // computed by a program that shares no code with the two signers.
  WriteFile(dir.File("modelo.xml"), test::ComoModelo(assinado));
  EXPECT_EQ(test::ValoresDaAssinatura(test::Xmlsec1Assina(dir.File("modelo.xml"), doc.infElement)), valores);

  const test::VereditoXmllint xmllint = test::Xmllint(test::kEsquemasPL009 + doc.Esquema, dir.File("assinado.xml"));
  EXPECT_TRUE(xmllint.Valido) << testing::PrintToString(xmllint.Erros);
  std::string erro;
  EXPECT_TRUE(facade.SSL.Validar(assinado, test::kEsquemasPL009 + doc.Esquema, erro)) << erro;
  EXPECT_TRUE(facade.SSL.VerificarAssinatura(assinado, erro, doc.infElement)) << erro;
  EXPECT_EQ(erro, "");

  // Signed again, the existing element is signed in place.
  const std::string deNovo = facade.SSL.Assinar(assinado, doc.docElement, doc.infElement);
  EXPECT_EQ(test::ValoresDaAssinatura(deNovo), valores);
  // Stricter than the values: the whole text stays the same, so no second Signature is added and
  // nothing around the existing one moves.
  EXPECT_EQ(deNovo, assinado);
}

// Two pairings by four documents make eight tests, named like Capicom_Evento.
INSTANTIATE_TEST_SUITE_P(Documentos, AssinaturaMsXml,
                         ::testing::Combine(::testing::ValuesIn(kCombinacoes), ::testing::ValuesIn(Documentos())),
                         [](const auto& caso) {
                           return std::get<0>(caso.param).Nome + "_" + std::get<1>(caso.param).Nome;
                         });

TEST(AssinaturaMsXmlCapicom, TheCryptoApiProviderIsAConfigurationError) {
  // The signer that needs the Capicom provider is paired with the other one on purpose; Nome is
  // empty because no test name is made from it.
  FacadeMsXml facade({"", TSSLCryptLib::cryWinCrypt, TSSLXmlSignLib::xsMsXmlCapicom});
  EXPECT_EQ(MessageOf([&] { facade.SSL.Assinar(Documentos()[3].Xml, "inutNFe", "infInut"); }),
            "Erro de configuração. SSLCryptClass não é TDFeCapicom");
  // The mismatch is reported before the certificate is read, so a wrong configuration never opens
  // the PFX.
  EXPECT_FALSE(facade.SSL.CertificadoLido());
}

// Builds a small authority and a certificate issued by it, puts both in one PFX and signs with it.
// The signature has to carry the issued certificate alone, and xmlsec1 still has to accept it.
TEST(AssinaturaMsXmlCapicom, OnlyTheLastCertificateOfTheChainStays) {
  test::TempDir dir;
  const auto sh = [&](const std::string& AComando) { test::Shell("cd '" + dir.File("") + "' && " + AComando); };
  sh(test::OpenSSLProgram +
     " req -x509 -newkey rsa:2048 -nodes -keyout ca.key -out ca.pem -days 30 -subj '/CN=AC' "
     "2>/dev/null");
  sh(test::OpenSSLProgram +
     " req -new -newkey rsa:2048 -nodes -keyout f.key -out f.csr "
     "-subj '/C=BR/CN=EMPRESA:06157250000116' 2>/dev/null");
  // Giving the serial number here spares openssl a serial file in the directory.
  sh(test::OpenSSLProgram +
     " x509 -req -in f.csr -CA ca.pem -CAkey ca.key -set_serial 7 -days 30 -out f.pem "
     "2>/dev/null");
  // The -certfile option adds the authority's certificate to the PFX; without it the file would
  // hold one certificate and the count below would prove nothing.
  sh(test::OpenSSLProgram + " pkcs12 -export -in f.pem -inkey f.key -certfile ca.pem -out f.pfx -passout pass:s");
  const std::string folha = ReadFile(dir.File("f.pem"));
  FacadeMsXml facade(kCombinacoes[0], dir.File("f.pfx"), "s");
  const std::string assinado = facade.SSL.Assinar(Documentos()[3].Xml, "inutNFe", "infInut");
  const std::vector<std::string> valores = test::ValoresDaAssinatura(assinado);
  ASSERT_EQ(valores.size(), 4u);
  const std::string der = test::Run({test::OpenSSLProgram, "x509", "-in", dir.File("f.pem"), "-outform", "DER"}).Output;
  std::string hexa;
  // The unsigned type matters: with a signed char, a byte from 0x80 up would be negative and index
  // before the table. The byte 0xA3 gives 10 and 3, written a3.
  for (unsigned char c : der) {
    static constexpr char d[] = "0123456789abcdef";
    hexa += d[c >> 4];
    hexa += d[c & 15];
  }
  EXPECT_EQ(valores[3], hexa);
  size_t n = 0;
  // Stepping one past each match lets the next search go on from there instead of finding the same
  // tag for ever.
  for (size_t at = 0; (at = assinado.find("<X509Certificate>", at)) != std::string::npos; ++at) ++n;
  EXPECT_EQ(n, 1u);
  WriteFile(dir.File("assinado.xml"), assinado);
  EXPECT_EQ(test::Xmlsec1Verifica(dir.File("assinado.xml"), "infInut"), 0);
}

TEST(AssinaturaMsXml, TheDefaultPathAndNamespaces) {
  const std::string ds = "xmlns:ds=\"http://www.w3.org/2000/09/xmldsig#\"";
  ASSERT_EQ(ds.size(), 45u);
  struct Caso {
    std::string No, Ns, NoEsperado, NsEsperado;
  };
  // Empty arguments get both defaults, a namespace list that already declares ds is kept without a
  // second declaration, and one that lacks it gets ds put in front of what the caller gave.
  for (const Caso& c : std::vector<Caso>{
           {"", "", ".//ds:Signature", ds},
           {"//ds:Signature", ds + " xmlns:n=\"x\"", "//ds:Signature", ds + " xmlns:n=\"x\""},
           {"", "xmlns:n=\"x\"", ".//ds:Signature", ds + " xmlns:n=\"x\""},
       }) {
    // Copies, because the call changes its arguments in place.
    std::string no = c.No, ns = c.Ns;
    TDFeSSLXmlSignMsXml::VerificarValoresPadrao(no, ns);
    EXPECT_EQ(no, c.NoEsperado);
    EXPECT_EQ(ns, c.NsEsperado);
  }
}

TEST(AssinaturaMsXml, AnUnsupportedProviderTypeIsTriedAgainWithTheFallback) {
  struct Caso {
    std::string Erro;
    bool DeNovo;
  };
  // Both phrases, provider type and not supported, have to be in the message, in any letter case
  // and with other words between them; either one alone does not bring the second try.
  for (const Caso& c : std::vector<Caso>{{"Provider type not supported", true},
                                         {"O provider TYPE 24 is NOT SUPPORTED here", true},
                                         {"provider type inválido", false},
                                         {"not supported", false},
                                         {"Keyset does not exist", false}}) {
    SCOPED_TRACE(c.Erro);
    int tentativas = 0;
    const auto reserva = std::make_shared<detail::TChaveMsXml>();
    // The first function throws every time, so a key can only come from the second. Comparing
    // pointers with reserva shows it is that very object, and for other messages the exception is
    // swallowed and the result is null.
    const std::shared_ptr<detail::TChaveMsXml> chave =
        detail::ChaveDoProvedor([&]() -> std::shared_ptr<detail::TChaveMsXml> { throw EOleException(c.Erro); },
                                [&] {
                                  ++tentativas;
                                  return reserva;
                                });
    EXPECT_EQ(tentativas, c.DeNovo ? 1 : 0);
    EXPECT_EQ(chave, c.DeNovo ? reserva : nullptr);
  }
  // A failing second try leaves no key either.
  EXPECT_EQ(detail::ChaveDoProvedor(
                []() -> std::shared_ptr<detail::TChaveMsXml> { throw EOleException("provider type not supported"); },
                []() -> std::shared_ptr<detail::TChaveMsXml> { throw EOleException("provider type not supported"); }),
            nullptr);
}

class ValidacaoMsXml : public ::testing::TestWithParam<Combinacao> {};

// Takes xmllint's output as the expected answer for a malformed text and for one that breaks the
// schema, then checks that a good document clears the message.
TEST_P(ValidacaoMsXml, ParseErrorsAsXmllintReportsThemAndSchemaReasons) {
  FacadeMsXml facade(GetParam());
  test::TempDir dir;
  const std::string quebrado = "<inutNFe " + kXmlnsNFe + ">\n<infInut>\n  <tpAmb>2</tpAmbx>\n</infInut></inutNFe>";
  WriteFile(dir.File("quebrado.xml"), quebrado);
  // xmllint writes its errors to the error stream, hence the redirection before the output is
  // read.
  const std::string xmllint = test::RunShell("xmllint --noout '" + dir.File("quebrado.xml") + "' 2>&1").Output;
  std::smatch m;
  ASSERT_TRUE(std::regex_search(xmllint, m, std::regex(":([0-9]+): parser error : ([^\n]*)")));
  std::string erro;
  EXPECT_FALSE(facade.SSL.Validar(quebrado, test::kEsquemasPL009 + "inutNFe_v4.00.xsd", erro));
  const std::regex forma(
      "Não foi possível carregar o arquivo\\.\r\nErr: ([0-9]+), Lin: ([0-9]+), Pos: ([0-9]+) - (.*)");
  std::smatch partes;
  ASSERT_TRUE(std::regex_match(erro, partes, forma)) << erro;
  EXPECT_EQ(partes[1].str(), "76");  // XML_ERR_TAG_NAME_MISMATCH
  EXPECT_EQ(partes[2].str(), m[1].str());
  // xmllint's caret stands under the position, counted from 0.
  const std::vector<std::string> linhas = test::Lines(xmllint);
  // For one error xmllint prints the message, the source line and then the caret line, which is
  // why index 2 is read next.
  ASSERT_GE(linhas.size(), 3u);
  EXPECT_EQ(partes[3].str(), std::to_string(linhas[2].find('^') + 1));
  EXPECT_EQ(partes[4].str(), m[2].str());

  const std::string invalido = "<inutNFe " + kXmlnsNFe +
                               " versao=\"4.00\"><infInut Id=\"ID1\"><tpAmb>9</tpAmb></infInut>"
                               "</inutNFe>";
  WriteFile(dir.File("invalido.xml"), invalido);
  const test::VereditoXmllint veredito =
      test::Xmllint(test::kEsquemasPL009 + "inutNFe_v4.00.xsd", dir.File("invalido.xml"));
  ASSERT_FALSE(veredito.Valido);
  EXPECT_FALSE(facade.SSL.Validar(invalido, test::kEsquemasPL009 + "inutNFe_v4.00.xsd", erro));
  ASSERT_FALSE(veredito.Erros.empty());
  // Only the part before the first colon is compared, as the two tools may word the rest
  // differently; without a colon the whole message is looked for. An empty message would be found
  // in any text, so the next check is needed as well.
  EXPECT_NE(veredito.Erros.front().find(erro.substr(0, erro.find(':'))), std::string::npos) << erro;
  EXPECT_NE(erro, "");

  test::FacadeXml libxml2;
  const std::string assinado = libxml2.SSL.Assinar(Documentos()[3].Xml, "inutNFe", "infInut");
  EXPECT_TRUE(facade.SSL.Validar(assinado, test::kEsquemasPL009 + "inutNFe_v4.00.xsd", erro)) << erro;
  // The message still held the schema error from before, so this shows that a successful
  // validation empties it.
  EXPECT_EQ(erro, "");
}

TEST_P(ValidacaoMsXml, VerificationGivesTheLibXml2SignersTexts) {
  FacadeMsXml facade(GetParam());
  const Documento doc = Documentos()[0];
  const std::string assinado = facade.SSL.Assinar(doc.Xml, "NFe", "infNFe");
  std::string erro;
  EXPECT_TRUE(facade.SSL.VerificarAssinatura(assinado, erro, "infNFe")) << erro;

  std::string alterado = assinado;
  // Seven is the length of the tag, so this is the first letter of the name. It is swapped for a
  // different one whatever it was, which keeps the text well formed and changes only the digest.
  const size_t at = alterado.find("<xNome>") + 7;
  alterado[at] = alterado[at] == 'X' ? 'Y' : 'X';
  EXPECT_FALSE(facade.SSL.VerificarAssinatura(alterado, erro, "infNFe"));
  EXPECT_EQ(erro,
            "Erro ao verificar assinatura do arquivo: DigestValue não confere. Conteúdo de \"infNFe\" foi "
            "alterado");

  const std::regex certificado("<X509Certificate>[^<]*</X509Certificate>");
  const test::PfxPieces pecas(test::LegacyPfxFile());
  const std::string outroCertificado = test::Shell("openssl base64 -A -in '" + pecas.CertDer + "'");
  // The certificate lies outside what the signature covers, so the digest still matches and the
  // failure comes from the key. The base64 alphabet has no dollar sign, which regex_replace would
  // read as a group reference.
  const std::string trocado =
      std::regex_replace(assinado, certificado, "<X509Certificate>" + outroCertificado + "</X509Certificate>");
  EXPECT_FALSE(facade.SSL.VerificarAssinatura(trocado, erro, "infNFe"));
  EXPECT_EQ(erro, "Erro ao verificar assinatura do arquivo: SignatureValue não confere com o certificado do XML");

  EXPECT_FALSE(facade.SSL.VerificarAssinatura("<a>", erro, "infNFe"));
  EXPECT_EQ(erro, "Não foi possível carregar o arquivo.");
  EXPECT_FALSE(facade.SSL.VerificarAssinatura(doc.Xml, erro, "infNFe"));
  EXPECT_EQ(erro, "Não foi possível ler o nó de Assinatura (.//ds:Signature)");
  // In this regex syntax the dot does not match a line break; the pattern reaches the end tag
  // because the signers write the text on one line.
  const std::string semCertificado = std::regex_replace(assinado, std::regex("<KeyInfo>.*</KeyInfo>"), "<KeyInfo/>");
  EXPECT_FALSE(facade.SSL.VerificarAssinatura(semCertificado, erro, "infNFe"));
  EXPECT_EQ(erro, "Erro ao ler <X509Data> da Assinatura");
  // AAAA is valid base64 for three zero bytes, so decoding works and it is reading a certificate
  // from them that fails.
  const std::string certificadoRuim =
      std::regex_replace(assinado, certificado, "<X509Certificate>AAAA</X509Certificate>");
  EXPECT_FALSE(facade.SSL.VerificarAssinatura(certificadoRuim, erro, "infNFe"));
  EXPECT_EQ(erro, "Erro obter a Chave Publica de <X509Certificate>");
}

INSTANTIATE_TEST_SUITE_P(Combinacoes, ValidacaoMsXml, ::testing::ValuesIn(kCombinacoes),
                         [](const auto& caso) { return caso.param.Nome; });

}  // namespace
}  // namespace quil
