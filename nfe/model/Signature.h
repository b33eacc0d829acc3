#pragma once
// The four values of the XML signature block of a signed document.
#include <string>

#include "nfe/model/ModelBase.h"

namespace quil {

class TSignature : public TModelAssign<TSignature> {
public:
  // The "URI" attribute of Reference: for an NF-e, "#NFe" and the access key.
  std::string URI;
  // The Base64 texts of DigestValue, SignatureValue and X509Certificate.
  std::string DigestValue;
  std::string SignatureValue;
  std::string X509Certificate;

  void Clear() {
    URI.clear();
    DigestValue.clear();
    SignatureValue.clear();
    X509Certificate.clear();
  }
};

}  // namespace quil
