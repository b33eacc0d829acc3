#pragma once
// Messages of hostile sizes, made alike for the tests that compare their
// trees with python3's reading and for the benchmark of decoding: many parts
// side by side, multiparts nested deep, and a header as long as a message.
#include <cstdio>
#include <string>
#include <string_view>

#include "foundation/runtime/Streams.h"
#include "foundation/runtime/StringList.h"

namespace quil::test {

// The first header lines of every message here.
inline std::string LargeMessageHead(std::string_view Subject) {
  return "From: Emitente <nfe@example.com>\r\nTo: Destino <contador@example.com>\r\nSubject: " + std::string(Subject) +
         "\r\nDate: Tue, 2 Jan 2024 10:20:30 -0300\r\nMIME-Version: 1.0\r\n";
}

// Count small text parts side by side in one multipart, each with its own
// header lines and a line of text.
inline std::string FlatMessage(int Count) {
  std::string text =
      LargeMessageHead("Notas") + "Content-Type: multipart/mixed; boundary=\"flat-boundary\"\r\n\r\nPreamble line\r\n";
  for (int n = 0; n < Count; ++n) {
    const std::string number = std::to_string(n);
    text += "--flat-boundary\r\nContent-Type: text/plain; charset=us-ascii\r\nContent-Description: part " + number +
            "\r\n\r\nNota " + number + "\r\n";
  }
  return text + "--flat-boundary--\r\nEpilogue line\r\n";
}

// Count parts with neither header lines nor text in one multipart: each is
// its boundary line and the empty line that ends its header.
inline std::string EmptyPartsMessage(int Count) {
  std::string text = LargeMessageHead("Vazias") + "Content-Type: multipart/mixed; boundary=\"e\"\r\n\r\n";
  for (int n = 0; n < Count; ++n) text += "--e\r\n\r\n";
  return text + "--e--\r\n";
}

// The boundary of a nesting level: all of one width, so that none is the
// start of another.
inline std::string NestedBoundary(int Level) {
  char name[16];
  std::snprintf(name, sizeof name, "L%07d", Level);
  return name;
}

// Levels multiparts each inside the one before, a text part innermost.
inline std::string NestedMessage(int Levels) {
  std::string text = LargeMessageHead("Aninhada");
  for (int level = 0; level < Levels; ++level) {
    const std::string boundary = NestedBoundary(level);
    if (level > 0) text += "Content-Description: level " + std::to_string(level) + "\r\n";
    text += "Content-Type: multipart/mixed; boundary=\"" + boundary + "\"\r\n\r\n--" + boundary + "\r\n";
  }
  text += "Content-Type: text/plain; charset=us-ascii\r\n\r\nleaf\r\n";
  for (int level = Levels - 1; level >= 0; --level) text += "--" + NestedBoundary(level) + "--\r\n";
  return text;
}

// A message whose header takes about Bytes bytes, a fifth each in a To list,
// a CC list of quoted names with commas in them, a subject of encoded words
// folded over many lines, a content type with many parameters, and lines
// of its own; a line of text as its body.
inline std::string LargeHeaderMessage(size_t Bytes) {
  const size_t share = Bytes / 5;
  std::string to = "To: ";
  for (int n = 0; to.size() < share; ++n)
    to += "Destino " + std::to_string(n) + " <d" + std::to_string(n) + "@example.com>, ";
  std::string cc = "CC: ";
  for (int n = 0; cc.size() < share; ++n)
    cc += "\"Silva, Ana " + std::to_string(n) + "\" <ana" + std::to_string(n) + "@example.com>, ";
  std::string subject = "Subject: =?utf-8?q?Nota_fiscal?=";
  for (int n = 0; subject.size() < share; ++n) subject += "\r\n =?utf-8?q?n=C2=BA_" + std::to_string(n) + "?=";
  std::string type = "Content-Type: text/plain; charset=\"us-ascii\"";
  for (int n = 0; type.size() < share; ++n) type += "; x-p" + std::to_string(n) + "=v" + std::to_string(n);
  type += "; name=\"nota.txt\"";
  std::string own;
  for (int n = 0; own.size() < share; ++n)
    own += "X-Trace-" + std::to_string(n) + ": hop " + std::to_string(n) + "\r\n";
  return "From: Emitente <nfe@example.com>\r\n" + to + "ultimo@example.com\r\n" + cc + "ultimo@example.com\r\n" +
         subject + "\r\nDate: Tue, 2 Jan 2024 10:20:30 -0300\r\nMIME-Version: 1.0\r\n" + type + "\r\n" + own +
         "\r\nCorpo da mensagem\r\n";
}

// A message given apart, as a server hands it over: its header lines (the
// empty line that ends them left out) and its body bytes.
inline void SplitMessage(const std::string& Message, TStringList& Header, TMemoryStream& Body) {
  const size_t bodyAt = Message.find("\r\n\r\n") + 4;
  Header.SetText(Message.substr(0, bodyAt - 2));
  Body.Clear();
  Body.WriteBytes(Message.substr(bodyAt));
}

}  // namespace quil::test
