#pragma once
// What the JSON library's reader, writer and value code share among
// themselves; not for other callers.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/Json.h"

namespace quil {

namespace json_detail {
// A text whose count starts at 0, for a table that hands out many references
// and counts them once at the end (AddStrRefs).
StrRec* NewStrUncounted(std::string_view text);
void AddStrRefs(StrRec* rec, int32_t count) noexcept;
// The general float form with 15 significant digits and ".".
std::string FloatToJSON(double value);
// The same for a finite value, in the buffer; empty for NaN and infinities.
std::string_view FormatJsonFloat(double value, char (&buffer)[40]);
// The platform's 64-bit integer text, or plain digits up to 2^64 - 1.
bool TextToUInt64(std::string_view text, uint64_t& value);
uint64_t TextToUInt64Def(std::string_view text, uint64_t defaultValue);
// Truncation toward zero; beyond the 64-bit range the nearest limit.
int64_t TruncToInt64(double value);
}  // namespace json_detail

// The reader's way into the containers: members are appended in place.
class TJsonReaderAccess {
public:
  static TJsonDataValue* AddItem(TJsonArray& array) { return array.AddItem(); }
  static TJsonDataValue* AddItem(TJsonObject& object, json_detail::StrRec* name) { return object.AddItem(name); }
  static void SetString(TJsonDataValue& item, json_detail::StrRec* text) {
    item.FTyp = jdtString;
    item.FValue.S = text;
  }
  static void SetInt(TJsonDataValue& item, int32_t v) {
    item.FTyp = jdtInt;
    item.FValue.I = v;
  }
  static void SetLong(TJsonDataValue& item, int64_t v) {
    item.FTyp = jdtLong;
    item.FValue.L = v;
  }
  static void SetULong(TJsonDataValue& item, uint64_t v) {
    item.FTyp = jdtULong;
    item.FValue.U = v;
  }
  static void SetFloat(TJsonDataValue& item, double v) {
    item.FTyp = jdtFloat;
    item.FValue.F = v;
  }
  static void SetBool(TJsonDataValue& item, bool v) {
    item.FTyp = jdtBool;
    item.FValue.B = v;
  }
  static void SetNull(TJsonDataValue& item) {
    item.FTyp = jdtObject;
    item.FValue.O = nullptr;
  }
  static void ClearContent(TJsonBaseObject& root) { root.ClearContent(); }
  template <class Container>
  static void Reserve(Container& container, int32_t capacity) {
    if (capacity > container.FCapacity) container.SetCapacity(capacity);
  }
  template <class Container>
  static int32_t Count(const Container& container) {
    return container.FCount;
  }
};

// Collects the pieces of the tree walk into text: compact (no blanks at all)
// or indented (one member per line). The text is UTF-8; with a stream it is
// flushed in blocks of about a megabyte, encoded as the stream asks.
struct TJsonOutputWriter {
  enum TLastType : uint8_t { ltInitial, ltIndent, ltUnindent, ltIntro, ltValue, ltSeparator };

  void Init(bool Compact, TStream* Stream, TJsonEncoding Encoding, TStrings* Lines);
  std::string Done();
  void StreamDone();
  void LinesDone();

  void Indent(char Bracket);
  void Unindent(char Bracket);
  // A member name, escaped here.
  void AppendIntro(std::string_view Name);
  // A literal: number, true, false, null, [] or {}.
  void AppendValue(std::string_view S);
  // A string value, escaped here.
  void AppendStrValue(std::string_view S);
  void AppendSeparator();

  // One cell of the walk.
  void AppendCell(const TJsonDataValue& Item);

private:
  void StartLine();
  void FlushLastLine();
  void StreamFlushIfFull();
  void StreamFlush();
  std::string& Target() { return FCompact ? FStringBuffer : FLastLine; }

  TLastType FLastType = ltInitial;
  bool FCompact = true;
  std::string FStringBuffer;
  TStrings* FLines = nullptr;
  std::string FLastLine;
  std::string FStreamEncodingBuffer;
  TStream* FStream = nullptr;
  TJsonEncoding FEncoding = TJsonEncoding::UTF8;
  std::vector<std::string> FIndents;
  int FIndent = 0;
};

// Appends S escaped as JSON string content (without the quotes).
void AppendJsonEscaped(std::string& Out, std::string_view S);

}  // namespace quil
