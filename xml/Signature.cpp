#include "xml/Signature.h"

namespace quil {

void TSignature::Clear() {
  URI.clear();
  DigestValue.clear();
  SignatureValue.clear();
  X509Certificate.clear();
}

void TSignature::Assign(const TPersistent* Source) {
  if (const auto* other = dynamic_cast<const TSignature*>(Source)) {
    URI = other->URI;
    DigestValue = other->DigestValue;
    SignatureValue = other->SignatureValue;
    X509Certificate = other->X509Certificate;
  } else {
    TPersistent::Assign(Source);
  }
}

}  // namespace quil
