#pragma once
// The NF-e event request: a batch of events written as the envEvento XML
// that the event service signs and sends, read back from an event's XML,
// or loaded from the event INI form. It is the event request the document
// component owns (IEventoNFe).
//
// Writing computes every event's Id into the model and never fails on
// content: every violation of size, presence, count or check digit becomes
// a line of ListaDeAlertas, and the element is written all the same.
// XmlEnvio holds the envEvento element without an XML declaration and
// without line breaks, each evento declaring the NF-e namespace itself, so
// that the service can cut out and sign every event on its own.
//
// Not thread-safe: a request belongs to one thread.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "foundation/util/QuilBase.h"
#include "nfe/component/NFeInterfaces.h"
#include "nfe/model/ConversaoDFe.h"
#include "webservices/EventoModelo.h"
#include "xml/QuilXmlWriter.h"

namespace quil {

// Raised for a file name the request cannot give.
QUIL_DECLARE_EXCEPTION(EventoException, EQuilException)

class TEventoNFe : public TQuilXmlWriter, public IEventoNFe {
public:
  TEventoNFe();
  ~TEventoNFe() override;

  int64_t idLote() const { return FidLote; }
  void SetidLote(int64_t AValue) { FidLote = AValue; }
  TInfEventoCollection& Evento() override { return FEvento; }
  const TInfEventoCollection& Evento() const { return FEvento; }
  // Copies the events of AValue into the request's own list.
  void SetEvento(const TInfEventoCollection& AValue) { FEvento.Assign(AValue); }
  // The layout version of every versao attribute and of verEvento.
  const std::string& Versao() const { return FVersao; }
  void SetVersao(std::string_view AValue) { FVersao = AValue; }
  // Takes AValue over in place of the options held, which it frees.
  void SetOpcoes(std::unique_ptr<TQuilXmlWriterOptions> AValue) { FOpcoes = std::move(AValue); }
  std::string XmlEnvio() const override { return FXmlEnvio; }

  // Writes the whole request into Document and XmlEnvio, the alerts into
  // ListaDeAlertas, each started afresh. Always true.
  bool GerarXml() override;

  using TQuilXmlWriter::ObterNomeArquivo;
  // The name under which a request of the event type is saved: the batch
  // number or the first event's key, and a suffix by type. EventoException
  // for a type without a name, and for a key-based name without events.
  std::string ObterNomeArquivo(TqmtTpEvento tpEvento);

  // Appends the event read from the file (its lines joined with line
  // breaks); a file that cannot be read raises its error.
  bool LerXML(const std::string& CaminhoArquivo);
  // Appends one event read from the text, whatever the reading gave; false
  // when the event reader could not read it. A procEventoNFe whose retEvento
  // names another event leaves the item without an answer.
  bool LerXMLFromString(std::string_view AXML);
  // Replaces the events with those of the INI text, or of the INI file it
  // names; with CCe every event is a correction letter. Always true; a
  // text that is no INI and names no file, and a date or amount that does
  // not convert, raise.
  bool LerFromIni(std::string_view AIniString, bool CCe = false);

protected:
  std::unique_ptr<TQuilXmlWriterOptions> CreateOptions() override;

  std::unique_ptr<TQuilXmlNode> Gerar_Evento(TInfEventoCollectionItem& Item);
  std::unique_ptr<TQuilXmlNode> Gerar_InfEvento(const TInfEvento& InfEvento);
  // A detEvento holding the event's descEvento.
  std::unique_ptr<TQuilXmlNode> NovoDetEvento(const TInfEvento& InfEvento);
  // The detEvento of the event's type; null for a type that has none.
  std::unique_ptr<TQuilXmlNode> Gerar_DetEvento(const TInfEvento& InfEvento);
  void Gerar_Evento_EPEC(TQuilXmlNode& Det, const TInfEvento& InfEvento);
  std::unique_ptr<TQuilXmlNode> Gerar_DestNFe(const TDetEvento& Det);
  std::unique_ptr<TQuilXmlNode> Gerar_DestNFCe(const TDetEvento& Det);
  void Gerar_ItemPedido(TQuilXmlNode& Det, const TitemPedidoCollection& itemPedido);
  void Gerar_AutXml(TQuilXmlNode& Det, const evento::TautXMLCollection& autXML);
  void Gerar_DetalhePagamento(TQuilXmlNode& Det, const TdetPagCollection& detPag);

private:
  // The recipient's identification, shared by the two recipient groups.
  void Gerar_IdentificacaoDest(TQuilXmlNode& Dest, const TDestinatario& Destinatario);

  int64_t FidLote = 0;
  TInfEventoCollection FEvento;
  std::string FVersao;
  std::string FXmlEnvio;
};

}  // namespace quil
