// ERR_remove_state is kept by OpenSSL 3 only as a deprecated entry point.
#define OPENSSL_SUPPRESS_DEPRECATED

#include "net/ssl/OpenSSLExt.h"

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pkcs12.h>
#include <openssl/provider.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include "net/ssl/detail/OpenSSLStart.h"

namespace quil::OpenSSLExt {

namespace {

// Built on first use and shared by the wrappers here, so the loaded flag and library paths have
// one home in the process.
openssl_detail::BindingState& State() {
  static openssl_detail::BindingState state;
  return state;
}

// Loads on demand instead of merely testing the flag: a wrapper called before InitSSLInterface, or
// after DestroySSLInterface, brings the binding up itself.
bool Loaded() { return InitSSLInterface(); }

const unsigned char* Bytes(std::string_view s) { return reinterpret_cast<const unsigned char*>(s.data()); }

}  // namespace

bool InitSSLInterface() { return State().Load(); }

// Asks the state directly, because Loaded() would start the binding just to stop it. With nothing
// loaded there is nothing to undo, which counts as success.
bool DestroySSLInterface() {
  if (!State().Loaded()) return true;
  return State().Unload();
}

bool IsSSLloaded() { return State().Loaded(); }

// Reads the recorded path without triggering a load, so it is empty again once the binding has
// been unloaded.
std::string SSLLibFile() { return State().LibFile(); }

std::string SSLUtilFile() { return State().UtilFile(); }

// An unloaded binding gives version number 0, hence "000000000", which the version test below
// takes as not greater.
std::string LibNumVersion() { return openssl_detail::VersionDigits(OpenSSLVersionNum()); }

bool LibVersionIsGreaterThan1_0_0() { return openssl_detail::VersionIsGreaterThan1_0_0(LibNumVersion()); }

// Passes both the number and the text; the text is used only when the number is 0.
std::string OpenSSLFullVersion() { return openssl_detail::FullVersion(OpenSSLVersionNum(), OpenSSLVersion(0)); }

bool IsOpenSSL3() { return openssl_detail::IsVersion3(OpenSSLFullVersion()); }

std::string OpenSSLVersion(int t) {
  if (!Loaded()) return {};
  const char* p = OpenSSL_version(t);
  return p ? std::string(p) : std::string();
}

unsigned long OpenSSLVersionNum() { return Loaded() ? OpenSSL_version_num() : 0; }

void X509Free(x509_st* a) {
  if (Loaded()) X509_free(a);
}

int X509NAMEprintEx(bio_st* out, const X509_name_st* nm, int indent, unsigned long flags) {
  return Loaded() ? X509_NAME_print_ex(out, nm, indent, flags) : 0;
}

// Subject and issuer names point into the certificate: callers must not free them, nor use them
// after X509Free.
X509_name_st* X509GetSubjectName(const x509_st* a) { return Loaded() ? X509_get_subject_name(a) : nullptr; }
X509_name_st* X509GetIssuerName(const x509_st* a) { return Loaded() ? X509_get_issuer_name(a) : nullptr; }

int X509Digest(const x509_st* data, const evp_md_st* type, std::string& Buffer, unsigned int& Len) {
  Len = 0;
  return Loaded() ? openssl_detail::Digest(data, type, Buffer, Len) : 0;
}

void EvpPkeyFree(evp_pkey_st* pk) {
  if (Loaded()) EVP_PKEY_free(pk);
}

// The fallback text obeys the same limit as the library's: one byte of Len is kept for a
// terminator, so Len 10 yields the nine characters "Failed to", and Len 0 or less yields an empty
// string.
void ErrErrorString(unsigned long e, std::string& Buffer, int Len) {
  if (Loaded())
    openssl_detail::ErrorText(e, Buffer, Len);
  else
    Buffer = std::string("Failed to load OpenSSL library").substr(0, Len > 0 ? static_cast<size_t>(Len - 1) : 0);
}

// Takes the oldest error off this thread's queue, so a second call reports the next one, or 0 when
// the queue is empty.
unsigned long ErrGetError() { return Loaded() ? ERR_get_error() : 1; }

void ErrRemoveState(int pid) {
  if (Loaded()) ERR_remove_state(static_cast<unsigned long>(pid));
}

// Library-wide clean-up happens by itself at exit in this OpenSSL.
void EVPcleanup() {}
void CRYPTOcleanupAllExData() {}

bio_st* BioNew(const bio_method_st* b) { return Loaded() ? BIO_new(b) : nullptr; }

void BioFreeAll(bio_st* b) {
  if (Loaded()) BIO_free_all(b);
}

const bio_method_st* BioSMem() { return Loaded() ? BIO_s_mem() : nullptr; }

int BioRead(bio_st* b, std::string& Buffer, int Len) {
  return Loaded() ? openssl_detail::BioReadInto(b, Buffer, Len) : -2;
}

int BioWrite(bio_st* b, std::string_view Buf) { return Loaded() ? openssl_detail::BioWriteFrom(b, Buf) : -2; }

// The caller owns the returned structure and releases it with PKCS12free.
PKCS12_st* d2iPKCS12bio(bio_st* b, PKCS12_st** Pkcs12) { return Loaded() ? d2i_PKCS12_bio(b, Pkcs12) : nullptr; }

// The outputs are nulled on the unloaded path too, so a caller may test or release them whatever
// the result.
int PKCS12parse(PKCS12_st* p12, std::string_view pass, evp_pkey_st*& pkey, x509_st*& cert, stack_st_X509*& ca) {
  if (Loaded()) return openssl_detail::ParsePKCS12(p12, pass, pkey, cert, ca);
  pkey = nullptr;
  cert = nullptr;
  ca = nullptr;
  return 0;
}

void PKCS12free(PKCS12_st* p12) {
  if (Loaded()) PKCS12_free(p12);
}

// Unlike the name and serial number getters, this hands out a reference of its own, which the
// caller must release with EvpPkeyFree.
evp_pkey_st* X509GetPubkey(x509_st* x) { return Loaded() ? X509_get_pubkey(x) : nullptr; }

const asn1_string_st* X509GetNotBefore(const x509_st* x) { return Loaded() && x ? X509_get0_notBefore(x) : nullptr; }

const asn1_string_st* X509GetNotAfter(const x509_st* x) { return Loaded() && x ? X509_get0_notAfter(x) : nullptr; }

int i2dX509bio(bio_st* b, x509_st* x) { return Loaded() ? i2d_X509_bio(b, x) : 0; }
x509_st* d2iX509bio(bio_st* b, x509_st** x) { return Loaded() ? d2i_X509_bio(b, x) : nullptr; }

// The leading :: picks OpenSSL's function; without it the name would resolve to this wrapper and
// recurse. The same holds for the EVP_ and OSSL_ wrappers below.
void OPENSSL_sk_pop_free(stack_st* st, void (*func)(void*)) {
  if (Loaded()) ::OPENSSL_sk_pop_free(st, func);
}

// Serial number and extension remain the certificate's property and live only as long as it does.
asn1_string_st* X509GetSerialNumber(x509_st* x) { return Loaded() ? X509_get_serialNumber(x) : nullptr; }
X509_extension_st* X509GetExt(const x509_st* x, int loc) { return Loaded() ? X509_get_ext(x, loc) : nullptr; }

asn1_string_st* X509ExtensionGetData(X509_extension_st* ne) {
  return Loaded() && ne ? X509_EXTENSION_get_data(ne) : nullptr;
}

int EVP_DigestInit(evp_md_ctx_st* ctx, const evp_md_st* type) { return Loaded() ? ::EVP_DigestInit(ctx, type) : -1; }

int EVP_DigestUpdate(evp_md_ctx_st* ctx, std::string_view d) {
  return Loaded() ? ::EVP_DigestUpdate(ctx, d.data(), d.size()) : -1;
}

// OpenSSL is told no buffer size, so md first gets room for the largest digest and is then cut to
// the length written: SHA-256 sets s to 32 and md ends with 32 bytes.
int EVP_DigestFinal(evp_md_ctx_st* ctx, std::string& md, unsigned int& s) {
  s = 0;
  if (!Loaded()) return -1;
  md.assign(EVP_MAX_MD_SIZE, '\0');
  const int r = ::EVP_DigestFinal(ctx, reinterpret_cast<unsigned char*>(md.data()), &s);
  md.resize(s);
  return r;
}

int EVP_SignFinal(evp_md_ctx_st* ctx, std::string& md, unsigned int& s, evp_pkey_st* pkey) {
  s = 0;
  if (!Loaded()) return -1;
  // The key's size is an upper bound on its signature: 256 bytes for a 2048-bit RSA key, while an
  // ECDSA signature may come out shorter, hence the later cut to s.
  const int size = EVP_PKEY_get_size(pkey);
  md.assign(static_cast<size_t>(size > 0 ? size : 0), '\0');
  const int r = ::EVP_SignFinal(ctx, reinterpret_cast<unsigned char*>(md.data()), &s, pkey);
  // Only a result of 1 means a signature was made; otherwise md is emptied so no filler bytes pass
  // for one.
  md.resize(r == 1 ? s : 0);
  return r;
}

// 1 means the signature matches, 0 that it does not, and a negative value an error, so callers
// must compare with 1 and not merely test for nonzero.
int EVP_VerifyFinal(evp_md_ctx_st* ctx, std::string_view sigbuf, evp_pkey_st* pkey) {
  return Loaded() ? ::EVP_VerifyFinal(ctx, Bytes(sigbuf), static_cast<unsigned int>(sigbuf.size()), pkey) : -1;
}

const evp_md_st* EVP_get_digestbyname(std::string_view name) {
  // The copy supplies the terminating zero OpenSSL expects, which a string_view does not
  // guarantee. The provider wrappers copy for the same reason.
  return Loaded() ? ::EVP_get_digestbyname(std::string(name).c_str()) : nullptr;
}

evp_md_ctx_st* EVP_MD_CTX_new() { return Loaded() ? ::EVP_MD_CTX_new() : nullptr; }

void EVP_MD_CTX_free(evp_md_ctx_st* ctx) {
  if (Loaded()) ::EVP_MD_CTX_free(ctx);
}

ossl_provider_st* OSSL_PROVIDER_load(ossl_lib_ctx_st* libctx, std::string_view name) {
  return Loaded() ? ::OSSL_PROVIDER_load(libctx, std::string(name).c_str()) : nullptr;
}

int OSSL_PROVIDER_set_default_search_path(ossl_lib_ctx_st* libctx, std::string_view path) {
  return Loaded() ? ::OSSL_PROVIDER_set_default_search_path(libctx, std::string(path).c_str()) : -1;
}

}  // namespace quil::OpenSSLExt
