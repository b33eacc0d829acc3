#pragma once
// The stand-in tax authority: the authorities' web services are out of
// reach, so the signing, transport and service code is tried against this.
// HTTPS on 127.0.0.1 (its own self-signed certificate) that asks every
// client for its certificate and, after the handshake, checks it against
// the test certificates it was given: a client without one is closed before
// any answer; an unknown certificate is answered cStat 280, one outside its
// dates 281, in the shape of the service called.
//
// Requests are routed by the address (/<section>/<service> of the services
// INI the stand-in writes for its port, ServicosIniDoSefaz) and by the
// namespace of the body element (".../wsdl/<operation>"); a SOAP action is
// never needed, and whatever came (the SOAPAction header, an action= of the
// Content-Type) is kept and logged. An operation the address does not
// serve, or an envelope that is no SOAP 1.2 envelope, gets a SOAP Fault
// with HTTP 500. Operations are answered by the handlers registered for
// them; the service status (layout 4.00 and older), the lots and their
// receipts (SefazLotes.h), the events, the distribution and the protocol
// query (SefazEventos.h), the voiding of numbers (SefazInutilizacao.h), the
// NFC-e security code (SefazCsc.h) and the taxpayer register
// (SefazCadastro.h) are built in, and so is an echo on /eco that answers
// with the request's body element. A zipped message
// ("nfeDadosMsgZip", gzip in Base64) is unpacked before anything looks at it.
//
// Controls on /controle (query parameters, no certificate needed) change
// how the answers go out, until changed again:
//   atraso=<ms>             wait before each answer
//   travar=1|0              answer nothing until the client hangs up
//   http=<status>|0         the answers' HTTP status instead of their own
//   resposta=normal|vazia|malformada   the body as built, empty, or cut short
//   cstat=<n>|0, xmotivo=<text>        every answer carries that cStat
//   envio=tamanho|partes    answers with their length or in chunks
//   conexao=manter|fechar   connections kept for more requests or closed
//   tls=1.2|todas           handshakes of TLS 1.2 only, or any version
//   verificacoes=sim|nao    off: no client certificate needed nor checked
//   envelope=soap|soap-indentado|env   how the answer envelopes are written
//                           (SefazSoap.h)
//   sincrono=sim|nao        nao: a synchronous lot gets a receipt (103)
//   processando=<n>         a lot's receipt answers 105 that many times first
//   denegar=<n>|0           the n-th document of each lot is denied (302)
//                           (SefazLotes.h)
//   nsu=<n>                 the distribution numbers its items from n + 1
//                           (SefazEventos.h)
//   limpar=1                everything back to its default (first)
// The answer lists the controls in force, one "name=value" a line.
//
// Before a handler sees a message, the stand-in runs the checks an
// authority applies to any message (SefazVerificacoes.h) and refuses a
// message that fails one with its cStat, in the operation's shape; a POST
// to /controle/verificar runs them alone on the posted message and answers
// "cStat=<n>" and "xMotivo=<reason>" lines (0 and empty when it passes). A
// check whose program was stopped gives no verdict: the request is answered
// a SOAP Fault (soap:Receiver, HTTP 500) that says why, or on the check-only
// path 500 with that reason.
//
// The latest requests are kept (Requisicoes): their heads, bodies, client
// certificates, where they went and what they were answered, as many as
// fit in the record's limit (16 MiB of heads, bodies and answers unless
// set; older ones go first). Nothing else a request held outlives its
// answer, and the bodies being read are bounded for the whole server and
// per client (the HTTP layer's body budget, THttpServer).
//
// Threads: requests are served on the HTTP layer's workers; handlers run
// there, any number at once.
#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "foundation/runtime/DateTime.h"
#include "server/http/HttpServer.h"
#include "server/sefaz/SefazCadastro.h"
#include "server/sefaz/SefazCsc.h"
#include "server/sefaz/SefazEventos.h"
#include "server/sefaz/SefazInutilizacao.h"
#include "server/sefaz/SefazLotes.h"
#include "server/sefaz/SefazSoap.h"
#include "server/sefaz/SefazVerificacoes.h"

