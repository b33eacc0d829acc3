#pragma once
// The NF-e layer of the web-service framework and the services that carry a
// document from its issuer to its authorization: the service status, the
// sending of a lot of signed NF-e or NFC-e (asynchronous, synchronous,
// compressed), the receipt query with its waits that applies the protocols
// to the documents, and the one-shot receipt query.
//
// Every NF-e service announces its status on the component while it runs,
// finds its address in the services INI by its layout, and puts back the
// facade's TLS type and the SOAP header element after each call. The
// answer's reasons stay in Msg; a refused lot raises nothing here (the
// service set raises Msg).
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "nfe/component/DFeSSL.h"
#include "nfe/component/NFeInterfaces.h"
#include "nfe/model/ConversaoNFe.h"
#include "nfe/model/ProcNFe.h"
#include "nfe/model/RespostaDaAutoridade.h"
#include "webservices/DFeWebService.h"
#include "webservices/MensagensNFe.h"

namespace quil {

class TQuilXmlNode;

class NotaFiscal;
class TNotasFiscais;
class TQuilNFe;
class TConfiguracoesNFe;

// What the answer to a receipt query says, as the receipt services keep it.
struct TRespostaRecibo {
  std::string versao;
  TqmtTipoAmbiente tpAmb = TqmtTipoAmbiente::taProducao;
  std::string verAplic;
  int cStat = 0;
  int cUF = 0;
  std::string xMotivo;
  int cMsg = 0;
  std::string xMsg;

  // Empty, with the configured environment and state.
  void Limpar(const TConfiguracoesNFe* AConfiguracoes);
  void Copiar(const TRetConsReciDFe& ARetorno);
  // The log lines both services start with.
  std::string Log(std::string_view ARecibo) const;
};

class TNFeWebService : public TDFeWebService {
public:
  explicit TNFeWebService(TQuilNFe* AOwner);

  TStatusQuilNFe Status() const { return FPStatus; }
  TLayOut Layout() const { return FPLayout; }

  void Clear() override;

protected:
  void InicializarServico() override;
  void DefinirURL() override;
  void DefinirDadosIntegrador() override;
  // NF-e traffic never goes through the integrator, which carries NFC-e only.
  void EnviarDados() override;
  void FinalizarServico() override;
  std::string GerarVersaoDadosSoap() override;

  // The model of an access key; the configured one for an empty key or
  // one whose model is no document model.
  TqmtModeloDF ModeloDFe(std::string_view AChave) const;

  TQuilNFe* NFeOwner() const;
  TConfiguracoesNFe* ConfiguracoesNFe() const { return FPConfiguracoesNFe; }
  // The nfeProc of a note's text and its protocol's element, in the layout
  // version AVersao (TProcNFe); EQuilNFeException with the writer's alerts
  // when it refuses them (a protocol of another note, say).
  std::string NFeProcessada(std::string_view ANFe, std::string_view AProtocolo, std::string_view AVersao);

  // --- What the lot and receipt services share -----------------------------------------

  // The layout of the first document of the collection, else the
  // configured one.
  TqmtVersaoDF VersaoDoLote(const TNotasFiscais* ANotas) const;
  // With the document's layout below 4.00 the header goes back, else none.
  void AjustarCabecalho(TqmtVersaoDF AVersaoDF);
  // The address of a lot or receipt service from the first document (model,
  // state, environment, which must be the configured one) or the
  // configuration, and the emission type's contingency authority.
  void DefinirURLDoLote(const TNotasFiscais* ANotas, TqmtVersaoDF AVersaoDF, TLayOut AAutorizacao, TLayOut ARecepcao);
  // The service namespace and action of the receipt query.
  void DefinirServicoEActionDoRecibo(TqmtVersaoDF AVersaoDF);
  // The consReciNFe of the receipt.
  void DefinirDadosRecibo(TqmtTipoAmbiente ATpAmb, std::string_view ARecibo);
  // The receipt's answer payload read as XML (TextoXmlDaResposta), and
  // judged an answer to the receipt ARecibo in the environment ATpAmb;
  // false when it could not be read, or answers another receipt (the log
  // handler took the failure).
  bool LerRespostaRecibo(TRetConsReciDFe& ARetorno, std::string_view ARecibo, TqmtTipoAmbiente ATpAmb);
  // Integrator parameters of the receipt query.
  void DefinirDadosIntegradorRecibo();

