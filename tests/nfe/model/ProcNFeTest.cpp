// The authorization record and its distribution file: a signed NF-e wrapped
// with the receipt answer's protocol still verifies with xmlsec1 and
// validates against the procNFe schema, from files or from the two texts;
// protocols from a status answer and from the record's fields; and the
// failures, each with its alert line.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "foundation/runtime/DateTime.h"
#include "foundation/runtime/Utf8.h"
#include "foundation/util/QuilUtilDateTime.h"
#include "nfe/model/NFe.h"
#include "nfe/model/RespostaDaAutoridade.h"
#include "tests/common/Oracle.h"
#include "tests/common/TempDir.h"
#include "tests/xml/XmlTestSupport.h"

namespace quil {
namespace {

const std::string kChave = "35170358716523000119550010000000301000000300";
const std::string kCabecalho =
    R"(<?xml version="1.0" encoding="UTF-8"?><nfeProc versao="4.00" xmlns="http://www.portalfiscal.inf.br/nfe">)";
std::string NFeDaChave(const std::string& chave) {
  return R"(<NFe xmlns="http://www.portalfiscal.inf.br/nfe"><infNFe Id="NFe)" + chave +
         R"(" versao="4.00"><ide/></infNFe></NFe>)";
}
const std::string kNFe = NFeDaChave(kChave);

// Offsets from the state table, whatever the machine's zone.
class ProcNFe : public ::testing::Test {
protected:
  void SetUp() override { TimeZoneConf().SetModoDeteccao(tzQMT); }
  void TearDown() override { TimeZoneConf().SetModoDeteccao(tzSistema); }

