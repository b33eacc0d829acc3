/*
 * Sends a request through the library's HTTP client over OpenSSL and explains in words what went
 * wrong when it fails. ConfigConnection wipes the client, which is reused, and loads it with the
 * facade's settings; Execute runs the request and copies body and headers back. On a failure
 * MotivoDaFalha works out the reason from the state the client is left in, so it has to run before
 * that client is cleared again. The reason stays in FMotivo and the full message in FLastErrorMsg,
 * where GetLastErrorDesc finds them after the exception.
 */
#include "security/DFeHttpOpenSSL.h"

#include <openssl/x509.h>
#include <openssl/x509_vfy.h>

#include <array>

#include "foundation/runtime/FileReading.h"
#include "net/http/HttpSend.h"
#include "net/socket/SocketApi.h"
#include "net/ssl/SslOpenSSLLib.h"
#include "nfe/component/DFeException.h"

namespace quil {

namespace {

using namespace ssl_openssl_lib;

// How often a socket wait looks whether the request was given up.
constexpr int kPassoDoAbandono = 50;

// The OpenSSL method of a TLS version choice; none when this OpenSSL lacks
// it.
const ssl_method_st* MetodoTLS(TSSLType ATipo) {
  switch (ATipo) {
    case LT_SSLv2:
      return SslMethodV2();
    case LT_SSLv3:
      return SslMethodV3();
    case LT_TLSv1:
      return SslMethodTLSV1();
    case LT_TLSv1_1:
      return SslMethodTLSV11();
    case LT_TLSv1_2:
      return SslMethodTLSV12();
    default: {
      const ssl_method_st* metodo = SslMethodTLS();
      // The general method covers LT_all and the choices without a case of their own. Only when it
      // is missing and the library is not newer than 1.0.0 does SslMethodV23 stand in; on a newer
      // one the null stays and ConfigConnection raises.
      return metodo || LibVersionIsGreaterThan1_0_0() ? metodo : SslMethodV23();
    }
  }
}

}  // namespace

std::string_view SSLTypeName(TSSLType AValue) {
  // Indexed by the enum's value, so the order must be that of TSSLType: value 5 gives
  // "LT_TLSv1_2". A value past the end gives an empty name.
  static constexpr std::array<std::string_view, 8> nomes = {"LT_all",     "LT_SSLv2",   "LT_SSLv3",   "LT_TLSv1",
                                                            "LT_TLSv1_1", "LT_TLSv1_2", "LT_TLSv1_3", "LT_SSHv2"};
  const auto i = static_cast<size_t>(AValue);
  return i < nomes.size() ? nomes[i] : std::string_view();
}

TDFeHttpOpenSSL::TDFeHttpOpenSSL(TDFeSSL& ADFeSSL)
    : TDFeSSLHttpClass(ADFeSSL), FHTTPSend(std::make_unique<THTTPSend>()) {
  FHTTPSend->Sock().SetHeartbeatRate(kPassoDoAbandono);
}

TDFeHttpOpenSSL::~TDFeHttpOpenSSL() = default;

std::unique_ptr<TDFeSSLHttpClass> TDFeHttpOpenSSL::Criar(TDFeSSL& ADFeSSL) const {
  return std::make_unique<TDFeHttpOpenSSL>(ADFeSSL);
}

void TDFeHttpOpenSSL::Falhar(std::string Mensagem) {
  // Stored before the throw, so that GetLastErrorDesc can still give the message once the
  // exception is caught.
  FLastErrorMsg = std::move(Mensagem);
  throw EQuilDFeException(FLastErrorMsg);
}

void TDFeHttpOpenSSL::ConfigConnection() {
  TDFeSSLHttpClass::ConfigConnection();
  THTTPSend& http = *FHTTPSend;
  http.Clear();
  // The client's header list serves both ways: Execute reads the answer's headers from it, and
  // without this they would go out with the next request.
  http.Headers().Clear();
  FLastErrorMsg.clear();
  FMotivo.clear();

  http.SetProxyHost(FpDFeSSL.ProxyHost());
  http.SetProxyPort(FpDFeSSL.ProxyPort());
  http.SetProxyUser(FpDFeSSL.ProxyUser());
  http.SetProxyPass(FpDFeSSL.ProxyPass());
  http.SetMimeType(FMimeType);
  http.SetUserAgent("Halvex OpenSSL Quil/1.0");
  http.SetProtocol("1.1");

  if (!FSoapAction.empty()) http.Headers().Add("SOAPAction: \"" + FSoapAction + "\"");
  for (const std::string& linha : FHeaderReq) http.Headers().Add(linha);

  TCustomSSL& ssl = http.Sock().SSL();
  if (FpDFeSSL.UseCertificateHTTP()) {
    ssl.PFX = FpDFeSSL.SSLCryptClass().CertPFXData();
    ssl.KeyPassword = FpDFeSSL.Senha();
  } else {
    // Cleared explicitly, or the certificate and password of an earlier request would stay in the
    // TLS settings.
    ssl.PFX.clear();
    ssl.KeyPassword.clear();
  }
  ssl.Ciphers = "DEFAULT@SECLEVEL=0";
  const std::string& certificadosCA = FpDFeSSL.CertificadosCA();
  // A CA file that is named but missing ends the request here, before any connection, with a
  // reason that names the file.
  if (!certificadosCA.empty() && FileIsMissing(certificadosCA)) {
    FMotivo = "Arquivo de certificados CA não encontrado: " + certificadosCA;
    Falhar(FMotivo);
  }
  ssl.VerifyCert = !certificadosCA.empty();
  ssl.SetCertCAFile(certificadosCA);
  http.SetMaxBodySize(FpDFeSSL.TamanhoMaximoResposta());

  const TSSLType tipo = FpDFeSSL.SSLType();
  // MetodoTLS is called only to test for support; the TLS plug-in receives the choice itself, not
  // the method.
  if (!MetodoTLS(tipo)) Falhar(OpenSSLversion(0) + ", não suporta " + std::string(SSLTypeName(tipo)));
  ssl.SSLType = tipo;

  const int tempo = FpDFeSSL.TimeOut();
  TTCPBlockSocket& sock = http.Sock();
  // One facade value feeds the client and each of the socket's separate limits: connecting,
  // sending, SOCKS and the proxy tunnel.
  http.SetTimeout(tempo);
  sock.SetTimeout(tempo);
  sock.SetConnectionTimeout(tempo);
  sock.SetNonblockSendTimeout(tempo);
  sock.SetSocksTimeout(tempo);
  sock.SetHTTPTunnelTimeout(tempo);

  if (FDataReq.Size() > 0) http.Document().WriteBytes(FDataReq.Bytes());
  http.SetAddPortNumberToHost(false);
}

std::string TDFeHttpOpenSSL::GetLastErrorDesc() {
  if (!FMotivo.empty()) return FMotivo;
  const std::string& texto = FHTTPSend->Sock().LastErrorDesc();
  return texto.empty() ? FLastErrorMsg : texto;
}

// Goes from the most specific cause to the most general. The client's own refusals (body, head,
// framing) come first, then a time-out, which reads the same at whatever step it struck, and only
// then the step the request had reached.
std::string TDFeHttpOpenSSL::MotivoDaFalha() const {
  const THTTPSend& http = *FHTTPSend;
  TTCPBlockSocket& sock = FHTTPSend->Sock();
  if (http.BodyTooLarge()) return MensagemRespostaExcedida(http.MaxBodySize());
  if (http.HeadTooLarge())
    return "Cabeçalhos da resposta maiores que " + std::to_string(THTTPSend::MaxHeadSize) + " bytes";
  if (http.FramingFault() != THTTPFramingFault::hfNone) return "Resposta do webservice com " + http.FramingFaultText();
  const int erro = sock.LastError();
  if (erro == WSAETIMEDOUT) return MensagemTempoEsgotado(FURL);
  // With a proxy it is the proxy that the socket connects to, so the message names it and not the
  // target.
  const std::string endereco = http.ProxyHost().empty() ? http.TargetHost() + ":" + http.TargetPort()
                                                        : "proxy " + http.ProxyHost() + ":" + http.ProxyPort();
  const std::string porque = sock.LastErrorDesc().empty() ? std::string() : ": " + sock.LastErrorDesc();
  switch (http.Step()) {
    case THTTPStep::hsNone:
    case THTTPStep::hsConnect:
      return "Falha na conexão com " + endereco + porque;
    case THTTPStep::hsTLS: {
      // A handshake that reached the server's certificate keeps its
      // verdict; one that did not (no CA certificate read) has none.
      const int veredito = sock.SSL().VerifyCert ? sock.SSL().GetVerifyCert() : X509_V_OK;
      if (veredito != X509_V_OK && veredito != X509_V_ERR_UNSPECIFIED)
        return "Certificado do servidor não é confiável: " + std::string(X509_verify_cert_error_string(veredito));
      return "Falha no TLS com " + endereco + porque;
    }
    case THTTPStep::hsSend:
      return "Falha ao enviar a requisição a " + endereco + porque;
    case THTTPStep::hsHead:
      // A status line that came means the head was cut short; without one the peer closed before
      // any HTTP answer.
      return http.StatusReceived() ? "Cabeçalhos da resposta interrompidos" + porque
                                   : "Conexão encerrada por " + endereco + " sem resposta HTTP" + porque;
    case THTTPStep::hsBody:
    case THTTPStep::hsDone:
      break;
  }
  // The body: the peer hung up (with a reset or not, the same to the
  // answer) or framed it wrongly before its end.
  const int64_t recebidos = FHTTPSend->Document().Size();
  // Here the length was announced, so both figures can be given: 300 bytes received of 1000 reads
  // "após 300 de 1000 bytes".
  if (http.TransferEncoding() == TE_IDENTITY)
    return "Resposta do webservice interrompida após " + std::to_string(recebidos) + " de " +
           std::to_string(http.DownloadSize()) + " bytes";
  // Without a socket error the connection did not break, so the chunks themselves were wrong. With
  // one, the last return adds the socket's text.
  if (http.TransferEncoding() == TE_CHUNKED && erro == 0)
    return "Resposta do webservice com divisão em partes (chunked) inválida após " + std::to_string(recebidos) +
           " bytes";
  return "Resposta do webservice interrompida após " + std::to_string(recebidos) + " bytes" + porque;
}

void TDFeHttpOpenSSL::Execute() {
  TDFeSSLHttpClass::Execute();
  THTTPSend& http = *FHTTPSend;
  const bool ok = http.HTTPMethod(FMethod, FURL);
  // Without a status line no server answered: there is no HTTP status.
  FpHTTPResultCode = http.StatusReceived() ? http.ResultCode() : 0;
  // Both codes are stored before the failure branch, so a caller that catches the exception can
  // still read them.
  FpInternalErrorCode = http.Sock().LastError();
  if (!ok) {
    FMotivo = MotivoDaFalha();
    Falhar("Erro Interno: " + std::to_string(FpInternalErrorCode) + "\r\nURL: " + FURL + "\r\n" + FMotivo);
  }
  // Reached only on success: a failed request puts nothing of its partial body into FDataResp.
  FDataResp.Clear();
  FDataResp.WriteBytes(http.Document().Bytes());
  FDataResp.SetPosition(0);
  FHeaderResp.Clear();
  for (const std::string& linha : http.Headers()) FHeaderResp.Add(linha);
}

std::shared_ptr<const TProgressBound> TDFeHttpOpenSSL::Progresso() const { return FHTTPSend->Progress(); }

void TDFeHttpOpenSSL::Abortar() {
  // Closing the socket under a wait of another thread could close a socket
  // that took its number meanwhile; the client's abort ends the wait
  // instead.
  FHTTPSend->Abort();
}

}  // namespace quil
