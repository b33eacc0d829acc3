/*
 * Holds texts by name and tells listeners when they change. XML tables, "name=text" lines and
 * language procedures all store through AddOrSet or Add, and a stored text ends in Changed.
 * BeginUpdate and EndUpdate count nested locks, so a load of many entries gives one notification
 * when the outermost lock goes. Language procedures sit in a registry apart from the table, where
 * they wait until SetLanguage picks their language.
 */
#include "report/engine/core/StringResources.h"

#include <algorithm>
#include <memory>

#include "foundation/runtime/Cp1252.h"
#include "foundation/runtime/NumberText.h"
#include "foundation/runtime/Utf8.h"
#include "report/engine/core/CoreXML.h"
#include "report/engine/core/detail/Resources.h"

namespace quil {

namespace {

// The procedures of one language, in the order they were registered.
class TLanguageProcs : public TObject {
public:
  std::vector<TqdyLanguageProc> Procs;
};

// Language name -> its procedures; names compare exactly.
TqdyNamedObjectDictionary& RegistredLanguageProcs() {
  // A local static is built on first use, so Register also works while other globals are still
  // being initialised.
  static TqdyNamedObjectDictionary languages(true, true);
  return languages;
}

// What the program carries, by resource name.
std::string_view EmbeddedResource(std::string_view Name) {
  if (SameText(Name, "BUTTONS")) return detail::ButtonsImage();
  return {};
}

}  // namespace

TqdyStringResources::TqdyStringResources() : FHelpFile(GetHelpFileName()) {}

std::string TqdyStringResources::Get(std::string_view Name) const {
  std::string text;
  // The "!" is part of the key during lookup and comes off the result only, once: "!!x" without an
  // entry gives "!x".
  if (!FValues.TryGetValue(Name, text)) text = Name;
  if (!text.empty() && text[0] == '!') text.erase(0, 1);
  return text;
}

std::string TqdyStringResources::Get(int ID) const { return Get(IntToStr(ID)); }

void TqdyStringResources::AddOrSet(std::string_view Name, std::string_view Value) {
  // An empty Value does not erase: a text already under Name stays, and no listener is told.
  if (Name.empty() || Value.empty()) return;
  FValues.AddOrSetValue(Name, Value);
  Changed();
}

void TqdyStringResources::AddStrings(std::string_view Text) {
  BeginUpdate();
  try {
    size_t p = 0;
    while (p < Text.size()) {
      size_t end = Text.find_first_of("\r\n", p);
      if (end == std::string_view::npos) end = Text.size();
      const std::string_view line = Text.substr(p, end - p);
      // "a=b=c" stores "b=c" under "a"; "a=" and "=b" reach AddOrSet and are dropped there.
      if (const size_t equals = line.find('='); equals != std::string_view::npos)
        AddOrSet(line.substr(0, equals), line.substr(equals + 1));
      p = end;
      if (p < Text.size() && Text[p] == '\r') ++p;
      if (p < Text.size() && Text[p] == '\n') ++p;
    }
  } catch (...) {
    // Without this the lock would stay held and silence later changes. Lines stored before the
    // failure remain in the table.
    EndUpdate();
    throw;
  }
  EndUpdate();
}

void TqdyStringResources::AddXML(std::string_view Text) {
  TBytesStream stream(Cp1252ToUtf8(Text));
  LoadFromStream(stream);
}

void TqdyStringResources::LoadFromFile(const std::string& FileName) {
  // No file named (no name, or a folder's), or none there: nothing to
  // load; one that cannot be read is told.
  if (FileName.empty() || FileName.back() == '/') return;
  std::unique_ptr<TFileStream> file;
  try {
    // Only the opening is inside the try, so an EFNotFound raised while the table loads would
    // still reach the caller.
    file = std::make_unique<TFileStream>(FileName, fmOpenRead | fmShareDenyNone);
  } catch (const EFNotFound&) {
    return;
  }
  LoadFromStream(*file);
}

void TqdyStringResources::LoadFromStream(TStream& Stream) {
  BeginUpdate();
  try {
    LoadFromStream(Stream, FCodePage, FLanguage,
                   [this](std::string_view Name, std::string_view Text) { AddOrSet(Name, Text); });
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
  // Runs after this load's lock is released, so without an outer lock the listeners hear of the
  // change first. A load that throws does not get here.
  UpdateResources();
}

void TqdyStringResources::LoadFromStream(
    TStream& Stream, int& CodePage, std::string&,
    const std::function<void(std::string_view Name, std::string_view Text)>& AddProc) {
  TqdyXMLDocument document;
  document.LoadFromStream(Stream);
  TqdyXMLItem* root = document.Root();
  if (!AnsiSameText(root->Name(), "Resources")) return;
  CodePage = StrToInt(root->GetProp("CodePage"));
  // The walk keeps its own stack: a table nests as deep as its reader let it.
  std::vector<std::pair<TqdyXMLItem*, int>> path = {{root, 0}};
  while (!path.empty()) {
    auto& [item, next] = path.back();
    if (next == item->Count()) {
      path.pop_back();
      continue;
    }
    // The index must advance before emplace_back: growing path may move its elements and leave
    // item and next dangling. They are bound afresh on the next turn.
    TqdyXMLItem* child = item->Items(next++);
    if (AnsiSameText(child->Name(), "StrRes"))
      AddProc(child->GetProp("Name"), qdyXML::qdzXMLToStr(child->GetProp("Text")));
    else
      path.emplace_back(child, 0);
  }
}

void TqdyStringResources::AddFormResource(std::string_view ResourceName) {
  const std::string_view bytes = EmbeddedResource(ResourceName);
  if (bytes.empty()) throw EResNotFound("Resource " + std::string(ResourceName) + " not found");
  TBytesStream stream{std::string(bytes)};
  LoadFromStream(stream);
}

void TqdyStringResources::Clear() {
  // Language and code page stay. With the table empty, SetLanguage no longer skips the current
  // language and can fill it again.
  FValues.Clear();
  Changed();
}

void TqdyStringResources::EndUpdate() {
  // A surplus EndUpdate must not take the count to -1, or the next BeginUpdate would only reach 0
  // and lock nothing.
  if (FLockCount > 0) --FLockCount;
  if (FLockCount == 0 && FHasChanges) Changed();
}

void TqdyStringResources::AddListener(IqdyStringResourcesChangedListener* Listener) {
  // Duplicates are kept: a listener added twice is told twice and needs two RemoveListener calls.
  if (Listener) FLiseners.push_back(Listener);
}

void TqdyStringResources::RemoveListener(IqdyStringResourcesChangedListener* Listener) {
  const auto it = std::find(FLiseners.begin(), FLiseners.end(), Listener);
  if (it != FLiseners.end()) FLiseners.erase(it);
}

void TqdyStringResources::Changed() {
  if (IsUpdateLocked()) {
    FHasChanges = true;
    return;
  }
  // A listener may leave while it is told.
  const std::vector<IqdyStringResourcesChangedListener*> listeners = FLiseners;
  // A listener removed during the round is still in the copy and may be called, so it must live
  // until the round ends.
  for (IqdyStringResourcesChangedListener* listener : listeners) listener->StringResourcesChanged(*this);
  FHasChanges = false;
}

void TqdyStringResources::SetLanguage(std::string_view Value) {
  if (Value == FLanguage && FValues.Count() > 0) return;
  // Set before the lookup, so a name without procedures still becomes current; a later Register
  // under it then applies at once.
  FLanguage = Value;
  TObject* found = nullptr;
  if (!RegistredLanguageProcs().TryGetValue(Value, found)) return;
  // A copy: a procedure may register or unregister others.
  const std::vector<TqdyLanguageProc> procs = static_cast<TLanguageProcs*>(found)->Procs;
  BeginUpdate();
  try {
    // Nothing is cleared first: names the new language does not supply keep their earlier text.
    for (const TqdyLanguageProc proc : procs) proc(*this);
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

void TqdyStringResources::Register(std::string_view Language, TqdyLanguageProc Proc) {
  if (!Proc) return;
  TqdyNamedObjectDictionary& languages = RegistredLanguageProcs();
  TObject* found = nullptr;
  if (!languages.TryGetValue(Language, found)) {
    found = new TLanguageProcs;
    languages.Add(Language, found);
  }
  static_cast<TLanguageProcs*>(found)->Procs.push_back(Proc);
  // Asking for the table loads the English texts first if needed, so Proc writes over them and not
  // the reverse.
  TqdyStringResources& resources = qdyStringResources();
  if (AnsiSameText(Language, resources.Language())) Proc(resources);
}

void TqdyStringResources::Unregister(std::string_view Language, TqdyLanguageProc Proc) {
  TqdyNamedObjectDictionary& languages = RegistredLanguageProcs();
  TObject* found = nullptr;
  if (!languages.TryGetValue(Language, found)) return;
  std::vector<TqdyLanguageProc>& procs = static_cast<TLanguageProcs*>(found)->Procs;
  const auto it = std::find(procs.begin(), procs.end(), Proc);
  // Takes out one registration per call; texts the procedure has already stored stay in the table.
  if (it != procs.end()) procs.erase(it);
  if (procs.empty()) languages.Remove(Language);
}

std::vector<std::string> TqdyStringResources::RegistredLanguages() { return RegistredLanguageProcs().Keys(); }

void TqdyStringResources::RegisterHelpTopic(const TqdyHelpTopic& Topic) { FHelpTopics.push_back(Topic); }

void TqdyStringResources::UnregisterHelpTopic(std::string_view Sender) {
  std::erase_if(FHelpTopics, [Sender](const TqdyHelpTopic& topic) { return AnsiSameText(topic.Sender, Sender); });
}

std::string TqdyStringResources::Help(const TObject& Sender) const {
  const std::string className = Sender.ClassName();
  // The first topic registered for a class wins, and only Sender's own class name is compared, not
  // those of its bases.
  for (const TqdyHelpTopic& topic : FHelpTopics)
    if (AnsiSameText(topic.Sender, className)) return FHelpFile + "::/" + topic.Topic;
  return FHelpFile;
}

TqdyStringResources& qdyStringResources() {
  // Loading inside the initialiser means no caller gets the table before its texts are in; if the
  // load throws, the next call tries again. Code run by that load must not call
  // qdyStringResources, which would re-enter the unfinished initialisation.
  static TqdyStringResources& resources = []() -> TqdyStringResources& {
    static TqdyStringResources table;
    table.AddXML(detail::EnglishMessageTable());
    return table;
  }();
  return resources;
}

}  // namespace quil
