/*
 * Holds the settings of a document component in five groups and keeps them in step with the
 * owner's TDFeSSL facade. Setters for connection and certificate values store the value and pass
 * it to the facade; without an owner they just store it. GravarIni and LerIni run group by group
 * over one INI file, with shared sections for certificate, proxy and providers and a section per
 * document kind for the rest. LerIni goes through those same setters, so loading a file also sets
 * up the facade. The groups point back to their TConfiguracoes for the section name, the INI key
 * and the owner.
 */
#include "nfe/component/Configuracoes.h"

#include <algorithm>
#include <filesystem>
#include <limits>

#include "foundation/codecs/Codecs.h"
#include "foundation/runtime/Clock.h"
#include "foundation/runtime/DateTime.h"
#include "foundation/runtime/NumberText.h"
#include "foundation/runtime/Streams.h"
#include "foundation/runtime/Utf8.h"
#include "foundation/util/QuilUtilFiles.h"
#include "foundation/util/QuilUtilStrings.h"
#include "nfe/component/DFeException.h"
#include "nfe/component/QuilDFe.h"
#include "nfe/component/Recursos.h"
#include "nfe/component/detail/OrdinaisIni.h"

namespace quil {

using detail::LerOrdinal;
using detail::OrdinalDe;

namespace {

// The fixed sections are shared by the document kinds; what differs by kind goes under
// SessaoIni(). With an empty SessaoIni() a group handles its fixed sections and stops there.
constexpr std::string_view kSessaoDFe = "DFe";
constexpr std::string_view kSessaoProxy = "Proxy";

// Hands a value to the owner component's facade, when there is one.
template <class Fn>
void Repassar(const TConfiguracoes* AConfiguracoes, Fn&& AFn) {
  // Both a missing configuration and one without an owner end here quietly, so callers need no
  // test of their own.
  if (TDFeSSL* ssl = AConfiguracoes ? AConfiguracoes->SSLDoDono() : nullptr) AFn(*ssl);
}

// A value handed on only when it changes: kept, then given to the facade.
template <class T, class V, class A>
void GuardarSeMudou(const TConfiguracoes* AConfiguracoes, T& ACampo, const V& AValor, void (TDFeSSL::*ASetter)(A)) {
  // The comparison is with the field, not with what the facade holds. The facade then receives the
  // stored field, already converted to its own type, rather than the caller's view.
  if (ACampo == AValor) return;
  ACampo = T(AValor);
  Repassar(AConfiguracoes, [&](TDFeSSL& ssl) { (ssl.*ASetter)(ACampo); });
}

// Milliseconds kept unsigned: written as their decimal text and read back
// only when they fit.
void GravarCardinal(TCustomIniFile& AIni, std::string_view ASessao, std::string_view AChave, uint32_t AValor) {
  // Widened to 64 bits first, because values above 2147483647 would turn negative in a signed
  // 32-bit number.
  AIni.WriteString(ASessao, AChave, IntToStr(static_cast<int64_t>(AValor)));
}

// The current value stays for a missing key, for text that is no number and for one out of range:
// "-1" and "4294967296" are both refused, while "4294967295" is the largest accepted.
uint32_t LerCardinal(const TCustomIniFile& AIni, std::string_view ASessao, std::string_view AChave, uint32_t AAtual) {
  int64_t valor = 0;
  if (!TryStrToInt64(AIni.ReadString(ASessao, AChave, ""), valor)) return AAtual;
  if (valor < 0 || valor > std::numeric_limits<uint32_t>::max()) return AAtual;
  return static_cast<uint32_t>(valor);
}

// The presets of the provider choice, in the order they are recognised.
struct TPresetSSL {
  TSSLLib Lib;
  TSSLCryptLib Crypt;
  TSSLHttpLib Http;
  TSSLXmlSignLib XmlSign;
};

// SetSSLLib reads the table from the library to its three providers, CalcSSLLib from the providers
// back to the library. For the way back the triples must differ; the two Capicom rows do so by
// their HTTP provider alone. libCustom has no row: it is the answer when nothing matches.
constexpr TPresetSSL kPresetsSSL[] = {
    {TSSLLib::libOpenSSL, TSSLCryptLib::cryOpenSSL, TSSLHttpLib::httpOpenSSL, TSSLXmlSignLib::xsLibXml2},
    {TSSLLib::libNone, TSSLCryptLib::cryNone, TSSLHttpLib::httpNone, TSSLXmlSignLib::xsNone},
    {TSSLLib::libCapicom, TSSLCryptLib::cryCapicom, TSSLHttpLib::httpWinINet, TSSLXmlSignLib::xsMsXmlCapicom},
    {TSSLLib::libCapicomMorvanSoap, TSSLCryptLib::cryCapicom, TSSLHttpLib::httpIndy, TSSLXmlSignLib::xsMsXmlCapicom},
    {TSSLLib::libWinCrypt, TSSLCryptLib::cryWinCrypt, TSSLHttpLib::httpWinHttp, TSSLXmlSignLib::xsLibXml2},
};

// Runs inside the base class's initialiser, so a wrong owner is refused before a group exists. A
// null owner is accepted and gives a free-standing configuration.
TComponent* DonoValido(TComponent* AOwner) {
  if (AOwner && !dynamic_cast<TQuilDFe*>(AOwner))
    throw EQuilDFeException("Owner de TConfiguracoes deve ser do tipo TQuilDFe");
  return AOwner;
}

}  // namespace

// --- TGeralConf -------------------------------------------------------------------

TGeralConf::TGeralConf(TConfiguracoes* AConfiguracoes) : TComponent(AConfiguracoes), fpConfiguracoes(AConfiguracoes) {}

void TGeralConf::SetSSLLib(TSSLLib AValue) {
  // The providers set by the preset must not recompute SSLLib on the way.
  struct TReligar {
    bool& Flag;
    // The destructor turns the calculation back on at every way out, also when a facade setter
    // throws in the middle of a preset.
    ~TReligar() { Flag = true; }
  } religar{FCalcSSLLib};
  FCalcSSLLib = false;
  for (const TPresetSSL& preset : kPresetsSSL) {
    if (preset.Lib != AValue) continue;
    SetSSLCryptLib(preset.Crypt);
    SetSSLHttpLib(preset.Http);
    SetSSLXmlSignLib(preset.XmlSign);
  }
  // A value without a preset, such as libCustom, leaves the three providers untouched and changes
  // this field alone.
  FSSLLib = AValue;
}

// The facade goes first: if it throws, the field keeps the old provider. Unlike GuardarSeMudou,
// the value is passed on even when it is unchanged. The HTTP and signing setters follow the same
// steps.
void TGeralConf::SetSSLCryptLib(TSSLCryptLib AValue) {
  Repassar(fpConfiguracoes, [&](TDFeSSL& ssl) { ssl.SetSSLCryptLib(AValue); });
  FSSLCryptLib = AValue;
  CalcSSLLib();
}

void TGeralConf::SetSSLHttpLib(TSSLHttpLib AValue) {
  Repassar(fpConfiguracoes, [&](TDFeSSL& ssl) { ssl.SetSSLHttpLib(AValue); });
  FSSLHttpLib = AValue;
  CalcSSLLib();
}

void TGeralConf::SetSSLXmlSignLib(TSSLXmlSignLib AValue) {
  Repassar(fpConfiguracoes, [&](TDFeSSL& ssl) { ssl.SetSSLXmlSignLib(AValue); });
  FSSLXmlSignLib = AValue;
  CalcSSLLib();
}

// Replacing httpOpenSSL by httpIndy in the OpenSSL preset matches no row, so the library becomes
// libCustom; putting it back restores libOpenSSL. While SetSSLLib applies a preset the flag is off
// and nothing is computed.
void TGeralConf::CalcSSLLib() {
  if (!FCalcSSLLib) return;
  for (const TPresetSSL& preset : kPresetsSSL) {
    if (preset.Crypt == FSSLCryptLib && preset.Http == FSSLHttpLib && preset.XmlSign == FSSLXmlSignLib) {
      FSSLLib = preset.Lib;
      return;
    }
  }
  FSSLLib = TSSLLib::libCustom;
}

// The enum is turned into its code text and then into a number, with 0 for text that is no number.
int TGeralConf::FormaEmissaoCodigo() const { return StrToIntDef(TpEmisToStr(FFormaEmissao), 0); }

// One of the marks is enough to keep the user's format: "Erro: %MSG%" stays, while "Erro" would
// show nothing of the message and gives way to the default. The stored text is not changed here.
std::string TGeralConf::FormatoAlerta() const {
  constexpr std::string_view marcas[] = {"%TAGNIVEL%", "%TAG%", "%ID%", "%MSG%", "%DESCRICAO%"};
  const bool temMarca = std::any_of(std::begin(marcas), std::end(marcas),
                                    [this](std::string_view marca) { return ContainsStr(FFormatoAlerta, marca); });
  return temMarca ? FFormatoAlerta : std::string(FORMATO_ALERTA_PADRAO);
}

void TGeralConf::Assign(const TGeralConf* DeGeralConf) {
  if (!DeGeralConf) return;
  // The preset comes first and the three providers after it, because a source with libCustom has
  // no preset to bring them. Their setters recompute the library, so it ends up matching the last
  // combination.
  SetSSLLib(DeGeralConf->FSSLLib);
  SetSSLCryptLib(DeGeralConf->FSSLCryptLib);
  SetSSLHttpLib(DeGeralConf->FSSLHttpLib);
  SetSSLXmlSignLib(DeGeralConf->FSSLXmlSignLib);
  FFormaEmissao = DeGeralConf->FFormaEmissao;
  FSalvar = DeGeralConf->FSalvar;
  FExibirErroSchema = DeGeralConf->FExibirErroSchema;
  // Takes the effective format, so a source without marks hands over the default text.
  FFormatoAlerta = DeGeralConf->FormatoAlerta();
  FRetirarAcentos = DeGeralConf->FRetirarAcentos;
  FRetirarEspacos = DeGeralConf->FRetirarEspacos;
  FIdentarXML = DeGeralConf->FIdentarXML;
  FValidarDigest = DeGeralConf->FValidarDigest;
}

// The providers are written to the shared section before the section test. SSLLib gets no key,
// since reading the three providers computes it again.
void TGeralConf::GravarIni(TCustomIniFile& AIni) {
  AIni.WriteInteger(kSessaoDFe, "SSLCryptLib", OrdinalDe(FSSLCryptLib));
  AIni.WriteInteger(kSessaoDFe, "SSLHttpLib", OrdinalDe(FSSLHttpLib));
  AIni.WriteInteger(kSessaoDFe, "SSLXmlSignLib", OrdinalDe(FSSLXmlSignLib));
  const std::string& sessao = fpConfiguracoes->SessaoIni();
  if (sessao.empty()) return;
  AIni.WriteInteger(sessao, "FormaEmissao", OrdinalDe(FFormaEmissao));
  AIni.WriteBool(sessao, "SalvarGer", FSalvar);
  AIni.WriteBool(sessao, "ExibirErroSchema", FExibirErroSchema);
  AIni.WriteString(sessao, "FormatoAlerta", FormatoAlerta());
  AIni.WriteBool(sessao, "RetirarAcentos", FRetirarAcentos);
  AIni.WriteBool(sessao, "RetirarEspacos", FRetirarEspacos);
  AIni.WriteBool(sessao, "IdentarXML", FIdentarXML);
  AIni.WriteBool(sessao, "ValidarDigest", FValidarDigest);
}

void TGeralConf::LerIni(const TCustomIniFile& AIni) {
  // Read through the setters so the facade follows and SSLLib is recomputed; a plain assignment to
  // the fields would do neither.
  SetSSLCryptLib(LerOrdinal(AIni, kSessaoDFe, "SSLCryptLib", FSSLCryptLib, TSSLCryptLib::cryWinCrypt));
  SetSSLHttpLib(LerOrdinal(AIni, kSessaoDFe, "SSLHttpLib", FSSLHttpLib, TSSLHttpLib::httpIndy));
  SetSSLXmlSignLib(LerOrdinal(AIni, kSessaoDFe, "SSLXmlSignLib", FSSLXmlSignLib, TSSLXmlSignLib::xsLibXml2));
  const std::string& sessao = fpConfiguracoes->SessaoIni();
  if (sessao.empty()) return;
  FFormaEmissao = LerOrdinal(AIni, sessao, "FormaEmissao", FFormaEmissao, TqmtTipoEmissao::teOffLine);
  FSalvar = AIni.ReadBool(sessao, "SalvarGer", FSalvar);
  FExibirErroSchema = AIni.ReadBool(sessao, "ExibirErroSchema", FExibirErroSchema);
  FFormatoAlerta = AIni.ReadString(sessao, "FormatoAlerta", FormatoAlerta());
  FRetirarAcentos = AIni.ReadBool(sessao, "RetirarAcentos", FRetirarAcentos);
  FRetirarEspacos = AIni.ReadBool(sessao, "RetirarEspacos", FRetirarEspacos);
  FIdentarXML = AIni.ReadBool(sessao, "IdentarXML", FIdentarXML);
  FValidarDigest = AIni.ReadBool(sessao, "ValidarDigest", FValidarDigest);
}

// --- TWebServicesConf ---------------------------------------------------------------

TWebServicesConf::TWebServicesConf(TConfiguracoes* AConfiguracoes)
    : TComponent(AConfiguracoes), fpConfiguracoes(AConfiguracoes) {}

// An exact match is needed, and an unknown state leaves both name and code as they were. The two
// tables run in parallel: a state found at position 5 takes DFeUFCodigo[5], so they must keep the
// same order.
void TWebServicesConf::SetUF(std::string_view AValue) {
  const auto it = std::find(DFeUF.begin(), DFeUF.end(), AValue);
  if (it == DFeUF.end()) return;
  FUF = AValue;
  FUFCodigo = DFeUFCodigo[static_cast<size_t>(it - DFeUF.begin())];
}

int TWebServicesConf::AmbienteCodigo() const { return StrToIntDef(TpAmbToStr(FAmbiente), 0); }

void TWebServicesConf::SetProxyHost(std::string_view AValue) {
  GuardarSeMudou(fpConfiguracoes, FProxyHost, AValue, &TDFeSSL::SetProxyHost);
}

void TWebServicesConf::SetProxyPort(std::string_view AValue) {
  GuardarSeMudou(fpConfiguracoes, FProxyPort, AValue, &TDFeSSL::SetProxyPort);
}

void TWebServicesConf::SetProxyUser(std::string_view AValue) {
  GuardarSeMudou(fpConfiguracoes, FProxyUser, AValue, &TDFeSSL::SetProxyUser);
}

void TWebServicesConf::SetProxyPass(std::string_view AValue) {
  GuardarSeMudou(fpConfiguracoes, FProxyPass, AValue, &TDFeSSL::SetProxyPass);
}

// Zero and negative counts become 5; 1 and above stay as given.
void TWebServicesConf::SetTentativas(int AValue) { FTentativas = AValue <= 0 ? 5 : AValue; }

void TWebServicesConf::SetIntervaloTentativas(uint32_t AValue) {
  // The wait has a floor of 1000 milliseconds: 200 becomes 1000 and 3000 stays. The type is
  // spelled out because the literal 1000 is an int and std::max wants both arguments alike.
  FIntervaloTentativas = std::max<uint32_t>(AValue, 1000);
}

void TWebServicesConf::SetTimeOut(int AValue) {
  GuardarSeMudou(fpConfiguracoes, FTimeOut, AValue, &TDFeSSL::SetTimeOut);
}

void TWebServicesConf::SetTimeOutPorThread(bool AValue) {
  GuardarSeMudou(fpConfiguracoes, FTimeOutPorThread, AValue, &TDFeSSL::SetTimeOutPorThread);
}

void TWebServicesConf::SetSSLType(TSSLType AValue) {
  GuardarSeMudou(fpConfiguracoes, FSSLType, AValue, &TDFeSSL::SetSSLType);
}

void TWebServicesConf::SetCertificadosCA(std::string_view AValue) {
  GuardarSeMudou(fpConfiguracoes, FCertificadosCA, AValue, &TDFeSSL::SetCertificadosCA);
}

void TWebServicesConf::SetTamanhoMaximoResposta(int64_t AValue) {
  // Zero or less is replaced by the default before the comparison, so neither the field nor the
  // facade gets such a bound from this setter.
  GuardarSeMudou(fpConfiguracoes, FTamanhoMaximoResposta, AValue > 0 ? AValue : kTamanhoMaximoRespostaPadrao,
                 &TDFeSSL::SetTamanhoMaximoResposta);
}

// Empty bytes mean "use the built-in services". That covers no file name, no file, and a file
// holding nothing but blanks, which Trim reduces to nothing.
TByteString TWebServicesConf::LerParamsIniServicos() {
  const std::string arquivo = fpConfiguracoes->Arquivos()->GetIniServicos();
  if (arquivo.empty()) return {};
  // No file: the services built in; one that cannot be read is told.
  std::string dados;
  if (!ReadFileBytesIfThere(arquivo, dados)) return {};
  return Trim(dados);
}

TByteString TWebServicesConf::LerParamsInterno() { return LerRecurso(FResourceName); }

// The file replaces the built-in resource as a whole: its lines are not merged with it, so an
// entry missing from the file is missing from FParams too. The bytes are decoded as ANSI before
// they are split into lines.
void TWebServicesConf::LerParams() {
  TByteString dados = LerParamsIniServicos();
  if (dados.empty()) dados = LerParamsInterno();
  FParams.SetText(DecodeText(dados, TTextEncoding::ANSI));
}

// Values the facade must know go through their setters; the others are copied directly. FParams is
// copied as it stands, so the target need not load its services again.
void TWebServicesConf::Assign(const TWebServicesConf* DeWebServicesConf) {
  if (!DeWebServicesConf) return;
  const TWebServicesConf& de = *DeWebServicesConf;
  FResourceName = de.FResourceName;
  FVisualizar = de.FVisualizar;
  SetUF(de.FUF);
  FAmbiente = de.FAmbiente;
  SetProxyHost(de.FProxyHost);
  SetProxyPort(de.FProxyPort);
  SetProxyUser(de.FProxyUser);
  SetProxyPass(de.FProxyPass);
  FAguardarConsultaRet = de.FAguardarConsultaRet;
  SetTentativas(de.FTentativas);
  SetIntervaloTentativas(de.FIntervaloTentativas);
  FAjustaAguardaConsultaRet = de.FAjustaAguardaConsultaRet;
  FSalvar = de.FSalvar;
  FQuebradeLinha = de.FQuebradeLinha;
  SetSSLType(de.FSSLType);
  SetCertificadosCA(de.FCertificadosCA);
  SetTamanhoMaximoResposta(de.FTamanhoMaximoResposta);
  SetTimeOut(de.FTimeOut);
  SetTimeOutPorThread(de.FTimeOutPorThread);
  FParams.Assign(de.FParams);
  FTimeZoneConf.Assign(&de.FTimeZoneConf);
}

namespace {

// The proxy password is always scrambled: under the INI key, or under the
// proxy host when there is no INI key.
TByteString ChaveSenhaProxy(const TConfiguracoes& AConfiguracoes, std::string_view AProxyHost) {
  // A key of nothing but blanks counts as none, yet a real key is used untrimmed. Writing and
  // reading must arrive at the same key, so without an INI key the password depends on the host
  // saved beside it.
  const TByteString& chave = AConfiguracoes.ChaveCryptINI();
  return Trim(chave).empty() ? TByteString(AProxyHost) : chave;
}

}  // namespace

void TWebServicesConf::GravarIni(TCustomIniFile& AIni) {
  // The proxy's password goes into the file: its owner's alone.
  AIni.SetSecret(true);
  AIni.WriteString(kSessaoDFe, "UF", FUF);
  AIni.WriteInteger(kSessaoDFe, "TimeZone.Modo", OrdinalDe(FTimeZoneConf.ModoDeteccao()));
  AIni.WriteString(kSessaoDFe, "TimeZone.Str", FTimeZoneConf.TimeZoneStr());
  AIni.WriteString(kSessaoProxy, "Servidor", FProxyHost);
  AIni.WriteString(kSessaoProxy, "Porta", FProxyPort);
  AIni.WriteString(kSessaoProxy, "Usuario", FProxyUser);
  // StrCrypt first, Base64 after, because the scrambled bytes need not be text an INI line can
  // hold. LerIni undoes the two in reverse order, calling StrCrypt again with the same key.
  AIni.WriteString(kSessaoProxy, "Senha",
                   EncodeBase64(StrCrypt(FProxyPass, ChaveSenhaProxy(*fpConfiguracoes, FProxyHost))));
  const std::string& sessao = fpConfiguracoes->SessaoIni();
  if (sessao.empty()) return;
  AIni.WriteInteger(sessao, "Ambiente", OrdinalDe(FAmbiente));
  AIni.WriteBool(sessao, "SalvarWS", FSalvar);
  AIni.WriteInteger(sessao, "Timeout", FTimeOut);
  AIni.WriteBool(sessao, "TimeoutPorThread", FTimeOutPorThread);
  AIni.WriteBool(sessao, "Visualizar", FVisualizar);
  AIni.WriteBool(sessao, "AjustaAguardaConsultaRet", FAjustaAguardaConsultaRet);
  // The unsigned waits go through GravarCardinal, so a value beyond the signed 32-bit range keeps
  // its sign and size in the file.
  GravarCardinal(AIni, sessao, "AguardarConsultaRet", FAguardarConsultaRet);
  GravarCardinal(AIni, sessao, "IntervaloTentativas", FIntervaloTentativas);
  AIni.WriteInteger(sessao, "Tentativas", FTentativas);
  AIni.WriteInteger(sessao, "SSLType", OrdinalDe(FSSLType));
  AIni.WriteString(sessao, "QuebradeLinha", FQuebradeLinha);
  AIni.WriteString(sessao, "CertificadosCA", FCertificadosCA);
  AIni.WriteString(sessao, "TamanhoMaximoResposta", std::to_string(FTamanhoMaximoResposta));
}

void TWebServicesConf::LerIni(const TCustomIniFile& AIni) {
  const std::string& sessao = fpConfiguracoes->SessaoIni();
  // The bound on answers guards against what a server sends: a value that
  // is no number is refused before anything of the group is read, not
  // taken for the default.
  int64_t maximo = 0;
  // False also when there is no section or no such key; the current bound then stays.
  const bool temMaximo = !sessao.empty() && AIni.ValueExists(sessao, "TamanhoMaximoResposta");
  if (temMaximo) {
    const std::string texto = AIni.ReadString(sessao, "TamanhoMaximoResposta", "");
    // Blanks around the number are allowed. A failure here leaves this whole group as it was; the
    // message quotes at most 60 bytes of the value.
    if (!TryStrToInt64(Trim(texto), maximo))
      throw EQuilDFeException("Valor inválido no INI para TamanhoMaximoResposta: \"" + texto.substr(0, 60) + "\"");
  }
  // A state the table does not know is ignored by SetUF, so the previous one remains.
  SetUF(AIni.ReadString(kSessaoDFe, "UF", FUF));
  FTimeZoneConf.SetModoDeteccao(
      LerOrdinal(AIni, kSessaoDFe, "TimeZone.Modo", FTimeZoneConf.ModoDeteccao(), TTimeZoneModoDeteccao::tzManual));
  FTimeZoneConf.SetTimeZoneStr(AIni.ReadString(kSessaoDFe, "TimeZone.Str", FTimeZoneConf.TimeZoneStr()));
  // The host has to be set before the password is read: without an INI key it is the key, and the
  // old host would give a different password.
  SetProxyHost(AIni.ReadString(kSessaoProxy, "Servidor", FProxyHost));
  SetProxyPort(AIni.ReadString(kSessaoProxy, "Porta", FProxyPort));
  SetProxyUser(AIni.ReadString(kSessaoProxy, "Usuario", FProxyUser));
  // A password the file does not hold stays as it was.
  if (AIni.ValueExists(kSessaoProxy, "Senha"))
    SetProxyPass(StrCrypt(DecodeBase64(AIni.ReadString(kSessaoProxy, "Senha", "")),
                          ChaveSenhaProxy(*fpConfiguracoes, FProxyHost)));
  if (sessao.empty()) return;
  FAmbiente = LerOrdinal(AIni, sessao, "Ambiente", FAmbiente, TqmtTipoAmbiente::taHomologacao);
  FSalvar = AIni.ReadBool(sessao, "SalvarWS", FSalvar);
  // The time limits go through their setters so the facade learns of them; it is not called when
  // the file repeats the current value.
  SetTimeOut(AIni.ReadInteger(sessao, "Timeout", FTimeOut));
  SetTimeOutPorThread(AIni.ReadBool(sessao, "TimeoutPorThread", FTimeOutPorThread));
  FVisualizar = AIni.ReadBool(sessao, "Visualizar", FVisualizar);
  FAjustaAguardaConsultaRet = AIni.ReadBool(sessao, "AjustaAguardaConsultaRet", FAjustaAguardaConsultaRet);
  FAguardarConsultaRet = LerCardinal(AIni, sessao, "AguardarConsultaRet", FAguardarConsultaRet);
  // The setters apply their limits to the file's values as well: an interval of 500 becomes 1000,
  // and 0 attempts become 5.
  SetIntervaloTentativas(LerCardinal(AIni, sessao, "IntervaloTentativas", FIntervaloTentativas));
  SetTentativas(AIni.ReadInteger(sessao, "Tentativas", FTentativas));
  SetSSLType(LerOrdinal(AIni, sessao, "SSLType", FSSLType, TSSLType::LT_SSHv2));
  FQuebradeLinha = AIni.ReadString(sessao, "QuebradeLinha", FQuebradeLinha);
  SetCertificadosCA(AIni.ReadString(sessao, "CertificadosCA", FCertificadosCA));
  // Applied last, though checked first. A number that is zero or negative passes the check and
  // becomes the default in the setter.
  if (temMaximo) SetTamanhoMaximoResposta(maximo);
}

// --- TCertificadosConf ---------------------------------------------------------------

TCertificadosConf::TCertificadosConf(TConfiguracoes* AConfiguracoes)
    : TComponent(AConfiguracoes), fpConfiguracoes(AConfiguracoes) {}

void TCertificadosConf::SetURLPFX(std::string_view AValue) {
  GuardarSeMudou(fpConfiguracoes, FURLPFX, AValue, &TDFeSSL::SetURLPFX);
}

void TCertificadosConf::SetArquivoPFX(std::string_view AValue) {
  GuardarSeMudou(fpConfiguracoes, FArquivoPFX, AValue, &TDFeSSL::SetArquivoPFX);
}

void TCertificadosConf::SetDadosPFX(std::string_view AValue) {
  GuardarSeMudou(fpConfiguracoes, FDadosPFX, AValue, &TDFeSSL::SetDadosPFX);
}

// GuardarSeMudou would store the text as given, so the steps are written out here to keep the
// normalised number. The same serial in another spelling differs from the stored one, and is
// normalised and handed on again.
void TCertificadosConf::SetNumeroSerie(std::string_view AValue) {
  if (AValue == FNumeroSerie) return;
  FNumeroSerie = NumeroSerieNormalizado(AValue);
  Repassar(fpConfiguracoes, [&](TDFeSSL& ssl) { ssl.SetNumeroSerie(FNumeroSerie); });
}

// FSenha is no plain string but keeps the password its own way; Definir's result decides whether
// the facade is told.
void TCertificadosConf::SetSenha(std::string_view AValue) {
  if (FSenha.Definir(AValue)) Repassar(fpConfiguracoes, [&](TDFeSSL& ssl) { ssl.SetSenha(AValue); });
}

// The setters pass the source's certificate on to the target's own facade, where it has one;
// VerificarValidade lives in this group alone.
void TCertificadosConf::Assign(const TCertificadosConf* DeCertificadosConf) {
  if (!DeCertificadosConf) return;
  SetDadosPFX(DeCertificadosConf->FDadosPFX);
  SetSenha(DeCertificadosConf->Senha());
  SetNumeroSerie(DeCertificadosConf->FNumeroSerie);
  SetArquivoPFX(DeCertificadosConf->FArquivoPFX);
  SetURLPFX(DeCertificadosConf->FURLPFX);
  FVerificarValidade = DeCertificadosConf->FVerificarValidade;
}

void TCertificadosConf::GravarIni(TCustomIniFile& AIni) {
  // The certificate with its key and its password go into the file: its
  // owner's alone.
  AIni.SetSecret(true);
  AIni.WriteString(kSessaoDFe, "URLPFX", FURLPFX);
  AIni.WriteString(kSessaoDFe, "ArquivoPFX", FArquivoPFX);
  // The PFX is binary data, so it is written as Base64 text.
  AIni.WriteString(kSessaoDFe, "DadosPFX", EncodeBase64(FDadosPFX));
  // Without an INI key the password is only Base64, as the file format has it.
  AIni.WriteString(kSessaoDFe, "Senha", EncodeBase64(StrCrypt(Senha(), fpConfiguracoes->ChaveCryptINI())));
  AIni.WriteString(kSessaoDFe, "NumeroSerie", FNumeroSerie);
  AIni.WriteBool(kSessaoDFe, "VerificarValidade", FVerificarValidade);
}

// The group lives wholly in the shared section, so no section name is needed. Certificate data and
// password are tested for their keys first, because decoding a missing value would give an empty
// text and clear what is set.
void TCertificadosConf::LerIni(const TCustomIniFile& AIni) {
  SetURLPFX(AIni.ReadString(kSessaoDFe, "URLPFX", FURLPFX));
  SetArquivoPFX(AIni.ReadString(kSessaoDFe, "ArquivoPFX", FArquivoPFX));
  // What the file does not hold stays as it was, like the other keys.
  if (AIni.ValueExists(kSessaoDFe, "DadosPFX")) SetDadosPFX(DecodeBase64(AIni.ReadString(kSessaoDFe, "DadosPFX", "")));
  if (AIni.ValueExists(kSessaoDFe, "Senha"))
    SetSenha(StrCrypt(DecodeBase64(AIni.ReadString(kSessaoDFe, "Senha", "")), fpConfiguracoes->ChaveCryptINI()));
  // The setter normalises the number read, so a hand-edited spelling is brought to the stored
  // form.
  SetNumeroSerie(AIni.ReadString(kSessaoDFe, "NumeroSerie", FNumeroSerie));
  FVerificarValidade = AIni.ReadBool(kSessaoDFe, "VerificarValidade", FVerificarValidade);
}

// --- TRespTecConf ---------------------------------------------------------------------

TRespTecConf::TRespTecConf(TConfiguracoes* AConfiguracoes)
    : TComponent(AConfiguracoes), fpConfiguracoes(AConfiguracoes) {}

void TRespTecConf::Assign(const TRespTecConf* DeRespTecConf) {
  if (!DeRespTecConf) return;
  SetIdCSRT(DeRespTecConf->FIdCSRT);
  SetCSRT(DeRespTecConf->FCSRT);
}

// Both values belong to one document kind; without a section nothing is written.
void TRespTecConf::GravarIni(TCustomIniFile& AIni) {
  const std::string& sessao = fpConfiguracoes->SessaoIni();
  if (sessao.empty()) return;
  // The token signs the responsible's hash: its owner's alone.
  AIni.SetSecret(true);
  AIni.WriteInteger(sessao, "IdCSRT", FIdCSRT);
  AIni.WriteString(sessao, "CSRT", FCSRT);
}

void TRespTecConf::LerIni(const TCustomIniFile& AIni) {
  const std::string& sessao = fpConfiguracoes->SessaoIni();
  if (sessao.empty()) return;
  SetIdCSRT(AIni.ReadInteger(sessao, "IdCSRT", FIdCSRT));
  SetCSRT(AIni.ReadString(sessao, "CSRT", FCSRT));
}

// --- TConfiguracoes ---------------------------------------------------------------------

TConfiguracoes::TConfiguracoes(TComponent* AOwner, TCriacaoAdiada)
    : TComponent(DonoValido(AOwner)), FDono(dynamic_cast<TQuilDFe*>(AOwner)) {}

// The deferred constructor sets the owner, then the groups are made. While this body runs, a call
// cannot reach a derived class's Create methods, so a class with groups of its own must start from
// the deferred constructor and make them in its own body.
TConfiguracoes::TConfiguracoes(TComponent* AOwner) : TConfiguracoes(AOwner, TCriacaoAdiada{}) { CriarGrupos(); }

TConfiguracoes::TConfiguracoes(TComponent* AOwner, std::string_view aSessaoIni) : TConfiguracoes(AOwner) {
  // Set after the groups exist, which does no harm: they ask for the section name when they read
  // or write, not when they are created.
  FPSessaoIni = aSessaoIni;
}

TConfiguracoes::~TConfiguracoes() = default;

// The groups exist from here on, and Assign, GravarIni and LerIni use them without a null test. A
// second call would replace them, and pointers to the old ones would be left dangling.
void TConfiguracoes::CriarGrupos() {
  FPGeral = CreateGeralConf();
  FPGeral->SetName("GeralConf");
  FPWebServices = CreateWebServicesConf();
  FPWebServices->SetName("WebServicesConf");
  FPCertificados = CreateCertificadosConf();
  FPCertificados->SetName("CertificadosConf");
  FPArquivos = CreateArquivosConf();
  FPArquivos->SetName("ArquivosConf");
  FPRespTec = CreateRespTecConf();
  FPRespTec->SetName("RespTecConf");
}

std::unique_ptr<TGeralConf> TConfiguracoes::CreateGeralConf() { return std::make_unique<TGeralConf>(this); }

std::unique_ptr<TWebServicesConf> TConfiguracoes::CreateWebServicesConf() {
  return std::make_unique<TWebServicesConf>(this);
}

std::unique_ptr<TCertificadosConf> TConfiguracoes::CreateCertificadosConf() {
  return std::make_unique<TCertificadosConf>(this);
}

std::unique_ptr<TArquivosConf> TConfiguracoes::CreateArquivosConf() { return std::make_unique<TArquivosConf>(this); }

std::unique_ptr<TRespTecConf> TConfiguracoes::CreateRespTecConf() { return std::make_unique<TRespTecConf>(this); }

// Null without an owner, which Repassar takes as "store only".
TDFeSSL* TConfiguracoes::SSLDoDono() const { return FDono ? &FDono->SSL() : nullptr; }

// Copies the groups' contents into the existing groups, so pointers to them stay valid. The target
// keeps its own section name and INI key.
void TConfiguracoes::Assign(const TConfiguracoes* DeConfiguracoes) {
  if (!DeConfiguracoes) return;
  FPGeral->Assign(DeConfiguracoes->Geral());
  FPWebServices->Assign(DeConfiguracoes->WebServices());
  FPCertificados->Assign(DeConfiguracoes->Certificados());
  FPArquivos->Assign(DeConfiguracoes->Arquivos());
  FPRespTec->Assign(DeConfiguracoes->RespTec());
}

void TConfiguracoes::GravarIni(TCustomIniFile& AIni) {
  // Passwords and keys are among the settings: the file is written 0600
  // from its first line on.
  AIni.SetSecret(true);
  // The secret mark is set before the first group writes, since the general group comes first and
  // does not set it itself.
  FPGeral->GravarIni(AIni);
  FPWebServices->GravarIni(AIni);
  FPCertificados->GravarIni(AIni);
  FPArquivos->GravarIni(AIni);
  FPRespTec->GravarIni(AIni);
}

// The groups are read one after another with no way back: if the web-service group refuses its
// bound, the general group already has the new values and the later groups keep the old ones.
void TConfiguracoes::LerIni(const TCustomIniFile& AIni) {
  FPGeral->LerIni(AIni);
  FPWebServices->LerIni(AIni);
  FPCertificados->LerIni(AIni);
  FPArquivos->LerIni(AIni);
  FPRespTec->LerIni(AIni);
}

// A file named by the caller must exist, whereas the group's own LerParams falls back on the
// built-in services. The lines are handed to the group as its parameters, decoded as ANSI like the
// others.
void TConfiguracoes::LerParams(std::string_view NomeArqParams) {
  const std::string arquivo(NomeArqParams);
  std::string dados;
  if (!ReadFileBytesIfThere(arquivo, dados)) throw EQuilDFeException("Arquivo de Parâmetro não encontrado: " + arquivo);
  TStringList linhas;
  // The bytes are moved into the stream, so dados must not be used after this.
  TBytesStream lidos(std::move(dados));
  linhas.LoadFromStream(lidos, TTextEncoding::ANSI);
  FPWebServices->SetParams(linhas);
}

}  // namespace quil
