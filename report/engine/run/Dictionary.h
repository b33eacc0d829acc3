// The aliases of stored objects: a short name such as "m12" for each
// source object of the prepared pages, with the object's source name
// ("Page0.Memo3").
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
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
  const std::vector<TAlias>& Names() const;
  const std::vector<TSourceName>& SourceNames() const { return FSourceNames; }

private:
  // Names compared with letters of either case alike.
  struct TNameLess {
    using is_transparent = void;
    bool operator()(std::string_view A, std::string_view B) const;
  };
  // The source of Name, or -1.
  int Find(std::string_view Name) const;

  std::map<std::string, int, TNameLess> FNames;
  std::vector<TSourceName> FSourceNames;
  // The last number AddUnique gave each base (lower case): the next name
  // is looked for from there, not from the first.
  std::unordered_map<std::string, int> FLastNumbers;
  // Names as a list, made when asked for after a change.
  mutable std::vector<TAlias> FList;
  mutable bool FListValid = false;
};

}  // namespace quil
