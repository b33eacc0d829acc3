#pragma once
// The TCP socket of the protocol clients: SOCKS 4/4a/5 negotiation, HTTP
// CONNECT tunnels, and the TLS plug-in through which it sends and receives
// once TLS is running. Also the TLS plug-in base with its inert defaults,
// the plug-in used when no TLS library is installed, and the base of the
// protocol clients.
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "foundation/runtime/DateTime.h"
#include "net/socket/BlockSocket.h"

namespace quil {

enum class TSocksType { ST_Socks5, ST_Socks4 };
using enum TSocksType;

enum class TSSLType { LT_all, LT_SSLv2, LT_SSLv3, LT_TLSv1, LT_TLSv1_1, LT_TLSv1_2, LT_TLSv1_3, LT_SSHv2 };
using enum TSSLType;

class TTCPBlockSocket;
class TCustomSSL;

using THookAfterConnect = std::function<void(TObject* Sender)>;
using THookVerifyCert = std::function<bool(TObject* Sender)>;
// A TLS plug-in class: makes a plug-in serving the given socket.
using TSSLClass = std::function<std::unique_ptr<TCustomSSL>(TTCPBlockSocket* Socket)>;

class TCustomSSL : public TObject {
public:
  explicit TCustomSSL(TTCPBlockSocket* Value);

  virtual void SetCertCAFile(std::string_view Value) { FCertCAFile = Value; }
  virtual bool CreateSelfSignedCert(std::string_view Host);
  // Copies the settings (not the hook, the socket, the state or the SSH
  // channel settings).
  virtual void Assign(const TCustomSSL& Value);
  virtual std::string LibVersion() { return {}; }
  virtual std::string LibName() { return {}; }
  virtual bool Connect();
  virtual bool Accept();
  virtual bool Shutdown();
  virtual bool BiShutdown();
  virtual int SendBuffer(const void* Buffer, int Len);
  virtual int RecvBuffer(void* Buffer, int Len);
  virtual int WaitingData();
  virtual std::string GetSSLVersion() { return {}; }
  virtual std::string GetPeerSubject() { return {}; }
  virtual int GetPeerSerialNo() { return -1; }
  virtual std::string GetPeerIssuer() { return {}; }
  virtual std::string GetPeerName() { return {}; }
  virtual uint32_t GetPeerNameHash() { return 0; }
  virtual std::string GetPeerFingerprint() { return {}; }
  // The peer certificate's validity, UTC; 0 without one.
  virtual TDateTime GetPeerNotBefore() { return 0; }
  virtual TDateTime GetPeerNotAfter() { return 0; }
  virtual std::string GetCertInfo() { return {}; }
  virtual std::string GetCipherName() { return {}; }
  virtual int GetCipherBits() { return 0; }
  virtual int GetCipherAlgBits() { return 0; }
  virtual int GetVerifyCert() { return 1; }

  // The hook's answer; true when there is none.
  bool DoVerifyCert();

  TTCPBlockSocket* Socket() const { return FSocket; }
  bool SSLEnabled() const { return FSSLEnabled; }
  // The peer reset the connection under the TLS session (rather than
  // closing it): its data ended in an error, not at its end.
  bool PeerReset() const { return FPeerReset; }
  int LastError() const { return FLastError; }
  const std::string& LastErrorDesc() const { return FLastErrorDesc; }

  THookVerifyCert OnVerifyCert;
  TSSLType SSLType = LT_all;
  std::string KeyPassword;
  std::string Ciphers;
  std::string CertificateFile;
  std::string PrivateKeyFile;
  std::string Certificate;
  std::string PrivateKey;
  std::string PFX;
  std::string PFXfile;
  std::string CertCA;
  std::string TrustCertificate;
  std::string TrustCertificateFile;
  bool VerifyCert = false;
  std::string Username;
  std::string Password;
  std::string SSHChannelType;
  std::string SSHChannelArg1;
  std::string SSHChannelArg2;
  int CertComplianceLevel = -1;
  std::string SNIHost;

  const std::string& CertCAFile() const { return FCertCAFile; }

protected:
  // Records that TLS is not available here.
  void ReturnError();

