#include "foundation/util/WebAddress.h"

#include "foundation/runtime/Utf8.h"

namespace quil {

namespace {

// No blank, no control character, and text.
bool IsPlainAddress(std::string_view Text) {
  for (const char c : Text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte <= 0x20 || byte == 0x7F) return false;
  }
  return IsValidUtf8(Text);
}

}  // namespace

bool IsWebAddress(std::string_view Text) {
  size_t rest = 0;
  if (StartsText("https://", Text))
    rest = 8;
  else if (StartsText("http://", Text))
    rest = 7;
  else
    return false;
  // "https:///etc/passwd" names no host: some handlers take it for a file.
  if (rest >= Text.size() || Text[rest] == '/' || Text[rest] == '?' || Text[rest] == '#') return false;
  return IsPlainAddress(Text);
}

bool IsMailtoAddress(std::string_view Text) {
  return StartsText("mailto:", Text) && Text.size() > 7 && IsPlainAddress(Text);
}

}  // namespace quil
