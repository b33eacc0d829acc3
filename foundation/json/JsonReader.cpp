// The JSON reader: a single-pass lexer and a recursive-descent parser that
// builds the tree as it goes, over UTF-8 bytes or UTF-16 code units read in
// place. More lenient than strict JSON in fixed ways: unquoted identifiers
// are strings, raw control characters other than line breaks may stand in
// strings, unknown escapes keep their character, and text after the root is
// not read.
#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "foundation/json/Json.h"
#include "foundation/json/detail/JsonInternal.h"
#include "foundation/runtime/Cp1252.h"
#include "foundation/runtime/Format.h"
#include "foundation/runtime/Streams.h"
#include "foundation/runtime/Utf8.h"

namespace quil {

using json_detail::StrRec;

std::string_view JsonTokenKindToStr(TJsonTokenKind Kind) {
  static constexpr std::string_view kTexts[] = {"end of file", "invalid symbol", "\"{\"", "\"}\"",     "\"[\"",
                                                "\"]\"",       "\",\"",          "\":\"", "identifier"};
  return Kind <= jtkIdent ? kTexts[Kind] : std::string_view("value");
}

namespace {

// Member names equal in content share one text within a parse. Every
// reference handed out is counted here and added to the text's count once,
// when the table is done.
class TStringIntern {
public:
  TStringIntern() { Rehash(32); }
  ~TStringIntern() {
    for (const TJsonStringEntry& entry : FStrings) {
      // An unused name (its member failed to parse) is freed through the
      // same count as the others.
      json_detail::AddStrRefs(entry.Name, entry.Uses > 0 ? entry.Uses : 1);
      if (entry.Uses == 0) json_detail::ReleaseStr(entry.Name);
    }
  }
  TStringIntern(const TStringIntern&) = delete;
  TStringIntern& operator=(const TStringIntern&) = delete;

  // The entry of the name, created when new.
  int32_t Intern(std::string_view name) {
    const int32_t hash = Hash(name);
    for (int32_t i = FBuckets[Bucket(hash)]; i >= 0; i = FStrings[i].Next) {
      if (FStrings[i].Hash == hash && json_detail::StrView(FStrings[i].Name) == name) return i;
    }
    if (FStrings.size() == FCapacity) Rehash(FCapacity * 2);
    const auto index = static_cast<int32_t>(FStrings.size());
    // Kept in the table even if the next steps fail, so it is released.
    const bool plain = name.find_first_of("\"\\\n\r") == std::string_view::npos;
    FStrings.push_back({-1, hash, json_detail::NewStrUncounted(name), 0, plain});
    int32_t& head = FBuckets[Bucket(hash)];
    FStrings.back().Next = head;
    head = index;
    return index;
  }

  // A counted reference to the entry's text.
  StrRec* Use(int32_t entry) {
    ++FStrings[entry].Uses;
    return FStrings[entry].Name;
  }

  std::string_view Name(int32_t entry) const { return json_detail::StrView(FStrings[entry].Name); }
  // The name reads back from the same bytes between quotes: none of them
  // is a quote, a backslash or a line break.
  bool Plain(int32_t entry) const { return FStrings[entry].Plain; }

private:
  struct TJsonStringEntry {
    int32_t Next;
    int32_t Hash;
    StrRec* Name;
    int32_t Uses;
    bool Plain;
  };

  // Names are short: eight bytes at a time, each word mixed in by a multiply.
  static int32_t Hash(std::string_view name) {
    constexpr uint64_t kMix = 0x9E3779B97F4A7C15;
    const char* p = name.data();
    size_t left = name.size();
    uint64_t hash = left * kMix;
    for (; left >= 8; p += 8, left -= 8) {
      uint64_t word;
      std::memcpy(&word, p, 8);
      hash = (hash ^ word) * kMix;
      hash ^= hash >> 29;
    }
    if (left > 0) {
      uint64_t word = 0;
      for (size_t i = 0; i < left; ++i) word |= uint64_t{static_cast<unsigned char>(p[i])} << (8 * i);
      hash = (hash ^ word) * kMix;
      hash ^= hash >> 29;
    }
    return static_cast<int32_t>(hash >> 32);
  }

  size_t Bucket(int32_t hash) const { return static_cast<uint32_t>(hash) & (FCapacity - 1); }

  void Rehash(uint32_t capacity) {
    FCapacity = capacity;
    FStrings.reserve(capacity);
    FBuckets.assign(capacity, -1);
    for (int32_t i = 0; i < static_cast<int32_t>(FStrings.size()); ++i) {
      int32_t& head = FBuckets[Bucket(FStrings[i].Hash)];
      FStrings[i].Next = head;
      head = i;
    }
  }

  std::vector<TJsonStringEntry> FStrings;
  std::vector<int32_t> FBuckets;
  uint32_t FCapacity = 0;  // a power of two: as many buckets as entries fit
};

template <class CharT>
bool IsDigit(CharT c) {
  return c >= '0' && c <= '9';
}

// Units up to the space: the blanks the readers skip are among them.
template <class CharT>
bool MayBeBlank(CharT c) {
  return static_cast<std::make_unsigned_t<CharT>>(c) <= ' ';
}

template <class CharT>
bool IsIdentChar(CharT c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

template <class CharT>
int HexValue(CharT c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool IsHighSurrogate(uint32_t u) { return u >= 0xD800 && u < 0xDC00; }
bool IsLowSurrogate(uint32_t u) { return u >= 0xDC00 && u < 0xE000; }

// Bytes that end the plain run of a UTF-8 string.
constexpr auto kStringStops = [] {
  std::array<bool, 256> table{};
  table['"'] = table['\\'] = table['\n'] = table['\r'] = true;
  for (int c = 0x80; c < 256; ++c) table[c] = true;
  return table;
}();

// The first byte from p on that ends a plain run of a UTF-8 string, or end.
// Strings are most of a document's bytes: sixteen at a time while there
// are as many.
const char* FindStringStop(const char* p, const char* end) {
#if defined(__SSE2__)
  const __m128i quote = _mm_set1_epi8('"');
  const __m128i backslash = _mm_set1_epi8('\\');
  const __m128i lineFeed = _mm_set1_epi8('\n');
  const __m128i carriageReturn = _mm_set1_epi8('\r');
  for (; end - p >= 16; p += 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i stops =
        _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(bytes, quote), _mm_cmpeq_epi8(bytes, backslash)),
                     _mm_or_si128(_mm_cmpeq_epi8(bytes, lineFeed), _mm_cmpeq_epi8(bytes, carriageReturn)));
    // The high bit of a byte from 0x80 up is a stop too.
    if (const auto mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(stops, bytes))))
      return p + std::countr_zero(mask);
  }
#endif
  while (p < end && !kStringStops[static_cast<unsigned char>(*p)]) ++p;
  return p;
}

