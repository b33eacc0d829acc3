#pragma once
// What the JSON library's reader, writer and value code share among
// themselves; not for other callers.
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/json/Json.h"

namespace quil {

namespace json_detail {

struct StrRec {
  std::atomic<int32_t> Refs;
  uint32_t Len;  // with kPooled when the text lives in a pool chunk
  char* Data() { return reinterpret_cast<char*>(this + 1); }
  const char* Data() const { return reinterpret_cast<const char*>(this + 1); }
};

// A chunk of texts from one parse. Live counts its texts still held, plus
// one for the pool while it still fills the chunk; the last release frees it.
struct StrChunk {
  std::atomic<int32_t> Live;
  uint32_t Size;  // bytes, this header included
};

inline constexpr uint32_t kPooled = 0x80000000;

// A pooled text: its chunk, then the record.
struct PooledStr {
  StrChunk* Chunk;
  StrRec Rec;
};

// Longer texts get blocks of their own, so a chunk is never mostly one text.
inline constexpr size_t kMaxPooledText = 256;

constexpr size_t AlignedSize(size_t size) { return (size + alignof(PooledStr) - 1) & ~(alignof(PooledStr) - 1); }

// A text whose count starts at 0, for a table that hands out many references
// and counts them once at the end (AddStrRefs).
StrRec* NewStrUncounted(std::string_view text);
void AddStrRefs(StrRec* rec, int32_t count) noexcept;

// Texts for the values of one parse, carved out of shared chunks instead of
// a block each; a chunk is freed with its last text. Texts longer than a
// small chunk's share get a block of their own.
class TStrPool {
public:
  TStrPool() = default;
  TStrPool(const TStrPool&) = delete;
  TStrPool& operator=(const TStrPool&) = delete;
  ~TStrPool();

  // A text counted once, like NewStr's. Inline: the reader makes one for
  // nearly every value.
  StrRec* New(std::string_view text) {
    if (text.size() > kMaxPooledText) return NewStr(text);
    if (text.empty()) return nullptr;
    const size_t size = AlignedSize(sizeof(PooledStr) + text.size());
    if (static_cast<size_t>(FEnd - FNext) < size) NewChunk(size);
    auto* pooled = new (FNext) PooledStr{FChunk, StrRec{{1}, static_cast<uint32_t>(text.size()) | kPooled}};
    std::memcpy(pooled->Rec.Data(), text.data(), text.size());
    FNext += size;
    CountPiece();
    return &pooled->Rec;
  }
  // Memory for a container or its item block among the texts, aligned as a
  // pointer, given back with ReleasePooled; nullptr beyond kMaxPooledBlock.
  void* Allocate(size_t size) {
    if (size > kMaxPooledBlock) return nullptr;
    // The piece's chunk before it, as before a text.
    const size_t total = AlignedSize(sizeof(StrChunk*) + size);
    if (static_cast<size_t>(FEnd - FNext) < total) NewChunk(total);
    char* at = FNext;
    *reinterpret_cast<StrChunk**>(at) = FChunk;
    FNext += total;
    CountPiece();
    return at + sizeof(StrChunk*);
  }
  static constexpr size_t kMaxPooledBlock = 4096;

private:
  // A fresh chunk with room for a piece of Size bytes at least.
  void NewChunk(size_t size);
  // One more piece held in the chunk. The chunk is this parse's alone until
  // the tree is handed out, so its count needs no locked step.
  void CountPiece() { FChunk->Live.store(FChunk->Live.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed); }

