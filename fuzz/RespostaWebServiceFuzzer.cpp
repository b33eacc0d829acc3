// Answers of the authorities' web services are untrusted: any bytes as the
// raw answer, through the payload extraction every service makes before it
// reads its message. A missing or oversized payload ends in the framework's
// own error, a text of bounded size whatever the answer's, quoting at most
// an excerpt of it; nothing else may escape.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "foundation/runtime/Utf8.h"
#include "foundation/util/QuilUtilXml.h"
#include "nfe/component/DFeException.h"
#include "nfe/component/DFeSSL.h"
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
    const std::string& texto = e.Message();
    const bool vazia = texto == "Erro ao obter resposta do webservice.";
    const bool invalida = texto.starts_with("Resposta do webservice inválida: ");
    if (!servico.RetWS().empty() || vazia != bytes.empty() || (!vazia && !invalida)) std::abort();
    // An excerpt of 4 KiB may triple as it becomes text; the rest is words.
    if (texto.size() > 3 * quil::kTamanhoTrechoResposta + 1024 || !quil::IsValidUtf8(texto)) std::abort();
  } catch (...) {
    std::abort();
  }
  return 0;
}
