/*
 * Adds proxying and TLS to the blocking TCP socket. Connect goes through a SOCKS proxy, an HTTP
 * CONNECT tunnel or straight to the host; once a proxy has agreed, the address and port getters
 * report the proxied end points instead of the real socket's. Sending and receiving pass through
 * the plug-in in FSSL while it reports TLS as enabled, and take the plain path otherwise. Failures
 * of proxy and plug-in end up in FLastError, set before ExceptCheck runs. The plug-in comes from a
 * process-wide factory that is read once, when a socket is built.
 */
#include "net/socket/TcpSocket.h"

#include <netinet/in.h>
#include <sys/socket.h>

#include <charconv>

#include "foundation/codecs/Codecs.h"
#include "foundation/runtime/Cp1252.h"
#include "foundation/util/IpAddress.h"
#include "foundation/util/SocketUtil.h"

namespace quil {

namespace {

// Must be held around each use of Implementation(), which hands out a bare reference.
std::mutex& ImplementationLock() {
  static std::mutex m;
  return m;
}

// The factory in force until SetSSLImplementation replaces it makes TSSLNone plug-ins. As a
// function-local static it is built on first use, so static initialisers elsewhere may use it too.
TSSLClass& Implementation() {
  static TSSLClass cls = [](TTCPBlockSocket* Socket) -> std::unique_ptr<TCustomSSL> {
    return std::make_unique<TSSLNone>(Socket);
  };
  return cls;
}

// Bytes must hold at least four bytes. The cast to uint8_t keeps bytes above 127 positive where
// char is signed: C0 A8 00 01 gives 192.168.0.1.
std::string Dotted(std::string_view Bytes) {
  auto b = [&](size_t i) { return std::to_string(static_cast<uint8_t>(Bytes[i])); };
  return b(0) + "." + b(1) + "." + b(2) + "." + b(3);
}

// High byte first, as SOCKS carries ports: 8080 is 0x1F90 and becomes 1F 90.
std::string PortBytes(uint16_t Port) { return {static_cast<char>(Port >> 8), static_cast<char>(Port & 0xFF)}; }

// The inverse of PortBytes. The caller makes sure that Index + 1 is still inside Value.
uint16_t PortAt(std::string_view Value, size_t Index) {
  return static_cast<uint16_t>((static_cast<uint8_t>(Value[Index]) << 8) | static_cast<uint8_t>(Value[Index + 1]));
}

// One length byte and the text in the system code page, as the SOCKS
// greeting carries user names and passwords.
std::string LengthPrefixed(std::string_view Text) {
  // Converting before cutting makes the limit count code page bytes, which are what the length
  // byte describes; a longer text is cut to 255.
  std::string s = Utf8ToCp1252(Text);
  if (s.size() > 255) s.resize(255);
  return static_cast<char>(s.size()) + s;
}

}  // namespace

// --- TLS plug-in base ------------------------------------------------------------

TCustomSSL::TCustomSSL(TTCPBlockSocket* Value) : FSocket(Value) {}

// The base class does no TLS: its operations record this error and return their failure value, so
// a plug-in has to override the ones it supports.
void TCustomSSL::ReturnError() {
  FLastError = -1;
  FLastErrorDesc = "SSL/TLS support is not compiled!";
}

bool TCustomSSL::CreateSelfSignedCert(std::string_view /*Host*/) { return false; }

// Copies the settings only. The socket, the last error and the OnVerifyCert handler stay the
// target's own.
void TCustomSSL::Assign(const TCustomSSL& Value) {
  Username = Value.Username;
  Password = Value.Password;
  VerifyCert = Value.VerifyCert;
  SSLType = Value.SSLType;
  KeyPassword = Value.KeyPassword;
  Ciphers = Value.Ciphers;
  CertificateFile = Value.CertificateFile;
  PrivateKeyFile = Value.PrivateKeyFile;
  SetCertCAFile(Value.CertCAFile());
  CertCA = Value.CertCA;
  TrustCertificate = Value.TrustCertificate;
  TrustCertificateFile = Value.TrustCertificateFile;
  Certificate = Value.Certificate;
  PrivateKey = Value.PrivateKey;
  PFX = Value.PFX;
  PFXfile = Value.PFXfile;
  CertComplianceLevel = Value.CertComplianceLevel;
  SNIHost = Value.SNIHost;
}

bool TCustomSSL::Connect() {
  ReturnError();
  return false;
}

bool TCustomSSL::Accept() {
  ReturnError();
  return false;
}

bool TCustomSSL::Shutdown() {
  ReturnError();
  return false;
}

bool TCustomSSL::BiShutdown() {
  ReturnError();
  return false;
}

int TCustomSSL::SendBuffer(const void* /*Buffer*/, int /*Len*/) {
  ReturnError();
  return -1;
}

int TCustomSSL::RecvBuffer(void* /*Buffer*/, int /*Len*/) {
  ReturnError();
  return -1;
}

int TCustomSSL::WaitingData() {
  ReturnError();
  return 0;
}

// The handler's answer decides. With no handler set the result is true, so this hook by itself
// rejects nothing.
bool TCustomSSL::DoVerifyCert() { return OnVerifyCert ? OnVerifyCert(this) : true; }

// Returns a copy made under the lock, so the caller can run the factory after the lock is
// released, even while another thread replaces it.
TSSLClass SSLImplementation() {
  std::lock_guard lock(ImplementationLock());
  return Implementation();
}

// Affects sockets built from now on; existing ones keep the plug-in they were given.
void SetSSLImplementation(TSSLClass Value) {
  std::lock_guard lock(ImplementationLock());
  Implementation() = std::move(Value);
}

// --- SOCKS --------------------------------------------------------------------------

bool TSocksBlockSocket::SocksOpen() {
  FUsingSocks = false;
  // Only SOCKS5 opens with a greeting. For the other types the request is the first message, so
  // there is nothing to negotiate here.
  if (FSocksType != ST_Socks5) {
    FUsingSocks = true;
    return true;
  }
  FBypassFlag = true;
  bool result = false;
  // The greeting is the version, the number of methods and the methods: 0 is no authentication, 2
  // is user name and password. With a user name both are offered and the proxy picks. The explicit
  // lengths are needed because a zero byte would otherwise end the literal.
  SendString(FSocksUsername.empty() ? std::string("\x05\x01\x00", 3) : std::string("\x05\x02\x02\x00", 4));
  std::string reply = RecvBufferStr(2, FSocksTimeout);
  if (reply.size() >= 2 && reply[0] == 5) {
    if (reply[1] == 0) {
      result = true;
    } else if (reply[1] == 2) {
      // The user name and password exchange has its own version byte, 1, and its reply carries the
      // status in the second byte, where 0 means accepted.
      SendString("\x01" + LengthPrefixed(FSocksUsername) + LengthPrefixed(FSocksPassword));
      reply = RecvBufferStr(2, FSocksTimeout);
      result = reply.size() >= 2 && reply[1] == 0;
    }
  }
  FBypassFlag = false;
  FUsingSocks = result;
  return result;
}

// Cmd is 1 to connect and 2 to wait for an incoming connection. True means only that the request
// was sent; SocksResponse reads the proxy's verdict.
bool TSocksBlockSocket::SocksRequest(uint8_t Cmd, std::string_view IP, std::string_view Port) {
  ResetLastError();
  const std::string code = SocksCode(IP, Port);
  // A name that does not resolve here goes to no proxy: nothing is sent,
  // and the lookup's error is the request's.
  if (FLastError != 0) return false;
  FBypassFlag = true;
  std::string request = FSocksType == ST_Socks4 ? std::string{'\x04', static_cast<char>(Cmd)}
                                                : std::string{'\x05', static_cast<char>(Cmd), '\x00'};
  SendString(request + code);
  FBypassFlag = false;
  return FLastError == 0;
}

std::string TSocksBlockSocket::SocksCode(std::string_view IP, std::string_view Port) {
  std::string ip(IP);
  // Unless FSocksResolver leaves names to the proxy, a name is looked up here and its first
  // address is used. The error check has to come before front(), as a failed lookup leaves no
  // address to take.
  if (!FSocksResolver && !IsIP(ip) && !IsIP6(ip)) {
    std::vector<std::string> addresses;
    LookUpAddresses(ip, addresses);
    if (FLastError != 0) return {};
    ip = addresses.front();
  }
  std::string port = PortBytes(ResolvePort(Port));
  if (FSocksType == ST_Socks4) {
    std::string user = Utf8ToCp1252(FSocksUsername);
    if (IsIP(ip)) return port + IPToID(ip) + user + '\0';
    return port + std::string("\0\0\0\x01", 4) + user + '\0' + ip + '\0';
  }
  std::string address;
  if (IsIP(ip)) {
    address = '\x01' + IPToID(ip);
  } else if (IsIP6(ip)) {
    auto bytes = StrToIp6(ip);
    address = '\x04' + std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  } else {
    // The name's length has to fit in one byte. For "abc" and port 80 the result is 03 03 61 62 63
    // 00 50: type, length, name, port.
    if (ip.size() > 255) ip.resize(255);
    address = '\x03' + std::string(1, static_cast<char>(ip.size())) + ip;
  }
  return address + port;
}

// Reads exactly one reply, piece by piece, since a SOCKS5 reply's length depends on its address
// type and bytes beyond it already belong to the tunnelled stream. Listen needs a second reply,
// which Accept reads with another call.
bool TSocksBlockSocket::SocksResponse() {
  FSocksResponseIP.clear();
  FSocksResponsePort.clear();
  FSocksLastError = -1;
  FBypassFlag = true;
  auto finish = [this](bool Result) {
    FBypassFlag = false;
    return Result;
  };
  std::string reply;
  if (FSocksType == ST_Socks4) {
    reply = RecvBufferStr(8, FSocksTimeout);
    if (FLastError != 0 || reply.size() < 8 || reply[0] != 0) return finish(false);
  } else {
    reply = RecvBufferStr(4, FSocksTimeout);
    if (FLastError != 0 || reply.size() < 4 || reply[0] != 5) return finish(false);
    switch (reply[3]) {
      case 1:
        reply += RecvBufferStr(4, FSocksTimeout);
        break;
      case 3: {
        // The length byte is checked for a read error before it is used, then kept in the reply
        // because SocksDecode expects it at index 4.
        uint8_t n = RecvByte(FSocksTimeout);
        if (FLastError != 0) return finish(false);
        reply += static_cast<char>(n);
        reply += RecvBufferStr(n, FSocksTimeout);
        break;
      }
      case 4:
        reply += RecvBufferStr(16, FSocksTimeout);
        break;
      default:
        return finish(false);
    }
    reply += RecvBufferStr(2, FSocksTimeout);
    if (FLastError != 0) return finish(false);
  }
  FSocksLastError = static_cast<uint8_t>(reply[1]);
  // 0 is success in SOCKS5 and 90 is the grant in SOCKS4. Other codes stay in FSocksLastError for
  // the caller.
  if (FSocksLastError != 0 && FSocksLastError != 90) return finish(false);
  SocksDecode(reply);
  return finish(true);
}

// Returns the one-based position just past the reply, or 0 when it is too short or of an unknown
// address type, leaving port "0" and an empty address. A SOCKS5 IPv4 reply has its port at index 8
// and is 10 bytes long, so the result is 8 + 3 = 11.
int TSocksBlockSocket::SocksDecode(std::string_view Value) {
  FSocksResponsePort = "0";
  FSocksResponseIP.clear();
  if (FSocksType == ST_Socks4) {
    if (Value.size() < 8) return 0;
    FSocksResponsePort = std::to_string(PortAt(Value, 2));
    FSocksResponseIP = Dotted(Value.substr(4, 4));
    return 9;
  }
  if (Value.size() < 4) return 0;
  size_t after = 0;
  switch (Value[3]) {
    case 1:
      if (Value.size() < 10) return 0;
      FSocksResponseIP = Dotted(Value.substr(4, 4));
      after = 8;
      break;
    case 3: {
      if (Value.size() < 5) return 0;
      size_t n = static_cast<uint8_t>(Value[4]);
      // Four header bytes, the length byte, n name bytes and two port bytes make n + 7.
      if (Value.size() < n + 7) return 0;
      FSocksResponseIP = std::string(Value.substr(5, n));
      after = 5 + n;
      break;
    }
    case 4: {
      if (Value.size() < 22) return 0;
      TIp6Bytes b{};
      for (size_t i = 0; i < 16; ++i) b[i] = static_cast<uint8_t>(Value[4 + i]);
      FSocksResponseIP = Ip6ToStr(b);
      after = 20;
      break;
    }
    default:
      return 0;
  }
  FSocksResponsePort = std::to_string(PortAt(Value, after));
  return static_cast<int>(after + 3);
}

// --- TCP socket -------------------------------------------------------------------------

TTCPBlockSocket::TTCPBlockSocket() : TTCPBlockSocket(SSLImplementation()) {}

// The factory receives this while the socket is still under construction, so it should keep the
// pointer and not use the socket yet.
TTCPBlockSocket::TTCPBlockSocket(const TSSLClass& SSLPlugin) : FSSL(SSLPlugin(this)) {}

TTCPBlockSocket::~TTCPBlockSocket() {
  // Closing here, while the plug-in still exists, lets TLS shut down cleanly.
  CloseSocket();
}

void TTCPBlockSocket::DoAfterConnect() {
  if (FOnAfterConnect) FOnAfterConnect(this);
}

// TLS is shut down first because its closing message still needs the open connection. The
// half-close and Purge are skipped after an error, and the handle is closed last.
void TTCPBlockSocket::CloseSocket() {
  if (FSSL && FSSL->SSLEnabled()) FSSL->Shutdown();
  if (FSocket != INVALID_SOCKET && FLastError == 0) {
    ::shutdown(FSocket, SHUT_WR);
    Purge();
  }
  TBlockSocket::CloseSocket();
}

// The flags left from an earlier connection are cleared first, since the address getters depend on
// them. A SOCKS proxy takes precedence when an HTTP tunnel is configured too.
void TTCPBlockSocket::Connect(std::string_view IP, std::string_view Port) {
  FHandshakeTimedOut = false;
  FUsingSocks = false;
  FHTTPTunnel = false;
  if (!FSocksIP.empty())
    SocksDoConnect(IP, Port);
  else if (!FHTTPTunnelIP.empty())
    HTTPTunnelDoConnect(IP, Port);
  else
    TBlockSocket::Connect(IP, Port);
  if (FLastError == 0) DoAfterConnect();
}

void TTCPBlockSocket::SocksDoConnect(std::string_view IP, std::string_view Port) {
  TBlockSocket::Connect(FSocksIP, FSocksPort);
  if (FLastError == 0) {
    // The three steps must run in this order, and && stops at the first that fails. A refusal by
    // the proxy is no socket error, so one is set below to keep the connection from passing as
    // made.
    bool ok = SocksOpen() && SocksRequest(1, IP, Port) && SocksResponse();
    if (!ok) {
      FUsingSocks = false;
      if (FLastError == 0) SetLastError(WSASYSNOTREADY);
    }
    FSocksLocalIP = FSocksResponseIP;
    FSocksLocalPort = FSocksResponsePort;
    FSocksRemoteIP = IP;
    FSocksRemotePort = Port;
  }
  ExceptCheck();
  DoStatus(HR_Connect, std::string(IP) + ":" + std::string(Port));
}

void TTCPBlockSocket::HTTPTunnelDoConnect(std::string_view IP, std::string_view Port) {
  std::string port = std::to_string(ResolvePort(Port));
  TBlockSocket::Connect(FHTTPTunnelIP, FHTTPTunnelPort);
  if (FLastError != 0) return;
  FHTTPTunnel = false;
  // An IPv6 address needs brackets so that its colons are not confused with the one before the
  // port.
  std::string ip = IsIP6(IP) ? "[" + std::string(IP) + "]" : std::string(IP);
  std::string head = "CONNECT " + ip + ":" + port + " HTTP/1.0" + CRLF;
  if (!FHTTPTunnelUser.empty())
    head += "Proxy-Authorization: Basic " + EncodeBase64(FHTTPTunnelUser + ":" + FHTTPTunnelPass) + CRLF;
  SendString(head + CRLF);
  int64_t headBytes = 0;
  while (FLastError == 0) {
    const std::string line = RecvHeadLine(FHTTPTunnelTimeout, headBytes);
    if (FLastError != 0 || line.empty()) break;
    // In "HTTP/1.1 200 OK" index 9 is the first digit of the status, so any 2xx opens the tunnel
    // and a 407 does not. Reading goes on to the empty line, so that no header is left to be taken
    // for data from the host.
    if (line.size() > 11 && line.starts_with("HTTP/")) FHTTPTunnel = line[9] == '2';
  }
  if (FLastError != 0) FHTTPTunnel = false;
  if (FLastError == 0 && !FHTTPTunnel) SetLastError(WSAECONNREFUSED);
  FHTTPTunnelRemoteIP = ip;
  FHTTPTunnelRemotePort = port;
  ExceptCheck();
}

// Reads one line of a reply head and charges it to Used, which the caller starts at 0 and passes
// to each call. An empty result can be the end of the head or a failure; only FLastError tells
// them apart.
std::string TTCPBlockSocket::RecvHeadLine(int Timeout, int64_t& Used) {
  if (Used >= MaxHeadSize) {
    SetLastError(WSAENOBUFS);
    return {};
  }
  // The line's own cap is what the head has left, within the socket's.
  const int saved = FMaxLineLength;
  // At least 1, as a used-up head has returned above. The lowered limit is put back on the
  // exception path as well, or later reads would inherit it.
  const int64_t room = MaxHeadSize - Used;
  if (saved <= 0 || saved > room) FMaxLineLength = static_cast<int>(room);
  std::string line;
  try {
    if (FConvertLineEnd) {
      line = RecvString(Timeout);
    } else {
      line = RecvTerminated(Timeout, "\n");
      if (line.ends_with('\r')) line.pop_back();
    }
  } catch (...) {
    FMaxLineLength = saved;
    throw;
  }
  FMaxLineLength = saved;
  if (FLastError != 0) return line;
  // The 2 stands for the line end. The minimum cost makes very short lines use up the head as
  // well, which bounds their number.
  Used += std::max<int64_t>(static_cast<int64_t>(line.size()) + 2, MinHeadLineCost);
  if (Used > MaxHeadSize) {
    SetLastError(WSAENOBUFS);
    return {};
  }
  return line;
}

void TTCPBlockSocket::Listen() {
  if (FSocksIP.empty()) {
    TBlockSocket::Listen();
    return;
  }
  // Read before connecting to the proxy, while the getters still describe the socket's own
  // binding.
  std::string ip = GetLocalSinIP();
  if (ip == "0.0.0.0") ip = LocalName();
  std::string port = std::to_string(GetLocalSinPort());
  TBlockSocket::Connect(FSocksIP, FSocksPort);
  bool ok = FLastError == 0 && SocksOpen() && SocksRequest(2, ip, port) && SocksResponse();
  if (!ok && FLastError == 0) SetLastError(WSANO_RECOVERY);
  FSocksLocalIP = FSocksResponseIP == "0.0.0.0" ? FSocksIP : FSocksResponseIP;
  FSocksLocalPort = FSocksResponsePort;
  FSocksRemoteIP.clear();
  FSocksRemotePort.clear();
  ExceptCheck();
  DoStatus(HR_Listen, "");
}

// Through a proxy, the second reply announces the peer, and its data then arrives on this same
// connection. The handle returned is therefore the socket's own, not a new one, and is returned
// after a failure too, so check the error.
TSocket TTCPBlockSocket::Accept() {
  if (!FUsingSocks) return TBlockSocket::Accept();
  ResetLastError();
  if (!SocksResponse() && FLastError == 0) SetLastError(WSANO_RECOVERY);
  FSocksRemoteIP = FSocksResponseIP;
  FSocksRemotePort = FSocksResponsePort;
  ExceptCheck();
  DoStatus(HR_Accept, "");
  return FSocket;
}

int TTCPBlockSocket::SendBuffer(const void* Buffer, int Length) {
  if (!FSSL->SSLEnabled()) return PlainSendBuffer(Buffer, Length);
  if (TestStopFlag()) return 0;
  ResetLastError();
  // A local object, so that the bound lasts for the whole loop and not for a single record.
  const TExchangeBound bound = CallBound(FNonblockSendTimeout);
  DoMonitor(true, Buffer, Length);
  const char* p = static_cast<const char*>(Buffer);
  int sent = 0;
  // A send goes a record at a time, so that a peer reading slowly shows
  // its progress as it reads.
  const int most = std::min(FSendMaxChunk, TlsRecordSize);
  while (sent < Length) {
    int chunk = std::min(most, Length - sent);
    LimitBandwidthSend(chunk);
    int r = FSSL->SendBuffer(p + sent, chunk);
    if (FSSL->LastError() != 0) {
      SetLastError(ProgressEnded() || WaitTimedOut() ? WSAETIMEDOUT : WSASYSNOTREADY);
      break;
    }
    // No progress without an error ends the loop as well, so the result can be less than Length.
    if (r <= 0) break;
    sent += r;
    AfterSend(r);
  }
  ExceptCheck();
  return sent;
}

int TTCPBlockSocket::RecvBuffer(void* Buffer, int Len) {
  if (!FSSL->SSLEnabled()) return PlainRecvBuffer(Buffer, Len);
  if (TestStopFlag()) return 0;
  ResetLastError();
  LimitBandwidthRecv(Len);
  int r = FSSL->RecvBuffer(Buffer, Len);
  // A reset gets its own number, so that a cut-off stream is not mistaken for one that ended
  // properly.
  if (FSSL->LastError() != 0) SetLastError(FSSL->PeerReset() ? WSAENETRESET : WSASYSNOTREADY);
  ExceptCheck();
  if (r > 0) AfterReceive(static_cast<char*>(Buffer), r);
  return r;
}

int TTCPBlockSocket::WaitingData() {
  int n = 0;
  if (FSSL->SSLEnabled() && FSocket != INVALID_SOCKET) n = FSSL->WaitingData();
  // Decrypted bytes held by the plug-in no longer show on the socket, so they are asked for first.
  // Under TLS, a count from the socket is of encrypted bytes and may not yield as much data.
  if (n == 0) n = TBlockSocket::WaitingData();
  return n;
}

std::string TTCPBlockSocket::GetErrorDescEx() {
  // WSASYSNOTREADY also stands for a failed SOCKS exchange, so the plug-in's text is used only if
  // it has an error itself. A time-out gets that text only when it happened in the handshake.
  if ((FLastError == WSASYSNOTREADY || (FLastError == WSAETIMEDOUT && FHandshakeTimedOut)) && FSSL->LastError() != 0)
    return FSSL->LastErrorDesc();
  return TBlockSocket::GetErrorDescEx();
}

std::string TTCPBlockSocket::GetLocalSinIP() { return FUsingSocks ? FSocksLocalIP : TBlockSocket::GetLocalSinIP(); }

std::string TTCPBlockSocket::GetRemoteSinIP() {
  if (FUsingSocks) return FSocksRemoteIP;
  if (FHTTPTunnel) return FHTTPTunnelRemoteIP;
  return TBlockSocket::GetRemoteSinIP();
}

int TTCPBlockSocket::GetLocalSinPort() {
  if (!FUsingSocks) return TBlockSocket::GetLocalSinPort();
  int port = 0;
  auto [p, ec] = std::from_chars(FSocksLocalPort.data(), FSocksLocalPort.data() + FSocksLocalPort.size(), port);
  // The whole text must be a number: an empty one or "80x" gives 0.
  return ec == std::errc() && p == FSocksLocalPort.data() + FSocksLocalPort.size() ? port : 0;
}

int TTCPBlockSocket::GetRemoteSinPort() {
  // The port is kept as the caller of Connect gave it, possibly a service name, so it is resolved
  // here.
  if (FUsingSocks) return ResolvePort(FSocksRemotePort);
  if (FHTTPTunnel) return ResolvePort(FHTTPTunnelRemotePort);
  return TBlockSocket::GetRemoteSinPort();
}

void TTCPBlockSocket::HandshakeFailed() {
  // A handshake whose wait for the peer ran out is a time-out like any
  // other wait's, not a TLS failure.
  FHandshakeTimedOut = WaitTimedOut();
  SetLastError(FHandshakeTimedOut ? WSAETIMEDOUT : WSASYSNOTREADY);
}

void TTCPBlockSocket::SSLDoConnect() {
  ResetLastError();
  FHandshakeTimedOut = false;
  if (!FSSL->Connect()) HandshakeFailed();
  ExceptCheck();
}

// Success is judged by FLastError, which HandshakeFailed sets whenever the plug-in's Accept fails.
bool TTCPBlockSocket::SSLAcceptConnection() {
  ResetLastError();
  FHandshakeTimedOut = false;
  if (!FSSL->Accept()) HandshakeFailed();
  ExceptCheck();
  return FLastError == 0;
}

// The plug-in's result is ignored and the handle is not closed here; CloseSocket does that.
void TTCPBlockSocket::SSLDoShutdown() {
  ResetLastError();
  FSSL->BiShutdown();
}

}  // namespace quil
