/*
 * Reads and writes INI text held as sections of lines in file order, with hash indexes from names
 * to positions. The typed calls of TCustomIniFile turn values into text and rest on ReadString and
 * WriteString, which the derived classes supply. TMemIniFile works in memory and touches the disk
 * just when loading and in UpdateFile. TIniFile wraps such a store as a cache: reads and changes
 * first reload it if the file's stamp differs, and a change is written out at once.
 */
#include "foundation/runtime/IniFile.h"

#include <sys/stat.h>

#include <filesystem>
#include <unordered_map>

#include "foundation/runtime/DateTime.h"
#include "foundation/runtime/FileWriting.h"
#include "foundation/runtime/NumberText.h"
#include "foundation/runtime/Streams.h"
#include "foundation/runtime/Utf8.h"

namespace quil {

namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

}  // namespace

// The parts are views into Line, so the caller must keep the text alive while using them.
TIniLine ParseIniLine(std::string_view Line) {
  const std::string_view s = TrimView(Line);
  if (s.empty() || s[0] == ';') return {};
  // Tested before the '=', so "[a=b]" is a section. A lone "[" fails the second test, which keeps
  // the size at 2 or more for the substr.
  if (s[0] == '[' && s.back() == ']') return {TIniLine::ilSection, TrimView(s.substr(1, s.size() - 2)), {}};
  const size_t eq = s.find('=');
  if (eq == std::string_view::npos) return {TIniLine::ilOther, s, {}};
  return {TIniLine::ilEntry, TrimView(s.substr(0, eq)), TrimView(s.substr(eq + 1))};
}

// TCustomIniFile

bool TCustomIniFile::SectionExists(std::string_view Section) const {
  TStringList keys;
  ReadSection(Section, keys);
  return keys.Count() > 0;
}

bool TCustomIniFile::ValueExists(std::string_view Section, std::string_view Ident) const {
  TStringList keys;
  ReadSection(Section, keys);
  return keys.IndexOf(Ident) >= 0;
}

int32_t TCustomIniFile::ReadInteger(std::string_view Section, std::string_view Ident, int32_t Default) const {
  return StrToIntDef(ReadString(Section, Ident, ""), Default);
}

void TCustomIniFile::WriteInteger(std::string_view Section, std::string_view Ident, int32_t Value) {
  WriteString(Section, Ident, IntToStr(Value));
}

double TCustomIniFile::ReadFloat(std::string_view Section, std::string_view Ident, double Default) const {
  return StrToFloatDef(ReadString(Section, Ident, ""), Default);
}

void TCustomIniFile::WriteFloat(std::string_view Section, std::string_view Ident, double Value) {
  WriteString(Section, Ident, FloatToStr(Value));
}

TDateTime TCustomIniFile::ReadDate(std::string_view Section, std::string_view Ident, TDateTime Default) const {
  return StrToDateDef(ReadString(Section, Ident, ""), Default);
}

void TCustomIniFile::WriteDate(std::string_view Section, std::string_view Ident, TDateTime Value) {
  WriteString(Section, Ident, DateToStr(Value));
}

TDateTime TCustomIniFile::ReadDateTime(std::string_view Section, std::string_view Ident, TDateTime Default) const {
  return StrToDateTimeDef(ReadString(Section, Ident, ""), Default);
}

void TCustomIniFile::WriteDateTime(std::string_view Section, std::string_view Ident, TDateTime Value) {
  WriteString(Section, Ident, DateTimeToStr(Value));
}

TDateTime TCustomIniFile::ReadTime(std::string_view Section, std::string_view Ident, TDateTime Default) const {
  return StrToTimeDef(ReadString(Section, Ident, ""), Default);
}

void TCustomIniFile::WriteTime(std::string_view Section, std::string_view Ident, TDateTime Value) {
  WriteString(Section, Ident, TimeToStr(Value));
}

bool TCustomIniFile::ReadBool(std::string_view Section, std::string_view Ident, bool Default) const {
  // A Boolean is stored as an integer: text that is no integer ("True")
  // keeps the default rather than counting as true.
  return ReadInteger(Section, Ident, Default ? 1 : 0) != 0;
}

void TCustomIniFile::WriteBool(std::string_view Section, std::string_view Ident, bool Value) {
  WriteString(Section, Ident, Value ? "1" : "0");
}

