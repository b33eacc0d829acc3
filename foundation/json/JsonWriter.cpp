// The JSON writer: the tree walk and the compact and indented output, to
// text, lines, streams and files.
#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "foundation/json/Json.h"
#include "foundation/json/JsonDateTime.h"
#include "foundation/json/detail/JsonInternal.h"
#include "foundation/runtime/Cp1252.h"
#include "foundation/runtime/FileWriting.h"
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

// Eight bytes (or the first four, the rest zero) as a word whose low byte
// is the first.
template <class Word>
uint64_t LoadLittle(const char* P) {
  Word word;
  std::memcpy(&word, P, sizeof word);
  uint64_t wide = word;
  if constexpr (std::endian::native == std::endian::big) wide = __builtin_bswap64(wide) >> (64 - 8 * sizeof word);
  return wide;
}

// Bit 7 of each byte of the word set where the byte is written escaped (a
// control character, '"' or '\\'); above the first such byte, bits may be
// set without cause, so only the lowest counts.
uint64_t EscapeBytes(uint64_t Word) {
  constexpr uint64_t kOnes = 0x0101010101010101u;
  constexpr uint64_t kHighs = 0x8080808080808080u;
  const auto zeroBytes = [](uint64_t w) { return (w - kOnes) & ~w & kHighs; };
  const uint64_t control = (Word - 0x20 * kOnes) & ~Word & kHighs;
  return control | zeroBytes(Word ^ ('"' * kOnes)) | zeroBytes(Word ^ ('\\' * kOnes));
}

#if defined(__SSE2__)
// Bit i set where byte i of the sixteen is written escaped.
unsigned EscapeMask(__m128i Bytes) {
  const __m128i control = _mm_cmpeq_epi8(_mm_min_epu8(Bytes, _mm_set1_epi8(0x1F)), Bytes);
  const __m128i quote = _mm_cmpeq_epi8(Bytes, _mm_set1_epi8('"'));
  const __m128i backslash = _mm_cmpeq_epi8(Bytes, _mm_set1_epi8('\\'));
  return static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(control, _mm_or_si128(quote, backslash))));
}

unsigned EscapeMask(const char* P) { return EscapeMask(_mm_loadu_si128(reinterpret_cast<const __m128i*>(P))); }
#endif

// The first byte from P on that is written escaped, or End. Most text has
// none, so it is searched many bytes at a time; the last few bytes with a
// load that overlaps bytes already found clean.
const char* FindEscape(const char* P, const char* End) {
#if defined(__SSE2__)
  if (End - P >= 16) {
    for (; End - P > 16; P += 16)
      if (const unsigned mask = EscapeMask(P)) return P + std::countr_zero(mask);
    const unsigned mask = EscapeMask(End - 16);
    return mask ? End - 16 + std::countr_zero(mask) : End;
  }
#endif
  const auto firstIn = [](uint64_t hits) { return std::countr_zero(hits) / 8; };
  if (End - P >= 8) {
    for (; End - P > 8; P += 8)
      if (const uint64_t hits = EscapeBytes(LoadLittle<uint64_t>(P))) return P + firstIn(hits);
    const uint64_t hits = EscapeBytes(LoadLittle<uint64_t>(End - 8));
    return hits ? End - 8 + firstIn(hits) : End;
  }
  if (End - P >= 4) {
    // The zero bytes above the four loaded count as escapes; masked off.
    const uint64_t first = EscapeBytes(LoadLittle<uint32_t>(P)) & 0x80808080u;
    if (first) return P + firstIn(first);
    const uint64_t last = EscapeBytes(LoadLittle<uint32_t>(End - 4)) & 0x80808080u;
    return last ? End - 4 + firstIn(last) : End;
  }
  while (P < End && kEscapes[static_cast<unsigned char>(*P)] == 0) ++P;
  return P;
}

