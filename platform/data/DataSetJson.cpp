/*
 * Turns tables into their JSON form and back, either as a JSON tree or as text written in pieces.
 * For writing, PutCell picks by field type which method of a row target receives a cell; TArrayRow
 * fills the tree and TDataSetJsonWriter emits text, so both follow one rule. For reading,
 * ParseRoot checks the root, DataSetFromJson defines the fields, opens the table and converts
 * every value with TakeCell, and only then loads the rows together. The writer keeps counters that
 * decide its punctuation, so it needs its fields first, then the rows, then Finish.
 */
#include "platform/data/DataSetJson.h"

#include <charconv>
#include <cmath>

#include "foundation/codecs/Codecs.h"
#include "foundation/json/Json.h"
#include "foundation/runtime/DateTime.h"
#include "foundation/runtime/Format.h"
#include "foundation/runtime/NumberText.h"

namespace quil {

// The transport reads and writes rows directly: no cursor, no hooks.
struct TDataSetRows {
  // Calculated fields are left out, and the rest keep the order of the definitions, so position j
  // here is value j of a row in the form.
  static std::vector<const TField*> DataFields(const TFDMemTable& Table) {
    std::vector<const TField*> fields;
    for (int i = 0; i < Table.FieldCount(); ++i)
      if (Table.Fields(i)->FieldKind() == fkData) fields.push_back(Table.Fields(i));
    return fields;
  }
  // Slots are counted apart for data and calculated fields, so this indexes a row's cells for a
  // data field only. With a data, a calculated and a data field, the last one has index 2 but slot
  // 1.
  static size_t Slot(const TField& Field) { return static_cast<size_t>(Field.FSlot); }
  // Walks the stored rows themselves: those hidden by a filter are included, and an edit not yet
  // posted is not, because it lives in the table's edit buffer.
  template <class Visit>
  static void ForEachRow(const TFDMemTable& Table, Visit&& Row) {
    for (const auto& record : Table.FRows) Row(record->Cells);
  }
  // The table must be open, since AddRows needs its fields and slots. The cursor is set without a
  // scroll event; with no rows, first is -1 and both ends are flagged.
  static void Load(TFDMemTable& Table, std::vector<std::vector<TFieldCell>>&& Rows) {
    Table.AddRows(std::move(Rows));
    int first = Table.NextVisible(0);
    Table.SetCursor(first, true, first < 0, false);
  }
};

namespace {

constexpr std::string_view SInvalidDataSetJson = "Invalid dataset JSON: %s";

// Being noreturn, it lets callers go on using a checked value without an else branch.
[[noreturn]] void Invalid(const std::string& What) { throw EDataSetJsonError(Format(SInvalidDataSetJson, {What})); }

struct TTypeName {
  TFieldType Type;
  std::string_view Name;
};
// Read in both directions. A type without an entry gets an empty name, and a name without an entry
// gets ftUnknown.
constexpr TTypeName TypeNames[] = {
    {ftString, "ftString"},     {ftFixedChar, "ftFixedChar"}, {ftInteger, "ftInteger"},   {ftAutoInc, "ftAutoInc"},
    {ftLargeint, "ftLargeint"}, {ftBoolean, "ftBoolean"},     {ftSingle, "ftSingle"},     {ftFloat, "ftFloat"},
    {ftCurrency, "ftCurrency"}, {ftDate, "ftDate"},           {ftDateTime, "ftDateTime"}, {ftBlob, "ftBlob"},
    {ftMemo, "ftMemo"},
};

bool IsSized(TFieldType Type) { return Type == ftString || Type == ftFixedChar; }

// The comparison is exact, so "ftstring" is not found; the caller must test for ftUnknown.
TFieldType FieldTypeOfName(std::string_view Name) {
  for (const auto& t : TypeNames)
    if (t.Name == Name) return t.Type;
  return ftUnknown;
}

// --- Dates as ISO text -------------------------------------------------------------

std::string DateText(TDateTime Value, bool WithTime) {
  uint16_t y, m, d, h, n, s, z;
  DecodeDateTime(Value, y, m, d, h, n, s, z);
  // The zero padding matters because ParseDateText reads fixed widths. 5 March 2024 at 14:07:09.25
  // becomes "2024-03-05T14:07:09.250", or "2024-03-05" without the time.
  if (!WithTime) return Format("%.4d-%.2d-%.2d", {y, m, d});
  return Format("%.4d-%.2d-%.2dT%.2d:%.2d:%.2d.%.3d", {y, m, d, h, n, s, z});
}

// Reads exactly Count digits at Pos.
bool Digits(std::string_view Text, size_t& Pos, size_t Count, int& Value) {
  // from_chars works on raw pointers, so the end of the text must be checked first.
  if (Pos + Count > Text.size()) return false;
  auto [end, ec] = std::from_chars(Text.data() + Pos, Text.data() + Pos + Count, Value);
  // from_chars stops at the first character it cannot use: "7:" read for two digits ends one early
  // and is refused. Pos moves only on success.
  if (ec != std::errc() || end != Text.data() + Pos + Count) return false;
  Pos += Count;
  return true;
}

bool Expect(std::string_view Text, size_t& Pos, char C) {
  if (Pos >= Text.size() || Text[Pos] != C) return false;
  ++Pos;
  return true;
}

// "yyyy-mm-dd", for a DateTime optionally followed by "Thh:nn[:ss[.zzz]]".
bool ParseDateText(std::string_view Text, bool WithTime, TDateTime& Value) {
  size_t pos = 0;
  // The time parts start at zero, so those left out of the text mean zero.
  int y, m, d, h = 0, n = 0, s = 0, z = 0;
  if (!Digits(Text, pos, 4, y) || !Expect(Text, pos, '-') || !Digits(Text, pos, 2, m) || !Expect(Text, pos, '-') ||
      !Digits(Text, pos, 2, d))
    return false;
  // A date and time may stop after the date and then means midnight. Once more text follows, the
  // hour and minute are both required.
  if (WithTime && pos < Text.size()) {
    if (!Expect(Text, pos, 'T') || !Digits(Text, pos, 2, h) || !Expect(Text, pos, ':') || !Digits(Text, pos, 2, n))
      return false;
    if (pos < Text.size() && (!Expect(Text, pos, ':') || !Digits(Text, pos, 2, s))) return false;
    if (pos < Text.size() && (!Expect(Text, pos, '.') || !Digits(Text, pos, 3, z))) return false;
  }
  // Left-over text is refused: "2024-03-05T10:00" for an ftDate stops at 10 of 16 characters. A
  // false result from TryEncodeDateTime refuses the text too.
  return pos == Text.size() && TryEncodeDateTime(y, m, d, h, n, s, z, Value);
}

// --- One value ----------------------------------------------------------------------

// A float of the form: an ftSingle as the shortest text of the single, not
// of the double that holds it; infinities and NaN refused.
double FormNumber(TFieldType Type, std::string_view FieldName, double Value) {
  if (!std::isfinite(Value))
    Invalid(Format("field '%s' holds %s, which JSON cannot carry", {FieldName, FloatToStr(Value)}));
  // A single 0.1 is held in a double as 0.10000000149011612. Its shortest text as a single is
  // "0.1", and reading that back gives the double 0.1, so the JSON shows no digits the single
  // never had.
  if (Type == ftSingle) {
    char buffer[32];
    auto end = std::to_chars(buffer, buffer + sizeof buffer, static_cast<float>(Value)).ptr;
    std::from_chars(buffer, end, Value);
  }
  return Value;
}

// A cell's value as the form writes it, handed to Out as a null, a text, a
// blob, an integer, a number or a Boolean.
template <class Out>
void PutCell(Out& Row, const TField& Field, const TFieldCell& Cell) {
  // Index 0 is the null alternative. It must be handled before the switch, because std::get for a
  // value type throws on a null cell.
  if (Cell.index() == 0) return Row.Null();
  switch (Field.DataType()) {
    case ftBlob:
      // The raw bytes are handed over; each target encodes them itself, which lets the piecewise
      // writer work in slices or merely count.
      return Row.Blob(std::get<std::string>(Cell));
    case ftInteger:
    case ftAutoInc:
    case ftLargeint:
      return Row.Integer(std::get<int64_t>(Cell));
    case ftSingle:
    case ftFloat:
      return Row.Number(FormNumber(Field.DataType(), Field.FieldName(), std::get<double>(Cell)));
    case ftCurrency:
      // Sent as text so the decimal does not pass through a double. TakeCell reads it with the
      // same format settings.
      return Row.Text(CurrToStr(std::get<Currency>(Cell), JSONFormatSettings()));
    case ftDate:
    case ftDateTime:
      return Row.Text(DateText(std::get<double>(Cell), Field.DataType() == ftDateTime));
    case ftBoolean:
      return Row.Boolean(std::get<bool>(Cell));
    default:
      return Row.Text(std::get<std::string>(Cell));
  }
}

// The values of a row into a JSON array.
struct TArrayRow {
  TJsonArray& Row;
  // The cast selects the overload for objects, where a null pointer stands for JSON null.
  void Null() { Row.Add(static_cast<TJsonObject*>(nullptr)); }
  void Text(std::string_view Value) { Row.Add(Value); }
  void Blob(std::string_view Bytes) { Row.Add(std::string_view(EncodeBase64(Bytes))); }
  void Integer(int64_t Value) { Row.Add(Value); }
  void Number(double Value) { Row.Add(Value); }
  void Boolean(bool Value) { Row.Add(Value); }
};

// The JSON text of a number, as the JSON library writes it.
std::string NumberJson(double Value) {
  // Going through a JSON value gives piecewise output the same number text as the library writes.
  TJsonDataValue cell{};
  cell.SetFloatValue(Value);
  return cell.GetValue();
}

// The reverse of PutCell. Null is accepted for every type; otherwise the kind of the JSON value
// must suit the field. RowIndex serves the error message only and counts from 0.
TFieldCell TakeCell(const TJsonDataValue& Value, const TField& Field, int RowIndex) {
  if (Value.IsNull()) return std::monostate{};
  TJsonDataType kind = Value.Typ();
  // It always throws; the declared result type only lets each case write "return wrong(...)".
  auto wrong = [&](std::string_view Expected) -> TFieldCell {
    Invalid(Format("row %d, field '%s': %s expected, %s found",
                   {RowIndex, Field.FieldName(), Expected, JsonDataTypeName(kind)}));
  };
  // The unsigned kind is kept out of integer, so such a value is refused for integer fields but
  // still accepted for float and currency fields.
  bool integer = kind == jdtInt || kind == jdtLong;
  bool number = integer || kind == jdtULong || kind == jdtFloat;
  switch (Field.DataType()) {
    case ftString:
    case ftFixedChar:
    case ftMemo:
      if (kind != jdtString) return wrong("text");
      return std::string(Value.StringView());
    case ftBlob: {
      std::string bytes;
      if (kind != jdtString || !DecodeBase64Exact(Value.StringView(), bytes)) return wrong("Base64 text");
      return bytes;
    }
    case ftInteger:
    case ftAutoInc:
    case ftLargeint: {
      if (!integer) return wrong(Field.DataType() == ftLargeint ? "a 64-bit integer" : "a 32-bit integer");
      int64_t v = Value.GetLongValue();
      // 2147483648 passes for an ftLargeint and is refused here for an ftInteger. Without this
      // test the field's own range check would raise the more general EDatabaseError, without the
      // row number.
      if (Field.DataType() != ftLargeint && (v < INT32_MIN || v > INT32_MAX)) return wrong("a 32-bit integer");
      return v;
    }
    case ftSingle:
    case ftFloat:
      if (!number) return wrong("a number");
      return Value.GetFloatValue();
    case ftCurrency: {
      Currency c;
      if (kind == jdtString && TryStrToCurr(Value.StringView(), c, JSONFormatSettings())) return c;
      // A number is converted from its text, so both forms go through the same decimal parser.
      if (number && TryStrToCurr(Value.GetValue(), c, JSONFormatSettings())) return c;
      return wrong("a decimal");
    }
    case ftDate:
    case ftDateTime: {
      bool withTime = Field.DataType() == ftDateTime;
      TDateTime d;
      if (kind != jdtString || !ParseDateText(Value.StringView(), withTime, d))
        return wrong(withTime ? "a date and time" : "a date");
      return d;
    }
    case ftBoolean:
      if (kind != jdtBool) return wrong("true or false");
      return Value.GetBoolValue();
    // Each type in TypeNames has a case above, so fields read by DataSetFromJson do not reach
    // this.
    default:
      return std::monostate{};
  }
}

// A missing member and one of another kind give the same error. The result refers into Json and
// must not outlive it.
const TJsonArray& MemberArray(const TJsonObject& Json, std::string_view Name) {
  const TJsonDataValue* item = Json.FindItem(Name);
  if (!item || item->Typ() != jdtArray) Invalid(Format("the member \"%s\" must be an array", {Name}));
  return *item->GetArrayValue();
}

// Parser errors are turned into the dataset error, so callers need to catch one type only.
template <class Root>
std::unique_ptr<Root> ParseRoot(std::string_view Text, std::string_view What) {
  std::unique_ptr<TJsonBaseObject> root;
  try {
    root = TJsonBaseObject::ParseUtf8(Text);
  } catch (const EJsonException& e) {
    Invalid(e.Message());
  }
  auto* typed = dynamic_cast<Root*>(root.get());
  if (!typed) Invalid(Format("%s expected", {What}));
  // Ownership is let go only after the cast has succeeded; until then root still frees the object
  // if Invalid throws.
  root.release();
  return std::unique_ptr<Root>(typed);
}

}  // namespace

std::string_view FieldTypeJsonName(TFieldType Type) {
  for (const auto& t : TypeNames)
    if (t.Type == Type) return t.Name;
  return {};
}

void DataSetToJson(const TFDMemTable& DataSet, TJsonObject& Json) {
  // The same list drives the definitions and every row, which keeps value j beneath definition j.
  std::vector<const TField*> fields = TDataSetRows::DataFields(DataSet);
  TJsonArray* defs = Json.GetArray("fields");
  for (const TField* f : fields) {
    TJsonObject* def = defs->AddObject();
    def->SetString("name", f->FieldName());
    def->SetString("type", FieldTypeJsonName(f->DataType()));
    def->SetInt("size", IsSized(f->DataType()) ? f->Size() : 0);
  }
  TJsonArray* rows = Json.GetArray("rows");
  TDataSetRows::ForEachRow(DataSet, [&](const std::vector<TFieldCell>& Cells) {
    TArrayRow row{*rows->AddArray()};
    for (const TField* f : fields) PutCell(row, *f, Cells[TDataSetRows::Slot(*f)]);
  });
}

std::string DataSetToJson(const TFDMemTable& DataSet) {
  TJsonObject json;
  DataSetToJson(DataSet, json);
  return json.ToJSON();
}

// All rows are converted before the first one joins the table. An error at any step throws and
// frees the new table, so no half-filled table is returned.
std::unique_ptr<TFDMemTable> DataSetFromJson(const TJsonObject& Json) {
  const TJsonArray& defs = MemberArray(Json, "fields");
  const TJsonArray& rows = MemberArray(Json, "rows");
  // Checked here because Open would report missing fields as a plain EDatabaseError.
  if (defs.Count() == 0) Invalid("a dataset needs at least one field");
  auto table = std::make_unique<TFDMemTable>();
  for (int i = 0; i < defs.Count(); ++i) {
    const TJsonObject* def = defs.Types(i) == jdtObject ? defs.GetObject(i) : nullptr;
    if (!def) Invalid(Format("field %d must be an object", {i}));
    // A member is read only once its kind is known: the JSON library's own
    // cast error would escape callers that catch the dataset error.
    const std::string name = def->Types("name") == jdtString ? def->GetString("name") : std::string();
    if (name.empty()) Invalid(Format("field %d needs a name", {i}));
    // FieldDefs().Add would also refuse the name, but with the base exception that callers of this
    // form may not catch.
    if (table->FieldDefs().IndexOf(name) >= 0) Invalid(Format("field '%s' appears twice", {name}));
    if (def->Types("type") != jdtString) Invalid(Format("field '%s' needs a type", {name}));
    const std::string typeName = def->GetString("type");
    TFieldType type = FieldTypeOfName(typeName);
    if (type == ftUnknown) Invalid(Format("field '%s' has an unknown type \"%s\"", {name, typeName}));
    int size = 0;
    if (def->Contains("size")) {
      TJsonDataType kind = def->Types("size");
      // -1 sends a size of the wrong kind down the same error path as a negative one.
      int64_t v = kind == jdtInt || kind == jdtLong ? def->GetLong("size") : -1;
      if (v < 0 || v > INT32_MAX) Invalid(Format("field '%s' has an invalid size", {name}));
      size = static_cast<int>(v);
    }
    table->FieldDefs().Add(name, type, IsSized(type) ? size : 0);
  }
  // Fields and their slots exist only after opening, and the row loop below needs both.
  table->Open();

  std::vector<const TField*> fields = TDataSetRows::DataFields(*table);
  std::vector<std::vector<TFieldCell>> cells(static_cast<size_t>(rows.Count()));
  for (int r = 0; r < rows.Count(); ++r) {
    const TJsonArray* row = rows.Types(r) == jdtArray ? rows.GetArray(r) : nullptr;
    if (!row) Invalid(Format("row %d must be an array", {r}));
    // A short row is refused, not filled up with nulls, so values cannot slip under the wrong
    // field.
    if (row->Count() != defs.Count())
      Invalid(Format("row %d has %d values for %d fields", {r, row->Count(), defs.Count()}));
    auto& line = cells[static_cast<size_t>(r)];
    line.resize(fields.size());
    for (size_t j = 0; j < fields.size(); ++j)
      line[TDataSetRows::Slot(*fields[j])] = TakeCell(*row->Items(static_cast<int>(j)), *fields[j], r);
  }
  TDataSetRows::Load(*table, std::move(cells));
  return table;
}

std::unique_ptr<TFDMemTable> DataSetFromJson(std::string_view Text) {
  // The parsed tree lives until this whole expression ends, which covers the call that reads from
  // it.
  return DataSetFromJson(*ParseRoot<TJsonObject>(Text, "an object"));
}

// --- Written in pieces -------------------------------------------------------------

namespace {

// Text is handed to the sink once this much has gathered, and texts and
// blobs are written in slices of it (a multiple of three: base64 slices
// join as one).
constexpr size_t PieceSize = 3 << 14;

}  // namespace

// The extra room takes the short text that carries the buffer past the threshold; a long slice can
// still make it grow.
TDataSetJsonWriter::TDataSetJsonWriter(TSink Sink) : FSink(std::move(Sink)) { FOut.reserve(PieceSize + 256); }

TDataSetJsonWriter::~TDataSetJsonWriter() = default;

// The text is appended before the size test, so a piece given to the sink may be longer than
// PieceSize.
void TDataSetJsonWriter::Put(std::string_view Text) {
  FOut.append(Text);
  if (FOut.size() >= PieceSize) Flush();
}

// The size is added with or without a sink. The view passed to the sink is good only during the
// call, since the buffer is cleared right after.
void TDataSetJsonWriter::Flush() {
  FSize += static_cast<int64_t>(FOut.size());
  if (FSink && !FOut.empty()) FSink(FOut);
  FOut.clear();
}

void TDataSetJsonWriter::Field(std::string_view Name, TFieldType Type, int Size) {
  if (FRows) Invalid("a field after the rows");
  // The first field also opens the object and the "fields" array; later ones begin with a comma.
  Put(FFields++ == 0 ? "{\"fields\":[{\"name\":\"" : ",{\"name\":\"");
  Put(TJsonBaseObject::StrToJSONStr(Name));
  Put("\",\"type\":\"");
  Put(FieldTypeJsonName(Type));
  Put("\",\"size\":");
  Put(std::to_string(IsSized(Type) ? Size : 0));
  Put("}");
}

void TDataSetJsonWriter::BeginRow() {
  if (FFields == 0) Invalid("a dataset needs at least one field");
  // The first row also closes "fields" and opens "rows". Resetting FValues keeps a comma from
  // preceding the row's first value.
  Put(FRows++ == 0 ? "],\"rows\":[[" : ",[");
  FValues = 0;
}

void TDataSetJsonWriter::EndRow() { Put("]"); }

// Must run exactly once per value, before its text. For texts BeginText does it, so TextPart can
// be called repeatedly.
void TDataSetJsonWriter::Separate() {
  if (FValues++ > 0) Put(",");
}

void TDataSetJsonWriter::Null() {
  Separate();
  Put("null");
}

void TDataSetJsonWriter::Text(std::string_view Utf8) {
  BeginText();
  TextPart(Utf8);
  EndText();
}

void TDataSetJsonWriter::BeginText() {
  Separate();
  Put("\"");
}

void TDataSetJsonWriter::TextPart(std::string_view Utf8) {
  // Escaping slice by slice limits the size of the escaped copy; an empty text adds nothing
  // between the quotes.
  for (size_t at = 0; at < Utf8.size(); at += PieceSize) Put(TJsonBaseObject::StrToJSONStr(Utf8.substr(at, PieceSize)));
}

void TDataSetJsonWriter::EndText() { Put("\""); }

void TDataSetJsonWriter::Blob(std::string_view Bytes) {
  Separate();
  Put("\"");
  // Four bytes count as (4 + 2) / 3 * 4 = 8 characters, the padded length. The quotes are counted
  // through Put.
  if (!FSink) {
    // Counting only: base64 is four bytes for every three begun.
    FSize += static_cast<int64_t>((Bytes.size() + 2) / 3 * 4);
  } else {
    // A full slice of 49152 bytes becomes 65536 characters without padding, so only the last slice
    // can end in "=".
    for (size_t at = 0; at < Bytes.size(); at += PieceSize) {
      AppendBase64(FOut, Bytes.substr(at, PieceSize));
      // AppendBase64 bypasses Put, so the threshold has to be tested here.
      if (FOut.size() >= PieceSize) Flush();
    }
  }
  Put("\"");
}

void TDataSetJsonWriter::Integer(int64_t Value) {
  Separate();
  // The longest value, -9223372036854775808, takes 20 characters.
  char text[24];
  Put(std::string_view(text, static_cast<size_t>(std::to_chars(text, text + sizeof text, Value).ptr - text)));
}

void TDataSetJsonWriter::Number(TFieldType Type, std::string_view FieldName, double Value) {
  // PutCell applies FormNumber itself and calls the one-argument overload, so a table's cell is
  // not converted twice.
  Number(FormNumber(Type, FieldName, Value));
}

void TDataSetJsonWriter::Number(double Value) {
  Separate();
  Put(NumberJson(Value));
}

void TDataSetJsonWriter::Boolean(bool Value) {
  Separate();
  Put(Value ? "true" : "false");
}

void TDataSetJsonWriter::Cell(const TField& Field, const TFieldCell& Value) { PutCell(*this, Field, Value); }

int64_t TDataSetJsonWriter::Finish() {
  if (FFields == 0) Invalid("a dataset needs at least one field");
  // Without rows, BeginRow never closed "fields", so that is done here together with an empty
  // "rows". No counter is reset: one writer makes one dataset.
  Put(FRows == 0 ? "],\"rows\":[]}" : "]}");
  Flush();
  return FSize;
}

// --- The list ---------------------------------------------------------------------

TFDMemTable* TFDJSONDataSets::Items(int Index) const {
  // The pointer returned below stays owned by the list.
  if (Index < 0 || Index >= Count()) throw EListError(Format("List index out of bounds (%d)", {Index}));
  return FItems[static_cast<size_t>(Index)].get();
}

void TFDJSONDataSets::Add(std::unique_ptr<TFDMemTable> DataSet) { FItems.push_back(std::move(DataSet)); }

void TFDJSONDataSets::ToJson(TJsonArray& Json) const {
  for (const auto& d : FItems) DataSetToJson(*d, *Json.AddObject());
}

std::string TFDJSONDataSets::ToJson() const {
  TJsonArray json;
  ToJson(json);
  return json.ToJSON();
}

TFDJSONDataSets TFDJSONDataSets::FromJson(const TJsonArray& Json) {
  TFDJSONDataSets list;
  for (int i = 0; i < Json.Count(); ++i) {
    // The kind alone is not enough: an entry of object kind may hold a null pointer, which is
    // refused too.
    if (Json.Types(i) != jdtObject || !Json.GetObject(i)) Invalid(Format("dataset %d must be an object", {i}));
    list.Add(DataSetFromJson(*Json.GetObject(i)));
  }
  return list;
}

TFDJSONDataSets TFDJSONDataSets::FromJson(std::string_view Text) {
  return FromJson(*ParseRoot<TJsonArray>(Text, "an array of datasets"));
}

void TFDJSONDataSetsWriter::Add(TFDJSONDataSets& List, const TFDMemTable& DataSet) {
  auto copy = std::make_unique<TFDMemTable>();
  // The new table is closed, so AppendData gives it the source's data fields and opens it. The
  // source must be open; it keeps its rows because it is const.
  copy->AppendData(DataSet);
  List.Add(std::move(copy));
}

}  // namespace quil
