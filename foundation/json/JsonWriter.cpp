// The JSON writer: the tree walk and the compact and indented output, to
// text, lines, streams and files.
#include <array>
#include <charconv>
#include <cmath>

#include "foundation/json/Json.h"
#include "foundation/json/JsonDateTime.h"
#include "foundation/json/detail/JsonInternal.h"
#include "foundation/runtime/Cp1252.h"
#include "foundation/runtime/Streams.h"
#include "foundation/runtime/StringList.h"
#include "foundation/runtime/Utf8.h"

namespace quil {

namespace {

// Above this many bytes the text collected so far goes to the stream.
constexpr size_t kStreamFlushThreshold = 1048575;

// What each byte becomes inside a JSON string: 0 itself, 'u' a \u00XX
// escape, any other letter the two-character escape with that letter.
constexpr auto kEscapes = [] {
  std::array<char, 256> table{};
  for (int c = 0; c < 32; ++c) table[c] = 'u';
  table['\b'] = 'b';
  table['\t'] = 't';
  table['\n'] = 'n';
  table['\f'] = 'f';
  table['\r'] = 'r';
  table['"'] = '"';
  table['\\'] = '\\';
  return table;
}();

std::string_view Preamble(TJsonEncoding encoding) {
  switch (encoding) {
    case TJsonEncoding::UTF8:
      return "\xEF\xBB\xBF";
    case TJsonEncoding::UTF16LE:
      return "\xFF\xFE";
    case TJsonEncoding::UTF16BE:
      return "\xFE\xFF";
    default:
      return {};
  }
}

std::string EncodeText(std::string_view text, TJsonEncoding encoding) {
  switch (encoding) {
    case TJsonEncoding::ANSI:
      return Utf8ToCp1252(text);
    case TJsonEncoding::UTF16LE:
    case TJsonEncoding::UTF16BE: {
      const std::u16string units = Utf8ToUtf16(text);
      std::string bytes(units.size() * 2, '\0');
      const bool bigEndian = encoding == TJsonEncoding::UTF16BE;
      for (size_t i = 0; i < units.size(); ++i) {
        bytes[2 * i + (bigEndian ? 1 : 0)] = static_cast<char>(units[i] & 0xFF);
        bytes[2 * i + (bigEndian ? 0 : 1)] = static_cast<char>(units[i] >> 8);
      }
      return bytes;
    }
    default:
      return std::string(text);
  }
}

}  // namespace

namespace {

template <class Text>
void AppendEscaped(Text& Out, std::string_view S) {
  static constexpr char kHex[] = "0123456789abcdef";
  size_t runStart = 0;
  for (size_t i = 0; i < S.size(); ++i) {
    const char escape = kEscapes[static_cast<unsigned char>(S[i])];
    if (escape == 0) continue;
    Out.append(S.data() + runStart, i - runStart);
    runStart = i + 1;
    if (escape == 'u') {
      const auto c = static_cast<unsigned char>(S[i]);
      const char unicode[6] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 15]};
      Out.append(unicode, 6);
    } else {
      const char pair[2] = {'\\', escape};
      Out.append(pair, 2);
    }
  }
  Out.append(S.data() + runStart, S.size() - runStart);
}

}  // namespace

void AppendJsonEscaped(std::string& Out, std::string_view S) { AppendEscaped(Out, S); }
void AppendJsonEscaped(TJsonStringBuilder& Out, std::string_view S) { AppendEscaped(Out, S); }

std::string TJsonBaseObject::StrToJSONStr(std::string_view S) {
  std::string out;
  out.reserve(S.size());
  AppendJsonEscaped(out, S);
  return out;
}

// --- The writer ------------------------------------------------------------------------

void TJsonOutputWriter::Init(bool Compact, TStream* Stream, TJsonEncoding Encoding, TStrings* Lines) {
  FCompact = Compact && Lines == nullptr;
  FStream = Stream;
  FEncoding = Encoding;
  FLines = Lines;
  FLastType = ltInitial;
  FIndent = 0;
  // Skips the many small steps of growth at the start of large documents.
  FStringBuffer.Reserve(16384);
  if (!FCompact) {
    FIndents.clear();
    for (int n = 0; n <= 4; ++n) {
      std::string indent;
      for (int k = 0; k < n; ++k) indent += JsonSerializationConfig.IndentChar;
      FIndents.push_back(std::move(indent));
    }
  }
}

