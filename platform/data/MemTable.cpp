/*
 * Keeps a table in memory, with typed fields, a cursor, editing, ordering by one field, a
 * one-condition filter, search and bookmarks. Rows hold only the cells of data fields; a TField
 * holds no value but reads through ReadCell and writes through Fit and WriteCell, and the table's
 * state decides whether the edit buffer, the current row or the calculated values are meant.
 * Opening builds the fields and their slots, which all cell access relies on. Edit and insert fill
 * FBuffer, and Post puts it into FRows, which stays sorted by KeyLess. Cursor moves go through
 * SetCursor, which refreshes calculated fields before the scroll hook runs.
 */
#include "platform/data/MemTable.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <type_traits>
#include <utility>

#include "foundation/runtime/DateTime.h"
#include "foundation/runtime/Format.h"
#include "foundation/runtime/NumberText.h"
#include "foundation/runtime/Rounding.h"
#include "foundation/runtime/Utf8.h"

namespace quil {

namespace {

// How a field type keeps its values; each matches one alternative of TFieldCell.
enum class TStorage { Text, Int, Float, Money, Bool };

// Blobs share the text storage with strings and memos, so conversions that make no sense for bytes
// must rule out ftBlob themselves.
TStorage StorageOf(TFieldType Type) {
  switch (Type) {
    case ftInteger:
    case ftAutoInc:
    case ftLargeint:
      return TStorage::Int;
    case ftSingle:
    case ftFloat:
    case ftDate:
    case ftDateTime:
      return TStorage::Float;
    case ftCurrency:
      return TStorage::Money;
    case ftBoolean:
      return TStorage::Bool;
    default:
      return TStorage::Text;
  }
}

bool IsDateType(TFieldType Type) { return Type == ftDate || Type == ftDateTime; }
bool IsSizedText(TFieldType Type) { return Type == ftString || Type == ftFixedChar; }
bool Is32Bit(TFieldType Type) { return Type == ftInteger || Type == ftAutoInc; }

// ReadCell returns a reference, so "no row" needs a lasting null cell to refer to.
const TFieldCell NullCell{};

constexpr std::string_view TrueText = "True";
constexpr std::string_view FalseText = "False";

// The text of a stored value as the field shows it.
std::string CellText(TFieldType Type, const TFieldCell& Cell) {
  // A null and an empty text both come out as "", so this text cannot tell them apart.
  if (std::holds_alternative<std::monostate>(Cell)) return {};
  switch (StorageOf(Type)) {
    case TStorage::Text:
      return std::get<std::string>(Cell);
    case TStorage::Int:
      return IntToStr(std::get<int64_t>(Cell));
    case TStorage::Float: {
      double v = std::get<double>(Cell);
      if (Type == ftDate) return DateToStr(v);
      if (Type == ftDateTime) return DateTimeToStr(v);
      // Seven digits for a single hide the noise of holding it in a double: 0.10000000149011612
      // shows as 0.1.
      return FloatToStrF(v, ffGeneral, Type == ftSingle ? 7 : 15, 0);
    }
    case TStorage::Money:
      return CurrToStr(std::get<Currency>(Cell));
    case TStorage::Bool:
      return std::string(std::get<bool>(Cell) ? TrueText : FalseText);
  }
  return {};
}

// Nulls first; values of one field always share a storage.
int CompareCells(const TFieldCell& A, const TFieldCell& B) {
  // Within one field, different indexes mean that one side is null, and null has the lowest index.
  if (A.index() != B.index()) return A.index() < B.index() ? -1 : 1;
  return std::visit(
      [&B](const auto& a) -> int {
        using T = std::decay_t<decltype(a)>;
        if constexpr (std::is_same_v<T, std::monostate>) {
          return 0;
        } else if constexpr (std::is_same_v<T, std::string>) {
          return CompareStr(a, std::get<std::string>(B));
        } else {
          const T& b = std::get<T>(B);
          return a < b ? -1 : (b < a ? 1 : 0);
        }
      },
      A);
}

// A null, a text or a Boolean gives NaN, which equals nothing. A numeric filter therefore never
// matches a null row.
double NumberOf(const TFieldCell& Cell) {
  if (auto i = std::get_if<int64_t>(&Cell)) return static_cast<double>(*i);
  if (auto d = std::get_if<double>(&Cell)) return *d;
  if (auto c = std::get_if<Currency>(&Cell)) return c->ToDouble();
  return std::numeric_limits<double>::quiet_NaN();
}

// Puts the saved state back on leaving the scope, also when an event handler throws.
struct TStateGuard {
  TDataSetState& State;
  TDataSetState Saved;
  ~TStateGuard() { State = Saved; }
};

// "NAME = 'text'" or "NAME = number".
struct TFilterExpr {
  std::string Field;
  // Holds the text with doubled quotes already reduced to one; a number keeps its leading plus.
  std::string Literal;
  bool Quoted = false;
};

// Bytes from 0x80 up are accepted so that UTF-8 names pass whole. The cast is needed where char is
// signed, as those bytes are negative there.
bool IsIdentChar(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
         static_cast<unsigned char>(c) >= 0x80;
}

// Splits a filter into its parts: CODE = 'it''s' gives the field CODE, the literal it's and Quoted
// set. On false, Expr may be partly filled and must not be used.
bool ParseFilter(std::string_view Text, TFilterExpr& Expr) {
  size_t i = 0;
  auto skipBlanks = [&] {
    while (i < Text.size() && (Text[i] == ' ' || Text[i] == '\t')) ++i;
  };
  skipBlanks();
  size_t start = i;
  while (i < Text.size() && IsIdentChar(Text[i])) ++i;
  if (i == start) return false;
  Expr.Field = Text.substr(start, i - start);
  skipBlanks();
  if (i >= Text.size() || Text[i] != '=') return false;
  ++i;
  skipBlanks();
  if (i < Text.size() && Text[i] == '\'') {
    Expr.Quoted = true;
    ++i;
    for (;;) {
      if (i >= Text.size()) return false;  // not closed
      if (Text[i] == '\'') {
        // Two quotes in a row stand for one quote within the text; a single one ends it.
        if (i + 1 < Text.size() && Text[i + 1] == '\'') {
          Expr.Literal += '\'';
          i += 2;
          continue;
        }
        ++i;
        break;
      }
      Expr.Literal += Text[i++];
    }
  } else {
    start = i;
    while (i < Text.size() && Text[i] != ' ' && Text[i] != '\t') ++i;
    Expr.Literal = Text.substr(start, i - start);
    // Parsed only to check that the whole literal is a number; MakeMatch reads the value again
    // from the text.
    double number;
    const char* first = Expr.Literal.data();
    const char* last = first + Expr.Literal.size();
    // from_chars does not accept a leading plus, so it is stepped over.
    if (!Expr.Literal.empty() && *first == '+') ++first;
    auto [end, ec] = std::from_chars(first, last, number);
    if (Expr.Literal.empty() || ec != std::errc() || end != last) return false;
  }
  skipBlanks();
  // Anything after the literal makes the filter invalid, so "A = 1 B = 2" is refused, not cut
  // short.
  return i == Text.size();
}

// Only blanks at the end go: " AB  " becomes " AB", and a text of blanks becomes empty.
std::string DropPadding(std::string_view Text) {
  size_t n = Text.size();
  while (n > 0 && Text[n - 1] == ' ') --n;
  return std::string(Text.substr(0, n));
}

}  // namespace

// --- TFieldDefs ---------------------------------------------------------------------

TFieldDef& TFieldDefs::Add(std::string_view Name, TFieldType DataType, int Size, TFieldKind Kind) {
  // Names must differ by more than case, because fields are looked up with AnsiSameText and the
  // first match wins.
  if (IndexOf(Name) >= 0) throw EDatabaseError(Format(SDuplicateFieldName, {Name}));
  FItems.push_back(TFieldDef{std::string(Name), DataType, Size, Kind});
  return FItems.back();
}

int TFieldDefs::IndexOf(std::string_view Name) const {
  for (size_t i = 0; i < FItems.size(); ++i)
    if (AnsiSameText(FItems[i].Name, Name)) return static_cast<int>(i);
  return -1;
}

// Definitions of calculated fields stay, with their order unchanged.
void TFieldDefs::ClearData() {
  std::erase_if(FItems, [](const TFieldDef& d) { return d.Kind == fkData; });
}

// --- TField -------------------------------------------------------------------------

void TField::AccessError(std::string_view TypeName) const {
  throw EDatabaseError(Format(SFieldAccessError, {FieldName(), TypeName}));
}

void TField::IntRangeError(std::string_view Value, int64_t Min, int64_t Max) const {
  throw EDatabaseError(Format(SFieldRangeError, {Value, FieldName(), IntToStr(Min), IntToStr(Max)}));
}

int64_t TField::ToInt64(long double Value) const {
  // Doubles of this size are no longer whole numbers apart, so the limits are a power of two.
  constexpr long double limit = 9223372036854775807.0L;
  // Written as a negated range so that NaN is refused too: every comparison with NaN is false.
  if (!(Value > -limit - 1 && Value < limit)) IntRangeError(FloatToStr(Value), INT64_MIN, INT64_MAX);
  // Halves go to the even neighbour: 2.5 becomes 2 and 3.5 becomes 4.
  return static_cast<int64_t>(RoundHalfToEven(Value, 0));
}

// Asks the table anew on each call, so the result follows the cursor. Don't hold the reference
// across a move or an edit.
const TFieldCell& TField::Cell() const { return FDataSet->ReadCell(*this); }

bool TField::IsNull() const { return std::holds_alternative<std::monostate>(Cell()); }

void TField::Clear() { SetCell(std::monostate{}); }

// Fit runs before WriteCell, so a value it refuses leaves the edit buffer as it was.
void TField::SetCell(TFieldCell Value) { FDataSet->WriteCell(*this, Fit(std::move(Value))); }

// Brings a value within the field's limits. The value must already have the storage of the field's
// type, otherwise std::get throws. Both edits and AddRows pass through here.
TFieldCell TField::Fit(TFieldCell Value) const {
  if (std::holds_alternative<std::monostate>(Value)) return Value;
  switch (StorageOf(DataType())) {
    case TStorage::Text: {
      auto& text = std::get<std::string>(Value);
      // A size of 0 means no limit. With size 5, an ftFixedChar "ABC  DE" is cut to "ABC  " and
      // then loses its blanks, giving "ABC".
      if (IsSizedText(DataType()) && Size() > 0 && Length(text) > Size()) text = LeftStr(text, Size());
      // After the cut: blanks it leaves at the end are padding too.
      if (DataType() == ftFixedChar) text = DropPadding(text);
      break;
    }
    case TStorage::Int: {
      int64_t v = std::get<int64_t>(Value);
      // All integer types are stored in 64 bits, so the narrower range has to be enforced here.
      if (Is32Bit(DataType()) && (v < INT32_MIN || v > INT32_MAX)) IntRangeError(IntToStr(v), INT32_MIN, INT32_MAX);
      break;
    }
    case TStorage::Float: {
      double& v = std::get<double>(Value);
      // Rounded to single precision at once, so the stored double is exactly a value that a single
      // can hold.
      if (DataType() == ftSingle) v = static_cast<float>(v);
      // Drops the time of day, so dates of the same day compare equal.
      if (DataType() == ftDate) v = DateOf(v);
      break;
    }
    default:
      break;
  }
  return Value;
}

TFieldCell TField::CellFromText(std::string_view Value) const {
  TStorage storage = StorageOf(DataType());
  // An empty text stays an empty text in a text field, while for the other types the next line
  // turns it into null.
  if (storage == TStorage::Text) return std::string(Value);
  if (Value.empty()) return std::monostate{};
  switch (storage) {
    case TStorage::Int:
      return StrToInt64(Value);
    case TStorage::Float:
      if (DataType() == ftDate) return StrToDate(Value);
      if (DataType() == ftDateTime) return StrToDateTime(Value);
      return StrToFloat(Value);
    case TStorage::Money:
      return StrToCurr(Value);
    case TStorage::Bool: {
      int n = Length(Value);
      // Any beginning of the word counts, ignoring case: "t" and "TRU" are true, "fa" is false. An
      // empty text would match "True", but it has already become null above.
      if (AnsiSameText(LeftStr(TrueText, n), Value)) return true;
      if (AnsiSameText(LeftStr(FalseText, n), Value)) return false;
      throw EDatabaseError(Format(SInvalidBoolValue, {Value, FieldName()}));
    }
    default:
      return std::monostate{};
  }
}

// Gives a cell of the field's own storage, ready for Fit. AccessError throws, so the Boolean case
// does not reach the return at the end.
TFieldCell TField::CellFromInt(int64_t Value) const {
  switch (StorageOf(DataType())) {
    case TStorage::Text:
      if (DataType() == ftBlob) AccessError("Integer");
      return IntToStr(Value);
    case TStorage::Int:
      return Value;
    case TStorage::Float:
      // Dates are stored as doubles but take no integers; CellFromFloat does accept a plain double
      // for them.
      if (IsDateType(DataType())) AccessError("Integer");
      return static_cast<double>(Value);
    case TStorage::Money:
      return Currency::FromInt64(Value);
    case TStorage::Bool:
      AccessError("Integer");
  }
  return std::monostate{};
}

TFieldCell TField::CellFromFloat(double Value) const {
  switch (StorageOf(DataType())) {
    case TStorage::Text:
      if (DataType() == ftBlob) AccessError("Float");
      return FloatToStr(Value);
    case TStorage::Int:
      // Rounds to a whole number and refuses what 64 bits cannot hold; Fit then applies the
      // narrower 32-bit range where needed.
      return ToInt64(Value);
    case TStorage::Float:
      return Value;
    case TStorage::Money:
      return Currency::FromDouble(Value);
    case TStorage::Bool:
      AccessError("Float");
  }
  return std::monostate{};
}

// Shared by AsInteger and AsLargeInt; TypeName only says in the error which access was tried. A
// null number reads as 0.
int64_t TField::IntOf(std::string_view TypeName) const {
  const TFieldCell& cell = Cell();
  switch (StorageOf(DataType())) {
    case TStorage::Text:
      if (DataType() == ftBlob) AccessError(TypeName);
      return StrToInt64(CellText(DataType(), cell));
    case TStorage::Int:
      return cell.index() == 0 ? 0 : std::get<int64_t>(cell);
    case TStorage::Float:
      if (IsDateType(DataType())) AccessError(TypeName);
      return cell.index() == 0 ? 0 : ToInt64(std::get<double>(cell));
    case TStorage::Money:
      return cell.index() == 0 ? 0 : ToInt64(std::get<Currency>(cell).ToLongDouble());
    case TStorage::Bool:
      AccessError(TypeName);
  }
  return 0;
}

std::string TField::AsString() const { return CellText(DataType(), Cell()); }

void TField::SetAsString(std::string_view Value) { SetCell(CellFromText(Value)); }

int TField::AsInteger() const {
  // Text is converted straight to a 32-bit integer. The other types go through 64 bits and the
  // range check below, so 3000000000 raises an error and is not cut.
  if (StorageOf(DataType()) == TStorage::Text && DataType() != ftBlob) return StrToInt(AsString());
  int64_t v = IntOf("Integer");
  if (v < INT32_MIN || v > INT32_MAX) IntRangeError(IntToStr(v), INT32_MIN, INT32_MAX);
  return static_cast<int>(v);
}

void TField::SetAsInteger(int Value) { SetCell(CellFromInt(Value)); }

int64_t TField::AsLargeInt() const { return IntOf("LargeInt"); }

void TField::SetAsLargeInt(int64_t Value) { SetCell(CellFromInt(Value)); }

double TField::AsFloat() const {
  const TFieldCell& cell = Cell();
  switch (StorageOf(DataType())) {
    case TStorage::Text:
      if (DataType() == ftBlob) AccessError("Float");
      return StrToFloat(CellText(DataType(), cell));
    case TStorage::Bool:
      AccessError("Float");
    default:
      // Nulls are answered here because NumberOf would give NaN for them. Dates and currency come
      // this way as well.
      return cell.index() == 0 ? 0.0 : NumberOf(cell);
  }
}

void TField::SetAsFloat(double Value) { SetCell(CellFromFloat(Value)); }

Currency TField::AsCurrency() const {
  const TFieldCell& cell = Cell();
  switch (StorageOf(DataType())) {
    case TStorage::Text:
      if (DataType() == ftBlob) AccessError("Currency");
      return StrToCurr(CellText(DataType(), cell));
    case TStorage::Int:
      return cell.index() == 0 ? Currency() : Currency::FromInt64(std::get<int64_t>(cell));
    case TStorage::Float:
      // A date shares its storage with floats, so it has to be refused explicitly before its
      // double is taken for an amount.
      if (IsDateType(DataType())) AccessError("Currency");
      return cell.index() == 0 ? Currency() : Currency::FromDouble(std::get<double>(cell));
    case TStorage::Money:
      return cell.index() == 0 ? Currency() : std::get<Currency>(cell);
    case TStorage::Bool:
      AccessError("Currency");
  }
  return Currency();
}

void TField::SetAsCurrency(Currency Value) {
  switch (StorageOf(DataType())) {
    case TStorage::Text:
      if (DataType() == ftBlob) AccessError("Currency");
      SetCell(CurrToStr(Value));
      return;
    case TStorage::Int:
      // Decimals are rounded half to even: 2.5 is stored as 2.
      SetCell(ToInt64(Value.ToLongDouble()));
      return;
    case TStorage::Float:
      if (IsDateType(DataType())) AccessError("Currency");
      SetCell(Value.ToDouble());
      return;
    case TStorage::Money:
      SetCell(Value);
      return;
    case TStorage::Bool:
      AccessError("Currency");
  }
}

TDateTime TField::AsDateTime() const {
  const TFieldCell& cell = Cell();
  // A null date reads as 0.0, so only IsNull can tell it from a stored zero.
  if (IsDateType(DataType())) return cell.index() == 0 ? 0.0 : std::get<double>(cell);
  if (StorageOf(DataType()) == TStorage::Text && DataType() != ftBlob) return StrToDateTime(CellText(DataType(), cell));
  AccessError("DateTime");
}

void TField::SetAsDateTime(TDateTime Value) {
  if (IsDateType(DataType())) {
    SetCell(Value);
  } else if (StorageOf(DataType()) == TStorage::Text && DataType() != ftBlob) {
    SetCell(DateTimeToStr(Value));
  } else {
    AccessError("DateTime");
  }
}

bool TField::AsBoolean() const {
  const TFieldCell& cell = Cell();
  if (DataType() == ftBoolean) return cell.index() != 0 && std::get<bool>(cell);
  if (StorageOf(DataType()) == TStorage::Text && DataType() != ftBlob) {
    std::string text = CellText(DataType(), cell);
    // Only the first character counts: "Yes" and "true" are true, while "1" and an empty text are
    // false. SetAsBoolean writes "T" or "F" to match.
    return !text.empty() && std::string_view("TtYy").find(text[0]) != std::string_view::npos;
  }
  AccessError("Boolean");
}

void TField::SetAsBoolean(bool Value) {
  if (DataType() == ftBoolean) {
    SetCell(Value);
  } else if (StorageOf(DataType()) == TStorage::Text && DataType() != ftBlob) {
    SetCell(std::string(Value ? "T" : "F"));
  } else {
    AccessError("Boolean");
  }
}

Variant TField::Value() const {
  const TFieldCell& cell = Cell();
  if (cell.index() == 0) return Variant::Null();
  switch (DataType()) {
    case ftBlob:
      // The varString type is passed along with the bytes, unlike the text fields in the default
      // case.
      return Variant::FromText(std::get<std::string>(cell), varString);
    case ftInteger:
    case ftAutoInc:
      // The cast loses nothing, because Fit has kept the stored value within 32 bits.
      return Variant(static_cast<int>(std::get<int64_t>(cell)));
    case ftLargeint:
      return Variant(static_cast<long long>(std::get<int64_t>(cell)));
    case ftSingle:
      return Variant(static_cast<float>(std::get<double>(cell)));
    case ftFloat:
      return Variant(std::get<double>(cell));
    case ftDate:
    case ftDateTime:
      return Variant::FromDate(std::get<double>(cell));
    case ftCurrency:
      return Variant(std::get<Currency>(cell));
    case ftBoolean:
      return Variant(std::get<bool>(cell));
    default:
      return Variant(std::get<std::string>(cell));
  }
}

void TField::SetValue(const Variant& Value) {
  // An unassigned variant and a null one both clear the field.
  if (VarIsClear(Value) || VarIsNull(Value)) {
    Clear();
    return;
  }
  switch (StorageOf(DataType())) {
    case TStorage::Text:
      SetCell(Value.AsString());
      return;
    case TStorage::Int:
      // Taken as 64 bits for every integer type; for the 32-bit ones Fit raises an error when the
      // value is too large.
      SetCell(Value.AsInt64());
      return;
    case TStorage::Float:
      SetCell(IsDateType(DataType()) ? Value.AsDateTime() : Value.AsDouble());
      return;
    case TStorage::Money:
      SetCell(Value.AsCurrency());
      return;
    case TStorage::Bool:
      SetCell(Value.AsBoolean());
      return;
  }
}

// --- TFDMemTable --------------------------------------------------------------------

TFDMemTable::TFDMemTable(TComponent* AOwner) : TComponent(AOwner) {}

TFDMemTable::~TFDMemTable() = default;

int TField::DisplayWidth() const {
  switch (DataType()) {
    case ftString:
    case ftFixedChar:
      // A text field without a size limit gives 0 here.
      return Size();
    case ftBoolean:
      return 5;
    case ftLargeint:
      return 15;
    case ftDateTime:
      return 18;
    default:
      return 10;
  }
}

void TField::SaveToStream(TStream& Stream) const {
  if (!IsBlob()) FDataSet->DatabaseError(Format(SNotABlob, {FieldName()}));
  // A null blob writes nothing and raises no error.
  if (const auto* bytes = std::get_if<std::string>(&Cell())) Stream.WriteBytes(*bytes);
}

// The link to the old table is given up before the new one is made. The free notification is what
// lets Notification clear the pointer when the table goes.
void TDataSource::SetDataSet(TFDMemTable* Value) {
  if (FDataSet) FDataSet->RemoveFreeNotification(this);
  FDataSet = Value;
  if (Value) Value->FreeNotification(this);
}

void TDataSource::Notification(TComponent* AComponent, TOperation Operation) {
  TComponent::Notification(AComponent, Operation);
  if (Operation == opRemove && AComponent == FDataSet) {
    // The table may be going: its link is given back from this side.
    RemoveFreeNotification(FDataSet);
    FDataSet = nullptr;
  }
}

void TFDMemTable::DatabaseError(std::string_view Message) const {
  // An unnamed table gives the bare message; a named one puts its name in front.
  if (Name().empty()) throw EDatabaseError(std::string(Message));
  throw EDatabaseError(Name() + ": " + std::string(Message));
}

void TFDMemTable::CheckActive() const {
  if (FState == dsInactive) DatabaseError(SDataSetClosed);
}

// Posts a pending edit, it does not drop it. Posting can move rows and the cursor, so callers must
// work out positions after this call, not before.
void TFDMemTable::CheckBrowseMode() {
  CheckActive();
  if (FState == dsEdit || FState == dsInsert) Post();
}

// Matches the field objects to the definitions and hands out slots. A data, a calculated and a
// data field get the indexes 0, 1, 2 but the slots 0, 0, 1, as the two kinds are stored apart.
void TFDMemTable::BuildFields() {
  std::vector<std::unique_ptr<TField>> fields;
  int data = 0;
  int calc = 0;
  for (int i = 0; i < FFieldDefs.Count(); ++i) {
    const TFieldDef& def = FFieldDefs[i];
    // A field object of the same name and kind lives on, so pointers to it stay good.
    auto old = std::find_if(FFields.begin(), FFields.end(), [&def](const std::unique_ptr<TField>& f) {
      // The null test is needed because fields already moved to the new list leave empty pointers
      // behind.
      return f && f->FieldKind() == def.Kind && AnsiSameText(f->FieldName(), def.Name);
    });
    std::unique_ptr<TField> field;
    if (old != FFields.end()) {
      field = std::move(*old);
      // A field that lives on still takes the new definition, so its type and size may change.
      field->FDef = def;
    } else {
      field.reset(new TField(this, def));
    }
    field->FIndex = i;
    field->FSlot = def.Kind == fkData ? data++ : calc++;
    fields.push_back(std::move(field));
  }
  // Frees the fields whose definitions are gone; pointers to those end here.
  FFields = std::move(fields);
  FDataCount = data;
  FCalc.assign(static_cast<size_t>(calc), TFieldCell{});
}

TField* TFDMemTable::Fields(int Index) const {
  if (Index < 0 || Index >= FieldCount()) throw EListError(Format("List index out of bounds (%d)", {Index}));
  return FFields[static_cast<size_t>(Index)].get();
}

// Returns null for an unknown name, where FieldByName raises an error instead.
TField* TFDMemTable::FindField(std::string_view FieldName) const {
  for (const auto& f : FFields)
    if (AnsiSameText(f->FieldName(), FieldName)) return f.get();
  return nullptr;
}

TField* TFDMemTable::FieldByName(std::string_view FieldName) const {
  TField* field = FindField(FieldName);
  if (!field) DatabaseError(Format(SFieldNotFound, {FieldName}));
  return field;
}

// Decides where a value comes from: calculated cells first, then the edit buffer, then the current
// row, and null when there is no row.
const TFieldCell& TFDMemTable::ReadCell(const TField& Field) const {
  CheckActive();
  size_t slot = static_cast<size_t>(Field.FSlot);
  if (Field.FieldKind() == fkCalculated) return FCalc[slot];
  // Must come before the row test, since during an edit or insert FCur still points to a stored
  // row.
  if (FEditing) return FBuffer.Cells[slot];
  if (FCur >= 0) return FRows[static_cast<size_t>(FCur)]->Cells[slot];
  return NullCell;
}

void TFDMemTable::WriteCell(const TField& Field, TFieldCell Value) {
  CheckActive();
  size_t slot = static_cast<size_t>(Field.FSlot);
  if (Field.FieldKind() == fkCalculated) {
    // Calculated fields may be set by OnCalcFields or during an edit. A value set during an edit
    // lasts only until the next CalculateFields, which clears them.
    if (FState != dsCalcFields && !FEditing) DatabaseError(SNotEditing);
    FCalc[slot] = std::move(Value);
    return;
  }
  // Tests the state and not FEditing, so an OnCalcFields handler cannot change data fields even in
  // the middle of an edit.
  if (FState != dsEdit && FState != dsInsert) DatabaseError(SNotEditing);
  FBuffer.Cells[slot] = std::move(Value);
  // Calculated fields may depend on this value, so OnCalcFields runs again after each write to a
  // data field.
  CalculateFields();
}

void TFDMemTable::CalculateFields() {
  if (FCalc.empty()) return;
  // Cleared first, so a field the handler leaves alone is null and does not keep the previous
  // row's value.
  std::fill(FCalc.begin(), FCalc.end(), TFieldCell{});
  if (!OnCalcFields || (FCur < 0 && !FEditing)) return;
  TStateGuard guard{FState, FState};
  // This state lets WriteCell accept calculated fields. Such writes return before recalculating,
  // so the handler does not start itself again.
  FState = dsCalcFields;
  OnCalcFields(*this);
}

// The position and flags are set before the calculation, and OnAfterScroll runs last, so its
// handler sees the new row with its calculated values. Index -1 means no current row.
void TFDMemTable::SetCursor(int Index, bool Bof, bool Eof, bool Scroll) {
  FCur = Index;
  FBof = Bof;
  FEof = Eof;
  CalculateFields();
  if (Scroll && OnAfterScroll) OnAfterScroll(*this);
}

bool TFDMemTable::TKeyMatch::Matches(const TRecord& Row) const {
  const TFieldCell& cell = Row.Cells[static_cast<size_t>(Slot)];
  switch (Mode) {
    case ByCell:
      // Null equals null here, so a null key finds the rows without a value.
      return cell == Key;
    case ByNumber:
      return NumberOf(cell) == Number;
    case ByText:
      break;
  }
  // A null text counts as empty, so a search or filter for '' finds both.
  const std::string* text = std::get_if<std::string>(&cell);
  std::string_view value = text ? std::string_view(*text) : std::string_view();
  if (Partial) return CaseInsensitive ? StartsText(Text, value) : StartsStr(Text, value);
  return CaseInsensitive ? AnsiSameText(Text, value) : value == Text;
}

// Builds the test that Locate and the filter share. Number is true only for an unquoted filter
// literal.
TFDMemTable::TKeyMatch TFDMemTable::MakeMatch(std::string_view FieldName, std::string_view Text, bool Number) const {
  const TField* field = FieldByName(FieldName);
  // Rows do not store calculated cells, so there would be nothing to compare.
  if (field->FieldKind() == fkCalculated) DatabaseError(Format(SCalcFieldNotSearchable, {field->FieldName()}));
  TKeyMatch match;
  match.Slot = field->FSlot;
  // The field's type comes before Number, so on a text field an unquoted 10 is compared as text
  // and does not match "10.0".
  if (StorageOf(field->DataType()) == TStorage::Text) {
    match.Mode = TKeyMatch::ByText;
    // Stored ftFixedChar values have lost their padding, so the key must lose its own: "AB  " then
    // finds "AB".
    match.Text = field->DataType() == ftFixedChar ? DropPadding(Text) : std::string(Text);
  } else if (Number) {
    match.Mode = TKeyMatch::ByNumber;
    // ParseFilter has already checked the literal, so the result is not tested again. A leading
    // plus is skipped because from_chars refuses it.
    std::from_chars(Text.data() + (Text.starts_with('+') ? 1 : 0), Text.data() + Text.size(), match.Number);
  } else {
    // Converted like text assigned to the field, so an empty key becomes null for these types and
    // invalid text raises an error.
    match.Key = field->CellFromText(Text);
  }
  return match;
}

bool TFDMemTable::Visible(const TRecord& Row) const { return !FFilterActive || FFilterMatch.Matches(Row); }

// From itself is included, and a negative one starts at row 0. The result is -1 when no visible
// row follows.
int TFDMemTable::NextVisible(int From) const {
  for (int i = std::max(From, 0); i < static_cast<int>(FRows.size()); ++i)
    if (Visible(*FRows[static_cast<size_t>(i)])) return i;
  return -1;
}

// From itself is included and is brought down to the last row if larger; -1 means no visible row.
int TFDMemTable::PriorVisible(int From) const {
  for (int i = std::min(From, static_cast<int>(FRows.size()) - 1); i >= 0; --i)
    if (Visible(*FRows[static_cast<size_t>(i)])) return i;
  return -1;
}

void TFDMemTable::Open() {
  if (Active()) return;
  OpenTable();
  if (AfterOpen) AfterOpen(*this);
}

// Opens without raising AfterOpen, so AppendRows can fill the table first and raise it when the
// rows are in place.
void TFDMemTable::OpenTable() {
  bool hasData = false;
  for (int i = 0; i < FFieldDefs.Count(); ++i) hasData = hasData || FFieldDefs[i].Kind == fkData;
  if (!hasData) DatabaseError(SNoFieldDefs);
  BuildFields();
  FRows.clear();
  // Must be set before the two calls below: on a closed table SetIndexFieldNames only stores the
  // name and ApplyFilter does nothing.
  FState = dsBrowse;
  try {
    // Turns the name kept from before opening into a slot, which may have changed as the fields
    // were rebuilt.
    SetIndexFieldNames(FIndexFieldNames);
    ApplyFilter(false);
  } catch (...) {
    // Never opened as far as the hooks know.
    TDataSetNotifyEvent beforeClose = std::move(BeforeClose);
    // A moved-from event is not sure to be empty, and Close would call it if it were set.
    BeforeClose = nullptr;
    Close();
    BeforeClose = std::move(beforeClose);
    throw;
  }
  SetCursor(-1, true, true, false);
}

void TFDMemTable::Close() {
  if (!Active()) return;
  if (BeforeClose) BeforeClose(*this);
  // The BeforeClose handler may have closed the table itself.
  if (!Active()) return;
  // A pending edit is dropped, not posted.
  FEditing = false;
  FRows.clear();
  FState = dsInactive;
  // Only the working filter ends; its text and the Filtered setting stay, and OpenTable applies
  // them again.
  FFilterActive = false;
  FCur = -1;
  FBof = FEof = true;
  std::fill(FCalc.begin(), FCalc.end(), TFieldCell{});
}

void TFDMemTable::ClearDataFields() {
  // An open table's rows are laid out by its slots, so the fields may only change while it is
  // closed.
  if (Active()) DatabaseError(SDataSetOpen);
  FFieldDefs.ClearData();
  BuildFields();
}

// Removes the rows and any pending edit but stays open, with fields, index and filter kept. No
// scroll event is raised.
void TFDMemTable::EmptyDataSet() {
  if (!Active()) return;
  FEditing = false;
  FState = dsBrowse;
  FRows.clear();
  SetCursor(-1, true, true, false);
}

// Adds the source's visible rows. A closed target takes over the source's data fields; an open one
// matches fields by name. Both ways gather plain cells and leave storing, fitting and sorting to
// AddRows.
template <class Table>
void TFDMemTable::AppendRows(Table& Source) {
  // A source that may change gives its values away; a const one, copies.
  constexpr bool take = !std::is_const_v<Table>;
  const auto pass = [](auto& Value) -> TFieldCell {
    if constexpr (take)
      return std::move(Value);
    else
      return Value;
  };
  Source.CheckActive();
  // The source may be this table: take its rows first.
  std::vector<std::conditional_t<take, TRecord*, const TRecord*>> rows;
  // Starting each search at i + 1 visits every visible row once, in the source's current order;
  // hidden rows are not taken.
  for (int i = Source.NextVisible(0); i >= 0; i = Source.NextVisible(i + 1))
    rows.push_back(Source.FRows[static_cast<size_t>(i)].get());
  std::vector<std::vector<TFieldCell>> cells;
  cells.reserve(rows.size());
  bool opened = false;

  if (!Active()) {
    std::vector<TFieldDef> defs;
    for (const auto& f : Source.FFields)
      if (f->FieldKind() == fkData) defs.push_back(f->FDef);
    // The target's own calculated fields survive, placed after the source's data fields; its old
    // data definitions are replaced.
    for (int i = 0; i < FFieldDefs.Count(); ++i)
      if (FFieldDefs[i].Kind == fkCalculated) defs.push_back(FFieldDefs[i]);
    // Built aside, so that a clash between a source field and a calculated field throws before
    // FFieldDefs is touched.
    TFieldDefs structure;
    for (const auto& d : defs) structure.Add(d.Name, d.DataType, d.Size, d.Kind);
    FFieldDefs = std::move(structure);
    // Whole cell vectors can be taken over because the data fields were added in the source's
    // order and so get the same slots.
    for (auto* row : rows) {
      if constexpr (take)
        cells.push_back(std::move(row->Cells));
      else
        cells.push_back(row->Cells);
    }
    OpenTable();
    opened = true;
  } else {
    CheckBrowseMode();
    std::vector<std::pair<const TField*, const TField*>> pairs;  // this table's field, the source's
    for (const auto& f : FFields) {
      const TField* s = Source.FindField(f->FieldName());
      if (f->FieldKind() == fkData && s && s->FieldKind() == fkData) pairs.emplace_back(f.get(), s);
    }
    for (auto* row : rows) {
      // Starts all null, so fields the source does not have stay null.
      std::vector<TFieldCell> line(static_cast<size_t>(FDataCount));
      for (auto [f, s] : pairs) {
        auto& value = row->Cells[static_cast<size_t>(s->FSlot)];
        TFieldCell& target = line[static_cast<size_t>(f->FSlot)];
        // Nulls pass directly, since going through text would make them empty strings in a text
        // field. Integer to ftLargeint keeps its value, while currency to ftString is converted by
        // way of its display text.
        if (value.index() == 0 || StorageOf(s->DataType()) == StorageOf(f->DataType()))
          target = pass(value);
        else
          target = f->CellFromText(CellText(s->DataType(), value));
      }
      cells.push_back(std::move(line));
    }
  }

  AddRows(std::move(cells));
  int first = NextVisible(0);
  // Scroll events are raised only when there is a row to stand on.
  SetCursor(first, true, first < 0, first >= 0);
  if (opened && AfterOpen) AfterOpen(*this);
}

void TFDMemTable::AppendData(const TFDMemTable& Source) { AppendRows(Source); }

void TFDMemTable::AppendData(TFDMemTable&& Source) {
  // Moving from itself would strip its own rows and then close it, so this case copies through the
  // const version.
  if (&Source == this) return AppendRows(std::as_const(Source));
  // Whatever happens, the source has given its rows away.
  try {
    AppendRows(Source);
  } catch (...) {
    Source.Close();
    throw;
  }
  // The rows left in the source have lost their cells, so it must not stay open.
  Source.Close();
}

// Each line needs one cell per data field in slot order. The cursor is not adjusted although
// sorting may move rows, so callers set it afterwards.
void TFDMemTable::AddRows(std::vector<std::vector<TFieldCell>>&& Rows) {
  // Every value passes through its field, so sizes and ranges hold; a value
  // that does not fit leaves the table as it was.
  std::vector<std::unique_ptr<TRecord>> records;
  records.reserve(Rows.size());
  for (auto& line : Rows) {
    auto record = std::make_unique<TRecord>();
    record->Cells.resize(static_cast<size_t>(FDataCount));
    for (const auto& f : FFields) {
      if (f->FieldKind() != fkData) continue;
      size_t slot = static_cast<size_t>(f->FSlot);
      record->Cells[slot] = f->Fit(std::move(line[slot]));
    }
    records.push_back(std::move(record));
  }
  // Reached only when every value has fitted. Rising sequence numbers keep the new rows in the
  // given order, after the existing ones when no index is set.
  for (auto& record : records) {
    record->Seq = FNextSeq++;
    FRows.push_back(std::move(record));
  }
  SortRows();
}

void TFDMemTable::First() {
  CheckBrowseMode();
  int i = NextVisible(0);
  // The start flag is set even without a row; the end flag only when no row is visible.
  SetCursor(i, true, i < 0, true);
}

void TFDMemTable::Last() {
  CheckBrowseMode();
  int i = PriorVisible(static_cast<int>(FRows.size()) - 1);
  SetCursor(i, i < 0, true, true);
}

void TFDMemTable::Next() {
  CheckBrowseMode();
  if (FEof) return;
  int i = NextVisible(FCur + 1);
  if (i < 0)
    SetCursor(FCur, false, true, true);
  else
    SetCursor(i, false, false, true);
}

void TFDMemTable::Prior() {
  CheckBrowseMode();
  if (FBof) return;
  // From row 0 nothing precedes, so the search is skipped; the cursor then stays and the start
  // flag is set.
  int i = FCur > 0 ? PriorVisible(FCur - 1) : -1;
  if (i < 0)
    SetCursor(FCur, true, false, true);
  else
    SetCursor(i, false, false, true);
}

// Counts from 1 among the visible rows, and gives 0 without a current row. With a filter, each
// call tests every row up to the cursor.
int TFDMemTable::RecNo() const {
  if (FCur < 0) return 0;
  if (!FFilterActive) return FCur + 1;
  int n = 0;
  for (int i = 0; i <= FCur; ++i) n += Visible(*FRows[static_cast<size_t>(i)]) ? 1 : 0;
  return n;
}

int TFDMemTable::RecordCount() const {
  if (!Active()) return 0;
  if (!FFilterActive) return static_cast<int>(FRows.size());
  return static_cast<int>(std::count_if(FRows.begin(), FRows.end(), [this](const auto& r) { return Visible(*r); }));
}

// A bookmark is the row's sequence number as eight bytes, lowest first: 258 gives 2, 1 and six
// zeros. It does not depend on the position, so sorting by another field leaves it good.
TBookmark TFDMemTable::GetBookmark() const {
  if (!Active() || FCur < 0) return {};
  const uint64_t seq = FRows[static_cast<size_t>(FCur)]->Seq;
  TBookmark result(sizeof seq, '\0');
  for (size_t i = 0; i < sizeof seq; ++i) result[i] = static_cast<char>((seq >> (8 * i)) & 0xFF);
  return result;
}

// Gives -1 for a closed table, a wrong length, an unknown number or a row the filter hides.
int TFDMemTable::BookmarkRow(const TBookmark& Bookmark) const {
  if (!Active() || Bookmark.size() != sizeof(uint64_t)) return -1;
  uint64_t seq = 0;
  for (size_t i = 0; i < sizeof seq; ++i)
    seq |= static_cast<uint64_t>(static_cast<unsigned char>(Bookmark[i])) << (8 * i);
  for (size_t i = 0; i < FRows.size(); ++i)
    if (FRows[i]->Seq == seq && Visible(*FRows[i])) return static_cast<int>(i);
  return -1;
}

bool TFDMemTable::BookmarkValid(const TBookmark& Bookmark) const { return BookmarkRow(Bookmark) >= 0; }

void TFDMemTable::GotoBookmark(const TBookmark& Bookmark) {
  // Must precede the search for the row, because posting an edit can shift positions.
  CheckBrowseMode();
  const int row = BookmarkRow(Bookmark);
  if (row < 0) DatabaseError(SRecordNotFound);
  SetCursor(row, false, false, true);
}

// Orders by the present row positions. A bookmark without a row comes before one that has a row;
// two without are compared by their bytes, so equal ones still give 0.
int TFDMemTable::CompareBookmarks(const TBookmark& A, const TBookmark& B) const {
  const int a = BookmarkRow(A);
  const int b = BookmarkRow(B);
  if (a < 0 && b < 0) return A == B ? 0 : (A < B ? -1 : 1);
  return a < b ? -1 : (a > b ? 1 : 0);
}

// Searches the visible rows from the first, not from the cursor. Without a match the cursor stays,
// though a pending edit has been posted. The two options affect text fields only, as Matches
// decides the others earlier.
bool TFDMemTable::Locate(std::string_view KeyField, std::string_view KeyValue, TLocateOptions Options) {
  CheckBrowseMode();
  TKeyMatch match = MakeMatch(KeyField, KeyValue, false);
  match.CaseInsensitive = (Options & loCaseInsensitive) != 0;
  match.Partial = (Options & loPartialKey) != 0;
  for (int i = NextVisible(0); i >= 0; i = NextVisible(i + 1)) {
    if (match.Matches(*FRows[static_cast<size_t>(i)])) {
      SetCursor(i, false, false, true);
      return true;
    }
  }
  return false;
}

// Starts a record of nulls. FCur keeps its row, which Post uses as the place to insert and Cancel
// to return to. FEditing must be set before SetCursor, so that calculated fields are worked out
// for the new record.
void TFDMemTable::BeginInsert(bool AtEnd) {
  CheckBrowseMode();
  FBuffer.Cells.assign(static_cast<size_t>(FDataCount), TFieldCell{});
  FEditing = true;
  FAppending = AtEnd;
  FState = dsInsert;
  SetCursor(FCur, false, false, true);
}

void TFDMemTable::Append() { BeginInsert(true); }

void TFDMemTable::Insert() { BeginInsert(false); }

void TFDMemTable::Edit() {
  CheckActive();
  if (FState == dsEdit || FState == dsInsert) return;
  // With no row to edit, for example in an empty table, editing starts a new record instead.
  if (FCur < 0) {
    Append();
    return;
  }
  // The copy includes the sequence number, so the row keeps its place among equal keys when
  // posted.
  FBuffer = *FRows[static_cast<size_t>(FCur)];
  FEditing = true;
  FState = dsEdit;
}

// The sequence number settles ties, so no two rows count as equal and std::sort, which is not
// stable, still gives one definite order. With slot -1 the order is that of insertion.
bool TFDMemTable::KeyLess(const TRecord& A, const TRecord& B) const {
  if (FIndexSlot >= 0) {
    int c = CompareCells(A.Cells[static_cast<size_t>(FIndexSlot)], B.Cells[static_cast<size_t>(FIndexSlot)]);
    if (c != 0) return c < 0;
  }
  return A.Seq < B.Seq;
}

// A binary search, so FRows must already be sorted by KeyLess.
int TFDMemTable::InsertPosition(const TRecord& Row) const {
  auto it = std::lower_bound(FRows.begin(), FRows.end(), Row,
                             [this](const std::unique_ptr<TRecord>& a, const TRecord& b) { return KeyLess(*a, b); });
  return static_cast<int>(it - FRows.begin());
}

void TFDMemTable::SortRows() {
  std::sort(FRows.begin(), FRows.end(),
            [this](const std::unique_ptr<TRecord>& a, const std::unique_ptr<TRecord>& b) { return KeyLess(*a, *b); });
}

void TFDMemTable::Post() {
  CheckActive();
  if (FState != dsEdit && FState != dsInsert) return;
  auto record = std::make_unique<TRecord>(std::move(FBuffer));
  if (FState == dsInsert) {
    if (FAppending || FCur < 0) {
      record->Seq = FNextSeq++;
    } else {
      // Before the current row in the order of insertion.
      record->Seq = FRows[static_cast<size_t>(FCur)]->Seq;
      // Takes the current row's number and moves that row and all later ones up by one. With 1, 2,
      // 3 and the cursor on 2, the new row gets 2 and the others become 3 and 4. The order among
      // existing rows does not change, so no new sort is needed.
      for (auto& r : FRows)
        if (r->Seq >= record->Seq) ++r->Seq;
      // The highest number has grown by one, so the next free one must as well.
      ++FNextSeq;
    }
  } else {
    // The old version must go before the position is sought. The row then lands where its new key
    // belongs, which may be elsewhere.
    FRows.erase(FRows.begin() + FCur);
  }
  int pos = InsertPosition(*record);
  FRows.insert(FRows.begin() + pos, std::move(record));
  FEditing = false;
  FState = dsBrowse;
  // If the filter hides the posted row, the cursor goes to the next visible row, or else to one
  // before it.
  int i = NextVisible(pos);
  if (i < 0) i = PriorVisible(pos);
  SetCursor(i, i < 0, i < 0, false);
}

void TFDMemTable::Cancel() {
  if (FState != dsEdit && FState != dsInsert) return;
  FEditing = false;
  FState = dsBrowse;
  // The cursor has not moved during the edit; this call brings the calculated fields back to the
  // stored row.
  SetCursor(FCur, FCur < 0, FCur < 0, false);
}

void TFDMemTable::Delete() {
  CheckActive();
  // A record still being inserted is not in FRows, so there is only the buffer to drop.
  if (FState == dsInsert) {
    Cancel();
    return;
  }
  if (FCur < 0) DatabaseError(SDataSetEmpty);
  FEditing = false;
  FState = dsBrowse;
  FRows.erase(FRows.begin() + FCur);
  // After the erase, FCur is the index of the row that followed. Deleting row 3 of rows 0 to 3
  // finds none there and falls back to row 2 or an earlier visible one.
  int i = NextVisible(FCur);
  if (i < 0) i = PriorVisible(FCur - 1);
  SetCursor(i, i < 0, i < 0, true);
}

// Takes the name of a single field; an empty one returns to insertion order. On a closed table the
// name is only kept, and OpenTable checks it.
void TFDMemTable::SetIndexFieldNames(std::string_view Value) {
  std::string name = Trim(Value);
  if (!Active()) {
    FIndexFieldNames = name;
    return;
  }
  int slot = -1;
  if (!name.empty()) {
    const TField* field = FieldByName(name);
    if (field->FieldKind() == fkCalculated) DatabaseError(Format(SCalcFieldNotSearchable, {field->FieldName()}));
    slot = field->FSlot;
  }
  // The name has been checked by now, so an error there leaves the order and any edit as they
  // were. Posting must come before the current row is remembered.
  CheckBrowseMode();
  FIndexFieldNames = name;
  FIndexSlot = slot;
  // Sorting moves the owning pointers, not the records, so the address still identifies the row
  // afterwards. The cursor follows it without a scroll event.
  const TRecord* current = FCur >= 0 ? FRows[static_cast<size_t>(FCur)].get() : nullptr;
  SortRows();
  if (current) {
    auto it = std::find_if(FRows.begin(), FRows.end(), [current](const auto& r) { return r.get() == current; });
    FCur = static_cast<int>(it - FRows.begin());
  }
}

// Takes back the new text if it cannot be applied. While Filtered is off the text is only stored,
// so a wrong one raises its error when filtering is switched on.
void TFDMemTable::SetFilter(std::string_view Value) {
  std::string previous = std::exchange(FFilter, std::string(Value));
  try {
    ApplyFilter(true);
  } catch (...) {
    FFilter = std::move(previous);
    throw;
  }
}

void TFDMemTable::SetFiltered(bool Value) {
  // Changed before ApplyFilter reads it, and restored if the filter text proves invalid.
  bool previous = std::exchange(FFiltered, Value);
  try {
    ApplyFilter(true);
  } catch (...) {
    FFiltered = previous;
    throw;
  }
}

// Turns the filter settings into a working match. Land moves to the first visible row; OpenTable
// passes false because it sets the cursor itself.
void TFDMemTable::ApplyFilter(bool Land) {
  if (!Active()) return;
  TKeyMatch match;
  // A blank filter text shows all rows even when Filtered is on.
  bool active = FFiltered && !Trim(FFilter).empty();
  if (active) {
    TFilterExpr expr;
    if (!ParseFilter(FFilter, expr)) DatabaseError(Format(SInvalidFilter, {FFilter}));
    match = MakeMatch(expr.Field, expr.Literal, !expr.Quoted);
  }
  // Everything that can reject the filter text is done. A pending edit is posted while the old
  // filter still applies, and only then is the new one put in place.
  CheckBrowseMode();
  FFilterMatch = std::move(match);
  FFilterActive = active;
  if (Land) {
    int first = NextVisible(0);
    SetCursor(first, true, first < 0, true);
  }
}

}  // namespace quil
