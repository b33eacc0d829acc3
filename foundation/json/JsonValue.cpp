// Cells, arrays and objects of the JSON library, and the conversions between
// kinds.
#include <algorithm>
#include <atomic>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <mutex>
#include <new>

#include "foundation/json/Json.h"
#include "foundation/json/JsonDateTime.h"
#include "foundation/json/detail/JsonInternal.h"
#include "foundation/runtime/Format.h"
#include "foundation/runtime/NumberText.h"
#include "foundation/runtime/Utf8.h"

namespace quil {

TJsonSerializationConfig JsonSerializationConfig;

const TFormatSettings& JSONFormatSettings() {
  static const TFormatSettings settings = [] {
    TFormatSettings fs = TFormatSettings::EnUS();
    fs.DecimalSeparator = '.';
    fs.ThousandSeparator = '\0';
    return fs;
  }();
  return settings;
}

EJsonParserException::EJsonParserException(std::string_view message, int lineNum, int column, int position)
    : EJsonException(Format(SJsonParserErrorFormat, {message, lineNum, column})),
      FLineNum(lineNum),
      FColumn(column),
      FPosition(position) {}

std::string_view JsonDataTypeName(TJsonDataType Typ) {
  static constexpr std::string_view kNames[] = {"null",     "String",       "Integer", "Long",  "ULong", "Float",
                                                "DateTime", "UTC-DateTime", "Bool",    "Array", "Object"};
  return Typ <= jdtObject ? kNames[Typ] : std::string_view("Unknown");
}

// --- Shared texts -----------------------------------------------------------------------

namespace json_detail {

namespace {

constexpr size_t kMaxTextSize = kPooled - 1;
constexpr size_t kFirstChunkSize = 1024;
constexpr size_t kLastChunkSize = 64 * 1024;

static_assert(AlignedSize(sizeof(StrChunk)) + AlignedSize(sizeof(PooledStr) + kMaxPooledText) <= kFirstChunkSize,
              "every pooled text fits in a fresh chunk");

// Chunks of the largest size, freed, kept for the next parse up to a
// bound: a document read again and again (an answer polled, a dataset
// refreshed) would otherwise have the system take its pages back after
// each tree and fault every one of them in again for the next, which costs
// a quarter of a read. The bound is what malloc itself lets a process keep
// after freeing large blocks (twice its largest mapping threshold).
class TChunkCache {
public:
  void* Take() noexcept {
    const std::lock_guard lock(FLock);
    TFree* chunk = FFirst;
    if (chunk) {
      FFirst = chunk->Next;
      --FCount;
    }
    return chunk;
  }
  bool Keep(void* chunk) noexcept {
    const std::lock_guard lock(FLock);
    if (FCount == kMaxChunks) return false;
    FFirst = new (chunk) TFree{FFirst};
    ++FCount;
    return true;
  }

private:
  struct TFree {
    TFree* Next;
  };
  static constexpr size_t kMaxChunks = (64 << 20) / kLastChunkSize;
  std::mutex FLock;
  TFree* FFirst = nullptr;
  size_t FCount = 0;
};

TChunkCache& ChunkCache() {
  static TChunkCache cache;
  return cache;
}

// Off the path of the releases that only count.
[[gnu::noinline]] void FreeChunk(StrChunk* chunk) noexcept {
  const bool largest = chunk->Size == kLastChunkSize;
  chunk->~StrChunk();
  if (!largest || !ChunkCache().Keep(chunk)) std::free(chunk);
}

void FreeStr(StrRec* rec) noexcept;

// The releases of texts and chunks while a tree is destroyed, counted here
// and applied once each when the tree is gone: a name shared by thousands
// of objects, or a chunk of a thousand texts, then takes one locked step
// instead of one per holder. A count held back keeps its text alive, which
// only delays the free; a holder that is alone (count 1) has nothing held
// back and frees at once. One per thread, zero until used.
class TReleaseBatch {
public:
  // Inside a tree's destruction (Depth > 0) the releases are held.
  bool Holding() const noexcept { return FDepth > 0; }
  void Enter() noexcept { ++FDepth; }
  void Leave() noexcept {
    if (--FDepth == 0) Apply();
  }

  void Hold(StrRec* rec) noexcept { Count(reinterpret_cast<uintptr_t>(rec)); }
  void Hold(StrChunk* chunk) noexcept { Count(reinterpret_cast<uintptr_t>(chunk) | kChunkTag); }

  // The names of an object. Objects of one shape (a document's records)
  // hold the same name texts in the same order: their releases are counted
  // once per shape, not once per name and object, when a few shapes
  // alternate (records and their items).
  bool HoldNames(StrRec* const* names, int32_t count) noexcept {
    if (count <= 0 || count > kShapeNames) return false;
    const size_t bytes = sizeof(StrRec*) * static_cast<size_t>(count);
    for (TShape& shape : FShapes) {
      if (shape.Count == count && std::memcmp(shape.Names, names, bytes) == 0) {
        ++shape.Times;
        return true;
      }
    }
    TShape& shape = FShapes[FNextShape];
    FNextShape = (FNextShape + 1) % kShapes;
    ApplyShape(shape);
    std::memcpy(shape.Names, names, bytes);
    shape.Count = count;
    shape.Times = 1;
    return true;
  }

private:
  static constexpr int kShapes = 4;
  static constexpr int kShapeNames = 16;
  struct TShape {
    StrRec* Names[kShapeNames];
    int32_t Count;
    int32_t Times;
  };

  // The held releases of the shape's names, applied.
  void ApplyShape(TShape& shape) noexcept {
    // Emptied first: a free below may apply the whole batch.
    const int32_t count = shape.Count;
    const int32_t times = shape.Times;
    shape.Count = 0;
    for (int32_t n = 0; n < count; ++n) {
      StrRec* rec = shape.Names[n];
      if (!rec) continue;
      // As with a sole holder: all the counts left are these.
      if (rec->Refs.load(std::memory_order_acquire) == times ||
          rec->Refs.fetch_sub(times, std::memory_order_acq_rel) == times)
        FreeStr(rec);
    }
  }

  static constexpr uintptr_t kChunkTag = 1;
  static constexpr int kSlots = 256;  // a power of two, at most 2^8 (the hash's top byte)
  static constexpr int kMaxUsed = kSlots / 2;

  static int SlotOf(uintptr_t key) noexcept { return static_cast<int>((key >> 4) * 0x9E3779B97F4A7C15u >> 56); }

  void Count(uintptr_t key) noexcept {
    // The texts of one object mostly share a chunk.
    if (key == FLastKey) {
      ++FReleases[FLastSlot];
      return;
    }
    CountOther(key);
  }

