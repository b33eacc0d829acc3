#pragma once
// The core XML documents, which the message tables are read with: the
// dialect of EngineXML.h with typed attribute values and the whole document
// as text. Where it differs from the report documents (ReportXML.h):
//  - child names and end tags match ignoring letter case as the locale does;
//  - #0 in an attribute value is written "&#0;" in texts of fewer than 32
//    characters and as a space in longer ones;
//  - character data is read: the text before an end tag becomes that
//    element's Value (white space alone does not), so Value survives a save
//    and a load;
//  - LoadItem keeps the item's name and attribute text as they are in memory;
//  - the unloadable marker joins the attribute text before the separating
//    space is put in front, so an item without attributes is written
//    `<name ld="0">`, which reads back as an ordinary item;
//  - the temporary file is named by qdyGetTempFileName inside TempDir.
#include <cstdint>
#include <string>
#include <string_view>

#include "foundation/runtime/FormatSettings.h"
#include "foundation/runtime/Types.h"
#include "report/engine/core/EngineXML.h"

namespace quil {

QUIL_DECLARE_EXCEPTION(TqdyInvalidXMLException, Exception)

// The escaping of the core unit, under its unit's name.
namespace qdyXML {
std::string qdzStrToXML(std::string_view S);
std::string qdzXMLToStr(std::string_view S);
}  // namespace qdyXML

// The fixed settings of typed attribute values: "." for decimals, a space
// for thousands, dates "DD.MM.YYYY" and times "hh:mm:ss:zzz".
const TFormatSettings& XMLDefaultFormatSettings();

class TqdyXMLItem;

struct TqdyXMLDialect {
  using TItem = TqdyXMLItem;
  static constexpr bool ReadsValue = true;
  static constexpr bool KeepsTagOnLoad = true;
  static constexpr bool MarkerInText = true;
  static std::string StrToXML(std::string_view S) { return qdyXML::qdzStrToXML(S); }
  static std::string XMLToStr(std::string_view S) { return qdyXML::qdzXMLToStr(S); }
  static bool SameName(std::string_view A, std::string_view B);
  static int64_t BoundOffset(int64_t Value) { return Value; }
  [[noreturn]] static void RaiseInvalid();
  // The invalid-format error with what was wrong after it.
  [[noreturn]] static void RaiseInvalid(std::string_view Detail);
  // The folder of a temporary file: TempDir, or the system's temporary
  // folder when it is empty or no folder.
  static std::string TempFolder(const std::string& TempDir);
};

class TqdyXMLItem : public TEngineXMLItem<TqdyXMLDialect> {
public:
  using TEngineXMLItem::SetData;
  // Name, attribute text and Value at once.
  void SetData(std::string_view AName, std::string_view AText, std::string_view AValue);
  // Frees the child; nothing for an index out of range or a missing name.
  void DeleteItem(int Index);
  void DeleteItem(std::string_view AName);

  // The runtime's Boolean text (a number other than 0, or "True"); False
  // for anything else. Written "-1" or "0".
  bool GetPropAsBoolean(std::string_view AName) const;
  void SetPropAsBoolean(std::string_view AName, bool AValue);
  // Decimal text; 0 when it is none.
  int GetPropAsInteger(std::string_view AName) const;
  void SetPropAsInteger(std::string_view AName, int AValue);
  int64_t GetPropAsInt64(std::string_view AName) const;
  void SetPropAsInt64(std::string_view AName, int64_t AValue);
  // By XMLDefaultFormatSettings; 0 when the text is no such number or date.
  double GetPropAsFloat(std::string_view AName) const;
  void SetPropAsFloat(std::string_view AName, double AValue);
  TDateTime GetPropAsDateTime(std::string_view AName) const;
  void SetPropAsDateTime(std::string_view AName, TDateTime AValue);
};

class TqdyXMLReader : public TEngineXMLReader<TqdyXMLDialect> {
public:
  using TEngineXMLReader::TEngineXMLReader;
};

class TqdyXMLWriter : public TEngineXMLWriter<TqdyXMLDialect> {
public:
  using TEngineXMLWriter::TEngineXMLWriter;
};

class TqdyXMLDocument : public TEngineXMLDocument<TqdyXMLDialect> {
public:
  // The whole document as written by SaveToStream; set, it is loaded (fully).
  std::string AsText();
  void SetAsText(std::string_view Value);
};

extern template class TEngineXMLItem<TqdyXMLDialect>;
extern template class TEngineXMLReader<TqdyXMLDialect>;
extern template class TEngineXMLWriter<TqdyXMLDialect>;
extern template class TEngineXMLDocument<TqdyXMLDialect>;

}  // namespace quil
