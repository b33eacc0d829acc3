#pragma once
// The events and the distribution of documents at the stand-in tax
// authority.
//
// A lot of events (envEvento) is first checked against the lot schema of
// its first event's type (envCCe_v1.00.xsd for a correction letter,
// envEventoCancNFe_v1.00.xsd for a cancellation, eventoEPEC_v1.00.xsd for
// an NFC-e's EPEC, ...), as the authorities
// do: a lot that mixes types, or any lot that does not read as that
// schema, is refused 215. Otherwise it gets 128 and one retEvento per
// event, in the lot's order, each signed with the stand-in's key:
//   252  its tpAmb is not the environment of the address
//   494  its key is of no document the stand-in authorised
//   573  the event (key, type and sequence) was registered before
//   135  registered; a cancellation turns its document into 101
//
// The distribution (nfeDistDFeInteresse) hands out, numbered by NSU in the
// order they came to be, the summary (resNFe) and the whole document
// (nfeProc) of every document with a protocol, and the summary (resEvento)
// and the whole processed event (procEventoNFe) of every registered event,
// each as gzip in Base64: by the last NSU received (at most 50 items after
// it), by one NSU, or by a document's key (its nfeProc and its events).
// 138 when something is handed out, 137 when nothing. The control
// "nsu=<n>" numbers the items from n + 1.
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace quil {

struct TSefazPedido;
struct TSefazTratamento;
class TSefazLotes;

class TSefazEventos {
public:
  // Assinar signs a retEvento over its infEvento (the text as it is when
  // the stand-in has no key).
  TSefazEventos(TSefazLotes& Lotes, std::function<std::string(std::string_view)> Assinar);

  void SetPastaSchemas(std::string_view Pasta);

  TSefazTratamento Recepcao();
  TSefazTratamento Distribuicao();
  // The protocol query of a key: 100 with its protNFe; 101 with its
  // protNFe and every event registered for it once it was cancelled; 217
  // for a key of no document the stand-in authorised.
  TSefazTratamento ConsultaProtocolo();

private:
  struct TEvento {
    std::string Chave;
    std::string TpEvento;
    std::string NSeq;
    std::string CNPJ;
    std::string COrgao;
    std::string DhEvento;
    std::string XEvento;
    std::string DhRecbto;
    std::string NProt;
    std::string Proc;
  };
  struct TItem {
    std::string Schema;
    std::string Xml;
  };

  // Brings the documents authorised since the last look into the items.
  void AcompanharDocumentos();

  TSefazLotes& FLotes;
  std::function<std::string(std::string_view)> FAssinar;
  std::mutex FLock;
  std::string FPastaSchemas;
  std::vector<TEvento> FEventos;
  std::vector<TItem> FItens;
  size_t FDocumentosVistos = 0;
  int64_t FSequencia = 0;
};

}  // namespace quil
