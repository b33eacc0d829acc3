// The Windows-shaped request engine, each back end, against the scripted
// HTTP peer (plain and TLS) and tinyproxy: the request's head, the
// redirections and where they lead, the log, time-outs, aborts at every
// step and from another thread, proxies and peers that misbehave.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <ostream>
#include <regex>
#include <string>
#include <thread>

#include "foundation/codecs/Codecs.h"
#include "foundation/runtime/Streams.h"
#include "security/QuilWinReqResp.h"
#include "tests/common/Errors.h"
#include "tests/common/NetTestPeers.h"
#include "tests/common/Oracle.h"
#include "tests/common/Patience.h"
#include "tests/common/TlsPeers.h"

namespace quil {
namespace {

using namespace test;

struct Motor {
  std::string Nome;
  std::function<std::unique_ptr<TQuilWinReqResp>()> Criar;
  std::string Agente;
  // The step at which the request goes out, and so where a time-out shows.
  std::string PassoDoEnvio;
};

std::string NomeDoMotor(const ::testing::TestParamInfo<Motor>& Info) { return Info.param.Nome; }

void PrintTo(const Motor& AMotor, std::ostream* Os) { *Os << AMotor.Nome; }

void SemProxyNoAmbiente() {
  unsetenv("http_proxy");
  unsetenv("HTTP_PROXY");
}

// The value of the head's line Name, and how many such lines it has.
std::string Linha(const std::string& Cabeca, const std::string& Nome, int* Quantas = nullptr) {
  std::string valor;
  int n = 0;
  size_t inicio = Cabeca.find("\r\n");
  while (inicio != std::string::npos && inicio + 2 < Cabeca.size()) {
    const size_t fim = Cabeca.find("\r\n", inicio + 2);
    const std::string linha = Cabeca.substr(inicio + 2, fim - inicio - 2);
    if (linha.size() > Nome.size() && linha.compare(0, Nome.size() + 1, Nome + ":") == 0) {
      ++n;
      valor = linha.substr(Nome.size() + 2);
    }
    inicio = fim;
  }
  if (Quantas) *Quantas = n;
  return valor;
}

class QuilWinReqRespTest : public ::testing::TestWithParam<Motor> {
protected:
  void SetUp() override {
    SemProxyNoAmbiente();
    ASSERT_NE(Par.Port, 0);
    Req = GetParam().Criar();
    Req->SetTimeOut(PatienceMs);
  }
  std::string Get(const std::string& Url) {
    Req->SetURL(Url);
    TMemoryStream resposta;
    Req->Execute(resposta);
    return resposta.Bytes();
  }

