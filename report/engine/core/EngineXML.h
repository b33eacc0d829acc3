#pragma once
// The engine's own XML dialect, written and read by the engine alone: report
// templates, prepared reports, variables and styles (ReportXML.h) and the
// core's message tables (CoreXML.h). One implementation serves both; a
// dialect (ReportXML.h, CoreXML.h) says where the two differ.
//
// It is not a general XML model, and deliberately so:
//  - an element keeps its attributes as one raw text, escaped as written,
//    and single attributes are looked up and changed inside that text;
//  - a subtree may be moved out to a store (a temporary file, or the file it
//    was loaded from) and read back when needed, which keeps long prepared
//    reports out of memory; an item marked unloadable is written with the
//    marker ` ld="0"` after its attributes;
//  - there is no DTD and no entity; attribute values, in double or single
//    quotes, know numeric character references and the five named ones;
//    the writer always uses double quotes.
//
// A document holds its items; an item holds its children. The reader
// takes elements nested up to qdzMaxXMLDepth levels ("Invalid file format:
// elements nested deeper than 1000 levels" beyond them): templates and
// prepared reports nest a handful, and the objects made of each level walk
// up through the levels above. Freeing and writing walk the tree without
// recursion.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/runtime/Exceptions.h"
#include "foundation/runtime/Object.h"
#include "foundation/runtime/Streams.h"

namespace quil {

inline constexpr std::string_view SqdzInvalidFileFormat = "Invalid file format";
// The deepest nesting of elements the reader takes.
inline constexpr int qdzMaxXMLDepth = 1000;

template <class TDialect>
class TEngineXMLReader;
template <class TDialect>
class TEngineXMLWriter;
template <class TDialect>
class TEngineXMLDocument;

template <class TDialect>
class TEngineXMLItem : public TObject {
public:
  // The dialect's own item class, which derives from this one.
  using TItem = typename TDialect::TItem;

  TEngineXMLItem() = default;
  // Frees the children and leaves the parent's list.
  ~TEngineXMLItem() override;
  TEngineXMLItem(const TEngineXMLItem&) = delete;
  TEngineXMLItem& operator=(const TEngineXMLItem&) = delete;

  int Count() const { return static_cast<int>(FItems.size()); }
  // EListError "List index out of bounds (<Index>)" outside 0..Count-1.
  TItem* Items(int Index) const;

  // A new child at the end, unnamed or named.
  TItem* Add();
  TItem* Add(std::string_view AName);
  // Appends Item (taking it from its former parent, so adding a child of
  // this item moves it to the end) and owns it. EInvalidOperation for a
  // document's root, and for this item or one of its ancestors.
  void AddItem(TItem* Item);
  // AddItem, then Item moves to Index (0..Count-1 once it is here).
  void InsertItem(int Index, TItem* Item);
  // The first child of that name, letter case aside (the dialect says which
  // letters): its index or -1; the child itself, appended when missing.
  int Find(std::string_view AName) const;
  TItem* FindItem(std::string_view AName);
  int IndexOf(const TItem* Item) const;
  // The topmost ancestor (the item itself without a parent).
  TItem* Root();
  // Frees every child; an unloadable item is then no longer loaded.
  void Clear();

  // One attribute inside the raw text, its name matched in any letter case
  // where a space (or the start) stands before it: its unescaped value, ""
  // when missing. A malformed numeric reference raises the integer
  // conversion's EConvertError.
  std::string GetProp(std::string_view AName) const;
  std::string Prop(std::string_view AName) const { return GetProp(AName); }
  // Replaces the attribute in place (its name takes the letter case given),
  // or appends it after a separating space.
  void SetProp(std::string_view AName, std::string_view AValue);
  bool PropExists(std::string_view AName) const;
  // Removes the attribute and the one character after it (the separating
  // space): the last attribute leaves a trailing space, the first none.
  void DeleteProp(std::string_view AName);

