#include <gtest/gtest.h>

#include "xml/Signature.h"

namespace quil {
namespace {

TSignature Filled() {
  TSignature s;
  s.URI = "#NFe35170358716523000119550010000000301000000300";
  s.DigestValue = "ZGlnZXN0";
  s.SignatureValue = "c2lnbmF0dXJl";
  s.X509Certificate = "Y2VydA==";
  return s;
}

void ExpectEmpty(const TSignature& s) {
  EXPECT_EQ(s.URI, "");
  EXPECT_EQ(s.DigestValue, "");
  EXPECT_EQ(s.SignatureValue, "");
  EXPECT_EQ(s.X509Certificate, "");
}

TEST(Signature, StartsEmptyAndClearEmptiesAgain) {
  TSignature s;
  ExpectEmpty(s);
  s = Filled();
  s.Clear();
  ExpectEmpty(s);
}

TEST(Signature, AssignCopiesTheFourValuesFromASignatureOnly) {
  const TSignature source = Filled();
  TSignature copy;
  copy.Assign(&source);
  EXPECT_EQ(copy.URI, source.URI);
  EXPECT_EQ(copy.DigestValue, source.DigestValue);
  EXPECT_EQ(copy.SignatureValue, source.SignatureValue);
  EXPECT_EQ(copy.X509Certificate, source.X509Certificate);

  TSignature other;
  other.Assign(source);
  EXPECT_EQ(other.X509Certificate, "Y2VydA==");

  struct NotASignature : TPersistent {
  } notASignature;
  EXPECT_THROW(copy.Assign(&notASignature), EConvertError);
  EXPECT_EQ(copy.URI, source.URI);
}

}  // namespace
}  // namespace quil
