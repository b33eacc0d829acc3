#pragma once
// The reader of the XML around NF-e events: the authority's reply to a batch
// (retEnvEvento), a processed event as stored and distributed
// (procEventoNFe), a request batch (envEvento) and a single signed event
// (evento). It fills the event model: the reply's fields and one item per
// retEvento, the event itself and its signature.
//
// Event XML comes from other parties: reading never raises and never
// touches a file or the network. An instance is meant to be read once;
// reading again appends to the reply events and to the detail's autXML.
#include <cstdint>
#include <string>
#include <string_view>

#include "foundation/runtime/Types.h"
#include "foundation/util/QuilBase.h"
#include "nfe/component/NFeInterfaces.h"
#include "webservices/EventoModelo.h"
#include "xml/Signature.h"

namespace quil {

class TQuilXmlNode;

class TRetInfEventoCollectionItem : public TModelAssign<TRetInfEventoCollectionItem> {
public:
  TRetInfEvento RetInfEvento;
};
class TRetInfEventoCollection : public TModelCollection<TRetInfEventoCollectionItem> {};

class TRetEventoNFe : public IRetEventoNFe {
public:
  int64_t idLote() const { return FidLote; }
  // The versao attribute of the root.
  const std::string& versao() const { return Fversao; }
  TqmtTipoAmbiente tpAmb() const { return FtpAmb; }
  const std::string& verAplic() const { return FverAplic; }
  int cStat() const { return FcStat; }
  int cOrgao() const { return FcOrgao; }
  std::string xMotivo() const override { return FxMotivo; }
  // One item per retEvento of the reply, in document order.
  TRetInfEventoCollection& retEvento() { return FretEvento; }
  const TRetInfEventoCollection& retEvento() const { return FretEvento; }
  // The event read from an evento element.
  TInfEvento& InfEvento() { return FInfEvento; }
  const TInfEvento& InfEvento() const { return FInfEvento; }
  TSignature& signature() { return Fsignature; }
  const TSignature& signature() const { return Fsignature; }
  // Bytes in the system code page that a caller keeps here; never read or
  // written by the reader.
  const std::string& XML() const { return FXML; }
  void SetXML(std::string_view AValue) { FXML = AValue; }
  // The text to read.
  const std::string& XmlRetorno() const { return FXmlRetorno; }
  void SetXmlRetorno(std::string_view AValue) { FXmlRetorno = AValue; }

  // False for an empty text, and when reading meets any error (a text that
  // is no XML, an envEvento or procEventoNFe without evento, a date that is
  // none); what was read before the error stays.
  bool LerXml();

  // The steps of the reading, each over one element; a missing one is
  // passed over.
  // With AConferir (a stored event), a retEvento that names another event
  // than APedido (the evento's infEvento) is not read: it is no answer of
  // this one.
  void Ler_RetEvento(TQuilXmlNode* ANode, bool AConferir = false, TQuilXmlNode* APedido = nullptr);
  void Ler_InfEventos(TQuilXmlNode* ANode);
  void Ler_chNFePend(TQuilXmlNode* ANode, TRetchNFePendCollection& chNFePend);
  void Ler_InfEvento(TQuilXmlNode* ANode);
  void Ler_DetEvento(TQuilXmlNode* ANode);
  void Ler_Dest(TQuilXmlNode* ANode);
  void Ler_autXML(TQuilXmlNode* ANode);

private:
  int64_t FidLote = 0;
  std::string Fversao;
  TqmtTipoAmbiente FtpAmb = TqmtTipoAmbiente::taProducao;
  std::string FverAplic;
  int FcStat = 0;
  int FcOrgao = 0;
  std::string FxMotivo;
  TRetInfEventoCollection FretEvento;
  TInfEvento FInfEvento;
  TSignature Fsignature;
  std::string FXML;
  std::string FXmlRetorno;
};

}  // namespace quil
