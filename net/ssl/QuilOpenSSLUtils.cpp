/*
 * Turns PEM text into its binary DER bytes and formats OpenSSL's queued errors for messages. The
 * flag here is separate from the binding's own loaded state.
 */
#include "net/ssl/QuilOpenSSLUtils.h"

#include "foundation/codecs/Codecs.h"
#include "foundation/runtime/StringList.h"
#include "foundation/runtime/Utf8.h"
#include "net/ssl/OpenSSLExt.h"

namespace quil {

bool OpenSSLLoaded = false;

bool StringIsPEM(std::string_view Value) {
  // END counts only after BEGIN.
  const size_t begin = Value.find("BEGIN");
  return begin != std::string_view::npos && Value.find("END", begin) != std::string_view::npos;
}

std::string ConvertPEMToASN1(std::string_view Value) {
  if (!StringIsPEM(Value)) return {};
  TStringList lines;
  lines.SetText(Value);
  const auto contains = [](const std::string& Upper, std::initializer_list<std::string_view> Marks) {
    for (std::string_view m : Marks)
      if (Upper.find(m) != std::string::npos) return true;
    return false;
  };
  int i = 0;
  while (i < lines.Count() && !contains(UpperCase(lines[i]), {"BEGIN CERTIFICATE", "BEGIN RSA", "BEGIN PRIVATE"})) ++i;
  std::string data;
  // Starts past the marker line; if none was found, the loop is skipped and the data stays empty.
  for (++i; i < lines.Count(); ++i) {
    const std::string line = lines[i];
    if (contains(UpperCase(line), {"END CERTIFICATE", "END RSA", "END PRIVATE"})) break;
    // A blank line ends the header lines some RSA keys carry, so what was gathered before it is
    // discarded.
    if (Trim(line).empty())
      data.clear();
    else
      data += line;
  }
  return DecodeBase64(data);
}

std::string GetLastOpenSSLError() {
  // Removes the error it reports from the queue.
  const unsigned long e = OpenSSLExt::ErrGetError();
  std::string text;
  OpenSSLExt::ErrErrorString(e, text, 1024);
  return "Error: " + std::to_string(static_cast<int>(e)) + " - " + text;
}

void FreeOpenSSL() {
  if (!OpenSSLLoaded) return;
  OpenSSLExt::EVPcleanup();
  OpenSSLLoaded = false;
}

}  // namespace quil