  // Joins a protocol to the note it names (RespostaDeOutroPedido: key and
  // digest; EQuilNFeException with why when it names another, the note
  // left as it was), copies it (its element in XMLprotDFe) into the note's
  // record and, when it is the authority's final answer (the use
  // authorized or denied), makes the note's nfeProc and saves it. A lesser
  // answer (a rejection) is not put over a note that holds its protocol.
  void AplicarProtocolo(NotaFiscal& ANota, const TProtDFeCollectionItem& AProtocolo);
  // The signed NFe an answer is joined to: the note's record when it has
  // one (never a text of the note changed since), else its signed text.
  static const std::string& NFeAssinada(NotaFiscal& ANota);
  // Saves the note's record (NotaFiscal::TextoParaGravar) over the file
  // the note was loaded from, when there is one, and in the configured
  // folder: the one save of the record of the authority's final answer.
  // Unchanged (AMudou false), it is written only where it is not yet.
  void GravarRegistroDaNota(NotaFiscal& ANota, bool AMudou = true);
  // The one judge's verdict on an answer (RespostaDeOutroPedido): true
  // when it answers what was asked; else the failure goes through
  // GerarException (which raises unless the log handler takes it) and the
  // result is false.
  bool ConferirResposta(TPedidoDaAutoridade AQue, const TCampoDoGrupo& APedido, const TCampoDoGrupo& ARetorno);

  TSSLType FOldSSLType = TSSLType::LT_all;
  std::string FOldHeaderElement;
  TStatusQuilNFe FPStatus = TStatusQuilNFe::stIdle;
  TLayOut FPLayout = TLayOut::LayNfeStatusServico;
  TConfiguracoesNFe* FPConfiguracoesNFe = nullptr;
};

class TNFeStatusServico : public TNFeWebService {
public:
  explicit TNFeStatusServico(TQuilNFe* AOwner);

  void Clear() override;

  const std::string& versao() const { return Fversao; }
  TqmtTipoAmbiente tpAmb() const { return FtpAmb; }
  const std::string& verAplic() const { return FverAplic; }
  int cStat() const { return FcStat; }
  const std::string& xMotivo() const { return FxMotivo; }
  int cUF() const { return FcUF; }
  TDateTime dhRecbto() const { return FdhRecbto; }
  // Seconds.
  int TMed() const { return FTMed; }
  TDateTime dhRetorno() const { return FdhRetorno; }
  const std::string& xObs() const { return FxObs; }

  // The host name of the shared authority of Rio Grande do Sul, whose
  // clock ran an hour ahead outside daylight-saving time.
  const std::string& HostSVRS() const { return FHostSVRS; }
  void SetHostSVRS(std::string_view AValue) { FHostSVRS = AValue; }

protected:
  void DefinirServicoEAction() override;
  void DefinirDadosMsg() override;
  void DefinirDadosIntegrador() override;
  bool TratarResposta() override;
  std::string GerarMsgLog() override;
  std::string GerarMsgErro(const std::exception& E) override;

private:
  std::string Fversao;
  TqmtTipoAmbiente FtpAmb = TqmtTipoAmbiente::taProducao;
  std::string FverAplic;
  int FcStat = 0;
  std::string FxMotivo;
  int FcUF = 0;
  TDateTime FdhRecbto = 0;
  int FTMed = 0;
  TDateTime FdhRetorno = 0;
  std::string FxObs;
  std::string FHostSVRS = "svrs.rs.gov.br";
};

class TNFeRecepcao : public TNFeWebService, public IServicoNFe {
public:
  TNFeRecepcao(TQuilNFe* AOwner, TNotasFiscais* ANotasFiscais);

  void Clear() override;
  bool Executar() override { return TNFeWebService::Executar(); }
  std::string Msg() const override { return FPMsg; }

