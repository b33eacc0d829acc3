/*
 * Runs one HTTP exchange over WinHTTP or WinINet and follows redirections. The base class owns the
 * sequence: Execute opens session, connection and request, then sends, receives and repeats for a
 * redirection. A back end overrides the steps, calls the base version first for the log line and
 * the abort check, then makes the platform call. Session, connection and request handles are
 * shared with Abortar, which may come from another thread, so they are read, stored and taken
 * under one lock. A failed step records its codes in Falhou and returns false, which the caller
 * turns into an exception through Fail.
 */
#include "security/QuilWinReqResp.h"

#include <algorithm>
#include <functional>
#include <utility>
#include <vector>

#include "foundation/runtime/Clock.h"
#include "foundation/runtime/Cp1252.h"
#include "foundation/runtime/DateTime.h"
#include "foundation/runtime/Format.h"
#include "foundation/runtime/NumberText.h"
#include "foundation/runtime/StrUtilsEx.h"
#include "foundation/runtime/Utf8.h"
#include "foundation/util/QuilUtilFiles.h"
#include "foundation/util/QuilUtilStrings.h"
#include "foundation/util/SocketUtil.h"
#include "nfe/component/DFeSSL.h"
#include "platform/win/WinBase.h"
#include "platform/win/WinCrypt.h"
#include "platform/win/WinHttp.h"

