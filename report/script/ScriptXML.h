#pragma once
// The script engine's own XML document, for grammar documents and the
// intermediate programs the compiler builds. Simpler than any general XML
// model, and deliberately so: each element keeps its attributes as one raw
// text, escaped as written; there is no text content; the header is a bare
// <?xml version="1.0"?>. Reading is lenient (text between tags is ignored,
// only numeric references and &quot; are decoded), and what the writer
// writes any XML parser reads back with the same values.
//
// Nesting is limited only by the stack: the reader refuses a document nested
// deeper than the stack in hand allows ("Invalid file format"); freeing,
// copying and writing walk the tree without recursion.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/runtime/Object.h"
#include "foundation/runtime/Streams.h"

namespace quil {

// Attribute values to their escaped form and back. Carriage return, line
// feed, the double quote, the angle brackets and the ampersand become numeric
// references; reading decodes every decimal numeric reference and &quot;,
// nothing else.
std::string StrToXML(std::string_view s);
std::string XMLToStr(std::string_view s);

class TzkwXMLItem : public TObject {
public:
  TzkwXMLItem() = default;
  // Frees the children and leaves the parent's list.
  ~TzkwXMLItem() override;
  TzkwXMLItem(const TzkwXMLItem&) = delete;
  TzkwXMLItem& operator=(const TzkwXMLItem&) = delete;

  int Count() const { return static_cast<int>(FItems.size()); }
  TzkwXMLItem* Items(int index) const { return FItems[static_cast<size_t>(index)]; }
  TzkwXMLItem* operator[](int index) const { return Items(index); }

  // A new empty child at the end.
  TzkwXMLItem* Add();
  // Moves an element here (at the end, or to the index). EInvalidOperation
  // for a document's root, and for this element or one of its ancestors,
  // which would make the tree a cycle.
  void AddItem(TzkwXMLItem* item);
  void InsertItem(int index, TzkwXMLItem* item);
  // Leaves the former parent's list; the new parent is recorded but does not
  // list the element (AddItem does both).
  void SetParent(TzkwXMLItem* parent);
  // The first child of that name (ignoring case): its index or -1; the child,
  // appended when missing.
  int Find(std::string_view name) const;
  TzkwXMLItem* FindItem(std::string_view name);
  int IndexOf(const TzkwXMLItem* item) const;
  TzkwXMLItem* Root();
  TzkwXMLItem* Parent() const { return FParent; }
  // The root element a document holds: it lives and dies with the document.
  bool IsDocumentRoot() const { return FDocumentRoot; }

  // Attributes: the unescaped value ('' when missing), set in place or
  // appended.
  std::string Prop(std::string_view name) const;
  void SetProp(std::string_view name, std::string_view value);
  bool PropExists(std::string_view name) const;

  // Name, raw attribute text, data and (deeply) children of another element.
  void Assign(const TzkwXMLItem& source);
  // Frees every child.
  void Clear();

  const std::string& Name() const { return FName; }
  void SetName(std::string_view name) { FName = name; }
  // The raw attribute text, escaped as written.
  const std::string& Text() const { return FText; }
  void SetText(std::string_view text) { FText = text; }
  // For the owner's use; copied by Assign.
  void* Data() const { return FData; }
  void SetData(void* data) { FData = data; }

private:
  friend class TzkwXMLReader;
  friend class TzkwXMLDocument;
  // Where the attribute's value starts (after its quote) in FText, or npos;
  // NameStart receives where its name starts.
  size_t FindProp(std::string_view name, size_t* nameStart) const;

  void* FData = nullptr;
  std::vector<TzkwXMLItem*> FItems;
  std::string FName;
  TzkwXMLItem* FParent = nullptr;
  std::string FText;
  bool FDocumentRoot = false;
};

class TzkwXMLDocument : public TObject {
public:
  TzkwXMLDocument() { FRoot.FDocumentRoot = true; }
  TzkwXMLDocument(const TzkwXMLDocument&) = delete;
  TzkwXMLDocument& operator=(const TzkwXMLDocument&) = delete;

  // Empties the root's children.
  void Clear() { FRoot.Clear(); }
  // "Invalid file format" (EzkwXMLError) for what is not such a document.
  void LoadFromStream(TStream& stream);
  void SaveToStream(TStream& stream) const;
  void LoadFromFile(const std::string& fileName);
  void SaveToFile(const std::string& fileName) const;
  // The same over text.
  void LoadFromString(std::string_view text);
  std::string SaveToString() const;

  // Receives the top element's name, attributes and children.
  TzkwXMLItem* Root() { return &FRoot; }
  const TzkwXMLItem* Root() const { return &FRoot; }
  // One element per line, indented by its level.
  bool AutoIndent() const { return FAutoIndent; }
  void SetAutoIndent(bool value) { FAutoIndent = value; }

private:
  bool FAutoIndent = false;
  TzkwXMLItem FRoot;
};

class EzkwXMLError : public EStreamError {
public:
  using EStreamError::EStreamError;
};

// Reads one document from a stream through a 4,096-byte buffer and leaves
// the stream after the last byte it used.
class TzkwXMLReader {
public:
  explicit TzkwXMLReader(TStream& stream);
  void ReadHeader();
  // Reads the top element into root.
  void ReadRootItem(TzkwXMLItem& root);
  // The stream offset after the last byte taken.
  int64_t Position() const { return FPosition; }

private:
  enum TReadResult { rrElement, rrClosing, rrInvalid };

  // The next tag: its name and raw attribute text; an empty name at the end.
  // False for what is no tag.
  bool ReadItem(std::string& name, std::string& text);
  bool ReadByte(char& c);
  // An element, a closing tag (or the end of the stream), or nonsense. A
  // failure deep down returns level by level: unwinding an exception through
  // thousands of frames costs far more.
  TReadResult DoRead(TzkwXMLItem& item);
  [[noreturn]] static void Invalid();

  char FBuffer[4096];
  int FBufPos = 0;
  int FBufEnd = 0;
  int64_t FPosition = 0;
  int64_t FSize = 0;
  TStream& FStream;
  std::string FLastName;
};

class TzkwXMLWriter {
public:
  TzkwXMLWriter(TStream& stream, bool autoIndent) : FAutoIndent(autoIndent), FStream(stream) {}
  void WriteHeader();
  void WriteRootItem(const TzkwXMLItem& root);
  void Flush();

private:
  void WriteLine(std::string_view line);

  bool FAutoIndent;
  std::string FBuffer;
  TStream& FStream;
};

}  // namespace quil