  HttpPeer Par;
  std::unique_ptr<TQuilWinReqResp> Req;
};

TEST_P(QuilWinReqRespTest, WhatGoesOut) {
  Req->SetURL(Par.Url("/echo"));
  Req->SetMimeType("text/xml");
  Req->SetSOAPAction("urn:a\"b");
  Req->HeaderReq().Add("X-Do-Chamador: 1");
  TMemoryStream resposta;
  Req->Execute("<a>ção</a>", resposta);
  EXPECT_EQ(resposta.Bytes(), "<a>ção</a>");
  EXPECT_EQ(Req->HttpResultCode(), 201u);
  EXPECT_EQ(Req->InternalErrorCode(), 0u);
  EXPECT_EQ(Req->Method(), "POST");
  const std::string cabeca = Par.Head(1);
  EXPECT_TRUE(cabeca.starts_with("POST /echo HTTP/1.1\r\n")) << cabeca;
  int hosts = 0;
  EXPECT_EQ(Linha(cabeca, "Host", &hosts), "127.0.0.1:" + std::to_string(Par.Port));
  EXPECT_EQ(hosts, 1);
  EXPECT_EQ(Linha(cabeca, "Content-Type"), "text/xml; charset=utf-8");
  EXPECT_EQ(Linha(cabeca, "Accept-Charset"), "utf-8");
  EXPECT_EQ(Linha(cabeca, "SOAPAction"), "\"urn:a\"\"b\"");
  EXPECT_EQ(Linha(cabeca, "X-Do-Chamador"), "1");
  EXPECT_EQ(Linha(cabeca, "User-Agent"), GetParam().Agente);
  EXPECT_EQ(Par.Body(1), "<a>ção</a>");
  EXPECT_NE(Req->HeaderResp().Text().find("Content-Type: application/x-echo"), std::string::npos);
  // The request's headers went with it.
  EXPECT_EQ(Req->HeaderReq().Count(), 0);
}

// A body in the ANSI code page goes out in UTF-8 when asked.
TEST_P(QuilWinReqRespTest, TheBodyEncodedToUTF8) {
  Req->SetURL(Par.Url("/echo"));
  Req->SetEncodeDataToUTF8(true);
  TMemoryStream resposta;
  Req->Execute("a\xE7\xE3o", resposta);
  EXPECT_EQ(Par.Body(1), "ação");
  EXPECT_EQ(resposta.Bytes(), "ação");
}

// The status decides the method of the request that follows; only the body
// of the last answer stays.
TEST_P(QuilWinReqRespTest, RedirectionsAndTheirMethods) {
  const struct {
    int status;
    const char* antes;
    const char* depois;
  } casos[] = {{301, "POST", "GET"}, {302, "POST", "GET"}, {303, "POST", "GET"}, {307, "POST", "POST"},
               {301, "PUT", "PUT"},  {303, "PUT", "GET"},  {307, "GET", "GET"}};
  int pedidos = 0;
  for (const auto& c : casos) {
    SCOPED_TRACE(std::to_string(c.status) + " " + c.antes);
    Req->Clear();
    Req->SetURL(Par.Url("/answer?code=" + std::to_string(c.status) + "&body=primeira&h=Location:+/echo"));
    Req->SetMethod(c.antes);
    Req->SetData("dados");
    TMemoryStream resposta;
    Req->Execute(resposta);
    pedidos += 2;
    ASSERT_EQ(Par.Requests(), pedidos);
    EXPECT_TRUE(Par.Head(pedidos - 1).starts_with(std::string(c.antes) + " /answer?")) << Par.Head(pedidos - 1);
    EXPECT_TRUE(Par.Head(pedidos).starts_with(std::string(c.depois) + " /echo HTTP/1.1\r\n")) << Par.Head(pedidos);
    EXPECT_EQ(Par.Body(pedidos), "");
    EXPECT_EQ(resposta.Bytes(), "");
    EXPECT_EQ(Req->HttpResultCode(), 201u);
    EXPECT_EQ(Req->Redirections(), 1);
    EXPECT_EQ(Req->MimeType(), "text/html");
  }
}

// Ten redirections are followed; the eleventh answer is the result.
TEST_P(QuilWinReqRespTest, TheEleventhRedirectionIsNotFollowed) {
  EXPECT_EQ(Get(Par.Url("/loop")), "again");
  EXPECT_EQ(Par.Requests(), 11);
  EXPECT_EQ(Req->Redirections(), 10);
  EXPECT_EQ(Req->HttpResultCode(), 302u);
}

// Where a Location leads: relative to the current address, an absolute
// path on the same server, or another server altogether.
TEST_P(QuilWinReqRespTest, WhereALocationLeads) {
  HttpPeer outro;
  ASSERT_NE(outro.Port, 0);
  const struct {
    std::string local;
    std::string corpo;
  } casos[] = {
      {"x", "at /answer/a/x"},
      {"../c?d=1", "at /answer/c"},
      {"./y/", "at /answer/a/y/"},
      {"/hello", "hello"},
      {"//127.0.0.1:" + std::to_string(Par.Port) + "/hello", "hello"},
      {Par.Url("/hello"), "hello"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.local);
    EXPECT_EQ(Get(Par.Url("/answer/a/b?code=302&h=Location:+" + EncodeURLElement(c.local))), c.corpo);
    EXPECT_EQ(Req->Redirections(), 1);
  }
  EXPECT_EQ(Par.Requests(), 12);

  // Another server gets the request on a connection of its own.
  EXPECT_EQ(Get(Par.Url("/answer?code=302&h=Location:+" + EncodeURLElement(outro.Url("/hello")))), "hello");
  EXPECT_EQ(Par.Requests(), 13);
  ASSERT_EQ(outro.Requests(), 1);
  EXPECT_TRUE(outro.Head(1).starts_with("GET /hello HTTP/1.1\r\n")) << outro.Head(1);
  EXPECT_EQ(Linha(outro.Head(1), "Host"), "127.0.0.1:" + std::to_string(outro.Port));
}

// The log, its time stamps aside, byte for byte.
TEST_P(QuilWinReqRespTest, TheLogLines) {
  TempDir pasta;
  Req->SetLogFile(pasta.File("req.log"));
  EXPECT_EQ(Get(Par.Url("/hello")), "hello");
  const std::string log = ReadFile(pasta.File("req.log"));
  const std::regex carimbo("^\\d\\d:\\d\\d:\\d\\d:\\d\\d\\d - ");
  const std::string porta = std::to_string(Par.Port);
  const std::string cabecalho = Req->HeaderResp().Text();
  const std::string esperado = "OpenSession, URL: " + Par.Url("/hello") +
                               ", Proxy: \r\n"
                               "  CheckProxyParams: \r\n"
                               "  SetConnectionTimeOut " +
                               std::to_string(PatienceMs) +
                               "\r\n"
                               "  SetConnectionSSL, UseSSL: False\r\n"
                               "OpenConnection, Port: " +
                               porta +
                               ", Host: 127.0.0.1\r\n"
                               "OpenRequest, Method: GET, URI: /hello, UseSSL: False\r\n"
                               "  SetConnectionCertificate, UseSSL: False\r\n"
                               "  SetConnectionSecurityFlags, UseSSL: False\r\n"
                               "  SetProxyUser, User: \r\n"
                               "Send\r\n"
                               "  SetHeaderReq:\r\n"
                               "Host: 127.0.0.1:" +
                               porta +
                               "\r\n"
                               "Content-Type: text/html; charset=utf-8\r\n"
                               "Accept-Charset: utf-8\r\n"
                               "\r\n"
                               "  SendData: 0 bytes\r\n"
                               "\r\n"
                               "Receive\r\n"
                               "  ReceiveResponse\r\n"
                               "  Response Header: " +
                               std::to_string(cabecalho.size()) + " bytes\r\n" + cabecalho +
                               "\r\n"
                               "  ReadData, BufferSize: 32768\r\n"
                               "  BytesRead: 5\r\n"
                               "  ReadData, BufferSize: 32768\r\n"
                               "  BytesRead: 0\r\n"
                               "  Response Data: 5 bytes\r\n"
                               "hello\r\n";
  // Every entry starts with its time stamp; the lines inside one do not.
  std::string semCarimbos;
  int entradas = 0;
  size_t inicio = 0;
  while (inicio < log.size()) {
    const size_t fim = log.find("\r\n", inicio);
    std::string linha = log.substr(inicio, fim == std::string::npos ? std::string::npos : fim - inicio);
    std::smatch m;
    if (std::regex_search(linha, m, carimbo)) {
      ++entradas;
      linha = m.suffix();
    }
    semCarimbos += linha + "\r\n";
    inicio = fim == std::string::npos ? log.size() : fim + 2;
  }
  EXPECT_EQ(semCarimbos, esperado);
  EXPECT_EQ(entradas, 20);
}

// A log that takes no line (a link, a folder) loses its lines but not the
// request: the loss is told once on the standard error until the log takes
// a line again, and what the link names is left as it was.
TEST_P(QuilWinReqRespTest, ALogThatTakesNoLineIsToldOnceAndTheRequestGoesOn) {
  TempDir pasta;
  WriteFile(pasta.File("alvo.txt"), "intacto");
  std::filesystem::create_symlink(pasta.File("alvo.txt"), pasta.File("link.log"));
  std::filesystem::create_directory(pasta.File("pasta.log"));
  for (const std::string nome : {"link.log", "pasta.log"}) {
    SCOPED_TRACE(nome);
    Req->SetLogFile(pasta.File(nome));
    testing::internal::CaptureStderr();
    EXPECT_EQ(Get(Par.Url("/hello")), "hello");
    EXPECT_EQ(Get(Par.Url("/hello")), "hello");
    const std::string dito = testing::internal::GetCapturedStderr();
    size_t vezes = 0;
    for (size_t at = dito.find(SLogNaoGravado); at != std::string::npos; at = dito.find(SLogNaoGravado, at + 1))
      ++vezes;
    EXPECT_EQ(vezes, 1u) << dito;
    // A log that takes its lines again is told of a new loss.
    Req->SetLogFile(pasta.File("req.log"));
    EXPECT_EQ(Get(Par.Url("/hello")), "hello");
  }
  EXPECT_EQ(ReadFile(pasta.File("alvo.txt")), "intacto");
  EXPECT_NE(ReadFile(pasta.File("req.log")).find("Response Data: 5 bytes"), std::string::npos);
}

// A peer that stalls: the time-out, in the step that waits for it.
TEST_P(QuilWinReqRespTest, AStallEndsInTheTimeOut) {
  Req->SetTimeOut(1500);
  EXPECT_EQ(MessageOf([&] { Get(Par.Url("/stall")); }),
            GetParam().PassoDoEnvio + " Erro: 12002 - TimeOut de Requisição");
  EXPECT_EQ(Req->InternalErrorCode(), 12002u);
  EXPECT_EQ(Req->HttpResultCode(), 0u);
}

// Peers that close in the middle of the body, whose head never ends or that
// never answer end in the step's message, within the time-out.
TEST_P(QuilWinReqRespTest, MisbehavingPeers) {
  // Without a bound on the answer, the overstated length fails as the
  // others do, when the bytes stop coming.
  Req->SetMaxResponseSize(0);
  for (const char* caminho : {"/truncated-chunk", "/overstated-length", "/endless-head", "/early-close"}) {
    SCOPED_TRACE(caminho);
    const std::string mensagem = MessageOf([&] { Get(Par.Url(caminho)); });
    EXPECT_TRUE(mensagem.starts_with(GetParam().PassoDoEnvio + " Erro: 120")) << mensagem;
    EXPECT_NE(Req->InternalErrorCode(), 0u);
  }
  // With the default bound, a length past it is refused before its bytes.
  Req->SetMaxResponseSize(int64_t{64} << 20);
  EXPECT_EQ(MessageOf([&] { Get(Par.Url("/overstated-length")); }),
            "Resposta do webservice excede o tamanho máximo de 67108864 bytes");
  EXPECT_EQ(Req->InternalErrorCode(), ERROR_QUIL_RESPONSE_TOO_LARGE);
  // Nothing is left open: the engine serves the next request.
  EXPECT_EQ(Get(Par.Url("/hello")), "hello");
}

// Abortar from another thread ends a request that would wait far longer
// than the test's patience; the engine serves the next one.
TEST_P(QuilWinReqRespTest, AbortarFromAnotherThread) {
  Req->SetTimeOut(10 * PatienceMs);
  std::atomic<bool> terminou{false};
  std::string erro;
  std::thread envio([&] {
    erro = MessageOf([&] { Get(Par.Url("/stall")); });
    terminou = true;
  });
  ASSERT_TRUE(WaitUntil([&] { return Par.Requests() == 1; }));
  Req->Abortar();
  const bool voltou = WaitUntil([&] { return terminou.load(); });
  envio.join();
  EXPECT_TRUE(voltou);
  EXPECT_EQ(erro, "Conexão foi abortada");
  EXPECT_EQ(Get(Par.Url("/hello")), "hello");
}

// An engine that is aborted as one of its steps begins.
template <class TBase>
class TAbortaNoPasso : public TBase {
public:
  explicit TAbortaNoPasso(int APasso) : FPasso(APasso) {}
  int Passos = 0;

protected:
  void Passo() {
    if (Passos++ == FPasso) this->Abortar();
  }
  bool InternalOpenSession() override { return Passo(), TBase::InternalOpenSession(); }
  bool InternalOpenConnection() override { return Passo(), TBase::InternalOpenConnection(); }
  bool InternalOpenRequest() override { return Passo(), TBase::InternalOpenRequest(); }
  bool SetHeaderReq() override { return Passo(), TBase::SetHeaderReq(); }
  bool SendData(const std::string& AData) override { return Passo(), TBase::SendData(AData); }
  bool ReceiveResponse() override { return Passo(), TBase::ReceiveResponse(); }
  int ReadData(char* Buffer, int Size) override { return Passo(), TBase::ReadData(Buffer, Size); }
  bool SetConnectionTimeOut() override { return Passo(), TBase::SetConnectionTimeOut(); }
  bool SetConnectionSSL() override { return Passo(), TBase::SetConnectionSSL(); }
  bool SetConnectionCertificate() override { return Passo(), TBase::SetConnectionCertificate(); }
  bool SetConnectionSecurityFlags() override { return Passo(), TBase::SetConnectionSecurityFlags(); }
  bool SetProxyUser() override { return Passo(), TBase::SetProxyUser(); }

private:
  int FPasso;
};

template <class TBase>
void AbortaEmCadaPasso(HttpPeer& Par) {
  int passos = 0;
  {
    TAbortaNoPasso<TBase> inteiro(-1);
    inteiro.SetURL(Par.Url("/hello"));
    TMemoryStream resposta;
    inteiro.Execute(resposta);
    EXPECT_EQ(resposta.Bytes(), "hello");
    passos = inteiro.Passos;
  }
  EXPECT_EQ(passos, 13);
  for (int passo = 0; passo < passos; ++passo) {
    SCOPED_TRACE(passo);
    TAbortaNoPasso<TBase> req(passo);
    req.SetURL(Par.Url("/hello"));
    TMemoryStream resposta;
    EXPECT_EQ(MessageOf([&] { req.Execute(resposta); }), "Conexão foi abortada");
  }
}

TEST(QuilWinReqResp, AnAbortAtEachStep) {
  SemProxyNoAmbiente();
  HttpPeer par;
  ASSERT_NE(par.Port, 0);
  AbortaEmCadaPasso<TQuilWinHTTPReqResp>(par);
  AbortaEmCadaPasso<TQuilWinINetReqResp>(par);
}

// The facade's proxy, and without one the environment's: the scripted
// peer stands as the proxy and keeps the head.
TEST_P(QuilWinReqRespTest, TheProxyAndTheEnvironmentsProxy) {
  Req->SetProxyHost("127.0.0.1");
  Req->SetProxyPort(std::to_string(Par.Port));
  Req->SetProxyUser("usuário");
  Req->SetProxyPass("s:enha");
  EXPECT_EQ(Get("http://destino.invalid/hello"), "hello");
  std::string cabeca = Par.Head(1);
  EXPECT_TRUE(cabeca.starts_with("GET http://destino.invalid:80/hello HTTP/1.1\r\n")) << cabeca;
  EXPECT_EQ(Linha(cabeca, "Proxy-Authorization"), "Basic " + EncodeBase64("usuário:s:enha"));

  // WinHTTP reaches localhost without it.
  const std::string local = "http://localhost:" + std::to_string(Par.Port) + "/answer?body=direto";
  EXPECT_EQ(Get(local), "direto");
  EXPECT_TRUE(Par.Head(2).starts_with(GetParam().Nome == "WinHTTP" ? "GET /answer?body=direto HTTP/1.1\r\n"
                                                                   : "GET http://localhost:"))
      << Par.Head(2);

  TempDir pasta;
  Req->Clear();
  Req->SetLogFile(pasta.File("req.log"));
  Req->SetProxyHost("");
  Req->SetProxyPort("");
  Req->SetProxyUser("");
  Req->SetProxyPass("");
  setenv("http_proxy", ("http://127.0.0.1:" + std::to_string(Par.Port)).c_str(), 1);
  const std::string corpo = Get("http://destino.invalid/hello");
  SemProxyNoAmbiente();
  EXPECT_EQ(corpo, "hello");
  cabeca = Par.Head(3);
  EXPECT_TRUE(cabeca.starts_with("GET http://destino.invalid:80/hello HTTP/1.1\r\n")) << cabeca;
  const std::string log = ReadFile(pasta.File("req.log"));
  EXPECT_NE(log.find(" -   FindIEProxy: 127.0.0.1:" + std::to_string(Par.Port) + "\r\n"), std::string::npos) << log;
  EXPECT_NE(log.find(" -   CheckProxyParams: 127.0.0.1:" + std::to_string(Par.Port) + "\r\n"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(BackEnds, QuilWinReqRespTest,
                         ::testing::Values(Motor{"WinHTTP", [] { return std::make_unique<TQuilWinHTTPReqResp>(); },
                                                 "WinHTTP Quil/1.0", "Falha ao Receber Resposta."},
                                           Motor{"WinINet", [] { return std::make_unique<TQuilWinINetReqResp>(); },
                                                 "WinINet Quil/1.0", "Falha Enviando a Requisição."}),
                         NomeDoMotor);

// The Host line: the port only when it is not the scheme's.
TEST(QuilWinReqResp, TheHostLine) {
  class TCabecalhos : public TQuilWinHTTPReqResp {
  public:
    using TQuilWinHTTPReqResp::CalculateHeaderReq;
  };
  const struct {
    const char* url;
    const char* host;
    int porta;
  } casos[] = {
      {"https://sefaz.exemplo/ws", "Host: sefaz.exemplo", 443},
      {"http://sefaz.exemplo:80/ws", "Host: sefaz.exemplo", 80},
      {"https://sefaz.exemplo:8443/ws", "Host: sefaz.exemplo:8443", 8443},
      {"http://sefaz.exemplo:443/ws", "Host: sefaz.exemplo:443", 443},
      {"https://sefaz.exemplo:80/ws", "Host: sefaz.exemplo:80", 80},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.url);
    TCabecalhos req;
    req.SetURL(c.url);
    req.HeaderReq().Add("Host: outro");
    req.SetMimeType("");
    req.SetCharsets("");
    EXPECT_EQ(req.CalculateHeaderReq(), std::string(c.host) + "\r\n");
    EXPECT_EQ(req.PortNumber(), c.porta);
  }
}

// The error texts: the table's, with the number in front.
TEST(QuilWinReqResp, ErrorTexts) {
  TQuilWinINetReqResp req;
  EXPECT_EQ(req.GetWinInetError(12002), "Erro: 12002 - TimeOut de Requisição");
  EXPECT_EQ(req.GetWinInetError(12031), "Erro: 12031 - A conexão com o servidor foi redefinida");
  EXPECT_EQ(req.GetWinInetError(12175),
            "Erro: 12175 - Um ou mais erros foram encontrados no certificado Secure Sockets Layer (SSL) enviado pelo "
            "servidor");
  EXPECT_EQ(req.GetWinInetError(5), "Erro: 5 - ");
  EXPECT_EQ(req.GetWinInetError(0), "");
}

// A server that does not resolve and a port where nothing listens.
TEST(QuilWinReqResp, NoServer) {
  SemProxyNoAmbiente();
  TQuilWinHTTPReqResp req;
  req.SetTimeOut(PatienceMs);
  TMemoryStream resposta;
  req.SetURL("http://nao-existe.invalid/");
  EXPECT_EQ(MessageOf([&] { req.Execute(resposta); }),
            "Falha ao Receber Resposta. Erro: 12007 - O nome do servidor não pode ser resolvido");
  req.SetURL("http://127.0.0.1:" + std::to_string(FreePort()) + "/");
  EXPECT_EQ(MessageOf([&] { req.Execute(resposta); }),
            "Falha ao Receber Resposta. Erro: 12029 - Conexão com o Servidor falhou");
}

// HTTPS through tinyproxy, which wants its user and password for the
// tunnel.
TEST(QuilWinReqResp, ThroughACONNECTProxyWithCredentials) {
  SemProxyNoAmbiente();
  QUIL_REQUIRE_PROGRAM("/usr/bin/tinyproxy");
  const SelfSignedCert certificado;
  HttpPeer origem(certificado.Cert, certificado.Key);
  ASSERT_NE(origem.Port, 0);
  TempDir pasta;
  int porta = 0;
  auto proxy = StartOnConfigPort(
      [&](int APorta) {
        WriteFile(pasta.Path() / "tinyproxy.conf",
                  "Port " + std::to_string(APorta) +
                      "\nListen 127.0.0.1\nTimeout 600\nMaxClients 8\nAllow 127.0.0.1\nLogLevel Error\n"
                      "User nobody\nGroup nogroup\nBasicAuth fulano s3nha\nConnectPort " +
                      std::to_string(origem.Port) + "\n");
        return std::make_unique<ChildProcess>(
            std::vector<std::string>{"/usr/bin/tinyproxy", "-d", "-c", (pasta.Path() / "tinyproxy.conf").string()},
            pasta.Path() / "tinyproxy.log");
      },
      porta);
  ASSERT_TRUE(proxy);
  for (const bool winINet : {false, true}) {
    SCOPED_TRACE(winINet);
    std::unique_ptr<TQuilWinReqResp> req;
    if (winINet)
      req = std::make_unique<TQuilWinINetReqResp>();
    else
      req = std::make_unique<TQuilWinHTTPReqResp>();
    req->SetTimeOut(PatienceMs);
    req->SetURL(origem.Url("/hello"));
    req->SetProxyHost("127.0.0.1");
    req->SetProxyPort(std::to_string(porta));
    TMemoryStream resposta;
    EXPECT_TRUE(MessageOf([&] { req->Execute(resposta); }).find(" Erro: 120") != std::string::npos);
    req->SetProxyUser("fulano");
    req->SetProxyPass("s3nha");
    req->Execute(resposta);
    EXPECT_EQ(resposta.Bytes(), "hello");
    EXPECT_EQ(req->HttpResultCode(), 200u);
  }
  EXPECT_EQ(origem.Requests(), 2);
}

}  // namespace
}  // namespace quil