namespace quil {

namespace {

// The size of the buffer Receive passes to ReadData, so a longer body arrives in several reads.
constexpr int kBlocoDeLeitura = 32768;
// With the counter starting at 0, ten redirections are followed; an eleventh redirecting answer is
// handed to the caller as the result.
constexpr int kMaximoDeRedirecionamentos = 10;

const char* SimNao(bool AValor) { return AValor ? "True" : "False"; }

// The texts of the platform's errors, which this platform has no messages
// for.
std::string TextoDoErro(uint32_t ACodigo) {
  // A code without a text here gives an empty string, and GetWinInetError then shows the number
  // alone.
  switch (ACodigo) {
    case 12002:
      return "TimeOut de Requisição";
    case 12007:
      return "O nome do servidor não pode ser resolvido";
    case 12029:
      return "Conexão com o Servidor falhou";
    case 12030:
      return "A conexão com o servidor foi redefinida ou encerrada, ou um protocolo SSL incompatível foi encontrado";
    case 12031:
      return "A conexão com o servidor foi redefinida";
    case 12045:
      return "Certificado raiz não é confiável pelo provedor de confiança";
    case 12057:
      return "Revogação do Certificado não pode ser verificada porque o servidor de revogação está offline";
    case 12157:
      return "Erro relacionado ao Canal Seguro";
    case 12175:
      return "Um ou mais erros foram encontrados no certificado Secure Sockets Layer (SSL) enviado pelo servidor";
    case 12185:
      return "O contexto para o certificado de cliente SSL não tem uma chave privada associada a ele. O certificado "
             "de cliente pode ter sido importado para o computador sem a chave privada";
    case 12186:
      return "Falha ao obter a Chave Privada do Certificado para comunicação segura";
    default:
      return {};
  }
}

// The path without its "." and ".." segments.
std::string SemSegmentosDePonto(std::string_view ACaminho) {
  // Segments are kept on a stack that ".." pops. "/a/b/../c" pushes a and b, drops b, pushes c and
  // gives "/a/c".
  std::vector<std::string> saida;
  size_t inicio = ACaminho.starts_with('/') ? 1 : 0;
  bool barraFinal = false;
  // The bound includes the size itself, so a path ending in "/" yields one last empty segment.
  // "/a/b/" stores a, b and an empty text, which puts the final slash back.
  while (inicio <= ACaminho.size()) {
    size_t fim = ACaminho.find('/', inicio);
    if (fim == std::string_view::npos) fim = ACaminho.size();
    const std::string_view segmento = ACaminho.substr(inicio, fim - inicio);
    // A path that ends in a dot segment names a folder and keeps its slash: "/a/b/.." becomes
    // "/a/", not "/a".
    barraFinal = fim < ACaminho.size() || segmento == "." || segmento == "..";
    if (segmento == "..") {
      // A ".." above the root is dropped, so "/../a" gives "/a".
      if (!saida.empty()) saida.pop_back();
    } else if (segmento != ".") {
      saida.emplace_back(segmento);
      barraFinal = fim < ACaminho.size() && fim + 1 == ACaminho.size();
    }
    inicio = fim + 1;
  }
  std::string caminho;
  for (const std::string& s : saida) caminho += "/" + s;
  if (barraFinal && (caminho.empty() || !caminho.ends_with('/'))) caminho += "/";
  return caminho.empty() ? "/" : caminho;
}

// A Location against the address it came from: an absolute address as it
// is, any other resolved as a reference relative to it.
std::string ResolverEndereco(const std::string& ABase, const std::string& ALocal) {
  if (ALocal.starts_with("www.") || ALocal.find("://") != std::string::npos) return ALocal;
  const size_t esquema = ABase.find("://");
  const size_t inicioAutoridade = esquema == std::string::npos ? 0 : esquema + 3;
  // A reference that starts with "//" brings its own host and takes just the scheme and its colon
  // from the base.
  if (ALocal.starts_with("//")) return ABase.substr(0, esquema == std::string::npos ? 0 : esquema + 1) + ALocal;
  // The search gives npos when nothing follows the host; the minimum turns that into the end of
  // the text, leaving an empty path.
  const size_t fimAutoridade = std::min(ABase.find_first_of("/?#", inicioAutoridade), ABase.size());
  const std::string raiz = ABase.substr(0, fimAutoridade);
  const size_t fimCaminho = std::min(ABase.find_first_of("?#", fimAutoridade), ABase.size());
  const std::string caminho = ABase.substr(fimAutoridade, fimCaminho - fimAutoridade);
  // An empty or fragment-only reference means the base address itself, without its fragment.
  if (ALocal.empty() || ALocal.starts_with('#')) return ABase.substr(0, std::min(ABase.find('#'), ABase.size()));
  // A query alone replaces the old query and keeps the path: base path "/a/b?x=1" with "?y=2"
  // gives "/a/b?y=2".
  if (ALocal.starts_with('?')) return raiz + caminho + ALocal;
  // The query or fragment is split off before the dot segments are resolved, so dots and slashes
  // inside it stay untouched.
  const size_t fimRef = std::min(ALocal.find_first_of("?#"), ALocal.size());
  const std::string resto = ALocal.substr(fimRef);
  std::string refCaminho = ALocal.substr(0, fimRef);
  if (!refCaminho.starts_with('/')) {
    const size_t barra = caminho.rfind('/');
    // A relative path replaces what follows the last slash of the base path. With base path "/a/b"
    // the reference "../c?y=2" becomes "/a/../c", then "/c", and the query is added back.
    refCaminho = (barra == std::string::npos ? "/" : caminho.substr(0, barra + 1)) + refCaminho;
  }
  return raiz + SemSegmentosDePonto(refCaminho) + resto;
}

}  // namespace

// The defaults of a new object are those of Clear, so the two cannot drift apart.
TQuilWinReqResp::TQuilWinReqResp() { Clear(); }

TQuilWinReqResp::~TQuilWinReqResp() = default;

// Resets the request's data, headers, certificate, limits and result codes. The address, the
// proxy, the log file and the open handles are not touched, so an object can be cleared and used
// again for the same server.
void TQuilWinReqResp::Clear() {
  FData.clear();
  FHeaderReq.Clear();
  FHeaderResp.Clear();
  FTimeOut = 10000;
  FMethod = "GET";
  FMimeType = "text/html";
  FCharsets = "utf-8";
  FSOAPAction.clear();
  FCertContext = nullptr;
  FEncodeDataToUTF8 = false;
  FSSLType = LT_all;
  FServerCA.clear();
  FMaxResponseSize = kTamanhoMaximoRespostaPadrao;
  FRedirections = 0;
  FHttpResultCode = 0;
  FInternalErrorCode = 0;
}

// The parts of the address are parsed here once and used by the later steps. An equal address is
// not parsed again. User, password, path and parameters are split off into locals and dropped; the
// request uses the URI that ParseURL returns.
void TQuilWinReqResp::SetURL(std::string_view Value) {
  if (Value == FURL) return;
  FURL = Value;
  std::string user, pass, path, para;
  FURI = ParseURL(FURL, FProt, user, pass, FHost, FPort, path, para);
}

void TQuilWinReqResp::SetMethod(std::string_view Value) {
  if (Value == FMethod) return;
  FMethod = UpperCase(Value);
}

bool TQuilWinReqResp::UseSSL() const { return UpperCase(FProt) == "HTTPS"; }

// A port that is empty, zero or not a number falls back to the scheme's default, 443 for https and
// 80 otherwise.
int TQuilWinReqResp::PortNumber() const {
  const int porta = StrToIntDef(FPort, 0);
  if (porta != 0) return porta;
  return UseSSL() ? 443 : 80;
}

// The port is left out when it is not a number other than zero: host "proxy" gives "proxy:8080"
// with port "8080" and plain "proxy" with an empty one.
std::string TQuilWinReqResp::ProxyHostAndPort() const {
  std::string texto = FProxyHost;
  if (StrToIntDef(FProxyPort, 0) != 0) texto += ":" + FProxyPort;
  return texto;
}

// Code 12002 gives "Erro: 12002 - TimeOut de Requisição", while code 0 gives an empty string, so a
// message built around it gains no text. The size limit has its own code, whose text names the
// current limit.
std::string TQuilWinReqResp::GetWinInetError(uint32_t ErrorCode) {
  std::string texto =
      ErrorCode == ERROR_QUIL_RESPONSE_TOO_LARGE ? MensagemRespostaExcedida(FMaxResponseSize) : TextoDoErro(ErrorCode);
  texto = Trim(texto);
  if (ErrorCode != 0) texto = std::to_string(ErrorCode) + " - " + texto;
  if (!texto.empty()) texto = "Erro: " + texto;
  return texto;
}

void TQuilWinReqResp::Log(std::string_view AText) {
  if (FLogFile.empty()) return;
  // A log file that takes no line is told once, on the standard error, and
  // the request goes on.
  FLog.Write(FLogFile, FormatDateTime("hh:nn:ss:zzz", Now()) + " - " + std::string(AText), nullptr);
}

// The handle comes in by reference so that the member is read inside the lock. Passed by value, it
// would be copied at the call, before the lock is held.
HINTERNET TQuilWinReqResp::Handle(HINTERNET const& AHandle) {
  std::lock_guard trava(FHandles);
  return AHandle;
}

// Stores a new handle where TakeHandles can find it, or records the failure when the platform gave
// none. If Abortar ran while the handle was being opened, the handle is still stored; the next
// step then throws on FAborted and the closing guard in Execute releases it.
bool TQuilWinReqResp::Keep(HINTERNET& ATarget, HINTERNET AHandle) {
  if (!AHandle) return Falhou();
  std::lock_guard trava(FHandles);
  ATarget = AHandle;
  return true;
}

// Taking a handle also sets the member to null under the lock. Whoever takes it is therefore its
// one closer, even when Abortar and the end of Execute meet. Without AWithSession the session
// stays in place for the next connection.
void TQuilWinReqResp::TakeHandles(HINTERNET& ASession, HINTERNET& AConnection, HINTERNET& ARequest, bool AWithSession) {
  std::lock_guard trava(FHandles);
  ARequest = std::exchange(pRequest, nullptr);
  AConnection = std::exchange(pConnection, nullptr);
  ASession = AWithSession ? std::exchange(pSession, nullptr) : nullptr;
}

bool TQuilWinReqResp::IsConnectionActive() { return !FAborted && Handle(pSession) != nullptr; }

// Requires an open session, so it can be used from the moment InternalOpenSession has succeeded;
// before that it would throw too.
void TQuilWinReqResp::CheckNotAborted() {
  if (!IsConnectionActive()) throw EQuilWinReqResp(QuilStr("Conexão foi abortada"));
}

// Closes what an earlier call left and then lowers the abort flag, so an Abortar made before this
// point does not stop the new call. The request headers are left alone, because the caller may
// have filled them for this call.
void TQuilWinReqResp::InitExecute() {
  CloseConnection();
  FAborted = false;
  FHeaderResp.Clear();
  FRedirections = 0;
}

// The base version of a step does no network work: it checks for an abort by throwing and, in the
// steps that need a handle, returns false when that handle is missing.
bool TQuilWinReqResp::InternalOpenConnection() {
  CheckNotAborted();
  return true;
}

bool TQuilWinReqResp::InternalOpenRequest() {
  CheckNotAborted();
  return true;
}

bool TQuilWinReqResp::SetHeaderReq() {
  Log("  SetHeaderReq:\r\n" + CalculateHeaderReq());
  CheckNotAborted();
  return Handle(pRequest) != nullptr;
}

bool TQuilWinReqResp::SendData(const std::string& AData) {
  Log("  SendData: " + std::to_string(AData.size()) + " bytes" + "\r\n" + AData);
  CheckNotAborted();
  return Handle(pRequest) != nullptr;
}

bool TQuilWinReqResp::ReceiveResponse() {
  Log("  ReceiveResponse");
  CheckNotAborted();
  return Handle(pRequest) != nullptr;
}

// Zero means the end of the body and -1 a failure; the back ends test for a negative value before
// they read.
int TQuilWinReqResp::ReadData(char* /*Buffer*/, int Size) {
  Log("  ReadData, BufferSize: " + std::to_string(Size));
  CheckNotAborted();
  return Handle(pRequest) != nullptr ? 0 : -1;
}

bool TQuilWinReqResp::SetConnectionTimeOut() {
  Log("  SetConnectionTimeOut " + std::to_string(FTimeOut));
  CheckNotAborted();
  return Handle(pSession) != nullptr;
}

bool TQuilWinReqResp::SetConnectionSSL() {
  Log(std::string("  SetConnectionSSL, UseSSL: ") + SimNao(UseSSL()));
  CheckNotAborted();
  return Handle(pSession) != nullptr;
}

bool TQuilWinReqResp::SetConnectionCertificate() {
  Log(std::string("  SetConnectionCertificate, UseSSL: ") + SimNao(UseSSL()));
  CheckNotAborted();
  return Handle(pRequest) != nullptr;
}

bool TQuilWinReqResp::SetConnectionSecurityFlags() {
  Log(std::string("  SetConnectionSecurityFlags, UseSSL: ") + SimNao(UseSSL()));
  CheckNotAborted();
  return Handle(pRequest) != nullptr;
}

// Shared by both back ends, which pass in their own option setter. It stops at the first option
// refused and leaves recording the error to the caller.
bool TQuilWinReqResp::DefinirLimites(const TAjustarOpcao& AAjustar) {
  if (!FServerCA.empty() &&
      !AAjustar(INTERNET_OPTION_QUIL_SERVER_CA, FServerCA.data(), static_cast<uint32_t>(FServerCA.size())))
    return false;
  // A limit of zero or less is sent as 0; cast directly, a negative one would become a huge
  // unsigned number.
  const uint64_t maximo = FMaxResponseSize > 0 ? static_cast<uint64_t>(FMaxResponseSize) : 0;
  return AAjustar(INTERNET_OPTION_QUIL_MAX_RESPONSE_SIZE, &maximo, sizeof maximo) &&
         AAjustar(INTERNET_OPTION_QUIL_PROGRESS, &FProgresso, sizeof FProgresso);
}

bool TQuilWinReqResp::SetProxyUser() {
  Log("  SetProxyUser, User: " + FProxyUser);
  CheckNotAborted();
  return Handle(pRequest) != nullptr;
}

// Builds the header text and changes FHeaderReq on the way. It runs more than once for one
// request, first for the log line in SetHeaderReq and again for the sending.
std::string TQuilWinReqResp::CalculateHeaderReq() {
  std::string host = "Host: " + FHost;
  // The port goes into the Host line when it is not the scheme's default: "8443" over https is
  // added, "443" is not.
  if (FPort != (UseSSL() ? "443" : "80")) host += ":" + FPort;
  // Earlier Host lines are removed first, so a repeated run or a redirection leaves a single one
  // with the current host. The loop goes backwards because a deletion shifts the lines after it.
  for (int i = FHeaderReq.Count() - 1; i >= 0; --i)
    if (SameText(Trim(SeparateLeft(FHeaderReq[i], ":")), "Host")) FHeaderReq.Delete(i);
  FHeaderReq.Insert(0, host);
  // With the defaults of Clear this gives "text/html; charset=utf-8"; an empty character set
  // leaves out the charset part.
  if (!FMimeType.empty())
    FHeaderReq.AddHeader("Content-Type", FMimeType + (FCharsets.empty() ? "" : "; charset=" + FCharsets));
  if (!FCharsets.empty()) FHeaderReq.AddHeader("Accept-Charset", FCharsets);
  if (!FSOAPAction.empty()) FHeaderReq.AddHeader("SOAPAction", AnsiQuotedStr(FSOAPAction, '"'));
  std::string texto;
  for (const std::string& linha : FHeaderReq) texto += linha + "\r\n";
  return texto;
}

void TQuilWinReqResp::UpdateErrorCodes() {
  FInternalErrorCode = GetLastError();
  FHttpResultCode = GetLastHttpResultCode();
}

// The error is read before the status query, whose own platform call may replace it, and is put
// back afterwards. The result is false in all cases, so a step can end with "return Falhou()".
bool TQuilWinReqResp::Falhou() {
  const uint32_t erro = GetLastError();
  FInternalErrorCode = erro;
  FHttpResultCode = GetLastHttpResultCode();
  SetLastError(erro);
  return false;
}

// Does not return: it throws on each path, and callers rely on that to stop. The recorded error
// text takes the place of %s in AFormat.
void TQuilWinReqResp::Fail(std::string_view AFormat) {
  // A call that Abortar cut short fails for that reason.
  CheckNotAborted();
  // Whichever step found it, an answer past the bound says so alone.
  if (FInternalErrorCode == ERROR_QUIL_RESPONSE_TOO_LARGE)
    throw EQuilWinReqResp(QuilStr(MensagemRespostaExcedida(FMaxResponseSize)));
  throw EQuilWinReqResp(QuilStr(Format(AFormat, {GetWinInetError(FInternalErrorCode)})));
}

void TQuilWinReqResp::OpenSession() {
  Log("OpenSession, URL: " + FURL + ", Proxy: " + ProxyHostAndPort());
  // Without a configured proxy the current user's settings are consulted. "proxy:8080" is split
  // into host and port, and a text without a colon becomes the host with an empty port. The result
  // stays in the fields, and it must be there before InternalOpenSession, which picks the access
  // type by it.
  if (FProxyHost.empty()) {
    WINHTTP_CURRENT_USER_IE_PROXY_CONFIG proxy;
    if (WinHttpGetIEProxyConfigForCurrentUser(proxy) && !proxy.lpszProxy.empty()) {
      Log("  FindIEProxy: " + proxy.lpszProxy);
      const size_t doisPontos = proxy.lpszProxy.find(':');
      FProxyHost = proxy.lpszProxy.substr(0, doisPontos);
      FProxyPort = doisPontos == std::string::npos ? std::string() : proxy.lpszProxy.substr(doisPontos + 1);
    }
  }
  Log("  CheckProxyParams: " + ProxyHostAndPort());
  if (!InternalOpenSession()) Fail("Falha abrindo Sessão HTTP. %s");
  if (!SetConnectionTimeOut()) Fail("Falha ajustando Timeout da Conexão. %s");
  if (!SetConnectionSSL()) Fail("Falha ajustando SSL. %s");
}

void TQuilWinReqResp::OpenConnection() {
  Log("OpenConnection, Port: " + FPort + ", Host: " + FHost);
  if (!InternalOpenConnection()) Fail("Falha abrindo Conexão HTTP. %s");
}

// Certificate, security flags and proxy user are options of the request handle, so they come after
// it is opened and before Send.
void TQuilWinReqResp::OpenRequest() {
  Log("OpenRequest, Method: " + FMethod + ", URI: " + FURI + ", UseSSL: " + SimNao(UseSSL()));
  if (!InternalOpenRequest()) Fail("Falha abrindo Requisição HTTP. %s");
  if (!SetConnectionCertificate()) Fail("Falha ajustando certificado na Conexão. %s");
  if (!SetConnectionSecurityFlags()) Fail("Falha ajustando parâmetros de segurança na Conexão. %s");
  if (!SetProxyUser()) Fail("Falha ajustando Usuário no Proxy. %s");
}

void TQuilWinReqResp::Send() {
  Log("Send");
  if (!SetHeaderReq()) Fail("Falha ajustando o Cabeçalho da Requisição. %s");
  // FData holds Windows-1252 text when the conversion is asked for; otherwise its bytes go out as
  // they are.
  if (!SendData(FEncodeDataToUTF8 ? Cp1252ToUtf8(FData) : FData)) Fail("Falha Enviando a Requisição. %s");
  // Extra headers serve one request; the next one starts from an empty list.
  FHeaderReq.Clear();
}

void TQuilWinReqResp::Receive(TStream& Resp) {
  Log("Receive");
  // Only the body of the last answer stays.
  Resp.SetSize(0);
  // The guard rewinds the stream on every way out, exceptions included, so the caller can read
  // from the start.
  struct TRebobina {
    TStream& S;
    ~TRebobina() { S.SetPosition(0); }
  } rebobina{Resp};
  if (!ReceiveResponse()) Fail("Falha ao Receber Resposta. %s");
  const std::string cabecalho = FHeaderResp.Text();
  Log("  Response Header: " + std::to_string(cabecalho.size()) + " bytes" + "\r\n" + cabecalho);
  std::vector<char> bloco(kBlocoDeLeitura);
  int64_t total = 0;
  for (;;) {
    const int lidos = ReadData(bloco.data(), kBlocoDeLeitura);
    if (lidos < 0) Fail("Falha ao Ler Dados da Resposta. %s");
    Log("  BytesRead: " + std::to_string(lidos));
    if (lidos == 0) break;
    total += lidos;
    // Checked before the block is written. With a limit of 100000 and full blocks, the fourth
    // block brings the total to 131072; the stream is emptied and the call fails, so no truncated
    // body is left behind.
    if (FMaxResponseSize > 0 && total > FMaxResponseSize) {
      Resp.SetSize(0);
      // No platform call failed here, so the code is set by hand. Fail recognises it and uses its
      // own message, which is why the format may be empty.
      FInternalErrorCode = ERROR_QUIL_RESPONSE_TOO_LARGE;
      Fail("");
    }
    Resp.WriteBuffer(bloco.data(), lidos);
  }
  // The body is read back into memory just for the log, so this cost is skipped when logging is
  // off.
  if (!FLogFile.empty() && Resp.Size() > 0) {
    Resp.SetPosition(0);
    const std::string corpo = Resp.ReadToEnd();
    Log("  Response Data: " + std::to_string(corpo.size()) + " bytes" + "\r\n" + corpo);
  }
}

// Uses the status stored by UpdateErrorCodes, which therefore has to run first.
bool TQuilWinReqResp::IsRedirection() const {
  const bool redireciona =
      FHttpResultCode == 301 || FHttpResultCode == 302 || FHttpResultCode == 303 || FHttpResultCode == 307;
  return redireciona && FRedirections < kMaximoDeRedirecionamentos;
}

void TQuilWinReqResp::AdjustForRedirection() {
  ++FRedirections;
  Log("AdjustForRedirection - " + std::to_string(FRedirections));
  // The address must be taken before the response headers are cleared below. When the direct
  // lookup finds nothing, the lines are searched by name, ignoring case and blanks around the
  // name.
  std::string local = FHeaderResp.GetHeaderValue("Location:");
  for (int i = 0; i < FHeaderResp.Count() && local.empty(); ++i)
    if (SameText(Trim(SeparateLeft(FHeaderResp[i], ":")), "Location")) local = FHeaderResp.GetHeaderValue(i);
  // Anything after a semicolon in the header is cut off before the address is resolved.
  local = Trim(SeparateLeft(local, ";"));
  Log("  Location: " + local);
  SetURL(ResolverEndereco(FURL, local));
  FData.clear();
  FHeaderReq.Clear();
  FHeaderResp.Clear();
  FMimeType = "text/html";
  // 303 changes the method to GET, 301 and 302 do so for a POST, and 307 keeps the method.
  if (FHttpResultCode == 303 || ((FHttpResultCode == 301 || FHttpResultCode == 302) && FMethod == "POST"))
    FMethod = "GET";
}

void TQuilWinReqResp::Execute(TStream& Resp) {
  InitExecute();
  // Closes the handles on success and on an exception alike. The last error is saved around the
  // closing so that the caller can still read the one the request left.
  struct TFecha {
    TQuilWinReqResp& E;
    ~TFecha() {
      const uint32_t erro = GetLastError();
      E.CloseConnection();
      SetLastError(erro);
    }
  } fecha{*this};
  OpenSession();
  OpenConnection();
  OpenRequest();
  for (;;) {
    Send();
    Receive(Resp);
    // The status is queried while the request handle is still open; after CloseRequest there would
    // be nothing to ask.
    UpdateErrorCodes();
    if (!IsRedirection()) break;
    AdjustForRedirection();
    // The new address may be another server: its own connection and
    // request.
    CloseRequest();
    OpenConnection();
    OpenRequest();
  }
}

// Replaces any method set before with POST and keeps its own copy of the data.
void TQuilWinReqResp::Execute(std::string_view DataToPost, TStream& AResp) {
  FData = DataToPost;
  FMethod = "POST";
  Execute(AResp);
}

// The flag is raised before the handles are closed. A platform call that fails because its handle
// went away then finds the flag in Fail and is reported as an abort, not as a network error.
void TQuilWinReqResp::Abortar() {
  FAborted = true;
  CloseConnection();
}

// --- WinHTTP ---------------------------------------------------------------------------

namespace {

// Closes from the request up to the session, child before parent, and skips null handles. The last
// error survives the closing.
void FecharWinHttp(HINTERNET ASessao, HINTERNET AConexao, HINTERNET ARequisicao) {
  const uint32_t erro = GetLastError();
  for (HINTERNET h : {ARequisicao, AConexao, ASessao})
    if (h) WinHttpCloseHandle(h);
  SetLastError(erro);
}

void FecharWinINet(HINTERNET ASessao, HINTERNET AConexao, HINTERNET ARequisicao) {
  const uint32_t erro = GetLastError();
  for (HINTERNET h : {ARequisicao, AConexao})
    if (h) InternetCloseHandle(h);
  if (ASessao) {
    // Set on a null handle, this option applies to the process and not to one session. It is
    // reached when the session itself closes, not between redirections.
    InternetSetOption(nullptr, INTERNET_OPTION_END_BROWSER_SESSION, nullptr, 0);
    InternetCloseHandle(ASessao);
  }
  SetLastError(erro);
}

// Each listed type selects exactly one protocol, not a minimum version; LT_all and other values
// end in the default with the platform's full set.
uint32_t Protocolos(TSSLType ATipo) {
  switch (ATipo) {
    case LT_SSLv2:
      return WINHTTP_FLAG_SECURE_PROTOCOL_SSL2;
    case LT_SSLv3:
      return WINHTTP_FLAG_SECURE_PROTOCOL_SSL3;
    case LT_TLSv1:
      return WINHTTP_FLAG_SECURE_PROTOCOL_TLS1;
    case LT_TLSv1_1:
      return WINHTTP_FLAG_SECURE_PROTOCOL_TLS1_1;
    case LT_TLSv1_2:
      return WINHTTP_FLAG_SECURE_PROTOCOL_TLS1_2;
    case LT_TLSv1_3:
      return WINHTTP_FLAG_SECURE_PROTOCOL_TLS1_3;
    default:
      return WINHTTP_FLAG_SECURE_PROTOCOL_ALL;
  }
}

}  // namespace

// The closing has to happen here: once the base destructor runs, a virtual call no longer reaches
// this class's CloseConnection.
TQuilWinHTTPReqResp::~TQuilWinHTTPReqResp() { Abortar(); }

// Gives 0 when the platform has no status to tell, for instance before an answer has arrived.
uint32_t TQuilWinHTTPReqResp::GetLastHttpResultCode() {
  uint32_t status = 0;
  if (!WinHttpQueryHeaders(Handle(pRequest), WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER, status)) return 0;
  return status;
}

bool TQuilWinHTTPReqResp::InternalOpenSession() {
  if (!TQuilWinReqResp::InternalOpenSession()) return false;
  // Without a proxy host the platform's default proxy setting applies. With one, "localhost" is
  // the list of hosts reached without it.
  return Keep(pSession, ProxyHost().empty() ? WinHttpOpen("WinHTTP Quil/1.0", WINHTTP_ACCESS_TYPE_DEFAULT_PROXY, "", "")
                                            : WinHttpOpen("WinHTTP Quil/1.0", WINHTTP_ACCESS_TYPE_NAMED_PROXY,
                                                          ProxyHostAndPort(), "localhost"));
}

bool TQuilWinHTTPReqResp::InternalOpenConnection() {
  if (!TQuilWinReqResp::InternalOpenConnection()) return false;
  return Keep(pConnection, WinHttpConnect(Handle(pSession), Host(), static_cast<uint16_t>(PortNumber())));
}

bool TQuilWinHTTPReqResp::InternalOpenRequest() {
  if (!TQuilWinReqResp::InternalOpenRequest()) return false;
  return Keep(pRequest, WinHttpOpenRequest(Handle(pConnection), Method(), URI(), UseSSL() ? WINHTTP_FLAG_SECURE : 0));
}

bool TQuilWinHTTPReqResp::SendData(const std::string& AData) {
  if (!TQuilWinReqResp::SendData(AData)) return false;
  const HINTERNET requisicao = Handle(pRequest);
  // The headers travel with this call, which announces the body's full length; the body itself
  // follows in WinHttpWriteData and is skipped when empty.
  if (!WinHttpSendRequest(requisicao, CalculateHeaderReq(), "", static_cast<uint32_t>(AData.size()))) return Falhou();
  uint32_t escritos = 0;
  if (!AData.empty() && !WinHttpWriteData(requisicao, AData.data(), static_cast<uint32_t>(AData.size()), escritos))
    return Falhou();
  return true;
}

bool TQuilWinHTTPReqResp::ReceiveResponse() {
  if (!TQuilWinReqResp::ReceiveResponse()) return false;
  const HINTERNET requisicao = Handle(pRequest);
  std::string cabecalho;
  if (!WinHttpReceiveResponse(requisicao) ||
      !WinHttpQueryHeaders(requisicao, WINHTTP_QUERY_RAW_HEADERS_CRLF, cabecalho))
    return Falhou();
  // The raw header block is kept for the log in Receive and for the Location lookup in
  // AdjustForRedirection.
  HeaderResp().SetText(cabecalho);
  return true;
}

int TQuilWinHTTPReqResp::ReadData(char* Buffer, int Size) {
  if (TQuilWinReqResp::ReadData(Buffer, Size) < 0) return -1;
  uint32_t lidos = 0;
  if (!WinHttpReadData(Handle(pRequest), Buffer, static_cast<uint32_t>(Size), lidos)) {
    // The -1 is returned separately because the false of Falhou would convert to 0, which Receive
    // takes for the end of the body.
    Falhou();
    return -1;
  }
  return static_cast<int>(lidos);
}

bool TQuilWinHTTPReqResp::SetConnectionTimeOut() {
  if (!TQuilWinReqResp::SetConnectionTimeOut()) return false;
  // The one value goes to name resolution, connecting, sending and receiving. The default of 10000
  // milliseconds thus limits each phase, not the whole call; zero or less leaves the platform's
  // own times.
  if (TimeOut() > 0 && !WinHttpSetTimeouts(Handle(pSession), TimeOut(), TimeOut(), TimeOut(), TimeOut()))
    return Falhou();
  return true;
}

bool TQuilWinHTTPReqResp::SetConnectionSSL() {
  if (!TQuilWinReqResp::SetConnectionSSL()) return false;
  if (!UseSSL()) return true;
  const uint32_t protocolos = Protocolos(SSLType());
  // The protocols are a session option, so they are set before a connection is opened from that
  // session.
  if (!WinHttpSetOption(Handle(pSession), WINHTTP_OPTION_SECURE_PROTOCOLS, &protocolos, sizeof protocolos))
    return Falhou();
  return true;
}

bool TQuilWinHTTPReqResp::SetConnectionCertificate() {
  if (!TQuilWinReqResp::SetConnectionCertificate()) return false;
  if (UseCertificate() &&
      !WinHttpSetOption(Handle(pRequest), WINHTTP_OPTION_CLIENT_CERT_CONTEXT, CertContext(), CERT_CONTEXT_SIZE))
    return Falhou();
  return true;
}

bool TQuilWinHTTPReqResp::SetConnectionSecurityFlags() {
  if (!TQuilWinReqResp::SetConnectionSecurityFlags()) return false;
  const HINTERNET requisicao = Handle(pRequest);
  uint32_t flags = 0;
  uint32_t tamanho = sizeof flags;
  if (!WinHttpQueryOption(requisicao, WINHTTP_OPTION_SECURITY_FLAGS, &flags, tamanho)) return Falhou();
  if (ServerCA().empty()) flags |= 0x3300;
  if (!WinHttpSetOption(requisicao, WINHTTP_OPTION_SECURITY_FLAGS, &flags, sizeof flags)) return Falhou();
  // DefinirLimites only reports a refusal; Falhou then records the codes and supplies the false
  // result.
  return DefinirLimites([&](uint32_t AOpcao, const void* ABuffer, uint32_t ATamanho) {
           return WinHttpSetOption(requisicao, AOpcao, ABuffer, ATamanho);
         }) ||
         Falhou();
}

namespace {

// The proxy's user and then, when there is one, its password, through the
// two options of the back end.
bool CredenciaisDoProxy(const std::string& AUsuario, const std::string& ASenha,
                        const std::function<bool(uint32_t, const std::string&)>& AAjustar, uint32_t AOpcaoUsuario,
                        uint32_t AOpcaoSenha) {
  // A blank user counts as success and sets nothing, even when a password is given. Trim serves
  // the test alone; the texts are passed on as they were entered.
  if (Trim(AUsuario).empty()) return true;
  if (!AAjustar(AOpcaoUsuario, AUsuario)) return false;
  return Trim(ASenha).empty() || AAjustar(AOpcaoSenha, ASenha);
}

}  // namespace

bool TQuilWinHTTPReqResp::SetProxyUser() {
  if (!TQuilWinReqResp::SetProxyUser()) return false;
  const HINTERNET requisicao = Handle(pRequest);
  return CredenciaisDoProxy(
             ProxyUser(), ProxyPass(),
             [&](uint32_t AOpcao, const std::string& ATexto) {
               return WinHttpSetOption(requisicao, AOpcao, ATexto.data(), static_cast<uint32_t>(ATexto.size()));
             },
             WINHTTP_OPTION_PROXY_USERNAME, WINHTTP_OPTION_PROXY_PASSWORD) ||
         Falhou();
}

// The lock is held while the handles are taken, not while they are closed, so a slow close does
// not block other readers of the handles.
void TQuilWinHTTPReqResp::CloseConnection() {
  HINTERNET sessao, conexao, requisicao;
  TakeHandles(sessao, conexao, requisicao, true);
  FecharWinHttp(sessao, conexao, requisicao);
}

// Leaves the session open, since OpenConnection needs it for the redirected address.
void TQuilWinHTTPReqResp::CloseRequest() {
  HINTERNET sessao, conexao, requisicao;
  TakeHandles(sessao, conexao, requisicao, false);
  FecharWinHttp(sessao, conexao, requisicao);
}

// --- WinINet ---------------------------------------------------------------------------

TQuilWinINetReqResp::~TQuilWinINetReqResp() { Abortar(); }

uint32_t TQuilWinINetReqResp::GetLastHttpResultCode() {
  uint32_t status = 0;
  if (!HttpQueryInfo(Handle(pRequest), HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, status)) return 0;
  return status;
}

bool TQuilWinINetReqResp::InternalOpenSession() {
  if (!TQuilWinReqResp::InternalOpenSession()) return false;
  return Keep(pSession, ProxyHost().empty()
                            ? InternetOpen("WinINet Quil/1.0", INTERNET_OPEN_TYPE_PRECONFIG, "")
                            : InternetOpen("WinINet Quil/1.0", INTERNET_OPEN_TYPE_PROXY, ProxyHostAndPort()));
}

bool TQuilWinINetReqResp::InternalOpenConnection() {
  if (!TQuilWinReqResp::InternalOpenConnection()) return false;
  return Keep(pConnection, InternetConnect(Handle(pSession), Host(), static_cast<uint16_t>(PortNumber()), ProxyUser(),
                                           ProxyPass(), INTERNET_SERVICE_HTTP));
}

bool TQuilWinINetReqResp::InternalOpenRequest() {
  if (!TQuilWinReqResp::InternalOpenRequest()) return false;
  uint32_t flags = 3;
  if (UseSSL()) {
    flags = INTERNET_FLAG_SECURE | INTERNET_FLAG_KEEP_CONNECTION | INTERNET_FLAG_NO_CACHE_WRITE;
    if (UseCertificate()) flags |= INTERNET_FLAG_IGNORE_CERT_CN_INVALID | INTERNET_FLAG_IGNORE_CERT_DATE_INVALID;
  }
  return Keep(pRequest, HttpOpenRequest(Handle(pConnection), Method(), URI(), flags));
}

bool TQuilWinINetReqResp::SetHeaderReq() {
  if (!TQuilWinReqResp::SetHeaderReq()) return false;
  // WinINet receives the headers here, on the request handle, which is why SendData passes an
  // empty header text.
  if (!HttpAddRequestHeaders(Handle(pRequest), CalculateHeaderReq(), HTTP_ADDREQ_FLAG_ADD)) return Falhou();
  return true;
}

bool TQuilWinINetReqResp::SendData(const std::string& AData) {
  if (!TQuilWinReqResp::SendData(AData)) return false;
  if (!HttpSendRequest(Handle(pRequest), "", AData)) return Falhou();
  return true;
}

bool TQuilWinINetReqResp::ReceiveResponse() {
  if (!TQuilWinReqResp::ReceiveResponse()) return false;
  std::string cabecalho;
  if (!HttpQueryInfo(Handle(pRequest), HTTP_QUERY_RAW_HEADERS_CRLF, cabecalho)) return Falhou();
  HeaderResp().SetText(cabecalho);
  return true;
}

int TQuilWinINetReqResp::ReadData(char* Buffer, int Size) {
  if (TQuilWinReqResp::ReadData(Buffer, Size) < 0) return -1;
  uint32_t lidos = 0;
  // As in the WinHTTP back end, a failed read must give -1, because 0 would end the body as if it
  // were complete.
  if (!InternetReadFile(Handle(pRequest), Buffer, static_cast<uint32_t>(Size), lidos)) {
    Falhou();
    return -1;
  }
  return static_cast<int>(lidos);
}

bool TQuilWinINetReqResp::SetConnectionTimeOut() {
  if (!TQuilWinReqResp::SetConnectionTimeOut()) return false;
  if (TimeOut() <= 0) return true;
  const HINTERNET sessao = Handle(pSession);
  const uint32_t ms = static_cast<uint32_t>(TimeOut());
  // WinINet takes the times as separate options, here for connecting, sending and receiving. The
  // first one refused fails the step.
  for (const uint32_t opcao :
       {INTERNET_OPTION_CONNECT_TIMEOUT, INTERNET_OPTION_SEND_TIMEOUT, INTERNET_OPTION_RECEIVE_TIMEOUT})
    if (!InternetSetOption(sessao, opcao, &ms, sizeof ms)) return Falhou();
  return true;
}

bool TQuilWinINetReqResp::SetConnectionCertificate() {
  if (!TQuilWinReqResp::SetConnectionCertificate()) return false;
  if (UseCertificate() &&
      !InternetSetOption(Handle(pRequest), INTERNET_OPTION_CLIENT_CERT_CONTEXT, CertContext(), CERT_CONTEXT_SIZE))
    return Falhou();
  return true;
}

bool TQuilWinINetReqResp::SetConnectionSecurityFlags() {
  if (!TQuilWinReqResp::SetConnectionSecurityFlags()) return false;
  const HINTERNET requisicao = Handle(pRequest);
  uint32_t flags = 0;
  uint32_t tamanho = sizeof flags;
  if (!InternetQueryOption(requisicao, INTERNET_OPTION_SECURITY_FLAGS, &flags, tamanho)) return Falhou();
  if (ServerCA().empty()) flags |= 0x3380;
  if (!InternetSetOption(requisicao, INTERNET_OPTION_SECURITY_FLAGS, &flags, sizeof flags)) return Falhou();
  // The same limits as in the WinHTTP back end, set through InternetSetOption on this request.
  return DefinirLimites([&](uint32_t AOpcao, const void* ABuffer, uint32_t ATamanho) {
           return InternetSetOption(requisicao, AOpcao, ABuffer, ATamanho);
         }) ||
         Falhou();
}

bool TQuilWinINetReqResp::SetProxyUser() {
  if (!TQuilWinReqResp::SetProxyUser()) return false;
  const HINTERNET requisicao = Handle(pRequest);
  return CredenciaisDoProxy(
             ProxyUser(), ProxyPass(),
             [&](uint32_t AOpcao, const std::string& ATexto) {
               return InternetSetOption(requisicao, AOpcao, ATexto.data(), static_cast<uint32_t>(ATexto.size()));
             },
             INTERNET_OPTION_PROXY_USERNAME, INTERNET_OPTION_PROXY_PASSWORD) ||
         Falhou();
}

void TQuilWinINetReqResp::CloseConnection() {
  HINTERNET sessao, conexao, requisicao;
  TakeHandles(sessao, conexao, requisicao, true);
  FecharWinINet(sessao, conexao, requisicao);
}

// The session survives, so FecharWinINet gets a null session and leaves the browser session option
// alone.
void TQuilWinINetReqResp::CloseRequest() {
  HINTERNET sessao, conexao, requisicao;
  TakeHandles(sessao, conexao, requisicao, false);
  FecharWinINet(sessao, conexao, requisicao);
}

}  // namespace quil
