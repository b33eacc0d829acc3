#include "webservices/DFeWebService.h"

#include <algorithm>
#include <filesystem>
#include <mutex>
#include <string_view>
#include <utility>
#include <vector>

#include "foundation/codecs/Codecs.h"
#include "foundation/runtime/Clock.h"
#include "foundation/runtime/Cp1252.h"
#include "foundation/runtime/DateTime.h"
#include "foundation/util/QuilUtilDateTime.h"
#include "foundation/util/QuilUtilFiles.h"
#include "foundation/util/QuilUtilStrings.h"
#include "foundation/util/QuilUtilXml.h"
#include "foundation/util/SocketUtil.h"
#include "nfe/component/Configuracoes.h"
#include "nfe/component/DFeException.h"
#include "nfe/component/DFeSSL.h"
#include "nfe/component/DFeUtil.h"
#include "nfe/component/QuilDFe.h"
#include "webservices/QuilIntegrador.h"
#include "webservices/detail/LeituraXml.h"
#include "xml/CodificacaoXml.h"
#include "xml/Gerador.h"
#include "xml/QuilXmlDocument.h"
#include "xml/QuilXmlWriter.h"

namespace quil {

namespace {

constexpr std::string_view AtributosEnvelopePadrao =
    "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" "
    "xmlns:soap12=\"http://www.w3.org/2003/05/soap-envelope\"";

// The internal error code of a connection that ran out of time, and the
// one the platform's request engines give it.
std::mutex& TravaMostrar() {
  static std::mutex trava;
  return trava;
}

TDFeMostrarMensagem& Mostrar() {
  static TDFeMostrarMensagem mostrar;
  return mostrar;
}

// The five writing options both kinds of writer take from the configuration.
template <class TOpcoes>
void CopiarOpcoes(const TConfiguracoes& AConfiguracoes, TOpcoes& AOpcoes) {
  const TGeralConf& geral = *AConfiguracoes.Geral();
  AOpcoes.FormatoAlerta = geral.FormatoAlerta();
  AOpcoes.RetirarAcentos = geral.RetirarAcentos();
  AOpcoes.RetirarEspacos = geral.RetirarEspacos();
  AOpcoes.IdentarXML = geral.IdentarXML();
  AOpcoes.QuebraLinha = AConfiguracoes.WebServices()->QuebradeLinha();
}

// Whether the prolog of a text (what comes before its first element)
// declares a document type.
bool DeclaraTipoDeDocumento(std::string_view ATexto) {
  size_t pos = 0;
  while ((pos = ATexto.find('<', pos)) != std::string_view::npos) {
    const std::string_view resto = ATexto.substr(pos);
    if (resto.starts_with("<!DOCTYPE")) return true;
    if (resto.starts_with("<!--")) {
      const size_t fim = ATexto.find("-->", pos);
      if (fim == std::string_view::npos) return false;
      pos = fim + 3;
    } else if (resto.starts_with("<?")) {
      const size_t fim = ATexto.find("?>", pos);
      if (fim == std::string_view::npos) return false;
      pos = fim + 2;
    } else {
      return false;
    }
  }
  return false;
}

// A prefix names files in the folder: one that could name another place
// (a separator, "." or "..") is no prefix.
bool PrefixoValido(std::string_view APrefixo) {
  return APrefixo != "." && APrefixo != ".." &&
         APrefixo.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos;
}

// The name of the root element of a text, as it stands (a prefix
// included), at most 60 characters; '' when the text has no element.
std::string NomeDaRaiz(std::string_view ATexto) {
  size_t pos = 0;
  while ((pos = ATexto.find('<', pos)) != std::string_view::npos) {
    const std::string_view resto = ATexto.substr(pos + 1);
    if (resto.starts_with("?") || resto.starts_with("!")) {
      const size_t fim = ATexto.find('>', pos);
      if (fim == std::string_view::npos) return {};
      pos = fim + 1;
      continue;
    }
    const size_t fimNome = resto.find_first_of(" \t\r\n/>");
    return std::string(resto.substr(0, fimNome));
  }
  return {};
}

// An element's name as a message quotes it: at most 60 bytes, cut between
// characters, and text whatever bytes the answer put in it.
std::string NomeNaMensagem(std::string_view ANome) {
  size_t fim = std::min<size_t>(ANome.size(), 60);
  while (fim > 0 && fim < ANome.size() && (static_cast<unsigned char>(ANome[fim]) & 0xC0) == 0x80) --fim;
  return TrechoDaResposta(ANome.substr(0, fim));
}

// Why an answer that came holds no result: it is no XML, it ends before
// its root element does (cut short), or it is whole but has none.
std::string MotivoSemResultado(std::string_view AResposta) {
  const std::string raiz = NomeDaRaiz(AResposta);
  if (raiz.empty()) return "o texto não é XML";
  const size_t fim = AResposta.find_last_not_of(" \t\r\n");
  if (!AResposta.substr(0, fim + 1).ends_with("</" + raiz + ">"))
    return "resposta incompleta, " + NomeNaMensagem(raiz) + " não termina";
  return "elemento de resultado ausente em " + NomeNaMensagem(raiz);
}

// The Content-Type among the lines of an answer's head.
std::string TipoDaResposta(const TStrings& ACabecalho) {
  for (const std::string& linha : ACabecalho)
    if (LowerCase(linha.substr(0, 13)) == "content-type:") return Trim(linha.substr(13));
  return {};
}

// The first status of an answer (a cStat, in the order of the document)
// whose text is no number, quoted with the group that holds it; empty when
// none. A failure it caused is told by it, never by the reason the
// authority gave beside it ("Autorizado o uso da NF-e" reads like success).
std::string StatusQueNaoENumero(std::string_view AResposta) {
  TQuilXmlDocument documento;
  try {
    documento.LoadFromXml(AResposta);
  } catch (const std::exception&) {
    return {};
  }
  std::vector<const TQuilXmlNode*> pendentes;
  if (const TQuilXmlNode* raiz = documento.Root()) pendentes.push_back(raiz);
  while (!pendentes.empty()) {
    const TQuilXmlNode* no = pendentes.back();
    pendentes.pop_back();
    const TQuilXMLNodeList& filhos = no->Childrens();
    for (int i = filhos.Count() - 1; i >= 0; --i)
      if (filhos[i]->NodeType() == TQuilXmlNodeType::ntElement) pendentes.push_back(filhos[i]);
    if (no->LocalName() != "cStat") continue;
    const std::string texto = Trim(no->Content());
    if (texto.empty() || SoDigitos(texto, texto.size())) continue;
    const xmlNode* grupo = no->XmlNode()->parent;
    const std::string nomeDoGrupo =
        grupo != nullptr && grupo->type == XML_ELEMENT_NODE ? std::string(XmlLocalName(grupo)) : std::string();
    return "Status (cStat) \"" + TextExcerpt(texto, 40) + "\"" +
           (nomeDoGrupo.empty() ? std::string() : " de " + NomeNaMensagem(nomeDoGrupo)) + " não é um número";
  }
  return {};
}

// Whether an element named ANome is at or under ANo.
bool TemElemento(TQuilXmlNode& ANo, std::string_view ANome) {
  if (ANo.LocalName() == ANome) return true;
  TQuilXMLNodeList& filhos = ANo.Childrens();
  for (int i = 0; i < filhos.Count(); ++i) {
    TQuilXmlNode* filho = filhos[i];
    if (filho->NodeType() == TQuilXmlNodeType::ntElement && TemElemento(*filho, ANome)) return true;
  }
  return false;
}

}  // namespace

bool SoDigitos(std::string_view ATexto, size_t ADigitos) {
  return ATexto.size() == ADigitos &&
         std::all_of(ATexto.begin(), ATexto.end(), [](char C) { return C >= '0' && C <= '9'; });
}

void SetDFeMostrarMensagem(TDFeMostrarMensagem AMostrar) {
  std::lock_guard trava(TravaMostrar());
  Mostrar() = std::move(AMostrar);
}

TDFeWebService::TDFeWebService(TQuilDFe* AOwner)
    : FPSoapVersion("soap12"),
      FPSoapEnvelopeAtributtes(AtributosEnvelopePadrao),
      FPHeaderElement("nfeCabecMsg"),
      FPBodyElement("nfeDadosMsg"),
      FPDFeOwner(AOwner) {
  if (AOwner) FPConfiguracoes = AOwner->Configuracoes();
  TDFeWebService::Clear();
}

TQuilIntegrador* TDFeWebService::Integrador() const {
  return FPDFeOwner ? dynamic_cast<TQuilIntegrador*>(FPDFeOwner->Integrador()) : nullptr;
}

bool TDFeWebService::TemIntegrador() const { return Integrador() != nullptr; }

void TDFeWebService::Clear() {
  FPDadosMsg.clear();
  FPRetornoWS.clear();
  FRespostaComoVeio.clear();
  FPRetWS.clear();
  FPMsg.clear();
  if (TQuilIntegrador* integrador = Integrador()) integrador->Clear();
}

void TDFeWebService::NaoImplementado(std::string_view Operacao) {
  GerarException(std::string(Operacao) + " não implementado para: " + ClassName());
}

void TDFeWebService::FazerLog(std::string_view Msg, bool Mostrar) {
  if (Msg.empty()) return;
  bool tratado = false;
  if (FPDFeOwner) FPDFeOwner->FazerLog(Msg, tratado);
  if (tratado || !Mostrar || !FPConfiguracoes || !FPConfiguracoes->WebServices()->Visualizar()) return;
  TDFeMostrarMensagem mostrar;
  {
    std::lock_guard trava(TravaMostrar());
    mostrar = ::quil::Mostrar();
  }
  if (mostrar) mostrar(std::string(Msg));
}

void TDFeWebService::GerarException(std::string_view Msg, const std::exception* E) {
  if (FPDFeOwner) return FPDFeOwner->GerarException(Msg, E);
  std::string texto(Msg);
  if (E) texto = texto.empty() ? std::string(E->what()) : texto + "\r\n" + E->what();
  throw EQuilDFeException(texto, 0);
}

void TDFeWebService::InicializarServico() {
  Clear();
  DefinirURL();
  if (FPURL.empty()) GerarException("URL não definida para: " + ClassName());
  DefinirServicoEAction();
  if (FPServico.empty()) GerarException("Servico não definido para: " + ClassName());
  if (FPSoapAction.empty()) GerarException("SoapAction não definido para: " + ClassName());
  // "*" is how a services INI asks for no action at all.
  if (FPSoapAction == "*") FPSoapAction.clear();
}

void TDFeWebService::DefinirServicoEAction() {
  FPServico.clear();
  FPSoapAction.clear();
  NaoImplementado("DefinirServicoEAction");
}

void TDFeWebService::DefinirURL() { NaoImplementado("DefinirURL"); }

void TDFeWebService::DefinirDadosMsg() {
  FPDadosMsg.clear();
  NaoImplementado("DefinirDadosMsg");
}

void TDFeWebService::DefinirDadosIntegrador() {
  TQuilIntegrador* integrador = Integrador();
  if (!integrador) return;
  integrador->Clear();
  integrador->Parametros().SetValues("versaoDados", FPVersaoServico);
  integrador->Parametros().SetValues("cUF",
                                     std::to_string(FPConfiguracoes ? FPConfiguracoes->WebServices()->UFCodigo() : 0));
}

void TDFeWebService::DefinirEnvelopeSoap() {
  std::string texto = "<" + FPSoapVersion + ":Envelope " + FPSoapEnvelopeAtributtes + ">";
  if (!FPHeaderElement.empty())
    texto += "<" + FPSoapVersion + ":Header><" + FPHeaderElement + " xmlns=\"" + FPServico + "\">" +
             GerarCabecalhoSoap() + "</" + FPHeaderElement + "></" + FPSoapVersion + ":Header>";
  texto += "<" + FPSoapVersion + ":Body><" + FPBodyElement + " xmlns=\"" + FPServico + "\">" + FPDadosMsg + "</" +
           FPBodyElement + "></" + FPSoapVersion + ":Body></" + FPSoapVersion + ":Envelope>";
  FPEnvelopeSoap = std::move(texto);
}

void TDFeWebService::Gravar(std::string_view Sufixo, std::string_view Texto, bool TextoEhUTF8,
                            std::string_view TextoSoap, bool TextoSoapEhUTF8) {
  if (!FPConfiguracoes) return;
  std::vector<TQuilDFe::TArquivoNovo> arquivos;
  const std::string resto = "-" + std::string(Sufixo);
  if (FPConfiguracoes->Geral()->Salvar()) arquivos.push_back({resto + ".xml", Texto, TextoEhUTF8});
  if (FPConfiguracoes->WebServices()->Salvar()) arquivos.push_back({resto + "-soap.xml", TextoSoap, TextoSoapEhUTF8});
  if (arquivos.empty()) return;
  const std::string prefixo = GerarPrefixoArquivo();
  if (!PrefixoValido(prefixo)) {
    FazerLog("ERRO: Arquivo não gravado, prefixo inválido: " + prefixo, false);
    return;
  }
  if (FPDFeOwner) FPDFeOwner->GravarNovos(prefixo, arquivos);
}

void TDFeWebService::SalvarEnvio() {
  if (FPArqEnv.empty() || !FPConfiguracoes) return;
  // Whether a text is signed takes a parse of it (a lot of notes, on every
  // send): asked only of a text that is saved.
  const bool salvar = FPConfiguracoes->Geral()->Salvar();
  const bool salvarSoap = FPConfiguracoes->WebServices()->Salvar();
  if (!salvar && !salvarSoap) return;
  Gravar(FPArqEnv, FPDadosMsg, salvar && DFeUtil::XmlEstaAssinado(FPDadosMsg), FPEnvelopeSoap,
         salvarSoap && DFeUtil::XmlEstaAssinado(FPEnvelopeSoap));
}

void TDFeWebService::SalvarRespostaBruta() {
  if (FPArqResp.empty() || !FPConfiguracoes) return;
  const bool salvar = FPConfiguracoes->Geral()->Salvar();
  const bool salvarSoap = FPConfiguracoes->WebServices()->Salvar();
  if (!salvar && !salvarSoap) return;
  try {
    const std::string pasta = PathWithDelim(FPConfiguracoes->Arquivos()->GetPathSalvar());
    const std::string nome = GerarPrefixoArquivo();
    if (!PrefixoValido(nome)) {
      FazerLog("ERRO: Arquivo não gravado, prefixo inválido: " + nome, false);
      return;
    }
    // As it came: before its decoding, when it was decoded.
    const std::string& resposta = FRespostaComoVeio.empty() ? FPRetornoWS : FRespostaComoVeio;
    std::vector<TNewFile> arquivos;
    if (salvar) arquivos.push_back({"-" + FPArqResp + ".xml", resposta});
    if (salvarSoap) arquivos.push_back({"-" + FPArqResp + "-soap.xml", resposta});
    TWriteOptions opcoes;
    opcoes.Chosen = pasta;
    opcoes.MakeFolders = true;
    WriteNewFiles(pasta, nome, arquivos, TIdentical::WriteAgain, opcoes);
  } catch (const std::exception& E) {
    bool tratado = false;
    if (FPDFeOwner) FPDFeOwner->FazerLog(std::string("ERRO: Erro ao salvar.\r\n") + E.what(), tratado);
  }
}

void TDFeWebService::SalvarResposta() {
  if (FPArqResp.empty()) return;
  Gravar(FPArqResp, FPRetWS, true, FPRetornoWS, true);
}

std::string TDFeWebService::EnviarPeloIntegrador(TQuilIntegrador& AIntegrador) {
  AIntegrador.Parametros().SetValues("dados", EncodeBase64(Utf8ToCp1252(FPEnvelopeSoap)));
  AIntegrador.Enviar(true);
  const TStringList& respostas = AIntegrador.Respostas();
  if (respostas.Count() >= 7) {
    const std::string resposta = respostas[6];
    // Decoded here and again by its declaration, an answer that declares
    // ISO-8859-1 would read "ação" as "aÃ§Ã£o": its bytes are read once,
    // in the ANSI code page unless the answer says otherwise.
    if (StrIsBase64(resposta)) {
      FPRetornoWS = DecodeBase64(resposta);
      return "text/xml; charset=windows-1252";
    }
    // Text already: its declaration names UTF-8 for the reading that
    // follows, which reports one that does not end.
    try {
      FPRetornoWS = ComDeclaracaoUTF8(resposta);
    } catch (const EQuilXmlException&) {
      FPRetornoWS = resposta;
    }
    return {};
  }
  if (respostas.Count() >= 3) {
    throw EQuilDFeException(TrechoDaResposta(respostas[2]));
  } else {
    throw EQuilDFeException("Resposta do Integrador inválida");
  }
}

void TDFeWebService::EnviarDados() {
  FPRetWS.clear();
  FPRetornoWS.clear();
  FRespostaComoVeio.clear();

  if (FPConfiguracoes && FPDFeOwner) {
    const TCertificadosConf& certificados = *FPConfiguracoes->Certificados();
    const bool temFonte =
        !certificados.NumeroSerie().empty() || !certificados.DadosPFX().empty() || !certificados.ArquivoPFX().empty();
    if (temFonte && certificados.VerificarValidade()) {
      const TDateTime vencimento = FPDFeOwner->SSL().CertDataVenc();
      if (vencimento < Now())
        throw EQuilDFeException("Data de Validade do Certificado já expirou: " + FormatDateBr(vencimento));
    }
  }

  if ((FPMimeType.empty() || LowerCase(FPMimeType).find("xml") != std::string::npos) && !FPEnvelopeSoap.empty() &&
      !DFeUtil::XmlEstaAssinado(FPEnvelopeSoap))
    FPEnvelopeSoap = AtrasDaDeclaracaoUTF8(FPEnvelopeSoap);

  bool retentar = true;
  while (retentar) {
    retentar = false;
    bool tratado = false;
    FPRetWS.clear();
    FPRetornoWS.clear();
    int codigoHttp = 0;
    int erroInterno = 0;
    bool enviada = false;
    std::string tipo;
    try {
      if (FPDFeOwner && FPDFeOwner->OnTransmit()) {
        FPDFeOwner->OnTransmit()(FPEnvelopeSoap, FPURL, FPSoapAction, FPMimeType, FPRetornoWS, codigoHttp, erroInterno);
        if (erroInterno != 0) throw EQuilDFeException("Erro ao Transmitir");
      } else if (TQuilIntegrador* integrador = Integrador()) {
        tipo = EnviarPeloIntegrador(*integrador);
      } else if (FPDFeOwner) {
        TDFeSSL& ssl = FPDFeOwner->SSL();
        try {
          FPRetornoWS =
              ssl.Enviar(FPEnvelopeSoap, FPURL, FPSoapAction, FPMimeType, FPAuthorizationHeader, FPValidateReturnCode);
        } catch (...) {
          codigoHttp = ssl.HTTPResultCode();
          erroInterno = ssl.InternalErrorCode();
          enviada = ssl.SSLHttpClass().RequisicaoEnviada();
          throw;
        }
        codigoHttp = ssl.HTTPResultCode();
        erroInterno = ssl.InternalErrorCode();
        tipo = TipoDaResposta(ssl.SSLHttpClass().HeaderResp());
      } else {
        throw EQuilDFeException("Erro ao Transmitir");
      }
    } catch (const std::exception&) {
      if (FPDFeOwner && FPDFeOwner->OnTransmitError())
        FPDFeOwner->OnTransmitError()(codigoHttp, erroInterno, FPURL, FPEnvelopeSoap, FPSoapAction, retentar, tratado);
      if (ErroDeTempoEsgotado(erroInterno)) throw EQuilDFeExceptionTimeOut(MensagemTempoEsgotado(FPURL, enviada));
      if (!retentar && !tratado) throw;
    }
    if (!retentar) DecodificarResposta(tipo);
  }
}

void TDFeWebService::DecodificarResposta(std::string_view AHttpTipo) {
  std::string texto;
  try {
    texto = DecodificarXml(FPRetornoWS, GetParameter(AHttpTipo, "charset"));
  } catch (const EQuilXmlException& E) {
    SalvarRespostaBruta();
    GerarException("Resposta do webservice inválida: " + E.Message());
  }
  if (texto != FPRetornoWS) FRespostaComoVeio = std::exchange(FPRetornoWS, std::move(texto));
}

bool TDFeWebService::TratarResposta() {
  NaoImplementado("TratarResposta");
  return false;
}

void TDFeWebService::FinalizarServico() {}

void TDFeWebService::VerificarSemResposta() {
  if (!FPRetWS.empty()) {
    // Each mark a reader meets costs it a node or a search: a payload of
    // marks by the million is refused before any reader takes it, and
    // passes to none as it stands, whatever the log handler does.
    if (std::count_if(FPRetWS.begin(), FPRetWS.end(), [](char C) { return C == '<' || C == '&'; }) <=
        static_cast<std::ptrdiff_t>(kMaximoMarcasResposta))
      return;
    FPRetWS.clear();
    return GerarException("Resposta do webservice inválida: mais de " + std::to_string(kMaximoMarcasResposta) +
                          " marcações (tags e entidades)");
  }
  if (FPRetornoWS.empty()) return GerarException("Erro ao obter resposta do webservice.");
  GerarException("Resposta do webservice inválida: " + MotivoSemResultado(FPRetornoWS) + "\r\n" +
                 TrechoDaResposta(FPRetornoWS));
}

bool TDFeWebService::VerificarLeitura(bool ALido, std::string_view ATexto, std::string_view ARaiz) {
  std::string motivo;
  if (DeclaraTipoDeDocumento(ATexto) || DeclaraTipoDeDocumento(FPRetornoWS)) {
    motivo = "declaração de tipo de documento (DOCTYPE), que o SOAP não admite";
  } else {
    try {
      TQuilXmlDocument documento;
      documento.LoadFromXml(ATexto);
      TQuilXmlNode& raiz = *documento.Root();
      if (raiz.LocalName() != ARaiz)
        motivo = "elemento " + std::string(ARaiz) + " ausente (a raiz é " + NomeNaMensagem(raiz.LocalName()) + ")";
      else if (!TemElemento(raiz, "cStat"))
        motivo = "elemento cStat ausente em " + std::string(ARaiz);
      else if (!ALido)
        motivo = "o conteúdo de " + std::string(ARaiz) + " não pôde ser lido";
    } catch (const std::exception& E) {
      motivo = Trim(E.what());
      if (motivo.empty()) motivo = "o texto não é XML";
    }
  }
  if (motivo.empty()) return true;
  GerarException("Resposta do webservice inválida: " + motivo);
  return false;
}

std::string TDFeWebService::TextoXmlDaResposta() const {
  const size_t inicio = FPRetWS.find_first_not_of(" \t\r\n");
  if (inicio == std::string::npos || (FPRetWS[inicio] == '<' && FPRetWS.compare(inicio, 9, "<![CDATA[") != 0))
    return FPRetWS;
  // The answer came as the text of its result element: that text decoded
  // once, as the XML parser decodes it, is the answer. Never more: an "&amp;"
  // inside the answer stays the escape its own XML needs. Text that is not
  // even that is left as it came, for the answer's reader to refuse.
  try {
    std::string conteudo;
    if (detail::ConteudoDoTexto(FPRetWS, conteudo)) return Trim(conteudo);
  } catch (const std::exception&) {
  }
  return FPRetWS;
}

void TDFeWebService::DizerStatusQueNaoENumero() {
  if (std::string status = StatusQueNaoENumero(TextoXmlDaResposta()); !status.empty()) FPMsg = TrechoDaResposta(status);
}

std::string TDFeWebService::GetUrlWsd() { return (FPDFeOwner ? FPDFeOwner->GetNameSpaceURI() : "") + "/wsdl/"; }

void TDFeWebService::AssinarXML(std::string_view AXML, std::string_view docElement, std::string_view infElement,
                                std::string_view MsgErro, std::string_view SignatureNode,
                                std::string_view SelectionNamespaces, std::string_view IdSignature) {
  try {
    if (!FPDFeOwner) throw EQuilDFeException("Erro ao Assinar");
    FPDadosMsg = FPDFeOwner->SSL().Assinar(AXML, docElement, infElement, SignatureNode, SelectionNamespaces,
                                           IdSignature, "", "");
  } catch (const std::exception& E) {
    std::string texto(MsgErro);
    if (!texto.empty()) texto += "\r\n";
    GerarException(texto + E.what());
  }
}

std::string TDFeWebService::GerarMsgLog() { return {}; }

std::string TDFeWebService::GerarMsgErro(const std::exception&) { return {}; }

std::string TDFeWebService::GerarCabecalhoSoap() { return GerarUFSoap() + GerarVersaoDadosSoap(); }

std::string TDFeWebService::GerarVersaoDadosSoap() {
  NaoImplementado("GerarVersaoDadosSoap");
  return {};
}

std::string TDFeWebService::GerarUFSoap() {
  return "<cUF>" + std::to_string(FPConfiguracoes ? FPConfiguracoes->WebServices()->UFCodigo() : 0) + "</cUF>";
}

std::string TDFeWebService::GerarPrefixoArquivo() { return FormatDateTime("yyyymmddhhnnss", Now()); }

bool TDFeWebService::Executar() {
  FazerLog("Inicio " + ClassName(), false);
  InicializarServico();
  bool resultado = false;
  try {
    DefinirDadosMsg();
    if (TemIntegrador()) DefinirDadosIntegrador();
    DefinirEnvelopeSoap();
    SalvarEnvio();
    // The answer is logged and saved even when reading it fails; then as
    // it came, since what a failed reading took from it may be nothing.
    try {
      EnviarDados();
      try {
        resultado = TratarResposta();
        if (!resultado) DizerStatusQueNaoENumero();
        // The message is the server's words: text, and bounded, whatever it sent.
        FPMsg = TrechoDaResposta(FPMsg);
      } catch (...) {
        FazerLog(GerarMsgLog(), true);
        SalvarRespostaBruta();
        throw;
      }
      FazerLog(GerarMsgLog(), true);
      SalvarResposta();
    } catch (const EQuilDFeException& E) {
      // The time-out is one of these too, logged and raised alike.
      resultado = false;
      bool tratado = false;
      if (FPDFeOwner) FPDFeOwner->FazerLog(std::string("ERRO: ") + E.what(), tratado);
      if (!tratado) throw;
    } catch (const std::exception& E) {
      resultado = false;
      GerarException(GerarMsgErro(E), &E);
    }
  } catch (...) {
    FinalizarServico();
    throw;
  }
  FinalizarServico();
  return resultado;
}

void TDFeWebService::AjustarOpcoes(TGeradorOpcoes& AOpcoes) {
  if (!FPConfiguracoes) return;
  CopiarOpcoes(*FPConfiguracoes, AOpcoes);
  TimeZoneConf().Assign(&FPConfiguracoes->WebServices()->TimeZoneConf());
}

void TDFeWebService::AjustarOpcoes(TQuilXmlWriterOptions& AOpcoes) {
  if (FPConfiguracoes) CopiarOpcoes(*FPConfiguracoes, AOpcoes);
}

}  // namespace quil