namespace quil {

struct TSefazCertificadoCliente {
  // SHA-1 of the certificate in upper-case hexadecimal; empty when the
  // client sent none.
  std::string ImpressaoDigital;
  std::string Sujeito;
  // Validity, UTC.
  TDateTime Inicio = 0;
  TDateTime Fim = 0;
};

// One request as it came, and what became of it.
struct TSefazRequisicao {
  // 1, 2, ... in the order they came; and on their connection.
  int Numero = 0;
  int NumeroNaConexao = 0;
  std::string Metodo;
  std::string Alvo;
  std::string Versao;
  std::vector<std::pair<std::string, std::string>> Cabecalhos;
  std::string Corpo;
  // "TLSv1.2"
  std::string Tls;
  TSefazCertificadoCliente Certificado;
  // The SOAPAction header as sent, quotes and all, and whether there was one;
  // the action= parameter of the Content-Type.
  bool TemSoapAction = false;
  std::string SoapAction;
  std::string AcaoContentType;
  // Where it went: the section and the service of the address, the
  // operation of the body element's namespace.
  std::string Autorizador;
  std::string Servico;
  std::string Operacao;
  // The answer: its HTTP status (0 when the connection was closed without
  // one), its cStat (0 when it carried none) and its body.
  int StatusHttp = 0;
  int CStat = 0;
  std::string Resposta;
  // What a failed message check found (xmllint's or xmlsec1's words).
  std::string Verificacao;
};

enum class TSefazFormaResposta { Normal, Vazia, Malformada };

// The encoding of the answers: UTF-8; ISO-8859-1 named in the XML
// declaration and in the Content-Type's charset; or ISO-8859-1 named in
// the charset alone, the text without a declaration.
enum class TSefazCodificacao { Utf8, Latin1, Latin1SoNoCabecalho };

struct TSefazControles {
  int Atraso = 0;
  bool Travar = false;
  int StatusHttp = 0;
  TSefazFormaResposta Resposta = TSefazFormaResposta::Normal;
  int CStat = 0;
  std::string XMotivo;
  bool EmPartes = false;
  bool Fechar = false;
  bool SomenteTls12 = false;
  bool Verificacoes = true;
  TSefazEnvelope Envelope = TSefazEnvelope::Soap;
  // Queries of a receipt answered 105 before its protocols come.
  int Processando = 0;
  // False: a lot asking for a synchronous answer gets a receipt (103), as
  // an authority that takes it asynchronously after all.
  bool Sincrono = true;
  // The document (1, 2, ... in its lot) denied with 302; 0 for none.
  int Denegar = 0;
  // The distribution numbers its items from this + 1 (SefazEventos.h).
  int64_t BaseNSU = 0;
  TSefazCodificacao Codificacao = TSefazCodificacao::Utf8;
};

// Bytes of requests the record keeps unless set otherwise.
inline constexpr int64_t SefazLimiteRegistro = int64_t{16} << 20;

// A request routed to an operation, as its handler gets it.
struct TSefazPedido {
  const TSefazRequisicao& Requisicao;
  const TMensagemSoap& Mensagem;
  const TSefazOperacao& Operacao;
  // The section of the address ("NFe_SP_H") and what it tells: the
  // environment ("1" production, "2" homologation) and, for a state's own
  // section, the state's code ("35"); empty when it tells nothing.
  std::string Autorizador;
  std::string TpAmb;
  std::string CUF;
  // How the answer's envelope is written.
  TSefazEnvelope Envelope = TSefazEnvelope::Soap;
  // The controls in force when the request came.
  TSefazControles Controles;
  // The message as its text: the body element's content, unpacked (gzip in
  // Base64) when it came in "nfeDadosMsgZip".
  std::string Dados;
};

struct TSefazResposta {
  int StatusHttp = 200;
  // The cStat the answer carries, for the record.
  int CStat = 0;
  std::string Corpo;
};

// How an operation is answered: its own answer, and the answer refusing a
// request with a cStat (and its reason) in the operation's shape.
struct TSefazTratamento {
  std::function<TSefazResposta(const TSefazPedido&)> Responder;
  std::function<TSefazResposta(const TSefazPedido&, int CStat, std::string_view XMotivo)> Rejeitar;
};

// The authorities' reason for a cStat the stand-in answers; empty for one
// it does not know.
std::string SefazMotivo(int CStat);
// The stand-in's version of its application ("verAplic").
inline constexpr std::string_view SefazVerAplic = "QUIL-SEFAZ_1.0";
// Now, in the authorities' time (UTC-3), as "AAAA-MM-DDThh:mm:ss-03:00".
std::string SefazAgora();

class TSefazServer {
public:
  // On 127.0.0.1; port "0" takes a free one.
  explicit TSefazServer(std::string Port = "0");
  ~TSefazServer();
  TSefazServer(const TSefazServer&) = delete;
  TSefazServer& operator=(const TSefazServer&) = delete;

