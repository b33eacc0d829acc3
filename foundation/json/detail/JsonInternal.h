#pragma once
// What the JSON library's reader, writer and value code share among
// themselves; not for other callers.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "foundation/json/Json.h"

namespace quil {

namespace json_detail {
// A text whose count starts at 0, for a table that hands out many references
// and counts them once at the end (AddStrRefs).
StrRec* NewStrUncounted(std::string_view text);
void AddStrRefs(StrRec* rec, int32_t count) noexcept;
struct StrChunk;

// Texts for the values of one parse, carved out of shared chunks instead of
// a block each; a chunk is freed with its last text. Texts longer than a
// small chunk's share get a block of their own.
class TStrPool {
public:
  TStrPool() = default;
  TStrPool(const TStrPool&) = delete;
  TStrPool& operator=(const TStrPool&) = delete;
  ~TStrPool();

  // A text counted once, like NewStr's.
  StrRec* New(std::string_view text);

private:
  void NewChunk();

  StrChunk* FChunk = nullptr;
  char* FNext = nullptr;
  char* FEnd = nullptr;
  size_t FChunkSize = 0;
};
// The general float form with 15 significant digits and ".".
std::string FloatToJSON(double value);
// The same for a finite value, in the buffer (JsonFloatTextSize bytes);
// empty for NaN and infinities.
inline constexpr size_t JsonFloatTextSize = 40;
std::string_view FormatJsonFloat(double value, char* buffer);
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

// The writer's text. Pieces gather in a small block that goes to the text
// a few kilobytes at a time, so the text grows by append alone, never
// zero-filled; reserved at its final size before the walk, it is written
// once and never moved.
class TJsonOutputText {
public:
  TJsonOutputText() = default;
  TJsonOutputText(const TJsonOutputText&) = delete;
  TJsonOutputText& operator=(const TJsonOutputText&) = delete;

  size_t size() const { return FText.size() + FStaged; }
  bool empty() const { return size() == 0; }
  void clear() {
    FText.clear();
    FStaged = 0;
  }
  // Capacity for Count bytes in all, taken in one block.
  void ReserveTotal(size_t Count);
  std::string_view view() {
    Flush();
    return FText;
  }
  // The text, handed over; empty afterwards.
  std::string Take() {
    Flush();
    return std::exchange(FText, std::string());
  }

  // Room for Count more bytes (at most kRoom); the caller writes there and
  // calls Commit.
  static constexpr size_t kRoom = 4096;
  char* Reserve(size_t Count) {
    if (kRoom - FStaged < Count) Flush();
    return FStage + FStaged;
  }
  void Commit(size_t Count) { FStaged += Count; }

  void append(const char* S, size_t Count) {
    if (Count <= kRoom - FStaged) {
      if (Count != 0) std::memcpy(FStage + FStaged, S, Count);  // S may be null then
      FStaged += Count;
    } else {
      AppendLong(S, Count);
    }
  }
  TJsonOutputText& operator+=(std::string_view S) {
    append(S.data(), S.size());
    return *this;
  }
  TJsonOutputText& operator+=(char C) {
    *Reserve(1) = C;
    ++FStaged;
    return *this;
  }

private:
  void Flush() {
    FText.append(FStage, FStaged);
    FStaged = 0;
  }
  void AppendLong(const char* S, size_t Count);

  std::string FText;
  size_t FStaged = 0;
  char FStage[kRoom];
};

// Collects the pieces of the tree walk into text: compact (no blanks at all)
// or indented (one member per line). The text is UTF-8; with a stream it is
// flushed in blocks of about a megabyte, encoded as the stream asks.
struct TJsonOutputWriter {
  enum TLastType : uint8_t { ltInitial, ltIndent, ltUnindent, ltIntro, ltValue, ltSeparator };

  void Init(bool Compact, TStream* Stream, TJsonEncoding Encoding, TStrings* Lines);
  // Reserves the text of the whole tree in one block, for output to text.
  void ReserveFor(const TJsonBaseObject& Root);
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

  // What the text of a tree takes: the compact form's bytes (exact but for
  // floats and date-times, counted at their longest) and what indenting
  // may add to them.
  struct TTextSize {
    size_t Bytes = 0;
    size_t Lines = 0;    // lines the indented form may start
    size_t Indents = 0;  // indentation steps on those lines
    size_t Members = 0;  // each has a blank after its colon when indented
  };
  static void Measure(const TJsonArray& Array, size_t Depth, TTextSize& Size);
  static void Measure(const TJsonObject& Object, size_t Depth, TTextSize& Size);
  static void Measure(const TJsonDataValue& Item, size_t Depth, TTextSize& Size);

private:
  // A number formatted by Format (char* -> end) straight into the output.
  template <class Format>
  void AppendNumber(Format format);
  void StartLine();
  void FlushLastLine();
  void StreamFlushIfFull();
  void StreamFlush();

  TLastType FLastType = ltInitial;
  bool FCompact = true;
  TJsonOutputText FStringBuffer;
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
void AppendJsonEscaped(TJsonOutputText& Out, std::string_view S);

}  // namespace quil
