// Any bytes as the answer of an NF-e service, through each answer reader:
// each answers false, or true with the fields it read, and never raises;
// an empty text is always false; protocols are read only from the answers
// that carry them, each with its whole element. The voiding request's own
// reading of the same text never raises either.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "webservices/InutNFe.h"
#include "webservices/MensagensNFe.h"

namespace {

template <class TLeitor>
void Ler(TLeitor& Leitor, const std::string& Texto) {
  Leitor.XmlRetorno = Texto;
  if (Leitor.LerXml() && Texto.empty()) std::abort();
}

bool ComProtocolo(int CStat) {
  return CStat == 100 || CStat == 101 || CStat == 104 || CStat == 150 || CStat == 151 || CStat == 155;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string texto(reinterpret_cast<const char*>(data), size);
  try {
    quil::TRetConsStatServ status;
    Ler(status, texto);
    quil::TretEnvDFe lote;
    Ler(lote, texto);
    quil::TRetInutNFe inutilizacao;
    Ler(inutilizacao, texto);
    quil::TRetConsCad cadastro;
    Ler(cadastro, texto);
    quil::TRetAdmCSCNFCe csc;
    Ler(csc, texto);

    quil::TRetConsSitNFe situacao;
    Ler(situacao, texto);
    if (!ComProtocolo(situacao.cStat) && !situacao.XMLprotNFe.empty()) std::abort();

    quil::TRetConsReciDFe recibo("NFe");
    recibo.Leitor().SetArquivo(texto);
    const bool lido = recibo.LerXML();
    if (lido && texto.empty()) std::abort();
    if (recibo.cStat != 104 && recibo.ProtDFe.Count() != 0) std::abort();
    for (const quil::TProtDFeCollectionItem* protocolo : recibo.ProtDFe)
      if (protocolo->XMLprotDFe.empty()) std::abort();

    quil::TinutNFe pedido;
    pedido.LerXMLFromString(texto);
  } catch (...) {
    std::abort();
  }
  return 0;
}
