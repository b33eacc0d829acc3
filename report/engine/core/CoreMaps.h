#pragma once
// The core's chained hash map with pluggable key and value handling, the
// dictionaries keyed by text built on it, the ELF hash they use, and the
// core's component base class.
//
// The map has a fixed table of 691 buckets (a prime) and never resizes; an
// entry is appended at the end of its bucket's chain, and Keys lists bucket
// by bucket, each chain in order. The hash has at most 28 bits.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/runtime/Component.h"
#include "foundation/runtime/Object.h"
#include "foundation/runtime/Properties.h"

namespace quil {

// The ELF hash over the UTF-16 code units of the text (characters beyond
// U+FFFF count as their two surrogates).
uint32_t qdyElfHash(std::string_view S);
uint32_t qdyElfHash(const char16_t* P, int Count);

// Key and value procedures of the text dictionaries. A text key or value
// is a std::string; the map holds pointers to its stored copies.
uint32_t StringHash(const void* Key);
// The hash of the text lower-cased as the locale does.
uint32_t LowerCaseStringHash(const void* Key);
bool SameStringKey(const void* A, const void* B);
bool SameLowerCaseStringKey(const void* A, const void* B);
// A new copy of the text (a std::string), released by DisposeStr.
void* AllocStr(const void* Key);
void DisposeStr(void* P);

class TqdyMap : public TObject {
public:
  static constexpr int BucketCount = 691;

  using THashProc = uint32_t (*)(const void* Key);
  using TSameKeyProc = bool (*)(const void* A, const void* B);
  using TAllocProc = void* (*)(const void* P);
  using TDisposeProc = void (*)(void* P);

  struct TItem {
    void* Key;
    uint32_t Hash;
    void* Value;
    TItem* Next;
  };

  // Keys and values are blocks of KeySize and ValueSize bytes, copied in,
  // unless procedures say otherwise.
  TqdyMap(int KeySize, THashProc HashProc, int ValueSize);
  ~TqdyMap() override;
  TqdyMap(const TqdyMap&) = delete;
  TqdyMap& operator=(const TqdyMap&) = delete;

  // EListError "Duplicates not allowed" when the key is there.
  void Add(const void* Key, const void* Value);
  // Adds, or replaces the stored value.
  void AddOrSetValue(const void* Key, const void* Value);
  void SetItem(const void* Key, const void* Value) { AddOrSetValue(Key, Value); }
  // The stored value; EListError "Item not found" when the key is missing.
  void* GetItem(const void* Key) const;
  bool TryGetValue(const void* Key, void*& Value) const;
  bool ContainsKey(const void* Key) const;
  // True when an entry went.
  bool Remove(const void* Key);
  void Clear();
  // The stored keys, bucket by bucket.
  std::vector<void*> Keys() const;
  int Count() const { return FCount; }

  void SetAllocKeyProc(TAllocProc Proc) { FAllocKeyProc = Proc; }
  void SetAllocValueProc(TAllocProc Proc) { FAllocValueProc = Proc; }
  void SetDisposeKeyProc(TDisposeProc Proc) { FDisposeKeyProc = Proc; }
  void SetDisposeValueProc(TDisposeProc Proc) { FDisposeValueProc = Proc; }
  void SetSameKeyProc(TSameKeyProc Proc) { FSameKeyProc = Proc; }

protected:
  virtual void* AllocKey(const void* Key);
  virtual void* AllocValue(const void* Value);
  virtual void DoAdd(const void* Key, const void* Value, bool RaiseIfExists);
  virtual void DisposeKey(void* P);
  virtual void DisposeItem(TItem* Item);
  virtual void DisposeValue(void* P);

private:
  // The entry of the key in its bucket (and the link that points to it), or
  // null.
  TItem* FindItem(const void* Key, uint32_t Hash, TItem*** Link) const;

