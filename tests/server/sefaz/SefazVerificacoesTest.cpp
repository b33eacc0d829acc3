// The checks the stand-in applies to any message, posted by curl to its
// check-only path: a sample NF-e in a lot, signed by xmlsec1 with each kind
// of certificate, and changed in the ways each check must refuse; and the
// bounds of the programs the checks run.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "server/sefaz/SefazVerificacoes.h"
#include "tests/common/Oracle.h"
#include "tests/common/Patience.h"
#include "tests/common/SefazStandIn.h"
#include "tests/common/TempDir.h"
#include "tests/common/TlsPeers.h"

namespace quil {
namespace {

using namespace test;

const std::string kDados = QUIL_DATA_DIR;

TEST(SefazVerificacoes, EachCheckAnswersItsCStat) {
  StandIn sefaz;
  sefaz.Server.SetPastaSchemas(kDados + "/nfe-schemas/PL_009_V4/");
  TempDir pasta;
  const SelfSignedCert proprio;
  const TestCertificateSet& certs = TestCertificates();
  const RunResult gerado =
      test::Run({"/usr/bin/python3", std::string(QUIL_SOURCE_DIR) + "/tests/server/sefaz/mensagens_assinadas.py",
                 std::string(QUIL_TEST_DATA_DIR) + "/samples/nfe/nfe_4.0.xml", certs.Cnpj.CertPem, certs.Cnpj.KeyPem,
                 certs.Expired.CertPem, certs.Expired.KeyPem, proprio.Cert, proprio.Key, pasta.Path().string()});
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

// A program a check runs is bounded by its progress: one that writes
// steadily, or computes without a word, for longer than the idle time ends
// whole; one that waits on nothing, writes without end or computes without
// end is stopped (killed, and reaped) with the reason, in bounded time.
TEST(SefazProgramas, EachEndsWholeOrIsStoppedWithTheReason) {
  const struct {
    const char* Case;
    std::vector<std::string> Argumentos;
    TSefazLimitesPrograma Limites;
    int Codigo;
    std::string Texto, Erro;
  } casos[] = {
      {"writing steadily past the idle time",
       {"/bin/sh", "-c", "for i in 1 2 3 4 5 6 7 8; do echo $i; sleep 0.25; done"},
       {1000, 1 << 20, 60},
       0,
       "1\n2\n3\n4\n5\n6\n7\n8\n",
       ""},
      {"computing without a word past the idle time",
       {"/bin/sh", "-c", "i=0; while [ $i -lt 4000000 ]; do i=$((i+1)); done; echo $i"},
       {2000, 1 << 20, 60},
       0,
       "4000000\n",
       ""},
      {"failing with its words", {"/bin/sh", "-c", "echo no >&2; exit 3"}, {}, 3, "no\n", ""},
      {"waiting on nothing",
       {"/bin/sleep", "60"},
       {1000, 1 << 20, 60},
       -1,
       "",
       "sleep made no progress for 1000 ms and was stopped"},
      {"writing without end",
       {"/usr/bin/yes"},
       {15000, 65536, 60},
       -1,
       std::string(32768, 'y'),
       "yes wrote more than 65536 bytes and was stopped"},
      {"computing without end",
       {"/bin/sh", "-c", "while :; do :; done"},
       {15000, 1 << 20, 1},
       -1,
       "",
       "sh used 1 s of processor time and was stopped"},
      {"not there", {"/nonexistent/programa"}, {}, -1, "", "programa: cannot run"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.Case);
    TSefazSaidaPrograma saida;
    const auto levou = Timed([&] { saida = RodarPrograma(c.Argumentos, c.Limites); });
    EXPECT_EQ(saida.Codigo, c.Codigo);
    EXPECT_EQ(saida.Erro, c.Erro);
    if (c.Case == std::string("writing without end")) {
      std::string linhas;
      for (size_t i = 0; i < 32768; ++i) linhas += "y\n";
      EXPECT_EQ(saida.Texto, linhas);
    } else {
      EXPECT_EQ(saida.Texto, c.Texto);
    }
    EXPECT_LT(levou, Patience / 4);
    // Nothing of it is left, a zombie neither.
    EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);
  }
}

// A message that fails its schema a thousand times over makes xmllint write
// without end: the check stops it and says so (500 on the check-only path),
// where a message with one fault is refused 215 with xmllint's words.
TEST(SefazProgramas, AChecksProgramStoppedGivesNoVerdict) {
  TempDir pasta;
  WriteFile(pasta.File("r_v1.00.xsd"),
            "<xs:schema xmlns:xs=\"http://www.w3.org/2001/XMLSchema\"><xs:element name=\"r\"><xs:complexType>"
            "<xs:sequence><xs:element name=\"a\" type=\"xs:int\" maxOccurs=\"unbounded\"/></xs:sequence>"
            "<xs:attribute name=\"versao\"/></xs:complexType></xs:element></xs:schema>");
  std::string muitos = "<r versao=\"1.00\">";
  for (int i = 0; i < 20000; ++i) muitos += "<a>x</a>";
  muitos += "</r>";
  const std::string um = "<r versao=\"1.00\"><a>1</a><a>x</a></r>";

  const TSefazVerificacao recusa = VerificarSchema(um, pasta.File("r_v1.00.xsd"));
  EXPECT_EQ(recusa.CStat, 215);
  EXPECT_NE(recusa.Detalhe.find("'x' is not a valid value of the atomic type 'xs:int'"), std::string::npos)
      << recusa.Detalhe;
  try {
    VerificarSchema(muitos, pasta.File("r_v1.00.xsd"));
    ADD_FAILURE() << "no error";
  } catch (const ESefazPrograma& e) {
    EXPECT_STREQ(e.what(), "xmllint wrote more than 1048576 bytes and was stopped");
  }

  StandIn sefaz;
  sefaz.Server.SetPastaSchemas(pasta.Path().string());
  WriteFile(pasta.File("muitos.xml"), muitos);
  const RunResult resposta = RunShell("/usr/bin/curl -sk --max-time 120 -w '\\n%{http_code}' --data-binary @'" +
                                      pasta.File("muitos.xml") + "' '" + sefaz.Url("/controle/verificar") + "'");
  EXPECT_EQ(resposta.Output, "xmllint wrote more than 1048576 bytes and was stopped\n\n500");
}

// The answers the schemas let carry a signature, signed with a key the test
// makes (openssl req): valid for their schemas with it, verified by xmlsec1
// against that certificate; a changed value no longer verifies. Without a
// key the answer goes as it is.
TEST(SefazAssinatura, SignedAnswersVerifyAndStayValid) {
  const SelfSignedCert chave("/C=BR/CN=SEFAZ QUIL:11222333000181", "DNS:sefaz", "77");
  StandIn sefaz;
  const std::string ns = "xmlns=\"http://www.portalfiscal.inf.br/nfe\"";
  const std::string retInut =
      "<retInutNFe versao=\"4.00\" " + ns +
      "><infInut Id=\"ID152250025831513\"><tpAmb>2</tpAmb><verAplic>QUIL-SEFAZ_1.0</verAplic><cStat>102</cStat>"
      "<xMotivo>Inutilização de número homologado</xMotivo><cUF>52</cUF><ano>25</ano><CNPJ>00000000000000</CNPJ>"
      "<mod>55</mod><serie>3</serie><nNFIni>53</nNFIni><nNFFin>53</nNFFin>"
      "<dhRecbto>2025-02-10T14:31:01-03:00</dhRecbto><nProt>152250025831513</nProt></infInut></retInutNFe>";
  const std::string retEvento =
      "<retEvento versao=\"1.00\" " + ns +
      "><infEvento Id=\"ID135170001136476\"><tpAmb>2</tpAmb><verAplic>QUIL-SEFAZ_1.0</verAplic><cOrgao>35</cOrgao>"
      "<cStat>135</cStat><xMotivo>Evento registrado e vinculado a NF-e</xMotivo>"
      "<chNFe>35170358716523000119550010000000301000000300</chNFe><tpEvento>110111</tpEvento>"
      "<xEvento>Cancelamento registrado</xEvento><nSeqEvento>1</nSeqEvento>"
      "<dhRegEvento>2017-03-16T17:32:47-03:00</dhRegEvento><nProt>135170001136476</nProt></infEvento></retEvento>";
  const std::string lote = "<retEnvEvento versao=\"1.00\" " + ns +
                           "><idLote>1</idLote><tpAmb>2</tpAmb><verAplic>QUIL-SEFAZ_1.0</verAplic><cOrgao>35</cOrgao>"
                           "<cStat>128</cStat><xMotivo>Lote de Evento Processado</xMotivo>";
  const struct {
    std::string retorno, elemento, schema, antes, depois;
  } casos[] = {
      {retInut, "infInut", "retInutNFe_v4.00.xsd", "", ""},
      {retEvento, "infEvento", "retEnvEvento_v1.00.xsd", lote, "</retEnvEvento>"},
  };
  TempDir pasta;
  const std::string arquivo = pasta.File("retorno.xml");
  const auto verificar = [&](const std::string& Texto, const std::string& Elemento, const std::string& Schema) {
    WriteFile(arquivo, Texto);
    const RunResult schema = RunShell("/usr/bin/xmllint --noout --schema '" + kDados + "/nfe-schemas/PL_009_V4/" +
                                      Schema + "' '" + arquivo + "' 2>&1");
    const RunResult xmlsec =
        test::Run({"/usr/bin/xmlsec1", "--verify", "--trusted-pem", chave.Cert, "--id-attr:Id", Elemento, arquivo});
    return std::string(schema.ExitStatus == 0 ? "valid" : schema.Output) + "|" +
           (xmlsec.ExitStatus == 0 ? "verified" : "refused");
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.elemento);
    sefaz.Server.SetChaveAssinatura("", "");
    EXPECT_EQ(sefaz.Server.AssinarRetorno(c.retorno, c.elemento), c.retorno);
    sefaz.Server.SetChaveAssinatura(chave.Key, chave.Cert);
    const std::string assinado = sefaz.Server.AssinarRetorno(c.retorno, c.elemento);
    EXPECT_TRUE(assinado.ends_with("</Signature>" + c.retorno.substr(c.retorno.rfind("</")))) << assinado;
    EXPECT_EQ(assinado.find('\n'), std::string::npos) << assinado;
    EXPECT_EQ(verificar(c.antes + assinado + c.depois, c.elemento, c.schema), "valid|verified");
    std::string mudado = assinado;
    mudado.replace(mudado.find("<nProt>1"), 8, "<nProt>2");
    EXPECT_EQ(verificar(c.antes + mudado + c.depois, c.elemento, c.schema), "valid|refused");
    EXPECT_THROW(sefaz.Server.AssinarRetorno(c.retorno, "infNFe"), EHttpServerError);
  }
}

}  // namespace
}  // namespace quil
