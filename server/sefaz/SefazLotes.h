#pragma once
// The lots of NF-e and their receipts at the stand-in tax authority.
//
// A lot (enviNFe, plain or zipped) is answered at once when it asks for a
// synchronous answer (indSinc 1, one document): 104 with the document's
// protNFe. Otherwise it gets 103 with a receipt, and the receipt's query
// answers 105 (in processing) as many times as the control "processando"
// says, then 104 with one protNFe per document in the lot's order. An
// unknown receipt is 106; a lot that does not read as its schema, 225; a
// synchronous lot of more than one document, 452.
//
// Each document is judged in turn; the first check it fails gives its cStat:
//   252  its tpAmb is not the environment of the address it was sent to
//   226  its issuer's cUF is not the state of the authority addressed
//   213  the root (8 digits) of its issuer's CNPJ is not that of the
//        certificate that signed it (the digits of the certificate's CN)
//   502  its access key is not the concatenation of its fields
//   204  its key was authorized before (a duplicate)
//   302  it is the document the control "denegar" points at (denied)
// A document that passes is authorized: 100, a protocol number, and digVal
// the digest of its signature.
#include <cstdint>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace quil {

struct TSefazPedido;
struct TSefazResposta;
struct TSefazTratamento;

// A document the stand-in authorised (or denied), as it came and as it
// stands: 100, 110 denied, 101 once a cancellation was registered.
struct TSefazDocumento {
  std::string Chave;
  // The NFe element as it came in the lot, and its protNFe.
  std::string NFe;
  std::string ProtNFe;
  int CStat = 0;
};

class TSefazLotes {
public:
  // The documents with a protocol, in the order they got it.
  std::vector<TSefazDocumento> Documentos();
  // The document of the key; false when there is none.
  bool DocumentoDaChave(std::string_view Chave, TSefazDocumento& Saida);
  // The document's status from now on.
  void SetSituacao(std::string_view Chave, int CStat);

  // The handlers of the lot operations and of the receipt queries.
  TSefazTratamento Autorizacao();
  TSefazTratamento RetAutorizacao();

private:
  struct TRecibo {
    std::string Versao;
    std::string TpAmb;
    std::string CUF;
    // How many more queries answer 105.
    int Processando = 0;
    std::string Protocolos;
  };

  TSefazResposta ResponderLote(const TSefazPedido& Pedido);
  TSefazResposta ResponderRecibo(const TSefazPedido& Pedido);
  // One document's protNFe, judged as above; its key becomes authorized.
  // ATexto is the element as it came.
  std::string Protocolo(const TSefazPedido& Pedido, const class TQuilXmlNode& NFe, std::string_view Versao, int Posicao,
                        std::string_view ATexto);
  // 15 digits: the prefix and the next number of the sequence.
  std::string NovoNumero(std::string_view Prefixo);

  std::mutex FLock;
  std::map<std::string, TRecibo> FRecibos;
  std::set<std::string> FAutorizadas;
  std::vector<TSefazDocumento> FDocumentos;
  int64_t FSequencia = 0;
};

}  // namespace quil
