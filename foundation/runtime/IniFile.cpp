#include "foundation/runtime/IniFile.h"

#include <sys/stat.h>

#include <filesystem>

#include "foundation/runtime/DateTime.h"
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
  for (const unsigned char b : bytes) {
    hex += kDigits[b >> 4];
    hex += kDigits[b & 0x0F];
  }
  WriteString(Section, Ident, hex);
}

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

struct TMemIniFile::TSection {
  std::string Name;
  TStringList Lines;
};

TMemIniFile::TMemIniFile(std::string AFileName, TTextEncoding AEncoding)
    : TCustomIniFile(std::move(AFileName)), FEncoding(AEncoding) {
  LoadValues();
}

TMemIniFile::~TMemIniFile() = default;

void TMemIniFile::LoadValues() {
  std::error_code ec;
  if (FileName().empty() || !std::filesystem::is_regular_file(FileName(), ec)) {
    Clear();
    return;
  }
  const std::string bytes = ReadFileBytes(FileName());
  FWriteBOM = bytes.starts_with("\xEF\xBB\xBF");
  TStringList lines;
  lines.SetText(DecodeText(bytes, FEncoding, &FEncoding));
  SetStrings(lines);
}

TMemIniFile::TSection* TMemIniFile::FindSection(std::string_view Name) const {
  for (const auto& s : FSections)
    if (AnsiSameText(s->Name, Name)) return s.get();
  return nullptr;
}

TMemIniFile::TSection& TMemIniFile::AddSection(std::string_view Name) {
  if (TSection* s = FindSection(Name)) return *s;
  FSections.push_back(std::make_unique<TSection>());
  FSections.back()->Name = Name;
  return *FSections.back();
}

std::string TMemIniFile::ReadString(std::string_view Section, std::string_view Ident, std::string_view Default) const {
  if (const auto* s = FindSection(Section)) {
    const int i = s->Lines.IndexOfName(Ident);
    if (i >= 0) return s->Lines.ValueFromIndex(i);
  }
  return std::string(Default);
}

void TMemIniFile::WriteString(std::string_view Section, std::string_view Ident, std::string_view Value) {
  TStringList& lines = AddSection(Section).Lines;
  std::string line(Ident);
  line += '=';
  line += Value;
  const int i = lines.IndexOfName(Ident);
  if (i >= 0)
    lines.Put(i, line);
  else
    lines.Add(line);
}

void TMemIniFile::ReadSection(std::string_view Section, TStrings& Strings) const {
  Strings.Clear();
  if (const auto* s = FindSection(Section))
    for (const auto& line : s->Lines)
      if (line.find('=') != std::string::npos) Strings.Add(line.substr(0, line.find('=')));
}

void TMemIniFile::ReadSections(TStrings& Strings) const {
  Strings.Clear();
  for (const auto& s : FSections) Strings.Add(s->Name);
}

void TMemIniFile::ReadSectionValues(std::string_view Section, TStrings& Strings) const {
  Strings.Clear();
  if (const auto* s = FindSection(Section)) Strings.AddStrings(s->Lines);
}

void TMemIniFile::EraseSection(std::string_view Section) {
  const auto* s = FindSection(Section);
  if (!s) return;
  std::erase_if(FSections, [&](const auto& p) { return p.get() == s; });
}

void TMemIniFile::DeleteKey(std::string_view Section, std::string_view Ident) {
  if (auto* s = FindSection(Section)) {
    const int i = s->Lines.IndexOfName(Ident);
    if (i >= 0) s->Lines.Delete(i);
  }
}

void TMemIniFile::UpdateFile() {
  TStringList lines;
  GetStrings(lines);
  WriteFileBytes(FileName(), EncodeText(lines.Text(), FEncoding, FWriteBOM));
}

void TMemIniFile::Clear() { FSections.clear(); }

void TMemIniFile::GetStrings(TStrings& List) const {
  List.Clear();
  for (const auto& s : FSections) {
    List.Add("[" + s->Name + "]");
    List.AddStrings(s->Lines);
    List.Add("");
  }
}

void TMemIniFile::SetStrings(const TStrings& List) {
  Clear();
  TStringList* lines = nullptr;
  for (int i = 0; i < List.Count(); ++i) {
    const std::string s = Trim(List.Get(i));
    if (s.empty() || s[0] == ';') continue;
    if (s[0] == '[' && s.back() == ']') {
      lines = &AddSection(Trim(std::string_view(s).substr(1, s.size() - 2))).Lines;
    } else if (lines) {
      const size_t eq = s.find('=');
      if (eq == std::string::npos)
        lines->Add(s);
      else
        lines->Add(Trim(std::string_view(s).substr(0, eq)) + "=" + Trim(std::string_view(s).substr(eq + 1)));
    }
  }
}

void TMemIniFile::Rename(std::string_view AFileName, bool Reload) {
  SetFileName(AFileName);
  if (Reload) LoadValues();
}

// TIniFile

TIniFile::TIniFile(std::string AFileName, TTextEncoding AEncoding)
    : TCustomIniFile(AFileName), FCache(AFileName, AEncoding), FStamp(StampOf(AFileName)) {}

TIniFile::Stamp TIniFile::StampOf(const std::string& FileName) {
  struct stat st {};
  if (::stat(FileName.c_str(), &st) != 0) return {};
  return {true, static_cast<int64_t>(st.st_size),
          static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
}

const TMemIniFile& TIniFile::Fresh() const {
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
    FStamp = StampOf(FileName());
  } catch (const EStreamError&) {
    FStamp = {true, -1, 0};  // matches no file: the next call reads it again
    throw EIniFileException("Unable to write to " + FileName());
  }
}

std::string TIniFile::ReadString(std::string_view Section, std::string_view Ident, std::string_view Default) const {
  return Fresh().ReadString(Section, Ident, Default);
}

void TIniFile::WriteString(std::string_view Section, std::string_view Ident, std::string_view Value) {
  Fresh();
  FCache.WriteString(Section, Ident, Value);
  Flush();
}

void TIniFile::ReadSection(std::string_view Section, TStrings& Strings) const { Fresh().ReadSection(Section, Strings); }

void TIniFile::ReadSections(TStrings& Strings) const { Fresh().ReadSections(Strings); }

void TIniFile::ReadSectionValues(std::string_view Section, TStrings& Strings) const {
  Fresh().ReadSectionValues(Section, Strings);
}

void TIniFile::EraseSection(std::string_view Section) {
  Fresh();
  FCache.EraseSection(Section);
  Flush();
}

void TIniFile::DeleteKey(std::string_view Section, std::string_view Ident) {
  Fresh();
  FCache.DeleteKey(Section, Ident);
  Flush();
}

}  // namespace quil
