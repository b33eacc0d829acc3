// Any bytes as the PFX data of a certificate, loaded through the security
// facade with the OpenSSL provider (its record read, a digest signed and
// verified, the platform context imported), as PFX data imported by the
// platform's certificate layer, and as a public certificate, in DER and in
// Base64. Loading either works or raises the provider's message; the import
// raises only its four messages; a public certificate is read or not.
// Nothing else may escape, and nothing may leak.
//
// Input: the first byte picks the password, the rest is the data.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "foundation/codecs/Codecs.h"
#include "fuzz/FuzzCheck.h"
#include "nfe/component/DFeException.h"
#include "nfe/component/DFeSSL.h"
#include "platform/win/WinCrypt.h"
#include "security/InstalarDFeSSL.h"

using quil::fuzz::Exigir;

namespace {

bool Comeca(std::string_view Texto, std::string_view Inicio) { return Texto.substr(0, Inicio.size()) == Inicio; }

bool MensagemDaImportacao(std::string_view Mensagem) {
  return Mensagem == "PFXDataToCertContextWinApi: DadosPFX informado não são válidos" ||
         Mensagem == "PFXDataToCertContextWinApi: Senha informada está errada" ||
         Mensagem == "PFXDataToCertContextWinApi: Falha ao localizar o Certificado com a Chave Privada." ||
         Comeca(Mensagem, "PFXDataToCertContextWinApi: Falha em \"PFXImportCertStore\" Erro: ");
}

quil::TDFeSSL& Facade() {
  static quil::TDFeSSL* ssl = [] {
    auto* s = new quil::TDFeSSL();
    quil::InstalarDFeSSL(*s);
    s->SetSSLCryptLib(quil::TSSLCryptLib::cryOpenSSL);
    s->SetUseCertificateHTTP(false);
    return s;
  }();
  return *ssl;
}

void Registro(quil::TDFeSSL& ssl) {
  const quil::TDadosCertificado& d = ssl.DadosCertificado();
  Exigir(quil::DecodeBase64(d.DER64base()).size() > 0 || d.DER64base().empty());
  Exigir(d.ThumbPrint().size() == 40);
  Exigir(d.Tipo() == quil::TSSLTipoCertificado::tpcA1);
  (void)(d.SubjectName().size() + d.IssuerName().size() + d.CNPJ().size() + d.RazaoSocial().size());
}

void CarregarPFX(const std::string& Dados, const std::string& Senha) {
  quil::TDFeSSL& ssl = Facade();
  ssl.SetDadosPFX(Dados);
  ssl.SetSenha(Senha);
  try {
    ssl.CarregarCertificado();
  } catch (const quil::EQuilDFeException& e) {
    Exigir(Comeca(e.Message(), "Erro ao ler informações do Certificado.\r\nProvavelmente a senha está errada\r\n") ||
           e.Message() == "DadosPFX, ArquivoPFX, URLPFX ou NumeroSerie não especificados !");
    Exigir(!ssl.CertificadoLido());
    return;
  }
  Exigir(ssl.CertificadoLido());
  Registro(ssl);
  // A certificate without its key cannot sign; one with a key signs and
  // verifies its own signature.
  try {
    const std::string assinatura =
        ssl.CalcHash("abc", quil::TSSLDgst::dgstSHA256, quil::TSSLHashOutput::outBinary, true);
    Exigir(ssl.ValidarHash("abc", quil::TSSLDgst::dgstSHA256, assinatura, true));
  } catch (const quil::EQuilDFeException&) {
  }
  try {
    Exigir(ssl.CertContextWinApi() != nullptr);
  } catch (const quil::EQuilDFeException& e) {
    Exigir(MensagemDaImportacao(e.Message()));
  }
  ssl.DescarregarCertificado();
}

void Importar(const std::string& Dados, const std::string& Senha) {
  std::unique_ptr<quil::TCertStoreWinApi> store;
  const quil::TCertContextWinApi* contexto = nullptr;
  try {
    quil::PFXDataToCertContextWinApi(Dados, Senha, store, contexto);
    Exigir(store && contexto && contexto->ChavePrivada() && !contexto->CertEncoded().empty());
  } catch (const quil::ECertificadoWinApi& e) {
    Exigir(MensagemDaImportacao(e.Message()) && !store && !contexto);
  }
}

void Publico(const std::string& Base64) {
  quil::TDFeSSL& ssl = Facade();
  if (ssl.CarregarCertificadoPublico(Base64)) Registro(ssl);
  Exigir(!ssl.CertificadoLido());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string senhas[] = {"", "minhasenha", "associacao", "senha do pfx"};
  const std::string_view entrada(reinterpret_cast<const char*>(data), size);
  const std::string senha = entrada.empty() ? std::string() : senhas[static_cast<uint8_t>(entrada[0]) % 4];
  const std::string dados(entrada.empty() ? entrada : entrada.substr(1));
  try {
    CarregarPFX(dados, senha);
    Importar(dados, senha);
    Publico(quil::EncodeBase64(dados));
    Publico(dados);
  } catch (...) {
    std::abort();
  }
  return 0;
}