  TAllocProc FAllocKeyProc = nullptr;
  TAllocProc FAllocValueProc = nullptr;
  int FCount = 0;
  TDisposeProc FDisposeKeyProc = nullptr;
  TDisposeProc FDisposeValueProc = nullptr;
  std::vector<TItem*> FItems;
  THashProc FHashProc;
  int FKeySize;
  TSameKeyProc FSameKeyProc = nullptr;
  int FValueSize;
};

// Values are objects, stored as they are; with OwnObjects the map frees a
// value when its entry is replaced, removed or cleared.
class TqdyObjectMap : public TqdyMap {
public:
  TqdyObjectMap(int KeySize, THashProc HashProc, bool OwnObjects);
  ~TqdyObjectMap() override;
  TqdyObjectMap(const TqdyObjectMap&) = delete;
  TqdyObjectMap& operator=(const TqdyObjectMap&) = delete;
  bool OwnObjects() const { return FOwnObjects; }

protected:
  void* AllocValue(const void* Value) override;
  void DisposeValue(void* P) override;

private:
  bool FOwnObjects;
};

class TqdyCustomDictionary : public TObject {
public:
  TqdyCustomDictionary() = default;
  TqdyCustomDictionary(const TqdyCustomDictionary&) = delete;
  TqdyCustomDictionary& operator=(const TqdyCustomDictionary&) = delete;

protected:
  // Called by the constructor of each concrete dictionary.
  virtual std::unique_ptr<TqdyMap> CreateMap() = 0;
  std::unique_ptr<TqdyMap> FMap;
};

// Dictionaries keyed by text, with or without regard to letter case.
class TqdyNamedDictionary : public TqdyCustomDictionary {
public:
  explicit TqdyNamedDictionary(bool KeyCaseSensetive) : FKeyCaseSensetive(KeyCaseSensetive) {}

  bool ContainsKey(std::string_view Name) const;
  bool Remove(std::string_view Name);
  // The key texts, bucket by bucket.
  std::vector<std::string> Keys() const;
  void Clear() { FMap->Clear(); }
  int Count() const { return FMap->Count(); }
  bool KeyCaseSensetive() const { return FKeyCaseSensetive; }

protected:
  std::unique_ptr<TqdyMap> CreateMap() override;
  virtual int GetValueSize() const = 0;
  // The hash and the key handling of text keys, by KeyCaseSensetive.
  TqdyMap::THashProc HashProc() const;
  void SetKeyProcs(TqdyMap& Map) const;

private:
  bool FKeyCaseSensetive;
};

class TqdyStringDictionary : public TqdyNamedDictionary {
public:
  explicit TqdyStringDictionary(bool KeyCaseSensetive);

  void Add(std::string_view Name, std::string_view Value);
  void AddOrSetValue(std::string_view Name, std::string_view Value);
  // EListError "Item not found" for a missing name.
  std::string Items(std::string_view Name) const;
  void SetItems(std::string_view Name, std::string_view Value) { AddOrSetValue(Name, Value); }
  // Value is emptied first.
  bool TryGetValue(std::string_view Name, std::string& Value) const;

protected:
  std::unique_ptr<TqdyMap> CreateMap() override;
  int GetValueSize() const override { return 4; }
};

class TqdyNamedObjectDictionary : public TqdyNamedDictionary {
public:
  TqdyNamedObjectDictionary(bool OwnObjects, bool KeyCaseSensetive);

  void Add(std::string_view Name, TObject* Value);
  void AddOrSetValue(std::string_view Name, TObject* Value);
  TObject* Items(std::string_view Name) const;
  void SetItems(std::string_view Name, TObject* Value) { AddOrSetValue(Name, Value); }
  bool TryGetValue(std::string_view Name, TObject*& Value) const;
  bool OwnObjects() const { return FOwnObjects; }

protected:
  std::unique_ptr<TqdyMap> CreateMap() override;
  int GetValueSize() const override { return 4; }

private:
  bool FOwnObjects;
};

// The core's component base class, known to the class registry by name.
class TqdyCustomComponent : public TComponent {
public:
  using TComponent::TComponent;
  std::string ClassName() const override { return "TqdyCustomComponent"; }
};

// Publishes a component class of the core under its name, after Parent,
// with a factory, so that it is found and created by name like the
// framework's own.
template <class T>
bool qdyRegisterFrameworkComponentClass(std::string_view Name, std::string_view Parent) {
  return PublishedClass<T>(std::string(Name), std::string(Parent));
}

}  // namespace quil
