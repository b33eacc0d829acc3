// The facade's HTTPS transports against the stand-in tax authority (started
// by the tests) and against openssl s_server: what goes out, mutual TLS with
// each test certificate, refusals, stalls, aborts, both framings of an
// answer and both connection endings, the TLS version choice, and scripted
// peers that misbehave.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "foundation/codecs/Codecs.h"
#include "foundation/runtime/StrUtilsEx.h"
#include "net/http/HttpSend.h"
#include "net/ssl/SslOpenSSLLib.h"
#include "nfe/component/DFeException.h"
#include "nfe/component/DFeSSL.h"
#include "platform/win/WinInet.h"
#include "security/DFeHttpIndy.h"
#include "security/DFeHttpOpenSSL.h"
#include "security/InstalarDFeSSL.h"
#include "tests/common/Errors.h"
#include "tests/common/NetTestPeers.h"
#include "tests/common/Oracle.h"
#include "tests/common/Patience.h"
#include "tests/common/SefazStandIn.h"
#include "tests/common/SilentNameServer.h"
#include "tests/common/TlsPeers.h"

namespace quil {
namespace {

using namespace test;

const std::string kStatus = "/NFe_SP_H/NfeStatusServico_4.00";
const std::string kAcao = "http://www.portalfiscal.inf.br/nfe/wsdl/NFeStatusServico4/nfeStatusServicoNF";

// What differs between the transports, as a client of each shows it.
struct Transporte {
  TSSLHttpLib Tipo;
  std::string Nome;
  std::string Agente;
  bool PortaNoHost;
  // The request engine's: the platform's error numbers, no status of an
  // answer that did not come whole, and the facade's MIME type (which names
  // its charset) followed by the engine's charset.
  bool Motor = false;
};

std::string Nome(const ::testing::TestParamInfo<Transporte>& Info) { return Info.param.Nome; }

// A facade with the OpenSSL provider and the transport Tipo, loading the
// PFX file; every wait far longer than any test.
std::unique_ptr<TDFeSSL> FachadaDe(TSSLHttpLib Tipo, const PfxFile& Pfx = CurrentPfxFiles()[0]) {
  auto ssl = std::make_unique<TDFeSSL>();
  InstalarDFeSSL(*ssl);
  ssl->SetSSLCryptLib(TSSLCryptLib::cryOpenSSL);
  ssl->SetSSLHttpLib(Tipo);
  ssl->SetArquivoPFX(Pfx.Path);
  ssl->SetSenha(Pfx.Password);
  ssl->SetTimeOut(PatienceMs);
  return ssl;
}

// The certificate of the scripted peers that stand as servers, one for the
// whole program: making a key is the slow part.
const SelfSignedCert& CertificadoDosPares() {
  static const SelfSignedCert certificado;
  return certificado;
}

// The platform's number of a TLS failure, by transport.
int ErroDeTls(TSSLHttpLib Tipo) {
  switch (Tipo) {
    case TSSLHttpLib::httpWinHttp:
      return 12175;
    case TSSLHttpLib::httpWinINet:
      return 12157;
    default:
      return 10091;
  }
}

class DFeHttpTransportTest : public ::testing::TestWithParam<Transporte> {
protected:
  // The engine takes the environment's proxy when the facade names none.
  void SetUp() override {
    unsetenv("http_proxy");
    unsetenv("HTTP_PROXY");
  }
  std::unique_ptr<TDFeSSL> Fachada(const PfxFile& Pfx = CurrentPfxFiles()[0]) {
    return FachadaDe(GetParam().Tipo, Pfx);
  }
  std::string Controle(const std::string& Consulta) {
    return Shell("/usr/bin/curl -sk --max-time 120 '" + Sefaz.Url("/controle?" + Consulta) + "'");
  }
  TSefazRequisicao Ultima() const { return Sefaz.Server.Requisicoes().back(); }