// The escape of a byte that needs one, at Out (room for six); its end.
char* WriteEscape(unsigned char C, char* Out) {
  static constexpr char kHex[] = "0123456789abcdef";
  const char escape = kEscapes[C];
  *Out++ = '\\';
  *Out++ = escape;
  if (escape != 'u') return Out;
  *Out++ = '0';
  *Out++ = '0';
  *Out++ = kHex[C >> 4];
  *Out++ = kHex[C & 15];
  return Out;
}

// The text from P to End escaped: the runs between escapes appended whole.
template <class Text>
void AppendEscapedRuns(Text& Out, const char* P, const char* End) {
  for (const char* escape = FindEscape(P, End); escape < End; escape = FindEscape(P, End)) {
    Out.append(P, static_cast<size_t>(escape - P));
    char text[6];
    Out.append(text, static_cast<size_t>(WriteEscape(static_cast<unsigned char>(*escape), text) - text));
    P = escape + 1;
  }
  Out.append(P, static_cast<size_t>(End - P));
}

// The first string a text moves to when it outgrows the inline buffer; the
// walk has seen enough by the time it is full to predict the whole.
constexpr size_t kFirstCapacity = 64 * 1024;
// How far ahead of the text the string is sized at a time: small enough to
// stay in cache until the text overwrites it.
constexpr size_t kWindow = 64 * 1024;

}  // namespace

void AppendJsonEscaped(std::string& Out, std::string_view S) { AppendEscapedRuns(Out, S.data(), S.data() + S.size()); }

// --- The output text ---------------------------------------------------------------------

void TJsonOutputText::MoveTo(size_t Capacity) {
  const size_t used = size();
  std::string text;
  text.reserve(Capacity);  // from empty: exactly that much
  text.append(FStart, used);
  FText.swap(text);
  FInText = true;
  FStart = FText.data();
  FNext = FStart + used;
  FEnd = FNext;
}

void TJsonOutputText::Widen(size_t Count) {
  const size_t used = size();
  FText.resize(std::min(FText.capacity(), used + std::max(Count, kWindow)));
  FEnd = FStart + FText.size();
}

void TJsonOutputText::Grow(size_t Count) {
  const size_t used = size();
  const size_t needed = used + Count;
  if (!FInText) {
    MoveTo(std::max(kFirstCapacity, 2 * needed));
    FPredicted = FMissed = false;
  } else if (needed > FText.capacity()) {
    const size_t capacity = FText.capacity();
    const size_t estimate = FEstimate ? FEstimate(FEstimateContext, used) : 0;
    size_t next;
    if (estimate == 0) {
      next = 2 * capacity;
    } else if (!FPredicted) {
      next = estimate;
    } else if (!FMissed) {
      // The rest came out larger than predicted: room for twice what is
      // predicted now.
      next = std::max(estimate + (estimate - std::min(estimate, used)), capacity + capacity / 8);
      FMissed = true;
    } else {
      // The text is unlike its start: it grows by half, which keeps the
      // moves within a few times its size.
      next = std::max(estimate, capacity + capacity / 2);
    }
    MoveTo(std::max(next, needed));
    FPredicted = estimate > 0;
  } else if (FEstimate && used <= FText.capacity() / 8) {
    // While the text is still small, a prediction well off the storage
    // moves it now rather than all of it later: to a larger string, or to
    // a smaller one with room for the early prediction's error.
    const size_t capacity = FText.capacity();
    const size_t estimate = FEstimate(FEstimateContext, used);
    if (estimate > capacity + capacity / 8) {
      MoveTo(estimate);
      FPredicted = true;
    } else if (estimate > 0 && estimate < capacity / 2) {
      MoveTo(estimate + estimate / 4);
      FPredicted = true;
    }
  }
  Widen(Count);
}

std::string TJsonOutputText::Take() {
  std::string text;
  if (!FInText) {
    text.assign(FStart, size());
  } else {
    FText.resize(size());
    // A text that came out well short of its prediction gives the rest back.
    if (FText.capacity() - FText.size() > FText.size() / 4) FText.shrink_to_fit();
    text.swap(FText);
    FInText = false;
  }
  FStart = FNext = FInline;
  FEnd = FInline + kInlineSize;
  return text;
}

