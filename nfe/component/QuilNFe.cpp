#include "nfe/component/QuilNFe.h"

#include "foundation/util/QuilUtilBase.h"
#include "foundation/util/QuilUtilFiles.h"

namespace quil {

TQuilNFe::TQuilNFe(TComponent* AOwner) : TQuilDFe(AOwner, TCriacaoAdiada{}) { Inicializar(); }

std::unique_ptr<TConfiguracoes> TQuilNFe::CreateConfiguracoes() { return std::make_unique<TConfiguracoesNFe>(this); }

TConfiguracoesNFe* TQuilNFe::Configuracoes() const {
  return static_cast<TConfiguracoesNFe*>(TQuilDFe::Configuracoes());
}

std::string TQuilNFe::GetNomeModeloDFe() { return ModeloDFToPrefixo(Configuracoes()->Geral()->ModeloDF()); }

std::string TQuilNFe::GetNameSpaceURI() { return std::string(NAME_SPACE_NFE); }

std::string TQuilNFe::NomeServicoToNomeSchema(std::string_view NomeServico) {
  bool ok = false;
  const TLayOut layout = ServicoToLayOut(ok, NomeServico);
  return ok ? SchemaNFeToStr(LayOutToSchema(layout)) : std::string();
}

void TQuilNFe::LerServicoDeParams(TLayOut LayOutServico, double& Versao, std::string& URL, std::string& Servico,
                                  std::string& SoapAction) {
  const TConfiguracoesNFe& conf = *Configuracoes();
  Versao = VersaoDFToDbl(conf.Geral()->VersaoDF());
  URL.clear();
  Servico.clear();
  SoapAction.clear();
  // In contingency the virtual authorisers answer whatever the state.
  std::string autorizador;
  switch (conf.Geral()->FormaEmissao()) {
    case TqmtTipoEmissao::teSVCAN:
      autorizador = "SVC-AN";
      break;
    case TqmtTipoEmissao::teSVCRS:
      autorizador = "SVC-RS";
      break;
    default:
      autorizador = conf.WebServices()->UF();
      break;
  }
  TQuilDFe::LerServicoDeParams(GetNomeModeloDFe(), autorizador, conf.WebServices()->Ambiente(),
                               LayOutToServico(LayOutServico), Versao, URL, Servico, SoapAction);
}

std::string TQuilNFe::LerVersaoDeParams(TLayOut LayOutServico) {
  const TConfiguracoesNFe& conf = *Configuracoes();
  const double versao = LerVersaoDeParams(GetNomeModeloDFe(), conf.WebServices()->UF(), conf.WebServices()->Ambiente(),
                                          LayOutToServico(LayOutServico), VersaoDFToDbl(conf.Geral()->VersaoDF()));
  return FloatToString(versao, '.', "0.00");
}

std::string TQuilNFe::GerarNomeArqSchema(TLayOut ALayOut, double VersaoServico) {
  const std::string nomeSchema = NomeServicoToNomeSchema(LayOutToServico(ALayOut));
  if (nomeSchema.empty()) return {};
  double versao = VersaoServico;
  std::string arquivo;
  AchaArquivoSchema(nomeSchema, versao, arquivo);
  return arquivo;
}

std::string TQuilNFe::GerarNomeArqSchemaEvento(TSchemaNFe ASchemaEventoNFe, double VersaoServico) {
  if (VersaoServico == 0) return {};
  // EPEC has one schema per model.
  const std::string modelo = ASchemaEventoNFe == TSchemaNFe::schEnvEPEC ? GetNomeModeloDFe() : std::string();
  return PathWithDelim(Configuracoes()->Arquivos()->GetPathSchemas()) + SchemaEventoToStr(ASchemaEventoNFe) + modelo +
         "_v" + FloatToString(VersaoServico, '.', "0.00") + ".xsd";
}

}  // namespace quil
