#pragma once
// The neighbours the NF-e component, its document collection and its items
// work through, as they see them: the XML writer and the INI reader and
// writer of one document (each item makes its own through a factory the
// component holds), the web-service set, the event and number-voiding
// requests, and the DANFE report that prints documents. They belong to the
// writing, web-service and report layers, which implement these classes and
// are plugged into the component by whoever builds it. An operation that
// needs one that is not there raises EQuilNFeException
// "Componente <class> não associado".
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "foundation/runtime/Component.h"
#include "foundation/runtime/Streams.h"
#include "foundation/runtime/StringList.h"
#include "foundation/runtime/Types.h"
#include "nfe/model/ConversaoDFe.h"
#include "nfe/model/ConversaoNFe.h"

namespace quil {

class TNFe;

// --- Writing and INI exchange of one document ------------------------------------

// What an item sets on its writer before each generation.
struct TNFeXmlWriterOpcoes {
  std::string FormatoAlerta;
  bool RetirarAcentos = true;
  bool RetirarEspacos = true;
  bool IdentarXML = false;
  bool NormatizarMunicipios = false;
  std::string PathArquivoMunicipios;
  bool CamposFatObrigatorios = true;
  TForcarGeracaoTag ForcarGerarTagRejeicao938 = TForcarGeracaoTag::fgtNunca;
  TForcarGeracaoTag ForcarGerarTagRejeicao906 = TForcarGeracaoTag::fgtNunca;
  // The text that stands for a line break inside values.
  std::string QuebraLinha;
};

// The NF-e XML writer over one model, which it does not own. Writing
// computes the access key into the model and never raises for layout
// violations: they become alert lines.
class INFeXmlWriter {
public:
  virtual ~INFeXmlWriter() = default;
  virtual void SetOpcoes(const TNFeXmlWriterOpcoes& Opcoes) = 0;
  virtual void SetIdCSRT(int AValue) = 0;
  virtual void SetCSRT(std::string_view AValue) = 0;
  virtual bool GerarXml() = 0;
  // The XML text of the document written last.
  virtual std::string Xml() const = 0;
  // The alerts of the last run, one per line.
  virtual const TStrings& ListaDeAlertas() const = 0;
};

// Reads an INI file name or INI text into one model.
class INFeIniReader {
public:
  virtual ~INFeIniReader() = default;
  virtual void SetVersaoDF(TqmtVersaoDF AValue) = 0;
  // The numeric codes of the environment and of the emission type.
  virtual void SetAmbiente(int AValue) = 0;
  virtual void SettpEmis(int AValue) = 0;
  virtual bool LerIni(std::string_view AIniString) = 0;
};

// The INI text of one model; raises when its Id is no valid access key.
class INFeIniWriter {
public:
  virtual ~INFeIniWriter() = default;
  virtual std::string GravarIni() = 0;
};

// Each item makes its converters over its own model through these.
using TFabricaNFeXmlWriter = std::function<std::unique_ptr<INFeXmlWriter>(TNFe& NFe)>;
using TFabricaNFeIniReader = std::function<std::unique_ptr<INFeIniReader>(TNFe& NFe)>;
using TFabricaNFeIniWriter = std::function<std::unique_ptr<INFeIniWriter>(TNFe& NFe)>;

// --- Business rules ------------------------------------------------------------------

class NotaFiscal;
class TQuilNFe;

// The authorities' business rules over one document of a component: they
// set the document's ErroRegrasdeNegocios and answer whether every rule
// passed. They stand in a layer above this one, which installs them.
using TRegrasdeNegocios = bool (*)(NotaFiscal& ANota, TQuilNFe& AComponente);

// --- Events and number voiding ------------------------------------------------------

// The type-specific part of an event.
class IDetEvento {
public:
  virtual ~IDetEvento() = default;
  virtual std::string nProt() const = 0;
  virtual void SetnProt(std::string_view AValue) = 0;
  virtual std::string xJust() const = 0;
  virtual void SetxJust(std::string_view AValue) = 0;
  // The layout version of the detail ("1.00").
  virtual std::string versao() const = 0;
  virtual void Setversao(std::string_view AValue) = 0;
  virtual std::string descEvento() const = 0;
  virtual void SetdescEvento(std::string_view AValue) = 0;
  virtual std::string xCondUso() const = 0;
  // An empty text stores the correction letter's standard conditions of use.
  virtual void SetxCondUso(std::string_view AValue) = 0;
  virtual std::string xCorrecao() const = 0;
  virtual void SetxCorrecao(std::string_view AValue) = 0;
};

// One event of a request.
class IInfEvento {
public:
  virtual ~IInfEvento() = default;
  virtual std::string Id() const = 0;
  virtual void SetId(std::string_view AValue) = 0;
  virtual TqmtTipoAmbiente tpAmbiente() const = 0;
  virtual void SettpAmbiente(TqmtTipoAmbiente AValue) = 0;
  virtual std::string CNPJ() const = 0;
  virtual void SetCNPJ(std::string_view AValue) = 0;
  // The stored number, or the key's first two digits when it is 0.
  virtual int cOrgao() const = 0;
  virtual void SetcOrgao(int AValue) = 0;
  virtual std::string chNFe() const = 0;
  virtual void SetchNFe(std::string_view AValue) = 0;
  virtual TDateTime dhEvento() const = 0;
  virtual void SetdhEvento(TDateTime AValue) = 0;
  virtual TqmtTpEvento tpEvento() const = 0;
  virtual void SettpEvento(TqmtTpEvento AValue) = 0;
  virtual int nSeqEvento() const = 0;
  virtual void SetnSeqEvento(int AValue) = 0;
  // The event's layout version ("1.00").
  virtual std::string versaoEvento() const = 0;
  virtual void SetversaoEvento(std::string_view AValue) = 0;
  virtual IDetEvento& detEvento() = 0;
};

class IInfEventoCollectionItem {
public:
  virtual ~IInfEventoCollectionItem() = default;
  virtual IInfEvento& InfEvento() = 0;
};

// The events of a request, in order.
class IInfEventoCollection {
public:
  virtual ~IInfEventoCollection() = default;
  // Appends an empty event.
  virtual IInfEventoCollectionItem& New() = 0;
  virtual IInfEventoCollectionItem& Items(int Index) = 0;
  virtual int Count() const = 0;
  virtual void Clear() = 0;
};

// A request holding a batch of events.
class IEventoNFe {
public:
  virtual ~IEventoNFe() = default;
  virtual IInfEventoCollection& Evento() = 0;
  // Builds XmlEnvio from the events.
  virtual bool GerarXml() = 0;
  virtual std::string XmlEnvio() const = 0;
};

// The number-voiding request. The component only owns it and hands it on
// to the report, which knows its class.
class IinutNFe {
public:
  virtual ~IinutNFe() = default;
};

// --- Web services ----------------------------------------------------------------------

// One service request of the set, run again for every call.
class IServicoNFe {
public:
  virtual ~IServicoNFe() = default;
  // Empties what the last run left.
  virtual void Clear() = 0;
  // False leaves the reason in Msg.
  virtual bool Executar() = 0;
  virtual std::string Msg() const = 0;
};

// The protocol query of one access key.
class INFeConsulta : public IServicoNFe {
public:
  // Keeps the digits; a key that is no valid access key raises.
  virtual void SetNFeChave(std::string_view AValue) = 0;
  virtual void SetExtrairEventos(bool AValue) = 0;
  // The authorisation protocol of the answer.
  virtual std::string Protocolo() const = 0;
};

// The authority's answer to an event batch.
class IRetEventoNFe {
public:
  virtual ~IRetEventoNFe() = default;
  virtual std::string xMotivo() const = 0;
};

// Sends the component's event request.
class INFeEnvEvento : public IServicoNFe {
public:
  virtual void SetidLote(int64_t AValue) = 0;
  virtual const IRetEventoNFe& EventoRetorno() const = 0;
};

// Administration of the NFC-e security code.
class IAdministrarCSCNFCe : public IServicoNFe {
public:
  virtual void SetRaizCNPJ(std::string_view AValue) = 0;
  virtual void SetindOp(TqmtIndOperacao AValue) = 0;
  virtual void SetIdCSC(int AValue) = 0;
  virtual void SetCodigoCSC(std::string_view AValue) = 0;
};

// Documents distributed to a taxpayer.
class IDistribuicaoDFe : public IServicoNFe {
public:
  virtual void SetcUFAutor(int AValue) = 0;
  virtual void SetCNPJCPF(std::string_view AValue) = 0;
  virtual void SetultNSU(std::string_view AValue) = 0;
  virtual void SetNSU(std::string_view AValue) = 0;
  virtual void SetchNFe(std::string_view AValue) = 0;
};

// The NF-e web services of one component. A library exception inside a
// service is logged through the component and raised again unless the log
// handler takes it.
class IWebServices {
public:
  virtual ~IWebServices() = default;
  // The batch reception and its result query.
  virtual IServicoNFe& Enviar() = 0;
  virtual IServicoNFe& Retorno() = 0;
  virtual INFeConsulta& Consulta() = 0;
  virtual INFeEnvEvento& EnvEvento() = 0;
  virtual IAdministrarCSCNFCe& AdministrarCSCNFCe() = 0;
  virtual IDistribuicaoDFe& DistribuicaoDFe() = 0;
  // Sends the collection as batch ALote and, unless a synchronous answer
  // settles it, queries the result; true when every note was authorized.
  // A failure raises, or gives false when the log handler takes it.
  virtual bool Envia(std::string_view ALote, bool ASincrono, bool AZipado) = 0;
  // Voids a range of numbers; a bad CNPJ or a failure raises (false when
  // the log handler takes the failure); true when it was voided.
  virtual bool Inutiliza(std::string_view ACNPJ, std::string_view AJustificativa, int Ano, int Modelo, int Serie,
                         int NumeroInicial, int NumeroFinal) = 0;
};

// --- The DANFE report ---------------------------------------------------------------------

// The printed form of documents, events and voidings. A report is also a
// component: the NF-e component asks it for a free notification, and both
// sides keep their link to each other. A null ANFe means every document of
// the linked component.
class IDANFeReport {
public:
  virtual ~IDANFeReport() = default;

