#include "security/DFeHttpOpenSSL.h"

#include <openssl/x509.h>
#include <openssl/x509_vfy.h>

#include <array>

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
      return metodo || LibVersionIsGreaterThan1_0_0() ? metodo : SslMethodV23();
    }
  }
}

}  // namespace

std::string_view SSLTypeName(TSSLType AValue) {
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
  FLastErrorMsg = std::move(Mensagem);
  throw EQuilDFeException(FLastErrorMsg);
}

void TDFeHttpOpenSSL::ConfigConnection() {
  TDFeSSLHttpClass::ConfigConnection();
  THTTPSend& http = *FHTTPSend;
  http.Clear();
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
    ssl.PFX.clear();
    ssl.KeyPassword.clear();
  }
  ssl.Ciphers = "DEFAULT@SECLEVEL=0";
  ssl.VerifyCert = !FpDFeSSL.CertificadosCA().empty();
  ssl.SetCertCAFile(FpDFeSSL.CertificadosCA());
  http.SetMaxBodySize(FpDFeSSL.TamanhoMaximoResposta());

  const TSSLType tipo = FpDFeSSL.SSLType();
  if (!MetodoTLS(tipo)) Falhar(OpenSSLversion(0) + ", não suporta " + std::string(SSLTypeName(tipo)));
  ssl.SSLType = tipo;

  const int tempo = FpDFeSSL.TimeOut();
  TTCPBlockSocket& sock = http.Sock();
  http.SetTimeout(tempo);
  sock.SetTimeout(tempo);
  sock.SetConnectionTimeout(tempo);
  sock.SetNonblockSendTimeout(tempo);
  sock.SetSocksTimeout(tempo);
  sock.SetHTTPTunnelTimeout(tempo);
  sock.SetInterPacketTimeout(false);

  if (FDataReq.Size() > 0) http.Document().WriteBytes(FDataReq.Bytes());
  http.SetAddPortNumberToHost(false);
}

std::string TDFeHttpOpenSSL::GetLastErrorDesc() {
  if (!FMotivo.empty()) return FMotivo;
  const std::string& texto = FHTTPSend->Sock().LastErrorDesc();
  return texto.empty() ? FLastErrorMsg : texto;
}

void TDFeHttpOpenSSL::Execute() {
  TDFeSSLHttpClass::Execute();
  THTTPSend& http = *FHTTPSend;
  const bool ok = http.HTTPMethod(FMethod, FURL);
  FpHTTPResultCode = http.ResultCode();
  FpInternalErrorCode = http.Sock().LastError();
  if (http.BodyTooLarge()) {
    FMotivo = MensagemRespostaExcedida(http.MaxBodySize());
  } else if (!ok && http.Sock().SSL().VerifyCert && FpInternalErrorCode == WSASYSNOTREADY) {
    // The handshake keeps the chain's verdict.
    const int veredito = http.Sock().SSL().GetVerifyCert();
    if (veredito != X509_V_OK)
      FMotivo = "Certificado do servidor não é confiável: " + std::string(X509_verify_cert_error_string(veredito));
  }
  if (!ok)
    Falhar("Erro Interno: " + std::to_string(FpInternalErrorCode) +
           "\r\nErro HTTP: " + std::to_string(FpHTTPResultCode) + "\r\nURL: " + FURL + "\r\n" + GetLastErrorDesc());
  FDataResp.Clear();
  FDataResp.WriteBytes(http.Document().Bytes());
  FDataResp.SetPosition(0);
  FHeaderResp.Clear();
  for (const std::string& linha : http.Headers()) FHeaderResp.Add(linha);
}

void TDFeHttpOpenSSL::Abortar() {
  // Closing the socket under a wait of another thread could close a socket
  // that took its number meanwhile; the client's abort ends the wait
  // instead.
  FHTTPSend->Abort();
}

}  // namespace quil
