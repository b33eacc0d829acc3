// The JSON writer: the tree walk and the compact and indented output, to
// text, lines, streams and files.
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__linux__)
#include <sys/mman.h>
#endif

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

// The first byte from P on that is written escaped, or End. Most text has
// none, so it is searched sixteen bytes at a time.
const char* FindEscape(const char* P, const char* End) {
#if defined(__SSE2__)
  const __m128i quote = _mm_set1_epi8('"');
  const __m128i backslash = _mm_set1_epi8('\\');
  const __m128i lastControl = _mm_set1_epi8(0x1F);
  for (; End - P >= 16; P += 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(P));
    const __m128i control = _mm_cmpeq_epi8(_mm_min_epu8(bytes, lastControl), bytes);
    const __m128i hits =
        _mm_or_si128(control, _mm_or_si128(_mm_cmpeq_epi8(bytes, quote), _mm_cmpeq_epi8(bytes, backslash)));
    if (const auto mask = static_cast<unsigned>(_mm_movemask_epi8(hits))) return P + std::countr_zero(mask);
  }
#endif
  while (P < End && kEscapes[static_cast<unsigned char>(*P)] == 0) ++P;
  return P;
}

template <class Text>
void AppendEscaped(Text& Out, std::string_view S) {
  static constexpr char kHex[] = "0123456789abcdef";
  const char* run = S.data();
  const char* const end = run + S.size();
  for (const char* p = FindEscape(run, end); p < end; p = FindEscape(run, end)) {
    Out.append(run, static_cast<size_t>(p - run));
    run = p + 1;
    const auto c = static_cast<unsigned char>(*p);
    const char escape = kEscapes[c];
    if (escape == 'u') {
      const char unicode[6] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 15]};
      Out.append(unicode, 6);
    } else {
      const char pair[2] = {'\\', escape};
      Out.append(pair, 2);
    }
  }
  Out.append(run, static_cast<size_t>(end - run));
}

// The length of S escaped.
size_t EscapedSize(std::string_view S) {
  size_t size = S.size();
  const char* const end = S.data() + S.size();
  for (const char* p = FindEscape(S.data(), end); p < end; p = FindEscape(p + 1, end))
    size += kEscapes[static_cast<unsigned char>(*p)] == 'u' ? 5 : 1;
  return size;
}

size_t DecimalDigits(uint64_t Value) {
  static constexpr uint64_t kPowers[] = {1,
                                         10,
                                         100,
                                         1000,
                                         10000,
                                         100000,
                                         1000000,
                                         10000000,
                                         100000000,
                                         1000000000,
                                         10000000000,
                                         100000000000,
                                         1000000000000,
                                         10000000000000,
                                         100000000000000,
                                         1000000000000000,
                                         10000000000000000,
                                         100000000000000000,
                                         1000000000000000000,
                                         10000000000000000000u};
  // log10 from log2, then one comparison to correct it.
  const auto estimate = static_cast<size_t>(std::bit_width(Value) * 1233 >> 12);
  return estimate + (Value >= kPowers[estimate] ? 1 : 0) + (Value == 0 ? 1 : 0);
}

size_t IntegerSize(int64_t Value) {
  return Value < 0 ? 1 + DecimalDigits(0 - static_cast<uint64_t>(Value)) : DecimalDigits(static_cast<uint64_t>(Value));
}

// The longest texts of the general float form ("-1.23456789012345E-308")
// and of a date-time ("2024-03-15T10:20:30.000-03:00"), with room to spare.
constexpr size_t kFloatTextBound = 24;
constexpr size_t kDateTimeTextBound = 40;

// A fresh page costs a fault on its first touch, and on a virtual machine
// that fault can cost more than writing the page. For a large text the
// kernel is asked for 2 MB pages on the whole ones its block holds: a
// handful of faults instead of one per 4 KB.
void AdviseLargePages(const char* Data, size_t Size) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  constexpr uintptr_t kLargePage = uintptr_t{2} << 20;
  const auto start = reinterpret_cast<uintptr_t>(Data);
  const uintptr_t first = (start + kLargePage - 1) & ~(kLargePage - 1);
  const uintptr_t last = (start + Size) & ~(kLargePage - 1);
  if (last > first) ::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
#else
  (void)Data;
  (void)Size;
#endif
}

}  // namespace

void AppendJsonEscaped(std::string& Out, std::string_view S) { AppendEscaped(Out, S); }
void AppendJsonEscaped(TJsonOutputText& Out, std::string_view S) { AppendEscaped(Out, S); }

void TJsonOutputText::ReserveTotal(size_t Count) {
  Flush();
  FText.reserve(Count);
  AdviseLargePages(FText.data(), FText.capacity());
}

