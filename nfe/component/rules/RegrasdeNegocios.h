#pragma once
// The business rules of the authorities' reception services, checked on a
// document before it is sent, so that a document the authority would reject
// with a known code is caught here.
//
// The NF-e component only declares the hook; a program (or a test) that
// wants its documents checked installs these rules into its component, and
// from then on NotaFiscal::ValidarRegrasdeNegocios and
// TNotasFiscais::ValidarRegrasdeNegocios run them.
#include "nfe/component/NotaFiscal.h"
#include "nfe/component/QuilNFe.h"

namespace quil {

// Makes AComponente's documents run the rules below.
void InstalarRegrasdeNegocios(TQuilNFe& AComponente);

// Checks ANota, a document of AComponente, against every rule, in the
// authorities' order, without stopping at the first failure. Each failed rule
// adds one line (the rejection code and text, then CR LF); when any failed,
// the lines follow the header "Erro(s) nas Regras de negócios da nota: ",
// the document's number and CR LF. ANota's ErroRegrasdeNegocios receives the
// text (empty when every rule passed); the result says whether it is empty.
//
// "Now" is the clock in the time zone the component's configuration selects;
// the document and the configuration are read, never changed, and nothing is
// raised for a failed rule, whatever the model holds.
bool ValidarRegrasdeNegocios(NotaFiscal& ANota, TQuilNFe& AComponente);

}  // namespace quil
