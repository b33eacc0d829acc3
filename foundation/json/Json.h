#pragma once
// The JSON library: documents as trees of TJsonObject (named members in
// insertion order, duplicates allowed) and TJsonArray, whose members are
// typed cells with finer kinds than JSON has (three integer widths, a float,
// local and UTC date-times). Every member can be read as any other scalar
// kind through one table of conversions. The reader builds trees from UTF-8
// or UTF-16 text, the writer turns them into compact or indented text.
//
// Ownership: a cell of kind array or object owns its container. Handing a
// container to a setter (Add, Insert, Set..., SetArrayValue...) passes its
// ownership to the receiving cell; roots returned by Parse, Clone and Extract
// belong to the caller.
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "foundation/runtime/Exceptions.h"
#include "foundation/runtime/FormatSettings.h"
#include "foundation/runtime/Object.h"
#include "foundation/runtime/Types.h"
#include "foundation/runtime/Variant.h"

namespace quil {

class TStream;
class TStrings;
class TJsonArray;
class TJsonObject;
class TJsonBaseObject;
class TJsonDataValueHelper;
struct TJsonOutputWriter;

// The order is part of the interface.
enum TJsonDataType : uint8_t {
  jdtNone,
  jdtString,
  jdtInt,
  jdtLong,
  jdtULong,
  jdtFloat,
  jdtDateTime,
  jdtUtcDateTime,
  jdtBool,
  jdtArray,
  jdtObject
};

// --- Settings and exceptions ------------------------------------------------------

struct TJsonSerializationConfig {
  std::string LineBreak = "\n";           // line end of indented output
  std::string IndentChar = "\t";          // one indentation step
  bool UseUtcTime = true;                 // local date-times are written as UTC
  bool NullConvertsToValueTypes = false;  // null reads as "", 0, false, date 0
};

// The process-wide record.
extern TJsonSerializationConfig JsonSerializationConfig;
// The number format of every text/float conversion: "." and no grouping.
const TFormatSettings& JSONFormatSettings();

inline constexpr std::string_view SJsonCannotCast = "Cannot cast %s into %s";
inline constexpr std::string_view SJsonVarTypeNotSupported = "VarType %d is not supported";
inline constexpr std::string_view SJsonListIndexError = "List index out of bounds (%d)";
inline constexpr std::string_view SJsonUnexpectedEof = "Unexpected end of file where %s was expected";
inline constexpr std::string_view SJsonUnexpectedToken = "Expected %s but found %s";
inline constexpr std::string_view SJsonStringNotClosed = "String not closed";
inline constexpr std::string_view SJsonInvalidStringCharacter = "Invalid character in string";
inline constexpr std::string_view SJsonInvalidHexNumber = "Invalid hex number \"%s\"";
inline constexpr std::string_view SJsonTooDeep = "Nesting deeper than %d levels";
inline constexpr std::string_view SJsonParserErrorFormat = "%s (%d, %d)";
inline constexpr std::string_view SJsonFileEncodingNotSupported = "File encoding is not supported";
inline constexpr std::string_view SNoMappingForUnicodeCharacter =
    "No mapping for the Unicode character exists in the target multi-byte code page";
inline constexpr std::string_view SJsonInvalidPath = "Invalid JSON path \"%s\"";
inline constexpr std::string_view SJsonPathContainsNullValue = "JSON path contains null value (\"%s\")";
inline constexpr std::string_view SJsonPathIndexError = "JSON path index out of bounds (%d) \"%s\"";
inline constexpr std::string_view SJsonNoTypeInfo =
    "Class \"%s\" doesn't have type information. {$M+} was not specified";
inline constexpr std::string_view SInvalidTypecast = "Invalid class typecast";

// Nesting deeper than this is refused by the reader, so that reading,
// writing, copying and destroying a parsed tree stay within the stack.
inline constexpr int JsonMaxNestingDepth = 1000;

QUIL_DECLARE_EXCEPTION(EJsonException, Exception)
QUIL_DECLARE_EXCEPTION(EJsonCastException, EJsonException)
QUIL_DECLARE_EXCEPTION(EJsonPathException, EJsonException)
QUIL_DECLARE_EXCEPTION(EEncodingError, Exception)

class EJsonParserException : public EJsonException {
public:
  EJsonParserException(std::string_view message, int lineNum, int column, int position);
  int LineNum() const { return FLineNum; }
  int Column() const { return FColumn; }
  int Position() const { return FPosition; }

private:
  int FLineNum;
  int FColumn;
  int FPosition;
};

// Display names of the kinds, in kind order ("null", "String", "Integer", ...).
std::string_view JsonDataTypeName(TJsonDataType Typ);

namespace json_detail {
// Immutable text with a shared count, so interned names and copied trees
// share one block. nullptr is the empty text.
struct StrRec;
StrRec* NewStr(std::string_view text);
void RetainStr(StrRec* rec) noexcept;
void ReleaseStr(StrRec* rec) noexcept;
std::string_view StrView(const StrRec* rec) noexcept;
}  // namespace json_detail

// --- The cell ----------------------------------------------------------------------------

#pragma pack(push, 1)
// One member: an 8-byte slot and a 1-byte kind, 9 bytes packed in the item
// block of its container and moved with raw memory moves. A zero-filled cell
// is a valid cell of kind jdtNone.
class TJsonDataValue {
public:
  union TJsonDataValueRec {
    void* P;
    json_detail::StrRec* S;
    int32_t I;
    int64_t L;
    uint64_t U;
    double F;
    double D;
    bool B;
    TJsonArray* A;
    TJsonObject* O;
  };