  test::TempDir FPasta;
  std::string Arquivo(const std::string& nome, const std::string& texto) const {
    test::WriteFile(FPasta.File(nome), texto);
    return FPasta.File(nome);
  }
};

bool ValidaNoEsquema(const std::string& arquivo) {
  return test::RunShell("xmllint --noout --schema '" QUIL_DATA_DIR "/nfe-schemas/PL_009_V4/procNFe_v3.10.xsd' '" +
                        arquivo + "' 2>/dev/null")
             .ExitStatus == 0;
}

// The signed sample wrapped with the protocol of the receipt answer, once
// from the two files and once from the two texts. The answer's protocol is
// the one the authority gives the note as signed here: its digest.
TEST_F(ProcNFe, TheSignedDocumentWithItsProtocolVerifiesAndValidates) {
  test::XmlsecSigner assinador;
  TSignature assinatura;
  assinatura.URI = "#NFe" + kChave;
  ASSERT_TRUE(assinatura.GerarXML());
  std::string modelo = test::ReadFile(test::SampleNFe("2017nfe_antiga_v310.xml"));
  modelo.insert(modelo.rfind("</NFe>"), assinatura.Gerador().ArquivoFormatoXML());
  test::WriteFile(assinador.File("modelo.xml"), modelo);
  const std::string assinada = assinador.File("assinada.xml");
  ASSERT_TRUE(assinador.Sign(assinador.File("modelo.xml"), assinada));
  const std::string textoAssinado = test::ReadFile(assinada);
  const size_t digest = textoAssinado.find("<DigestValue>") + 13;
  const std::string amostra = test::ReadFile(QUIL_TEST_DATA_DIR "/samples/soap/2017reconsrec.xml");
  const size_t digVal = amostra.find("<digVal>") + 8;
  const std::string recibo = Arquivo(
      "recibo.xml", amostra.substr(0, digVal) + textoAssinado.substr(digest, textoAssinado.find('<', digest) - digest) +
                        amostra.substr(amostra.find("</digVal>")));

  TProcNFe pelosArquivos;
  pelosArquivos.PathNFe = assinada;
  pelosArquivos.PathRetConsReciNFe = recibo;
  pelosArquivos.Versao = "3.10";
  ASSERT_TRUE(pelosArquivos.GerarXML()) << pelosArquivos.Gerador().ListaDeAlertas().Text();
  EXPECT_EQ(pelosArquivos.chNFe, kChave);
  EXPECT_EQ(pelosArquivos.nProt, "135170001136476");
  // The answer's element as it stood in the answer: with the namespaces
  // declared around it, which its canonical form keeps.
  EXPECT_TRUE(pelosArquivos.XML_prot.starts_with("<protNFe ")) << pelosArquivos.XML_prot.substr(0, 200);
  EXPECT_TRUE(pelosArquivos.XML_prot.ends_with("</protNFe>"));
  const std::string saida = pelosArquivos.Gerador().ArquivoFormatoXML();
  test::WriteFile(assinador.File("proc.xml"), saida);
  EXPECT_TRUE(assinador.Verify(assinador.File("proc.xml")));
  EXPECT_TRUE(ValidaNoEsquema(assinador.File("proc.xml")));

  // A second call finds both texts and writes the same file.
  ASSERT_TRUE(pelosArquivos.GerarXML());
  EXPECT_EQ(pelosArquivos.Gerador().ArquivoFormatoXML(), saida);

  TProcNFe pelosTextos;
  pelosTextos.XML_NFe = test::ReadFile(assinada);
  const std::string resposta = test::ReadFile(recibo);
  const size_t inicio = resposta.find("<protNFe");
  pelosTextos.XML_prot = resposta.substr(inicio, resposta.find("</protNFe>") + 10 - inicio);
  pelosTextos.Versao = "3.10";
  pelosTextos.PathNFe = FPasta.File("nenhum.xml");
  ASSERT_TRUE(pelosTextos.GerarXML());
  test::WriteFile(assinador.File("proc2.xml"), pelosTextos.Gerador().ArquivoFormatoXML());
  EXPECT_TRUE(assinador.Verify(assinador.File("proc2.xml")));
  EXPECT_TRUE(ValidaNoEsquema(assinador.File("proc2.xml")));
  // The same note; the protocol from the file stands with the namespaces
  // the answer declared around it.
  EXPECT_EQ(test::Canonical(assinador.File("proc2.xml")),
            std::regex_replace(test::Canonical(assinador.File("proc.xml")), std::regex("<protNFe xmlns:[^>]*versao"),
                               "<protNFe versao"));

  // A changed document no longer verifies.
  std::string alterada = saida;
  alterada.replace(alterada.find("FIMATEC TEXTIL"), 7, "FIMATEX");
  test::WriteFile(assinador.File("alterada.xml"), alterada);
  EXPECT_FALSE(assinador.Verify(assinador.File("alterada.xml")));
}

TEST_F(ProcNFe, WrapsTheGivenTexts) {
  TProcNFe proc;
  proc.XML_NFe = "<?xml version=\"1.0\"?><lote>" + kNFe + "</lote>";
  proc.XML_prot = "<protNFe versao=\"4.00\"><infProt><chNFe>" + kChave + "</chNFe></infProt></protNFe>";
  proc.Versao = "4.00";
  proc.PathNFe = FPasta.File("nenhum.xml");
  EXPECT_TRUE(proc.GerarXML());
  EXPECT_EQ(proc.Gerador().ArquivoFormatoXML(), kCabecalho + kNFe + proc.XML_prot + "</nfeProc>");
  EXPECT_EQ(proc.Gerador().ListaDeAlertas().Count(), 0);
}

// The NF-e taken is the one its reader reads, as parsed: a copy in a
// comment or a CDATA section (another key, or the same key with another
// content) is never written beside the protocol, and an NFe that inherits
// its namespace from its nfeProc is taken with it declared. The key read
// from a file is the parsed infNFe's.
TEST_F(ProcNFe, TakesTheParsedNFeNeverACopyInText) {
  const std::string ns = "http://www.portalfiscal.inf.br/nfe";
  const std::string outra = kChave.substr(0, 43) + (kChave[43] == '1' ? "2" : "1");
  const std::string forjada = R"(<NFe xmlns=")" + ns + R"("><infNFe Id="NFe)" + kChave +
                              R"(" versao="4.00"><ide/><total><vNF>9.99</vNF></total></infNFe></NFe>)";
  const std::string prot = "<protNFe versao=\"4.00\"><infProt><chNFe>" + kChave + "</chNFe></infProt></protNFe>";
  const struct {
    std::string Nome, Texto;
  } casos[] = {
      {"comentario", "<nfeProc xmlns=\"" + ns + "\"><!--" + forjada + "-->" + kNFe + prot + "</nfeProc>"},
      {"cdata", "<nfeProc xmlns=\"" + ns + "\"><![CDATA[" + forjada + "]]>" + kNFe + prot + "</nfeProc>"},
      {"outra chave antes", "<nfeProc xmlns=\"" + ns + "\"><!--" + NFeDaChave(outra) + "-->" + kNFe + "</nfeProc>"},
      {"herdado", "<nfeProc xmlns=\"" + ns + "\"><NFe><infNFe Id=\"NFe" + kChave +
                      "\" versao=\"4.00\"><ide/></infNFe></NFe>" + prot + "</nfeProc>"},
      {"prefixo", "<n:nfeProc xmlns:n=\"" + ns + "\"><n:NFe><n:infNFe Id=\"NFe" + kChave +
                      "\" versao=\"4.00\"><n:ide/></n:infNFe></n:NFe></n:nfeProc>"},
  };
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.Nome);
    TProcNFe proc;
    proc.XML_NFe = caso.Texto;
    proc.XML_prot = prot;
    proc.Versao = "4.00";
    ASSERT_TRUE(proc.GerarXML()) << proc.Gerador().ListaDeAlertas().Text();
    const std::string feito = proc.Gerador().ArquivoFormatoXML();
    EXPECT_EQ(feito.find("9.99"), std::string::npos) << feito;
    EXPECT_EQ(feito.find(outra), std::string::npos) << feito;
    EXPECT_NE(feito.find("infNFe Id=\"NFe" + kChave + "\""), std::string::npos) << feito;
    // The record made reads, as any parser reads it, the note of the key.
    const std::string arquivo = Arquivo("feito.xml", feito);
    EXPECT_EQ(test::RunShell("xmllint --noout '" + arquivo + "'").ExitStatus, 0);

    // From the file: the key is the parsed note's.
    TProcNFe deArquivo;
    deArquivo.PathNFe = Arquivo("nfe.xml", caso.Texto);
    deArquivo.nProt = "135170000000001";
    deArquivo.Versao = "4.00";
    deArquivo.GerarXML();
    EXPECT_EQ(deArquivo.chNFe, kChave);
  }
}

