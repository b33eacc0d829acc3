/*
 * Default behaviour behind the TDFeSSL facade for loading certificates, sending HTTP requests and
 * signing XML, in three classes that each hold a reference to that facade. Certificate loading
 * picks one source from the facade's settings, loads it, reads its data into a record and only
 * then marks the certificate as read; the Cert getters start that load on first use. An HTTP send
 * fills the request fields, runs Execute and turns a failure into one exception text built from
 * the state left behind. The XML part inserts a signature element before signing and tidies the
 * text afterwards. Operations with no default here throw an exception that names the class.
 */
#include "nfe/component/DFeSSLClasses.h"

#include <chrono>
#include <cmath>
#include <filesystem>
#include <type_traits>

#include "foundation/runtime/Clock.h"
#include "foundation/runtime/FileReading.h"
#include "foundation/runtime/Utf8.h"
#include "foundation/util/QuilUtilFiles.h"
#include "foundation/util/QuilUtilStrings.h"
#include "foundation/util/QuilUtilXml.h"
#include "foundation/validators/QuilValidador.h"
#include "nfe/component/DFeException.h"
#include "nfe/component/DFeSSL.h"
#include "nfe/component/DFeUtil.h"

namespace quil {

namespace {

// The text after "CN=" up to the first of Fins found after it, else to the
// end; empty without "CN=".
std::string DepoisDoCN(std::string_view ANome, std::initializer_list<std::string_view> Fins) {
  const size_t cn = ANome.find("CN=");
  if (cn == std::string_view::npos) return {};
  const std::string_view resto = ANome.substr(cn + 3);
  // The order of Fins decides, not which one comes first in the text: with ":" before ",",
  // "CN=ACME, O=X:1" gives "ACME, O=X".
  for (std::string_view fim : Fins) {
    const size_t ate = resto.find(fim);
    if (ate != std::string_view::npos) return std::string(resto.substr(0, ate));
  }
  return std::string(resto);
}

// Drops the time of day, so subtracting two results counts calendar days: 45000.9 and 45001.1 are
// 0.2 apart as times but one day apart here.
int64_t DiaDe(TDateTime AData) { return static_cast<int64_t>(std::trunc(AData)); }

// Brings the file's write time to local time, so that it can be compared with Date(). The file
// must exist: last_write_time throws when it can't read it.
TDateTime DataDoArquivo(const std::string& AArquivo) {
  const auto modificado = std::filesystem::last_write_time(AArquivo);
  const auto instante = std::chrono::file_clock::to_sys(modificado);
  return InstantToLocal(std::chrono::time_point_cast<std::chrono::system_clock::duration>(instante));
}

// Switches the facade's UseCertificateHTTP off until it goes out of scope.
class TSemCertificadoHTTP {
public:
  explicit TSemCertificadoHTTP(TDFeSSL& ADFeSSL) : FDFeSSL(ADFeSSL), FAntes(ADFeSSL.UseCertificateHTTP()) {
    FDFeSSL.SetUseCertificateHTTP(false);
  }
  // Puts back the value read at construction rather than simply true, and does so as well when the
  // download in between throws.
  ~TSemCertificadoHTTP() { FDFeSSL.SetUseCertificateHTTP(FAntes); }
  // A copy would restore the setting a second time, possibly over a later change, so copying is
  // ruled out.
  TSemCertificadoHTTP(const TSemCertificadoHTTP&) = delete;
  TSemCertificadoHTTP& operator=(const TSemCertificadoHTTP&) = delete;

private:
  TDFeSSL& FDFeSSL;
  bool FAntes;
};

}  // namespace

// --- Certificate sources --------------------------------------------------------------------

TByteString TSenhaEmbaralhada::Valor() const { return StrCrypt(FSenha, FK); }

// Tells whether the value changed: false when scrambling AValor with the current key gives what is
// already held, true after storing a new one. With no key yet the comparison is skipped, so the
// first call stores even an empty value.
bool TSenhaEmbaralhada::Definir(std::string_view AValor) {
  if (!FK.empty() && StrCrypt(AValor, FK) == FSenha) return false;
  // The key comes from the current time, and the value is then scrambled with it. The two belong
  // together: Valor runs StrCrypt over FSenha with FK, so changing one without the other loses the
  // value.
  FK = FormatDateTime("hhnnsszzz", Now());
  FSenha = StrCrypt(AValor, FK);
  return true;
}

// Makes serial numbers comparable however they were typed: "12 ab 3F" becomes "12AB3F".
std::string NumeroSerieNormalizado(std::string_view AValor) {
  std::string semEspacos(AValor);
  std::erase(semEspacos, ' ');
  return Trim(UpperCase(semEspacos));
}

// --- TDadosCertificado --------------------------------------------------------------------

void TDadosCertificado::SetSubjectName(std::string_view AValue) {
  // Also derives the holder's name and number from the CN. "CN=ACME LTDA:12345678000195, O=X"
  // gives the name "ACME LTDA" and the number 12345678000195.
  FSubjectName = AValue;
  FRazaoSocial = DepoisDoCN(AValue, {":", ","});
  // Cleared before the early return below, so a subject without a number doesn't keep the one from
  // the subject set before.
  FCNPJ.clear();
  const size_t cn = AValue.find("CN=");
  const size_t doisPontos = cn == std::string_view::npos ? cn : AValue.find(':', cn + 3);
  if (doisPontos == std::string_view::npos) return;
  // Fourteen characters hold a whole CNPJ. A CPF is shorter, so the cut may take in some of what
  // follows: "12345678909, O" is reduced to its eleven digits.
  const std::string digitos = OnlyNumber(Copy(AValue.substr(doisPontos + 1), 1, 14));
  // The validators return an error text, so an empty result means valid. Digits that are neither a
  // CNPJ nor a CPF leave FCNPJ empty.
  if (ValidarCNPJ(digitos).empty() || ValidarCPF(digitos).empty()) FCNPJ = digitos;
}

void TDadosCertificado::SetIssuerName(std::string_view AValue) {
  FIssuerName = AValue;
  // "RFB" is tried before the comma, so "CN=AC XYZ RFB G5, O=X" gives "AC XYZ"; Trim takes off the
  // space left before the cut.
  FCertificadora = Trim(DepoisDoCN(AValue, {"RFB", ","}));
}

void TDadosCertificado::Clear() { *this = TDadosCertificado(); }

TDadosCertificado* TListaCertificados::New() { return Items(Add(new TDadosCertificado())); }

// --- TDFeSSLCryptClass ------------------------------------------------------------------------

TDFeSSLCryptClass::TDFeSSLCryptClass(TDFeSSL& ADFeSSL)
    : FpDFeSSL(ADFeSSL),
      FpDadosCertificado(std::make_unique<TDadosCertificado>()),
      FpListaCertificados(std::make_unique<TListaCertificados>()) {}

TDFeSSLCryptClass::~TDFeSSLCryptClass() = default;

// Builds a fresh provider tied to the given facade. It isn't a copy: the certificate record and
// the list of this one aren't carried over.
std::unique_ptr<TDFeSSLCryptClass> TDFeSSLCryptClass::Criar(TDFeSSL& ADFeSSL) const {
  return std::make_unique<TDFeSSLCryptClass>(ADFeSSL);
}

// Always throws, which is why methods that return a value can have this call as their whole body.
void TDFeSSLCryptClass::NaoSuportado(std::string_view AOperacao) const {
  throw EQuilDFeException("\"" + std::string(AOperacao) + "\" não suportado em: " + ClassName());
}

const TCertContextWinApi* TDFeSSLCryptClass::GetCertContextWinApi() { return nullptr; }

TByteString TDFeSSLCryptClass::GetCertPFXData() { return FpDFeSSL.DadosPFX(); }

// Turns the file into bytes in the facade and goes on through the load from bytes. The name is
// copied first because the error text needs it and the load empties the facade's setting.
void TDFeSSLCryptClass::CarregarCertificadoDeArquivoPFX() {
  const std::string arquivo = FpDFeSSL.ArquivoPFX();
  std::string dados;
  if (!ReadFileBytesIfThere(arquivo, dados)) throw EQuilDFeException("Arquivo: " + arquivo + " não encontrado");
  FpDFeSSL.SetDadosPFX(dados);
  CarregarCertificadoDeDadosPFX();
}

// Uses ArquivoPFX, when given, as a local copy of the certificate at URLPFX, and downloads only if
// that copy is absent or close to its end.
void TDFeSSLCryptClass::CarregarCertificadoDeURLPFX() {
  // The loads below empty the facade's address and file.
  const std::string arquivo = FpDFeSSL.ArquivoPFX();
  const std::string url = FpDFeSSL.URLPFX();

  std::string cnpjAnterior;
  bool lembrouCNPJ = false;
  if (!arquivo.empty() && !FileIsMissing(arquivo)) {
    CarregarCertificadoDeArquivoPFX();
    // The expiry date and the CNPJ used below come from the record, which this call is there to
    // fill.
    LerInfoCertificadoCarregado();
    cnpjAnterior = FpDadosCertificado->CNPJ();
    // Kept apart from cnpjAnterior because an empty CNPJ is also a possible result; the later
    // comparison depends on whether an old copy was read at all.
    lembrouCNPJ = true;
    const int64_t diasRestantes = DiaDe(FpDadosCertificado->DataVenc()) - DiaDe(Date());
    // With 16 days left the copy is kept; with 15 or fewer, or once expired, a download follows
    // unless the copy was written today. This holds renewal attempts back after a fresh copy has
    // been saved, even if the server still hands out the same certificate.
    if (diasRestantes > 15 || DateOf(DataDoArquivo(arquivo)) >= Date()) return;
  }

  TByteString dados;
  {
    // The inner block ends right after the request, so the facade's setting is back before
    // anything else runs.
    const TSemCertificadoHTTP semCertificado(FpDFeSSL);
    dados = FpDFeSSL.HTTPGet(url);
  }
  const int codigo = FpDFeSSL.HTTPResultCode();
  if (codigo < 200 || codigo > 202)
    throw EQuilDFeException("Http erro " + std::to_string(codigo) + ", baixando Certificado de " + url);
  const std::string invalido = "Certificado obtido de " + url + " é inválido";
  if (dados.empty()) throw EQuilDFeException(invalido);
  FpDFeSSL.SetDadosPFX(dados);
  // Drops the record and the read flag of the old copy, so its data can't be taken for that of the
  // new certificate.
  DescarregarCertificado();
  try {
    CarregarCertificadoDeDadosPFX();
  } catch (const std::exception&) {
    // Whatever the loader reported is replaced by a message that names the address the bytes came
    // from.
    throw EQuilDFeException(invalido);
  }
  // Done before the write below, so a certificate with another CNPJ never replaces the local copy.
  if (lembrouCNPJ) {
    LerInfoCertificadoCarregado();
    if (FpDadosCertificado->CNPJ() != cnpjAnterior)
      throw EQuilDFeException("CNPJ do Certificado obtido de " + url + " é diferente do CNPJ atual");
  }
  // The copy replaces the old one only once written whole: a failed write
  // leaves the old copy. It holds the key: its owner's alone.
  TWriteOptions secreto;
  secreto.Secret = true;
  if (!arquivo.empty()) WriteToFile(arquivo, dados, true, secreto);
}

void TDFeSSLCryptClass::CarregarCertificadoDeDadosPFX() {
  throw EQuilDFeException("\"CarregarCertificadoDeDadosPFX\" não implementado em: " + ClassName());
}

void TDFeSSLCryptClass::CarregarCertificadoDeNumeroSerie() { NaoSuportado("CarregarCertificadoDeNumeroSerie"); }

void TDFeSSLCryptClass::LerInfoCertificadoCarregado() {}

// Empties the record and the list but leaves FpCertificadoLido alone. After this call by itself,
// CarregarCertificadoSeNecessario still takes the certificate as read; DescarregarCertificado
// resets both.
void TDFeSSLCryptClass::Clear() {
  FpDadosCertificado->Clear();
  FpListaCertificados->Clear();
}

std::string TDFeSSLCryptClass::Versao() { return {}; }

TByteString TDFeSSLCryptClass::CalcHash(TStream&, TSSLDgst, bool) { NaoSuportado("CalcHash"); }

bool TDFeSSLCryptClass::ValidarHash(TStream&, TSSLDgst, std::string_view, bool) { NaoSuportado("ValidarHash"); }

void TDFeSSLCryptClass::DescarregarCertificado() {
  Clear();
  FpCertificadoLido = false;
}

std::string TDFeSSLCryptClass::SelecionarCertificado() { NaoSuportado("SelecionarCertificado"); }

void TDFeSSLCryptClass::LerCertificadosStore() { NaoSuportado("LerCertificadosStore"); }

bool TDFeSSLCryptClass::CarregarCertificadoPublico(std::string_view) { NaoSuportado("CarregarCertificadoPublico"); }

// Loads afresh whatever was loaded before. When several sources are set, the first of URL, bytes,
// file and serial number wins, and with none it throws.
void TDFeSSLCryptClass::CarregarCertificado() {
  DescarregarCertificado();
  Clear();
  if (!FpDFeSSL.URLPFX().empty())
    CarregarCertificadoDeURLPFX();
  else if (!FpDFeSSL.DadosPFX().empty())
    CarregarCertificadoDeDadosPFX();
  else if (!FpDFeSSL.ArquivoPFX().empty())
    CarregarCertificadoDeArquivoPFX();
  else if (!FpDFeSSL.NumeroSerie().empty())
    CarregarCertificadoDeNumeroSerie();
  else
    throw EQuilDFeException("DadosPFX, ArquivoPFX, URLPFX ou NumeroSerie não especificados !");
  LerInfoCertificadoCarregado();
  // Set last: if a load or the reading of its data throws, the flag stays false and the next
  // request for the certificate tries again.
  FpCertificadoLido = true;
}

void TDFeSSLCryptClass::CarregarCertificadoSeNecessario() {
  if (!FpCertificadoLido) CarregarCertificado();
}

// Loads only when the serial number is empty and no load has succeeded yet. A certificate whose
// record stays without a serial number is therefore not loaded again for each field asked.
void TDFeSSLCryptClass::CarregarCertificadoSeVazio() {
  if (FpDadosCertificado->NumeroSerie().empty()) CarregarCertificadoSeNecessario();
}

const TCertContextWinApi* TDFeSSLCryptClass::CertContextWinApi() { return GetCertContextWinApi(); }

namespace {

// A field of the record, the certificate loaded first when the record has no
// serial number yet.
template <class Campo>
auto LidoDoCertificado(TDFeSSLCryptClass& AProvedor, Campo ACampo) {
  AProvedor.CarregarCertificadoSeVazio();
  // ACampo points to a getter of the record. Stripping the reference from its return type hands
  // the caller a value, not a reference into a record that a later load overwrites.
  return std::decay_t<decltype((AProvedor.DadosCertificado().*ACampo)())>((AProvedor.DadosCertificado().*ACampo)());
}

}  // namespace

std::string TDFeSSLCryptClass::CertNumeroSerie() { return LidoDoCertificado(*this, &TDadosCertificado::NumeroSerie); }
std::string TDFeSSLCryptClass::CertIssuerName() { return LidoDoCertificado(*this, &TDadosCertificado::IssuerName); }
std::string TDFeSSLCryptClass::CertCertificadora() {
  return LidoDoCertificado(*this, &TDadosCertificado::Certificadora);
}
TDateTime TDFeSSLCryptClass::CertDataVenc() { return LidoDoCertificado(*this, &TDadosCertificado::DataVenc); }
std::string TDFeSSLCryptClass::CertSubjectName() { return LidoDoCertificado(*this, &TDadosCertificado::SubjectName); }
std::string TDFeSSLCryptClass::CertRazaoSocial() { return LidoDoCertificado(*this, &TDadosCertificado::RazaoSocial); }
std::string TDFeSSLCryptClass::CertCNPJ() { return LidoDoCertificado(*this, &TDadosCertificado::CNPJ); }
TSSLTipoCertificado TDFeSSLCryptClass::CertTipo() { return LidoDoCertificado(*this, &TDadosCertificado::Tipo); }

// --- TDFeSSLHttpClass -------------------------------------------------------------------------

TDFeSSLHttpClass::TDFeSSLHttpClass(TDFeSSL& ADFeSSL) : FpDFeSSL(ADFeSSL) { Clear(); }

TDFeSSLHttpClass::~TDFeSSLHttpClass() = default;

std::unique_ptr<TDFeSSLHttpClass> TDFeSSLHttpClass::Criar(TDFeSSL& ADFeSSL) const {
  return std::make_unique<TDFeSSLHttpClass>(ADFeSSL);
}

// Resets the outcome of the previous exchange only. The request body and headers must stay, since
// Enviar fills them before Execute gets here.
void TDFeSSLHttpClass::ConfigConnection() {
  FDataResp.Clear();
  FpHTTPResultCode = 0;
  FpInternalErrorCode = 0;
  FEnviadaPorOutro.reset();
}

// Makes this object report an exchange carried out by another one, as if it had done it itself.
// Contents are copied, so AOutro isn't needed afterwards.
void TDFeSSLHttpClass::TomarResultado(const TDFeSSLHttpClass& AOutro) {
  FURL = AOutro.FURL;
  FMethod = AOutro.FMethod;
  FpHTTPResultCode = AOutro.FpHTTPResultCode;
  FpInternalErrorCode = AOutro.FpInternalErrorCode;
  FHeaderResp.Clear();
  for (const std::string& linha : AOutro.FHeaderResp) FHeaderResp.Add(linha);
  FDataResp.Clear();
  FDataResp.WriteBytes(AOutro.FDataResp.Bytes());
  // Writing leaves the position at the end; a reader of the stream has to start at the first byte.
  FDataResp.SetPosition(0);
  FEnviadaPorOutro = AOutro.RequisicaoEnviada();
}

// Records a time-out, with or without another object's partial result. A null AOutro is allowed
// and leaves status 0 and no response headers; otherwise the status and headers it had received
// are kept.
void TDFeSSLHttpClass::TomarTempoEsgotado(const TDFeSSLHttpClass* AOutro, std::string_view AURL,
                                          bool ARequisicaoEnviada) {
  if (AOutro) {
    TomarResultado(*AOutro);
  } else {
    FpHTTPResultCode = 0;
    FHeaderResp.Clear();
  }
  // These assignments come after TomarResultado, which would overwrite them with AOutro's values.
  // The body is dropped even if part of it had arrived.
  FURL = AURL;
  FpInternalErrorCode = CodigoTempoEsgotado();
  FDataResp.Clear();
  FEnviadaPorOutro = ARequisicaoEnviada;
}

std::string TDFeSSLHttpClass::GetLastErrorDesc() { return {}; }

// Makes no exchange: it only resets the outcome, so the status stays 0.
void TDFeSSLHttpClass::Execute() { ConfigConnection(); }

void TDFeSSLHttpClass::Abortar() {}

void TDFeSSLHttpClass::Clear() {
  FDataReq.Clear();
  FDataResp.Clear();
  FHeaderReq.Clear();
  FHeaderResp.Clear();
  FpHTTPResultCode = 0;
  FpInternalErrorCode = 0;
  FURL.clear();
  FMethod.clear();
  FSoapAction.clear();
  FMimeType.clear();
  FEnviadaPorOutro.reset();
}

void TDFeSSLHttpClass::HTTPMethod(std::string_view AMethod, std::string_view AURL) {
  // Execute takes no arguments, so the method and address have to be in the fields before it runs.
  FMethod = AMethod;
  FURL = AURL;
  Execute();
}

// Sends one request and returns the response body. Empty content means GET, anything else POST.
// Failures, including a refused status, leave as an exception whose text comes from
// MensagemDeFalha.
std::string TDFeSSLHttpClass::Enviar(std::string_view ConteudoXML, std::string_view AURL, std::string_view ASoapAction,
                                     std::string_view AMimeType, std::string_view AAuthorizationHeader,
                                     bool AValidateReturnCode) {
  FDataReq.Clear();
  if (!ConteudoXML.empty()) FDataReq.WriteBytes(ConteudoXML);
  const std::string_view metodo = ConteudoXML.empty() ? "GET" : "POST";
  // Headers from an earlier send are removed, so an old Authorization doesn't go out with a
  // request that gave none.
  FHeaderReq.Clear();
  if (!AAuthorizationHeader.empty()) FHeaderReq.AddHeader("Authorization", AAuthorizationHeader);
  FSoapAction = ASoapAction;
  FMimeType = AMimeType;
  // Tells the handler below whether Execute returned: a refused status and a failed exchange are
  // worded differently.
  bool enviado = false;
  try {
    HTTPMethod(metodo, AURL);
    enviado = true;
    const int codigo = FpHTTPResultCode;
    // The empty text is never seen: the throw only leads to the handler below, which builds the
    // real message. A 500 ends there with enviado already true. With AValidateReturnCode false,
    // the body is returned whatever the status.
    if (AValidateReturnCode && (codigo < 200 || codigo > 202)) throw EQuilDFeException("");
    return FDataResp.Bytes();
  } catch (const std::exception&) {
    // A time-out is a time-out at every step, whichever wait ran out.
    if (ErroDeTempoEsgotado(FpInternalErrorCode)) throw EQuilDFeExceptionTimeOut(MensagemDeFalha(enviado), 0);
    throw EQuilDFeException(MensagemDeFalha(enviado), 0);
  }
}

// Builds the text from the fields the exchange left, so it must run before anything resets them. A
// 204 refused by Enviar is named as "Erro HTTP: 204", but a 200 followed by a failure while
// reading isn't, because there the status is not what failed.
std::string TDFeSSLHttpClass::MensagemDeFalha(bool AEnviado) {
  const int codigo = FpHTTPResultCode;
  std::string texto = "Erro Interno: " + std::to_string(FpInternalErrorCode);
  // The status is named when it is the failure: a request that came back
  // with one it does not take, or one that failed with no success behind
  // it. Without an exchange there is no status at all.
  if (codigo != 0 && (AEnviado || codigo < 200 || codigo > 299)) texto += "\r\nErro HTTP: " + std::to_string(codigo);
  texto += "\r\nURL: " + FURL;
  std::string motivo = LastErrorDesc();
  // A request that came back with no status (an answer without a status
  // line, or a transport that cannot tell one) says that much.
  if (motivo.empty() && AEnviado && codigo == 0) motivo = "Resposta sem status HTTP";
  if (!motivo.empty()) texto += "\r\n" + motivo;
  // No answer came back, but the request had left whole: the server may
  // have taken it, which the caller must not read as "not sent".
  if (!AEnviado && RequisicaoEnviada()) texto += "\r\n" + std::string(kRequisicaoEnviada);
  // Whatever body did arrive goes last, as it may hold the server's own explanation.
  if (FDataResp.Size() > 0) texto += "\r\n" + TrechoDaResposta(FDataResp.Bytes());
  return texto;
}

// --- TDFeSSLXmlSignClass ------------------------------------------------------------------------

TDFeSSLXmlSignClass::TDFeSSLXmlSignClass(TDFeSSL& ADFeSSL) : FpDFeSSL(ADFeSSL) {}

TDFeSSLXmlSignClass::~TDFeSSLXmlSignClass() = default;

std::unique_ptr<TDFeSSLXmlSignClass> TDFeSSLXmlSignClass::Criar(TDFeSSL& ADFeSSL) const {
  return std::make_unique<TDFeSSLXmlSignClass>(ADFeSSL);
}

std::string TDFeSSLXmlSignClass::Assinar(std::string_view, std::string_view, std::string_view, std::string_view,
                                         std::string_view, std::string_view, std::string_view, std::string_view) {
  throw EQuilDFeException(ClassName() + ".Assinar, não implementado");
}

bool TDFeSSLXmlSignClass::Validar(std::string_view, std::string_view, std::string&) {
  throw EQuilDFeException("\"Validar\" não suportado em: " + ClassName());
}

bool TDFeSSLXmlSignClass::VerificarAssinatura(std::string_view, std::string&, std::string_view, std::string_view,
                                              std::string_view, std::string_view, std::string_view) {
  throw EQuilDFeException("\"ValidarAssinatura\" não suportado em: " + ClassName());
}

// Returns a copy of the XML with an unsigned signature element placed just before the last closing
// tag of docElement, making it that element's last child. The name must match the tag exactly,
// prefix included, or the call throws.
std::string TDFeSSLXmlSignClass::AdicionarSignatureElement(std::string_view ConteudoXML, bool AddX509Data,
                                                           std::string_view docElement, std::string_view IdSignature,
                                                           std::string_view IdAttr, std::string_view IdSignatureValue) {
  const std::string uri = DFeUtil::EncontrarURI(ConteudoXML, docElement, IdAttr);
  const std::string fim = "</" + std::string(docElement) + ">";
  const size_t posicao = ConteudoXML.rfind(fim);
  if (posicao == std::string_view::npos) throw EQuilDFeException("Não encontrei final do elemento: " + fim);
  std::string resultado(ConteudoXML);
  resultado.insert(posicao,
                   DFeUtil::SignatureElement(uri, AddX509Data, IdSignature, FpDFeSSL.SSLDgst(), IdSignatureValue));
  return resultado;
}

namespace {

// The text between the first Abre after ADepois and the last Fecha becomes
// ANovo; false (nothing changes) without such a pair.
bool TrocarEntre(std::string& ATexto, size_t ADepois, std::string_view Abre, std::string_view Fecha,
                 std::string_view ANovo) {
  const size_t abre = ATexto.find(Abre, ADepois);
  const size_t fecha = ATexto.rfind(Fecha);
  // An empty stretch between the marks is accepted, but a closing mark that lies before the end of
  // the opening one isn't. In "<K>ab</K>" the marks are at 0 and 5, so the two characters from
  // position 3 are replaced.
  if (abre == std::string::npos || fecha == std::string::npos || fecha < abre + Abre.size()) return false;
  ATexto.replace(abre + Abre.size(), fecha - abre - Abre.size(), ANovo);
  return true;
}

}  // namespace

// Tidies the XML after signing: removes line breaks, settles which certificate the signature
// carries and strips spaces from its values. Text without a SignatureValue only goes through the
// first of these steps and the check of the declaration.
std::string TDFeSSLXmlSignClass::AjustarXMLAssinado(std::string_view ConteudoXML, std::string_view X509DER) {
  std::string xml = XmlEhUTF8(ConteudoXML) ? std::string(ConteudoXML) : RemoverDeclaracaoXML(ConteudoXML);
  // Line breaks go from the whole document, not just from the signature.
  std::erase(xml, '\n');
  std::erase(xml, '\r');

  constexpr std::string_view kSignatureValue = "<SignatureValue>";
  // Searching from the end picks the last signature, so earlier ones in the same document keep
  // their certificates.
  size_t assinatura = xml.rfind(kSignatureValue);
  if (assinatura != std::string::npos && !X509DER.empty()) {
    const std::string certificado = "<X509Certificate>" + std::string(X509DER) + "</X509Certificate>";
    // An existing X509Data gets its content replaced. Without one, the whole content of KeyInfo is
    // replaced by a new X509Data; if that is absent too, the text stays as it is. X509DER goes in
    // as given, so it must already be text fit for XML.
    if (!TrocarEntre(xml, assinatura, "<X509Data>", "</X509Data>", certificado))
      TrocarEntre(xml, assinatura, "<KeyInfo>", "</KeyInfo>", "<X509Data>" + certificado + "</X509Data>");
  } else if (assinatura != std::string::npos) {
    constexpr std::string_view kCertificado = "<X509Certificate>";
    const size_t primeiro = xml.find(kCertificado, assinatura);
    const size_t ultimo = xml.rfind(kCertificado);
    // Erasing from the first certificate tag up to the last keeps only the last one: A, B, C
    // becomes C. With a single certificate both positions are equal and nothing is erased.
    if (primeiro != std::string::npos && ultimo > primeiro) xml.erase(primeiro, ultimo - primeiro);
  }

  assinatura = xml.rfind(kSignatureValue);
  // Without a signature the "not found" value is passed on, so the step below is skipped.
  const size_t fimChave = assinatura == std::string::npos ? assinatura : xml.find("</KeyInfo>", assinatura);
  if (fimChave != std::string::npos) {
    std::string trecho = xml.substr(assinatura, fimChave - assinatura);
    // Between SignatureValue and the end of KeyInfo stand base64 values, where spaces carry no
    // meaning.
    std::erase(trecho, ' ');
    xml.replace(assinatura, fimChave - assinatura, trecho);
  }
  return xml;
}

// Reads the digest from the first SignatureMethod in the text. The match is literal, so it needs a
// single space before Algorithm and double quotes around the value.
TSSLDgst TDFeSSLXmlSignClass::GetSignDigestAlgorithm(std::string_view XML) {
  // Gives what stands between the mark and the next double quote, or empty when either is absent.
  const auto nomeDepois = [XML](std::string_view AMarca) -> std::string {
    const size_t marca = XML.find(AMarca);
    if (marca == std::string_view::npos) return {};
    const size_t inicio = marca + AMarca.size();
    const size_t aspas = XML.find('"', inicio);
    if (aspas == std::string_view::npos) return {};
    return std::string(XML.substr(inicio, aspas - inicio));
  };
  std::string nome = nomeDepois("SignatureMethod Algorithm=\"http://www.w3.org/2000/09/xmldsig#");
  // The standard puts rsa-sha1 under the first namespace and the SHA-2 variants under this one, so
  // both have to be tried.
  if (nome.empty()) nome = nomeDepois("SignatureMethod Algorithm=\"http://www.w3.org/2001/04/xmldsig-more#");
  nome = LowerCase(nome);
  if (nome == "rsa-sha1") return TSSLDgst::dgstSHA1;
  if (nome == "rsa-sha256") return TSSLDgst::dgstSHA256;
  if (nome == "rsa-sha512") return TSSLDgst::dgstSHA512;
  // An empty name means no SignatureMethod was recognised, which is reported apart from a name
  // that was read but isn't supported.
  if (nome.empty()) throw EQuilDFeException("Não foi possivel recuperar o \"Digest Algorithm\" do XML");
  throw EQuilDFeException("Digest Algorithm, \"" + nome + "\" não suportado");
}

}  // namespace quil
