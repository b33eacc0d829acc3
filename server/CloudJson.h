#pragma once
// What the cloud server sends back, as JSON text (UTF-8).
//
// Every answer of a server method is the envelope
//     {"result":[<value>, ...]}
// holding the method's return values in order; the methods served here
// return one value each:
//   EchoString, ReverseString   a JSON string
//   SelectCloud                 a list of datasets (always one dataset)
//
// A list of datasets is a JSON array of datasets; a dataset is
//     {"fields":[{"name":"AD_CNPJ","type":"ftFixedChar","size":14}, ...],
//      "rows":[[<value>, ...], ...]}
// with the field types named as the memory tables name them: ftString,
// ftFixedChar (size = characters; values travel without padding),
// ftInteger, ftAutoInc, ftLargeint, ftSingle, ftFloat, ftBlob, ftMemo.
// "size" is 0 for every type but the two text types. A row holds one value
// per field, in field order: null, a JSON number for the integer and float
// types (floats in their shortest exact form; ftSingle as a float32), a
// JSON string for text, and the base64 text of the stored bytes for ftBlob
// (so stored bytes reach a file unchanged).
//
// A failure answers with the body {"error":"<message>"} and HTTP status
// 500 (a failing or unknown method), 404 (a path outside the server
// methods) or 400 (a request that is not HTTP).
#include <string>
#include <string_view>
#include <vector>

#include "server/CloudDatabase.h"

namespace quil {

// A JSON string literal of a UTF-8 text; bytes that are not UTF-8 are read
// as Windows-1252, the legacy code page of stored text.
std::string JsonString(std::string_view Text);

std::string DataSetToJson(const TCloudDataSet& Data);
std::string DataSetListToJson(const std::vector<TCloudDataSet>& List);

// The envelope around the JSON texts of a method's return values.
std::string ResultEnvelope(const std::vector<std::string>& JsonValues);
std::string ErrorEnvelope(std::string_view Message);

// The type name of a column kind, as written in "type".
std::string_view FieldTypeName(TCloudColumnKind Kind);

}  // namespace quil
