#pragma once
// The TLS binding to OpenSSL: what the TLS plug-in and the HTTPS transport
// call. OpenSSL is linked; "loading" is the one-time start of the library
// under the binding's lock, and every routine starts it on first use, so no
// caller initialises anything.
//
// Each wrapper is named after the OpenSSL routine it calls and gives a fixed
// default instead of failing when the binding is not loaded or OpenSSL has no
// such routine (this OpenSSL has no SSLv2, SSLv3 or SSLv23 method: those
// getters give null). Byte-string arguments are passed as zero-terminated
// 8-bit text; text results are copied up to their first zero byte.
//
// Thread rule: any routine may be called from any thread; the binding loads
// once.
#include <cstdint>
#include <string>
#include <string_view>

#include "net/ssl/OpenSSLTypes.h"

namespace quil::ssl_openssl_lib {

// Loads the binding (once); true when loaded.
bool InitSSLInterface();
// Forgets the loaded state; always true.
bool DestroySSLInterface();
bool IsSSLloaded();
// Full file names of the TLS and crypto libraries in use; empty until loaded.
std::string SSLLibFile();
std::string SSLUtilFile();

// OpenSSLVersionNum as 9 upper-case hexadecimal digits ("030000130").
std::string LibNumVersion();
// Major above 1, or 1 with a minor above 0.
bool LibVersionIsGreaterThan1_0_0();

// --- Wrappers (default in brackets) ---------------------------------------------

int SslGetError(const ssl_st* s, int ret_code);  // [1]
int SslCtxSetCipherList(ssl_ctx_st* ctx, std::string_view str);
ssl_ctx_st* SslCtxNew(const ssl_method_st* meth);
void SslCtxFree(ssl_ctx_st* ctx);
int SslSetFd(ssl_st* s, int fd);
const ssl_method_st* SslMethodV2();
const ssl_method_st* SslMethodV3();
const ssl_method_st* SslMethodTLSV1();
const ssl_method_st* SslMethodTLSV11();
const ssl_method_st* SslMethodTLSV12();
const ssl_method_st* SslMethodV23();
const ssl_method_st* SslMethodTLS();
int SslCtxUsePrivateKey(ssl_ctx_st* ctx, evp_pkey_st* pkey);
int SslCtxUsePrivateKeyASN1(int pk, ssl_ctx_st* ctx, std::string_view d);
// An RSA key file; Type 1 PEM, 2 DER.
int SslCtxUsePrivateKeyFile(ssl_ctx_st* ctx, std::string_view file, int type);
int SslCtxUseCertificate(ssl_ctx_st* ctx, x509_st* x);
int SslCtxUseCertificateASN1(ssl_ctx_st* ctx, std::string_view d);
int SslCtxUseCertificateFile(ssl_ctx_st* ctx, std::string_view file, int type);
int SslCtxUseCertificateChainFile(ssl_ctx_st* ctx, std::string_view file);
void SslCtxSetDefaultPasswdCb(ssl_ctx_st* ctx, TPasswordCallback cb);
void SslCtxSetDefaultPasswdCbUserdata(ssl_ctx_st* ctx, void* u);
// The certificates and revocation lists of a PEM file's bytes, trusted to
// verify the peer: 1 when there is at least one and all were taken.
int SslCtxLoadVerifyBytes(ssl_ctx_st* ctx, std::string_view Bytes);
// Why the last certificate or key file a loader of this thread was given
// could not be read ("Cannot open file \"/x\". Is a fifo"), taken once;
// empty when every one was read.
std::string TakeFileFailure();
long SslCtxCtrl(ssl_ctx_st* ctx, int cmd, long larg, void* parg);
uint64_t SSLCtxSetOptions(ssl_ctx_st* ctx, uint64_t op);
ssl_st* SslNew(ssl_ctx_st* ctx);
void SslFree(ssl_st* ssl);
int SslAccept(ssl_st* ssl);                           // [-1]
int SslConnect(ssl_st* ssl);                          // [-1]
int SslShutdown(ssl_st* ssl);                         // [-1]
int SslRead(ssl_st* ssl, void* buf, int num);         // [-1]
int SslWrite(ssl_st* ssl, const void* buf, int num);  // [-1]
int SslPending(const ssl_st* ssl);
std::string SslGetVersion(const ssl_st* ssl);
// The peer's certificate with a reference the caller frees.
x509_st* SslGetPeerCertificate(const ssl_st* ssl);
void SslCtxSetVerify(ssl_ctx_st* ctx, int mode, TVerifyCallback callback);
const ssl_cipher_st* SSLGetCurrentCipher(const ssl_st* ssl);
std::string SSLCipherGetName(const ssl_cipher_st* c);
// The secret bits; AlgBits gets the algorithm's bits.
int SSLCipherGetBits(const ssl_cipher_st* c, int& AlgBits);
long SSLGetVerifyResult(const ssl_st* ssl);                 // [50]
long SSLCtrl(ssl_st* ssl, int cmd, long larg, void* parg);  // [50]
int SslSet1Host(ssl_st* ssl, std::string_view hostname);
x509_st* X509New();
void X509Free(x509_st* a);
// The one-line form of the name ("/C=BR/CN=..."), at most Size - 1 bytes.
std::string X509NameOneline(const X509_name_st* a, int Size);
X509_name_st* X509GetSubjectName(const x509_st* a);
X509_name_st* X509GetIssuerName(const x509_st* a);
unsigned long X509NameHash(const X509_name_st* x);
// Digests into Buffer: its size on entry is the room, and it is cut to the
// digest, whose length Len gets.
int X509Digest(const x509_st* data, const evp_md_st* type, std::string& Buffer, unsigned int& Len);
evp_pkey_st* EvpPkeyNew();
void EvpPkeyFree(evp_pkey_st* pk);
std::string OpenSSLversion(int t);
unsigned long OpenSSLVersionNum();
// The error's text, at most Len - 1 bytes, into Buffer.
void ErrErrorString(unsigned long e, std::string& Buffer, int Len);
unsigned long ErrGetError();  // [1]
void ErrClearError();
void ErrRemoveState(int pid);
void EVPcleanup();
void CRYPTOcleanupAllExData();
bio_st* BioNew(const bio_method_st* b);
void BioFreeAll(bio_st* b);
const bio_method_st* BioSMem();
int BioCtrlPending(bio_st* b);
// Reads up to Len bytes into Buffer (cut to what was read).
int BioRead(bio_st* b, std::string& Buffer, int Len);  // [-2]
int BioWrite(bio_st* b, std::string_view Buf);         // [-2]
int X509print(bio_st* b, x509_st* a);
PKCS12_st* d2iPKCS12bio(bio_st* b, PKCS12_st** Pkcs12);
int PKCS12parse(PKCS12_st* p12, std::string_view pass, evp_pkey_st*& pkey, x509_st*& cert, stack_st_X509*& ca);
void PKCS12free(PKCS12_st* p12);
rsa_st* RsaGenerateKey(int bits, unsigned long e, void (*callback)(int, int, void*), void* cb_arg);
int EvpPkeyAssign(evp_pkey_st* pkey, int type, void* key);
int X509SetVersion(x509_st* x, long version);
int X509SetPubkey(x509_st* x, evp_pkey_st* pkey);
int X509SetIssuerName(x509_st* x, const X509_name_st* name);
int X509NameAddEntryByTxt(X509_name_st* name, std::string_view field, int type, std::string_view bytes, int len,
                          int loc, int set);
int X509Sign(x509_st* x, evp_pkey_st* pkey, const evp_md_st* md);
asn1_string_st* Asn1UtctimeNew();
void Asn1UtctimeFree(asn1_string_st* a);
asn1_string_st* X509GmtimeAdj(asn1_string_st* s, long adj);
int X509SetNotBefore(x509_st* x, const asn1_string_st* tm);
int X509SetNotAfter(x509_st* x, const asn1_string_st* tm);
int i2dX509bio(bio_st* b, x509_st* x);
int OPENSSL_sk_num(const stack_st* st);  // [-1]
x509_store_st* SSL_CTX_get_cert_store(const ssl_ctx_st* ctx);
void* OPENSSL_sk_value(const stack_st* st, int i);
void OPENSSL_sk_pop_free(stack_st* st, void (*func)(void*));
// Frees a certificate stack with every certificate in it.
void SkX509PopFree(stack_st_X509* st);
int X509_STORE_add_cert(x509_store_st* ctx, x509_st* x);  // [-1]
int i2dPrivateKeyBio(bio_st* b, evp_pkey_st* pkey);
const evp_md_st* EvpGetDigestByName(std::string_view Name);
int Asn1IntegerSet(asn1_string_st* a, long v);
long Asn1IntegerGet(const asn1_string_st* a);
asn1_string_st* X509GetSerialNumber(x509_st* x);

}  // namespace quil::ssl_openssl_lib
