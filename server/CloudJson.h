#pragma once
// What the cloud server sends back, as JSON text (UTF-8).
//
// Every answer of a server method is the envelope
//     {"result":[<value>, ...]}
// holding the method's return values in order; the methods served here
// return one value each:
//   EchoString, ReverseString   a JSON string
//   SelectCloud                 a list of datasets (always one dataset) in
//                               the form of platform/data/DataSetJson.h,
//                               written by it
//
// Text that the database holds in another encoding than UTF-8 is read as
// Windows-1252, the legacy code page of stored text.
//
// A failure answers with the body {"error":"<message>"} and HTTP status
// 500 (a failing or unknown method), 404 (a path outside the server
// methods) or 400 (a request that is not HTTP).
#include <memory>
#include <string>
#include <string_view>

#include "platform/data/MemTable.h"
#include "server/CloudDatabase.h"

namespace quil {

// A query's answer as a table of the client's field types; the values move.
// EDatabaseError when a value does not fit its field (a duplicate column
// name, an integer outside its range).
std::unique_ptr<TFDMemTable> CloudDataSetToTable(TCloudDataSet&& Data);

// The envelopes: one text, one list of one dataset, or an error message.
std::string TextResult(std::string_view Text);
std::string DataSetResult(TCloudDataSet&& Data);
std::string ErrorEnvelope(std::string_view Message);

}  // namespace quil
