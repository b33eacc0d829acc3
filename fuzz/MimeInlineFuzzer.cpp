// Header words from untrusted mail: any bytes through the decoder, into the
// local charset and into UTF-8. And the other way: any local text encoded
// into words decodes back to itself, unless it holds one of the five bytes
// Windows-1252 leaves unassigned (they cannot reach UTF-8 and back).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "net/mail/MimeChar.h"
#include "net/mail/MimeInline.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  quil::InlineDecode(bytes, quil::CP1252);
  quil::InlineDecode(bytes, quil::UTF_8);

  if (bytes.find_first_of("\x81\x8D\x8F\x90\x9D") == std::string_view::npos) {
    const std::string words = quil::InlineEncode(bytes, quil::CP1252, quil::UTF_8);
    for (unsigned char c : words)
      if (c >= 0x80) std::abort();
    if (quil::InlineDecode(words, quil::CP1252) != bytes) std::abort();
  }
  return 0;
}
