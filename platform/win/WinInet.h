#pragma once
// The WinINet calls the HTTP transports make, over the library's own HTTP
// client and its TLS plug-in: request handles with their options (time-outs,
// proxy credentials, the client certificate as a certificate context of
// WinCrypt.h), request headers added or replaced, the request sent, its
// status, head and body read back, and the handle closed.
// The WinHTTP flavour of the same handles is in WinHttp.h.
//
// A session (InternetOpen) keeps the agent, the proxy and the time-outs; a
// connection (InternetConnect) the server; a request opened on it the verb
// and the path. The one-call HttpOpenRequest below carries all of that
// itself, for the platform's SOAP request class. Each request goes out on a
// connection of its own, with the port in the Host line when it is not the
// scheme's (a Host line of the caller is that one); the server's
// certificate is not verified unless a request is given the certificates
// of the authorities to verify it with (the layer's own option below), and
// the TLS plug-in runs at the lowest security level so that old client
// certificates (1024-bit keys, SHA-1) can still be presented, as the
// platform presents them. The platform reads an answer's body as the
// caller takes it; here the body comes whole with the answer, so a request
// can be given the most bytes it may take (the layer's own option below).
//
// Errors: a call that fails returns false (or null) and leaves the reason
// as the thread's last error (WinBase.h), or one of the ERROR_ numbers
// below; a call that succeeds leaves 0. A request that could not be made
// leaves the platform's number (ERROR_INTERNET_TIMEOUT, ...) when it was
// opened on a connection, and the socket layer's (10060 for a time-out,
// 10091 for a TLS failure, ...) when the one-call HttpOpenRequest made it.
//
// Threads: a handle is used by one thread, except InternetCloseHandle, which
// may come from another while a request runs: the request gives up (its
// socket waits end) and the handle goes once the last call on it returns.
// Closing a session or a connection gives up the requests under it. A
// handle's value is never given again, so a closed one stays refused.
#include <cstdint>
#include <string>
#include <string_view>

