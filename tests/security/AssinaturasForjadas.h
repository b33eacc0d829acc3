#pragma once
// What the tests of forged signatures share: a signed NF-e sample cut into
// its pieces (the document's opening, infNFe, the Signature block), the
// same sample signed inside its nfeProc, and a signature made anew with the
// facade's key over a text changed beforehand (its DigestValue over the
// element named, its SignatureValue over SignedInfo as it now stands), so
// that a forged document fails for what it says and not for a value.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "foundation/runtime/StrUtilsEx.h"
#include "security/detail/XmlAssinatura.h"
#include "tests/security/AssinaturaXmlTestSupport.h"
#include "tests/xml/XmlTestSupport.h"

namespace quil::test {

inline const std::string kNsNFe = "http://www.portalfiscal.inf.br/nfe";

// The text between the first AInicio and the first AFim after it, both
// included; empty when either is missing.
inline std::string Trecho(std::string_view ATexto, std::string_view AInicio, std::string_view AFim) {
  const size_t de = ATexto.find(AInicio);
  const size_t ate = de == std::string_view::npos ? de : ATexto.find(AFim, de);
  if (ate == std::string_view::npos) return {};
  return std::string(ATexto.substr(de, ate + AFim.size() - de));
}

// The sample nfe_layout4.xml signed by the facade, cut into its pieces, and
// nfe_layout4_com_prot.xml (the same document in its nfeProc) signed too.
struct AmostraAssinada {
  explicit AmostraAssinada(TDFeSSL& ASSL)
      : Nfe(ASSL.Assinar(ReadFile(SampleNFe("nfe_layout4.xml")), "NFe", "infNFe")),
        Proc(ComDigestNoProtocolo(
            ASSL.Assinar(SemAssinatura(ReadFile(SampleNFe("nfe_layout4_com_prot.xml"))), "NFe", "infNFe"))),
        Abertura(Nfe.substr(0, Nfe.find("<infNFe"))),
        Inf(Trecho(Nfe, "<infNFe", "</infNFe>")),
        Forjado(StringReplace(Inf, "<vNF>500.00</vNF>", "<vNF>600.00</vNF>", {})),
        Assinatura(Trecho(Nfe, "<Signature", "</Signature>")),
        NFeDoProc(Trecho(Proc, "<NFe>", "</NFe>")) {}

  // The document of those pieces: opening, AMeio, closing.
  std::string Com(const std::string& AMeio) const { return Abertura + AMeio + "</NFe>"; }
  // The nfeProc with ANFe in place of its NFe.
  std::string ProcCom(const std::string& ANFe) const { return StringReplace(Proc, NFeDoProc, ANFe, {}); }

  std::string Nfe, Proc, Abertura, Inf, Forjado, Assinatura, NFeDoProc;
};

// The signature of the text made anew with the facade's key and digest
// ADigest: the DigestValue over the first element named ADigestDe (left as
// it is when the name is empty), then the SignatureValue over SignedInfo.
inline std::string Reassinar(TDFeSSL& ASSL, std::string AXml, const std::string& ADigestDe = "",
                             TSSLDgst ADigest = TSSLDgst::dgstSHA1) {
  const auto canonico = [&AXml](const std::string& ANome) {
    const quil::detail::TDocumentoXml doc = quil::detail::LerDocumentoXml(AXml);
    EXPECT_TRUE(doc) << AXml;
    if (!doc) return std::string();
    xmlNodePtr no = quil::detail::LibXmlLookUpNode(quil::xmlDocGetRootElement(doc.get()), ANome);
    EXPECT_NE(no, nullptr) << ANome;
    return no ? quil::detail::CanonC14n(doc.get(), no) : std::string();
  };
  const auto trocar = [&AXml](const std::string& AElemento, const std::string& AValor) {
    const std::string antigo = Trecho(AXml, "<" + AElemento + ">", "</" + AElemento + ">");
    EXPECT_FALSE(antigo.empty()) << AElemento;
    AXml = StringReplace(AXml, antigo, "<" + AElemento + ">" + AValor + "</" + AElemento + ">", {});
  };
  if (!ADigestDe.empty())
    trocar("DigestValue", ASSL.CalcHash(canonico(ADigestDe), ADigest, TSSLHashOutput::outBase64, false));
  trocar("SignatureValue", ASSL.CalcHash(canonico("SignedInfo"), ADigest, TSSLHashOutput::outBase64, true));
  return AXml;
}

}  // namespace quil::test
