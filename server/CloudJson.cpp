#include "server/CloudJson.h"

#include <algorithm>

#include "foundation/json/Json.h"
#include "foundation/runtime/Cp1252.h"
#include "foundation/runtime/Utf8.h"
#include "platform/data/DataSetJson.h"

namespace quil {

namespace {

std::string AsUtf8(std::string&& Text) { return IsValidUtf8(Text) ? std::move(Text) : Cp1252ToUtf8(Text); }

TFieldType FieldTypeOf(TCloudColumnKind Kind) {
  switch (Kind) {
    case TCloudColumnKind::String:
      return ftString;
    case TCloudColumnKind::FixedChar:
      return ftFixedChar;
    case TCloudColumnKind::Integer:
      return ftInteger;
    case TCloudColumnKind::AutoInc:
      return ftAutoInc;
    case TCloudColumnKind::LargeInt:
      return ftLargeint;
    case TCloudColumnKind::Single:
      return ftSingle;
    case TCloudColumnKind::Float:
      return ftFloat;
    case TCloudColumnKind::Blob:
      return ftBlob;
    case TCloudColumnKind::Memo:
      return ftMemo;
  }
  return ftUnknown;
}

TFieldCell CellOf(TCloudValue&& Value, TCloudColumnKind Kind) {
  if (auto* i = std::get_if<int64_t>(&Value)) return *i;
  if (auto* d = std::get_if<double>(&Value)) return *d;
  if (auto* s = std::get_if<std::string>(&Value))
    return Kind == TCloudColumnKind::Blob ? std::move(*s) : AsUtf8(std::move(*s));
  return std::monostate{};
}

// {"result":[...]} around one value, filled by Put.
template <class PutValue>
std::string Envelope(PutValue&& Put) {
  TJsonObject envelope;
  Put(*envelope.GetArray("result"));
  return envelope.ToJSON();
}

// The declared width of a text column, or its longest value when the
// database holds longer ones: SQLite does not enforce widths, and a value
// must not reach the client cut.
int TextWidth(const TCloudDataSet& Data, size_t Column) {
  int width = Data.Columns[Column].Size;
  for (const TCloudRow& row : Data.Rows)
    if (const auto* s = std::get_if<std::string>(&row[Column]); s && static_cast<int>(s->size()) > width)
      width = std::max(width, Length(AsUtf8(std::string(*s))));
  return width;
}

}  // namespace

std::unique_ptr<TFDMemTable> CloudDataSetToTable(TCloudDataSet&& Data) {
  auto table = std::make_unique<TFDMemTable>();
  for (size_t c = 0; c < Data.Columns.size(); ++c) {
    const TCloudColumn& column = Data.Columns[c];
    const TFieldType type = FieldTypeOf(column.Kind);
    table->FieldDefs().Add(column.Name, type, type == ftString || type == ftFixedChar ? TextWidth(Data, c) : 0);
  }
  table->Open();
  for (TCloudRow& row : Data.Rows) {
    table->Append();
    for (size_t c = 0; c < row.size(); ++c)
      table->Fields(static_cast<int>(c))->SetCell(CellOf(std::move(row[c]), Data.Columns[c].Kind));
    table->Post();
  }
  Data.Rows.clear();
  return table;
}

std::string TextResult(std::string_view Text) {
  return Envelope([&](TJsonArray& Result) { Result.Add(std::string_view(AsUtf8(std::string(Text)))); });
}

std::string DataSetResult(TCloudDataSet&& Data) {
  TFDJSONDataSets list;
  list.Add(CloudDataSetToTable(std::move(Data)));
  return Envelope([&](TJsonArray& Result) { list.ToJson(*Result.AddArray()); });
}

std::string ErrorEnvelope(std::string_view Message) {
  TJsonObject envelope;
  envelope.SetString("error", AsUtf8(std::string(Message)));
  return envelope.ToJSON();
}

}  // namespace quil
