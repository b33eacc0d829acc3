#pragma once
// What the two OpenSSL bindings share: the one start of the library for the
// process, the version rules, and the loaded-state lock of a binding.
#include <atomic>
#include <mutex>
#include <string>
#include <string_view>

#include "net/ssl/OpenSSLTypes.h"

namespace quil::openssl_detail {

// Starts OpenSSL once for the process: error strings, and the "default" and
// "legacy" providers. Loading one provider by name keeps the default one from
// loading by itself, so both are loaded here, side by side, with the
// provider search path left as the system has it; old PKCS#12 files
// (RC2/3DES) need "legacy". A provider that is missing only leaves its
// algorithms unavailable.
void StartOpenSSL();

// The version number as 9 upper-case hexadecimal digits ("01010117F").
std::string VersionDigits(unsigned long Number);
// Digits 1-2 as the major and 3-4 as the minor number (0 when not decimal):
// major above 1, or 1 with a minor above 0.
bool VersionIsGreaterThan1_0_0(std::string_view Digits);
// "03.00.00.070" for Number 0x30000070; for 0, the word after the first space
// of VersionText ("OpenSSL 1.0.2u  20 Dec 2019" gives "1.0.2u").
std::string FullVersion(unsigned long Number, std::string_view VersionText);
// The number before the first "." of a full version is above 2.
bool IsVersion3(std::string_view FullVersionText);

// Full file name of the shared library that holds Symbol; empty when unknown.
std::string LibraryFileOf(const void* Symbol);

// The loaded state of one binding: a flag read without the lock, and read
// again under it before loading.
class BindingState {
public:
  // Starts OpenSSL and notes the library files; true.
  bool Load();
  // Forgets the loaded state; true.
  bool Unload();
  bool Loaded() const { return FLoaded; }
  // Full file names of the TLS and crypto libraries; empty until loaded.
  std::string LibFile();
  std::string UtilFile();

private:
  std::atomic<bool> FLoaded{false};
  std::mutex FLock;
  std::string FLibFile;
  std::string FUtilFile;
};

// --- The bodies of the wrappers both bindings have (the binding is loaded) --------

// Digests into Buffer, whose size on entry is the room; cut to the digest.
int Digest(const x509_st* Data, const evp_md_st* Type, std::string& Buffer, unsigned int& Len);
// The error's text, at most Len - 1 bytes.
void ErrorText(unsigned long Error, std::string& Buffer, int Len);
// Up to Len bytes of the BIO; Buffer cut to what was read.
int BioReadInto(bio_st* Bio, std::string& Buffer, int Len);
int BioWriteFrom(bio_st* Bio, std::string_view Data);
int ParsePKCS12(PKCS12_st* P12, std::string_view Pass, evp_pkey_st*& Key, x509_st*& Cert, stack_st_X509*& Extra);

}  // namespace quil::openssl_detail
