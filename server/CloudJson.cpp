/*
 * Turns data sets, plain texts and error messages into the JSON envelopes the server sends. A data
 * set goes out piece by piece through TDataSetJsonWriter: TextWidths first walks the rows to
 * settle the column widths, then the fields are written, then the rows in a second walk. The small
 * envelopes are built whole as a TJsonObject. On both ways text values pass a UTF-8 check, and
 * those that fail it are converted from Windows-1252.
 */
#include "server/CloudJson.h"

#include <algorithm>
#include <vector>

#include "foundation/json/Json.h"
#include "foundation/runtime/Cp1252.h"
#include "foundation/runtime/Utf8.h"

namespace quil {

namespace {

// The check covers the whole text: one sequence that is not UTF-8, such as a lone byte E9, makes
// every byte be read as Windows-1252, while legacy text that happens to be valid UTF-8 passes
// unchanged.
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

// {"result":[...]} around one value, filled by Put.
template <class PutValue>
std::string Envelope(PutValue&& Put) {
  TJsonObject envelope;
  Put(*envelope.GetArray("result"));
  return envelope.ToJSON();
}

// A text of the database in UTF-8, converted a slice at a time when it is
// not UTF-8 already.
void PutText(TDataSetJsonWriter& Writer, std::string_view Text) {
  if (IsValidUtf8(Text)) return Writer.Text(Text);
  // Windows-1252 has one byte a character, so a cut at any offset splits none: 150000 bytes are
  // converted as 65536, 65536 and 18928.
  constexpr size_t slice = 1 << 16;
  Writer.BeginText();
  for (size_t at = 0; at < Text.size(); at += slice) Writer.TextPart(Cp1252ToUtf8(Text.substr(at, slice)));
  Writer.EndText();
}

// The characters a text reaches the client with: one a byte when it is read
// as Windows-1252.
int SentWidth(std::string_view Text) { return IsValidUtf8(Text) ? Length(Text) : static_cast<int>(Text.size()); }

// The width of each text column: its own, or its longest value's when the
// database holds longer ones. SQLite does not enforce widths, and a value
// must not reach the client cut.
std::vector<int> TextWidths(const TCloudDataSet& Data) {
  std::vector<int> widths;
  bool text = false;
  for (const TCloudColumn& column : Data.Columns) {
    widths.push_back(column.Size);
    text = text || column.Kind == TCloudColumnKind::String || column.Kind == TCloudColumnKind::FixedChar;
  }
  // Without a text column no width can grow, and the walk over all the values is spared.
  if (!text) return widths;
  Data.Rows.ForEach([&](size_t, size_t Column, const TCloudRows::TView& Value) {
    const TCloudColumnKind kind = Data.Columns[Column].Kind;
    int& width = widths[Column];
    // A text never has more characters than bytes, so only one with more bytes than the width
    // needs counting: at width 10, a value of 11 bytes and 10 characters leaves it at 10.
    if ((kind == TCloudColumnKind::String || kind == TCloudColumnKind::FixedChar) &&
        Value.Storage == TCloudRows::TStorage::Text && Value.Bytes.size() > static_cast<size_t>(width))
      width = std::max(width, SentWidth(Value.Bytes));
  });
  return widths;
}

}  // namespace

int64_t WriteDataSetResult(const TCloudDataSet& Data, const TDataSetJsonWriter::TSink& Sink) {
  constexpr std::string_view head = R"({"result":[[)", tail = "]]}";
  if (Sink) Sink(head);
  TDataSetJsonWriter writer(Sink);
  const std::vector<int> widths = TextWidths(Data);
  for (size_t c = 0; c < Data.Columns.size(); ++c)
    writer.Field(Data.Columns[c].Name, FieldTypeOf(Data.Columns[c].Kind), widths[c]);
  // Values come one at a time, so column 0 opens a row and the last column closes it; the rows
  // must have as many values as Data has columns.
  const size_t last = Data.Columns.size() - 1;
  Data.Rows.ForEach([&](size_t, size_t Column, const TCloudRows::TView& Value) {
    if (Column == 0) writer.BeginRow();
    const TCloudColumn& column = Data.Columns[Column];
    switch (Value.Storage) {
      case TCloudRows::TStorage::Null:
        writer.Null();
        break;
      case TCloudRows::TStorage::Integer:
        writer.Integer(Value.Integer);
        break;
      case TCloudRows::TStorage::Float:
        writer.Number(FieldTypeOf(column.Kind), column.Name, Value.Float);
        break;
      // Text and blob storage both come here, and the column's kind decides the form, not the
      // storage.
      default:
        if (column.Kind == TCloudColumnKind::Blob)
          writer.Blob(Value.Bytes);
        else
          PutText(writer, Value.Bytes);
        break;
    }
    if (Column == last) writer.EndRow();
  });
  const int64_t size = writer.Finish();
  if (Sink) Sink(tail);
  return size + static_cast<int64_t>(head.size() + tail.size());
}

std::string DataSetResult(const TCloudDataSet& Data) {
  std::string text;
  WriteDataSetResult(Data, [&](std::string_view Piece) { text.append(Piece); });
  return text;
}

std::string TextResult(std::string_view Text) {
  // The converted string lives to the end of the statement, so the view on it holds while Add
  // runs.
  return Envelope([&](TJsonArray& Result) { Result.Add(std::string_view(AsUtf8(std::string(Text)))); });
}

std::string ErrorEnvelope(std::string_view Message) {
  TJsonObject envelope;
  envelope.SetString("error", AsUtf8(std::string(Message)));
  return envelope.ToJSON();
}

}  // namespace quil
