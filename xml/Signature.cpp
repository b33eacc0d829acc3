#include "xml/Signature.h"

#include <cstdint>

#include "foundation/util/QuilUtilXml.h"
#include "xml/XmlConsts.h"

namespace quil {

void TSignature::Clear() {
  URI.clear();
  DigestValue.clear();
  SignatureValue.clear();
  X509Certificate.clear();
  CanonicalizationMethod.clear();
  SignatureMethod.clear();
  DigestMethod.clear();
}

std::string_view TSignature::Canonicalizacao() const {
  return CanonicalizationMethod.empty() ? AlgC14N : std::string_view(CanonicalizationMethod);
}

std::string_view TSignature::MetodoAssinatura() const {
  return SignatureMethod.empty() ? AlgRsaSha1 : std::string_view(SignatureMethod);
}

std::string_view TSignature::MetodoDigest() const {
  return DigestMethod.empty() ? AlgSha1 : std::string_view(DigestMethod);
}

void TSignature::Assign(const TPersistent* Source) {
  if (const auto* other = dynamic_cast<const TSignature*>(Source)) {
    URI = other->URI;
    DigestValue = other->DigestValue;
    SignatureValue = other->SignatureValue;
    X509Certificate = other->X509Certificate;
    CanonicalizationMethod = other->CanonicalizationMethod;
    SignatureMethod = other->SignatureMethod;
    DigestMethod = other->DigestMethod;
  } else {
    TPersistent::Assign(Source);
  }
}

bool TSignature::GerarXML() {
  TGerador& gerador = Gerador();
  const std::string c14n(AlgC14N);
  gerador.SetArquivoFormatoXML({});
  gerador.Opcoes().TagVaziaNoFormatoResumido = false;
  // Tags written one level further left: the self-closing tags before them
  // raised the level, and the closing tags after a self-closing one. The
  // canonical transform is told from the enveloped one by its address.
  gerador.SetIgnorarTagIdentacao("|Reference URI|SignatureMethod|Transform Algorithm=\"" +
                                 c14n.substr(0, c14n.find("/TR/") + 4) + "|/Transforms|/Reference|");

  // Identifiers come from a document read, too: escaped as the URI is.
  const auto algoritmo = [](std::string_view nome, std::string_view identificador) {
    return std::string(nome) + " Algorithm=\"" + ParseText(identificador, false) + "\"/";
  };
  gerador.wGrupo("Signature xmlns=\"" + std::string(XmlDSigNs) + "\"", "XS01");
  gerador.wGrupo("SignedInfo", "XS02");
  gerador.wGrupo(algoritmo("CanonicalizationMethod", Canonicalizacao()), "XS03");
  gerador.wGrupo(algoritmo("SignatureMethod", MetodoAssinatura()), "XS05");
  // The URI is the one value that reaches an attribute: escaped, so that it
  // cannot break the block.
  gerador.wGrupo("Reference URI=\"" + ParseText(URI, false) + "\"", "XS07");
  gerador.wGrupo("Transforms", "XS10");
  gerador.wGrupo(algoritmo("Transform", AlgEnveloped), "SX12");
  gerador.wGrupo(algoritmo("Transform", AlgC14N), "SX12");
  gerador.wGrupo("/Transforms");
  gerador.wGrupo(algoritmo("DigestMethod", MetodoDigest()), "XS15");
  gerador.wCampo(TqmtTipoCampo::tcStr, "XS17", "DigestValue", 0, 999, 1, Variant(DigestValue), "Digest Value", false);
  gerador.wGrupo("/Reference");
  gerador.wGrupo("/SignedInfo");
  gerador.wCampo(TqmtTipoCampo::tcStr, "XS18", "SignatureValue", 0, 999, 1, Variant(SignatureValue), "Signature Value",
                 false);
  gerador.wGrupo("KeyInfo", "XS19");
  gerador.wGrupo("X509Data", "XS20");
  // A certificate runs to well over 999 characters in Base64 (1,496 for a
  // plain 2048-bit one): bounded by the field's widest size instead, it is
  // written without an alert.
  gerador.wCampo(TqmtTipoCampo::tcStr, "XS21", "X509Certificate", 0, INT16_MAX, 1, Variant(X509Certificate),
                 "X509 Certificate", false);
  gerador.wGrupo("/X509Data");
  gerador.wGrupo("/KeyInfo");
  gerador.wGrupo("/Signature");
  return gerador.ListaDeAlertas().Count() == 0;
}

}  // namespace quil
