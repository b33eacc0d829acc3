#pragma once
// The client side of server methods reached over HTTP: a connection naming
// the server, commands that call one method each, and the base of the
// generated proxies.
//
// A command's text "Class.Method" and its input parameters map to one
// request under the connection's contexts:
//
//   GET  <protocol>://<host>:<port>/datasnap/rest/<Class>/<Method>/<arg>/<arg>...
//
// every part URL-encoded (so a method written between double quotes travels
// as %22Method%22). Text arguments are their text, Boolean ones "true" or
// "false", null ones "null", JSON ones their compact JSON text. A POST puts
// the JSON-valued inputs in the body instead (the value itself when there is
// one, a JSON array of them when there are several) and keeps the others in
// the path. A request filter becomes the query; a cached execution adds the
// query parameter "cache=true", asking the server to keep the result and
// answer with the identifier of the kept result.
//
// The server answers {"result":[<value>, ...]}: the values of the output and
// return parameters in order. Any other status than 200, or any other body,
// raises EDSRestError; an answer {"error":"..."} gives its message.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/runtime/Component.h"
#include "foundation/runtime/Exceptions.h"

namespace quil {

class TJsonBaseObject;
class TFDJSONDataSets;
class THTTPSend;
class TMemoryStream;
class TDSRestWatch;

QUIL_DECLARE_EXCEPTION(EDSRestError, Exception)

// Parameter directions and data type codes of the method metadata.
inline constexpr int DSParamInput = 1;
inline constexpr int DSParamReturnValue = 4;
inline constexpr int DSTypeBoolean = 4;
inline constexpr int DSTypeWideString = 26;
inline constexpr int DSTypeJsonValue = 37;

struct TDSRestParameterMetaData {
  std::string_view Name;  // empty for the return value
  int Direction = DSParamInput;
  int DataType = DSTypeWideString;
  std::string_view TypeName;
};

// The server named by host, port and protocol. Every request opens its own
// connection.
class TDSRestConnection : public TComponent {
public:
  explicit TDSRestConnection(TComponent* AOwner = nullptr);

  const std::string& Host() const { return FHost; }
  void SetHost(std::string Value) { FHost = std::move(Value); }
  int Port() const { return FPort; }
  void SetPort(int Value) { FPort = Value; }
  const std::string& Protocol() const { return FProtocol; }  // "http" or "https"
  void SetProtocol(std::string Value) { FProtocol = std::move(Value); }
  const std::string& DatasnapContext() const { return FDatasnapContext; }
  void SetDatasnapContext(std::string Value) { FDatasnapContext = std::move(Value); }
  const std::string& RESTContext() const { return FRESTContext; }
  void SetRESTContext(std::string Value) { FRESTContext = std::move(Value); }
  const std::string& UserName() const { return FUserName; }
  void SetUserName(std::string Value) { FUserName = std::move(Value); }
  const std::string& Password() const { return FPassword; }
  void SetPassword(std::string Value) { FPassword = std::move(Value); }
  // When set, OnLogin is asked for the user name and password before the
  // first request.
  bool LoginPrompt() const { return FLoginPrompt; }
  void SetLoginPrompt(bool Value) { FLoginPrompt = Value; }
  std::function<void(TDSRestConnection& Sender, std::string& UserName, std::string& Password)> OnLogin;
  // A request is bounded by its progress (TProgressBound), with the lesser
  // of Timeout and CallTimeLimit (0: none) as the idle time: nothing moving
  // for that long, or fewer than 64 KiB moving in twice that, stops it,
  // however the server spreads its bytes, while an answer that arrives
  // steadily is read to its end, however long it takes.
  int Timeout() const { return FTimeout; }
  void SetTimeout(int Value) { FTimeout = Value; }
  int CallTimeLimit() const { return FCallTimeLimit; }
  void SetCallTimeLimit(int Value) { FCallTimeLimit = Value; }
  // Bytes an answer may take as it arrives, head included; 0 for no limit.
  // A transfer past it is stopped, before the answer fills the memory.
  int64_t AnswerLimit() const { return FAnswerLimit; }
  void SetAnswerLimit(int64_t Value) { FAnswerLimit = Value; }