  TJsonDataType Typ() const { return FTyp; }
  bool IsNull() const { return FTyp == jdtNone || (FTyp == jdtObject && FValue.O == nullptr); }
  void Clear();

  std::string GetValue() const;
  void SetValue(std::string_view AValue);
  int32_t GetIntValue() const;
  void SetIntValue(int32_t AValue);
  int64_t GetLongValue() const;
  void SetLongValue(int64_t AValue);
  uint64_t GetULongValue() const;
  void SetULongValue(uint64_t AValue);
  double GetFloatValue() const;
  void SetFloatValue(double AValue);
  TDateTime GetDateTimeValue() const;
  void SetDateTimeValue(TDateTime AValue);
  TDateTime GetUtcDateTimeValue() const;
  void SetUtcDateTimeValue(TDateTime AValue);
  bool GetBoolValue() const;
  void SetBoolValue(bool AValue);
  // Nothing for a jdtNone cell (and for null); the cast error for scalars.
  TJsonArray* GetArrayValue() const;
  void SetArrayValue(TJsonArray* AValue);
  TJsonObject* GetObjectValue() const;
  void SetObjectValue(TJsonObject* AValue);
  // JSON null: an object cell without object.
  void SetNull();
  // The runtime's variant: the kind follows the variant's type code;
  // unsupported codes raise "VarType %d is not supported".
  Variant GetVariantValue() const;
  void SetVariantValue(const Variant& AValue);

  // The text of a string cell without copying; "" for other kinds.
  std::string_view StringView() const;

private:
  friend class TJsonArray;
  friend class TJsonObject;
  friend class TJsonDataValueHelper;
  friend class TJsonReaderAccess;
  friend struct TJsonOutputWriter;

  // Releases the content without resetting the kind.
  void Release() noexcept;
  // The child container, now the caller's; the cell keeps its kind without it.
  TJsonBaseObject* TakeChild();
  // Copies Source into this cleared cell: texts shared, containers cloned.
  void InternAssign(const TJsonDataValue& Source);
  [[noreturn]] void TypeCastError(TJsonDataType ToTyp) const;

