#pragma once
// What the JSON library's reader, writer and value code share among
// themselves; not for other callers.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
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

// The writer's text, in blocks: a small one inside the object, then blocks
// taken as the text grows, written by append and never moved. The whole
// text is copied once, into a string of its final size; nothing is
// zero-filled or copied into a larger block on the way.
class TJsonOutputText {
public:
  TJsonOutputText() = default;
  TJsonOutputText(const TJsonOutputText&) = delete;
  TJsonOutputText& operator=(const TJsonOutputText&) = delete;
  ~TJsonOutputText();

  size_t size() const { return FBefore + static_cast<size_t>(FNext - FStart); }
  bool empty() const { return size() == 0; }
  // Empty again; the blocks stay for the text that follows.
  void clear();
  // The text in pieces, in order.
  template <class Fn>
  void ForEachPiece(Fn&& Piece) const;
  // The text, copied into a string of its size; the buffer is empty afterwards.
  std::string Take();

  // Room for Count more bytes (a number's text at most); the caller writes
  // there and calls Commit.
  char* Reserve(size_t Count) {
    if (static_cast<size_t>(FEnd - FNext) < Count) NextBlock();
    return FNext;
  }
  void Commit(size_t Count) { FNext += Count; }

  void append(const char* S, size_t Count) {
    if (Count <= static_cast<size_t>(FEnd - FNext)) {
      if (Count != 0) std::memcpy(FNext, S, Count);  // S may be null then
      FNext += Count;
    } else {
      AppendAcross(S, Count);
    }
  }
  TJsonOutputText& operator+=(std::string_view S) {
    append(S.data(), S.size());
    return *this;
  }
  TJsonOutputText& operator+=(char C) {
    *Reserve(1) = C;
    ++FNext;
    return *this;
  }
  // S escaped as JSON string content, searched and copied many bytes at a
  // time straight into the block.
  void AppendEscaped(std::string_view S);

private:
  struct TBlock {
    char* Data;
    size_t Capacity;
    size_t Used;  // when not the current block
  };
  // Moves on to the next block, a new one when none is left.
  void NextBlock();
  void AppendAcross(const char* S, size_t Count);
  TBlock& Current() { return FCurrent == 0 ? FInline : FBlocks[FCurrent - 1]; }

  static constexpr size_t kInlineSize = 4096;
  char FInlineData[kInlineSize];
  TBlock FInline{FInlineData, kInlineSize, 0};
  std::vector<TBlock> FBlocks;  // after the inline one
  size_t FCurrent = 0;          // 0 the inline block, i the block FBlocks[i - 1]
  size_t FBefore = 0;           // bytes in the blocks before the current one
  char* FStart = FInlineData;
  char* FNext = FInlineData;
  char* FEnd = FInlineData + kInlineSize;
};

template <class Fn>
void TJsonOutputText::ForEachPiece(Fn&& Piece) const {
  const auto piece = [&](const char* data, size_t count) {
    if (count != 0) Piece(std::string_view(data, count));
  };
  if (FCurrent == 0) {
    piece(FStart, static_cast<size_t>(FNext - FStart));
    return;
  }
  piece(FInline.Data, FInline.Used);
  for (size_t i = 0; i + 1 < FCurrent; ++i) piece(FBlocks[i].Data, FBlocks[i].Used);
  piece(FStart, static_cast<size_t>(FNext - FStart));
}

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

}  // namespace quil
