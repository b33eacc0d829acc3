#include "nfe/model/ProcNFe.h"

#include <vector>

#include "foundation/runtime/DateTime.h"
#include "foundation/runtime/FileReading.h"
#include "foundation/runtime/NumberText.h"
#include "foundation/runtime/StrUtilsEx.h"
#include "foundation/runtime/Utf8.h"
#include "foundation/util/QuilUtilBase.h"
#include "foundation/util/QuilUtilDateTime.h"
#include "foundation/util/QuilUtilStrings.h"
#include "foundation/util/QuilUtilXml.h"
#include "nfe/model/RespostaDaAutoridade.h"
#include "xml/CodificacaoXml.h"
#include "xml/DocumentoLido.h"
#include "xml/Leitor.h"
#include "xml/QuilLibXml2.h"
#include "xml/QuilXmlDocument.h"
#include "xml/XmlConsts.h"

namespace quil {

namespace {

constexpr std::string_view kNamespaceNFe = "http://www.portalfiscal.inf.br/nfe";
constexpr std::string_view kArquivoNaoEncontrado = "Arquivo não encontrado";

// A file named is there (a link leading to one too); what it is, the
// reading judges.
bool ArquivoExiste(const std::string& Caminho) { return !Caminho.empty() && !FileIsMissing(Caminho); }

std::string Elemento(std::string_view Tag, std::string_view Conteudo) {
  return "<" + std::string(Tag) + ">" + std::string(Conteudo) + "</" + std::string(Tag) + ">";
}

std::string ProtNFe(std::string_view Versao, std::string_view Id, std::string_view Filhos) {
  return "<protNFe versao=\"" + EscaparValorXml(Versao, true) + "\"><infProt Id=\"" + std::string(Id) + "\">" +
         std::string(Filhos) + "</infProt></protNFe>";
}

}  // namespace

namespace {

// The first element of the local name at or under ANode, in the order of
// the document; every one of it, the outer one of two nested.
xmlNodePtr Descendente(xmlNodePtr ANode, std::string_view ANome) {
  if (ANode == nullptr || ANode->type != XML_ELEMENT_NODE) return nullptr;
  if (XmlLocalName(ANode) == ANome) return ANode;
  for (xmlNodePtr filho = ANode->children; filho != nullptr; filho = filho->next)
    if (xmlNodePtr achado = Descendente(filho, ANome)) return achado;
  return nullptr;
}
void Descendentes(xmlNodePtr ANode, std::string_view ANome, std::vector<xmlNodePtr>& AAchados) {
  if (ANode == nullptr || ANode->type != XML_ELEMENT_NODE) return;
  if (XmlLocalName(ANode) == ANome) {
    AAchados.push_back(ANode);
    return;
  }
  for (xmlNodePtr filho = ANode->children; filho != nullptr; filho = filho->next) Descendentes(filho, ANome, AAchados);
}

// The trimmed text of the first element of the name at or under ANode.
std::string TextoDe(xmlNodePtr ANode, std::string_view ANome) {
  xmlNodePtr campo = Descendente(ANode, ANome);
  if (campo == nullptr) return {};
  xmlChar* conteudo = quil::xmlNodeGetContent(campo);
  std::string texto = conteudo ? std::string(reinterpret_cast<const char*>(conteudo)) : std::string();
  if (conteudo) quil::xmlFree(conteudo);
  return Trim(texto);
}

// The root of the answer, parsed; null (and ADocumento empty) when it is
// no XML.
xmlNodePtr RaizDaResposta(TQuilXmlDocument& ADocumento, std::string_view AResposta) {
  try {
    ADocumento.LoadFromXml(AResposta);
  } catch (const std::exception&) {
    return nullptr;
  }
  return ADocumento.Root() != nullptr ? ADocumento.Root()->XmlNode() : nullptr;
}

}  // namespace

std::string ProtocoloDoReciboGuardado(std::string_view AResposta, std::string_view ATagDFe, std::string_view AChave,
                                      std::string& AnProt) {
  TQuilXmlDocument documento;
  std::vector<xmlNodePtr> protocolos;
  Descendentes(RaizDaResposta(documento, AResposta), "prot" + std::string(ATagDFe), protocolos);
  for (xmlNodePtr protocolo : protocolos) {
    xmlNodePtr inf = Descendente(protocolo, "infProt");
    if (Trim(AChave).empty() || TextoDe(inf, "ch" + std::string(ATagDFe)) != AChave) continue;
    AnProt = TextoDe(inf, "nProt");
    return XmlElementInContext(protocolo);
  }
  return {};
}

std::map<std::string, std::string, std::less<>> CamposDaSituacaoGuardada(std::string_view AResposta,
                                                                         std::string_view ATagDFe) {
  TQuilXmlDocument documento;
  xmlNodePtr raiz = RaizDaResposta(documento, AResposta);
  const std::string situacao = TextoDe(raiz, "cStat");
  const bool cancelada = situacao == "101" || situacao == "151" || situacao == "155";
  xmlNodePtr parte = Descendente(raiz, cancelada ? "infCanc" : "infProt");
  std::map<std::string, std::string, std::less<>> campos;
  const std::string chave = "ch" + std::string(ATagDFe);
  for (const std::string_view nome :
       {std::string_view("tpAmb"), std::string_view("verAplic"), std::string_view(chave), std::string_view("digVal"),
        std::string_view("cStat"), std::string_view("xMotivo"), std::string_view("cMsg"), std::string_view("xMsg")})
    campos[std::string(nome)] = TextoDe(raiz, nome);
  for (const std::string_view nome : {"dhRecbto", "nProt"}) campos[std::string(nome)] = TextoDe(parte, nome);
  return campos;
}

void TProcNFe::LimparProtocolo() {
  tpAmb = TqmtTipoAmbiente::taProducao;
  verAplic.clear();
  chNFe.clear();
  dhRecbto = 0;
  nProt.clear();
  digVal.clear();
  cStat = 0;
  xMotivo.clear();
  cMsg = 0;
  xMsg.clear();
}

bool TProcNFe::GerarXML() {
  TGerador& gerador = Gerador();
  TStringList& alertas = gerador.ListaDeAlertas();
  alertas.Clear();

  if (XML_NFe.empty() && XML_prot.empty()) {
    std::string nfe;
    if (ArquivoExiste(PathNFe))
      nfe = LerArquivoXml(PathNFe);
    else
      gerador.wAlerta("XR04", "NFE", "NFE", kArquivoNaoEncontrado);
    // The key of the note its reader reads, never a text searched for.
    chNFe = AtributoDoElementoLido(nfe, "NFe", "infNFe", "Id", kNamespaceNFe);
    if (chNFe.starts_with("NFe")) chNFe.erase(0, 3);
    if (Trim(chNFe).empty()) gerador.wAlerta("XR01", "ID/NFE", "Numero da chave da NFe", ERR_MSG_VAZIO);

    bool pelosCampos = false;
    if (PathRetConsReciNFe.empty() && PathRetConsSitNFe.empty()) {
      if (!chNFe.empty() || !nProt.empty())
        pelosCampos = true;
      else
        gerador.wAlerta("XR06", "RECIBO/SITUAÇÃO", "RECIBO/SITUAÇÃO", kArquivoNaoEncontrado);
    }
    std::string protocolo;
    if (!PathRetConsReciNFe.empty() && PathRetConsSitNFe.empty()) protocolo = ProtocoloDoRecibo();
    if (PathRetConsReciNFe.empty() && !PathRetConsSitNFe.empty()) protocolo = ProtocoloDaSituacao();
    if (pelosCampos) protocolo = ProtocoloDosCampos();
    XML_NFe = std::move(nfe);
    XML_prot = std::move(protocolo);
  }

  // A file that cannot be made is never reported as made: a missing text
  // that no alert explains yet gets one.
  if (alertas.Count() == 0) {
    if (XML_NFe.empty()) gerador.wAlerta("XR01", "NFE", "XML da NFe", ERR_MSG_VAZIO);
    if (XML_prot.empty()) gerador.wAlerta("XR01", "PROTNFE", "XML do protocolo", ERR_MSG_VAZIO);
  }
  // The NF-e its reader reads, as parsed (the root, or the one NFe of the
  // root: an nfeProc's, a lot's), whatever its namespace's spelling
  // (declared on it or inherited), never a text cut out: a copy in a
  // comment or a CDATA section is no element. It goes into the record as
  // the bytes it was signed as, with every namespace in scope as it had
  // them: a rewrite of it, or a namespace more in its scope, is not what
  // was signed.
  const TElementoEmBytes nfe =
      alertas.Count() == 0 ? ElementoLidoEmBytes(XML_NFe, "NFe", kNamespaceNFe) : TElementoEmBytes();
  if (alertas.Count() == 0 && nfe.Bytes.empty()) gerador.wAlerta("XR04", "NFE", "NFE", ERR_MSG_INVALIDO);
  if (alertas.Count() != 0) return false;
  // Only the note's own protocol: one that names another note would make
  // a record that no check, nor the reader, takes as authorized.
  const std::string outra = ProtocoloDeOutraNFeNoTexto("<nfeProc xmlns=\"" + std::string(kNamespaceNFe) + "\">" +
                                                       nfe.EmContexto + XML_prot + "</nfeProc>");
  if (!outra.empty()) {
    gerador.wAlerta("XR07", "PROTNFE", "Protocolo da NFe", outra);
    return false;
  }
  const TElementoEmBytes protocolo = ElementoLidoEmBytes(XML_prot, "protNFe", kNamespaceNFe);
  if (protocolo.Bytes.empty()) {
    gerador.wAlerta("XR04", "PROTNFE", "Protocolo da NFe", ERR_MSG_INVALIDO);
    return false;
  }
  std::string erro;
  const std::string registro = EnvelopeDeElementos(
      "nfeProc", kNamespaceNFe, "versao=\"" + EscaparValorXml(Versao, true) + "\"", {&nfe, &protocolo}, erro);
  if (registro.empty()) {
    gerador.wAlerta("XR04", "NFE", "NFE", "NFe " + chNFe + " não pode ser guardada como foi assinada: " + erro);
    return false;
  }

  gerador.SetArquivoFormatoXML({});
  gerador.wGrupo("?xml version=\"1.0\" encoding=\"UTF-8\"?", "", false);
  gerador.wTexto(registro);
  return alertas.Count() == 0;
}

std::string TProcNFe::ProtocoloDoRecibo() {
  TGerador& gerador = Gerador();
  if (!ArquivoExiste(PathRetConsReciNFe)) {
    gerador.wAlerta("XR06", "PROTOCOLO", "PROTOCOLO", kArquivoNaoEncontrado);
    return {};
  }
  // Only this document's protocol: a number set before the call, or a
  // blank key, never takes the protocol of another document.
  std::string numero;
  std::string protocolo = ProtocoloDoReciboGuardado(LerArquivoXml(PathRetConsReciNFe), "NFe", Trim(chNFe), numero);
  if (protocolo.empty() || numero.empty()) {
    gerador.wAlerta("XR01", "PROTOCOLO/NFe", "Numero do protocolo", ERR_MSG_VAZIO);
    return {};
  }
  nProt = numero;
  return protocolo;
}

std::string TProcNFe::ProtocoloDaSituacao() {
  if (!ArquivoExiste(PathRetConsSitNFe)) {
    Gerador().wAlerta("XR06", "SITUAÇÃO", "SITUAÇÃO", kArquivoNaoEncontrado);
    return {};
  }
  // Cancelled documents answer with the cancellation's part.
  const auto campos = CamposDaSituacaoGuardada(LerArquivoXml(PathRetConsSitNFe), "NFe");
  std::string filhos;
  for (const std::string_view nome :
       {"tpAmb", "verAplic", "chNFe", "dhRecbto", "nProt", "digVal", "cStat", "xMotivo", "cMsg", "xMsg"})
    filhos += Elemento(nome, EscaparValorXml(campos.find(nome)->second));
  return ProtNFe(Versao, EscaparValorXml("ID" + campos.find("nProt")->second, true), filhos);
}

std::string TProcNFe::ProtocoloDosCampos() const {
  std::string uf = Copy(verAplic, 1, 2);
  if (uf == "SV") uf = CodigoUFparaUF(StrToIntDef(Copy(chNFe, 1, 2), 0));
  const std::string id = ContainsStr(nProt, "ID") ? nProt : "ID" + nProt;
  std::string recebimento = FormatDateTime("yyyy-mm-dd\"T\"hh:nn:ss", dhRecbto);
  // Layouts before 3.10 carry no offset.
  if (Versao >= "3.10") recebimento += GetUTC(uf, dhRecbto);
  return ProtNFe(Versao, EscaparValorXml(id, true),
                 Elemento("tpAmb", TpAmbToStr(tpAmb)) + Elemento("verAplic", EscaparValorXml(verAplic)) +
                     Elemento("chNFe", EscaparValorXml(chNFe)) + Elemento("dhRecbto", recebimento) +
                     Elemento("nProt", EscaparValorXml(nProt)) + Elemento("digVal", EscaparValorXml(digVal)) +
                     Elemento("cStat", IntToStr(cStat)) + Elemento("xMotivo", EscaparValorXml(xMotivo)) +
                     Elemento("cMsg", IntToStr(cMsg)) + Elemento("xMsg", EscaparValorXml(xMsg)));
}

}  // namespace quil
