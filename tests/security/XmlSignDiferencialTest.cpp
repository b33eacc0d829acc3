// The libxml2 signer's check against xmlsec1 over a bounded table of
// mutations of signed documents (an NF-e, the same in its nfeProc, one that
// xmlsec1 signed with its line breaks, one signed with SHA-256, an event, a
// voiding, a signature of a whole document): the library never accepts
// what `xmlsec1 --verify --id-attr:Id <element>` refuses. What both must
// accept (blanks, comments, CDATA sections, references and quotes that
// leave the canonical form as it was) the library accepts too; signatures
// that xmlsec1 made with the algorithms the layout allows check out, and
// those made with others are refused, transforms other than the layout's
// two included (its record could not write them back).
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <regex>
#include <string>
#include <vector>

#include "foundation/runtime/Exceptions.h"
#include "foundation/runtime/StrUtilsEx.h"
#include "tests/common/TempDir.h"
#include "tests/security/AssinaturaXmlTestSupport.h"
#include "tests/security/AssinaturasForjadas.h"
#include "tests/xml/XmlTestSupport.h"

namespace quil::xml_sign_diferencial {
namespace {

using test::ReadFile;
using test::Trecho;
using test::WriteFile;

// A signed document: Elemento is the signed element (empty: the whole
// document).
struct DocumentoAssinado {
  // Nome becomes part of the GoogleTest test name, so it must be unique and hold only letters,
  // digits and underscores.
  std::string Nome, Xml, Elemento;
};

// GoogleTest finds this function through the type's namespace and prints the short name instead of
// the whole XML when it shows a parameter.
void PrintTo(const DocumentoAssinado& D, std::ostream* S) { *S << D.Nome; }

std::string DiferencialEvento() {
  // The Id of the event is built from this key: "ID", the event type 110111, these 44 digits and
  // the sequence 01. The same type, key and sequence appear in tpEvento, chNFe and nSeqEvento, so
  // change them together.
  const std::string chave = "35240506157250000116550010000001231123456789";
  return "<envEvento xmlns=\"" + test::kNsNFe +
         "\" versao=\"1.00\"><idLote>42</idLote><evento versao=\"1.00\"><infEvento Id=\"ID110111" + chave +
         "01\"><cOrgao>35</cOrgao><tpAmb>2</tpAmb><CNPJ>06157250000116</CNPJ><chNFe>" + chave +
         "</chNFe><dhEvento>2024-05-01T13:45:00-03:00</dhEvento><tpEvento>110111</tpEvento><nSeqEvento>1</nSeqEvento>"
         "<verEvento>1.00</verEvento><detEvento versao=\"1.00\"><descEvento>Cancelamento</descEvento>"
         "<nProt>135240000000001</nProt><xJust>Cancelamento por erro de digitação</xJust></detEvento></infEvento>"
         "</evento></envEvento>";
}

std::vector<DocumentoAssinado> DocumentosAssinados() {
  test::FacadeXml facade;
  const test::AmostraAssinada a(facade.SSL);
  test::TempDir dir;
  WriteFile(dir.File("modelo.xml"), test::ComoModelo(ReadFile(test::SampleNFe("nfe_layout4.xml"))));
  // A second facade, because the digest is a setting of the facade: switching the first one would
  // also change the event, the voiding and the whole document signed with it below.
  test::FacadeXml sha256;
  sha256.SSL.SetSSLDgst(TSSLDgst::dgstSHA256);
  // The documents written out here all hold <tpAmb>2</tpAmb>, which several mutations search for;
  // a new document without it would skip them.
  return {
      {"NFe", a.Nfe, "infNFe"},
      {"NfeProc", a.Proc, "infNFe"},
      {"NFeDoXmlsec1", test::Xmlsec1Assina(dir.File("modelo.xml"), "infNFe"), "infNFe"},
      {"NFeSHA256", sha256.SSL.Assinar(ReadFile(test::SampleNFe("nfe_layout4.xml")), "NFe", "infNFe"), "infNFe"},
      {"Evento", facade.SSL.Assinar(DiferencialEvento(), "evento", "infEvento"), "infEvento"},
      {"Inutilizacao",
       facade.SSL.Assinar("<inutNFe xmlns=\"" + test::kNsNFe +
                              "\" versao=\"4.00\"><infInut Id=\"ID35240615725000011655001000000001000000010\">"
                              "<tpAmb>2</tpAmb><xServ>INUTILIZAR</xServ><cUF>35</cUF><ano>24</ano>"
                              "<CNPJ>06157250000116</CNPJ><mod>55</mod><serie>1</serie><nNFIni>1</nNFIni>"
                              "<nNFFin>10</nNFFin><xJust>Numeração pulada por falha</xJust></infInut></inutNFe>",
                          "inutNFe", "infInut"),
       "infInut"},
      {"DocumentoInteiro", facade.SSL.Assinar("<raiz><a>1</a><tpAmb>2</tpAmb><b x=\"2\"/></raiz>", "", ""), ""},
  };
}

// A mutation of a signed document: the text changed (empty when it does
// not apply to that document) and what the library must answer.
struct Mutacao {
  std::string Nome;
  // An empty result means that the mutation does not apply and the test skips it, so a real
  // mutation must never return an empty text.
  std::function<std::string(const DocumentoAssinado&)> Aplicar;
  bool Aceita;
};

// Only the first occurrence is changed. A missing ADe gives an empty text, not the original, which
// makes a mutation that found nothing count as not applicable instead of passing as an unchanged
// document.
std::string Trocar(const std::string& AXml, const std::string& ADe, const std::string& APara) {
  const size_t at = AXml.find(ADe);
  return at == std::string::npos ? std::string() : std::string(AXml).replace(at, ADe.size(), APara);
}

// The opening pattern has no ">" because the start tag carries attributes. The slice includes both
// tags, so it can be moved or copied whole.
std::string Elemento(const DocumentoAssinado& D) {
  return D.Elemento.empty() ? std::string() : Trecho(D.Xml, "<" + D.Elemento, "</" + D.Elemento + ">");
}

std::string Assinatura(const DocumentoAssinado& D) { return Trecho(D.Xml, "<Signature", "</Signature>"); }

// The signature's template with its algorithms changed (each pattern
// replaced), signed again by xmlsec1 with the test key.
std::string AssinadoPeloXmlsec1(const DocumentoAssinado& D,
                                const std::vector<std::pair<std::string, std::string>>& ATrocas,
                                const std::string& AComentario = "") {
  if (D.Elemento.empty()) return {};
  std::string modelo = test::ComoModelo(D.Xml);
  // Each pattern is a regular expression and every match is replaced. A pattern that matches
  // nothing leaves the template as it was, and the document is then signed with its usual
  // algorithms.
  for (const auto& [de, para] : ATrocas) modelo = std::regex_replace(modelo, std::regex(de), para);
  // The comment goes just before the closing tag, inside the signed element, so that a transform
  // that keeps comments has one to cover.
  if (!AComentario.empty()) modelo = Trocar(modelo, "</" + D.Elemento + ">", AComentario + "</" + D.Elemento + ">");
  test::TempDir dir;
  WriteFile(dir.File("modelo.xml"), modelo);
  return test::Xmlsec1Assina(dir.File("modelo.xml"), D.Elemento);
}

const std::string kC14N = "http://www.w3.org/TR/2001/REC-xml-c14n-20010315";
// The Transform of Canonical XML 1.0, empty as any signer writes it.
const std::string kTransformC14N = "<Transform Algorithm=\"" + kC14N + "\"\\s*(/>|></Transform>)";

// The text with a character in the middle of the element's first content
// changed (its tags are shorter than a Base64 value).
std::string ValorAlterado(const std::string& AXml, const std::string& AElemento) {
  // The slice includes the tags. For a SHA-1 DigestValue it has 13 + 28 + 14 = 55 characters, so
  // the middle is index 27, which is character 14 of the value and well away from both tags.
  const std::string valor = Trecho(AXml, "<" + AElemento + ">", "</" + AElemento + ">");
  if (valor.empty()) return {};
  std::string mudado = valor;
  char& meio = mudado[mudado.size() / 2];
  // The new character is still valid Base64, so the value decodes and the refusal comes from the
  // comparison, not from decoding.
  meio = meio == 'A' ? 'B' : 'A';
  return Trocar(AXml, valor, mudado);
}

std::vector<Mutacao> Mutacoes() {
  // Wraps a change to the signed element alone: it cuts the element out, changes it and puts it
  // back in the document. AMudar is captured by value because the lambda returned outlives this
  // call. Empty texts pass through, so a document without a signed element is skipped.
  const auto noElemento = [](const std::function<std::string(const std::string&)>& AMudar) {
    return [AMudar](const DocumentoAssinado& D) {
      const std::string elemento = Elemento(D);
      if (elemento.empty()) return std::string();
      const std::string mudado = AMudar(elemento);
      return mudado.empty() ? mudado : Trocar(D.Xml, elemento, mudado);
    };
  };
  const test::PfxPieces antigo(test::LegacyPfxFile());
  const std::string outroCertificado = test::Shell("openssl base64 -A -in '" + antigo.CertDer + "'");
  // The last value of each entry is the library's exact verdict. Mutations built on Trocar are
  // skipped when nothing matches, but those built on regex_replace return the text unchanged and
  // still run.
  return {
      {"Intacto", [](const DocumentoAssinado& D) { return D.Xml; }, true},
      // Outside the signed element: a signature of the whole document covers them.
      {"BrancosAntesDaAssinatura",
       [](const DocumentoAssinado& D) {
         return D.Elemento.empty() ? std::string() : Trocar(D.Xml, "<Signature", " \n\t<Signature");
       },
       true},
      {"ComentarioNoElementoAssinado",
       noElemento([](const std::string& E) { return Trocar(E, "<tpAmb>", "<!-- x --><tpAmb>"); }), true},
      {"ComentarioNoSignedInfo",
       [](const DocumentoAssinado& D) { return Trocar(D.Xml, "<SignedInfo>", "<SignedInfo><!--x-->"); }, true},
      {"CDATA", [](const DocumentoAssinado& D) { return Trocar(D.Xml, "<tpAmb>2<", "<tpAmb><![CDATA[2]]><"); }, true},
      {"ReferenciaDeCaractere", [](const DocumentoAssinado& D) { return Trocar(D.Xml, "<tpAmb>2<", "<tpAmb>&#50;<"); },
       true},
      {"AspasSimples",
       [](const DocumentoAssinado& D) {
         return std::regex_replace(D.Xml, std::regex(" Id=\"([^\"]*)\""), " Id='$1'",
                                   std::regex_constants::format_first_only);
       },
       true},
      {"IdNaAssinatura",
       [](const DocumentoAssinado& D) { return Trocar(D.Xml, "<Signature xmlns=", "<Signature Id=\"S1\" xmlns="); },
       true},
      {"ValorAlterado", [](const DocumentoAssinado& D) { return Trocar(D.Xml, "<tpAmb>2<", "<tpAmb>1<"); }, false},
      {"OriginalEnvoltoAntes", noElemento([](const std::string& E) {
         // The signed original survives intact inside extra, while an altered copy with the same
         // Id takes its place. A check that followed the Id to the original would accept a
         // document whose visible data was never signed.
         return "<extra>" + E + "</extra>" + Trocar(E, "<tpAmb>2<", "<tpAmb>1<");
       }),
       false},
      {"CopiaDepoisDaAssinatura",
       [](const DocumentoAssinado& D) {
         // The copy repeats the Id, so the reference in the signature no longer points to a single
         // element.
         const std::string elemento = Elemento(D);
         return elemento.empty() ? elemento : Trocar(D.Xml, "</Signature>", "</Signature>" + elemento);
       },
       false},
      {"OriginalNumComentario",
       noElemento([](const std::string& E) { return "<!--" + E + "-->" + Trocar(E, "<tpAmb>2<", "<tpAmb>1<"); }),
       false},
      {"DuasAssinaturas",
       [](const DocumentoAssinado& D) {
         const std::string assinatura = Assinatura(D);
         return Trocar(D.Xml, assinatura, assinatura + assinatura);
       },
       false},
      {"AssinaturaAntesDoElemento",
       [](const DocumentoAssinado& D) {
         const std::string elemento = Elemento(D), assinatura = Assinatura(D);
         if (elemento.empty()) return std::string();
         // The order matters: the block is removed first and then placed before the element. The
         // other way round, Trocar would remove the first occurrence, which is the block just
         // moved, and give back the original document.
         return Trocar(Trocar(D.Xml, assinatura, ""), elemento, assinatura + elemento);
       },
       false},
      {"IdTrocado", noElemento([](const std::string& E) { return Trocar(E, " Id=\"", " Id=\"X"); }), false},
      {"URITrocada", [](const DocumentoAssinado& D) { return Trocar(D.Xml, "URI=\"", "URI=\"#X"); }, false},
      {"DigestMethodMD5",
       [](const DocumentoAssinado& D) {
         return std::regex_replace(D.Xml, std::regex("DigestMethod Algorithm=\"[^\"]*\""),
                                   "DigestMethod Algorithm=\"http://www.w3.org/2001/04/xmldsig-more#md5\"");
       },
       false},
      {"DigestValueAlterado", [](const DocumentoAssinado& D) { return ValorAlterado(D.Xml, "DigestValue"); }, false},
      {"SignatureValueAlterado", [](const DocumentoAssinado& D) { return ValorAlterado(D.Xml, "SignatureValue"); },
       false},
      {"CertificadoDeOutro",
       [outroCertificado](const DocumentoAssinado& D) {
         // SignedInfo and its signature stay as they were, but the key in the new certificate is
         // not the one that signed them. Base64 has no "$", so the certificate is safe to use as a
         // replacement pattern.
         return std::regex_replace(D.Xml, std::regex("<X509Certificate>[^<]*</X509Certificate>"),
                                   "<X509Certificate>" + outroCertificado + "</X509Certificate>");
       },
       false},
      {"CertificadoComBase64Invalido",
       [](const DocumentoAssinado& D) {
         const std::string certificado = Trecho(D.Xml, "<X509Certificate>", "</X509Certificate>");
         // The closing tag takes 18 of the 40 characters, so the two extra ones land 22 characters
         // before the end of the value, and its length is no longer a multiple of four.
         return Trocar(D.Xml, certificado, std::string(certificado).insert(certificado.size() - 40, "gH"));
       },
       false},
      {"PrefixoDs",
       [](const DocumentoAssinado& D) {
         const std::string assinatura = Assinatura(D);
         // The names in the block start with a capital, so this pattern gives each of its tags the
         // ds: prefix, and the next line binds that prefix. The namespace is the same, but the
         // canonical SignedInfo now has other bytes than those signed.
         std::string prefixada = std::regex_replace(assinatura, std::regex("<(/?)([A-Z])"), "<$1ds:$2");
         prefixada = Trocar(prefixada, "xmlns=", "xmlns:ds=");
         return Trocar(D.Xml, assinatura, prefixada);
       },
       false},
      {"XsiNaRaiz",
       [](const DocumentoAssinado& D) {
         // Canonical XML 1.0 writes the namespaces in scope on the element it starts from, so a
         // declaration added to the root changes the canonical form of the signed element and of
         // SignedInfo.
         return std::regex_replace(D.Xml, std::regex("^((<\\?[^>]*\\?>)?\\s*<[A-Za-z]+)"),
                                   "$1 xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\"");
       },
       false},
      {"DTDSemUso",
       [](const DocumentoAssinado& D) {
         // The entity is never referenced and a DTD is not part of the canonical form, so the
         // signed bytes stay the same; the refusal is for the DTD itself.
         return std::regex_replace(D.Xml, std::regex("^((<\\?[^>]*\\?>)?\\s*)<([A-Za-z]+)"),
                                   "$1<!DOCTYPE $3 [<!ENTITY v \"2\">]><$3");
       },
       false},
      {"Xmlsec1ComTransformComComentarios",
       [](const DocumentoAssinado& D) {
         // Here and in the other Xmlsec1 entries the document is signed again after the change, so
         // the digest and signature agree with it and the verdict depends on the algorithms alone.
         return AssinadoPeloXmlsec1(D, {{kTransformC14N, "<Transform Algorithm=\"" + kC14N + "#WithComments\"/>"}},
                                    "<!--comentario-->");
       },
       false},
      {"Xmlsec1ComCanonicalizacaoComComentarios",
       [](const DocumentoAssinado& D) {
         // The one variant with other algorithms that must be accepted. SignedInfo also gets a
         // comment, so the signature checks out only if the comments are kept when it is
         // canonicalized.
         return AssinadoPeloXmlsec1(D, {{"<CanonicalizationMethod Algorithm=\"[^\"]*\"",
                                         "<CanonicalizationMethod Algorithm=\"" + kC14N + "#WithComments\""},
                                        {"<SignedInfo>", "<SignedInfo><!--assinado-->"}});
       },
       true},
      {"Xmlsec1SoComEnveloped",
       [](const DocumentoAssinado& D) {
         return AssinadoPeloXmlsec1(D, {{kTransformC14N, ""}});
       },
       false},
      {"Xmlsec1ComCanonicalizacaoExclusiva",
       [](const DocumentoAssinado& D) {
         return AssinadoPeloXmlsec1(
             D, {{"<CanonicalizationMethod Algorithm=\"[^\"]*\"",
                  "<CanonicalizationMethod Algorithm=\"http://www.w3.org/2001/10/xml-exc-c14n#\""}});
       },
       false},
      {"Xmlsec1ComDigestSHA384",
       [](const DocumentoAssinado& D) {
         return AssinadoPeloXmlsec1(D, {{"DigestMethod Algorithm=\"[^\"]*\"",
                                         "DigestMethod Algorithm=\"http://www.w3.org/2001/04/xmldsig-more#sha384\""}});
       },
       false},
  };
}

class Diferencial : public ::testing::TestWithParam<DocumentoAssinado> {};

// The library's verdict, an exception being a refusal.
bool LibraryAccepts(TDFeSSL& ASSL, const std::string& AXml, const std::string& AElemento, std::string& AErro) {
  // A refusal can arrive as false with the reason in AErro or as an exception, whose message is
  // then put there. Exceptions of other types are not caught and fail the test.
  try {
    return ASSL.VerificarAssinatura(AXml, AErro, AElemento);
  } catch (const Exception& E) {
    AErro = E.Message();
    return false;
  }
}

TEST_P(Diferencial, TheLibraryNeverAcceptsWhatXmlsec1Refuses) {
  const DocumentoAssinado& doc = GetParam();
  test::FacadeXml facade;
  test::TempDir dir;
  int aplicadas = 0;
  for (const Mutacao& mutacao : Mutacoes()) {
    const std::string xml = mutacao.Aplicar(doc);
    if (xml.empty()) continue;
    ++aplicadas;
    SCOPED_TRACE(mutacao.Nome);
    std::string erro;
    const bool biblioteca = LibraryAccepts(facade.SSL, xml, doc.Elemento, erro);
    WriteFile(dir.File("mutado.xml"), xml);
    // xmlsec1 reads the mutation from a file that is overwritten in each round; exit code 0 is its
    // acceptance.
    const bool xmlsec1 = test::Xmlsec1Verifica(dir.File("mutado.xml"), doc.Elemento) == 0;
    // This holds in one direction only: the library may refuse what xmlsec1 accepts, as with
    // algorithms outside the layout, but not the reverse. The next check fixes the exact verdict.
    EXPECT_TRUE(!biblioteca || xmlsec1) << "accepted by the library, refused by xmlsec1";
    EXPECT_EQ(biblioteca, mutacao.Aceita) << erro;
    // The pair is the library's verdict and then xmlsec1's, so "recusa/aceita" in the test report
    // marks where the library is the stricter one.
    RecordProperty(mutacao.Nome, std::string(biblioteca ? "aceita" : "recusa") + "/" + (xmlsec1 ? "aceita" : "recusa") +
                                     (erro.empty() ? "" : ": " + erro));
  }
  // Skipped mutations fail nothing, so this floor catches a document in which the searched texts
  // are no longer found and hardly anything was tested.
  EXPECT_GT(aplicadas, 10);
}

// GoogleTest calls DocumentosAssinados while registering the tests, before any of them runs, so an
// exception there is not the failure of one test.
INSTANTIATE_TEST_SUITE_P(Documentos, Diferencial, ::testing::ValuesIn(DocumentosAssinados()),
                         [](const auto& caso) { return caso.param.Nome; });

}  // namespace
}  // namespace quil::xml_sign_diferencial