  [[gnu::noinline]] void CountOther(uintptr_t key) noexcept {
    int i = SlotOf(key);
    while (FKeys[i] != key) {
      if (FKeys[i] == 0) {
        if (FUsed == kMaxUsed) {
          Apply();
          i = SlotOf(key);
        }
        FKeys[i] = key;
        FReleases[i] = 0;
        FUsedSlots[FUsed++] = static_cast<uint8_t>(i);
        break;
      }
      i = (i + 1) & (kSlots - 1);
    }
    ++FReleases[i];
    FLastKey = key;
    FLastSlot = i;
  }

  void Apply() noexcept {
    // What a free releases in turn is released at once.
    const int depth = FDepth;
    FDepth = 0;
    for (TShape& shape : FShapes) ApplyShape(shape);
    for (int n = 0; n < FUsed; ++n) {
      const int i = FUsedSlots[n];
      const uintptr_t key = FKeys[i];
      const int32_t releases = FReleases[i];
      FKeys[i] = 0;
      if (key & kChunkTag) {
        auto* chunk = reinterpret_cast<StrChunk*>(key & ~kChunkTag);
        if (chunk->Live.fetch_sub(releases, std::memory_order_acq_rel) == releases) FreeChunk(chunk);
      } else {
        auto* rec = reinterpret_cast<StrRec*>(key);
        if (rec->Refs.fetch_sub(releases, std::memory_order_acq_rel) == releases) FreeStr(rec);
      }
    }
    FUsed = 0;
    FLastKey = 0;
    FDepth = depth;
  }

