#pragma once
// Invoice texts read into the document model as a document item reads a
// downloaded invoice: a fresh TNFe and its reader for each text.
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/Harness.h"
#include "nfe/component/NFeXmlReader.h"
#include "xml/QuilLibXml2.h"

namespace quil::bench {

// The case's texts, read before the clock runs; a text the reader refuses
// stops the benchmark.
inline TCall ReadInvoices(const std::string& Case) {
  InitLibXml2Interface();
  auto texts = std::make_shared<std::vector<std::string>>(CaseTexts(Case));
  return [texts] {
    for (const std::string& text : *texts) {
      TNFe nfe;
      TNFeXmlReader reader(&nfe);
      reader.SetArquivo(text);
      if (!reader.LerXml()) throw std::runtime_error("the reader failed");
      Keep(nfe.Det.Count());
    }
  };
}

}  // namespace quil::bench
