#pragma once
// The NF-e component: the document component for NF-e (model 55) and NFC-e
// (model 65). On top of the base it owns the document collection and the
// correction letters, holds the event and number-voiding requests, the
// web-service set and the converters' factories its owner plugs in, and
// refers to a DANFE report. Its operations check their inputs, fill the
// requests and run the services; their failures are logged and raised
// through GerarException. It also classifies status codes and XML texts,
// builds the NFC-e QR-code texts and the contingency key, and looks up
// web-service addresses and schema files by layout.
#include <memory>
#include <string>
#include <string_view>

#include "foundation/runtime/Currency.h"
#include "foundation/runtime/Streams.h"
#include "foundation/runtime/StringList.h"
#include "nfe/component/ConfiguracoesNFe.h"
#include "nfe/component/NFeInterfaces.h"
#include "nfe/component/NotasFiscais.h"
#include "nfe/component/QuilDFe.h"
#include "nfe/model/ConversaoNFe.h"

namespace quil {

class TNFe;

// The namespace of the national NF-e layout.
inline constexpr std::string_view NAME_SPACE_NFE = "http://www.portalfiscal.inf.br/nfe";

// The correction letters a program prepares before sending them.
class TCartaCorrecao {
public:
  // The request that holds the letters; EQuilNFeException without one.
  IEventoNFe& CCe() const;
  bool CCeAssociado() const { return FCCe != nullptr; }
  void SetCCe(std::unique_ptr<IEventoNFe> AValue) { FCCe = std::move(AValue); }

private:
  std::unique_ptr<IEventoNFe> FCCe;
};

class TQuilNFe : public TQuilDFe {
public:
  explicit TQuilNFe(TComponent* AOwner = nullptr);
  ~TQuilNFe() override;

  TConfiguracoesNFe* Configuracoes() const;
  TNotasFiscais& NotasFiscais() const { return *FNotasFiscais; }
  TCartaCorrecao& CartaCorrecao() const { return *FCartaCorrecao; }

  // The neighbours the owner plugs in; each getter raises
  // EQuilNFeException "Componente <class> não associado" without one.
  IEventoNFe& EventoNFe() const;
  void SetEventoNFe(std::unique_ptr<IEventoNFe> AValue) { FEventoNFe = std::move(AValue); }
  IinutNFe& InutNFe() const;
  void SetInutNFe(std::unique_ptr<IinutNFe> AValue) { FInutNFe = std::move(AValue); }
  IWebServices& WebServices() const;
  void SetWebServices(std::unique_ptr<IWebServices> AValue) { FWebServices = std::move(AValue); }
  const TFabricaNFeXmlWriter& FabricaNFeXmlWriter() const { return FFabricaNFeXmlWriter; }
  void SetFabricaNFeXmlWriter(TFabricaNFeXmlWriter AValue) { FFabricaNFeXmlWriter = std::move(AValue); }
  const TFabricaNFeIniReader& FabricaNFeIniReader() const { return FFabricaNFeIniReader; }
  void SetFabricaNFeIniReader(TFabricaNFeIniReader AValue) { FFabricaNFeIniReader = std::move(AValue); }
  const TFabricaNFeIniWriter& FabricaNFeIniWriter() const { return FFabricaNFeIniWriter; }
  void SetFabricaNFeIniWriter(TFabricaNFeIniWriter AValue) { FFabricaNFeIniWriter = std::move(AValue); }
  // Null until the rules are installed.
  TRegrasdeNegocios RegrasdeNegocios() const { return FRegrasdeNegocios; }
  void SetRegrasdeNegocios(TRegrasdeNegocios AValue) { FRegrasdeNegocios = AValue; }

  // The report that prints; linking one links it back to this component.
  IDANFeReport* DANFE() const { return FDANFE; }
  void SetDANFE(IDANFeReport* Value);

  TStatusQuilNFe Status() const { return FStatus; }
  // OnStatusChange hears of every change.
  void SetStatus(TStatusQuilNFe stNewStatus);

  // "NFCe" for the model 65, else "NFe".
  std::string GetNomeModeloDFe() override;
  std::string GetNameSpaceURI() override;
  // Through the service's layout and that layout's schema; empty for a name
  // that is no service.
  std::string NomeServicoToNomeSchema(std::string_view NomeServico) override;