  std::string Recibo() const;
  const std::string& versao() const { return Fversao; }
  TqmtTipoAmbiente TpAmb() const { return FTpAmb; }
  const std::string& verAplic() const { return FverAplic; }
  int cStat() const { return FcStat; }
  int cUF() const { return FcUF; }
  const std::string& xMotivo() const { return FxMotivo; }
  TDateTime dhRecbto() const { return FdhRecbto; }
  int TMed() const { return FTMed; }
  const std::string& Protocolo() const { return FProtocolo; }
  std::string Lote() const;
  void SetLote(std::string_view AValue) { FLote = AValue; }
  bool Sincrono() const { return FSincrono; }
  void SetSincrono(bool AValue) { FSincrono = AValue; }
  bool Zipado() const { return FZipado; }
  void SetZipado(bool AValue) { FZipado = AValue; }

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
  bool Assincrono() const;

  std::string FLote;
  std::string FRecibo;
  TNotasFiscais* FNotasFiscais;
  std::string Fversao;
  TqmtTipoAmbiente FTpAmb = TqmtTipoAmbiente::taProducao;
  std::string FverAplic;
  int FcStat = 0;
  int FcUF = 0;
  std::string FxMotivo;
  TDateTime FdhRecbto = 0;
  int FTMed = 0;
  std::string FProtocolo;
  bool FSincrono = false;
  bool FZipado = false;
  TqmtVersaoDF FVersaoDF = TqmtVersaoDF::ve400;
  std::unique_ptr<TRetConsSitNFe> FNFeRetornoSincrono;
  std::unique_ptr<TretEnvDFe> FNFeRetorno;
};

// What the lot's receipt query and the plain receipt query share: the
// collection whose lot it was, the receipt, the answer and the request
// built from them.
class TNFeConsultaRecibo : public TNFeWebService {
public:
  TNFeConsultaRecibo(TQuilNFe* AOwner, TNotasFiscais* ANotasFiscais);

  // Empties the answer; the receipt asked for stays.
  void Clear() override;

  const std::string& versao() const { return FResposta.versao; }
  TqmtTipoAmbiente TpAmb() const { return FResposta.tpAmb; }
  const std::string& verAplic() const { return FResposta.verAplic; }
  int cStat() const { return FResposta.cStat; }
  int cUF() const { return FResposta.cUF; }
  const std::string& xMotivo() const { return FResposta.xMotivo; }
  int cMsg() const { return FResposta.cMsg; }
  const std::string& xMsg() const { return FResposta.xMsg; }
  void SetRecibo(std::string_view AValue) { FRecibo = AValue; }
  TRetConsReciDFe& NFeRetorno() const { return *FNFeRetorno; }

protected:
  void InicializarServico() override;
  void DefinirURL() override;
  void DefinirServicoEAction() override;
  void DefinirDadosMsg() override;
  void DefinirDadosIntegrador() override;
  std::string GerarMsgLog() override;
  // The answer read into NFeRetorno and the summary; its cStat, or 0 (both
  // left empty) when it could not be read.
  int LerResposta();

  TNotasFiscais* FNotasFiscais;
  std::string FRecibo;
  TRespostaRecibo FResposta;
  TqmtVersaoDF FVersaoDF = TqmtVersaoDF::ve400;
  std::unique_ptr<TRetConsReciDFe> FNFeRetorno;
};

class TNFeRetRecepcao : public TNFeConsultaRecibo, public IServicoNFe {
public:
  TNFeRetRecepcao(TQuilNFe* AOwner, TNotasFiscais* ANotasFiscais);

  // Also empties the records of the collection's documents that the last
  // answer filled.
  void Clear() override;
  // Waits, then queries until the lot is no longer in processing (at most
  // Tentativas + 1 queries); true when the final answer confirmed every
  // document of the collection (Msg names each one it did not).
  bool Executar() override;
  std::string Msg() const override { return FPMsg; }