  TJsonDataValueRec FValue;
  TJsonDataType FTyp;
};
#pragma pack(pop)
static_assert(sizeof(TJsonDataValue) == 9);

// --- Text encodings of files and streams ----------------------------------------

enum class TJsonEncoding : uint8_t {
  Default,  // none given: detect, else the system ANSI code page (or UTF-8)
  UTF8,
  UTF16LE,
  UTF16BE,
  ANSI,  // Windows-1252
};

// --- Reader tokens -----------------------------------------------------------------------

// The order is part of the interface.
enum TJsonTokenKind : uint8_t {
  jtkEof,
  jtkInvalidSymbol,
  jtkLBrace,
  jtkRBrace,
  jtkLBracket,
  jtkRBracket,
  jtkComma,
  jtkColon,
  jtkIdent,
  jtkValue,
  jtkString,
  jtkInt,
  jtkLong,
  jtkULong,
  jtkFloat,
  jtkTrue,
  jtkFalse,
  jtkNull
};

// The kind's text in messages: "end of file", "\",\"", "identifier", "value"...
std::string_view JsonTokenKindToStr(TJsonTokenKind Kind);

// --- Reader progress ---------------------------------------------------------------------

using TJsonReaderProgressProc = void (*)(void* Data, int32_t Percentage, int32_t Position, int32_t Size);

struct TJsonReaderProgressRec {
  void* Data = nullptr;
  int32_t Threshold = 0;  // 0: on each percent, > 0: every so many bytes, < 0: silent
  TJsonReaderProgressProc Progress = nullptr;

  TJsonReaderProgressRec& Init(TJsonReaderProgressProc AProgress, void* AData = nullptr, int32_t AThreshold = 0) {
    Progress = AProgress;
    Data = AData;
    Threshold = AThreshold;
    return *this;
  }
};

// --- Containers ----------------------------------------------------------------------

class TJsonBaseObject : public TObject {
public:
  TJsonBaseObject() = default;
  TJsonBaseObject(const TJsonBaseObject&) = delete;
  TJsonBaseObject& operator=(const TJsonBaseObject&) = delete;

  // The reader places the containers it makes in the blocks that hold the
  // document's texts, saving a heap block each; a word before every
  // container tells deletion which kind of memory it is in.
  static void* operator new(size_t Size);
  static void operator delete(void* P) noexcept;

  // A new container of the same class holding a deep copy.
  std::unique_ptr<TJsonBaseObject> Clone() const;

  // The root of a document: a TJsonArray when the text starts with "[" after
  // blanks and control characters, else a TJsonObject; nullptr for empty or
  // blank text. UTF-8 text goes to the UTF-8 reader, UTF-16 text to the
  // UTF-16 reader. Len < 0 reads up to the first NUL.
  static std::unique_ptr<TJsonBaseObject> Parse(std::string_view S, const TJsonReaderProgressRec* Progress = nullptr);
  static std::unique_ptr<TJsonBaseObject> Parse(const char* S, int64_t Len,
                                                const TJsonReaderProgressRec* Progress = nullptr);
  static std::unique_ptr<TJsonBaseObject> Parse(std::u16string_view S,
                                                const TJsonReaderProgressRec* Progress = nullptr);
  static std::unique_ptr<TJsonBaseObject> Parse(const char16_t* S, int64_t Len,
                                                const TJsonReaderProgressRec* Progress = nullptr);
  // A part of a byte block in an encoding (Default and UTF-8 read as UTF-8);
  // ByteCount -1 is the rest; a part outside the block gives nullptr.
  static std::unique_ptr<TJsonBaseObject> Parse(std::string_view Bytes, TJsonEncoding Encoding, int64_t ByteIndex,
                                                int64_t ByteCount = -1,
                                                const TJsonReaderProgressRec* Progress = nullptr);
  static std::unique_ptr<TJsonBaseObject> ParseUtf8(std::string_view S,
                                                    const TJsonReaderProgressRec* Progress = nullptr);
  static std::unique_ptr<TJsonBaseObject> ParseUtf8(const char* S, int64_t Len,
                                                    const TJsonReaderProgressRec* Progress = nullptr);
  static std::unique_ptr<TJsonBaseObject> ParseUtf8Bytes(const char* S, int64_t Len,
                                                         const TJsonReaderProgressRec* Progress = nullptr);
  static std::unique_ptr<TJsonBaseObject> ParseFromFile(const std::string& FileName, bool Utf8WithoutBOM = true,
                                                        const TJsonReaderProgressRec* Progress = nullptr);
  static std::unique_ptr<TJsonBaseObject> ParseFromStream(TStream& Stream,
                                                          TJsonEncoding Encoding = TJsonEncoding::Default,
                                                          bool Utf8WithoutBOM = true,
                                                          const TJsonReaderProgressRec* Progress = nullptr);

