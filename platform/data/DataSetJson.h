#pragma once
// The JSON form in which datasets travel between the application server and
// the application, and the list of datasets a server method answers with.
// The server writes its answers with these functions and the application
// reads them with the same ones, so the form is defined once, here.
//
// A dataset is one JSON object:
//
//   {"fields":[{"name":"AD_CNPJ","type":"ftFixedChar","size":14},
//              {"name":"AD_VALOR","type":"ftSingle","size":0},
//              {"name":"AD_XML","type":"ftBlob","size":0}],
//    "rows":[["12345678000195",12.5,"PD94bWwgdmVyc2lvbj0iMS4wIj8+"],
//            ["12345678000195",null,null]]}
//
// "fields" lists the data fields in order: "name" (not empty, unique
// ignoring case), "type" (one of the names below) and "size" (characters of
// an ftString or ftFixedChar field, 0 for no limit; written as 0 for the
// other types and ignored for them when read; may be left out).
// "rows" holds one array per row with one value per field, in field order.
// Every value may be null; otherwise, by type:
//
//   ftString, ftFixedChar,    JSON string (UTF-8 text); an ftFixedChar value
//   ftMemo                    travels without its padding blanks
//   ftBlob                    JSON string: the bytes in Base64 (standard
//                             alphabet, padded, no line breaks)
//   ftInteger, ftAutoInc      JSON integer within 32 bits
//   ftLargeint                JSON integer within 64 bits
//   ftSingle, ftFloat         JSON number, best in its shortest exact form
//                             (an ftSingle as a single-precision number);
//                             written here through the JSON library, whose
//                             float text keeps fifteen significant digits;
//                             infinities and NaN are refused
//   ftCurrency                JSON string of the exact decimal, '.' before
//                             at most four decimals ("-1234.5678"); a JSON
//                             number is also read
//   ftDate                    JSON string "yyyy-mm-dd"
//   ftDateTime                JSON string "yyyy-mm-ddThh:nn:ss.zzz" (the
//                             seconds and milliseconds may be left out)
//   ftBoolean                 true or false
//
// A list of datasets is a JSON array of such objects. Reading applies the
// field sizes as the table does (longer text is cut). Anything else raises
// EDataSetJsonError naming what was wrong and where.
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/data/MemTable.h"

namespace quil {

class TJsonArray;
class TJsonObject;

QUIL_DECLARE_EXCEPTION(EDataSetJsonError, EDatabaseError)

// The type names of the form ("ftString", ...); "" for ftUnknown.
std::string_view FieldTypeJsonName(TFieldType Type);

// A dataset's data fields and every row, in the table's order whatever its
// filter. Neither its cursor nor its hooks are touched.
std::string DataSetToJson(const TFDMemTable& DataSet);
void DataSetToJson(const TFDMemTable& DataSet, TJsonObject& Json);
// A new open table holding the text's fields and rows, on its first row.
std::unique_ptr<TFDMemTable> DataSetFromJson(std::string_view Text);
std::unique_ptr<TFDMemTable> DataSetFromJson(const TJsonObject& Json);

// The form of one dataset written in pieces, for a dataset that is held
// neither as a table nor as text whole: the fields, then the rows value by
// value. The text reaches Sink in pieces of some tens of kilobytes; texts
// and blobs are written in slices, so no value is ever copied whole. A
// writer without a sink counts only: Finish gives the size the text would
// have, and blobs are not even encoded for it.
class TDataSetJsonWriter {
public:
  using TSink = std::function<void(std::string_view Piece)>;
  explicit TDataSetJsonWriter(TSink Sink = nullptr);
  ~TDataSetJsonWriter();
  TDataSetJsonWriter(const TDataSetJsonWriter&) = delete;
  TDataSetJsonWriter& operator=(const TDataSetJsonWriter&) = delete;

  // Every field before the first row.
  void Field(std::string_view Name, TFieldType Type, int Size);
  // A row: BeginRow, one value per field in order, EndRow.
  void BeginRow();
  void EndRow();
  void Null();
  // A text in UTF-8, whole or in parts between BeginText and EndText.
  void Text(std::string_view Utf8);
  void BeginText();
  void TextPart(std::string_view Utf8);
  void EndText();
  void Blob(std::string_view Bytes);
  void Integer(int64_t Value);
  // A float of an ftSingle or ftFloat field; EDataSetJsonError for an
  // infinity or NaN.
  void Number(TFieldType Type, std::string_view FieldName, double Value);
  void Boolean(bool Value);
  // A table's cell, as DataSetToJson writes it.
  void Cell(const TField& Field, const TFieldCell& Value);
  // Ends the dataset and hands over the rest; the size of the whole text.
  int64_t Finish();

  // A float as it is, the field's rules already applied.
  void Number(double Value);

private:
  void Put(std::string_view Text);
  void Flush();
  void Separate();

  TSink FSink;
  std::string FOut;
  int64_t FSize = 0;
  int FFields = 0;
  int64_t FRows = 0;
  int FValues = 0;
};

// A list of datasets, each owned by the list.
class TFDJSONDataSets {
public:
  TFDJSONDataSets() = default;
  TFDJSONDataSets(TFDJSONDataSets&&) noexcept = default;
  TFDJSONDataSets& operator=(TFDJSONDataSets&&) noexcept = default;

  int Count() const { return static_cast<int>(FItems.size()); }
  // EListError outside 0..Count-1.
  TFDMemTable* Items(int Index) const;
  void Add(std::unique_ptr<TFDMemTable> DataSet);
  void Clear() { FItems.clear(); }

  std::string ToJson() const;
  void ToJson(TJsonArray& Json) const;
  static TFDJSONDataSets FromJson(std::string_view Text);
  static TFDJSONDataSets FromJson(const TJsonArray& Json);

private:
  std::vector<std::unique_ptr<TFDMemTable>> FItems;
};

// Reading a list: how many datasets it holds and each one by position.
struct TFDJSONDataSetsReader {
  static int Count(const TFDJSONDataSets& List) { return List.Count(); }
  static TFDMemTable* DataSet(const TFDJSONDataSets& List, int Index) { return List.Items(Index); }
};

// Filling a list: a copy of a dataset's fields and visible rows joins it.
struct TFDJSONDataSetsWriter {
  static void Add(TFDJSONDataSets& List, const TFDMemTable& DataSet);
};

}  // namespace quil
