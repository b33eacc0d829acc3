#pragma once
// The NF-e web services of one component, each created once and reused
// for every call, and the two operations that combine them: a lot sent and
// its receipt queried until the documents have their protocols, and a
// range of numbers voided. A refusal is raised with the service's reason.
#include <cstdint>
#include <memory>
#include <string_view>

#include "nfe/component/NFeInterfaces.h"

namespace quil {

class TQuilNFe;
class TNFeStatusServico;
class TNFeRecepcao;
class TNFeRetRecepcao;
class TNFeRecibo;
class TNFeConsulta;
class TNFeInutilizacao;
class TNFeConsultaCadastro;
class TNFeEnvEvento;
class TAdministrarCSCNFCe;
class TDistribuicaoDFe;
class TNFeEnvioWebService;

class TWebServices : public IWebServices {
public:
  explicit TWebServices(TQuilNFe& AOwner);
  ~TWebServices() override;
  TWebServices(const TWebServices&) = delete;
  TWebServices& operator=(const TWebServices&) = delete;

  TQuilNFe& QuilNFe() const { return FQuilNFe; }
  TNFeStatusServico& StatusServico() const { return *FStatusServico; }
  IServicoNFe& Enviar() override;
  IServicoNFe& Retorno() override;
  TNFeRecepcao& EnviarNFe() const { return *FEnviar; }
  TNFeRetRecepcao& RetornoNFe() const { return *FRetorno; }
  TNFeRecibo& Recibo() const { return *FRecibo; }
  INFeConsulta& Consulta() override;
  TNFeConsulta& ConsultaNFe() const { return *FConsulta; }
  TNFeInutilizacao& Inutilizacao() const { return *FInutilizacao; }
  TNFeConsultaCadastro& ConsultaCadastro() const { return *FConsultaCadastro; }
  INFeEnvEvento& EnvEvento() override;
  IAdministrarCSCNFCe& AdministrarCSCNFCe() override;
  IDistribuicaoDFe& DistribuicaoDFe() override;
  TNFeEnvioWebService& EnvioWebService() const { return *FEnvioWebService; }

  bool Envia(int64_t ALote, bool ASincrono = false, bool AZipado = false);
  bool Envia(std::string_view ALote, bool ASincrono, bool AZipado) override;
  bool Inutiliza(std::string_view ACNPJ, std::string_view AJustificativa, int Ano, int Modelo, int Serie,
                 int NumeroInicial, int NumeroFinal) override;

private:
  TQuilNFe& FQuilNFe;
  std::unique_ptr<TNFeStatusServico> FStatusServico;
  std::unique_ptr<TNFeRecepcao> FEnviar;
  std::unique_ptr<TNFeRetRecepcao> FRetorno;
  std::unique_ptr<TNFeRecibo> FRecibo;
  std::unique_ptr<TNFeConsulta> FConsulta;
  std::unique_ptr<TNFeInutilizacao> FInutilizacao;
  std::unique_ptr<TNFeConsultaCadastro> FConsultaCadastro;
  std::unique_ptr<TNFeEnvEvento> FEnvEvento;
  std::unique_ptr<TAdministrarCSCNFCe> FAdministrarCSCNFCe;
  std::unique_ptr<TDistribuicaoDFe> FDistribuicaoDFe;
  std::unique_ptr<TNFeEnvioWebService> FEnvioWebService;
};

}  // namespace quil
