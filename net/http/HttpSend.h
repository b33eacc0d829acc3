#pragma once
// One HTTP/1.0 or 1.1 request at a time over an owned TCP socket: the request
// head in a fixed order, direct, proxied (absolute URI) or tunnelled (https
// through CONNECT) connections, TLS for https, bodies by their transfer coding,
// persistent connections to the same host and port, and cookies kept across
// requests. Heads and bodies are byte text.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/runtime/Streams.h"
#include "foundation/runtime/StringList.h"
#include "net/socket/TcpSocket.h"

namespace quil {

enum class TTransferEncoding { TE_UNKNOWN, TE_IDENTITY, TE_CHUNKED };
using enum TTransferEncoding;

// How far a request got: the step it ended in, hsDone once its answer was
// read whole.
enum class THTTPStep { hsNone, hsConnect, hsTLS, hsSend, hsHead, hsBody, hsDone };

// Why the framing of an answer was refused.
enum class THTTPFramingFault {
  hfNone,
  // Its Content-Length lines give no one length: two that differ, or one
  // that is no decimal number (a negative one included).
  hfLength,
  // With no bound on the body, a chunk-size line longer than
  // THTTPSend::MaxChunkLineLength.
  hfChunkLine,
  // After an interim answer (1xx), or to a request that asked for one, a
  // line that is no status line.
  hfStatusLine,
  // A chunk size with a sign ("-1", "+5"), which no hexadecimal size has.
  hfChunkSize,
};

class THTTPSend : public TWendoClient {
public:
  THTTPSend();
  ~THTTPSend() override;
  THTTPSend(const THTTPSend&) = delete;
  THTTPSend& operator=(const THTTPSend&) = delete;

  // Resets the range, the bodies (a caller's streams included), the headers
  // and the MIME type; cookies stay.
  void Clear();
  // One request; true when no socket error occurred and the body was read.
  // Afterwards Headers holds the answer's head; a request that fails before
  // any answer leaves it as the caller set it. The time-out (Timeout)
  // bounds the request by its progress (TProgressBound), from before the
  // connection (the lookup of the server's name included) to the end of
  // the answer, sending and receiving alike: nothing sent or received for
  // that long, or fewer than 64 KiB moved in twice that long, ends it with
  // 10060; while the request waits for the server to take it, the server
  // is judged by the rate at which it takes it, not by its pauses, and once
  // it has all been taken it counts as moving until a reader at that rate
  // would have read it (a proxy's buffers or the system's may hold it
  // still). A server met directly that drips its answer a line or a byte at
  // a time, or reads the request below that rate, is cut within a few
  // time-outs, and one that took the request and sends nothing at the
  // time-out; a steady transfer of any length goes through, a reader's
  // bursts seconds apart and a proxy's deep buffers included. A
  // chunked body's trailer is read to its end within what the head left of
  // the head's bound, and dropped. A body without a length ends when the
  // server closes the connection; a reset (10052) is no end but an error.
  bool HTTPMethod(std::string_view Method, std::string_view URL);
  // The most bytes an answer's body may take; 0, the default, sets no
  // bound. An answer whose announced length (or a chunk's) passes it is not
  // read at all, one that grows past it is read no further: the request
  // fails with 10055 (WSAENOBUFS), the body read so far is dropped, the
  // connection closed, and BodyTooLarge tells why, until the next request.
  // The chunk framing (size lines and the blank lines around them) is not
  // body: it is bounded apart, to as many bytes as the body may take, and
  // at least MinFramingBound, and passing that counts as passing the bound.
  // Without a bound, a chunk-size line has one of its own,
  // MaxChunkLineLength, past which the framing is refused (hfChunkLine).
  int64_t MaxBodySize() const { return FMaxBodySize; }
  void SetMaxBodySize(int64_t Value) { FMaxBodySize = Value; }
  bool BodyTooLarge() const { return FBodyTooLarge; }
  static constexpr int64_t MinFramingBound = 64 * 1024;
  static constexpr int MaxChunkLineLength = 64 * 1024;
  // Why the last answer's framing was refused, hfNone when it was not: the
  // request then fails with no socket error and nothing of the body kept,
  // and the connection is closed.
  THTTPFramingFault FramingFault() const { return FFramingFault; }
  // The Content-Length values refused (the first, and one that differs from
  // it), as they came, each cut to MaxQuotedLength bytes.
  const std::vector<std::string>& RefusedLengths() const { return FRefusedLengths; }
  static constexpr size_t MaxQuotedLength = 64;
  // The refusal as a message says it: "tamanhos (Content-Length)
  // divergentes: "5" e "7"", "tamanho (Content-Length) inválido: "-5"",
  // "divisão em partes (chunked) inválida: ...", "divisão em partes
  // (chunked) inválida: tamanho de parte "-1""; empty without one.
  std::string FramingFaultText() const;
  // An answer's head (status line, header lines, and interim answers and
  // blank lines before them) is read up to MaxHeadSize bytes, each line
  // counted as MinHeadLineCost bytes at least, for what it holds in memory;
  // past it the request fails with 10055 and HeadTooLarge tells why.
  // A proxy's answer to CONNECT has a bound of its own, the same.
  static constexpr int64_t MaxHeadSize = TTCPBlockSocket::MaxHeadSize;
  static constexpr int64_t MinHeadLineCost = TTCPBlockSocket::MinHeadLineCost;
  bool HeadTooLarge() const { return FHeadTooLarge; }
  // The bound of the request in progress (its socket's), which a caller
  // waiting for it on another thread may read; it also tells whether the
  // request had left whole (RequestSent) when the request failed.
  const std::shared_ptr<TProgressBound>& Progress() const { return FSock->Progress(); }
  // How far the last request got (hsNone before the first).
  THTTPStep Step() const { return FStep; }
  // Whether the last request got a status line: ResultCode is then the
  // server's, not the 500 a request starts with.
  bool StatusReceived() const { return FStatusReceived; }
  // Gives up the running request from another thread, or the next one
  // when none runs: its socket waits end within the socket's heartbeat
  // rate (set one; without it only the next socket call sees the abort).
  // The socket's heartbeat hook is the client's own, for this.
  void Abort();

