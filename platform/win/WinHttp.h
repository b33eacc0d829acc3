#pragma once
// The WinHTTP calls of the Windows-shaped request engine, on the same
// handles, requests and errors as WinInet.h: a session keeps the agent, the
// proxy, the time-outs and the TLS versions allowed; a request sends its
// headers and as much body as it has (WinHttpSendRequest), the rest of the
// body (WinHttpWriteData), and goes out when its answer is asked for
// (WinHttpReceiveResponse). A TLS failure leaves ERROR_WINHTTP_SECURE_FAILURE.
//
// The current user's browser proxy is the environment's (http_proxy, else
// HTTP_PROXY), as the library's HTTP client reads it; none without one.
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/win/WinInet.h"

namespace quil {

inline constexpr uint32_t WINHTTP_ACCESS_TYPE_DEFAULT_PROXY = 0;
inline constexpr uint32_t WINHTTP_ACCESS_TYPE_NAMED_PROXY = 3;
inline constexpr uint32_t WINHTTP_FLAG_SECURE = 0x800000;

inline constexpr uint32_t WINHTTP_OPTION_SECURITY_FLAGS = 31;
// A TCertContextWinApi with CERT_CONTEXT_SIZE as its length, on a request.
inline constexpr uint32_t WINHTTP_OPTION_CLIENT_CERT_CONTEXT = 47;
// A uint32_t of the WINHTTP_FLAG_SECURE_PROTOCOL_ bits, on a session.
inline constexpr uint32_t WINHTTP_OPTION_SECURE_PROTOCOLS = 84;
inline constexpr uint32_t WINHTTP_OPTION_PROXY_USERNAME = 0x1002;
inline constexpr uint32_t WINHTTP_OPTION_PROXY_PASSWORD = 0x1003;

// One bit alone pins that version; more than one leaves the choice to the
// TLS plug-in.
inline constexpr uint32_t WINHTTP_FLAG_SECURE_PROTOCOL_SSL2 = 8;
inline constexpr uint32_t WINHTTP_FLAG_SECURE_PROTOCOL_SSL3 = 32;
inline constexpr uint32_t WINHTTP_FLAG_SECURE_PROTOCOL_TLS1 = 128;
inline constexpr uint32_t WINHTTP_FLAG_SECURE_PROTOCOL_TLS1_1 = 512;
inline constexpr uint32_t WINHTTP_FLAG_SECURE_PROTOCOL_TLS1_2 = 2048;
inline constexpr uint32_t WINHTTP_FLAG_SECURE_PROTOCOL_TLS1_3 = 8192;
inline constexpr uint32_t WINHTTP_FLAG_SECURE_PROTOCOL_ALL = 2728;

inline constexpr uint32_t WINHTTP_QUERY_STATUS_CODE = HTTP_QUERY_STATUS_CODE;
inline constexpr uint32_t WINHTTP_QUERY_RAW_HEADERS_CRLF = HTTP_QUERY_RAW_HEADERS_CRLF;
inline constexpr uint32_t WINHTTP_QUERY_FLAG_NUMBER = HTTP_QUERY_FLAG_NUMBER;

inline constexpr uint32_t ERROR_WINHTTP_SECURE_FAILURE = 12175;

struct WINHTTP_CURRENT_USER_IE_PROXY_CONFIG {
  bool fAutoDetect = false;
  std::string lpszAutoConfigUrl;
  // "host:port", or "host"; empty: none.
  std::string lpszProxy;
  std::string lpszProxyBypass;
};

// ProxyBypass: the servers reached without the proxy, by name, ";" or
// blanks between them.
HINTERNET WinHttpOpen(std::string_view Agent, uint32_t AccessType, std::string_view Proxy,
                      std::string_view ProxyBypass);
HINTERNET WinHttpConnect(HINTERNET Session, std::string_view ServerName, uint16_t ServerPort);
HINTERNET WinHttpOpenRequest(HINTERNET Connect, std::string_view Verb, std::string_view ObjectName, uint32_t Flags);
// Milliseconds; the resolve time-out is the connection's here.
bool WinHttpSetTimeouts(HINTERNET Session, int ResolveTimeout, int ConnectTimeout, int SendTimeout, int ReceiveTimeout);
bool WinHttpSetOption(HINTERNET Handle, uint32_t Option, const void* Buffer, uint32_t BufferLength);
bool WinHttpQueryOption(HINTERNET Handle, uint32_t Option, void* Buffer, uint32_t& BufferLength);
// Headers: "Name: value" lines, CR LF between them; TotalLength the body's
// whole length, Optional its first part.
bool WinHttpSendRequest(HINTERNET Request, std::string_view Headers, std::string_view Optional, uint32_t TotalLength);
bool WinHttpWriteData(HINTERNET Request, const void* Buffer, uint32_t NumberOfBytesToWrite,
                      uint32_t& NumberOfBytesWritten);
// Sends the request; true once an answer came whole, whatever its status.
bool WinHttpReceiveResponse(HINTERNET Request);
bool WinHttpQueryHeaders(HINTERNET Request, uint32_t InfoLevel, std::string& Buffer);
bool WinHttpQueryHeaders(HINTERNET Request, uint32_t InfoLevel, uint32_t& Number);
bool WinHttpReadData(HINTERNET Request, void* Buffer, uint32_t NumberOfBytesToRead, uint32_t& NumberOfBytesRead);
bool WinHttpCloseHandle(HINTERNET Handle);
// False (ERROR_FILE_NOT_FOUND) when the environment names no proxy.
bool WinHttpGetIEProxyConfigForCurrentUser(WINHTTP_CURRENT_USER_IE_PROXY_CONFIG& ProxyConfig);

}  // namespace quil
