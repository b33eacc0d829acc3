/*
 * Converts, splits, looks up and streams values for the report engine, holding no state between
 * calls. Some functions work as pairs and have to change together: qdzStreamToString with
 * qdzStringToStream, qdzGetFullName with qdzFindComponent, qdzWriteCollection with
 * qdzReadCollection. Positions in the bracket scanner count decoded characters, not bytes.
 * qdzCommonErrorHandler decides what becomes of a message its caller hands it.
 */
#include "report/engine/core/ReportUtils.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <system_error>

#include "foundation/codecs/Codecs.h"
#include "foundation/runtime/Format.h"
#include "foundation/runtime/FormatSettings.h"
#include "foundation/runtime/NumberText.h"
#include "foundation/runtime/Properties.h"
#include "foundation/runtime/ScratchFile.h"
#include "foundation/runtime/Utf8.h"
#include "foundation/util/QuilUtilMath.h"
#include "report/engine/core/CoreText.h"

namespace quil {

namespace {

// Ranges could name billions of pages; a list that long is no page range.
constexpr int kMaxPageNumbers = 1000000;

// A report is the one owner whose own owner's components a plain name may
// also mean; it is known by its published class.
bool IsReport(const TComponent* Component) {
  const TClassInfo* info = Component ? ClassInfoOf(*Component) : nullptr;
  return info && info->InheritsFrom("TqdzReport");
}

// The component of that name owned by Owner; a missing owner is what the
// lookup cannot go through.
TComponent* OwnedComponent(const TComponent* Owner, std::string_view Name) {
  if (!Owner) throw EAccessViolation("No component to look in");
  return Owner->FindComponent(Name);
}

// An empty Part never matches, so an empty delimiter cannot change the scanner's depth. Index must
// not lie beyond the end of Text, or substr throws.
bool StartsAt(std::u32string_view Text, size_t Index, std::u32string_view Part) {
  return !Part.empty() && Text.substr(Index, Part.size()) == Part;
}

}  // namespace

TCanvasTextAlign qdzHAlignToTextAlign(TqdzHAlign HAlign) {
  switch (HAlign) {
    case haLeft:
      return TCanvasTextAlign::Leading;
    case haRight:
      return TCanvasTextAlign::Trailing;
    case haCenter:
    case haBlock:
      break;
  }
  return TCanvasTextAlign::Center;
}

TCanvasTextAlign qdzVAlignToTextAlign(TqdzVAlign VAlign) {
  switch (VAlign) {
    case vaTop:
      return TCanvasTextAlign::Leading;
    case vaBottom:
      return TCanvasTextAlign::Trailing;
    case vaCenter:
      break;
  }
  return TCanvasTextAlign::Center;
}

// TqdzRectArea

bool TqdzRectArea::InterceptsX(const TqdzRectArea& A) const { return A.X < X1 - 0.0001L && A.X1 > X + 0.0001L; }

// The margin keeps neighbours apart: an area from 0 to 10 does not meet one from 10 to 20, because
// 10 < 9.9999 fails.
bool TqdzRectArea::InterceptsY(const TqdzRectArea& A) const { return A.Y < Y1 - 0.0001L && A.Y1 > Y + 0.0001L; }

std::unique_ptr<TqdzRectArea> TqdzRectArea::InterceptX(const TqdzRectArea& A) const {
  if (!InterceptsX(A)) return nullptr;
  return std::make_unique<TqdzRectArea>(Max(X, A.X), 0, Min(X1, A.X1), 0);
}

std::unique_ptr<TqdzRectArea> TqdzRectArea::InterceptY(const TqdzRectArea& A) const {
  if (!InterceptsY(A)) return nullptr;
  return std::make_unique<TqdzRectArea>(0, Max(Y, A.Y), 0, Min(Y1, A.Y1));
}

// Streams as numbers and text

uint32_t qdzStreamCRC32(TStream& Stream) {
  const int64_t saved = Stream.Position();
  Stream.SetPosition(0);
  // Starting from all ones and inverting at the end is what standard CRC-32 asks for; an empty
  // stream gives 0.
  uint32_t crc = 0xFFFFFFFFu;
  char buffer[4096];
  for (int64_t n; (n = Stream.Read(buffer, sizeof buffer)) > 0;)
    for (int64_t i = 0; i < n; ++i) crc = UpdateCrc32(static_cast<uint8_t>(buffer[i]), crc);
  Stream.SetPosition(saved);
  return ~crc;
}

std::string qdzStreamToString(TStream& Stream) {
  Stream.SetPosition(0);
  return AsciiToHex(Stream.ReadToEnd());
}

void qdzStringToStream(std::string_view Text, TStream& Stream) {
  // Decoding comes first, so a bad pair raises before Stream's position or bytes change.
  const std::string bytes = HexToAscii(Text);
  Stream.SetPosition(0);
  Stream.WriteBytes(bytes);
}

double qdzStrToFloat(std::string_view Text) {
  const char separator = FormatSettings().DecimalSeparator;
  std::string text;
  text.reserve(Text.size());
  for (const char c : Text) {
    if (c == ' ') continue;
    // Text must carry no thousands marks: "1.234,5" would reach StrToFloat with two separators.
    text += c == ',' || c == '.' ? separator : c;
  }
  return StrToFloat(text);
}

std::string qdzFloatToStr(double Value) {
  double whole = 0;
  // The test is on the exact value, not the rounded one: under a "." separator 2.001 has a
  // fraction and becomes "2.00", while 2 becomes "2".
  if (std::modf(Value, &whole) != 0) return Format("%2.2f", {Value});
  return FloatToStr(Value);
}

// Components by name

TComponent* qdzFindComponent(TComponent* Owner, std::string_view Name) {
  try {
    const size_t dot = Name.find('.');
    if (dot != std::string_view::npos) {
      TComponent* global = TComponent::FindGlobal(Name.substr(0, dot));
      if (!global) return nullptr;
      // The rest, and a grandchild's name in it, are short strings of at
      // most 255 characters.
      const std::string rest = LeftStr(Name.substr(dot + 1), 255);
      const size_t second = rest.find('.');
      if (second == std::string::npos) return OwnedComponent(global, rest);
      TComponent* child = OwnedComponent(global, std::string_view(rest).substr(0, second));
      // Two dots at most split the name: for "Form.A.B.C" the last lookup is for "B.C". A null
      // child raises in OwnedComponent.
      return OwnedComponent(child, LeftStr(std::string_view(rest).substr(second + 1), 255));
    }
    if (!Owner) return nullptr;
    TComponent* found = Owner->FindComponent(Name);
    if (!found && IsReport(Owner) && Owner->Owner()) found = Owner->Owner()->FindComponent(Name);
    return found;
  } catch (const std::exception&) {
    throw EClassNotFound("Missing " + std::string(Name));
  }
}

std::string qdzGetFullName(TComponent* Owner, TComponent* Component) {
  if (!Component) return {};
  const TComponent* owner = Component->Owner();
  if (!owner || owner == Owner || (IsReport(Owner) && owner == Owner->Owner())) return Component->Name();
  if (owner->IsGlobal()) return owner->Name() + "." + Component->Name();
  return {};
}

// Text

void qdzSetCommaText(std::string_view Text, TStrings& List, char32_t Separator) {
  List.Clear();
  size_t start = 0;
  for (size_t i = 0; i < Text.size();) {
    // NextChar moves i past a whole character, so at marks where the separator begins and i where
    // the next piece starts. "a,,b," gives "a", "" and "b".
    const size_t at = i;
    if (NextChar(Text, i) != Separator) continue;
    List.Add(Text.substr(start, at - start));
    start = i;
  }
  if (start < Text.size()) List.Add(Text.substr(start));
}

std::string qdzGetBrackedVariableW(std::string_view Text, std::string_view Open, std::string_view Close, int& I,
                                   int& J) {
  return qdzGetBrackedVariableW(Utf8ToU32(Text), Utf8ToU32(Open), Utf8ToU32(Close), I, J);
}

std::string qdzGetBrackedVariableW(std::u32string_view text, std::u32string_view open, std::u32string_view close,
                                   int& I, int& J) {
  J = I;
  const int length = static_cast<int>(text.size());
  if (length == 0 || length < I) return {};
  const int openLength = static_cast<int>(open.size());
  bool outsideSingle = true;
  bool outsideDouble = true;
  int depth = 0;
  // The loop advances J before looking, hence one less here. It looks at least once: with no
  // delimiter at I, depth is still 0 and the scan stops there.
  J = I - 1;
  do {
    ++J;
    // J counts from 1; a position before the text (I below 1) holds nothing.
    const char32_t c = J >= 1 ? text[static_cast<size_t>(J - 1)] : 0;
    if (outsideSingle && outsideDouble && J >= 1) {
      if (StartsAt(text, static_cast<size_t>(J - 1), open)) {
        if (depth == 0) I = J;
        ++depth;
      } else if (StartsAt(text, static_cast<size_t>(J - 1), close)) {
        --depth;
      }
    }
    // A quote mark toggles its own kind only while the other kind is closed, so the apostrophe in
    // "it's", double quotes included, does not start a quoted part.
    if (outsideSingle && c == U'"') outsideDouble = !outsideDouble;
    if (outsideDouble && c == U'\'') outsideSingle = !outsideSingle;
  } while (depth != 0 && J < length);
  std::string result;
  // For "{{x}}" with I = 1 the close is found at J = 4: count is 4 - 1 - 2 = 1, the result is "x",
  // and J then moves to 5, the last character of the close.
  const int count = J - I - openLength;
  if (count > 0) result = U32ToUtf8(text.substr(static_cast<size_t>(I - 1 + openLength), static_cast<size_t>(count)));
  if (I != J) J += static_cast<int>(close.size()) - 1;
  return result;
}

// Errors

TqdzDialogButton qdzErrorMsg(const std::string& Message) {
  return qdzHostServices().MessageBox(Message, TqdzMessageKind::Error, {TqdzDialogButton::OK});
}

void qdzCommonErrorHandler(TqdzSilentMode Mode, const std::string& Message) {
  switch (Mode) {
    case simMessageBoxes:
      qdzErrorMsg(Message);
      break;
    case simSilent:
      break;
    case simReThrow:
      throw Exception(Message);
  }
}

// Page ranges

void qdzParsePageNumbers(std::string_view Text, TStrings& List, int Total) {
  List.Clear();
  std::string text;
  for (const char c : Text)
    if (c != ' ') text += c;
  if (text.empty()) return;
  // "8-" with a Total of 10 becomes "8-10," and lists 8, 9 and 10; the added comma makes the loop
  // finish the last piece like the others.
  if (text.back() == '-') text += IntToStr(Total);
  text += ',';
  size_t start = 0;
  bool range = false;
  int first = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '-' && text[i] != ',') continue;
    const int n = StrToInt(std::string_view(text).substr(start, i - start));
    start = i + 1;
    if (text[i] == '-') {
      first = n;
      range = true;
      continue;
    }
    // 64-bit arithmetic keeps n - from and the last ++page from overflowing when n is the largest
    // int.
    const int64_t from = range ? first : n;
    // Checked before any page of this range is added: from an empty List, "1-1000000" just passes
    // and "1-1000001" raises. Pages of earlier ranges stay in List.
    if (n >= from && List.Count() + (int64_t{n} - from) >= kMaxPageNumbers)
      throw EConvertError("Too many pages in the range " + IntToStr(static_cast<int>(from)) + "-" + IntToStr(n));
    for (int64_t page = from; page <= n; ++page) List.Add(IntToStr(page));
    range = false;
  }
}

