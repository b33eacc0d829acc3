#pragma once
// The settings of a document component: general options, web-service
// options, certificate, files and the technical responsible, each a group
// that copies itself from another (Assign) and has an INI form. Setters take
// effect at once; certificate, proxy, time-out and provider settings are
// also handed to the owner component's security facade, when it has one.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "foundation/runtime/Component.h"
#include "foundation/runtime/IniFile.h"
#include "foundation/runtime/StringList.h"
#include "foundation/runtime/Types.h"
#include "foundation/util/QuilUtilDateTime.h"
#include "nfe/component/ArquivosConf.h"
#include "nfe/component/DFeSSL.h"
#include "nfe/model/ConversaoDFe.h"

namespace quil {

class TQuilDFe;
class TConfiguracoes;

inline constexpr std::string_view FORMATO_ALERTA_PADRAO = "TAG:%TAGNIVEL% ID:%ID%/%TAG%(%DESCRICAO%) - %MSG%.";

class TGeralConf : public TComponent {
public:
  explicit TGeralConf(TConfiguracoes* AConfiguracoes);

  using TComponent::Assign;
  virtual void Assign(const TGeralConf* DeGeralConf);
  virtual void GravarIni(TCustomIniFile& AIni);
  virtual void LerIni(const TCustomIniFile& AIni);

  // A preset of the three providers; libCustom changes none of them.
  TSSLLib SSLLib() const { return FSSLLib; }
  void SetSSLLib(TSSLLib AValue);
  // Handed to the facade first (which may refuse), then kept; SSLLib follows.
  TSSLCryptLib SSLCryptLib() const { return FSSLCryptLib; }
  void SetSSLCryptLib(TSSLCryptLib AValue);
  TSSLHttpLib SSLHttpLib() const { return FSSLHttpLib; }
  void SetSSLHttpLib(TSSLHttpLib AValue);
  TSSLXmlSignLib SSLXmlSignLib() const { return FSSLXmlSignLib; }
  void SetSSLXmlSignLib(TSSLXmlSignLib AValue);

  TqmtTipoEmissao FormaEmissao() const { return FFormaEmissao; }
  void SetFormaEmissao(TqmtTipoEmissao AValue) { FFormaEmissao = AValue; }
  // The emission type's code as a number (1 for teNormal).
  int FormaEmissaoCodigo() const;
  bool Salvar() const { return FSalvar; }
  void SetSalvar(bool AValue) { FSalvar = AValue; }
  bool ExibirErroSchema() const { return FExibirErroSchema; }
  void SetExibirErroSchema(bool AValue) { FExibirErroSchema = AValue; }
  // The stored pattern, or the default one when the stored pattern is empty
  // or holds none of the placeholders.
  std::string FormatoAlerta() const;
  void SetFormatoAlerta(std::string_view AValue) { FFormatoAlerta = AValue; }
  bool RetirarAcentos() const { return FRetirarAcentos; }
  void SetRetirarAcentos(bool AValue) { FRetirarAcentos = AValue; }
  bool RetirarEspacos() const { return FRetirarEspacos; }
  void SetRetirarEspacos(bool AValue) { FRetirarEspacos = AValue; }
  bool IdentarXML() const { return FIdentarXML; }
  void SetIdentarXML(bool AValue) { FIdentarXML = AValue; }
  bool ValidarDigest() const { return FValidarDigest; }
  void SetValidarDigest(bool AValue) { FValidarDigest = AValue; }

protected:
  TConfiguracoes* fpConfiguracoes;

private:
  // SSLLib becomes the preset matching the three providers, else libCustom.
  void CalcSSLLib();

  TSSLLib FSSLLib = TSSLLib::libNone;
  TSSLCryptLib FSSLCryptLib = TSSLCryptLib::cryNone;
  TSSLHttpLib FSSLHttpLib = TSSLHttpLib::httpNone;
  TSSLXmlSignLib FSSLXmlSignLib = TSSLXmlSignLib::xsNone;
  TqmtTipoEmissao FFormaEmissao = TqmtTipoEmissao::teNormal;
  bool FSalvar = true;
  bool FExibirErroSchema = true;
  std::string FFormatoAlerta{FORMATO_ALERTA_PADRAO};
  bool FRetirarAcentos = true;
  bool FRetirarEspacos = true;
  bool FIdentarXML = false;
  bool FValidarDigest = true;
  // Off while a preset sets the providers.
  bool FCalcSSLLib = true;
};

class TWebServicesConf : public TComponent {
public:
  explicit TWebServicesConf(TConfiguracoes* AConfiguracoes);

  // The services file named by the file group, trimmed; empty when there is
  // no such file.
  virtual TByteString LerParamsIniServicos();
  // The program's own copy named by ResourceName; a missing one raises.
  virtual TByteString LerParamsInterno();
  using TComponent::Assign;
  virtual void Assign(const TWebServicesConf* DeWebServicesConf);
  virtual void GravarIni(TCustomIniFile& AIni);
  virtual void LerIni(const TCustomIniFile& AIni);
  // Params from the services file, else from the program's own copy.
  virtual void LerParams();