  TShape FShapes[kShapes];
  int FNextShape;
  uintptr_t FKeys[kSlots];
  int32_t FReleases[kSlots];
  uint8_t FUsedSlots[kMaxUsed];
  int FUsed;
  int FDepth;
  uintptr_t FLastKey;
  int FLastSlot;
};

thread_local TReleaseBatch tReleaseBatch{};

// Inline: a tree's destruction releases a piece at nearly every step.
[[gnu::always_inline]] inline void ReleaseChunk(StrChunk* chunk) noexcept {
  // As with texts, the sole holder needs no locked decrement.
  if (chunk->Live.load(std::memory_order_acquire) == 1) return FreeChunk(chunk);
  if (tReleaseBatch.Holding()) return tReleaseBatch.Hold(chunk);
  if (chunk->Live.fetch_sub(1, std::memory_order_acq_rel) == 1) FreeChunk(chunk);
}

void FreeStr(StrRec* rec) noexcept {
  if (rec->Len & kPooled) {
    StrChunk* chunk = reinterpret_cast<PooledStr*>(reinterpret_cast<char*>(rec) - offsetof(PooledStr, Rec))->Chunk;
    rec->~StrRec();
    ReleaseChunk(chunk);
    return;
  }
  rec->~StrRec();
  std::free(rec);
}

// Releases an object's names, inside a TReleaseScope.
void ReleaseNames(StrRec* const* names, int32_t count) noexcept {
  if (tReleaseBatch.HoldNames(names, count)) return;
  for (int32_t i = 0; i < count; ++i) ReleaseStr(names[i]);
}

// Holds back the releases of a container's texts while it is destroyed,
// and applies them when the outermost one is.
class TReleaseScope {
public:
  TReleaseScope() noexcept { tReleaseBatch.Enter(); }
  ~TReleaseScope() { tReleaseBatch.Leave(); }
  TReleaseScope(const TReleaseScope&) = delete;
  TReleaseScope& operator=(const TReleaseScope&) = delete;
};

}  // namespace

StrRec* NewStrUncounted(std::string_view text) {
  if (text.empty()) return nullptr;
  if (text.size() > kMaxTextSize) throw std::bad_alloc();
  void* block = std::malloc(sizeof(StrRec) + text.size());
  if (!block) throw std::bad_alloc();
  auto* rec = new (block) StrRec{{0}, static_cast<uint32_t>(text.size())};
  std::memcpy(rec->Data(), text.data(), text.size());
  return rec;
}

StrRec* NewStr(std::string_view text) {
  StrRec* rec = NewStrUncounted(text);
  if (rec) rec->Refs.store(1, std::memory_order_relaxed);
  return rec;
}

void AddStrRefs(StrRec* rec, int32_t count) noexcept {
  if (rec) rec->Refs.fetch_add(count, std::memory_order_relaxed);
}

void RetainStr(StrRec* rec) noexcept { AddStrRefs(rec, 1); }

// Inline where cells are released: a tree's destruction releases a text at
// nearly every step.
[[gnu::always_inline]] inline void ReleaseText(StrRec* rec) noexcept {
  if (!rec) return;
  // A sole holder can free without the locked decrement: no other thread
  // holds a reference it could copy meanwhile. Most value texts are alone.
  if (rec->Refs.load(std::memory_order_acquire) == 1) return FreeStr(rec);
  if (tReleaseBatch.Holding()) return tReleaseBatch.Hold(rec);
  if (rec->Refs.fetch_sub(1, std::memory_order_acq_rel) == 1) FreeStr(rec);
}

void ReleaseStr(StrRec* rec) noexcept { ReleaseText(rec); }

std::string_view StrView(const StrRec* rec) noexcept {
  return rec ? std::string_view(rec->Data(), rec->Len & ~kPooled) : std::string_view();
}

TStrPool::~TStrPool() {
  if (FChunk) ReleaseChunk(FChunk);
}

void ReleasePooled(void* block) noexcept {
  ReleaseChunk(*reinterpret_cast<StrChunk**>(static_cast<char*>(block) - sizeof(StrChunk*)));
}

void FreeBlock(void* block, bool pooled) noexcept {
  if (pooled)
    ReleasePooled(block);
  else
    std::free(block);
}

void TStrPool::NewChunk(size_t size) {
  // Chunks grow, so small documents keep small chunks.
  FChunkSize = FChunkSize == 0 ? kFirstChunkSize : std::min(FChunkSize * 2, kLastChunkSize);
  const size_t chunkSize = std::max(FChunkSize, AlignedSize(sizeof(StrChunk)) + size);
  void* block = chunkSize == kLastChunkSize ? ChunkCache().Take() : nullptr;
  if (!block) block = std::malloc(chunkSize);
  if (!block) throw std::bad_alloc();
  if (FChunk) ReleaseChunk(FChunk);
  FChunk = new (block) StrChunk{{1}, static_cast<uint32_t>(chunkSize)};
  FNext = static_cast<char*>(block) + AlignedSize(sizeof(StrChunk));
  FEnd = static_cast<char*>(block) + chunkSize;
}

std::string_view LayOutGeneral(bool negative, const char* digits, int count, int exponent, char* buffer);

// The exponent after the 'e' of to_chars' scientific form ("e+05", "e-308").
int ExponentOf(const char* e, const char* end) {
  const bool negative = e[1] == '-';
  int exponent = 0;
  for (const char* p = e + 2; p < end; ++p) exponent = exponent * 10 + (*p - '0');
  return negative ? -exponent : exponent;
}

// The digits of 10^14 <= n < 10^15, two at a time, without a branch.
void WriteFifteenDigits(uint64_t n, char* out) {
  static constexpr char kPairs[] =
      "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
      "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
      "8081828384858687888990919293949596979899";
  const auto high = static_cast<uint32_t>(n / 100000000);  // 7 digits
  const auto low = static_cast<uint32_t>(n % 100000000);   // 8 digits
  out[0] = static_cast<char>('0' + high / 1000000);
  std::memcpy(out + 1, kPairs + 2 * (high / 10000 % 100), 2);
  std::memcpy(out + 3, kPairs + 2 * (high / 100 % 100), 2);
  std::memcpy(out + 5, kPairs + 2 * (high % 100), 2);
  std::memcpy(out + 7, kPairs + 2 * (low / 1000000), 2);
  std::memcpy(out + 9, kPairs + 2 * (low / 10000 % 100), 2);
  std::memcpy(out + 11, kPairs + 2 * (low / 100 % 100), 2);
  std::memcpy(out + 13, kPairs + 2 * (low % 100), 2);
}

// How many of the fifteen digits end in '0' (at most 14: the first is not).
int TrailingZeroDigits(const char* digits) {
  // Eight digits at a time, a '0' digit made a zero byte; the last digit is
  // the high byte of a little-endian word.
  const auto zerosAtEnd = [](const char* p) {
    uint64_t word;
    std::memcpy(&word, p, 8);
    word ^= 0x3030303030303030u;
    if (word == 0) return 8;
    return (std::endian::native == std::endian::little ? std::countl_zero(word) : std::countr_zero(word)) / 8;
  };
  const int last = zerosAtEnd(digits + 7);
  // Digits 0..7 overlap the last eight in digit 7.
  return last < 8 ? last : 7 + zerosAtEnd(digits);
}

// The 18-digit expansion rounded half away from zero to 15 digits, as the
// runtime's general float format does, written straight into the buffer:
// the writer calls this for every float, where the general formatter's
// generality costs more than the whole rest of the output.
std::string_view FormatJsonFloat(double value, char* buffer) {
  if (!std::isfinite(value)) return {};
  if (value == 0) {
    buffer[0] = '0';
    return std::string_view(buffer, 1);
  }
  // Most values written by programs are short decimals (prices, 123.45). A
  // decimal of at most 15 digits that reads back as the value is also what
  // rounding its expansion to 15 digits gives, for the same reason as below;
  // when there is one, scaling the value to 15 integer digits and rounding
  // to an integer finds it, as the value lies within a fifth of a unit of
  // it at that scale (half its own last place plus half the product's).
  // Checking that it reads back takes exact operations: m and 10^k are
  // exact doubles and the division is correctly rounded.
  static constexpr double kExactPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,
                                            1e10, 1e11, 1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19};
  const double magnitude = std::fabs(value);
  if (magnitude >= 1e-5 && magnitude < 1e15) {
    // 10^e <= magnitude < 10^(e+1), from the binary exponent and one test.
    const int binaryExponent = static_cast<int>(std::bit_cast<uint64_t>(magnitude) >> 52) - 1023;
    int e = (binaryExponent * 78913) >> 18;  // floor(binaryExponent * log10(2))
    if (e < 14 && magnitude >= (e >= -1 ? kExactPowers[e + 1] : 1 / kExactPowers[-e - 1])) ++e;
    const int k = 14 - e;
    // Rounds to an integer in the current (nearest) mode: below 2^52 the
    // sum keeps no fraction bits.
    constexpr double kNoFraction = 4503599627370496.0;
    const double m = (magnitude * kExactPowers[k] + kNoFraction) - kNoFraction;
    if (m >= 1e14 && m < 1e15 && m / kExactPowers[k] == magnitude) {
      char digits[16];
      WriteFifteenDigits(static_cast<uint64_t>(m), digits);
      return LayOutGeneral(value < 0, digits, 15 - TrailingZeroDigits(digits), 15 - k, buffer);
    }
  }
  char expansion[40];
  // When the shortest text that reads back as the value has at most 15
  // digits, rounding the expansion to 15 digits gives exactly those digits
  // (a normal value lies far closer to them than half a unit of the 15th).
  const bool normal = std::fabs(value) >= std::numeric_limits<double>::min();
  const char* shortestEnd =
      std::to_chars(expansion, expansion + sizeof expansion, std::fabs(value), std::chars_format::scientific).ptr;
  const char* shortestE = std::find(static_cast<const char*>(expansion), shortestEnd, 'e');
  const auto shortestDigits = shortestE - expansion - (shortestE - expansion > 1 ? 1 : 0);
  if (normal && shortestDigits <= 15) {
    char digits[18];
    digits[0] = expansion[0];
    if (shortestDigits > 1) std::memcpy(digits + 1, expansion + 2, static_cast<size_t>(shortestDigits - 1));
    return LayOutGeneral(value < 0, digits, static_cast<int>(shortestDigits), ExponentOf(shortestE, shortestEnd) + 1,
                         buffer);
  }
  const char* expansionEnd =
      std::to_chars(expansion, expansion + sizeof expansion, std::fabs(value), std::chars_format::scientific, 17).ptr;
  char digits[18];
  digits[0] = expansion[0];
  std::memcpy(digits + 1, expansion + 2, 17);
  int exponent = ExponentOf(expansion + 19, expansionEnd) + 1;  // value = 0.d1d2... x 10^exponent
  int count = 15;
  if (digits[15] >= '5') {
    int i = 14;
    while (i >= 0 && digits[i] == '9') digits[i--] = '0';
    if (i < 0) {
      digits[0] = '1';
      ++exponent;
    } else {
      ++digits[i];
    }
  }
  return LayOutGeneral(value < 0, digits, count, exponent, buffer);
}

// Digits d1..dcount of 0.d1d2... x 10^exponent in the general layout.
std::string_view LayOutGeneral(bool negative, const char* digits, int count, int exponent, char* buffer) {
  while (count > 1 && digits[count - 1] == '0') --count;
  char* out = buffer;
  if (negative) *out++ = '-';
  if (exponent > 15 || exponent < -3) {
    *out++ = digits[0];
    if (count > 1) {
      *out++ = '.';
      std::memcpy(out, digits + 1, static_cast<size_t>(count - 1));
      out += count - 1;
    }
    *out++ = 'E';
    out = std::to_chars(out, buffer + JsonFloatTextSize, exponent - 1).ptr;
  } else if (exponent <= 0) {
    *out++ = '0';
    *out++ = '.';
    for (int i = exponent; i < 0; ++i) *out++ = '0';
    std::memcpy(out, digits, static_cast<size_t>(count));
    out += count;
  } else if (count <= exponent) {
    std::memcpy(out, digits, static_cast<size_t>(count));
    out += count;
    for (int i = count; i < exponent; ++i) *out++ = '0';
  } else {
    std::memcpy(out, digits, static_cast<size_t>(exponent));
    out += exponent;
    *out++ = '.';
    std::memcpy(out, digits + exponent, static_cast<size_t>(count - exponent));
    out += count - exponent;
  }
  return std::string_view(buffer, static_cast<size_t>(out - buffer));
}

std::string FloatToJSON(double value) {
  char buffer[JsonFloatTextSize];
  if (std::isfinite(value)) return std::string(FormatJsonFloat(value, buffer));
  return FloatToStr(value, JSONFormatSettings());
}

int64_t TruncToInt64(double value) {
  // Beyond the 64-bit range a truncation has no value; the nearest limit is
  // the least surprising answer.
  if (!(value > -9223372036854775808.0)) return std::isnan(value) ? 0 : INT64_MIN;
  if (value >= 9223372036854775808.0) return INT64_MAX;
  return static_cast<int64_t>(value);
}

bool TextToUInt64(std::string_view text, uint64_t& value) {
  int64_t signedValue;
  if (TryStrToInt64(text, signedValue)) {
    value = static_cast<uint64_t>(signedValue);
    return true;
  }
  // Above the signed range only plain digits are read.
  std::string_view digits = text;
  while (!digits.empty() && static_cast<unsigned char>(digits.front()) <= ' ') digits.remove_prefix(1);
  while (!digits.empty() && static_cast<unsigned char>(digits.back()) <= ' ') digits.remove_suffix(1);
  if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  return !digits.empty() && error == std::errc() && end == digits.data() + digits.size();
}

uint64_t TextToUInt64Def(std::string_view text, uint64_t defaultValue) {
  uint64_t value;
  return TextToUInt64(text, value) ? value : defaultValue;
}

}  // namespace json_detail

