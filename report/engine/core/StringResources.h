#pragma once
// The message table: every text the report engine shows a user (captions,
// hints, progress lines, errors) is looked up by key in one process-wide
// table of named texts. The English table is built in and loaded when the
// table is first asked for; translations are language procedures,
// registered and chosen by language name.
//
// Table format (LoadFromStream): a core XML document (CoreXML.h) whose root
// is "Resources" with a decimal "CodePage" attribute; below it, at any
// depth, "StrRes" elements with "Name" and "Text" attributes (names of
// elements and of the root match ignoring case). The children of a
// "StrRes" are not searched, those of any other element are. "Text" is
// unescaped twice, so a table can hold escapes in escaped form
// ("&#38;#34;" is a double quote). A root of another name loads nothing.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/runtime/Exceptions.h"
#include "foundation/runtime/Object.h"
#include "foundation/runtime/Streams.h"
#include "report/engine/core/CoreMaps.h"

namespace quil {

// A resource the program does not carry.
QUIL_DECLARE_EXCEPTION(EResNotFound, Exception)

class TqdyStringResources;

// Told of every change of the table once updates are unlocked.
class IqdyStringResourcesChangedListener {
public:
  virtual ~IqdyStringResourcesChangedListener() = default;
  virtual void StringResourcesChanged(TqdyStringResources& Resources) = 0;
};

// A language: fills the table it is given with its texts.
using TqdyLanguageProc = void (*)(TqdyStringResources& Resources);

// A help page of the help file for a class of window.
struct TqdyHelpTopic {
  std::string Sender;  // the class name
  std::string Topic;   // the page
};

class TqdyStringResources : public TObject {
public:
  TqdyStringResources();
  ~TqdyStringResources() override = default;
  TqdyStringResources(const TqdyStringResources&) = delete;
  TqdyStringResources& operator=(const TqdyStringResources&) = delete;

  virtual std::string GetHelpFileName() const { return "QDYUser.chm"; }
  // Called after every load; nothing to do here.
  virtual void UpdateResources() {}

  // The text stored under Name, or Name itself; either without a leading
  // "!".
  std::string Get(std::string_view Name) const;
  std::string Get(int ID) const;
  // Stores Value under Name (replacing a text there) when both are not
  // empty, then Changed.
  void AddOrSet(std::string_view Name, std::string_view Value);
  void Add(std::string_view Name, std::string_view Value) { AddOrSet(Name, Value); }
  // Lines "name=text" (the first "=" splits); lines without "=" are skipped.
  void AddStrings(std::string_view Text);
  // A table as 8-bit text in the ANSI code page.
  void AddXML(std::string_view Text);
  // A missing file, or no file named (no name, a folder's), loads nothing;
  // a file that is there but cannot be read raises the reading's error.
  void LoadFromFile(const std::string& FileName);
  // TqdyInvalidXMLException "Invalid file format" for XML that cannot be
  // read; EConvertError for a "CodePage" that is no number (no entry of
  // that table is added then).
  void LoadFromStream(TStream& Stream);
  // A table the program carries under ResourceName ("BUTTONS", say);
  // EResNotFound "Resource <name> not found" for one it does not.
  void AddFormResource(std::string_view ResourceName);
  void Clear();

  void BeginUpdate() { ++FLockCount; }
  void EndUpdate();
  bool IsUpdateLocked() const { return FLockCount > 0; }
  void AddListener(IqdyStringResourcesChangedListener* Listener);
  void RemoveListener(IqdyStringResourcesChangedListener* Listener);
  // Tells the listeners, in the order they came, unless updates are locked:
  // then the change waits for the last EndUpdate.
  void Changed();

  const std::string& Language() const { return FLanguage; }
  // Applies the procedures registered under exactly that name, in order,
  // in one update; choosing the current language again does nothing once
  // texts are loaded.
  void SetLanguage(std::string_view Value);
  int CodePage() const { return FCodePage; }
  const std::string& HelpFile() const { return FHelpFile; }
  // Nothing in the engine fills it.
  const TqdyStringDictionary& ResNames() const { return FResNames; }

  // Adds Proc to the language; applied at once when that is the table's
  // current language (ignoring case).
  static void Register(std::string_view Language, TqdyLanguageProc Proc);
  // A language left without procedures is gone.
  static void Unregister(std::string_view Language, TqdyLanguageProc Proc);
  static std::vector<std::string> RegistredLanguages();

  void RegisterHelpTopic(const TqdyHelpTopic& Topic);
  // Every topic of that class (ignoring case); the others keep their order.
  void UnregisterHelpTopic(std::string_view Sender);
  // Where help for Sender's class is: the help file, then "::/" and the
  // topic when one is registered. Nothing is shown.
  std::string Help(const TObject& Sender) const;

  // Reads a table, giving each entry to AddProc; CodePage from the root.
  // Language is left as it is.
  static void LoadFromStream(TStream& Stream, int& CodePage, std::string& Language,
                             const std::function<void(std::string_view Name, std::string_view Text)>& AddProc);

private:
  int FCodePage = 0;
  bool FHasChanges = false;
  std::string FHelpFile;
  std::vector<TqdyHelpTopic> FHelpTopics;
  std::string FLanguage;
  int FLockCount = 0;
  std::vector<IqdyStringResourcesChangedListener*> FLiseners;
  TqdyStringDictionary FResNames{false};
  TqdyStringDictionary FValues{false};
};

// The one table, with the English texts loaded when first asked for.
TqdyStringResources& qdyStringResources();

}  // namespace quil
