/*
 * Hands out handles for sessions, connections and requests, and turns the WinINet and WinHTTP
 * calls on them into work for the library's own HTTP client. A request copies its session's
 * settings when it is opened on a connection, gathers options, header lines and a body, and passes
 * them to the client in Enviar, which keeps the answer to be queried and read. The WinINet send
 * goes out at once; the WinHTTP one is prepared, written in parts and goes out when the answer is
 * asked for. Calls find their object in one locked table and leave its number as the last error.
 * Closing takes the handle out of that table and makes the requests under it give up.
 */
#include "platform/win/WinInet.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "foundation/runtime/Utf8.h"
#include "foundation/util/SocketUtil.h"
#include "net/http/HttpSend.h"
#include "net/http/QuilHTTP.h"
#include "net/socket/SocketApi.h"
#include "net/ssl/SslOpenSSL.h"
#include "platform/win/WinBase.h"
#include "platform/win/WinCrypt.h"
#include "platform/win/WinHttp.h"

namespace quil {

struct TInternetHandle {
  virtual ~TInternetHandle() = default;
  // Makes a running call on the handle, or on those under it, give up.
  virtual void Abortar() {}
};

namespace {

// How often a socket wait looks whether its handle was closed.
constexpr int kPassoDoFechamento = 50;

// A line with no colon comes back whole, because find then gives npos and substr takes everything;
// a caller that needs a real header must look for the colon itself, as Cabecalhos does. "Accept:
// text/xml" gives "Accept".
std::string NomeDoCabecalho(std::string_view Linha) { return Trim(Linha.substr(0, Linha.find(':'))); }

// The "Name: value" lines of a text, CR LF (or LF) between them.
std::vector<std::string> Linhas(std::string_view Texto) {
  // The search is for LF alone, and the CR before it is left to Trim. For "A: 1\r\nB: 2" the first
  // LF is at 5, so the second line starts at 6; no LF follows, the end becomes the size, 10, and
  // the next start, 11, ends the loop. Blank lines are dropped.
  std::vector<std::string> linhas;
  size_t inicio = 0;
  while (inicio < Texto.size()) {
    size_t fim = Texto.find('\n', inicio);
    if (fim == std::string_view::npos) fim = Texto.size();
    std::string linha = Trim(Texto.substr(inicio, fim - inicio));
    if (!linha.empty()) linhas.push_back(std::move(linha));
    inicio = fim + 1;
  }
  return linhas;
}

// The platform's defaults, in milliseconds.
struct TTempos {
  int Conexao = 60000;
  int Envio = 30000;
  int Recebimento = 30000;
};

// A uint32_t option.
bool Numero(const void* ABuffer, uint32_t ATamanho, uint32_t& AValor) {
  // The length must be exactly four bytes. The value is copied rather than read through a cast
  // pointer, so the caller's buffer needs no alignment, and AValor is left as it was on a refusal.
  if (!ABuffer || ATamanho != sizeof(uint32_t)) return false;
  std::memcpy(&AValor, ABuffer, sizeof AValor);
  return true;
}

// Values above the largest int are held at it: 0xFFFFFFFF becomes 0x7FFFFFFF, a very long wait,
// where a plain cast would give -1.
int Milissegundos(uint32_t AValor) { return static_cast<int>(std::min<uint32_t>(AValor, 0x7FFFFFFF)); }

// The TLS version the WinHTTP bits allow: one alone pins it.
TSSLType VersaoTLS(uint32_t AProtocolos) {
  // The whole mask is compared, not its bits one by one, so zero or two versions together (TLS1_1
  // with TLS1_2) reach the default and leave the version to be negotiated.
  switch (AProtocolos) {
    case WINHTTP_FLAG_SECURE_PROTOCOL_SSL2:
      return LT_SSLv2;
    case WINHTTP_FLAG_SECURE_PROTOCOL_SSL3:
      return LT_SSLv3;
    case WINHTTP_FLAG_SECURE_PROTOCOL_TLS1:
      return LT_TLSv1;
    case WINHTTP_FLAG_SECURE_PROTOCOL_TLS1_1:
      return LT_TLSv1_1;
    case WINHTTP_FLAG_SECURE_PROTOCOL_TLS1_2:
      return LT_TLSv1_2;
    case WINHTTP_FLAG_SECURE_PROTOCOL_TLS1_3:
      return LT_TLSv1_3;
    default:
      return LT_all;
  }
}

// The platform's number for a request the socket layer could not make.
uint32_t ErroDaPlataforma(int AErroSocket, bool AWinHttp) {
  switch (AErroSocket) {
    case WSAETIMEDOUT:
      return ERROR_INTERNET_TIMEOUT;
    case WSAHOST_NOT_FOUND:
    case WSATRY_AGAIN:
    case WSANO_DATA:
      return ERROR_INTERNET_NAME_NOT_RESOLVED;
    case WSAECONNREFUSED:
    case WSAENETUNREACH:
    case WSAEHOSTUNREACH:
      return ERROR_INTERNET_CANNOT_CONNECT;
    case WSAECONNRESET:
    case WSAENETRESET:
      return ERROR_INTERNET_CONNECTION_RESET;
    // A TLS failure arrives from the socket layer under this number (10091). It is the one case
    // where the two flavours answer with different numbers.
    case WSASYSNOTREADY:
      return AWinHttp ? ERROR_WINHTTP_SECURE_FAILURE : ERROR_INTERNET_SECURITY_CHANNEL_ERROR;
    default:
      return ERROR_INTERNET_CONNECTION_ABORTED;
  }
}

// Declared ahead because TPai holds weak pointers to it; TPai::Abortar, which needs the whole
// class, is defined after it.
class TRequisicao;

// What the requests under a handle need from it, and the running ones to
// give up when it closes.
class TPai : public TInternetHandle {
public:
  // Called for both the connection and its session when a request is opened. The pointers are
  // weak, so a parent never keeps a closed request alive, and the expired ones are swept out here
  // so that a long-lived session's list does not grow with every request it has had.
  void Registrar(const std::shared_ptr<TRequisicao>& ARequisicao) {
    std::lock_guard trava(FTravaFilhas);
    std::erase_if(FFilhas, [](const std::weak_ptr<TRequisicao>& F) { return F.expired(); });
    FFilhas.push_back(ARequisicao);
  }
  void Abortar() override;

private:
  std::mutex FTravaFilhas;
  std::vector<std::weak_ptr<TRequisicao>> FFilhas;
};

class TSessao : public TPai {
public:
  TSessao(std::string_view AAgente, std::string_view AProxy, std::string_view ASemProxy, bool AWinHttp)
      : Agente(AAgente), WinHttp(AWinHttp) {
    // The bypass list: names separated by ";" or blanks.
    std::string nome;
    // The ";" added at the end closes the last name, which would otherwise stay in nome.
    // Separators in a row find nome empty and add nothing: "a; b" gives "a" and "b".
    for (const char c : std::string(ASemProxy) + ";") {
      if (c == ';' || c == ' ' || c == '\t') {
        if (!nome.empty()) SemProxy.push_back(std::exchange(nome, {}));
      } else {
        nome += c;
      }
    }
    // With no colon rfind gives npos, so the whole text is the host and the port stays empty;
    // "proxy:8080" gives "proxy" and "8080". An empty text leaves ProxyHost empty, which means no
    // proxy.
    const size_t doisPontos = AProxy.rfind(':');
    ProxyHost = Trim(AProxy.substr(0, doisPontos));
    if (doisPontos != std::string_view::npos) ProxyPorta = Trim(AProxy.substr(doisPontos + 1));
  }