  void DecodeStatus(std::string_view Value);
  std::string PrepareHeaders();
  bool InternalDoConnect(bool NeedSSL);
  bool InternalConnect(bool NeedSSL);
  void ParseCookies();
  // The request body: the caller's InputStream when set, else Document.
  TStream& InputDocument();
  // The response body: the caller's OutputStream when set, else Document.
  TStream& OutputDocument();

  virtual bool ReadUnknown();
  virtual bool ReadIdentity(int64_t Size);
  virtual bool ReadChunked();

  TTCPBlockSocket& Sock() { return *FSock; }
  TStringList& Headers() { return FHeaders; }
  TMemoryStream& Document() { return FDocument; }
  TStringList& Cookies() { return FCookies; }
  const std::string& MimeType() const { return FMimeType; }
  void SetMimeType(std::string Value) { FMimeType = std::move(Value); }
  const std::string& Protocol() const { return FProtocol; }
  void SetProtocol(std::string Value) { FProtocol = std::move(Value); }
  bool KeepAlive() const { return FKeepAlive; }
  void SetKeepAlive(bool Value) { FKeepAlive = Value; }
  int KeepAliveTimeout() const { return FKeepAliveTimeout; }
  void SetKeepAliveTimeout(int Value) { FKeepAliveTimeout = Value; }
  bool Status100() const { return FStatus100; }
  void SetStatus100(bool Value) { FStatus100 = Value; }
  const std::string& ProxyHost() const { return FProxyHost; }
  void SetProxyHost(std::string Value) { FProxyHost = std::move(Value); }
  const std::string& ProxyPort() const { return FProxyPort; }
  void SetProxyPort(std::string Value) { FProxyPort = std::move(Value); }
  const std::string& ProxyUser() const { return FProxyUser; }
  void SetProxyUser(std::string Value) { FProxyUser = std::move(Value); }
  const std::string& ProxyPass() const { return FProxyPass; }
  void SetProxyPass(std::string Value) { FProxyPass = std::move(Value); }
  int ResultCode() const { return FResultCode; }
  const std::string& ResultString() const { return FResultString; }
  const std::string& UserAgent() const { return FUserAgent; }
  void SetUserAgent(std::string Value) { FUserAgent = std::move(Value); }
  int64_t DownloadSize() const { return FDownloadSize; }
  int64_t UploadSize() const { return FUploadSize; }
  int64_t RangeStart() const { return FRangeStart; }
  void SetRangeStart(int64_t Value) { FRangeStart = Value; }
  int64_t RangeEnd() const { return FRangeEnd; }
  void SetRangeEnd(int64_t Value) { FRangeEnd = Value; }
  bool AddPortNumberToHost() const { return FAddPortNumberToHost; }
  void SetAddPortNumberToHost(bool Value) { FAddPortNumberToHost = Value; }
  TStream* InputStream() const { return FInputStream; }
  void SetInputStream(TStream* Value) { FInputStream = Value; }
  TStream* OutputStream() const { return FOutputStream; }
  void SetOutputStream(TStream* Value) { FOutputStream = Value; }
  TTransferEncoding TransferEncoding() const { return FTransferEncoding; }
  const std::string& AliveHost() const { return FAliveHost; }
  const std::string& AlivePort() const { return FAlivePort; }

protected:
  // Forgets the open connection after closing it.
  void DropConnection();
  // Whether Count more bytes of body stay within the bound; past it the
  // body is dropped and the socket's error set.
  bool RoomForBody(int64_t Count);
  // The same for Count more bytes of chunk framing, within their own bound.
  bool RoomForFraming(int64_t Count);
  // The body dropped, the socket's error set: false.
  bool PastTheBound();
  // The most bytes a body is read to: one past the bound, when there is one.
  int64_t BodyReadLimit() const;
  // Room for the rest of a body of unknown length, taken once (Taken) when
  // the Size read so far makes it worth it.
  void RoomAhead(TStream& Out, int64_t Size, bool& Taken);
  // A line of the answer's head (or of a chunked body's trailer), within
  // the head's bound; past it the socket's error is 10055 and HeadTooLarge
  // tells why.
  std::string RecvHeadLine();
  // One more interim answer; false, with the socket's error set, past the
  // bound.
  bool CountInterim();
  // The framing refused: the body dropped, false.
  bool FramingRefused(THTTPFramingFault Fault);

