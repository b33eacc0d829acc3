#pragma once
// The WinINet calls the HTTP transports make, over the library's own HTTP
// client and its TLS plug-in: request handles with their options (time-outs,
// proxy credentials, the client certificate as a certificate context of
// WinCrypt.h), request headers added or replaced, the request sent, its
// status, head and body read back, and the handle closed.
//
// Until this layer has sessions and connections, a request handle carries
// its agent, address and proxy itself. A request goes out on a connection of
// its own, with the port in the Host line when it is not the scheme's; the
// server's certificate is not verified, and the TLS plug-in runs at the
// lowest security level so that old client certificates (1024-bit keys,
// SHA-1) can still be presented, as the platform presents them.
//
// Errors: a call that fails returns false (or null) and leaves the reason
// as the thread's last error (WinBase.h): the socket layer's number for a
// request that could not be made (10060 for a time-out, 10091 for a TLS
// failure, ...), or one of the ERROR_ numbers below; a call that succeeds
// leaves 0.
//
// Threads: a handle is used by one thread, except InternetCloseHandle, which
// may come from another while a request runs: the request gives up (its
// socket waits end) and the handle goes once the last call on it returns.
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
inline constexpr uint32_t INTERNET_OPTION_SEND_TIMEOUT = 5;
inline constexpr uint32_t INTERNET_OPTION_RECEIVE_TIMEOUT = 6;
inline constexpr uint32_t INTERNET_OPTION_PROXY_USERNAME = 43;
inline constexpr uint32_t INTERNET_OPTION_PROXY_PASSWORD = 44;
inline constexpr uint32_t INTERNET_OPTION_CLIENT_CERT_CONTEXT = 84;
inline constexpr uint32_t CERT_CONTEXT_SIZE = 20;

// HttpAddRequestHeaders: add a line, or replace the line of the same name
// (which must exist unless ADD is given too).
inline constexpr uint32_t HTTP_ADDREQ_FLAG_ADD = 0x20000000;
inline constexpr uint32_t HTTP_ADDREQ_FLAG_REPLACE = 0x80000000;

// HttpQueryInfo: the status code in decimal; the answer's head, its lines
// ended by CR LF.
inline constexpr uint32_t HTTP_QUERY_STATUS_CODE = 19;
inline constexpr uint32_t HTTP_QUERY_RAW_HEADERS_CRLF = 22;

inline constexpr uint32_t ERROR_INVALID_HANDLE = 6;
inline constexpr uint32_t ERROR_INVALID_PARAMETER = 87;
inline constexpr uint32_t ERROR_INTERNET_UNRECOGNIZED_SCHEME = 12006;
inline constexpr uint32_t ERROR_INTERNET_INVALID_OPTION = 12009;
inline constexpr uint32_t ERROR_HTTP_HEADER_NOT_FOUND = 12150;
inline constexpr uint32_t ERROR_HTTP_INVALID_QUERY_REQUEST = 12154;

// A request for Verb to URL (http or https), sent as Agent, through Proxy
// ("host:port"; empty: direct). Null for another scheme.
HINTERNET HttpOpenRequest(std::string_view Agent, std::string_view Verb, std::string_view URL, std::string_view Proxy);
bool InternetSetOption(HINTERNET Request, uint32_t Option, const void* Buffer, uint32_t BufferLength);
// Headers: one or more "Name: value" lines, CR LF between them.
bool HttpAddRequestHeaders(HINTERNET Request, std::string_view Headers, uint32_t Modifiers);
// Sends the request, with more header lines and a body; true once an
// answer came whole, whatever its status.
bool HttpSendRequest(HINTERNET Request, std::string_view Headers, std::string_view Optional);
bool HttpQueryInfo(HINTERNET Request, uint32_t InfoLevel, std::string& Buffer);
// The answer's body from where the last read ended; 0 bytes read at its end.
bool InternetReadFile(HINTERNET Request, void* Buffer, uint32_t NumberOfBytesToRead, uint32_t& NumberOfBytesRead);
bool InternetCloseHandle(HINTERNET Request);

}  // namespace quil
