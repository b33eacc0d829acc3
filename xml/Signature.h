#pragma once
// The four values of the XML signature block of a signed document.
#include <string>

#include "foundation/runtime/Component.h"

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
  // persistent base.
  void Assign(const TPersistent* Source) override;
  void Assign(const TSignature& Source) { Assign(static_cast<const TPersistent*>(&Source)); }
};

}  // namespace quil
