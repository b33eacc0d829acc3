#pragma once
// Two NF-e services: the sending of a lot of events from the component's
// event request, and the national distribution of documents of interest to
// a CNPJ or CPF.
//
// The event lot goes to the authority its event type belongs to (the state
// of the key or its contingency authority, the national environment, or
// the shared authority of Rio Grande do Sul); every event is signed on its
// own, the message and each event's details are checked against their
// schemas before sending, and each accepted event becomes a procEventoNFe
// record, saved when the configuration asks. A lot holds events of one type
// only, as the authorities' lot schemas do.
//
// The distribution saves every returned document or summary under a name
// and folder given by its schema and lists the full names of all of them.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "foundation/runtime/StringList.h"
#include "nfe/component/NFeInterfaces.h"
#include "webservices/DistDFe.h"
#include "webservices/NFeWebServices.h"
#include "webservices/RetEventoNFe.h"

namespace quil {

class TEventoNFe;

class TNFeEnvEvento : public TNFeWebService, public INFeEnvEvento {
public:
  // AEvento is the component's event request, not owned.
  TNFeEnvEvento(TQuilNFe* AOwner, TEventoNFe* AEvento);

  void Clear() override;
  // True when the lot was processed (128) and the authority registered
  // every event of it (EventoRegistrado); each event's outcome is in its
  // return record and in EventoRetorno, and Msg names each event not
  // registered, with the authority's status and reason, or why its answer
  // was not taken.
  bool Executar() override { return TNFeWebService::Executar(); }
  std::string Msg() const override { return FPMsg; }

  int64_t idLote() const { return FidLote; }
  void SetidLote(int64_t AValue) override { FidLote = AValue; }
  int cStat() const { return FcStat; }
  const std::string& xMotivo() const { return FxMotivo; }
  TqmtTipoAmbiente TpAmb() const { return FTpAmb; }
  const TRetEventoNFe& EventoRetorno() const override { return *FEventoRetorno; }
  TRetEventoNFe& EventoRetorno() { return *FEventoRetorno; }

  // The folder of the first event's type for CNPJ and IE.
  std::string GerarPathEvento(std::string_view CNPJ = "", std::string_view IE = "");

protected:
  void InicializarServico() override;
  void DefinirURL() override;
  void DefinirServicoEAction() override;
  void DefinirDadosMsg() override;
  void DefinirDadosIntegrador() override;
  bool TratarResposta() override;
  std::string GerarMsgLog() override;
  std::string GerarPrefixoArquivo() override;

private:
  int64_t FidLote = 0;
  TEventoNFe* FEvento;
  int FcStat = 0;
  std::string FxMotivo;
  TqmtTipoAmbiente FTpAmb = TqmtTipoAmbiente::taProducao;
  std::string FCNPJ;
  std::string FIE;
  std::unique_ptr<TRetEventoNFe> FEventoRetorno;
};

class TDistribuicaoDFe : public TNFeWebService, public IDistribuicaoDFe {
public:
  explicit TDistribuicaoDFe(TQuilNFe* AOwner);

  void Clear() override;
  // True when the answer's cStat is 137 or 138. A document that cannot be
  // read or named is not saved, the others are, and Msg (the answer's
  // xMotivo) names each not saved in a line of its own, by its NSU and
  // why (twenty at most, then how many more); the answer's ultNSU and
  // maxNSU are read all the same, so that the next call moves on.
  bool Executar() override { return TNFeWebService::Executar(); }
  std::string Msg() const override { return FPMsg; }

  int cUFAutor() const { return FcUFAutor; }
  void SetcUFAutor(int AValue) override { FcUFAutor = AValue; }
  const std::string& CNPJCPF() const { return FCNPJCPF; }
  void SetCNPJCPF(std::string_view AValue) override { FCNPJCPF = AValue; }
  const std::string& ultNSU() const { return FultNSU; }
  void SetultNSU(std::string_view AValue) override { FultNSU = AValue; }
  const std::string& NSU() const { return FNSU; }
  void SetNSU(std::string_view AValue) override { FNSU = AValue; }
  const std::string& chNFe() const { return FchNFe; }
  void SetchNFe(std::string_view AValue) override { FchNFe = AValue; }
  const std::string& NomeArq() const { return FNomeArq; }
  // The full names of the files of the last answer, written or not.
  const TStringList& ListaArqs() const { return *FlistaArqs; }
  TRetDistDFeInt& retDistDFeInt() const { return *FretDistDFeInt; }

  // The folder of one returned item; empty for a schema it does not save.
  std::string GerarPathDistribuicao(const TdocZipCollectionItem& AItem);

protected:
  void DefinirURL() override;
  void DefinirServicoEAction() override;
  void DefinirDadosMsg() override;
  bool TratarResposta() override;
  std::string GerarMsgLog() override;
  std::string GerarMsgErro(const std::exception& E) override;

private:
  int FcUFAutor = 0;
  std::string FCNPJCPF;
  std::string FultNSU;
  std::string FNSU;
  std::string FchNFe;
  std::string FNomeArq;
  std::unique_ptr<TStringList> FlistaArqs;
  std::unique_ptr<TRetDistDFeInt> FretDistDFeInt;
};

}  // namespace quil