  std::unique_ptr<TTCPBlockSocket> FSock;
  // Set by Abort until the request it gave up ends; a new socket clears
  // its stop flag, which the heartbeat sets again from this.
  std::atomic<bool> FAborted{false};
  TTransferEncoding FTransferEncoding = TE_UNKNOWN;
  std::string FAliveHost;
  std::string FAlivePort;
  TStringList FHeaders;
  TMemoryStream FDocument;
  std::string FMimeType = "text/html";
  std::string FProtocol = "1.0";
  bool FKeepAlive = true;
  int FKeepAliveTimeout = 300;
  bool FStatus100 = false;
  std::string FProxyHost;
  std::string FProxyPort = "8080";
  std::string FProxyUser;
  std::string FProxyPass;
  int FResultCode = 0;
  std::string FResultString;
  std::string FUserAgent = "Mozilla/4.0 (compatible; Halvex)";
  TStringList FCookies;
  int64_t FDownloadSize = 0;
  int64_t FUploadSize = 0;
  int64_t FRangeStart = 0;
  int64_t FRangeEnd = 0;
  bool FAddPortNumberToHost = true;
  TStream* FInputStream = nullptr;
  TStream* FOutputStream = nullptr;
  int64_t FMaxBodySize = 0;
  bool FBodyTooLarge = false;
  bool FHeadTooLarge = false;
  THTTPStep FStep = THTTPStep::hsNone;
  bool FStatusReceived = false;
  // The chunk-size lines and blank lines of the body being read.
  int64_t FFramingBytes = 0;
  // What the lines of the answer's head (interim answers, blank lines
  // before the status line and a chunked body's trailer included) have
  // taken of the head's bound so far, and how many interim answers came.
  int64_t FHeadBytes = 0;
  int FInterimAnswers = 0;
  THTTPFramingFault FFramingFault = THTTPFramingFault::hfNone;
  std::vector<std::string> FRefusedLengths;
  std::string FRefusedChunkSize;
};

}  // namespace quil