  const std::string& Name() const { return FName; }
  void SetName(std::string_view AName) { FName = AName; }
  // The raw attribute text, escaped as written.
  const std::string& Text() const { return FText; }
  void SetText(std::string_view AText) { FText = AText; }
  // Character content, written only for an item without children.
  const std::string& Value() const { return FValue; }
  void SetValue(std::string_view AValue) { FValue = AValue; }
  // Free for the owner.
  void* Data() const { return FData; }
  void SetData(void* AData) { FData = AData; }
  TItem* Parent() const { return FParent; }
  // False while the children are in the store.
  bool Loaded() const { return FLoaded; }
  void SetLoaded(bool Value) { FLoaded = Value; }
  bool Unloadable() const { return FUnloadable; }
  void SetUnloadable(bool Value) { FUnloadable = Value; }
  // Where the item's element starts in the store (the dialect bounds it).
  int64_t Offset() const { return FOffset; }
  void SetOffset(int64_t Value) { FOffset = TDialect::BoundOffset(Value); }

private:
  friend class TEngineXMLReader<TDialect>;
  friend class TEngineXMLWriter<TDialect>;
  friend class TEngineXMLDocument<TDialect>;

  TItem* Self() { return static_cast<TItem*>(this); }
  // Appends without checks: the reader's children are new items.
  void Append(TItem* Item);
  void Detach();
  // Byte offsets in FText of the attribute's name and of its value (after
  // the opening quote); false when missing.
  bool FindProp(std::string_view AName, size_t& NameStart, size_t& ValueStart) const;
  // The offset of the quote that closes the value at ValueStart (the one
  // that opened it), npos when none does.
  size_t ValueEnd(size_t ValueStart) const;

  void* FData = nullptr;
  int64_t FOffset = 0;
  std::vector<TItem*> FItems;
  bool FLoaded = true;
  std::string FName;
  TItem* FParent = nullptr;
  std::string FText;
  bool FUnloadable = false;
  std::string FValue;
  bool FDocumentRoot = false;
};

// Reads tags from a stream through a 4,096-byte buffer. Freed, it leaves
// the stream right after the last byte it consumed.
template <class TDialect>
class TEngineXMLReader {
public:
  using TItem = typename TDialect::TItem;

  explicit TEngineXMLReader(TStream& Stream);
  ~TEngineXMLReader();
  TEngineXMLReader(const TEngineXMLReader&) = delete;
  TEngineXMLReader& operator=(const TEngineXMLReader&) = delete;

  // The next block of the stream into the buffer.
  void ReadBuffer();
  void SetPosition(int64_t Value);
  // TqdzInvalidXMLException (the dialect's) "Invalid file format".
  [[noreturn]] void RaiseException();
  // The "<?xml ...?>" tag; an old header (version 1.0 without standalone)
  // makes attribute texts read as Windows-1252.
  void ReadHeader();
  // The next tag's name and raw attribute text (both empty at the end of
  // the stream, and for a comment that does not end); Data receives the
  // character data skipped before it when the dialect keeps it.
  void ReadItem(std::string& Name, std::string& Text);
  void ReadItem(std::string& Name, std::string& Text, std::string& Data);
  // An element and its subtree into Item. With ReadChildren false an
  // element marked unloadable keeps no children: it is left unloaded, its
  // Offset where its tag is searched from.
  void ReadRootItem(TItem& Item, bool ReadChildren);

  bool OldFormat() const { return FOldFormat; }
  void SetOldFormat(bool Value) { FOldFormat = Value; }
  // The offset of the next byte the reader will consume.
  int64_t Position() const { return FPosition; }

private:
  friend class TEngineXMLWriter<TDialect>;
  friend class TEngineXMLDocument<TDialect>;

  // An unloaded item read back from the store: with KeepTag its name and
  // attribute text stay as they are in memory.
  void ReadBack(TItem& Item, bool KeepTag);
  // False when no element starts here (an end tag or the end of the stream).
  bool DoRead(TItem& Item, bool ReadChildren, bool KeepTag);