  uint32_t Opcao(uint32_t AOpcao, const void* ABuffer, uint32_t ATamanho) {
    uint32_t valor = 0;
    // Requests being opened on other threads read these settings under the same lock.
    std::lock_guard trava(Trava);
    if (WinHttp) {
      // The TLS versions are the one option a WinHTTP session takes here; its time-outs come
      // through WinHttpSetTimeouts.
      if (AOpcao != WINHTTP_OPTION_SECURE_PROTOCOLS) return ERROR_INTERNET_INVALID_OPTION;
      if (!Numero(ABuffer, ATamanho, valor)) return ERROR_INVALID_PARAMETER;
      TLS = VersaoTLS(valor);
      return 0;
    }
    if (AOpcao != INTERNET_OPTION_CONNECT_TIMEOUT && AOpcao != INTERNET_OPTION_SEND_TIMEOUT &&
        AOpcao != INTERNET_OPTION_RECEIVE_TIMEOUT)
      return ERROR_INTERNET_INVALID_OPTION;
    // The value is checked before a field is chosen, so a bad buffer changes none of the three.
    // The conditional below yields the field itself, which is what allows the assignment to it.
    if (!Numero(ABuffer, ATamanho, valor)) return ERROR_INVALID_PARAMETER;
    (AOpcao == INTERNET_OPTION_CONNECT_TIMEOUT ? Tempos.Conexao
     : AOpcao == INTERNET_OPTION_SEND_TIMEOUT  ? Tempos.Envio
                                               : Tempos.Recebimento) = Milissegundos(valor);
    return 0;
  }

  // Whether a request to AHost goes without the proxy.
  bool Direto(std::string_view AHost) const {
    return std::any_of(SemProxy.begin(), SemProxy.end(), [&](const std::string& N) { return SameText(N, AHost); });
  }

  const std::string Agente;
  const bool WinHttp;
  std::string ProxyHost, ProxyPorta;
  std::vector<std::string> SemProxy;
  // Guards Tempos and TLS, which can change while the session is in use. The proxy fields and the
  // bypass list are filled by the constructor and read without it.
  std::mutex Trava;
  TTempos Tempos;
  TSSLType TLS = LT_all;
};

class TConexao : public TPai {
public:
  TConexao(std::shared_ptr<TSessao> ASessao, std::string_view AHost, uint16_t APorta, std::string_view AUsuario,
           std::string_view ASenha)
      : Sessao(std::move(ASessao)), Host(AHost), Porta(APorta), Usuario(AUsuario), Senha(ASenha) {}

  // Held as a shared pointer, so the session's settings are still there for requests opened on
  // this connection after the session's own handle was closed.
  const std::shared_ptr<TSessao> Sessao;
  const std::string Host;
  const uint16_t Porta;
  const std::string Usuario, Senha;
};

class TRequisicao : public TInternetHandle {
public:
  TRequisicao(std::string_view AAgente, std::string_view AVerbo, std::string_view AURL, std::string_view AProxy)
      : FAgente(AAgente), FVerbo(AVerbo), FURL(AURL) {
    // Splits "host:port" the way TSessao does; an empty text leaves the host empty, and the
    // request goes direct.
    const size_t doisPontos = AProxy.rfind(':');
    FProxyHost = AProxy.substr(0, doisPontos);
    if (doisPontos != std::string_view::npos) FProxyPorta = AProxy.substr(doisPontos + 1);
    // The constructor for a connection delegates to this one, so requests of both kinds get the
    // short wait step that lets Abortar be noticed.
    FHttp.Sock().SetHeartbeatRate(kPassoDoFechamento);
  }