// How many of the eight bytes at p, from the first, are digits, and the
// value of those digits: the digits of a number are read eight at a time.
struct TDigitRun {
  int Count;
  uint64_t Value;
};

constexpr uint64_t kPowersOfTen[] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000};

TDigitRun EightDigits(const char* p) {
  static_assert(std::endian::native == std::endian::little, "the first byte is the lowest");
  constexpr uint64_t kEach = 0x0101010101010101;
  uint64_t bytes;
  std::memcpy(&bytes, p, 8);
  // Digits become 0..9, every other byte 10 or more; flagged in its top bit
  // (the low seven bits plus 0x76 cannot carry into the next byte).
  const uint64_t values = bytes ^ (kEach * '0');
  const uint64_t others = (((values & (kEach * 0x7F)) + kEach * 0x76) | values) & (kEach * 0x80);
  const int count = others ? std::countr_zero(others) >> 3 : 8;
  if (count == 0) return {0, 0};
  // The digits moved up to the top bytes, zeros before them, then summed
  // in pairs, fours and eights.
  uint64_t v = values << (8 * (8 - count));
  v = v * 10 + (v >> 8);
  v = (((v & 0x000000FF000000FF) * (100 + (uint64_t{1000000} << 32))) +
       (((v >> 16) & 0x000000FF000000FF) * (1 + (uint64_t{10000} << 32)))) >>
      32;
  return {count, v};
}

struct TJsonToken {
  TJsonTokenKind Kind = jtkEof;
  std::string_view S;  // string or identifier text, UTF-8
  union {
    int32_t I;
    int64_t L;
    uint64_t U;
    double F;
  };
};

// One parse over UTF-8 bytes (char) or UTF-16 code units (char16_t).
template <class CharT>
class TJsonReader {
public:
  TJsonReader(const CharT* text, size_t length, const TJsonReaderProgressRec* progress)
      : FStart(text), FText(text), FTextEnd(text + length), FProgress(progress) {
    FLook.L = 0;
    FSize = static_cast<int64_t>(length * sizeof(CharT));
    if (FProgress && FProgress->Progress) FProgress->Progress(FProgress->Data, 0, 0, Clamp32(FSize));
  }

  ~TJsonReader() {
    if (FProgress && FProgress->Progress && FText >= FTextEnd)
      FProgress->Progress(FProgress->Data, 100, Clamp32(FSize), Clamp32(FSize));
  }

  void Parse(TJsonBaseObject& data) {
    TJsonReaderAccess::ClearContent(data);
    Next();
    if (auto* array = dynamic_cast<TJsonArray*>(&data)) {
      Accept(jtkLBracket);
      ParseArrayBody(*array);
      Accept(jtkRBracket);
    } else {
      auto& object = static_cast<TJsonObject&>(data);
      Accept(jtkLBrace);
      ParseObjectBody(object, ShapeHere());
      Accept(jtkRBrace);
    }
  }

private:
  static int32_t Clamp32(int64_t value) { return value > INT32_MAX ? INT32_MAX : static_cast<int32_t>(value); }

  // --- Errors --------------------------------------------------------------------

  // The line of an error is that of the text up to the end of the blanks
  // the lexer last skipped (before the current token), or, for an escape
  // that is no hexadecimal number, up to where they start; the column
  // counts from that line's start. Counted here, only when an error needs
  // it, not while reading.
  [[noreturn]] void Error(std::string_view message, const CharT* at, bool before = false) {
    const CharT* lineStart = FStart;
    int lineNum = 1;
    if constexpr (sizeof(CharT) == 1) {
      const CharT* end = FTokenStart ? FTokenStart : FStart;
      if (!before) end = BlanksEnd(end);
      // Only blanks hold line breaks: a string holding one was refused.
      for (const CharT* p = FStart; p < end;) {
        const CharT c = *p++;
        if (c != '\n' && c != '\r') continue;
        if (c == '\r' && p < end && *p == '\n') ++p;
        ++lineNum;
        lineStart = p;
      }
    }
    throw EJsonParserException(message, lineNum, Clamp32(at - lineStart + 1), Clamp32(at - FStart));
  }

  [[noreturn]] void ErrorUnexpectedToken(TJsonTokenKind expected) {
    if (FLook.Kind == jtkEof) Error(Format(SJsonUnexpectedEof, {JsonTokenKindToStr(expected)}), FText);
    Error(Format(SJsonUnexpectedToken, {JsonTokenKindToStr(expected), JsonTokenKindToStr(FLook.Kind)}), FText);
  }

  void Accept(TJsonTokenKind kind) {
    if (FLook.Kind != kind) ErrorUnexpectedToken(kind);
    Next();
  }

  // The closing bracket of a container within the root.
  void AcceptClose(TJsonTokenKind kind) {
    if (FLook.Kind != kind) ErrorUnexpectedToken(kind);
    NextAfterValue();
  }

  void EnterChild() {
    if (++FDepth > JsonMaxNestingDepth) Error(Format(SJsonTooDeep, {JsonMaxNestingDepth}), FText);
  }

  // Containers at one depth tend to have the size of their last sibling
  // (arrays of similar records), so each starts with that capacity.
  template <class Container>
  void ReserveLikeSibling(Container& child) {
    if (static_cast<size_t>(FDepth) < FSizeHints.size()) TJsonReaderAccess::Reserve(child, FSizeHints[FDepth], FTexts);
  }

  template <class Container>
  void RememberSize(const Container& child) {
    if (static_cast<size_t>(FDepth) >= FSizeHints.size()) FSizeHints.resize(static_cast<size_t>(FDepth) + 1, 0);
    FSizeHints[FDepth] = std::min(TJsonReaderAccess::Count(child), kMaxSizeHint);
  }

