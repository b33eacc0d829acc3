// Any bytes through the document model, as received documents reach it:
// loaded as text and from a stream, and imported as a fragment into a
// built document. Whatever loads is walked (names, kinds, every text of
// every element, attribute and declaration) and written; what is written
// loads again and is written the same way. The only failure the model may
// raise is its own exception: a text that does not parse, an entity
// expansion past its bound.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "foundation/runtime/Streams.h"
#include "xml/QuilXmlDocument.h"

namespace {

// Every object of the subtree, each text read whole; an expansion past the
// bound ends the walk with the model's exception.
void Walk(quil::TQuilXmlNode* node) {
  node->Name();
  node->LocalName();
  node->NodeType();
  node->Content();
  for (quil::TQuilXmlAttribute* attribute : node->Attributes()) {
    attribute->Name();
    attribute->Content();
  }
  for (quil::TQuilXmlNamespace* ns : node->Namespaces()) {
    ns->Prefixo();
    ns->Content();
  }
  for (quil::TQuilXmlNode* child : node->Childrens()) Walk(child);
}

// The written text loads again and writes the same.
void Reload(const quil::TQuilXmlDocument& document) {
  const std::string written = document.Xml();
  quil::TQuilXmlDocument again;
  try {
    again.LoadFromXml(written);
  } catch (const quil::EQuilXmlException&) {
    std::abort();
  }
  if (again.Xml() != written) std::abort();
}

void Exercise(quil::TQuilXmlDocument& document) {
  if (document.Root() == nullptr) return;
  try {
    Walk(document.Root());
    document.Root()->OuterXml();
  } catch (const quil::EQuilXmlException&) {
  }
  Reload(document);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  {
    quil::TQuilXmlDocument document;
    try {
      document.LoadFromXml(bytes);
    } catch (const quil::EQuilXmlException&) {
    }
    Exercise(document);
  }
  {
    quil::TQuilXmlDocument document;
    quil::TStringStream stream(bytes);
    try {
      document.LoadFromStream(stream);
    } catch (const quil::EQuilXmlException&) {
    }
    Exercise(document);
  }
  {
    quil::TQuilXmlDocument document("r");
    try {
      document.Root()->ImportXml(bytes);
    } catch (const quil::EQuilXmlException&) {
    }
    Exercise(document);
  }
  return 0;
}