  // --- Classifiers ----------------------------------------------------------------

  static bool CstatConfirmada(int AValue);
  static bool CstatProcessado(int AValue);
  static bool CstatCancelada(int AValue);
  // The use of the note denied (110, 301, 302, 303): like an authorization,
  // the authority's final word on that note, its protocol kept as one.
  static bool CstatDenegada(int AValue);
  // Whether batch authorisation (rather than the older reception) applies.
  static bool EhAutorizacao(TqmtVersaoDF AVersao, TqmtModeloDF AModelo, int AUFCodigo);
  // The schema of an XML text, by the first marker it holds.
  static TSchemaNFe IdentificaSchema(std::string_view AXML);

  // --- Web-service operations -----------------------------------------------------

  // The operations below report success only when the authority did what
  // was asked (the statuses docs/ARCHITECTURE.md lists beside the judge of
  // answers); otherwise they raise the service's message, naming the
  // authority's status and reason, or give false when the log handler
  // takes it. A check of what was given that the log handler takes lets
  // the operation go on.

  // Signs, validates and sends the loaded documents as batch ALote; with
  // Imprimir and a report, prints those confirmed. True when every note
  // was authorized.
  bool Enviar(std::string_view ALote, bool Imprimir = true, bool Sincrono = false, bool Zipado = false);
  bool Enviar(int ALote, bool Imprimir = true, bool Sincrono = false, bool Zipado = false);
  // With a key: the collection emptied and that key queried; else the key
  // of every loaded document. True when each note is authorized or
  // cancelled; else the first failure's message, once every key was asked.
  bool Consultar(std::string_view AChave = "", bool AExtrairEventos = false);
  // Cancels every loaded document with the protocol its query returns;
  // true when the authority registered each cancellation.
  bool Cancelamento(std::string_view AJustificativa, int ALote = 0);
  // Sends a copy of every letter prepared in CartaCorrecao.
  bool EnviarCartaCorrecao(int idLote);
  // Sends the event request, completing its events from the loaded
  // documents; true when the authority registered every event.
  bool EnviarEvento(int idLote);
  bool Inutilizar(std::string_view ACNPJ, std::string_view AJustificativa, int AAno, int ASerie, int ANumInicial,
                  int ANumFinal);
  bool AdministrarCSC(std::string_view ARaizCNPJ, TqmtIndOperacao AIndOP, int AIdCSC, std::string_view ACodigoCSC);
  bool DistribuicaoDFe(int AcUFAutor, std::string_view ACNPJCPF, std::string_view AultNSU, std::string_view ANSU,
                       std::string_view AchNFe = "");
  bool DistribuicaoDFePorUltNSU(int AcUFAutor, std::string_view ACNPJCPF, std::string_view AultNSU);
  bool DistribuicaoDFePorNSU(int AcUFAutor, std::string_view ACNPJCPF, std::string_view ANSU);
  bool DistribuicaoDFePorChaveNFe(int AcUFAutor, std::string_view ACNPJCPF, std::string_view AchNFe);

  // --- Events printed and mailed ----------------------------------------------------

  void ImprimirEvento();
  void ImprimirEventoPDF();
  void ImprimirInutilizacao();
  void ImprimirInutilizacaoPDF();
  // The event request's XML (generated first when empty) alone in the stream.
  bool GravarStream(TStream& AStream);
  void EnviarEmailEvento(std::string_view sPara, std::string_view sAssunto, const TStrings* sMensagem = nullptr,
                         const TStrings* sCC = nullptr, const TStrings* Anexos = nullptr,
                         const TStrings* sReplyTo = nullptr);
  // The base operation, with the status stNFeEmail while it runs.
  void EnviarEmail(std::string_view sPara, std::string_view sAssunto, const TStrings* sMensagem = nullptr,
                   const TStrings* sCC = nullptr, const TStrings* Anexos = nullptr, TStream* StreamNFe = nullptr,
                   std::string_view NomeArq = "", const TStrings* sReplyTo = nullptr,
                   const TStrings* sBCC = nullptr) override;