using namespace json_detail;

void json_detail::ListIndexError(int32_t index) { throw EStringListError(Format(SJsonListIndexError, {index})); }

namespace {

double TextToFloat(std::string_view text) { return StrToFloat(text, JSONFormatSettings()); }

int32_t GrowCapacity(int32_t capacity) {
  const int64_t grown = capacity > 64 ? capacity + int64_t{capacity} / 4 : capacity >= 9 ? capacity + 16 : capacity + 4;
  if (grown > INT32_MAX) throw std::bad_alloc();
  return static_cast<int32_t>(grown);
}

// A heap block of Size bytes; nullptr for none.
void* AllocateBlock(size_t Size) {
  if (Size == 0) return nullptr;
  void* block = std::malloc(Size);
  if (!block) throw std::bad_alloc();
  return block;
}

template <class T>
T* ResizeBlock(T* block, int32_t count) {
  if (count == 0) {
    std::free(block);
    return nullptr;
  }
  void* grown = std::realloc(block, sizeof(T) * static_cast<size_t>(count));
  if (!grown) throw std::bad_alloc();
  return static_cast<T*>(grown);
}

}  // namespace

// --- Cells ----------------------------------------------------------------------------

// Inline: only this file releases cells.
inline void TJsonDataValue::Release() noexcept {
  switch (FTyp) {
    case jdtString:
      ReleaseText(FValue.S);
      break;
    case jdtArray:
      delete FValue.A;
      break;
    case jdtObject:
      delete FValue.O;
      break;
    default:
      break;
  }
}

TJsonBaseObject* TJsonDataValue::TakeChild() {
  TJsonBaseObject* child = nullptr;
  if (FTyp == jdtArray) child = FValue.A;
  if (FTyp == jdtObject) child = FValue.O;
  if (child) FValue.P = nullptr;
  return child;
}

void TJsonDataValue::Clear() {
  Release();
  FTyp = jdtNone;
  FValue.L = 0;
}

void TJsonDataValue::TypeCastError(TJsonDataType ToTyp) const {
  throw EJsonCastException(Format(SJsonCannotCast, {JsonDataTypeName(FTyp), JsonDataTypeName(ToTyp)}));
}

std::string_view TJsonDataValue::StringView() const {
  return FTyp == jdtString ? StrView(FValue.S) : std::string_view();
}

void TJsonDataValue::InternAssign(const TJsonDataValue& Source) {
  FTyp = Source.FTyp;
  FValue = Source.FValue;
  switch (FTyp) {
    case jdtString:
      RetainStr(FValue.S);
      break;
    case jdtArray:
      FValue.A = nullptr;
      if (Source.FValue.A) FValue.A = Source.FValue.A->Clone().release();
      break;
    case jdtObject:
      FValue.O = nullptr;
      if (Source.FValue.O) FValue.O = Source.FValue.O->Clone().release();
      break;
    default:
      break;
  }
}

std::string TJsonDataValue::GetValue() const {
  switch (FTyp) {
    case jdtNone:
      return {};
    case jdtString:
      return std::string(StrView(FValue.S));
    case jdtInt:
      return IntToStr(FValue.I);
    case jdtLong:
      return IntToStr(FValue.L);
    case jdtULong:
      return std::to_string(FValue.U);
    case jdtFloat:
      return FloatToJSON(FValue.F);
    case jdtDateTime:
      return DateTimeToJSON(FValue.D, JsonSerializationConfig.UseUtcTime);
    case jdtUtcDateTime:
      return UtcDateTimeToJSON(FValue.D);
    case jdtBool:
      return FValue.B ? "true" : "false";
    case jdtObject:
      if (FValue.O == nullptr && JsonSerializationConfig.NullConvertsToValueTypes) return {};
      break;
    default:
      break;
  }
  TypeCastError(jdtString);
}

int32_t TJsonDataValue::GetIntValue() const {
  switch (FTyp) {
    case jdtNone:
      return 0;
    case jdtString: {
      const std::string_view text = StrView(FValue.S);
      int value;
      if (TryStrToInt(text, value)) return value;
      return static_cast<int32_t>(TruncToInt64(TextToFloat(text)));
    }
    case jdtInt:
      return FValue.I;
    case jdtLong:
    case jdtULong:
      return static_cast<int32_t>(FValue.U);
    case jdtFloat:
    case jdtDateTime:
    case jdtUtcDateTime:
      return static_cast<int32_t>(TruncToInt64(FValue.F));
    case jdtBool:
      return FValue.B ? 1 : 0;
    case jdtObject:
      if (FValue.O == nullptr && JsonSerializationConfig.NullConvertsToValueTypes) return 0;
      break;
    default:
      break;
  }
  TypeCastError(jdtInt);
}

