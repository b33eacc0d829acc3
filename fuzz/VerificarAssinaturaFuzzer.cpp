// Any bytes as a received document whose signature the security facade
// checks through the libxml2 signer and the OpenSSL provider. What must
// hold of every answer, whatever its words: the check never raises; it
// says why whenever it refuses and nothing when it accepts; it judges the
// text the XML layer reads of the bytes (DecodificarXml) as it judges the
// bytes, so that what it approves is what every reader takes, and bytes
// that layer cannot read it refuses for the layer's own reason. The facade
// holds no certificate afterwards and never falls back to a configured one
// (it has none). Nothing may escape, and nothing may leak.
//
// Input: the first byte picks the signed element, the rest is the text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "fuzz/FacadeXmlFuzz.h"
#include "xml/CodificacaoXml.h"

namespace {

using quil::fuzz::Exigir;
using quil::fuzz::TVeredicto;

TVeredicto Verificar(quil::TDFeSSL& ASSL, std::string_view AXml, const std::string& AElemento) {
  try {
    std::string erro = "erro anterior";
    const bool valida = ASSL.VerificarAssinatura(AXml, erro, AElemento);
    return {valida, erro};
  } catch (...) {
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string elementos[] = {"infNFe", "infEvento", "infInut", "infProt", ""};
  const std::string_view entrada(reinterpret_cast<const char*>(data), size);
  const std::string& elemento = entrada.empty() ? elementos[0] : elementos[static_cast<uint8_t>(entrada[0]) % 5];
  const std::string_view xml = entrada.empty() ? entrada : entrada.substr(1);
  quil::TDFeSSL& ssl = quil::fuzz::FacadeXml();
  const TVeredicto bruto = Verificar(ssl, xml, elemento);
  Exigir(bruto.Valida == bruto.Erro.empty());
  quil::fuzz::ComoOTextoLido(xml, bruto, [&](std::string_view ALido) { return Verificar(ssl, ALido, elemento); });
  Exigir(!ssl.CertificadoLido() && ssl.DadosCertificado().NumeroSerie().empty() &&
         ssl.DadosCertificado().DER64base().empty());
  return 0;
}
