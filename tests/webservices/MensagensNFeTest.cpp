// The small messages of the NF-e services: the requests as exact texts and
// against the layout's schemas, and the answers of the samples read field by
// field against what python3 reads from the same text.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "foundation/runtime/Clock.h"
#include "foundation/runtime/DateTime.h"
#include "foundation/runtime/StrUtilsEx.h"
#include "foundation/runtime/Utf8.h"
#include "foundation/util/QuilUtilXml.h"
#include "nfe/component/DFeException.h"
#include "tests/common/Errors.h"
#include "tests/common/Oracle.h"
#include "tests/common/TempDir.h"
#include "tests/security/AssinaturaXmlTestSupport.h"
#include "tests/xml/XmlTestSupport.h"
#include "webservices/InutNFe.h"
#include "webservices/MensagensNFe.h"

namespace quil {
namespace {

using namespace test;

// Spliced into the expected texts as the root's first attribute, ahead of versao, so what the
// writers put out for NAME_SPACE_NFE_ATRIBUTO has to match this literal byte for byte.
const std::string kNS = "xmlns=\"http://www.portalfiscal.inf.br/nfe\"";
const std::string kSoap = std::string(QUIL_TEST_DATA_DIR) + "/samples/soap/";

std::string Amostra(const std::string& Nome) { return ReadFile(kSoap + Nome); }

// One request written: its text, and whether the writer found it right.
struct Escrito {
  // The writers that return only a text use the first argument alone and so count as right.
  // TConsReciDFe, whose GerarXML returns a bool, passes its result and its alerts as well.
  explicit Escrito(std::string ATexto, bool AOk = true, std::string AAlertas = "")
      : Texto(std::move(ATexto)), Ok(AOk), Alertas(std::move(AAlertas)) {}
  std::string Texto;
  bool Ok;
  std::string Alertas;
};

// Each case builds its own message inside a lambda, so no field set in one case reaches another.
// The loop at the end runs the lambdas and compares the whole text, which makes element order,
// padding and escaping part of the check.
TEST(MensagensNFe, RequestsAsExactTexts) {
  struct Caso {
    std::string Nome;
    // Deferred so that the writer runs inside the loop, under the SCOPED_TRACE that names the
    // case.
    std::function<Escrito()> Escrever;
    std::string Esperado;
    // Defaults to true, so only a case that expects an alert has to give a fourth value.
    bool Ok = true;
  };
  const std::vector<Caso> casos = {
      {"status with cUF",
       [] {
         TConsStatServ c("4.00", NAME_SPACE_NFE_ATRIBUTO, "", true);
         c.tpAmb = TqmtTipoAmbiente::taHomologacao;
         c.cUF = 35;
         return Escrito{c.GerarXML()};
       },
       "<consStatServ " + kNS + " versao=\"4.00\"><tpAmb>2</tpAmb><cUF>35</cUF><xServ>STATUS</xServ></consStatServ>"},
      {"status without cUF, with a suffix",
       [] {
         // The third argument is appended to the root's name, giving consStatServCTe. The fourth
         // is false, so cUF is left out of the text although the field is set to 35 just below.
         // tpAmb is not set and comes out as 1.
         TConsStatServ c("1.00", NAME_SPACE_NFE_ATRIBUTO, "CTe", false);
         c.cUF = 35;
         return Escrito{c.GerarXML()};
       },
       "<consStatServCTe " + kNS + " versao=\"1.00\"><tpAmb>1</tpAmb><xServ>STATUS</xServ></consStatServCTe>"},
      {"receipt query",
       [] {
         TConsReciDFe c("4.00", NAME_SPACE_NFE_ATRIBUTO, "NFe");
         c.tpAmb = TqmtTipoAmbiente::taHomologacao;
         c.nRec = "351000109901280";
         // Must run before the return: the braces evaluate their arguments from left to right, so
         // a call placed in the second position would come after the text had already been read
         // from the Gerador.
         const bool ok = c.GerarXML();
         return Escrito{c.Gerador().ArquivoFormatoXML(), ok, c.Gerador().ListaDeAlertas().Text()};
       },
       "<consReciNFe " + kNS + " versao=\"4.00\"><tpAmb>2</tpAmb><nRec>351000109901280</nRec></consReciNFe>"},
      {"a 14-character receipt: written, with its alert",
       [] {
         TConsReciDFe c("4.00", NAME_SPACE_NFE_ATRIBUTO, "NFe");
         // One digit short of the 15 used in the case above. GerarXML returns false, yet the
         // element is still written with the value as given, so a false result does not mean an
         // empty text.
         c.nRec = "35100010990128";
         const bool ok = c.GerarXML();
         return Escrito{c.Gerador().ArquivoFormatoXML(), ok, c.Gerador().ListaDeAlertas().Text()};
       },
       "<consReciNFe " + kNS + " versao=\"4.00\"><tpAmb>1</tpAmb><nRec>35100010990128</nRec></consReciNFe>", false},
      {"protocol query",
       [] {
         TConsSitNFe c;
         c.tpAmb = TqmtTipoAmbiente::taHomologacao;
         c.chNFe = "35170358716523000119550010000000301000000300";
         c.Versao = "4.00";
         return Escrito{c.GerarXML()};
       },
       "<consSitNFe " + kNS +
           " versao=\"4.00\"><tpAmb>2</tpAmb><xServ>CONSULTAR</xServ>"
           "<chNFe>35170358716523000119550010000000301000000300</chNFe></consSitNFe>"},
      {"voiding of 2024: 24 in the element and the Id",
       [] {
         TinutNFe c;
         c.tpAmb = TqmtTipoAmbiente::taHomologacao;
         c.cUF = 35;
         // Given with four digits and written with two: 2024 becomes 24 in the ano element and in
         // the Id.
         c.ano = 2024;
         // The punctuation is dropped on writing, leaving the 14 digits 06157250000116 in the
         // element and in the Id.
         c.CNPJ = "06.157.250/0001-16";
         c.Modelo = 55;
         c.Serie = 1;
         c.nNFIni = 10;
         c.nNFFin = 12;
         c.xJust = "Falha na numeracao do sistema";
         c.Versao = "4.00";
         // Kept in a variable because GerarXML also changes the object: it fills IDInutilizacao
         // and cuts ano to 24. Within one chain of + the order in which the operands are evaluated
         // is not fixed, so the fields could be read before the call.
         std::string texto = c.GerarXML();
         // The Id is ID, then cUF 35, ano 24, the 14-digit CNPJ, mod 55, serie in three digits
         // (001), and the first and last numbers in nine digits each (000000010 and 000000012): 41
         // digits after the prefix.
         return Escrito{texto + "|" + c.IDInutilizacao + "|" + std::to_string(c.ano)};
       },
       "<inutNFe " + kNS +
           " versao=\"4.00\"><infInut Id=\"ID35240615725000011655001000000010000000012\"><tpAmb>2</tpAmb>"
           "<xServ>INUTILIZAR</xServ><cUF>35</cUF><ano>24</ano><CNPJ>06157250000116</CNPJ><mod>55</mod>"
           "<serie>1</serie><nNFIni>10</nNFIni><nNFFin>12</nNFFin><xJust>Falha na numeracao do sistema</xJust>"
           "</infInut></inutNFe>|ID35240615725000011655001000000010000000012|24"},
      {"MT voiding by CPF: the Id pads it, the element does not",
       [] {
         TinutNFe c;
         c.tpAmb = TqmtTipoAmbiente::taHomologacao;
         c.cUF = 51;
         c.ano = 25;
         // A CPF goes into the same CNPJ field, and its 11 digits make the writer choose the CPF
         // element. In the Id it is filled to 14 with zeros, 00090483926086, so that the parts
         // after it keep their positions.
         c.CNPJ = "904.839.260-86";
         c.Modelo = 55;
         c.Serie = 2;
         c.nNFIni = 1;
         c.nNFFin = 1;
         // Covers the escaping of text content: & < and > become entities, while double and single
         // quotes stay as they are.
         c.xJust = "Numeros pulados & <erro> \"aspas\" 'simples'";
         c.Versao = "4.00";
         return Escrito{c.GerarXML()};
       },
       "<inutNFe " + kNS +
           " versao=\"4.00\"><infInut Id=\"ID51250009048392608655002000000001000000001\"><tpAmb>2</tpAmb>"
           "<xServ>INUTILIZAR</xServ><cUF>51</cUF><ano>25</ano><CPF>90483926086</CPF><mod>55</mod>"
           "<serie>2</serie><nNFIni>1</nNFIni><nNFFin>1</nNFFin>"
           "<xJust>Numeros pulados &amp; &lt;erro&gt; \"aspas\" 'simples'</xJust></infInut></inutNFe>"},
      {"register query: the IE before the CNPJ",
       [] {
         TConsCad c;
         c.UF = "SP";
         // With both IE and CNPJ filled, only the IE is written. The query carries one identifier,
         // and the CNPJ set on the next line must not appear in the text.
         c.IE = "110042490114";
         c.CNPJ = "06157250000116";
         c.Versao = "2.00";
         return Escrito{c.GerarXML()};
       },
       "<ConsCad " + kNS +
           " versao=\"2.00\"><infCons><xServ>CONS-CAD</xServ><UF>SP</UF><IE>110042490114</IE></infCons></ConsCad>"},
      {"register query by CPF",
       [] {
         TConsCad c;
         c.UF = "MT";
         c.CPF = "90483926086";
         c.Versao = "2.00";
         return Escrito{c.GerarXML()};
       },
       "<ConsCad " + kNS +
           " versao=\"2.00\"><infCons><xServ>CONS-CAD</xServ><UF>MT</UF><CPF>90483926086</CPF></infCons></ConsCad>"},
      {"security code revoked: dadosCsc with a six-digit Id",
       [] {
         TAdmCSCNFCe c;
         c.Versao = "1.00";
         c.tpAmb = TqmtTipoAmbiente::taHomologacao;
         // Written as indOp 3, the operation for which the dadosCsc group is expected. idCsc 1 is
         // padded to 000001 there, and the & in the code is escaped.
         c.indOP = TqmtIndOperacao::ioRevogaCSC;
         c.raizCNPJ = "06157250";
         c.idCsc = 1;
         c.codigoCsc = "A1B2C3&D4";
         return Escrito{c.GerarXML()};
       },
       "<admCscNFCe " + kNS +
           " versao=\"1.00\"><tpAmb>2</tpAmb><indOp>3</indOp><raizCNPJ>06157250</raizCNPJ><dadosCsc>"
           "<idCsc>000001</idCsc><codigoCsc>A1B2C3&amp;D4</codigoCsc></dadosCsc></admCscNFCe>"},
      {"security code queried: no dadosCsc",
       [] {
         TAdmCSCNFCe c;
         c.Versao = "1.00";
         // Written as indOp 2. idCsc and codigoCsc are filled below on purpose: the expected text
         // has no dadosCsc, so the operation decides whether the group is written, not the
         // presence of values.
         c.indOP = TqmtIndOperacao::ioNovoCSC;
         c.raizCNPJ = "06157250";
         c.idCsc = 1;
         c.codigoCsc = "A1B2C3";
         return Escrito{c.GerarXML()};
       },
       "<admCscNFCe " + kNS +
           " versao=\"1.00\"><tpAmb>1</tpAmb><indOp>2</indOp><raizCNPJ>06157250</raizCNPJ>"
           "</admCscNFCe>"},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.Nome);
    const Escrito escrito = c.Escrever();
    EXPECT_EQ(escrito.Texto, c.Esperado);
    EXPECT_EQ(escrito.Ok, c.Ok) << escrito.Alertas;
    if (!c.Ok) {
      // The alert looked for is the one for nRec, whichever case failed. A new case with Ok false
      // for another field would need its own expected alert.
      EXPECT_NE(escrito.Alertas.find("ID:BP04/nRec(Numero do recibo)"), std::string::npos) << escrito.Alertas;
    }
  }
}

TEST(MensagensNFe, FileNames) {
  // Both guards are named variables because they act until the end of the scope; an unnamed
  // temporary would be gone before the first name is asked for.
  ScopedTimeZone zona("America/Sao_Paulo");
  // 16:00 UTC is 13:00 in Sao Paulo at UTC-3, hence the 20240501130000 in the names of the status
  // and security code files, which are built from the clock.
  ScopedClock relogio(std::chrono::sys_days{std::chrono::year{2024} / 5 / 1} + std::chrono::hours{16});
  TConsStatServ status("4.00", NAME_SPACE_NFE_ATRIBUTO, "", true);
  EXPECT_EQ(status.ObterNomeArquivo(), "20240501130000-ped-sta.xml");
  TConsReciDFe recibo("4.00", NAME_SPACE_NFE_ATRIBUTO, "NFe");
  // The hyphen must not reach the file name: only the digits are kept, giving 351000109901280.
  recibo.nRec = "35-1000109901280";
  EXPECT_EQ(recibo.ObterNomeArquivo(), "351000109901280-ped-rec.xml");
  TConsSitNFe situacao;
  // The key is given with the NFe prefix of an Id attribute; the name keeps just its 44 digits.
  situacao.chNFe = "NFe35170358716523000119550010000000301000000300";
  EXPECT_EQ(situacao.ObterNomeArquivo(), "35170358716523000119550010000000301000000300-ped-sit.xml");
  TAdmCSCNFCe csc;
  EXPECT_EQ(csc.ObterNomeArquivo(), "20240501130000-ped-csc.xml");
  TinutNFe inut;
  inut.cUF = 35;
  inut.ano = 24;
  inut.CNPJ = "06157250000116";
  inut.Modelo = 55;
  inut.Serie = 1;
  inut.nNFIni = 1;
  inut.nNFFin = 2;
  // Called before the name is asked for, since it is what builds the Id. The expected name is that
  // Id without its leading ID: 35, 24, the CNPJ, 55, 001, 000000001 and 000000002.
  inut.GerarXML();
  EXPECT_EQ(inut.ObterNomeArquivo(), "35240615725000011655001000000001000000002-ped-inu.xml");
}

// The requests against the layout's schemas; the voiding signed by the
// facade, the MT one by CPF against MT's own schema.
TEST(MensagensNFe, RequestsValidAgainstTheSchemas) {
  TempDir pasta;
  // Writes the text to one file, overwritten on each call, and runs xmllint on it with the given
  // schema. It uses EXPECT, so a message that fails does not stop the later ones, and the failure
  // shows the schema, the errors found and the text itself.
  const auto valida = [&](const std::string& Esquema, const std::string& Texto) {
    const std::string arquivo = pasta.File("mensagem.xml");
    WriteFile(arquivo, Texto);
    const VereditoXmllint veredito = Xmllint(kEsquemasPL009 + Esquema, arquivo);
    std::string erros;
    for (const std::string& e : veredito.Erros) erros += e + "\n";
    EXPECT_TRUE(veredito.Valido) << Esquema << "\n" << erros << Texto;
  };
  TConsStatServ status("4.00", NAME_SPACE_NFE_ATRIBUTO, "", true);
  status.tpAmb = TqmtTipoAmbiente::taHomologacao;
  status.cUF = 35;
  valida("consStatServ_v4.00.xsd", status.GerarXML());

  TConsSitNFe situacao;
  situacao.tpAmb = TqmtTipoAmbiente::taHomologacao;
  situacao.chNFe = "35170358716523000119550010000000301000000300";
  situacao.Versao = "4.00";
  valida("consSitNFe_v4.00.xsd", situacao.GerarXML());

  TConsReciDFe recibo("4.00", NAME_SPACE_NFE_ATRIBUTO, "NFe");
  recibo.tpAmb = TqmtTipoAmbiente::taHomologacao;
  recibo.nRec = "351000109901280";
  // For the receipt query GerarXML returns only whether the writing went well; the text is fetched
  // from the Gerador afterwards. The ASSERT keeps a rejected text from going on to the schema.
  ASSERT_TRUE(recibo.GerarXML());
  valida("consReciNFe_v4.00.xsd", recibo.Gerador().ArquivoFormatoXML());

  TConsCad cadastro;
  cadastro.UF = "SP";
  cadastro.CNPJ = "06157250000116";
  cadastro.Versao = "2.00";
  valida("consCad_v2.00.xsd", cadastro.GerarXML());

  // One voiding to sign: the certificate in Pfx is paired with the kind of document, CNPJ or CPF,
  // and the schema with the state, since 51 (MT) is checked against its own.
  struct Inutilizacao {
    int cUF;
    std::string Documento, Esquema, Pfx;
  };
  for (const Inutilizacao& i : {Inutilizacao{35, "06157250000116", "inutNFe_v4.00.xsd", kPfxCNPJ},
                                Inutilizacao{51, "90483926086", "MT_inutNFe_v4.00.xsd", kPfxCPF}}) {
    SCOPED_TRACE(i.Esquema);
    TinutNFe inut;
    inut.tpAmb = TqmtTipoAmbiente::taHomologacao;
    inut.cUF = i.cUF;
    inut.ano = 2025;
    inut.CNPJ = i.Documento;
    inut.Modelo = 55;
    inut.Serie = 1;
    inut.nNFIni = 5;
    inut.nNFFin = 9;
    inut.xJust = "Numeracao pulada pelo sistema";
    inut.Versao = "4.00";
    FacadeXml facade(i.Pfx);
    // GerarXML runs inside this call, so inut.IDInutilizacao is filled from here on and can be
    // compared with what is read back. infInut is the element that carries the Id and is signed.
    const std::string assinado = facade.SSL.Assinar(inut.GerarXML(), "inutNFe", "infInut", "", "", "", "", "");
    valida(i.Esquema, assinado);
    WriteFile(pasta.File("assinado.xml"), assinado);
    // The schema only checks the shape of the signature. xmlsec1 checks its digest and value over
    // infInut, and an exit code of 0 means that it verified.
    EXPECT_EQ(Xmlsec1Verifica(pasta.File("assinado.xml"), "infInut"), 0);

    // Read back, the signature record with it; written again, the same text.
    TinutNFe lido;
    ASSERT_TRUE(lido.LerXMLFromString(assinado));
    EXPECT_EQ(lido.IDInutilizacao, inut.IDInutilizacao);
    // The reader puts either document into CNPJ, so in the MT round this field holds the CPF, in
    // its 11 digits and without the zeros that the Id adds.
    EXPECT_EQ(lido.CNPJ, i.Documento);
    // The text carries the two-digit year, so the 2025 set above comes back as 25.
    EXPECT_EQ(lido.ano, 25);
    EXPECT_EQ(lido.nNFFin, 9);
    EXPECT_FALSE(lido.signature.DigestValue.empty());
    // Set by hand, as for the first writing, so that the comparison below does not rest on the
    // reader filling it.
    lido.Versao = "4.00";
    // No second signing takes place: the writer puts back the signature it read. Both sides are
    // canonicalised first, so differences such as attribute order or quoting do not count, while a
    // lost or changed signature field does.
    EXPECT_EQ(CanonicalOfText(lido.GerarXML()), CanonicalOfText(assinado));
  }
}

TEST(MensagensNFe, RegisterQueryAsTheSampleSendsIt) {
  TConsCad cadastro;
  cadastro.UF = "RS";
  cadastro.CNPJ = "20532295000154";
  cadastro.Versao = "2.00";
  TempDir pasta;
  // Wrapped in the nfeDadosMsg of the service, whose namespace differs from that of the query,
  // because the sample is the whole message body. The ConsCad inside declares its own namespace
  // again.
  WriteFile(pasta.File("nosso.xml"),
            "<nfeDadosMsg xmlns=\"http://www.portalfiscal.inf.br/nfe/wsdl/CadConsultaCadastro4\">" +
                cadastro.GerarXML() + "</nfeDadosMsg>");
  const auto c14n = [](const std::string& Arquivo) {
    // --noblanks drops the indentation between elements and --c14n fixes attribute order and
    // quoting, so a sample laid out by hand can be compared as text with our single line.
    return test::Run({"xmllint", "--noblanks", "--c14n", Arquivo}).Output;
  };
  EXPECT_EQ(c14n(pasta.File("nosso.xml")), c14n(kSoap + "exemplo_xml_cadastro_cnpj.xml"));
}

// What python3's ElementTree reads in the first element of that local name
// (fields of it, by local name, "." for its versao attribute).
std::map<std::string, std::string> Oraculo(const std::string& Texto, const std::string& Elemento,
                                           const std::vector<std::string>& Campos) {
  // A comma follows each name, the last included, so that the script's split yields one empty
  // piece at the end, which its [:-1] removes: ".,cStat," gives ".", "cStat" and "".
  std::string campos;
  for (const std::string& c : Campos) campos += c + ",";
  TempDir pasta;
  WriteFile(pasta.File("a.xml"), Texto);
  // The search takes the first match in document order, so the cStat asked of a lot is its own
  // when the protocol's comes later. A field that is not there gives an empty value. If the
  // element itself is not there, next() raises and nothing is printed, and the callers then fail
  // at their at() calls.
  const RunResult saida = RunPython(
      "import sys, xml.etree.ElementTree as ET\n"
      "root = ET.fromstring(open(sys.argv[1], 'rb').read())\n"
      "local = lambda t: t.split('}')[-1]\n"
      "el = next(e for e in root.iter() if local(e.tag) == sys.argv[2])\n"
      "for c in sys.argv[3].split(',')[:-1]:\n"
      "    if c == '.':\n"
      "        print('.=' + el.get('versao', ''))\n"
      "        continue\n"
      "    v = next((x.text or '' for x in el.iter() if local(x.tag) == c), '')\n"
      "    print(c + '=' + v.strip())\n",
      {pasta.File("a.xml"), Elemento, campos});
  std::map<std::string, std::string> valores;
  for (const std::string& linha : Lines(saida.Output)) {
    // Split at the first equals sign only, because a base64 digest may end in one: "digVal=abc="
    // gives the key digVal and the value "abc=".
    const size_t igual = linha.find('=');
    if (igual != std::string::npos) valores[linha.substr(0, igual)] = linha.substr(igual + 1);
  }
  return valores;
}

// In this format mm is the month and nn the minutes, and the quoted T is copied as it stands. No
// offset is printed, so the expected values are plain local times.
std::string DataHora(TDateTime Valor) { return FormatDateTime("yyyy-mm-dd\"T\"hh:nn:ss", Valor); }

TEST(MensagensNFe, AnswersOfTheSamples) {
  {
    SCOPED_TRACE("status");
    const std::string texto = Amostra("retConsStatServ.xml");
    TRetConsStatServ r;
    // Several result names are given because the element that wraps the answer differs between
    // services and versions. The reader gets the payload inside it, while the oracle parses the
    // whole envelope.
    r.XmlRetorno = SeparaDadosArray({"nfeStatusServicoNF2Result", "NfeStatusServicoNFResult", "nfeResultMsg"}, texto);
    ASSERT_TRUE(r.LerXml());
    const auto o = Oraculo(texto, "retConsStatServ", {".", "cStat", "xMotivo", "verAplic", "cUF", "tMed", "tpAmb"});
    EXPECT_EQ(r.versao, o.at("."));
    EXPECT_EQ(std::to_string(r.cStat), o.at("cStat"));
    EXPECT_EQ(r.xMotivo, o.at("xMotivo"));
    EXPECT_EQ(r.verAplic, o.at("verAplic"));
    EXPECT_EQ(std::to_string(r.cUF), o.at("cUF"));
    EXPECT_EQ(std::to_string(r.TMed), o.at("tMed"));
    EXPECT_EQ(TpAmbToStr(r.tpAmb), o.at("tpAmb"));
    // The field is a TDateTime, not text, so it is formatted again and compared with a fixed value
    // rather than with the oracle's string.
    EXPECT_EQ(DataHora(r.dhRecbto), "2015-05-31T12:24:12");
  }
  for (const std::string nome : {"exemplo_retorno_sucesso_envia_lote.xml", "retEnviNFe.xml", "retEnviNFe2.xml"}) {
    SCOPED_TRACE(nome);
    const std::string texto = Amostra(nome);
    const std::string payload = SeparaDadosArray({"nfeResultMsg"}, texto);
    // A sample without the nfeResultMsg wrapper gives an empty payload; its text is then taken to
    // be the answer itself.
    const std::string lote = payload.empty() ? texto : payload;
    TretEnvDFe envio;
    envio.XmlRetorno = lote;
    ASSERT_TRUE(envio.LerXml());
    const auto o = Oraculo(texto, "retEnviNFe", {".", "cStat", "xMotivo", "verAplic", "cUF"});
    EXPECT_EQ(envio.versao, o.at("."));
    EXPECT_EQ(std::to_string(envio.cStat), o.at("cStat"));
    EXPECT_EQ(envio.xMotivo, o.at("xMotivo"));
    EXPECT_EQ(std::to_string(envio.cUF), o.at("cUF"));
    // These answers bring the protocol directly, so there is no receipt to query later and nRec
    // has to stay empty.
    EXPECT_EQ(envio.infRec.nRec, "");

    // The synchronous answer, read as a protocol query's.
    TRetConsSitNFe sincrono("4.00");
    // Both the opening and the closing tag must be renamed, hence rfReplaceAll. The content is
    // left alone, so the protocol query's reader finds the protNFe of the lot's answer where it
    // expects its own.
    sincrono.XmlRetorno = StringReplace(lote, "retEnviNFe", "retConsSitNFe", {rfReplaceAll, rfIgnoreCase});
    ASSERT_TRUE(sincrono.LerXml());
    // Asked of infProt and not of the root, since cStat, xMotivo and verAplic occur at both
    // levels. The lot's own status is the 104 checked next.
    const auto p = Oraculo(texto, "infProt", {"chNFe", "nProt", "digVal", "cStat", "xMotivo", "verAplic"});
    EXPECT_EQ(sincrono.cStat, 104);
    EXPECT_EQ(sincrono.protNFe.chDFe, p.at("chNFe"));
    EXPECT_EQ(sincrono.protNFe.nProt, p.at("nProt"));
    EXPECT_EQ(sincrono.protNFe.digVal, p.at("digVal"));
    EXPECT_EQ(std::to_string(sincrono.protNFe.cStat), p.at("cStat"));
    EXPECT_EQ(sincrono.protNFe.xMotivo, p.at("xMotivo"));
    EXPECT_EQ(sincrono.protNFe.verAplic, p.at("verAplic"));
    EXPECT_TRUE(StartsStr("<protNFe", sincrono.XMLprotNFe)) << sincrono.XMLprotNFe;
    EXPECT_EQ(sincrono.procEventoNFe.Count(), 0);
  }
  {
    SCOPED_TRACE("receipt");
    const std::string texto = Amostra("2017reconsrec.xml");
    TRetConsReciDFe r("NFe");
    // Unlike the readers above, which take XmlRetorno, this one gets its text through its Leitor,
    // and its method is spelt LerXML.
    r.Leitor().SetArquivo(ParseText(SeparaDadosArray({"nfeRetAutorizacaoLoteResult"}, texto)));
    ASSERT_TRUE(r.LerXML());
    const auto o = Oraculo(texto, "retConsReciNFe", {".", "cStat", "xMotivo", "nRec", "verAplic", "cUF"});
    EXPECT_EQ(r.versao, o.at("."));
    EXPECT_EQ(std::to_string(r.cStat), o.at("cStat"));
    EXPECT_EQ(r.xMotivo, o.at("xMotivo"));
    EXPECT_EQ(r.nRec, o.at("nRec"));
    EXPECT_EQ(r.verAplic, o.at("verAplic"));
    // An ASSERT, because Items(0) below must not be reached with an empty collection. The
    // reference taken there points into r and is valid only while r lives.
    ASSERT_EQ(r.ProtDFe.Count(), 1);
    const auto p = Oraculo(texto, "infProt", {"chNFe", "nProt", "digVal", "cStat", "xMotivo"});
    const TProtDFeCollectionItem& prot = *r.ProtDFe.Items(0);
    EXPECT_EQ(prot.chDFe, p.at("chNFe"));
    EXPECT_EQ(prot.nProt, p.at("nProt"));
    EXPECT_EQ(prot.digVal, p.at("digVal"));
    EXPECT_EQ(std::to_string(prot.cStat), p.at("cStat"));
    EXPECT_EQ(prot.xMotivo, p.at("xMotivo"));
    EXPECT_EQ(DataHora(prot.dhRecbto), "2017-03-16T15:50:02");
    EXPECT_TRUE(StartsStr("<protNFe", prot.XMLprotDFe) && EndsStr("</protNFe>", prot.XMLprotDFe));
  }
  {
    SCOPED_TRACE("voiding");
    const std::string texto = Amostra("response_inut_cnpj.xml");
    TRetInutNFe r;
    r.XmlRetorno = SeparaDadosArray({"nfeResultMsg"}, texto);
    ASSERT_TRUE(r.LerXml());
    const auto o = Oraculo(texto, "infInut",
                           {"cStat", "xMotivo", "verAplic", "cUF", "ano", "CNPJ", "mod", "serie", "nNFIni", "nProt"});
    // A literal, because the versao attribute sits on the root of the answer, whereas the oracle
    // below the root looks at infInut.
    EXPECT_EQ(r.versao, "4.00");
    EXPECT_EQ(std::to_string(r.cStat), o.at("cStat"));
    EXPECT_EQ(r.xMotivo, o.at("xMotivo"));
    EXPECT_EQ(r.verAplic, o.at("verAplic"));
    EXPECT_EQ(std::to_string(r.ano), o.at("ano"));
    EXPECT_EQ(r.CNPJ, o.at("CNPJ"));
    EXPECT_EQ(std::to_string(r.Modelo), o.at("mod"));
    EXPECT_EQ(std::to_string(r.Serie), o.at("serie"));
    EXPECT_EQ(std::to_string(r.nNFIni), o.at("nNFIni"));
    EXPECT_EQ(r.nProt, o.at("nProt"));
    EXPECT_EQ(DataHora(r.dhRecbto), "2025-02-10T14:31:01");
  }
}

TEST(MensagensNFe, AnswersWithoutProtocols) {
  // A complete protocol, approved with status 100, is put into both answers. What keeps it from
  // being read is the status of the answer around it, 217 in one and 105 in the other, so the
  // checks below would fail for a reader that took any protNFe it found.
  const std::string prot =
      "<protNFe versao=\"4.00\"><infProt><chNFe>35170358716523000119550010000000301000000300</chNFe>"
      "<nProt>135170001136476</nProt><cStat>100</cStat></infProt></protNFe>";
  TRetConsSitNFe situacao;
  situacao.XmlRetorno = "<retConsSitNFe " + kNS +
                        " versao=\"4.00\"><tpAmb>2</tpAmb><verAplic>SP</verAplic><cStat>217</cStat>"
                        "<xMotivo>Rejeição: NF-e não consta na base de dados da SEFAZ</xMotivo><cUF>35</cUF>"
                        "<chNFe>35170358716523000119550010000000301000000300</chNFe>" +
                        prot + "</retConsSitNFe>";
  ASSERT_TRUE(situacao.LerXml());
  EXPECT_EQ(situacao.cStat, 217);
  // Both the parsed record and the raw XMLprotNFe must stay empty; a caller that looks at either
  // one would otherwise take a rejected query for an authorised document.
  EXPECT_EQ(situacao.protNFe.nProt, "");
  EXPECT_EQ(situacao.XMLprotNFe, "");
  EXPECT_EQ(situacao.procEventoNFe.Count(), 0);

  TRetConsReciDFe recibo("NFe");
  recibo.Leitor().SetArquivo("<retConsReciNFe " + kNS +
                             " versao=\"4.00\"><tpAmb>2</tpAmb><nRec>351000109901280</nRec><cStat>105</cStat>"
                             "<xMotivo>Lote em processamento</xMotivo>" +
                             prot + "</retConsReciNFe>");
  ASSERT_TRUE(recibo.LerXML());
  EXPECT_EQ(recibo.cStat, 105);
  EXPECT_EQ(recibo.nRec, "351000109901280");
  EXPECT_EQ(recibo.ProtDFe.Count(), 0);
}

// A lot's synchronous answer that only reports the lot keeps its receipt in
// infRec, where the lot's answer puts it.
TEST(MensagensNFe, SynchronousAnswerKeepsTheReceiptOfInfRec) {
  TRetConsSitNFe r;
  r.XmlRetorno = "<retConsSitNFe " + kNS +
                 " versao=\"4.00\"><tpAmb>2</tpAmb><verAplic>SP</verAplic><cStat>103</cStat>"
                 "<xMotivo>Lote recebido com sucesso</xMotivo><cUF>35</cUF><dhRecbto>2024-05-01T10:00:00-03:00"
                 "</dhRecbto><infRec><nRec>351000000000123</nRec><tMed>1</tMed></infRec></retConsSitNFe>";
  ASSERT_TRUE(r.LerXml());
  EXPECT_EQ(r.nRec, "351000000000123");
  // Moves the number out of infRec to the level of the root and reads it with the same object. The
  // second reading must replace the 123 left by the first, which shows that a plain nRec is still
  // read too.
  r.XmlRetorno = StringReplace(r.XmlRetorno, "<infRec><nRec>351000000000123</nRec><tMed>1</tMed></infRec>",
                               "<nRec>351000000000999</nRec>", {});
  ASSERT_TRUE(r.LerXml());
  EXPECT_EQ(r.nRec, "351000000000999");
}

TEST(MensagensNFe, RegisterAnswerPadsItsNumbers) {
  // Numbers that arrive without their leading zeros are filled up again: the 13 digits
  // 6157250000116 become 14, and the CPF 4839260860 becomes 04839260860 with 11.
  TRetConsCad r;
  r.XmlRetorno = "<retConsCad " + kNS +
                 " versao=\"2.00\"><infCons><verAplic>SP</verAplic><cStat>111</cStat><xMotivo>Consulta cadastro com "
                 "uma ocorrência</xMotivo><UF>SP</UF><CNPJ>6157250000116</CNPJ><dhCons>2024-05-01T10:00:00-03:00"
                 "</dhCons><cUF>35</cUF><infCad><IE>110042490114</IE><CNPJ>6157250000116</CNPJ><UF>SP</UF>"
                 "<cSit>1</cSit><indCredNFe>1</indCredNFe><indCredCTe>4</indCredCTe><xNome>EMPRESA</xNome>"
                 "<CNAE>4751201</CNAE><dIniAtiv>2005-01-10</dIniAtiv><ender><xLgr>RUA A</xLgr><nro>10</nro>"
                 "<cMun>3550308</cMun><xMun>SAO PAULO</xMun><CEP>01001000</CEP></ender></infCad><infCad>"
                 "<IE>110042490115</IE><CPF>4839260860</CPF><UF>SP</UF><cSit>0</cSit></infCad></infCons>"
                 "</retConsCad>";
  ASSERT_TRUE(r.LerXml());
  EXPECT_EQ(r.CNPJ, "06157250000116");
  EXPECT_EQ(r.cStat, 111);
  ASSERT_EQ(r.InfCad.Count(), 2);
  EXPECT_EQ(r.InfCad.Items(0)->CNPJ, "06157250000116");
  EXPECT_EQ(r.InfCad.Items(0)->CNAE, 4751201);
  EXPECT_EQ(r.InfCad.Items(0)->cMun, 3550308);
  // Kept as text, unlike CNAE and cMun, so the leading zero survives.
  EXPECT_EQ(r.InfCad.Items(0)->CEP, "01001000");
  EXPECT_EQ(FormatDateTime("yyyy-mm-dd", r.InfCad.Items(0)->dIniAtiv), "2005-01-10");
  EXPECT_EQ(r.InfCad.Items(1)->CPF, "04839260860");
  // The second record has only a CPF. Padding must not turn the absent CNPJ into a row of zeros.
  EXPECT_EQ(r.InfCad.Items(1)->CNPJ, "");
}

TEST(MensagensNFe, ReadersRefuseBrokenTextsKeepingWhatTheyRead) {
  TRetConsStatServ status;
  // Nothing has been assigned yet: an empty text gives false, not an exception.
  EXPECT_FALSE(status.LerXml());
  status.XmlRetorno = "<retConsStatServ versao=\"4.00\"><cStat>107</cStat>";
  EXPECT_FALSE(status.LerXml());
  TRetConsReciDFe recibo("NFe");
  // The status is valid and 104 makes the reader go on to the protocols, where "ontem" cannot be
  // converted to a date. LerXML returns false, but cStat was read before that point and keeps its
  // 104, so a false result can leave the object partly filled.
  recibo.Leitor().SetArquivo(
      "<retConsReciNFe versao=\"4.00\"><cStat>104</cStat><protNFe><infProt><dhRecbto>"
      "ontem</dhRecbto></infProt></protNFe></retConsReciNFe>");
  EXPECT_FALSE(recibo.LerXML());
  EXPECT_EQ(recibo.cStat, 104);
  // Well formed, but with a root that the reader does not know, which is refused as well.
  recibo.Leitor().SetArquivo("<outra/>");
  EXPECT_FALSE(recibo.LerXML());
  TinutNFe inut;
  EXPECT_FALSE(inut.LerXMLFromString("<inutNFe><infInut"));
  // LerXML takes a path, LerXMLFromString the text itself. A file that does not exist is reported
  // by the return value.
  EXPECT_FALSE(inut.LerXML("/nao/existe.xml"));
}

// The distribution form from its three sources.
TEST(MensagensNFe, ProcDFeFromItsThreeSources) {
  TempDir pasta;
  const std::string chave = "35240506157250000116550010000000101000000109";
  const std::string nfe = "<NFe xmlns=\"http://www.portalfiscal.inf.br/nfe\"><infNFe Id=\"NFe" + chave +
                          "\" versao=\"4.00\"><ide><cUF>35</cUF></ide></infNFe></NFe>";
  // The file starts with an XML declaration, while nfe, used again in the expected texts, has
  // none: GerarXML has to drop it, since a declaration is not allowed inside nfeProc.
  WriteFile(pasta.File("nfe.xml"), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>" + nfe);
  const std::string protRecibo = "<protNFe versao=\"4.00\"><infProt><tpAmb>2</tpAmb><chNFe>" + chave +
                                 "</chNFe><nProt>135240000000001</nProt><cStat>100</cStat></infProt></protNFe>";
  // Two protocols, the first for another key. The right one is found by the key of the NFe file,
  // so taking the first would give nProt 1 instead of 135240000000001.
  WriteFile(pasta.File("recibo.xml"), "<retConsReciNFe " + kNS +
                                          " versao=\"4.00\"><cStat>104</cStat><protNFe versao=\"4.00\"><infProt>"
                                          "<chNFe>35000000000000000000000000000000000000000000</chNFe><nProt>1</nProt>"
                                          "</infProt></protNFe>" +
                                          protRecibo + "</retConsReciNFe>");
  WriteFile(pasta.File("situacao.xml"),
            "<retConsSitNFe " + kNS +
                " versao=\"4.00\"><tpAmb>2</tpAmb><verAplic>SP_NFE</verAplic><cStat>100</cStat><xMotivo>Autorizado "
                "o uso da NF-e</xMotivo><cUF>35</cUF><chNFe>" +
                chave + "</chNFe><protNFe versao=\"4.00\"><infProt><tpAmb>2</tpAmb><verAplic>SP_NFE</verAplic><chNFe>" +
                chave +
                "</chNFe><dhRecbto>2024-05-01T10:00:00-03:00</dhRecbto><nProt>135240000000002</nProt><digVal>abc=</"
                "digVal><cStat>100</cStat><xMotivo>Autorizado o uso da NF-e</xMotivo></infProt></protNFe>"
                "</retConsSitNFe>");
  // Returns a fresh object by value with only the document's path set. Each case then adds its own
  // source for the protocol: the receipt's answer, the query's answer or the fields.
  const auto novo = [&] {
    TProcDFe proc("4.00", NAME_SPACE_NFE_ATRIBUTO, "nfeProc", "NFe");
    proc.PathDFe = pasta.File("nfe.xml");
    return proc;
  };
  const std::string inicio = "<nfeProc " + kNS + " versao=\"4.00\">" + nfe;

  TProcDFe recibo = novo();
  recibo.PathRetConsReciDFe = pasta.File("recibo.xml");
  // The answer's protocol element as it stood in the answer: in the
  // layout's namespace, which it declares.
  EXPECT_EQ(recibo.GerarXML(),
            inicio + StringReplace(protRecibo, "<protNFe ", "<protNFe " + kNS + " ", {}) + "</nfeProc>");
  EXPECT_EQ(recibo.nProt, "135240000000001");

  TProcDFe situacao = novo();
  situacao.PathRetConsSitDFe = pasta.File("situacao.xml");
  // From the query's answer the protocol is written anew from the fields read, not copied: infProt
  // gains an Id made of ID and nProt, and empty cMsg and xMsg elements appear that the answer did
  // not have.
  EXPECT_EQ(situacao.GerarXML(), inicio +
                                     "<protNFe versao=\"4.00\"><infProt Id=\"ID135240000000002\"><tpAmb>2</tpAmb>"
                                     "<verAplic>SP_NFE</verAplic><chNFe>" +
                                     chave +
                                     "</chNFe><dhRecbto>2024-05-01T10:00:00-03:00</dhRecbto><nProt>135240000000002"
                                     "</nProt><digVal>abc=</digVal><cStat>100</cStat><xMotivo>Autorizado o uso da "
                                     "NF-e</xMotivo><cMsg></cMsg><xMsg></xMsg></infProt></protNFe></nfeProc>");

  // A TDateTime holds no offset, so the -03:00 expected after 10:00:00 comes from the zone in
  // force when the text is written.
  ScopedTimeZone zona("America/Sao_Paulo");
  TProcDFe campos = novo();
  campos.tpAmb = TqmtTipoAmbiente::taHomologacao;
  campos.verAplic = "SP_NFE";
  campos.dhRecbto = EncodeDateTime(2024, 5, 1, 10, 0, 0, 0);
  // Written with its digits only, both in the Id and in nProt: 135240000000003.
  campos.nProt = "1352-4000-0000003";
  campos.digVal = "x&y";
  campos.cStat = 100;
  campos.xMotivo = "Autorizado o uso da NF-e";
  // With neither answer's path set, the protocol is made from the fields. cMsg comes out as 0
  // here, where the query's answer without that element left it empty.
  EXPECT_EQ(campos.GerarXML(), inicio +
                                   "<protNFe versao=\"4.00\"><infProt Id=\"ID135240000000003\"><tpAmb>2</tpAmb>"
                                   "<verAplic>SP_NFE</verAplic><chNFe>" +
                                   chave +
                                   "</chNFe><dhRecbto>2024-05-01T10:00:00-03:00</dhRecbto><nProt>135240000000003"
                                   "</nProt><digVal>x&amp;y</digVal><cStat>100</cStat><xMotivo>Autorizado o uso da "
                                   "NF-e</xMotivo><cMsg>0</cMsg><xMsg></xMsg></infProt></protNFe></nfeProc>");

  TProcDFe copia("1.00", "", "x", "y");
  copia.Assign(campos);
  EXPECT_EQ(copia.nProt, "135240000000003");
  // Assign copies the data but leaves the tag name given to the constructor, so the copy keeps its
  // "y" and does not take over NFe.
  EXPECT_EQ(copia.ptagDFe, "y");

  TProcDFe semArquivo = novo();
  semArquivo.PathDFe = pasta.File("nada.xml");
  EXPECT_EQ(MessageOf([&] { semArquivo.GerarXML(); }), "Arquivo não encontrado");
  // A document without an infNFe Id has no key to match a protocol with, so GerarXML raises
  // instead of writing an nfeProc without one.
  WriteFile(pasta.File("semchave.xml"), "<NFe xmlns=\"x\"/>");
  TProcDFe semChave = novo();
  semChave.PathDFe = pasta.File("semchave.xml");
  EXPECT_EQ(MessageOf([&] { semChave.GerarXML(); }), "Numero da chave da DFe:Nenhum valor informado");
  // The document itself exists here, so the message, equal to the one for a missing document, can
  // only come from the receipt's path.
  TProcDFe reciboSemArquivo = novo();
  reciboSemArquivo.PathRetConsReciDFe = pasta.File("nada.xml");
  EXPECT_EQ(MessageOf([&] { reciboSemArquivo.GerarXML(); }), "Arquivo não encontrado");
}

}  // namespace
}  // namespace quil
