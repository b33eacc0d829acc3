/*
 * Signs, schema-validates and checks XML documents by driving libxml2 and handing digest and key
 * work to the facade passed at construction. Every operation first makes sure the library is up,
 * then resets libxml2's last error and parses the text into its own document. Signing edits that
 * tree and serialises it back, while the other two only read it and answer with a boolean and a
 * message. Between calls the object keeps the initialisation flag and the schema cache; the
 * facade's certificate is shared state that checking a signature unloads.
 */
#include "security/DFeSSLXmlSignLibXml2.h"

#include "foundation/codecs/Codecs.h"
#include "foundation/util/QuilUtilStrings.h"
#include "foundation/util/QuilUtilXml.h"
#include "nfe/component/DFeException.h"
#include "nfe/component/DFeUtil.h"
#include "security/detail/ConferenciaAssinatura.h"
#include "security/detail/EsquemasXml.h"
#include "security/detail/XmlAssinatura.h"
#include "xml/QuilXmlDocument.h"

namespace quil {

namespace {

// Unloads the facade's certificate when the check ends, however it ends.
class TDescarregarAoFim {
public:
  explicit TDescarregarAoFim(TDFeSSL& ADFeSSL) : FDFeSSL(ADFeSSL) {}
  ~TDescarregarAoFim() { FDFeSSL.DescarregarCertificado(); }
  TDescarregarAoFim(const TDescarregarAoFim&) = delete;
  TDescarregarAoFim& operator=(const TDescarregarAoFim&) = delete;

private:
  TDFeSSL& FDFeSSL;
};

// A validation context, freed with its scope.
class TValidacao {
public:
  explicit TValidacao(xmlSchemaPtr AEsquema) : FContexto(quil::xmlSchemaNewValidCtxt(AEsquema)) {}
  ~TValidacao() { quil::xmlSchemaFreeValidCtxt(FContexto); }
  // A copy would free the same libxml2 context twice.
  TValidacao(const TValidacao&) = delete;
  TValidacao& operator=(const TValidacao&) = delete;
  xmlSchemaValidCtxtPtr Contexto() const { return FContexto; }

private:
  xmlSchemaValidCtxtPtr FContexto;
};

// The document of a text to check: a text whose bytes cannot be read
// (an encoding not read, UTF-16 that is not whole) is an answer, not an
// exception.
bool Ler(std::string_view AXml, detail::TDocumentoXml& ADoc, std::string& AMsgErro) {
  try {
    // True means only that no EQuilXmlException was raised: the document can still be null, so
    // both callers test it afterwards.
    ADoc = detail::LerDocumentoXml(AXml);
    return true;
  } catch (const EQuilXmlException& E) {
    AMsgErro = E.Message();
    return false;
  }
}

}  // namespace

TDFeSSLXmlSignLibXml2::TDFeSSLXmlSignLibXml2(TDFeSSL& ADFeSSL)
    : TDFeSSLXmlSignClass(ADFeSSL), FEsquemas(std::make_unique<detail::TEsquemasXml>()) {
  // Opening libxml2 costs several times the check of a small document: it
  // is done when a program chooses this signer, not inside its first
  // document. A failure is left for InitLibXML2 to report.
  InitLibXml2Interface();
}

// Defined here because the header only forward-declares TEsquemasXml, and unique_ptr needs the
// complete type to delete it.
TDFeSSLXmlSignLibXml2::~TDFeSSLXmlSignLibXml2() = default;

std::unique_ptr<TDFeSSLXmlSignClass> TDFeSSLXmlSignLibXml2::Criar(TDFeSSL& ADFeSSL) const {
  return std::make_unique<TDFeSSLXmlSignLibXml2>(ADFeSSL);
}

void TDFeSSLXmlSignLibXml2::InitLibXML2() {
  // The flag is set only after success, so a failed start is tried again by the next operation.
  if (FLibXml2Inicializada) return;
  if (!InitLibXml2Interface()) throw EQuilDFeException("Erro ao inicializar a Biblioteca LibXML2");
  FLibXml2Inicializada = true;
}

// Overwrites both arguments. An override changes which old block Assinar removes, not the one
// VerificarAssinatura reads.
void TDFeSSLXmlSignLibXml2::VerificarValoresPadrao(std::string& SignatureNode, std::string& SelectionNamespaces) {
  SignatureNode = "Signature";
  SelectionNamespaces = detail::kNamespaceXmlDSig;
}

std::string TDFeSSLXmlSignLibXml2::Assinar(std::string_view ConteudoXML, std::string_view docElement,
                                           std::string_view infElement, std::string_view SignatureNode,
                                           std::string_view SelectionNamespaces, std::string_view IdSignature,
                                           std::string_view IdAttr, std::string_view IdSignatureValue) {
  InitLibXML2();
  // Kept for the end: a declaration put in front here for parsing is taken off the result again.
  const bool declaraUTF8 = XmlEhUTF8(ConteudoXML);
  std::string xml =
      declaraUTF8 ? std::string(ConteudoXML) : std::string(CUTF8DeclaracaoXML) + RemoverDeclaracaoXML(ConteudoXML);
  // The line breaks go before the digest is taken, not after.
  std::erase(xml, '\r');
  std::erase(xml, '\n');
  const std::string uri = DFeUtil::EncontrarURI(xml, docElement, IdAttr);

  quil::xmlResetLastError();
  const detail::TDocumentoXml doc = detail::LerDocumentoXml(xml);
  if (!doc) throw EQuilDFeException(detail::MensagemErroDetalhada(detail::kErroInterpretarXml));

  std::string nomeAssinatura(SignatureNode), namespaceAssinatura(SelectionNamespaces);
  VerificarValoresPadrao(nomeAssinatura, namespaceAssinatura);
  // The old block must go before the canonical form is taken, or a whole-document digest would
  // cover it. Unlinking comes first because xmlFreeNode leaves the neighbours' pointers untouched.
  if (xmlNodePtr antiga = detail::LibXmlFindSignatureNode(doc.get(), infElement, nomeAssinatura, namespaceAssinatura)) {
    quil::xmlUnlinkNode(antiga);
    quil::xmlFreeNode(antiga);
  }

  // Taken before the new block is added, so the digest leaves the signature out, as the enveloped
  // transform requires of a verifier. An empty URI passes an empty element name, which selects the
  // whole document.
  const std::string canonico = detail::CanonC14n(doc.get(), uri.empty() ? std::string_view() : infElement);
  xmlNodePtr assinatura = detail::AdicionarNode(
      doc.get(), DFeUtil::SignatureElement(uri, true, IdSignature, FpDFeSSL.SSLDgst(), IdSignatureValue), docElement);
  detail::PreencherAssinatura(FpDFeSSL, doc.get(), assinatura, canonico);

  std::string assinado = detail::SalvarDocumento(doc.get());
  if (!declaraUTF8) assinado = RemoverDeclaracaoXML(assinado);
  return ChangeLineBreak(assinado, "");
}

bool TDFeSSLXmlSignLibXml2::Validar(std::string_view ConteudoXML, std::string_view ArqSchema, std::string& MsgErro) {
  InitLibXML2();
  MsgErro.clear();
  quil::xmlResetLastError();
  detail::TDocumentoXml doc;
  if (!Ler(ConteudoXML, doc, MsgErro)) return false;
  if (!doc || !quil::xmlDocGetRootElement(doc.get())) {
    MsgErro = detail::MensagemErroDetalhada(detail::kErroInterpretarXml);
    return false;
  }
  // The schema belongs to FEsquemas and is not freed here.
  xmlSchemaPtr esquema = FEsquemas->Esquema(ArqSchema, MsgErro);
  if (!esquema) return false;

  // Clears whatever loading the schema left behind, since the failure message below is chosen by
  // the last error.
  quil::xmlResetLastError();
  const TValidacao validacao(esquema);
  if (!validacao.Contexto()) {
    MsgErro = detail::MensagemErroDetalhada("Erro: Não foi possivel criar um contexto para o Schema");
    return false;
  }
  quil::xmlSchemaSetValidStructuredErrors(validacao.Contexto(), detail::SemImpressao, nullptr);
  // Zero means valid; a positive code (invalid document) and -1 (internal error) both fall through
  // to the message.
  if (quil::xmlSchemaValidateDoc(validacao.Contexto(), doc.get()) == 0) return true;
  MsgErro = quil::xmlGetLastError() ? detail::MensagemErroDetalhada("")
                                    : std::string("Erro indefinido, ao validar o Documento com o Schema");
  return false;
}

bool TDFeSSLXmlSignLibXml2::VerificarAssinatura(std::string_view ConteudoXML, std::string& MsgErro,
                                                std::string_view infElement, std::string_view, std::string_view,
                                                std::string_view, std::string_view) {
  // Declared first so that the unloading also happens when InitLibXML2 throws. A certificate
  // loaded before the call is gone too.
  const TDescarregarAoFim descarregar(FpDFeSSL);
  InitLibXML2();
  MsgErro.clear();
  quil::xmlResetLastError();
  detail::TDocumentoXml doc;
  if (!Ler(ConteudoXML, doc, MsgErro)) return false;
  if (!doc) {
    MsgErro = detail::MensagemErroDetalhada(detail::kErroInterpretarXml);
    return false;
  }
  if (!quil::xmlDocGetRootElement(doc.get())) {
    MsgErro = detail::kErroNoRaiz;
    return false;
  }
  // The block is the one the layout puts beside infElement, whatever name
  // was asked for (VerificarValoresPadrao).
  detail::TAssinaturaLida assinatura;
  // An empty message means success at both steps, so the values are compared only when the block
  // was read without complaint.
  MsgErro = detail::LerAssinatura(doc.get(), infElement, assinatura);
  if (MsgErro.empty())
    MsgErro = detail::ConferirAssinatura(FpDFeSSL, doc.get(), assinatura, infElement, assinatura.X509Certificate);
  return MsgErro.empty();
}

}  // namespace quil
