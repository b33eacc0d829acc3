#pragma once
// The values of the XML signature block of a signed document, with the
// algorithms it was signed with, and the block written as text through the
// record's own generator.
#include <string>
#include <string_view>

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
  // The identifiers of the algorithms the block names; empty for the
  // layout's own (Canonical XML 1.0, RSA with SHA-1, SHA-1). A block
  // written again after signing (a document written anew to add its QR
  // code) must name what it was signed with, or it no longer verifies.
  std::string CanonicalizationMethod;
  std::string SignatureMethod;
  std::string DigestMethod;

  // The identifier each block written names.
  std::string_view Canonicalizacao() const;
  std::string_view MetodoAssinatura() const;
  std::string_view MetodoDigest() const;

  void Clear();
  // A TSignature source gives its values; any other goes to the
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
