// Answers of the authorities' web services are untrusted: any bytes as the
// raw answer, through the payload extraction every service makes before it
// reads its message. A missing payload ends in the framework's own error
// with the raw answer after it; nothing else may escape.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "foundation/util/QuilUtilXml.h"
#include "nfe/component/DFeException.h"
#include "webservices/DFeWebService.h"

namespace {

// The answer's elements in the order the services look for them: the older
// shapes' "...Result" and the 4.00 "nfeResultMsg".
class TServicoResposta : public quil::TDFeWebService {
public:
  TServicoResposta() : TDFeWebService(nullptr) {}

  void Extrair() {
    FPRetWS =
        quil::SeparaDadosArray({"nfeStatusServicoNF2Result", "NfeStatusServicoNFResult", "nfeResultMsg"}, FPRetornoWS);
    VerificarSemResposta();
    FPMsg = quil::SeparaDados(FPRetWS, "xMotivo");
    (void)quil::SeparaDados(FPRetWS, "cStat", false, true, true);
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  TServicoResposta servico;
  servico.SetRetornoWS(bytes);
  try {
    servico.Extrair();
    if (servico.RetWS().empty()) std::abort();
  } catch (const quil::EQuilDFeException& e) {
    std::string esperado = "Erro ao obter resposta do webservice.";
    if (!bytes.empty()) esperado += "\r\n" + bytes;
    if (!servico.RetWS().empty() || e.Message() != esperado) std::abort();
  } catch (...) {
    std::abort();
  }
  return 0;
}