  // A request on AConexao: the session's agent, proxy, time-outs and TLS
  // versions, the platform's error numbers.
  TRequisicao(const TConexao& AConexao, std::string_view AVerbo, std::string_view AObjeto, bool ASeguro)
      : TRequisicao(AConexao.Sessao->Agente, AVerbo,
                    std::string(ASeguro ? "https://" : "http://") +
                        (AConexao.Host.find(':') != std::string::npos ? "[" + AConexao.Host + "]" : AConexao.Host) +
                        ":" + std::to_string(AConexao.Porta) + (AObjeto.starts_with("/") ? "" : "/") +
                        std::string(AObjeto),
                    "") {
    TSessao& sessao = *AConexao.Sessao;
    // The delegated constructor was given an empty proxy, so a host on the bypass list simply
    // keeps it and goes direct.
    if (!sessao.Direto(AConexao.Host)) {
      FProxyHost = sessao.ProxyHost;
      FProxyPorta = sessao.ProxyPorta;
    }
    // The connection's user and password are taken as the proxy's; on a direct request they are
    // not used.
    if (!FProxyHost.empty()) {
      FProxyUsuario = AConexao.Usuario;
      FProxySenha = AConexao.Senha;
    }
    // The settings are copied together under the lock. A later change to the session therefore
    // reaches the requests opened after it, not this one.
    std::lock_guard trava(sessao.Trava);
    FConexao = sessao.Tempos.Conexao;
    FEnvio = sessao.Tempos.Envio;
    FRecebimento = sessao.Tempos.Recebimento;
    FTLS = sessao.TLS;
    FWinHttp = sessao.WinHttp;
    // Set for requests opened on a connection and for no others; a one-call request keeps the
    // false default and reports the socket layer's numbers.
    FErrosDaPlataforma = true;
  }

  void DefinirTempos(const TTempos& ATempos) {
    FConexao = ATempos.Conexao;
    FEnvio = ATempos.Envio;
    FRecebimento = ATempos.Recebimento;
  }

  uint32_t Opcao(uint32_t AOpcao, const void* ABuffer, uint32_t ATamanho) {
    // The two flavours number their options separately, so the request's flavour picks the table.
    // A one-call request has FWinHttp false and uses the WinINet numbers. What neither table knows
    // goes on to OpcaoPropria, which refuses the rest.
    if (FWinHttp) {
      switch (AOpcao) {
        case WINHTTP_OPTION_CLIENT_CERT_CONTEXT:
          return Certificado(ABuffer, ATamanho);
        case WINHTTP_OPTION_SECURITY_FLAGS:
          return Seguranca(ABuffer, ATamanho);
        case WINHTTP_OPTION_PROXY_USERNAME:
          return Texto(FProxyUsuario, ABuffer, ATamanho);
        case WINHTTP_OPTION_PROXY_PASSWORD:
          return Texto(FProxySenha, ABuffer, ATamanho);
        default:
          return OpcaoPropria(AOpcao, ABuffer, ATamanho);
      }
    }
    switch (AOpcao) {
      case INTERNET_OPTION_CONNECT_TIMEOUT:
      case INTERNET_OPTION_SEND_TIMEOUT:
      case INTERNET_OPTION_RECEIVE_TIMEOUT: {
        // Only the field changes here; Enviar hands it to the socket, so a time-out set now holds
        // from the next send.
        uint32_t valor;
        if (!Numero(ABuffer, ATamanho, valor)) return ERROR_INVALID_PARAMETER;
        (AOpcao == INTERNET_OPTION_CONNECT_TIMEOUT ? FConexao
         : AOpcao == INTERNET_OPTION_SEND_TIMEOUT  ? FEnvio
                                                   : FRecebimento) = Milissegundos(valor);
        return 0;
      }
      case INTERNET_OPTION_SECURITY_FLAGS:
        return Seguranca(ABuffer, ATamanho);
      case INTERNET_OPTION_PROXY_USERNAME:
        return Texto(FProxyUsuario, ABuffer, ATamanho);
      case INTERNET_OPTION_PROXY_PASSWORD:
        return Texto(FProxySenha, ABuffer, ATamanho);
      case INTERNET_OPTION_CLIENT_CERT_CONTEXT:
        return Certificado(ABuffer, ATamanho);
      default:
        return OpcaoPropria(AOpcao, ABuffer, ATamanho);
    }
  }

  uint32_t ConsultarOpcao(uint32_t AOpcao, void* ABuffer, uint32_t& ATamanho) const {
    if (AOpcao != INTERNET_OPTION_SECURITY_FLAGS) return ERROR_INTERNET_INVALID_OPTION;
    // A null or short buffer is answered with the size needed, 4, in ATamanho, so a caller can ask
    // first and call again.
    if (!ABuffer || ATamanho < sizeof(uint32_t)) {
      ATamanho = sizeof(uint32_t);
      return ERROR_INVALID_PARAMETER;
    }
    std::memcpy(ABuffer, &FSeguranca, sizeof FSeguranca);
    ATamanho = sizeof(uint32_t);
    return 0;
  }

  // The first part of the body and its whole length; the rest comes
  // through Escrever, and the request goes out with Receber.
  uint32_t Preparar(std::string_view ACabecalhos, std::string_view ACorpo, uint32_t ATotal) {
    // Nothing goes out here. The first part may be the whole body or empty, but not longer than
    // the total announced. A second call before Receber starts over and drops the parts gathered
    // so far.
    if (ACorpo.size() > ATotal) return ERROR_INVALID_PARAMETER;
    FCabecalhosEnvio = ACabecalhos;
    FCorpoEnvio = ACorpo;
    FTotal = ATotal;
    FPreparada = true;
    return 0;
  }