  // Replace the content of this container, which must be of the kind the
  // text holds (else the expectation error).
  void FromJSON(std::string_view S, const TJsonReaderProgressRec* Progress = nullptr);
  void FromJSON(std::u16string_view S, const TJsonReaderProgressRec* Progress = nullptr);
  void FromUtf8JSON(std::string_view S, const TJsonReaderProgressRec* Progress = nullptr);
  void LoadFromFile(const std::string& FileName, bool Utf8WithoutBOM = true,
                    const TJsonReaderProgressRec* Progress = nullptr);
  void LoadFromStream(TStream& Stream, TJsonEncoding Encoding = TJsonEncoding::Default, bool Utf8WithoutBOM = true,
                      const TJsonReaderProgressRec* Progress = nullptr);

  // Output. The text is UTF-8; ToUtf8JSON gives the same bytes.
  std::string ToJSON(bool Compact = true) const;
  std::string ToString() const { return ToJSON(true); }
  std::string ToUtf8JSON(bool Compact = true) const;
  void ToUtf8JSON(TByteString& Bytes, bool Compact = true) const;
  // Encoding Default writes the system ANSI code page unless Utf8WithoutBOM
  // is set (then UTF-8 without mark); an encoding with a mark writes it first.
  void SaveToStream(TStream& Stream, bool Compact = true, TJsonEncoding Encoding = TJsonEncoding::UTF8,
                    bool Utf8WithoutBOM = true) const;
  void SaveToFile(const std::string& FileName, bool Compact = true, TJsonEncoding Encoding = TJsonEncoding::UTF8,
                  bool Utf8WithoutBOM = true) const;
  // Indented text, one line per entry, appended to Lines.
  void SaveToLines(TStrings& Lines) const;

  virtual void InternToJSON(TJsonOutputWriter& Writer) const = 0;

  // Escaping: the text between double quotes as JSON writes it.
  static std::string StrToJSONStr(std::string_view S);
  static TDateTime JSONToDateTime(std::string_view Value, bool ConvertToLocalTime = true);
  static std::string DateTimeToJSON(TDateTime Value, bool UseUtcTime);
  static std::string UtcDateTimeToJSON(TDateTime UtcDateTime);

  static std::string_view DataTypeNames(TJsonDataType Typ) { return JsonDataTypeName(Typ); }

protected:
  friend class TJsonReaderAccess;
  virtual void AssignFrom(const TJsonBaseObject* Source) = 0;
  virtual void ClearContent() = 0;
};

class TJsonArrayEnumerator;
class TJsonObjectEnumerator;

class TJsonArray final : public TJsonBaseObject {
public:
  TJsonArray() = default;
  ~TJsonArray() override;

  int32_t Count() const { return FCount; }
  // Grows with null members, or releases the members beyond.
  void SetCount(int32_t Value);
  void SetCapacity(int32_t Value);
  void Clear();

