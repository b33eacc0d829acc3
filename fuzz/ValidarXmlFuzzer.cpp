// Any bytes as a received document validated by the security facade
// through the libxml2 signer against one of the layout's schemas (compiled
// once, from the shared schema package). What must hold of every answer,
// whatever its words: the validation never raises; it says why whenever it
// refuses and nothing when it accepts; it judges the text the XML layer
// reads of the bytes (DecodificarXml) as it judges the bytes, and bytes
// that layer cannot read it refuses for the layer's own reason. Nothing may
// escape, and nothing may leak.
//
// Input: the first byte picks the schema, the rest is the text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "fuzz/FacadeXmlFuzz.h"

using quil::fuzz::Exigir;
using quil::fuzz::TVeredicto;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string pasta = std::string(QUIL_DATA_DIR) + "/nfe-schemas/PL_009_V4/";
  static const std::string esquemas[] = {pasta + "nfe_v4.00.xsd", pasta + "procNFe_v4.00.xsd",
                                         pasta + "envEventoCancNFe_v1.00.xsd", pasta + "inutNFe_v4.00.xsd"};
  const std::string_view entrada(reinterpret_cast<const char*>(data), size);
  const std::string& esquema = esquemas[entrada.empty() ? 0 : static_cast<uint8_t>(entrada[0]) % 4];
  const std::string_view xml = entrada.empty() ? entrada : entrada.substr(1);
  const auto validar = [&](std::string_view ATexto) -> TVeredicto {
    try {
      std::string erro = "erro anterior";
      const bool valido = quil::fuzz::FacadeXml().Validar(ATexto, esquema, erro);
      return {valido, erro};
    } catch (...) {
      std::abort();
    }
  };
  const TVeredicto bruto = validar(xml);
  Exigir(bruto.Valida == bruto.Erro.empty());
  quil::fuzz::ComoOTextoLido(xml, bruto, validar);
  return 0;
}