  StrChunk* FChunk = nullptr;
  char* FNext = nullptr;
  char* FEnd = nullptr;
  size_t FChunkSize = 0;
};
// Gives back memory from TStrPool::Allocate.
void ReleasePooled(void* block) noexcept;
// Gives back a container's block: from TStrPool::Allocate when pooled, else
// from malloc (nullptr for none).
void FreeBlock(void* block, bool pooled) noexcept;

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
// The list index error of arrays and of the JSON wrappers' lists.
[[noreturn]] void ListIndexError(int32_t index);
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
  // A fresh cell takes over the container.
  static void SetChild(TJsonDataValue& item, TJsonArray* child) {
    item.FTyp = jdtArray;
    item.FValue.A = child;
  }
  static void SetChild(TJsonDataValue& item, TJsonObject* child) {
    item.FTyp = jdtObject;
    item.FValue.O = child;
  }
  static void ClearContent(TJsonBaseObject& root) { root.ClearContent(); }
  // An empty container placed among the parse's texts.
  template <class Container>
  static std::unique_ptr<Container> NewPooled(json_detail::TStrPool& pool) {
    return std::unique_ptr<Container>(::new (pool.Allocate(sizeof(Container))) Container());
  }
  // Room for capacity members, among the parse's texts when the block is
  // small; the members so far move along. Growing there too keeps the
  // blocks of arrays longer than their siblings out of malloc.
  static void Reserve(TJsonArray& array, int32_t capacity, json_detail::TStrPool& pool) {
    if (capacity <= array.FCapacity) return;
    if (void* block = pool.Allocate(sizeof(TJsonDataValue) * static_cast<size_t>(capacity))) {
      if (array.FCount > 0)
        std::memcpy(block, static_cast<const void*>(array.FItems),
                    sizeof(TJsonDataValue) * static_cast<size_t>(array.FCount));
      // A fresh container (the reader's every one) has no block to give back.
      if (array.FItems) json_detail::FreeBlock(array.FItems, array.FPooledItems);
      array.FItems = static_cast<TJsonDataValue*>(block);
      array.FCapacity = capacity;
      array.FPooledItems = true;
    } else {
      array.SetCapacity(capacity);
    }
  }
  static void Reserve(TJsonObject& object, int32_t capacity, json_detail::TStrPool& pool) {
    if (capacity <= object.FCapacity) return;
    const size_t names = sizeof(json_detail::StrRec*) * static_cast<size_t>(capacity);
    if (void* block = pool.Allocate(names + sizeof(TJsonDataValue) * static_cast<size_t>(capacity))) {
      auto* items = reinterpret_cast<TJsonDataValue*>(static_cast<char*>(block) + names);
      if (object.FCount > 0) {
        std::memcpy(block, object.FNames, sizeof(json_detail::StrRec*) * static_cast<size_t>(object.FCount));
        std::memcpy(static_cast<void*>(items), static_cast<const void*>(object.FItems),
                    sizeof(TJsonDataValue) * static_cast<size_t>(object.FCount));
      }
      if (object.FNames) json_detail::FreeBlock(object.FNames, object.FPooledItems);
      object.FNames = static_cast<json_detail::StrRec**>(block);
      object.FItems = items;
      object.FCapacity = capacity;
      object.FPooledItems = true;
    } else {
      object.SetCapacity(capacity);
    }
  }
  // Before each member: a full container doubles, among the parse's texts
  // while it is small.
  template <class Container>
  static void MakeRoom(Container& container, json_detail::TStrPool& pool) {
    if (container.FCount < container.FCapacity) return;
    const int32_t count = container.FCount;
    Reserve(container, count < 2 ? 4 : count > INT32_MAX / 2 ? INT32_MAX : 2 * count, pool);
  }
  template <class Container>
  static int32_t Count(const Container& container) {
    return container.FCount;
  }
};

// The writer's text: a small buffer inside the object, then the string that
// becomes the result, written in place. The string's storage is sized from
// the walk's progress (the members of the open containers so far predict
// the whole), so a large text is moved only while it is still small, and is
// handed over without a final copy. The part of the string ahead of the text
// is sized a window at a time, so its zero-filling happens in cache just
// before the text overwrites it.
class TJsonOutputText {
public:
  // The final size the walk predicts when Written bytes are out; 0 for no
  // prediction (the storage then doubles).
  using TEstimate = size_t (*)(const void* Context, size_t Written);

  TJsonOutputText() = default;
  TJsonOutputText(const TJsonOutputText&) = delete;
  TJsonOutputText& operator=(const TJsonOutputText&) = delete;

  void SetEstimate(TEstimate Estimate, const void* Context) {
    FEstimate = Estimate;
    FEstimateContext = Context;
  }

  size_t size() const { return static_cast<size_t>(FNext - FStart); }
  bool empty() const { return FNext == FStart; }
  std::string_view View() const { return std::string_view(FStart, size()); }
  // Empty again; the storage stays for the text that follows.
  void clear() { FNext = FStart; }
  // The text as a string, without copying a large one; the buffer starts
  // anew afterwards.
  std::string Take();

  // Room for Count more bytes (a number's text at most); the caller writes
  // there and calls Commit.
  char* Reserve(size_t Count) {
    if (static_cast<size_t>(FEnd - FNext) < Count) Grow(Count);
    return FNext;
  }
  void Commit(size_t Count) { FNext += Count; }

  void append(const char* S, size_t Count) {
    if (Count != 0) {  // S may be null then
      std::memcpy(Reserve(Count), S, Count);
      FNext += Count;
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
  // time straight into the text.
  void AppendEscaped(std::string_view S);

private:
  // Makes room for Count more bytes.
  void Grow(size_t Count);
  // Moves the text into a string of Capacity bytes.
  void MoveTo(size_t Capacity);
  // Extends the sized part of the string by a window, at least Count bytes.
  void Widen(size_t Count);

  static constexpr size_t kInlineSize = 4096;
  char FInline[kInlineSize];
  std::string FText;
  bool FInText = false;     // the text is in FText, else in FInline
  bool FPredicted = false;  // FText's size came from the estimate
  bool FMissed = false;     // and the text has outgrown one such before
  char* FStart = FInline;
  char* FNext = FInline;
  char* FEnd = FInline + kInlineSize;
  TEstimate FEstimate = nullptr;
  const void* FEstimateContext = nullptr;
};

// Collects the pieces of the tree walk into text: compact (no blanks at all)
// or indented (one member per line). The text is UTF-8; with a stream it is
// flushed in blocks of about a megabyte, encoded as the stream asks. The
// containers being walked are tracked, for the text's size estimate.
struct TJsonOutputWriter {
  enum TLastType : uint8_t { ltInitial, ltIndent, ltUnindent, ltIntro, ltValue, ltSeparator };

  void Init(bool Compact, TStream* Stream, TJsonEncoding Encoding, TStrings* Lines);
  std::string Done();
  void StreamDone();
  void LinesDone();

  // A container of Count members opens and closes.
  void Indent(char Bracket, int32_t Count);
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
  static size_t EstimateSize(const void* Writer, size_t Written);

  // The text so far, with the line being gathered.
  size_t Written() const { return FStringBuffer.size() + FLastLine.size(); }

  // An open container: where its text starts, its members, how many are
  // complete (separators written) and where the last of them ended.
  struct TOpenContainer {
    size_t Start;
    size_t DoneEnd;
    int32_t Count;
    int32_t Done;
  };
  // Those nested deeper say little about the whole text.
  static constexpr int kTrackedDepth = 32;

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
  int FDepth = 0;
  TOpenContainer FOpen[kTrackedDepth];
};

// Appends S escaped as JSON string content (without the quotes).
void AppendJsonEscaped(std::string& Out, std::string_view S);

}  // namespace quil
