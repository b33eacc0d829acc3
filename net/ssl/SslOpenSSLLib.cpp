// The protocol-pinned methods, the RSA key file and key generation, and the
// per-thread error state are old entry points that OpenSSL 3 keeps only as
// deprecated ones; this binding exists to reach them.
#define OPENSSL_SUPPRESS_DEPRECATED

#include "net/ssl/SslOpenSSLLib.h"

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/pkcs12.h>
#include <openssl/rsa.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <limits>
#include <utility>

#include "foundation/runtime/FileReading.h"
#include "net/ssl/detail/OpenSSLStart.h"

namespace quil::ssl_openssl_lib {

namespace {

// The function-local static is built on the first call, and the language makes that thread-safe,
// so code running during another file's static initialisation can already use it.
openssl_detail::BindingState& State() {
  static openssl_detail::BindingState state;
  return state;
}

// Not a plain query: it runs Load, so the first wrapper called starts the library. IsSSLloaded
// reads the flag and starts nothing.
bool Loaded() { return InitSSLInterface(); }

// A text of the library, up to its first zero byte.
std::string Text(const char* p) { return p ? std::string(p) : std::string(); }

// A string_view need not end in a zero byte, so C-string arguments go through this copy. The
// temporary lives until the end of the full expression, long enough for the call but not for a
// stored pointer.
std::string Z(std::string_view s) { return std::string(s); }

// Why the last file a loader of this thread was given could not be read.
thread_local std::string tFileFailure;

// A certificate or key file in memory, read as every file the user names
// is (through a link at its name, a regular file only, a fifo never waited
// on, within the bound): OpenSSL reads no file by itself. Bio() is null
// when the file could not be read, the system's code queued as the call's
// error and the file and the reason kept for TakeFileFailure.
class TFileInMemory {
public:
  explicit TFileInMemory(std::string_view File) {
    TFileError error;
    // The bound is the largest int because BIO_new_mem_buf takes an int length; a bigger file
    // would be narrowed to a wrong size by the cast below.
    if (!TryReadFileBytes(std::string(File), FBytes, error, std::numeric_limits<int>::max())) {
      tFileFailure = "Cannot open file " + FileErrorText(std::string(File), error.Reason);
      ERR_raise(ERR_LIB_SYS, error.Code);
      return;
    }
    // The BIO reads straight from FBytes without copying it, so the string must stay unchanged for
    // as long as the BIO is used. A copied object would also free the same BIO twice.
    FBio = BIO_new_mem_buf(FBytes.data(), static_cast<int>(FBytes.size()));
  }
  ~TFileInMemory() { BIO_free(FBio); }
  TFileInMemory(const TFileInMemory&) = delete;
  TFileInMemory& operator=(const TFileInMemory&) = delete;

