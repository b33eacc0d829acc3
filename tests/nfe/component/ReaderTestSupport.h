#pragma once
// What the reader's tests share: reading a text or a file into a model, the
// model flattened into path=value pairs by the model walker, a model with
// the list shapes of another and the defaults everywhere, and the fixtures.
#include <map>
#include <string>

#include "nfe/component/NFeXmlReader.h"
#include "tests/common/TempDir.h"
#include "tests/nfe/model/ModelWalkNFe.h"

namespace quil::test {

inline std::string ReaderFixture(const std::string& Name) {
  return std::string(QUIL_TEST_DATA_DIR) + "/nfe_reader/" + Name;
}

inline std::string SampleFile(const std::string& Name) {
  return std::string(QUIL_TEST_DATA_DIR) + "/samples/nfe/" + Name;
}

inline std::string SchemaFile(const std::string& Package, const std::string& Name) {
  return std::string(QUIL_DATA_DIR) + "/nfe-schemas/" + Package + "/" + Name;
}

// Reads Xml into NFe with a reader of its own; the reader's answer.
inline bool ReadInto(TNFe& NFe, const std::string& Xml) {
  TNFeXmlReader reader(&NFe);
  reader.SetArquivo(Xml);
  return reader.LerXml();
}

// The model as path=value pairs (".Ide.cUF" -> "35", ".Det.Count" -> "2").
inline std::map<std::string, std::string> Pairs(const TNFe& NFe) {
  std::map<std::string, std::string> pairs;
  for (const std::string& line : modeltest::Flatten(NFe).Lines) {
    const size_t eq = line.find('=');
    pairs[line.substr(0, eq)] = line.substr(eq + 1);
  }
  return pairs;
}

// Adds to Target (a fresh model) as many items to every list as Source's
// lists hold, recursively, each item with its class's defaults.
inline void ShapeLike(const TNFe& Source, TNFe& Target) { modeltest::Shape(Source, Target); }

}  // namespace quil::test
