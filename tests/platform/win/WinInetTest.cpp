// The WinINet-shaped request handles and the SOAP request class over them,
// against the scripted HTTP peer (which keeps every request's head and
// body), openssl s_server demanding a client certificate, and a peer that
// stalls.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <string>
#include <thread>

#include "foundation/codecs/Codecs.h"
#include "foundation/runtime/Streams.h"
#include "platform/win/HTTPReqResp.h"
#include "platform/win/WinBase.h"
#include "platform/win/WinCrypt.h"
#include "platform/win/WinHttp.h"
#include "platform/win/WinInet.h"
#include "tests/common/Errors.h"
#include "tests/common/NetTestPeers.h"
#include "tests/common/Patience.h"
#include "tests/common/TlsPeers.h"

namespace quil::test {
namespace {

// The answer's body, read a few bytes at a time.
std::string Corpo(HINTERNET Pedido) {
  std::string corpo;
  char pedaco[3];
  uint32_t lidos = 0;
  while (InternetReadFile(Pedido, pedaco, sizeof pedaco, lidos) && lidos > 0) corpo.append(pedaco, lidos);
  return corpo;
}

bool Tempo(HINTERNET Pedido, uint32_t Opcao, uint32_t Ms) { return InternetSetOption(Pedido, Opcao, &Ms, sizeof Ms); }

class WinInetTest : public ::testing::Test {
protected:
  SelfSignedCert Cert;
  HttpPeer Peer{Cert.Cert, Cert.Key};
};

// A request with headers added and replaced goes out as the peer keeps it:
// the agent, the Host line with the port, the type of the body in the
// client's place; its status, head and body come back, a 404 page too.
TEST_F(WinInetTest, ARequestAndItsAnswer) {
  HINTERNET pedido = HttpOpenRequest("Agente/1.0", "POST", Peer.Url("/echo"), "");
  ASSERT_NE(pedido, nullptr);
  EXPECT_TRUE(HttpAddRequestHeaders(pedido, "Content-Type: text/xml\r\nSOAPAction: \"a\"", HTTP_ADDREQ_FLAG_ADD));
  EXPECT_TRUE(
      HttpAddRequestHeaders(pedido, "content-type: application/soap+xml; charset=utf-8", HTTP_ADDREQ_FLAG_REPLACE));
  EXPECT_FALSE(HttpAddRequestHeaders(pedido, "X-Nada: 1", HTTP_ADDREQ_FLAG_REPLACE));
  EXPECT_EQ(GetLastError(), ERROR_HTTP_HEADER_NOT_FOUND);
  std::string status;
  EXPECT_FALSE(HttpQueryInfo(pedido, HTTP_QUERY_STATUS_CODE, status));
  EXPECT_EQ(GetLastError(), ERROR_HTTP_HEADER_NOT_FOUND);
  ASSERT_TRUE(HttpSendRequest(pedido, "X-Mais: 2", "<corpo>ção</corpo>"));
  EXPECT_EQ(GetLastError(), 0u);
  ASSERT_TRUE(HttpQueryInfo(pedido, HTTP_QUERY_STATUS_CODE, status));
  EXPECT_EQ(status, "201");
  std::string cabeca;
  ASSERT_TRUE(HttpQueryInfo(pedido, HTTP_QUERY_RAW_HEADERS_CRLF, cabeca));
  EXPECT_TRUE(cabeca.starts_with("HTTP/1.1 201 Created\r\n")) << cabeca;
  EXPECT_NE(cabeca.find("Content-Type: application/x-echo\r\n"), std::string::npos) << cabeca;
  EXPECT_EQ(Corpo(pedido), "<corpo>ção</corpo>");
  EXPECT_TRUE(InternetCloseHandle(pedido));

  const std::string cabecaEnviada = Peer.Head(1);
  EXPECT_TRUE(cabecaEnviada.starts_with("POST /echo HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(Peer.Port) + "\r\n"))
      << cabecaEnviada;
  EXPECT_NE(cabecaEnviada.find("\r\nUser-Agent: Agente/1.0\r\n"), std::string::npos);
  EXPECT_NE(cabecaEnviada.find("\r\nContent-Type: application/soap+xml; charset=utf-8\r\n"), std::string::npos);
  EXPECT_EQ(cabecaEnviada.find("text/xml"), std::string::npos);
  EXPECT_NE(cabecaEnviada.find("\r\nSOAPAction: \"a\"\r\n"), std::string::npos);
  EXPECT_NE(cabecaEnviada.find("\r\nX-Mais: 2\r\n"), std::string::npos);
  EXPECT_EQ(Peer.Body(1), "<corpo>ção</corpo>");

  HINTERNET outro = HttpOpenRequest("Agente/1.0", "GET", Peer.Url("/nada"), "");
  ASSERT_TRUE(HttpSendRequest(outro, "", ""));
  ASSERT_TRUE(HttpQueryInfo(outro, HTTP_QUERY_STATUS_CODE, status));
  EXPECT_EQ(status, "404");
  EXPECT_EQ(Corpo(outro), "no such path");
  InternetCloseHandle(outro);
}

// Refusals, each with its number as the last error.
TEST_F(WinInetTest, RefusedCallsAndTheirErrors) {
  EXPECT_EQ(HttpOpenRequest("a", "GET", "ftp://127.0.0.1/", ""), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_INTERNET_UNRECOGNIZED_SCHEME);
  HINTERNET pedido = HttpOpenRequest("a", "GET", Peer.Url("/hello"), "");
  const uint16_t curto = 5;
  const struct {
    uint32_t opcao;
    const void* buffer;
    uint32_t tamanho;
    uint32_t erro;
  } casos[] = {
      {INTERNET_OPTION_RECEIVE_TIMEOUT, &curto, sizeof curto, ERROR_INVALID_PARAMETER},
      {INTERNET_OPTION_CLIENT_CERT_CONTEXT, nullptr, CERT_CONTEXT_SIZE, ERROR_INVALID_PARAMETER},
      {INTERNET_OPTION_CLIENT_CERT_CONTEXT, &curto, 4, ERROR_INVALID_PARAMETER},
      {9999, "x", 1, ERROR_INTERNET_INVALID_OPTION},
  };
  for (const auto& c : casos) {
    EXPECT_FALSE(InternetSetOption(pedido, c.opcao, c.buffer, c.tamanho)) << c.opcao;
    EXPECT_EQ(GetLastError(), c.erro) << c.opcao;
  }
  EXPECT_FALSE(HttpAddRequestHeaders(pedido, "sem dois pontos", HTTP_ADDREQ_FLAG_ADD));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  EXPECT_TRUE(InternetCloseHandle(pedido));
  for (const auto& chamada : std::vector<std::function<bool()>>{
           [&] { return HttpSendRequest(pedido, "", ""); }, [&] { return InternetCloseHandle(pedido); },
           [&] { return Tempo(pedido, INTERNET_OPTION_RECEIVE_TIMEOUT, 1); }}) {
    EXPECT_FALSE(chamada());
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  }

  // Nobody listens: the socket layer's number.
  HINTERNET recusado = HttpOpenRequest("a", "GET", "http://127.0.0.1:" + std::to_string(FreePort()) + "/", "");
  EXPECT_FALSE(HttpSendRequest(recusado, "", ""));
  EXPECT_EQ(GetLastError(), 10061u);
  InternetCloseHandle(recusado);
}

// A plain request through a proxy carries the credentials of options 43
// and 44 (the peer stands as the proxy and keeps the head).
TEST_F(WinInetTest, ProxyCredentialsFromTheirOptions) {
  HttpPeer proxy;
  HINTERNET pedido =
      HttpOpenRequest("a", "GET", "http://destino.invalid:8081/hello", "127.0.0.1:" + std::to_string(proxy.Port));
  const std::string usuario = "usuário", senha = "s:enha";
  ASSERT_TRUE(
      InternetSetOption(pedido, INTERNET_OPTION_PROXY_USERNAME, usuario.data(), static_cast<uint32_t>(usuario.size())));
  ASSERT_TRUE(
      InternetSetOption(pedido, INTERNET_OPTION_PROXY_PASSWORD, senha.data(), static_cast<uint32_t>(senha.size())));
  ASSERT_TRUE(HttpSendRequest(pedido, "", ""));
  EXPECT_EQ(Corpo(pedido), "hello");
  InternetCloseHandle(pedido);
  const std::string cabeca = proxy.Head(1);
  EXPECT_TRUE(cabeca.starts_with("GET http://destino.invalid:8081/hello HTTP/1.1\r\n")) << cabeca;
  EXPECT_NE(cabeca.find("\r\nProxy-Authorization: Basic " + EncodeBase64(usuario + ":" + senha) + "\r\n"),
            std::string::npos)
      << cabeca;
}

// Option 84: a certificate context of the platform's PFX import goes out as
// the client certificate; s_server's page shows it. Without it the server
// refuses the handshake (10091).
TEST(WinInet, TheClientCertificateFromItsContext) {
  DemandingServer servidor;
  ASSERT_NE(servidor.Port, 0);
  for (const PfxFile& pfx : CurrentPfxFiles()) {
    SCOPED_TRACE(pfx.Path);
    std::unique_ptr<TCertStoreWinApi> store;
    const TCertContextWinApi* contexto = nullptr;
    PFXDataToCertContextWinApi(ReadFile(pfx.Path), pfx.Password, store, contexto);
    HINTERNET pedido = HttpOpenRequest("a", "GET", servidor.Url(), "");
    ASSERT_TRUE(InternetSetOption(pedido, INTERNET_OPTION_CLIENT_CERT_CONTEXT, contexto, CERT_CONTEXT_SIZE));
    ASSERT_TRUE(HttpSendRequest(pedido, "", "")) << GetLastError();
    const PfxPieces pecas(pfx);
    EXPECT_NE(Corpo(pedido).find(ReadFile(pecas.CertPem)), std::string::npos);
    InternetCloseHandle(pedido);
  }
  HINTERNET sem = HttpOpenRequest("a", "GET", servidor.Url(), "");
  EXPECT_FALSE(HttpSendRequest(sem, "", ""));
  EXPECT_EQ(GetLastError(), 10091u);
  InternetCloseHandle(sem);
}

// The SOAP request class: it posts, with the action in quotes and its own
// Content-Type for OnBeforePost to replace, and writes any answer's body; a
// request that cannot be made raises, the last error telling why.
TEST_F(WinInetTest, TheSoapRequestClass) {
  THTTPReqResp req;
  req.URL = Peer.Url("/echo");
  req.SoapAction = "urn:ação";
  req.UseUTF8InHeader = true;
  req.ReceiveTimeout = PatienceMs;
  req.OnBeforePost = [&](THTTPReqResp&, HINTERNET Pedido) {
    EXPECT_TRUE(HttpAddRequestHeaders(Pedido, "Content-Type: application/soap+xml", HTTP_ADDREQ_FLAG_REPLACE));
  };
  TMemoryStream pedido, resposta;
  pedido.WriteBytes("<a/>");
  pedido.SetPosition(0);
  req.Execute(pedido, resposta);
  EXPECT_EQ(req.StatusCode(), 201);
  EXPECT_EQ(resposta.Bytes(), "<a/>");
  const std::string cabeca = Peer.Head(1);
  EXPECT_TRUE(cabeca.starts_with("POST /echo HTTP/1.1\r\n")) << cabeca;
  EXPECT_NE(cabeca.find("\r\nSOAPAction: \"urn:ação\"\r\n"), std::string::npos) << cabeca;
  EXPECT_NE(cabeca.find("\r\nContent-Type: application/soap+xml\r\n"), std::string::npos) << cabeca;
  EXPECT_NE(cabeca.find("\r\nUser-Agent: Quil SOAP 1.2\r\n"), std::string::npos) << cabeca;

  // The header in the ANSI code page, and the class's own type kept.
  req.UseUTF8InHeader = false;
  req.OnBeforePost = nullptr;
  req.URL = Peer.Url("/nada");
  TMemoryStream erro;
  pedido.SetPosition(0);
  req.Execute(pedido, erro);
  EXPECT_EQ(req.StatusCode(), 404);
  EXPECT_EQ(erro.Bytes(), "no such path");
  EXPECT_NE(Peer.Head(2).find("\r\nSOAPAction: \"urn:a\xE7\xE3o\"\r\n"), std::string::npos) << Peer.Head(2);
  EXPECT_NE(Peer.Head(2).find("\r\nContent-Type: text/xml\r\n"), std::string::npos) << Peer.Head(2);

  req.URL = "http://127.0.0.1:" + std::to_string(FreePort()) + "/";
  pedido.SetPosition(0);
  EXPECT_THROW(req.Execute(pedido, erro), ESOAPHTTPException);
  EXPECT_EQ(GetLastError(), 10061u);
}

// A request that waits on a peer stalling until the client hangs up gives
// up when its handle is closed, or its request object aborted, from another
// thread.
TEST_F(WinInetTest, ClosingFromAnotherThreadEndsARunningRequest) {
  HINTERNET pedido = HttpOpenRequest("a", "GET", Peer.Url("/stall"), "");
  ASSERT_TRUE(Tempo(pedido, INTERNET_OPTION_RECEIVE_TIMEOUT, 10 * PatienceMs));
  std::atomic<bool> voltou{false};
  bool enviado = true;
  std::thread envio([&] {
    enviado = HttpSendRequest(pedido, "", "");
    voltou = true;
  });
  ASSERT_TRUE(WaitUntil([&] { return Peer.Requests() == 1; }));
  EXPECT_TRUE(InternetCloseHandle(pedido));
  EXPECT_TRUE(WaitUntil([&] { return voltou.load(); }));
  envio.join();
  EXPECT_FALSE(enviado);

  THTTPReqResp req;
  req.URL = Peer.Url("/stall");
  req.ReceiveTimeout = 10 * PatienceMs;
  std::atomic<bool> terminou{false};
  std::thread execucao([&] {
    TMemoryStream entrada, saida;
    EXPECT_THROW(req.Execute(entrada, saida), ESOAPHTTPException);
    terminou = true;
  });
  ASSERT_TRUE(WaitUntil([&] { return Peer.Requests() == 2; }));
  req.Abort();
  EXPECT_TRUE(WaitUntil([&] { return terminou.load(); }));
  execucao.join();
}

// An abort that comes while no request runs gives up the next one before
// it goes out, and only that one.
TEST_F(WinInetTest, AnAbortBeforeTheRequestGivesItUp) {
  THTTPReqResp req;
  req.URL = Peer.Url("/echo");
  req.ReceiveTimeout = PatienceMs;
  req.Abort();
  req.Abort();
  TMemoryStream pedido, resposta;
  pedido.WriteBytes("<a/>");
  pedido.SetPosition(0);
  EXPECT_THROW(req.Execute(pedido, resposta), ESOAPHTTPException);
  EXPECT_EQ(GetLastError(), 10053u);
  EXPECT_EQ(Peer.Requests(), 0);
  pedido.SetPosition(0);
  req.Execute(pedido, resposta);
  EXPECT_EQ(resposta.Bytes(), "<a/>");
}

// A session, a connection on it and a request on that: the session's agent
// and time-outs, the connection's server, the request's verb and path; the
// platform's numbers for a request that could not be made.
TEST_F(WinInetTest, SessionsConnectionsAndRequests) {
  HINTERNET sessao = InternetOpen("Sessao/1.0", INTERNET_OPEN_TYPE_PRECONFIG, "");
  ASSERT_NE(sessao, nullptr);
  ASSERT_TRUE(Tempo(sessao, INTERNET_OPTION_RECEIVE_TIMEOUT, 1500));
  HINTERNET conexao =
      InternetConnect(sessao, "127.0.0.1", static_cast<uint16_t>(Peer.Port), "", "", INTERNET_SERVICE_HTTP);
  ASSERT_NE(conexao, nullptr);
  HINTERNET pedido = HttpOpenRequest(conexao, "POST", "/echo?x=1", INTERNET_FLAG_SECURE);
  ASSERT_NE(pedido, nullptr);
  uint32_t flags = 0, tamanho = sizeof flags;
  ASSERT_TRUE(InternetQueryOption(pedido, INTERNET_OPTION_SECURITY_FLAGS, &flags, tamanho));
  flags |= 0x3380;
  EXPECT_TRUE(InternetSetOption(pedido, INTERNET_OPTION_SECURITY_FLAGS, &flags, sizeof flags));
  ASSERT_TRUE(HttpSendRequest(pedido, "Host: ignorado", "corpo"));
  uint32_t status = 0;
  ASSERT_TRUE(HttpQueryInfo(pedido, HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, status));
  EXPECT_EQ(status, 201u);
  EXPECT_EQ(Corpo(pedido), "corpo");
  const std::string cabeca = Peer.Head(1);
  EXPECT_TRUE(cabeca.starts_with("POST /echo?x=1 HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(Peer.Port) + "\r\n"))
      << cabeca;
  EXPECT_NE(cabeca.find("\r\nUser-Agent: Sessao/1.0\r\n"), std::string::npos) << cabeca;

  // The session's time-out, as the platform's number.
  HINTERNET parado = HttpOpenRequest(conexao, "GET", "/stall", INTERNET_FLAG_SECURE);
  EXPECT_FALSE(HttpSendRequest(parado, "", ""));
  EXPECT_EQ(GetLastError(), ERROR_INTERNET_TIMEOUT);
  EXPECT_FALSE(HttpQueryInfo(parado, HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, status));
  EXPECT_EQ(status, 0u);

  // Closing the session makes its handles' values refused for good.
  EXPECT_TRUE(InternetCloseHandle(pedido));
  EXPECT_TRUE(InternetCloseHandle(parado));
  EXPECT_TRUE(InternetCloseHandle(conexao));
  EXPECT_TRUE(InternetCloseHandle(sessao));
  EXPECT_EQ(InternetConnect(sessao, "127.0.0.1", 80, "", "", INTERNET_SERVICE_HTTP), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  HINTERNET nova = InternetOpen("b", INTERNET_OPEN_TYPE_PRECONFIG, "");
  EXPECT_NE(nova, sessao);
  EXPECT_NE(nova, pedido);
  InternetCloseHandle(nova);
}

// The WinHTTP calls: the body in parts and the refusals of a body longer
// or shorter than announced, a TLS version set on the session, and a close
// of the session that gives up a request under it.
TEST_F(WinInetTest, TheWinHttpCalls) {
  HINTERNET sessao = WinHttpOpen("W/1.0", WINHTTP_ACCESS_TYPE_DEFAULT_PROXY, "", "");
  ASSERT_TRUE(WinHttpSetTimeouts(sessao, PatienceMs, PatienceMs, PatienceMs, PatienceMs));
  HINTERNET conexao = WinHttpConnect(sessao, "127.0.0.1", static_cast<uint16_t>(Peer.Port));
  HINTERNET pedido = WinHttpOpenRequest(conexao, "POST", "/echo", WINHTTP_FLAG_SECURE);
  ASSERT_NE(pedido, nullptr);
  ASSERT_TRUE(WinHttpSendRequest(pedido, "X-A: 1\r\n", "abc", 6));
  EXPECT_FALSE(WinHttpReceiveResponse(pedido));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  uint32_t escritos = 0;
  EXPECT_FALSE(WinHttpWriteData(pedido, "defg", 4, escritos));
  ASSERT_TRUE(WinHttpWriteData(pedido, "def", 3, escritos));
  EXPECT_EQ(escritos, 3u);
  ASSERT_TRUE(WinHttpReceiveResponse(pedido));
  uint32_t status = 0;
  ASSERT_TRUE(WinHttpQueryHeaders(pedido, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER, status));
  EXPECT_EQ(status, 201u);
  EXPECT_EQ(Corpo(pedido), "abcdef");
  EXPECT_NE(Peer.Head(1).find("\r\nX-A: 1\r\n"), std::string::npos);
  WinHttpCloseHandle(pedido);

  // TLS 1.2 alone, which the peer takes too.
  const uint32_t so12 = WINHTTP_FLAG_SECURE_PROTOCOL_TLS1_2;
  ASSERT_TRUE(WinHttpSetOption(sessao, WINHTTP_OPTION_SECURE_PROTOCOLS, &so12, sizeof so12));
  HINTERNET doze = WinHttpOpenRequest(conexao, "GET", "/hello", WINHTTP_FLAG_SECURE);
  ASSERT_TRUE(WinHttpSendRequest(doze, "", "", 0));
  ASSERT_TRUE(WinHttpReceiveResponse(doze));
  EXPECT_EQ(Corpo(doze), "hello");
  WinHttpCloseHandle(doze);

  // Closing the session gives up a request under it that is waiting.
  HINTERNET parado = WinHttpOpenRequest(conexao, "GET", "/stall", WINHTTP_FLAG_SECURE);
  ASSERT_TRUE(WinHttpSendRequest(parado, "", "", 0));
  std::atomic<bool> voltou{false};
  bool recebido = true;
  std::thread envio([&] {
    recebido = WinHttpReceiveResponse(parado);
    voltou = true;
  });
  ASSERT_TRUE(WaitUntil([&] { return Peer.Requests() == 3; }));
  EXPECT_TRUE(WinHttpCloseHandle(sessao));
  EXPECT_TRUE(WaitUntil([&] { return voltou.load(); }));
  envio.join();
  EXPECT_FALSE(recebido);
  WinHttpCloseHandle(parado);
  WinHttpCloseHandle(conexao);
}

// The browser proxy of the current user is the environment's.
TEST(WinHttp, TheCurrentUsersProxyIsTheEnvironments) {
  unsetenv("http_proxy");
  unsetenv("HTTP_PROXY");
  WINHTTP_CURRENT_USER_IE_PROXY_CONFIG config;
  EXPECT_FALSE(WinHttpGetIEProxyConfigForCurrentUser(config));
  EXPECT_EQ(config.lpszProxy, "");
  setenv("HTTP_PROXY", "http://usuario:senha@proxy.exemplo:3128/", 1);
  EXPECT_TRUE(WinHttpGetIEProxyConfigForCurrentUser(config));
  EXPECT_EQ(config.lpszProxy, "proxy.exemplo:3128");
  setenv("http_proxy", "outro.exemplo", 1);
  EXPECT_TRUE(WinHttpGetIEProxyConfigForCurrentUser(config));
  EXPECT_EQ(config.lpszProxy, "outro.exemplo");
  unsetenv("http_proxy");
  unsetenv("HTTP_PROXY");
}

}  // namespace
}  // namespace quil::test
