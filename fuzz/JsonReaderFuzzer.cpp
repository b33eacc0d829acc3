// Any bytes through both readers: parsing either succeeds or raises the
// library's exceptions; only a container can be the root (a text whose first
// character after blanks is a scalar never parses), and whatever parses is
// written back as text that parses again into the same tree.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <type_traits>

#include "foundation/json/Json.h"

namespace {

void CheckWrittenTextParses(const quil::TJsonBaseObject& root) {
  for (const bool compact : {true, false}) {
    const std::string text = root.ToJSON(compact);
    const auto again = quil::TJsonBaseObject::ParseUtf8(text);
    if (!again) std::abort();
    // Written text reads back as the same tree.
    if (compact && again->ToJSON(true) != text) std::abort();
  }
}

// The first character after what the reader skips before the root.
template <class CharT>
int FirstSignificant(std::basic_string_view<CharT> text) {
  for (CharT c : text)
    if (static_cast<std::make_unsigned_t<CharT>>(c) >= 33) return c;
  return -1;
}

template <class CharT, class ParseFn>
void Exercise(std::basic_string_view<CharT> text, ParseFn parse) {
  try {
    if (const auto root = parse()) {
      const int first = FirstSignificant(text);
      if (first != '{' && first != '[') std::abort();
      CheckWrittenTextParses(*root);
    }
  } catch (const quil::EJsonException&) {
  } catch (const quil::EConvertError&) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  Exercise(bytes, [&] { return quil::TJsonBaseObject::ParseUtf8(bytes); });
  std::u16string units(size / 2, u'\0');
  for (size_t i = 0; i < units.size(); ++i) units[i] = static_cast<char16_t>(data[2 * i] | (data[2 * i + 1] << 8));
  const std::u16string_view text(units);
  Exercise(text, [&] { return quil::TJsonBaseObject::Parse(text); });
  return 0;
}
