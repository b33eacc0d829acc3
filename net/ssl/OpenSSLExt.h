#pragma once
// The certificate binding to OpenSSL: certificates, digests and signatures
// for the certificate provider, and the version tests of the HTTPS
// transport. It keeps its own loaded state beside the TLS binding's; both
// start the one process-wide OpenSSL, which also makes old PKCS#12 files
// (RC2/3DES) readable.
//
// Wrappers follow the rule of the TLS binding: named after the OpenSSL
// routine, a fixed default (in brackets where it is not null or 0) when the
// binding is not loaded.
#include <string>
#include <string_view>

#include "net/ssl/OpenSSLTypes.h"

namespace quil::OpenSSLExt {

bool InitSSLInterface();
bool DestroySSLInterface();
bool IsSSLloaded();
std::string SSLLibFile();
std::string SSLUtilFile();
std::string LibNumVersion();
bool LibVersionIsGreaterThan1_0_0();
// "03.00.00.130" for OpenSSL 3.0.19.
std::string OpenSSLFullVersion();
bool IsOpenSSL3();

// --- Wrappers --------------------------------------------------------------------------

std::string OpenSSLVersion(int t);
unsigned long OpenSSLVersionNum();
void X509Free(x509_st* a);
int X509NAMEprintEx(bio_st* out, const X509_name_st* nm, int indent, unsigned long flags);
X509_name_st* X509GetSubjectName(const x509_st* a);
X509_name_st* X509GetIssuerName(const x509_st* a);
// Digests into Buffer: its size on entry is the room, and it is cut to the
// digest, whose length Len gets.
int X509Digest(const x509_st* data, const evp_md_st* type, std::string& Buffer, unsigned int& Len);
void EvpPkeyFree(evp_pkey_st* pk);
// The error's text, at most Len - 1 bytes, into Buffer; "Failed to load
// OpenSSL library" when the binding is not loaded.
void ErrErrorString(unsigned long e, std::string& Buffer, int Len);
unsigned long ErrGetError();  // [1]
void ErrRemoveState(int pid);
void EVPcleanup();
bio_st* BioNew(const bio_method_st* b);
void BioFreeAll(bio_st* b);
const bio_method_st* BioSMem();
int BioRead(bio_st* b, std::string& Buffer, int Len);  // [-2]
int BioWrite(bio_st* b, std::string_view Buf);         // [-2]
PKCS12_st* d2iPKCS12bio(bio_st* b, PKCS12_st** Pkcs12);
int PKCS12parse(PKCS12_st* p12, std::string_view pass, evp_pkey_st*& pkey, x509_st*& cert, stack_st_X509*& ca);
void PKCS12free(PKCS12_st* p12);
evp_pkey_st* X509GetPubkey(x509_st* x);
// Null for a null certificate.
const asn1_string_st* X509GetNotBefore(const x509_st* x);
const asn1_string_st* X509GetNotAfter(const x509_st* x);
int i2dX509bio(bio_st* b, x509_st* x);
x509_st* d2iX509bio(bio_st* b, x509_st** x);
void OPENSSL_sk_pop_free(stack_st* st, void (*func)(void*));
asn1_string_st* X509GetSerialNumber(x509_st* x);
X509_extension_st* X509GetExt(const x509_st* x, int loc);
// Null for a null extension.
asn1_string_st* X509ExtensionGetData(X509_extension_st* ne);
int EVP_DigestInit(evp_md_ctx_st* ctx, const evp_md_st* type);                               // [-1]
int EVP_DigestUpdate(evp_md_ctx_st* ctx, std::string_view d);                                // [-1]
int EVP_DigestFinal(evp_md_ctx_st* ctx, std::string& md, unsigned int& s);                   // [-1]
int EVP_SignFinal(evp_md_ctx_st* ctx, std::string& md, unsigned int& s, evp_pkey_st* pkey);  // [-1]
int EVP_VerifyFinal(evp_md_ctx_st* ctx, std::string_view sigbuf, evp_pkey_st* pkey);         // [-1]
const evp_md_st* EVP_get_digestbyname(std::string_view name);
evp_md_ctx_st* EVP_MD_CTX_new();
void EVP_MD_CTX_free(evp_md_ctx_st* ctx);
void CRYPTOcleanupAllExData();
ossl_provider_st* OSSL_PROVIDER_load(ossl_lib_ctx_st* libctx, std::string_view name);
int OSSL_PROVIDER_set_default_search_path(ossl_lib_ctx_st* libctx, std::string_view path);  // [-1]

}  // namespace quil::OpenSSLExt