void TJsonOutputText::AppendLong(const char* S, size_t Count) {
  Flush();
  if (Count < kRoom) {
    std::memcpy(FStage, S, Count);
    FStaged = Count;
  } else {
    FText.append(S, Count);
  }
}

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
    FLines->Add(FLastLine);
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
    FStream->WriteBytes(FStringBuffer.view());
  } else {
    FStreamEncodingBuffer = EncodeText(FStringBuffer.view(), FEncoding);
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

namespace {

// Name or value between quotes, and what follows the closing quote.
template <class Text>
void AppendQuoted(Text& Out, std::string_view S, std::string_view After) {
  Out += '"';
  AppendEscaped(Out, S);
  Out += After;
}

}  // namespace

void TJsonOutputWriter::AppendIntro(std::string_view Name) {
  if (FCompact) {
    AppendQuoted(FStringBuffer, Name, "\":");
  } else {
    StartLine();
    AppendQuoted(FLastLine, Name, "\": ");
  }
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
  if (FCompact) {
    AppendQuoted(FStringBuffer, S, "\"");
    StreamFlushIfFull();
  } else {
    if (FLastType != ltIntro) StartLine();
    AppendQuoted(FLastLine, S, "\"");
  }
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

void TJsonOutputWriter::Measure(const TJsonDataValue& Item, size_t Depth, TTextSize& Size) {
  switch (Item.FTyp) {
    case jdtNone:
      Size.Bytes += 4;
      return;
    case jdtString:
      Size.Bytes += 2 + EscapedSize(json_detail::StrView(Item.FValue.S));
      return;
    case jdtInt:
      Size.Bytes += IntegerSize(Item.FValue.I);
      return;
    case jdtLong:
      Size.Bytes += IntegerSize(Item.FValue.L);
      return;
    case jdtULong:
      Size.Bytes += DecimalDigits(Item.FValue.U);
      return;
    case jdtFloat:
      Size.Bytes += std::isfinite(Item.FValue.F) ? kFloatTextBound : 4;
      return;
    case jdtDateTime:
    case jdtUtcDateTime:
      Size.Bytes += 2 + kDateTimeTextBound;
      return;
    case jdtBool:
      Size.Bytes += Item.FValue.B ? 4 : 5;
      return;
    case jdtArray:
      if (Item.FValue.A == nullptr)
        Size.Bytes += 2;
      else
        Measure(*Item.FValue.A, Depth, Size);
      return;
    case jdtObject:
      if (Item.FValue.O == nullptr)
        Size.Bytes += 4;
      else
        Measure(*Item.FValue.O, Depth, Size);
      return;
  }
}

// Every item may start a line one step in from its container's brackets,
// and the closing bracket of a container with items starts one.
void TJsonOutputWriter::Measure(const TJsonArray& Array, size_t Depth, TTextSize& Size) {
  Size.Bytes += 2;
  if (Array.FCount == 0) return;
  const auto count = static_cast<size_t>(Array.FCount);
  Size.Bytes += count - 1;
  Size.Lines += count + 1;
  Size.Indents += count * (Depth + 1) + Depth;
  for (size_t i = 0; i < count; ++i) Measure(Array.FItems[i], Depth + 1, Size);
}

void TJsonOutputWriter::Measure(const TJsonObject& Object, size_t Depth, TTextSize& Size) {
  Size.Bytes += 2;
  if (Object.FCount == 0) return;
  const auto count = static_cast<size_t>(Object.FCount);
  Size.Bytes += count - 1 + count * 3;  // commas; quotes and colon of each name
  Size.Lines += count + 1;
  Size.Indents += count * (Depth + 1) + Depth;
  Size.Members += count;
  for (size_t i = 0; i < count; ++i) {
    Size.Bytes += EscapedSize(json_detail::StrView(Object.FNames[i]));
    Measure(Object.FItems[i], Depth + 1, Size);
  }
}

void TJsonOutputWriter::ReserveFor(const TJsonBaseObject& Root) {
  TTextSize size;
  size.Lines = 1;  // the root's opening line
  if (const auto* array = dynamic_cast<const TJsonArray*>(&Root))
    Measure(*array, 0, size);
  else if (const auto* object = dynamic_cast<const TJsonObject*>(&Root))
    Measure(*object, 0, size);
  else
    return;
  size_t total = size.Bytes;
  if (!FCompact)
    total += size.Members + size.Lines * JsonSerializationConfig.LineBreak.size() +
             size.Indents * JsonSerializationConfig.IndentChar.size();
  FStringBuffer.ReserveTotal(total);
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
  writer.ReserveFor(*this);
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
