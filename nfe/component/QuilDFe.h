#pragma once
// The base of the electronic-document components. It owns the configuration,
// the security facade (whose providers a program installs), the services INI
// with its address lookup and the list of schema files; it refers to an
// optional mail component and an optional fiscal-integrator client; and it
// gives the library three services: writing an XML text to a file, sending a
// document by e-mail, and turning an error into a logged exception.
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/runtime/FileWriting.h"
#include "foundation/runtime/IniFile.h"
#include "foundation/runtime/Streams.h"
#include "foundation/runtime/StringList.h"
#include "foundation/util/QuilBase.h"
#include "nfe/component/Configuracoes.h"
#include "nfe/component/DFeException.h"
#include "nfe/component/DFeIntegrador.h"
#include "nfe/component/DFeMail.h"
#include "nfe/component/DFeSSL.h"
#include "nfe/model/ConversaoDFe.h"

namespace quil {

using TNotifyEvent = std::function<void(TObject* Sender)>;

// Hands a request to the host program instead of the library's transport.
using TQuilDFeOnTransmit = std::function<void(const std::string& Dados, const std::string& URL,
                                              const std::string& SoapAction, const std::string& MimeType,
                                              std::string& Resposta, int& HTTPResultCode, int& InternalErrorCode)>;
// Asked after a failed transmission whether to retry, or whether the error
// counts as handled.
using TQuilDFeOnTransmitError =
    std::function<void(int HttpError, int InternalError, const std::string& URL, const std::string& DadosEnviados,
                       const std::string& SoapAction, bool& Retentar, bool& Tratado)>;

class TQuilDFe : public TQuilComponent {
public:
  explicit TQuilDFe(TComponent* AOwner = nullptr);
  ~TQuilDFe() override;

  TConfiguracoes* Configuracoes() const { return FPConfiguracoes.get(); }

  // The security facade, made with the component and loaded from its
  // configuration; its providers come from the makers a program installs.
  TDFeSSL& SSL() const { return *FSSL; }

  TDFeMail* MAIL() const { return FMAIL; }
  void SetMAIL(TDFeMail* AValue);
  TDFeIntegrador* Integrador() const { return FIntegrador; }
  void SetIntegrador(TDFeIntegrador* AValue);

  const TQuilDFeOnTransmit& OnTransmit() const { return FOnTransmit; }
  void SetOnTransmit(TQuilDFeOnTransmit AValue) { FOnTransmit = std::move(AValue); }
  const TQuilDFeOnTransmitError& OnTransmitError() const { return FOnTransmitError; }
  void SetOnTransmitError(TQuilDFeOnTransmitError AValue) { FOnTransmitError = std::move(AValue); }
  const TNotifyEvent& OnStatusChange() const { return FOnStatusChange; }
  void SetOnStatusChange(TNotifyEvent AValue) { FOnStatusChange = std::move(AValue); }
  const TQuilGravarLog& OnGerarLog() const { return FOnGerarLog; }
  void SetOnGerarLog(TQuilGravarLog AValue) { FOnGerarLog = std::move(AValue); }
  // Kept by the security facade.
  const TDFeSSLAntesDeAssinar& OnAntesDeAssinar() const { return FSSL->AntesDeAssinar(); }
  void SetOnAntesDeAssinar(TDFeSSLAntesDeAssinar AValue) { FSSL->SetAntesDeAssinar(std::move(AValue)); }

  // The document kind's name in sections, folders and file names.
  virtual std::string GetNomeModeloDFe();
  // The XML namespace of the document kind.
  virtual std::string GetNameSpaceURI();

  // Writes the XML text as UTF-8 into NomeArquivo, in its own folder, else
  // in aPath, else in the configured PathSalvar. True when written; false
  // when the log handler took the error.
  bool Gravar(std::string_view NomeArquivo, std::string_view ConteudoXML, std::string_view aPath = "",
              bool ConteudoEhUTF8 = true);
  // A text GravarNovos writes: what follows the prefix in its file's name,
  // and the XML text as Gravar takes it.
  struct TArquivoNovo {
    std::string Resto;
    std::string_view ConteudoXML;
    bool ConteudoEhUTF8 = true;
  };
  // Writes each text as Gravar does, into aPath (else the configured
  // PathSalvar), under Prefixo + its Resto (names without a folder), into
  // new files only: when a name is taken, under Prefixo + "-2", "-3", ...
  // (WriteNewFiles), so that no saved file replaces another. With
  // SemCopiasIguais, a document saved already with the very bytes under a
  // number the search looks at is kept, not saved again. The prefix the
  // files took; empty when the log handler took the error.
  std::string GravarNovos(std::string_view Prefixo, const std::vector<TArquivoNovo>& Arquivos,
                          std::string_view aPath = "", bool SemCopiasIguais = false);
  // Fills the mail component's message and sends it.
  virtual void EnviarEmail(std::string_view sPara, std::string_view sAssunto, const TStrings* sMensagem = nullptr,
                           const TStrings* sCC = nullptr, const TStrings* Anexos = nullptr,
                           TStream* StreamNFe = nullptr, std::string_view NomeArq = "",
                           const TStrings* sReplyTo = nullptr, const TStrings* sBCC = nullptr);
  // Hands a line to OnGerarLog; Tratado tells whether it took care of it.
  void FazerLog(std::string_view Msg, bool& Tratado);
  // Logs "ERRO: " and the message (with E's message after it), then raises
  // it as EQuilDFeException unless the log handler took it.
  void GerarException(std::string_view Msg, const std::exception* E = nullptr);
  // Whether the service did its work; when not, its message goes through
  // GerarException, and a failure the log handler took is no success.
  template <class TServico>
  bool Executou(TServico& Servico) {
    if (Servico.Executar()) return true;
    GerarException(Servico.Msg());
    return false;
  }