void TCustomIniFile::WriteBinaryStream(std::string_view Section, std::string_view Ident, TStream& Value) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  const std::string bytes = Value.ReadToEnd();
  std::string hex;
  hex.reserve(bytes.size() * 2);
  // The bytes must be unsigned here: a negative char would index before the start of kDigits. Byte
  // 0x3F becomes "3F".
  for (const unsigned char b : bytes) {
    hex += kDigits[b >> 4];
    hex += kDigits[b & 0x0F];
  }
  WriteString(Section, Ident, hex);
}

// Writes the decoded bytes at Value's current position, goes back to where they start and returns
// their number. An odd last digit is ignored: "3FA" gives the one byte 0x3F.
int TCustomIniFile::ReadBinaryStream(std::string_view Section, std::string_view Ident, TStream& Value) const {
  const std::string hex = ReadString(Section, Ident, "");
  std::string bytes;
  // Stops at the first pair that is not hexadecimal.
  for (size_t i = 0; i + 1 < hex.size(); i += 2) {
    const int hi = HexDigit(hex[i]);
    const int lo = HexDigit(hex[i + 1]);
    if (hi < 0 || lo < 0) break;
    bytes += static_cast<char>(hi * 16 + lo);
  }
  const int64_t start = Value.Position();
  Value.WriteBytes(bytes);
  Value.SetPosition(start);
  return static_cast<int>(bytes.size());
}

// TMemIniFile

namespace {

// Names that AnsiSameText finds equal are one key.
struct TNameHash {
  using is_transparent = void;
  // Must give equal hashes for names that TNameEqual finds equal, or a lookup would miss them.
  // With is_transparent on both, find takes a string_view without building a string.
  size_t operator()(std::string_view s) const { return AnsiTextHash(s); }
};
struct TNameEqual {
  using is_transparent = void;
  bool operator()(std::string_view a, std::string_view b) const { return AnsiSameText(a, b); }
};
// A name and the position of the first entry that bears it.
using TNameIndex = std::unordered_map<std::string, size_t, TNameHash, TNameEqual>;

size_t FindIn(const TNameIndex& Index, std::string_view Name) {
  const auto found = Index.find(Name);
  return found == Index.end() ? std::string::npos : found->second;
}

}  // namespace

// The section's lines as they are: name=value, or a line without '=' that
// names no key.
struct TMemIniFile::TSection {
  std::string Name;
  std::vector<std::string> Lines;
  // Holds the first line of each name: with "a=1" and "a=2", a leads to the first. The later one
  // stays in Lines and is saved with the rest, though reads by name do not see it.
  TNameIndex Keys;

  // The line of the first key of that name, or npos.
  size_t IndexOfName(std::string_view Ident) const { return FindIn(Keys, Ident); }
  void Add(std::string Line) {
    const size_t eq = Line.find('=');
    if (eq != std::string::npos) Keys.try_emplace(Line.substr(0, eq), Lines.size());
    Lines.push_back(std::move(Line));
  }
  void Delete(size_t Index) {
    Lines.erase(Lines.begin() + static_cast<std::ptrdiff_t>(Index));
    Keys.clear();
    for (size_t i = 0; i < Lines.size(); ++i) {
      const size_t eq = Lines[i].find('=');
      if (eq != std::string::npos) Keys.try_emplace(Lines[i].substr(0, eq), i);
    }
  }
};

// List gives the file order and Index the position in it. The unique_ptr keeps a section's address
// fixed while List grows, so pointers from FindSection hold until the section is erased or Clear
// runs.
struct TMemIniFile::TSections {
  std::vector<std::unique_ptr<TSection>> List;
  TNameIndex Index;
};

TMemIniFile::TMemIniFile(std::string AFileName, TTextEncoding AEncoding)
    : TCustomIniFile(std::move(AFileName)), FSections(std::make_unique<TSections>()), FEncoding(AEncoding) {
  LoadValues();
}

TMemIniFile::~TMemIniFile() = default;

void TMemIniFile::LoadValues() {
  // A file that is not there holds no value; any other that cannot be read
  // is told, by the one look the reading takes.
  Clear();
  std::string bytes;
  if (FileName().empty() || !ReadFileBytesIfThere(FileName(), bytes)) return;
  FWriteBOM = bytes.starts_with("\xEF\xBB\xBF");
  TStringList lines;
  lines.SetText(DecodeText(bytes, FEncoding, &FEncoding));
  SetStrings(lines);
}

