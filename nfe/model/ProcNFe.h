#pragma once
// The authorization answer of the tax authority for one NF-e (its protocol),
// and the distribution file "nfeProc" that wraps the signed NF-e with it.
#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "foundation/runtime/Types.h"
#include "nfe/model/ConversaoDFe.h"
#include "nfe/model/ModelBase.h"
#include "xml/Gerador.h"

namespace quil {

// A stored answer of the authority, parsed as every answer is read: its
// elements by their local names, whatever their prefix; text inside a
// comment or a CDATA section is none.
//
// The protocol element (prot<ATagDFe>) of a receipt query's answer whose
// infProt names the key AChave, as it stood in the answer (its namespace
// declared), with AnProt its number; empty when the answer holds none of
// that key, or is no XML.
std::string ProtocoloDoReciboGuardado(std::string_view AResposta, std::string_view ATagDFe, std::string_view AChave,
                                      std::string& AnProt);
// The fields a protocol made from a protocol query's answer takes, by
// name (tpAmb, verAplic, ch<ATagDFe>, dhRecbto, nProt, digVal, cStat,
// xMotivo, cMsg, xMsg): each the first element of its name in the answer
// (the answer's own before its protocol's), dhRecbto and nProt from the
// cancellation's part (infCanc) of a cancelled note (101, 151, 155), else
// from the protocol's (infProt). Empty for what the answer lacks.
std::map<std::string, std::string, std::less<>> CamposDaSituacaoGuardada(std::string_view AResposta,
                                                                         std::string_view ATagDFe);

class TProcNFe : public TModelAssign<TProcNFe> {
public:
  // File names read only when neither XML text is given.
  std::string PathNFe;
  std::string PathRetConsReciNFe;
  std::string PathRetConsSitNFe;

  TqmtTipoAmbiente tpAmb = TqmtTipoAmbiente::taProducao;
  // The authority's application version; its first two characters name the state.
  std::string verAplic;
  std::string chNFe;
  TDateTime dhRecbto = 0;
  std::string nProt;
  std::string digVal;
  int cStat = 0;
  std::string xMotivo;
  // The layout version written as text, such as "4.00".
  std::string Versao;
  int cMsg = 0;
  std::string xMsg;

  // The signed NF-e and the protNFe element, as XML text.
  std::string XML_NFe;
  std::string XML_prot;

  // Empties what the authority's protocol fills (environment, application,
  // key, reception, number, digest, status and messages); the XML texts,
  // paths and version stay.
  void LimparProtocolo();

  // The generator of the distribution file; copies never carry it.
  TGerador& Gerador() const { return *FGerador; }
  // The distribution file into Gerador().ArquivoFormatoXML. With both texts
  // empty, they are first made from the files and the fields (and written
  // back here). The protocol must name the note (ProtocoloDeOutraNFe): one
  // of another note is refused with an alert (XR07). True when the file was
  // written; otherwise the alert lines say why and ArquivoFormatoXML keeps
  // what it held.
  bool GerarXML();

private:
  std::string ProtocoloDoRecibo();
  std::string ProtocoloDaSituacao();
  std::string ProtocoloDosCampos() const;

  TGeradorProprio FGerador;
};

}  // namespace quil
