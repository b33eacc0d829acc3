// Any bytes as a report variables file: the document is read and every
// "item" goes through the template serializer's attribute reading. The only
// failure allowed is the document's "Invalid file format". What loads is
// saved and read again, which must give the same names and values, but for
// the escaping's one loss: the six characters "&quot;" are written as the
// reference to a double quote, and read back as one.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "foundation/runtime/Streams.h"
#include "report/engine/core/ReportXML.h"
#include "report/engine/model/Variables.h"

namespace {

// What a text reads back as once written.
std::string Written(std::string Text) {
  for (size_t at = 0; (at = Text.find("&quot;", at)) != std::string::npos; ++at) Text.replace(at, 6, "\"");
  return Text;
}

bool SameList(const quil::TqdzVariables& A, const quil::TqdzVariables& B) {
  if (A.Count() != B.Count()) return false;
  for (int i = 0; i < A.Count(); ++i) {
    if (Written(A.Items(i)->Name()) != B.Items(i)->Name()) return false;
    if (Written(quil::VarToStr(A.Items(i)->Value())) != quil::VarToStr(B.Items(i)->Value())) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  quil::TqdzVariables variables;
  quil::TStringStream input(std::string(reinterpret_cast<const char*>(data), size));
  try {
    variables.LoadFromStream(input);
  } catch (const quil::TqdzInvalidXMLException&) {
    if (variables.Count() != 0) std::abort();
    return 0;
  }
  quil::TStringStream saved;
  variables.SaveToStream(saved);
  saved.SetPosition(0);
  quil::TqdzVariables again;
  again.LoadFromStream(saved);
  if (!SameList(variables, again)) std::abort();
  return 0;
}
