#pragma once
// Recording stand-ins for the neighbours the document component talks to
// through its abstract classes: the security facade, the mail component and
// the municipality lookup (over the IBGE table in the shared data).
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/runtime/Utf8.h"
#include "nfe/component/DFeException.h"
#include "nfe/component/DFeIBGE.h"
#include "nfe/component/DFeMail.h"
#include "nfe/component/DFeSSL.h"

namespace quil::test {

// Keeps every value it is given and writes each call into Log.
class RecordingSSL : public TDFeSSL {
public:
  std::vector<std::string> Log;
  std::string CertCNPJ;
  // A provider this facade refuses, like a real one that lacks it.
  bool RecusarXmlSec = true;

  std::string URLPFX() const override { return FURLPFX; }
  void SetURLPFX(std::string_view v) override { Set("URLPFX", FURLPFX, v); }
  std::string ArquivoPFX() const override { return FArquivoPFX; }
  void SetArquivoPFX(std::string_view v) override { Set("ArquivoPFX", FArquivoPFX, v); }
  TByteString DadosPFX() const override { return FDadosPFX; }
  void SetDadosPFX(std::string_view v) override { Set("DadosPFX", FDadosPFX, v); }
  std::string NumeroSerie() const override { return FNumeroSerie; }
  void SetNumeroSerie(std::string_view v) override { Set("NumeroSerie", FNumeroSerie, v); }
  TByteString Senha() const override { return FSenha; }
  void SetSenha(std::string_view v) override { Set("Senha", FSenha, v); }
  std::string ProxyHost() const override { return FProxyHost; }
  void SetProxyHost(std::string_view v) override { Set("ProxyHost", FProxyHost, v); }
  std::string ProxyPort() const override { return FProxyPort; }
  void SetProxyPort(std::string_view v) override { Set("ProxyPort", FProxyPort, v); }
  std::string ProxyUser() const override { return FProxyUser; }
  void SetProxyUser(std::string_view v) override { Set("ProxyUser", FProxyUser, v); }
  std::string ProxyPass() const override { return FProxyPass; }
  void SetProxyPass(std::string_view v) override { Set("ProxyPass", FProxyPass, v); }
  int TimeOut() const override { return FTimeOut; }
  void SetTimeOut(int v) override { Set("TimeOut", FTimeOut, v); }
  bool TimeOutPorThread() const override { return FTimeOutPorThread; }
  void SetTimeOutPorThread(bool v) override { Set("TimeOutPorThread", FTimeOutPorThread, v); }
  TSSLType SSLType() const override { return FSSLType; }
  void SetSSLType(TSSLType v) override { Set("SSLType", FSSLType, v); }
  std::string NameSpaceURI() const override { return FNameSpaceURI; }
  void SetNameSpaceURI(std::string_view v) override { Set("NameSpaceURI", FNameSpaceURI, v); }
  TSSLCryptLib SSLCryptLib() const override { return FCrypt; }
  void SetSSLCryptLib(TSSLCryptLib v) override { Set("SSLCryptLib", FCrypt, v); }
  TSSLHttpLib SSLHttpLib() const override { return FHttp; }
  void SetSSLHttpLib(TSSLHttpLib v) override { Set("SSLHttpLib", FHttp, v); }
  TSSLXmlSignLib SSLXmlSignLib() const override { return FXmlSign; }
  void SetSSLXmlSignLib(TSSLXmlSignLib v) override {
    if (RecusarXmlSec && v == TSSLXmlSignLib::xsXmlSec) throw EQuilDFeException("Provedor xsXmlSec não disponível");
    Set("SSLXmlSignLib", FXmlSign, v);
  }

  std::string Assinar(std::string_view ConteudoXML, std::string_view, std::string_view, std::string_view,
                      std::string_view, std::string_view, std::string_view, std::string_view) override {
    std::string xml(ConteudoXML);
    if (FAntesDeAssinar) FAntesDeAssinar(xml, "", "", "", "", "");
    Log.push_back("Assinar");
    return xml;
  }
  bool Validar(std::string_view, std::string_view, std::string& MsgErro) override {
    MsgErro.clear();
    return true;
  }
  bool VerificarAssinatura(std::string_view, std::string& MsgErro, std::string_view, std::string_view, std::string_view,
                           std::string_view, std::string_view) override {
    MsgErro.clear();
    return true;
  }
  void ValidarCNPJCertificado(std::string_view) override {}
  std::string GetCertCNPJ() override { return CertCNPJ; }
  std::string CalcHash(std::string_view BinaryString, TSSLDgst, TSSLHashOutput, bool) override {
    return std::string(BinaryString);
  }
  TDFeSSLAntesDeAssinar OnAntesDeAssinar() const override { return FAntesDeAssinar; }
  void SetOnAntesDeAssinar(TDFeSSLAntesDeAssinar v) override { FAntesDeAssinar = std::move(v); }

private:
  template <class T>
  static std::string Text(const T& v) {
    if constexpr (std::is_enum_v<T>)
      return std::to_string(static_cast<int>(v));
    else if constexpr (std::is_same_v<T, bool>)
      return v ? "true" : "false";
    else if constexpr (std::is_arithmetic_v<T>)
      return std::to_string(v);
    else
      return std::string(v);
  }
  template <class T, class V>
  void Set(const char* name, T& field, const V& v) {
    field = T(v);
    Log.push_back(std::string(name) + "=" + Text(field));
  }

