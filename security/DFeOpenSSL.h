#pragma once
// The certificate and crypto provider over OpenSSL: it reads a PFX
// (PKCS#12) certificate with its private key from the facade's PFX data
// (from a file, data or an address, through the base loaders), reads the
// certificate's data into the facade's record, and hashes, signs and
// verifies with OpenSSL's digests. It has no store, no loading by serial
// number and no selection dialog. For the transports that present a
// platform certificate context it imports the same PFX data into the
// platform's certificate layer on request.
//
// Certificate dates are read, never checked: an expired certificate loads,
// signs and verifies like any other.
#include <memory>
#include <string>
#include <string_view>

#include "nfe/component/DFeSSL.h"

struct evp_pkey_st;
struct x509_st;

namespace quil {

class TCertStoreWinApi;

class TDFeOpenSSL : public TDFeSSLCryptClass {
public:
  explicit TDFeOpenSSL(TDFeSSL& ADFeSSL);
  // Unloads first.
  ~TDFeOpenSSL() override;

  std::unique_ptr<TDFeSSLCryptClass> Criar(TDFeSSL& ADFeSSL) const override;

  // Loads the certificate when none is; the platform context of the
  // facade's PFX data, imported on the first request after each load.
  const TCertContextWinApi* GetCertContextWinApi() override;
  // "Erro ao ler informações do Certificado..." with OpenSSL's error for
  // data that is not PFX and for a wrong password alike.
  void CarregarCertificadoDeDadosPFX() override;
  void Clear() override;
  // The library's version text.
  std::string Versao() override;
  TByteString CalcHash(TStream& AStream, TSSLDgst Digest, bool Assina) override;
  bool ValidarHash(TStream& AStream, TSSLDgst Digest, std::string_view Hash, bool Assinado) override;
  void DescarregarCertificado() override;
  // A DER certificate in Base64, without a key; it does not count as loaded.
  bool CarregarCertificadoPublico(std::string_view DadosX509Base64) override;

  // The library's version as "MM.mm.pp.bbb" and whether it is older than
  // 1.1.0; set on the first hash, verification or version request.
  const std::string& Version() const { return FVersion; }
  bool OldVersion() const { return FOldVersion; }

  // The version of a library by its number (nine hexadecimal digits, as
  // "01.00.02.14F"), or, for number 0, by its text: from the first blank up
  // to the second (without one, to the end less the last character).
  static std::string VersaoOpenSSL(unsigned long Numero, std::string_view Texto);
  // The version compares below "1.1.0".
  static bool VersaoAntiga(std::string_view Versao);

private:
  // Reads the PFX data with the facade's password into the key and the
  // certificate, and the certificate's data into the record.
  bool LerPFXInfo(std::string_view PFXData);
  void GetCertInfo();
  void OpenSSLOldVersion();

  std::unique_ptr<TCertStoreWinApi> FStoreWinApi;
  const TCertContextWinApi* FCertContextWinApi = nullptr;
  evp_pkey_st* FPrivKey = nullptr;
  x509_st* FCert = nullptr;
  std::string FVersion;
  bool FOldVersion = false;
};

}  // namespace quil
