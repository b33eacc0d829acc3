#include "platform/win/WinInet.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "foundation/runtime/Utf8.h"
#include "foundation/util/SocketUtil.h"
#include "net/http/HttpSend.h"
#include "net/ssl/SslOpenSSL.h"
#include "platform/win/WinBase.h"
#include "platform/win/WinCrypt.h"

namespace quil {

struct TInternetHandle {
  virtual ~TInternetHandle() = default;
};

namespace {

// How often a socket wait looks whether its handle was closed.
constexpr int kPassoDoFechamento = 50;

std::string NomeDoCabecalho(std::string_view Linha) { return Trim(Linha.substr(0, Linha.find(':'))); }

// The "Name: value" lines of a text, CR LF (or LF) between them.
std::vector<std::string> Linhas(std::string_view Texto) {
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

class TRequisicao : public TInternetHandle {
public:
  TRequisicao(std::string_view AAgente, std::string_view AVerbo, std::string_view AURL, std::string_view AProxy)
      : FAgente(AAgente), FVerbo(AVerbo), FURL(AURL) {
    const size_t doisPontos = AProxy.rfind(':');
    FProxyHost = AProxy.substr(0, doisPontos);
    if (doisPontos != std::string_view::npos) FProxyPorta = AProxy.substr(doisPontos + 1);
    FHttp.Sock().SetHeartbeatRate(kPassoDoFechamento);
  }

  uint32_t Opcao(uint32_t AOpcao, const void* ABuffer, uint32_t ATamanho) {
    switch (AOpcao) {
      case INTERNET_OPTION_CONNECT_TIMEOUT:
      case INTERNET_OPTION_SEND_TIMEOUT:
      case INTERNET_OPTION_RECEIVE_TIMEOUT: {
        if (!ABuffer || ATamanho != sizeof(uint32_t)) return ERROR_INVALID_PARAMETER;
        uint32_t valor;
        std::memcpy(&valor, ABuffer, sizeof valor);
        const int ms = static_cast<int>(std::min<uint32_t>(valor, 0x7FFFFFFF));
        (AOpcao == INTERNET_OPTION_CONNECT_TIMEOUT ? FConexao
         : AOpcao == INTERNET_OPTION_SEND_TIMEOUT  ? FEnvio
                                                   : FRecebimento) = ms;
        return 0;
      }
      case INTERNET_OPTION_PROXY_USERNAME:
      case INTERNET_OPTION_PROXY_PASSWORD: {
        if (!ABuffer && ATamanho != 0) return ERROR_INVALID_PARAMETER;
        const std::string texto(static_cast<const char*>(ABuffer), ATamanho);
        (AOpcao == INTERNET_OPTION_PROXY_USERNAME ? FProxyUsuario : FProxySenha) = texto;
        return 0;
      }
      case INTERNET_OPTION_CLIENT_CERT_CONTEXT: {
        if (!ABuffer || ATamanho != CERT_CONTEXT_SIZE) return ERROR_INVALID_PARAMETER;
        const auto* contexto = static_cast<const TCertContextWinApi*>(ABuffer);
        uint32_t spec = 0;
        const std::shared_ptr<TCryptProvWinApi> prov = CryptAcquireCertificatePrivateKey(*contexto, 0, spec);
        evp_pkey_st* chave = prov ? prov->Chave() : nullptr;
        if (!chave) return GetLastError() != 0 ? GetLastError() : ERROR_INVALID_PARAMETER;
        FCertificado.reset(contexto->Duplicar().release());
        FChave = prov;
        return 0;
      }
      default:
        return ERROR_INTERNET_INVALID_OPTION;
    }
  }

  uint32_t Cabecalhos(std::string_view ATexto, uint32_t AModos) {
    const std::vector<std::string> linhas = Linhas(ATexto);
    if (linhas.empty()) return ERROR_INVALID_PARAMETER;
    for (const std::string& linha : linhas)
      if (linha.find(':') == std::string::npos || NomeDoCabecalho(linha).empty()) return ERROR_INVALID_PARAMETER;
    for (const std::string& linha : linhas) {
      const auto mesma = std::find_if(FCabecalhos.begin(), FCabecalhos.end(), [&](const std::string& L) {
        return SameText(NomeDoCabecalho(L), NomeDoCabecalho(linha));
      });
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
    http.Clear();
    http.Headers().Clear();
    http.SetMimeType("");
    std::vector<std::string> linhas = FCabecalhos;
    for (std::string& linha : Linhas(ACabecalhos)) linhas.push_back(std::move(linha));
    // The client writes the type of the body itself, in its place.
    for (const std::string& linha : linhas) {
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
    sock.SetHTTPTunnelTimeout(FConexao);
    sock.SetSendTimeout(FEnvio);
    sock.SetNonblockSendTimeout(FEnvio);
    sock.SetInterPacketTimeout(false);
    http.SetTimeout(FRecebimento);
    TCustomSSL& ssl = sock.SSL();
    ssl.PFX.clear();
    ssl.KeyPassword.clear();
    if (auto* openssl = dynamic_cast<TSSLOpenSSL*>(&ssl)) {
      if (FCertificado)
        openssl->SetKeyObjects(FCertificado->Certificado(), FChave->Chave(), FCertificado->Cadeia());
      else
        openssl->SetKeyObjects(nullptr, nullptr, {});
    }
    ssl.Ciphers = "DEFAULT@SECLEVEL=0";
    http.Document().WriteBytes(ACorpo);
    if (!http.HTTPMethod(FVerbo, FURL)) {
      const int erro = sock.LastError();
      return erro != 0 ? static_cast<uint32_t>(erro) : static_cast<uint32_t>(WSAECONNABORTED);
    }
    FEnviada = true;
    FStatus = http.ResultCode();
    FCabecalhosResposta.clear();
    for (const std::string& linha : http.Headers()) FCabecalhosResposta += linha + "\r\n";
    FCorpo = http.Document().Bytes();
    FLido = 0;
    return 0;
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
    const size_t n = std::min<size_t>(ATamanho, FCorpo.size() - FLido);
    std::memcpy(ABuffer, FCorpo.data() + FLido, n);
    FLido += n;
    ALidos = static_cast<uint32_t>(n);
    return 0;
  }

  void Abortar() { FHttp.Abort(); }

private:
  THTTPSend FHttp;
  std::string FAgente, FVerbo, FURL;
  std::string FProxyHost, FProxyPorta, FProxyUsuario, FProxySenha;
  // The platform's defaults.
  int FConexao = 60000;
  int FEnvio = 30000;
  int FRecebimento = 30000;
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

// The open handles. A call holds its handle while it runs, so that a close
// from another thread frees it only once that call has returned.
std::mutex& TravaDosHandles() {
  static std::mutex trava;
  return trava;
}

std::map<HINTERNET, std::shared_ptr<TRequisicao>>& Handles() {
  static std::map<HINTERNET, std::shared_ptr<TRequisicao>> handles;
  return handles;
}

std::shared_ptr<TRequisicao> Aberta(HINTERNET AHandle) {
  std::lock_guard trava(TravaDosHandles());
  const auto achado = Handles().find(AHandle);
  return achado == Handles().end() ? nullptr : achado->second;
}

// The outcome of a call: true with 0 as the last error, or false with the
// reason.
bool Resultado(uint32_t AErro) {
  SetLastError(AErro);
  return AErro == 0;
}

}  // namespace

HINTERNET HttpOpenRequest(std::string_view Agent, std::string_view Verb, std::string_view URL, std::string_view Proxy) {
  std::string prot, user, pass, host, port, path, para;
  ParseURL(Trim(URL), prot, user, pass, host, port, path, para);
  if (!SameText(prot, "http") && !SameText(prot, "https")) {
    SetLastError(ERROR_INTERNET_UNRECOGNIZED_SCHEME);
    return nullptr;
  }
  auto requisicao = std::make_shared<TRequisicao>(Agent, Verb, URL, Proxy);
  HINTERNET handle = requisicao.get();
  {
    std::lock_guard trava(TravaDosHandles());
    Handles().emplace(handle, std::move(requisicao));
  }
  SetLastError(0);
  return handle;
}

bool InternetSetOption(HINTERNET Request, uint32_t Option, const void* Buffer, uint32_t BufferLength) {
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

bool InternetReadFile(HINTERNET Request, void* Buffer, uint32_t NumberOfBytesToRead, uint32_t& NumberOfBytesRead) {
  NumberOfBytesRead = 0;
  const auto r = Aberta(Request);
  return Resultado(r ? r->Ler(Buffer, NumberOfBytesToRead, NumberOfBytesRead) : ERROR_INVALID_HANDLE);
}

bool InternetCloseHandle(HINTERNET Request) {
  std::shared_ptr<TRequisicao> r;
  {
    std::lock_guard trava(TravaDosHandles());
    const auto achado = Handles().find(Request);
    if (achado != Handles().end()) {
      r = std::move(achado->second);
      Handles().erase(achado);
    }
  }
  if (!r) return Resultado(ERROR_INVALID_HANDLE);
  r->Abortar();
  return Resultado(0);
}

}  // namespace quil