namespace quil {

struct TInternetHandle;
using HINTERNET = TInternetHandle*;

// InternetSetOption: time-outs take a uint32_t of milliseconds; the proxy's
// user and password their bytes; the client certificate a
// TCertContextWinApi with CERT_CONTEXT_SIZE as its length.
inline constexpr uint32_t INTERNET_OPTION_CONNECT_TIMEOUT = 2;
// On a request: the server certificate's faults to ignore (a uint32_t);
// its server is not verified anyway.
inline constexpr uint32_t INTERNET_OPTION_SECURITY_FLAGS = 31;
// With no handle: ends the session's cached credentials (nothing to end here).
inline constexpr uint32_t INTERNET_OPTION_END_BROWSER_SESSION = 42;
inline constexpr uint32_t INTERNET_OPTION_SEND_TIMEOUT = 5;
inline constexpr uint32_t INTERNET_OPTION_RECEIVE_TIMEOUT = 6;
inline constexpr uint32_t INTERNET_OPTION_PROXY_USERNAME = 43;
inline constexpr uint32_t INTERNET_OPTION_PROXY_PASSWORD = 44;
inline constexpr uint32_t INTERNET_OPTION_CLIENT_CERT_CONTEXT = 84;
inline constexpr uint32_t CERT_CONTEXT_SIZE = 20;

// The layer's own options, on a request of either flavour (InternetSetOption
// and WinHttpSetOption), numbered with the bit the platform leaves to
// applications:
// - the CA certificates that verify the server, as text naming a file (PEM
//   certificates, or one DER certificate) or a folder of .pem, .crt and
//   .cer files; empty, the default: no verification. A server that fails,
//   by its chain or by its name, ends the request with the flavour's
//   security error (ERROR_INTERNET_SECURITY_CHANNEL_ERROR,
//   ERROR_WINHTTP_SECURE_FAILURE).
// - the most bytes an answer's body may take, as a uint64_t; 0, the
//   default: no bound. Past it the request fails with
//   ERROR_QUIL_RESPONSE_TOO_LARGE and keeps nothing of the body.
// - the bound of the request's progress (TProgressBound of
//   net/socket/BlockSocket.h), as a std::shared_ptr<TProgressBound> with
//   its size as the length: the request's socket keeps it, so that a
//   caller waiting for the request on another thread holds it to the rule
//   the request keeps (the bound runs from the connection to the end of
//   the answer, and tells whether the request had left whole).
inline constexpr uint32_t INTERNET_OPTION_QUIL_SERVER_CA = 0x20000001;
inline constexpr uint32_t INTERNET_OPTION_QUIL_MAX_RESPONSE_SIZE = 0x20000002;
inline constexpr uint32_t INTERNET_OPTION_QUIL_PROGRESS = 0x20000003;

// HttpAddRequestHeaders: add a line, or replace the line of the same name
// (which must exist unless ADD is given too).
inline constexpr uint32_t HTTP_ADDREQ_FLAG_ADD = 0x20000000;
inline constexpr uint32_t HTTP_ADDREQ_FLAG_REPLACE = 0x80000000;

// HttpQueryInfo: the status code in decimal; the answer's head, its lines
// ended by CR LF.
inline constexpr uint32_t HTTP_QUERY_STATUS_CODE = 19;
inline constexpr uint32_t HTTP_QUERY_RAW_HEADERS_CRLF = 22;

// InternetOpen: the proxy named, or the system's (none here).
inline constexpr uint32_t INTERNET_OPEN_TYPE_PRECONFIG = 0;
inline constexpr uint32_t INTERNET_OPEN_TYPE_PROXY = 3;
inline constexpr uint32_t INTERNET_SERVICE_HTTP = 3;
// HttpOpenRequest on a connection: TLS; the others change nothing here.
inline constexpr uint32_t INTERNET_FLAG_SECURE = 0x800000;
inline constexpr uint32_t INTERNET_FLAG_KEEP_CONNECTION = 0x400000;
inline constexpr uint32_t INTERNET_FLAG_NO_CACHE_WRITE = 0x4000000;
inline constexpr uint32_t INTERNET_FLAG_IGNORE_CERT_CN_INVALID = 0x1000;
inline constexpr uint32_t INTERNET_FLAG_IGNORE_CERT_DATE_INVALID = 0x2000;
// HttpQueryInfo: the answer as a number.
inline constexpr uint32_t HTTP_QUERY_FLAG_NUMBER = 0x20000000;

inline constexpr uint32_t ERROR_INVALID_HANDLE = 6;
inline constexpr uint32_t ERROR_INVALID_PARAMETER = 87;
inline constexpr uint32_t ERROR_INTERNET_UNRECOGNIZED_SCHEME = 12006;
inline constexpr uint32_t ERROR_INTERNET_TIMEOUT = 12002;
inline constexpr uint32_t ERROR_INTERNET_NAME_NOT_RESOLVED = 12007;
inline constexpr uint32_t ERROR_INTERNET_INVALID_OPTION = 12009;
inline constexpr uint32_t ERROR_INTERNET_CANNOT_CONNECT = 12029;
inline constexpr uint32_t ERROR_INTERNET_CONNECTION_ABORTED = 12030;
inline constexpr uint32_t ERROR_INTERNET_CONNECTION_RESET = 12031;
inline constexpr uint32_t ERROR_INTERNET_SECURITY_CHANNEL_ERROR = 12157;
inline constexpr uint32_t ERROR_HTTP_HEADER_NOT_FOUND = 12150;
inline constexpr uint32_t ERROR_HTTP_INVALID_QUERY_REQUEST = 12154;
// The layer's own: an answer past the request's bound.
inline constexpr uint32_t ERROR_QUIL_RESPONSE_TOO_LARGE = 0x20000001;

// A request for Verb to URL (http or https), sent as Agent, through Proxy
// ("host:port"; empty: direct). Null for another scheme.
HINTERNET HttpOpenRequest(std::string_view Agent, std::string_view Verb, std::string_view URL, std::string_view Proxy);

// A session sent as Agent; with INTERNET_OPEN_TYPE_PROXY through Proxy
// ("host" or "host:port").
HINTERNET InternetOpen(std::string_view Agent, uint32_t AccessType, std::string_view Proxy);
// A connection of Session to Server at Port; over a proxy, UserName and
// Password are the proxy's unless the request's options give them.
HINTERNET InternetConnect(HINTERNET Session, std::string_view ServerName, uint16_t ServerPort,
                          std::string_view UserName, std::string_view Password, uint32_t Service);
// A request for Verb to ObjectName (the path with its parameters) on
// Connect; INTERNET_FLAG_SECURE among Flags speaks TLS.
HINTERNET HttpOpenRequest(HINTERNET Connect, std::string_view Verb, std::string_view ObjectName, uint32_t Flags);
bool InternetQueryOption(HINTERNET Handle, uint32_t Option, void* Buffer, uint32_t& BufferLength);
// Time-outs on a session hold for the requests opened under it after.
bool InternetSetOption(HINTERNET Request, uint32_t Option, const void* Buffer, uint32_t BufferLength);
// Headers: one or more "Name: value" lines, CR LF between them.
bool HttpAddRequestHeaders(HINTERNET Request, std::string_view Headers, uint32_t Modifiers);
// Sends the request, with more header lines and a body; true once an
// answer came whole, whatever its status.
bool HttpSendRequest(HINTERNET Request, std::string_view Headers, std::string_view Optional);
bool HttpQueryInfo(HINTERNET Request, uint32_t InfoLevel, std::string& Buffer);
// InfoLevel with HTTP_QUERY_FLAG_NUMBER.
bool HttpQueryInfo(HINTERNET Request, uint32_t InfoLevel, uint32_t& Number);
// The answer's body from where the last read ended; 0 bytes read at its end.
bool InternetReadFile(HINTERNET Request, void* Buffer, uint32_t NumberOfBytesToRead, uint32_t& NumberOfBytesRead);
bool InternetCloseHandle(HINTERNET Handle);

}  // namespace quil