  StandIn Sefaz;
};

// The head and body as the stand-in kept them.
TEST_P(DFeHttpTransportTest, WhatGoesOut) {
  auto ssl = Fachada();
  const std::string resposta = ssl->Enviar(StatusEnvelope("4.00"), Sefaz.Url(kStatus), kAcao);
  EXPECT_NE(resposta.find("<cStat>107</cStat>"), std::string::npos) << resposta;
  EXPECT_EQ(ssl->HTTPResultCode(), 200);
  EXPECT_EQ(ssl->InternalErrorCode(), 0);
  const TSefazRequisicao r = Ultima();
  const THttpRequest pedido{r.Metodo, r.Alvo, r.Versao, r.Cabecalhos, r.Corpo};
  EXPECT_EQ(r.Metodo, "POST");
  EXPECT_EQ(r.Alvo, kStatus);
  EXPECT_EQ(pedido.Header("SOAPAction"), "\"" + kAcao + "\"");
  EXPECT_EQ(pedido.Header("Content-Type"),
            std::string("application/soap+xml; charset=utf-8") + (GetParam().Motor ? "; charset=utf-8" : ""));
  EXPECT_EQ(pedido.Header("Host"),
            GetParam().PortaNoHost ? "127.0.0.1:" + std::to_string(Sefaz.Server.Port()) : "127.0.0.1");
  EXPECT_EQ(pedido.Header("User-Agent"), GetParam().Agente);
  EXPECT_EQ(r.Corpo, StatusEnvelope("4.00"));
  EXPECT_EQ(r.Operacao, "NFeStatusServico4");

  // An empty action adds no header.
  ssl->Enviar(StatusEnvelope("4.00"), Sefaz.Url(kStatus), "");
  EXPECT_FALSE(Ultima().TemSoapAction);
}

// Each current test certificate goes out as the client's; the stand-in
// knows it.
TEST_P(DFeHttpTransportTest, MutualTlsWithEachCurrentCertificate) {
  for (const PfxFile& pfx : CurrentPfxFiles()) {
    SCOPED_TRACE(pfx.Path);
    auto ssl = Fachada(pfx);
    EXPECT_NE(ssl->Enviar(StatusEnvelope("4.00"), Sefaz.Url(kStatus), kAcao).find("<cStat>107</cStat>"),
              std::string::npos);
    const PfxPieces pecas(pfx);
    EXPECT_EQ(Ultima().Certificado.ImpressaoDigital, ClientCertificate(pecas).Fingerprint());
  }
}

// Without the certificate the stand-in closes the connection unanswered:
// the facade's message, with the internal code, the address and why, and
// no HTTP status, since none came.
TEST_P(DFeHttpTransportTest, WithoutTheCertificateTheRequestIsRefused) {
  auto ssl = Fachada();
  ssl->SetUseCertificateHTTP(false);
  const std::string mensagem = MessageOf([&] { ssl->Enviar(StatusEnvelope("4.00"), Sefaz.Url(kStatus), kAcao); });
  EXPECT_FALSE(ssl->CertificadoLido());  // nor was it loaded
  // The certificate is refused once the handshake is over, after the
  // request has left: the message says it may have been received.
  const std::string esperada = "Erro Interno: " + std::to_string(ssl->InternalErrorCode()) +
                               "\r\nURL: " + Sefaz.Url(kStatus) + "\r\n" + ssl->SSLHttpClass().LastErrorDesc() +
                               "\r\n" + std::string(kRequisicaoEnviada);
  EXPECT_EQ(mensagem, esperada);
  EXPECT_NE(ssl->SSLHttpClass().LastErrorDesc(), "");
  EXPECT_EQ(ssl->HTTPResultCode(), 0);
  EXPECT_NE(ssl->InternalErrorCode(), 0);
  EXPECT_EQ(Ultima().StatusHttp, 0);
  EXPECT_EQ(Ultima().Certificado.ImpressaoDigital, "");
}

// A stand-in that answers nothing until the client hangs up: the client's
// time-out ends the request with 10060 (12002 for the engine, with its
// text), and the OpenSSL transport says so in the one wording, with the
// address.
// On a busy machine the time-out may fall in the handshake already (the
// stand-in's keys are slow under load): a time-out all the same, without the
// words of a request that had left, which it had not.
TEST_P(DFeHttpTransportTest, AStallEndsInTheTimeOut) {
  Controle("travar=1");
  const int antes = Sefaz.Server.Recebidas();
  auto ssl = Fachada();
  ssl->SetTimeOut(1500);
  std::string mensagem;
  EXPECT_THROW(
      {
        try {
          ssl->Enviar(StatusEnvelope("4.00"), Sefaz.Url(kStatus), kAcao);
        } catch (const EQuilDFeExceptionTimeOut& E) {
          mensagem = E.what();
          throw;
        }
      },
      EQuilDFeExceptionTimeOut);
  EXPECT_EQ(ssl->InternalErrorCode(), GetParam().Motor ? 12002 : 10060);
  const bool enviada = ssl->SSLHttpClass().RequisicaoEnviada();
  if (Sefaz.Server.Recebidas() > antes) {
    EXPECT_TRUE(enviada);
  }
  const std::string fim = enviada ? "\r\n" + std::string(kRequisicaoEnviada) : "";
  if (GetParam().Motor) {
    EXPECT_EQ(mensagem,
              "Erro Interno: 12002\r\nURL: " + Sefaz.Url(kStatus) + "\r\nErro: 12002 - TimeOut de Requisição" + fim);
  } else if (GetParam().Tipo == TSSLHttpLib::httpOpenSSL) {
    EXPECT_EQ(mensagem, "Erro Interno: 10060\r\nURL: " + Sefaz.Url(kStatus) + "\r\n" +
                            MensagemTempoEsgotado(Sefaz.Url(kStatus)) + fim);
  }
}

// Abortar from another thread ends a request that would otherwise wait far
// longer than the test's patience.
TEST_P(DFeHttpTransportTest, AbortarEndsARunningRequest) {
  Controle("travar=1");
  auto ssl = Fachada();
  ssl->SetTimeOut(10 * PatienceMs);
  ssl->CarregarCertificado();
  std::atomic<bool> terminou{false};
  std::string erro;
  const int controles = Sefaz.Server.Recebidas();
  std::thread envio([&] {
    erro = MessageOf([&] { ssl->Enviar(StatusEnvelope("4.00"), Sefaz.Url(kStatus), kAcao); });
    terminou = true;
  });
  ASSERT_TRUE(WaitUntil([&] { return Sefaz.Server.Recebidas() == controles + 1; }));
  ssl->SSLHttpClass().Abortar();
  const bool voltou = WaitUntil([&] { return terminou.load(); });
  if (!voltou) Sefaz.Server.Stop();  // let the thread go before failing
  envio.join();
  EXPECT_TRUE(voltou);
  EXPECT_TRUE(erro.starts_with("Erro Interno: ")) << erro;

  // The transport serves the next request as before.
  Controle("limpar=1");
  EXPECT_NE(ssl->Enviar(StatusEnvelope("4.00"), Sefaz.Url(kStatus), kAcao).find("<cStat>107</cStat>"),
            std::string::npos);
}

// Answers with a length or in chunks, on kept or closed connections, read
// the same.
TEST_P(DFeHttpTransportTest, BothFramingsAndBothConnectionEndings) {
  auto ssl = Fachada();
  const std::string referencia = ssl->Enviar(StatusEnvelope("4.00"), Sefaz.Url(kStatus), kAcao);
  const std::string semData = referencia.substr(0, referencia.find("<dhRecbto>"));
  for (const std::string envio : {"tamanho", "partes"})
    for (const std::string conexao : {"manter", "fechar"}) {
      SCOPED_TRACE(envio + " " + conexao);
      Controle("limpar=1&envio=" + envio + "&conexao=" + conexao);
      for (int vez = 1; vez <= 2; ++vez) {
        const std::string resposta = ssl->Enviar(StatusEnvelope("4.00"), Sefaz.Url(kStatus), kAcao);
        EXPECT_EQ(resposta.substr(0, resposta.find("<dhRecbto>")), semData);
        EXPECT_TRUE(resposta.ends_with("</retConsStatServ></nfeResultMsg></soap:Body></soap:Envelope>"));
      }
      // A kept connection carried the second request too.
      if (conexao == "fechar" || GetParam().Tipo != TSSLHttpLib::httpOpenSSL)
        EXPECT_EQ(Ultima().NumeroNaConexao, 1);
      else
        EXPECT_GE(Ultima().NumeroNaConexao, 2);
    }
}

// The TLS version choice against a stand-in of TLS 1.2 only (closing its
// connections, so that each request has a handshake of its own).
TEST_P(DFeHttpTransportTest, TlsVersionChoice) {
  Controle("tls=1.2&conexao=fechar");
  auto ssl = Fachada();
  for (const TSSLType tipo : {LT_TLSv1_2, LT_all}) {
    ssl->SetSSLType(tipo);
    EXPECT_NE(ssl->Enviar(StatusEnvelope("4.00"), Sefaz.Url(kStatus), kAcao).find("<cStat>107</cStat>"),
              std::string::npos);
    EXPECT_EQ(Ultima().Tls, "TLSv1.2");
  }
  // The request class and the engine's WinINet back end choose the version
  // themselves; WinHTTP pins the one asked for.
  ssl->SetSSLType(LT_TLSv1_3);
  if (GetParam().Tipo == TSSLHttpLib::httpOpenSSL || GetParam().Tipo == TSSLHttpLib::httpWinHttp) {
    EXPECT_THROW(ssl->Enviar(StatusEnvelope("4.00"), Sefaz.Url(kStatus), kAcao), EQuilDFeException);
    if (GetParam().Motor) {
      EXPECT_EQ(ssl->InternalErrorCode(), 12175);
    }
  } else {
    EXPECT_NE(ssl->Enviar(StatusEnvelope("4.00"), Sefaz.Url(kStatus), kAcao).find("<cStat>107</cStat>"),
              std::string::npos);
    EXPECT_EQ(Ultima().Tls, "TLSv1.2");
  }
}

// An error page: the request class reads any answer with a body as 200.
TEST_P(DFeHttpTransportTest, AnErrorPageOfTheServer) {
  Controle("http=500");
  auto ssl = Fachada();
  // Every transport, the SOAP request class's included, reads the status
  // the server gave, whatever the body.
  EXPECT_TRUE(MessageOf([&] {
                ssl->Enviar(StatusEnvelope("4.00"), Sefaz.Url(kStatus), kAcao);
              }).starts_with("Erro Interno: 0\r\nErro HTTP: 500\r\nURL: " + Sefaz.Url(kStatus) + "\r\n"));
  EXPECT_EQ(ssl->HTTPResultCode(), 500);
  // No body at all: a 200 with an empty answer.
  Controle("limpar=1&resposta=vazia");
  EXPECT_EQ(ssl->Enviar(StatusEnvelope("4.00"), Sefaz.Url(kStatus), kAcao), "");
  EXPECT_EQ(ssl->HTTPResultCode(), 200);
}

// Peers that misbehave, and a port that refuses, end in the transport's
// message within the time-out: the internal code, the address, no HTTP
// status (none came, or a success came before the failure) and, on the
// OpenSSL transport, what failed: the connection, TLS, a stall (in the one
// time-out wording), an answer cut short after so many bytes of so many
// (whether the peer hung up or closed TLS cleanly), in chunks, a head
// without end.
TEST_P(DFeHttpTransportTest, MisbehavingPeersEndInTheTransportsMessage) {
  const SelfSignedCert certificado;
  const auto cabeca = [](const std::string& Texto) { return "w:" + ToHex(Texto); };
  const std::string cortada = "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nabc";
  const struct {
    std::string nome;
    std::string roteiro;  // a scripted peer, or none: a port that refuses
    std::vector<std::string> passos;
    int erro;
    int erroDoMotor;
    std::string motivo;  // the OpenSSL transport's; "<url>" stands for the address
  } casos[] = {
      {"recusada", "", {}, 10061, 12029, "Falha na conexão com 127.0.0.1:<porta>: Connection refused"},
      {"sem TLS",
       "raw_peer.py",
       {"rec", cabeca("HTTP/1.1 200 OK\r\n\r\n")},
       10091,
       0,
       "Falha no TLS com 127.0.0.1:<porta>: "},
      {"calada", "tls_peer.py", {"hs", "h", "eof"}, 10060, 12002, "Tempo esgotado aguardando resposta de <url>"},
      {"cortada",
       "tls_peer.py",
       {"hs", "h", cabeca(cortada)},
       10054,
       12031,
       "Resposta do webservice interrompida após 3 de 100 bytes"},
      {"cortada com aviso",
       "tls_peer.py",
       {"hs", "h", cabeca(cortada), "notify", "eof"},
       10054,
       12031,
       "Resposta do webservice interrompida após 3 de 100 bytes"},
      {"cortada em partes",
       "tls_peer.py",
       {"hs", "h", cabeca("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n10\r\nabc")},
       10054,
       12031,
       "Resposta do webservice interrompida após 3 bytes"},
      {"cabeçalho sem fim",
       "tls_peer.py",
       {"hs", "h", cabeca("HTTP/1.1 200 OK\r\n"), "flood:" + ToHex("X-Mais: cabecalho\r\n")},
       10055,
       12030,
       "Cabeçalhos da resposta maiores que 8388608 bytes"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    std::unique_ptr<PythonPeer> par;
    RefusingPort recusa;
    int porta = recusa.Port;
    if (!c.roteiro.empty()) {
      std::vector<std::string> argumentos;
      if (c.roteiro == "tls_peer.py") argumentos = {certificado.Cert, certificado.Key};
      argumentos.insert(argumentos.end(), c.passos.begin(), c.passos.end());
      par = std::make_unique<PythonPeer>(PeerScript(c.roteiro.c_str()), argumentos);
      ASSERT_NE(par->Port, 0);
      porta = par->Port;
    }
    auto ssl = Fachada();
    ssl->SetTimeOut(c.erro == 10060 ? 1500 : PatienceMs);
    const int erro = c.erro == 10091 ? ErroDeTls(GetParam().Tipo) : GetParam().Motor ? c.erroDoMotor : c.erro;
    const std::string url = "https://127.0.0.1:" + std::to_string(porta) + "/";
    const std::string mensagem = MessageOf([&] { ssl->Enviar(StatusEnvelope("4.00"), url, kAcao); });
    EXPECT_TRUE(mensagem.starts_with("Erro Interno: " + std::to_string(erro) + "\r\nURL: " + url + "\r\n")) << mensagem;
    EXPECT_EQ(ssl->InternalErrorCode(), erro);
    if (GetParam().Tipo == TSSLHttpLib::httpOpenSSL) {
      const std::string motivo =
          StringReplace(StringReplace(c.motivo, "<url>", url, {}), "<porta>", std::to_string(porta), {});
      EXPECT_TRUE(mensagem.substr(mensagem.find("\r\n", mensagem.find("URL: ")) + 2).starts_with(motivo)) << mensagem;
    }
  }
}

// Every transport, on the caller's own path and on the threaded one, holds
// each exchange to its progress, both ways: a server that reads nothing of
// the request, or drips its answer, ends the call with a time-out within a
// few time-outs; one that reads the request slowly but steadily (above the
// least rate of 64 KiB in twice the time-out), long after the request has
// left the client, gets it whole and its answer is read; an answer cut
// short, or ended by a reset, is an error, never an answer; a 500 is a
// 500, whatever its body; and a proxy whose answer to CONNECT never ends
// ends the call (the tunnel is the HTTP client's, under every transport). A failure after the request had left says the
// lot may have been received. The bounds are the order of events, not times.
TEST_P(DFeHttpTransportTest, EveryExchangeIsBoundedByItsProgress) {
  const SelfSignedCert& certificado = CertificadoDosPares();
  const auto w = [](const std::string& Texto) { return "w:" + ToHex(Texto); };
  const std::string ok = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok";
  enum class Veredito { TempoEsgotado, Resposta, Falha, Erro500 };
  const struct {
    std::string nome;
    bool porThread;
    std::vector<std::string> passos;  // of tls_peer.py, or of raw_peer.py as the proxy
    size_t corpo;                     // bytes of the request's body
    int tempo;                        // the facade's time-out
    Veredito veredito;
    bool enviada;  // the failure says the request had left whole
    bool proxy = false;
  } casos[] = {
      {"não lê nada", false, {"hs", "stall:60"}, 512 << 10, 1000, Veredito::TempoEsgotado, false},
      {"não lê nada, por thread", true, {"hs", "stall:60"}, 512 << 10, 1000, Veredito::TempoEsgotado, false},
      {"goteja",
       false,
       {"hs", "h", w("HTTP/1.1 200 OK\r\n"), "drip:50:400:" + ToHex("X-G: g\r\n")},
       0,
       1000,
       Veredito::TempoEsgotado,
       true},
      {"goteja, por thread",
       true,
       {"hs", "h", w("HTTP/1.1 200 OK\r\n"), "drip:50:400:" + ToHex("X-G: g\r\n")},
       0,
       1000,
       Veredito::TempoEsgotado,
       true},
      {"lê devagar", false, {"hs", "h", "pace:96000:300000", w(ok), "eof"}, 300000, 1000, Veredito::Resposta, false},
      {"lê devagar, por thread",
       true,
       {"hs", "h", "pace:96000:300000", w(ok), "eof"},
       300000,
       1000,
       Veredito::Resposta,
       false},
      {"corta",
       true,
       {"hs", "h", w("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nabc"), "eof"},
       0,
       1000,
       Veredito::Falha,
       true},
      {"reinicia", false, {"hs", "h", w("HTTP/1.1 200 OK\r\n\r\nabc"), "rst"}, 0, PatienceMs, Veredito::Falha, true},
      {"500",
       true,
       {"hs", "h", w("HTTP/1.1 500 Erro\r\nContent-Length: 50000\r\n\r\n" + std::string(50000, 'e')), "eof"},
       0,
       PatienceMs,
       Veredito::Erro500,
       false},
      {"proxy sem fim",
       false,
       {"h", w("HTTP/1.0 200 OK\r\n"), "flood:" + ToHex("X-Proxy: mais\r\n")},
       0,
       PatienceMs,
       Veredito::Falha,
       false,
       true},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    // The tunnel is the HTTP client's, under every transport alike.
    if (c.proxy && GetParam().Tipo != TSSLHttpLib::httpOpenSSL) continue;
    std::vector<std::string> argumentos = c.passos;
    if (!c.proxy) argumentos.insert(argumentos.begin(), {certificado.Cert, certificado.Key});
    PythonPeer par(PeerScript(c.proxy ? "raw_peer.py" : "tls_peer.py"), argumentos);
    ASSERT_NE(par.Port, 0);
    auto ssl = Fachada();
    ssl->SetUseCertificateHTTP(false);
    ssl->SetTimeOut(c.tempo);
    ssl->SetTimeOutPorThread(c.porThread);
    std::string url = "https://127.0.0.1:" + std::to_string(par.Port) + "/";
    if (c.proxy) {
      ssl->SetProxyHost("127.0.0.1");
      ssl->SetProxyPort(std::to_string(par.Port));
      url = "https://destino.invalid/";
    }
    const std::string corpo = c.corpo > 0 ? std::string(c.corpo, 'l') : StatusEnvelope("4.00");
    std::string resposta;
    std::string mensagem;
    const auto duracao =
        Timed([&] { mensagem = MessageOf([&] { resposta = ssl->Enviar(corpo, url, kAcao, "text/xml"); }); });
    EXPECT_LT(duracao, std::chrono::seconds(60));
    switch (c.veredito) {
      case Veredito::Resposta:
        EXPECT_EQ(mensagem, "(no error)");
        EXPECT_EQ(resposta, "ok");
        EXPECT_EQ(par.Read("paced"), std::to_string(c.corpo));
        break;
      case Veredito::TempoEsgotado:
        EXPECT_TRUE(mensagem.find("Tempo esgotado") != std::string::npos ||
                    mensagem.find("TimeOut de Requisição") != std::string::npos)
            << mensagem;
        break;
      case Veredito::Falha:
        EXPECT_NE(mensagem, "(no error)");
        EXPECT_EQ(mensagem.find("Erro HTTP"), std::string::npos) << mensagem;
        EXPECT_EQ(resposta, "");
        break;
      case Veredito::Erro500:
        EXPECT_NE(mensagem.find("Erro HTTP: 500"), std::string::npos) << mensagem;
        break;
    }
    if (c.veredito != Veredito::Resposta) {
      EXPECT_EQ(mensagem.find(kRequisicaoEnviada) != std::string::npos, c.enviada) << mensagem;
    }
  }
}

// The facade's proxy carries the request and gets the proxy's user and
// password (the scripted peer stands as the proxy and keeps the head).
TEST_P(DFeHttpTransportTest, TheFacadesProxy) {
  HttpPeer proxy;
  auto ssl = Fachada();
  ssl->SetUseCertificateHTTP(false);
  ssl->SetProxyHost("127.0.0.1");
  ssl->SetProxyPort(std::to_string(proxy.Port));
  ssl->SetProxyUser("usuário");
  ssl->SetProxyPass("s:enha");
  EXPECT_EQ(ssl->Enviar("<a/>", "http://destino.invalid/echo", kAcao), "<a/>");
  const std::string cabeca = proxy.Head(1);
  EXPECT_TRUE(cabeca.starts_with("POST http://destino.invalid:80/echo HTTP/1.1\r\n")) << cabeca;
  EXPECT_NE(cabeca.find("\r\nProxy-Authorization: Basic " + EncodeBase64("usuário:s:enha") + "\r\n"), std::string::npos)
      << cabeca;
  EXPECT_EQ(proxy.Body(1), "<a/>");
}

// A stand-in presenting a certificate of the test's own, made for Nomes
// (subjectAltName), in place of the one it makes itself.
class StandInCertificado {
public:
  explicit StandInCertificado(const std::string& Nomes)
      : Certificado("/C=BR/CN=sefaz.teste/O=Quil Test/OU=Unit", Nomes),
        Der(Certificado.Dir.File("cert.der")),
        Chave(Certificado.Dir.File("key.der")) {
    Shell(OpenSSLProgram + " x509 -in '" + Certificado.Cert + "' -outform DER -out '" + Der + "'");
    Shell(OpenSSLProgram + " rsa -in '" + Certificado.Key + "' -traditional -outform DER -out '" + Chave +
          "' 2>/dev/null");
    Servidor.AdicionarCertificado(ReadFile(TestCertificates().Cnpj.CertPem));
    Servidor.SetCertificadoServidor(ReadFile(Der), ReadFile(Chave));
    Servidor.Start();
  }
  std::string Url(const std::string& Path) const {
    return "https://127.0.0.1:" + std::to_string(Servidor.Port()) + Path;
  }

  SelfSignedCert Certificado;
  std::string Der, Chave;
  TSefazServer Servidor;
};

// The server's certificate is checked only when CA certificates are given:
// against the stand-in's own certificate (which no CA given knows) the
// request is refused before anything goes out, without them it goes as it
// always did; a server whose certificate the CA file, its DER form or a
// folder holding it vouches for is accepted, and refused when the
// certificate names another host.
TEST_P(DFeHttpTransportTest, TheServerCertificateIsCheckedWhenCAsAreGiven) {
  const SelfSignedCert outra;
  auto ssl = Fachada();
  ssl->SetCertificadosCA(outra.Cert);
  const int antes = Sefaz.Server.Recebidas();
  const std::string recusa = MessageOf([&] { ssl->Enviar(StatusEnvelope("4.00"), Sefaz.Url(kStatus), kAcao); });
  EXPECT_EQ(ssl->InternalErrorCode(), ErroDeTls(GetParam().Tipo)) << recusa;
  EXPECT_EQ(Sefaz.Server.Recebidas(), antes);
  if (GetParam().Tipo == TSSLHttpLib::httpOpenSSL) {
    EXPECT_NE(recusa.find("Certificado do servidor não é confiável: self-signed certificate"), std::string::npos)
        << recusa;
  }

  // A file that is not there is named, and nothing goes out either.
  const std::string semArquivo = outra.Dir.File("nao-existe.pem");
  ssl->SetCertificadosCA(semArquivo);
  const std::string falta = MessageOf([&] { ssl->Enviar(StatusEnvelope("4.00"), Sefaz.Url(kStatus), kAcao); });
  EXPECT_EQ(Sefaz.Server.Recebidas(), antes);
  if (GetParam().Tipo == TSSLHttpLib::httpOpenSSL) {
    EXPECT_NE(falta.find("Arquivo de certificados CA não encontrado: " + semArquivo), std::string::npos) << falta;
  }

  ssl->SetCertificadosCA("");
  EXPECT_NE(ssl->Enviar(StatusEnvelope("4.00"), Sefaz.Url(kStatus), kAcao).find("<cStat>107</cStat>"),
            std::string::npos);

  StandInCertificado conhecido("IP:127.0.0.1");
  const std::string pasta = conhecido.Certificado.Dir.Path().string();
  for (const std::string& ca : {conhecido.Certificado.Cert, conhecido.Der, pasta}) {
    SCOPED_TRACE(ca);
    ssl->SetCertificadosCA(ca);
    EXPECT_NE(ssl->Enviar(StatusEnvelope("4.00"), conhecido.Url(kStatus), kAcao).find("<cStat>107</cStat>"),
              std::string::npos);
  }

  StandInCertificado outroNome("DNS:outro.invalid");
  ssl->SetCertificadosCA(outroNome.Certificado.Cert);
  const std::string nome = MessageOf([&] { ssl->Enviar(StatusEnvelope("4.00"), outroNome.Url(kStatus), kAcao); });
  EXPECT_EQ(ssl->InternalErrorCode(), ErroDeTls(GetParam().Tipo)) << nome;
  EXPECT_EQ(outroNome.Servidor.Recebidas(), 0);
  if (GetParam().Tipo == TSSLHttpLib::httpOpenSSL) {
    EXPECT_NE(nome.find("Certificado do servidor não é confiável: IP address mismatch"), std::string::npos) << nome;
  }
}

// An answer is read up to the facade's bound and no further: one exactly
// at the bound comes whole, one a byte past it is refused; a peer that
// announces 200 MB, or a chunk of the largest size there is, is refused
// before a byte of it; one that sends without end, to the close or in
// chunks, is cut off at a bound of 1 MiB. Each refusal says so, with the bound, and keeps
// nothing of the answer.
TEST_P(DFeHttpTransportTest, AnswersPastTheBoundAreRefused) {
  auto ssl = Fachada();
  const std::string inteira = ssl->Enviar(StatusEnvelope("4.00"), Sefaz.Url(kStatus), kAcao);
  const auto tamanho = static_cast<int64_t>(inteira.size());
  ssl->SetTamanhoMaximoResposta(tamanho);
  EXPECT_NE(ssl->Enviar(StatusEnvelope("4.00"), Sefaz.Url(kStatus), kAcao).find("<cStat>107</cStat>"),
            std::string::npos);
  ssl->SetTamanhoMaximoResposta(tamanho - 1);
  const std::string passou = MessageOf([&] { ssl->Enviar(StatusEnvelope("4.00"), Sefaz.Url(kStatus), kAcao); });
  EXPECT_NE(passou.find(MensagemRespostaExcedida(tamanho - 1)), std::string::npos) << passou;

  const int erro =
      GetParam().Tipo == TSSLHttpLib::httpOpenSSL ? 10055 : static_cast<int>(ERROR_QUIL_RESPONSE_TOO_LARGE);
  const SelfSignedCert certificado;
  const std::string bloco(4096, 'c');
  const struct {
    std::string nome;
    std::string cabeca;
    std::string repetido;
    int64_t limite;
  } casos[] = {
      {"200 MB anunciados", "HTTP/1.1 200 OK\r\nContent-Length: 209715200\r\n\r\n", bloco, 0},
      {"sem fim, até fechar", "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n", bloco, int64_t{1} << 20},
      {"sem fim, em partes", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n", "1000\r\n" + bloco + "\r\n",
       int64_t{1} << 20},
      {"uma parte do maior tamanho",
       "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nfirst\r\n7fffffffffffffff\r\n", bloco,
       int64_t{1} << 20},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    PythonPeer par(PeerScript("tls_peer.py"), {certificado.Cert, certificado.Key, "hs", "h", "w:" + ToHex(c.cabeca),
                                               "flood:" + ToHex(c.repetido)});
    ASSERT_NE(par.Port, 0);
    ssl->SetTamanhoMaximoResposta(c.limite);
    const std::string url = "https://127.0.0.1:" + std::to_string(par.Port) + "/";
    const std::string mensagem = MessageOf([&] { ssl->Enviar(StatusEnvelope("4.00"), url, kAcao); });
    const int64_t limite = c.limite > 0 ? c.limite : kTamanhoMaximoRespostaPadrao;
    EXPECT_EQ(ssl->TamanhoMaximoResposta(), limite);
    EXPECT_NE(mensagem.find(MensagemRespostaExcedida(limite)), std::string::npos) << mensagem;
    EXPECT_LT(mensagem.size(), 1000u);
    EXPECT_EQ(ssl->InternalErrorCode(), erro);
    EXPECT_EQ(ssl->SSLHttpClass().DataResp().Size(), 0);
  }
}

const Transporte kTransportes[] = {
    {TSSLHttpLib::httpOpenSSL, "OpenSSL", "Halvex OpenSSL Quil/1.0", false},
    {TSSLHttpLib::httpIndy, "Indy", "Quil SOAP 1.2", true},
    {TSSLHttpLib::httpWinHttp, "WinHttp", "WinHTTP Quil/1.0", true, true},
    {TSSLHttpLib::httpWinINet, "WinINet", "WinINet Quil/1.0", true, true},
};

INSTANTIATE_TEST_SUITE_P(Transportes, DFeHttpTransportTest, ::testing::ValuesIn(kTransportes), Nome);

// A time-out is a time-out at every step and on both of the facade's paths,
// whichever side sees it first: a name server that never answers, a
// server that never answers the handshake, one that stalls after the
// status line. Each ends the call with EQuilDFeExceptionTimeOut and the
// transport's time-out code, and the facade's codes (what the web service
// hands its transmission hook: 200 and 10060 after the status line, for the
// OpenSSL transport) and whether the request had left are the same on the
// worker's path as on the caller's own. A worker whose lookup was left lets
// the next send through at once. Both paths at once, each in a thread of
// its own, every transport at once.
TEST(DFeHttpTransportes, ATimeOutIsATimeOutAtEveryStepOnBothPaths) {
  const SilentNameServer dns;
  // Takes connections (the system does, into its queue) and never says a
  // word.
  const class Calado {
  public:
    Calado() {
      Port = BindLoopback(Fd);
      if (listen(Fd, 64) != 0) Port = 0;
    }
    ~Calado() { close(Fd); }
    int Fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int Port = 0;
  } calado;
  ASSERT_NE(calado.Port, 0);
  const SelfSignedCert& certificado = CertificadoDosPares();
  HttpPeer pronto(certificado.Cert, certificado.Key);
  ASSERT_NE(pronto.Port, 0);
  const auto w = [](const std::string& Texto) { return "w:" + ToHex(Texto); };
  const struct {
    std::string nome;
    std::string roteiro;  // none: a name no name server answers, or the silent port
    std::vector<std::string> passos;
    bool enviada;
  } casos[] = {
      {"nome sem resposta", "", {}, false},
      {"handshake sem resposta", "", {"calado"}, false},
      {"calada após o status", "tls_peer.py", {"hs", "h", w("HTTP/1.1 200 OK\r\n"), "eof"}, true},
  };
  std::vector<std::thread> transportes;
  for (const Transporte& transporte : kTransportes)
    transportes.emplace_back([&] {
      SCOPED_TRACE(transporte.Nome);
      const int codigo = transporte.Motor ? 12002 : 10060;
      for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        struct Resultado {
          bool tempoEsgotado = false;
          std::string mensagem;
          int http = -1, interno = -1;
          bool enviada = false;
        } resultados[2];
        std::vector<std::thread> caminhos;
        for (const bool porThread : {false, true})
          caminhos.emplace_back([&, porThread] {
            std::unique_ptr<PythonPeer> par;
            std::string url = "https://sefaz.nao-responde-" + transporte.Nome + ".teste./";
            if (!c.roteiro.empty()) {
              std::vector<std::string> argumentos = c.passos;
              argumentos.insert(argumentos.begin(), {certificado.Cert, certificado.Key});
              par = std::make_unique<PythonPeer>(PeerScript(c.roteiro.c_str()), argumentos);
              url = "https://127.0.0.1:" + std::to_string(par->Port) + "/";
            } else if (!c.passos.empty()) {
              url = "https://127.0.0.1:" + std::to_string(calado.Port) + "/";
            }
            auto ssl = FachadaDe(transporte.Tipo);
            ssl->SetUseCertificateHTTP(false);
            ssl->SetTimeOut(1000);
            ssl->SetTimeOutPorThread(porThread);
            Resultado& r = resultados[porThread];
            try {
              ssl->Enviar(StatusEnvelope("4.00"), url, kAcao);
            } catch (const EQuilDFeExceptionTimeOut& E) {
              r.tempoEsgotado = true;
              r.mensagem = E.what();
            } catch (const std::exception& E) {
              r.mensagem = E.what();
            }
            r.http = ssl->HTTPResultCode();
            r.interno = ssl->InternalErrorCode();
            r.enviada = ssl->SSLHttpClass().RequisicaoEnviada();
            if (c.roteiro.empty() && c.passos.empty() && porThread) {
              // The worker left its lookup and let go of the send lock.
              std::string resposta;
              EXPECT_LT(Timed([&] { resposta = ssl->Enviar("<a/>", pronto.Url("/echo"), kAcao); }),
                        std::chrono::seconds(30));
              EXPECT_EQ(resposta, "<a/>");
            }
          });
        for (std::thread& caminho : caminhos) caminho.join();
        for (const Resultado& r : resultados) {
          EXPECT_TRUE(r.tempoEsgotado) << r.mensagem;
          EXPECT_TRUE(r.mensagem.find("Tempo esgotado") != std::string::npos ||
                      r.mensagem.find("TimeOut de Requisição") != std::string::npos)
              << r.mensagem;
          EXPECT_EQ(r.interno, codigo) << r.mensagem;
          EXPECT_EQ(r.enviada, c.enviada) << r.mensagem;
        }
        EXPECT_EQ(resultados[1].http, resultados[0].http);
        if (transporte.Tipo == TSSLHttpLib::httpOpenSSL) {
          EXPECT_EQ(resultados[0].http, c.enviada ? 200 : 0);
        }
      }
    });
  for (std::thread& t : transportes) t.join();
  EXPECT_GT(dns.Queries(), 0);
}

// Every transport judges a server that reads the request by the rate at
// which it takes it, not by its pauses, on both paths. A reader with a
// small buffer and real segments (1460 bytes) reopens its window only when
// half of it is free, so that the client sees its reading in bursts
// seconds apart (longer than the time-out of 5 s, at the slower rate): one
// that reads steadily at 8 or 12 KB/s (above the least rate, 64 KiB in
// twice the time-out) gets the whole request and its answer is read, on
// one path and the other, while one that reads at 4 or 5 KB/s (below it)
// is left with a time-out once its reading has run out of what it bought,
// having read well under half the request (near the rule: not once it had
// read half of it or more, as when each byte sent counted twice). All at
// once, each in a thread of its own.
TEST(DFeHttpTransportes, AReaderIsJudgedByItsRate) {
  const SelfSignedCert& certificado = CertificadoDosPares();
  const std::string ok = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok";
  struct Caso {
    const Transporte& transporte;
    int taxa;
    size_t corpo;
    bool porThread;
    bool passa;
  };
  // The rule is the socket's, under every transport alike: the OpenSSL
  // one on both paths, two others for the rest of the table.
  const Caso casos[] = {
      {kTransportes[0], 8000, 160000, false, true},  {kTransportes[0], 12000, 160000, true, true},
      {kTransportes[0], 4000, 512000, false, false}, {kTransportes[0], 5000, 300000, true, false},
      {kTransportes[1], 12000, 160000, false, true}, {kTransportes[2], 8000, 160000, true, true},
  };
  std::vector<std::thread> envios;
  for (const Caso& c : casos)
    envios.emplace_back([&] {
      const Transporte& transporte = c.transporte;
      SCOPED_TRACE(transporte.Nome + " " + std::to_string(c.taxa) + (c.porThread ? ", por thread" : ""));
      PythonPeer leitor(PeerScript("tls_peer.py"),
                        {certificado.Cert, certificado.Key, "link:32768:1460", "hs", "h",
                         "pace:" + std::to_string(c.taxa) + ":" + std::to_string(c.corpo), "w:" + ToHex(ok), "eof"});
      ASSERT_NE(leitor.Port, 0);
      auto ssl = FachadaDe(transporte.Tipo);
      ssl->SetUseCertificateHTTP(false);
      ssl->SetTimeOut(5000);
      ssl->SetTimeOutPorThread(c.porThread);
      const std::string url = "https://127.0.0.1:" + std::to_string(leitor.Port) + "/";
      std::string resposta;
      const std::string mensagem =
          MessageOf([&] { resposta = ssl->Enviar(std::string(c.corpo, 'l'), url, kAcao, "text/xml"); });
      const int64_t lidos = std::stoll("0" + leitor.Read("paced"));
      if (c.passa) {
        EXPECT_EQ(mensagem, "(no error)");
        EXPECT_EQ(resposta, "ok");
        EXPECT_EQ(lidos, static_cast<int64_t>(c.corpo));
      } else {
        EXPECT_NE(mensagem.find(MensagemTempoEsgotado(url)), std::string::npos) << mensagem;
        EXPECT_EQ(ssl->InternalErrorCode(), 10060);
        EXPECT_LT(lidos, static_cast<int64_t>(c.corpo) * 2 / 5);
      }
    });
  for (std::thread& envio : envios) envio.join();
}

// Every transport, on both paths, keeps a lot that a server behind a CONNECT
// tunnel reads steadily: the tunnel takes the whole request at once (as a
// proxy with deep buffers, or the system's on loopback, does), long before
// the server has read it at 100 KB/s, and the answer is read all the same,
// with a time-out of 3 s. Beside it, a server behind such a tunnel that
// reads nothing ends the call with a time-out once the request's bytes
// have had their time at the carried rate (16 KiB/s: 16 s for 256 KiB)
// and the time-out after it, saying the lot may have been received. All
// at once, each in a thread of its own.
TEST(DFeHttpTransportes, ALotBehindATunnelIsReadSteadilyOnEveryPath) {
  const SelfSignedCert& certificado = CertificadoDosPares();
  const std::string ok = "w:" + ToHex("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok");
  struct Caso {
    const Transporte& transporte;
    bool porThread;
    std::vector<std::string> passos;  // of tls_peer.py
    size_t corpo;
    bool passa;
  };
  const std::vector<std::string> lendo = {"hs", "h", "pace:100000:2000000", ok, "eof"};
  const std::vector<std::string> parado = {"hs", "h", "stall:120"};
  const Caso casos[] = {
      {kTransportes[0], false, lendo, 2000000, true},     {kTransportes[0], true, lendo, 2000000, true},
      {kTransportes[1], false, lendo, 2000000, true},     {kTransportes[2], true, lendo, 2000000, true},
      {kTransportes[3], false, lendo, 2000000, true},     {kTransportes[0], true, parado, 256 << 10, false},
      {kTransportes[2], false, parado, 256 << 10, false},
  };
  std::vector<std::thread> envios;
  for (const Caso& c : casos)
    envios.emplace_back([&] {
      SCOPED_TRACE(c.transporte.Nome + (c.porThread ? ", por thread" : "") + (c.passa ? ", lido" : ", parado"));
      std::vector<std::string> argumentos = {certificado.Cert, certificado.Key};
      argumentos.insert(argumentos.end(), c.passos.begin(), c.passos.end());
      PythonPeer servidor(PeerScript("tls_peer.py"), argumentos);
      PythonPeer tunel(PeerScript("tunnel_peer.py"));
      ASSERT_NE(servidor.Port, 0);
      ASSERT_NE(tunel.Port, 0);
      auto ssl = FachadaDe(c.transporte.Tipo);
      ssl->SetUseCertificateHTTP(false);
      ssl->SetTimeOut(3000);
      ssl->SetTimeOutPorThread(c.porThread);
      ssl->SetProxyHost("127.0.0.1");
      ssl->SetProxyPort(std::to_string(tunel.Port));
      const std::string url = "https://127.0.0.1:" + std::to_string(servidor.Port) + "/";
      std::string resposta;
      std::string mensagem;
      const auto duracao = Timed([&] {
        mensagem = MessageOf([&] { resposta = ssl->Enviar(std::string(c.corpo, 'l'), url, kAcao, "text/xml"); });
      });
      // The tunnel took the whole request.
      EXPECT_GT(std::stoll("0" + tunel.Read("taken.1")), static_cast<int64_t>(c.corpo));
      if (c.passa) {
        EXPECT_EQ(mensagem, "(no error)");
        EXPECT_EQ(resposta, "ok");
        EXPECT_EQ(servidor.Read("paced"), std::to_string(c.corpo));
        return;
      }
      EXPECT_TRUE(mensagem.find("Tempo esgotado") != std::string::npos ||
                  mensagem.find("TimeOut de Requisição") != std::string::npos)
          << mensagem;
      EXPECT_NE(mensagem.find(kRequisicaoEnviada), std::string::npos) << mensagem;
      EXPECT_LT(duracao, std::chrono::seconds(100));
    });
  for (std::thread& envio : envios) envio.join();
}

// A server behind a CONNECT tunnel that took the lot at once and answers
// nothing ends the call within the time-out plus the credit for the bytes
// the tunnel may still be forwarding (16 KiB/s, a minute at most), on both
// paths, however long the time-out: 200 KB at 30 s within 75 s, 2 MB at
// 5 s well within 130 s (and not before the time-out), saying the lot may
// have been received. Beside them their honest neighbours behind the same
// tunnel at the default time-out, 300 KB read at 20 KB/s and 2 MB at
// 100 KB/s, get their answers on both paths. All at once, each in a thread
// of its own.
TEST(DFeHttpTransportes, ASilentServerBehindATunnelEndsWithinTheTimeOutAndACappedCredit) {
  const SelfSignedCert& certificado = CertificadoDosPares();
  const std::string ok = "w:" + ToHex("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok");
  struct Caso {
    const Transporte& transporte;
    bool porThread;
    std::vector<std::string> passos;  // of tls_peer.py
    size_t corpo;
    int tempo;
    bool passa;
    std::chrono::seconds dentroDe;
  };
  const std::vector<std::string> parado = {"hs", "h", "stall:200"};
  const std::vector<std::string> vinteKBs = {"hs", "h", "pace:20000:300000", ok, "eof"};
  const std::vector<std::string> cemKBs = {"hs", "h", "pace:100000:2000000", ok, "eof"};
  const Caso casos[] = {
      {kTransportes[0], false, parado, 200000, 30000, false, std::chrono::seconds(75)},
      {kTransportes[0], true, parado, 200000, 30000, false, std::chrono::seconds(75)},
      {kTransportes[0], false, parado, 2000000, 5000, false, std::chrono::seconds(100)},
      {kTransportes[2], true, parado, 2000000, 5000, false, std::chrono::seconds(100)},
      {kTransportes[0], false, vinteKBs, 300000, 5000, true, {}},
      {kTransportes[0], true, vinteKBs, 300000, 5000, true, {}},
      {kTransportes[1], false, cemKBs, 2000000, 5000, true, {}},
      {kTransportes[0], true, cemKBs, 2000000, 5000, true, {}},
  };
  std::vector<std::thread> envios;
  for (const Caso& c : casos)
    envios.emplace_back([&] {
      SCOPED_TRACE(c.transporte.Nome + (c.porThread ? ", por thread, " : ", ") + std::to_string(c.corpo) + " a " +
                   std::to_string(c.tempo) + " ms" + (c.passa ? ", lido" : ", parado"));
      std::vector<std::string> argumentos = {certificado.Cert, certificado.Key};
      argumentos.insert(argumentos.end(), c.passos.begin(), c.passos.end());
      PythonPeer servidor(PeerScript("tls_peer.py"), argumentos);
      PythonPeer tunel(PeerScript("tunnel_peer.py"));
      ASSERT_NE(servidor.Port, 0);
      ASSERT_NE(tunel.Port, 0);
      auto ssl = FachadaDe(c.transporte.Tipo);
      ssl->SetUseCertificateHTTP(false);
      ssl->SetTimeOut(c.tempo);
      ssl->SetTimeOutPorThread(c.porThread);
      ssl->SetProxyHost("127.0.0.1");
      ssl->SetProxyPort(std::to_string(tunel.Port));
      const std::string url = "https://127.0.0.1:" + std::to_string(servidor.Port) + "/";
      std::string resposta;
      std::string mensagem;
      const auto duracao = Timed([&] {
        mensagem = MessageOf([&] { resposta = ssl->Enviar(std::string(c.corpo, 'l'), url, kAcao, "text/xml"); });
      });
      // The tunnel took the whole request.
      EXPECT_GT(std::stoll("0" + tunel.Read("taken.1")), static_cast<int64_t>(c.corpo));
      if (c.passa) {
        EXPECT_EQ(mensagem, "(no error)");
        EXPECT_EQ(resposta, "ok");
        EXPECT_EQ(servidor.Read("paced"), std::to_string(c.corpo));
        return;
      }
      EXPECT_TRUE(mensagem.find("Tempo esgotado") != std::string::npos ||
                  mensagem.find("TimeOut de Requisição") != std::string::npos)
          << mensagem;
      EXPECT_NE(mensagem.find(kRequisicaoEnviada), std::string::npos) << mensagem;
      EXPECT_GE(duracao, std::chrono::milliseconds(c.tempo));
      EXPECT_LT(duracao, c.dentroDe);
    });
  for (std::thread& envio : envios) envio.join();
}

// --- The OpenSSL transport alone ---------------------------------------------------------------------

std::unique_ptr<TDFeSSL> FachadaOpenSSL() { return FachadaDe(TSSLHttpLib::httpOpenSSL); }

// OpenSSL 3 has no SSLv2 or SSLv3 method: the message names the library's
// version (as python's ssl module gives it) and the choice. Nothing is sent.
TEST(DFeHttpOpenSSL, VersionsWithoutAMethodAreRefused) {
  const std::string versao = RunPython("import ssl; print(ssl.OPENSSL_VERSION, end='')").Output;
  auto ssl = FachadaOpenSSL();
  for (const TSSLType tipo : {LT_SSLv2, LT_SSLv3}) {
    ssl->SetSSLType(tipo);
    const std::string esperada = versao + ", não suporta " + std::string(SSLTypeName(tipo));
    EXPECT_EQ(MessageOf([&] { ssl->HTTPGet("https://127.0.0.1:1/"); }), esperada);
    EXPECT_EQ(ssl->SSLHttpClass().LastErrorDesc(), esperada);
  }
  EXPECT_EQ(SSLTypeName(LT_all), "LT_all");
  EXPECT_EQ(SSLTypeName(LT_TLSv1_2), "LT_TLSv1_2");
  EXPECT_EQ(SSLTypeName(LT_SSHv2), "LT_SSHv2");
}

// openssl s_server, which demands a client certificate, is the independent
// peer: with the certificate (HTTPGet loads none, so it is loaded first)
// HTTPGet gets its status page, which shows the certificate it got;
// without, the handshake fails.
TEST(DFeHttpOpenSSL, HTTPGetFromADemandingServer) {
  DemandingServer servidor;
  ASSERT_NE(servidor.Port, 0);
  auto ssl = FachadaOpenSSL();
  ssl->CarregarCertificado();
  const std::string pagina = ssl->HTTPGet(servidor.Url());
  EXPECT_NE(pagina.find("Client certificate"), std::string::npos) << pagina;
  EXPECT_NE(pagina.find("06157250000116"), std::string::npos) << pagina;
  EXPECT_EQ(ssl->HTTPResultCode(), 200);

  ssl->SetUseCertificateHTTP(false);
  EXPECT_THROW(ssl->HTTPGet(servidor.Url()), EQuilDFeException);
  EXPECT_EQ(ssl->InternalErrorCode(), 10091);
}

// The time-out bounds the answer by its progress on both of the facade's
// paths, the caller's own and the worker's: a server that sends its head a
// line at a time, each well within the time-out (every 50 ms, for ten
// seconds), ends the call with the time-out's message within ten times the
// time-out. (The HTTP client's tests drip chunks and bodies too.)
TEST(DFeHttpOpenSSL, TheTimeOutBoundsTheAnswerOnBothPaths) {
  constexpr int tempo = 400;
  const SelfSignedCert certificado;
  const struct {
    std::string nome;
    bool porThread;
    std::string inicio;
    std::string gota;
  } casos[] = {
      {"linhas do cabeçalho", false, "HTTP/1.1 200 OK\r\n", "X-Gota: g\r\n"},
      {"linhas do cabeçalho, por thread", true, "HTTP/1.1 200 OK\r\n", "X-Gota: g\r\n"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    PythonPeer par(PeerScript("tls_peer.py"), {certificado.Cert, certificado.Key, "hs", "h", "w:" + ToHex(c.inicio),
                                               "drip:50:200:" + ToHex(c.gota)});
    ASSERT_NE(par.Port, 0);
    auto ssl = FachadaOpenSSL();
    ssl->CarregarCertificado();
    ssl->SetTimeOut(tempo);
    ssl->SetTimeOutPorThread(c.porThread);
    const std::string url = "https://127.0.0.1:" + std::to_string(par.Port) + "/";
    const auto inicio = std::chrono::steady_clock::now();
    const std::string mensagem = MessageOf([&] { ssl->Enviar(StatusEnvelope("4.00"), url, kAcao); });
    EXPECT_LT(std::chrono::steady_clock::now() - inicio, std::chrono::milliseconds(10 * tempo));
    EXPECT_NE(mensagem.find(MensagemTempoEsgotado(url)), std::string::npos) << mensagem;
  }
}

// Sending is bounded on both paths, by the one rule: a server that reads
// nothing of an 8 MB lot ends the call at the time-out, the worker given up
// on the threaded path lets go of the send lock at once (the next send goes
// through) and the facade's end waits for no send; a lot of 512 KiB read at
// 64 KB/s goes through with the default time-out, on both paths at once.
TEST(DFeHttpOpenSSL, SendingIsBoundedOnBothPaths) {
  const SelfSignedCert certificado;
  const std::string ok = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok";
  std::vector<std::thread> caminhos;
  for (const bool porThread : {false, true}) {
    caminhos.emplace_back([&, porThread] {
      SCOPED_TRACE(porThread);
      PythonPeer lento(PeerScript("tls_peer.py"), {certificado.Cert, certificado.Key, "hs", "h",
                                                   "pace:64000:" + std::to_string(512 << 10), "w:" + ToHex(ok), "eof"});
      ASSERT_NE(lento.Port, 0);
      auto ssl = FachadaOpenSSL();
      ssl->SetTimeOut(5000);
      ssl->SetTimeOutPorThread(porThread);
      // In a thread of its own, a failure is a message, not an exception.
      std::string resposta;
      EXPECT_EQ(MessageOf([&] {
                  resposta = ssl->Enviar(std::string(512 << 10, 'l'),
                                         "https://127.0.0.1:" + std::to_string(lento.Port) + "/", kAcao);
                }),
                "(no error)");
      EXPECT_EQ(resposta, "ok");
      EXPECT_EQ(lento.Read("paced"), std::to_string(512 << 10));
    });
  }
  for (const bool porThread : {false, true}) {
    SCOPED_TRACE(porThread);
    auto ssl = FachadaOpenSSL();
    ssl->SetTimeOut(1000);
    ssl->SetTimeOutPorThread(porThread);
    PythonPeer surdo(PeerScript("tls_peer.py"), {certificado.Cert, certificado.Key, "hs", "h", "stall:60"});
    ASSERT_NE(surdo.Port, 0);
    const std::string url = "https://127.0.0.1:" + std::to_string(surdo.Port) + "/";
    std::string mensagem;
    EXPECT_LT(Timed([&] { mensagem = MessageOf([&] { ssl->Enviar(std::string(8 << 20, 'x'), url, kAcao); }); }),
              std::chrono::seconds(30));
    EXPECT_NE(mensagem.find(MensagemTempoEsgotado(url)), std::string::npos) << mensagem;
    PythonPeer pronto(PeerScript("tls_peer.py"),
                      {certificado.Cert, certificado.Key, "hs", "h", "w:" + ToHex(ok), "eof"});
    ASSERT_NE(pronto.Port, 0);
    EXPECT_EQ(ssl->Enviar("<a/>", "https://127.0.0.1:" + std::to_string(pronto.Port) + "/", kAcao), "ok");
    EXPECT_LT(Timed([&] { ssl.reset(); }), std::chrono::seconds(30));
  }
  for (std::thread& caminho : caminhos) caminho.join();
}

// An answer that came whole and empty is an empty answer on both paths,
// not a time-out.
TEST(DFeHttpOpenSSL, AnEmptyAnswerIsAnEmptyAnswerOnBothPaths) {
  const SelfSignedCert certificado;
  for (const bool porThread : {false, true}) {
    SCOPED_TRACE(porThread);
    PythonPeer par(PeerScript("tls_peer.py"), {certificado.Cert, certificado.Key, "hs", "h",
                                               "w:" + ToHex("HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n"), "eof"});
    ASSERT_NE(par.Port, 0);
    auto ssl = FachadaOpenSSL();
    ssl->SetTimeOutPorThread(porThread);
    std::string resposta = "?";
    EXPECT_EQ(MessageOf([&] {
                resposta =
                    ssl->Enviar(StatusEnvelope("4.00"), "https://127.0.0.1:" + std::to_string(par.Port) + "/", kAcao);
              }),
              "(no error)");
    EXPECT_EQ(resposta, "");
  }
}

// Content-Length lines that give no one length are refused with the
// values quoted, and nothing of the answer is kept. (The HTTP client's
// tests hold every other kind of such a length.)
TEST(DFeHttpOpenSSL, LengthsThatGiveNoOneLengthAreRefused) {
  const SelfSignedCert certificado;
  const struct {
    std::string cabeca;
    std::string motivo;
  } casos[] = {
      {"Content-Length: 7\r\nContent-Length: 5",
       "Resposta do webservice com tamanhos (Content-Length) divergentes: \"7\" e \"5\""},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.cabeca);
    PythonPeer par(PeerScript("tls_peer.py"),
                   {certificado.Cert, certificado.Key, "hs", "h",
                    "w:" + ToHex("HTTP/1.1 200 OK\r\n" + c.cabeca + "\r\n\r\nhello"), "eof"});
    ASSERT_NE(par.Port, 0);
    auto ssl = FachadaOpenSSL();
    const std::string url = "https://127.0.0.1:" + std::to_string(par.Port) + "/";
    EXPECT_EQ(MessageOf([&] { ssl->Enviar(StatusEnvelope("4.00"), url, kAcao); }),
              "Erro Interno: 0\r\nURL: " + url + "\r\n" + c.motivo + "\r\n" + std::string(kRequisicaoEnviada));
    EXPECT_EQ(ssl->HTTPResultCode(), 200);
    EXPECT_EQ(ssl->SSLHttpClass().DataResp().Size(), 0);
  }
}

// --- The transport over the SOAP request class alone ------------------------------------------------

// openssl s_server again: it leaves a POST unanswered, so the request is
// given up once its log shows the handshake that verified the certificate
// the request handle presented. Without the certificate the handshake
// fails.
TEST(DFeHttpIndy, ADemandingServerVerifiesTheCertificate) {
  DemandingServer servidor;
  ASSERT_NE(servidor.Port, 0);
  auto ssl = FachadaDe(TSSLHttpLib::httpIndy);
  ssl->SetTimeOut(10 * PatienceMs);
  ssl->CarregarCertificado();
  std::atomic<bool> terminou{false};
  std::string erro;
  std::thread envio([&] {
    erro = MessageOf([&] { ssl->Enviar(StatusEnvelope("4.00"), servidor.Url(), kAcao); });
    terminou = true;
  });
  const bool verificado = WaitUntil([&] {
    const std::string log = servidor.Server.Log();
    return log.find("CN = 06.157.250/0001-16") != std::string::npos && log.find("verify return:1") != std::string::npos;
  });
  ssl->SSLHttpClass().Abortar();
  EXPECT_TRUE(WaitUntil([&] { return terminou.load(); }));
  envio.join();
  EXPECT_TRUE(verificado) << servidor.Server.Log();
  EXPECT_TRUE(erro.starts_with("Erro Interno: ")) << erro;

  ssl->SetUseCertificateHTTP(false);
  EXPECT_THROW(ssl->Enviar(StatusEnvelope("4.00"), servidor.Url(), kAcao), EQuilDFeException);
  EXPECT_EQ(ssl->InternalErrorCode(), 10091);
  EXPECT_EQ(ssl->HTTPResultCode(), 0);
}

// An Abortar that comes once Execute has begun, before the request goes
// out (here: while it is being configured), gives that request up.
TEST(DFeHttpIndy, AbortarBeforeTheRequestGoesOutGivesItUp) {
  class TIndyQueDesiste : public TDFeHttpIndy {
  public:
    using TDFeHttpIndy::TDFeHttpIndy;
    void ConfigConnection() override {
      Abortar();
      TDFeHttpIndy::ConfigConnection();
    }
  };
  StandIn sefaz;
  auto ssl = FachadaDe(TSSLHttpLib::httpIndy);
  ssl->SetFabricaHttp(TSSLHttpLib::httpIndy, [](TDFeSSL& s) { return std::make_unique<TIndyQueDesiste>(s); });
  ssl->SetSSLHttpLib(TSSLHttpLib::httpOpenSSL);
  ssl->SetSSLHttpLib(TSSLHttpLib::httpIndy);
  EXPECT_TRUE(MessageOf([&] {
                ssl->Enviar(StatusEnvelope("4.00"), sefaz.Url(kStatus), kAcao);
              }).starts_with("Erro Interno: 10053\r\nURL: "));
  EXPECT_EQ(sefaz.Server.Recebidas(), 0);
}

}  // namespace
}  // namespace quil