// A status is the number its text is, in digits alone: any other text is
// no status, and settles nothing.
TEST(SituacaoDoTexto, AStatusThatIsNoNumberIsNone) {
  const struct {
    const char* Texto;
    int Situacao;
  } casos[] = {{"100", 100},      {" 100 ", 100},        {"0100", 100}, {"\n135\r\n", 135},
               {"", 0},           {"1x00", 0},           {"-100", 0},   {"+100", 0},
               {"100.0", 0},      {"1 00", 0},           {"10O", 0},    {"999999999", 999999999},
               {"9999999999", 0}, {"0000000000100", 100}};
  for (const auto& caso : casos) EXPECT_EQ(SituacaoDoTexto(caso.Texto), caso.Situacao) << caso.Texto;
  EXPECT_FALSE(UsoAutorizadoOuDenegado(SituacaoDoTexto("1x00")));
  EXPECT_FALSE(ProtocoloFinal("135240000000001", SituacaoDoTexto("1x00")));
}

// What cannot be made is reported, and the file made before stays: a
// protocol of another note too.
TEST_F(ProcNFe, FailuresLeaveTheFileAsItWas) {
  struct Caso {
    std::string nfe, prot, alerta;
  };
  for (const Caso& c : {
           Caso{kNFe, "", "TAG: ID:XR01/PROTNFE(XML do protocolo) - Nenhum valor informado."},
           {"", "<protNFe/>", "TAG: ID:XR01/NFE(XML da NFe) - Nenhum valor informado."},
           {"<nfe>x</nfe>", "<protNFe/>", "TAG: ID:XR04/NFE(NFE) - Conteúdo inválido."},
           {"<NFe xmlns=\"x\">", "<protNFe/>", "TAG: ID:XR04/NFE(NFE) - Conteúdo inválido."},
           // A protocol that names no note, or another.
           {kNFe, "<protNFe/>",
            "TAG: ID:XR07/PROTNFE(Protocolo da NFe) - Protocolo de outra NF-e: chNFe \"\" do protNFe difere da chave "
            "\"" +
                kChave + "\" da NFe."},
           {kNFe, "<protNFe><infProt><chNFe>" + kChave.substr(0, 43) + "1</chNFe></infProt></protNFe>",
            "TAG: ID:XR07/PROTNFE(Protocolo da NFe) - Protocolo de outra NF-e: chNFe \"" + kChave.substr(0, 43) +
                "1\" do protNFe difere da chave \"" + kChave + "\" da NFe."},
       }) {
    TProcNFe proc;
    proc.XML_NFe = c.nfe;
    proc.XML_prot = c.prot;
    proc.Gerador().SetArquivoFormatoXML("antes");
    EXPECT_FALSE(proc.GerarXML()) << c.alerta;
    EXPECT_EQ(proc.Gerador().ListaDeAlertas().Text(), c.alerta + "\r\n");
    EXPECT_EQ(proc.Gerador().ArquivoFormatoXML(), "antes");
    EXPECT_EQ(proc.XML_NFe, c.nfe);
  }
}