int64_t TJsonDataValue::GetLongValue() const {
  switch (FTyp) {
    case jdtNone:
      return 0;
    case jdtString: {
      const std::string_view text = StrView(FValue.S);
      int64_t value;
      if (TryStrToInt64(text, value)) return value;
      return TruncToInt64(TextToFloat(text));
    }
    case jdtInt:
      return FValue.I;
    case jdtLong:
    case jdtULong:
      return FValue.L;
    case jdtFloat:
    case jdtDateTime:
    case jdtUtcDateTime:
      return TruncToInt64(FValue.F);
    case jdtBool:
      return FValue.B ? 1 : 0;
    case jdtObject:
      if (FValue.O == nullptr && JsonSerializationConfig.NullConvertsToValueTypes) return 0;
      break;
    default:
      break;
  }
  TypeCastError(jdtLong);
}

uint64_t TJsonDataValue::GetULongValue() const {
  switch (FTyp) {
    case jdtString: {
      const std::string_view text = StrView(FValue.S);
      uint64_t value;
      if (TextToUInt64(text, value)) return value;
      return static_cast<uint64_t>(TruncToInt64(TextToFloat(text)));
    }
    case jdtObject:
      if (FValue.O == nullptr && JsonSerializationConfig.NullConvertsToValueTypes) return 0;
      TypeCastError(jdtULong);
    case jdtArray:
      TypeCastError(jdtULong);
    default:
      return static_cast<uint64_t>(GetLongValue());
  }
}

double TJsonDataValue::GetFloatValue() const {
  switch (FTyp) {
    case jdtNone:
      return 0;
    case jdtString:
      return TextToFloat(StrView(FValue.S));
    case jdtInt:
      return FValue.I;
    case jdtLong:
      return static_cast<double>(FValue.L);
    case jdtULong:
      return static_cast<double>(FValue.U);
    case jdtFloat:
    case jdtDateTime:
    case jdtUtcDateTime:
      return FValue.F;
    case jdtBool:
      return FValue.B ? 1 : 0;
    case jdtObject:
      if (FValue.O == nullptr && JsonSerializationConfig.NullConvertsToValueTypes) return 0;
      break;
    default:
      break;
  }
  TypeCastError(jdtFloat);
}

TDateTime TJsonDataValue::GetDateTimeValue() const {
  switch (FTyp) {
    case jdtString:
      return JSONToDateTime(StrView(FValue.S), true);
    case jdtUtcDateTime:
      return UtcDateTimeToLocalDateTime(FValue.D);
    case jdtObject:
      if (FValue.O == nullptr && JsonSerializationConfig.NullConvertsToValueTypes) return 0;
      TypeCastError(jdtDateTime);
    case jdtArray:
      TypeCastError(jdtDateTime);
    default:
      return GetFloatValue();
  }
}

TDateTime TJsonDataValue::GetUtcDateTimeValue() const {
  switch (FTyp) {
    case jdtString:
      return JSONToDateTime(StrView(FValue.S), false);
    case jdtDateTime:
      return LocalDateTimeToUtcDateTime(FValue.D);
    case jdtObject:
      if (FValue.O == nullptr && JsonSerializationConfig.NullConvertsToValueTypes) return 0;
      TypeCastError(jdtUtcDateTime);
    case jdtArray:
      TypeCastError(jdtUtcDateTime);
    default:
      return GetFloatValue();
  }
}

bool TJsonDataValue::GetBoolValue() const {
  switch (FTyp) {
    case jdtNone:
      return false;
    case jdtString:
      return StrView(FValue.S) == "true";
    case jdtInt:
      return FValue.I != 0;
    case jdtLong:
    case jdtULong:
      return FValue.L != 0;
    case jdtFloat:
    case jdtDateTime:
    case jdtUtcDateTime:
      return FValue.F != 0;
    case jdtBool:
      return FValue.B;
    case jdtObject:
      if (FValue.O == nullptr && JsonSerializationConfig.NullConvertsToValueTypes) return false;
      break;
    default:
      break;
  }
  TypeCastError(jdtBool);
}

TJsonArray* TJsonDataValue::GetArrayValue() const {
  if (FTyp == jdtArray) return FValue.A;
  if (FTyp == jdtNone) return nullptr;
  TypeCastError(jdtArray);
}

TJsonObject* TJsonDataValue::GetObjectValue() const {
  if (FTyp == jdtObject) return FValue.O;
  if (FTyp == jdtNone) return nullptr;
  TypeCastError(jdtObject);
}

void TJsonDataValue::SetValue(std::string_view AValue) {
  if (FTyp == jdtString && StrView(FValue.S) == AValue) return;
  StrRec* text = NewStr(AValue);
  Release();
  FTyp = jdtString;
  FValue.S = text;
}

// Scalars: an equal value of the same kind leaves the cell as it is.
#define QUIL_JSON_SET_SCALAR(Kind, Field, AValue)     \
  if (FTyp == Kind && FValue.Field == AValue) return; \
  Release();                                          \
  FValue.L = 0;                                       \
  FTyp = Kind;                                        \
  FValue.Field = AValue;

void TJsonDataValue::SetIntValue(int32_t AValue) { QUIL_JSON_SET_SCALAR(jdtInt, I, AValue) }
void TJsonDataValue::SetLongValue(int64_t AValue) { QUIL_JSON_SET_SCALAR(jdtLong, L, AValue) }
void TJsonDataValue::SetULongValue(uint64_t AValue) { QUIL_JSON_SET_SCALAR(jdtULong, U, AValue) }
void TJsonDataValue::SetFloatValue(double AValue) { QUIL_JSON_SET_SCALAR(jdtFloat, F, AValue) }
void TJsonDataValue::SetDateTimeValue(TDateTime AValue) { QUIL_JSON_SET_SCALAR(jdtDateTime, D, AValue) }
void TJsonDataValue::SetUtcDateTimeValue(TDateTime AValue) { QUIL_JSON_SET_SCALAR(jdtUtcDateTime, D, AValue) }
void TJsonDataValue::SetBoolValue(bool AValue) { QUIL_JSON_SET_SCALAR(jdtBool, B, AValue) }
void TJsonDataValue::SetArrayValue(TJsonArray* AValue) { QUIL_JSON_SET_SCALAR(jdtArray, A, AValue) }
void TJsonDataValue::SetObjectValue(TJsonObject* AValue) { QUIL_JSON_SET_SCALAR(jdtObject, O, AValue) }
void TJsonDataValue::SetNull() { SetObjectValue(nullptr); }

#undef QUIL_JSON_SET_SCALAR

namespace {

[[noreturn]] void VarTypeNotSupported(int code) { throw EJsonCastException(Format(SJsonVarTypeNotSupported, {code})); }

}  // namespace