  // "<protocol>://<host>:<port>/<datasnap context><REST context>".
  std::string BaseURL() const;

  struct TResponse {
    TResponse();
    TResponse(TResponse&&) noexcept;
    ~TResponse();
    int Status = 0;
    std::string Reason;
    std::unique_ptr<THTTPSend> Http;
    std::unique_ptr<TMemoryStream> Answer;  // the body
    std::string_view Body() const;
  };
  // One request to BaseURL() + Path; EDSRestError when the server cannot be
  // reached, the answer cannot be read, the request passes the call's time
  // limit or the answer limit, or a watch stopped it. Any one thread may
  // make requests (OnLogin then runs on it), one at a time.
  TResponse Request(std::string_view Verb, std::string_view Path, std::string_view Body = {});

private:
  friend class TDSRestWatch;
  TDSRestWatch* FWatch = nullptr;
  std::string FHost = "localhost";
  int FPort = 8080;
  std::string FProtocol = "http";
  std::string FDatasnapContext = "datasnap/";
  std::string FRESTContext = "rest/";
  std::string FUserName;
  std::string FPassword;
  bool FLoginPrompt = false;
  bool FLoggedIn = false;
  int FTimeout = 60000;
  int FCallTimeLimit = 120000;
  // As much as the cloud server answers at most.
  int64_t FAnswerLimit = int64_t{512} << 20;
};

// The requests of a connection seen from another thread than the one that
// makes them (a window's, say, while its call runs beside it): while the
// watch lives, each request tells it how much of its answer has arrived,
// and a stop ends the request in progress within a quarter of a second
// (the socket's heartbeat), and every later one before it starts, with
// EDSRestError. Made before the thread that makes the requests starts and
// dropped after it has been joined (or on that thread itself), while no
// request runs; the connection outlives it.
class TDSRestWatch {
public:
  explicit TDSRestWatch(TDSRestConnection& Connection);
  ~TDSRestWatch();
  TDSRestWatch(const TDSRestWatch&) = delete;
  TDSRestWatch& operator=(const TDSRestWatch&) = delete;

  // Any thread.
  void Stop() { FStopped = true; }
  bool Stopped() const { return FStopped; }
  // Bytes of the answer in progress (or of the last one) received so far,
  // head included, and the length of its body as the head announced it (0
  // while unknown, or for a body without one); any thread.
  int64_t Received() const { return FReceived; }
  int64_t Announced() const { return FAnnounced; }

private:
  friend class TDSRestConnection;
  TDSRestConnection& FConnection;
  TDSRestWatch* FOuter;
  std::atomic<bool> FStopped{false};
  std::atomic<int64_t> FReceived{0};
  std::atomic<int64_t> FAnnounced{0};
};

// One parameter of a command: null, a text, a Boolean or a JSON value.
class TDSRestParameter {
public:
  explicit TDSRestParameter(const TDSRestParameterMetaData& MetaData);
  ~TDSRestParameter();
  TDSRestParameter(const TDSRestParameter&) = delete;
  TDSRestParameter& operator=(const TDSRestParameter&) = delete;

  const std::string& Name() const { return FName; }
  int Direction() const { return FDirection; }
  int DataType() const { return FDataType; }
  const std::string& TypeName() const { return FTypeName; }

  bool IsNull() const { return FKind == Kind::Null; }
  void SetNull();
  // EDSRestError when the value is of another kind.
  std::string GetWideString() const;
  void SetWideString(std::string_view Value);
  bool GetBoolean() const;
  void SetBoolean(bool Value);
  // The JSON value, or nullptr when null. It stays the parameter's when the
  // parameter owns it; the caller may take it over with ReleaseJSONValue.
  TJsonBaseObject* GetJSONValue() const;
  std::unique_ptr<TJsonBaseObject> ReleaseJSONValue();
  // nullptr sets null. An owned value is freed with the parameter or the
  // next value; otherwise the caller keeps it alive until the execution.
  void SetJSONValue(TJsonBaseObject* Value, bool Owns);

