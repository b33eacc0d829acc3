// The JSON writer: the tree walk and the compact and indented output, to
// text, lines, streams and files.
#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__linux__)
#include <sys/mman.h>
#include <unistd.h>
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

// A fresh page costs a fault on its first touch, and on a virtual machine
// that fault can cost more than writing the page: writing a large text
// into fresh 4 KB pages took several times as long as the text itself. So
// large blocks ask the kernel for 2 MB pages, one fault each. The kernel
// gives them only to 2 MB spans that lie wholly inside the mapping and
// have no page touched yet: our own large blocks are aligned to them, and
// the text's final string is given a capacity for which malloc maps whole
// large pages (see TextCapacity), which the kernel places on a large-page
// boundary. All of it is advice: elsewhere the blocks are simply blocks.
constexpr size_t kLargePage = size_t{2} << 20;

void AdviseLargePages(const char* Data, size_t Size) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  static const auto kPage = static_cast<uintptr_t>(::sysconf(_SC_PAGESIZE));
  if (Size < kLargePage) return;
  const auto start = reinterpret_cast<uintptr_t>(Data);
  const uintptr_t first = start & ~(kPage - 1);
  ::madvise(reinterpret_cast<void*>(first), start + Size - first, MADV_HUGEPAGE);
#else
  (void)Data;
  (void)Size;
#endif
}

// The string's block, when malloc mapped it on its own, had its first page
// written (malloc's bookkeeping) before the advice, which leaves its first
// 2 MB to small pages; when the rest of those 2 MB is still untouched,
// collapsing them (Linux 6.1 on) makes them one large page.
void CollapseFirstLargePage(const char* Data, size_t Size) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
#if defined(MADV_COLLAPSE)
  constexpr int kCollapse = MADV_COLLAPSE;
#else
  constexpr int kCollapse = 25;
#endif
  static const auto kPage = static_cast<uintptr_t>(::sysconf(_SC_PAGESIZE));
  const uintptr_t first = reinterpret_cast<uintptr_t>(Data) & ~(kLargePage - 1);
  if (Size < kLargePage || reinterpret_cast<uintptr_t>(Data) - first >= kPage) return;
  unsigned char resident = 1;
  if (::mincore(reinterpret_cast<void*>(first + kPage), kPage, &resident) == 0 && (resident & 1) == 0)
    ::madvise(reinterpret_cast<void*>(first), kLargePage, kCollapse);
#else
  (void)Data;
  (void)Size;
#endif
}

// The blocks after the inline one: two small ones, so that a text of some
// hundred kilobytes takes no large page, then blocks of whole large pages.
constexpr size_t kSmallBlockSizes[] = {64 * 1024, 512 * 1024};
constexpr size_t kLargeBlockSize = 2 * kLargePage;

// The capacity to reserve for a text of Size bytes: its size, or for a
// large text a little under a whole number of large pages (malloc's
// bookkeeping takes a few bytes), so that malloc maps whole large pages,
// when that adds at most a quarter.
size_t TextCapacity(size_t Size) {
  constexpr size_t kBookkeeping = 64;
  const size_t whole = (Size + kBookkeeping + kLargePage - 1) / kLargePage * kLargePage;
  return Size >= kLargePage && whole - Size <= Size / 4 ? whole - kBookkeeping : Size;
}

}  // namespace

void AppendJsonEscaped(std::string& Out, std::string_view S) { AppendEscapedRuns(Out, S.data(), S.data() + S.size()); }

// --- The output text ---------------------------------------------------------------------

TJsonOutputText::~TJsonOutputText() {
  for (const TBlock& block : FBlocks) std::free(block.Data);
}

void TJsonOutputText::clear() {
  FCurrent = 0;
  FBefore = 0;
  FStart = FNext = FInline.Data;
  FEnd = FInline.Data + FInline.Capacity;
}

void TJsonOutputText::NextBlock() {
  if (FCurrent == FBlocks.size()) {
    FBlocks.reserve(FBlocks.size() + 1);
    const bool large = FBlocks.size() >= std::size(kSmallBlockSizes);
    const size_t capacity = large ? kLargeBlockSize : kSmallBlockSizes[FBlocks.size()];
    void* data = large ? std::aligned_alloc(kLargePage, capacity) : std::malloc(capacity);
    if (data == nullptr) throw std::bad_alloc();
    if (large) AdviseLargePages(static_cast<char*>(data), capacity);
    FBlocks.push_back({static_cast<char*>(data), capacity, 0});
  }
  TBlock& current = Current();
  current.Used = static_cast<size_t>(FNext - FStart);
  FBefore += current.Used;
  ++FCurrent;
  TBlock& next = Current();
  FStart = FNext = next.Data;
  FEnd = next.Data + next.Capacity;
}

void TJsonOutputText::AppendAcross(const char* S, size_t Count) {
  while (Count > 0) {
    if (FNext == FEnd) NextBlock();
    const size_t part = std::min(Count, static_cast<size_t>(FEnd - FNext));
    std::memcpy(FNext, S, part);
    FNext += part;
    S += part;
    Count -= part;
  }
}

void TJsonOutputText::AppendEscaped(std::string_view S) {
  const char* p = S.data();
  const char* const end = p + S.size();
#if defined(__SSE2__)
  // Sixteen bytes at a time are stored whole and kept up to the first one
  // that needs an escape, while the text has that many.
  while (end - p >= 16) {
    if (FEnd - FNext < 16) NextBlock();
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

std::string TJsonOutputText::Take() {
  std::string text;
  text.reserve(TextCapacity(size()));
  AdviseLargePages(text.data(), text.capacity());
  CollapseFirstLargePage(text.data(), text.capacity());
  ForEachPiece([&](std::string_view piece) { text.append(piece); });
  clear();
  return text;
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
    FStringBuffer.ForEachPiece([&](std::string_view piece) { FStream->WriteBytes(piece); });
  } else {
    FStreamEncodingBuffer = EncodeText(FStringBuffer.Take(), FEncoding);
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
