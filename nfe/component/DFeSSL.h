#pragma once
// The security facade as the document component sees it: certificate,
// proxy, time-out and provider settings that the configuration hands on,
// signing, schema validation, signature checks and digests. The facade
// itself belongs to the signing layer, which implements this class; a
// document component works without one until its owner plugs one in.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "foundation/runtime/Object.h"
#include "foundation/runtime/Types.h"
#include "net/socket/TcpSocket.h"

namespace quil {

// Provider presets and the three providers; the ordinals are stored in
// configuration files.
enum class TSSLLib : std::uint8_t { libNone, libOpenSSL, libCapicom, libCapicomMorvanSoap, libWinCrypt, libCustom };
enum class TSSLCryptLib : std::uint8_t { cryNone, cryOpenSSL, cryCapicom, cryWinCrypt };
enum class TSSLHttpLib : std::uint8_t { httpNone, httpWinINet, httpWinHttp, httpOpenSSL, httpIndy };
enum class TSSLXmlSignLib : std::uint8_t { xsNone, xsXmlSec, xsMsXml, xsMsXmlCapicom, xsLibXml2 };

enum class TSSLDgst : std::uint8_t { dgstMD2, dgstMD4, dgstMD5, dgstRMD160, dgstSHA, dgstSHA1, dgstSHA256, dgstSHA512 };
enum class TSSLHashOutput : std::uint8_t { outHexa, outBase64, outBinary };

// Called before a text is signed; it may change the text.
using TDFeSSLAntesDeAssinar = std::function<void(
    std::string& ConteudoXML, const std::string& docElement, const std::string& infElement,
    const std::string& SignatureNode, const std::string& SelectionNamespaces, const std::string& IdSignature)>;

class TDFeSSL : public TObject {
public:
  // Certificate sources and password. The password is bytes.
  virtual std::string URLPFX() const = 0;
  virtual void SetURLPFX(std::string_view AValue) = 0;
  virtual std::string ArquivoPFX() const = 0;
  virtual void SetArquivoPFX(std::string_view AValue) = 0;
  virtual TByteString DadosPFX() const = 0;
  virtual void SetDadosPFX(std::string_view AValue) = 0;
  virtual std::string NumeroSerie() const = 0;
  virtual void SetNumeroSerie(std::string_view AValue) = 0;
  virtual TByteString Senha() const = 0;
  virtual void SetSenha(std::string_view AValue) = 0;

  virtual std::string ProxyHost() const = 0;
  virtual void SetProxyHost(std::string_view AValue) = 0;
  virtual std::string ProxyPort() const = 0;
  virtual void SetProxyPort(std::string_view AValue) = 0;
  virtual std::string ProxyUser() const = 0;
  virtual void SetProxyUser(std::string_view AValue) = 0;
  virtual std::string ProxyPass() const = 0;
  virtual void SetProxyPass(std::string_view AValue) = 0;

  // Milliseconds.
  virtual int TimeOut() const = 0;
  virtual void SetTimeOut(int AValue) = 0;
  virtual bool TimeOutPorThread() const = 0;
  virtual void SetTimeOutPorThread(bool AValue) = 0;
  virtual TSSLType SSLType() const = 0;
  virtual void SetSSLType(TSSLType AValue) = 0;
  virtual std::string NameSpaceURI() const = 0;
  virtual void SetNameSpaceURI(std::string_view AValue) = 0;

  // A provider the facade cannot offer is refused with EQuilDFeException.
  virtual TSSLCryptLib SSLCryptLib() const = 0;
  virtual void SetSSLCryptLib(TSSLCryptLib AValue) = 0;
  virtual TSSLHttpLib SSLHttpLib() const = 0;
  virtual void SetSSLHttpLib(TSSLHttpLib AValue) = 0;
  virtual TSSLXmlSignLib SSLXmlSignLib() const = 0;
  virtual void SetSSLXmlSignLib(TSSLXmlSignLib AValue) = 0;

  // The signed text; the hook, when set, may change the text first.
  virtual std::string Assinar(std::string_view ConteudoXML, std::string_view docElement, std::string_view infElement,
                              std::string_view SignatureNode = "", std::string_view SelectionNamespaces = "",
                              std::string_view IdSignature = "", std::string_view IdAttr = "",
                              std::string_view IdSignatureValue = "") = 0;
  virtual bool Validar(std::string_view ConteudoXML, std::string_view ArqSchema, std::string& MsgErro) = 0;
  virtual bool VerificarAssinatura(std::string_view ConteudoXML, std::string& MsgErro, std::string_view infElement,
                                   std::string_view SignatureNode = "", std::string_view SelectionNamespaces = "",
                                   std::string_view IdSignature = "", std::string_view IdAttr = "") = 0;
  // Raises EQuilDFeException when the document's CNPJ is not the certificate's.
  virtual void ValidarCNPJCertificado(std::string_view CNPJDocumento) = 0;
  virtual std::string GetCertCNPJ() = 0;
  virtual std::string CalcHash(std::string_view BinaryString, TSSLDgst Digest, TSSLHashOutput ModoSaida,
                               bool Assina) = 0;

  virtual TDFeSSLAntesDeAssinar OnAntesDeAssinar() const = 0;
  virtual void SetOnAntesDeAssinar(TDFeSSLAntesDeAssinar AValue) = 0;
};

}  // namespace quil
