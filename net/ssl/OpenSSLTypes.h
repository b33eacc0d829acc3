#pragma once
// The OpenSSL object types the bindings hand around, declared by their
// structure tags only, so that a caller of the bindings needs no OpenSSL
// header of its own. They are the very types of OpenSSL's headers (SSL is
// ssl_st, X509 is x509_st, ...), so a file that also includes those headers
// passes them on unchanged.

struct ssl_st;             // SSL
struct ssl_ctx_st;         // SSL_CTX
struct ssl_method_st;      // SSL_METHOD
struct ssl_cipher_st;      // SSL_CIPHER
struct x509_st;            // X509
struct X509_name_st;       // X509_NAME
struct X509_extension_st;  // X509_EXTENSION
struct x509_store_st;      // X509_STORE
struct evp_pkey_st;        // EVP_PKEY
struct evp_md_st;          // EVP_MD
struct evp_md_ctx_st;      // EVP_MD_CTX
struct bio_st;             // BIO
struct bio_method_st;      // BIO_METHOD
struct PKCS12_st;          // PKCS12
struct stack_st;           // OPENSSL_STACK
struct stack_st_X509;      // STACK_OF(X509)
struct asn1_string_st;     // ASN1_INTEGER, ASN1_TIME, ASN1_UTCTIME, ASN1_OCTET_STRING
struct rsa_st;             // RSA
struct bn_gencb_st;        // BN_GENCB
struct ossl_provider_st;   // OSSL_PROVIDER
struct ossl_lib_ctx_st;    // OSSL_LIB_CTX
struct x509_store_ctx_st;  // X509_STORE_CTX

namespace quil {

// The key-password callback of a context: fills Buffer (Size bytes) and
// returns the password's length.
using TPasswordCallback = int (*)(char* Buffer, int Size, int RWFlag, void* UserData);
// The peer-verification callback of a context.
using TVerifyCallback = int (*)(int PreverifyOk, x509_store_ctx_st* Context);

}  // namespace quil
