/*
 * Keeps lines of UTF-8 text, each with an object pointer, and converts them wherever they enter or
 * leave as bytes. Stream and file loading first decodes to UTF-8 and then hands the whole text to
 * SetText, the one place where text is cut into lines. Saving goes the other way, from the joined
 * text to UTF-16LE. The property stream bypasses both steps: it stores one string a line, so a
 * line with a line feed inside stays one line there, while a saved and reloaded text splits it.
 */
#include "report/engine/core/WideStrings.h"

#include <algorithm>

#include "foundation/runtime/Cp1252.h"
#include "foundation/runtime/Utf8.h"
#include "foundation/util/QuilUtilFiles.h"

namespace quil {

namespace {

// Three bytes in UTF-8 (E2 80 A8), so a match is skipped by its size and not by one.
constexpr std::string_view kLineSeparator = "\u2028";

// Bytes of UTF-16LE code units (an odd last byte left out) as text.
std::string Utf16LEToText(std::string_view Bytes) {
  std::u16string units(Bytes.size() / 2, u'\0');
  // Low byte first: AC 20 becomes 0x20AC. The casts to unsigned char matter where char is signed,
  // since a byte from 0x80 up would otherwise extend its sign over the high half.
  for (size_t i = 0; i < units.size(); ++i)
    units[i] = static_cast<char16_t>(static_cast<unsigned char>(Bytes[2 * i]) |
                                     (static_cast<unsigned char>(Bytes[2 * i + 1]) << 8));
  return Utf16ToUtf8(units);
}

// Adds no byte-order mark; a caller that needs one puts it in front. Taking the unit apart by
// value keeps the byte order independent of the machine's own.
std::string TextToUtf16LE(std::string_view Text) {
  const std::u16string units = Utf8ToUtf16(Text);
  std::string bytes;
  bytes.reserve(units.size() * 2);
  for (const char16_t unit : units) {
    bytes += static_cast<char>(unit & 0xFF);
    bytes += static_cast<char>(unit >> 8);
  }
  return bytes;
}

}  // namespace

std::string TqdzWideStrings::Get(int Index) const {
  if (Index < 0 || Index >= Count()) return {};
  return FWideStringList[static_cast<size_t>(Index)].WString;
}

TObject* TqdzWideStrings::GetObject(int Index) const {
  if (Index < 0 || Index >= Count()) return nullptr;
  return FWideStringList[static_cast<size_t>(Index)].Obj;
}

// The list does not own its objects: replacing a pointer here, or dropping it in Delete or Clear,
// frees nothing.
void TqdzWideStrings::PutObject(int Index, TObject* AObject) {
  if (Index < 0 || Index >= Count()) return;
  FWideStringList[static_cast<size_t>(Index)].Obj = AObject;
}

int TqdzWideStrings::Add(std::string_view S) {
  FWideStringList.push_back({std::string(S), nullptr});
  return Count() - 1;
}

int TqdzWideStrings::AddObject(std::string_view S, TObject* AObject) {
  const int index = Add(S);
  PutObject(index, AObject);
  return index;
}

void TqdzWideStrings::Insert(int Index, std::string_view S) {
  // With two lines, index 1 overwrites the second, 2 appends a third, and 3 or -1 raises.
  if (Index >= 0 && Index < Count()) {
    FWideStringList[static_cast<size_t>(Index)].WString = S;
  } else if (Index == Count()) {
    Add(S);
  } else {
    throw Exception(std::string(SWideStringOutOfBounds));
  }
}

void TqdzWideStrings::InsertObject(int Index, std::string_view S, TObject* AObject) {
  // Has to come first: at Count it creates the line that PutObject then finds in range, and for a
  // bad index it raises before any object changes.
  Insert(Index, S);
  PutObject(Index, AObject);
}

void TqdzWideStrings::Delete(int Index) {
  // Raises before erase is reached, which is undefined for an iterator outside the list.
  CheckIndex(Index, Count());
  FWideStringList.erase(FWideStringList.begin() + Index);
}

// A linear scan that gives the first of equal lines, or -1.
int TqdzWideStrings::IndexOf(std::string_view S) const {
  for (int i = 0; i < Count(); ++i)
    if (FWideStringList[static_cast<size_t>(i)].WString == S) return i;
  return -1;
}

void TqdzWideStrings::Assign(const TStrings& Source) {
  // Without this test, Clear would empty the source before it is copied.
  if (&Source == this) return;
  Clear();
  AddStrings(Source);
}

void TqdzWideStrings::AssignTo(TStrings& Dest) const {
  if (&Dest == this) return;
  Dest.Clear();
  for (const TWString& line : FWideStringList) Dest.AddObject(line.WString, line.Obj);
}

// A break at the very end adds no empty line: "a\r\n" gives just "a", while "a\n\nb" gives "a", ""
// and "b". An empty Value leaves the list empty.
void TqdzWideStrings::SetText(std::string_view Value) {
  Clear();
  // Where a line separator starts: its first byte is looked at before the
  // rest is compared (a prepared page sets thousands of memo texts).
  const auto separatorAt = [Value](size_t At) {
    return Value[At] == kLineSeparator[0] && Value.compare(At, kLineSeparator.size(), kLineSeparator) == 0;
  };
  size_t p = 0;
  while (p < Value.size()) {
    const size_t start = p;
    while (p < Value.size() && Value[p] != '\0' && Value[p] != '\n' && Value[p] != '\r' && !separatorAt(p)) ++p;
    Add(Value.substr(start, p - start));
    // One break takes at most a CR, then an LF, then a U+2028, in that order. So CR LF counts
    // once, but LF CR counts twice and leaves an empty line between. The scan stops only at one of
    // these, a NUL or the end, so each pass moves on or ends the loop.
    if (p < Value.size() && Value[p] == '\r') ++p;
    if (p < Value.size() && Value[p] == '\n') ++p;
    if (Value.compare(p, kLineSeparator.size(), kLineSeparator) == 0) p += kLineSeparator.size();
    if (p < Value.size() && Value[p] == '\0') break;
  }
}

void TqdzWideStrings::LoadFromStream(TStream& Stream) {
  const int64_t start = Stream.Position();
  const int64_t n = Stream.Size() - start;
  if (n > 2) {
    const std::string mark = Stream.ReadBytes(2);
    if (mark == "\xFF\xFE") {
      // The bytes are read and decoded before SetText clears the list, so a failing read leaves
      // the old lines in place.
      SetText(Utf16LEToText(Stream.ReadBytes(n - 2)));
      return;
    }
    // The two bytes were no mark but the start of the text, so they are read again.
    Stream.SetPosition(start);
  }
  // A position beyond the end makes n negative; it then counts as nothing to read.
  SetText(Cp1252ToUtf8(Stream.ReadBytes(std::max<int64_t>(n, 0))));
}

void TqdzWideStrings::LoadFromWStream(TStream& Stream) { SetText(Utf16LEToText(Stream.ReadToEnd())); }

void TqdzWideStrings::LoadFromFile(const std::string& FileName) {
  TFileStream file(FileName, fmOpenRead | fmShareDenyWrite);
  LoadFromStream(file);
}

void TqdzWideStrings::SaveToStream(TStream& Stream) const { Stream.WriteBytes(TextToUtf16LE(Text())); }

void TqdzWideStrings::SaveToFile(const std::string& FileName) const {
  // The byte-order mark first: without it LoadFromFile would take the
  // UTF-16 bytes for 8-bit text.
  WriteFileReplacing(FileName, "\xFF\xFE" + TextToUtf16LE(Text()));
}

// The property stream

void TqdzWideStrings::DefineProperties(TFiler& Filer) {
  const bool hasData = Count() > 0;
  Filer.DefineProperty(
      "Strings", [this](TReader& Reader) { ReadStrings(Reader); }, nullptr, hasData);
  Filer.DefineProperty(
      "UTF8", [this](TReader& Reader) { ReadUTF8(Reader); }, nullptr, hasData);
  Filer.DefineProperty(
      "UTF8W", [this](TReader& Reader) { ReadUTF8W(Reader); }, [this](TWriter& Writer) { WriteUTF8W(Writer); },
      hasData);
}

void TqdzWideStrings::ReadStrings(TReader& Reader) {
  // 8-bit strings are ANSI text; the others are text as they are.
  Clear();
  Reader.ReadListBegin();
  // The kind of value is looked at before reading, because it decides the decoding: an ANSI byte
  // E9 becomes the UTF-8 pair C3 A9.
  while (!Reader.EndOfList())
    Add(Reader.NextValue() == TPropValueType::Bytes ? Cp1252ToUtf8(Reader.ReadBytes()) : Reader.ReadString());
  Reader.ReadListEnd();
}

void TqdzWideStrings::ReadUTF8(TReader& Reader) {
  // UTF-8 that was stored one byte a character: the characters back to
  // their ANSI bytes, which are the UTF-8 text.
  Clear();
  Reader.ReadListBegin();
  // An "é" stored this way comes in as the two characters U+00C3 and U+00A9; turned back into the
  // bytes C3 A9 they are "é" in UTF-8 again. A byte string needs no such step.
  while (!Reader.EndOfList())
    Add(Reader.NextValue() == TPropValueType::Bytes ? Reader.ReadBytes() : Utf8ToCp1252(Reader.ReadString()));
  Reader.ReadListEnd();
}

void TqdzWideStrings::ReadUTF8W(TReader& Reader) {
  Clear();
  Reader.ReadListBegin();
  while (!Reader.EndOfList()) Add(Reader.ReadString());
  Reader.ReadListEnd();
}

void TqdzWideStrings::WriteUTF8W(TWriter& Writer) const {
  Writer.WriteListBegin();
  // Objects are not written, so lines read back have null ones.
  for (const TWString& line : FWideStringList) Writer.WriteString(line.WString);
  Writer.WriteListEnd();
}

}  // namespace quil
