#include "nfe/component/QuilDFe.h"

#include <filesystem>

#include "foundation/runtime/StrUtilsEx.h"
#include "foundation/util/QuilUtilFiles.h"
#include "foundation/util/QuilUtilXml.h"
#include "nfe/component/NFeMensagens.h"
#include "xml/CodificacaoXml.h"

namespace quil {

TQuilDFe::TQuilDFe(TComponent* AOwner) : TQuilDFe(AOwner, TCriacaoAdiada{}) { Inicializar(); }

// The facade exists from the start: the configuration hands its values on
// to it as soon as it is made.
TQuilDFe::TQuilDFe(TComponent* AOwner, TCriacaoAdiada) : TQuilComponent(AOwner), FSSL(std::make_unique<TDFeSSL>()) {}

void TQuilDFe::Inicializar() {
  FPSeparadorVersaoSchema = "_v";
  FPConfiguracoes = CreateConfiguracoes();
  FPConfiguracoes->SetName("Configuracoes");
  FListaDeSchemas = std::make_unique<TStringList>();
  FPathSchemas.clear();
  // Named after the services file, but filled only by the first lookup and
  // never written back.
  FPIniParams = std::make_unique<TMemIniFile>("");
  FPIniParams->Rename(FPConfiguracoes->Arquivos()->GetIniServicos(), false);
  FPIniParamsCarregado = false;
  CarregarSSL();
}

// The mail and integrator references are not touched here: the runtime's
// destructor drops the free notifications, and a component with the same
// owner may already be gone.
TQuilDFe::~TQuilDFe() {
  FSSL.reset();
  FListaDeSchemas.reset();
  FPConfiguracoes.reset();
  FPIniParams.reset();
}

std::unique_ptr<TConfiguracoes> TQuilDFe::CreateConfiguracoes() { return std::make_unique<TConfiguracoes>(this); }

std::string TQuilDFe::GetNomeModeloDFe() { return {}; }

std::string TQuilDFe::GetNameSpaceURI() { return {}; }

void TQuilDFe::CarregarSSL() {
  // The protocol last, after the providers, as an INI read sets it last.
  const TConfiguracoes& conf = *FPConfiguracoes;
  TDFeSSL& ssl = *FSSL;
  ssl.SetURLPFX(conf.Certificados()->URLPFX());
  ssl.SetArquivoPFX(conf.Certificados()->ArquivoPFX());
  ssl.SetDadosPFX(conf.Certificados()->DadosPFX());
  ssl.SetNameSpaceURI(GetNameSpaceURI());
  ssl.SetNumeroSerie(conf.Certificados()->NumeroSerie());
  ssl.SetSenha(conf.Certificados()->Senha());
  ssl.SetProxyHost(conf.WebServices()->ProxyHost());
  ssl.SetProxyPort(conf.WebServices()->ProxyPort());
  ssl.SetProxyUser(conf.WebServices()->ProxyUser());
  ssl.SetProxyPass(conf.WebServices()->ProxyPass());
  ssl.SetTimeOut(conf.WebServices()->TimeOut());
  ssl.SetTimeOutPorThread(conf.WebServices()->TimeOutPorThread());
  ssl.SetCertificadosCA(conf.WebServices()->CertificadosCA());
  ssl.SetTamanhoMaximoResposta(conf.WebServices()->TamanhoMaximoResposta());
  ssl.SetSSLCryptLib(conf.Geral()->SSLCryptLib());
  ssl.SetSSLHttpLib(conf.Geral()->SSLHttpLib());
  ssl.SetSSLXmlSignLib(conf.Geral()->SSLXmlSignLib());
  ssl.SetSSLType(conf.WebServices()->SSLType());
}

void TQuilDFe::SetMAIL(TDFeMail* AValue) { TrocarReferencia(FMAIL, AValue); }

void TQuilDFe::SetIntegrador(TDFeIntegrador* AValue) { TrocarReferencia(FIntegrador, AValue); }

template <class T>
void TQuilDFe::TrocarReferencia(T*& AReferencia, T* AValue) {
  if (AValue == AReferencia) return;
  if (AReferencia) AReferencia->RemoveFreeNotification(this);
  AReferencia = AValue;
  if (AValue) AValue->FreeNotification(this);
}

void TQuilDFe::Notification(TComponent* AComponent, TOperation Operation) {
  TQuilComponent::Notification(AComponent, Operation);
  if (Operation != opRemove) return;
  // Any mail (or integrator) component that goes clears the reference. One
  // that is being destroyed no longer shows its class, so the referenced one
  // is also recognised as itself. The link goes with the reference, given
  // back from this side: the one referenced may be going.
  if (FMAIL && (AComponent == FMAIL || dynamic_cast<TDFeMail*>(AComponent))) {
    RemoveFreeNotification(FMAIL);
    FMAIL = nullptr;
  } else if (FIntegrador && (AComponent == FIntegrador || dynamic_cast<TDFeIntegrador*>(AComponent))) {
    RemoveFreeNotification(FIntegrador);
    FIntegrador = nullptr;
  }
}

void TQuilDFe::FazerLog(std::string_view Msg, bool& Tratado) {
  Tratado = false;
  if (!Msg.empty() && FOnGerarLog) FOnGerarLog(std::string(Msg), Tratado);
}

void TQuilDFe::GerarException(std::string_view Msg, const std::exception* E) {
  std::string texto(Msg);
  if (E) texto = texto.empty() ? std::string(E->what()) : texto + "\r\n" + E->what();
  bool tratado = false;
  FazerLog("ERRO: " + texto, tratado);
  if (!tratado) throw EQuilDFeException(texto, 0);
}

namespace {

// An XML text as a saved file holds it: UTF-8, with the declaration that
// says so. Texts are UTF-8 already, whatever their declaration said of the
// bytes they were read from: theirs goes, or the file would carry two.
std::string ConteudoGravado(std::string_view ConteudoXML, bool) {
  return AtrasDaDeclaracaoUTF8(StringReplace(ConteudoXML, "<-><->", "", {rfReplaceAll}));
}

}  // namespace

std::string TQuilDFe::PastaDeGravacao(std::string_view aPath) {
  std::string pasta(aPath);
  if (pasta.empty()) pasta = FPConfiguracoes->Arquivos()->GetPathSalvar();
  return PathWithDelim(pasta);
}

TWriteOptions TQuilDFe::OpcoesDeGravacao(const std::string& Pasta) const {
  TWriteOptions opcoes;
  // Below the folder the user chose, the levels are the library's: made
  // when missing, and never a link.
  opcoes.Chosen = FPConfiguracoes->Arquivos()->PastaEscolhida(Pasta);
  opcoes.MakeFolders = true;
  return opcoes;
}

bool TQuilDFe::Salvando(const std::function<void()>& Gravacao) {
  try {
    Gravacao();
    return true;
  } catch (const EQuilDFeException& E) {
    bool tratado = false;
    FazerLog("ERRO: " + E.Message(), tratado);
    if (!tratado) throw;
  } catch (const std::exception& E) {
    GerarException("Erro ao salvar.", &E);
  }
  return false;
}

bool TQuilDFe::Gravar(std::string_view NomeArquivo, std::string_view ConteudoXML, std::string_view aPath,
                      bool ConteudoEhUTF8) {
  return Salvando([&] {
    const std::filesystem::path nome{std::string(NomeArquivo)};
    const std::string arquivo = nome.filename().string();
    if (arquivo.empty()) throw EQuilDFeException("Nome de arquivo não informado");
    const std::string pasta = PastaDeGravacao(nome.has_parent_path() ? nome.parent_path().string() : aPath);
    WriteToTXT(pasta + arquivo, ConteudoGravado(ConteudoXML, ConteudoEhUTF8), false, false, false,
               OpcoesDeGravacao(pasta));
  });
}

std::string TQuilDFe::GravarNovos(std::string_view Prefixo, const std::vector<TArquivoNovo>& Arquivos,
                                  std::string_view aPath, bool SemCopiasIguais) {
  std::string tomado;
  Salvando([&] {
    if (Prefixo.empty()) throw EQuilDFeException("Nome de arquivo não informado");
    std::vector<std::string> conteudos;
    std::vector<TNewFile> arquivos;
    conteudos.reserve(Arquivos.size());
    for (const TArquivoNovo& arquivo : Arquivos) {
      conteudos.push_back(ConteudoGravado(arquivo.ConteudoXML, arquivo.ConteudoEhUTF8));
      arquivos.push_back({arquivo.Resto, conteudos.back()});
    }
    const std::string pasta = PastaDeGravacao(aPath);
    tomado = WriteNewFiles(pasta, Prefixo, arquivos, SemCopiasIguais ? TIdentical::KeepTheOne : TIdentical::WriteAgain,
                           OpcoesDeGravacao(pasta));
  });
  return tomado;
}

void TQuilDFe::EnviarEmail(std::string_view sPara, std::string_view sAssunto, const TStrings* sMensagem,
                           const TStrings* sCC, const TStrings* Anexos, TStream* StreamNFe, std::string_view NomeArq,
                           const TStrings* sReplyTo, const TStrings* sBCC) {
  if (!FMAIL) throw EQuilDFeException(SMailNaoAssociado);
  TDFeMail& mail = *FMAIL;
  mail.Clear();
  mail.AddAddress(sPara, "");
  mail.SetSubject(sAssunto);
  if (sMensagem) {
    mail.Body().Assign(*sMensagem);
    mail.AltBody().SetText(StripHTML(sMensagem->Text()));
  }
  mail.ClearAttachments();
  if (StreamNFe) mail.AddAttachment(StreamNFe, NomeArq, TMailAttachmentDisposition::adAttachment);
  if (Anexos)
    for (const std::string& anexo : *Anexos) mail.AddAttachment(anexo, "", TMailAttachmentDisposition::adAttachment);
  if (sCC)
    for (const std::string& copia : *sCC) mail.AddCC(copia, "");
  if (sBCC)
    for (const std::string& oculta : *sBCC) mail.AddBCC(oculta);
  if (sReplyTo)
    for (const std::string& resposta : *sReplyTo) mail.AddReplyTo(resposta, "");
  mail.Send();
}

}  // namespace quil
