/*
 * Supplies the hooks through which the engine's XML templates follow the core dialect, along with
 * typed access to attributes and the document as one text. Typed values pass through GetProp and
 * SetProp as text, and floats and dates use a single fixed set of formats, so a document reads the
 * same under any locale. The templates are instantiated at the end for this dialect.
 */
#include "report/engine/core/CoreXML.h"

#include <cerrno>

#include "foundation/runtime/DateTime.h"
#include "foundation/runtime/NumberText.h"
#include "report/engine/core/CoreText.h"
#include "report/engine/core/ReportXML.h"
#include "report/engine/core/detail/EngineXMLImpl.h"

namespace quil {

namespace qdyXML {

std::string qdzStrToXML(std::string_view S) { return detail::EscapeXMLText(S, true); }

// The quil:: prefix is essential: the bare name would find this very function and recurse without
// end.
std::string qdzXMLToStr(std::string_view S) { return quil::qdzXMLToStr(S); }

}  // namespace qdyXML

// Built once on first use; the reference stays valid for the rest of the program.
const TFormatSettings& XMLDefaultFormatSettings() {
  static const TFormatSettings settings = [] {
    TFormatSettings s = TFormatSettings::EnUS();
    s.ThousandSeparator = ' ';
    s.DecimalSeparator = '.';
    s.DateSeparator = '.';
    s.TimeSeparator = ':';
    s.ShortDateFormat = s.LongDateFormat = "DD.MM.YYYY";
    // Milliseconds follow a colon, not the decimal point, so noon is written "12:00:00:000".
    s.ShortTimeFormat = s.LongTimeFormat = "hh:mm:ss:zzz";
    s.TwoDigitYearCenturyWindow = 50;
    return s;
  }();
  return settings;
}

bool TqdyXMLDialect::SameName(std::string_view A, std::string_view B) { return AnsiSameText(A, B); }

void TqdyXMLDialect::RaiseInvalid() { throw TqdyInvalidXMLException(std::string(SqdzInvalidFileFormat)); }

void TqdyXMLDialect::RaiseInvalid(std::string_view Detail) {
  throw TqdyInvalidXMLException(std::string(SqdzInvalidFileFormat) + ": " + std::string(Detail));
}

std::string TqdyXMLDialect::TempFolder(const std::string& TempDir) { return qdyTemporaryFolderOf(TempDir); }

// TqdyXMLItem

void TqdyXMLItem::SetData(std::string_view AName, std::string_view AText, std::string_view AValue) {
  SetName(AName);
  SetText(AText);
  SetValue(AValue);
}

void TqdyXMLItem::DeleteItem(int Index) {
  // The range check also lets the overload by name pass on the result of Find unchecked.
  if (Index >= 0 && Index < Count()) delete Items(Index);
}

void TqdyXMLItem::DeleteItem(std::string_view AName) { DeleteItem(Find(AName)); }

bool TqdyXMLItem::GetPropAsBoolean(std::string_view AName) const {
  bool value = false;
  // Text that does not parse and text that parses as false give the same answer.
  return TryStrToBool(GetProp(AName), value) && value;
}

void TqdyXMLItem::SetPropAsBoolean(std::string_view AName, bool AValue) { SetProp(AName, AValue ? "-1" : "0"); }

int TqdyXMLItem::GetPropAsInteger(std::string_view AName) const { return StrToIntDef(GetProp(AName), 0); }

void TqdyXMLItem::SetPropAsInteger(std::string_view AName, int AValue) { SetProp(AName, IntToStr(AValue)); }

int64_t TqdyXMLItem::GetPropAsInt64(std::string_view AName) const { return StrToInt64Def(GetProp(AName), 0); }

void TqdyXMLItem::SetPropAsInt64(std::string_view AName, int64_t AValue) { SetProp(AName, IntToStr(AValue)); }

double TqdyXMLItem::GetPropAsFloat(std::string_view AName) const {
  // Must use the settings SetPropAsFloat writes with, or 1.5 stored as "1.5" could fail to read
  // back.
  return StrToFloatDef(GetProp(AName), 0, XMLDefaultFormatSettings());
}

void TqdyXMLItem::SetPropAsFloat(std::string_view AName, double AValue) {
  SetProp(AName, FloatToStr(AValue, XMLDefaultFormatSettings()));
}

TDateTime TqdyXMLItem::GetPropAsDateTime(std::string_view AName) const {
  // A missing or malformed value gives 0, which cannot be told from a stored 0.
  return StrToDateTimeDef(GetProp(AName), 0, XMLDefaultFormatSettings());
}

void TqdyXMLItem::SetPropAsDateTime(std::string_view AName, TDateTime AValue) {
  SetProp(AName, DateTimeToStr(AValue, XMLDefaultFormatSettings()));
}

// TqdyXMLDocument

std::string TqdyXMLDocument::AsText() {
  TStringStream stream;
  SaveToStream(stream);
  return stream.DataString();
}

void TqdyXMLDocument::SetAsText(std::string_view Value) {
  TStringStream stream{std::string(Value)};
  // The stream is local, so the load must finish before returning; nothing could be read from it
  // later.
  LoadFromStream(stream, false);
}

// These match the extern template declarations in the header, which keep other units from
// instantiating the templates implicitly.
template class TEngineXMLItem<TqdyXMLDialect>;
template class TEngineXMLReader<TqdyXMLDialect>;
template class TEngineXMLWriter<TqdyXMLDialect>;
template class TEngineXMLDocument<TqdyXMLDialect>;

}  // namespace quil
