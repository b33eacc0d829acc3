#pragma once
// Invoice texts read into the document model as a document item reads a
// downloaded invoice: a fresh TNFe and its reader for each text.
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "bench/Harness.h"
#include "nfe/component/NFeXmlReader.h"
#include "xml/QuilLibXml2.h"

namespace quil::bench {

// One text read into Nfe by a reader of its own: copied by the reader, or
// taken when handed over. A text the reader refuses stops the benchmark.
template <typename TText>
void ReadInvoice(TNFe& Nfe, TText&& Text) {
  TNFeXmlReader reader(&Nfe);
  reader.SetArquivo(std::forward<TText>(Text));
  if (!reader.LerXml()) throw std::runtime_error("the reader failed");
}

// The case's texts, read before the clock runs.
inline TCall ReadInvoices(const std::string& Case) {
  InitLibXml2Interface();
  auto texts = std::make_shared<std::vector<std::string>>(CaseTexts(Case));
  return [texts] {
    for (const std::string& text : *texts) {
      TNFe nfe;
      ReadInvoice(nfe, text);
      Keep(nfe.Det.Count());
    }
  };
}

}  // namespace quil::bench