Variant TJsonDataValue::GetVariantValue() const {
  switch (FTyp) {
    case jdtNone:
      return Unassigned();
    case jdtString:
      return Variant(std::string(StrView(FValue.S)));
    case jdtInt:
      return Variant(FValue.I);
    case jdtLong:
      return Variant(FValue.L);
    case jdtULong:
      return Variant(FValue.U);
    case jdtFloat:
      return Variant(FValue.F);
    case jdtDateTime:
      return Variant::FromDate(FValue.D);
    case jdtUtcDateTime:
      return Variant::FromDate(UtcDateTimeToLocalDateTime(FValue.D));
    case jdtBool:
      return Variant(FValue.B);
    case jdtArray:
      VarTypeNotSupported(varArray);
    case jdtObject:
      if (FValue.O == nullptr) return Null();
      VarTypeNotSupported(varObject);
  }
  VarTypeNotSupported(varAny);
}

void TJsonDataValue::SetVariantValue(const Variant& AValue) {
  Clear();
  const TVarType code = VarType(AValue);
  switch (code) {
    case varNull:
      SetNull();
      break;
    case varSmallint:
    case varInteger:
    case varShortInt:
    case varByte:
    case varWord:
    case varLongWord:
      SetIntValue(static_cast<int32_t>(AValue.RawInt()));
      break;
    case varSingle:
    case varDouble:
    case varCurrency:
      SetFloatValue(AValue.AsDouble());
      break;
    case varDate:
      SetDateTimeValue(AValue.AsDateTime());
      break;
    case varOleStr:
    case varString:
    case varUString:
      SetValue(AValue.AsString());
      break;
    case varBoolean:
      SetBoolValue(AValue.AsBoolean());
      break;
    case varInt64:
      SetLongValue(AValue.AsInt64());
      break;
    case varUInt64:
      SetULongValue(AValue.AsUInt64());
      break;
    default:
      VarTypeNotSupported(code);
  }
}

// --- Containers ---------------------------------------------------------------------------

void* TJsonBaseObject::operator new(size_t Size) {
  // The word before the container: the chunk it lies in among a parse's
  // texts, or null for a heap block of its own.
  auto* block = static_cast<char*>(::operator new(sizeof(StrChunk*) + Size));
  *reinterpret_cast<StrChunk**>(block) = nullptr;
  return block + sizeof(StrChunk*);
}

void TJsonBaseObject::operator delete(void* P) noexcept {
  if (!P) return;
  char* const block = static_cast<char*>(P) - sizeof(StrChunk*);
  if (*reinterpret_cast<StrChunk**>(block))
    ReleasePooled(P);
  else
    ::operator delete(block);
}

std::unique_ptr<TJsonBaseObject> TJsonBaseObject::Clone() const {
  if (auto* array = dynamic_cast<const TJsonArray*>(this)) return array->Clone();
  return static_cast<const TJsonObject*>(this)->Clone();
}

TDateTime TJsonBaseObject::JSONToDateTime(std::string_view Value, bool ConvertToLocalTime) {
  return quil::JSONToDateTime(Value, ConvertToLocalTime);
}
std::string TJsonBaseObject::DateTimeToJSON(TDateTime Value, bool UseUtcTime) {
  return quil::DateTimeToJSON(Value, UseUtcTime);
}
std::string TJsonBaseObject::UtcDateTimeToJSON(TDateTime UtcDateTime) { return quil::UtcDateTimeToJSON(UtcDateTime); }

// --- Arrays -----------------------------------------------------------------------------------

TJsonArray::~TJsonArray() {
  Clear();
  FreeBlock(FItems, FPooledItems);
}

void TJsonArray::Clear() {
  const TReleaseScope scope;
  for (int32_t i = 0; i < FCount; ++i) FItems[i].Release();
  FCount = 0;
}

void TJsonArray::SetCapacity(int32_t Value) {
  if (Value == FCapacity) return;
  if (Value < 0) ListIndexError(Value);
  if (Value < FCount) {
    for (int32_t i = Value; i < FCount; ++i) FItems[i].Release();
    FCount = Value;
  }
  if (FPooledItems) {
    // A block among the texts cannot grow in place: the members move out.
    auto* items = static_cast<TJsonDataValue*>(AllocateBlock(sizeof(TJsonDataValue) * static_cast<size_t>(Value)));
    if (FCount > 0)
      std::memcpy(static_cast<void*>(items), FItems, sizeof(TJsonDataValue) * static_cast<size_t>(FCount));
    ReleasePooled(FItems);
    FItems = items;
    FPooledItems = false;
  } else {
    FItems = ResizeBlock(FItems, Value);
  }
  FCapacity = Value;
}

void TJsonArray::SetCount(int32_t Value) {
  if (Value < 0) ListIndexError(Value);
  SetCapacity(Value);
  for (int32_t i = FCount; i < Value; ++i) {
    FItems[i].FValue.O = nullptr;
    FItems[i].FTyp = jdtObject;
  }
  FCount = Value;
}

void TJsonArray::Grow() { SetCapacity(GrowCapacity(FCapacity)); }

TJsonDataValue* TJsonArray::InsertItem(int32_t Index) {
  if (static_cast<uint32_t>(Index) > static_cast<uint32_t>(FCount)) ListIndexError(Index);
  if (FCount == FCapacity) Grow();
  TJsonDataValue* item = &FItems[Index];
  std::memmove(static_cast<void*>(item + 1), item, sizeof(TJsonDataValue) * static_cast<size_t>(FCount - Index));
  ++FCount;
  std::memset(static_cast<void*>(item), 0, sizeof(TJsonDataValue));
  return item;
}

TJsonDataValue* TJsonArray::Items(int32_t Index) const {
  if (static_cast<uint32_t>(Index) >= static_cast<uint32_t>(FCount)) ListIndexError(Index);
  return &FItems[Index];
}

void TJsonArray::Add(std::string_view AValue) { AddItem()->SetValue(AValue); }
void TJsonArray::Add(int32_t AValue) { AddItem()->SetIntValue(AValue); }
void TJsonArray::Add(int64_t AValue) { AddItem()->SetLongValue(AValue); }
void TJsonArray::Add(uint64_t AValue) { AddItem()->SetULongValue(AValue); }
void TJsonArray::Add(double AValue) { AddItem()->SetFloatValue(AValue); }
void TJsonArray::Add(bool AValue) { AddItem()->SetBoolValue(AValue); }
void TJsonArray::Add(TJsonArray* AValue) { AddItem()->SetArrayValue(AValue); }
void TJsonArray::Add(TJsonObject* AValue) { AddItem()->SetObjectValue(AValue); }
void TJsonArray::AddDateTime(TDateTime AValue) { AddItem()->SetDateTimeValue(AValue); }
void TJsonArray::Add(const Variant& AValue) {
  // Refused codes must not leave a member behind.
  TJsonDataValue cell;
  std::memset(static_cast<void*>(&cell), 0, sizeof cell);
  cell.SetVariantValue(AValue);
  std::memcpy(static_cast<void*>(AddItem()), &cell, sizeof cell);
}
void TJsonArray::AddUtcDateTime(TDateTime AValue) { AddItem()->SetUtcDateTimeValue(AValue); }

