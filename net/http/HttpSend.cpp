#include "net/http/HttpSend.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <climits>

#include "foundation/codecs/Codecs.h"
#include "foundation/runtime/NumberText.h"
#include "foundation/runtime/Utf8.h"
#include "foundation/util/IpAddress.h"
#include "foundation/util/SocketUtil.h"
#include "net/ssl/SslOpenSSL.h"

namespace quil {

namespace {

// Bodies up to this size leave in the same send as the head.
constexpr int64_t SingleSendLimit = 65536;
// The most room a body's announced length takes before its bytes come.
constexpr int64_t ReservedAtMost = int64_t{256} << 20;
// A body of unknown length past this size takes its room ahead.
constexpr int64_t RoomAheadFrom = int64_t{1} << 20;

// A peer that never ends a head, with lines of any length, blank lines
// before its status line or interim answers one after another, must not
// fill memory: past THTTPSend::MaxHeadSize, or past this many interim
// answers, the answer fails as a line past the line cap does (10055).
constexpr int MaxInterimAnswers = 100;

// A Content-Length value as a message quotes it.
std::string Quoted(std::string_view Value) { return "\"" + TextExcerpt(Value, THTTPSend::MaxQuotedLength) + "\""; }

// The length a Content-Length value gives: a decimal number, or copies of
// one separated by commas (as a proxy may join repeated lines); false for
// anything else, copies that differ, or a number past the largest there is.
bool LengthOf(std::string_view Value, int64_t& Length) {
  bool any = false;
  while (true) {
    const size_t comma = Value.find(',');
    const std::string_view piece = TrimView(Value.substr(0, comma));
    int64_t number = 0;
    const auto [end, ec] = std::from_chars(piece.data(), piece.data() + piece.size(), number);
    if (piece.empty() || piece[0] < '0' || piece[0] > '9' || ec != std::errc() || end != piece.data() + piece.size())
      return false;
    if (any && number != Length) return false;
    Length = number;
    any = true;
    if (comma == std::string_view::npos) return true;
    Value.remove_prefix(comma + 1);
  }
}

// A line of an answer's head that opens an answer.
bool IsStatusLine(std::string_view Line) { return Line.size() >= 5 && UpperCase(Line.substr(0, 5)) == "HTTP/"; }

// An answer that another follows: 1xx, but for a switch of protocols, which
// this client never asks for and takes as the final answer.
bool IsInterim(int Code) { return Code >= 100 && Code <= 199 && Code != 101; }

std::string Bracketed(const std::string& Host) { return IsIP6(Host) ? "[" + Host + "]" : Host; }

// Leftover line breaks are what a chunked body leaves behind; anything else
// means the connection is out of step with its requests.
bool OnlyLineBreaks(std::string_view Bytes) { return Bytes.find_first_not_of("\r\n") == std::string_view::npos; }

// The client's socket carries the OpenSSL plug-in, so that https works.
std::unique_ptr<TTCPBlockSocket> NewSocket() {
  InstallSSLOpenSSL();
  return std::make_unique<TTCPBlockSocket>();
}

}  // namespace

THTTPSend::THTTPSend() : FSock(NewSocket()) {
  FSock->SetOwner(this);
  FSock->SetOnHeartbeat([this](TObject*) {
    if (FAborted) FSock->SetStopFlag(true);
  });
  FSock->SetConvertLineEnd(true);
  FSock->SetSizeRecvBuffer(65536);
  FSock->SetSizeSendBuffer(65536);
  FSock->SetMaxLineLength(static_cast<int>(MaxHeadSize));
  FTimeout = 90000;
  FTargetPort = "80";
  Clear();
}

THTTPSend::~THTTPSend() = default;

TStream& THTTPSend::InputDocument() { return FInputStream ? *FInputStream : FDocument; }

TStream& THTTPSend::OutputDocument() { return FOutputStream ? *FOutputStream : FDocument; }

void THTTPSend::Clear() {
  FRangeStart = 0;
  FRangeEnd = 0;
  FDocument.Clear();
  InputDocument().SetSize(0);
  OutputDocument().SetSize(0);
  FHeaders.Clear();
  FMimeType = "text/html";
}

void THTTPSend::Abort() {
  FAborted = true;
  FSock->SetStopFlag(true);
}

std::string THTTPSend::RecvHeadLine() {
  std::string line = FSock->RecvHeadLine(FTimeout, FHeadBytes);
  if (FSock->LastError() == WSAENOBUFS) FHeadTooLarge = true;
  return line;
}

bool THTTPSend::CountInterim() {
  if (++FInterimAnswers <= MaxInterimAnswers) return true;
  FHeadTooLarge = true;
  FSock->SetLastError(WSAENOBUFS);
  return false;
}

bool THTTPSend::FramingRefused(THTTPFramingFault Fault) {
  FFramingFault = Fault;
  if (FOutputStream)
    FOutputStream->SetSize(0);
  else
    FDocument.Clear();
  return false;
}

std::string THTTPSend::FramingFaultText() const {
  switch (FFramingFault) {
    case THTTPFramingFault::hfNone:
      break;
    case THTTPFramingFault::hfLength:
      if (FRefusedLengths.size() >= 2)
        return "tamanhos (Content-Length) divergentes: " + Quoted(FRefusedLengths[0]) + " e " +
               Quoted(FRefusedLengths[1]);
      return "tamanho (Content-Length) inválido: " + Quoted(FRefusedLengths.empty() ? "" : FRefusedLengths[0]);
    case THTTPFramingFault::hfChunkLine:
      return "divisão em partes (chunked) inválida: linha de tamanho maior que " + std::to_string(MaxChunkLineLength) +
             " bytes";
    case THTTPFramingFault::hfStatusLine:
      return "linha de status ausente após resposta provisória (1xx)";
    case THTTPFramingFault::hfChunkSize:
      return "divisão em partes (chunked) inválida: tamanho de parte " + Quoted(FRefusedChunkSize);
  }
  return {};
}

void THTTPSend::DropConnection() {
  FSock->CloseSocket();
  FAliveHost.clear();
  FAlivePort.clear();
}

void THTTPSend::DecodeStatus(std::string_view Value) {
  std::string s = Trim(SeparateRight(Value, " "));
  if (!TryStrToInt(SeparateLeft(s, " "), FResultCode)) FResultCode = 0;
  size_t space = s.find(' ');
  FResultString = space == std::string::npos ? std::string() : Trim(std::string_view(s).substr(space + 1));
}

std::string THTTPSend::PrepareHeaders() {
  if (FProtocol == "0.9") return FHeaders.Count() > 0 ? FHeaders[0] + CRLF : CRLF;
  std::string head;
  for (const std::string& line : FHeaders) head += line + CRLF;
  return head;
}

bool THTTPSend::InternalDoConnect(bool NeedSSL) {
  FSock->CloseSocket();
  FSock->Bind(FIPInterface, "0");
  if (FSock->LastError() == 0) FSock->Connect(FTargetHost, FTargetPort);
  // A proxy's answer to CONNECT is a head like the server's, within the
  // same bound.
  if (FSock->LastError() == WSAENOBUFS) FHeadTooLarge = true;
  if (FSock->LastError() == 0 && NeedSSL) {
    FStep = THTTPStep::hsTLS;
    bool ownSNI = FSock->SSL().SNIHost.empty();
    if (ownSNI) FSock->SSL().SNIHost = FTargetHost;
    FSock->SSLDoConnect();
    if (ownSNI) FSock->SSL().SNIHost.clear();
  }
  if (FSock->LastError() != 0) {
    // Close at once: nothing may reach the server on a failed (e.g. TLS)
    // connection.
    FSock->AbortSocket();
    FAliveHost.clear();
    FAlivePort.clear();
    return false;
  }
  FAliveHost = FTargetHost;
  FAlivePort = FTargetPort;
  return true;
}

bool THTTPSend::InternalConnect(bool NeedSSL) {
  if (FSock->Socket() != INVALID_SOCKET && FAliveHost == FTargetHost && FAlivePort == FTargetPort &&
      OnlyLineBreaks(FSock->LineBuffer()) && !FSock->CanRead(0)) {
    FSock->SetLineBuffer({});
    return true;
  }
  return InternalDoConnect(NeedSSL);
}

bool THTTPSend::HTTPMethod(std::string_view Method, std::string_view URL) {
  // An abort holds until the request it gave up has ended, and so does the
  // bound of its progress, from before the connection (and TLS) to the end
  // of the answer.
  struct TRequestEnds {
    std::atomic<bool>& Aborted;
    TProgressBound& Progress;
    ~TRequestEnds() {
      Aborted = false;
      Progress.Stop();
    }
  } requestEnds{FAborted, *FSock->Progress()};
  FSock->Progress()->Start(FTimeout);
  FResultCode = 500;
  FResultString.clear();
  FDownloadSize = 0;
  FUploadSize = 0;
  FBodyTooLarge = false;
  FHeadTooLarge = false;
  FStatusReceived = false;
  FStep = THTTPStep::hsConnect;
  FFramingBytes = 0;
  FHeadBytes = 0;
  FInterimAnswers = 0;
  FFramingFault = THTTPFramingFault::hfNone;
  FRefusedLengths.clear();
  FRefusedChunkSize.clear();

  std::string prot, user, pass, host, port, path, para;
  std::string uri = ParseURL(Trim(URL), prot, user, pass, host, port, path, para);
  user = DecodeURL(user);
  pass = DecodeURL(pass);
  if (user.empty()) {
    user = FUserName;
    pass = FPassword;
  }
  const std::string upperProt = UpperCase(prot);
  const bool https = upperProt == "HTTPS";
  if (https) {
    FSock->SetHTTPTunnelIP(FProxyHost);
    FSock->SetHTTPTunnelPort(FProxyPort);
    FSock->SetHTTPTunnelUser(FProxyUser);
    FSock->SetHTTPTunnelPass(FProxyPass);
  } else {
    FSock->SetHTTPTunnelIP({});
    FSock->SetHTTPTunnelPort({});
    FSock->SetHTTPTunnelUser({});
    FSock->SetHTTPTunnelPass({});
  }
  const bool proxyMode = !FProxyHost.empty() && !https;
  const int64_t bodySize = InputDocument().Size();
  const bool hasBody = bodySize > 0;
  const bool expectMode = FStatus100 && hasBody && FProtocol == "1.1";

  // The head, top to bottom, in front of the caller's headers.
  std::vector<std::string> head;
  if (proxyMode) uri = prot + "://" + Bracketed(host) + ":" + port + uri;
  if (uri == "/*") uri = "*";
  head.push_back(UpperCase(Method) + " " + uri + (FProtocol == "0.9" ? "" : " HTTP/" + FProtocol));
  std::string hostLine = "Host: " + Bracketed(host);
  if (FAddPortNumberToHost && ((upperProt == "HTTP" && port != "80") || (upperProt == "HTTPS" && port != "443")))
    hostLine += ":" + port;
  head.push_back(hostLine);
  if (proxyMode && !FProxyUser.empty())
    head.push_back("Proxy-Authorization: Basic " + EncodeBase64(FProxyUser + ":" + FProxyPass));
  if (!user.empty()) head.push_back("Authorization: Basic " + EncodeBase64(user + ":" + pass));
  const std::string connectionPrefix = proxyMode ? "Proxy-" : "";
  if (FKeepAlive) {
    head.push_back("Keep-Alive: " + std::to_string(FKeepAliveTimeout));
    head.push_back(connectionPrefix + "Connection: keep-alive");
  } else {
    head.push_back(connectionPrefix + "Connection: close");
  }
  if (FCookies.Count() > 0) {
    std::string cookies;
    for (const std::string& c : FCookies) cookies += (cookies.empty() ? "" : "; ") + c;
    head.push_back("Cookie: " + cookies);
  }
  if (FRangeStart > 0 || FRangeEnd > 0) {
    std::string range = "Range: bytes=" + std::to_string(FRangeStart) + "-";
    if (FRangeEnd >= FRangeStart) range += std::to_string(FRangeEnd);
    head.push_back(range);
  }
  if (!FUserAgent.empty()) head.push_back("User-Agent: " + FUserAgent);
  if (hasBody) {
    if (!FMimeType.empty()) head.push_back("Content-Type: " + FMimeType);
    head.push_back("Content-Length: " + std::to_string(bodySize));
  }
  if (expectMode) head.push_back("Expect: 100-continue");
  // Until an answer arrives, a failure gives the caller's headers back as they
  // were: the head of a request that failed must not travel with the next one.
  TStringList callerHeaders;
  callerHeaders.Assign(FHeaders);
  const auto failedBeforeAnswer = [&] {
    FHeaders.Assign(callerHeaders);
    return false;
  };
  for (size_t i = 0; i < head.size(); ++i) FHeaders.Insert(static_cast<int>(i), head[i]);
  if (FHeaders[FHeaders.Count() - 1] != "") FHeaders.Add("");

  if (proxyMode) {
    FTargetHost = FProxyHost;
    FTargetPort = FProxyPort;
  } else {
    FTargetHost = host;
    FTargetPort = port;
  }
  if (!InternalConnect(https)) return failedBeforeAnswer();

  FStep = THTTPStep::hsSend;
  TStream& input = InputDocument();
  input.SetPosition(0);
  const std::string headText = PrepareHeaders();
  std::string statusLine;
  bool finalBeforeBody = false;
  if (expectMode) {
    FSock->SendString(headText);
    if (FSock->LastError() != 0) {
      DropConnection();
      return failedBeforeAnswer();
    }
    FStep = THTTPStep::hsHead;
    std::string line;
    do {
      line = RecvHeadLine();
    } while (line.empty() && FSock->LastError() == 0);
    // A request that asked for an interim answer takes a status line, and
    // nothing else, first.
    if (FSock->LastError() == 0 && !IsStatusLine(line)) {
      DropConnection();
      FHeaders.Clear();
      return FramingRefused(THTTPFramingFault::hfStatusLine);
    }
    DecodeStatus(line);
    FStatusReceived = FSock->LastError() == 0;
    if (FSock->LastError() == 0 && IsInterim(FResultCode) && CountInterim()) {
      while (FSock->LastError() == 0 && !RecvHeadLine().empty()) {
      }
      FUploadSize = bodySize;
      FStep = THTTPStep::hsSend;
      if (FSock->LastError() == 0) FSock->SendStreamRaw(input);
    } else {
      // A final answer before the body: its status line is the response's,
      // its header lines are read below, and the unsent body leaves the
      // connection unusable for another request.
      statusLine = line;
      finalBeforeBody = true;
    }
  } else if (hasBody && bodySize < SingleSendLimit) {
    std::string all = headText + input.ReadToEnd();
    FUploadSize = static_cast<int64_t>(all.size());
    FSock->SendString(all);
  } else if (hasBody) {
    FSock->SendString(headText);
    FUploadSize = bodySize;
    if (FSock->LastError() == 0) FSock->SendStreamRaw(input);
  } else {
    FSock->SendString(headText);
  }

  int64_t size = -1;
  bool toClose = FProtocol != "1.1" || finalBeforeBody;
  bool answered = false;
  // Every byte of the request has left (the body too, unless a final
  // answer came before it): from now on a failure may come after the
  // server took it.
  if (FSock->LastError() == 0 && !finalBeforeBody) FSock->Progress()->MarkRequestSent();
  if (FSock->LastError() == 0) {
    Clear();
    answered = true;
    FStep = THTTPStep::hsHead;
    FTransferEncoding = TE_UNKNOWN;
    if (!statusLine.empty()) {
      FHeaders.Add(statusLine);
      DecodeStatus(statusLine);
    } else {
      // Empty lines before a status line are passed over, and so are interim
      // 100 answers with their header lines.
      while (true) {
        std::string line = RecvHeadLine();
        if (FSock->LastError() != 0) break;
        if (line.empty()) continue;
        if (IsStatusLine(line)) {
          FHeaders.Clear();
          FHeaders.Add(line);
          DecodeStatus(line);
          FStatusReceived = true;
          if (!IsInterim(FResultCode) || !CountInterim()) break;
          while (FSock->LastError() == 0 && !RecvHeadLine().empty()) {
          }
          if (FSock->LastError() != 0) break;
        } else if (FInterimAnswers > 0) {
          // After an interim answer comes the final one, whose status line
          // nothing else may stand for.
          DropConnection();
          return FramingRefused(THTTPFramingFault::hfStatusLine);
        } else {
          // No status line at all: the answer of an old server, all body,
          // and within the body's bound like any other.
          FResultCode = 0;
          if (RoomForBody(static_cast<int64_t>(line.size()) + 2)) OutputDocument().WriteBytes(line + CRLF);
          break;
        }
      }
    }

    if (FHeaders.Count() > 0 && FSock->LastError() == 0) {
      TStringList lines;
      while (true) {
        std::string line = RecvHeadLine();
        if (FSock->LastError() != 0 || line.empty()) break;
        lines.Add(line);
      }
      // Lengths that differ, or one that is none, leave the body without an
      // end anyone can tell: the answer is refused.
      std::string firstLength;
      const auto refuseLengths = [&](std::initializer_list<std::string_view> Values) {
        if (FFramingFault != THTTPFramingFault::hfNone) return;
        FFramingFault = THTTPFramingFault::hfLength;
        for (const std::string_view value : Values) FRefusedLengths.emplace_back(value.substr(0, MaxQuotedLength));
      };
      int i = 0;
      while (i < lines.Count()) {
        std::string header = NormalizeHeader(lines, i);
        FHeaders.Add(header);
        std::string upper = UpperCase(header);
        if (upper.starts_with("CONTENT-LENGTH:")) {
          const std::string value = Trim(SeparateRight(header, ":"));
          int64_t length = 0;
          if (!LengthOf(value, length)) {
            refuseLengths({value});
          } else if (size >= 0 && length != size) {
            refuseLengths({firstLength, value});
          } else {
            if (size < 0) firstLength = value;
            size = length;
            if (FTransferEncoding == TE_UNKNOWN) FTransferEncoding = TE_IDENTITY;
          }
        } else if (upper.starts_with("CONTENT-TYPE:")) {
          FMimeType = Trim(SeparateRight(header, ":"));
        } else if (upper.starts_with("TRANSFER-ENCODING:")) {
          if (upper.find("CHUNKED") != std::string::npos) FTransferEncoding = TE_CHUNKED;
        }
        const char* connectionName = proxyMode ? "PROXY-CONNECTION:" : "CONNECTION:";
        if (upper.starts_with(connectionName) && upper.find("CLOSE") != std::string::npos) toClose = true;
      }
    }
  }

  bool result = FSock->LastError() == 0;
  if (!result) {
    DropConnection();
    return answered ? false : failedBeforeAnswer();
  }
  if (FFramingFault != THTTPFramingFault::hfNone) {
    DropConnection();
    return FramingRefused(FFramingFault);
  }
  FStep = THTTPStep::hsBody;
  if (Method != "HEAD" && FResultCode != 204 && FResultCode != 304) {
    switch (FTransferEncoding) {
      case TE_IDENTITY:
        result = ReadIdentity(size);
        break;
      case TE_CHUNKED:
        result = ReadChunked();
        break;
      case TE_UNKNOWN:
        result = ReadUnknown();
        break;
    }
  }
  OutputDocument().SetPosition(0);
  if (result) FStep = THTTPStep::hsDone;
  // A body that was not read to its end leaves the connection out of step.
  if (toClose || !result) DropConnection();
  ParseCookies();
  return result;
}

bool THTTPSend::RoomForBody(int64_t Count) {
  if (FMaxBodySize <= 0) return true;
  // The room left is compared, never a sum: a count from the peer may be
  // the largest number there is.
  const int64_t used = OutputDocument().Size();
  if (Count >= 0 && used <= FMaxBodySize && Count <= FMaxBodySize - used) return true;
  return PastTheBound();
}

bool THTTPSend::RoomForFraming(int64_t Count) {
  if (FMaxBodySize <= 0) return true;
  const int64_t bound = std::max(FMaxBodySize, MinFramingBound);
  if (Count >= 0 && FFramingBytes <= bound && Count <= bound - FFramingBytes) {
    FFramingBytes += Count;
    return true;
  }
  return PastTheBound();
}

bool THTTPSend::PastTheBound() {
  FBodyTooLarge = true;
  if (FOutputStream)
    FOutputStream->SetSize(0);
  else
    FDocument.Clear();
  FSock->SetLastError(WSAENOBUFS);
  return false;
}

int64_t THTTPSend::BodyReadLimit() const {
  // One byte past the bound tells an answer that ends at it from one that
  // goes on.
  return FMaxBodySize > 0 && FMaxBodySize < INT64_MAX ? FMaxBodySize + 1 : INT64_MAX;
}

void THTTPSend::RoomAhead(TStream& Out, int64_t Size, bool& Taken) {
  // A body whose length was not announced (to the close, or in chunks)
  // would grow by moving its bytes into ever larger blocks, each touched
  // anew. Past its first megabyte it takes at once the room the rest may
  // need (up to the bound, or as much as an announced length may), which
  // costs memory only as the bytes land in it, and grows where it lies.
  if (Taken || Size < RoomAheadFrom) return;
  Taken = true;
  const int64_t most = std::min(BodyReadLimit(), ReservedAtMost);
  if (most > Size) Out.Reserve(most - Size);
}

bool THTTPSend::ReadIdentity(int64_t Size) {
  if (Size <= 0) return true;
  // An announced length past the bound is refused before a byte of it.
  if (!RoomForBody(Size)) return false;
  FDownloadSize = Size;
  TStream& out = OutputDocument();
  // Room for the whole body (or chunk) at once: the bytes are then read
  // straight into their place, and the stream never moves them to grow.
  // The length is the peer's word, which costs it nothing: past a bound,
  // the room grows with the bytes that come.
  out.Reserve(std::min(Size, ReservedAtMost));
  FSock->RecvStreamSize(out, FTimeout, Size);
  out.Seek(0, soFromEnd);
  return FSock->LastError() == 0;
}

bool THTTPSend::ReadChunked() {
  bool roomTaken = false;
  while (true) {
    std::string line;
    do {
      {
        // Without a bound on the body, a size line has a bound of its own.
        struct TLineCap {
          TTCPBlockSocket& Sock;
          const int Saved;
          ~TLineCap() { Sock.SetMaxLineLength(Saved); }
        } lineCap{*FSock, FSock->MaxLineLength()};
        if (FMaxBodySize <= 0) FSock->SetMaxLineLength(MaxChunkLineLength);
        line = FSock->RecvString(FTimeout);
      }
      // A size line past the socket's line cap is framing past its bound.
      if (FSock->LastError() == WSAENOBUFS) {
        if (FMaxBodySize > 0) return PastTheBound();
        FSock->ResetLastError();
        return FramingRefused(THTTPFramingFault::hfChunkLine);
      }
      // Blank lines and size lines without end cost the framing's bound.
      if (FSock->LastError() == 0 && !RoomForFraming(static_cast<int64_t>(line.size()) + 2)) return false;
    } while (line.empty() && FSock->LastError() == 0);
    if (FSock->LastError() != 0) return false;
    std::string hex = Trim(SeparateLeft(SeparateLeft(line, " "), ";"));
    // A size is hexadecimal digits: a sign ("-0", "+5") makes it none, and
    // the framing is refused, not read as a body cut short.
    if (!hex.empty() && (hex[0] == '-' || hex[0] == '+')) {
      FRefusedChunkSize = hex.substr(0, MaxQuotedLength);
      return FramingRefused(THTTPFramingFault::hfChunkSize);
    }
    if (hex.empty() || !std::isxdigit(static_cast<unsigned char>(hex[0]))) return false;
    int64_t size = 0;
    auto [p, ec] = std::from_chars(hex.data(), hex.data() + hex.size(), size, 16);
    // A size past the largest number is past any bound; unbounded, the body
    // is read to the close as one announced that large.
    if (ec == std::errc::result_out_of_range && p == hex.data() + hex.size()) size = INT64_MAX;
    // A size line that is no number is a broken body, not its end.
    else if (ec != std::errc() || p != hex.data() + hex.size() || size < 0)
      return false;
    if (size == 0) break;
    RoomAhead(OutputDocument(), OutputDocument().Size(), roomTaken);
    if (!ReadIdentity(size)) return false;
  }
  // The trailer, header lines up to an empty one, is read with the head
  // and within what the head left of its bound, so that the connection is
  // left at the next answer; its lines are not kept.
  while (!RecvHeadLine().empty()) {
  }
  return FSock->LastError() == 0;
}

bool THTTPSend::ReadUnknown() {
  TStream& out = OutputDocument();
  const int64_t limit = BodyReadLimit();
  bool roomTaken = false;
  for (int64_t size = out.Size();;) {
    RoomAhead(out, size, roomTaken);
    // All the room left: the stream offers what its memory holds, so that
    // packets land whole.
    size += out.WriteFrom(limit - size, [&](char* At, int64_t Room) {
      return FSock->RecvPacketBuffer(At, static_cast<int>(std::min<int64_t>(Room, INT_MAX)), FTimeout);
    });
    if (FSock->LastError() != 0) break;
    if (!RoomForBody(0)) return false;
  }
  if (FSock->LastError() == WSAECONNRESET) {
    FSock->ResetLastError();
    return true;
  }
  return false;
}

void THTTPSend::ParseCookies() {
  for (const std::string& header : FHeaders) {
    if (!LowerCase(header).starts_with("set-cookie:")) continue;
    std::string pair = Trim(SeparateLeft(SeparateRight(header, ":"), ";"));
    size_t eq = pair.find('=');
    std::string name = Trim(std::string_view(pair).substr(0, eq));
    std::string value = eq == std::string::npos ? std::string() : Trim(std::string_view(pair).substr(eq + 1));
    if (!name.empty()) FCookies.SetValues(name, value);
  }
}

}  // namespace quil