TMemIniFile::TSection* TMemIniFile::FindSection(std::string_view Name) const {
  const size_t i = FindIn(FSections->Index, Name);
  return i == std::string::npos ? nullptr : FSections->List[i].get();
}

TMemIniFile::TSection& TMemIniFile::AddSection(std::string_view Name) {
  // A repeated header finds the existing section, so its lines join the earlier ones under the
  // first spelling of the name.
  const auto [found, added] = FSections->Index.try_emplace(std::string(Name), FSections->List.size());
  if (added) {
    FSections->List.push_back(std::make_unique<TSection>());
    FSections->List.back()->Name = Name;
  }
  return *FSections->List[found->second];
}

std::string TMemIniFile::ReadString(std::string_view Section, std::string_view Ident, std::string_view Default) const {
  if (const auto* s = FindSection(Section)) {
    const size_t i = s->IndexOfName(Ident);
    // Indexed lines hold a '=', so find cannot fail here. A key with nothing after it returns an
    // empty text, not Default.
    if (i != std::string::npos) return s->Lines[i].substr(s->Lines[i].find('=') + 1);
  }
  return std::string(Default);
}

// Creates the section if needed. A known key is replaced in its place, which keeps the order of
// the lines and the index valid.
void TMemIniFile::WriteString(std::string_view Section, std::string_view Ident, std::string_view Value) {
  TSection& s = AddSection(Section);
  std::string line;
  line.reserve(Ident.size() + 1 + Value.size());
  line += Ident;
  line += '=';
  line += Value;
  // An ident holding '=' names no key of the section: the line is added, and
  // its name is the text before that '='.
  const size_t i = s.IndexOfName(Ident);
  if (i != std::string::npos)
    s.Lines[i] = std::move(line);
  else
    s.Add(std::move(line));
}

void TMemIniFile::ReadSection(std::string_view Section, TStrings& Strings) const {
  Strings.Clear();
  if (const auto* s = FindSection(Section))
    for (const auto& line : s->Lines)
      if (line.find('=') != std::string::npos) Strings.Add(std::string_view(line).substr(0, line.find('=')));
}

void TMemIniFile::ReadSections(TStrings& Strings) const {
  Strings.Clear();
  for (const auto& s : FSections->List) Strings.Add(s->Name);
}

void TMemIniFile::ReadSectionValues(std::string_view Section, TStrings& Strings) const {
  Strings.Clear();
  if (const auto* s = FindSection(Section))
    for (const auto& line : s->Lines) Strings.Add(line);
}

// Sections after the erased one move down a position: with A, B and C, erasing B takes C from 2 to
// 1, so the index is rebuilt.
void TMemIniFile::EraseSection(std::string_view Section) {
  const size_t i = FindIn(FSections->Index, Section);
  if (i == std::string::npos) return;
  FSections->List.erase(FSections->List.begin() + static_cast<std::ptrdiff_t>(i));
  FSections->Index.clear();
  for (size_t j = 0; j < FSections->List.size(); ++j) FSections->Index.try_emplace(FSections->List[j]->Name, j);
}

void TMemIniFile::DeleteKey(std::string_view Section, std::string_view Ident) {
  if (auto* s = FindSection(Section)) {
    const size_t i = s->IndexOfName(Ident);
    if (i != std::string::npos) s->Delete(i);
  }
}

// Answers from the index without listing the keys. A section that holds just lines without '='
// counts as missing, as in the base class.
bool TMemIniFile::SectionExists(std::string_view Section) const {
  const auto* s = FindSection(Section);
  return s != nullptr && !s->Keys.empty();
}

bool TMemIniFile::ValueExists(std::string_view Section, std::string_view Ident) const {
  const auto* s = FindSection(Section);
  return s != nullptr && s->IndexOfName(Ident) != std::string::npos;
}

void TMemIniFile::UpdateFile() {
  TStringList lines;
  GetStrings(lines);
  TWriteOptions options;
  options.Secret = Secret();
  // The user's file: saved where a link at its name leads, the link kept.
  options.ThroughLink = true;
  WriteFileReplacing(FileName(), EncodeText(lines.Text(), FEncoding, FWriteBOM), options);
}

void TMemIniFile::Clear() {
  FSections->List.clear();
  FSections->Index.clear();
}

void TMemIniFile::GetStrings(TStrings& List) const {
  List.Clear();
  for (const auto& s : FSections->List) {
    List.Add("[" + s->Name + "]");
    for (const auto& line : s->Lines) List.Add(line);
    List.Add("");
  }
}

