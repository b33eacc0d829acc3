/*
 * Builds the web services of one document component and runs the two operations that need more
 * than a single call. Each service gets a pointer to that component, and those that work on notes
 * also share its note collection, so the component must outlive this set. Sending puts the lot
 * through the sending service and, unless a synchronous answer settled it, hands the receipt over
 * to the receipt query. Voiding checks the taxpayer number, fills the voiding service and runs it.
 */
#include "webservices/WebServicesNFe.h"

#include <string>

#include "foundation/util/QuilUtilStrings.h"
#include "nfe/component/DFeException.h"
#include "nfe/component/DFeUtil.h"
#include "nfe/component/QuilNFe.h"
#include "webservices/EventoNFe.h"
#include "webservices/NFeEventoDistribuicao.h"
#include "webservices/NFeWebServices.h"

namespace quil {

TWebServices::TWebServices(TQuilNFe& AOwner) : FQuilNFe(AOwner) {
  FStatusServico = std::make_unique<TNFeStatusServico>(&AOwner);
  FEnviar = std::make_unique<TNFeRecepcao>(&AOwner, &AOwner.NotasFiscais());
  FRetorno = std::make_unique<TNFeRetRecepcao>(&AOwner, &AOwner.NotasFiscais());
  FRecibo = std::make_unique<TNFeRecibo>(&AOwner, &AOwner.NotasFiscais());
  FConsulta = std::make_unique<TNFeConsulta>(&AOwner, &AOwner.NotasFiscais());
  FInutilizacao = std::make_unique<TNFeInutilizacao>(&AOwner);
  FConsultaCadastro = std::make_unique<TNFeConsultaCadastro>(&AOwner);
  // The component must already hold its event request here; one that is no TEventoNFe reaches the
  // service as a null pointer.
  FEnvEvento = std::make_unique<TNFeEnvEvento>(&AOwner, dynamic_cast<TEventoNFe*>(&AOwner.EventoNFe()));
  FAdministrarCSCNFCe = std::make_unique<TAdministrarCSCNFCe>(&AOwner);
  FDistribuicaoDFe = std::make_unique<TDistribuicaoDFe>(&AOwner);
  FEnvioWebService = std::make_unique<TNFeEnvioWebService>(&AOwner);
}

// Defined here, where the service classes are complete: the header only declares them, and
// unique_ptr cannot delete an incomplete type.
TWebServices::~TWebServices() = default;

IServicoNFe& TWebServices::Enviar() { return *FEnviar; }
IServicoNFe& TWebServices::Retorno() { return *FRetorno; }
INFeConsulta& TWebServices::Consulta() { return *FConsulta; }
INFeEnvEvento& TWebServices::EnvEvento() { return *FEnvEvento; }
IAdministrarCSCNFCe& TWebServices::AdministrarCSCNFCe() { return *FAdministrarCSCNFCe; }
IDistribuicaoDFe& TWebServices::DistribuicaoDFe() { return *FDistribuicaoDFe; }

bool TWebServices::Envia(int64_t ALote, bool ASincrono, bool AZipado) {
  return Envia(std::to_string(ALote), ASincrono, AZipado);
}

bool TWebServices::Envia(std::string_view ALote, bool ASincrono, bool AZipado) {
  FEnviar->Clear();
  FRetorno->Clear();
  FEnviar->SetLote(ALote);
  FEnviar->SetSincrono(ASincrono);
  FEnviar->SetZipado(AZipado);
  // An authority may take a lot asynchronously though asked for a
  // synchronous answer: its receipt is then queried, not the lot sent again.
  // Done only when every note is authorized; a failure the log handler
  // takes is still no success.
  const bool recebido = FEnviar->Executar();
  const bool assincronoAfinal = ASincrono && FEnviar->cStat() == 103 && !FEnviar->Recibo().empty();
  if (!recebido && !assincronoAfinal) {
    FQuilNFe.GerarException(FEnviar->Msg());
    return false;
  }
  // A synchronous lot ends here, without a receipt query. An asynchronous one, or one answered
  // with 103 and a receipt, goes on.
  if (ASincrono && !assincronoAfinal) return true;

  FRetorno->SetRecibo(FEnviar->Recibo());
  return FQuilNFe.Executou(*FRetorno);
}

bool TWebServices::Inutiliza(std::string_view ACNPJ, std::string_view AJustificativa, int Ano, int Modelo, int Serie,
                             int NumeroInicial, int NumeroFinal) {
  // Punctuation is dropped before the check, and a bad number raises before any setter runs, so
  // the service keeps its earlier values.
  const std::string cnpj = OnlyNumber(ACNPJ);
  if (!DFeUtil::ValidarCNPJouCPF(cnpj)) throw EQuilNFeException("CNPJ: " + cnpj + ", inválido.");
  FInutilizacao->SetCNPJ(cnpj);
  FInutilizacao->SetModelo(Modelo);
  FInutilizacao->SetSerie(Serie);
  FInutilizacao->SetAno(Ano);
  FInutilizacao->SetNumeroInicial(NumeroInicial);
  FInutilizacao->SetNumeroFinal(NumeroFinal);
  FInutilizacao->SetJustificativa(AJustificativa);
  return FQuilNFe.Executou(*FInutilizacao);
}

}  // namespace quil