  static constexpr int32_t kMaxSizeHint = 256;

  // Objects at one depth tend to have the members of their last sibling,
  // in its order (arrays of similar records): the names of the last object
  // at each depth, by place. A name's text is kept for comparing only when
  // it reads back from the same bytes between quotes.
  struct TShapeName {
    const char* Text;  // null when not plain
    uint32_t Size;
    int32_t Entry;
    char Quoted[16];  // "Text" when it fits, for comparing at once
  };
  using TShape = std::vector<TShapeName>;

  // --- Parser --------------------------------------------------------------------

  // The object's first token is read already; or, when the shape predicted
  // its first name, that name and its colon, and the token is the value's.
  // Shape: the shape of the objects at this depth.
  void ParseObjectBody(TJsonObject& object, TShape& shape, int32_t entry = -1) {
    if (entry < 0 && (FLook.Kind == jtkRBrace || FLook.Kind == jtkEof)) return;
    for (int32_t member = 0;;) {
      ParseObjectProperty(object, shape, member, entry);
      if (FLook.Kind == jtkRBrace) break;
      if (FLook.Kind != jtkComma) ErrorUnexpectedToken(jtkComma);
      entry = NextName(shape, ++member);
      if (entry < 0 && FLook.Kind == jtkEof) break;
    }
  }

  void ParseObjectProperty(TJsonObject& object, TShape& shape, int32_t member, int32_t entry) {
    int32_t name = entry;
    if (name < 0) {
      // Numbers and literals have no name text of their own: refused as names.
      if (FLook.Kind != jtkIdent && FLook.Kind != jtkString) ErrorUnexpectedToken(jtkString);
      // Not the name predicted here (a predicted one is in the shape already).
      name = FIdents.Intern(FLook.S);
      if constexpr (sizeof(CharT) == 1) RememberName(shape, member, name);
      Next();
      Accept(jtkColon);
    }
    TJsonReaderAccess::MakeRoom(object, FTexts);
    ParseValue([&] { return TJsonReaderAccess::AddItem(object, FIdents.Use(name)); });
  }

  void ParseArrayBody(TJsonArray& array) {
    if (FLook.Kind == jtkRBracket) return;
    while (FLook.Kind != jtkEof) {
      TJsonReaderAccess::MakeRoom(array, FTexts);
      ParseValue([&] { return TJsonReaderAccess::AddItem(array); });
      if (FLook.Kind == jtkRBracket) break;
      Accept(jtkComma);
    }
  }

  // One member or element value; NewItem appends its cell.
  template <class NewItemFn>
  void ParseValue(NewItemFn&& NewItem) {
    switch (FLook.Kind) {
      case jtkLBrace: {
        EnterChild();
        auto owned = TJsonReaderAccess::NewPooled<TJsonObject>(FTexts);
        TJsonObject* child = owned.get();
        ReserveLikeSibling(*child);
        TJsonDataValue* item = NewItem();  // first: it may throw, the child is still owned
        TJsonReaderAccess::SetChild(*item, owned.release());
        TShape& shape = ShapeHere();
        const int32_t entry = NextName(shape, 0);
        ParseObjectBody(*child, shape, entry);
        AcceptClose(jtkRBrace);
        RememberSize(*child);
        --FDepth;
        return;
      }
      case jtkLBracket: {
        EnterChild();
        auto owned = TJsonReaderAccess::NewPooled<TJsonArray>(FTexts);
        TJsonArray* child = owned.get();
        ReserveLikeSibling(*child);
        TJsonDataValue* item = NewItem();  // as above
        TJsonReaderAccess::SetChild(*item, owned.release());
        Next();
        ParseArrayBody(*child);
        AcceptClose(jtkRBracket);
        RememberSize(*child);
        --FDepth;
        return;
      }
      case jtkIdent:
      case jtkString: {
        TJsonDataValue* item = NewItem();
        TJsonReaderAccess::SetString(*item, FTexts.New(FLook.S));
        break;
      }
      case jtkInt:
        TJsonReaderAccess::SetInt(*NewItem(), FLook.I);
        break;
      case jtkLong:
        TJsonReaderAccess::SetLong(*NewItem(), FLook.L);
        break;
      case jtkULong:
        TJsonReaderAccess::SetULong(*NewItem(), FLook.U);
        break;
      case jtkFloat:
        TJsonReaderAccess::SetFloat(*NewItem(), FLook.F);
        break;
      case jtkTrue:
        TJsonReaderAccess::SetBool(*NewItem(), true);
        break;
      case jtkFalse:
        TJsonReaderAccess::SetBool(*NewItem(), false);
        break;
      case jtkNull:
        TJsonReaderAccess::SetNull(*NewItem());
        break;
      default:
        ErrorUnexpectedToken(jtkValue);
    }
    NextAfterValue();
  }

  // --- Lexer -----------------------------------------------------------------------

  void SkipBlanks() {
    // Compact text has no blanks between tokens.
    if (FText < FTextEnd && !MayBeBlank(*FText)) return;
    FText = BlanksEnd(FText);
  }

  // Where the blanks from p on end. The UTF-8 reader's line breaks (CR LF,
  // LF and CR) are counted by Error; the UTF-16 reader counts none.
  const CharT* BlanksEnd(const CharT* p) const {
    if constexpr (sizeof(CharT) == 1) {
      while (p < FTextEnd && (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r')) ++p;
    } else {
      while (p < FTextEnd && *p <= 32) ++p;
    }
    return p;
  }

  // The shape at the current depth. Each depth's shape stays in place while
  // deeper ones are added, so an object holds on to its own.
  TShape& ShapeHere() {
    const auto depth = static_cast<size_t>(FDepth);
    if (depth >= FShapes.size()) FShapes.resize(depth + 1);
    if (!FShapes[depth]) FShapes[depth] = std::make_unique<TShape>();
    return *FShapes[depth];
  }

  // The bytes at p are the plain name between its quotes.
  bool IsQuotedName(const CharT* p, const TShapeName& name) const {
    const size_t quoted = name.Size + 2;
    if (static_cast<size_t>(FTextEnd - p) < quoted) return false;
#if defined(__SSE2__)
    if (quoted <= sizeof name.Quoted && FTextEnd - p >= 16) {
      const __m128i text = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
      const __m128i expected = _mm_loadu_si128(reinterpret_cast<const __m128i*>(name.Quoted));
      const auto equal = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(text, expected)));
      const unsigned wanted = (1u << quoted) - 1;
      return (equal & wanted) == wanted;
    }
#endif
    return p[0] == '"' && p[quoted - 1] == '"' && std::memcmp(p + 1, name.Text, name.Size) == 0;
  }

