#pragma once
// The certificate and crypto provider over the platform's certificate API
// (platform/win/): it loads a certificate with its private key from PFX
// data or finds it by serial number in a system store, reads its data into
// the facade's record, tells software (A1) from hardware (A3) keys and
// hands a token's PIN to its key, hashes and signs, verifies, exports the
// certificate with its chain as PFX data, and offers the selection dialog.
// The certificate context it loads is the one the transports present.
//
// Serial numbers are compared as numbers: "80ABCDEF" as openssl prints it
// finds the certificate the platform writes "0080ABCDEF".
//
// PINs: a token's PIN is handed over once per serial number in the process
// (the list below, under a lock) and taken back when that certificate is
// unloaded.
#include <memory>
#include <string>
#include <string_view>

#include "nfe/component/DFeSSL.h"

namespace quil {

class TCertStoreWinApi;

class TDFeWinCrypt : public TDFeSSLCryptClass {
public:
  explicit TDFeWinCrypt(TDFeSSL& ADFeSSL);
  // Unloads first.
  ~TDFeWinCrypt() override;

  std::unique_ptr<TDFeSSLCryptClass> Criar(TDFeSSL& ADFeSSL) const override;

  // Loads the certificate when none is.
  const TCertContextWinApi* GetCertContextWinApi() override;
  // The facade's DadosPFX, else the certificate exported with its chain
  // under the facade's password; made once per load.
  TByteString GetCertPFXData() override;
  void CarregarCertificadoDeDadosPFX() override;
  void CarregarCertificadoDeNumeroSerie() override;
  void LerInfoCertificadoCarregado() override;
  // "crypt32.dll " and the layer's version.
  std::string Versao() override;
  TByteString CalcHash(TStream& AStream, TSSLDgst Digest, bool Assina) override;
  bool ValidarHash(TStream& AStream, TSSLDgst Digest, std::string_view Hash, bool Assinado) override;
  void DescarregarCertificado() override;
  std::string SelecionarCertificado() override;
  void LerCertificadosStore() override;
  bool CarregarCertificadoPublico(std::string_view DadosX509Base64) override;

  // The serial numbers whose PIN has been handed over, each followed by ",".
  static std::string ListaDePins();

protected:
  void OpenSystemStore();
  // Hands the PIN to the context's key; an empty PIN logs out.
  static void SetCertContextPassword(const TCertContextWinApi& AContexto, std::string_view APin, bool AReportarOutros);
  // The record filled from the context, with or without the hardware check.
  static void GetCertContextInfo(TDadosCertificado& ADados, const TCertContextWinApi& AContexto,
                                 bool AVerificarHardware);
  // A serial number as a number: without blanks, upper-cased, without the
  // leading "00" pairs of a sign byte.
  static std::string SerieComoNumero(std::string_view ASerie);

  const TCertContextWinApi* pCertContext = nullptr;
  std::unique_ptr<TCertStoreWinApi> pStore;
  TByteString pPFXData;

private:
  // A certificate read by CarregarCertificadoPublico.
  std::unique_ptr<TCertContextWinApi> FContextoPublico;
};

}  // namespace quil
