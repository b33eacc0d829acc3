#include "net/ssl/SslOpenSSL.h"

#include <fcntl.h>
#include <openssl/asn1.h>
#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/rsa.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <ctime>
#include <filesystem>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "foundation/runtime/Exceptions.h"
#include "foundation/runtime/Streams.h"
#include "foundation/runtime/Utf8.h"
#include "foundation/util/IpAddress.h"
#include "foundation/util/SocketUtil.h"
#include "net/ssl/SslOpenSSLLib.h"

namespace quil {

using namespace ssl_openssl_lib;

namespace {

constexpr int ProtocolTLSv1 = 0x0301;
constexpr int ProtocolTLSv1_1 = 0x0302;
constexpr int ProtocolTLSv1_2 = 0x0303;
constexpr int ProtocolTLSv1_3 = 0x0304;

// --- The socket under the connection object -------------------------------------------
//
// OpenSSL's own socket BIO writes with write(), which raises SIGPIPE on a
// connection the peer has closed, and reads with a blocking read(), which a
// peer that stops in the middle of a record holds for ever. This one sends
// with MSG_NOSIGNAL and never waits in a read: whoever drives OpenSSL waits
// for the socket with its own time-out and calls again.

int SocketWrite(BIO* Bio, const char* Data, int Length) {
  int fd = -1;
  BIO_get_fd(Bio, &fd);
  int r;
  do {
    r = static_cast<int>(::send(fd, Data, static_cast<size_t>(Length), MSG_NOSIGNAL));
  } while (r < 0 && errno == EINTR);
  BIO_clear_retry_flags(Bio);
  if (r <= 0 && BIO_sock_should_retry(r)) BIO_set_retry_write(Bio);
  return r;
}

int SocketRead(BIO* Bio, char* Data, int Length) {
  int fd = -1;
  BIO_get_fd(Bio, &fd);
  int r;
  do {
    r = static_cast<int>(::recv(fd, Data, static_cast<size_t>(Length), MSG_DONTWAIT));
  } while (r < 0 && errno == EINTR);
  BIO_clear_retry_flags(Bio);
  if (r < 0 && BIO_sock_should_retry(r)) BIO_set_retry_read(Bio);
  // The end of the connection, as OpenSSL's own socket tells it.
  if (r == 0) BIO_set_flags(Bio, BIO_FLAGS_IN_EOF);
  return r;
}

// The method lives as long as the process.
const BIO_METHOD* SocketMethod() {
  static BIO_METHOD* method = [] {
    const BIO_METHOD* plain = BIO_s_socket();
    BIO_METHOD* m = BIO_meth_new(BIO_get_new_index() | BIO_TYPE_SOURCE_SINK | BIO_TYPE_DESCRIPTOR,
                                 "socket without signals or waits");
    BIO_meth_set_write(m, SocketWrite);
    BIO_meth_set_read(m, SocketRead);
    BIO_meth_set_ctrl(m, BIO_meth_get_ctrl(plain));
    BIO_meth_set_create(m, BIO_meth_get_create(plain));
    BIO_meth_set_destroy(m, BIO_meth_get_destroy(plain));
    return m;
  }();
  return method;
}

// A server that asks for the client's certificate takes whatever comes; the
// verdict stays in the connection's verify result for the server to read.
int AcceptAnyPeer(int /*PreverifyOk*/, x509_store_ctx_st* /*Context*/) { return 1; }

std::atomic<int64_t> SystemListReads{0};

// The system's list of trusted certificates (its file, its folder) into
// Store.
void ReadSystemList(X509_STORE* Store) {
  ::X509_STORE_set_default_paths(Store);
  ++SystemListReads;
}

// The system's list as the servers' handshakes verify against it: read at
// the first of them, then shared by all for the life of the process (a
// store is safe to share between contexts and threads). Null when there is
// no memory for it.
X509_STORE* ServersSystemList() {
  static X509_STORE* const store = [] {
    X509_STORE* made = ::X509_STORE_new();
    if (made) ReadSystemList(made);
    return made;
  }();
  return store;
}

// An ASN.1 time as a UTC TDateTime; 0 when it does not read.
TDateTime Asn1Time(const ASN1_TIME* Time) {
  tm t{};
  if (!Time || ASN1_TIME_to_tm(Time, &t) != 1) return 0;
  return UnixToDateTime(static_cast<int64_t>(timegm(&t)));
}

std::string Unix2Dos(std::string_view Text) {
  std::string out;
  out.reserve(Text.size() + Text.size() / 32);
  for (char c : Text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

}  // namespace

TSSLOpenSSL::TSSLOpenSSL(TTCPBlockSocket* Value) : TCustomSSL(Value) { Ciphers = "DEFAULT"; }

TSSLOpenSSL::~TSSLOpenSSL() {
  DeInit();
  SetKeyObjects(nullptr, nullptr, {});
}

void TSSLOpenSSL::SetKeyObjects(x509_st* Cert, evp_pkey_st* Key, const std::vector<x509_st*>& Chain) {
  if (Cert) ::X509_up_ref(Cert);
  if (Key) ::EVP_PKEY_up_ref(Key);
  for (x509_st* c : Chain) ::X509_up_ref(c);
  ::X509_free(FKeyCertificate);
  ::EVP_PKEY_free(FKeyObject);
  for (x509_st* c : FKeyChain) ::X509_free(c);
  FKeyCertificate = Cert;
  FKeyObject = Key;
  FKeyChain = Chain;
}

void TSSLOpenSSL::Assign(const TCustomSSL& Value) {
  TCustomSSL::Assign(Value);
  if (const auto* other = dynamic_cast<const TSSLOpenSSL*>(&Value))
    SetKeyObjects(other->FKeyCertificate, other->FKeyObject, other->FKeyChain);
}

std::string TSSLOpenSSL::LibVersion() { return OpenSSLversion(0); }

void TSSLOpenSSL::ClearErrors() {
  FLastError = 0;
  FLastErrorDesc.clear();
  ErrClearError();
}

bool TSSLOpenSSL::SSLCheck() {
  FLastErrorDesc.clear();
  const unsigned long e = ErrGetError();
  // The code keeps its 32 bits (system errors have the top one set).
  FLastError = static_cast<int>(static_cast<uint32_t>(e));
  ErrClearError();
  if (e == 0) return true;
  ErrErrorString(e, FLastErrorDesc, 256);
  return false;
}

void TSSLOpenSSL::RecordFailure(int Code, std::string_view Step) {
  if (!SSLCheck()) return;
  FLastError = Code != SSL_ERROR_NONE ? Code : -1;
  switch (Code) {
    case SSL_ERROR_WANT_READ:
    case SSL_ERROR_WANT_WRITE:
      FLastErrorDesc = std::string(Step) + " timed out";
      break;
    case SSL_ERROR_ZERO_RETURN:
    case SSL_ERROR_SYSCALL:
      FLastErrorDesc = "Connection closed by the peer during the " + std::string(Step);
      break;
    default:
      FLastErrorDesc = std::string(Step) + " failed";
  }
}

int TSSLOpenSSL::PasswordCallback(char* Buffer, int Size, int /*RWFlag*/, void* UserData) {
  if (!UserData || !Buffer || Size <= 0) return 0;
  const std::string& password = static_cast<TSSLOpenSSL*>(UserData)->KeyPassword;
  const size_t n = std::min(password.size(), static_cast<size_t>(Size - 1));
  password.copy(Buffer, n);
  Buffer[n] = '\0';
  return static_cast<int>(n);
}

int TSSLOpenSSL::WaitLimit() const {
  if (FSocket->ConnectionTimeout() > 0) return FSocket->ConnectionTimeout();
  if (const auto* client = dynamic_cast<const TWendoClient*>(FSocket->Owner()); client && client->Timeout() > 0)
    return client->Timeout();
  return -1;
}

// --- Context and credentials -------------------------------------------------------------

bool TSSLOpenSSL::Init(bool Server) {
  if (!InitSSLInterface()) {
    FLastError = -1;
    FLastErrorDesc = "Error loading OpenSSL lib";
    return false;
  }
  ClearErrors();
  // This OpenSSL is newer than 1.0: one generic method, pinned below to the
  // chosen version. It has no SSLv2 or SSLv3 method, so those get no
  // context, and OpenSSL says why.
  const ssl_method_st* method = SSLType == LT_SSLv2   ? SslMethodV2()
                                : SSLType == LT_SSLv3 ? SslMethodV3()
                                                      : SslMethodTLS();
  Fctx = SslCtxNew(method);
  if (!Fctx) {
    RecordFailure(SSL_ERROR_NONE, "TLS context");
    return false;
  }
  int version = 0;
  switch (SSLType) {
    case LT_TLSv1:
      version = ProtocolTLSv1;
      break;
    case LT_TLSv1_1:
      version = ProtocolTLSv1_1;
      break;
    case LT_TLSv1_2:
      version = ProtocolTLSv1_2;
      break;
    case LT_TLSv1_3:
      version = ProtocolTLSv1_3;
      break;
    default:
      break;
  }
  if (version != 0) {
    SslCtxCtrl(Fctx, SSL_CTRL_SET_MIN_PROTO_VERSION, version, nullptr);
    SslCtxCtrl(Fctx, SSL_CTRL_SET_MAX_PROTO_VERSION, version, nullptr);
  }
  if (FAllowUnsafeLegacyRenegotiation) SSLCtxSetOptions(Fctx, SSL_OP_LEGACY_SERVER_CONNECT);
  SslCtxSetCipherList(Fctx, Ciphers);
  SslCtxSetVerify(Fctx, VerifyCert ? SSL_VERIFY_PEER : SSL_VERIFY_NONE,
                  Server && VerifyCert ? &AcceptAnyPeer : nullptr);
  // Verification without a CA file of our own trusts what the system trusts.
  // A client reads the system's list at each handshake, as the system has
  // it then: an authority the system no longer trusts is refused from the
  // next connection on. A server takes any client's certificate and its
  // verdict only informs the handler, so its handshakes share one reading:
  // read at every handshake, the list would cost every client that
  // connects that reading, and a crowd of them would starve the server.
  if (VerifyCert && CertCAFile().empty()) {
    if (!Server)
      ReadSystemList(::SSL_CTX_get_cert_store(Fctx));
    else if (X509_STORE* shared = ServersSystemList())
      ::SSL_CTX_set1_cert_store(Fctx, shared);
  }
  SslCtxSetDefaultPasswdCb(Fctx, &TSSLOpenSSL::PasswordCallback);
  SslCtxSetDefaultPasswdCbUserdata(Fctx, this);
  if (Server && CertificateFile.empty() && Certificate.empty() && PFXfile.empty() && PFX.empty())
    CreateSelfSignedCert(FSocket->ResolveIPToName(FSocket->GetRemoteSinIP()));
  if (!SetSslKeys()) return false;
  FSsl = SslNew(Fctx);
  if (FSsl) return true;
  SSLCheck();
  return false;
}

bool TSSLOpenSSL::SetSslKeys() {
  if (!Fctx) return false;
  TakeFileFailure();
  // A file that could not be read is named with what it is ("Is a fifo"),
  // rather than by the parse that found no bytes.
  const auto done = [this](bool Result) {
    SSLCheck();
    if (std::string failure = TakeFileFailure(); !Result && !failure.empty()) {
      FLastError = -1;
      FLastErrorDesc = std::move(failure);
    }
    return Result;
  };
  if (!CertificateFile.empty() && SslCtxUseCertificateChainFile(Fctx, CertificateFile) != 1 &&
      SslCtxUseCertificateFile(Fctx, CertificateFile, SSL_FILETYPE_PEM) != 1 &&
      SslCtxUseCertificateFile(Fctx, CertificateFile, SSL_FILETYPE_ASN1) != 1)
    return done(false);
  if (!Certificate.empty() && SslCtxUseCertificateASN1(Fctx, Certificate) != 1) return done(false);
  // What the failed attempts on the file queued is no error of the result.
  SSLCheck();
  if (!PrivateKeyFile.empty() && SslCtxUsePrivateKeyFile(Fctx, PrivateKeyFile, SSL_FILETYPE_PEM) != 1 &&
      SslCtxUsePrivateKeyFile(Fctx, PrivateKeyFile, SSL_FILETYPE_ASN1) != 1)
    return done(false);
  if (!PrivateKey.empty() && SslCtxUsePrivateKeyASN1(EVP_PKEY_RSA, Fctx, PrivateKey) != 1) return done(false);
  SSLCheck();
  if (!CertCAFile().empty() && !LoadCAFile()) return false;
  if (!PFXfile.empty()) {
    std::string data;
    try {
      data = ReadFileBytes(PFXfile);
    } catch (const std::exception& e) {
      // No OpenSSL error tells this one.
      ErrClearError();
      FLastError = -1;
      FLastErrorDesc = e.what();
      return false;
    }
    if (!LoadPFX(data)) return done(false);
  }
  if (!PFX.empty() && !LoadPFX(PFX)) return done(false);
  if (FKeyCertificate && SslCtxUseCertificate(Fctx, FKeyCertificate) <= 0) return done(false);
  if (FKeyObject && SslCtxUsePrivateKey(Fctx, FKeyObject) <= 0) return done(false);
  for (x509_st* c : FKeyChain) AddChainCertificate(c);
  return done(true);
}

void TSSLOpenSSL::AddChainCertificate(x509_st* Cert) {
  // The chain goes out with the certificate; it is never trusted to verify
  // the peer, which only CertCAFile (or the system's list) is.
  SslCtxCtrl(Fctx, SSL_CTRL_CHAIN_CERT, 1, Cert);
}

namespace {

// A name of a CA folder that holds certificates: a certificate file's, or
// the hash names of a folder made by c_rehash ("5ad8a5d6.0", "5ad8a5d6.r0"
// for a revocation list), which are mostly links.
bool CertificateName(const std::string& Name) {
  const std::string ext = LowerCase(std::filesystem::path(Name).extension().string());
  if (ext == ".pem" || ext == ".crt" || ext == ".cer") return true;
  const size_t dot = Name.find('.');
  if (dot != 8 || Name.size() < 10) return false;
  const auto hex = [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); };
  if (!std::all_of(Name.begin(), Name.begin() + 8, hex)) return false;
  const size_t digits = Name[9] == 'r' ? 10 : 9;
  return digits < Name.size() && std::all_of(Name.begin() + static_cast<std::ptrdiff_t>(digits), Name.end(),
                                             [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

bool TSSLOpenSSL::LoadCAFile() {
  namespace fs = std::filesystem;
  // The CA file or folder is the user's, as every program takes it: a link
  // at its name, or at an entry of the folder, is read where it leads. PEM
  // through OpenSSL's own reader of the bytes; else the one DER
  // certificate.
  const auto take = [this](const std::string& Bytes) {
    if (SslCtxLoadVerifyBytes(Fctx, Bytes) == 1) return true;
    ErrClearError();
    const auto* der = reinterpret_cast<const unsigned char*>(Bytes.data());
    x509_st* cert = d2i_X509(nullptr, &der, static_cast<long>(Bytes.size()));
    const bool taken =
        cert && ssl_openssl_lib::X509_STORE_add_cert(ssl_openssl_lib::SSL_CTX_get_cert_store(Fctx), cert) == 1;
    X509Free(cert);
    ErrClearError();
    return taken;
  };
  const std::string place = CertCAFile();
  std::string bytes;
  TFileError error;
  if (TryReadFileBytes(place, bytes, error)) {
    if (take(bytes)) return true;
  } else if (error.Code != EISDIR) {
    FLastError = -1;
    FLastErrorDesc = "Cannot open file " + FileErrorText(place, error.Reason);
    return false;
  } else {
    // A folder: each of its certificates, each file once however many
    // links lead to it (a c_rehash folder names each by its hash too).
    std::error_code listing;
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(place, listing))
      if (CertificateName(entry.path().filename().string())) names.push_back(entry.path().string());
    std::sort(names.begin(), names.end());
    std::set<std::pair<dev_t, ino_t>> read;
    bool taken = false;
    for (const std::string& name : names) {
      struct stat info {};
      try {
        bytes = ReadFileBytes(name, info);
      } catch (const Exception&) {
        // What is no certificate file (a folder, a fifo) is passed over.
        continue;
      }
      if (read.insert({info.st_dev, info.st_ino}).second) taken = take(bytes) || taken;
    }
    if (taken) return true;
  }
  FLastError = -1;
  FLastErrorDesc = "No CA certificate in " + CertCAFile();
  return false;
}

bool TSSLOpenSSL::LoadPFX(std::string_view Data) {
  bio_st* bio = BioNew(BioSMem());
  BioWrite(bio, Data);
  PKCS12_st* p12 = d2iPKCS12bio(bio, nullptr);
  bool result = false;
  if (p12) {
    evp_pkey_st* key = nullptr;
    x509_st* cert = nullptr;
    stack_st_X509* extra = nullptr;
    result = PKCS12parse(p12, KeyPassword, key, cert, extra) > 0 && SslCtxUseCertificate(Fctx, cert) > 0 &&
             SslCtxUsePrivateKey(Fctx, key) > 0;
    if (result && extra) {
      auto* stack = reinterpret_cast<stack_st*>(extra);
      for (int i = 0; i < ssl_openssl_lib::OPENSSL_sk_num(stack); ++i) {
        auto* x = static_cast<x509_st*>(ssl_openssl_lib::OPENSSL_sk_value(stack, i));
        if (x) AddChainCertificate(x);
      }
    }
    EvpPkeyFree(key);
    X509Free(cert);
    SkX509PopFree(extra);
    PKCS12free(p12);
  }
  BioFreeAll(bio);
  return result;
}

void TSSLOpenSSL::DeInit() {
  if (FSsl) SslFree(FSsl);
  FSsl = nullptr;
  if (Fctx) {
    SslCtxFree(Fctx);
    ErrRemoveState(0);
  }
  Fctx = nullptr;
  FSSLEnabled = false;
  FDeferredError = 0;
  FDeferredErrorDesc.clear();
}

bool TSSLOpenSSL::Prepare(bool Server) {
  DeInit();
  FPeerReset = false;
  if (Init(Server)) return true;
  DeInit();
  return false;
}

// --- Handshakes ------------------------------------------------------------------------------

bool TSSLOpenSSL::AttachSocket() {
  bio_st* bio = BioNew(SocketMethod());
  if (!bio) {
    SSLCheck();
    return false;
  }
  BIO_set_fd(bio, FSocket->Socket(), BIO_NOCLOSE);
  SSL_set_bio(FSsl, bio, bio);
  // OpenSSL reads and writes the socket itself: left blocking, a record
  // that comes a byte at a time, or a peer that reads nothing, would hold
  // it in the system past every wait of the socket. Non-blocking, OpenSSL
  // asks for the wait, which the socket bounds (and an abort ends).
  if (const int flags = ::fcntl(FSocket->Socket(), F_GETFL); flags != -1)
    ::fcntl(FSocket->Socket(), F_SETFL, flags | O_NONBLOCK);
  return true;
}

bool TSSLOpenSSL::Handshake(bool Server) {
  const int limit = WaitLimit();
  int code;
  while (true) {
    const int r = Server ? SslAccept(FSsl) : SslConnect(FSsl);
    code = r > 0 ? SSL_ERROR_NONE : SslGetError(FSsl, r);
    if (code == SSL_ERROR_WANT_READ) {
      if (!FSocket->CanRead(limit)) break;
    } else if (code == SSL_ERROR_WANT_WRITE) {
      if (!FSocket->CanWrite(limit)) break;
    } else {
      break;
    }
  }
  if (code == SSL_ERROR_NONE) return true;
  RecordFailure(code, "TLS handshake");
  return false;
}

bool TSSLOpenSSL::Connect() {
  if (FSocket->Socket() == INVALID_SOCKET) return false;
  if (!Prepare(false)) return false;
  if (!AttachSocket()) return false;
  if (!SNIHost.empty()) {
    // An address is checked as an address, and is no server name to send.
    if (IsIP(SNIHost) || IsIP6(SNIHost)) {
      X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(FSsl), SNIHost.c_str());
    } else {
      SSLCtrl(FSsl, SSL_CTRL_SET_TLSEXT_HOSTNAME, TLSEXT_NAMETYPE_host_name, SNIHost.data());
      SslSet1Host(FSsl, SNIHost);
    }
  }
  if (!Handshake(false)) return false;
  if (VerifyCert) {
    const int verify = GetVerifyCert();
    if (verify != 0) {
      FLastError = verify;
      FLastErrorDesc = X509_verify_cert_error_string(verify);
      return false;
    }
    if (!DoVerifyCert()) {
      FLastError = -1;
      FLastErrorDesc = "Peer certificate refused";
      return false;
    }
  }
  FSSLEnabled = true;
  return true;
}

bool TSSLOpenSSL::Accept() {
  if (FSocket->Socket() == INVALID_SOCKET) return false;
  if (!Prepare(true) || !AttachSocket() || !Handshake(true)) return false;
  FSSLEnabled = true;
  return true;
}

bool TSSLOpenSSL::Shutdown() {
  if (FSsl) SslShutdown(FSsl);
  ErrClearError();
  DeInit();
  return true;
}

bool TSSLOpenSSL::BiShutdown() {
  if (FSsl && SslShutdown(FSsl) == 0) {
    ::shutdown(FSocket->Socket(), SHUT_WR);
    const int r = SslShutdown(FSsl);
    if (r < 0 && SslGetError(FSsl, r) == SSL_ERROR_WANT_READ && FSocket->CanRead(WaitLimit())) SslShutdown(FSsl);
  }
  ErrClearError();
  DeInit();
  return true;
}

// --- Application data ------------------------------------------------------------------------

int TSSLOpenSSL::SendWaitLimit() const {
  // Under a bound, the bound alone decides (it judges a peer that takes
  // what waits for it by its rate, not by each pause); without one, the
  // send's own time-out.
  return FSocket->ProgressDeadline() != TBlockSocket::NoDeadline ? -1 : FSocket->NonblockSendTimeout();
}

int TSSLOpenSSL::SendBuffer(const void* Buffer, int Len) {
  ClearErrors();
  if (!FSsl) return 0;
  while (true) {
    const int r = SslWrite(FSsl, Buffer, Len);
    const int code = r > 0 ? SSL_ERROR_NONE : SslGetError(FSsl, r);
    switch (code) {
      case SSL_ERROR_NONE:
        return r;
      case SSL_ERROR_WANT_READ:
        if (FSocket->CanRead(SendWaitLimit())) continue;
        break;
      case SSL_ERROR_WANT_WRITE:
        if (FSocket->CanWrite(SendWaitLimit())) continue;
        break;
      case SSL_ERROR_ZERO_RETURN:
        return 0;
      default:
        break;
    }
    RecordFailure(code, "TLS send");
    return r;
  }
}

int TSSLOpenSSL::RecvBuffer(void* Buffer, int Len) {
  ClearErrors();
  if (!FSsl) return 0;
  if (FDeferredError != 0) {
    FLastError = std::exchange(FDeferredError, 0);
    FLastErrorDesc = std::move(FDeferredErrorDesc);
    return -1;
  }
  // A record holds at most 16 KB: the call goes on with the records that
  // have already arrived, so that a large buffer is not filled a record at
  // a time.
  char* out = static_cast<char*>(Buffer);
  int got = 0;
  while (got < Len) {
    const int r = SslRead(FSsl, out + got, Len - got);
    const int systemError = errno;
    const int code = r > 0 ? SSL_ERROR_NONE : SslGetError(FSsl, r);
    if (code == SSL_ERROR_NONE) {
      got += r;
      continue;
    }
    // No whole record yet: the caller waits for the socket with its own
    // time-out and reads again.
    if (code == SSL_ERROR_WANT_READ) return got;
    if (code == SSL_ERROR_WANT_WRITE && FSocket->CanWrite(SendWaitLimit())) continue;
    if (code == SSL_ERROR_ZERO_RETURN) {
      // Nothing more can come after the peer's close notify: the next wait
      // sees the end at once instead of waiting for the peer to hang up.
      ::shutdown(FSocket->Socket(), SHUT_RD);
      return got;
    }
    // A peer that resets the connection ends its data in an error, as on a
    // plain connection; the data that came before it goes first.
    if (code == SSL_ERROR_SYSCALL && systemError == ECONNRESET) {
      ErrClearError();
      FPeerReset = true;
      FLastError = SSL_ERROR_SYSCALL;
      FLastErrorDesc = "Connection reset by peer";
      if (got == 0) return -1;
      FDeferredError = std::exchange(FLastError, 0);
      FDeferredErrorDesc = std::move(FLastErrorDesc);
      FLastErrorDesc.clear();
      return got;
    }
    // A peer that hangs up without a close notify ends its data as on a
    // plain connection: the socket's next wait sees the closed connection
    // and reports it.
    if (code == SSL_ERROR_SYSCALL ||
        (code == SSL_ERROR_SSL && ERR_GET_REASON(ERR_peek_error()) == SSL_R_UNEXPECTED_EOF_WHILE_READING)) {
      ErrClearError();
      return got;
    }
    RecordFailure(code, "TLS receive");
    if (got == 0) return r;
    // The data that came before the failure goes first; the failure is
    // reported by the next call.
    FDeferredError = std::exchange(FLastError, 0);
    FDeferredErrorDesc = std::move(FLastErrorDesc);
    FLastErrorDesc.clear();
    return got;
  }
  return got;
}

int TSSLOpenSSL::WaitingData() {
  if (!FSsl) return 0;
  // A failure held back for the next receive counts as something to read,
  // or the caller would wait on a socket that has nothing more to say.
  return FDeferredError != 0 ? 1 : SslPending(FSsl);
}

// --- Peer and connection information ---------------------------------------------------------

std::string TSSLOpenSSL::GetSSLVersion() { return FSsl ? SslGetVersion(FSsl) : std::string(); }

std::string TSSLOpenSSL::GetPeerSubject() {
  x509_st* cert = FSsl ? SslGetPeerCertificate(FSsl) : nullptr;
  if (!cert) return {};
  std::string result = X509NameOneline(X509GetSubjectName(cert), 4096);
  X509Free(cert);
  return result;
}

std::string TSSLOpenSSL::GetPeerIssuer() {
  x509_st* cert = FSsl ? SslGetPeerCertificate(FSsl) : nullptr;
  if (!cert) return {};
  std::string result = X509NameOneline(X509GetIssuerName(cert), 4096);
  X509Free(cert);
  return result;
}

std::string TSSLOpenSSL::GetPeerName() {
  const std::string subject = GetPeerSubject();
  const size_t at = subject.find("/CN=");
  if (at == std::string::npos) return {};
  std::string name = subject.substr(at + 4);
  return Trim(name.substr(0, name.find('/')));
}

int TSSLOpenSSL::GetPeerSerialNo() {
  x509_st* cert = FSsl ? SslGetPeerCertificate(FSsl) : nullptr;
  if (!cert) return -1;
  const long serial = Asn1IntegerGet(X509GetSerialNumber(cert));
  X509Free(cert);
  return static_cast<int>(serial);
}

uint32_t TSSLOpenSSL::GetPeerNameHash() {
  x509_st* cert = FSsl ? SslGetPeerCertificate(FSsl) : nullptr;
  if (!cert) return 0;
  const unsigned long hash = X509NameHash(X509GetSubjectName(cert));
  X509Free(cert);
  return static_cast<uint32_t>(hash);
}

std::string TSSLOpenSSL::GetPeerFingerprint() {
  x509_st* cert = FSsl ? SslGetPeerCertificate(FSsl) : nullptr;
  if (!cert) return {};
  std::string buffer(36, '\0');
  unsigned int len = 0;
  X509Digest(cert, EvpGetDigestByName("SHA1"), buffer, len);
  X509Free(cert);
  return buffer;
}

TDateTime TSSLOpenSSL::GetPeerNotBefore() {
  x509_st* cert = FSsl ? SslGetPeerCertificate(FSsl) : nullptr;
  if (!cert) return 0;
  const TDateTime result = Asn1Time(X509_get0_notBefore(cert));
  X509Free(cert);
  return result;
}

TDateTime TSSLOpenSSL::GetPeerNotAfter() {
  x509_st* cert = FSsl ? SslGetPeerCertificate(FSsl) : nullptr;
  if (!cert) return 0;
  const TDateTime result = Asn1Time(X509_get0_notAfter(cert));
  X509Free(cert);
  return result;
}

std::string TSSLOpenSSL::GetCertInfo() {
  x509_st* cert = FSsl ? SslGetPeerCertificate(FSsl) : nullptr;
  if (!cert) return {};
  bio_st* bio = BioNew(BioSMem());
  X509print(bio, cert);
  std::string text;
  BioRead(bio, text, BioCtrlPending(bio));
  BioFreeAll(bio);
  X509Free(cert);
  return Unix2Dos(text);
}

std::string TSSLOpenSSL::GetCipherName() { return FSsl ? SSLCipherGetName(SSLGetCurrentCipher(FSsl)) : std::string(); }

int TSSLOpenSSL::GetCipherBits() {
  int algBits = 0;
  return FSsl ? SSLCipherGetBits(SSLGetCurrentCipher(FSsl), algBits) : 0;
}

int TSSLOpenSSL::GetCipherAlgBits() {
  int algBits = 0;
  if (FSsl) SSLCipherGetBits(SSLGetCurrentCipher(FSsl), algBits);
  return algBits;
}

int TSSLOpenSSL::GetVerifyCert() { return FSsl ? static_cast<int>(SSLGetVerifyResult(FSsl)) : 1; }

// --- Self-signed certificate ---------------------------------------------------------------

bool TSSLOpenSSL::CreateSelfSignedCert(std::string_view Host) {
  evp_pkey_st* key = EvpPkeyNew();
  x509_st* cert = X509New();
  if (!key || !cert) {
    EvpPkeyFree(key);
    X509Free(cert);
    return false;
  }
  EvpPkeyAssign(key, EVP_PKEY_RSA, RsaGenerateKey(2048, RSA_F4, nullptr, nullptr));
  X509SetVersion(cert, 2);
  Asn1IntegerSet(X509GetSerialNumber(cert), static_cast<long>(GetTick()));
  asn1_string_st* t = Asn1UtctimeNew();
  X509GmtimeAdj(t, -60 * 60 * 24);
  X509SetNotBefore(cert, t);
  X509GmtimeAdj(t, 60 * 60 * 24 * 60);
  X509SetNotAfter(cert, t);
  X509SetPubkey(cert, key);
  X509_name_st* name = X509GetSubjectName(cert);
  X509NameAddEntryByTxt(name, "C", MBSTRING_ASC, "CZ", -1, -1, 0);
  X509NameAddEntryByTxt(name, "CN", MBSTRING_ASC, Host, -1, -1, 0);
  X509SetIssuerName(cert, name);
  X509Sign(cert, key, EvpGetDigestByName("SHA256"));
  const auto der = [](auto Write) {
    bio_st* bio = BioNew(BioSMem());
    Write(bio);
    std::string bytes;
    BioRead(bio, bytes, BioCtrlPending(bio));
    BioFreeAll(bio);
    return bytes;
  };
  Certificate = der([cert](bio_st* b) { i2dX509bio(b, cert); });
  PrivateKey = der([key](bio_st* b) { i2dPrivateKeyBio(b, key); });
  Asn1UtctimeFree(t);
  EvpPkeyFree(key);
  X509Free(cert);
  return true;
}

// --- The process-wide plug-in class ----------------------------------------------------------

int64_t SystemTrustListReads() { return SystemListReads; }

void InstallSSLOpenSSL() {
  static std::once_flag once;
  std::call_once(once, [] {
    SetSSLImplementation(
        [](TTCPBlockSocket* Socket) -> std::unique_ptr<TCustomSSL> { return std::make_unique<TSSLOpenSSL>(Socket); });
  });
}

}  // namespace quil