  uint32_t Escrever(const void* ABuffer, uint32_t ATamanho, uint32_t& AEscritos) {
    AEscritos = 0;
    // A part that would pass the announced total is refused whole. With a total of 10 and 4 bytes
    // held, 6 more are taken, while 7 would make 11 and leave the body as it was.
    if (!FPreparada || (!ABuffer && ATamanho != 0) || FCorpoEnvio.size() + ATamanho > FTotal)
      return ERROR_INVALID_PARAMETER;
    FCorpoEnvio.append(static_cast<const char*>(ABuffer), ATamanho);
    AEscritos = ATamanho;
    return 0;
  }

  uint32_t Receber() {
    // The body must have reached exactly the announced length, or nothing is sent and the request
    // stays prepared, so the missing bytes can still be written.
    if (!FPreparada || FCorpoEnvio.size() != FTotal) return ERROR_INVALID_PARAMETER;
    // Cleared before the send, so one preparation serves one send even when that send fails;
    // another Receber needs a new Preparar.
    FPreparada = false;
    return Enviar(FCabecalhosEnvio, FCorpoEnvio);
  }

private:
  // The layer's own options, the same in both flavours.
  uint32_t OpcaoPropria(uint32_t AOpcao, const void* ABuffer, uint32_t ATamanho) {
    switch (AOpcao) {
      case INTERNET_OPTION_QUIL_SERVER_CA:
        return Texto(FCertificadosCA, ABuffer, ATamanho);
      case INTERNET_OPTION_QUIL_MAX_RESPONSE_SIZE:
        // This value is 64 bits wide, so a uint32_t, as most other options take, is refused by its
        // length.
        if (!ABuffer || ATamanho != sizeof(uint64_t)) return ERROR_INVALID_PARAMETER;
        std::memcpy(&FMaximoResposta, ABuffer, sizeof FMaximoResposta);
        return 0;
      case INTERNET_OPTION_QUIL_PROGRESS:
        // ABuffer points to the shared_ptr object itself, not to what it owns. The length is the
        // one check possible, so the caller must pass a live std::shared_ptr of exactly this type.
        if (!ABuffer || ATamanho != sizeof(std::shared_ptr<TProgressBound>)) return ERROR_INVALID_PARAMETER;
        FHttp.Sock().SetProgress(*static_cast<const std::shared_ptr<TProgressBound>*>(ABuffer));
        return 0;
      default:
        return ERROR_INTERNET_INVALID_OPTION;
    }
  }

  uint32_t Texto(std::string& ADestino, const void* ABuffer, uint32_t ATamanho) {
    if (!ABuffer && ATamanho != 0) return ERROR_INVALID_PARAMETER;
    // The length rules, so the bytes need no ending zero and may contain one. A length of 0
    // empties the setting, which is how a CA file or a proxy user is taken back.
    ADestino.assign(static_cast<const char*>(ABuffer), ATamanho);
    return 0;
  }

  // The faults of the server's certificate to ignore, kept to be read
  // back: whether the server is verified is the CA option's alone.
  uint32_t Seguranca(const void* ABuffer, uint32_t ATamanho) {
    uint32_t valor;
    if (!Numero(ABuffer, ATamanho, valor)) return ERROR_INVALID_PARAMETER;
    FSeguranca = valor;
    return 0;
  }

  uint32_t Certificado(const void* ABuffer, uint32_t ATamanho) {
    // The length is a fixed number agreed with the caller, not one measured from the object.
    if (!ABuffer || ATamanho != CERT_CONTEXT_SIZE) return ERROR_INVALID_PARAMETER;
    const auto* contexto = static_cast<const TCertContextWinApi*>(ABuffer);
    uint32_t spec = 0;
    // The key is found before any field changes, so a certificate without a reachable key leaves
    // the earlier certificate and key in use.
    const std::shared_ptr<TCryptProvWinApi> prov = CryptAcquireCertificatePrivateKey(*contexto, 0, spec);
    evp_pkey_st* chave = prov ? prov->Chave() : nullptr;
    // The failure must not come back as 0, which Resultado would report as success; when no last
    // error was left, the parameter is blamed.
    if (!chave) return GetLastError() != 0 ? GetLastError() : ERROR_INVALID_PARAMETER;
    // The request keeps a duplicate that it owns, together with the provider of the key. Enviar
    // takes both for granted once FCertificado is set, so they must change as a pair.
    FCertificado.reset(contexto->Duplicar().release());
    FChave = prov;
    return 0;
  }

public:
  uint32_t Cabecalhos(std::string_view ATexto, uint32_t AModos) {
    const std::vector<std::string> linhas = Linhas(ATexto);
    if (linhas.empty()) return ERROR_INVALID_PARAMETER;
    // The form of every line is checked before the first one is stored, so a malformed line
    // anywhere in the text leaves the list unchanged.
    for (const std::string& linha : linhas)
      if (linha.find(':') == std::string::npos || NomeDoCabecalho(linha).empty()) return ERROR_INVALID_PARAMETER;
    for (const std::string& linha : linhas) {
      // Looks at the list as it is now, lines added by this same call included, and finds the
      // first with that name.
      const auto mesma = std::find_if(FCabecalhos.begin(), FCabecalhos.end(), [&](const std::string& L) {
        return SameText(NomeDoCabecalho(L), NomeDoCabecalho(linha));
      });
      // REPLACE writes over the line found, in its place. When none is found, REPLACE with ADD
      // appends and REPLACE alone fails. Without REPLACE the line is appended even if the name is
      // there already, and no flag at all counts as ADD.
      if ((AModos & HTTP_ADDREQ_FLAG_REPLACE) && mesma != FCabecalhos.end()) {
        *mesma = linha;
      } else if ((AModos & HTTP_ADDREQ_FLAG_ADD) || !(AModos & HTTP_ADDREQ_FLAG_REPLACE)) {
        FCabecalhos.push_back(linha);
      } else {
        return ERROR_HTTP_HEADER_NOT_FOUND;
      }
    }
    return 0;
  }

