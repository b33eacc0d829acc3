/*
 * Gives the component three factories, each building a converter over the TNFe it is handed. The
 * XML writer and the INI reader need the model alone, while the INI writer also keeps a reference
 * to the component, to look up its line-break setting during the export.
 */
#include "nfe/writer/ini/ConversoresNFe.h"

#include <memory>

#include "nfe/component/Configuracoes.h"
#include "nfe/component/ConfiguracoesNFe.h"
#include "nfe/component/QuilNFe.h"
#include "nfe/writer/AdaptadorNFeXmlWriter.h"
#include "nfe/writer/ini/NFeIniReader.h"
#include "nfe/writer/ini/NFeIniWriter.h"

namespace quil {

namespace {

// The INI writer of an item of the component, which outlives its items.
class TNFeIniWriterDoComponente : public TNFeIniWriter {
public:
  TNFeIniWriterDoComponente(TNFe& ANFe, const TQuilNFe& AComponente) : TNFeIniWriter(ANFe), FComponente(AComponente) {}

  std::string GravarIni() override {
    // Looked up here and not in the constructor, so a setting changed between two exports reaches
    // the second.
    SetQuebraLinha(FComponente.Configuracoes()->WebServices()->QuebradeLinha());
    return TNFeIniWriter::GravarIni();
  }

private:
  const TQuilNFe& FComponente;
};

}  // namespace

void InstalarConversoresNFe(TQuilNFe& ANFe) {
  ANFe.SetFabricaNFeXmlWriter([](TNFe& nfe) { return std::make_unique<TAdaptadorNFeXmlWriter>(nfe); });
  ANFe.SetFabricaNFeIniReader([](TNFe& nfe) { return std::make_unique<TNFeIniReader>(nfe); });
  // Captured by reference: the component must stay in place while this factory or a writer it made
  // is in use.
  ANFe.SetFabricaNFeIniWriter([&ANFe](TNFe& nfe) { return std::make_unique<TNFeIniWriterDoComponente>(nfe, ANFe); });
}

}  // namespace quil
