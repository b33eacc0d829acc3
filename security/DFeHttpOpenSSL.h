#pragma once
// The HTTPS transport of the security facade over the library's own HTTP
// client and its OpenSSL TLS plug-in: the client certificate goes out from
// the certificate provider's PFX data, with the facade's password; proxy,
// TLS version and time-outs come from the facade.
//
// The server's certificate is verified, chain and name, when the facade
// names CA certificates (CertificadosCA), and not otherwise; the TLS
// plug-in runs at the lowest security level, so that the old certificates
// (1024-bit keys, SHA-1 signatures) the offices still hold can be
// presented. An answer is read up to the facade's TamanhoMaximoResposta
// and no further.
//
// Abortar may come from another thread while Execute runs: it ends the
// running request's socket waits, and a request that has not reached its
// socket yet gives up when it does.
#include <memory>
#include <string>

#include "nfe/component/DFeSSL.h"

namespace quil {

class THTTPSend;

class TDFeHttpOpenSSL : public TDFeSSLHttpClass {
public:
  explicit TDFeHttpOpenSSL(TDFeSSL& ADFeSSL);
  ~TDFeHttpOpenSSL() override;

  std::unique_ptr<TDFeSSLHttpClass> Criar(TDFeSSL& ADFeSSL) const override;

  // The facade's settings and the request into the HTTP client. A TLS
  // version OpenSSL has no method for raises "<OpenSSL's version>, não
  // suporta <version>".
  void ConfigConnection() override;
  // Why the last request failed, in this transport's words (MotivoDaFalha);
  // else the socket's last error text, else the last message this
  // transport raised.
  std::string GetLastErrorDesc() override;
  // A request that fails raises "Erro Interno: ", the socket's error, the
  // address and why. HTTPResultCode is the server's status, 0 when no
  // status line came.
  void Execute() override;
  void Abortar() override;
  std::shared_ptr<const TProgressBound> Progresso() const override;

  THTTPSend& HTTPSend() const { return *FHTTPSend; }

private:
  [[noreturn]] void Falhar(std::string Mensagem);
  // What failed, from how far the request got: the connection, TLS (a
  // server certificate refused named as such), the sending, a head that
  // did not come or passed its bound, an answer past the bound, cut short
  // ("... após X de Y bytes") or badly framed (its lengths or chunks
  // refused, said as the HTTP client says it); a time-out in the one
  // wording of MensagemTempoEsgotado.
  std::string MotivoDaFalha() const;

  std::unique_ptr<THTTPSend> FHTTPSend;
  std::string FLastErrorMsg;
  std::string FMotivo;
};

// The name of a TLS version choice ("LT_TLSv1_2").
std::string_view SSLTypeName(TSSLType AValue);

}  // namespace quil
