#pragma once
// The members of the engine's XML classes, instantiated once per dialect
// (ReportXML.cpp, CoreXML.cpp). A dialect supplies:
//   TItem                        its item class
//   StrToXML, XMLToStr           its attribute escaping
//   SameName(A, B)               names equal, letter case aside
//   ReadsValue                   character data becomes the parent's Value
//   KeepsTagOnLoad               LoadItem keeps the item's name and text
//   MarkerInText                 the unloadable marker joins the text before
//                                the separating space is put in front
//   BoundOffset(V)               the offsets an item can hold
//   RaiseInvalid()               its "Invalid file format" exception
//   NewTempFile(TempDir)         the path of a new, exclusively created file
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <utility>

#include "foundation/runtime/Cp1252.h"
#include "foundation/runtime/FileWriting.h"
#include "foundation/runtime/Utf8.h"
#include "foundation/util/QuilUtilFiles.h"
#include "report/engine/core/EngineXML.h"
#include "report/script/StackGuard.h"

namespace quil {

namespace detail {

inline constexpr std::string_view kUnloadableMarker = " ld=\"0\"";

// Where the marker stands in an attribute text, letter case aside; npos.
inline size_t FindUnloadableMarker(std::string_view Text) {
  for (size_t p = 0; p + kUnloadableMarker.size() <= Text.size(); ++p) {
    bool same = true;
    for (size_t k = 0; k < kUnloadableMarker.size() && same; ++k) {
      const char c = Text[p + k];
      same = (c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c) == kUnloadableMarker[k];
    }
    if (same) return p;
  }
  return std::string_view::npos;
}

// The attribute escaping of both dialects; the core's also writes #0.
std::string EscapeXMLText(std::string_view S, bool EscapeNul);

}  // namespace detail

// TEngineXMLItem

template <class D>
TEngineXMLItem<D>::~TEngineXMLItem() {
  Clear();
  Detach();
}

template <class D>
typename D::TItem* TEngineXMLItem<D>::Items(int Index) const {
  CheckListIndex(Index, Count());
  return FItems[static_cast<size_t>(Index)];
}

template <class D>
void TEngineXMLItem<D>::Append(TItem* Item) {
  Item->FParent = Self();
  FItems.push_back(Item);
}

template <class D>
void TEngineXMLItem<D>::Detach() {
  if (!FParent) return;
  // Compared as this class: a destructor runs here after the item's own.
  auto& siblings = FParent->FItems;
  const auto it = std::find_if(siblings.begin(), siblings.end(), [this](const TItem* Sibling) {
    return Sibling == static_cast<const TEngineXMLItem*>(this);
  });
  if (it != siblings.end()) siblings.erase(it);
  FParent = nullptr;
}

template <class D>
typename D::TItem* TEngineXMLItem<D>::Add() {
  auto* item = new TItem;
  Append(item);
  return item;
}

template <class D>
typename D::TItem* TEngineXMLItem<D>::Add(std::string_view AName) {
  TItem* item = Add();
  item->FName = AName;
  return item;
}

template <class D>
void TEngineXMLItem<D>::AddItem(TItem* Item) {
  if (Item->FDocumentRoot) throw EInvalidOperation("The root of a document cannot be moved");
  for (const TEngineXMLItem* p = this; p; p = p->FParent)
    if (p == Item) throw EInvalidOperation("An item cannot be moved into itself or into one of its own items");
  // Appended first, then taken out of the former list at its first
  // occurrence: an item added to its own parent moves to the end.
  FItems.push_back(Item);
  if (TItem* former = Item->FParent) {
    auto& siblings = former->FItems;
    siblings.erase(std::find(siblings.begin(), siblings.end(), Item));
  }
  Item->FParent = Self();
}

template <class D>
void TEngineXMLItem<D>::InsertItem(int Index, TItem* Item) {
  CheckListIndex(Index, Count() + (Item->FParent == this ? 0 : 1));
  AddItem(Item);
  FItems.pop_back();
  FItems.insert(FItems.begin() + Index, Item);
}

template <class D>
int TEngineXMLItem<D>::Find(std::string_view AName) const {
  for (size_t i = 0; i < FItems.size(); ++i)
    if (D::SameName(FItems[i]->FName, AName)) return static_cast<int>(i);
  return -1;
}

template <class D>
typename D::TItem* TEngineXMLItem<D>::FindItem(std::string_view AName) {
  const int index = Find(AName);
  return index >= 0 ? FItems[static_cast<size_t>(index)] : Add(AName);
}

template <class D>
int TEngineXMLItem<D>::IndexOf(const TItem* Item) const {
  const auto it = std::find(FItems.begin(), FItems.end(), Item);
  return it == FItems.end() ? -1 : static_cast<int>(it - FItems.begin());
}

template <class D>
typename D::TItem* TEngineXMLItem<D>::Root() {
  TItem* item = Self();
  while (item->FParent) item = item->FParent;
  return item;
}

template <class D>
void TEngineXMLItem<D>::Clear() {
  // Without recursion: each item's children are taken over before it goes,
  // so its destructor has nothing left to walk.
  std::vector<TItem*> work;
  work.swap(FItems);
  while (!work.empty()) {
    TItem* item = work.back();
    work.pop_back();
    work.insert(work.end(), item->FItems.begin(), item->FItems.end());
    item->FItems.clear();
    item->FParent = nullptr;
    delete item;
  }
  if (FUnloadable) FLoaded = false;
}

template <class D>
bool TEngineXMLItem<D>::FindProp(std::string_view AName, size_t& NameStart, size_t& ValueStart) const {
  // " NAME=\"" in " " + text, both upper-cased as the locale does: compared
  // character by character, so positions stay those of the text.
  const std::string_view text = FText;
  for (size_t p = 0; p <= text.size(); ++p) {
    if (p > 0 && text[p - 1] != ' ') continue;
    size_t t = p, n = 0;
    bool same = true;
    while (same && n < AName.size()) {
      if (t >= text.size()) return false;
      same = AnsiUpperChar(NextChar(text, t)) == AnsiUpperChar(NextChar(AName, n));
    }
    // Either quote opens a value, as XML has it.
    if (same && t + 1 < text.size() && text[t] == '=' && (text[t + 1] == '"' || text[t + 1] == '\'')) {
      NameStart = p;
      ValueStart = t + 2;
      return true;
    }
  }
  return false;
}

template <class D>
size_t TEngineXMLItem<D>::ValueEnd(size_t ValueStart) const {
  return FText.find(FText[ValueStart - 1], ValueStart);
}

template <class D>
std::string TEngineXMLItem<D>::GetProp(std::string_view AName) const {
  size_t nameStart = 0, valueStart = 0;
  if (!FindProp(AName, nameStart, valueStart)) return {};
  const size_t end = ValueEnd(valueStart);
  return D::XMLToStr(std::string_view(FText).substr(valueStart, end == std::string::npos ? end : end - valueStart));
}

template <class D>
bool TEngineXMLItem<D>::PropExists(std::string_view AName) const {
  size_t nameStart = 0, valueStart = 0;
  return FindProp(AName, nameStart, valueStart);
}

template <class D>
void TEngineXMLItem<D>::SetProp(std::string_view AName, std::string_view AValue) {
  std::string attribute(AName);
  attribute += "=\"";
  attribute += D::StrToXML(AValue);
  attribute += '"';
  size_t at = FText.size(), nameStart = 0, valueStart = 0;
  if (FindProp(AName, nameStart, valueStart)) {
    const size_t end = ValueEnd(valueStart);
    FText.erase(nameStart, end == std::string::npos ? std::string::npos : end + 1 - nameStart);
    at = nameStart;
  }
  if (at > 0 && FText[at - 1] != ' ') attribute.insert(attribute.begin(), ' ');
  FText.insert(at, attribute);
}

template <class D>
void TEngineXMLItem<D>::DeleteProp(std::string_view AName) {
  size_t nameStart = 0, valueStart = 0;
  if (!FindProp(AName, nameStart, valueStart)) return;
  SetProp(AName, "");
  FindProp(AName, nameStart, valueStart);
  // name="" and the character after it, counted in characters.
  const int count = Length(AName) + 4;
  std::string rest = FText.substr(nameStart);
  Delete(rest, 1, count);
  FText.resize(nameStart);
  FText += rest;
}

// TEngineXMLReader

template <class D>
TEngineXMLReader<D>::TEngineXMLReader(TStream& Stream) : FStream(Stream) {
  FPosition = Stream.Position();
  FSize = Stream.Size();
}

template <class D>
TEngineXMLReader<D>::~TEngineXMLReader() {
  try {
    FStream.SetPosition(FPosition);
  } catch (const Exception&) {
    // A stream that cannot seek back keeps its position: the reader's own
    // failure, if any, is the one that matters.
  }
}

template <class D>
void TEngineXMLReader<D>::ReadBuffer() {
  const int64_t n = FStream.Read(FBuffer, sizeof FBuffer);
  FBufPos = 0;
  FBufEnd = n > 0 ? static_cast<int>(n) : 0;
}

template <class D>
void TEngineXMLReader<D>::SetPosition(int64_t Value) {
  FPosition = Value;
  FStream.SetPosition(Value);
  FBufPos = FBufEnd = 0;
}

template <class D>
void TEngineXMLReader<D>::RaiseException() {
  D::RaiseInvalid();
}

template <class D>
void TEngineXMLReader<D>::ReadItem(std::string& Name, std::string& Text) {
  std::string data;
  ReadItem(Name, Text, data);
}

template <class D>
void TEngineXMLReader<D>::ReadItem(std::string& Name, std::string& Text, std::string& Data) {
  Name.clear();
  Text.clear();
  Data.clear();
  FTag.clear();
  enum { Outside, InTag, InComment, Done } state = Outside;
  int hyphens = 0;
  while (state != Done && FPosition < FSize) {
    if (FBufPos >= FBufEnd) {
      ReadBuffer();
      if (FBufEnd == 0) break;  // the stream is shorter than it said
    }
    const char c = FBuffer[FBufPos++];
    ++FPosition;
    switch (state) {
      case Outside:
        if (c == '<')
          state = InTag;
        else if (FBeforeHeader && c != ' ' && c != '\t' && c != '\r' && c != '\n' && c != '\xEF' && c != '\xBB' &&
                 c != '\xBF')
          RaiseException();
        else if constexpr (D::ReadsValue)
          Data += c;
        break;
      case InTag:
        if (c == '>') {
          state = Done;
        } else if (c == '<') {
          RaiseException();
        } else {
          FTag += c;
          if (FTag.size() == 3 && FTag == "!--") {
            FTag.clear();
            hyphens = 0;
            state = InComment;
          }
        }
        break;
      case InComment:
        // Two hyphens and '>' end it; a third hyphen starts the count again.
        if (c == '-')
          hyphens = hyphens == 2 ? 0 : hyphens + 1;
        else if (c == '>' && hyphens == 2)
          state = Outside;
        else
          hyphens = 0;
        break;
      case Done:
        break;
    }
  }
  if (state == InTag) RaiseException();
  if constexpr (D::ReadsValue) {
    if (Trim(Data).empty())
      Data.clear();
    else if (FOldFormat)
      Data = Cp1252ToUtf8(Data);
  }
  if (state != Done) return;
  if (!FTag.empty() && FTag.back() == ' ') FTag.pop_back();
  const size_t space = FTag.find(' ');
  Name = Cp1252ToUtf8(std::string_view(FTag).substr(0, space));
  if (space == std::string::npos) return;
  const std::string_view text = std::string_view(FTag).substr(space + 1);
  Text = FOldFormat ? Cp1252ToUtf8(text) : std::string(text);
}

template <class D>
void TEngineXMLReader<D>::ReadHeader() {
  std::string name, text;
  FBeforeHeader = true;
  ReadItem(name, text);
  FBeforeHeader = false;
  if (!StartsStr("?xml", name)) RaiseException();
  FOldFormat = false;
  const size_t version = text.find("version=");
  if (version != std::string::npos)
    FOldFormat = text.compare(std::min(version + 9, text.size()), 3, "1.0") == 0 &&
                 text.find("standalone=") == std::string::npos;
}

template <class D>
void TEngineXMLReader<D>::ReadRootItem(TItem& Item, bool ReadChildren) {
  if (!DoRead(Item, ReadChildren, false)) {
    // No element where the top one belongs (the end of the stream, or a
    // stray end tag): the item stays without a name.
    Item.FName.clear();
    Item.FText.clear();
  }
}

template <class D>
void TEngineXMLReader<D>::ReadBack(TItem& Item, bool KeepTag) {
  DoRead(Item, true, KeepTag);
}

template <class D>
bool TEngineXMLReader<D>::DoRead(TItem& Item, bool ReadChildren, bool KeepTag) {
  if (!StackRemains()) RaiseException();
  const int64_t start = FPosition;
  std::string name, text;
  ReadItem(name, text, FLastData);
  FLastName = name;
  if (name.empty() || name[0] == '/') return false;
  if (FDepth >= qdzMaxXMLDepth)
    D::RaiseInvalid("elements nested deeper than " + std::to_string(qdzMaxXMLDepth) + " levels");
  struct TLevel {
    int& Depth;
    explicit TLevel(int& ADepth) : Depth(++ADepth) {}
    ~TLevel() { --Depth; }
  } level(FDepth);
  bool complete = false;
  if (name.back() == '/') {
    name.pop_back();
    complete = true;
  } else if (!text.empty() && text.back() == '/') {
    text.pop_back();
    complete = true;
  }
  if (!KeepTag) {
    Item.FName = name;
    Item.FText = std::move(text);
  }
  if (!complete) {
    for (;;) {
      auto child = std::make_unique<TItem>();
      bool started = false;
      try {
        started = DoRead(*child, ReadChildren, false);
      } catch (...) {
        // What was read before the failure stays in the tree.
        if (!child->FName.empty()) Item.Append(child.release());
        throw;
      }
      if (!started) {
        if constexpr (D::ReadsValue)
          if (!FLastName.empty()) Item.FValue = FLastData;
        break;
      }
      Item.Append(child.release());
    }
    // The end of the stream leaves the element unterminated but accepted.
    if (!FLastName.empty() && !(FLastName[0] == '/' && D::SameName(std::string_view(FLastName).substr(1), name)))
      RaiseException();
  }
  if (!KeepTag) {
    const size_t marker = detail::FindUnloadableMarker(Item.FText);
    if (marker != std::string::npos) {
      Item.FText.erase(marker, detail::kUnloadableMarker.size());
      if (!ReadChildren) {
        // The children were parsed only to get past them.
        Item.Clear();
        Item.SetOffset(start);
        Item.FUnloadable = true;
        Item.FLoaded = false;
      }
    }
  }
  return true;
}

// TEngineXMLWriter

template <class D>
void TEngineXMLWriter<D>::FlushBuffer() {
  FStream.WriteBytes(FBuffer);
  FBuffer.clear();
}

template <class D>
void TEngineXMLWriter<D>::WriteLn(std::string_view S) {
  FBuffer += S;
  if (AutoIndent) FBuffer += "\r\n";
  if (FBuffer.size() > 4096) FlushBuffer();
}

template <class D>
void TEngineXMLWriter<D>::WriteHeader() {
  WriteLn("<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"no\"?>");
}

template <class D>
void TEngineXMLWriter<D>::WriteItem(const TItem& Item, int Level) {
  const std::string name = Utf8ToCp1252(Item.FName);
  std::string line(static_cast<size_t>(std::max(Level, 0)), ' ');
  line += '<';
  line += name;
  const size_t nameEnd = line.size();
  if (!Item.FText.empty() || Item.FUnloadable) {
    std::string attributes = Item.FText;
    if constexpr (D::MarkerInText)
      if (Item.FUnloadable) attributes += detail::kUnloadableMarker;
    if (attributes.empty() || attributes[0] != ' ') line += ' ';
    line += attributes;
    if constexpr (!D::MarkerInText)
      if (Item.FUnloadable) line += detail::kUnloadableMarker;
  }
  if (Item.FItems.empty() && Item.FValue.empty()) {
    line += "/>";
  } else {
    // A start tag ending in "/" reads back as an empty element: slashes and
    // spaces at the end of the attributes (outside any value, in a text the
    // reader took as it stood) go, so that the content comes back.
    const size_t last = line.find_last_not_of("/ ");
    if (last != std::string::npos && last + 1 >= nameEnd) line.resize(last + 1);
    line += '>';
    if (Item.FItems.empty()) {
      line += Item.FValue;
      line += "</";
      line += name;
      line += '>';
    }
  }
  WriteLn(line);
}

template <class D>
void TEngineXMLWriter<D>::WriteRootItem(TItem& RootItem) {
  struct TFrame {
    TItem* Item;
    int Level;
    int Next;  // the next child to write, -1 before the item's own line
    bool Reloaded;
  };
  std::vector<TFrame> stack{{&RootItem, 0, -1, false}};
  while (!stack.empty()) {
    TFrame& frame = stack.back();
    TItem& item = *frame.Item;
    if (frame.Next < 0) {
      if (TempStream && item.FUnloadable && !item.FLoaded) {
        // Written out first: the store may be the stream written to.
        FlushBuffer();
        const int64_t position = FStream.Position();
        {
          TEngineXMLReader<D> reader(*TempStream);
          reader.SetOldFormat(item.FOffset < TempOldFormatEnd);
          reader.SetPosition(item.FOffset);
          reader.ReadBack(item, true);
        }
        FStream.SetPosition(position);
        frame.Reloaded = true;
      }
      WriteItem(item, frame.Level);
      frame.Next = 0;
    }
    if (frame.Next < item.Count()) {
      TItem* child = item.FItems[static_cast<size_t>(frame.Next++)];
      const int level = AutoIndent ? frame.Level + 2 : 0;
      stack.push_back({child, level, -1, false});
      continue;
    }
    if (item.Count() > 0)
      WriteLn(std::string(static_cast<size_t>(frame.Level), ' ') + "</" + Utf8ToCp1252(item.FName) + ">");
    if (frame.Reloaded) item.Clear();
    stack.pop_back();
  }
  FlushBuffer();
}

// TEngineXMLDocument

template <class D>
TEngineXMLDocument<D>::TEngineXMLDocument() : FRoot(std::make_unique<TItem>()) {
  FRoot->FDocumentRoot = true;
}

template <class D>
TEngineXMLDocument<D>::~TEngineXMLDocument() {
  DeleteTempFile();
}

template <class D>
void TEngineXMLDocument<D>::Clear() {
  FRoot->Clear();
  DeleteTempFile();
}

template <class D>
void TEngineXMLDocument<D>::DeleteTempFile() {
  FTempStream = nullptr;
  // The file has no name: closing it is its end.
  FOwnedStream.reset();
  FTempFile.clear();
  FTempFileCreated = false;
  FOldFormatEnd = 0;
}

template <class D>
void TEngineXMLDocument<D>::CreateTempFile() {
  if (FTempFileCreated) return;
  // Without a name, so that nothing of it outlives the document, after a
  // crash too.
  const std::string folder = D::TempFolder(FTempDir);
  auto file = std::make_unique<TFileStream>(OpenTemporaryFile(folder), folder, true);
  const int64_t copied = FTempStream ? file->CopyFrom(*FTempStream, 0) : 0;
  FOldFormatEnd = std::min(FOldFormatEnd, copied);
  FOwnedStream = std::move(file);
  FTempStream = FOwnedStream.get();
  FTempFile = folder;
  FTempFileCreated = true;
}

template <class D>
void TEngineXMLDocument<D>::LoadFromStream(TStream& Stream, bool AllowPartialLoading) {
  DeleteTempFile();
  TEngineXMLReader<D> reader(Stream);
  TItem& root = *FRoot;
  root.Clear();
  root.FName.clear();
  root.FText.clear();
  root.FValue.clear();
  root.FUnloadable = false;
  root.FLoaded = true;
  root.SetOffset(0);
  reader.ReadHeader();
  FOldVersion = reader.OldFormat();
  if (AllowPartialLoading) {
    FTempStream = &Stream;
    FOldFormatEnd = FOldVersion ? std::numeric_limits<int64_t>::max() : 0;
  }
  reader.ReadRootItem(root, !AllowPartialLoading);
}

template <class D>
void TEngineXMLDocument<D>::SaveToStream(TStream& Stream) {
  TEngineXMLWriter<D> writer(Stream);
  writer.TempStream = FTempStream;
  writer.TempOldFormatEnd = FOldFormatEnd;
  writer.AutoIndent = FAutoIndent;
  writer.WriteHeader();
  writer.WriteRootItem(*FRoot);
}

template <class D>
void TEngineXMLDocument<D>::LoadFromFile(const std::string& FileName) {
  auto file = std::make_unique<TFileStream>(FileName, fmOpenRead | fmShareDenyWrite);
  try {
    LoadFromStream(*file, true);
  } catch (...) {
    // The items read before the failure may still be in it.
    if (FTempStream == file.get()) FOwnedStream = std::move(file);
    throw;
  }
  FOwnedStream = std::move(file);
}

template <class D>
void TEngineXMLDocument<D>::SaveToFile(const std::string& FileName) {
  // The new file replaces the old one in one rename, and only once it is
  // whole; until then the store (maybe the old file itself) stays open.
  WriteFileReplacing(FileName, [this](TStream& Stream) { SaveToStream(Stream); });
  DeleteTempFile();
  LoadFromFile(FileName);
}

template <class D>
void TEngineXMLDocument<D>::LoadItem(TItem* Item) {
  if (!FTempStream || !Item->FUnloadable || Item->FLoaded) return;
  const std::string text = Item->FText;
  try {
    TEngineXMLReader<D> reader(*FTempStream);
    reader.SetOldFormat(Item->FOffset < FOldFormatEnd);
    reader.SetPosition(Item->FOffset);
    if constexpr (D::KeepsTagOnLoad)
      reader.ReadBack(*Item, !Item->FName.empty());
    else
      reader.ReadRootItem(*Item, true);
  } catch (...) {
    // The children stay in the store.
    Item->Clear();
    Item->FText = text;
    throw;
  }
  Item->FText = text;
  Item->FLoaded = true;
}

template <class D>
void TEngineXMLDocument<D>::UnloadItem(TItem* Item) {
  if (!Item->FLoaded || !Item->FUnloadable) return;
  if (!FTempFileCreated) CreateTempFile();
  TStream& store = *FTempStream;
  const int64_t end = store.Seek(0, soFromEnd);
  Item->SetOffset(end);
  {
    TEngineXMLWriter<D> writer(store);
    // Items inside it that are unloaded already are written from the store.
    writer.TempStream = &store;
    writer.TempOldFormatEnd = FOldFormatEnd;
    writer.WriteRootItem(*Item);
  }
  Item->Clear();
}

}  // namespace quil
