// Any bytes as a received document validated by the security facade
// through the libxml2 signer against one of the layout's schemas (compiled
// once, from the shared schema package). The answer is true with no
// message, or false with the reading failure or libxml2's validation error;
// the schema itself never fails. Nothing may escape, and nothing may leak.
//
// Input: the first byte picks the schema, the rest is the text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "fuzz/FacadeXmlFuzz.h"

using quil::fuzz::Comeca;
using quil::fuzz::Exigir;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string pasta = std::string(QUIL_DATA_DIR) + "/nfe-schemas/PL_009_V4/";
  static const std::string esquemas[] = {pasta + "nfe_v4.00.xsd", pasta + "procNFe_v4.00.xsd",
                                         pasta + "envEventoCancNFe_v1.00.xsd", pasta + "inutNFe_v4.00.xsd"};
  const std::string_view entrada(reinterpret_cast<const char*>(data), size);
  const std::string& esquema = esquemas[entrada.empty() ? 0 : static_cast<uint8_t>(entrada[0]) % 4];
  const std::string_view xml = entrada.empty() ? entrada : entrada.substr(1);
  try {
    std::string erro = "erro anterior";
    if (quil::fuzz::FacadeXml().Validar(xml, esquema, erro)) {
      Exigir(erro.empty());
    } else {
      Exigir(Comeca(erro, "Erro: Falha ao interpretar o XML \"xmlParseDoc\"") || Comeca(erro, " --> ") ||
             erro == "Erro indefinido, ao validar o Documento com o Schema");
    }
  } catch (...) {
    std::abort();
  }
  return 0;
}