// Collections

void qdzWriteCollection(const TCollection& Collection, TWriter& Writer, TqdzItemSerializer& Serializer) {
  Writer.WriteListBegin();
  // No count is written; qdzReadCollection relies on the end of the outer list, and on each inner
  // list holding exactly one string.
  for (int i = 0; i < Collection.Count(); ++i) {
    Writer.WriteListBegin();
    Writer.WriteString(Serializer.ObjToXML(*Collection.Items(i)));
    Writer.WriteListEnd();
  }
  Writer.WriteListEnd();
}

void qdzReadCollection(TCollection& Collection, TReader& Reader, TqdzItemSerializer& Serializer) {
  Collection.Clear();
  Reader.ReadListBegin();
  while (!Reader.EndOfList()) {
    Reader.ReadListBegin();
    // The item joins Collection before its text is applied, so an error in XMLToObj leaves it
    // there with those read before it.
    TCollectionItem* item = Collection.Add();
    Serializer.XMLToObj(Reader.ReadString(), *item);
    Reader.ReadListEnd();
  }
  Reader.ReadListEnd();
}

// Files

std::string qdzCreateTempFile(std::string_view) {
  const std::string folder = qdyGetTemporaryFolder();
  const TSaveFolder place(folder, {});
  TFileError error = place.Error();
  std::string name;
  // A new file, never over what holds a name, the owner's alone.
  const int handle = error.Code == 0 ? CreateScratchIn(place, "", "qdz", "", 0600, name, error) : -1;
  if (handle < 0) throw EFCreateError("Cannot create file " + FileErrorText(folder + "qdz", error.Reason));
  ::close(handle);
  // The handle is closed and only the path returned, so the caller reopens the file by name. The
  // folder is joined as it stands and has to end in a separator.
  return folder + name;
}

std::string GetTempFile() { return qdzCreateTempFile(); }

std::string GetAppPath() { return {}; }

}  // namespace quil