  void RememberName(TShape& shape, int32_t member, int32_t entry) {
    const std::string_view name = FIdents.Name(entry);
    const char* text = FIdents.Plain(entry) ? (name.empty() ? "" : name.data()) : nullptr;
    TShapeName remembered{text, static_cast<uint32_t>(name.size()), entry, {}};
    if (text && name.size() + 2 <= sizeof remembered.Quoted) {
      remembered.Quoted[0] = '"';
      std::memcpy(remembered.Quoted + 1, text, name.size());
      remembered.Quoted[name.size() + 1] = '"';
    }
    if (static_cast<size_t>(member) < shape.size())
      shape[static_cast<size_t>(member)] = remembered;
    else
      shape.push_back(remembered);
  }

  // The token after "{" or ",". When it is the name the shape predicts at
  // this place followed by its colon, both are read by comparing bytes, the
  // value's token is read and the name's entry returned; else -1, and the
  // token read as any other.
  int32_t NextName(const TShape& shape, int32_t member) {
    if constexpr (sizeof(CharT) == 1) {
      if (static_cast<size_t>(member) < shape.size()) {
        const TShapeName& name = shape[static_cast<size_t>(member)];
        StartToken();
        const CharT* p = FText;
        if (name.Text && IsQuotedName(p, name)) {
          FText = p + name.Size + 2;
          FLook.Kind = jtkString;
          FLook.S = std::string_view(p + 1, name.Size);
          ReportProgress();
          // The colon right after the name is taken too, and the value's
          // token read; else the name is read as any other.
          if (FText == FTextEnd || *FText != ':') return -1;
          ++FText;
          Next();
          return name.Entry;
        }
        LexToken();
        return -1;
      }
    }
    Next();
    return -1;
  }

  void Next() {
    StartToken();
    LexToken();
  }

  // The token after a value: mostly a comma or a closing bracket right
  // after it, which need no search.
  void NextAfterValue() {
    if (FText < FTextEnd) {
      switch (*FText) {
        case ',':
          return Punctuation(jtkComma);
        case '}':
          return Punctuation(jtkRBrace);
        case ']':
          return Punctuation(jtkRBracket);
        default:
          break;
      }
    }
    Next();
  }

  // Marks where the token search starts and skips the blanks before it.
  void StartToken() {
    FTokenStart = FText;
    SkipBlanks();
  }

  void LexToken() {
    if (FText >= FTextEnd) {
      FLook.Kind = jtkEof;
      return;
    }
    switch (*FText) {
      case '"':
        LexString();
        break;
      case ',':
        Punctuation(jtkComma);
        return;
      case ':':
        Punctuation(jtkColon);
        return;
      case '[':
        Punctuation(jtkLBracket);
        return;
      case ']':
        Punctuation(jtkRBracket);
        return;
      case '{':
        Punctuation(jtkLBrace);
        return;
      case '}':
        Punctuation(jtkRBrace);
        return;
      case '-':
      case '.':
      case '0':
      case '1':
      case '2':
      case '3':
      case '4':
      case '5':
      case '6':
      case '7':
      case '8':
      case '9':
        LexNumber();
        break;
      default:
        LexIdent();
        break;
    }
    ReportProgress();
  }

  void Punctuation(TJsonTokenKind kind) {
    FLook.Kind = kind;
    ++FText;
  }

  void ReportProgress() {
    if (!FProgress || !FProgress->Progress || FProgress->Threshold < 0) return;
    const int64_t position = (FText - FStart) * static_cast<int64_t>(sizeof(CharT));
    if (FProgress->Threshold == 0) {
      const int64_t percentage = FSize > 0 ? position * 100 / FSize : 0;
      if (percentage != FLastProgressValue) {
        FLastProgressValue = percentage;
        FProgress->Progress(FProgress->Data, static_cast<int32_t>(percentage), Clamp32(position), Clamp32(FSize));
      }
    } else if (position - FLastProgressValue >= FProgress->Threshold) {
      FLastProgressValue = position;
      FProgress->Progress(FProgress->Data, FSize > 0 ? static_cast<int32_t>(position * 100 / FSize) : 0,
                          Clamp32(position), Clamp32(FSize));
    }
  }

  void LexIdent() {
    const CharT* p = FText;
    const CharT first = *p;
    if (!(first == '$' || first == '_' || (first >= 'a' && first <= 'z') || (first >= 'A' && first <= 'Z'))) {
      FLook.Kind = jtkInvalidSymbol;
      FText = p + 1;
      return;
    }
    ++p;
    while (p < FTextEnd && IsIdentChar(*p)) ++p;
    const auto length = static_cast<size_t>(p - FText);
    if constexpr (sizeof(CharT) == 1) {
      FLook.S = std::string_view(FText, length);
    } else {
      FBuffer.assign(FText, p);  // identifiers are ASCII
      FLook.S = FBuffer;
    }
    FText = p;
    FLook.Kind = KeywordKind(FLook.S);
  }

  // null, true and false; any other identifier is a string.
  static TJsonTokenKind KeywordKind(std::string_view word) {
    const auto is = [word](const char(&keyword)[5]) { return std::memcmp(word.data(), keyword, 4) == 0; };
    if (word.size() == 4) return is("null") ? jtkNull : is("true") ? jtkTrue : jtkIdent;
    return word == "false" ? jtkFalse : jtkIdent;
  }