  std::string FURLPFX, FArquivoPFX, FDadosPFX, FNumeroSerie, FSenha;
  std::string FProxyHost, FProxyPort, FProxyUser, FProxyPass, FNameSpaceURI;
  int FTimeOut = 0;
  bool FTimeOutPorThread = false;
  TSSLType FSSLType = TSSLType::LT_all;
  TSSLCryptLib FCrypt = TSSLCryptLib::cryNone;
  TSSLHttpLib FHttp = TSSLHttpLib::httpNone;
  TSSLXmlSignLib FXmlSign = TSSLXmlSignLib::xsNone;
  TDFeSSLAntesDeAssinar FAntesDeAssinar;
};

// Writes each call into Log; Send records the message as it stands.
class RecordingMail : public TDFeMail {
public:
  using TDFeMail::TDFeMail;
  std::vector<std::string> Log;

  void Clear() override {
    Log.push_back("Clear");
    FSubject.clear();
    FBody.Clear();
    FAltBody.Clear();
  }
  void AddAddress(std::string_view e, std::string_view n) override { Add("AddAddress", e, n); }
  void AddCC(std::string_view e, std::string_view n) override { Add("AddCC", e, n); }
  void AddReplyTo(std::string_view e, std::string_view n) override { Add("AddReplyTo", e, n); }
  void AddBCC(std::string_view e) override { Log.push_back("AddBCC(" + std::string(e) + ")"); }
  std::string Subject() const override { return FSubject; }
  void SetSubject(std::string_view v) override {
    FSubject = v;
    Log.push_back("Subject=" + FSubject);
  }
  TStrings& Body() override {
    Log.push_back("Body");
    return FBody;
  }
  TStrings& AltBody() override {
    Log.push_back("AltBody");
    return FAltBody;
  }
  void ClearAttachments() override { Log.push_back("ClearAttachments"); }
  void AddAttachment(const std::string& aFileName, std::string_view aDescription,
                     TMailAttachmentDisposition aDisposition) override {
    Log.push_back("AddAttachment(file:" + aFileName + "," + std::string(aDescription) + "," +
                  Disposition(aDisposition) + ")");
  }
  void AddAttachment(TStream* aStream, std::string_view aDescription,
                     TMailAttachmentDisposition aDisposition) override {
    std::string bytes;
    if (aStream) {
      aStream->SetPosition(0);
      bytes = aStream->ReadToEnd();
    }
    Log.push_back("AddAttachment(stream:" + bytes + "," + std::string(aDescription) + "," + Disposition(aDisposition) +
                  ")");
  }
  void Send() override {
    Log.push_back("Send");
    SentBody = FBody.Text();
    SentAltBody = FAltBody.Text();
  }

  std::string SentBody, SentAltBody;

private:
  void Add(const char* what, std::string_view e, std::string_view n) {
    Log.push_back(std::string(what) + "(" + std::string(e) + "," + std::string(n) + ")");
  }
  static std::string Disposition(TMailAttachmentDisposition d) {
    return d == TMailAttachmentDisposition::adAttachment ? "attachment" : "inline";
  }

  std::string FSubject;
  TStringList FBody, FAltBody;
};

// The municipalities of the IBGE table, looked up as the real component does.
class TableIBGE : public TDFeIBGE {
public:
  explicit TableIBGE(const std::filesystem::path& dataDir) {
    std::map<std::string, std::string> ufDoCodigo;
    std::ifstream estados(dataDir / "estados.csv");
    std::string line;
    std::getline(estados, line);
    while (std::getline(estados, line)) {
      std::vector<std::string> f = Fields(line);
      if (f.size() > 1) ufDoCodigo[f[0]] = f[1];
    }
    std::ifstream municipios(dataDir / "municipios.csv");
    std::getline(municipios, line);
    while (std::getline(municipios, line)) {
      std::vector<std::string> f = Fields(line);
      if (f.size() > 5) FCidades.push_back({ufDoCodigo[f[5]], f[1], std::stoi(f[0])});
    }
  }

  std::vector<std::string> Log;

  std::string CacheArquivo() const override { return FCache; }
  void SetCacheArquivo(std::string_view v) override {
    FCache = v;
    Log.push_back("CacheArquivo=" + FCache);
  }
  int BuscarPorCodigo(int ACodMun) override {
    FEncontradas.clear();
    if (ACodMun == 0) throw EQuilException("Código do Município deve ser informado");
    for (const TDFeIBGECidade& c : FCidades)
      if (c.CodMunicipio == ACodMun) FEncontradas.push_back(c);
    return static_cast<int>(FEncontradas.size());
  }
  int BuscarPorNome(std::string_view ACidade, std::string_view AUF, bool Exata) override {
    FEncontradas.clear();
    if (Trim(ACidade).empty()) throw EQuilException("Nome do Município deve ser informado");
    for (const TDFeIBGECidade& c : FCidades) {
      if (!AUF.empty() && c.UF != AUF) continue;
      if (Exata ? c.Municipio == ACidade : StartsStr(ACidade, c.Municipio)) {
        FEncontradas.push_back(c);
        if (Exata) break;
      }
    }
    return static_cast<int>(FEncontradas.size());
  }
  const std::vector<TDFeIBGECidade>& CidadesEncontradas() const override { return FEncontradas; }

  const std::vector<TDFeIBGECidade>& Cidades() const { return FCidades; }

private:
  static std::vector<std::string> Fields(const std::string& line) {
    std::vector<std::string> out;
    std::stringstream in(line);
    std::string f;
    while (std::getline(in, f, ',')) out.push_back(f);
    return out;
  }

  std::string FCache = "QuilIBGE.txt";
  std::vector<TDFeIBGECidade> FCidades;
  std::vector<TDFeIBGECidade> FEncontradas;
};

}  // namespace quil::test
