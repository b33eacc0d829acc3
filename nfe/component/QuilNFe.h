#pragma once
// The NF-e component: the document component for NF-e (model 55) and NFC-e
// (model 65). Here: its configuration, its model's name and namespace, and
// its web-service address and schema lookups by layout, with the contingency
// authorisers chosen by the configured emission type.
#include <memory>
#include <string>
#include <string_view>

#include "nfe/component/ConfiguracoesNFe.h"
#include "nfe/component/QuilDFe.h"
#include "nfe/model/ConversaoNFe.h"

namespace quil {

// The namespace of the national NF-e layout.
inline constexpr std::string_view NAME_SPACE_NFE = "http://www.portalfiscal.inf.br/nfe";

class TQuilNFe : public TQuilDFe {
public:
  explicit TQuilNFe(TComponent* AOwner = nullptr);

  TConfiguracoesNFe* Configuracoes() const;

  // "NFCe" for the model 65, else "NFe".
  std::string GetNomeModeloDFe() override;
  std::string GetNameSpaceURI() override;
  // Through the service's layout and that layout's schema; empty for a name
  // that is no service.
  std::string NomeServicoToNomeSchema(std::string_view NomeServico) override;

  using TQuilDFe::LerServicoDeParams;
  using TQuilDFe::LerVersaoDeParams;
  // The configured model, environment and layout version; the authoriser is
  // the configured state, or the contingency authoriser of the emission type.
  void LerServicoDeParams(TLayOut LayOutServico, double& Versao, std::string& URL, std::string& Servico,
                          std::string& SoapAction);
  // The version the lookup settles on for the configured state, "0.00".
  std::string LerVersaoDeParams(TLayOut LayOutServico);
  // The schema file of the layout's service for the version (with its
  // folder); empty when the service has no schema or no file qualifies.
  std::string GerarNomeArqSchema(TLayOut ALayOut, double VersaoServico);
  // The event schema's file name in the schema folder (not looked for);
  // empty for version 0.
  std::string GerarNomeArqSchemaEvento(TSchemaNFe ASchemaEventoNFe, double VersaoServico);

protected:
  std::unique_ptr<TConfiguracoes> CreateConfiguracoes() override;
};

}  // namespace quil
