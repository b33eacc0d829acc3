/*
 * Turns the XML text held in FXmlRetorno into the fields of a TRetEventoNFe, whether it is a
 * stored event with its answer, a batch of events, the answer to a batch or a lone event. LerXml
 * parses the text and picks the readers by the root's local name. The request side goes through
 * Ler_InfEvento into FInfEvento, and from there to the detail, recipient and autXML readers. The
 * answer side goes through Ler_RetEvento, which fills the batch fields and has Ler_InfEventos
 * append one FretEvento entry per accepted answer. Nothing is cleared here, so entries already in
 * the collections stay in front of the new ones.
 */
#include "webservices/RetEventoNFe.h"

#include <memory>

#include "foundation/runtime/Variant.h"
#include "nfe/model/ConversaoDFe.h"
#include "nfe/model/ConversaoNFe.h"
#include "nfe/model/RespostaDaAutoridade.h"
#include "webservices/detail/LeituraXml.h"
#include "xml/QuilXmlBase.h"
#include "xml/QuilXmlDocument.h"

namespace quil {

using detail::Codigo;
using detail::DataHora;
using detail::Filho;
using detail::Inteiro;
using detail::Numero;
using detail::Texto;
using detail::Valor;

// False means empty text, a procEventoNFe or envEvento without an evento, or an exception on the
// way. True does not prove that an event was read: a document without a root, or with a root name
// not handled below, gives true as well.
bool TRetEventoNFe::LerXml() {
  if (FXmlRetorno.empty()) return false;
  try {
    const auto documento = std::make_unique<TQuilXmlDocument>();
    documento->LoadFromXml(FXmlRetorno);
    TQuilXmlNode* raiz = documento->Root();
    if (raiz == nullptr) return true;

    const std::string nome = raiz->LocalName();
    if (nome == "procEventoNFe" || nome == "envEvento") {
      // Read before the evento check, so the version is kept even when that check returns false.
      // Ler_RetEvento reads the same attribute again.
      Fversao = ObterConteudoTag(raiz->Attributes()["versao"]);
      TQuilXmlNode* evento = Filho(raiz, "evento");
      if (evento == nullptr) return false;
      TQuilXmlNode* infEvento = Filho(evento, "infEvento");
      Ler_InfEvento(infEvento);
      // A stored event's answer is its own only when it names it.
      Ler_RetEvento(raiz, nome == "procEventoNFe", infEvento);
    } else if (nome == "retEnvEvento") {
      Ler_RetEvento(raiz);
    } else if (nome == "evento") {
      Ler_InfEvento(Filho(raiz, "infEvento"));
    }
    // The signature of an evento root; the one inside the evento of a
    // procEventoNFe is not a child of the root.
    TQuilXmlNode* assinatura = raiz->Childrens().Find("Signature");
    if (assinatura != nullptr) LerSignature(assinatura, Fsignature);
    return true;
  } catch (...) {
    // Parse errors and failures inside the readers all end here as false. Fields set before the
    // exception keep their new values, so after false the object may be half filled.
    return false;
  }
}

// Reads the batch fields from ANode itself and the single results from its retEvento children.
// With AConferir, each result is first compared with APedido, the infEvento of the request.
void TRetEventoNFe::Ler_RetEvento(TQuilXmlNode* ANode, bool AConferir, TQuilXmlNode* APedido) {
  if (ANode == nullptr) return;
  // Wraps a group as a lookup by field name, the form RetornoDeOutroEvento takes. It holds a bare
  // pointer into the document owned by LerXml, so it must not outlive that call.
  const auto campos = [](TQuilXmlNode* AGrupo) -> TCampoDoGrupo {
    return [AGrupo](std::string_view ANome) { return Texto(AGrupo, ANome); };
  };
  Fversao = ObterConteudoTag(ANode->Attributes()["versao"]);
  // Taken as 64 bits because a batch number such as 3000000000 does not fit a 32-bit int.
  FidLote = ObterConteudoTag(Filho(ANode, "idLote"), tcInt64).AsInt64();
  FtpAmb = Codigo(ANode, "tpAmb", StrToTpAmb);
  FverAplic = Texto(ANode, "verAplic");
  FcOrgao = Inteiro(ANode, "cOrgao");
  FcStat = detail::Situacao(ANode, "cStat");
  FxMotivo = Texto(ANode, "xMotivo");
  // By local name, whatever the prefix, as every answer's element.
  for (TQuilXmlNode* retorno : ANode->Childrens().FindAllSameNs("retEvento")) {
    TQuilXmlNode* infEvento = Filho(retorno, "infEvento");
    // A non-empty result marks the answer of another event. It is skipped without ending the loop:
    // of two retEvento where the first belongs elsewhere, the second is still read.
    if (AConferir && !RetornoDeOutroEvento(campos(APedido), campos(infEvento)).empty()) continue;
    Ler_InfEventos(infEvento);
  }
}

// The null check comes before New, so a retEvento without infEvento adds no blank entry.
void TRetEventoNFe::Ler_InfEventos(TQuilXmlNode* ANode) {
  if (ANode == nullptr) return;
  TRetInfEvento& ret = FretEvento.New()->RetInfEvento;
  // Keeps the infEvento element alone, without the retEvento around it.
  ret.XML = ANode->OuterXml();
  ret.Id = ObterConteudoTag(ANode->Attributes()["Id"]);
  ret.tpAmb = Codigo(ANode, "tpAmb", StrToTpAmb);
  ret.verAplic = Texto(ANode, "verAplic");
  ret.cOrgao = Inteiro(ANode, "cOrgao");
  ret.cStat = detail::Situacao(ANode, "cStat");
  ret.xMotivo = Texto(ANode, "xMotivo");
  ret.chNFe = Texto(ANode, "chNFe");
  ret.tpEvento = Codigo(ANode, "tpEvento", StrToTpEventoNFe);
  ret.xEvento = Texto(ANode, "xEvento");
  ret.nSeqEvento = Inteiro(ANode, "nSeqEvento");
  ret.CNPJDest = Texto(ANode, "CNPJDest");
  // CNPJDest holds whichever document the recipient has: 14 digits for a CNPJ, 11 when it fell
  // back to the CPF.
  if (ret.CNPJDest.empty()) ret.CNPJDest = Texto(ANode, "CPFDest");
  ret.emailDest = Texto(ANode, "emailDest");
  ret.cOrgaoAutor = Inteiro(ANode, "cOrgaoAutor");
  ret.dhRegEvento = DataHora(ANode, "dhRegEvento");
  ret.nProt = Texto(ANode, "nProt");
  for (TQuilXmlNode* pendente : ANode->Childrens().FindAll("chNFePend")) Ler_chNFePend(pendente, ret.chNFePend);
}

void TRetEventoNFe::Ler_chNFePend(TQuilXmlNode* ANode, TRetchNFePendCollection& chNFePend) {
  if (ANode == nullptr) return;
  // Real answers carry the key as the element's own text; a chNFePend
  // child inside it is read when there is one.
  TQuilXmlNode* interno = Filho(ANode, "chNFePend");
  // Read as text because the 44 digits of an access key fit no built-in integer type.
  chNFePend.New()->ChavePend = ObterConteudoTag(interno != nullptr ? interno : ANode, tcStr).AsString();
}

void TRetEventoNFe::Ler_InfEvento(TQuilXmlNode* ANode) {
  if (ANode == nullptr) return;
  FInfEvento.SetId(ObterConteudoTag(ANode->Attributes()["Id"]));
  FInfEvento.SetcOrgao(Inteiro(ANode, "cOrgao"));
  FInfEvento.SettpAmb(Codigo(ANode, "tpAmb", StrToTpAmb));
  FInfEvento.SetCNPJ(ObterConteudoTagCNPJCPF(ANode));
  FInfEvento.SetchNFe(Texto(ANode, "chNFe"));
  FInfEvento.SetdhEvento(DataHora(ANode, "dhEvento"));
  FInfEvento.SettpEvento(Codigo(ANode, "tpEvento", StrToTpEventoNFe));
  FInfEvento.SetnSeqEvento(Inteiro(ANode, "nSeqEvento"));
  FInfEvento.SetversaoEvento(Texto(ANode, "verEvento"));
  Ler_DetEvento(Filho(ANode, "detEvento"));
}

// One reader serves every kind of event: it asks for all the fields without looking at tpEvento,
// and those the event lacks get whatever the helpers return for a missing element.
void TRetEventoNFe::Ler_DetEvento(TQuilXmlNode* ANode) {
  if (ANode == nullptr) return;
  TDetEvento& det = FInfEvento.detEvento();
  det.SetdescEvento(Texto(ANode, "descEvento"));
  det.SetxCorrecao(Texto(ANode, "xCorrecao"));
  det.SetxCondUso(Texto(ANode, "xCondUso"));
  det.SetnProt(Texto(ANode, "nProt"));
  det.SetxJust(Texto(ANode, "xJust"));
  det.SetcOrgaoAutor(Inteiro(ANode, "cOrgaoAutor"));
  det.SettpAutor(Codigo(ANode, "tpAutor", StrToTipoAutor));
  det.SetverAplic(Texto(ANode, "verAplic"));
  det.SetdhEmi(DataHora(ANode, "dhEmi"));
  det.SettpNF(Codigo(ANode, "tpNF", StrToTpNF));
  det.SetIE(Texto(ANode, "IE"));
  det.SetdhEntrega(DataHora(ANode, "dhEntrega"));
  det.SetnDoc(Texto(ANode, "nDoc"));
  det.SetxNome(Texto(ANode, "xNome"));
  det.SetlatGPS(Numero(ANode, "latGPS", tcDe6));
  det.SetlongGPS(Numero(ANode, "longGPS", tcDe6));
  det.SethashComprovante(Texto(ANode, "hashComprovante"));
  det.SetdhHashComprovante(DataHora(ANode, "dhHashComprovante"));
  det.SetnProtEvento(Texto(ANode, "nProtEvento"));
  det.SettpAutorizacao(Codigo(ANode, "tpAutorizacao", StrToAutorizacao));
  det.SetdhTentativaEntrega(DataHora(ANode, "dhTentativaEntrega"));
  det.SetnTentativa(Inteiro(ANode, "nTentativa"));
  det.SettpMotivo(Codigo(ANode, "tpMotivo", StrTotpMotivo));
  det.SetxJustMotivo(Texto(ANode, "xJustMotivo"));
  det.SethashTentativaEntrega(Texto(ANode, "hashTentativaEntrega"));
  det.SetdhHashTentativaEntrega(DataHora(ANode, "dhHashTentativaEntrega"));
  Ler_Dest(Filho(ANode, "dest"));
  Ler_autXML(Filho(ANode, "autXML"));
}

void TRetEventoNFe::Ler_Dest(TQuilXmlNode* ANode) {
  if (ANode == nullptr) return;
  TDetEvento& det = FInfEvento.detEvento();
  TDestinatario& dest = det.dest();
  dest.UF = Texto(ANode, "UF");
  dest.CNPJCPF = ObterConteudoTagCNPJCPF(ANode);
  dest.idEstrangeiro = Texto(ANode, "idEstrangeiro");
  dest.IE = Texto(ANode, "IE");
  // The totals sit inside the dest group in the XML but are stored on the event detail, not on the
  // recipient.
  det.SetvNF(Valor(ANode, "vNF"));
  det.SetvICMS(Valor(ANode, "vICMS"));
  det.SetvST(Valor(ANode, "vST"));
}

void TRetEventoNFe::Ler_autXML(TQuilXmlNode* ANode) {
  if (ANode == nullptr) return;
  FInfEvento.detEvento().autXML().New()->CNPJCPF = ObterConteudoTagCNPJCPF(ANode);
}

}  // namespace quil