// With no answer file, the protocol is written from the record's fields.
TEST_F(ProcNFe, ProtocolFromTheFields) {
  struct Caso {
    std::string verAplic, versao, chave;
    TDateTime recebimento;
    std::string dhRecbto, versaoEscrita;
  };
  const TDateTime janeiro2024 = EncodeDateTime(2024, 1, 5, 10, 20, 30, 0);
  const TDateTime janeiro2017 = EncodeDateTime(2017, 1, 5, 10, 20, 30, 0);
  for (const Caso& c : {
           Caso{"SP_NFE_PL_008i2", "4.00", kChave, janeiro2024, "2024-01-05T10:20:30-03:00", "4.00"},
           // Summer time of the state in force then.
           {"SP_NFE_PL_008i2", "3.10", kChave, janeiro2017, "2017-01-05T10:20:30-02:00", "3.10"},
           // Before layout 3.10, and by text comparison, no offset.
           {"SP_NFE_PL_008i2", "2.00", kChave, janeiro2024, "2024-01-05T10:20:30", "2.00"},
           {"SP_NFE_PL_008i2", "10.00", kChave, janeiro2024, "2024-01-05T10:20:30", "10.00"},
           // A national application ("SV...") names no state: the key's does.
           {"SVRS202401", "4.00", "13" + kChave.substr(2), janeiro2024, "2024-01-05T10:20:30-04:00", "4.00"},
           {"AM-NFE", "4.00", kChave, janeiro2024, "2024-01-05T10:20:30-04:00", "4.00"},
       }) {
    TProcNFe proc;
    proc.PathNFe = Arquivo("nfe.xml", "<?xml version=\"1.0\"?>\n" + NFeDaChave(c.chave) + "\n");
    proc.nProt = "135240000012345";
    proc.tpAmb = TqmtTipoAmbiente::taHomologacao;
    proc.verAplic = c.verAplic;
    proc.dhRecbto = c.recebimento;
    proc.digVal = "EqYTTcw4JWqY8+nKOnqSvYh+LXA=";
    proc.cStat = 100;
    proc.xMotivo = "Autorizado o uso da NF-e";
    proc.Versao = c.versao;
    ASSERT_TRUE(proc.GerarXML()) << proc.Gerador().ListaDeAlertas().Text();
    EXPECT_EQ(proc.chNFe, c.chave);
    const std::string prot = "<protNFe versao=\"" + c.versaoEscrita +
                             "\"><infProt Id=\"ID135240000012345\"><tpAmb>2</tpAmb><verAplic>" + c.verAplic +
                             "</verAplic><chNFe>" + c.chave + "</chNFe><dhRecbto>" + c.dhRecbto +
                             "</dhRecbto><nProt>135240000012345</nProt><digVal>EqYTTcw4JWqY8+nKOnqSvYh+LXA=</digVal>"
                             "<cStat>100</cStat><xMotivo>Autorizado o uso da NF-e</xMotivo><cMsg>0</cMsg><xMsg></xMsg>"
                             "</infProt></protNFe>";
    EXPECT_EQ(proc.XML_prot, prot) << c.verAplic << " " << c.versao;
    EXPECT_EQ(proc.XML_NFe, "<?xml version=\"1.0\"?>\r\n" + NFeDaChave(c.chave) + "\r\n");
    EXPECT_EQ(proc.Gerador().ArquivoFormatoXML(),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?><nfeProc versao=\"" + c.versaoEscrita +
                  "\" xmlns=\"http://www.portalfiscal.inf.br/nfe\">" + NFeDaChave(c.chave) + prot + "</nfeProc>");
  }

  // The key the record reads wins; an "ID" in the number is kept; values
  // that would break the XML are escaped.
  TProcNFe proc;
  proc.PathNFe = Arquivo("nfe.xml", kNFe);
  proc.chNFe = "outra";
  proc.nProt = "ID1";
  proc.verAplic = "SP";
  proc.dhRecbto = EncodeDateTime(2024, 7, 1, 8, 0, 0, 0);
  proc.xMotivo = "A & B <c>";
  proc.xMsg = "\"x\"";
  proc.cMsg = 7;
  proc.Versao = "4.00\"";
  ASSERT_TRUE(proc.GerarXML());
  EXPECT_EQ(proc.XML_prot,
            "<protNFe versao=\"4.00&quot;\"><infProt Id=\"ID1\"><tpAmb>1</tpAmb><verAplic>SP</verAplic><chNFe>" +
                kChave +
                "</chNFe><dhRecbto>2024-07-01T08:00:00-03:00</dhRecbto><nProt>ID1</nProt><digVal></digVal>"
                "<cStat>0</cStat><xMotivo>A &amp; B &lt;c&gt;</xMotivo><cMsg>7</cMsg><xMsg>\"x\"</xMsg>"
                "</infProt></protNFe>");
  EXPECT_EQ(
      test::RunShell("xmllint --noout - 2>/dev/null", test::WithInput(proc.Gerador().ArquivoFormatoXML())).ExitStatus,
      0);
}

