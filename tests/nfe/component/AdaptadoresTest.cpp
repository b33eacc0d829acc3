/*
 * Exercises the mail and municipality adapters end to end against local peers. The mail test hands
 * a document component an adapter whose mail object points at a local TLS server, sends one
 * message, then checks the envelope, headers and parts the server recorded. The municipality tests
 * share a fixture that installs a process-wide lookup, redirects it to a local service and keeps
 * its cache in a temporary directory. Their calls run in sequence on one lookup object, so later
 * expectations depend on what earlier calls loaded.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/runtime/Streams.h"
#include "foundation/runtime/StringList.h"
#include "nfe/component/AdaptadorIBGE.h"
#include "nfe/component/AdaptadorMail.h"
#include "nfe/component/DFeUtil.h"
#include "nfe/component/QuilDFe.h"
#include "tests/common/Errors.h"
#include "tests/net/http/IbgePeer.h"
#include "tests/net/mail/SmtpPeers.h"

namespace quil {
namespace {

using namespace test;
using namespace DFeUtil;

TEST(AdaptadorMail, TheDocumentComponentSendsItsDocumentThroughTheMailComponent) {
  QUIL_REQUIRE_PROGRAM("/usr/lib/python3/dist-packages/aiosmtpd");
  SelfSignedCert cert;
  SmtpServer server({"--cert", cert.Cert, "--key", cert.Key, "--user", "ana", "--password", "segredo"});
  ASSERT_NE(server.Port, 0);
  TAdaptadorMail adaptador;
  TQuilMail& mail = adaptador.Mail();
  mail.SetHost("127.0.0.1");
  mail.SetPort(server.PortText());
  mail.SetSetTLS(true);
  mail.SetUsername("ana");
  mail.SetPassword("segredo");
  mail.SetTimeOut(PatienceMs);
  mail.SetFrom("ana@x.com");

  TQuilDFe dfe;
  dfe.SetMAIL(&adaptador);
  const std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><NFe><xNome>Jo\xC3\xA3o</xNome></NFe>";
  TMemoryStream nota;
  nota.WriteBytes(xml);
  TStringList mensagem{"<p>Olá, segue a <b>nota</b>.</p>"};
  TStringList cc{"contador@y.com"};
  TStringList resposta{"vendas@x.com"};
  TStringList oculta{"arquivo@x.com"};
  dfe.EnviarEmail("cliente@y.com", "Sua NF-e", &mensagem, &cc, nullptr, &nota, "nota.xml", &resposta, &oculta);

  // Fatal, because the checks below read the envelope and file of message 1.
  ASSERT_TRUE(server.HasMessage(1));
  const std::string envelope = server.Envelope(1);
  // The envelope lists the main recipient first, then the cc address, then the one from oculta.
  EXPECT_NE(envelope.find(R"("rcpt_tos": ["cliente@y.com", "contador@y.com", "arquivo@x.com"])"), std::string::npos)
      << envelope;
  EXPECT_NE(envelope.find(R"("auth": "ana")"), std::string::npos) << envelope;
  const std::vector<std::string> message = ReadMessage(server.MessageFile(1));
  const auto has = [&message](const std::string& Line) {
    for (const std::string& line : message)
      if (line == Line) return true;
    return false;
  };
  EXPECT_TRUE(has("Subject: Sua NF-e"));
  EXPECT_TRUE(has("Reply-To: vendas@x.com"));
  EXPECT_TRUE(has("Tree: multipart/mixed[text/plain,text/xml]"));
  // The HTML body arrives as plain text: the p and b tags are gone, a UTF-8 byte order mark leads
  // and CRLF ends it. Comparing hex makes those invisible bytes count.
  EXPECT_TRUE(has("Part: text/plain|inline|None|None|utf-8|" + ToHex("\xEF\xBB\xBFOlá, segue a nota.\r\n")));
  EXPECT_TRUE(has("Part: text/xml|attachment|nota.xml|None|windows-1252|" + ToHex(xml)));
  // The component is ready for the next mail.
  EXPECT_EQ(adaptador.Subject(), "");
  EXPECT_EQ(mail.Attachments().Count(), 0);
}

// Cert is declared before Peer because Peer is constructed from it. TearDown clears the global
// factory so that the lookup does not carry over into other tests.
class AdaptadorIBGETest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_NE(Peer.Port, 0);
    InstalarFabricaQuilIBGE();
  }
  void TearDown() override { SetFabricaDFeIBGE(nullptr); }
  // The process-wide lookup, pointed at the played service.
  TAdaptadorIBGE& Lookup() {
    // The cast to a reference throws std::bad_cast if the installed factory produced another
    // adapter type.
    auto& adaptador = dynamic_cast<TAdaptadorIBGE&>(GetQuilIBGE(Dir.File("")));
    adaptador.IBGE().SetURLServico(Peer.Url());
    return adaptador;
  }

  SelfSignedCert Cert;
  IbgePeer Peer{Cert};
  TempDir Dir;
};

TEST_F(AdaptadorIBGETest, TheDocumentUtilitiesLookUpMunicipalities) {
  TAdaptadorIBGE& ibge = Lookup();
  EXPECT_EQ(ibge.CacheArquivo(), Dir.File("QuilIBGE.txt"));
  std::string uf;
  EXPECT_EQ(ObterNomeMunicipio(3550308, uf, Dir.File("")), "São Paulo");
  EXPECT_EQ(uf, "SP");
  ASSERT_EQ(ibge.CidadesEncontradas().size(), 1u);
  EXPECT_EQ(ibge.CidadesEncontradas()[0].CodMunicipio, 3550308);
  EXPECT_EQ(ObterCodigoMunicipio("Campinas", "SP", Dir.File("")), 3509502);
  EXPECT_EQ(ObterCodigoMunicipio("Nenhuma", "SP", Dir.File("")), 0);
  // The failed search also emptied the list, which held one city after the search for 3550308.
  EXPECT_TRUE(ibge.CidadesEncontradas().empty());
  EXPECT_EQ(ObterNomeMunicipio(1000000, uf, Dir.File("")), "");  // no state 10: not looked up
  EXPECT_EQ(MessageOf([&] { ObterCodigoMunicipio("", "SP", Dir.File("")); }), "Nome do Município deve ser informado");
  EXPECT_TRUE(ibge.CidadesEncontradas().empty());
  // The leading digits 35 name the state already loaded for 3550308, so this unknown code raises
  // no error and adds no request to the total checked below.
  EXPECT_EQ(MessageOf([&] { ObterNomeMunicipio(3599999, uf, Dir.File(""), true); }), "(no error)");
  EXPECT_EQ(MessageOf([&] { ibge.BuscarPorCodigo(0); }), "Código do Município deve ser informado");
  // One state was loaded, and kept in the cache file.
  EXPECT_EQ(Peer.Requests().size(), 2u);
  EXPECT_TRUE(std::filesystem::exists(Dir.File("QuilIBGE.txt")));
  // Comparing addresses proves that the same directory yields the same instance, not an equal
  // copy.
  EXPECT_EQ(&GetQuilIBGE(Dir.File("")), &ibge);
}

}  // namespace
}  // namespace quil
