#include "report/engine/run/Dictionary.h"

#include <algorithm>

#include "foundation/runtime/NumberText.h"

namespace quil {

namespace {

int CompareNames(std::string_view A, std::string_view B) {
  const size_t n = std::min(A.size(), B.size());
  for (size_t i = 0; i < n; ++i) {
    const auto a = static_cast<unsigned char>(A[i] >= 'A' && A[i] <= 'Z' ? A[i] + 32 : A[i]);
    const auto b = static_cast<unsigned char>(B[i] >= 'A' && B[i] <= 'Z' ? B[i] + 32 : B[i]);
    if (a != b) return a < b ? -1 : 1;
  }
  return A.size() == B.size() ? 0 : (A.size() < B.size() ? -1 : 1);
}

}  // namespace

void TqdzDictionary::Clear() {
  FNames.clear();
  FSourceNames.clear();
}

std::pair<size_t, bool> TqdzDictionary::Find(std::string_view Name) const {
  const auto it = std::lower_bound(FNames.begin(), FNames.end(), Name,
                                   [](const TAlias& A, std::string_view N) { return CompareNames(A.Name, N) < 0; });
  const auto pos = static_cast<size_t>(it - FNames.begin());
  return {pos, it != FNames.end() && CompareNames(it->Name, Name) == 0};
}

void TqdzDictionary::Add(std::string_view Name, std::string_view SourceName, TObject* Obj) {
  FSourceNames.push_back({std::string(SourceName), Obj});
  const auto [pos, found] = Find(Name);
  // A name met again keeps the object it had.
  if (found) return;
  const int source = static_cast<int>(FSourceNames.size() - 1);
  FNames.insert(FNames.begin() + static_cast<std::ptrdiff_t>(pos), TAlias{std::string(Name), source});
}

std::string TqdzDictionary::CreateUniqueName(std::string_view Base) const {
  const std::string base(Base);
  int i = 10000;
  // Halving from a large number finds the neighbourhood of the last name
  // used without walking every number below it.
  while (i >= 2) {
    if (Find(base + IntToStr(i)).second) break;
    i /= 2;
  }
  if (i < 2) i = 1;
  while (Find(base + IntToStr(i)).second) ++i;
  return base + IntToStr(i);
}

std::string TqdzDictionary::AddUnique(std::string_view Base, std::string_view SourceName, TObject* Obj) {
  std::string name = CreateUniqueName(Base);
  Add(name, SourceName, Obj);
  return name;
}

TObject* TqdzDictionary::GetObject(std::string_view Name) const {
  const auto [pos, found] = Find(Name);
  return found ? FSourceNames[static_cast<size_t>(FNames[pos].Source)].Object : nullptr;
}

std::string TqdzDictionary::GetSourceName(std::string_view Name) const {
  const auto [pos, found] = Find(Name);
  return found ? FSourceNames[static_cast<size_t>(FNames[pos].Source)].Name : std::string();
}

}  // namespace quil
