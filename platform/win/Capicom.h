#pragma once
// Certificate objects and stores shaped as the platform's COM certificate
// component offers them, over the certificate layer (WinCrypt.h): a
// certificate loaded from a PFX file or taken from a store, with its
// serial number, names, dates, private key and extensions; and stores
// opened by location and name (the folder stores of the certificate layer,
// a memory store, or the user's entries whose key is on a token), counted
// from 1, that take certificates and offer the selection dialog.
//
// The Active Directory location has nothing behind it on this system:
// opening it fails. Every failure raises EOleException.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/win/ComObj.h"
#include "platform/win/WinCrypt.h"

namespace quil {

enum CAPICOM_STORE_LOCATION : int {
  CAPICOM_MEMORY_STORE = 0,
  CAPICOM_LOCAL_MACHINE_STORE = 1,
  CAPICOM_CURRENT_USER_STORE = 2,
  CAPICOM_ACTIVE_DIRECTORY_USER_STORE = 3,
  CAPICOM_SMART_CARD_USER_STORE = 4
};
inline constexpr int CAPICOM_STORE_OPEN_READ_ONLY = 0;
inline constexpr int CAPICOM_STORE_OPEN_READ_WRITE = 1;
inline constexpr int CAPICOM_KEY_STORAGE_DEFAULT = 0;
inline constexpr int CAPICOM_CURRENT_USER_KEY = 0;
inline constexpr int CAPICOM_LOCAL_MACHINE_KEY = 1;
inline constexpr int CAPICOM_ENCODE_BASE64 = 0;

// The private key of a certificate, as its provider describes it.
class TCapicomPrivateKey {
public:
  std::string ContainerName;
  std::string ProviderName;
  uint32_t ProviderType = 0;
  bool HardwareDevice = false;
  // CAPICOM_LOCAL_MACHINE_KEY or CAPICOM_CURRENT_USER_KEY.
  int KeyLocation = CAPICOM_CURRENT_USER_KEY;
  bool IsHardwareDevice() const { return HardwareDevice; }
};

// One extension: its OID and its encoded data, which formats as text.
class TCapicomExtension {
public:
  std::string OID;
  // The DER encoding of the extension's value.
  std::string EncodedData;
  // The value as text; multi-line: one item a line, lines ended by CR LF.
  // An other name of the subject's alternative names is one line
  // "OID=hex bytes" (the DER encoding of its value, lower-case pairs
  // separated by blanks).
  std::string Format(bool AMultiLine) const;
};

class TCapicomCertificate {
public:
  TCapicomCertificate() = default;
  // A copy of the context, which the object then owns.
  explicit TCapicomCertificate(const TCertContextWinApi& AContexto, int AKeyLocation = CAPICOM_CURRENT_USER_KEY);
  ~TCapicomCertificate();
  TCapicomCertificate(const TCapicomCertificate&) = delete;
  TCapicomCertificate& operator=(const TCapicomCertificate&) = delete;

  // The PFX file opened with the password; its certificate with a private
  // key becomes this object's.
  void Load(std::string_view AFileName, std::string_view APassword, int AKeyStorageFlag = CAPICOM_KEY_STORAGE_DEFAULT,
            int AKeyLocation = CAPICOM_CURRENT_USER_KEY);

  // Upper-case hexadecimal, most significant byte first, with the leading
  // 00 of a serial whose top bit is set.
  std::string SerialNumber() const;
  std::string SubjectName() const;
  std::string IssuerName() const;
  // Local date-times.
  double ValidFromDate() const;
  double ValidToDate() const;
  bool HasPrivateKey() const;
  TCapicomPrivateKey PrivateKey() const;
  // From index 1.
  std::vector<TCapicomExtension> Extensions() const;
  // The certificate in DER form, Base64-encoded.
  std::string Export(int AEncoding = CAPICOM_ENCODE_BASE64) const;

  const TCertContextWinApi& Contexto() const;

private:
  std::unique_ptr<TCertStoreWinApi> FDono;
  std::unique_ptr<TCertContextWinApi> FCopia;
  const TCertContextWinApi* FContexto = nullptr;
  int FKeyLocation = CAPICOM_CURRENT_USER_KEY;
};

class TCapicomStore {
public:
  TCapicomStore();
  ~TCapicomStore();
  TCapicomStore(const TCapicomStore&) = delete;
  TCapicomStore& operator=(const TCapicomStore&) = delete;

  // A memory store by its name (always a new, empty one), the machine's
  // or the user's folder store AName, or the user's entries of AName
  // whose key is on a token.
  void Open(int ALocation, std::string_view AName, int AMode = CAPICOM_STORE_OPEN_READ_ONLY);
  void Close();
  bool Aberto() const { return static_cast<bool>(FStore); }
  int Location() const { return FLocation; }
  std::string Name() const { return FNome; }

  int Count() const;
  // 1 .. Count.
  std::shared_ptr<TCapicomCertificate> Item(int AIndex) const;
  // Read-only stores refuse it.
  void Add(const TCapicomCertificate& ACertificado);
  // The selection dialog of the certificate layer over this store's
  // certificates; the chosen ones (at most one), none when cancelled.
  std::vector<std::shared_ptr<TCapicomCertificate>> Select(std::string_view ATitle, std::string_view ADisplayString,
                                                           bool AMultiSelect = false) const;

  const TCertStoreWinApi& Store() const;

private:
  std::unique_ptr<TCertStoreWinApi> FStore;
  int FLocation = CAPICOM_MEMORY_STORE;
  int FModo = CAPICOM_STORE_OPEN_READ_ONLY;
  std::string FNome;
};

// The context's private key is on a token; false without a key.
bool ChaveNoToken(const TCertContextWinApi& AContexto);

}  // namespace quil
