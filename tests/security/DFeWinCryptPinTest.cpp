// How a PIN reaches a key, on keys the test plays itself: a CSP key in
// hardware (the signature and key-exchange PIN parameters), and a CNG key
// whose card answers each PIN with a code of the test's choosing (a locked
// card among them), so each answer of the platform is met.
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <string>
#include <vector>

#include "foundation/runtime/NumberText.h"
#include "nfe/component/DFeException.h"
#include "security/DFeWinCrypt.h"
#include "tests/common/Errors.h"
#include "tests/security/DFeWinCryptLojasTest.h"

namespace quil {
namespace {

using test::EntradaDeTeste;
using test::FacadeDaLoja;
using test::LojasDeTeste;
using test::MessageOf;
using test::TChaveDaEntrada;

// What the played keys were given, in order: "param=valor" or
// "SmartCardPin=valor".
std::vector<std::string>& Registro() {
  static std::vector<std::string> registro;
  return registro;
}

class ChaveDeTeste : public TCryptProvWinApi {
public:
  ChaveDeTeste(bool ACNG, uint32_t AResposta, uint32_t AImplementacao)
      : FCNG(ACNG), FResposta(AResposta), FImplementacao(AImplementacao) {}
  bool CNG() const override { return FCNG; }
  bool GetProvParam(uint32_t AParam, uint32_t& AValor) override {
    if (AParam != PP_IMPTYPE) return TCryptProvWinApi::GetProvParam(AParam, AValor);
    AValor = FImplementacao;
    return true;
  }
  bool SetProvParam(uint32_t AParam, std::string_view AValor) override {
    Registro().push_back(std::to_string(AParam) + "=" + std::string(AValor));
    SetLastError(AValor.empty() ? 0 : FResposta);
    return AValor.empty() || FResposta == 0;
  }
  uint32_t GetProperty(std::string_view ANome, uint32_t& AValor) override {
    if (ANome != NCRYPT_IMPL_TYPE_PROPERTY) return NTE_NOT_SUPPORTED;
    AValor = FImplementacao == CRYPT_IMPL_HARDWARE ? NCRYPT_IMPL_HARDWARE_FLAG : 0;
    return 0;
  }
  uint32_t SetProperty(std::string_view ANome, std::string_view AValor, uint32_t) override {
    Registro().push_back(std::string(ANome) + "=" + std::string(AValor));
    return AValor.size() <= 1 ? 0 : FResposta;
  }

private:
  bool FCNG;
  uint32_t FResposta;
  uint32_t FImplementacao;
};

// "teste:<csp|cng>:<answer in hex>:<hw|sw>".
void RegistrarChavesDeTeste() {
  RegistrarFabricaDeChave("teste", [](std::string_view AURI) -> std::shared_ptr<TCryptProvWinApi> {
    const std::string uri(AURI);
    const bool cng = uri.find(":cng:") != std::string::npos;
    const std::string resposta = uri.substr(uri.find(':', 6) + 1, 8);
    const bool hardware = uri.ends_with(":hw");
    return std::make_shared<ChaveDeTeste>(cng, static_cast<uint32_t>(std::stoul(resposta, nullptr, 16)),
                                          hardware ? CRYPT_IMPL_HARDWARE : CRYPT_IMPL_SOFTWARE);
  });
}

struct CasoPin {
  std::string URI;
  std::string Erro;
  TSSLTipoCertificado Tipo;
  std::vector<std::string> Entregue;
};

TEST(DFeWinCryptPin, EachKeyTakesThePinItsWayAndEachAnswerHasItsMessage) {
  RegistrarChavesDeTeste();
  const std::string errado = "O cartão não pode ser acessado porque o PIN errado foi apresentado.";
  const std::string bloqueado =
      "O cartão não pode ser acessado porque o número máximo de tentativas de entrada de PIN foi atingido";
  const std::vector<CasoPin> casos = {
      {"teste:csp:00000000:hw", "", TSSLTipoCertificado::tpcA3, {"33=1234", "32=1234"}},
      {"teste:csp:8010006B:hw", errado, TSSLTipoCertificado::tpcDesconhecido, {"33=1234"}},
      {"teste:csp:8010006C:hw", bloqueado, TSSLTipoCertificado::tpcDesconhecido, {"33=1234"}},
      // Any other answer goes unreported while loading.
      {"teste:csp:00000457:hw", "", TSSLTipoCertificado::tpcA3, {"33=1234", "32=1234"}},
      {"teste:csp:00000000:sw", "", TSSLTipoCertificado::tpcA1, {}},
      {"teste:cng:00000000:hw", "", TSSLTipoCertificado::tpcA3, {std::string("SmartCardPin=1234\0", 18)}},
      {"teste:cng:8010006C:hw",
       bloqueado,
       TSSLTipoCertificado::tpcDesconhecido,
       {std::string("SmartCardPin=1234\0", 18)}},
      {"teste:cng:80100001:hw", "", TSSLTipoCertificado::tpcA3, {std::string("SmartCardPin=1234\0", 18)}},
  };
  for (const CasoPin& c : casos) {
    SCOPED_TRACE(c.URI);
    LojasDeTeste lojas;
    EntradaDeTeste e;
    e.Chave = TChaveDaEntrada::URI;
    e.URI = c.URI;
    lojas.Adicionar("usuario", "My", e);
    Registro().clear();
    FacadeDaLoja f;
    f.SSL.SetNumeroSerie("1A2B3C");
    f.SSL.SetSenha("1234");
    if (!c.Erro.empty()) {
      EXPECT_EQ(MessageOf([&] { f.SSL.CarregarCertificado(); }), c.Erro);
      EXPECT_EQ(f.SSL.Senha(), "");
      EXPECT_FALSE(f.SSL.CertificadoLido());
      EXPECT_EQ(Registro(), c.Entregue);
      continue;
    }
    f.SSL.CarregarCertificado();
    EXPECT_EQ(f.SSL.DadosCertificado().Tipo(), c.Tipo);
    EXPECT_EQ(Registro(), c.Entregue);
    // Once per serial number in the process.
    f.SSL.SSLCryptClass().LerInfoCertificadoCarregado();
    EXPECT_EQ(Registro(), c.Entregue);
    // Unloading takes the PIN back from the key it was given to.
    Registro().clear();
    f.SSL.DescarregarCertificado();
    std::vector<std::string> retirado;
    if (c.Tipo == TSSLTipoCertificado::tpcA3)
      retirado = c.URI.find(":cng:") != std::string::npos ? std::vector<std::string>{std::string("SmartCardPin=\0", 14)}
                                                          : std::vector<std::string>{"33=", "32="};
    EXPECT_EQ(Registro(), retirado);
  }
}

}  // namespace
}  // namespace quil
