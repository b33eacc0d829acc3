// The charset layer's own decoders over any bytes: lenient UTF-8, UTF-7 in
// both forms and the unit reader of every member, each giving whole units.
// Valid UTF-8 goes to units and back unchanged, and so do any units through
// either form of UTF-7.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "foundation/runtime/Utf8.h"
#include "net/mail/MimeChar.h"
#include "net/mail/detail/CharsetCodecs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace quil;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);

  const std::string ucs4 = detail::UTF8toUCS4(bytes);
  if (ucs4.size() % 4 != 0) std::abort();
  if (IsValidUtf8(bytes) && detail::UCS4toUTF8(ucs4) != bytes) std::abort();

  for (const bool modified : {false, true}) {
    const std::string units = detail::UTF7toUCS2(bytes, modified);
    if (units.size() % 2 != 0) std::abort();
    const std::string even(bytes.substr(0, size & ~size_t{1}));
    if (detail::UTF7toUCS2(detail::UCS2toUTF7(even, modified), modified) != even) std::abort();
  }

  if (size > 0) {
    const auto member = static_cast<TMimeChar>(data[0] % MimeCharCount);
    const std::string units = detail::InternalToUcs(bytes.substr(1), member);
    if (units.size() % 2 != 0) std::abort();
    detail::ConvertCharset(bytes.substr(1), member, UTF_8, Replace_None, true, false);
    detail::ConvertCharset(bytes.substr(1), UTF_8, member, Replace_None, true, false);
  }
  return 0;
}
