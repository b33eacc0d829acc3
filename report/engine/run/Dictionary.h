// The aliases of stored objects: a short name such as "m12" for each
// source object of the prepared pages, with the object's source name
// ("Page0.Memo3").
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quil {

class TObject;

class TqdzDictionary {
public:
  struct TSourceName {
    std::string Name;
    TObject* Object = nullptr;
  };
  struct TAlias {
    std::string Name;
    int Source = 0;
  };

  void Clear();
  void Add(std::string_view Name, std::string_view SourceName, TObject* Obj);
  // Base followed by the first number, from the last one used upward,
  // that makes a name the dictionary does not have.
  std::string CreateUniqueName(std::string_view Base) const;
  std::string AddUnique(std::string_view Base, std::string_view SourceName, TObject* Obj);
  // nullptr, and empty text, for a name the dictionary does not have.
  TObject* GetObject(std::string_view Name) const;
  std::string GetSourceName(std::string_view Name) const;

  // Sorted by name, letters of either case alike.
  const std::vector<TAlias>& Names() const { return FNames; }
  const std::vector<TSourceName>& SourceNames() const { return FSourceNames; }

private:
  // The position of Name in FNames, or where it would go (second false).
  std::pair<size_t, bool> Find(std::string_view Name) const;

  std::vector<TAlias> FNames;
  std::vector<TSourceName> FSourceNames;
};

}  // namespace quil