void TJsonOutputText::AppendEscaped(std::string_view S) {
  const char* p = S.data();
  const char* const end = p + S.size();
#if defined(__SSE2__)
  // Sixteen bytes at a time are stored whole and kept up to the first one
  // that needs an escape, while the text has that many.
  while (end - p >= 16) {
    if (FEnd - FNext < 16) Grow(16);
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(FNext), bytes);
    const unsigned mask = EscapeMask(bytes);
    if (mask == 0) {
      p += 16;
      FNext += 16;
      continue;
    }
    const int clean = std::countr_zero(mask);
    p += clean;
    FNext += clean;
    FNext = WriteEscape(static_cast<unsigned char>(*p++), Reserve(6));
  }
#endif
  AppendEscapedRuns(*this, p, end);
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
  FDepth = 0;
  FStringBuffer.SetEstimate(&EstimateSize, this);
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
    FStream->WriteBytes(FStringBuffer.View());
  } else {
    FStreamEncodingBuffer = EncodeText(FStringBuffer.View(), FEncoding);
    FStream->WriteBytes(FStreamEncodingBuffer);
  }
  FStringBuffer.clear();
}

size_t TJsonOutputWriter::EstimateSize(const void* Writer, size_t Written) {
  const auto& self = *static_cast<const TJsonOutputWriter*>(Writer);
  // A stream takes the text as it goes: there is no whole to hold.
  if (self.FStream) return 0;
  // The open container of most members with some complete predicts its own
  // end, its members taken to be alike. Around it, each parent's members to
  // come are taken to be like its complete ones; with none complete, small
  // (a document's data tends to be its first or last member).
  const int depth = std::min(self.FDepth, kTrackedDepth);
  int from = -1;
  for (int i = 0; i < depth; ++i)
    if (self.FOpen[i].Done > 0 && (from < 0 || self.FOpen[i].Count > self.FOpen[from].Count)) from = i;
  if (from < 0) return 0;
  const auto average = [](const TOpenContainer& open) {
    return static_cast<double>(open.DoneEnd - open.Start) / open.Done;
  };
  const TOpenContainer& base = self.FOpen[from];
  double end = static_cast<double>(base.Start) + average(base) * base.Count;
  end = std::max(end, static_cast<double>(Written));
  for (int i = from - 1; i >= 0; --i) {
    const TOpenContainer& open = self.FOpen[i];
    if (open.Done > 0) end += average(open) * (open.Count - open.Done - 1);
  }
  // A prediction from a start unlike the rest can be far off; held to what
  // memory plausibly gives, it is corrected as the text goes on.
  end = std::min(end + end / 16 + 16 * 1024, 256.0 * static_cast<double>(Written) + (16 << 20));
  return static_cast<size_t>(end);
}

void TJsonOutputWriter::Indent(char Bracket, int32_t Count) {
  if (FDepth < kTrackedDepth) FOpen[FDepth] = {Written(), 0, Count, 0};
  ++FDepth;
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
  --FDepth;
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
void AppendQuoted(TJsonOutputText& Out, std::string_view S, std::string_view After) {
  Out += '"';
  Out.AppendEscaped(S);
  Out += After;
}

void AppendQuoted(std::string& Out, std::string_view S, std::string_view After) {
  Out += '"';
  AppendJsonEscaped(Out, S);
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
  if (FDepth <= kTrackedDepth) {
    TOpenContainer& open = FOpen[FDepth - 1];
    ++open.Done;
    open.DoneEnd = Written();
  }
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
  Writer.Indent('[', FCount);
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
  Writer.Indent('{', FCount);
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
  WriteFileReplacing(FileName, [&](TStream& Stream) { SaveToStream(Stream, Compact, Encoding, Utf8WithoutBOM); });
}

void TJsonBaseObject::SaveToLines(TStrings& Lines) const {
  TJsonOutputWriter writer;
  writer.Init(false, nullptr, TJsonEncoding::UTF8, &Lines);
  InternToJSON(writer);
  writer.LinesDone();
}

}  // namespace quil
