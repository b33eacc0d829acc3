/*
 * Reads, holds and writes a simple form of XML as a tree of elements, each with a name, a raw
 * attribute text and the children it owns. On loading, a reader cuts tags out of a buffered stream
 * and builds the tree recursively; on saving, a writer walks the tree with its own stack and
 * collects the output in a buffer. Attribute values are escaped in SetProp and unescaped in Prop,
 * while reader and writer pass the raw text on undecoded. The header comes before the top element
 * in both directions, and saving has to end with a flush.
 */
#include "report/script/ScriptXML.h"

#include <algorithm>
#include <memory>

#include "foundation/runtime/FileWriting.h"
#include "foundation/runtime/Utf8.h"
#include "report/script/ScriptMessages.h"
#include "report/script/StackGuard.h"

namespace quil {

namespace {

// Bytes of multi-byte UTF-8 characters stay as they are, so attribute names ignore case for ASCII
// letters only.
char UpperAscii(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; }

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

// The reader depends on this escaping: ReadItem ends a tag at the first '>' and refuses a '<' even
// inside quotes, and Prop ends a value at the first double quote.
std::string StrToXML(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (char c : s) {
    switch (c) {
      case '\r':
        out += "&#13;";
        break;
      case '\n':
        out += "&#10;";
        break;
      case '"':
        out += "&#34;";
        break;
      case '<':
        out += "&#60;";
        break;
      case '>':
        out += "&#62;";
        break;
      // Written as a reference too: the reader decodes every numeric
      // reference, so a literal "&#65;" must not come back as "A".
      case '&':
        out += "&#38;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

// Decodes &quot; and decimal references in a single pass; other named entities stay as written.
// Decoded text is not looked at again, so "&#38;#65;" gives "&#65;" and not "A".
std::string XMLToStr(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  size_t i = 0;
  while (i < s.size()) {
    if (s[i] != '&') {
      out += s[i++];
      continue;
    }
    if (s.compare(i, 6, "&quot;") == 0) {
      out += '"';
      i += 6;
      continue;
    }
    if (s.compare(i, 2, "&#") == 0) {
      // Digits start at i + 2 and stop at i + 10, so at most eight are read and code cannot
      // overflow. A ninth digit stands where the ';' must be, which leaves the reference as text.
      size_t j = i + 2;
      uint32_t code = 0;
      while (j < s.size() && IsDigit(s[j]) && j - i < 10) code = code * 10 + static_cast<uint32_t>(s[j++] - '0');
      // A reference to no character of text (a surrogate, beyond the last
      // code point) stays as written, as does one without its ';'.
      const bool valid =
          j > i + 2 && j < s.size() && s[j] == ';' && code <= 0x10FFFF && !(code >= 0xD800 && code <= 0xDFFF);
      if (valid) {
        AppendUtf8(out, code);
        i = j + 1;
        continue;
      }
    }
    out += s[i++];
  }
  return out;
}

// TzkwXMLItem

TzkwXMLItem::~TzkwXMLItem() {
  Clear();
  // Without this the parent would keep a dangling pointer and delete it again. Clear() nulls
  // FParent before deleting, so the step is skipped there.
  if (FParent) SetParent(nullptr);
}

TzkwXMLItem* TzkwXMLItem::Add() {
  // A new element can be neither a root nor an ancestor: no checks, so
  // building a deep tree costs nothing per level.
  auto* item = new TzkwXMLItem;
  // From here on the parent owns the element: the pointer in FItems is the one Clear() deletes.
  item->FParent = this;
  FItems.push_back(item);
  return item;
}

void TzkwXMLItem::AddItem(TzkwXMLItem* item) {
  if (item->FDocumentRoot) throw EInvalidOperation("The root of a document cannot be moved");
  // Only an element with children can be an ancestor other than this one,
  // so the usual move of a leaf does not walk up the tree.
  bool cycle = item == this;
  if (!cycle && !item->FItems.empty())
    for (const TzkwXMLItem* p = FParent; p && !cycle; p = p->FParent) cycle = p == item;
  // A cycle would make Root() loop forever and cut the branch off from its owner. Both checks come
  // before the first change, so a refused item stays where it was.
  if (cycle) throw EInvalidOperation("An element cannot be moved into itself or its own descendants");
  // Leaving the old parent comes first: an item that is already a child here loses its old entry
  // and ends up last, not listed twice.
  item->SetParent(this);
  FItems.push_back(item);
}

void TzkwXMLItem::InsertItem(int index, TzkwXMLItem* item) {
  AddItem(item);
  // AddItem has made the checks and appended the item, so Count() includes it. With three children
  // afterwards, an index of 9 becomes 2 and -5 becomes 0; an item moved within the same parent is
  // placed by its index after removal.
  const int target = std::clamp(index, 0, Count() - 1);
  FItems.pop_back();
  FItems.insert(FItems.begin() + target, item);
}

// Does only half of a move: it leaves the old parent's list but does not enter the new one's,
// which is up to the caller. After SetParent(nullptr) the caller owns the element.
void TzkwXMLItem::SetParent(TzkwXMLItem* parent) {
  if (FParent) {
    auto& siblings = FParent->FItems;
    const auto it = std::find(siblings.begin(), siblings.end(), this);
    if (it != siblings.end()) siblings.erase(it);
  }
  FParent = parent;
}

int TzkwXMLItem::Find(std::string_view name) const {
  for (size_t i = 0; i < FItems.size(); ++i)
    if (AnsiSameText(FItems[i]->FName, name)) return static_cast<int>(i);
  return -1;
}

// Never returns null, and a lookup that misses changes the tree by adding an empty child of that
// name. Find() tests without that effect.
TzkwXMLItem* TzkwXMLItem::FindItem(std::string_view name) {
  const int index = Find(name);
  if (index >= 0) return FItems[static_cast<size_t>(index)];
  TzkwXMLItem* item = Add();
  item->FName = name;
  return item;
}

int TzkwXMLItem::IndexOf(const TzkwXMLItem* item) const {
  const auto it = std::find(FItems.begin(), FItems.end(), item);
  return it == FItems.end() ? -1 : static_cast<int>(it - FItems.begin());
}

TzkwXMLItem* TzkwXMLItem::Root() {
  TzkwXMLItem* item = this;
  while (item->FParent) item = item->FParent;
  return item;
}

// Returns the index of the value's first character and, through nameStart, that of the name. In
// a="1" b="2" the name b starts at 6 and the result is 9. A name counts only at the start or after
// a space, so Name is not found inside FullName.
size_t TzkwXMLItem::FindProp(std::string_view name, size_t* nameStart) const {
  // " " + name + "=\"" searched in " " + text, ignoring case.
  const size_t patternLength = name.size() + 2;
  for (size_t p = 0; p + patternLength <= FText.size(); ++p) {
    if (p > 0 && FText[p - 1] != ' ') continue;
    bool same = true;
    for (size_t k = 0; k < name.size() && same; ++k) same = UpperAscii(FText[p + k]) == UpperAscii(name[k]);
    if (same && FText[p + name.size()] == '=' && FText[p + name.size() + 1] == '"') {
      if (nameStart) *nameStart = p;
      return p + patternLength;
    }
  }
  return std::string::npos;
}

std::string TzkwXMLItem::Prop(std::string_view name) const {
  const size_t start = FindProp(name, nullptr);
  // A missing attribute and an empty one look the same here; PropExists tells them apart.
  if (start == std::string::npos) return {};
  const size_t end = FText.find('"', start);
  return XMLToStr(std::string_view(FText).substr(start, end == std::string::npos ? std::string::npos : end - start));
}

bool TzkwXMLItem::PropExists(std::string_view name) const { return FindProp(name, nullptr) != std::string::npos; }

void TzkwXMLItem::SetProp(std::string_view name, std::string_view value) {
  std::string attribute(name);
  attribute += "=\"";
  attribute += StrToXML(value);
  attribute += '"';
  size_t nameStart = 0;
  const size_t start = FindProp(name, &nameStart);
  if (start != std::string::npos) {
    // The whole attribute is replaced, from its name through the closing quote, so it keeps its
    // place but takes the new spelling of the name. Without a closing quote the rest of the text
    // goes.
    const size_t end = FText.find('"', start);
    FText.replace(nameStart, end == std::string::npos ? std::string::npos : end + 1 - nameStart, attribute);
    return;
  }
  // FindProp needs the space to recognise where the next name starts.
  if (!FText.empty() && FText.back() != ' ') FText += ' ';
  FText += attribute;
}

void TzkwXMLItem::Assign(const TzkwXMLItem& source) {
  // Clear() would destroy the source before it is copied. For the same reason source must not be a
  // descendant of this element.
  if (&source == this) return;
  Clear();
  FName = source.FName;
  FText = source.FText;
  FData = source.FData;
  // Copied level by level without recursion.
  std::vector<std::pair<const TzkwXMLItem*, TzkwXMLItem*>> work{{&source, this}};
  while (!work.empty()) {
    const auto [from, to] = work.back();
    work.pop_back();
    // The work list is taken from its end, but the children of one element are added in a single
    // pass, so their order is kept.
    for (const TzkwXMLItem* child : from->FItems) {
      TzkwXMLItem* copy = to->Add();
      copy->FName = child->FName;
      copy->FText = child->FText;
      copy->FData = child->FData;
      work.emplace_back(child, copy);
    }
  }
}

void TzkwXMLItem::Clear() {
  // Freed without recursion: each element's children are taken over before
  // it goes, so its destructor has nothing left to walk.
  std::vector<TzkwXMLItem*> work;
  work.swap(FItems);
  while (!work.empty()) {
    TzkwXMLItem* item = work.back();
    work.pop_back();
    work.insert(work.end(), item->FItems.begin(), item->FItems.end());
    item->FItems.clear();
    // The parent may already be deleted at this point; the null link keeps the destructor from
    // reaching for it.
    item->FParent = nullptr;
    delete item;
  }
}

// TzkwXMLReader

TzkwXMLReader::TzkwXMLReader(TStream& stream) : FStream(stream) {
  // Counts the bytes handed out, not those buffered, and starts at the stream's current position,
  // so a document may lie inside a larger stream.
  FPosition = stream.Position();
  FSize = stream.Size();
}

void TzkwXMLReader::Invalid() { throw EzkwXMLError(std::string(SzkwInvalidFileFormat)); }

bool TzkwXMLReader::ReadByte(char& c) {
  if (FBufPos >= FBufEnd) {
    if (FPosition >= FSize) return false;
    const int64_t n = FStream.Read(FBuffer, sizeof FBuffer);
    if (n <= 0) return false;
    FBufPos = 0;
    FBufEnd = static_cast<int>(n);
  }
  c = FBuffer[FBufPos++];
  ++FPosition;
  return true;
}

// False means a broken tag or comment. The end of the input outside a tag is no failure but gives
// true with an empty name, which DoRead treats like a closing tag.
bool TzkwXMLReader::ReadItem(std::string& name, std::string& text) {
  name.clear();
  text.clear();
  std::string tag;
  char c;
  for (;;) {
    // Outside a tag: everything up to the next '<' is ignored.
    do {
      if (!ReadByte(c)) return true;
    } while (c != '<');
    tag.clear();
    bool comment = false;
    for (;;) {
      if (!ReadByte(c) || c == '<') return false;
      if (c == '>') break;
      tag += c;
      // Recognised while the tag is still being read, so that '<' and '>' inside a comment do not
      // count as tag limits.
      if (tag.size() == 3 && tag == "!--") {
        comment = true;
        break;
      }
    }
    if (!comment) break;
    // Two hyphens and '>' end a comment; a third hyphen starts the count again.
    int hyphens = 0;
    for (;;) {
      if (!ReadByte(c)) return false;
      if (c == '>' && hyphens == 2) break;
      hyphens = c == '-' ? (hyphens == 2 ? 0 : hyphens + 1) : 0;
    }
  }
  if (!tag.empty() && tag.back() == ' ') tag.pop_back();
  // The tag content a b="1" / becomes the name a and the text b="1" /, with the slash left for
  // DoRead to remove.
  const size_t space = tag.find(' ');
  if (space == std::string::npos) {
    name = tag;
  } else {
    name = tag.substr(0, space);
    text = tag.substr(space + 1);
  }
  return true;
}

void TzkwXMLReader::ReadHeader() {
  std::string name, text;
  // Only the start of the first tag's name is tested; what the header declares, such as an
  // encoding, is not evaluated.
  if (!ReadItem(name, text) || !StartsStr("?xml", name)) Invalid();
}

void TzkwXMLReader::ReadRootItem(TzkwXMLItem& root) {
  const TReadResult result = DoRead(root);
  // A document may end after its header (the root stays empty), but a
  // closing tag cannot stand where the top element belongs.
  if (result == rrInvalid || (result == rrClosing && !(root.FName.empty() && root.FText.empty()))) Invalid();
}

TzkwXMLReader::TReadResult TzkwXMLReader::DoRead(TzkwXMLItem& item) {
  // Each nesting level costs one call, so a document nested too deep for the stack is refused as
  // invalid.
  if (!StackRemains() || !ReadItem(item.FName, item.FText)) return rrInvalid;
  // Hands a closing tag's name up to the caller, which drops the child it was read into. For an
  // element a, the inner call leaves "/a" here, and the outer one compares it with "/" + "a".
  FLastName = item.FName;
  if (item.FName.empty() || item.FName[0] == '/') return rrClosing;
  // The slash of an element without children ends the name when nothing separates them, as in a/,
  // and otherwise ends the text, so both places are tested.
  if (item.FName.back() == '/') {
    item.FName.pop_back();
  } else if (!item.FText.empty() && item.FText.back() == '/') {
    item.FText.pop_back();
  } else {
    for (;;) {
      // The closing tag is read into a child as well; the unique_ptr frees that one, and also a
      // child that turns out invalid.
      auto child = std::make_unique<TzkwXMLItem>();
      const TReadResult result = DoRead(*child);
      if (result == rrInvalid) return rrInvalid;
      if (result == rrClosing) break;
      item.AddItem(child.release());
    }
    // The end of the input with the element still open is as wrong as a
    // closing tag of another name.
    if (FLastName.empty() || !AnsiSameText(FLastName, "/" + item.FName)) return rrInvalid;
  }
  return rrElement;
}

// TzkwXMLWriter

void TzkwXMLWriter::WriteLine(std::string_view line) {
  FBuffer += line;
  if (FAutoIndent) FBuffer += "\r\n";
  // Smaller remainders stay in the buffer until Flush() is called, as SaveToStream does at its
  // end.
  if (FBuffer.size() > 4096) Flush();
}

void TzkwXMLWriter::Flush() {
  FStream.WriteBytes(FBuffer);
  FBuffer.clear();
}

void TzkwXMLWriter::WriteHeader() { WriteLine("<?xml version=\"1.0\"?>"); }

void TzkwXMLWriter::WriteRootItem(const TzkwXMLItem& root) {
  struct TFrame {
    const TzkwXMLItem* Item;
    int Level;
    int Next;  // the next child to write, -1 before the element's own line
  };
  std::vector<TFrame> stack{{&root, 0, -1}};
  while (!stack.empty()) {
    // The reference is valid only until the push_back below, which may move the frames, so Level
    // and Next are used before it.
    TFrame& frame = stack.back();
    const TzkwXMLItem& item = *frame.Item;
    const std::string indent(FAutoIndent ? static_cast<size_t>(frame.Level) : 0, ' ');
    if (frame.Next < 0) {
      std::string line = indent + "<" + item.Name();
      if (!item.Text().empty()) {
        // Name and attributes need a space between them, or the reader would take both as the
        // name.
        if (item.Text()[0] != ' ') line += ' ';
        line += item.Text();
      }
      line += item.Count() > 0 ? ">" : "/>";
      WriteLine(line);
      if (item.Count() == 0) {
        stack.pop_back();
        continue;
      }
      frame.Next = 0;
    }
    if (frame.Next < item.Count()) {
      // Next moves on before the child is pushed, so the parent resumes with the following child
      // once that one is finished.
      const TzkwXMLItem* child = item.Items(frame.Next++);
      stack.push_back({child, FAutoIndent ? frame.Level + 2 : 0, -1});
    } else {
      WriteLine(indent + "</" + item.Name() + ">");
      stack.pop_back();
    }
  }
}

// TzkwXMLDocument

void TzkwXMLDocument::LoadFromStream(TStream& stream) {
  // The old children go before anything is read, so a failed load does not leave the former tree
  // in place.
  FRoot.Clear();
  TzkwXMLReader reader(stream);
  try {
    reader.ReadHeader();
    reader.ReadRootItem(FRoot);
  } catch (...) {
    stream.SetPosition(reader.Position());
    throw;
  }
  // The reader fetches whole blocks and usually runs ahead. Setting the position back to just
  // after the last byte it used lets the caller read what follows the document; the error path
  // does the same.
  stream.SetPosition(reader.Position());
}

void TzkwXMLDocument::SaveToStream(TStream& stream) const {
  TzkwXMLWriter writer(stream, FAutoIndent);
  writer.WriteHeader();
  // A document without a top element is its header alone, as it was read.
  if (!FRoot.Name().empty() || !FRoot.Text().empty() || FRoot.Count() > 0) writer.WriteRootItem(FRoot);
  writer.Flush();
}

void TzkwXMLDocument::LoadFromFile(const std::string& fileName) {
  TFileStream stream(fileName, fmOpenRead | fmShareDenyWrite);
  LoadFromStream(stream);
}

void TzkwXMLDocument::SaveToFile(const std::string& fileName) const {
  WriteFileReplacing(fileName, [this](TStream& Stream) { SaveToStream(Stream); });
}

void TzkwXMLDocument::LoadFromString(std::string_view text) {
  TStringStream stream{std::string(text)};
  LoadFromStream(stream);
}

std::string TzkwXMLDocument::SaveToString() const {
  TStringStream stream;
  SaveToStream(stream);
  return stream.DataString();
}

}  // namespace quil