TJsonArray* TJsonArray::AddArray() {
  auto child = std::make_unique<TJsonArray>();
  AddItem()->SetArrayValue(child.get());
  return child.release();
}

TJsonObject* TJsonArray::AddObject() {
  auto child = std::make_unique<TJsonObject>();
  AddItem()->SetObjectValue(child.get());
  return child.release();
}

void TJsonArray::Insert(int32_t Index, std::string_view AValue) { InsertItem(Index)->SetValue(AValue); }
void TJsonArray::Insert(int32_t Index, int32_t AValue) { InsertItem(Index)->SetIntValue(AValue); }
void TJsonArray::Insert(int32_t Index, int64_t AValue) { InsertItem(Index)->SetLongValue(AValue); }
void TJsonArray::Insert(int32_t Index, uint64_t AValue) { InsertItem(Index)->SetULongValue(AValue); }
void TJsonArray::Insert(int32_t Index, double AValue) { InsertItem(Index)->SetFloatValue(AValue); }
void TJsonArray::Insert(int32_t Index, bool AValue) { InsertItem(Index)->SetBoolValue(AValue); }
// The container is the array's from the call on: an index that is refused
// frees it rather than leaving it to a caller who has let go of it.
void TJsonArray::Insert(int32_t Index, TJsonArray* AValue) {
  std::unique_ptr<TJsonArray> owned(AValue);
  InsertItem(Index)->SetArrayValue(owned.release());
}
void TJsonArray::InsertDateTime(int32_t Index, TDateTime AValue) { InsertItem(Index)->SetDateTimeValue(AValue); }
void TJsonArray::Insert(int32_t Index, const Variant& AValue) {
  TJsonDataValue cell;
  std::memset(static_cast<void*>(&cell), 0, sizeof cell);
  cell.SetVariantValue(AValue);
  try {
    std::memcpy(static_cast<void*>(InsertItem(Index)), &cell, sizeof cell);
  } catch (...) {
    cell.Clear();
    throw;
  }
}
void TJsonArray::InsertUtcDateTime(int32_t Index, TDateTime AValue) { InsertItem(Index)->SetUtcDateTimeValue(AValue); }

TJsonArray* TJsonArray::InsertArray(int32_t Index) {
  auto child = std::make_unique<TJsonArray>();
  InsertItem(Index)->SetArrayValue(child.get());
  return child.release();
}

TJsonObject* TJsonArray::InsertObject(int32_t Index) {
  auto child = std::make_unique<TJsonObject>();
  InsertItem(Index)->SetObjectValue(child.get());
  return child.release();
}

void TJsonArray::InsertObject(int32_t Index, TJsonObject* Value) {
  std::unique_ptr<TJsonObject> owned(Value);
  if (static_cast<uint32_t>(Index) >= static_cast<uint32_t>(FCount)) ListIndexError(Index);
  InsertItem(Index)->SetObjectValue(owned.release());
}

void TJsonArray::SetArray(int32_t Index, TJsonArray* Value) {
  std::unique_ptr<TJsonArray> owned(Value);
  Items(Index)->SetArrayValue(owned.release());
}

void TJsonArray::SetObject(int32_t Index, TJsonObject* Value) {
  std::unique_ptr<TJsonObject> owned(Value);
  Items(Index)->SetObjectValue(owned.release());
}

void TJsonArray::Delete(int32_t Index) {
  TJsonDataValue* item = Items(Index);
  item->Release();
  std::memmove(static_cast<void*>(item), item + 1, sizeof(TJsonDataValue) * static_cast<size_t>(FCount - Index - 1));
  --FCount;
}

namespace {

template <class T>
std::unique_ptr<T> CheckedExtract(std::unique_ptr<TJsonBaseObject> extracted) {
  if (!extracted) return nullptr;
  auto* typed = dynamic_cast<T*>(extracted.get());
  if (!typed) throw EInvalidCast(std::string(SInvalidTypecast));
  extracted.release();
  return std::unique_ptr<T>(typed);
}

}  // namespace

std::unique_ptr<TJsonBaseObject> TJsonArray::Extract(int32_t Index) {
  std::unique_ptr<TJsonBaseObject> child(Items(Index)->TakeChild());
  Delete(Index);
  return child;
}

std::unique_ptr<TJsonArray> TJsonArray::ExtractArray(int32_t Index) {
  return CheckedExtract<TJsonArray>(Extract(Index));
}
std::unique_ptr<TJsonObject> TJsonArray::ExtractObject(int32_t Index) {
  return CheckedExtract<TJsonObject>(Extract(Index));
}

void TJsonArray::Assign(const TJsonArray* Source) {
  if (Source == this) return;
  Clear();
  if (!Source) {
    SetCapacity(0);
    return;
  }
  if (FCapacity < Source->FCount) SetCapacity(Source->FCount);
  for (int32_t i = 0; i < Source->FCount; ++i) {
    TJsonDataValue* item = &FItems[i];
    std::memset(static_cast<void*>(item), 0, sizeof(TJsonDataValue));
    item->InternAssign(Source->FItems[i]);
    FCount = i + 1;
  }
}

void TJsonArray::AssignFrom(const TJsonBaseObject* Source) {
  if (Source && !dynamic_cast<const TJsonArray*>(Source)) throw EInvalidCast(std::string(SInvalidTypecast));
  Assign(static_cast<const TJsonArray*>(Source));
}

std::unique_ptr<TJsonArray> TJsonArray::Clone() const {
  auto copy = std::make_unique<TJsonArray>();
  copy->Assign(this);
  return copy;
}

// --- Objects ------------------------------------------------------------------------------

TJsonObject::~TJsonObject() {
  Clear();
  FreeBlock(FNames, FPooledItems);  // the block of names and cells
}

void TJsonObject::Clear() {
  const TReleaseScope scope;
  for (int32_t i = 0; i < FCount; ++i) FItems[i].Release();
  ReleaseNames(FNames, FCount);
  FCount = 0;
  DropLookupCache();
}

void TJsonObject::SetCapacity(int32_t Value) {
  if (Value == FCapacity) return;
  if (Value < 0) ListIndexError(Value);
  DropLookupCache();
  if (Value < FCount) {
    for (int32_t i = Value; i < FCount; ++i) {
      FItems[i].Release();
      ReleaseStr(FNames[i]);
    }
    FCount = Value;
  }
  // Names and cells share one block, names first (they need the alignment):
  // one allocation per object instead of two.
  StrRec** names = nullptr;
  TJsonDataValue* items = nullptr;
  if (Value > 0) {
    void* block = std::malloc((sizeof(StrRec*) + sizeof(TJsonDataValue)) * static_cast<size_t>(Value));
    if (!block) throw std::bad_alloc();
    names = static_cast<StrRec**>(block);
    items = reinterpret_cast<TJsonDataValue*>(names + Value);
    if (FCount > 0) {
      std::memcpy(static_cast<void*>(names), FNames, sizeof(StrRec*) * static_cast<size_t>(FCount));
      std::memcpy(static_cast<void*>(items), FItems, sizeof(TJsonDataValue) * static_cast<size_t>(FCount));
    }
  }
  FreeBlock(FNames, FPooledItems);
  FPooledItems = false;
  FNames = names;
  FItems = items;
  FCapacity = Value;
}