  // The value as it travels in a path, and as JSON text in a body.
  std::string PathText() const;
  std::string JsonText() const;

private:
  enum class Kind { Null, Text, Boolean, Json };
  [[noreturn]] void WrongKind(std::string_view Wanted) const;
  void Reset();

  std::string FName;
  int FDirection;
  int FDataType;
  std::string FTypeName;
  Kind FKind = Kind::Null;
  std::string FText;
  bool FBoolean = false;
  TJsonBaseObject* FJson = nullptr;
  bool FOwnsJson = false;
};

// One server method call, prepared once and executed any number of times.
class TDSRestCommand {
public:
  explicit TDSRestCommand(TDSRestConnection& Connection);
  ~TDSRestCommand();
  TDSRestCommand(const TDSRestCommand&) = delete;
  TDSRestCommand& operator=(const TDSRestCommand&) = delete;

  TDSRestConnection& Connection() const { return FConnection; }
  const std::string& RequestType() const { return FRequestType; }  // "GET" or "POST"
  void SetRequestType(std::string Value) { FRequestType = std::move(Value); }
  const std::string& Text() const { return FText; }
  void SetText(std::string Value) { FText = std::move(Value); }

  // Builds the parameters from their metadata, in order.
  void Prepare(std::span<const TDSRestParameterMetaData> MetaData);
  int ParameterCount() const { return static_cast<int>(FParameters.size()); }
  // EListError outside 0..ParameterCount-1.
  TDSRestParameter& Parameters(int Ordinal) const;

  // Sends the inputs and fills the output and return parameters from the
  // answer. The objects handed to FreeOnExecute before are freed first.
  void Execute(std::string_view RequestFilter = {});
  // The same, asking the server to keep the result: the return parameter
  // then holds the kept result's identifier.
  void ExecuteCache(std::string_view RequestFilter = {});

  // The object is freed at the next execution or with the command.
  template <class T>
  void FreeOnExecute(T* Value) {
    if (Value) FFreeOnExecute.emplace_back(std::unique_ptr<T>(Value));
  }

  // The request path below the connection's contexts ("Class/Method/args").
  std::string RequestPath(std::string_view RequestFilter, bool Cached) const;
  // The body of a POST: the JSON-valued inputs.
  std::string RequestBody() const;

private:
  void Run(std::string_view RequestFilter, bool Cached);

  TDSRestConnection& FConnection;
  std::string FRequestType = "GET";
  std::string FText;
  std::vector<std::unique_ptr<TDSRestParameter>> FParameters;
  std::vector<std::shared_ptr<void>> FFreeOnExecute;
};

// The base of the proxies: the connection and whether the proxy owns the
// objects passed to and returned by its methods.
class TDSAdminRestClient {
public:
  explicit TDSAdminRestClient(TDSRestConnection& Connection) : FConnection(Connection) {}
  TDSAdminRestClient(TDSRestConnection& Connection, bool AInstanceOwner)
      : FConnection(Connection), FInstanceOwner(AInstanceOwner) {}
  virtual ~TDSAdminRestClient() = default;
  TDSAdminRestClient(const TDSAdminRestClient&) = delete;
  TDSAdminRestClient& operator=(const TDSAdminRestClient&) = delete;

  TDSRestConnection& Connection() const { return FConnection; }
  bool InstanceOwner() const { return FInstanceOwner; }

protected:
  TDSRestConnection& FConnection;
  bool FInstanceOwner = true;
};

// A list of datasets the server keeps, named by the identifier it gave.
class IDSRestCachedTFDJSONDataSets {
public:
  explicit IDSRestCachedTFDJSONDataSets(std::string CacheId) : FCacheId(std::move(CacheId)) {}
  const std::string& CacheId() const { return FCacheId; }

private:
  std::string FCacheId;
};

}  // namespace quil