  uint32_t Enviar(std::string_view ACabecalhos, std::string_view ACorpo) {
    THTTPSend& http = FHttp;
    // The client is used again for each send of this request. Clearing comes first, so that
    // nothing of an earlier send stays and nothing set below is lost.
    http.Clear();
    http.Headers().Clear();
    http.SetMimeType("");
    // A copy, so the lines given with this send go out once, while those from Cabecalhos stay for
    // later sends.
    std::vector<std::string> linhas = FCabecalhos;
    for (std::string& linha : Linhas(ACabecalhos)) linhas.push_back(std::move(linha));
    // The client writes the type of the body itself, in its place, and the
    // Host line, by the same rule as the caller's.
    for (const std::string& linha : linhas) {
      if (SameText(NomeDoCabecalho(linha), "Host")) continue;
      // The last Content-Type wins, and the lines of this send come after the stored ones: with
      // "text/xml" stored and "application/json" given here, the body goes out as the second.
      if (SameText(NomeDoCabecalho(linha), "Content-Type"))
        http.SetMimeType(Trim(linha.substr(linha.find(':') + 1)));
      else
        http.Headers().Add(linha);
    }
    http.SetUserAgent(FAgente);
    http.SetProtocol("1.1");
    http.SetKeepAlive(false);
    http.SetProxyHost(FProxyHost);
    http.SetProxyPort(FProxyPorta);
    http.SetProxyUser(FProxyUsuario);
    http.SetProxyPass(FProxySenha);
    TTCPBlockSocket& sock = http.Sock();
    sock.SetConnectionTimeout(FConexao);
    // Opening a tunnel through a proxy is bounded by the connection time too, as a step of its
    // own.
    sock.SetHTTPTunnelTimeout(FConexao);
    sock.SetSendTimeout(FEnvio);
    sock.SetNonblockSendTimeout(FEnvio);
    sock.SetInterPacketTimeout(false);
    http.SetTimeout(FRecebimento);
    TCustomSSL& ssl = sock.SSL();
    // The client certificate is handed over as ready objects below, so the text settings for a key
    // are kept empty.
    ssl.PFX.clear();
    ssl.KeyPassword.clear();
    // Handing over key objects belongs to the OpenSSL plug-in, not to its base class. The empty
    // call matters as well: it takes away what an earlier send on the same socket may have left.
    if (auto* openssl = dynamic_cast<TSSLOpenSSL*>(&ssl)) {
      if (FCertificado)
        openssl->SetKeyObjects(FCertificado->Certificado(), FChave->Chave(), FCertificado->Cadeia());
      else
        openssl->SetKeyObjects(nullptr, nullptr, {});
    }
    ssl.Ciphers = "DEFAULT@SECLEVEL=0";
    ssl.SSLType = FTLS;
    ssl.VerifyCert = !FCertificadosCA.empty();
    ssl.SetCertCAFile(FCertificadosCA);
    // The client counts in signed numbers; a limit above INT64_MAX is held there, as a plain cast
    // would turn it negative. 0 passes through as 0, no bound.
    http.SetMaxBodySize(static_cast<int64_t>(std::min<uint64_t>(FMaximoResposta, INT64_MAX)));
    // The document carries the body on its way out, and after the call the answer's, which is
    // taken from it below.
    http.Document().WriteBytes(ACorpo);
    if (!http.HTTPMethod(FVerbo, FURL)) {
      // Asked before the socket's error, because a body past the bound has a number of its own
      // that ErroDaPlataforma could not give.
      if (http.BodyTooLarge()) return ERROR_QUIL_RESPONSE_TOO_LARGE;
      // A failure with no socket error still needs a reason, since 0 would read as success. A
      // time-out, 10060, becomes 12002 for a request on a connection and stays 10060 for a
      // one-call request.
      const int erro = sock.LastError() != 0 ? sock.LastError() : WSAECONNABORTED;
      return FErrosDaPlataforma ? ErroDaPlataforma(erro, FWinHttp) : static_cast<uint32_t>(erro);
    }
    // From here on there is an answer, whatever its status: a 404 or a 500 counts as a request
    // that worked.
    FEnviada = true;
    FStatus = http.ResultCode();
    FCabecalhosResposta.clear();
    for (const std::string& linha : http.Headers()) FCabecalhosResposta += linha + "\r\n";
    http.Document().TakeBytes(FCorpo);
    // Reading starts again at the beginning of the new body.
    FLido = 0;
    return 0;
  }

  uint32_t Informacao(uint32_t ANivel, uint32_t& ANumero) const {
    std::string texto;
    // Level and flag must match exactly: the status is the one thing that can be asked for as a
    // number.
    if (ANivel != (HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER)) return ERROR_HTTP_INVALID_QUERY_REQUEST;
    // The text form is called for its check that an answer has come; its text is dropped and the
    // number comes straight from FStatus.
    const uint32_t erro = Informacao(HTTP_QUERY_STATUS_CODE, texto);
    ANumero = erro == 0 ? static_cast<uint32_t>(FStatus) : 0;
    return erro;
  }

