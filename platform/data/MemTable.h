#pragma once
// In-memory tables: typed fields of fixed size, rows, a cursor that can be
// narrowed to the rows where one field has one value and ordered by one
// field, calculated fields and an after-scroll hook. Errors are those of the
// runtime's dataset layer: EDatabaseError, prefixed with the table's name
// where the table is at fault, EConvertError for unreadable text and
// EOverflow for a number beyond Currency's range read or written as one.
//
// Closing a table drops its rows and keeps its structure and field objects:
// a field of a closed table is found by name but cannot be read. A table
// that never received a structure has no fields at all.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "foundation/runtime/Component.h"
#include "foundation/runtime/Currency.h"
#include "foundation/runtime/Exceptions.h"
#include "foundation/runtime/Streams.h"
#include "foundation/runtime/Types.h"
#include "foundation/runtime/Variant.h"

namespace quil {

QUIL_DECLARE_EXCEPTION(EDatabaseError, Exception)

inline constexpr std::string_view SFieldNotFound = "Field '%s' not found";
inline constexpr std::string_view SDataSetClosed = "Cannot perform this operation on a closed dataset";
inline constexpr std::string_view SDataSetOpen = "Cannot perform this operation on an open dataset";
inline constexpr std::string_view SDataSetEmpty = "Cannot perform this operation on an empty dataset";
inline constexpr std::string_view SNotEditing = "Dataset not in edit or insert mode";
inline constexpr std::string_view SFieldAccessError = "Cannot access field '%s' as type %s";
inline constexpr std::string_view SFieldRangeError =
    "%s is not a valid value for field '%s'. The allowed range is %s to %s";
inline constexpr std::string_view SInvalidBoolValue = "'%s' is not a valid boolean value for field '%s'";
inline constexpr std::string_view SDuplicateFieldName = "Duplicate field name '%s'";
inline constexpr std::string_view SNoFieldDefs = "Cannot open a dataset without field definitions";
inline constexpr std::string_view SCalcFieldNotSearchable =
    "Calculated field '%s' cannot be used to filter, order or search";
inline constexpr std::string_view SInvalidFilter = "Invalid filter expression: %s";
inline constexpr std::string_view SRecordNotFound = "Record not found or changed by another user";
inline constexpr std::string_view SNotABlob = "Field '%s' is not a blob field";

// The order is part of the JSON dataset form (DataSetJson.h names them).
enum TFieldType {
  ftUnknown,
  ftString,     // text of at most Size characters
  ftFixedChar,  // the same, a fixed-width column: trailing blanks are padding
  ftInteger,    // 32-bit
  ftAutoInc,    // 32-bit, numbered by the database that sent it
  ftLargeint,   // 64-bit
  ftBoolean,
  ftSingle,    // single precision
  ftFloat,     // double precision
  ftCurrency,  // four exact decimals
  ftDate,
  ftDateTime,
  ftBlob,  // bytes
  ftMemo,  // long text
};

enum TFieldKind { fkData, fkCalculated };

enum TDataSetState { dsInactive, dsBrowse, dsEdit, dsInsert, dsCalcFields };

enum TLocateOption { loCaseInsensitive = 1, loPartialKey = 2 };
using TLocateOptions = unsigned;

// A stored value: null, text or bytes, integer, double (floats and dates),
// money or Boolean, by the field type's storage.
using TFieldCell = std::variant<std::monostate, std::string, int64_t, double, Currency, bool>;

// The place of one row, kept while the rows are reordered or filtered;
// empty for none. Its bytes mean nothing outside the table that gave it.
using TBookmark = std::string;

struct TFieldDef {
  std::string Name;
  TFieldType DataType = ftUnknown;
  int Size = 0;  // characters of a text field; 0 elsewhere
  TFieldKind Kind = fkData;
};

// The declared structure of a table; it takes effect when the table opens.
class TFieldDefs {
public:
  // Raises EDatabaseError for a name already present (names ignore case).
  TFieldDef& Add(std::string_view Name, TFieldType DataType, int Size = 0, TFieldKind Kind = fkData);
  int Count() const { return static_cast<int>(FItems.size()); }
  const TFieldDef& operator[](int Index) const { return FItems.at(static_cast<size_t>(Index)); }
  int IndexOf(std::string_view Name) const;  // -1 when absent
  void Clear() { FItems.clear(); }
  // Drops the data definitions and keeps the calculated ones.
  void ClearData();

private:
  std::vector<TFieldDef> FItems;
};

class TFDMemTable;

// One column of a table, reading and writing the current row (the edit
// buffer while editing). Conversions between kinds follow the runtime's
// field classes.
class TField {
public:
  const std::string& FieldName() const { return FDef.Name; }
  TFieldType DataType() const { return FDef.DataType; }
  int Size() const { return FDef.Size; }
  TFieldKind FieldKind() const { return FDef.Kind; }
  int Index() const { return FIndex; }
  TFDMemTable* DataSet() const { return FDataSet; }

