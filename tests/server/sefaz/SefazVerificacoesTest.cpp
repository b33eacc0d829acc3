// The checks the stand-in applies to any message, posted by curl to its
// check-only path: a sample NF-e in a lot, signed by xmlsec1 with each kind
// of certificate, and changed in the ways each check must refuse.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/common/Oracle.h"
#include "tests/common/SefazStandIn.h"
#include "tests/common/TempDir.h"
#include "tests/common/TlsPeers.h"

namespace quil {
namespace {

using namespace test;

const std::string kDados = QUIL_SHARED_DATA_DIR;

TEST(SefazVerificacoes, EachCheckAnswersItsCStat) {
  StandIn sefaz;
  sefaz.Server.SetPastaSchemas(kDados + "/nfe-schemas/PL_009_V4/");
  TempDir pasta;
  const SelfSignedCert proprio;
  const TestCertificateSet& certs = TestCertificates();
  const RunResult gerado =
      test::Run({"/usr/bin/python3", std::string(QUIL_SOURCE_DIR) + "/tests/server/sefaz/mensagens_assinadas.py",
                 kDados + "/samples/nfe/nfe_4.0.xml", certs.Cnpj.CertPem, certs.Cnpj.KeyPem, certs.Expired.CertPem,
                 certs.Expired.KeyPem, proprio.Cert, proprio.Key, pasta.Path().string()});
  ASSERT_EQ(gerado.ExitStatus, 0) << gerado.Output;
  int casos = 0;
  for (const char* nome : {"0-aceito", "297-byte", "291-vencido", "290-proprio", "404-prefixo", "588-indentado",
                           "402-latin1", "215-sem-campo", "297-xsi-no-lote"}) {
    SCOPED_TRACE(nome);
    ++casos;
    const std::string arquivo = pasta.File(std::string(nome) + ".xml");
    const std::string resposta = Shell("/usr/bin/curl -sk --max-time 120 --data-binary @'" + arquivo + "' '" +
                                       sefaz.Url("/controle/verificar") + "'");
    const std::string esperado = std::string(nome).substr(0, std::string(nome).find('-'));
    EXPECT_TRUE(resposta.starts_with("cStat=" + esperado + "\n"))
        << resposta << sefaz.Server.Requisicoes().back().Verificacao;
    EXPECT_EQ(sefaz.Server.Verificar(ReadFile(arquivo)).CStat, std::stoi(esperado));
  }
  EXPECT_EQ(casos, 9);
}

}  // namespace
}  // namespace quil