  uint32_t Informacao(uint32_t ANivel, std::string& ATexto) const {
    if (!FEnviada) return ERROR_HTTP_HEADER_NOT_FOUND;
    if (ANivel == HTTP_QUERY_STATUS_CODE) {
      ATexto = std::to_string(FStatus);
    } else if (ANivel == HTTP_QUERY_RAW_HEADERS_CRLF) {
      ATexto = FCabecalhosResposta;
    } else {
      return ERROR_HTTP_INVALID_QUERY_REQUEST;
    }
    return 0;
  }

  uint32_t Ler(void* ABuffer, uint32_t ATamanho, uint32_t& ALidos) {
    ALidos = 0;
    if (!ABuffer && ATamanho != 0) return ERROR_INVALID_PARAMETER;
    // Never more than what is left, which keeps FLido within the body. A body of 10 bytes read
    // with a buffer of 8 gives 8, then 2, then 0, and that 0 tells the caller it has ended.
    const size_t n = std::min<size_t>(ATamanho, FCorpo.size() - FLido);
    std::memcpy(ABuffer, FCorpo.data() + FLido, n);
    FLido += n;
    ALidos = static_cast<uint32_t>(n);
    return 0;
  }

  // Runs on the closing thread while Enviar may be running on another, so it touches nothing of
  // the request but the client's abort.
  void Abortar() override { FHttp.Abort(); }

private:
  THTTPSend FHttp;
  std::string FAgente, FVerbo, FURL;
  std::string FProxyHost, FProxyPorta, FProxyUsuario, FProxySenha;
  // The defaults come from TTempos, so a one-call request, which has no session, waits as long as
  // one under an untouched session.
  int FConexao = TTempos{}.Conexao;
  int FEnvio = TTempos{}.Envio;
  int FRecebimento = TTempos{}.Recebimento;
  TSSLType FTLS = LT_all;
  bool FWinHttp = false;
  bool FErrosDaPlataforma = false;
  uint32_t FSeguranca = 0;
  std::string FCertificadosCA;
  uint64_t FMaximoResposta = 0;
  std::string FCabecalhosEnvio, FCorpoEnvio;
  uint32_t FTotal = 0;
  bool FPreparada = false;
  // The client certificate and the provider of its key (a key in a token
  // signs there, during the handshake).
  std::unique_ptr<TCertContextWinApi> FCertificado;
  std::shared_ptr<TCryptProvWinApi> FChave;
  std::vector<std::string> FCabecalhos;
  bool FEnviada = false;
  int FStatus = 0;
  std::string FCabecalhosResposta;
  std::string FCorpo;
  size_t FLido = 0;
};

void TPai::Abortar() {
  // The live requests are gathered under the lock and told to give up after it is released.
  // Registrar is thus not held up meanwhile, and a request whose last owner is this list is
  // destroyed outside the lock.
  std::vector<std::shared_ptr<TRequisicao>> filhas;
  {
    std::lock_guard trava(FTravaFilhas);
    for (const auto& f : FFilhas)
      if (auto r = f.lock()) filhas.push_back(std::move(r));
  }
  for (const auto& r : filhas) r->Abortar();
}

// The open handles, by a value never given again. A call holds its handle
// while it runs, so that a close from another thread frees it only once
// that call has returned.
std::mutex& TravaDosHandles() {
  // Built on first use, which the language makes safe between threads, so it does not depend on
  // the order in which other files' globals are built.
  static std::mutex trava;
  return trava;
}

std::map<HINTERNET, std::shared_ptr<TInternetHandle>>& Handles() {
  static std::map<HINTERNET, std::shared_ptr<TInternetHandle>> handles;
  return handles;
}

HINTERNET Registrar(std::shared_ptr<TInternetHandle> AObjeto) {
  // A handle is a key and not an address: the first is 0x1000, the next 0x1010. It must never be
  // dereferenced. Starting above zero keeps null free to mean failure, and the atomic step gives
  // two threads different values before the lock is taken.
  static std::atomic<uintptr_t> proximo{0x1000};
  HINTERNET handle = reinterpret_cast<HINTERNET>(proximo.fetch_add(0x10));
  std::lock_guard trava(TravaDosHandles());
  Handles().emplace(handle, std::move(AObjeto));
  SetLastError(0);
  return handle;
}

template <class T>
std::shared_ptr<T> Aberto(HINTERNET AHandle) {
  std::lock_guard trava(TravaDosHandles());
  const auto achado = Handles().find(AHandle);
  // An unknown or closed handle and one of another kind both come back null, and callers answer
  // both with ERROR_INVALID_HANDLE. The shared pointer returned is what keeps the object alive
  // during the call.
  return achado == Handles().end() ? nullptr : std::dynamic_pointer_cast<T>(achado->second);
}

std::shared_ptr<TRequisicao> Aberta(HINTERNET AHandle) { return Aberto<TRequisicao>(AHandle); }

// The outcome of a call: true with 0 as the last error, or false with the
// reason.
bool Resultado(uint32_t AErro) {
  SetLastError(AErro);
  return AErro == 0;
}

HINTERNET Sessao(std::string_view AAgente, bool AProxy, std::string_view AProxyTexto, std::string_view ASemProxy,
                 bool AWinHttp) {
  // With any other access type the proxy text is ignored and the session goes direct.
  return Registrar(std::make_shared<TSessao>(AAgente, AProxy ? AProxyTexto : std::string_view(), ASemProxy, AWinHttp));
}

HINTERNET Conexao(HINTERNET ASessao, std::string_view AHost, uint16_t APorta, std::string_view AUsuario,
                  std::string_view ASenha) {
  auto sessao = Aberto<TSessao>(ASessao);
  if (!sessao) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  if (Trim(AHost).empty()) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return Registrar(std::make_shared<TConexao>(std::move(sessao), Trim(AHost), APorta, AUsuario, ASenha));
}

HINTERNET Requisicao(HINTERNET AConexao, std::string_view AVerbo, std::string_view AObjeto, bool ASeguro) {
  const auto conexao = Aberto<TConexao>(AConexao);
  if (!conexao) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  auto requisicao = std::make_shared<TRequisicao>(*conexao, AVerbo.empty() ? "GET" : AVerbo, AObjeto, ASeguro);
  // Both parents know the request before its handle exists, so closing either the connection or
  // the session can reach it as soon as a caller can use it.
  conexao->Registrar(requisicao);
  conexao->Sessao->Registrar(requisicao);
  return Registrar(std::move(requisicao));
}

bool Fechar(HINTERNET AHandle) {
  std::shared_ptr<TInternetHandle> objeto;
  {
    std::lock_guard trava(TravaDosHandles());
    const auto achado = Handles().find(AHandle);
    if (achado != Handles().end()) {
      // Out of the table first: from here new calls are refused, and a second close of the same
      // handle finds nothing and fails.
      objeto = std::move(achado->second);
      Handles().erase(achado);
    }
  }
  if (!objeto) return Resultado(ERROR_INVALID_HANDLE);
  // Done with the table unlocked, so calls on other handles go on meanwhile. The object itself
  // goes when objeto and any call still holding it have let go.
  objeto->Abortar();
  return Resultado(0);
}

}  // namespace

HINTERNET HttpOpenRequest(std::string_view Agent, std::string_view Verb, std::string_view URL, std::string_view Proxy) {
  std::string prot, user, pass, host, port, path, para;
  // The URL is taken apart only to check its scheme before a handle is given; the request receives
  // the text, not the parts.
  ParseURL(Trim(URL), prot, user, pass, host, port, path, para);
  if (!SameText(prot, "http") && !SameText(prot, "https")) {
    SetLastError(ERROR_INTERNET_UNRECOGNIZED_SCHEME);
    return nullptr;
  }
  return Registrar(std::make_shared<TRequisicao>(Agent, Verb, URL, Proxy));
}

HINTERNET InternetOpen(std::string_view Agent, uint32_t AccessType, std::string_view Proxy) {
  // WinINet sessions get no bypass list here, so a named proxy serves every host.
  return Sessao(Agent, AccessType == INTERNET_OPEN_TYPE_PROXY, Proxy, "", false);
}

HINTERNET InternetConnect(HINTERNET Session, std::string_view ServerName, uint16_t ServerPort,
                          std::string_view UserName, std::string_view Password, uint32_t Service) {
  if (Service != INTERNET_SERVICE_HTTP) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return Conexao(Session, ServerName, ServerPort, UserName, Password);
}

HINTERNET HttpOpenRequest(HINTERNET Connect, std::string_view Verb, std::string_view ObjectName, uint32_t Flags) {
  return Requisicao(Connect, Verb, ObjectName, (Flags & INTERNET_FLAG_SECURE) != 0);
}

bool InternetQueryOption(HINTERNET Handle, uint32_t Option, void* Buffer, uint32_t& BufferLength) {
  const auto r = Aberta(Handle);
  return Resultado(r ? r->ConsultarOpcao(Option, Buffer, BufferLength) : ERROR_INVALID_HANDLE);
}

bool InternetSetOption(HINTERNET Request, uint32_t Option, const void* Buffer, uint32_t BufferLength) {
  // This comes before the look-up because a null handle would otherwise be refused as invalid.
  if (!Request && Option == INTERNET_OPTION_END_BROWSER_SESSION) return Resultado(0);
  // A WinHTTP session is passed over here and, not being a request either, ends as an invalid
  // handle.
  if (const auto sessao = Aberto<TSessao>(Request); sessao && !sessao->WinHttp)
    return Resultado(sessao->Opcao(Option, Buffer, BufferLength));
  const auto r = Aberta(Request);
  return Resultado(r ? r->Opcao(Option, Buffer, BufferLength) : ERROR_INVALID_HANDLE);
}

bool HttpAddRequestHeaders(HINTERNET Request, std::string_view Headers, uint32_t Modifiers) {
  const auto r = Aberta(Request);
  return Resultado(r ? r->Cabecalhos(Headers, Modifiers) : ERROR_INVALID_HANDLE);
}

bool HttpSendRequest(HINTERNET Request, std::string_view Headers, std::string_view Optional) {
  const auto r = Aberta(Request);
  return Resultado(r ? r->Enviar(Headers, Optional) : ERROR_INVALID_HANDLE);
}

bool HttpQueryInfo(HINTERNET Request, uint32_t InfoLevel, std::string& Buffer) {
  const auto r = Aberta(Request);
  return Resultado(r ? r->Informacao(InfoLevel, Buffer) : ERROR_INVALID_HANDLE);
}

bool HttpQueryInfo(HINTERNET Request, uint32_t InfoLevel, uint32_t& Number) {
  Number = 0;
  const auto r = Aberta(Request);
  return Resultado(r ? r->Informacao(InfoLevel, Number) : ERROR_INVALID_HANDLE);
}

bool InternetReadFile(HINTERNET Request, void* Buffer, uint32_t NumberOfBytesToRead, uint32_t& NumberOfBytesRead) {
  // Set before the look-up, so a caller that loops on the count sees 0 for a closed handle too.
  NumberOfBytesRead = 0;
  const auto r = Aberta(Request);
  return Resultado(r ? r->Ler(Buffer, NumberOfBytesToRead, NumberOfBytesRead) : ERROR_INVALID_HANDLE);
}

bool InternetCloseHandle(HINTERNET Handle) { return Fechar(Handle); }

HINTERNET WinHttpOpen(std::string_view Agent, uint32_t AccessType, std::string_view Proxy,
                      std::string_view ProxyBypass) {
  return Sessao(Agent, AccessType == WINHTTP_ACCESS_TYPE_NAMED_PROXY, Proxy, ProxyBypass, true);
}

HINTERNET WinHttpConnect(HINTERNET Session, std::string_view ServerName, uint16_t ServerPort) {
  return Conexao(Session, ServerName, ServerPort, "", "");
}

HINTERNET WinHttpOpenRequest(HINTERNET Connect, std::string_view Verb, std::string_view ObjectName, uint32_t Flags) {
  return Requisicao(Connect, Verb, ObjectName, (Flags & WINHTTP_FLAG_SECURE) != 0);
}

bool WinHttpSetTimeouts(HINTERNET Session, int /*ResolveTimeout*/, int ConnectTimeout, int SendTimeout,
                        int ReceiveTimeout) {
  const auto sessao = Aberto<TSessao>(Session);
  if (!sessao) return Resultado(ERROR_INVALID_HANDLE);
  // All the values are checked before any is stored, so a refused call leaves the session's
  // time-outs as they were. The resolve time has no counterpart here and is not looked at.
  if (ConnectTimeout < -1 || SendTimeout < -1 || ReceiveTimeout < -1) return Resultado(ERROR_INVALID_PARAMETER);
  // -1 waits for ever.
  const auto ms = [](int AValor) { return AValor < 0 ? 0x7FFFFFFF : AValor; };
  std::lock_guard trava(sessao->Trava);
  sessao->Tempos = {ms(ConnectTimeout), ms(SendTimeout), ms(ReceiveTimeout)};
  return Resultado(0);
}

bool WinHttpSetOption(HINTERNET Handle, uint32_t Option, const void* Buffer, uint32_t BufferLength) {
  // Takes sessions of either flavour; Opcao decides by the session's own flag which options it
  // knows.
  if (const auto sessao = Aberto<TSessao>(Handle)) return Resultado(sessao->Opcao(Option, Buffer, BufferLength));
  const auto r = Aberta(Handle);
  return Resultado(r ? r->Opcao(Option, Buffer, BufferLength) : ERROR_INVALID_HANDLE);
}

bool WinHttpQueryOption(HINTERNET Handle, uint32_t Option, void* Buffer, uint32_t& BufferLength) {
  return InternetQueryOption(Handle, Option, Buffer, BufferLength);
}

bool WinHttpSendRequest(HINTERNET Request, std::string_view Headers, std::string_view Optional, uint32_t TotalLength) {
  // No connection is made yet, so true means only that the parts were accepted. A host not found
  // or a time-out shows up in WinHttpReceiveResponse.
  const auto r = Aberta(Request);
  return Resultado(r ? r->Preparar(Headers, Optional, TotalLength) : ERROR_INVALID_HANDLE);
}

bool WinHttpWriteData(HINTERNET Request, const void* Buffer, uint32_t NumberOfBytesToWrite,
                      uint32_t& NumberOfBytesWritten) {
  NumberOfBytesWritten = 0;
  const auto r = Aberta(Request);
  return Resultado(r ? r->Escrever(Buffer, NumberOfBytesToWrite, NumberOfBytesWritten) : ERROR_INVALID_HANDLE);
}

bool WinHttpReceiveResponse(HINTERNET Request) {
  // The whole exchange happens inside this call, from connecting to the last byte of the answer,
  // so it can take as long as all the time-outs together.
  const auto r = Aberta(Request);
  return Resultado(r ? r->Receber() : ERROR_INVALID_HANDLE);
}

bool WinHttpQueryHeaders(HINTERNET Request, uint32_t InfoLevel, std::string& Buffer) {
  return HttpQueryInfo(Request, InfoLevel, Buffer);
}

bool WinHttpQueryHeaders(HINTERNET Request, uint32_t InfoLevel, uint32_t& Number) {
  return HttpQueryInfo(Request, InfoLevel, Number);
}

bool WinHttpReadData(HINTERNET Request, void* Buffer, uint32_t NumberOfBytesToRead, uint32_t& NumberOfBytesRead) {
  return InternetReadFile(Request, Buffer, NumberOfBytesToRead, NumberOfBytesRead);
}

bool WinHttpCloseHandle(HINTERNET Handle) { return Fechar(Handle); }

bool WinHttpGetIEProxyConfigForCurrentUser(WINHTTP_CURRENT_USER_IE_PROXY_CONFIG& ProxyConfig) {
  // Emptied first, so a caller's old values do not survive when no proxy is configured.
  ProxyConfig = {};
  TQuilHTTP http;
  http.LerConfiguracoesProxy();
  // No proxy configured is reported as a failure, with ERROR_FILE_NOT_FOUND as the reason.
  if (http.ProxyHost().empty()) return Resultado(ERROR_FILE_NOT_FOUND);
  ProxyConfig.lpszProxy = http.ProxyHost();
  // The port is joined only when there is one, giving "host" or "host:port", the two forms TSessao
  // can split again.
  if (!http.ProxyPort().empty()) ProxyConfig.lpszProxy += ":" + http.ProxyPort();
  return Resultado(0);
}

}  // namespace quil
