/*
 * Signs and verifies a Signature element inside a loaded libxml2 document, reporting failures of
 * either as EOleException. A key comes from a certificate's container, with the context that sign
 * needs, or from a certificate's Base64 text, which verify needs. Signing puts the referenced
 * content in canonical form, may rewrite KeyInfo, and leaves digest and signature to
 * PreencherAssinatura. Verifying reads the block back and checks it with a separate TDFeSSL. Both
 * work on the shared FSignature, which must be selected first.
 */
#include "security/detail/AssinaturaMsXml.h"

#include <openssl/x509.h>

#include <vector>

#include "foundation/codecs/Codecs.h"
#include "foundation/runtime/Utf8.h"
#include "nfe/component/DFeException.h"
#include "security/InstalarDFeSSL.h"
#include "security/detail/ConferenciaAssinatura.h"
#include "security/detail/XmlAssinatura.h"

namespace quil::detail {

namespace {

// The element whose Id (in any case) is AId, in document order.
xmlNodePtr ComId(xmlNodePtr ANo, std::string_view AId) {
  // The loop walks siblings and the recursion their descendants, so an element is tested before
  // its children and the first match ends the search.
  for (xmlNodePtr no = ANo; no; no = no->next) {
    if (no->type != XML_ELEMENT_NODE) continue;
    // An attribute with an empty value has no text node, hence the test of a->children before its
    // content is read.
    for (xmlAttrPtr a = no->properties; a; a = a->next) {
      const std::string_view nome = Texto(a->name);
      if ((nome == "Id" || nome == "ID" || nome == "id") && a->children && Texto(a->children->content) == AId)
        return no;
    }
    if (xmlNodePtr achado = ComId(no->children, AId)) return achado;
  }
  return nullptr;
}

std::string Base64Der(const x509_st* ACertificado) {
  unsigned char* der = nullptr;
  // Given a null output pointer, i2d_X509 allocates the buffer itself, so the bytes are copied out
  // and the buffer goes back through OPENSSL_free. A failed encoding gives an empty text.
  const int n = i2d_X509(ACertificado, &der);
  if (n <= 0) return {};
  std::string bytes(reinterpret_cast<const char*>(der), static_cast<size_t>(n));
  OPENSSL_free(der);
  return EncodeBase64(bytes);
}

}  // namespace

TAssinaturaDigitalMsXml::TAssinaturaDigitalMsXml(TDFeSSL& ASSL, TDOMDocument& ADocumento)
    : FSSL(ASSL), FDocumento(ADocumento) {}

// Tries the store's certificates in order, then the facade's own, and returns the first of the
// container whose private key opens. The provider name filters only when given. The key keeps a
// bare pointer to the context, so the store or facade certificate behind it must outlive the key.
std::shared_ptr<TChaveMsXml> TAssinaturaDigitalMsXml::createKeyFromCSP(uint32_t AProvType, std::string_view AProvName,
                                                                       std::string_view AContainer, uint32_t) {
  std::vector<const TCertContextWinApi*> candidatos;
  if (FStore)
    for (int i = 0; i < FStore->Count(); ++i) candidatos.push_back(FStore->Certificado(i));
  if (const TCertContextWinApi* contexto = FSSL.SSLCryptClass().CertContextWinApi()) candidatos.push_back(contexto);
  // Tells the two failures apart: if two certificates name the container and neither opens, the
  // error is "indisponível"; if none names it, "não encontrado".
  bool achou = false;
  for (const TCertContextWinApi* contexto : candidatos) {
    TCryptKeyProvInfo info;
    if (!CertGetKeyProvInfo(*contexto, info) || info.ContainerName != AContainer) continue;
    if (!AProvName.empty() && info.ProvName != AProvName) continue;
    (void)AProvType;
    // Another certificate of the same container may open it (a store's
    // copy may lack the password of a key file).
    if (!CryptAcquireCertificatePrivateKey(*contexto)) {
      achou = true;
      continue;
    }
    auto chave = std::make_shared<TChaveMsXml>();
    chave->Contexto = contexto;
    return chave;
  }
  if (achou) throw EOleException("Chave do recipiente \"" + std::string(AContainer) + "\" indisponível");
  throw EOleException("Recipiente de chave não encontrado: \"" + std::string(AContainer) + "\"");
}

// Gives nullptr for a null node or for text that does not decode to a certificate. The parsed
// certificate serves only as that check and is freed at once; the key keeps the Base64 text
// without blanks. No Contexto is set here, and sign refuses a key without one.
std::shared_ptr<TChaveMsXml> TAssinaturaDigitalMsXml::createKeyFromNodeInfo(xmlNodePtr ANo) {
  if (!ANo) return nullptr;
  std::string base64 = Conteudo(ANo);
  std::erase_if(base64, [](char c) { return c == ' ' || c == '\r' || c == '\n' || c == '\t'; });
  const std::string der = DecodeBase64(base64);
  // d2i_X509 advances the pointer it is given, so it gets this separate one; der must stay alive
  // during the call.
  const auto* p = reinterpret_cast<const unsigned char*>(der.data());
  X509* certificado = d2i_X509(nullptr, &p, static_cast<long>(der.size()));
  if (!certificado) return nullptr;
  X509_free(certificado);
  auto chave = std::make_shared<TChaveMsXml>();
  chave->CertificadoPublico = base64;
  return chave;
}

// The element the signature's Reference points to, or nullptr for an empty URI, which stands for
// the whole document. Anything other than a "#" reference raises, as does an Id that no element
// carries.
xmlNodePtr TAssinaturaDigitalMsXml::Referenciado() const {
  xmlNodePtr referencia = LibXmlLookUpNode(FSignature, "Reference", kNamespaceXmlDSig);
  if (!referencia) throw EOleException("Elemento Reference não encontrado na assinatura");
  xmlChar* uri = quil::xmlGetNoNsProp(referencia, reinterpret_cast<const xmlChar*>("URI"));
  const std::string alvo(Texto(uri));
  if (uri) quil::xmlFree(uri);
  if (alvo.empty()) return nullptr;
  if (alvo.front() != '#') throw EOleException("Referência não suportada: " + alvo);
  // The leading "#" is dropped before the search: "#NFe12" looks for the Id "NFe12".
  xmlNodePtr no = ComId(quil::xmlDocGetRootElement(FDocumento.Documento()), std::string_view(alvo).substr(1));
  if (!no) throw EOleException("Elemento referenciado não encontrado: " + alvo);
  return no;
}

std::shared_ptr<TChaveMsXml> TAssinaturaDigitalMsXml::sign(const std::shared_ptr<TChaveMsXml>& AChave, int AOpcao) {
  if (!FSignature) throw EOleException("Elemento de assinatura não definido");
  if (!AChave || !AChave->Contexto) throw EOleException("Chave privada não definida");
  xmlDocPtr doc = FDocumento.Documento();
  // Done before KeyInfo is touched, so a missing Reference or target raises while the document is
  // still unchanged.
  const std::string canonico = CanonC14n(doc, Referenciado(), FSignature);
  if (AOpcao == CERTIFICATES) {
    xmlNodePtr keyInfo = LibXmlLookUpNode(FSignature, "KeyInfo", kNamespaceXmlDSig);
    if (!keyInfo) throw EOleException("Elemento KeyInfo não encontrado na assinatura");
    // Unlinking moves keyInfo->children on to the next child, which ends the loop; a node must be
    // unlinked before it is freed, or the tree would keep a dangling pointer.
    while (xmlNodePtr filho = keyInfo->children) {
      quil::xmlUnlinkNode(filho);
      quil::xmlFreeNode(filho);
    }
    // New nodes take KeyInfo's own namespace, so they belong to the signature's vocabulary.
    // xmlNewDocNode interprets entity references in its content; Base64 has no "&", so it goes in
    // unescaped.
    const auto novo = [&](xmlNodePtr APai, const char* ANome, const std::string& AConteudo) {
      xmlNodePtr no =
          quil::xmlNewDocNode(doc, keyInfo->ns, reinterpret_cast<const xmlChar*>(ANome),
                              AConteudo.empty() ? nullptr : reinterpret_cast<const xmlChar*>(AConteudo.c_str()));
      if (!no || !quil::xmlAddChild(APai, no)) throw EOleException("Falha ao escrever os certificados da assinatura");
      return no;
    };
    xmlNodePtr dados = novo(keyInfo, "X509Data", "");
    // The chain goes first and the signer's own certificate last: a chain of two gives three
    // X509Certificate elements, the signer's being the third.
    for (const x509_st* outro : AChave->Contexto->Cadeia()) novo(dados, "X509Certificate", Base64Der(outro));
    novo(dados, "X509Certificate", Base64Der(AChave->Contexto->Certificado()));
  }
  try {
    PreencherAssinatura(FSSL, doc, FSignature, canonico, false);
  } catch (const EQuilDFeException& E) {
    throw EOleException(E.Message());
  }
  return AChave;
}

// Returns the key it was given when the signature holds and raises EOleException otherwise, so
// there is no false result to test for.
std::shared_ptr<TChaveMsXml> TAssinaturaDigitalMsXml::verify(const std::shared_ptr<TChaveMsXml>& AChave,
                                                             std::string_view infElement) {
  if (!FSignature) throw EOleException("Elemento de assinatura não definido");
  if (!AChave) throw EOleException("Chave pública não definida");
  xmlDocPtr doc = FDocumento.Documento();
  // The public key is checked apart, leaving the facade's certificate as it is.
  TDFeSSL verificador;
  InstalarDFeSSL(verificador);
  verificador.SetSSLCryptLib(TSSLCryptLib::cryWinCrypt);
  // The checker takes over the facade's digest setting.
  verificador.SetSSLDgst(FSSL.SSLDgst());
  std::string erro;
  try {
    // The same rules as the libxml2 signer's: the selected block must be
    // the one the layout puts beside infElement.
    TAssinaturaLida assinatura;
    // Each later step runs only while erro is empty, so the first problem found is the one
    // reported.
    erro = LerAssinatura(doc, infElement, assinatura);
    if (erro.empty() && assinatura.Signature != FSignature)
      erro = "A assinatura selecionada não é a do elemento \"" + std::string(infElement) + "\" do documento";
    // The signature is checked against the key's certificate, not the one read from the block's
    // KeyInfo.
    if (erro.empty()) erro = ConferirAssinatura(verificador, doc, assinatura, infElement, AChave->CertificadoPublico);
  } catch (const EQuilDFeException& E) {
    throw EOleException(E.Message());
  }
  if (!erro.empty()) throw EOleException(erro);
  return AChave;
}

// Runs ACriar and falls back on ACriarDeNovo only when the error text says the provider type is
// not supported. Any other EOleException gives nullptr, as does one from the second attempt;
// exceptions of other types pass through.
std::shared_ptr<TChaveMsXml> ChaveDoProvedor(const std::function<std::shared_ptr<TChaveMsXml>()>& ACriar,
                                             const std::function<std::shared_ptr<TChaveMsXml>()>& ACriarDeNovo) {
  try {
    return ACriar();
  } catch (const EOleException& E) {
    const std::string minusculas = LowerCase(E.Message());
    // Both phrases must appear, in any letter case: "Provider type not supported" leads to the
    // second attempt, while "Provider type invalid" ends here with nullptr.
    if (minusculas.find("provider type") == std::string::npos || minusculas.find("not supported") == std::string::npos)
      return nullptr;
  }
  try {
    return ACriarDeNovo();
  } catch (const EOleException&) {
    return nullptr;
  }
}

}  // namespace quil::detail
