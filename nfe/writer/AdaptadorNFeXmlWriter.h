#pragma once
// The NF-e XML writer as the document component works through it
// (INFeXmlWriter, which the component declares): the options a document
// item sets before each generation reach the writer's own, and the text
// and alerts of the run come back.
#include <string>
#include <string_view>

#include "nfe/component/NFeInterfaces.h"
#include "nfe/model/NFe.h"
#include "nfe/writer/NFeXmlWriter.h"

namespace quil {

class TAdaptadorNFeXmlWriter : public INFeXmlWriter {
public:
  // ANFe is the model to write; the adapter does not own it.
  explicit TAdaptadorNFeXmlWriter(TNFe& ANFe) : FWriter(&ANFe) {}

  TNFeXmlWriter& Writer() { return FWriter; }

  void SetOpcoes(const TNFeXmlWriterOpcoes& Opcoes) override;
  void SetIdCSRT(int AValue) override { FWriter.SetIdCSRT(AValue); }
  void SetCSRT(std::string_view AValue) override { FWriter.SetCSRT(AValue); }
  bool GerarXml() override { return FWriter.GerarXml(); }
  std::string Xml() const override { return FWriter.Document().Xml(); }
  const TStrings& ListaDeAlertas() const override { return FWriter.ListaDeAlertas(); }

private:
  TNFeXmlWriter FWriter;
};

}  // namespace quil
