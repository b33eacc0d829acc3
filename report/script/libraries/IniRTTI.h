#pragma once
// The INI files library: INI files on disk (TIniFile) and in memory
// (TMemIniFile) over the foundation's, with the library's own operations:
// a string list stored in a section (Items0, Items1, ..., Count), read back,
// and a whole INI file moved to and from a stream in the INI files' encoding
// (Windows-1252; a UTF-8 byte-order mark means UTF-8).
#include <string>

#include "foundation/runtime/Component.h"
#include "foundation/runtime/IniFile.h"
#include "report/script/Script.h"
#include "report/script/ScriptItems.h"

namespace quil {

class TStream;

// The library's marker component.
class TzkwIniRTTI : public TComponent {
public:
  using TComponent::TComponent;
};

namespace zkw_iinirtti {

class TFunctions : public TzkwRTTIModule {
public:
  explicit TFunctions(TzkwScript* AScript);

  Variant CallMethod(TObject* Instance, const TClassInfo* ClassType, const std::string& MethodName,
                     TzkwMethodHelper& Caller);
  Variant GetProp(TObject* Instance, const TClassInfo* ClassType, const std::string& PropName);

  // The section's lines erased first when IsClear, then Items0.. and Count.
  static void WriteTStrings(TCustomIniFile& IniFile, const std::string& Section, const TStrings& Strings, bool IsClear);
  // A Count beyond the section's keys raises: no list was written so.
  static void ReadTStrings(const TCustomIniFile& IniFile, const std::string& Section, TStrings& Strings, bool IsClear);
  // Nil objects do nothing; a TIniFile moves its file's lines, a
  // TMemIniFile its lines in memory.
  static void SaveIniFileToStream(TCustomIniFile* IniFile, TStream* Stream);
  static void LoadIniFileFromStream(TCustomIniFile* IniFile, TStream* Stream);

private:
  Variant Construct(TObject* Instance, const TClassInfo* ClassType, TzkwMethodHelper& Caller);

  const TClassInfo* FCustomIniFile = nullptr;
  const TClassInfo* FMemIniFile = nullptr;
  const TClassInfo* FIniFile = nullptr;
};

}  // namespace zkw_iinirtti

void zkwStartIniRTTI();
void zkwStopIniRTTI();

}  // namespace quil
