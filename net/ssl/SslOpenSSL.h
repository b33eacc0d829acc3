#pragma once
// The TLS plug-in over OpenSSL: a fresh context for every handshake, pinned
// to the chosen protocol version; client or server credentials from PEM or
// DER files, DER bytes or PKCS#12 (PFX) data; SNI and, when asked for, peer
// verification against the target's name; application data; and the peer's
// certificate and cipher.
//
// A socket carries it once InstallSSLOpenSSL has made it the process-wide
// plug-in class (whoever links TLS calls that before making sockets).
//
// Waits: a handshake waits for each step at most the socket's
// ConnectionTimeout, or, without one, the Timeout of the protocol client
// that owns the socket. Reads never block inside a TLS record: a record that
// has not arrived whole gives 0 bytes, and the caller's own wait (with its
// time-out) decides. Writes never raise SIGPIPE.
//
// Server side: with VerifyCert the handshake asks the client for its
// certificate and goes on whatever comes, a certificate nobody trusts or
// none; GetVerifyCert and the peer's data tell the server what came, and
// the server decides. The verdict is against CertCAFile, or without one
// against the system's list, which the servers' handshakes of a process
// read once, at the first of them, and share; a client that verifies
// without CertCAFile reads the system's list at each of its handshakes.
//
// Thread rule: a plug-in belongs to its socket and is used by one thread at
// a time.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "net/socket/TcpSocket.h"
#include "net/ssl/OpenSSLTypes.h"

namespace quil {

class TSSLOpenSSL : public TCustomSSL {
public:
  explicit TSSLOpenSSL(TTCPBlockSocket* Value);
  ~TSSLOpenSSL() override;
  TSSLOpenSSL(const TSSLOpenSSL&) = delete;
  TSSLOpenSSL& operator=(const TSSLOpenSSL&) = delete;

  // A 2048-bit RSA key and a certificate for Host, valid from a day ago for
  // 60 days, into Certificate and PrivateKey (DER).
  bool CreateSelfSignedCert(std::string_view Host) override;
  std::string LibVersion() override;
  std::string LibName() override { return "ssl_openssl"; }
  // Client handshake; SSLEnabled on success.
  bool Connect() override;
  // Server handshake; without credentials a self-signed certificate is
  // made first.
  bool Accept() override;
  // Sends the close notify and releases the connection.
  bool Shutdown() override;
  // Also waits for the peer's close notify.
  bool BiShutdown() override;
  int SendBuffer(const void* Buffer, int Len) override;
  // 0 at an orderly close (and when no whole record has arrived yet).
  int RecvBuffer(void* Buffer, int Len) override;
  int WaitingData() override;
  std::string GetSSLVersion() override;
  // "/C=BR/O=.../CN=..."
  std::string GetPeerSubject() override;
  int GetPeerSerialNo() override;
  std::string GetPeerIssuer() override;
  // The CN of the subject.
  std::string GetPeerName() override;
  uint32_t GetPeerNameHash() override;
  // SHA-1 digest of the certificate (bytes).
  std::string GetPeerFingerprint() override;
  TDateTime GetPeerNotBefore() override;
  TDateTime GetPeerNotAfter() override;
  // The certificate in readable form, CR LF lines.
  std::string GetCertInfo() override;
  std::string GetCipherName() override;
  int GetCipherBits() override;
  int GetCipherAlgBits() override;
  // 0 when the peer's certificate passed verification.
  int GetVerifyCert() override;

  // Credentials as OpenSSL's own objects, for a key that cannot leave where
  // it lives (a token): the certificate, its key and the certificates of
  // its chain, each held with a reference of its own until replaced or the
  // plug-in goes; presented besides the other credentials. Nulls clear them.
  void SetKeyObjects(x509_st* Cert, evp_pkey_st* Key, const std::vector<x509_st*>& Chain);
  // Also copies the key objects of another TSSLOpenSSL.
  void Assign(const TCustomSSL& Value) override;

  bool AllowUnsafeLegacyRenegotiation() const { return FAllowUnsafeLegacyRenegotiation; }
  void SetAllowUnsafeLegacyRenegotiation(bool Value) { FAllowUnsafeLegacyRenegotiation = Value; }

protected:
  bool Init(bool Server);
  void DeInit();
  bool Prepare(bool Server);
  bool SetSslKeys();
  bool LoadPFX(std::string_view Data);
  // One more certificate of the chain presented with the context's
  // certificate (a reference of its own taken).
  void AddChainCertificate(x509_st* Cert);
  // The certificates of CertCAFile (a file, or a folder of them) into the
  // context's store; false, with the reason, when none could be taken.
  bool LoadCAFile();
  // Takes the oldest queued OpenSSL error into LastError/LastErrorDesc and
  // empties the queue; true when there was none.
  bool SSLCheck();
  static int PasswordCallback(char* Buffer, int Size, int RWFlag, void* UserData);

private:
  // Connects the connection object to the socket.
  bool AttachSocket();
  bool Handshake(bool Server);
  // How long one wait of a handshake or a close may last, in ms; -1 for
  // ever.
  int WaitLimit() const;
  // How long one wait of a send may last, in ms; -1 for ever.
  int SendWaitLimit() const;
  // Records a failed TLS step ("TLS handshake"): OpenSSL's queued error, or
  // a text of ours for Code (the call's SSL_get_error) when the library
  // queued none.
  void RecordFailure(int Code, std::string_view Step);
  // LastError and its text emptied, and the OpenSSL error queue.
  void ClearErrors();

  bool FAllowUnsafeLegacyRenegotiation = true;
  ssl_st* FSsl = nullptr;
  ssl_ctx_st* Fctx = nullptr;
  // A receive failure met after some data, for the next receive to report.
  // The key objects.
  x509_st* FKeyCertificate = nullptr;
  evp_pkey_st* FKeyObject = nullptr;
  std::vector<x509_st*> FKeyChain;
  int FDeferredError = 0;
  std::string FDeferredErrorDesc;
};

// How many times this process has read the system's list of trusted
// certificates: once for each client handshake that verified against it,
// once in all for the servers' handshakes.
int64_t SystemTrustListReads();

// Makes TSSLOpenSSL the plug-in of every TCP socket created from now on;
// once for the process (later calls change nothing).
void InstallSSLOpenSSL();

}  // namespace quil