  std::string Recibo() const;
  const std::string& Protocolo() const { return FProtocolo; }
  const std::string& ChaveNFe() const { return FChaveNFe; }

protected:
  bool TratarResposta() override;
  void FinalizarServico() override;
  std::string GerarMsgLog() override;
  std::string GerarPrefixoArquivo() override;
  bool TratarRespostaFinal();

private:
  std::string FProtocolo;
  std::string FChaveNFe;
};

class TNFeRecibo : public TNFeConsultaRecibo {
public:
  TNFeRecibo(TQuilNFe* AOwner, TNotasFiscais* ANotasFiscais);

  void Clear() override;

  const std::string& Recibo() const { return FRecibo; }

protected:
  bool TratarResposta() override;
};

// Voids a range of numbers never issued: the signed request, and the
// processed record (ProcInutNFe) of an answer 102, or 563 for a range
// already voided, which is saved but fails.
class TNFeInutilizacao : public TNFeWebService {
public:
  explicit TNFeInutilizacao(TQuilNFe* AOwner);
  // Empties the answer; what was asked for stays.
  void Clear() override;

  const std::string& ID() const { return FID; }
  const std::string& Protocolo() const { return FProtocolo; }
  int Modelo() const { return FModelo; }
  void SetModelo(int AValue) { FModelo = AValue; }
  int Serie() const { return FSerie; }
  void SetSerie(int AValue) { FSerie = AValue; }
  const std::string& CNPJ() const { return FCNPJ; }
  void SetCNPJ(std::string_view AValue) { FCNPJ = AValue; }
  int Ano() const { return FAno; }
  void SetAno(int AValue) { FAno = AValue; }
  int NumeroInicial() const { return FNumeroInicial; }
  void SetNumeroInicial(int AValue) { FNumeroInicial = AValue; }
  int NumeroFinal() const { return FNumeroFinal; }
  void SetNumeroFinal(int AValue) { FNumeroFinal = AValue; }
  const std::string& Justificativa() const { return FJustificativa; }
  // Trimmed; empty or under 15 characters raises.
  void SetJustificativa(std::string_view AValue);
  const std::string& versao() const { return Fversao; }
  TqmtTipoAmbiente TpAmb() const { return FTpAmb; }
  const std::string& verAplic() const { return FverAplic; }
  int cStat() const { return FcStat; }
  const std::string& xMotivo() const { return FxMotivo; }
  int cUF() const { return FcUF; }
  TDateTime dhRecbto() const { return FdhRecbto; }
  const std::string& XML_ProcInutNFe() const { return FXML_ProcInutNFe; }
  const std::string& NomeArquivo() const { return FNomeArquivo; }

protected:
  void DefinirURL() override;
  void DefinirServicoEAction() override;
  void DefinirDadosMsg() override;
  void DefinirDadosIntegrador() override;
  bool TratarResposta() override;
  std::string GerarMsgLog() override;
  std::string GerarPrefixoArquivo() override;

private:
  std::string FID;
  std::string FProtocolo;
  int FModelo = 0;
  int FSerie = 0;
  std::string FCNPJ;
  int FAno = 0;
  int FNumeroInicial = 0;
  int FNumeroFinal = 0;
  std::string FJustificativa;
  std::string Fversao;
  TqmtTipoAmbiente FTpAmb = TqmtTipoAmbiente::taProducao;
  std::string FverAplic;
  int FcStat = 0;
  std::string FxMotivo;
  int FcUF = 0;
  TDateTime FdhRecbto = 0;
  std::string FNomeArquivo;
  std::string FXML_ProcInutNFe;
};

// The protocol query of one access key. With an owner whose collection
// holds the key's document, that document takes the answer's protocol (or
// its cancellation), its distribution form and, saving, its files; the
// events of the answer go to their own files when asked for.
class TNFeConsulta : public TNFeWebService, public INFeConsulta {
public:
  TNFeConsulta(TQuilNFe* AOwner, TNotasFiscais* ANotasFiscais);
  // Empties the answer; the key and ExtrairEventos stay.
  void Clear() override;
  bool Executar() override { return TNFeWebService::Executar(); }
  std::string Msg() const override { return FPMsg; }