void TJsonOutputWriter::FlushLastLine() {
  if (FLastLine.empty()) return;
  if (FLines) {
    FLines->Add(std::string(FLastLine.view()));
  } else {
    FStringBuffer += FLastLine;
    FStringBuffer += JsonSerializationConfig.LineBreak;
    StreamFlushIfFull();
  }
  FLastLine.clear();
}

void TJsonOutputWriter::StartLine() {
  FlushLastLine();
  while (FIndent >= static_cast<int>(FIndents.size()))
    FIndents.push_back(FIndents.back() + JsonSerializationConfig.IndentChar);
  FLastLine = FIndents[FIndent];
}

void TJsonOutputWriter::StreamFlushIfFull() {
  if (FStream && FStringBuffer.size() > kStreamFlushThreshold) StreamFlush();
}

void TJsonOutputWriter::StreamFlush() {
  if (FStringBuffer.empty()) return;
  if (FEncoding == TJsonEncoding::UTF8 || FEncoding == TJsonEncoding::Default) {
    FStream->WriteBytes(FStringBuffer);
  } else {
    FStreamEncodingBuffer = EncodeText(FStringBuffer, FEncoding);
    FStream->WriteBytes(FStreamEncodingBuffer);
  }
  FStringBuffer.clear();
}

void TJsonOutputWriter::Indent(char Bracket) {
  if (FCompact) {
    FStringBuffer += Bracket;
    StreamFlushIfFull();
  } else {
    if (FLastType != ltIntro) StartLine();
    FLastLine += Bracket;
    ++FIndent;
  }
  FLastType = ltIndent;
}

void TJsonOutputWriter::Unindent(char Bracket) {
  if (FCompact) {
    FStringBuffer += Bracket;
    StreamFlushIfFull();
  } else {
    --FIndent;
    if (FLastType != ltIndent) StartLine();
    FLastLine += Bracket;
  }
  FLastType = ltUnindent;
}

void TJsonOutputWriter::AppendIntro(std::string_view Name) {
  if (!FCompact) StartLine();
  TJsonStringBuilder& out = Target();
  out += '"';
  AppendJsonEscaped(out, Name);
  out += FCompact ? std::string_view("\":") : std::string_view("\": ");
  FLastType = ltIntro;
}

void TJsonOutputWriter::AppendValue(std::string_view S) {
  if (FCompact) {
    FStringBuffer += S;
    StreamFlushIfFull();
  } else {
    if (FLastType != ltIntro) StartLine();
    FLastLine += S;
  }
  FLastType = ltValue;
}

void TJsonOutputWriter::AppendStrValue(std::string_view S) {
  if (!FCompact && FLastType != ltIntro) StartLine();
  TJsonStringBuilder& out = Target();
  out += '"';
  AppendJsonEscaped(out, S);
  out += '"';
  if (FCompact) StreamFlushIfFull();
  FLastType = ltValue;
}

void TJsonOutputWriter::AppendSeparator() {
  if (FCompact) {
    FStringBuffer += ',';
  } else {
    if (FLastType != ltUnindent && FLastType != ltValue) StartLine();
    FLastLine += ',';
  }
  FLastType = ltSeparator;
}

template <class Format>
void TJsonOutputWriter::AppendNumber(Format format) {
  if (!FCompact) {
    char number[json_detail::JsonFloatTextSize];
    AppendValue(std::string_view(number, static_cast<size_t>(format(number) - number)));
    return;
  }
  char* out = FStringBuffer.Reserve(json_detail::JsonFloatTextSize);
  FStringBuffer.Commit(static_cast<size_t>(format(out) - out));
  StreamFlushIfFull();
  FLastType = ltValue;
}

