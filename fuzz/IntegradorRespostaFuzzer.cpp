// Answer files come from another program: any bytes, read as the client
// reads them (the one decoding of XML) and as they are, through the envelope
// reader and the payment validator's readers. None of them raises, except
// the payment request's reading with its conversion error; a bare message
// ends whole in the answers that take one.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "foundation/runtime/Utf8.h"
#include "webservices/IntegradorPagamento.h"
#include "xml/CodificacaoXml.h"

namespace {

void Ler(const std::string& texto) {
  const bool simples = !quil::ContainsText(texto, "retorno") && !quil::ContainsText(texto, "Integrador");
  try {
    quil::TIntegradorResposta envelope;
    envelope.LerResposta(texto);

    quil::TRespostaPagamento pagamento;
    pagamento.SetXML(texto);
    if (pagamento.XML() != texto) std::abort();

    quil::TRespostaStatusPagamento status;
    status.SetXML(texto);
    if (simples && status.Retorno != texto) std::abort();

    quil::TRespostaVerificarStatusValidador verificacao;
    verificacao.SetXML(texto);

    quil::TRetornoRespostaFiscal fiscal;
    fiscal.SetAsXMLString(texto);
    if (simples && fiscal.IdRespostaFiscal != texto) std::abort();
  } catch (...) {
    std::abort();
  }
  try {
    quil::TEnviarPagamento pedido;
    pedido.SetAsXMLString(texto);
  } catch (const quil::EConvertError&) {
  } catch (...) {
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  try {
    Ler(quil::DecodificarXml(bytes));
  } catch (const quil::EQuilXmlException&) {
    // No answer: the client leaves such a file alone.
  }
  Ler(bytes);
  return 0;
}
