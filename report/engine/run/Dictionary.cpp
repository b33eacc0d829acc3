/*
 * Keeps short aliases in a case-blind sorted map whose values are positions in a list of source
 * names and objects. AddUnique picks a free number for a base, remembers it and stores the alias
 * through Add; lookups go through Find to the position and then the list entry.
 */
#include "report/engine/run/Dictionary.h"

#include <algorithm>

#include "foundation/runtime/NumberText.h"

namespace quil {

namespace {

// Only ASCII letters are folded, and digits compare as characters, so "m10" sorts before "m2"; a
// prefix sorts before the longer name.
int CompareNames(std::string_view A, std::string_view B) {
  const size_t n = std::min(A.size(), B.size());
  for (size_t i = 0; i < n; ++i) {
    const auto a = static_cast<unsigned char>(A[i] >= 'A' && A[i] <= 'Z' ? A[i] + 32 : A[i]);
    const auto b = static_cast<unsigned char>(B[i] >= 'A' && B[i] <= 'Z' ? B[i] + 32 : B[i]);
    if (a != b) return a < b ? -1 : 1;
  }
  return A.size() == B.size() ? 0 : (A.size() < B.size() ? -1 : 1);
}

std::string LowerBase(std::string_view Base) {
  std::string lower(Base);
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  return lower;
}

}  // namespace

bool TqdzDictionary::TNameLess::operator()(std::string_view A, std::string_view B) const {
  return CompareNames(A, B) < 0;
}

void TqdzDictionary::Clear() {
  FNames.clear();
  FSourceNames.clear();
  FLastNumbers.clear();
  FList.clear();
  FListValid = false;
}

int TqdzDictionary::Find(std::string_view Name) const {
  const auto it = FNames.find(Name);
  return it == FNames.end() ? -1 : it->second;
}

void TqdzDictionary::Add(std::string_view Name, std::string_view SourceName, TObject* Obj) {
  // The entry is appended even for a repeated name, so this list can be longer than the map;
  // positions already stored stay valid.
  FSourceNames.push_back({std::string(SourceName), Obj});
  // A name met again keeps the object it had.
  if (Find(Name) >= 0) return;
  FNames.emplace(std::string(Name), static_cast<int>(FSourceNames.size() - 1));
  FListValid = false;
}

std::string TqdzDictionary::CreateUniqueName(std::string_view Base) const {
  const std::string base(Base);
  int i = 0;
  if (const auto last = FLastNumbers.find(LowerBase(Base)); last != FLastNumbers.end()) {
    i = last->second;
  } else {
    // Names read from a file: halving from a large number finds the
    // neighbourhood of the last name used without walking every number
    // below it.
    i = 10000;
    while (i >= 2) {
      if (Find(base + IntToStr(i)) >= 0) break;
      i /= 2;
    }
    // With m1 to m100 taken, halving stops at 78 and the walk below returns m101; with none taken
    // it returns m1. Gaps under the starting number stay unfilled.
    if (i < 2) i = 1;
  }
  while (Find(base + IntToStr(i)) >= 0) ++i;
  return base + IntToStr(i);
}

std::string TqdzDictionary::AddUnique(std::string_view Base, std::string_view SourceName, TObject* Obj) {
  std::string name = CreateUniqueName(Base);
  // The key is lowered because the map treats "M1" and "m1" as one name.
  FLastNumbers[LowerBase(Base)] = StrToInt(std::string_view(name).substr(Base.size()));
  Add(name, SourceName, Obj);
  return name;
}

// The returned list is refilled in place by the first call after a new name or Clear.
const std::vector<TqdzDictionary::TAlias>& TqdzDictionary::Names() const {
  if (!FListValid) {
    FList.clear();
    FList.reserve(FNames.size());
    for (const auto& [name, source] : FNames) FList.push_back({name, source});
    FListValid = true;
  }
  return FList;
}

TObject* TqdzDictionary::GetObject(std::string_view Name) const {
  const int source = Find(Name);
  return source >= 0 ? FSourceNames[static_cast<size_t>(source)].Object : nullptr;
}

std::string TqdzDictionary::GetSourceName(std::string_view Name) const {
  const int source = Find(Name);
  return source >= 0 ? FSourceNames[static_cast<size_t>(source)].Name : std::string();
}

}  // namespace quil
