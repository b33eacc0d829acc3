// Any bytes as an INI file in either encoding: every key the file lists reads
// back, the typed readers answer or fall back to their default, and the file
// written from what was read reads again into the same sections and lines.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "foundation/runtime/IniFile.h"
#include "foundation/runtime/Streams.h"
#include "foundation/runtime/StringList.h"

namespace {

using namespace quil;

std::string Written(const TMemIniFile& ini) {
  TStringList lines;
  ini.GetStrings(lines);
  return lines.Text();
}

void Load(TMemIniFile& ini, std::string_view text) {
  TStringList lines;
  lines.SetText(text);
  ini.SetStrings(lines);
}

void ReadEverything(const TMemIniFile& ini) {
  TStringList sections;
  ini.ReadSections(sections);
  for (const std::string& section : sections) {
    TStringList keys;
    ini.ReadSection(section, keys);
    TStringList values;
    ini.ReadSectionValues(section, values);
    if (values.Count() < keys.Count()) std::abort();
    for (const std::string& key : keys) {
      if (!ini.ValueExists(section, key)) std::abort();
      const std::string value = ini.ReadString(section, key, "\x01");
      if (value == "\x01") std::abort();
      (void)ini.ReadInteger(section, key, 7);
      (void)ini.ReadBool(section, key, true);
      (void)ini.ReadFloat(section, key, 1.5);
      (void)ini.ReadDate(section, key, 2.0);
      (void)ini.ReadDateTime(section, key, 3.0);
      (void)ini.ReadTime(section, key, 0.5);
      TMemoryStream bytes;
      if (static_cast<size_t>(ini.ReadBinaryStream(section, key, bytes)) > value.size() / 2) std::abort();
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  for (const TTextEncoding encoding : {TTextEncoding::ANSI, TTextEncoding::UTF8}) {
    TMemIniFile ini("", encoding);
    Load(ini, DecodeText(bytes, encoding));
    ReadEverything(ini);
    const std::string once = Written(ini);
    TMemIniFile again("", encoding);
    Load(again, once);
    if (Written(again) != once) std::abort();

    // A value written under a name no file line can give (names are trimmed
    // of control characters) reads back as written, and goes when deleted.
    TStringList sections;
    ini.ReadSections(sections);
    const std::string section = sections.Count() > 0 ? sections[0] : std::string("S");
    const std::string_view value = bytes.substr(0, 16);
    ini.WriteString(section, "\x01key", value);
    if (ini.ReadString(section, "\x01KEY", "") != value) std::abort();
    ini.DeleteKey(section, "\x01key");
    if (ini.ValueExists(section, "\x01key")) std::abort();
    ini.EraseSection(section);
    if (ini.SectionExists(section)) std::abort();
  }
  return 0;
}