  virtual TqmtTipoImpressao TipoDANFE() const = 0;
  // The file name of the last PDF written.
  virtual std::string ArquivoPDF() const = 0;

  // The linked NF-e component; linking one makes this report its DANFE.
  virtual TComponent* QuilNFe() const = 0;
  virtual void SetQuilNFe(TComponent* Value) = 0;

  virtual void ImprimirDANFE(TNFe* ANFe = nullptr) = 0;
  virtual void ImprimirDANFECancelado(TNFe* ANFe = nullptr) = 0;
  virtual void ImprimirDANFEResumido(TNFe* ANFe = nullptr) = 0;
  virtual void ImprimirDANFEPDF(TNFe* ANFe = nullptr) = 0;
  virtual void ImprimirDANFEPDF(TStream& AStream, TNFe* ANFe = nullptr) = 0;
  virtual void ImprimirDANFEResumidoPDF(TNFe* ANFe = nullptr) = 0;
  virtual void ImprimirDANFEResumidoPDF(TStream& AStream, TNFe* ANFe = nullptr) = 0;
  virtual void ImprimirEVENTO(TNFe* ANFe = nullptr) = 0;
  virtual void ImprimirEVENTOPDF(TNFe* ANFe = nullptr) = 0;
  virtual void ImprimirEVENTOPDF(TStream& AStream, TNFe* ANFe = nullptr) = 0;
  virtual void ImprimirINUTILIZACAO(TNFe* ANFe = nullptr) = 0;
  virtual void ImprimirINUTILIZACAOPDF(TNFe* ANFe = nullptr) = 0;
  virtual void ImprimirINUTILIZACAOPDF(TStream& AStream, TNFe* ANFe = nullptr) = 0;
};

}  // namespace quil