  void Add(std::string_view AValue);
  void Add(const char* AValue) { Add(std::string_view(AValue)); }
  void Add(int32_t AValue);
  void Add(int64_t AValue);
  void Add(uint64_t AValue);
  void Add(double AValue);
  void Add(bool AValue);
  void Add(TJsonArray* AValue);   // ownership passes
  void Add(TJsonObject* AValue);  // ownership passes; nullptr adds null
  void Add(const Variant& AValue);
  void AddDateTime(TDateTime AValue);
  void AddUtcDateTime(TDateTime AValue);
  TJsonArray* AddArray();
  TJsonObject* AddObject();
  void AddObject(TJsonObject* Value) { Add(Value); }

  // 0 <= Index <= Count. A container handed to a refused index is freed.
  void Insert(int32_t Index, std::string_view AValue);
  void Insert(int32_t Index, const char* AValue) { Insert(Index, std::string_view(AValue)); }
  void Insert(int32_t Index, int32_t AValue);
  void Insert(int32_t Index, int64_t AValue);
  void Insert(int32_t Index, uint64_t AValue);
  void Insert(int32_t Index, double AValue);
  void Insert(int32_t Index, bool AValue);
  void Insert(int32_t Index, TJsonArray* AValue);
  void Insert(int32_t Index, const Variant& AValue);
  void InsertDateTime(int32_t Index, TDateTime AValue);
  void InsertUtcDateTime(int32_t Index, TDateTime AValue);
  TJsonArray* InsertArray(int32_t Index);
  TJsonObject* InsertObject(int32_t Index);
  // Here Index must be an existing position.
  void InsertObject(int32_t Index, TJsonObject* Value);

  void Delete(int32_t Index);
  // The member's child container, now the caller's (nullptr for a scalar,
  // which is released).
  std::unique_ptr<TJsonBaseObject> Extract(int32_t Index);
  std::unique_ptr<TJsonArray> ExtractArray(int32_t Index);
  std::unique_ptr<TJsonObject> ExtractObject(int32_t Index);

  std::string GetString(int32_t Index) const { return Items(Index)->GetValue(); }
  int32_t GetInt(int32_t Index) const { return Items(Index)->GetIntValue(); }
  int64_t GetLong(int32_t Index) const { return Items(Index)->GetLongValue(); }
  uint64_t GetULong(int32_t Index) const { return Items(Index)->GetULongValue(); }
  double GetFloat(int32_t Index) const { return Items(Index)->GetFloatValue(); }
  TDateTime GetDateTime(int32_t Index) const { return Items(Index)->GetDateTimeValue(); }
  TDateTime GetUtcDateTime(int32_t Index) const { return Items(Index)->GetUtcDateTimeValue(); }
  bool GetBool(int32_t Index) const { return Items(Index)->GetBoolValue(); }
  TJsonArray* GetArray(int32_t Index) const { return Items(Index)->GetArrayValue(); }
  TJsonObject* GetObject(int32_t Index) const { return Items(Index)->GetObjectValue(); }
  Variant GetVariant(int32_t Index) const { return Items(Index)->GetVariantValue(); }

  void SetString(int32_t Index, std::string_view Value) { Items(Index)->SetValue(Value); }
  void SetInt(int32_t Index, int32_t Value) { Items(Index)->SetIntValue(Value); }
  void SetLong(int32_t Index, int64_t Value) { Items(Index)->SetLongValue(Value); }
  void SetULong(int32_t Index, uint64_t Value) { Items(Index)->SetULongValue(Value); }
  void SetFloat(int32_t Index, double Value) { Items(Index)->SetFloatValue(Value); }
  void SetDateTime(int32_t Index, TDateTime Value) { Items(Index)->SetDateTimeValue(Value); }
  void SetUtcDateTime(int32_t Index, TDateTime Value) { Items(Index)->SetUtcDateTimeValue(Value); }
  void SetBool(int32_t Index, bool Value) { Items(Index)->SetBoolValue(Value); }
  void SetArray(int32_t Index, TJsonArray* Value);
  void SetObject(int32_t Index, TJsonObject* Value);
  void SetVariant(int32_t Index, const Variant& Value) { Items(Index)->SetVariantValue(Value); }

