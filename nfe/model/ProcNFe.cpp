#include "nfe/model/ProcNFe.h"

#include <filesystem>

#include "foundation/runtime/DateTime.h"
#include "foundation/runtime/NumberText.h"
#include "foundation/runtime/StrUtilsEx.h"
#include "foundation/runtime/Utf8.h"
#include "foundation/util/QuilUtilBase.h"
#include "foundation/util/QuilUtilDateTime.h"
#include "foundation/util/QuilUtilStrings.h"
#include "foundation/util/QuilUtilXml.h"
#include "nfe/model/RespostaDaAutoridade.h"
#include "xml/CodificacaoXml.h"
#include "xml/Leitor.h"
#include "xml/XmlConsts.h"

namespace quil {

namespace {

constexpr std::string_view kNamespaceNFe = "http://www.portalfiscal.inf.br/nfe";
constexpr std::string_view kArquivoNaoEncontrado = "Arquivo não encontrado";

bool ArquivoExiste(const std::string& Caminho) {
  std::error_code erro;
  return !Caminho.empty() && std::filesystem::is_regular_file(Caminho, erro);
}

std::string Elemento(std::string_view Tag, std::string_view Conteudo) {
  return "<" + std::string(Tag) + ">" + std::string(Conteudo) + "</" + std::string(Tag) + ">";
}

// The first element Tag of Texto, empty when Texto has none.
std::string PreencherTAG(std::string_view Tag, std::string_view Texto) {
  const std::string tag(Tag);
  return Elemento(Tag, RetornarConteudoEntre(Texto, "<" + tag + ">", "</" + tag + ">", false));
}

std::string ProtNFe(std::string_view Versao, std::string_view Id, std::string_view Filhos) {
  return "<protNFe versao=\"" + EscaparValorXml(Versao, true) + "\"><infProt Id=\"" + std::string(Id) + "\">" +
         std::string(Filhos) + "</infProt></protNFe>";
}

}  // namespace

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
    chNFe = RetornarConteudoEntre(nfe, "Id=\"NFe", "\"", false);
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
  // The NF-e element is cut from its namespace declaration to its end tag.
  const size_t inicioNFe = XML_NFe.find("<NFe xmlns");
  if (alertas.Count() == 0 &&
      (inicioNFe == std::string::npos || XML_NFe.find("</NFe>", inicioNFe) == std::string::npos))
    gerador.wAlerta("XR04", "NFE", "NFE", ERR_MSG_INVALIDO);
  if (alertas.Count() != 0) return false;
  const std::string nfe = "<NFe xmlns" + RetornarConteudoEntre(XML_NFe, "<NFe xmlns", "</NFe>", false) + "</NFe>";
  // Only the note's own protocol: one that names another note would make
  // a record that no check, nor the reader, takes as authorized.
  const std::string outra = ProtocoloDeOutraNFeNoTexto("<nfeProc xmlns=\"" + std::string(kNamespaceNFe) + "\">" + nfe +
                                                       XML_prot + "</nfeProc>");
  if (!outra.empty()) {
    gerador.wAlerta("XR07", "PROTNFE", "Protocolo da NFe", outra);
    return false;
  }

  gerador.SetArquivoFormatoXML({});
  gerador.wGrupo("?xml version=\"1.0\" encoding=\"UTF-8\"?", "", false);
  gerador.wGrupo(
      "nfeProc versao=\"" + EscaparValorXml(Versao, true) + "\" xmlns=\"" + std::string(kNamespaceNFe) + "\"", "",
      true);
  gerador.wTexto(nfe);
  gerador.wTexto(XML_prot);
  gerador.wGrupo("/nfeProc", "", true);
  return alertas.Count() == 0;
}

std::string TProcNFe::ProtocoloDoRecibo() {
  TGerador& gerador = Gerador();
  if (!ArquivoExiste(PathRetConsReciNFe)) {
    gerador.wAlerta("XR06", "PROTOCOLO", "PROTOCOLO", kArquivoNaoEncontrado);
    return {};
  }
  TLeitor leitor;
  leitor.CarregarArquivo(PathRetConsReciNFe);
  for (int i = 1;; ++i) {
    std::string grupo = leitor.rExtrai(1, "protNFe", "", i);
    if (grupo.empty()) return {};
    // Only this document's protocol: a number set before the call, or a
    // blank key, never takes the protocol of another document.
    if (!Trim(chNFe).empty() && VarToStr(leitor.rCampo(TqmtTipoCampo::tcStr, "chNFe")) == chNFe) {
      nProt = VarToStr(leitor.rCampo(TqmtTipoCampo::tcStr, "nProt"));
      if (!Trim(nProt).empty()) {
        gerador.ListaDeAlertas().Clear();
        return grupo;
      }
    }
    gerador.wAlerta("XR01", "PROTOCOLO/NFe", "Numero do protocolo", ERR_MSG_VAZIO);
  }
}

std::string TProcNFe::ProtocoloDaSituacao() {
  if (!ArquivoExiste(PathRetConsSitNFe)) {
    Gerador().wAlerta("XR06", "SITUAÇÃO", "SITUAÇÃO", kArquivoNaoEncontrado);
    return {};
  }
  const std::string resposta = LerArquivoXml(PathRetConsSitNFe);
  const std::string situacao = Trim(RetornarConteudoEntre(resposta, "<cStat>", "</cStat>", false));
  // Cancelled documents answer with the cancellation's part.
  const bool cancelada = situacao == "101" || situacao == "151" || situacao == "155";
  const std::string parte = cancelada ? RetornarConteudoEntre(resposta, "<infCanc", "</infCanc>", false)
                                      : RetornarConteudoEntre(resposta, "<infProt", "</infProt>", false);
  // Taken from XML text, so already escaped; only a double quote could still
  // end the attribute early.
  const std::string id = FastStringReplace("ID" + RetornarConteudoEntre(parte, "<nProt>", "</nProt>", false), "\"",
                                           "&quot;", {rfReplaceAll});
  return ProtNFe(Versao, id,
                 PreencherTAG("tpAmb", resposta) + PreencherTAG("verAplic", resposta) +
                     PreencherTAG("chNFe", resposta) + PreencherTAG("dhRecbto", parte) + PreencherTAG("nProt", parte) +
                     PreencherTAG("digVal", resposta) + PreencherTAG("cStat", resposta) +
                     PreencherTAG("xMotivo", resposta) + PreencherTAG("cMsg", resposta) +
                     PreencherTAG("xMsg", resposta));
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
