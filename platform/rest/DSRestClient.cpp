#include "platform/rest/DSRestClient.h"

#include <algorithm>
#include <utility>

#include "foundation/codecs/Codecs.h"
#include "foundation/json/Json.h"
#include "foundation/runtime/Format.h"
#include "foundation/runtime/Utf8.h"
#include "net/http/HttpSend.h"

namespace quil {

namespace {

constexpr std::string_view SCannotReach = "Cannot reach the server at %s: %s";
constexpr std::string_view SCallTooLong =
    "The server at %s made no progress for %s ms (or moved fewer than %s bytes in twice that); the call was stopped";
constexpr std::string_view SAnswerTooLarge =
    "The answer of the server at %s holds more than %s bytes; the call was stopped";
constexpr std::string_view SCallStopped = "The call to the server at %s was stopped";
constexpr std::string_view SServerError = "The server answered %d %s: %s";
constexpr std::string_view SMalformedAnswer = "Malformed answer from the server: %s";
constexpr std::string_view SParameterKind = "Parameter '%s' of type %s holds %s, not %s";
constexpr std::string_view SNoCommandText = "The command text \"%s\" does not name a class and a method";

bool IsResult(int Direction) { return Direction != DSParamInput; }

// The message of an {"error":"..."} body, or the body itself.
std::string ErrorText(std::string_view Body) {
  try {
    auto root = TJsonBaseObject::ParseUtf8(Body);
    if (auto* object = dynamic_cast<TJsonObject*>(root.get()); object && object->Types("error") == jdtString)
      return object->GetString("error");
  } catch (const EJsonException&) {
  }
  return std::string(Body);
}

// An answer's body that never grows past the answer limit: the bytes past
// it are dropped, as the transfer is being stopped then, and its room grows
// up to the limit and no further, so that an answer that never ends takes
// about the limit and not twice it.
class TAnswerStream : public TMemoryStream {
public:
  explicit TAnswerStream(int64_t Limit) : FLimit(Limit) {}
  int64_t Write(const void* Buffer, int64_t Count) override {
    if (FLimit <= 0 || Count <= 0) return TMemoryStream::Write(Buffer, Count);
    const int64_t kept = std::clamp<int64_t>(FLimit - Position(), 0, Count);
    FOver = FOver || kept < Count;
    MakeRoom(Position() + kept);
    TMemoryStream::Write(Buffer, kept);
    return Count;
  }
  // The length the head announces: room for it at once when the limit
  // allows it (when it does not, the transfer is stopped anyway).
  void Reserve(int64_t Count) override {
    if (FLimit <= 0) return TMemoryStream::Reserve(Count);
    if (Count > 0 && Count <= FLimit - Position()) MakeRoom(Position() + Count, true);
  }
  // Packets straight into the memory while they fit in the limit; past it,
  // through Write, which drops them.
  int64_t WriteFrom(int64_t Count, const TFillBuffer& Fill) override {
    if (FLimit <= 0) return TMemoryStream::WriteFrom(Count, Fill);
    const int64_t kept = std::clamp<int64_t>(FLimit - Position(), 0, Count);
    if (kept == 0 || Position() != Size()) return TStream::WriteFrom(Count, Fill);
    MakeRoom(Position() + std::min<int64_t>(kept, 64 * 1024));
    return TMemoryStream::WriteFrom(kept, Fill);
  }
  bool Over() const { return FOver; }

private:
  // Room for End bytes: the least of the limit, its half, its quarter...
  // that holds twice the room so far. The room doubles, as a string's does,
  // but its last step is from half the limit to the limit, copying half of
  // it. A length the head announced is taken exactly, when that is no less
  // than twice the room (a string would round it up to that).
  void MakeRoom(int64_t End, bool Exact = false) {
    const auto end = static_cast<size_t>(End);
    if (end <= FData.capacity()) return;
    if (Exact && end >= 2 * FData.capacity()) return FData.reserve(end);
    const size_t least = std::max(end, 2 * FData.capacity());
    auto room = static_cast<size_t>(FLimit);
    while (room / 2 >= least) room /= 2;
    FData.reserve(std::max(room, end));
  }