  // The cell at Index; outside 0..Count-1 the list error.
  TJsonDataValue* Items(int32_t Index) const;
  TJsonDataType Types(int32_t Index) const { return Items(Index)->Typ(); }
  bool IsNull(int32_t Index) const { return Items(Index)->IsNull(); }
  TJsonDataValueHelper Values(int32_t Index) const;
  void SetValues(int32_t Index, const TJsonDataValueHelper& Value);

  TJsonArrayEnumerator GetEnumerator() const;

  // Deep copy; nullptr also gives up the storage.
  void Assign(const TJsonArray* Source);
  std::unique_ptr<TJsonArray> Clone() const;

  void InternToJSON(TJsonOutputWriter& Writer) const override;

protected:
  void AssignFrom(const TJsonBaseObject* Source) override;
  void ClearContent() override { Clear(); }

private:
  friend class TJsonReaderAccess;
  // Inline: the reader appends every member through here.
  TJsonDataValue* AddItem() {
    if (FCount == FCapacity) Grow();
    TJsonDataValue* item = &FItems[FCount++];
    std::memset(static_cast<void*>(item), 0, sizeof(TJsonDataValue));
    return item;
  }
  TJsonDataValue* InsertItem(int32_t Index);
  void Grow();

  TJsonDataValue* FItems = nullptr;
  int32_t FCapacity = 0;
  int32_t FCount = 0;
  bool FPooledItems = false;  // FItems lies among a parse's texts
};

class TJsonObject final : public TJsonBaseObject {
public:
  TJsonObject() = default;
  ~TJsonObject() override;

  int32_t Count() const { return FCount; }
  void SetCapacity(int32_t Value);
  void Clear();

  // No range test: callers stay within 0..Count-1.
  std::string_view Names(int32_t Index) const { return json_detail::StrView(FNames[Index]); }
  TJsonDataValue* Items(int32_t Index) const { return &FItems[Index]; }

  int32_t IndexOf(std::string_view Name) const;
  bool Contains(std::string_view Name) const { return IndexOf(Name) >= 0; }
  TJsonDataType Types(std::string_view Name) const;
  bool IsNull(std::string_view Name) const;

  // Missing names read as "", 0, 0.0, date 0 or false, adding nothing.
  std::string GetString(std::string_view Name) const;
  int32_t GetInt(std::string_view Name) const;
  int64_t GetLong(std::string_view Name) const;
  uint64_t GetULong(std::string_view Name) const;
  double GetFloat(std::string_view Name) const;
  TDateTime GetDateTime(std::string_view Name) const;
  TDateTime GetUtcDateTime(std::string_view Name) const;
  bool GetBool(std::string_view Name) const;
  // A missing name reads as an empty (unassigned) variant.
  Variant GetVariant(std::string_view Name) const;
  // A missing name gets a new empty child appended under it.
  TJsonArray* GetArray(std::string_view Name);
  TJsonObject* GetObject(std::string_view Name);

