#pragma once
// The XML-signature provider over libxml2, which a facade makes for
// xsLibXml2 (the presets libOpenSSL and libWinCrypt): it signs a document
// with an enveloped XML-DSig signature, validates a document against an XSD
// schema, and checks the enveloped signature of a received document.
// Digests and RSA signatures come from the facade's certificate provider
// (CalcHash, ValidarHash), so it signs with any of them.
//
// The signature it writes: the block in the XML-DSig default namespace
// without prefix, Canonical XML 1.0 (inclusive, without comments), the
// facade's digest (RSA-SHA1 and SHA-1 unless set otherwise), the enveloped
// signature and canonical transforms, one X509Certificate. Each digest is
// taken over the canonical form of the element where it stands in its
// document, so the namespace declarations and xml:* attributes of its
// ancestors count, as every other verifier counts them.
//
// A signature is checked against the certificate the document carries, and
// nothing else: neither the certificate's dates nor a chain of trust, so an
// archived document still checks out after its certificate expired. What a
// check approves is the element the document's reader reads: a second
// element of its name or Id, a second signature, a signature elsewhere or
// an algorithm the layout does not name is refused.
//
// Line breaks: every CR and LF of the text is dropped before it is read
// (they would be dropped from the output after the digest otherwise); a
// line break that a character reference puts into content stays, written
// back as a reference.
//
// Threads: one provider is used by one thread at a time; libxml2 is set up
// once for the process by its binding, and every parse names its own safe
// options.
#include <memory>
#include <string>
#include <string_view>

#include "nfe/component/DFeSSL.h"

namespace quil {

namespace detail {
class TEsquemasXml;
}  // namespace detail

class TDFeSSLXmlSignLibXml2 : public TDFeSSLXmlSignClass {
public:
  explicit TDFeSSLXmlSignLibXml2(TDFeSSL& ADFeSSL);
  ~TDFeSSLXmlSignLibXml2() override;

  std::unique_ptr<TDFeSSLXmlSignClass> Criar(TDFeSSL& ADFeSSL) const override;

  // The text with its signature: the block appended to docElement (the
  // root when empty), referring to the Id (IdAttr) of docElement, with the
  // digest of infElement (of the whole document without a reference). A
  // signature already beside infElement is replaced. A text that does not
  // declare UTF-8 comes back without a declaration; no line breaks either
  // way. Raises EQuilDFeException.
  std::string Assinar(std::string_view ConteudoXML, std::string_view docElement, std::string_view infElement,
                      std::string_view SignatureNode, std::string_view SelectionNamespaces,
                      std::string_view IdSignature, std::string_view IdAttr,
                      std::string_view IdSignatureValue) override;
  // The document against the schema file; false with MsgErro for any
  // problem of either (the schema is compiled once per file and kept).
  bool Validar(std::string_view ConteudoXML, std::string_view ArqSchema, std::string& MsgErro) override;
  // The signature of infElement checks out under the certificate it
  // carries, and what it signs is the infElement a reader of the document
  // reads (detail/ConferenciaAssinatura.h says what is refused): false with
  // MsgErro when the text cannot be read, has no root or no signature where
  // the layout puts it, names its signed element ambiguously, says what it
  // does in any other way than the layout's, or a value does not match;
  // EQuilDFeException for a signature method other than the RSA three or a
  // missing infElement. The facade's certificate is unloaded afterwards in
  // every case.
  bool VerificarAssinatura(std::string_view ConteudoXML, std::string& MsgErro, std::string_view infElement,
                           std::string_view SignatureNode, std::string_view SelectionNamespaces,
                           std::string_view IdSignature, std::string_view IdAttr) override;

  // The signature block looked for: "Signature" in the XML-DSig namespace,
  // whatever was asked.
  virtual void VerificarValoresPadrao(std::string& SignatureNode, std::string& SelectionNamespaces);

  bool LibXml2Inicializada() const { return FLibXml2Inicializada; }

private:
  // "Erro ao inicializar a Biblioteca LibXML2" when libxml2 cannot be had.
  void InitLibXML2();

  bool FLibXml2Inicializada = false;
  std::unique_ptr<detail::TEsquemasXml> FEsquemas;
};

}  // namespace quil