  BIO* Bio() const { return FBio; }

private:
  std::string FBytes;
  BIO* FBio = nullptr;
};

// The certificate of the file, PEM or DER as asked; null when there is none.
X509* CertificateIn(ssl_ctx_st* ctx, BIO* Bio, int type) {
  // DER has no passphrase layer, so the context's password callback is consulted for PEM alone.
  if (type == SSL_FILETYPE_ASN1) return d2i_X509_bio(Bio, nullptr);
  if (type != SSL_FILETYPE_PEM) {
    ERR_raise(ERR_LIB_SSL, SSL_R_BAD_SSL_FILETYPE);
    return nullptr;
  }
  return PEM_read_bio_X509(Bio, nullptr, SSL_CTX_get_default_passwd_cb(ctx),
                           SSL_CTX_get_default_passwd_cb_userdata(ctx));
}

}  // namespace

bool InitSSLInterface() { return State().Load(); }

bool DestroySSLInterface() { return State().Unload(); }

bool IsSSLloaded() { return State().Loaded(); }

std::string SSLLibFile() { return State().LibFile(); }

std::string SSLUtilFile() { return State().UtilFile(); }

std::string LibNumVersion() { return openssl_detail::VersionDigits(OpenSSLVersionNum()); }

// Works on the digits: "030000130" has major 03 and passes at once, while "01010117F" has major 01
// and passes through its minor 01.
bool LibVersionIsGreaterThan1_0_0() { return openssl_detail::VersionIsGreaterThan1_0_0(LibNumVersion()); }

// Call it on the thread that did the I/O, straight after it and with its result, because OpenSSL
// also looks at that thread's error queue.
int SslGetError(const ssl_st* s, int ret_code) { return Loaded() ? SSL_get_error(s, ret_code) : 1; }

// This list governs TLS 1.2 and below; OpenSSL configures the TLS 1.3 suites separately.
int SslCtxSetCipherList(ssl_ctx_st* ctx, std::string_view str) {
  return Loaded() ? SSL_CTX_set_cipher_list(ctx, Z(str).c_str()) : 0;
}

// A null method, as the SSLv2, SSLv3 and SSLv23 getters return, makes SSL_CTX_new fail with null
// and a queued error.
ssl_ctx_st* SslCtxNew(const ssl_method_st* meth) { return Loaded() ? SSL_CTX_new(meth) : nullptr; }

// Contexts are reference counted: a connection made by SslNew holds its own reference, so the
// context may be released here before the connection is.
void SslCtxFree(ssl_ctx_st* ctx) {
  if (Loaded()) SSL_CTX_free(ctx);
}

// OpenSSL wraps the descriptor in a BIO that does not close it, so closing the socket stays with
// the caller.
int SslSetFd(ssl_st* s, int fd) { return Loaded() ? SSL_set_fd(s, fd) : 0; }

// This OpenSSL has neither SSLv2 nor SSLv3, and SSLv23 is only another name
// of the generic method: they count as missing.
const ssl_method_st* SslMethodV2() { return nullptr; }
const ssl_method_st* SslMethodV3() { return nullptr; }
const ssl_method_st* SslMethodV23() { return nullptr; }

// The three numbered methods pin one protocol version each, whereas TLS_method negotiates the
// highest version both sides allow.
const ssl_method_st* SslMethodTLSV1() { return Loaded() ? TLSv1_method() : nullptr; }
const ssl_method_st* SslMethodTLSV11() { return Loaded() ? TLSv1_1_method() : nullptr; }
const ssl_method_st* SslMethodTLSV12() { return Loaded() ? TLSv1_2_method() : nullptr; }
const ssl_method_st* SslMethodTLS() { return Loaded() ? TLS_method() : nullptr; }

int SslCtxUsePrivateKey(ssl_ctx_st* ctx, evp_pkey_st* pkey) { return Loaded() ? SSL_CTX_use_PrivateKey(ctx, pkey) : 0; }

// The length travels with the data, so DER bytes containing zeros arrive whole and no
// zero-terminated copy is made.
int SslCtxUsePrivateKeyASN1(int pk, ssl_ctx_st* ctx, std::string_view d) {
  return Loaded() ? SSL_CTX_use_PrivateKey_ASN1(pk, ctx, reinterpret_cast<const unsigned char*>(d.data()),
                                                static_cast<long>(d.size()))
                  : 0;
}

int SslCtxUsePrivateKeyFile(ssl_ctx_st* ctx, std::string_view file, int type) {
  if (!Loaded()) return 0;
  const TFileInMemory in(file);
  if (!in.Bio()) return 0;
  RSA* key = nullptr;
  // The DER branch expects the bare RSA key structure. The PEM branch can also decrypt, using the
  // callback and user data already set on the context.
  if (type == SSL_FILETYPE_ASN1)
    key = d2i_RSAPrivateKey_bio(in.Bio(), nullptr);
  else if (type == SSL_FILETYPE_PEM)
    key = PEM_read_bio_RSAPrivateKey(in.Bio(), nullptr, SSL_CTX_get_default_passwd_cb(ctx),
                                     SSL_CTX_get_default_passwd_cb_userdata(ctx));
  else
    ERR_raise(ERR_LIB_SSL, SSL_R_BAD_SSL_FILETYPE);
  // Reached with null for malformed data, a wrong passphrase or an unknown type; the reason is
  // then in the error queue.
  if (!key) return 0;
  // The context takes its own reference, so the local one is released whether or not the key was
  // accepted.
  const int used = SSL_CTX_use_RSAPrivateKey(ctx, key);
  RSA_free(key);
  return used;
}

// Set the certificate before its key: OpenSSL drops a private key already in the context when it
// does not match the new certificate.
int SslCtxUseCertificate(ssl_ctx_st* ctx, x509_st* x) { return Loaded() ? SSL_CTX_use_certificate(ctx, x) : 0; }

int SslCtxUseCertificateASN1(ssl_ctx_st* ctx, std::string_view d) {
  return Loaded() ? SSL_CTX_use_certificate_ASN1(ctx, static_cast<int>(d.size()),
                                                 reinterpret_cast<const unsigned char*>(d.data()))
                  : 0;
}

int SslCtxUseCertificateFile(ssl_ctx_st* ctx, std::string_view file, int type) {
  if (!Loaded()) return 0;
  const TFileInMemory in(file);
  // An unreadable file and an unparsable one both end as null here, and the error queue tells them
  // apart.
  X509* certificate = in.Bio() ? CertificateIn(ctx, in.Bio(), type) : nullptr;
  if (!certificate) return 0;
  const int used = SSL_CTX_use_certificate(ctx, certificate);
  X509_free(certificate);
  return used;
}

int SslCtxUseCertificateChainFile(ssl_ctx_st* ctx, std::string_view file) {
  if (!Loaded()) return 0;
  const TFileInMemory in(file);
  if (!in.Bio()) return 0;
  // The first certificate is the context's own, the others its chain, as
  // OpenSSL reads a chain file.
  pem_password_cb* password = SSL_CTX_get_default_passwd_cb(ctx);
  void* data = SSL_CTX_get_default_passwd_cb_userdata(ctx);
  // The AUX reader also accepts the "TRUSTED CERTIFICATE" form, which the plain reader used for
  // the rest of the chain treats differently.
  X509* own = PEM_read_bio_X509_AUX(in.Bio(), nullptr, password, data);
  if (!own) return 0;
  const int used = SSL_CTX_use_certificate(ctx, own);
  X509_free(own);
  // The old chain is cleared after the new certificate is set, because clearing acts on the
  // context's current certificate. Without it, loading a second file would append to the first
  // one's chain.
  if (used != 1 || SSL_CTX_clear_chain_certs(ctx) != 1) return 0;
  while (X509* next = PEM_read_bio_X509(in.Bio(), nullptr, password, data)) {
    // On success add0 hands the certificate over to the context, so it is freed here on failure
    // alone. Certificates added before a failure stay in the context.
    if (SSL_CTX_add0_chain_cert(ctx, next) != 1) {
      X509_free(next);
      return 0;
    }
  }
  // The end of the file is the one failure that ends a chain.
  const unsigned long last = ERR_peek_last_error();
  // The loop stops on null both at the end of the data and at a damaged block. With one
  // certificate and two intermediates, the third read in the loop finds no start line and the load
  // succeeds; a corrupt second intermediate leaves another reason and gives 0.
  if (ERR_GET_LIB(last) != ERR_LIB_PEM || ERR_GET_REASON(last) != PEM_R_NO_START_LINE) return 0;
  // The expected end-of-file error must not linger, or a later SslGetError on this thread could
  // report it as a connection failure.
  ERR_clear_error();
  return 1;
}

// The PEM file loaders fetch the callback when they run, so it has to be set before an encrypted
// file is loaded.
void SslCtxSetDefaultPasswdCb(ssl_ctx_st* ctx, TPasswordCallback cb) {
  if (Loaded()) SSL_CTX_set_default_passwd_cb(ctx, cb);
}

void SslCtxSetDefaultPasswdCbUserdata(ssl_ctx_st* ctx, void* u) {
  if (Loaded()) SSL_CTX_set_default_passwd_cb_userdata(ctx, u);
}

int SslCtxLoadVerifyBytes(ssl_ctx_st* ctx, std::string_view Bytes) {
  if (!Loaded() || Bytes.empty()) return 0;
  BIO* bio = BIO_new_mem_buf(Bytes.data(), static_cast<int>(Bytes.size()));
  if (!bio) return 0;
  // Every certificate and revocation list of the file, as OpenSSL takes a
  // file of them: at least one, and all of them read.
  STACK_OF(X509_INFO)* items = PEM_X509_INFO_read_bio(bio, nullptr, nullptr, nullptr);
  BIO_free(bio);
  if (!items) return 0;
  // The stack is walked through the generic functions with a leading "::", since this namespace
  // declares wrappers with the same names.
  auto* stack = reinterpret_cast<OPENSSL_STACK*>(items);
  // The store is borrowed from the context and is not freed here.
  X509_STORE* store = ::SSL_CTX_get_cert_store(ctx);
  int taken = 0;
  bool failed = false;
  // The loop carries on after a failure, adding nothing more, so that the remaining items are
  // still freed. The store holds its own references to what it took.
  for (int i = 0; i < ::OPENSSL_sk_num(stack); ++i) {
    auto* item = static_cast<X509_INFO*>(::OPENSSL_sk_value(stack, i));
    if (!failed && item->x509) failed = ::X509_STORE_add_cert(store, item->x509) != 1;
    if (!failed && item->crl) failed = X509_STORE_add_crl(store, item->crl) != 1;
    // An item counts once even if it holds both a certificate and a revocation list. A file with
    // just a private key yields an item but leaves the count at 0, which is reported as an error
    // below.
    taken += item->x509 || item->crl ? 1 : 0;
    X509_INFO_free(item);
  }
  ::OPENSSL_sk_free(stack);
  // Entries added before the failing one remain in the store.
  if (failed) return 0;
  if (taken == 0) {
    ERR_raise(ERR_LIB_X509, X509_R_NO_CERTIFICATE_OR_CRL_FOUND);
    return 0;
  }
  return 1;
}

std::string TakeFileFailure() { return std::exchange(tFileFailure, {}); }

long SslCtxCtrl(ssl_ctx_st* ctx, int cmd, long larg, void* parg) {
  return Loaded() ? SSL_CTX_ctrl(ctx, cmd, larg, parg) : 0;
}

// Adds the given bits to those already set and returns the resulting mask, so the result is not a
// success flag.
uint64_t SSLCtxSetOptions(ssl_ctx_st* ctx, uint64_t op) { return Loaded() ? SSL_CTX_set_options(ctx, op) : 0; }

// The connection copies settings such as options and verify mode from the context now; later
// changes to the context do not reach it.
ssl_st* SslNew(ssl_ctx_st* ctx) { return Loaded() ? SSL_new(ctx) : nullptr; }

// The BIOs attached to the connection are freed with it.
void SslFree(ssl_st* ssl) {
  if (Loaded()) SSL_free(ssl);
}

// For these handshake and I/O calls a result of 0 or less is explained by SslGetError, and on a
// non-blocking socket it may just mean "try again".
int SslAccept(ssl_st* ssl) { return Loaded() ? SSL_accept(ssl) : -1; }
int SslConnect(ssl_st* ssl) { return Loaded() ? SSL_connect(ssl) : -1; }
// A result of 0 means the closing alert was sent but the peer's has not arrived; a second call
// waits for it.
int SslShutdown(ssl_st* ssl) { return Loaded() ? SSL_shutdown(ssl) : -1; }
int SslRead(ssl_st* ssl, void* buf, int num) { return Loaded() ? SSL_read(ssl, buf, num) : -1; }
// After a "want read" or "want write" outcome, the write must be repeated with the same data and
// length.
int SslWrite(ssl_st* ssl, const void* buf, int num) { return Loaded() ? SSL_write(ssl, buf, num) : -1; }
// Counts decrypted bytes already buffered in the connection, which waiting on the socket would not
// reveal.
int SslPending(const ssl_st* ssl) { return Loaded() ? SSL_pending(ssl) : 0; }

std::string SslGetVersion(const ssl_st* ssl) { return Loaded() ? Text(SSL_get_version(ssl)) : std::string(); }

x509_st* SslGetPeerCertificate(const ssl_st* ssl) { return Loaded() ? SSL_get1_peer_certificate(ssl) : nullptr; }

void SslCtxSetVerify(ssl_ctx_st* ctx, int mode, TVerifyCallback callback) {
  if (Loaded()) SSL_CTX_set_verify(ctx, mode, callback);
}

const ssl_cipher_st* SSLGetCurrentCipher(const ssl_st* ssl) { return Loaded() ? SSL_get_current_cipher(ssl) : nullptr; }

std::string SSLCipherGetName(const ssl_cipher_st* c) { return Loaded() ? Text(SSL_CIPHER_get_name(c)) : std::string(); }

int SSLCipherGetBits(const ssl_cipher_st* c, int& AlgBits) {
  AlgBits = 0;
  return Loaded() ? SSL_CIPHER_get_bits(c, &AlgBits) : 0;
}

// The default is non-zero so that it cannot pass for X509_V_OK, which is 0. OpenSSL also reports
// X509_V_OK when the peer sent no certificate, so check for one too.
long SSLGetVerifyResult(const ssl_st* ssl) { return Loaded() ? SSL_get_verify_result(ssl) : 50; }

long SSLCtrl(ssl_st* ssl, int cmd, long larg, void* parg) { return Loaded() ? SSL_ctrl(ssl, cmd, larg, parg) : 50; }

// Set the name before the handshake, where it is matched as part of certificate verification.
// OpenSSL keeps its own copy.
int SslSet1Host(ssl_st* ssl, std::string_view hostname) {
  return Loaded() ? SSL_set1_host(ssl, Z(hostname).c_str()) : 0;
}

x509_st* X509New() { return Loaded() ? X509_new() : nullptr; }

void X509Free(x509_st* a) {
  if (Loaded()) X509_free(a);
}

std::string X509NameOneline(const X509_name_st* a, int Size) {
  // A negative Size would become a huge length in the cast below.
  if (!Loaded() || Size <= 0) return {};
  std::string buffer(static_cast<size_t>(Size), '\0');
  if (!X509_NAME_oneline(a, buffer.data(), Size)) return {};
  return Text(buffer.c_str());
}

// Both name getters return pointers into the certificate: do not free them, nor use them after it
// is freed.
X509_name_st* X509GetSubjectName(const x509_st* a) { return Loaded() ? X509_get_subject_name(a) : nullptr; }
X509_name_st* X509GetIssuerName(const x509_st* a) { return Loaded() ? X509_get_issuer_name(a) : nullptr; }
unsigned long X509NameHash(const X509_name_st* x) { return Loaded() ? X509_NAME_hash(x) : 0; }

int X509Digest(const x509_st* data, const evp_md_st* type, std::string& Buffer, unsigned int& Len) {
  Len = 0;
  return Loaded() ? openssl_detail::Digest(data, type, Buffer, Len) : 0;
}

evp_pkey_st* EvpPkeyNew() { return Loaded() ? EVP_PKEY_new() : nullptr; }

void EvpPkeyFree(evp_pkey_st* pk) {
  if (Loaded()) EVP_PKEY_free(pk);
}

std::string OpenSSLversion(int t) { return Loaded() ? Text(OpenSSL_version(t)) : std::string(); }

unsigned long OpenSSLVersionNum() { return Loaded() ? OpenSSL_version_num() : 0; }

void ErrErrorString(unsigned long e, std::string& Buffer, int Len) {
  if (Loaded())
    openssl_detail::ErrorText(e, Buffer, Len);
  else
    Buffer.clear();
}

// Removes the oldest entry from the thread's queue and returns it, 0 when the queue is empty; the
// chain loader instead peeks at the newest.
unsigned long ErrGetError() { return Loaded() ? ERR_get_error() : 1; }

void ErrClearError() {
  if (Loaded()) ERR_clear_error();
}

// Has no effect in OpenSSL 3, which releases a thread's error state when the thread ends.
void ErrRemoveState(int pid) {
  if (Loaded()) ERR_remove_state(static_cast<unsigned long>(pid));
}

// Library-wide clean-up happens by itself at exit in this OpenSSL: these two
// have nothing to call.
void EVPcleanup() {}
void CRYPTOcleanupAllExData() {}

bio_st* BioNew(const bio_method_st* b) { return Loaded() ? BIO_new(b) : nullptr; }

void BioFreeAll(bio_st* b) {
  if (Loaded()) BIO_free_all(b);
}

const bio_method_st* BioSMem() { return Loaded() ? BIO_s_mem() : nullptr; }

int BioCtrlPending(bio_st* b) { return Loaded() ? static_cast<int>(BIO_ctrl_pending(b)) : 0; }

int BioRead(bio_st* b, std::string& Buffer, int Len) {
  return Loaded() ? openssl_detail::BioReadInto(b, Buffer, Len) : -2;
}

int BioWrite(bio_st* b, std::string_view Buf) { return Loaded() ? openssl_detail::BioWriteFrom(b, Buf) : -2; }

int X509print(bio_st* b, x509_st* a) { return Loaded() ? X509_print(b, a) : 0; }

PKCS12_st* d2iPKCS12bio(bio_st* b, PKCS12_st** Pkcs12) { return Loaded() ? d2i_PKCS12_bio(b, Pkcs12) : nullptr; }

int PKCS12parse(PKCS12_st* p12, std::string_view pass, evp_pkey_st*& pkey, x509_st*& cert, stack_st_X509*& ca) {
  if (Loaded()) return openssl_detail::ParsePKCS12(p12, pass, pkey, cert, ca);
  // The outputs are nulled so that a caller can test or free them without having initialised them.
  pkey = nullptr;
  cert = nullptr;
  ca = nullptr;
  return 0;
}

void PKCS12free(PKCS12_st* p12) {
  if (Loaded()) PKCS12_free(p12);
}

rsa_st* RsaGenerateKey(int bits, unsigned long e, void (*callback)(int, int, void*), void* cb_arg) {
  return Loaded() ? RSA_generate_key(bits, e, callback, cb_arg) : nullptr;
}

// On success the key object belongs to pkey and must not be freed separately; on failure it stays
// with the caller. The type must match what the untyped pointer really refers to.
int EvpPkeyAssign(evp_pkey_st* pkey, int type, void* key) { return Loaded() ? EVP_PKEY_assign(pkey, type, key) : 0; }

// X.509 versions count from zero, so 2 makes a version 3 certificate.
int X509SetVersion(x509_st* x, long version) { return Loaded() ? X509_set_version(x, version) : 0; }
int X509SetPubkey(x509_st* x, evp_pkey_st* pkey) { return Loaded() ? X509_set_pubkey(x, pkey) : 0; }

int X509SetIssuerName(x509_st* x, const X509_name_st* name) { return Loaded() ? X509_set_issuer_name(x, name) : 0; }

int X509NameAddEntryByTxt(X509_name_st* name, std::string_view field, int type, std::string_view bytes, int len,
                          int loc, int set) {
  if (!Loaded()) return 0;
  // The copy ends in a zero byte, which a len of -1 relies on to measure the text. Any other len
  // must not exceed the size of bytes.
  const std::string value(bytes);
  return X509_NAME_add_entry_by_txt(name, Z(field).c_str(), type, reinterpret_cast<const unsigned char*>(value.c_str()),
                                    len, loc, set);
}

// Sign last, as changing a field afterwards invalidates the signature. Success returns the
// signature's size, not 1.
int X509Sign(x509_st* x, evp_pkey_st* pkey, const evp_md_st* md) { return Loaded() ? X509_sign(x, pkey, md) : 0; }

asn1_string_st* Asn1UtctimeNew() { return Loaded() ? ASN1_UTCTIME_new() : nullptr; }

void Asn1UtctimeFree(asn1_string_st* a) {
  if (Loaded()) ASN1_UTCTIME_free(a);
}

// The offset is in seconds from now: 86400 gives this time tomorrow. A null s makes OpenSSL
// allocate a new time, which the caller frees.
asn1_string_st* X509GmtimeAdj(asn1_string_st* s, long adj) { return Loaded() ? X509_gmtime_adj(s, adj) : nullptr; }
int X509SetNotBefore(x509_st* x, const asn1_string_st* tm) { return Loaded() ? X509_set1_notBefore(x, tm) : 0; }
int X509SetNotAfter(x509_st* x, const asn1_string_st* tm) { return Loaded() ? X509_set1_notAfter(x, tm) : 0; }
int i2dX509bio(bio_st* b, x509_st* x) { return Loaded() ? i2d_X509_bio(b, x) : 0; }
// Without the leading "::" this wrapper would call itself without end.
int OPENSSL_sk_num(const stack_st* st) { return Loaded() ? ::OPENSSL_sk_num(st) : -1; }

x509_store_st* SSL_CTX_get_cert_store(const ssl_ctx_st* ctx) {
  return Loaded() ? ::SSL_CTX_get_cert_store(ctx) : nullptr;
}

void* OPENSSL_sk_value(const stack_st* st, int i) { return Loaded() ? ::OPENSSL_sk_value(st, i) : nullptr; }

void OPENSSL_sk_pop_free(stack_st* st, void (*func)(void*)) {
  if (Loaded()) ::OPENSSL_sk_pop_free(st, func);
}

void SkX509PopFree(stack_st_X509* st) {
  // The library's own stack macro names the generic routine unqualified,
  // which this namespace's wrapper of the same name would shadow.
  if (Loaded())
    ::OPENSSL_sk_pop_free(reinterpret_cast<OPENSSL_STACK*>(st), reinterpret_cast<OPENSSL_sk_freefunc>(X509_free));
}

// The store takes its own reference, so the caller still frees its certificate.
int X509_STORE_add_cert(x509_store_st* ctx, x509_st* x) { return Loaded() ? ::X509_STORE_add_cert(ctx, x) : -1; }
int i2dPrivateKeyBio(bio_st* b, evp_pkey_st* pkey) { return Loaded() ? i2d_PrivateKey_bio(b, pkey) : 0; }

const evp_md_st* EvpGetDigestByName(std::string_view Name) {
  return Loaded() ? EVP_get_digestbyname(Z(Name).c_str()) : nullptr;
}

int Asn1IntegerSet(asn1_string_st* a, long v) { return Loaded() ? ASN1_INTEGER_set(a, v) : 0; }
long Asn1IntegerGet(const asn1_string_st* a) { return Loaded() ? ASN1_INTEGER_get(a) : 0; }
// Points at the serial inside the certificate, so Asn1IntegerSet on it changes the certificate
// directly; it is not freed separately.
asn1_string_st* X509GetSerialNumber(x509_st* x) { return Loaded() ? X509_get_serialNumber(x) : nullptr; }

}  // namespace quil::ssl_openssl_lib