  // Overwrite the first member of that name, or append one.
  void SetString(std::string_view Name, std::string_view Value) { RequireItem(Name)->SetValue(Value); }
  void SetInt(std::string_view Name, int32_t Value) { RequireItem(Name)->SetIntValue(Value); }
  void SetLong(std::string_view Name, int64_t Value) { RequireItem(Name)->SetLongValue(Value); }
  void SetULong(std::string_view Name, uint64_t Value) { RequireItem(Name)->SetULongValue(Value); }
  void SetFloat(std::string_view Name, double Value) { RequireItem(Name)->SetFloatValue(Value); }
  void SetDateTime(std::string_view Name, TDateTime Value) { RequireItem(Name)->SetDateTimeValue(Value); }
  void SetUtcDateTime(std::string_view Name, TDateTime Value) { RequireItem(Name)->SetUtcDateTimeValue(Value); }
  void SetBool(std::string_view Name, bool Value) { RequireItem(Name)->SetBoolValue(Value); }
  void SetArray(std::string_view Name, TJsonArray* Value) { RequireItem(Name)->SetArrayValue(Value); }
  void SetObject(std::string_view Name, TJsonObject* Value) { RequireItem(Name)->SetObjectValue(Value); }
  void SetNull(std::string_view Name) { RequireItem(Name)->SetNull(); }
  void SetVariant(std::string_view Name, const Variant& Value) { RequireItem(Name)->SetVariantValue(Value); }

  // A handle that creates the member only when written.
  TJsonDataValueHelper Values(std::string_view Name);
  void SetValues(std::string_view Name, const TJsonDataValueHelper& Value);
  // a.b[2].c
  TJsonDataValueHelper Path(std::string_view NamePath);
  void SetPath(std::string_view NamePath, const TJsonDataValueHelper& Value);

  void Remove(std::string_view Name);
  void Delete(int32_t Index);
  std::unique_ptr<TJsonBaseObject> Extract(std::string_view Name);
  std::unique_ptr<TJsonArray> ExtractArray(std::string_view Name);
  std::unique_ptr<TJsonObject> ExtractObject(std::string_view Name);

  // The first member's cell, or nullptr.
  TJsonDataValue* FindItem(std::string_view Name) const;
  // The first member's cell, appended (null) when missing.
  TJsonDataValue* RequireItem(std::string_view Name);
  // The first member whose name equals Name ignoring case (any script), or nullptr.
  TJsonDataValue* FindCaseInsensitiveItem(std::string_view Name) const;

  TJsonObjectEnumerator GetEnumerator() const;

  // The stored published properties of AObject, in published order, as
  // members (names with a lower-case first character with ALowerCamelCase);
  // properties of kinds without a JSON form are left out. This object is
  // cleared first. A class without published properties raises EJsonException.
  void FromSimpleObject(const TObject* AObject, bool ALowerCamelCase = false);
  // The members back into AObject's stored published properties, matched by
  // name (any case unless ACaseSensitive); properties without a member keep
  // their value. The first failing conversion stops it.
  void ToSimpleObject(TObject* AObject, bool ACaseSensitive = true) const;

  void Assign(const TJsonObject* Source);
  std::unique_ptr<TJsonObject> Clone() const;

  void InternToJSON(TJsonOutputWriter& Writer) const override;

protected:
  void AssignFrom(const TJsonBaseObject* Source) override;
  void ClearContent() override { Clear(); }

private:
  friend class TJsonReaderAccess;
  // Appends a member; the name's count is taken over. Inline, as for arrays.
  TJsonDataValue* AddItem(json_detail::StrRec* Name) {
    if (FCount == FCapacity) GrowFor(Name);
    FNames[FCount] = Name;
    TJsonDataValue* item = &FItems[FCount++];
    std::memset(static_cast<void*>(item), 0, sizeof(TJsonDataValue));
    return item;
  }
  void Grow();
  // Grows for the member of that name, released when growing fails.
  void GrowFor(json_detail::StrRec* Name);
  void DropLookupCache() const { FLastValueItem = -1; }

  TJsonDataValue* FItems = nullptr;
  json_detail::StrRec** FNames = nullptr;
  int32_t FCapacity = 0;
  int32_t FCount = 0;
  // The position found by the last lookup; it stays the first member of its
  // name until members move, so comparing that one name confirms it.
  mutable int32_t FLastValueItem = -1;
  bool FPooledItems = false;  // the block of names and cells lies among a parse's texts
};

}  // namespace quil

#include "foundation/json/JsonHelper.h"
