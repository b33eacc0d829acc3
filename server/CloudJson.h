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
// methods), 400 (a request that is not HTTP) or 503 (a server with every
// connection taken).
#include <string>
#include <string_view>

#include "platform/data/DataSetJson.h"
#include "server/CloudDatabase.h"

namespace quil {

// The envelopes: one text, one list of one dataset, or an error message.
std::string TextResult(std::string_view Text);
std::string DataSetResult(const TCloudDataSet& Data);
std::string ErrorEnvelope(std::string_view Message);

// The list of one dataset written in pieces to Sink, as the answer goes out,
// so that it is never held as text whole; without a sink it is only
// counted. The size of the whole text. EDataSetJsonError when a value
// cannot travel (an infinity).
int64_t WriteDataSetResult(const TCloudDataSet& Data, const TDataSetJsonWriter::TSink& Sink);

}  // namespace quil