  // --- The services INI and the schema files ---------------------------------

  // Fills the services INI store from the web-service group's Params (read
  // first when empty); with ApenasSeNaoLido, only once.
  virtual void LerParamsIni(bool ApenasSeNaoLido = false);
  // The address, version, WSDL namespace and SOAP action of a service for a
  // document model, authoriser and environment, following redirections; the
  // schema files on disk have the last word on the version.
  void LerServicoDeParams(std::string_view ModeloDFe, std::string_view UF, TqmtTipoAmbiente TipoAmbiente,
                          std::string_view NomeServico, double& Versao, std::string& URL, std::string& Servico,
                          std::string& SoapAction);
  void LerServicoDeParams(std::string_view ModeloDFe, std::string_view UF, TqmtTipoAmbiente TipoAmbiente,
                          std::string_view NomeServico, double& Versao, std::string& URL);
  virtual double LerVersaoDeParams(std::string_view ModeloDFe, std::string_view UF, TqmtTipoAmbiente TipoAmbiente,
                                   std::string_view NomeServico, double VersaoBase);
  virtual std::string LerURLDeParams(std::string_view ModeloDFe, std::string_view UF, TqmtTipoAmbiente TipoAmbiente,
                                     std::string_view NomeServico, double VersaoBase);
  // One section: the key of the highest version not above Versao, else the
  // bare service key; Versao becomes the version found (0 for none).
  void LerServicoChaveDeParams(std::string_view NomeSessao, std::string_view NomeServico, double& Versao,
                               std::string& URL);
  void LerDeParams(std::string_view NomeSessao, std::string_view NomeServico, double& Versao, std::string& Servico);

  // The schema name of a service; none in the base class.
  virtual std::string NomeServicoToNomeSchema(std::string_view NomeServico);
  // The schema file (with its folder) for NomeSchema at AVersao, or at the
  // highest version on disk not above it; AVersao becomes that version.
  virtual void AchaArquivoSchema(std::string_view NomeSchema, double& AVersao, std::string& ArqSchema);
  // The version part of a schema file name ("4.00" of "consStatServ_v4.00.xsd").
  virtual std::string ExtrairVersaoNomeArquivoSchema(std::string_view ArqSchema);
  // "0.00" with a point; empty for 0 or less.
  virtual std::string VersaoSchemaDoubleToString(double AVersao);
  // Point or comma; 0 when not a number.
  virtual double VersaoSchemaStringToDouble(std::string_view AVersao);

  // The store of the services INI (filled on the first lookup).
  const TMemIniFile& IniParams() const { return *FPIniParams; }
  bool IniParamsCarregado() const { return FPIniParamsCarregado; }

protected:
  // Lets a derived component finish its own construction before the base
  // one runs its virtual factory (Inicializar, from its constructor).
  struct TCriacaoAdiada {};
  TQuilDFe(TComponent* AOwner, TCriacaoAdiada);
  void Inicializar();
  // Hands the configuration to the facade, in the order of a new component.
  void CarregarSSL();

  virtual std::unique_ptr<TConfiguracoes> CreateConfiguracoes();
  void Notification(TComponent* AComponent, TOperation Operation) override;

  std::unique_ptr<TConfiguracoes> FPConfiguracoes;

private:
  // A referenced component, with the free notification moved to the new one.
  template <class T>
  void TrocarReferencia(T*& AReferencia, T* AValue);
  // The folder a file is written into: aPath, else the configured
  // PathSalvar, ending in '/'.
  std::string PastaDeGravacao(std::string_view aPath);
  // How a file goes into the folder: made when missing, and below the
  // folder the user chose (TArquivosConf::PastaEscolhida) one level at a
  // time, never through a link.
  TWriteOptions OpcoesDeGravacao(const std::string& Pasta) const;
  // Runs a save: true when it went through; a failure is logged and raised
  // (an EQuilDFeException as it is, any other as "Erro ao salvar.") unless
  // the log handler takes it, and then false.
  bool Salvando(const std::function<void()>& Gravacao);
  // The full lookup's three reads in one section, sharing the version.
  void LerServicoNaSessao(std::string_view Sessao, std::string_view NomeServico, double& Versao, std::string& URL,
                          std::string& Servico, std::string& SoapAction);

  std::unique_ptr<TDFeSSL> FSSL;
  std::unique_ptr<TStringList> FListaDeSchemas;
  std::string FPathSchemas;
  std::unique_ptr<TMemIniFile> FPIniParams;
  bool FPIniParamsCarregado = false;
  std::string FPSeparadorVersaoSchema;
  TDFeMail* FMAIL = nullptr;
  TDFeIntegrador* FIntegrador = nullptr;
  TQuilDFeOnTransmit FOnTransmit;
  TQuilDFeOnTransmitError FOnTransmitError;
  TNotifyEvent FOnStatusChange;
  TQuilGravarLog FOnGerarLog;
};

}  // namespace quil
