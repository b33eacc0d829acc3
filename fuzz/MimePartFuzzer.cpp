// Received mail is untrusted: any bytes through both readers of a part tree.
// The input's first empty line parts the header lines from the body bytes.
// Every part is decoded, the tree is composed again, and what it composes
// reads again; none of it may crash, loop or read out of bounds.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "foundation/runtime/StringList.h"
#include "net/mail/MimeMess.h"
#include "net/mail/MimePart.h"

namespace {

void DecodeAll(quil::TMimePart& Part) {
  Part.DecodePart();
  for (int n = 0; n < Part.GetSubPartCount(); ++n) DecodeAll(*Part.GetSubPart(n));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const size_t split = bytes.find("\r\n\r\n");
  const std::string_view head = bytes.substr(0, split);
  const std::string_view body = split == std::string_view::npos ? std::string_view() : bytes.substr(split + 4);

  quil::TStringList header;
  header.SetText(head);
  quil::TMimeMess fromBytes;
  quil::TMemoryStream stream;
  stream.WriteBytes(body);
  fromBytes.DecodeMessageBinary(header, stream);
  DecodeAll(fromBytes.MessagePart());
  fromBytes.MessagePart().ComposeParts();

  quil::TMimeMess fromLines;
  fromLines.Lines().SetText(bytes);
  fromLines.DecodeMessage();
  DecodeAll(fromLines.MessagePart());
  fromLines.MessagePart().ComposeParts();

  quil::TMimeMess again;
  again.Lines().Assign(fromLines.MessagePart().Lines());
  again.DecodeMessage();
  DecodeAll(again.MessagePart());
  return 0;
}