  bool IsNull() const;
  void Clear();
  std::string AsString() const;
  void SetAsString(std::string_view Value);
  int AsInteger() const;
  void SetAsInteger(int Value);
  int64_t AsLargeInt() const;
  void SetAsLargeInt(int64_t Value);
  double AsFloat() const;
  void SetAsFloat(double Value);
  Currency AsCurrency() const;
  void SetAsCurrency(Currency Value);
  TDateTime AsDateTime() const;
  void SetAsDateTime(TDateTime Value);
  bool AsBoolean() const;
  void SetAsBoolean(bool Value);
  // Null for a null field; text as UnicodeString, blob bytes as a byte
  // string, dates as dates. Null or Empty clears; other values convert by
  // the variant rules to the field's kind.
  Variant Value() const;
  void SetValue(const Variant& Value);
  // The text a grid shows: the field's text.
  std::string DisplayText() const { return AsString(); }
  // The characters a grid gives the field: a text field's size, else by
  // its type.
  int DisplayWidth() const;
  // Blobs and memos.
  bool IsBlob() const { return DataType() == ftBlob || DataType() == ftMemo; }
  // The bytes of a blob or memo (UTF-8 for a memo) into Stream at its
  // position; nothing for a null one. EDatabaseError for other fields.
  void SaveToStream(TStream& Stream) const;

  // The stored value of the current row as it is kept.
  const TFieldCell& Cell() const;
  // Stores a value of the field's storage kind, cut to the field's size.
  void SetCell(TFieldCell Value);

private:
  friend class TFDMemTable;
  friend struct TDataSetRows;
  TField(TFDMemTable* DataSet, TFieldDef Def) : FDataSet(DataSet), FDef(std::move(Def)) {}
  [[noreturn]] void AccessError(std::string_view TypeName) const;
  [[noreturn]] void IntRangeError(std::string_view Value, int64_t Min, int64_t Max) const;
  // Rounded half to even; EDatabaseError outside 64 bits.
  int64_t ToInt64(long double Value) const;
  // The value as this field keeps it: text cut to the size, 32-bit range
  // checked, single precision, whole days.
  TFieldCell Fit(TFieldCell Value) const;
  // The cell a text, integer or float stands for in this field.
  TFieldCell CellFromText(std::string_view Value) const;
  TFieldCell CellFromInt(int64_t Value) const;
  TFieldCell CellFromFloat(double Value) const;
  int64_t IntOf(std::string_view TypeName) const;

  TFDMemTable* FDataSet;
  TFieldDef FDef;
  int FIndex = 0;
  int FSlot = 0;  // position in a row (data) or in the calculated values
};

using TDataSetNotifyEvent = std::function<void(TFDMemTable& DataSet)>;

class TFDMemTable : public TComponent {
public:
  explicit TFDMemTable(TComponent* AOwner = nullptr);
  ~TFDMemTable() override;

  TFieldDefs& FieldDefs() { return FFieldDefs; }
  const TFieldDefs& FieldDefs() const { return FFieldDefs; }

  // Fires after the cursor lands on a row: open, AppendData, First, Last,
  // Next, Prior, Locate, Append, Insert and Delete.
  TDataSetNotifyEvent OnAfterScroll;
  // Fills the calculated fields of the current row; called whenever the
  // current row changes and when a data field of the edited row changes.
  TDataSetNotifyEvent OnCalcFields;
  // Fires once the table has opened (AppendData on a closed table too),
  // and before it closes.
  TDataSetNotifyEvent AfterOpen;
  TDataSetNotifyEvent BeforeClose;

  // Opening builds the fields from FieldDefs (EDatabaseError when it has no
  // data definitions) and starts empty.
  void Open();
  void Close();  // drops the rows
  // On a closed table: forgets the data fields and their definitions, so the
  // table has no structure to read until it receives one (calculated fields
  // stay). EDatabaseError on an open table.
  void ClearDataFields();
  bool Active() const { return FState != dsInactive; }
  void SetActive(bool Value) { Value ? Open() : Close(); }
  TDataSetState State() const { return FState; }
  void EmptyDataSet();

  // On a closed table: the source's data fields replace this table's (its
  // calculated fields stay), the source's rows become its rows and the table
  // opens on the first row. On an open table: the source's rows are added,
  // field by field of the same name.
  void AppendData(const TFDMemTable& Source);
  // The same with the source's values moved, not copied: the source is
  // left closed.
  void AppendData(TFDMemTable&& Source);

  int FieldCount() const { return static_cast<int>(FFields.size()); }
  // EListError for an index outside the fields.
  TField* Fields(int Index) const;
  TField* FindField(std::string_view FieldName) const;
  TField* FieldByName(std::string_view FieldName) const;

  void First();
  void Last();
  void Next();
  void Prior();
  bool Eof() const { return FEof; }
  bool Bof() const { return FBof; }
  bool IsEmpty() const { return FCur < 0 && FState != dsInsert; }
  int RecNo() const;        // 1-based among the visible rows, 0 for none
  int RecordCount() const;  // visible rows; 0 when closed
  bool Locate(std::string_view KeyField, std::string_view KeyValue, TLocateOptions Options = 0);

