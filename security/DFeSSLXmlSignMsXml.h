#pragma once
// The XML-signature providers over the COM-shaped XML documents and their
// digital-signature object: a facade makes TDFeSSLXmlSignMsXml for xsMsXml
// and TDFeSSLXmlSignMsXmlCapicom for xsMsXmlCapicom (the presets
// libCapicom and libCapicomMorvanSoap). They insert the signature template
// beside the signed element, sign the first element the signature path
// selects, validate a text against a schema and verify the signature a
// text carries. The values are the libxml2 signer's, byte for byte.
//
// Line breaks: CR LF, CR and LF are dropped before the text is read, so an
// indented text signs to what it verifies; a line break that a character
// reference puts into content stays, written back as a reference.
//
// The two differ in where the private key comes from: the key-provider
// information of the facade's certificate context, or the certificate
// object of the provider over COM-shaped certificates (TDFeCapicom), whose
// memory store the signature object then searches.
#include <memory>
#include <string>
#include <string_view>

#include "nfe/component/DFeSSL.h"

namespace quil {

namespace detail {
class TEsquemasXml;
class TAssinaturaDigitalMsXml;
}  // namespace detail
class TDOMDocument;

class TDFeSSLXmlSignMsXml : public TDFeSSLXmlSignClass {
public:
  explicit TDFeSSLXmlSignMsXml(TDFeSSL& ADFeSSL);
  ~TDFeSSLXmlSignMsXml() override;

  std::unique_ptr<TDFeSSLXmlSignClass> Criar(TDFeSSL& ADFeSSL) const override;

  // Raises EQuilDFeException with the failure's text; infElement is not used.
  std::string Assinar(std::string_view ConteudoXML, std::string_view docElement, std::string_view infElement,
                      std::string_view SignatureNode, std::string_view SelectionNamespaces,
                      std::string_view IdSignature, std::string_view IdAttr,
                      std::string_view IdSignatureValue) override;
  bool Validar(std::string_view ConteudoXML, std::string_view ArqSchema, std::string& MsgErro) override;
  // SignatureNode and SelectionNamespaces select the block; it must be the
  // one the layout puts beside infElement, checked with the libxml2
  // signer's rules, or MsgErro says why not.
  bool VerificarAssinatura(std::string_view ConteudoXML, std::string& MsgErro, std::string_view infElement,
                           std::string_view SignatureNode, std::string_view SelectionNamespaces,
                           std::string_view IdSignature, std::string_view IdAttr) override;

  // An empty path is ".//ds:Signature"; the namespaces always start with
  // the declaration of "ds".
  static void VerificarValoresPadrao(std::string& SignatureNode, std::string& SelectionNamespaces);

protected:
  // The text without line breaks and with its template, loaded, and its
  // signature element (null when the path selects none).
  struct TPreparo;
  void Preparar(TPreparo& APreparo, std::string_view ConteudoXML, std::string_view docElement,
                std::string_view SignatureNode, std::string_view SelectionNamespaces, std::string_view IdSignature,
                std::string_view IdAttr, std::string_view IdSignatureValue);

private:
  std::unique_ptr<detail::TEsquemasXml> FEsquemas;
};

class TDFeSSLXmlSignMsXmlCapicom : public TDFeSSLXmlSignMsXml {
public:
  using TDFeSSLXmlSignMsXml::TDFeSSLXmlSignMsXml;

  std::unique_ptr<TDFeSSLXmlSignClass> Criar(TDFeSSL& ADFeSSL) const override;

  std::string Assinar(std::string_view ConteudoXML, std::string_view docElement, std::string_view infElement,
                      std::string_view SignatureNode, std::string_view SelectionNamespaces,
                      std::string_view IdSignature, std::string_view IdAttr,
                      std::string_view IdSignatureValue) override;
};

}  // namespace quil
