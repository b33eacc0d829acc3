#pragma once
// The report XML documents: templates, prepared reports, variables and
// styles (the dialect of EngineXML.h as the report classes use it), and the
// escaping every writer of attribute values uses.
//
// In this dialect child names and end tags match ignoring the letter case
// of ASCII letters only, character data between tags is ignored (Value is
// written, never read back), and offsets are kept below 2^40.
#include <cstdint>
#include <string>
#include <string_view>

#include "foundation/runtime/Variant.h"
#include "report/engine/core/EngineXML.h"

namespace quil {

QUIL_DECLARE_EXCEPTION(TqdzInvalidXMLException, Exception)

// Attribute values to their escaped form: line feed, carriage return, the
// double quote, the ampersand and the angle brackets become "&#<code>;", the
// six characters "&quot;" become "&#34;" as a whole; nothing else changes.
std::string qdzStrToXML(std::string_view S);
// Back, left to right and never re-reading what a reference gave:
// "&#<digits>;" (read by the runtime's integer conversion, whose error
// propagates), "&quot;", "&amp;", "&lt;" and "&gt;". A reference to no
// character (beyond U+10FFFF, negative, or without its ';') stays as
// written; surrogate references pair up, a lone one gives U+FFFD.
std::string qdzXMLToStr(std::string_view S);
// Small integers and bytes in decimal, floats and currency by the runtime's
// float text, a date by the short date format (without its time), text
// escaped, a Boolean "1" or "0", and anything else (empty, Null, 64-bit
// and unsigned integers...) "".
std::string qdzValueToXML(const Variant& Value);
// Upper case as the locale has it (Latin-1 letters too).
std::string qdzUppercase(std::string_view S);

class TqdzXMLItem;

struct TqdzXMLDialect {
  using TItem = TqdzXMLItem;
  static constexpr bool ReadsValue = false;
  static constexpr bool KeepsTagOnLoad = false;
  static constexpr bool MarkerInText = false;
  static std::string StrToXML(std::string_view S) { return qdzStrToXML(S); }
  static std::string XMLToStr(std::string_view S) { return qdzXMLToStr(S); }
  static bool SameName(std::string_view A, std::string_view B);
  // An offset is an 8-bit and a 32-bit part: bits 40 and up are dropped.
  static int64_t BoundOffset(int64_t Value) { return Value & ((int64_t{1} << 40) - 1); }
  [[noreturn]] static void RaiseInvalid();
  // The invalid-format error with what was wrong after it.
  [[noreturn]] static void RaiseInvalid(std::string_view Detail);
  // The folder of a temporary file: the system's temporary folder (TempDir
  // has no effect).
  static std::string TempFolder(const std::string& TempDir);
};

class TqdzXMLItem : public TEngineXMLItem<TqdzXMLDialect> {};

class TqdzXMLReader : public TEngineXMLReader<TqdzXMLDialect> {
public:
  using TEngineXMLReader::TEngineXMLReader;
};

class TqdzXMLWriter : public TEngineXMLWriter<TqdzXMLDialect> {
public:
  using TEngineXMLWriter::TEngineXMLWriter;
};

class TqdzXMLDocument : public TEngineXMLDocument<TqdzXMLDialect> {};

extern template class TEngineXMLItem<TqdzXMLDialect>;
extern template class TEngineXMLReader<TqdzXMLDialect>;
extern template class TEngineXMLWriter<TqdzXMLDialect>;
extern template class TEngineXMLDocument<TqdzXMLDialect>;

}  // namespace quil