  // The current row's place; empty when there is none.
  TBookmark GetBookmark() const;
  // Lands on that row; EDatabaseError when it is gone or filtered out.
  void GotoBookmark(const TBookmark& Bookmark);
  bool BookmarkValid(const TBookmark& Bookmark) const;
  // 0 for the same row (or both empty), else the order of the two rows in
  // the current index; an empty or stale bookmark comes first.
  int CompareBookmarks(const TBookmark& A, const TBookmark& B) const;
  void FreeBookmark(TBookmark& Bookmark) const { Bookmark.clear(); }

  void Append();
  void Insert();
  void Edit();
  void Post();
  void Cancel();
  void Delete();

  // One field name, or empty for the order of insertion. Equal keys keep
  // their insertion order.
  const std::string& IndexFieldNames() const { return FIndexFieldNames; }
  void SetIndexFieldNames(std::string_view Value);
  // "FIELD = 'text'" (a quote inside doubled) or "FIELD = number"; blank
  // text selects every row. Matching is exact.
  const std::string& Filter() const { return FFilter; }
  void SetFilter(std::string_view Value);
  bool Filtered() const { return FFiltered; }
  void SetFiltered(bool Value);

  // Raises EDatabaseError with the message, prefixed by the table's name.
  [[noreturn]] void DatabaseError(std::string_view Message) const;

private:
  friend class TField;
  friend struct TDataSetRows;  // the JSON transport's direct access to rows
  struct TRecord {
    std::vector<TFieldCell> Cells;
    uint64_t Seq = 0;  // insertion order
  };
  // Compares one field's value with a fixed key.
  struct TKeyMatch {
    int Slot = -1;
    enum { ByCell, ByText, ByNumber } Mode = ByCell;
    TFieldCell Key;
    std::string Text;  // the key of a text field, uncut
    double Number = 0;
    bool CaseInsensitive = false;
    bool Partial = false;
    bool Matches(const TRecord& Row) const;
  };

  void CheckActive() const;
  void CheckBrowseMode();
  // AppendData from a source whose values are copied (Table const) or moved.
  template <class Table>
  void AppendRows(Table& Source);
  void BuildFields();
  // Open without the after-open hook.
  void OpenTable();
  const TField* SearchField(std::string_view FieldName) const;
  const TFieldCell& ReadCell(const TField& Field) const;
  void WriteCell(const TField& Field, TFieldCell Value);
  bool Visible(const TRecord& Row) const;
  int NextVisible(int From) const;   // first visible at or after From, or -1
  int PriorVisible(int From) const;  // last visible at or before From, or -1
  // Lands on row Index (or on none), recomputes the calculated fields and,
  // when asked, fires the after-scroll hook.
  void SetCursor(int Index, bool Bof, bool Eof, bool Scroll);
  void CalculateFields();
  void BeginInsert(bool AtEnd);
  int InsertPosition(const TRecord& Row) const;
  void SortRows();
  bool KeyLess(const TRecord& A, const TRecord& B) const;
  TKeyMatch MakeMatch(std::string_view FieldName, std::string_view Text, bool Number) const;
  // Lands on the first visible row when asked.
  void ApplyFilter(bool Land);
  // The row a bookmark names, or -1.
  int BookmarkRow(const TBookmark& Bookmark) const;
  // Adds rows of data cells in field-slot order, each value fitted to its field.
  void AddRows(std::vector<std::vector<TFieldCell>>&& Rows);

  TFieldDefs FFieldDefs;
  std::vector<std::unique_ptr<TField>> FFields;
  int FDataCount = 0;                           // data fields, the width of a row
  std::vector<std::unique_ptr<TRecord>> FRows;  // in index order
  uint64_t FNextSeq = 0;
  TDataSetState FState = dsInactive;
  int FCur = -1;
  bool FBof = true;
  bool FEof = true;
  TRecord FBuffer;        // the row being edited or inserted
  bool FEditing = false;  // the buffer is the current row
  bool FAppending = false;
  std::vector<TFieldCell> FCalc;  // calculated values of the current row
  std::string FIndexFieldNames;
  int FIndexSlot = -1;
  std::string FFilter;
  bool FFiltered = false;
  TKeyMatch FFilterMatch;
  bool FFilterActive = false;
};

// Connects data-aware users to a table; forgets a table being freed.
class TDataSource : public TComponent {
public:
  explicit TDataSource(TComponent* AOwner = nullptr) : TComponent(AOwner) {}
  TFDMemTable* DataSet() const { return FDataSet; }
  void SetDataSet(TFDMemTable* Value);

protected:
  void Notification(TComponent* AComponent, TOperation Operation) override;

private:
  TFDMemTable* FDataSet = nullptr;
};

}  // namespace quil