  char FBuffer[4096];
  // Elements open around the one being read.
  int FDepth = 0;
  int FBufPos = 0;
  int FBufEnd = 0;
  int64_t FPosition = 0;
  int64_t FSize = 0;
  TStream& FStream;
  bool FOldFormat = false;
  // Reading the header, before which only blanks and a byte-order mark
  // may stand: any other byte is no document of the format, and the
  // reading stops there instead of running through the rest of the file.
  bool FBeforeHeader = false;
  // The name of the last tag read, and the character data before it.
  std::string FLastName;
  std::string FLastData;
  std::string FTag;
};

template <class TDialect>
class TEngineXMLWriter {
public:
  using TItem = typename TDialect::TItem;

  explicit TEngineXMLWriter(TStream& Stream) : FStream(Stream) {}

  void FlushBuffer();
  // S, with CR LF under AutoIndent; the buffer goes out past 4,096 bytes.
  void WriteLn(std::string_view S);
  void WriteHeader();
  // The item's start tag, Level spaces in; the whole element when it has
  // no children.
  void WriteItem(const TItem& Item, int Level);
  // The item and its subtree. Unloaded items are read back from TempStream
  // for the time they are written.
  void WriteRootItem(TItem& RootItem);

  bool AutoIndent = false;
  TStream* TempStream = nullptr;
  // TempStream below this offset holds what an old header's file held.
  int64_t TempOldFormatEnd = 0;

private:
  std::string FBuffer;
  TStream& FStream;
};

template <class TDialect>
class TEngineXMLDocument : public TObject {
public:
  using TItem = typename TDialect::TItem;

  TEngineXMLDocument();
  // Deletes the store, frees the root.
  ~TEngineXMLDocument() override;
  TEngineXMLDocument(const TEngineXMLDocument&) = delete;
  TEngineXMLDocument& operator=(const TEngineXMLDocument&) = delete;

  // Frees the root's children and deletes the store.
  void Clear();
  // With AllowPartialLoading, items marked unloadable stay in the stream,
  // which becomes the store (the caller keeps it alive while the document
  // uses it). A failure leaves the root with what was read before it.
  void LoadFromStream(TStream& Stream, bool AllowPartialLoading = false);
  void SaveToStream(TStream& Stream);
  // A partial load: the file stays open as the store.
  void LoadFromFile(const std::string& FileName);
  // Written to FileName + ".tmp", which then replaces FileName in one
  // rename, and loaded again from it. A failed write raises the system's
  // error and leaves FileName and the document as they were.
  void SaveToFile(const std::string& FileName);

  // An unloadable, unloaded item's children back from the store.
  void LoadItem(TItem* Item);
  // An unloadable, loaded item's subtree out to the store (the document's
  // own temporary file), its children freed.
  void UnloadItem(TItem* Item);
  // The document's own temporary file as the store, created exclusively
  // (mode 0600); a store the document was loaded from is copied into it
  // first, so the items still unloaded keep their place.
  void CreateTempFile();
  // Lets the store go; the document's own temporary file is removed.
  void DeleteTempFile();

  bool AutoIndent() const { return FAutoIndent; }
  void SetAutoIndent(bool Value) { FAutoIndent = Value; }
  TItem* Root() const { return FRoot.get(); }
  // The folder of the temporary file, where the dialect uses one.
  const std::string& TempDir() const { return FTempDir; }
  void SetTempDir(std::string_view Value) { FTempDir = Value; }
  // The folder of the document's own temporary file, which has no name
  // there; empty without one.
  const std::string& TempFile() const { return FTempFile; }
  // The last document read had the old header.
  bool OldVersion() const { return FOldVersion; }

private:
  bool FAutoIndent = false;
  std::unique_ptr<TItem> FRoot;
  std::string FTempDir;
  std::string FTempFile;
  TStream* FTempStream = nullptr;
  std::unique_ptr<TStream> FOwnedStream;
  bool FTempFileCreated = false;
  bool FOldVersion = false;
  int64_t FOldFormatEnd = 0;
};

}  // namespace quil
