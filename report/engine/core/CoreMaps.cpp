/*
 * Keeps entries in a fixed array of linked chains and builds the text-keyed dictionaries on top.
 * An operation on a key hashes it once, and FindItem walks one chain and can hand back the link
 * that leads to the entry; DoAdd and Remove write through that link to append or unlink. How keys
 * and values are copied, compared and released is set by procedure pointers, or by the overrides
 * in TqdyObjectMap. A dictionary creates its map in its own constructor and passes it the
 * addresses of std::string keys, so those procedures must be in place before the first entry goes
 * in.
 */
#include "report/engine/core/CoreMaps.h"

#include <cstring>

#include "foundation/runtime/Exceptions.h"
#include "foundation/runtime/Utf8.h"

namespace quil {

namespace {

// The constant exists for its initializer, which registers the class during static initialization.
const bool kCoreComponentRegistered =
    qdyRegisterFrameworkComponentClass<TqdyCustomComponent>("TqdyCustomComponent", "TComponent");

// Keys and values travel as untyped pointers, so P must point to a std::string; nothing here can
// check it.
const std::string& TextOf(const void* P) { return *static_cast<const std::string*>(P); }

}  // namespace

// Hashes

uint32_t qdyElfHash(const char16_t* P, int Count) {
  uint32_t h = 0;
  for (int i = 0; i < Count; ++i) {
    // h stays below 2^28 between rounds, so the shift loses no bits. For "ab", h is 0x61 after the
    // first unit and 0x610 + 0x62 = 0x672 after the second.
    h = (h << 4) + P[i];
    const uint32_t g = h & 0xF0000000u;
    // The top four bits are folded into bits 4 to 7 before they are cleared, so early characters
    // of a long text still affect the result.
    if (g != 0) h ^= g >> 24;
    h &= ~g;
  }
  return h;
}

uint32_t qdyElfHash(std::string_view S) {
  const std::u16string units = Utf8ToUtf16(S);
  return qdyElfHash(units.data(), static_cast<int>(units.size()));
}

uint32_t StringHash(const void* Key) { return qdyElfHash(TextOf(Key)); }

// Must lower-case exactly as SameLowerCaseStringKey does: FindItem compares hashes first, so equal
// keys with different hashes would never meet.
uint32_t LowerCaseStringHash(const void* Key) { return qdyElfHash(AnsiLowerCase(TextOf(Key))); }

bool SameStringKey(const void* A, const void* B) { return TextOf(A) == TextOf(B); }

bool SameLowerCaseStringKey(const void* A, const void* B) {
  return AnsiLowerCase(TextOf(A)) == AnsiLowerCase(TextOf(B));
}

void* AllocStr(const void* Key) { return new std::string(TextOf(Key)); }

void DisposeStr(void* P) { delete static_cast<std::string*>(P); }

// TqdyMap

TqdyMap::TqdyMap(int KeySize, THashProc HashProc, int ValueSize)
    : FItems(BucketCount, nullptr), FHashProc(HashProc), FKeySize(KeySize), FValueSize(ValueSize) {}

TqdyMap::~TqdyMap() {
  // A derived map has released its entries in its own destructor, while its
  // own releases still ran; what is left here are this class's blocks.
  Clear();
}

// A procedure replaces the byte copy entirely. Allocation and disposal procedures belong together
// and must not change while entries exist, since DisposeKey releases a block by whichever
// procedure is set at that moment.
void* TqdyMap::AllocKey(const void* Key) {
  if (FAllocKeyProc) return FAllocKeyProc(Key);
  void* block = ::operator new(static_cast<size_t>(FKeySize));
  std::memcpy(block, Key, static_cast<size_t>(FKeySize));
  return block;
}

void* TqdyMap::AllocValue(const void* Value) {
  if (FAllocValueProc) return FAllocValueProc(Value);
  void* block = ::operator new(static_cast<size_t>(FValueSize));
  std::memcpy(block, Value, static_cast<size_t>(FValueSize));
  return block;
}

void TqdyMap::DisposeKey(void* P) {
  if (FDisposeKeyProc)
    FDisposeKeyProc(P);
  else
    ::operator delete(P);
}

void TqdyMap::DisposeValue(void* P) {
  if (FDisposeValueProc)
    FDisposeValueProc(P);
  else
    ::operator delete(P);
}

void TqdyMap::DisposeItem(TItem* Item) {
  DisposeKey(Item->Key);
  DisposeValue(Item->Value);
  delete Item;
}

// Hash 0x672 is 1650, which falls into bucket 1650 % 691 = 268. On a miss the link ends at the
// null that closes the chain, or at the empty bucket head, so storing a new entry through it
// appends.
TqdyMap::TItem* TqdyMap::FindItem(const void* Key, uint32_t Hash, TItem*** Link) const {
  TItem** link = const_cast<TItem**>(&FItems[Hash % BucketCount]);
  for (; *link; link = &(*link)->Next) {
    TItem* item = *link;
    // The stored hash spares a key comparison for entries that merely share the bucket.
    if (item->Hash != Hash) continue;
    const bool same =
        FSameKeyProc ? FSameKeyProc(item->Key, Key) : std::memcmp(item->Key, Key, static_cast<size_t>(FKeySize)) == 0;
    if (same) break;
  }
  if (Link) *Link = link;
  return *link;
}

void TqdyMap::DoAdd(const void* Key, const void* Value, bool RaiseIfExists) {
  const uint32_t hash = FHashProc(Key);
  TItem** link = nullptr;
  if (TItem* item = FindItem(Key, hash, &link)) {
    // Thrown before anything is allocated, so the map is unchanged and an object passed to an
    // owning map still belongs to the caller.
    if (RaiseIfExists) throw EListError("Duplicates not allowed");
    // The same object stored again stays: releasing it would free it.
    void* value = AllocValue(Value);
    // The new value exists before the old one is released, so a failed allocation leaves the entry
    // intact. The stored key is kept as well: in a dictionary that ignores case, setting "NAME"
    // over "Name" changes the value, but Keys still gives "Name".
    if (value != item->Value) DisposeValue(item->Value);
    item->Value = value;
    return;
  }
  // The key's copy is made before the value's, and neither is lost when
  // the other cannot be made.
  void* key = AllocKey(Key);
  void* value = nullptr;
  try {
    value = AllocValue(Value);
  } catch (...) {
    DisposeKey(key);
    throw;
  }
  *link = new TItem{key, hash, value, nullptr};
  ++FCount;
}

void TqdyMap::Add(const void* Key, const void* Value) { DoAdd(Key, Value, true); }

void TqdyMap::AddOrSetValue(const void* Key, const void* Value) { DoAdd(Key, Value, false); }

void* TqdyMap::GetItem(const void* Key) const {
  void* value = nullptr;
  if (!TryGetValue(Key, value)) throw EListError("Item not found");
  return value;
}

// The pointer handed out is the stored value itself, not a copy; it remains the map's and lasts
// until the entry is replaced or removed. On a miss Value is left untouched, which is why the
// dictionaries reset their results themselves.
bool TqdyMap::TryGetValue(const void* Key, void*& Value) const {
  const TItem* item = FindItem(Key, FHashProc(Key), nullptr);
  if (!item) return false;
  Value = item->Value;
  return true;
}

bool TqdyMap::ContainsKey(const void* Key) const { return FindItem(Key, FHashProc(Key), nullptr) != nullptr; }

bool TqdyMap::Remove(const void* Key) {
  TItem** link = nullptr;
  TItem* item = FindItem(Key, FHashProc(Key), &link);
  if (!item) return false;
  *link = item->Next;
  --FCount;
  // Released only after it is unlinked and uncounted, so a destructor run from here no longer
  // finds the entry in the map.
  DisposeItem(item);
  return true;
}

void TqdyMap::Clear() {
  for (TItem*& head : FItems) {
    while (TItem* item = head) {
      // The head moves on first, because DisposeItem frees the entry that holds Next.
      head = item->Next;
      DisposeItem(item);
    }
  }
  FCount = 0;
}

// The pointers lead to the map's own key blocks and dangle once their entries are removed.
std::vector<void*> TqdyMap::Keys() const {
  std::vector<void*> keys;
  keys.reserve(static_cast<size_t>(FCount));
  for (const TItem* head : FItems)
    for (const TItem* item = head; item; item = item->Next) keys.push_back(item->Key);
  return keys;
}

// TqdyObjectMap

TqdyObjectMap::TqdyObjectMap(int KeySize, THashProc HashProc, bool OwnObjects)
    : TqdyMap(KeySize, HashProc, sizeof(void*)), FOwnObjects(OwnObjects) {}

TqdyObjectMap::~TqdyObjectMap() {
  // The values are released here, while this class's release still runs.
  Clear();
}

// No copy is made, so storing the same object again returns the pointer already held; DoAdd
// compares the two for this reason.
void* TqdyObjectMap::AllocValue(const void* Value) { return const_cast<void*>(Value); }

void TqdyObjectMap::DisposeValue(void* P) {
  // The cast is valid only if the pointer was a TObject* when it became void*, as the dictionary's
  // signatures ensure.
  if (FOwnObjects) delete static_cast<TObject*>(P);
}

// Dictionaries

TqdyMap::THashProc TqdyNamedDictionary::HashProc() const {
  // Reads the same flag as SetKeyProcs, which keeps hash and comparison in agreement.
  return FKeyCaseSensetive ? &StringHash : &LowerCaseStringHash;
}

void TqdyNamedDictionary::SetKeyProcs(TqdyMap& Map) const {
  Map.SetSameKeyProc(FKeyCaseSensetive ? &SameStringKey : &SameLowerCaseStringKey);
  Map.SetAllocKeyProc(&AllocStr);
  Map.SetDisposeKeyProc(&DisposeStr);
}

std::unique_ptr<TqdyMap> TqdyNamedDictionary::CreateMap() {
  // The key size of 4 has no effect, as SetKeyProcs replaces copying, comparing and releasing of
  // keys.
  auto map = std::make_unique<TqdyMap>(4, HashProc(), GetValueSize());
  SetKeyProcs(*map);
  return map;
}

bool TqdyNamedDictionary::ContainsKey(std::string_view Name) const {
  const std::string key(Name);
  return FMap->ContainsKey(&key);
}

bool TqdyNamedDictionary::Remove(std::string_view Name) {
  const std::string key(Name);
  return FMap->Remove(&key);
}

std::vector<std::string> TqdyNamedDictionary::Keys() const {
  std::vector<std::string> keys;
  for (const void* key : FMap->Keys()) keys.push_back(TextOf(key));
  return keys;
}

TqdyStringDictionary::TqdyStringDictionary(bool KeyCaseSensetive) : TqdyNamedDictionary(KeyCaseSensetive) {
  // Called here and not in a base constructor, where the virtual call could not yet reach this
  // class's CreateMap.
  FMap = CreateMap();
}

std::unique_ptr<TqdyMap> TqdyStringDictionary::CreateMap() {
  std::unique_ptr<TqdyMap> map = TqdyNamedDictionary::CreateMap();
  map->SetAllocValueProc(&AllocStr);
  map->SetDisposeValueProc(&DisposeStr);
  return map;
}

void TqdyStringDictionary::Add(std::string_view Name, std::string_view Value) {
  const std::string key(Name), value(Value);
  FMap->Add(&key, &value);
}

void TqdyStringDictionary::AddOrSetValue(std::string_view Name, std::string_view Value) {
  const std::string key(Name), value(Value);
  FMap->AddOrSetValue(&key, &value);
}

std::string TqdyStringDictionary::Items(std::string_view Name) const {
  const std::string key(Name);
  return TextOf(FMap->GetItem(&key));
}

bool TqdyStringDictionary::TryGetValue(std::string_view Name, std::string& Value) const {
  Value.clear();
  const std::string key(Name);
  void* value = nullptr;
  if (!FMap->TryGetValue(&key, value)) return false;
  Value = TextOf(value);
  return true;
}

TqdyNamedObjectDictionary::TqdyNamedObjectDictionary(bool OwnObjects, bool KeyCaseSensetive)
    : TqdyNamedDictionary(KeyCaseSensetive), FOwnObjects(OwnObjects) {
  // CreateMap reads FOwnObjects, so the initializer list must have set it by now.
  FMap = CreateMap();
}

std::unique_ptr<TqdyMap> TqdyNamedObjectDictionary::CreateMap() {
  auto map = std::make_unique<TqdyObjectMap>(4, HashProc(), FOwnObjects);
  SetKeyProcs(*map);
  return map;
}

void TqdyNamedObjectDictionary::Add(std::string_view Name, TObject* Value) {
  const std::string key(Name);
  // The object pointer itself is the value, unlike the string dictionary, which passes the address
  // of a text to be copied.
  FMap->Add(&key, Value);
}

void TqdyNamedObjectDictionary::AddOrSetValue(std::string_view Name, TObject* Value) {
  const std::string key(Name);
  FMap->AddOrSetValue(&key, Value);
}

TObject* TqdyNamedObjectDictionary::Items(std::string_view Name) const {
  const std::string key(Name);
  return static_cast<TObject*>(FMap->GetItem(&key));
}

bool TqdyNamedObjectDictionary::TryGetValue(std::string_view Name, TObject*& Value) const {
  Value = nullptr;
  const std::string key(Name);
  void* value = nullptr;
  if (!FMap->TryGetValue(&key, value)) return false;
  Value = static_cast<TObject*>(value);
  return true;
}

}  // namespace quil
