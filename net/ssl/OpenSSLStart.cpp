/*
 * Starts OpenSSL once per process and does the buffer, version and state work behind the bindings'
 * wrappers. BindingState::Load runs the start and then records which library files the process
 * uses; Unload forgets only that record, and OpenSSL itself keeps running. The remaining helpers
 * turn OpenSSL's raw buffers and version numbers into strings sized to what was really written.
 */
#include "net/ssl/detail/OpenSSLStart.h"

#include <dlfcn.h>
#include <openssl/bio.h>
#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pkcs12.h>
#include <openssl/provider.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <charconv>
#include <cstdio>
#include <cstring>

namespace quil::openssl_detail {

namespace {

// The whole text must be a decimal number: "03" gives 3, while "1A" or an empty text gives 0.
int DecimalOrZero(std::string_view Digits) {
  int value = 0;
  auto [p, ec] = std::from_chars(Digits.data(), Digits.data() + Digits.size(), value);
  return ec == std::errc() && p == Digits.data() + Digits.size() ? value : 0;
}

}  // namespace

void StartOpenSSL() {
  // Outlives any Unload, so a later Load does not repeat the start; threads arriving during the
  // first run wait for it to finish.
  static std::once_flag once;
  std::call_once(once, [] {
    OPENSSL_init_ssl(OPENSSL_INIT_LOAD_SSL_STRINGS | OPENSSL_INIT_LOAD_CRYPTO_STRINGS, nullptr);
    // A provider that fails to load queues errors on this thread; they are
    // not the caller's, so they go with the mark.
    ERR_set_mark();
    // Kept for the life of the process.
    static OSSL_PROVIDER* defaultProvider = OSSL_PROVIDER_load(nullptr, "default");
    // Loading any provider explicitly stops OpenSSL from loading the default one by itself, which
    // is why both are loaded here. If legacy is unavailable the start still completes, without its
    // old ciphers.
    static OSSL_PROVIDER* legacyProvider = OSSL_PROVIDER_load(nullptr, "legacy");
    (void)defaultProvider;
    (void)legacyProvider;
    ERR_pop_to_mark();
  });
}

// Pads to nine hex digits so each field has a fixed place: 0x30000130 becomes "030000130".
std::string VersionDigits(unsigned long Number) {
  char text[32];
  std::snprintf(text, sizeof text, "%09lX", Number);
  return text;
}

bool VersionIsGreaterThan1_0_0(std::string_view Digits) {
  const int major = DecimalOrZero(Digits.substr(0, 2));
  const int minor = Digits.size() > 2 ? DecimalOrZero(Digits.substr(2, 2)) : 0;
  // Only major and minor take part: "030000130" gives 3 and 0 and passes by its major alone, while
  // major 1 needs a minor above 0.
  return major > 1 || (major == 1 && minor > 0);
}

std::string FullVersion(unsigned long Number, std::string_view VersionText) {
  if (Number > 0) {
    const std::string d = VersionDigits(Number);
    return d.substr(0, 2) + "." + d.substr(2, 2) + "." + d.substr(4, 2) + "." + d.substr(6, 3);
  }
  // Without a number, the second word of the text serves: "OpenSSL 3.0.19 ..." gives "3.0.19", and
  // a text with no space gives an empty result.
  const size_t space = VersionText.find(' ');
  if (space == std::string_view::npos) return {};
  std::string_view rest = VersionText.substr(space + 1);
  rest = rest.substr(0, rest.find(' '));
  while (!rest.empty() && static_cast<unsigned char>(rest.back()) <= ' ') rest.remove_suffix(1);
  while (!rest.empty() && static_cast<unsigned char>(rest.front()) <= ' ') rest.remove_prefix(1);
  return std::string(rest);
}

bool IsVersion3(std::string_view FullVersionText) {
  std::string_view major = FullVersionText.substr(0, FullVersionText.find('.'));
  int value = 0;
  auto [p, ec] = std::from_chars(major.data(), major.data() + major.size(), value);
  // Accepts 3 and any later major, with or without a leading zero; an empty version fails to parse
  // and gives false.
  return ec == std::errc() && p == major.data() + major.size() && value > 2;
}

std::string LibraryFileOf(const void* Symbol) {
  Dl_info info{};
  if (dladdr(Symbol, &info) == 0 || info.dli_fname == nullptr) return {};
  return info.dli_fname;
}

bool BindingState::Load() {
  if (FLoaded) return true;
  std::lock_guard guard(FLock);
  // Tested again under the lock, since another thread may have finished loading while this one
  // waited.
  if (FLoaded) return true;
  StartOpenSSL();
  // One symbol from each library, SSL_new from libssl and OPENSSL_init_crypto from libcrypto,
  // leads to the file it was loaded from.
  FLibFile = LibraryFileOf(reinterpret_cast<const void*>(&SSL_new));
  FUtilFile = LibraryFileOf(reinterpret_cast<const void*>(&OPENSSL_init_crypto));
  // Set last, because the first test above returns without taking the lock.
  FLoaded = true;
  return true;
}

bool BindingState::Unload() {
  std::lock_guard guard(FLock);
  FLoaded = false;
  FLibFile.clear();
  FUtilFile.clear();
  return true;
}

std::string BindingState::LibFile() {
  std::lock_guard guard(FLock);
  return FLibFile;
}

std::string BindingState::UtilFile() {
  std::lock_guard guard(FLock);
  return FUtilFile;
}

int Digest(const x509_st* Data, const evp_md_st* Type, std::string& Buffer, unsigned int& Len) {
  // The library writes up to its largest digest whatever the room.
  unsigned char md[EVP_MAX_MD_SIZE];
  Len = 0;
  const int r = X509_digest(Data, Type, md, &Len);
  // Buffer's size on entry is the limit: with 20 bytes of room, a 32-byte SHA-256 digest is cut to
  // its first 20 and Len becomes 20.
  if (Len > Buffer.size()) Len = static_cast<unsigned int>(Buffer.size());
  Buffer.assign(reinterpret_cast<const char*>(md), Len);
  return r;
}

void ErrorText(unsigned long Error, std::string& Buffer, int Len) {
  Buffer.assign(static_cast<size_t>(Len > 0 ? Len : 0), '\0');
  if (Len > 0) ERR_error_string_n(Error, Buffer.data(), static_cast<size_t>(Len));
  // Drops the unused tail after the terminator that OpenSSL writes within Len.
  Buffer.resize(std::strlen(Buffer.c_str()));
}

int BioReadInto(bio_st* Bio, std::string& Buffer, int Len) {
  Buffer.assign(static_cast<size_t>(Len > 0 ? Len : 0), '\0');
  const int n = BIO_read(Bio, Buffer.data(), Len);
  // Keeps just the bytes read: 40 of a requested 100 leave a 40-byte Buffer. End of data or an
  // error leaves it empty, and the return value tells which.
  Buffer.resize(static_cast<size_t>(n > 0 ? n : 0));
  return n;
}

int BioWriteFrom(bio_st* Bio, std::string_view Data) {
  return BIO_write(Bio, Data.data(), static_cast<int>(Data.size()));
}

int ParsePKCS12(PKCS12_st* P12, std::string_view Pass, evp_pkey_st*& Key, x509_st*& Cert, stack_st_X509*& Extra) {
  // Old values are overwritten, not freed, so the caller must not pass in pointers it still owns.
  // A null Extra also makes OpenSSL create a new stack instead of appending to an existing one.
  Key = nullptr;
  Cert = nullptr;
  Extra = nullptr;
  return PKCS12_parse(P12, std::string(Pass).c_str(), &Key, &Cert, &Extra);
}

}  // namespace quil::openssl_detail