  TTCPBlockSocket* FSocket;
  bool FSSLEnabled = false;
  bool FPeerReset = false;
  int FLastError = 0;
  std::string FLastErrorDesc;
  std::string FCertCAFile;
};

// The plug-in of a socket when no TLS library is installed.
class TSSLNone : public TCustomSSL {
public:
  using TCustomSSL::TCustomSSL;
  std::string LibVersion() override { return "Without SSL support"; }
  std::string LibName() override { return "ssl_none"; }
};

// The plug-in class given to every new TCP socket; the TLS module installs
// its own at start-up.
TSSLClass SSLImplementation();
void SetSSLImplementation(TSSLClass Value);

class TSocksBlockSocket : public TBlockSocket {
public:
  TSocksBlockSocket() = default;

  bool SocksOpen();
  bool SocksRequest(uint8_t Cmd, std::string_view IP, std::string_view Port);
  bool SocksResponse();
  std::string SocksCode(std::string_view IP, std::string_view Port);
  // Reads the reply's address and port; the result is the position after it.
  int SocksDecode(std::string_view Value);

  const std::string& SocksIP() const { return FSocksIP; }
  void SetSocksIP(std::string Value) { FSocksIP = std::move(Value); }
  const std::string& SocksPort() const { return FSocksPort; }
  void SetSocksPort(std::string Value) { FSocksPort = std::move(Value); }
  int SocksTimeout() const { return FSocksTimeout; }
  void SetSocksTimeout(int Value) { FSocksTimeout = Value; }
  const std::string& SocksUsername() const { return FSocksUsername; }
  void SetSocksUsername(std::string Value) { FSocksUsername = std::move(Value); }
  const std::string& SocksPassword() const { return FSocksPassword; }
  void SetSocksPassword(std::string Value) { FSocksPassword = std::move(Value); }
  bool UsingSocks() const { return FUsingSocks; }
  bool SocksResolver() const { return FSocksResolver; }
  void SetSocksResolver(bool Value) { FSocksResolver = Value; }
  int SocksLastError() const { return FSocksLastError; }
  TSocksType SocksType() const { return FSocksType; }
  void SetSocksType(TSocksType Value) { FSocksType = Value; }
  const std::string& SocksResponseIP() const { return FSocksResponseIP; }
  const std::string& SocksResponsePort() const { return FSocksResponsePort; }
  const std::string& SocksLocalIP() const { return FSocksLocalIP; }
  const std::string& SocksLocalPort() const { return FSocksLocalPort; }
  const std::string& SocksRemoteIP() const { return FSocksRemoteIP; }
  const std::string& SocksRemotePort() const { return FSocksRemotePort; }

protected:
  std::string FSocksIP;
  std::string FSocksPort = "1080";
  int FSocksTimeout = 60000;
  std::string FSocksUsername;
  std::string FSocksPassword;
  bool FUsingSocks = false;
  bool FSocksResolver = true;
  int FSocksLastError = 0;
  std::string FSocksResponseIP;
  std::string FSocksResponsePort;
  std::string FSocksLocalIP;
  std::string FSocksLocalPort;
  std::string FSocksRemoteIP;
  std::string FSocksRemotePort;
  bool FBypassFlag = false;
  TSocksType FSocksType = ST_Socks5;
};

class TTCPBlockSocket : public TSocksBlockSocket {
public:
  TTCPBlockSocket();
  explicit TTCPBlockSocket(const TSSLClass& SSLPlugin);
  ~TTCPBlockSocket() override;

  void CloseSocket() override;
  void Connect(std::string_view IP, std::string_view Port) override;
  void Listen() override;
  TSocket Accept() override;
  int SendBuffer(const void* Buffer, int Length) override;
  int RecvBuffer(void* Buffer, int Len) override;
  int WaitingData() override;
  std::string GetLocalSinIP() override;
  std::string GetRemoteSinIP() override;
  int GetLocalSinPort() override;
  int GetRemoteSinPort() override;
  int GetSocketType() override { return SOCK_STREAM; }
  int GetSocketProtocol() override { return IPPROTO_TCP; }
  std::string GetErrorDescEx() override;

  // The most bytes of one TLS record.
  static constexpr int TlsRecordSize = 16 * 1024;

