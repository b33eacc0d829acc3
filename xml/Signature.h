#pragma once
// The four values of the XML signature block of a signed document, and the
// block written as text through the record's own generator.
#include <string>

#include "foundation/runtime/Component.h"
#include "xml/Gerador.h"

namespace quil {

class TSignature : public TPersistent {
public:
  // The "URI" attribute of Reference: for an NF-e, "#NFe" and the access key.
  std::string URI;
  // The Base64 texts of DigestValue, SignatureValue and X509Certificate.
  std::string DigestValue;
  std::string SignatureValue;
  std::string X509Certificate;

  void Clear();
  // A TSignature source gives its four values; any other goes to the
  // persistent base. The generator is never copied.
  void Assign(const TPersistent* Source) override;
  void Assign(const TSignature& Source) { Assign(static_cast<const TPersistent*>(&Source)); }

  TGerador& Gerador() const { return *FGerador; }
  // The whole signature block into Gerador().ArquivoFormatoXML, empty values
  // as a start and an end tag; true when the generator holds no alert.
  bool GerarXML();

private:
  TGeradorProprio FGerador;
};

}  // namespace quil