  // Finds the closing quote, checking every character on the way; the text
  // is decoded only when it has escapes (or is UTF-16).
  void LexString() {
    const CharT* const quote = FText;
    const CharT* p = quote + 1;
    bool hasEscape = false;
    for (;;) {
      if constexpr (sizeof(CharT) == 1) p = FindStringStop(p, FTextEnd);
      if (p >= FTextEnd) Error(SJsonStringNotClosed, quote);
      const auto c = static_cast<uint32_t>(static_cast<std::make_unsigned_t<CharT>>(*p));
      if (c == '"') break;
      if (c == '\n' || c == '\r') Error(SJsonInvalidStringCharacter, p);
      if (c == '\\') {
        hasEscape = true;
        if (++p >= FTextEnd) Error(SJsonStringNotClosed, quote);
        if (*p == '"' || *p == '\\') ++p;
        continue;
      }
      p += ValidCharLength(p);
    }
    const CharT* const textEnd = p;
    FText = p + 1;
    FLook.Kind = jtkString;
    if constexpr (sizeof(CharT) == 1) {
      if (!hasEscape) {
        FLook.S = std::string_view(quote + 1, static_cast<size_t>(textEnd - quote - 1));
        return;
      }
    }
    FBuffer.clear();
    if constexpr (sizeof(CharT) == 1)
      UnescapeBytes(quote + 1, textEnd);
    else
      Unescape(quote + 1, textEnd);
    FLook.S = FBuffer;
  }

  // Length in code units of the valid character at p, or the string error.
  size_t ValidCharLength(const CharT* p) {
    if constexpr (sizeof(CharT) == 1) {
      const auto lead = static_cast<unsigned char>(*p);
      if (lead < 0x80) return 1;
      // Two bytes (Latin letters with accents) checked here.
      if (lead >= 0xC2 && lead <= 0xDF && FTextEnd - p >= 2 && (static_cast<unsigned char>(p[1]) & 0xC0) == 0x80)
        return 2;
      const size_t length = Utf8CharLen(std::string_view(p, static_cast<size_t>(FTextEnd - p)), 0);
      if (length == 1) Error(SJsonInvalidStringCharacter, p);
      return length;
    } else {
      if (IsHighSurrogate(*p) && p + 1 < FTextEnd && IsLowSurrogate(p[1])) return 2;
      if (IsHighSurrogate(*p) || IsLowSurrogate(*p)) Error(SJsonInvalidStringCharacter, p);
      return 1;
    }
  }

  // Appends the UTF-16 characters [from, to), which are valid, as UTF-8.
  void AppendRun(const CharT* from, const CharT* to) {
    for (const CharT* p = from; p < to; ++p) {
      if (IsHighSurrogate(*p)) {
        AppendUtf8(FBuffer, 0x10000 + ((static_cast<char32_t>(*p) - 0xD800) << 10) + (p[1] - 0xDC00));
        ++p;
      } else {
        AppendUtf8(FBuffer, *p);
      }
    }
  }

  // The character a one-letter escape stands for; -1 for \u and for
  // unknown escapes.
  static int EscapedChar(CharT c) {
    switch (c) {
      case '"':
      case '\\':
      case '/':
        return static_cast<int>(c);
      case 'b':
        return '\b';
      case 'f':
        return '\f';
      case 'n':
        return '\n';
      case 'r':
        return '\r';
      case 't':
        return '\t';
      default:
        return -1;
    }
  }

  // After \u: the four digits and what they stand for, or nothing when too
  // short to hold them (the \u goes, the rest stays).
  const CharT* UnescapeAfterU(const CharT* p, const CharT* end) { return end - p >= 4 ? UnescapeUnicode(p, end) : p; }

  // Decodes the escapes of UTF-16 text.
  void Unescape(const CharT* p, const CharT* end) {
    const CharT* run = p;
    while (p < end) {
      if (*p != '\\') {
        ++p;
        continue;
      }
      AppendRun(run, p);
      const CharT c = p[1];  // the scan saw a character after every backslash
      p += 2;
      if (const int plain = EscapedChar(c); plain >= 0)
        FBuffer += static_cast<char>(plain);
      else if (c == 'u')
        p = UnescapeAfterU(p, end);
      else
        p -= 1;  // the backslash goes, the character stays
      run = p;
    }
    AppendRun(run, end);
  }

  // The same over UTF-8, written straight into the buffer: the text never
  // grows, every escape being longer than what it stands for. The buffer
  // has room for a block past the text, which CopyRun may store.
  void UnescapeBytes(const char* p, const char* end) {
    FBuffer.resize(static_cast<size_t>(end - p) + kRunBlock);
    char* out = FBuffer.data();
    for (;;) {
      const char* slash = CopyRun(p, end, out);
      out += slash - p;
      if (slash == end) break;
      const char c = slash[1];  // the scan saw a character after every backslash
      p = slash + 2;
      if (const int plain = EscapedChar(c); plain >= 0) {
        *out++ = static_cast<char>(plain);
      } else if (c == 'u') {
        // Appended as any other text, then room made again for the rest.
        FBuffer.resize(static_cast<size_t>(out - FBuffer.data()));
        p = UnescapeAfterU(p, end);
        const size_t used = FBuffer.size();
        FBuffer.resize(used + static_cast<size_t>(end - p) + kRunBlock);
        out = FBuffer.data() + used;
      } else {
        p -= 1;  // the backslash goes, the character stays
      }
    }
    FBuffer.resize(static_cast<size_t>(out - FBuffer.data()));
  }

  // Copies the run from p up to the first backslash before end (or to end)
  // to out, and gives where it stops. A block at a time while the text has
  // one: each is stored whole before its backslash is looked for, so up to
  // a block past the run may be written at out.
  static constexpr size_t kRunBlock = 16;
  const char* CopyRun(const char* p, const char* end, char* out) const {
#if defined(__SSE2__)
    const __m128i backslash = _mm_set1_epi8('\\');
    for (; p < end && static_cast<size_t>(FTextEnd - p) >= kRunBlock; p += kRunBlock, out += kRunBlock) {
      const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out), bytes);
      if (const auto mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, backslash))))
        return std::min(p + std::countr_zero(mask), end);
    }
    if (p >= end) return end;