  int64_t FLimit;
  bool FOver = false;
};

}  // namespace

// --- Connection ----------------------------------------------------------------------

TDSRestConnection::TDSRestConnection(TComponent* AOwner) : TComponent(AOwner) {}

std::string TDSRestConnection::BaseURL() const {
  std::string host = FHost.find(':') != std::string::npos ? "[" + FHost + "]" : FHost;
  return FProtocol + "://" + host + ":" + std::to_string(FPort) + "/" + FDatasnapContext + FRESTContext;
}

TDSRestWatch::TDSRestWatch(TDSRestConnection& Connection)
    : FConnection(Connection), FOuter(std::exchange(Connection.FWatch, this)) {}

TDSRestWatch::~TDSRestWatch() { FConnection.FWatch = FOuter; }

TDSRestConnection::TResponse TDSRestConnection::Request(std::string_view Verb, std::string_view Path,
                                                        std::string_view Body) {
  TDSRestWatch* const watch = FWatch;
  if (watch) {
    if (watch->Stopped()) throw EDSRestError(Format(SCallStopped, {BaseURL()}));
    watch->FReceived = 0;
    watch->FAnnounced = 0;
  }
  if (FLoginPrompt && !FLoggedIn && OnLogin) {
    OnLogin(*this, FUserName, FPassword);
    FLoggedIn = true;
  }
  const std::string url = BaseURL() + std::string(Path);
  TResponse response;
  response.Http = std::make_unique<THTTPSend>();
  auto answer = std::make_unique<TAnswerStream>(FAnswerLimit);
  THTTPSend& http = *response.Http;
  http.SetOutputStream(answer.get());
  // The request is bounded by its progress, as every exchange of the
  // library's sockets is: a server that sends its answer a byte at a time
  // is stopped within a few idle times, one that sends a large answer
  // steadily is read to its end, however long it takes.
  const int idle = FCallTimeLimit > 0 && (FTimeout <= 0 || FCallTimeLimit < FTimeout) ? FCallTimeLimit : FTimeout;
  http.SetTimeout(idle);
  http.SetKeepAlive(false);
  http.SetProtocol("1.1");
  http.SetUserName(FUserName);
  http.SetPassword(FPassword);
  if (!Body.empty()) {
    http.Document().WriteBuffer(Body.data(), static_cast<int64_t>(Body.size()));
    http.SetMimeType("application/json");
  }
  // Every step of the socket, and every quarter of a second of a wait, looks
  // at the bytes received; past the answer limit the request is stopped as
  // an abort from outside stops it. A server that never ends its answer is
  // stopped so, and so is the request a watch stops; the watch sees the
  // bytes as they come.
  TTCPBlockSocket& socket = http.Sock();
  bool large = false;
  socket.SetHeartbeatRate(250);
  socket.SetOnHeartbeat([&](TObject*) {
    large = large || (FAnswerLimit > 0 && socket.RecvCounter() > FAnswerLimit);
    if (watch) {
      watch->FReceived = socket.RecvCounter();
      watch->FAnnounced = http.DownloadSize();
    }
    if (large || (watch && watch->Stopped())) http.Abort();
  });
  const bool done = http.HTTPMethod(Verb, url);
  socket.SetOnHeartbeat(nullptr);
  socket.SetHeartbeatRate(0);
  if (watch) watch->FReceived = socket.RecvCounter();
  if (!done && watch && watch->Stopped()) throw EDSRestError(Format(SCallStopped, {BaseURL()}));
  if (!done && !large && socket.LastError() == WSAETIMEDOUT)
    throw EDSRestError(
        Format(SCallTooLong, {BaseURL(), std::to_string(idle), std::to_string(TProgressBound::LeastBytes)}));
  if (large || answer->Over()) throw EDSRestError(Format(SAnswerTooLarge, {BaseURL(), std::to_string(FAnswerLimit)}));
  if (!done) {
    const std::string reason = http.Sock().LastError() != 0 ? http.Sock().LastErrorDesc() : "no answer";
    throw EDSRestError(Format(SCannotReach, {BaseURL(), reason}));
  }
  response.Status = http.ResultCode();
  response.Reason = http.ResultString();
  http.SetOutputStream(nullptr);
  response.Answer = std::move(answer);
  return response;
}

TDSRestConnection::TResponse::TResponse() = default;
TDSRestConnection::TResponse::TResponse(TResponse&&) noexcept = default;
TDSRestConnection::TResponse::~TResponse() = default;

std::string_view TDSRestConnection::TResponse::Body() const {
  return Answer ? std::string_view(Answer->Bytes()) : std::string_view();
}

// --- Parameter -----------------------------------------------------------------------

TDSRestParameter::TDSRestParameter(const TDSRestParameterMetaData& MetaData)
    : FName(MetaData.Name),
      FDirection(MetaData.Direction),
      FDataType(MetaData.DataType),
      FTypeName(MetaData.TypeName) {}

TDSRestParameter::~TDSRestParameter() { Reset(); }

void TDSRestParameter::Reset() {
  if (FOwnsJson) delete FJson;
  FJson = nullptr;
  FOwnsJson = false;
  FText.clear();
  FBoolean = false;
  FKind = Kind::Null;
}

void TDSRestParameter::WrongKind(std::string_view Wanted) const {
  static constexpr std::string_view names[] = {"null", "a text", "a Boolean", "a JSON value"};
  throw EDSRestError(Format(SParameterKind, {FName, FTypeName, names[static_cast<int>(FKind)], Wanted}));
}

void TDSRestParameter::SetNull() { Reset(); }

std::string TDSRestParameter::GetWideString() const {
  if (FKind != Kind::Text) WrongKind("a text");
  return FText;
}

void TDSRestParameter::SetWideString(std::string_view Value) {
  Reset();
  FKind = Kind::Text;
  FText = Value;
}

bool TDSRestParameter::GetBoolean() const {
  if (FKind != Kind::Boolean) WrongKind("a Boolean");
  return FBoolean;
}

void TDSRestParameter::SetBoolean(bool Value) {
  Reset();
  FKind = Kind::Boolean;
  FBoolean = Value;
}

TJsonBaseObject* TDSRestParameter::GetJSONValue() const {
  if (FKind != Kind::Json && FKind != Kind::Null) WrongKind("a JSON value");
  return FJson;
}

std::unique_ptr<TJsonBaseObject> TDSRestParameter::ReleaseJSONValue() {
  TJsonBaseObject* value = GetJSONValue();
  if (!FOwnsJson) return nullptr;
  FOwnsJson = false;
  return std::unique_ptr<TJsonBaseObject>(value);
}

void TDSRestParameter::SetJSONValue(TJsonBaseObject* Value, bool Owns) {
  if (Value == FJson) {
    FOwnsJson = Value && Owns;
    return;
  }
  Reset();
  if (!Value) return;
  FKind = Kind::Json;
  FJson = Value;
  FOwnsJson = Owns;
}

std::string TDSRestParameter::JsonText() const {
  switch (FKind) {
    case Kind::Null:
      return "null";
    case Kind::Boolean:
      return FBoolean ? "true" : "false";
    case Kind::Json:
      return FJson->ToJSON();
    case Kind::Text:
      break;
  }
  return "\"" + TJsonBaseObject::StrToJSONStr(FText) + "\"";
}

std::string TDSRestParameter::PathText() const { return EncodeURLElement(FKind == Kind::Text ? FText : JsonText()); }

// --- Command -------------------------------------------------------------------------

TDSRestCommand::TDSRestCommand(TDSRestConnection& Connection) : FConnection(Connection) {}

TDSRestCommand::~TDSRestCommand() = default;

void TDSRestCommand::Prepare(std::span<const TDSRestParameterMetaData> MetaData) {
  FParameters.clear();
  for (const auto& m : MetaData) FParameters.push_back(std::make_unique<TDSRestParameter>(m));
}

TDSRestParameter& TDSRestCommand::Parameters(int Ordinal) const {
  if (Ordinal < 0 || Ordinal >= ParameterCount()) throw EListError(Format("List index out of bounds (%d)", {Ordinal}));
  return *FParameters[static_cast<size_t>(Ordinal)];
}

std::string TDSRestCommand::RequestPath(std::string_view RequestFilter, bool Cached) const {
  const size_t dot = FText.find('.');
  if (dot == std::string::npos || dot == 0 || dot + 1 == FText.size())
    throw EDSRestError(Format(SNoCommandText, {FText}));
  std::string path = EncodeURLElement(FText.substr(0, dot)) + "/" + EncodeURLElement(FText.substr(dot + 1));
  const bool post = SameText(FRequestType, "POST");
  for (const auto& p : FParameters)
    if (p->Direction() == DSParamInput && !(post && p->DataType() == DSTypeJsonValue)) path += "/" + p->PathText();
  std::string query(RequestFilter);
  if (Cached) query += (query.empty() ? "" : "&") + std::string("cache=true");
  if (!query.empty()) path += "?" + query;
  return path;
}

std::string TDSRestCommand::RequestBody() const {
  std::vector<const TDSRestParameter*> values;
  for (const auto& p : FParameters)
    if (p->Direction() == DSParamInput && p->DataType() == DSTypeJsonValue) values.push_back(p.get());
  if (values.empty()) return {};
  if (values.size() == 1) return values.front()->JsonText();
  std::string body = "[";
  for (size_t i = 0; i < values.size(); ++i) body += (i ? "," : "") + values[i]->JsonText();
  return body + "]";
}

void TDSRestCommand::Execute(std::string_view RequestFilter) { Run(RequestFilter, false); }

void TDSRestCommand::ExecuteCache(std::string_view RequestFilter) { Run(RequestFilter, true); }

void TDSRestCommand::Run(std::string_view RequestFilter, bool Cached) {
  FFreeOnExecute.clear();
  for (const auto& p : FParameters)
    if (IsResult(p->Direction())) p->SetNull();
  const bool post = SameText(FRequestType, "POST");
  TDSRestConnection::TResponse response = FConnection.Request(post ? "POST" : "GET", RequestPath(RequestFilter, Cached),
                                                              post ? RequestBody() : std::string());
  if (response.Status != 200)
    throw EDSRestError(Format(SServerError, {response.Status, response.Reason, ErrorText(response.Body())}));

  std::unique_ptr<TJsonBaseObject> root;
  try {
    root = TJsonBaseObject::ParseUtf8(response.Body());
  } catch (const EJsonException& e) {
    throw EDSRestError(Format(SMalformedAnswer, {e.Message()}));
  }
  auto* object = dynamic_cast<TJsonObject*>(root.get());
  if (!object || object->Types("result") != jdtArray)
    throw EDSRestError(Format(SMalformedAnswer, {"a {\"result\":[...]} object expected"}));
  TJsonArray& result = *object->GetArray("result");
  // Containers are taken out of the answer, which closes the gap they leave.
  int index = 0;
  int read = 0;
  for (const auto& p : FParameters) {
    if (!IsResult(p->Direction())) continue;
    if (index >= result.Count())
      throw EDSRestError(Format(SMalformedAnswer, {Format("%d values where more results were expected", {read})}));
    ++read;
    const TJsonDataValue& value = *result.Items(index);
    switch (value.Typ()) {
      case jdtString:
        p->SetWideString(value.StringView());
        break;
      case jdtBool:
        p->SetBoolean(value.GetBoolValue());
        break;
      case jdtArray:
      case jdtObject:
        if (value.IsNull()) {
          p->SetNull();
        } else {
          p->SetJSONValue(result.Extract(index).release(), true);
          continue;
        }
        break;
      case jdtNone:
        p->SetNull();
        break;
      default:
        p->SetWideString(value.GetValue());
        break;
    }
    ++index;
  }
}

}  // namespace quil
