#include "webservices/NFeEventoDistribuicao.h"

#include <vector>

#include "foundation/runtime/Clock.h"
#include "foundation/runtime/DateTime.h"
#include "foundation/runtime/Format.h"
#include "foundation/runtime/NumberText.h"
#include "foundation/runtime/StrUtilsEx.h"
#include "foundation/runtime/Utf8.h"
#include "foundation/runtime/Variant.h"
#include "foundation/util/QuilUtilBase.h"
#include "foundation/util/QuilUtilDateTime.h"
#include "foundation/util/QuilUtilFiles.h"
#include "foundation/util/QuilUtilStrings.h"
#include "foundation/util/QuilUtilXml.h"
#include "nfe/component/ConfiguracoesNFe.h"
#include "nfe/component/DFeException.h"
#include "nfe/component/DFeUtil.h"
#include "nfe/component/NotaFiscal.h"
#include "nfe/component/NotasFiscais.h"
#include "nfe/component/QuilNFe.h"
#include "webservices/EventoNFe.h"
#include "webservices/MensagensNFe.h"
#include "webservices/QuilIntegrador.h"
#include "webservices/detail/LeituraXml.h"
#include "webservices/detail/TextosServico.h"
#include "xml/CodificacaoXml.h"
#include "xml/Leitor.h"