  const std::string& NFeChave() const { return FNFeChave; }
  void SetNFeChave(std::string_view AValue) override;
  bool ExtrairEventos() const { return FExtrairEventos; }
  void SetExtrairEventos(bool AValue) override { FExtrairEventos = AValue; }
  std::string Protocolo() const override { return FProtocolo; }
  TDateTime DhRecbto() const { return FDhRecbto; }
  const std::string& XMotivo() const { return FXMotivo; }
  const std::string& versao() const { return Fversao; }
  TqmtTipoAmbiente TpAmb() const { return FTpAmb; }
  const std::string& verAplic() const { return FverAplic; }
  int cStat() const { return FcStat; }
  int cUF() const { return FcUF; }
  const std::string& RetNFeDFe() const { return FRetNFeDFe; }
  TProcNFe& protNFe() const { return *FprotNFe; }
  TRetCancNFe& retCancNFe() const { return *FretCancNFe; }
  TRetEventoNFeCollection& procEventoNFe() const { return FRetorno->procEventoNFe; }

protected:
  void DefinirURL() override;
  void DefinirServicoEAction() override;
  std::string GerarUFSoap() override;
  void DefinirDadosMsg() override;
  void DefinirDadosIntegrador() override;
  bool TratarResposta() override;
  std::string GerarMsgLog() override;
  std::string GerarPrefixoArquivo() override;

private:
  // The document of the collection the answer belongs to.
  void AtualizarNota(NotaFiscal& ANota, bool AProcessado);
  // Each record into its own file, named by its event's Id.
  void SalvarEventos(const std::vector<std::string>& AEventos);
  // The answer's procEventoNFe elements, as parsed, that are records of
  // the key asked beside their own answers (RespostaDaAutoridade.h), each
  // a record of its own (RegistroDoEvento); each other is named in Msg and
  // left out. Empty without any.
  std::vector<std::string> RegistrosDosEventos();
  // An event's element of the parsed answer as a record of its own: its
  // own version, the layout's namespace, and its elements as they stood.
  std::string RegistroDoEvento(const TQuilXmlNode& AElemento) const;
  // The note's record ARegistro (its NFe and its protocol, as their bytes)
  // with the authority's retEvento of the cancellation the query took, as
  // its bytes in the answer; empty when the answer holds none the judge
  // takes, or the record cannot hold it as it was.
  std::string RegistroComCancelamento(const std::string& ARegistro) const;

  std::string FNFeChave;
  bool FExtrairEventos = false;
  TNotasFiscais* FNotasFiscais;
  std::string FProtocolo;
  TDateTime FDhRecbto = 0;
  std::string FXMotivo;
  std::string Fversao;
  TqmtTipoAmbiente FTpAmb = TqmtTipoAmbiente::taProducao;
  std::string FverAplic;
  int FcStat = 0;
  int FcUF = 0;
  std::string FRetNFeDFe;
  std::unique_ptr<TProcNFe> FprotNFe;
  std::unique_ptr<TRetCancNFe> FretCancNFe;
  // The answer as read; its events are the query's.
  std::unique_ptr<TRetConsSitNFe> FRetorno;
};

// Administration of the NFC-e security code: query, new code, revocation.
// The SOAP header goes in every layout.
class TAdministrarCSCNFCe : public TNFeWebService, public IAdministrarCSCNFCe {
public:
  explicit TAdministrarCSCNFCe(TQuilNFe* AOwner);
  void Clear() override;
  bool Executar() override { return TNFeWebService::Executar(); }
  std::string Msg() const override { return FPMsg; }

