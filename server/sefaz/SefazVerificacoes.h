#pragma once
// The checks an authority applies to any message before it looks at what
// the message asks, in the authority's order; the first that fails gives
// the cStat of the refusal:
//   402  bytes that are not UTF-8
//   404  a namespace prefix in the message ("ds:Signature")
//   588  edit characters (CR, LF, tab) between the tags
//   215  the message against its schema (xmllint's reason kept)
//   290  a signature's X509Certificate that is not a known test certificate
//   291  that certificate outside its dates
//   297  a signature whose digest or value does not verify (xmlsec1)
// Signatures are checked inside the message taken as the root of its own
// document, as an authority sees it: namespace declarations leaking from
// the envelope or from a lot into a signed element break its digest.
//
// The schema check and the signature check run the programs xmllint and
// xmlsec1; the stand-in is a test tool, and they are the oracles. A program
// is bounded as every wait on a peer is, by its progress: it is stopped
// (killed, and reaped) when neither its output nor its processor time moves
// for the idle time, when it writes more than its output limit, or when it
// has used its processor time; a check whose program was stopped, or could
// not run, raises ESefazPrograma, naming which, for no verdict came.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/runtime/Exceptions.h"

namespace quil {

QUIL_DECLARE_EXCEPTION(ESefazPrograma, Exception)

// The bounds of a program a check runs.
struct TSefazLimitesPrograma {
  // Milliseconds in which its output or its processor time must move.
  int Ocioso = 15000;
  // Bytes of its output (standard output and error together).
  int64_t Saida = int64_t{1} << 20;
  // Seconds of processor time.
  int Processador = 60;
};

struct TSefazSaidaPrograma {
  // Its exit code; -1 when it did not exit by itself (stopped, killed by a
  // signal, or never run).
  int Codigo = -1;
  // Its standard output and error together.
  std::string Texto;
  // Why it was stopped, or could not run; empty when it ran to its end.
  std::string Erro;
};

// Runs the program (Argumentos[0], a path; no shell) with no input, within
// the bounds, and waits for it, or for its stop.
TSefazSaidaPrograma RodarPrograma(const std::vector<std::string>& Argumentos,
                                  const TSefazLimitesPrograma& Limites = {});

struct TSefazVerificacao {
  // 0 when every check passed.
  int CStat = 0;
  // The authority's reason, and what the check found.
  std::string Motivo;
  std::string Detalhe;
};

struct TSefazOpcoesVerificacao {
  // The folder of the schema files ("consStatServ_v4.00.xsd"); empty skips
  // the schema check. A message whose schema is not there is not checked.
  std::string PastaSchemas;
  // Whether a certificate (DER) belongs to the known test certificates.
  std::function<bool(std::string_view Der)> CertificadoConhecido;
};

// The checks on the message as it came (its own bytes, from the body
// element of the envelope). ESefazPrograma when a check's program was
// stopped or could not run.
TSefazVerificacao VerificarMensagem(std::string_view Mensagem, const TSefazOpcoesVerificacao& Opcoes);

// The message against one schema file (xmllint): 215 with xmllint's
// words when it fails; ESefazPrograma when xmllint was stopped or could not
// run.
TSefazVerificacao VerificarSchema(std::string_view Mensagem, const std::string& ArquivoSchema);

// An answer (one document, no XML declaration) with the signature the
// schemas let some answers carry ("retInutNFe", "retEvento"): over its
// element Elemento ("infInut", "infEvento") by that element's Id, as the
// root's last child, in the authorities' algorithms (c14n, RSA-SHA1), made
// by xmlsec1 with the key and certificate (PEM files). Empty, with the
// reason in Erro (xmlsec1's words, or why it was stopped), when it cannot
// be signed.
std::string AssinarRetorno(std::string_view Retorno, std::string_view Elemento, const std::string& ChavePem,
                           const std::string& CertificadoPem, std::string& Erro);

}  // namespace quil
