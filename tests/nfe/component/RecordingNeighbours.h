#pragma once
// Recording stand-ins for the neighbours the document component talks to:
// providers of the security facade, the mail component and the municipality
// lookup (over the IBGE table in the project's data).
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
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

// What the recording providers of a facade share: the calls they got and
// the answers they give.
struct RegistroSSL {
  std::vector<std::string> Log;
  // The CNPJ of the certificate the recording provider "loads".
  std::string CertCNPJ;
  // Validar and VerificarAssinatura answer Valido, with MsgErro when not;
  // Verificar, when set, decides the signature check instead.
  bool Valido = true;
  std::string MsgErro = "inválido";
  std::function<bool(std::string_view ConteudoXML, std::string& MsgErro)> Verificar;
  // What Validar got last.
  std::string Conteudo, Schema;
  // The signed text (the text itself when unset) and the raw digest or
  // signature (the data itself when unset).
  std::function<std::string(std::string_view ConteudoXML)> Assinatura;
  std::function<TByteString(std::string_view Dados, bool Assina)> Hash;
};

// Loads a "certificate" from any PFX data (serial number 01) or serial
// number, with the CNPJ of the register. Hashing logs "CalcHash(<data>)".
class RecordingCrypt : public TDFeSSLCryptClass {
public:
  RecordingCrypt(TDFeSSL& ADFeSSL, std::shared_ptr<RegistroSSL> ARegistro)
      : TDFeSSLCryptClass(ADFeSSL), FRegistro(std::move(ARegistro)) {}
  std::unique_ptr<TDFeSSLCryptClass> Criar(TDFeSSL& ADFeSSL) const override {
    return std::make_unique<RecordingCrypt>(ADFeSSL, FRegistro);
  }
  void CarregarCertificadoDeDadosPFX() override {
    FpDadosCertificado->SetNumeroSerie("01");
    FpDadosCertificado->SetCNPJ(FRegistro->CertCNPJ);
  }
  void CarregarCertificadoDeNumeroSerie() override {
    FpDadosCertificado->SetNumeroSerie(FpDFeSSL.NumeroSerie());
    FpDadosCertificado->SetCNPJ(FRegistro->CertCNPJ);
  }
  TByteString CalcHash(TStream& AStream, TSSLDgst, bool Assina) override {
    AStream.SetPosition(0);
    const std::string dados = AStream.ReadToEnd();
    FRegistro->Log.push_back("CalcHash(" + dados + ")");
    return FRegistro->Hash ? FRegistro->Hash(dados, Assina) : dados;
  }

private:
  std::shared_ptr<RegistroSSL> FRegistro;
};

// Signs by the register's function; validates and checks by its verdict.
class RecordingXmlSign : public TDFeSSLXmlSignClass {
public:
  RecordingXmlSign(TDFeSSL& ADFeSSL, std::shared_ptr<RegistroSSL> ARegistro)
      : TDFeSSLXmlSignClass(ADFeSSL), FRegistro(std::move(ARegistro)) {}
  std::unique_ptr<TDFeSSLXmlSignClass> Criar(TDFeSSL& ADFeSSL) const override {
    return std::make_unique<RecordingXmlSign>(ADFeSSL, FRegistro);
  }
  std::string Assinar(std::string_view ConteudoXML, std::string_view, std::string_view, std::string_view,
                      std::string_view, std::string_view, std::string_view, std::string_view) override {
    FRegistro->Log.push_back("Assinar");
    return FRegistro->Assinatura ? FRegistro->Assinatura(ConteudoXML) : std::string(ConteudoXML);
  }
  bool Validar(std::string_view ConteudoXML, std::string_view ArqSchema, std::string& MsgErro) override {
    FRegistro->Conteudo = ConteudoXML;
    FRegistro->Schema = ArqSchema;
    MsgErro = FRegistro->Valido ? "" : FRegistro->MsgErro;
    return FRegistro->Valido;
  }
  bool VerificarAssinatura(std::string_view ConteudoXML, std::string& MsgErro, std::string_view infElement,
                           std::string_view, std::string_view, std::string_view, std::string_view) override {
    FRegistro->Conteudo = ConteudoXML;
    FRegistro->Log.push_back("Verificar(" + std::string(infElement) + ")");
    if (FRegistro->Verificar) return FRegistro->Verificar(ConteudoXML, MsgErro);
    MsgErro = FRegistro->Valido ? "" : FRegistro->MsgErro;
    return FRegistro->Valido;
  }

private:
  std::shared_ptr<RegistroSSL> FRegistro;
};

// Makers of the recording providers (certificates and XML signature) and of
// the base transport for every kind a facade can be asked for.
inline std::shared_ptr<RegistroSSL> InstalarProvedoresDeTeste(TDFeSSL& ASSL) {
  auto registro = std::make_shared<RegistroSSL>();
  for (TSSLCryptLib kind : {TSSLCryptLib::cryOpenSSL, TSSLCryptLib::cryCapicom, TSSLCryptLib::cryWinCrypt})
    ASSL.SetFabricaCrypt(kind, [registro](TDFeSSL& s) { return std::make_unique<RecordingCrypt>(s, registro); });
  for (TSSLHttpLib kind :
       {TSSLHttpLib::httpWinINet, TSSLHttpLib::httpWinHttp, TSSLHttpLib::httpOpenSSL, TSSLHttpLib::httpIndy})
    ASSL.SetFabricaHttp(kind, [](TDFeSSL& s) { return std::make_unique<TDFeSSLHttpClass>(s); });
  for (TSSLXmlSignLib kind : {TSSLXmlSignLib::xsMsXml, TSSLXmlSignLib::xsMsXmlCapicom, TSSLXmlSignLib::xsLibXml2})
    ASSL.SetFabricaXmlSign(kind, [registro](TDFeSSL& s) { return std::make_unique<RecordingXmlSign>(s, registro); });
  return registro;
}

// The recording providers in a component's facade, chosen through its
// configuration, with PFX data to load.
template <class Componente>
std::shared_ptr<RegistroSSL> UsarProvedoresDeTeste(Componente& AComponente) {
  auto registro = InstalarProvedoresDeTeste(AComponente.SSL());
  AComponente.Configuracoes()->Geral()->SetSSLLib(TSSLLib::libOpenSSL);
  AComponente.Configuracoes()->Certificados()->SetDadosPFX("PFX de teste");
  return registro;
}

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