  const std::string& RaizCNPJ() const { return FRaizCNPJ; }
  void SetRaizCNPJ(std::string_view AValue) override { FRaizCNPJ = AValue; }
  TqmtIndOperacao indOP() const { return FindOp; }
  void SetindOp(TqmtIndOperacao AValue) override { FindOp = AValue; }
  int idCsc() const { return FIdCSC; }
  void SetIdCSC(int AValue) override { FIdCSC = AValue; }
  const std::string& codigoCsc() const { return FCodigoCSC; }
  void SetCodigoCSC(std::string_view AValue) override { FCodigoCSC = AValue; }
  TRetAdmCSCNFCe& retAdmCSCNFCe() const { return *FretAdmCSCNFCe; }

protected:
  void InicializarServico() override;
  void DefinirServicoEAction() override;
  void DefinirDadosMsg() override;
  bool TratarResposta() override;
  std::string GerarMsgLog() override;
  std::string GerarMsgErro(const std::exception& E) override;

private:
  std::string FRaizCNPJ;
  TqmtIndOperacao FindOp = TqmtIndOperacao::ioConsultaCSC;
  int FIdCSC = 0;
  std::string FCodigoCSC;
  std::unique_ptr<TRetAdmCSCNFCe> FretAdmCSCNFCe;
};

// Any XML to any address, in the SOAP envelope of the NF-e services: the
// body element's namespace is the SOAP action, the header's version the
// XML root's versao. Nothing is saved or logged of the answer.
class TNFeEnvioWebService : public TNFeWebService {
public:
  explicit TNFeEnvioWebService(TQuilNFe* AOwner);
  void Clear() override;

  const std::string& Versao() const { return FVersao; }
  const std::string& XMLEnvio() const { return FXMLEnvio; }
  void SetXMLEnvio(std::string_view AValue) { FXMLEnvio = AValue; }
  const std::string& URLEnvio() const { return FPURLEnvio; }
  void SetURLEnvio(std::string_view AValue) { FPURLEnvio = AValue; }
  // One value with the inherited SoapAction: setting either sets both.
  const std::string& SoapActionEnvio() const { return FPSoapAction; }
  void SetSoapActionEnvio(std::string_view AValue) { FPSoapAction = AValue; }

protected:
  void DefinirURL() override;
  void DefinirServicoEAction() override;
  void DefinirDadosMsg() override;
  std::string GerarVersaoDadosSoap() override;
  bool TratarResposta() override;
  std::string GerarMsgLog() override;
  std::string GerarMsgErro(const std::exception& E) override;

private:
  std::string FXMLEnvio;
  std::string FPURLEnvio;
  std::string FVersao;
};

// The taxpayer register query of a state, by one identifier: setting the
// IE, CNPJ or CPF clears the other two. Mato Grosso on layout 4.00 takes
// the message inside a "consultaCadastro" body element.
class TNFeConsultaCadastro : public TNFeWebService {
public:
  explicit TNFeConsultaCadastro(TQuilNFe* AOwner);
  void Clear() override;

  const std::string& versao() const { return Fversao; }
  const std::string& verAplic() const { return FverAplic; }
  int cStat() const { return FcStat; }
  const std::string& xMotivo() const { return FxMotivo; }
  TDateTime DhCons() const { return FdhCons; }
  int cUF() const { return FcUF; }
  const std::string& UF() const { return FUF; }
  void SetUF(std::string_view AValue) { FUF = AValue; }
  const std::string& IE() const { return FIE; }
  void SetIE(std::string_view AValue);
  const std::string& CNPJ() const { return FCNPJ; }
  void SetCNPJ(std::string_view AValue);
  const std::string& CPF() const { return FCPF; }
  void SetCPF(std::string_view AValue);
  TRetConsCad& RetConsCad() const { return *FRetConsCad; }

protected:
  void InicializarServico() override;
  void FinalizarServico() override;
  void DefinirURL() override;
  void DefinirServicoEAction() override;
  std::string GerarUFSoap() override;
  void DefinirDadosMsg() override;
  void DefinirDadosIntegrador() override;
  bool TratarResposta() override;
  std::string GerarMsgLog() override;

private:
  bool FormaMT() const;

  std::string FOldBodyElement;
  std::string Fversao;
  std::string FverAplic;
  int FcStat = 0;
  std::string FxMotivo;
  std::string FUF;
  std::string FIE;
  std::string FCNPJ;
  std::string FCPF;
  int FcUF = 0;
  TDateTime FdhCons = 0;
  std::unique_ptr<TRetConsCad> FRetConsCad;
};

}  // namespace quil