  bool Visualizar() const { return FVisualizar; }
  void SetVisualizar(bool AValue) { FVisualizar = AValue; }
  const std::string& UF() const { return FUF; }
  // Only the 27 state abbreviations, as written; anything else is ignored.
  void SetUF(std::string_view AValue);
  int UFCodigo() const { return FUFCodigo; }
  TqmtTipoAmbiente Ambiente() const { return FAmbiente; }
  void SetAmbiente(TqmtTipoAmbiente AValue) { FAmbiente = AValue; }
  int AmbienteCodigo() const;
  const std::string& ProxyHost() const { return FProxyHost; }
  void SetProxyHost(std::string_view AValue);
  const std::string& ProxyPort() const { return FProxyPort; }
  void SetProxyPort(std::string_view AValue);
  const std::string& ProxyUser() const { return FProxyUser; }
  void SetProxyUser(std::string_view AValue);
  const std::string& ProxyPass() const { return FProxyPass; }
  void SetProxyPass(std::string_view AValue);
  // Milliseconds.
  uint32_t AguardarConsultaRet() const { return FAguardarConsultaRet; }
  void SetAguardarConsultaRet(uint32_t AValue) { FAguardarConsultaRet = AValue; }
  int Tentativas() const { return FTentativas; }
  // Zero or less means the default, 5.
  void SetTentativas(int AValue);
  uint32_t IntervaloTentativas() const { return FIntervaloTentativas; }
  // Never below a second.
  void SetIntervaloTentativas(uint32_t AValue);
  bool AjustaAguardaConsultaRet() const { return FAjustaAguardaConsultaRet; }
  void SetAjustaAguardaConsultaRet(bool AValue) { FAjustaAguardaConsultaRet = AValue; }
  bool Salvar() const { return FSalvar; }
  void SetSalvar(bool AValue) { FSalvar = AValue; }
  // The lines of the services INI.
  TStringList& Params() { return FParams; }
  const TStringList& Params() const { return FParams; }
  void SetParams(const TStrings& Value) { FParams.Assign(Value); }
  int TimeOut() const { return FTimeOut; }
  void SetTimeOut(int AValue);
  bool TimeOutPorThread() const { return FTimeOutPorThread; }
  void SetTimeOutPorThread(bool AValue);
  // The character that stands for a line break in texts.
  const std::string& QuebradeLinha() const { return FQuebradeLinha; }
  void SetQuebradeLinha(std::string_view AValue) { FQuebradeLinha = AValue; }
  TTimeZoneConf& TimeZoneConf() { return FTimeZoneConf; }
  const TTimeZoneConf& TimeZoneConf() const { return FTimeZoneConf; }
  TSSLType SSLType() const { return FSSLType; }
  void SetSSLType(TSSLType AValue);
  // The authorities' servers are verified with these CA certificates: a
  // file or a folder of them (TDFeSSL::CertificadosCA). Empty, the default:
  // not verified.
  const std::string& CertificadosCA() const { return FCertificadosCA; }
  void SetCertificadosCA(std::string_view AValue);
  // The most bytes of an answer read (TDFeSSL::TamanhoMaximoResposta);
  // 0 or less: the default, 64 MiB. In the INI, a value that is no number
  // is refused at reading, naming the key.
  int64_t TamanhoMaximoResposta() const { return FTamanhoMaximoResposta; }
  void SetTamanhoMaximoResposta(int64_t AValue);
  // The name of the services INI the program carries.
  const std::string& ResourceName() const { return FResourceName; }
  void SetResourceName(std::string_view AValue) { FResourceName = AValue; }

protected:
  TConfiguracoes* fpConfiguracoes;

private:
  bool FVisualizar = false;
  std::string FUF{"SP"};
  int FUFCodigo = 35;
  TqmtTipoAmbiente FAmbiente = TqmtTipoAmbiente::taHomologacao;
  std::string FProxyHost;
  std::string FProxyPort;
  std::string FProxyUser;
  std::string FProxyPass;
  uint32_t FAguardarConsultaRet = 0;
  int FTentativas = 5;
  uint32_t FIntervaloTentativas = 1000;
  bool FAjustaAguardaConsultaRet = false;
  bool FSalvar = false;
  TStringList FParams;
  int FTimeOut = 5000;
  bool FTimeOutPorThread = false;
  std::string FQuebradeLinha{"|"};
  TTimeZoneConf FTimeZoneConf;
  TSSLType FSSLType = TSSLType::LT_TLSv1_2;
  std::string FCertificadosCA;
  int64_t FTamanhoMaximoResposta = kTamanhoMaximoRespostaPadrao;
  std::string FResourceName{"QuilServicos"};
};

class TCertificadosConf : public TComponent {
public:
  explicit TCertificadosConf(TConfiguracoes* AConfiguracoes);

