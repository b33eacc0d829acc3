#include "foundation/runtime/StringList.h"

#include <algorithm>
#include <cstdint>
#include <typeinfo>
#include <utility>

#include "foundation/runtime/Cp1252.h"
#include "foundation/runtime/Properties.h"
#include "foundation/runtime/StrUtilsEx.h"
#include "foundation/runtime/Streams.h"
#include "foundation/runtime/Utf8.h"

namespace quil {

namespace {

const bool kStringListPublished =
    PublishedClass<TStrings>("TStrings", "TPersistent") && PublishedClass<TStringList>("TStringList", "TStrings");

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";
constexpr const char* kSortedListError = "Operation not allowed on sorted list";
constexpr const char* kDuplicatesError = "String list does not allow duplicates";

bool IsBlank(char c) { return c != '\0' && static_cast<unsigned char>(c) <= ' '; }

// The quote and the delimiter are single bytes, compared as bytes. A quote of
// 0x80 and above is passed to the quoting helpers as the code that stands for
// that lone byte (as an invalid byte of UTF-8 decodes), so that they quote
// and unquote with that very byte: a Latin-1 reading would look for a two-byte
// character the text need not hold, and the parse would never advance.
char32_t QuoteCode(char quote) {
  size_t i = 0;
  return NextChar(std::string_view(&quote, 1), i);
}

}  // namespace

std::string DecodeText(std::string_view Bytes, TTextEncoding Encoding, TTextEncoding* Detected) {
  if (Bytes.starts_with(kUtf8Bom)) {
    Bytes.remove_prefix(kUtf8Bom.size());
    Encoding = TTextEncoding::UTF8;
  }
  if (Detected) *Detected = Encoding;
  return Encoding == TTextEncoding::ANSI ? Cp1252ToUtf8(Bytes) : std::string(Bytes);
}

std::string EncodeText(std::string_view Text, TTextEncoding Encoding, bool WriteBOM) {
  if (Encoding == TTextEncoding::ANSI) return Utf8ToCp1252(Text);
  std::string out = WriteBOM ? std::string(kUtf8Bom) : std::string();
  out += Text;
  return out;
}

// TStrings

void TStrings::IndexError(int Index) {
  throw EStringListError("List index out of bounds (" + std::to_string(Index) + ")");
}

void TStrings::CheckIndex(int Index, int Limit) const {
  if (Index < 0 || Index >= Limit) IndexError(Index);
}

int TStrings::CompareStrings(std::string_view S1, std::string_view S2) const { return AnsiCompareText(S1, S2); }

int TStrings::Add(std::string_view S) { return AddObject(S, nullptr); }

int TStrings::AddObject(std::string_view S, TObject* AObject) {
  const int index = Count();
  InsertObject(index, S, AObject);
  return index;
}

int TStrings::AddPair(std::string_view Name, std::string_view Value) {
  std::string line(Name);
  line += FNameValueSeparator;
  line += Value;
  return Add(line);
}

void TStrings::AddStrings(const TStrings& Strings) {
  // Read everything first: Strings may be this very list.
  std::vector<std::pair<std::string, TObject*>> lines;
  lines.reserve(static_cast<size_t>(Strings.Count()));
  for (int i = 0; i < Strings.Count(); ++i) lines.emplace_back(Strings.Get(i), Strings.GetObject(i));
  for (auto& [s, o] : lines) AddObject(s, o);
}

void TStrings::AddStrings(const std::vector<std::string>& Lines) {
  for (const auto& line : Lines) Add(line);
}

void TStrings::Assign(const TStrings& Source) {
  if (&Source == this) return;
  Clear();
  FNameValueSeparator = Source.FNameValueSeparator;
  FDelimiter = Source.FDelimiter;
  FQuoteChar = Source.FQuoteChar;
  FStrictDelimiter = Source.FStrictDelimiter;
  FLineBreak = Source.FLineBreak;
  FWriteBOM = Source.FWriteBOM;
  AddStrings(Source);
}

void TStrings::Exchange(int Index1, int Index2) {
  const std::string s1 = Get(Index1);
  TObject* o1 = GetObject(Index1);
  Put(Index1, Get(Index2));
  PutObject(Index1, GetObject(Index2));
  Put(Index2, s1);
  PutObject(Index2, o1);
}

void TStrings::Move(int CurIndex, int NewIndex) {
  if (CurIndex == NewIndex) return;
  const std::string s = Get(CurIndex);
  TObject* o = GetObject(CurIndex);
  PutObject(CurIndex, nullptr);  // so an owning list does not free it
  Delete(CurIndex);
  InsertObject(NewIndex, s, o);
}

bool TStrings::Equals(const TStrings& Other) const {
  if (Count() != Other.Count()) return false;
  for (int i = 0; i < Count(); ++i)
    if (Get(i) != Other.Get(i)) return false;
  return true;
}

int TStrings::IndexOf(std::string_view S) const {
  for (int i = 0; i < Count(); ++i)
    if (CompareStrings(Get(i), S) == 0) return i;
  return -1;
}

int TStrings::IndexOfObject(const TObject* AObject) const {
  for (int i = 0; i < Count(); ++i)
    if (GetObject(i) == AObject) return i;
  return -1;
}

std::vector<std::string> TStrings::ToVector() const { return {begin(), end()}; }

std::string TStrings::Names(int Index) const {
  const std::string line = Get(Index);
  const size_t p = line.find(FNameValueSeparator);
  return p == std::string::npos ? std::string() : line.substr(0, p);
}

std::string TStrings::ValueFromIndex(int Index) const {
  if (Index < 0) return {};
  const std::string line = Get(Index);
  const size_t p = line.find(FNameValueSeparator);
  return p == std::string::npos ? std::string() : line.substr(p + 1);
}

std::string TStrings::Values(std::string_view Name) const {
  const int i = IndexOfName(Name);
  return i < 0 ? std::string() : ValueFromIndex(i);
}

int TStrings::IndexOfName(std::string_view Name) const {
  for (int i = 0; i < Count(); ++i) {
    const std::string line = Get(i);
    const size_t p = line.find(FNameValueSeparator);
    if (p != std::string::npos && CompareStrings(std::string_view(line).substr(0, p), Name) == 0) return i;
  }
  return -1;
}

void TStrings::SetValues(std::string_view Name, std::string_view Value) {
  const int i = IndexOfName(Name);
  if (Value.empty()) {
    if (i >= 0) Delete(i);
    return;
  }
  std::string line(Name);
  line += FNameValueSeparator;
  line += Value;
  if (i < 0)
    Add(line);
  else
    ReplaceLine(i, line);
}

void TStrings::ReplaceLine(int Index, std::string_view S) { Put(Index, S); }

void TStrings::SetValueFromIndex(int Index, std::string_view Value) {
  if (Value.empty()) {
    if (Index >= 0) Delete(Index);
    return;
  }
  if (Index < 0) Index = Add("");
  SetValues(Names(Index), Value);
}

std::string TStrings::Text() const {
  std::string out;
  for (int i = 0; i < Count(); ++i) {
    out += Get(i);
    out += FLineBreak;
  }
  return out;
}

void TStrings::SetText(std::string_view Value) {
  Clear();
  size_t p = 0;
  while (p < Value.size()) {
    const size_t start = p;
    while (p < Value.size() && Value[p] != '\r' && Value[p] != '\n') ++p;
    Add(Value.substr(start, p - start));
    if (p < Value.size() && Value[p] == '\r') ++p;
    if (p < Value.size() && Value[p] == '\n') ++p;
  }
}

namespace {

std::string JoinDelimited(const TStrings& list, char delimiter, char quote, bool strict) {
  const int count = list.Count();
  if (count == 1 && list.Get(0).empty()) return std::string(2, quote);
  std::string out;
  for (int i = 0; i < count; ++i) {
    const std::string s = list.Get(i);
    const bool needsQuotes = std::any_of(s.begin(), s.end(), [&](char c) {
      return c == quote || c == delimiter || (!strict && static_cast<unsigned char>(c) <= ' ');
    });
    if (i > 0) out += delimiter;
    out += needsQuotes ? AnsiQuotedStr(s, QuoteCode(quote)) : s;
  }
  return out;
}

void ParseDelimited(TStrings& list, std::string_view v, char delimiter, char quote, bool strict) {
  list.Clear();
  v = v.substr(0, v.find('\0'));  // the text ends at a NUL, as a C string does
  auto skipBlanks = [&](size_t& p) {
    if (!strict)
      while (p < v.size() && IsBlank(v[p])) ++p;
  };
  size_t p = 0;
  skipBlanks(p);
  while (p < v.size()) {
    if (v[p] == quote) {
      // Takes the quote byte at least, so every step advances.
      std::string_view rest = v.substr(p);
      list.Add(AnsiExtractQuotedStr(rest, QuoteCode(quote)));
      p = v.size() - rest.size();
    } else {
      const size_t start = p;
      while (p < v.size() && v[p] != delimiter && (strict || !IsBlank(v[p]))) ++p;
      list.Add(v.substr(start, p - start));
    }
    skipBlanks(p);
    if (p < v.size() && v[p] == delimiter) {
      if (p + 1 == v.size()) list.Add("");
      ++p;
      skipBlanks(p);
    }
  }
}

}  // namespace

std::string TStrings::DelimitedText() const { return JoinDelimited(*this, FDelimiter, FQuoteChar, FStrictDelimiter); }

void TStrings::SetDelimitedText(std::string_view Value) {
  ParseDelimited(*this, Value, FDelimiter, FQuoteChar, FStrictDelimiter);
}

std::string TStrings::CommaText() const { return JoinDelimited(*this, ',', '"', false); }

void TStrings::SetCommaText(std::string_view Value) { ParseDelimited(*this, Value, ',', '"', false); }

void TStrings::LoadFromStream(TStream& Stream, TTextEncoding Encoding) {
  SetText(DecodeText(Stream.ReadToEnd(), Encoding, &FEncoding));
}

void TStrings::LoadFromFile(const std::string& FileName, TTextEncoding Encoding) {
  SetText(DecodeText(ReadFileBytes(FileName), Encoding, &FEncoding));
}

void TStrings::SaveToStream(TStream& Stream, TTextEncoding Encoding) const {
  Stream.WriteBytes(EncodeText(Text(), Encoding, FWriteBOM));
}

void TStrings::SaveToFile(const std::string& FileName, TTextEncoding Encoding) const {
  WriteFileBytes(FileName, EncodeText(Text(), Encoding, FWriteBOM));
}

// TStringList

TStringList::TStringList(std::initializer_list<std::string_view> Lines) {
  FList.reserve(Lines.size());
  for (auto line : Lines) Add(line);
}

TStringList::TStringList(const TStringList& Other) : TStrings() { Assign(Other); }

TStringList& TStringList::operator=(const TStringList& Other) {
  Assign(Other);
  return *this;
}

TStringList::~TStringList() {
  if (FOwnsObjects)
    for (auto& item : FList) delete item.O;
}

void TStringList::FreeObject(TObject* AObject) const {
  if (FOwnsObjects) delete AObject;
}

std::string TStringList::Get(int Index) const { return (*this)[Index]; }

const std::string& TStringList::operator[](int Index) const {
  CheckIndex(Index, Count());
  return FList[static_cast<size_t>(Index)].S;
}

void TStringList::Put(int Index, std::string_view S) {
  if (FSorted) throw EStringListError(kSortedListError);
  CheckIndex(Index, Count());
  FList[static_cast<size_t>(Index)].S = S;
}

TObject* TStringList::GetObject(int Index) const {
  CheckIndex(Index, Count());
  return FList[static_cast<size_t>(Index)].O;
}

void TStringList::PutObject(int Index, TObject* AObject) {
  CheckIndex(Index, Count());
  FList[static_cast<size_t>(Index)].O = AObject;
}

void TStringList::InsertObject(int Index, std::string_view S, TObject* AObject) {
  if (FSorted) throw EStringListError(kSortedListError);
  CheckIndex(Index, Count() + 1);
  InsertItem(Index, S, AObject);
}

void TStringList::InsertItem(int Index, std::string_view S, TObject* AObject) {
  FList.insert(FList.begin() + Index, Item{std::string(S), AObject});
}

int TStringList::AddObject(std::string_view S, TObject* AObject) {
  int index = Count();
  if (FSorted && Find(S, index)) {
    if (FDuplicates == dupIgnore) return index;
    if (FDuplicates == dupError) throw EStringListError(kDuplicatesError);
  }
  InsertItem(index, S, AObject);
  return index;
}

void TStringList::Delete(int Index) {
  CheckIndex(Index, Count());
  TObject* o = FList[static_cast<size_t>(Index)].O;
  FList.erase(FList.begin() + Index);
  FreeObject(o);
}

void TStringList::Clear() {
  TItems old;
  old.swap(FList);
  for (auto& item : old) FreeObject(item.O);
}

int TStringList::CompareStrings(std::string_view S1, std::string_view S2) const {
  return FCaseSensitive ? CompareStr(S1, S2) : AnsiCompareText(S1, S2);
}

int TStringList::IndexOf(std::string_view S) const {
  if (!FSorted) return TStrings::IndexOf(S);
  int index;
  return Find(S, index) ? index : -1;
}

void TStringList::Exchange(int Index1, int Index2) {
  CheckIndex(Index1, Count());
  CheckIndex(Index2, Count());
  std::swap(FList[static_cast<size_t>(Index1)], FList[static_cast<size_t>(Index2)]);
}

void TStringList::Move(int CurIndex, int NewIndex) {
  if (FSorted) throw EStringListError(kSortedListError);
  CheckIndex(NewIndex, Count());
  TStrings::Move(CurIndex, NewIndex);
}

void TStringList::ReplaceLine(int Index, std::string_view S) {
  if (!FSorted) return Put(Index, S);
  CheckIndex(Index, Count());
  auto& current = FList[static_cast<size_t>(Index)];
  if (CompareStrings(current.S, S) == 0) {  // same place in the order
    current.S = S;
    return;
  }
  // The new line goes to its own place, keeping its object.
  int k;
  if (Find(S, k) && FDuplicates != dupAccept) {
    if (FDuplicates == dupError) throw EStringListError(kDuplicatesError);
    Delete(Index);  // the line is there already
    return;
  }
  Item item{std::string(S), current.O};
  FList.erase(FList.begin() + Index);
  if (k > Index) --k;
  FList.insert(FList.begin() + k, std::move(item));
}

void TStringList::Assign(const TStrings& Source) {
  if (&Source == this) return;
  const auto* source = dynamic_cast<const TStringList*>(&Source);
  if (FOwnsObjects && source && source->FOwnsObjects &&
      std::any_of(source->FList.begin(), source->FList.end(), [](const Item& i) { return i.O != nullptr; }))
    throw EStringListError("An owning list cannot take the objects of another owning list");
  Clear();
  FSorted = false;
  if (source) {
    FCaseSensitive = source->FCaseSensitive;
    FDuplicates = source->FDuplicates;
  }
  TStrings::Assign(Source);
  if (source) FSorted = source->FSorted;
}

bool TStringList::Find(std::string_view S, int& Index) const {
  bool found = false;
  int l = 0;
  int h = Count() - 1;
  while (l <= h) {
    const int i = (l + h) / 2;
    const int c = CompareStrings(FList[static_cast<size_t>(i)].S, S);
    if (c < 0) {
      l = i + 1;
    } else {
      h = i - 1;
      if (c == 0) {
        found = true;
        if (FDuplicates != dupAccept) l = i;
      }
    }
  }
  Index = l;
  return found;
}

namespace {

// The list's quicksort over positions L..R: Compare(i, p) compares the lines
// at two positions, Swap(i, j) exchanges them. The scans stay inside [L, R]
// even for a comparer that is not a consistent order.
template <class TCompare, class TSwap>
void QuickSortRange(int L, int R, const TCompare& Compare, const TSwap& Swap) {
  int i;
  do {
    i = L;
    int j = R;
    int p = (L + R) / 2;
    do {
      while (i < R && Compare(i, p) < 0) ++i;
      while (j > L && Compare(j, p) > 0) --j;
      if (i <= j) {
        if (i != j) Swap(i, j);
        if (p == i)
          p = j;
        else if (p == j)
          p = i;
        ++i;
        --j;
      }
    } while (i <= j);
    if (L < j) QuickSortRange(L, j, Compare, Swap);
    L = i;
  } while (i < R);
}

// Eight bytes of a line from `From` on (zero for those it lacks) as a
// big-endian number, the letters a-z raised when `Upper`.
uint64_t OrderPrefix(std::string_view S, size_t From, bool Upper) {
  uint64_t prefix = 0;
  for (size_t k = From; k < From + 8; ++k) {
    auto c = static_cast<unsigned char>(k < S.size() ? S[k] : 0);
    if (Upper && c >= 'a' && c <= 'z') c = static_cast<unsigned char>(c - 32);
    prefix = prefix << 8 | c;
  }
  return prefix;
}

}  // namespace

void TStringList::Sort() {
  if (FSorted || Count() <= 1) return;
  // The same steps as a custom sort, on keys of the lines and their places:
  // exchanging two keys is cheaper than exchanging two lines, and each line
  // moves once, to its place, at the end.
  struct TKey {
    uint64_t Prefix[2];
    uint32_t Size;  // the line's length, up to the first longer than the prefixes
    uint32_t Index;
  };
  constexpr uint32_t kPrefixBytes = 16;
  // With this class's own comparison, byte order (or, ignoring case, byte
  // order of the raised letters when every line is ASCII), two lines whose
  // first sixteen bytes differ are in the order of those bytes; where they
  // are the same and both lines end within them, the shorter line is the
  // first (the longer one goes on with zero bytes). Only longer lines are
  // read again, whole.
  const bool ownOrder = typeid(*this) == typeid(TStringList);
  const bool prefixes = ownOrder && (FCaseSensitive || std::all_of(FList.begin(), FList.end(), [](const Item& i) {
                                       return std::all_of(i.S.begin(), i.S.end(),
                                                          [](char c) { return static_cast<unsigned char>(c) < 0x80; });
                                     }));
  std::vector<TKey, TLargeArrayAllocator<TKey>> keys;
  keys.reserve(FList.size());
  for (size_t i = 0; i < FList.size(); ++i) {
    const std::string_view s = FList[i].S;
    const auto size = static_cast<uint32_t>(std::min<size_t>(s.size(), kPrefixBytes + 1));
    if (prefixes)
      keys.push_back(
          {{OrderPrefix(s, 0, !FCaseSensitive), OrderPrefix(s, 8, !FCaseSensitive)}, size, static_cast<uint32_t>(i)});
    else
      keys.push_back({{0, 0}, size, static_cast<uint32_t>(i)});
  }
  const auto compare = [this, ownOrder, prefixes](const TKey& a, const TKey& b) {
    if (a.Prefix[0] != b.Prefix[0]) return a.Prefix[0] < b.Prefix[0] ? -1 : 1;
    if (a.Prefix[1] != b.Prefix[1]) return a.Prefix[1] < b.Prefix[1] ? -1 : 1;
    if (prefixes && a.Size <= kPrefixBytes && b.Size <= kPrefixBytes)
      return a.Size == b.Size ? 0 : (a.Size < b.Size ? -1 : 1);
    if (ownOrder && a.Index == b.Index) return 0;
    const std::string& s1 = FList[a.Index].S;
    const std::string& s2 = FList[b.Index].S;
    return ownOrder ? TStringList::CompareStrings(s1, s2) : CompareStrings(s1, s2);
  };
  // Where no two lines are equal in the order there is one order of them,
  // which any sort finds: the list's own quicksort is needed only to place
  // equal lines as it places them. Only this class's comparison is known to
  // be an order a general sort may rely on.
  bool ordered = false;
  if (ownOrder) {
    std::sort(keys.begin(), keys.end(), [&compare](const TKey& a, const TKey& b) { return compare(a, b) < 0; });
    ordered = std::adjacent_find(keys.begin(), keys.end(),
                                 [&compare](const TKey& a, const TKey& b) { return compare(a, b) == 0; }) == keys.end();
    if (!ordered) std::sort(keys.begin(), keys.end(), [](const TKey& a, const TKey& b) { return a.Index < b.Index; });
  }
  if (!ordered)
    QuickSortRange(
        0, Count() - 1,
        [&compare, &keys](int i, int j) { return compare(keys[static_cast<size_t>(i)], keys[static_cast<size_t>(j)]); },
        [&keys](int i, int j) { std::swap(keys[static_cast<size_t>(i)], keys[static_cast<size_t>(j)]); });
  // Each place takes the line its key names, cycle by cycle, in place.
  for (size_t i = 0; i < keys.size(); ++i) {
    if (keys[i].Index == i) continue;
    Item held = std::move(FList[i]);
    size_t j = i;
    for (;;) {
      const size_t from = keys[j].Index;
      keys[j].Index = static_cast<uint32_t>(j);
      if (from == i) {
        FList[j] = std::move(held);
        break;
      }
      FList[j] = std::move(FList[from]);
      j = from;
    }
  }
}

// Compares through indices, so the comparer sees the list as it is being
// ordered.
void TStringList::CustomSort(const TStringListSortCompare& Compare) {
  if (FSorted || Count() <= 1) return;
  QuickSortRange(
      0, Count() - 1, [this, &Compare](int i, int j) { return Compare(*this, i, j); },
      [this](int i, int j) { std::swap(FList[static_cast<size_t>(i)], FList[static_cast<size_t>(j)]); });
}

void TStringList::SetSorted(bool Value) {
  if (Value == FSorted) return;
  if (Value) Sort();
  FSorted = Value;
}

void TStringList::SetCaseSensitive(bool Value) {
  if (Value == FCaseSensitive) return;
  FCaseSensitive = Value;
  if (FSorted) {
    FSorted = false;
    Sort();
    FSorted = true;
  }
}

void TStringList::SetCapacity(int Value) {
  if (Value > Count()) FList.reserve(static_cast<size_t>(Value));
}

}  // namespace quil