std::string Recibo(const std::vector<std::pair<std::string, std::string>>& protocolos) {
  std::string texto = "<retConsReciNFe versao=\"4.00\"><cStat>104</cStat>";
  for (const auto& [chave, numero] : protocolos)
    texto += "<protNFe versao=\"4.00\"><infProt><chNFe>" + chave + "</chNFe><nProt>" + numero +
             "</nProt><cStat>100</cStat></infProt></protNFe>";
  return texto + "</retConsReciNFe>";
}

// The receipt answer gives the protocol whose key is the document's.
TEST_F(ProcNFe, ProtocolFromAReceiptAnswer) {
  const std::string nfe = Arquivo("nfe.xml", kNFe);
  const std::string outra = "35170358716523000119550010000000311000000310";
  {
    TProcNFe proc;
    proc.PathNFe = nfe;
    proc.PathRetConsReciNFe = Arquivo("recibo.xml", Recibo({{outra, "1"}, {kChave, "2"}}));
    proc.Versao = "4.00";
    ASSERT_TRUE(proc.GerarXML());
    EXPECT_EQ(proc.nProt, "2");
    EXPECT_EQ(proc.XML_prot, "<protNFe versao=\"4.00\"><infProt><chNFe>" + kChave +
                                 "</chNFe><nProt>2</nProt><cStat>100</cStat></infProt></protNFe>");
    EXPECT_EQ(proc.Gerador().ListaDeAlertas().Count(), 0);
  }
  const std::string semProtocolo = "TAG: ID:XR01/PROTOCOLO/NFe(Numero do protocolo) - Nenhum valor informado.";
  {
    // A number set before never takes another document's protocol.
    TProcNFe proc;
    proc.PathNFe = nfe;
    proc.nProt = "999";
    proc.PathRetConsReciNFe = Arquivo("recibo.xml", Recibo({{outra, "1"}}));
    proc.Gerador().SetArquivoFormatoXML("antes");
    EXPECT_FALSE(proc.GerarXML());
    EXPECT_EQ(proc.Gerador().ListaDeAlertas().Text(), semProtocolo + "\r\n");
    EXPECT_EQ(proc.nProt, "999");
    EXPECT_EQ(proc.XML_prot, "");
    EXPECT_EQ(proc.Gerador().ArquivoFormatoXML(), "antes");
  }
  {
    // The document's own protocol without a number.
    TProcNFe proc;
    proc.PathNFe = nfe;
    proc.PathRetConsReciNFe = Arquivo("recibo.xml", Recibo({{kChave, " "}}));
    EXPECT_FALSE(proc.GerarXML());
    EXPECT_EQ(proc.Gerador().ListaDeAlertas().Text(), semProtocolo + "\r\n");
  }
  {
    // An NF-e without a key matches no protocol, not even a keyless one.
    TProcNFe proc;
    proc.PathNFe = Arquivo("semchave.xml", "<NFe xmlns=\"x\"><infNFe/></NFe>");
    proc.PathRetConsReciNFe = Arquivo("recibo.xml", Recibo({{"", "5"}}));
    EXPECT_FALSE(proc.GerarXML());
    EXPECT_EQ(proc.Gerador().ListaDeAlertas().ToVector(),
              (std::vector<std::string>{"TAG: ID:XR01/ID/NFE(Numero da chave da NFe) - Nenhum valor informado.",
                                        semProtocolo}));
  }
  {
    TProcNFe proc;
    proc.PathNFe = FPasta.File("nenhum.xml");
    proc.PathRetConsReciNFe = FPasta.File("nenhum-recibo.xml");
    EXPECT_FALSE(proc.GerarXML());
    EXPECT_EQ(proc.Gerador().ListaDeAlertas().ToVector(),
              (std::vector<std::string>{"TAG: ID:XR04/NFE(NFE) - Arquivo não encontrado.",
                                        "TAG: ID:XR01/ID/NFE(Numero da chave da NFe) - Nenhum valor informado.",
                                        "TAG: ID:XR06/PROTOCOLO(PROTOCOLO) - Arquivo não encontrado."}));
  }
}