  // EHttpServerError when the port is taken.
  void Start();
  void Stop();
  int Port() const { return FHttp.Port(); }
  bool Parado() const { return FHttp.Stopped(); }
  // Stops by itself after that many milliseconds without a connection.
  void SetIdleStop(int Milliseconds) { FHttp.SetIdleStop(Milliseconds); }
  // The idle time of its clients (THttpServer::SetRequestTimeout).
  void SetRequestTimeout(int Milliseconds) { FHttp.SetRequestTimeout(Milliseconds); }

  // A test certificate (PEM or DER): its holder is known. EHttpServerError
  // for bytes that are no certificate.
  void AdicionarCertificado(std::string_view Certificado);

  // The folder of the schema files the messages are checked against; empty
  // (the default) skips that check.
  void SetPastaSchemas(std::string_view Pasta);
  // The message checks on a message, as a request's would run.
  TSefazVerificacao Verificar(std::string_view Mensagem) const;

  // The certificate and key (DER) the stand-in presents to its clients in
  // place of the self-signed one it makes at Start; both empty: that one.
  // Before Start.
  void SetCertificadoServidor(std::string_view CertificadoDer, std::string_view ChaveDer);

  // The stand-in's own key and certificate (PEM files), which sign the
  // answers that carry a signature.
  void SetChaveAssinatura(std::string_view ChavePem, std::string_view CertificadoPem);
  // Retorno signed over its element Elemento (SefazVerificacoes.h); without
  // a key, as it is. EHttpServerError when it cannot be signed.
  std::string AssinarRetorno(std::string_view Retorno, std::string_view Elemento) const;

  // The services INI for this stand-in's port (after Start).
  std::string ServicosIni(bool ComVersoesAnteriores = false) const;

  TSefazControles Controles() const;
  void SetControles(const TSefazControles& Controles);

  // The latest requests answered (or closed without an answer), in the
  // order they ended.
  std::vector<TSefazRequisicao> Requisicoes() const;
  void LimparRequisicoes();
  // Bytes of heads, bodies and answers the record keeps; 0 keeps none.
  void SetLimiteRegistro(int64_t Bytes);
  // How many requests have arrived whole, answered or not yet.
  int Recebidas() const { return FNumero; }

  // An entry of the taxpayer register (an infCad element).
  void AdicionarCadastro(std::string_view InfCad) { FCadastro.Adicionar(InfCad); }

  // The operation's handler from now on.
  void Registrar(std::string_view Operacao, TSefazTratamento Tratamento);

  // One line per request once answered; from the server's threads, one
  // call at a time.
  std::function<void(const std::string&)> OnLog;

private:
  void Atender(THttpExchange& Exchange);
  // The controls path: applies the parameters of the query; the answer.
  std::string Controlar(std::string_view Consulta, int& Status);
  // The answer to a request for an operation, or to the echo.
  TSefazResposta Servir(TSefazRequisicao& Requisicao, const TSefazControles& Controles, std::string_view Caminho,
                        const THttpTls& Tls);
  // cStat 280 or 281 for a certificate not known or out of its dates; 0
  // when it passes.
  int ChecarCertificado(const THttpTls& Tls) const;
  void AplicarTls(bool SomenteTls12);
  // Under FLock: keeps R in the record (none: nothing new), the oldest
  // going while the record is past its limit.
  void GuardarNoRegistro(const TSefazRequisicao* R);

  THttpServer FHttp;
  std::atomic<int> FNumero{0};
  mutable std::mutex FLock;
  TSefazControles FControles;
  std::set<std::string> FConhecidos;
  std::string FPastaSchemas;
  std::string FChavePem;
  std::string FCertificadoPem;
  std::deque<TSefazRequisicao> FRequisicoes;
  int64_t FTamanhoRegistro = 0;
  int64_t FLimiteRegistro = SefazLimiteRegistro;
  std::vector<std::pair<std::string, TSefazTratamento>> FTratamentos;
  TSefazLotes FLotes;
  TSefazEventos FEventos;
  TSefazInutilizacao FInutilizacao;
  TSefazCsc FCsc;
  TSefazCadastro FCadastro;
};

}  // namespace quil
