/*
 * Signs, validates and verifies XML texts through COM-shaped documents and their digital-signature
 * object. For signing, both classes run the same preparation, which drops line breaks, adds a
 * signature template where needed, loads the text and selects the signature element; each then
 * finds the private key in its own way, signs and saves the document. The certificate has to be
 * loaded before the key is looked up, and the selection namespaces set before a path is resolved.
 * Signing reports failure by exception, while validating and verifying answer false with a message
 * for the failures they foresee.
 */
#include "security/DFeSSLXmlSignMsXml.h"

#include "foundation/util/QuilUtilStrings.h"
#include "nfe/component/DFeException.h"
#include "nfe/component/DFeUtil.h"
#include "platform/win/Capicom.h"
#include "platform/win/MsXml.h"
#include "security/DFeCapicom.h"
#include "security/detail/AssinaturaMsXml.h"
#include "security/detail/ComDFe.h"
#include "security/detail/EsquemasXml.h"
#include "security/detail/XmlAssinatura.h"
#include "xml/CodificacaoXml.h"
#include "xml/QuilXmlDocument.h"

namespace quil {

namespace {

// Serves both as the default and as a marker: Preparar compares the path with it to tell whether
// the caller chose a block of its own.
constexpr std::string_view kSignatureNodePadrao = ".//ds:Signature";

// VerificarValoresPadrao compares this text character by character with the start of the caller's
// namespaces, so a change in quotes or spacing changes what it recognises.
std::string DeclaracaoDs() { return "xmlns:ds=\"" + std::string(detail::kNamespaceXmlDSig) + "\""; }

// The text of a document to check as every reader of XML reads it; one
// whose bytes cannot be read is an answer with why.
bool Decodificado(std::string_view AXml, std::string& ATexto, std::string& AMsgErro) {
  // Only an XML reading error becomes an answer; other exceptions go on to the caller.
  try {
    ATexto = DecodificarXml(AXml);
    return true;
  } catch (const EQuilXmlException& E) {
    AMsgErro = "Não foi possível carregar o arquivo.\r\n" + E.Message();
    return false;
  }
}

}  // namespace

// Assinatura points into Documento, so it is valid only while this object lives and the document
// is not loaded again.
struct TDFeSSLXmlSignMsXml::TPreparo {
  TDOMDocument Documento;
  std::string SignatureNode;
  xmlNodePtr Assinatura = nullptr;
};

TDFeSSLXmlSignMsXml::TDFeSSLXmlSignMsXml(TDFeSSL& ADFeSSL)
    : TDFeSSLXmlSignClass(ADFeSSL), FEsquemas(std::make_unique<detail::TEsquemasXml>()) {}

// Defined here, where TEsquemasXml is a complete type; the header only declares it, and the
// unique_ptr needs the full type to delete it.
TDFeSSLXmlSignMsXml::~TDFeSSLXmlSignMsXml() = default;

// The new signer shares nothing with this one: it gets the facade passed in and its own schema
// object.
std::unique_ptr<TDFeSSLXmlSignClass> TDFeSSLXmlSignMsXml::Criar(TDFeSSL& ADFeSSL) const {
  return std::make_unique<TDFeSSLXmlSignMsXml>(ADFeSSL);
}

std::unique_ptr<TDFeSSLXmlSignClass> TDFeSSLXmlSignMsXmlCapicom::Criar(TDFeSSL& ADFeSSL) const {
  return std::make_unique<TDFeSSLXmlSignMsXmlCapicom>(ADFeSSL);
}

// Works in place. Namespaces of "xmlns:a=\"urn:a\"" become the ds declaration, a space and then
// that text; a value that already starts with the ds declaration stays as it is, so a second call
// changes nothing.
void TDFeSSLXmlSignMsXml::VerificarValoresPadrao(std::string& SignatureNode, std::string& SelectionNamespaces) {
  if (SignatureNode.empty()) SignatureNode = kSignatureNodePadrao;
  const std::string ds = DeclaracaoDs();
  if (SelectionNamespaces.empty())
    SelectionNamespaces = ds;
  else if (SelectionNamespaces.compare(0, ds.size(), ds) != 0)
    SelectionNamespaces = ds + " " + SelectionNamespaces;
}

// The steps depend on their order: the defaults are filled in before the path is compared, the
// line breaks go before the template is added, and the namespaces are set on the loaded document
// before the path is resolved.
void TDFeSSLXmlSignMsXml::Preparar(TPreparo& APreparo, std::string_view ConteudoXML, std::string_view docElement,
                                   std::string_view SignatureNode, std::string_view SelectionNamespaces,
                                   std::string_view IdSignature, std::string_view IdAttr,
                                   std::string_view IdSignatureValue) {
  // A text to sign is UTF-8 already, whatever its declaration says of the
  // bytes it was read from; bytes that are not UTF-8 in it read as every
  // reader of XML reads them, as the libxml2 signer reads them.
  std::string xml = DecodificarXml(ComDeclaracaoUTF8(std::string(ConteudoXML)));
  std::string selecao(SelectionNamespaces);
  APreparo.SignatureNode = SignatureNode;
  VerificarValoresPadrao(APreparo.SignatureNode, selecao);
  // The line breaks go before the digest is taken: the clean-up drops
  // them from the signed text, which would then never verify.
  std::erase(xml, '\r');
  // Only the break characters go: "<a>\r\n  <b/>" becomes "<a>  <b/>", and the two spaces of
  // indentation stay.
  std::erase(xml, '\n');
  // A text already signed keeps its block and is signed again in it, but only under the default
  // path. With another path a template is added even when some signature is present, since that
  // one need not be the block the path selects.
  if (!DFeUtil::XmlEstaAssinado(xml) || APreparo.SignatureNode != kSignatureNodePadrao)
    xml = AdicionarSignatureElement(xml, false, docElement, IdSignature, IdAttr, IdSignatureValue);

  TDOMDocument& doc = APreparo.Documento;
  doc.async = false;
  doc.validateOnParse = false;
  // White space between elements is part of what is digested, so the document must keep it from
  // loading through to saving.
  doc.preserveWhiteSpace = true;
  if (!doc.loadXML(xml)) throw EQuilDFeException("Não foi possível carregar XML\r\n" + xml);
  doc.setProperty("SelectionNamespaces", selecao);
  // May be null; each Assinar checks it and raises its own message.
  APreparo.Assinatura = doc.selectSingleNode(APreparo.SignatureNode);
}

std::string TDFeSSLXmlSignMsXml::Assinar(std::string_view ConteudoXML, std::string_view docElement, std::string_view,
                                         std::string_view SignatureNode, std::string_view SelectionNamespaces,
                                         std::string_view IdSignature, std::string_view IdAttr,
                                         std::string_view IdSignatureValue) {
  // Declared first so that it is destroyed last, after the document and the signature object that
  // are used under it.
  const TComNaThread com;
  detail::VerificarCom(com);
  FpDFeSSL.SSLCryptClass().CarregarCertificadoSeNecessario();
  TPreparo preparo;
  Preparar(preparo, ConteudoXML, docElement, SignatureNode, SelectionNamespaces, IdSignature, IdAttr, IdSignatureValue);
  detail::TAssinaturaDigitalMsXml assinatura(FpDFeSSL, preparo.Documento);
  if (!preparo.Assinatura) throw EQuilDFeException("Erro ao encontrar nó para Assinatura");
  assinatura.setSignature(preparo.Assinatura);

  const TCertContextWinApi* contexto = FpDFeSSL.SSLCryptClass().CertContextWinApi();
  TCryptKeyProvInfo info;
  // Both a missing context and a context without key-provider information end here, before a key
  // is asked for.
  if (!contexto || !CertGetKeyProvInfo(*contexto, info))
    throw EQuilDFeException("Falha ao obter a Chave Privada do Certificado para Assinatura.");
  // Two ways to open the same key container: with the provider type and name the certificate
  // gives, and with a fixed RSA provider.
  const std::shared_ptr<detail::TChaveMsXml> chave = detail::ChaveDoProvedor(
      [&] { return assinatura.createKeyFromCSP(info.ProvType, info.ProvName, info.ContainerName, 0); },
      [&] {
        return assinatura.createKeyFromCSP(PROV_RSA_FULL, "Microsoft Enhanced Cryptographic Provider v1.0",
                                           info.ContainerName, 0);
      });
  if (!chave) throw EQuilDFeException("Falha ao obter a Chave Privada do Certificado para Assinatura.");
  if (!assinatura.sign(chave, detail::CERTIFICATES)) throw EQuilDFeException("Assinatura Falhou.");

  const std::string assinado = NativeStringToUTF8(detail::SalvarDocumento(preparo.Documento.Documento()));
  return AjustarXMLAssinado(assinado, FpDFeSSL.SSLCryptClass().DadosCertificado().DER64base());
}

std::string TDFeSSLXmlSignMsXmlCapicom::Assinar(std::string_view ConteudoXML, std::string_view docElement,
                                                std::string_view, std::string_view SignatureNode,
                                                std::string_view SelectionNamespaces, std::string_view IdSignature,
                                                std::string_view IdAttr, std::string_view IdSignatureValue) {
  // Checked before anything is loaded: the key below comes from the certificate object that only
  // this kind of provider has.
  auto* provedor = dynamic_cast<TDFeCapicom*>(&FpDFeSSL.SSLCryptClass());
  if (!provedor) throw EQuilDFeException("Erro de configuração. SSLCryptClass não é TDFeCapicom");
  const TComNaThread com;
  FpDFeSSL.SSLCryptClass().CarregarCertificadoSeNecessario();
  TPreparo preparo;
  Preparar(preparo, ConteudoXML, docElement, SignatureNode, SelectionNamespaces, IdSignature, IdAttr, IdSignatureValue);
  detail::TAssinaturaDigitalMsXml assinatura(FpDFeSSL, preparo.Documento);
  if (!preparo.Assinatura) throw EQuilDFeException("É preciso carregar o template antes de assinar.");
  assinatura.setSignature(preparo.Assinatura);

  std::shared_ptr<detail::TChaveMsXml> chave;
  // Without a certificate object chave stays null and ends in the same error as a key that could
  // not be created.
  if (const TCapicomCertificate* certificado = provedor->Certificado()) {
    const TCapicomPrivateKey privada = certificado->PrivateKey();
    // The signature object gets the address of the provider's own store, so the provider must not
    // drop its store before the signing is done.
    if (provedor->Store()) assinatura.setStore(&provedor->Store()->Store());
    chave = detail::ChaveDoProvedor(
        [&] {
          return assinatura.createKeyFromCSP(privada.ProviderType, privada.ProviderName, privada.ContainerName, 0);
        },
        [&] { return assinatura.createKeyFromCSP(PROV_RSA_FULL, "", privada.ContainerName, 0); });
  }
  if (!chave) throw EQuilDFeException("Erro ao criar a chave do CSP.");
  if (!assinatura.sign(chave, detail::CERTIFICATES)) throw EQuilDFeException("Assinatura Falhou.");

  const std::string assinado = NativeStringToUTF8(detail::SalvarDocumento(preparo.Documento.Documento()));
  return AjustarXMLAssinado(assinado, "");
}

// True only when the schema check ends with error code 0. A text that cannot be decoded or parsed
// gives false before the schema is used; a parse error is reported with code, line and position.
bool TDFeSSLXmlSignMsXml::Validar(std::string_view ConteudoXML, std::string_view ArqSchema, std::string& MsgErro) {
  MsgErro.clear();
  const TComNaThread com;
  detail::VerificarCom(com);
  TDOMDocument doc;
  // The lambda reaches the schemas through this signer's FEsquemas, so the cache must not outlive
  // the signer; here it ends with the call.
  auto cache = std::make_shared<TXMLSchemaCache>(
      [this](std::string_view AArquivo, std::string& AErro) { return FEsquemas->Esquema(AArquivo, AErro); });
  doc.async = false;
  doc.setResolveExternals(false);
  doc.validateOnParse = true;
  std::string texto;
  if (!Decodificado(ConteudoXML, texto, MsgErro)) return false;
  if (!doc.loadXML(texto)) {
    const TXMLParseError& erro = doc.parseError();
    MsgErro = "Não foi possível carregar o arquivo.\r\nErr: " + std::to_string(erro.errorCode) +
              ", Lin: " + std::to_string(erro.line) + ", Pos: " + std::to_string(erro.linepos) + " - " + erro.reason;
    return false;
  }
  // The schema is registered under the facade's namespace URI, the one the elements of the text
  // must carry to be checked against it.
  cache->add(FpDFeSSL.NameSpaceURI(), ArqSchema);
  doc.setSchemas(cache);
  const TXMLParseError erro = doc.validate();
  MsgErro = erro.reason;
  return erro.errorCode == 0;
}

// The text is loaded as it stands, line breaks included, because removing them here could change
// content that the digest covers.
bool TDFeSSLXmlSignMsXml::VerificarAssinatura(std::string_view ConteudoXML, std::string& MsgErro,
                                              std::string_view infElement, std::string_view SignatureNode,
                                              std::string_view SelectionNamespaces, std::string_view,
                                              std::string_view) {
  MsgErro.clear();
  std::string caminho(SignatureNode), selecao(SelectionNamespaces);
  VerificarValoresPadrao(caminho, selecao);
  const TComNaThread com;
  detail::VerificarCom(com);
  TDOMDocument doc;
  doc.async = false;
  doc.validateOnParse = false;
  doc.preserveWhiteSpace = true;
  // Bound to the document while it is still empty; the text is loaded into that same document
  // below.
  detail::TAssinaturaDigitalMsXml assinatura(FpDFeSSL, doc);
  std::string texto;
  if (!Decodificado(ConteudoXML, texto, MsgErro)) return false;
  if (!doc.loadXML(texto)) {
    MsgErro = "Não foi possível carregar o arquivo.";
    return false;
  }
  doc.setProperty("SelectionNamespaces", selecao);
  xmlNodePtr no = doc.selectSingleNode(caminho);
  if (!no) {
    MsgErro = "Não foi possível ler o nó de Assinatura (" + caminho + ")";
    return false;
  }
  assinatura.setSignature(no);
  // The path is relative to the selected signature, so a certificate in another signature of the
  // text is not picked up.
  xmlNodePtr certificado = doc.selectSingleNode(no, ".//ds:KeyInfo/ds:X509Data/ds:X509Certificate");
  if (!certificado) {
    MsgErro = "Erro ao ler <X509Data> da Assinatura";
    return false;
  }
  // The public key comes from the certificate inside the signature, so the facade needs no
  // certificate of its own loaded to verify.
  const std::shared_ptr<detail::TChaveMsXml> chave = assinatura.createKeyFromNodeInfo(certificado);
  if (!chave) {
    MsgErro = "Erro obter a Chave Publica de <X509Certificate>";
    return false;
  }
  // Only an error of the signature object becomes a message; other exceptions pass through.
  try {
    return static_cast<bool>(assinatura.verify(chave, infElement));
  } catch (const EOleException& E) {
    MsgErro = "Erro ao verificar assinatura do arquivo: " + E.Message();
    return false;
  }
}

}  // namespace quil