// The status answer gives the authorization part, or the cancellation part
// for a cancelled document, rebuilt as a protocol.
TEST_F(ProcNFe, ProtocolFromAStatusAnswer) {
  const std::string nfe = Arquivo("nfe.xml", kNFe);
  const auto situacao = [&](const std::string& cStat) {
    return Arquivo("sit.xml", "<retConsSitNFe versao=\"4.00\"><tpAmb>2</tpAmb><verAplic>SP_1</verAplic><cStat>" +
                                  cStat + "</cStat><xMotivo>M</xMotivo><chNFe>" + kChave +
                                  "</chNFe><protNFe><infProt><dhRecbto>D1</dhRecbto><nProt>P1</nProt></infProt>"
                                  "</protNFe><retCancNFe><infCanc><dhRecbto>D2</dhRecbto><nProt>P2</nProt></infCanc>"
                                  "</retCancNFe></retConsSitNFe>");
  };
  for (const auto& [cStat, parte] : {std::pair{"100", "1"}, {" 101 ", "2"}, {"151", "2"}, {"155", "2"}, {"110", "1"}}) {
    TProcNFe proc;
    proc.PathNFe = nfe;
    proc.PathRetConsSitNFe = situacao(cStat);
    proc.Versao = "4.00";
    ASSERT_TRUE(proc.GerarXML()) << cStat;
    EXPECT_EQ(proc.XML_prot, std::string("<protNFe versao=\"4.00\"><infProt Id=\"IDP") + parte +
                                 "\"><tpAmb>2</tpAmb><verAplic>SP_1</verAplic><chNFe>" + kChave +
                                 "</chNFe><dhRecbto>D" + parte + "</dhRecbto><nProt>P" + parte +
                                 "</nProt><digVal></digVal><cStat>" + Trim(cStat) +
                                 "</cStat><xMotivo>M</xMotivo><cMsg></cMsg><xMsg></xMsg></infProt></protNFe>")
        << cStat;
  }
  TProcNFe proc;
  proc.PathNFe = nfe;
  proc.PathRetConsSitNFe = FPasta.File("nenhum.xml");
  EXPECT_FALSE(proc.GerarXML());
  EXPECT_EQ(proc.Gerador().ListaDeAlertas().Text(), "TAG: ID:XR06/SITUAÇÃO(SITUAÇÃO) - Arquivo não encontrado.\r\n");
}