void TJsonOutputWriter::AppendCell(const TJsonDataValue& Item) {
  const auto integer = [](auto value) {
    return [value](char* out) { return std::to_chars(out, out + json_detail::JsonFloatTextSize, value).ptr; };
  };
  switch (Item.FTyp) {
    case jdtNone:
      AppendValue("null");
      return;
    case jdtString:
      AppendStrValue(json_detail::StrView(Item.FValue.S));
      return;
    case jdtInt:
      AppendNumber(integer(Item.FValue.I));
      return;
    case jdtLong:
      AppendNumber(integer(Item.FValue.L));
      return;
    case jdtULong:
      AppendNumber(integer(Item.FValue.U));
      return;
    case jdtFloat:
      // JSON has no form for NaN and infinities; null is what readers
      // everywhere accept.
      if (!std::isfinite(Item.FValue.F))
        AppendValue("null");
      else
        AppendNumber([&](char* out) {
          const std::string_view text = json_detail::FormatJsonFloat(Item.FValue.F, out);
          return out + text.size();
        });
      return;
    case jdtDateTime:
      AppendStrValue(DateTimeToJSON(Item.FValue.D, JsonSerializationConfig.UseUtcTime));
      return;
    case jdtUtcDateTime:
      AppendStrValue(UtcDateTimeToJSON(Item.FValue.D));
      return;
    case jdtBool:
      AppendValue(Item.FValue.B ? std::string_view("true") : std::string_view("false"));
      return;
    case jdtArray:
      if (Item.FValue.A == nullptr || Item.FValue.A->Count() == 0)
        AppendValue("[]");
      else
        Item.FValue.A->InternToJSON(*this);
      return;
    case jdtObject:
      if (Item.FValue.O == nullptr)
        AppendValue("null");
      else
        Item.FValue.O->InternToJSON(*this);
      return;
  }
}

std::string TJsonOutputWriter::Done() {
  if (!FCompact) FlushLastLine();
  return FStringBuffer.Take();
}

void TJsonOutputWriter::StreamDone() {
  if (!FCompact) FlushLastLine();
  StreamFlush();
}

void TJsonOutputWriter::LinesDone() { FlushLastLine(); }

void TJsonArray::InternToJSON(TJsonOutputWriter& Writer) const {
  if (FCount == 0) {
    Writer.AppendValue("[]");
    return;
  }
  Writer.Indent('[');
  for (int32_t i = 0; i < FCount; ++i) {
    if (i > 0) Writer.AppendSeparator();
    Writer.AppendCell(FItems[i]);
  }
  Writer.Unindent(']');
}

void TJsonObject::InternToJSON(TJsonOutputWriter& Writer) const {
  if (FCount == 0) {
    Writer.AppendValue("{}");
    return;
  }
  Writer.Indent('{');
  for (int32_t i = 0; i < FCount; ++i) {
    if (i > 0) Writer.AppendSeparator();
    Writer.AppendIntro(json_detail::StrView(FNames[i]));
    Writer.AppendCell(FItems[i]);
  }
  Writer.Unindent('}');
}

// --- Output entry points ------------------------------------------------------------

std::string TJsonBaseObject::ToJSON(bool Compact) const {
  TJsonOutputWriter writer;
  writer.Init(Compact, nullptr, TJsonEncoding::UTF8, nullptr);
  InternToJSON(writer);
  return writer.Done();
}

std::string TJsonBaseObject::ToUtf8JSON(bool Compact) const { return ToJSON(Compact); }

void TJsonBaseObject::ToUtf8JSON(TByteString& Bytes, bool Compact) const { Bytes = ToJSON(Compact); }

void TJsonBaseObject::SaveToStream(TStream& Stream, bool Compact, TJsonEncoding Encoding, bool Utf8WithoutBOM) const {
  if (Utf8WithoutBOM && (Encoding == TJsonEncoding::UTF8 || Encoding == TJsonEncoding::Default)) {
    Encoding = TJsonEncoding::UTF8;
  } else {
    if (Encoding == TJsonEncoding::Default) Encoding = TJsonEncoding::ANSI;
    Stream.WriteBytes(Preamble(Encoding));
  }
  TJsonOutputWriter writer;
  writer.Init(Compact, &Stream, Encoding, nullptr);
  InternToJSON(writer);
  writer.StreamDone();
}

void TJsonBaseObject::SaveToFile(const std::string& FileName, bool Compact, TJsonEncoding Encoding,
                                 bool Utf8WithoutBOM) const {
  TFileStream stream(FileName, fmCreate | fmShareDenyWrite);
  SaveToStream(stream, Compact, Encoding, Utf8WithoutBOM);
}

void TJsonBaseObject::SaveToLines(TStrings& Lines) const {
  TJsonOutputWriter writer;
  writer.Init(false, nullptr, TJsonEncoding::UTF8, &Lines);
  InternToJSON(writer);
  writer.LinesDone();
}

}  // namespace quil