#endif
    for (; p < end && *p != '\\'; ++p) *out++ = *p;
    return p;
  }

  // Reads the four digits at p (and a low surrogate escape after a high one);
  // returns the position after them.
  const CharT* UnescapeUnicode(const CharT* p, const CharT* end) {
    const uint32_t unit = HexUnit(p);
    p += 4;
    if (IsHighSurrogate(unit) && end - p >= 6 && p[0] == '\\' && p[1] == 'u') {
      const uint32_t low = HexUnit(p + 2);
      if (IsLowSurrogate(low)) {
        AppendUtf8(FBuffer, 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
        return p + 6;
      }
    }
    // A surrogate without its partner has no UTF-8 form.
    AppendUtf8(FBuffer, IsHighSurrogate(unit) || IsLowSurrogate(unit) ? 0xFFFD : unit);
    return p;
  }

  uint32_t HexUnit(const CharT* p) {
    uint32_t unit = 0;
    for (int i = 0; i < 4; ++i) {
      const int digit = HexValue(p[i]);
      if (digit < 0) {
        std::string character;
        if constexpr (sizeof(CharT) == 1) {
          character.assign(p + i, Utf8CharLen(std::string_view(p + i, static_cast<size_t>(FTextEnd - p - i)), 0));
        } else {
          const size_t length = IsHighSurrogate(p[i]) && p + i + 1 < FTextEnd && IsLowSurrogate(p[i + 1]) ? 2 : 1;
          character = Utf16ToUtf8(std::u16string_view(p + i, length));
        }
        Error(Format(SJsonInvalidHexNumber, {character}), FTokenStart, true);
      }
      unit = unit * 16 + static_cast<uint32_t>(digit);
    }
    return unit;
  }

  void LexNumber() {
    const CharT* p = FText;
    bool negative = false;
    if (*p == '-') {
      negative = true;
      if (++p >= FTextEnd) return InvalidSymbol(p);
    }
    const CharT* digits = p;
    // The value of the first 19 digits (below 10^19, within 64 bits),
    // gathered as they are found.
    uint64_t leading = 0;
    if (*p == '0') {
      ++p;
    } else if (*p >= '1' && *p <= '9') {
      if constexpr (sizeof(CharT) == 1) {
        while (FTextEnd - p >= 8) {
          const TDigitRun run = EightDigits(p);
          if ((p - digits) + run.Count > 19) break;
          leading = leading * kPowersOfTen[run.Count] + run.Value;
          p += run.Count;
          if (run.Count < 8) break;
        }
      }
      for (; p < FTextEnd && IsDigit(*p); ++p)
        if (p - digits < 19) leading = leading * 10 + static_cast<uint64_t>(*p - '0');
    } else {
      return InvalidSymbol(p + 1);
    }
    const auto count = p - digits;
    const bool continues = p < FTextEnd && (*p == '.' || *p == 'e' || *p == 'E');
    if (!continues && count <= 9) {
      const auto magnitude = static_cast<uint32_t>(leading);
      FLook.Kind = jtkInt;
      FLook.I = negative ? -static_cast<int32_t>(magnitude) : static_cast<int32_t>(magnitude);
      FText = p;
      return;
    }
    if (!continues && count <= 20) {
      uint64_t magnitude = leading;
      bool overflow = false;
      if (count == 20)
        overflow = __builtin_mul_overflow(magnitude, 10u, &magnitude) ||
                   __builtin_add_overflow(magnitude, static_cast<uint64_t>(digits[19] - '0'), &magnitude);
      constexpr uint64_t kSignBit = uint64_t{1} << 63;
      const bool unsignedRange = count == 20 || (count == 19 && magnitude >= kSignBit);
      if (!overflow && !(negative && unsignedRange)) {
        FText = p;
        if (negative && magnitude < (uint64_t{1} << 31)) {
          FLook.Kind = jtkInt;
          FLook.I = -static_cast<int32_t>(magnitude);
        } else if (negative) {
          FLook.Kind = jtkLong;
          FLook.L = -static_cast<int64_t>(magnitude);
        } else {
          FLook.Kind = unsignedRange ? jtkULong : jtkLong;
          FLook.U = magnitude;
        }
        return;
      }
    }

    // A float: the extent of its text first, then one correctly rounded
    // conversion of all of it.
    const CharT* const integerEnd = p;
    // All the digits as one integer, while they are few enough to be exact.
    uint64_t mantissa = leading;
    if (p < FTextEnd && *p == '.' && p + 1 < FTextEnd) {
      ++p;
      if constexpr (sizeof(CharT) == 1) {
        while (FTextEnd - p >= 8) {
          const TDigitRun run = EightDigits(p);
          if (count + (p - integerEnd) + run.Count - 1 > 16) break;
          mantissa = mantissa * kPowersOfTen[run.Count] + run.Value;
          p += run.Count;
          if (run.Count < 8) break;
        }
      }
      for (; p < FTextEnd && IsDigit(*p); ++p)
        if (count + (p - integerEnd) <= 16) mantissa = mantissa * 10 + static_cast<uint64_t>(*p - '0');
    }
    const CharT* const fractionEnd = p;
    int exponent = 0;
    if (p < FTextEnd && (*p == 'e' || *p == 'E')) {
      ++p;
      bool negativeExponent = false;
      if (p < FTextEnd && (*p == '+' || *p == '-')) negativeExponent = *p++ == '-';
      if (p >= FTextEnd || !IsDigit(*p)) return InvalidSymbol(p);
      for (; p < FTextEnd && IsDigit(*p); ++p)
        if (exponent < 100000) exponent = exponent * 10 + (*p - '0');
      if (negativeExponent) exponent = -exponent;
    }
    const double value = ToDouble(digits, p, integerEnd, fractionEnd, exponent, mantissa);
    FLook.Kind = jtkFloat;
    FLook.F = negative ? -value : value;
    FText = p;
  }

  // The number text [from, to) without sign, correctly rounded. Beyond the
  // range of a double the magnitude saturates at the largest finite value
  // (JSON has no infinity) or falls to zero.
  // mantissa: the digits as one integer when they are at most 15.
  double ToDouble(const CharT* from, const CharT* to, const CharT* integerEnd, const CharT* fractionEnd, int exponent,
                  uint64_t mantissa) {
    double exact;
    if (ExactDouble(from, integerEnd, fractionEnd, exponent, mantissa, exact)) return exact;
    const char* text;
    const char* textEnd;
    if constexpr (sizeof(CharT) == 1) {
      text = from;
      textEnd = to;
    } else {
      FNumberBuffer.assign(from, to);  // digits, ".", "e" and signs: ASCII
      text = FNumberBuffer.data();
      textEnd = text + FNumberBuffer.size();
    }
    double value = 0;
    const auto [end, error] = std::from_chars(text, textEnd, value, std::chars_format::general);
    if (error != std::errc::result_out_of_range) return value;
    // Out of range: the decimal exponent of the leading digit tells which way.
    int magnitude = static_cast<int>(integerEnd - from);
    if (*from == '0') {
      magnitude = 0;
      for (const CharT* d = integerEnd + 1; d < fractionEnd && *d == '0'; ++d) --magnitude;
    }
    return magnitude + exponent > 0 ? std::numeric_limits<double>::max() : 0.0;
  }

  // Most numbers in documents are short decimals (prices, quantities): when
  // all their digits make an integer below 2^53 and the power of ten is at
  // most 10^22, both are exact doubles and one multiplication or division,
  // correctly rounded by the hardware, is the correctly rounded value.
  static bool ExactDouble(const CharT* from, const CharT* integerEnd, const CharT* fractionEnd, int exponent,
                          uint64_t mantissa, double& value) {
    static constexpr double kPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                         1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    const CharT* const fraction = integerEnd < fractionEnd ? integerEnd + 1 : fractionEnd;  // after the "."
    if ((integerEnd - from) + (fractionEnd - fraction) > 15) return false;
    const auto scale = static_cast<int64_t>(exponent) - (fractionEnd - fraction);
    if (scale < -22 || scale > 22) return false;
    const auto m = static_cast<double>(mantissa);  // below 10^15 < 2^53: exact
    value = scale < 0 ? m / kPowers[-scale] : m * kPowers[scale];
    return true;
  }

  void InvalidSymbol(const CharT* after) {
    FLook.Kind = jtkInvalidSymbol;
    FText = after;
  }

  const CharT* const FStart;
  const CharT* FText;
  const CharT* const FTextEnd;
  const TJsonReaderProgressRec* FProgress;
  TStringIntern FIdents;
  json_detail::TStrPool FTexts;
  TJsonToken FLook;
  std::string FBuffer;
  std::string FNumberBuffer;
  // Where the lexer stood before the current token, for the hex error.
  const CharT* FTokenStart = nullptr;
  int64_t FLastProgressValue = 0;
  int64_t FSize = 0;
  int FDepth = 1;
  std::vector<int32_t> FSizeHints;
  std::vector<std::unique_ptr<TShape>> FShapes;
};