TEST_F(ProcNFe, WithoutAnAnswerOrAKeyOrBothAnswers) {
  {
    TProcNFe proc;
    proc.PathNFe = Arquivo("semchave.xml", "<NFe xmlns=\"x\"></NFe>");
    EXPECT_FALSE(proc.GerarXML());
    EXPECT_EQ(proc.Gerador().ListaDeAlertas().ToVector(),
              (std::vector<std::string>{"TAG: ID:XR01/ID/NFE(Numero da chave da NFe) - Nenhum valor informado.",
                                        "TAG: ID:XR06/RECIBO/SITUAÇÃO(RECIBO/SITUAÇÃO) - Arquivo não encontrado."}));
  }
  {
    // Given both answers, neither is read: no protocol, reported.
    TProcNFe proc;
    proc.PathNFe = Arquivo("nfe.xml", kNFe);
    proc.PathRetConsReciNFe = Arquivo("recibo.xml", Recibo({{kChave, "2"}}));
    proc.PathRetConsSitNFe = Arquivo("sit.xml", "<cStat>100</cStat>");
    EXPECT_FALSE(proc.GerarXML());
    EXPECT_EQ(proc.Gerador().ListaDeAlertas().Text(),
              "TAG: ID:XR01/PROTNFE(XML do protocolo) - Nenhum valor informado.\r\n");
    EXPECT_EQ(proc.XML_prot, "");
  }
}

// Copies of the record never carry its generator.
TEST_F(ProcNFe, CopiesGetAGeneratorOfTheirOwn) {
  TProcNFe proc;
  proc.XML_NFe = kNFe;
  proc.XML_prot = "<protNFe><infProt><chNFe>" + kChave + "</chNFe></infProt></protNFe>";
  ASSERT_TRUE(proc.GerarXML());
  TProcNFe copia = proc;
  EXPECT_NE(&copia.Gerador(), &proc.Gerador());
  EXPECT_EQ(copia.Gerador().ArquivoFormatoXML(), "");
  EXPECT_EQ(copia.XML_NFe, proc.XML_NFe);
  TProcNFe outra;
  TGerador* proprio = &outra.Gerador();
  outra.Assign(proc);
  EXPECT_EQ(&outra.Gerador(), proprio);
  EXPECT_EQ(outra.Gerador().ArquivoFormatoXML(), "");
  EXPECT_EQ(outra.XML_prot, proc.XML_prot);
  TNFe nfe;
  nfe.procNFe.Assign(proc);
  const TNFe copiaNFe = nfe;
  EXPECT_NE(&copiaNFe.procNFe.Gerador(), &nfe.procNFe.Gerador());
  EXPECT_NE(&copiaNFe.signature.Gerador(), &nfe.signature.Gerador());
}

}  // namespace
}  // namespace quil