  using TComponent::Assign;
  virtual void Assign(const TCertificadosConf* DeCertificadosConf);
  virtual void GravarIni(TCustomIniFile& AIni);
  virtual void LerIni(const TCustomIniFile& AIni);

  const std::string& URLPFX() const { return FURLPFX; }
  void SetURLPFX(std::string_view AValue);
  const std::string& ArquivoPFX() const { return FArquivoPFX; }
  void SetArquivoPFX(std::string_view AValue);
  // The PFX file's bytes.
  const TByteString& DadosPFX() const { return FDadosPFX; }
  void SetDadosPFX(std::string_view AValue);
  const std::string& NumeroSerie() const { return FNumeroSerie; }
  // Kept without blanks, upper case.
  void SetNumeroSerie(std::string_view AValue);
  // The password is kept scrambled under a key taken from the clock when it
  // is set; setting the same password again keeps the key.
  TByteString Senha() const { return FSenha.Valor(); }
  void SetSenha(std::string_view AValue);
  bool VerificarValidade() const { return FVerificarValidade; }
  void SetVerificarValidade(bool AValue) { FVerificarValidade = AValue; }

protected:
  TConfiguracoes* fpConfiguracoes;

private:
  std::string FURLPFX;
  std::string FArquivoPFX;
  TByteString FDadosPFX;
  std::string FNumeroSerie;
  TSenhaEmbaralhada FSenha;
  bool FVerificarValidade = true;
};

// The technical responsible's code (CSRT) and its id.
class TRespTecConf : public TComponent {
public:
  explicit TRespTecConf(TConfiguracoes* AConfiguracoes);

  using TComponent::Assign;
  virtual void Assign(const TRespTecConf* DeRespTecConf);
  virtual void GravarIni(TCustomIniFile& AIni);
  virtual void LerIni(const TCustomIniFile& AIni);

  int IdCSRT() const { return FIdCSRT; }
  void SetIdCSRT(int AValue) { FIdCSRT = AValue; }
  const std::string& CSRT() const { return FCSRT; }
  void SetCSRT(std::string_view AValue) { FCSRT = AValue; }

protected:
  TConfiguracoes* fpConfiguracoes;

private:
  int FIdCSRT = 0;
  std::string FCSRT;
};

class TConfiguracoes : public TComponent {
public:
  // The owner, when given, must be a document component.
  explicit TConfiguracoes(TComponent* AOwner);
  // The same, then the INI section of the document kind.
  TConfiguracoes(TComponent* AOwner, std::string_view aSessaoIni);
  ~TConfiguracoes() override;

  TGeralConf* Geral() const { return FPGeral.get(); }
  TWebServicesConf* WebServices() const { return FPWebServices.get(); }
  TCertificadosConf* Certificados() const { return FPCertificados.get(); }
  TArquivosConf* Arquivos() const { return FPArquivos.get(); }
  TRespTecConf* RespTec() const { return FPRespTec.get(); }
  // The INI section of the document kind's own keys.
  const std::string& SessaoIni() const { return FPSessaoIni; }
  void SetSessaoIni(std::string_view AValue) { FPSessaoIni = AValue; }
  // The key that scrambles the passwords written to INI files.
  const TByteString& ChaveCryptINI() const { return FChaveCryptINI; }
  void SetChaveCryptINI(std::string_view AValue) { FChaveCryptINI = AValue; }

  using TComponent::Assign;
  virtual void Assign(const TConfiguracoes* DeConfiguracoes);
  virtual void GravarIni(TCustomIniFile& AIni);
  virtual void LerIni(const TCustomIniFile& AIni);
  // The lines of a services file become the web-service group's Params.
  void LerParams(std::string_view NomeArqParams);

  // The document component that owns this configuration, if any.
  TQuilDFe* Dono() const { return FDono; }
  // The owner's security facade; null without an owner or a facade.
  TDFeSSL* SSLDoDono() const;

protected:
  // Lets a derived configuration make its groups once its own factory
  // operations are in place (CriarGrupos, from its constructor).
  struct TCriacaoAdiada {};
  TConfiguracoes(TComponent* AOwner, TCriacaoAdiada);
  void CriarGrupos();

  virtual std::unique_ptr<TGeralConf> CreateGeralConf();
  virtual std::unique_ptr<TWebServicesConf> CreateWebServicesConf();
  virtual std::unique_ptr<TCertificadosConf> CreateCertificadosConf();
  virtual std::unique_ptr<TArquivosConf> CreateArquivosConf();
  virtual std::unique_ptr<TRespTecConf> CreateRespTecConf();

private:
  TQuilDFe* FDono = nullptr;
  std::unique_ptr<TGeralConf> FPGeral;
  std::unique_ptr<TWebServicesConf> FPWebServices;
  std::unique_ptr<TCertificadosConf> FPCertificados;
  std::unique_ptr<TArquivosConf> FPArquivos;
  std::unique_ptr<TRespTecConf> FPRespTec;
  std::string FPSessaoIni;
  TByteString FChaveCryptINI;
};

}  // namespace quil