namespace quil {

namespace {

using detail::DataHoraBr;
using detail::Linha;
using detail::VersaoTexto;

// The schema of an event type's details.
TSchemaNFe SchemaDoEvento(TqmtTpEvento ATipo) {
  using enum TqmtTpEvento;
  switch (ATipo) {
    case teCCe:
      return TSchemaNFe::schEnvCCe;
    case teCancelamento:
      return TSchemaNFe::schcancNFe;
    case teCancSubst:
      return TSchemaNFe::schCancSubst;
    case teManifDestConfirmacao:
      return TSchemaNFe::schManifDestConfirmacao;
    case teManifDestCiencia:
      return TSchemaNFe::schManifDestCiencia;
    case teManifDestDesconhecimento:
      return TSchemaNFe::schManifDestDesconhecimento;
    case teManifDestOperNaoRealizada:
      return TSchemaNFe::schManifDestOperNaoRealizada;
    case teEPECNFe:
      return TSchemaNFe::schEnvEPEC;
    case tePedProrrog1:
      return TSchemaNFe::schPedProrrog1;
    case tePedProrrog2:
      return TSchemaNFe::schPedProrrog2;
    case teCanPedProrrog1:
      return TSchemaNFe::schCanPedProrrog1;
    case teCanPedProrrog2:
      return TSchemaNFe::schCanPedProrrog2;
    case teComprEntregaNFe:
      return TSchemaNFe::schCompEntrega;
    case teCancComprEntregaNFe:
      return TSchemaNFe::schCancCompEntrega;
    case teAtorInteressadoNFe:
      return TSchemaNFe::schAtorInteressadoNFe;
    case teInsucessoEntregaNFe:
      return TSchemaNFe::schInsucessoEntregaNFe;
    case teCancInsucessoEntregaNFe:
      return TSchemaNFe::schCancInsucessoEntregaNFe;
    case teConcFinanceira:
      return TSchemaNFe::schConcFinanceira;
    case teCancConcFinanceira:
      return TSchemaNFe::schCancConcFinanceira;
    default:
      return TSchemaNFe::schErro;
  }
}

// The state authorities take these; every other type goes to the national
// environment.
bool EventoDoEstado(TqmtTpEvento ATipo) {
  using enum TqmtTpEvento;
  return ATipo == teCCe || ATipo == teCancelamento || ATipo == tePedProrrog1 || ATipo == tePedProrrog2 ||
         ATipo == teCanPedProrrog1 || ATipo == teCanPedProrrog2 || ATipo == teCancSubst;
}

// Where the element named ANome (its start tag followed by a blank or '>')
// starts, from ADe on; npos when there is none.
size_t InicioElemento(std::string_view ATexto, std::string_view ANome, size_t ADe = 0) {
  const std::string abre = "<" + std::string(ANome);
  for (size_t pos = ATexto.find(abre, ADe); pos != std::string_view::npos; pos = ATexto.find(abre, pos + 1)) {
    const size_t depois = pos + abre.size();
    if (depois < ATexto.size() && (ATexto[depois] == ' ' || ATexto[depois] == '>')) return pos;
  }
  return std::string_view::npos;
}

// The element named ANome that starts at or after ADe, with its tags; empty
// when it is not there whole.
std::string ElementoNoTexto(std::string_view ATexto, std::string_view ANome, size_t ADe = 0) {
  const size_t inicio = InicioElemento(ATexto, ANome, ADe);
  if (inicio == std::string_view::npos) return {};
  const std::string fecha = "</" + std::string(ANome) + ">";
  const size_t fim = ATexto.find(fecha, inicio);
  if (fim == std::string_view::npos) return {};
  return std::string(ATexto.substr(inicio, fim + fecha.size() - inicio));
}

// The content of an element given with its tags.
std::string Conteudo(std::string_view AElemento) {
  const size_t abre = AElemento.find('>');
  const size_t fecha = AElemento.rfind("</");
  if (abre == std::string_view::npos || fecha == std::string_view::npos || fecha <= abre) return {};
  return std::string(AElemento.substr(abre + 1, fecha - abre - 1));
}

}  // namespace

// --- TNFeEnvEvento -----------------------------------------------------------------------------

TNFeEnvEvento::TNFeEnvEvento(TQuilNFe* AOwner, TEventoNFe* AEvento) : TNFeWebService(AOwner), FEvento(AEvento) {
  TNFeEnvEvento::Clear();
}

void TNFeEnvEvento::Clear() {
  TNFeWebService::Clear();
  FPStatus = TStatusQuilNFe::stNFeEvento;
  FPLayout = TLayOut::LayNFeEvento;
  FPArqEnv = "ped-eve";
  FPArqResp = "eve";
  FcStat = 0;
  FxMotivo.clear();
  FCNPJ.clear();
  FIE.clear();
  FTpAmb = FPConfiguracoesNFe ? FPConfiguracoesNFe->WebServices()->Ambiente() : TqmtTipoAmbiente::taProducao;
  FEventoRetorno = std::make_unique<TRetEventoNFe>();
}

void TNFeEnvEvento::InicializarServico() {
  // Each authority's lot schema fixes one event type for the whole lot.
  const TInfEventoCollection& eventos = FEvento->Evento();
  for (int i = 1; i < eventos.Count(); ++i)
    if (eventos.Items(i).InfEvento().tpEvento() != eventos.Items(0).InfEvento().tpEvento())
      throw EQuilNFeException("Lote com eventos de tipos diferentes: envie um lote para cada tipo de evento");
  TNFeWebService::InicializarServico();
}

void TNFeEnvEvento::DefinirURL() {
  const TConfiguracoesNFe& conf = *FPConfiguracoesNFe;
  FPLayout = TLayOut::LayNFeEvento;
  double versao = VersaoDFToDbl(conf.Geral()->VersaoDF());
  TqmtModeloDF modelo = conf.Geral()->ModeloDF();
  std::string uf = conf.WebServices()->UF();
  TqmtTpEvento tipo = TqmtTpEvento::teNaoMapeado;
  if (FEvento->Evento().Count() > 0) {
    const TInfEvento& evento = FEvento->Evento().Items(0).InfEvento();
    FCNPJ = evento.CNPJ();
    FTpAmb = evento.tpAmb();
    FIE = evento.detEvento().IE();
    modelo = ModeloDFe(evento.chNFe());
    uf = CUFtoUF(DFeUtil::ExtrairUFChaveAcesso(evento.chNFe()));
    tipo = evento.tpEvento();
  }

  std::string autorizador = uf;
  if (conf.Geral()->FormaEmissao() == TqmtTipoEmissao::teSVCAN)
    autorizador = "SVC-AN";
  else if (conf.Geral()->FormaEmissao() == TqmtTipoEmissao::teSVCRS)
    autorizador = "SVC-RS";

  using enum TqmtTpEvento;
  if (tipo == teEPECNFe && conf.WebServices()->UFCodigo() == 35 && conf.Geral()->ModeloDF() == TqmtModeloDF::moNFCe) {
    FPLayout = TLayOut::LayNFCeEPEC;
  } else {
    if (!EventoDoEstado(tipo)) {
      FPLayout = TLayOut::LayNFeEventoAN;
      autorizador = "AN";
    }
    if (tipo == teInsucessoEntregaNFe || tipo == teCancInsucessoEntregaNFe) {
      FPLayout = TLayOut::LayNFeEvento;
      autorizador = "SVRS";
    }
    if (tipo == teConcFinanceira || tipo == teCancConcFinanceira) {
      FPLayout = TLayOut::LayNFeEvento;
      autorizador = conf.Geral()->ModeloDF() == TqmtModeloDF::moNFe ? "SVRS" : uf;
    }
  }

  FPVersaoServico.clear();
  FPURL.clear();
  FPServico.clear();
  FPSoapAction.clear();
  NFeOwner()->TQuilDFe::LerServicoDeParams(ModeloDFToPrefixo(modelo), autorizador, FTpAmb, LayOutToServico(FPLayout),
                                           versao, FPURL, FPServico, FPSoapAction);
  FPVersaoServico = VersaoTexto(versao);
}

void TNFeEnvEvento::DefinirServicoEAction() {
  if (FPConfiguracoesNFe->Geral()->VersaoDF() < TqmtVersaoDF::ve400) {
    FPServico = GetUrlWsd() + "RecepcaoEvento";
    FPSoapAction = FPServico;
  } else {
    if (FPServico.empty()) FPServico = GetUrlWsd() + "NFeRecepcaoEvento4";
    if (FPSoapAction.empty()) FPSoapAction = FPServico + "/nfeRecepcaoEvento";
  }
}

void TNFeEnvEvento::DefinirDadosIntegrador() {
  TNFeWebService::DefinirDadosIntegrador();
  TQuilIntegrador* integrador = Integrador();
  if (!integrador) return;
  const TNotasFiscais& notas = NFeOwner()->NotasFiscais();
  if (FEvento->Evento().Count() > 0 &&
      FEvento->Evento().Items(0).InfEvento().tpEvento() == TqmtTpEvento::teCancelamento && notas.Count() > 0) {
    const TNFe& nfe = notas.Items(0).NFe();
    integrador->Parametros().SetValues("versaoDados", FloatToString(nfe.infNFe.Versao, '.', "0.00"));
    integrador->Parametros().SetValues("NumeroNFCe", OnlyNumber(nfe.infNFe.ID));
    integrador->Parametros().SetValues("DataHoraNFCeGerado", FormatDateTime("yyyymmddhhnnss", nfe.Ide.dEmi));
    integrador->Parametros().SetValues("ValorNFCe", FloatToString(nfe.Total.ICMSTot.vNF.ToDouble(), '.', "0.00"));
  }
  integrador->SetNomeMetodo("RecepcaoEvento",
                            FPConfiguracoesNFe->WebServices()->Ambiente() == TqmtTipoAmbiente::taHomologacao);
}

void TNFeEnvEvento::DefinirDadosMsg() {
  TEventoNFe lote;
  lote.SetidLote(FidLote);
  lote.SetEvento(FEvento->Evento());
  for (int i = 0; i < lote.Evento().Count(); ++i) {
    TInfEvento& evento = lote.Evento().Items(i).InfEvento();
    evento.SettpAmb(FTpAmb);
    const TInfEvento& origem = FEvento->Evento().Items(i).InfEvento();
    evento.SetcOrgao(origem.cOrgao());
    // Through the setter, which gives a letter without them the standard
    // conditions of use.
    if (origem.tpEvento() == TqmtTpEvento::teCCe) evento.detEvento().SetxCondUso(origem.detEvento().xCondUso());
  }
  lote.SetVersao(FPVersaoServico);
  AjustarOpcoes(lote.Opcoes());
  lote.GerarXml();

  const std::string envio = lote.XmlEnvio();
  const size_t primeiro = envio.find("<evento ");
  const std::string cabecalho = envio.substr(0, primeiro);
  std::string eventos;
  if (primeiro != std::string::npos) {
    const size_t fim = envio.rfind("</envEvento>");
    eventos = envio.substr(primeiro, fim == std::string::npos || fim < primeiro ? std::string::npos : fim - primeiro);
  }

  std::string assinados;
  for (size_t fim = eventos.find("</evento>"); !eventos.empty() && fim != std::string::npos;
       fim = eventos.find("</evento>")) {
    const std::string evento = eventos.substr(0, fim + 9);
    eventos.erase(0, fim + 9);
    AssinarXML(evento, "evento", "infEvento", "Falha ao assinar o Envio de Evento ");
    assinados += FPDadosMsg;
  }
  if (const size_t declaracao = assinados.find("?>"); declaracao != std::string::npos)
    FPDadosMsg = assinados.substr(0, declaracao + 2) + cabecalho + assinados.substr(declaracao + 2) + "</envEvento>";
  else
    FPDadosMsg = cabecalho + assinados + "</envEvento>";

  const double versao = StringToFloatDef(FPVersaoServico, 0);
  const TqmtTpEvento tipo =
      lote.Evento().Count() > 0 ? lote.Evento().Items(0).InfEvento().tpEvento() : TqmtTpEvento::teNaoMapeado;
  const TSchemaNFe schema = SchemaDoEvento(tipo);
  FPMsg.clear();
  if (schema == TSchemaNFe::schErro ||
      !DFeOwner()->SSL().Validar(FPDadosMsg, NFeOwner()->GerarNomeArqSchema(FPLayout, versao), FPMsg)) {
    if (FPMsg.empty()) FPMsg = "Schema do Evento não foi definido";
    throw EQuilNFeException("Falha na validação da Mensagem do Evento: " + FPMsg);
  }

  const std::string arquivoDetalhe = NFeOwner()->GerarNomeArqSchemaEvento(schema, versao);
  for (size_t pos = InicioElemento(FPDadosMsg, "detEvento"); pos != std::string::npos;
       pos = InicioElemento(FPDadosMsg, "detEvento", pos + 1)) {
    const std::string detalhe = "<detEvento versao=\"" + FPVersaoServico + "\" xmlns=\"" + std::string(NAME_SPACE_NFE) +
                                "\">" + Conteudo(ElementoNoTexto(FPDadosMsg, "detEvento", pos)) + "</detEvento>";
    FPMsg.clear();
    if (!DFeOwner()->SSL().Validar(detalhe, arquivoDetalhe, FPMsg))
      throw EQuilNFeException("Falha na validação dos dados do Evento: " + FPMsg);
  }

  for (int i = 0; i < lote.Evento().Count() && i < FEvento->Evento().Count(); ++i)
    FEvento->Evento().Items(i).InfEvento().SetId(lote.Evento().Items(i).InfEvento().Id());
}

bool TNFeEnvEvento::TratarResposta() {
  FEvento->SetidLote(FidLote);
  FPRetWS = SeparaDadosArray({"nfeRecepcaoEventoResult", "nfeRecepcaoEventoNFResult", "nfeResultMsg"}, FPRetornoWS);
  VerificarSemResposta();
  FEventoRetorno->SetXmlRetorno(TextoXmlDaResposta());
  if (!VerificarLeitura(FEventoRetorno->LerXml(), FEventoRetorno->XmlRetorno(), "retEnvEvento")) return false;
  FcStat = FEventoRetorno->cStat();
  FxMotivo = FEventoRetorno->xMotivo();
  FPMsg = FxMotivo;
  FTpAmb = FEventoRetorno->tpAmb();
  if (FcStat != 128) return false;

  // The answers as parsed: one per retEvento (by its local name, whatever
  // its prefix) that holds an infEvento, in their order, as the reader
  // keeps them; and the events as sent, by their Id.
  const detail::TRespostaLida lida(FEventoRetorno->XmlRetorno());
  struct TResposta {
    TQuilXmlNode* Ret;
    TQuilXmlNode* Inf;
  };
  std::vector<TResposta> respostas;
  if (TQuilXmlNode* raiz = lida.Raiz())
    for (TQuilXmlNode* ret : raiz->Childrens().FindAllSameNs("retEvento"))
      if (TQuilXmlNode* inf = detail::Filho(ret, "infEvento")) respostas.push_back({ret, inf});
  const detail::TRespostaLida enviado(FPDadosMsg);
  const auto eventoEnviado = [&](std::string_view AId) -> TQuilXmlNode* {
    if (TQuilXmlNode* lote = enviado.Raiz())
      for (TQuilXmlNode* evento : lote->Childrens().FindAllSameNs("evento"))
        if (TQuilXmlNode* inf = detail::Filho(evento, "infEvento");
            inf != nullptr && ObterConteudoTag(inf->Attributes()["Id"]) == AId)
          return evento;
    return nullptr;
  };
  TRetInfEventoCollection& retornos = FEventoRetorno->retEvento();
  const int eventosDoLote = FEvento->Evento().Count();

  // Each event takes the one answer that names it (RespostaDeOutroPedido):
  // its key, type and sequence. An answer that leaves out its type or
  // sequence (a rejection's may) is the answer of the one event of the lot
  // it fits, and of none when it fits more; one without the key names no
  // event and answers none; an answer answers one event.
  const auto pedido = [&](int AEvento) {
    const TInfEvento& evento = FEvento->Evento().Items(AEvento).InfEvento();
    return detail::Campos({{"chNFe", evento.chNFe()},
                           {"tpEvento", TpEventoToStr(evento.tpEvento())},
                           {"nSeqEvento", IntToStr(evento.nSeqEvento())}});
  };
  const auto responde = [&](int AEvento, size_t AResposta) {
    return AResposta < static_cast<size_t>(retornos.Count()) &&
           RespostaDeOutroPedido(TPedidoDaAutoridade::Evento, pedido(AEvento), detail::Campos(respostas[AResposta].Inf))
               .empty();
  };
  std::vector<int> achado(static_cast<size_t>(eventosDoLote), -1);
  std::vector<bool> tomada(respostas.size(), false);
  for (int i = 0; i < eventosDoLote; ++i)
    for (size_t j = 0; j < respostas.size() && achado[i] < 0; ++j) {
      const TCampoDoGrupo campos = detail::Campos(respostas[j].Inf);
      if (tomada[j] || campos("tpEvento").empty() || campos("nSeqEvento").empty() || !responde(i, j)) continue;
      achado[i] = static_cast<int>(j);
      tomada[j] = true;
    }
  for (size_t j = 0; j < respostas.size(); ++j) {
    if (tomada[j]) continue;
    int unico = -1, quantos = 0;
    for (int i = 0; i < eventosDoLote; ++i)
      if (achado[i] < 0 && responde(i, j)) {
        unico = i;
        ++quantos;
      }
    if (quantos != 1) continue;
    achado[unico] = static_cast<int>(j);
    tomada[j] = true;
  }

  const std::string versao = NFeOwner()->LerVersaoDeParams(TLayOut::LayNFeEvento);
  std::string naoRegistrados;
  for (int i = 0; i < eventosDoLote; ++i) {
    TInfEventoCollectionItem& item = FEvento->Evento().Items(i);
    const TInfEvento& evento = item.InfEvento();
    const std::string nome = "\r\nEvento " + TextExcerpt(evento.Id(), 60) + ": ";
    if (achado[i] < 0) {
      // A refusal that names no event (no key: a duplicity's, 573, may
      // come so) registers nothing; its reason is the authority's word on
      // the lot, and is what the call says.
      std::string recusa;
      for (size_t j = 0; j < respostas.size() && j < static_cast<size_t>(retornos.Count()) && recusa.empty(); ++j) {
        const TRetInfEvento& ret = retornos.Items(static_cast<int>(j))->RetInfEvento;
        if (!tomada[j] && detail::Campos(respostas[j].Inf)("chNFe").empty() &&
            !EventoRegistrado(ret.cStat, TpEventoToStr(evento.tpEvento())))
          recusa = IntToStr(ret.cStat) + " - " + TextExcerpt(ret.xMotivo, 200);
      }
      naoRegistrados += nome + (recusa.empty() ? std::string("a resposta não traz o seu retEvento") : recusa);
      continue;
    }
    const size_t j = static_cast<size_t>(achado[i]);
    TRetInfEvento& ret = retornos.Items(static_cast<int>(j))->RetInfEvento;
    TRetInfEvento& registro = item.RetInfEvento();
    // Refused by the authority: its status and reason are the event's, and
    // the call fails saying them.
    if (!EventoRegistrado(ret.cStat, TpEventoToStr(evento.tpEvento()))) {
      registro.tpAmb = ret.tpAmb;
      registro.dhRegEvento = ret.dhRegEvento;
      registro.cStat = ret.cStat;
      registro.xMotivo = ret.xMotivo;
      naoRegistrados += nome + IntToStr(ret.cStat) + " - " + TextExcerpt(ret.xMotivo, 200);
      continue;
    }

    // The event as sent and the authority's answer that was judged, side
    // by side, as their parsed elements stand.
    TQuilXmlNode* enviadoDoEvento = eventoEnviado(evento.Id());
    const std::string registroProc = "<procEventoNFe versao=\"" + versao + "\" xmlns=\"" + std::string(NAME_SPACE_NFE) +
                                     "\">" + DFeUtil::TextoDoElemento(enviadoDoEvento) +
                                     DFeUtil::TextoDoElemento(respostas[j].Ret) + "</procEventoNFe>";
    // What is saved is what every reader and check of the record takes.
    std::string outro = enviadoDoEvento == nullptr ? "o evento enviado não foi encontrado no lote" : "";
    if (outro.empty()) outro = RetornoDeOutroEventoNoTexto(registroProc);
    if (!outro.empty()) {
      naoRegistrados += nome + outro;
      continue;
    }
    if (FPConfiguracoesNFe->Arquivos()->SalvarEvento()) {
      const std::string arquivo = OnlyNumber(evento.Id()) + "-procEventoNFe.xml";
      const std::string pasta = GerarPathEvento(evento.CNPJ(), evento.detEvento().IE());
      DFeOwner()->Gravar(arquivo, registroProc, pasta, true);
      ret.NomeArquivo = PathWithDelim(pasta) + arquivo;
    }
    const std::string comDeclaracao = AtrasDaDeclaracaoUTF8(registroProc);
    registro.tpAmb = ret.tpAmb;
    registro.nProt = ret.nProt;
    registro.dhRegEvento = ret.dhRegEvento;
    registro.cStat = ret.cStat;
    registro.xMotivo = ret.xMotivo;
    registro.NomeArquivo = ret.NomeArquivo;
    registro.XML = comDeclaracao;
    FEventoRetorno->SetXML(comDeclaracao);
  }
  // An event not registered (refused, or not answered) fails the call,
  // saying which and why, once the registered ones are kept.
  if (!naoRegistrados.empty()) {
    FPMsg = FxMotivo + naoRegistrados;
    return false;
  }
  return true;
}

std::string TNFeEnvEvento::GerarPathEvento(std::string_view CNPJ, std::string_view IE) {
  const TqmtTpEvento tipo =
      FEvento->Evento().Count() > 0 ? FEvento->Evento().Items(0).InfEvento().tpEvento() : TqmtTpEvento::teNaoMapeado;
  return FPConfiguracoesNFe->Arquivos()->GetPathEvento(tipo, CNPJ, IE);
}

std::string TNFeEnvEvento::GerarMsgLog() {
  std::string texto =
      Linha("Versão Layout", FEventoRetorno->versao()) + Linha("Ambiente", TpAmbToStr(FEventoRetorno->tpAmb())) +
      Linha("Versão Aplicativo", FEventoRetorno->verAplic()) +
      Linha("Status Código", IntToStr(FEventoRetorno->cStat())) + Linha("Status Descrição", FEventoRetorno->xMotivo());
  if (FEventoRetorno->retEvento().Count() > 0)
    texto += Linha("Recebimento", DataHoraBr(FEventoRetorno->retEvento().Items(0)->RetInfEvento.dhRegEvento));
  return texto;
}

std::string TNFeEnvEvento::GerarPrefixoArquivo() { return IntToStr(FidLote); }

// --- TDistribuicaoDFe --------------------------------------------------------------------------

namespace {

// The most documents not saved that a distribution's message names one by
// one, and the most bytes their lines take; the answer's reason is quoted
// in its first kTamanhoDoMotivo bytes. Whatever the answer holds, the
// message stays within about 5 KiB.
constexpr int kNotasNaMensagem = 20;
constexpr size_t kTamanhoDasNotas = 3072;
constexpr size_t kTamanhoDoMotivo = 1024;

}  // namespace

TDistribuicaoDFe::TDistribuicaoDFe(TQuilNFe* AOwner) : TNFeWebService(AOwner) { TDistribuicaoDFe::Clear(); }

void TDistribuicaoDFe::Clear() {
  TNFeWebService::Clear();
  FPStatus = TStatusQuilNFe::stDistDFeInt;
  FPLayout = TLayOut::LayDistDFeInt;
  FPArqEnv = "con-dist-dfe";
  FPArqResp = "dist-dfe";
  FPBodyElement = "nfeDistDFeInteresse";
  FPHeaderElement.clear();
  FretDistDFeInt = std::make_unique<TRetDistDFeInt>("NFe");
  FlistaArqs = std::make_unique<TStringList>();
}

void TDistribuicaoDFe::DefinirURL() {
  const TConfiguracoesNFe& conf = *FPConfiguracoesNFe;
  double versao = VersaoDFToDbl(conf.Geral()->VersaoDF());
  FPVersaoServico.clear();
  FPURL.clear();
  FPServico.clear();
  FPSoapAction.clear();
  NFeOwner()->TQuilDFe::LerServicoDeParams(ModeloDFToPrefixo(ModeloDFe(FchNFe)), "AN", conf.WebServices()->Ambiente(),
                                           LayOutToServico(TLayOut::LayDistDFeInt), versao, FPURL, FPServico,
                                           FPSoapAction);
  FPVersaoServico = VersaoTexto(versao);
}

void TDistribuicaoDFe::DefinirServicoEAction() {
  FPServico = GetUrlWsd() + "NFeDistribuicaoDFe";
  FPSoapAction = FPServico + "/nfeDistDFeInteresse";
}

void TDistribuicaoDFe::DefinirDadosMsg() {
  TDistDFeInt pedido(FPVersaoServico, NAME_SPACE_NFE_ATRIBUTO, "nfeDadosMsg", "consChNFe", "chNFe", true);
  pedido.tpAmb = FPConfiguracoesNFe->WebServices()->Ambiente();
  pedido.cUFAutor = FcUFAutor;
  pedido.CNPJCPF = FCNPJCPF;
  pedido.ultNSU = Trim(FultNSU);
  pedido.NSU = Trim(FNSU);
  pedido.Chave = Trim(FchNFe);
  AjustarOpcoes(pedido.Gerador().Opcoes());
  pedido.GerarXML();
  FPDadosMsg = pedido.Gerador().ArquivoFormatoXML();
}

bool TDistribuicaoDFe::TratarResposta() {
  FPRetWS = SeparaDadosArray({"nfeDistDFeInteresseResult", "nfeResultMsg"}, FPRetornoWS);
  VerificarSemResposta();
  FretDistDFeInt->Leitor().SetArquivo(TextoXmlDaResposta());
  // Only the answer's own fields make the reader fail: its documents each
  // carry their own outcome.
  bool lido = false;
  std::string falha;
  try {
    lido = FretDistDFeInt->LerXml();
  } catch (const std::exception& E) {
    falha = Trim(TextExcerpt(E.what(), 200));
  }
  // The reader goes by text, not by the tree: the answer is checked as XML
  // in its own form.
  if (!VerificarLeitura(lido || !falha.empty(), TextoXmlDaResposta(), "retDistDFeInt")) return false;
  if (!falha.empty()) {
    GerarException("Resposta do webservice inválida: " + falha);
    return false;
  }

  const TArquivosConfNFe& arquivos = *FPConfiguracoesNFe->Arquivos();
  TdocZipCollection& itens = FretDistDFeInt->docZip();
  // What was not saved, each said in a line of the call's message, as many
  // as the message takes; the rest counted. What the lines quote of the
  // answer is cut between characters, and text whatever came.
  std::string notas;
  int naoGravados = 0, naMensagem = 0;
  const auto anotar = [&](std::string_view ANSU, const std::string& APorque) {
    const std::string nota = "\r\nDocumento do NSU " + TextExcerpt(ANSU, 20) + " " + APorque;
    ++naoGravados;
    if (naMensagem >= kNotasNaMensagem || notas.size() + nota.size() > kTamanhoDasNotas) return;
    notas += nota;
    ++naMensagem;
  };
  for (int i = 0; i < itens.Count(); ++i) {
    TdocZipCollectionItem& item = itens.Items(i);
    FNomeArq.clear();
    item.NomeArq.clear();
    if (!item.Erro.empty()) {
      anotar(item.NSU, "não lido: " + TextExcerpt(item.Erro, 200));
      continue;
    }
    if (item.XML.empty()) continue;

    // Each name is made only of what its fields may hold; an item whose
    // fields hold anything else is not written, and the call says so. The
    // name is its prefix (a key, an event's digits) and what follows it.
    bool evento = false;
    std::string invalido;
    const auto chave = [&](const std::string& AChave) {
      if (!SoDigitos(AChave, kDigitosChave)) invalido = "chave de acesso \"" + TextExcerpt(AChave, 60) + "\" inválida";
      return AChave;
    };
    std::string prefixo, resto;
    switch (item.schema) {
      case TSchemaDFe::schresNFe:
        prefixo = chave(item.resDFe.chDFe);
        resto = "-resNFe.xml";
        break;
      case TSchemaDFe::schresEvento: {
        // The reader took only a sequence of 0 to 99: two digits.
        prefixo = OnlyNumber(TpEventoToStr(item.resEvento.tpEvento) + chave(item.resEvento.chDFe) +
                             Format("%.2d", {item.resEvento.nSeqEvento}));
        resto = "-resEventoNFe.xml";
        evento = true;
        break;
      }
      case TSchemaDFe::schprocNFe:
        prefixo = chave(item.resDFe.chDFe);
        resto = "-nfe.xml";
        break;
      case TSchemaDFe::schprocEventoNFe: {
        const std::string& id = item.procEvento.Id;
        if (!id.starts_with("ID") || !SoDigitos(std::string_view(id).substr(2), kDigitosIdEvento))
          invalido = "Id do evento \"" + TextExcerpt(id, 60) + "\" inválido";
        prefixo = OnlyNumber(id);
        resto = "-procEventoNFe.xml";
        evento = true;
        break;
      }
      default:
        break;
    }
    // A document not written names no file, nor the folder as one.
    if (!invalido.empty()) {
      anotar(item.NSU, "não gravado: " + invalido);
      continue;
    }

    FNomeArq = prefixo + resto;
    const std::string pasta = GerarPathDistribuicao(item);
    // Two documents of one name (in one answer, or one saved before) each
    // keep their own file: the later one is numbered after the prefix. The
    // same document downloaded again is the file it was saved in.
    if (arquivos.Salvar() && !FNomeArq.empty() && (!evento || arquivos.SalvarEvento())) {
      const std::string tomado = DFeOwner()->GravarNovos(prefixo, {{resto, item.XML, true}}, pasta, true);
      if (!tomado.empty()) FNomeArq = tomado + resto;
    }
    // An item of a schema not saved here keeps the bare separator.
    const std::string completo = (pasta.empty() || pasta.back() != '/' ? pasta + "/" : pasta) + FNomeArq;
    if (!FNomeArq.empty()) FlistaArqs->Add(completo);
    item.NomeArq = completo;
  }
  if (naoGravados > naMensagem)
    notas += "\r\n... e mais " + IntToStr(naoGravados - naMensagem) + " documentos não gravados";
  const TRetDistDFeInt& ret = *FretDistDFeInt;
  if (ret.NaoLidos > 0)
    notas += "\r\nDocumentos dos NSU " + TextExcerpt(ret.PrimeiroNSUNaoLido, 20) + " a " +
             TextExcerpt(ret.UltimoNSUNaoLido, 20) + " (" + IntToStr(ret.NaoLidos) +
             ") não lidos: a resposta traz mais de " + std::to_string(kMaximoDocZip) + " documentos";
  FPMsg = TextExcerpt(FretDistDFeInt->xMotivo, kTamanhoDoMotivo) + notas;
  return FretDistDFeInt->cStat == 137 || FretDistDFeInt->cStat == 138;
}

std::string TDistribuicaoDFe::GerarPathDistribuicao(const TdocZipCollectionItem& AItem) {
  TArquivosConfNFe& arquivos = *FPConfiguracoesNFe->Arquivos();
  TDateTime data = 0;
  if (arquivos.EmissaoPathNFe()) {
    data = AItem.resDFe.dhEmi;
    if (data == 0) data = AItem.resEvento.dhEvento;
    if (data == 0) data = AItem.procEvento.dhEvento;
  }
  if (data == 0) data = Now();
  switch (AItem.schema) {
    case TSchemaDFe::schresNFe:
    case TSchemaDFe::schprocNFe:
      return arquivos.GetPathDownload(AItem.resDFe.xNome, AItem.resDFe.CNPJCPF, AItem.resDFe.IE, data);
    case TSchemaDFe::schresEvento:
      return arquivos.GetPathDownloadEvento(AItem.resEvento.tpEvento, AItem.resDFe.xNome, AItem.resEvento.CNPJCPF,
                                            AItem.resDFe.IE, data);
    case TSchemaDFe::schprocEventoNFe:
      return arquivos.GetPathDownloadEvento(AItem.procEvento.tpEvento, AItem.resDFe.xNome, AItem.procEvento.CNPJ,
                                            AItem.resDFe.IE, data);
    default:
      return {};
  }
}

std::string TDistribuicaoDFe::GerarMsgLog() {
  const TRetDistDFeInt& ret = *FretDistDFeInt;
  return Linha("Versão Layout", ret.versao) + Linha("Ambiente", TpAmbToStr(ret.tpAmb)) +
         Linha("Versão Aplicativo", ret.verAplic) + Linha("Status Código", IntToStr(ret.cStat)) +
         Linha("Status Descrição", ret.xMotivo) + Linha("Resposta", DataHoraBr(ret.dhResp)) +
         Linha("Último NSU", ret.ultNSU) + Linha("Máximo NSU", ret.maxNSU);
}

std::string TDistribuicaoDFe::GerarMsgErro(const std::exception&) {
  return "WebService Distribuição de DFe:\r\n- Inativo ou Inoperante tente novamente.";
}

}  // namespace quil