  // The head of an HTTP answer (a proxy's answer to CONNECT included: its
  // status line, header lines, and interim answers and blank lines before
  // them) is read up to MaxHeadSize bytes, each line counted as
  // MinHeadLineCost bytes at least, for what it holds in memory, so that a
  // peer whose head never ends, with lines of any length, cannot fill
  // memory nor hold the exchange while it sends steadily.
  static constexpr int64_t MaxHeadSize = int64_t{8} << 20;
  static constexpr int64_t MinHeadLineCost = 64;
  // One line of such a head (CR LF or LF ends it), within what Used, the
  // bytes the head has taken so far, leaves of MaxHeadSize, and counted
  // into it: past the bound the socket's error is 10055 (WSAENOBUFS).
  std::string RecvHeadLine(int Timeout, int64_t& Used);

  // Starts TLS as a client; a failure records 10091, or 10060 when the
  // handshake's time ran out waiting for the peer (the plug-in's text
  // says which step).
  void SSLDoConnect();
  // Starts TLS as a server; true when it runs. A failure records as
  // SSLDoConnect's does.
  bool SSLAcceptConnection();
  void SSLDoShutdown();

  TCustomSSL& SSL() const { return *FSSL; }
  void SetOnAfterConnect(THookAfterConnect Value) { FOnAfterConnect = std::move(Value); }
  const std::string& HTTPTunnelIP() const { return FHTTPTunnelIP; }
  void SetHTTPTunnelIP(std::string Value) { FHTTPTunnelIP = std::move(Value); }
  const std::string& HTTPTunnelPort() const { return FHTTPTunnelPort; }
  void SetHTTPTunnelPort(std::string Value) { FHTTPTunnelPort = std::move(Value); }
  bool HTTPTunnel() const { return FHTTPTunnel; }
  const std::string& HTTPTunnelUser() const { return FHTTPTunnelUser; }
  void SetHTTPTunnelUser(std::string Value) { FHTTPTunnelUser = std::move(Value); }
  const std::string& HTTPTunnelPass() const { return FHTTPTunnelPass; }
  void SetHTTPTunnelPass(std::string Value) { FHTTPTunnelPass = std::move(Value); }
  int HTTPTunnelTimeout() const { return FHTTPTunnelTimeout; }
  void SetHTTPTunnelTimeout(int Value) { FHTTPTunnelTimeout = Value; }

protected:
  void SocksDoConnect(std::string_view IP, std::string_view Port);
  void HTTPTunnelDoConnect(std::string_view IP, std::string_view Port);
  void DoAfterConnect();

  // The error of a handshake that failed, by how it ended.
  void HandshakeFailed();

  THookAfterConnect FOnAfterConnect;
  std::unique_ptr<TCustomSSL> FSSL;
  // The last handshake ran out of time: the error's text is the plug-in's.
  bool FHandshakeTimedOut = false;
  std::string FHTTPTunnelIP;
  std::string FHTTPTunnelPort;
  bool FHTTPTunnel = false;
  std::string FHTTPTunnelRemoteIP;
  std::string FHTTPTunnelRemotePort;
  std::string FHTTPTunnelUser;
  std::string FHTTPTunnelPass;
  int FHTTPTunnelTimeout = 30000;
};

// The small base of the protocol clients: where to connect and as whom.
class TWendoClient : public TObject {
public:
  const std::string& TargetHost() const { return FTargetHost; }
  void SetTargetHost(std::string Value) { FTargetHost = std::move(Value); }
  const std::string& TargetPort() const { return FTargetPort; }
  void SetTargetPort(std::string Value) { FTargetPort = std::move(Value); }
  const std::string& IPInterface() const { return FIPInterface; }
  void SetIPInterface(std::string Value) { FIPInterface = std::move(Value); }
  int Timeout() const { return FTimeout; }
  void SetTimeout(int Value) { FTimeout = Value; }
  const std::string& UserName() const { return FUserName; }
  void SetUserName(std::string Value) { FUserName = std::move(Value); }
  const std::string& Password() const { return FPassword; }
  void SetPassword(std::string Value) { FPassword = std::move(Value); }

protected:
  std::string FTargetHost = "127.0.0.1";
  std::string FTargetPort = "0";
  std::string FIPInterface = "0.0.0.0";
  int FTimeout = 5000;
  std::string FUserName;
  std::string FPassword;
};

}  // namespace quil