void TJsonObject::Grow() { SetCapacity(GrowCapacity(FCapacity)); }

void TJsonObject::GrowFor(StrRec* Name) {
  try {
    Grow();
  } catch (...) {
    ReleaseStr(Name);
    throw;
  }
}

int32_t TJsonObject::IndexOf(std::string_view Name) const {
  const int32_t cached = FLastValueItem;
  if (cached >= 0 && cached < FCount && StrView(FNames[cached]) == Name) return cached;
  for (int32_t i = 0; i < FCount; ++i) {
    if (StrView(FNames[i]) == Name) {
      FLastValueItem = i;
      return i;
    }
  }
  return -1;
}

TJsonDataValue* TJsonObject::FindItem(std::string_view Name) const {
  const int32_t index = IndexOf(Name);
  return index >= 0 ? &FItems[index] : nullptr;
}

TJsonDataValue* TJsonObject::RequireItem(std::string_view Name) {
  if (TJsonDataValue* item = FindItem(Name)) return item;
  return AddItem(NewStr(Name));
}

TJsonDataValue* TJsonObject::FindCaseInsensitiveItem(std::string_view Name) const {
  for (int32_t i = 0; i < FCount; ++i)
    if (AnsiSameText(StrView(FNames[i]), Name)) return &FItems[i];
  return nullptr;
}

TJsonDataType TJsonObject::Types(std::string_view Name) const {
  const TJsonDataValue* item = FindItem(Name);
  return item ? item->Typ() : jdtNone;
}

bool TJsonObject::IsNull(std::string_view Name) const {
  const TJsonDataValue* item = FindItem(Name);
  return !item || item->IsNull();
}

std::string TJsonObject::GetString(std::string_view Name) const {
  const TJsonDataValue* item = FindItem(Name);
  return item ? item->GetValue() : std::string();
}

int32_t TJsonObject::GetInt(std::string_view Name) const {
  const TJsonDataValue* item = FindItem(Name);
  return item ? item->GetIntValue() : 0;
}

int64_t TJsonObject::GetLong(std::string_view Name) const {
  const TJsonDataValue* item = FindItem(Name);
  return item ? item->GetLongValue() : 0;
}

uint64_t TJsonObject::GetULong(std::string_view Name) const {
  const TJsonDataValue* item = FindItem(Name);
  return item ? item->GetULongValue() : 0;
}

double TJsonObject::GetFloat(std::string_view Name) const {
  const TJsonDataValue* item = FindItem(Name);
  return item ? item->GetFloatValue() : 0;
}

TDateTime TJsonObject::GetDateTime(std::string_view Name) const {
  const TJsonDataValue* item = FindItem(Name);
  return item ? item->GetDateTimeValue() : 0;
}

TDateTime TJsonObject::GetUtcDateTime(std::string_view Name) const {
  const TJsonDataValue* item = FindItem(Name);
  return item ? item->GetUtcDateTimeValue() : 0;
}

bool TJsonObject::GetBool(std::string_view Name) const {
  const TJsonDataValue* item = FindItem(Name);
  return item ? item->GetBoolValue() : false;
}

Variant TJsonObject::GetVariant(std::string_view Name) const {
  const TJsonDataValue* item = FindItem(Name);
  return item ? item->GetVariantValue() : Unassigned();
}

TJsonArray* TJsonObject::GetArray(std::string_view Name) {
  if (const TJsonDataValue* item = FindItem(Name)) return item->GetArrayValue();
  auto child = std::make_unique<TJsonArray>();
  AddItem(NewStr(Name))->SetArrayValue(child.get());
  return child.release();
}

TJsonObject* TJsonObject::GetObject(std::string_view Name) {
  if (const TJsonDataValue* item = FindItem(Name)) return item->GetObjectValue();
  auto child = std::make_unique<TJsonObject>();
  AddItem(NewStr(Name))->SetObjectValue(child.get());
  return child.release();
}

void TJsonObject::Delete(int32_t Index) {
  if (static_cast<uint32_t>(Index) >= static_cast<uint32_t>(FCount)) ListIndexError(Index);
  DropLookupCache();
  FItems[Index].Release();
  ReleaseStr(FNames[Index]);
  const auto tail = static_cast<size_t>(FCount - Index - 1);
  std::memmove(static_cast<void*>(&FItems[Index]), &FItems[Index + 1], sizeof(TJsonDataValue) * tail);
  std::memmove(&FNames[Index], &FNames[Index + 1], sizeof(StrRec*) * tail);
  --FCount;
}

void TJsonObject::Remove(std::string_view Name) {
  const int32_t index = IndexOf(Name);
  if (index >= 0) Delete(index);
}

std::unique_ptr<TJsonBaseObject> TJsonObject::Extract(std::string_view Name) {
  const int32_t index = IndexOf(Name);
  if (index < 0) return nullptr;
  std::unique_ptr<TJsonBaseObject> child(FItems[index].TakeChild());
  Delete(index);
  return child;
}

std::unique_ptr<TJsonArray> TJsonObject::ExtractArray(std::string_view Name) {
  return CheckedExtract<TJsonArray>(Extract(Name));
}
std::unique_ptr<TJsonObject> TJsonObject::ExtractObject(std::string_view Name) {
  return CheckedExtract<TJsonObject>(Extract(Name));
}

void TJsonObject::Assign(const TJsonObject* Source) {
  if (Source == this) return;
  Clear();
  if (!Source) {
    SetCapacity(0);
    return;
  }
  if (FCapacity < Source->FCount) SetCapacity(Source->FCount);
  for (int32_t i = 0; i < Source->FCount; ++i) {
    TJsonDataValue* item = &FItems[i];
    std::memset(static_cast<void*>(item), 0, sizeof(TJsonDataValue));
    RetainStr(Source->FNames[i]);
    FNames[i] = Source->FNames[i];
    FCount = i + 1;
    item->InternAssign(Source->FItems[i]);
  }
}

void TJsonObject::AssignFrom(const TJsonBaseObject* Source) {
  if (Source && !dynamic_cast<const TJsonObject*>(Source)) throw EInvalidCast(std::string(SInvalidTypecast));
  Assign(static_cast<const TJsonObject*>(Source));
}

std::unique_ptr<TJsonObject> TJsonObject::Clone() const {
  auto copy = std::make_unique<TJsonObject>();
  copy->Assign(this);
  return copy;
}

}  // namespace quil