template <class CharT>
void ParseInto(TJsonBaseObject& data, const CharT* text, size_t length, const TJsonReaderProgressRec* progress) {
  TJsonReader<CharT> reader(text, length, progress);
  reader.Parse(data);
}

// The root the text asks for, parsed; nullptr for blank text.
template <class CharT>
std::unique_ptr<TJsonBaseObject> ParseRoot(const CharT* text, size_t length, const TJsonReaderProgressRec* progress) {
  size_t i = 0;
  while (i < length && static_cast<std::make_unsigned_t<CharT>>(text[i]) < 33) ++i;
  if (i == length) return nullptr;
  std::unique_ptr<TJsonBaseObject> root;
  if (text[i] == '[')
    root = std::make_unique<TJsonArray>();
  else
    root = std::make_unique<TJsonObject>();
  ParseInto(*root, text, length, progress);
  return root;
}

// --- Bytes in an encoding ---------------------------------------------------------------

std::u16string Utf16FromBytes(std::string_view bytes, bool bigEndian) {
  std::u16string units(bytes.size() / 2, u'\0');
  for (size_t i = 0; i < units.size(); ++i) {
    const auto b0 = static_cast<unsigned char>(bytes[2 * i]);
    const auto b1 = static_cast<unsigned char>(bytes[2 * i + 1]);
    units[i] = static_cast<char16_t>(bigEndian ? (b0 << 8) | b1 : (b1 << 8) | b0);
  }
  return units;
}

// The UTF-16 text of bytes in an encoding other than UTF-8 and UTF-16 LE.
std::u16string DecodeBytes(std::string_view bytes, TJsonEncoding encoding) {
  std::u16string text =
      encoding == TJsonEncoding::UTF16BE ? Utf16FromBytes(bytes, true) : Utf8ToUtf16(Cp1252ToUtf8(bytes));
  if (text.empty() && !bytes.empty()) throw EEncodingError(std::string(SNoMappingForUnicodeCharacter));
  return text;
}

// Parses bytes into data (or a new root when data is null).
std::unique_ptr<TJsonBaseObject> ParseBytes(TJsonBaseObject* data, std::string_view bytes, TJsonEncoding encoding,
                                            const TJsonReaderProgressRec* progress) {
  if (encoding == TJsonEncoding::UTF8 || encoding == TJsonEncoding::Default) {
    if (!data) return ParseRoot(bytes.data(), bytes.size(), progress);
    ParseInto(*data, bytes.data(), bytes.size(), progress);
    return nullptr;
  }
  const std::u16string text =
      encoding == TJsonEncoding::UTF16LE ? Utf16FromBytes(bytes, false) : DecodeBytes(bytes, encoding);
  if (!data) return ParseRoot(text.data(), text.size(), progress);
  ParseInto(*data, text.data(), text.size(), progress);
  return nullptr;
}