  // --- NFC-e QR code, consultation address and contingency key ------------------------

  // The text of the QR-code version in force for the document's layout.
  std::string GetURLQRCode(const TNFe& FNFe);
  std::string GetURLQRCodeV1(const TNFe& FNFe);
  std::string GetURLQRCodeV2(const TNFe& FNFe);
  std::string GetURLQRCodeV3(const TNFe& FNFe);
  // The same from loose values, Versao being the layout version.
  std::string GetURLQRCode(int CUF, TqmtTipoAmbiente TipoAmbiente, std::string_view AChaveNFe,
                           std::string_view Destinatario, TDateTime DataHoraEmissao, Currency ValorTotalNF,
                           Currency ValorTotalICMS, std::string_view DigestValue, double Versao);
  std::string GetURLConsultaNFCe(int CUF, TqmtTipoAmbiente TipoAmbiente, double Versao);
  // Layout 4.00: the configured version, at least 1.00; earlier: none.
  static TqmtVersaoQrCode AjustarVersaoQRCode(TqmtVersaoQrCode AVersaoQRCode, TqmtVersaoDF AVersaoXML);
  // The 36 digits of the contingency key.
  std::string GerarChaveContingencia(const TNFe& FNFe);
  // The check digit of 35 digits; false (and 0) for anything else.
  static bool GerarDigito_Contigencia(int& Digito, std::string_view chave);

  // --- Addresses and schemas ---------------------------------------------------------

  using TQuilDFe::LerServicoDeParams;
  using TQuilDFe::LerVersaoDeParams;
  // The configured model, environment and layout version; the authoriser is
  // the configured state, or the contingency authoriser of the emission type.
  void LerServicoDeParams(TLayOut LayOutServico, double& Versao, std::string& URL, std::string& Servico,
                          std::string& SoapAction);
  // The section of the services INI that authorises for a state: the
  // state's own, or the contingency authoriser of the emission type.
  static std::string Autorizador(TqmtTipoEmissao ATipoEmissao, std::string_view AUF);
  // The version the lookup settles on for the configured state, "0.00".
  std::string LerVersaoDeParams(TLayOut LayOutServico);
  // The schema file of the layout's service for the version (with its
  // folder); empty when the service has no schema or no file qualifies.
  std::string GerarNomeArqSchema(TLayOut ALayOut, double VersaoServico);
  // The event schema's file name in the schema folder (not looked for);
  // empty for version 0.
  std::string GerarNomeArqSchemaEvento(TSchemaNFe ASchemaEventoNFe, double VersaoServico);

protected:
  std::unique_ptr<TConfiguracoes> CreateConfiguracoes() override;
  void Notification(TComponent* AComponent, TOperation Operation) override;

private:
  // The report, or "Componente DANFE não associado." through GerarException
  // (null when the log handler took it).
  IDANFeReport* DANFEParaImprimir();
  // The loaded document whose key holds the digits of AChave; null for none.
  NotaFiscal* NotaDaChave(std::string_view AChave) const;
  // Integrity token and secret of the QR-code versions 1 and 2.
  std::string SegredoQRCode(std::string_view AChave);
  std::string EnderecoQRCode(int CUF, TqmtTipoAmbiente TipoAmbiente, double Versao);

  std::unique_ptr<TNotasFiscais> FNotasFiscais;
  std::unique_ptr<TCartaCorrecao> FCartaCorrecao;
  std::unique_ptr<IEventoNFe> FEventoNFe;
  std::unique_ptr<IinutNFe> FInutNFe;
  std::unique_ptr<IWebServices> FWebServices;
  TFabricaNFeXmlWriter FFabricaNFeXmlWriter;
  TFabricaNFeIniReader FFabricaNFeIniReader;
  TFabricaNFeIniWriter FFabricaNFeIniWriter;
  TRegrasdeNegocios FRegrasdeNegocios = nullptr;
  IDANFeReport* FDANFE = nullptr;
  // The report as a component, kept beside it: a report being destroyed
  // can no longer be asked for it.
  TComponent* FDANFEComponente = nullptr;
  TStatusQuilNFe FStatus = TStatusQuilNFe::stIdle;
};

}  // namespace quil