// Replaces all content. Lines ahead of the first header belong to no section and are dropped.
void TMemIniFile::SetStrings(const TStrings& List) {
  Clear();
  TSection* section = nullptr;
  for (int i = 0; i < List.Count(); ++i) {
    // A named copy, since line holds views into it until the end of the turn.
    const std::string text = List.Get(i);
    const TIniLine line = ParseIniLine(text);
    if (line.Kind == TIniLine::ilSection) {
      section = &AddSection(line.Name);
    } else if (section && line.Kind == TIniLine::ilOther) {
      section->Add(std::string(line.Name));
    } else if (section && line.Kind == TIniLine::ilEntry) {
      // Stored without the blanks around name and value, so "a = 1" becomes "a=1" and the index
      // key is the bare name.
      std::string entry;
      entry.reserve(line.Name.size() + 1 + line.Value.size());
      entry += line.Name;
      entry += '=';
      entry += line.Value;
      section->Add(std::move(entry));
    }
  }
}

// Without Reload the values in memory stay and go to the new name at the next UpdateFile.
void TMemIniFile::Rename(std::string_view AFileName, bool Reload) {
  SetFileName(AFileName);
  if (Reload) LoadValues();
}

// TIniFile

TIniFile::TIniFile(std::string AFileName, TTextEncoding AEncoding)
    : TCustomIniFile(AFileName), FCache(AFileName, AEncoding), FStamp(StampOf(AFileName)) {}

// A file that cannot be looked up gives the default stamp, so one that appears or vanishes counts
// as changed.
TIniFile::Stamp TIniFile::StampOf(const std::string& FileName) {
  struct stat st {};
  if (::stat(FileName.c_str(), &st) != 0) return {};
  return {true, static_cast<int64_t>(st.st_size),
          static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
}

const TMemIniFile& TIniFile::Fresh() const {
  // Taken before the reload: if the file changes while being read, the older stamp fails to match
  // and the next call reads again. If the reload throws, FStamp stays old with the same effect.
  const Stamp now = StampOf(FileName());
  if (!(now == FStamp)) {
    FCache.Rename(FileName(), true);
    FStamp = now;
  }
  return FCache;
}

void TIniFile::Flush() {
  try {
    FCache.UpdateFile();
    // The file's new stamp is taken over, so that this object's own write does not trigger a
    // reload.
    FStamp = StampOf(FileName());
  } catch (const EStreamError&) {
    // The cache holds a change the file lacks; the reload drops it, so reads agree with the disk
    // again.
    FStamp = {true, -1, 0};  // matches no file: the next call reads it again
    throw EIniFileException("Unable to write to " + FileName());
  }
}

std::string TIniFile::ReadString(std::string_view Section, std::string_view Ident, std::string_view Default) const {
  return Fresh().ReadString(Section, Ident, Default);
}

// The cache does the writing and asks its own flag, so both must be set.
void TIniFile::SetSecret(bool Value) {
  TCustomIniFile::SetSecret(Value);
  FCache.SetSecret(Value);
}

void TIniFile::WriteString(std::string_view Section, std::string_view Ident, std::string_view Value) {
  // Picks up changes made by others first, as Flush writes out the whole cache and would undo
  // them.
  Fresh();
  FCache.WriteString(Section, Ident, Value);
  Flush();
}

void TIniFile::ReadSection(std::string_view Section, TStrings& Strings) const { Fresh().ReadSection(Section, Strings); }

void TIniFile::ReadSections(TStrings& Strings) const { Fresh().ReadSections(Strings); }

void TIniFile::ReadSectionValues(std::string_view Section, TStrings& Strings) const {
  Fresh().ReadSectionValues(Section, Strings);
}

bool TIniFile::SectionExists(std::string_view Section) const { return Fresh().SectionExists(Section); }

bool TIniFile::ValueExists(std::string_view Section, std::string_view Ident) const {
  return Fresh().ValueExists(Section, Ident);
}

void TIniFile::EraseSection(std::string_view Section) {
  Fresh();
  FCache.EraseSection(Section);
  Flush();
}

// Removes the first line of that name; a repeated one takes its place.
void TIniFile::DeleteKey(std::string_view Section, std::string_view Ident) {
  Fresh();
  FCache.DeleteKey(Section, Ident);
  Flush();
}

}  // namespace quil
