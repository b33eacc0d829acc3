#pragma once
// A text handed to libxml2's parser a part at a time: given it whole, the
// parser would copy all of it into memory of its own first. The two
// parsers that follow a text by its bytes (the read tree and the search of
// an element's bytes) read it so.
#include <algorithm>
#include <cstring>
#include <string_view>

#include "xml/QuilLibXml2.h"

namespace quil::detail {

// Parses AText through AContext, whose handlers see it; the document libxml2
// builds (nullptr when its handlers build none) is the caller's to free.
inline xmlDocPtr LerEmPartes(xmlParserCtxtPtr AContext, std::string_view AText, const char* AEncoding, int AOptions) {
  std::string_view rest = AText;
  const auto give = [](void* AContext, char* ABuffer, int ASize) -> int {
    auto& left = *static_cast<std::string_view*>(AContext);
    const size_t size = std::min(left.size(), static_cast<size_t>(std::max(ASize, 0)));
    std::memcpy(ABuffer, left.data(), size);
    left.remove_prefix(size);
    return static_cast<int>(size);
  };
  return quil::xmlCtxtReadIO(AContext, give, nullptr, &rest, nullptr, AEncoding, AOptions);
}

}  // namespace quil::detail
