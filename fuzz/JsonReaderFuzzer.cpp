// Any bytes through both readers: parsing either succeeds or raises the
// library's exceptions, and whatever parses is written back as text that
// parses again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "foundation/Json.h"

namespace {

void CheckWrittenTextParses(const quil::TJsonBaseObject& root) {
  for (const bool compact : {true, false}) {
    const std::string text = root.ToJSON(compact);
    const auto again = quil::TJsonBaseObject::ParseUtf8(text);
    if (!again || again->ToJSON(true) .empty()) std::abort();
  }
}

template <class ParseFn>
void Exercise(ParseFn parse) {
  try {
    if (const auto root = parse()) CheckWrittenTextParses(*root);
  } catch (const quil::EJsonException&) {
  } catch (const quil::EConvertError&) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  Exercise([&] { return quil::TJsonBaseObject::ParseUtf8(bytes); });
  std::u16string units(size / 2, u'\0');
  for (size_t i = 0; i < units.size(); ++i) units[i] = static_cast<char16_t>(data[2 * i] | (data[2 * i + 1] << 8));
  Exercise([&] { return quil::TJsonBaseObject::Parse(std::u16string_view(units)); });
  return 0;
}