// The bytes from the stream's position to its end, the byte-order mark taken
// off and the encoding settled.
std::string_view StreamBytes(TStream& stream, TJsonEncoding& encoding, bool utf8WithoutBOM, std::string& storage) {
  std::string_view bytes;
  if (auto* memory = dynamic_cast<TMemoryStream*>(&stream)) {
    const int64_t position = memory->Position();
    const int64_t size = memory->Size();
    if (position < size) bytes = std::string_view(memory->Bytes()).substr(static_cast<size_t>(position));
    memory->Seek(0, soFromEnd);
  } else {
    storage = stream.ReadToEnd();
    bytes = storage;
  }
  if (encoding != TJsonEncoding::Default) return bytes;
  encoding = utf8WithoutBOM ? TJsonEncoding::UTF8 : TJsonEncoding::ANSI;
  if (bytes.size() < 2) return bytes;
  if (bytes.substr(0, 3) == "\xEF\xBB\xBF") {
    encoding = TJsonEncoding::UTF8;
    return bytes.substr(3);
  }
  if (bytes.substr(0, 4) == std::string_view("\xFF\xFE\0\0", 4) ||
      bytes.substr(0, 4) == std::string_view("\0\0\xFE\xFF", 4))
    throw EJsonException(std::string(SJsonFileEncodingNotSupported));
  if (bytes.substr(0, 2) == "\xFF\xFE") {
    encoding = TJsonEncoding::UTF16LE;
    return bytes.substr(2);
  }
  if (bytes.substr(0, 2) == "\xFE\xFF") {
    encoding = TJsonEncoding::UTF16BE;
    return bytes.substr(2);
  }
  return bytes;
}

std::unique_ptr<TJsonBaseObject> ParseStream(TJsonBaseObject* data, TStream& stream, TJsonEncoding encoding,
                                             bool utf8WithoutBOM, const TJsonReaderProgressRec* progress) {
  std::string storage;
  const std::string_view bytes = StreamBytes(stream, encoding, utf8WithoutBOM, storage);
  return ParseBytes(data, bytes, encoding, progress);
}

std::string_view UpToNul(const char* s, int64_t len) {
  return len < 0 ? std::string_view(s) : std::string_view(s, static_cast<size_t>(len));
}

std::u16string_view UpToNul(const char16_t* s, int64_t len) {
  return len < 0 ? std::u16string_view(s) : std::u16string_view(s, static_cast<size_t>(len));
}

}  // namespace

// --- Entry points ---------------------------------------------------------------------------

std::unique_ptr<TJsonBaseObject> TJsonBaseObject::Parse(std::string_view S, const TJsonReaderProgressRec* Progress) {
  return ParseRoot(S.data(), S.size(), Progress);
}

std::unique_ptr<TJsonBaseObject> TJsonBaseObject::Parse(const char* S, int64_t Len,
                                                        const TJsonReaderProgressRec* Progress) {
  return Parse(UpToNul(S, Len), Progress);
}

std::unique_ptr<TJsonBaseObject> TJsonBaseObject::Parse(std::u16string_view S, const TJsonReaderProgressRec* Progress) {
  return ParseRoot(S.data(), S.size(), Progress);
}

std::unique_ptr<TJsonBaseObject> TJsonBaseObject::Parse(const char16_t* S, int64_t Len,
                                                        const TJsonReaderProgressRec* Progress) {
  return Parse(UpToNul(S, Len), Progress);
}

std::unique_ptr<TJsonBaseObject> TJsonBaseObject::Parse(std::string_view Bytes, TJsonEncoding Encoding,
                                                        int64_t ByteIndex, int64_t ByteCount,
                                                        const TJsonReaderProgressRec* Progress) {
  const auto size = static_cast<int64_t>(Bytes.size());
  if (ByteIndex < 0 || ByteIndex > size) return nullptr;
  if (ByteCount == -1) ByteCount = size - ByteIndex;
  if (ByteCount < 0 || ByteCount > size - ByteIndex) return nullptr;
  return ParseBytes(nullptr, Bytes.substr(static_cast<size_t>(ByteIndex), static_cast<size_t>(ByteCount)), Encoding,
                    Progress);
}

std::unique_ptr<TJsonBaseObject> TJsonBaseObject::ParseUtf8(std::string_view S,
                                                            const TJsonReaderProgressRec* Progress) {
  return ParseRoot(S.data(), S.size(), Progress);
}

std::unique_ptr<TJsonBaseObject> TJsonBaseObject::ParseUtf8(const char* S, int64_t Len,
                                                            const TJsonReaderProgressRec* Progress) {
  return ParseUtf8(UpToNul(S, Len), Progress);
}

std::unique_ptr<TJsonBaseObject> TJsonBaseObject::ParseUtf8Bytes(const char* S, int64_t Len,
                                                                 const TJsonReaderProgressRec* Progress) {
  if (Len < 0) return nullptr;
  return ParseRoot(S, static_cast<size_t>(Len), Progress);
}

std::unique_ptr<TJsonBaseObject> TJsonBaseObject::ParseFromFile(const std::string& FileName, bool Utf8WithoutBOM,
                                                                const TJsonReaderProgressRec* Progress) {
  TFileStream stream(FileName, fmOpenRead | fmShareDenyWrite);
  return ParseFromStream(stream, TJsonEncoding::Default, Utf8WithoutBOM, Progress);
}

std::unique_ptr<TJsonBaseObject> TJsonBaseObject::ParseFromStream(TStream& Stream, TJsonEncoding Encoding,
                                                                  bool Utf8WithoutBOM,
                                                                  const TJsonReaderProgressRec* Progress) {
  return ParseStream(nullptr, Stream, Encoding, Utf8WithoutBOM, Progress);
}

void TJsonBaseObject::FromJSON(std::string_view S, const TJsonReaderProgressRec* Progress) {
  ParseInto(*this, S.data(), S.size(), Progress);
}

void TJsonBaseObject::FromJSON(std::u16string_view S, const TJsonReaderProgressRec* Progress) {
  ParseInto(*this, S.data(), S.size(), Progress);
}

void TJsonBaseObject::FromUtf8JSON(std::string_view S, const TJsonReaderProgressRec* Progress) {
  ParseInto(*this, S.data(), S.size(), Progress);
}

void TJsonBaseObject::LoadFromFile(const std::string& FileName, bool Utf8WithoutBOM,
                                   const TJsonReaderProgressRec* Progress) {
  TFileStream stream(FileName, fmOpenRead | fmShareDenyWrite);
  LoadFromStream(stream, TJsonEncoding::Default, Utf8WithoutBOM, Progress);
}

void TJsonBaseObject::LoadFromStream(TStream& Stream, TJsonEncoding Encoding, bool Utf8WithoutBOM,
                                     const TJsonReaderProgressRec* Progress) {
  ParseStream(this, Stream, Encoding, Utf8WithoutBOM, Progress);
}

}  // namespace quil
