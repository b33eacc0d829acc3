// The services INI and the web-service address lookup: redirections,
// versions, schema files and their messages on small INIs of our own, and
// the INI the program carries against the authorities' public lists.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "nfe/component/QuilNFe.h"
#include "nfe/component/Recursos.h"
#include "tests/common/Errors.h"
#include "tests/common/Oracle.h"
#include "tests/common/TempDir.h"

namespace quil {
namespace {

using test::MessageOf;

// Real schema folder; its status service schemas include versions 3.10 and 4.00, which the version
// tests depend on.
const std::string kSchemas = QUIL_DATA_DIR "/nfe-schemas/PL_009_V4";
// Folder of the public lists; the Python script gets it as its first argument.
const std::string kSefaz = QUIL_DATA_DIR "/sefaz";

// Each section sets up one case. RJ redirects to a section that answers, AA and BB redirect to
// each other with a different letter case, CC redirects to a section that does not exist, and DD
// has no address. WSDL and SoapAction do not hold texts but name another section, where the same
// versioned key is looked up. The loose line and the key ending in _abc must be passed over
// without disturbing the rest.
constexpr const char* kIniPequeno = R"(; a small services INI
linha sem sentido
[NFe_SP_P]
WSDL=WSDL_T
SoapAction=SOAP_T
NfeStatusServico_4.00=https://sp/status4
NfeStatusServico_3.10=https://sp/status310
[NFe_RJ_H]
Usar=NFe_SVRS_H
[NFe_SVRS_H]
WSDL=WSDL_T
NfeStatusServico_4.00=https://svrs/status4
[NFe_MG_P]
ServicoX_2.00=https://mg/x200
ServicoX_3.10=https://mg/x310
ServicoX_5.00=https://mg/x500
ServicoX_abc=https://mg/xabc
ServicoX=https://mg/xnua
ServicoY=https://mg/ynua
NfeStatusServico_3.10=https://mg/status310
[NFe_AA_P]
Usar=NFe_BB_P
[NFe_BB_P]
Usar=nfe_aa_p
[NFe_CC_P]
Usar=NFe_NAOEXISTE_P
[NFe_DD_P]
Outra=coisa
[NFe_SVC-AN_P]
NfeStatusServico_4.00=https://svcan/status4
[NFe_SVC-RS_H]
NfeStatusServico_4.00=https://svcrs/status4
[WSDL_T]
NfeStatusServico_4.00=wsdl-status-4
NfeStatusServico_3.10=wsdl-status-310
[SOAP_T]
NfeStatusServico_4.00=soap-status-4
)";

// An NF-e component over a services file of our own and a schema folder.
class ServicosIniTest : public ::testing::Test {
protected:
  // The paths must be set before the first lookup, because that lookup fills the store and later
  // ones answer from it.
  ServicosIniTest() {
    test::WriteFile(FDir.File("servicos.ini"), kIniPequeno);
    Arquivos().SetIniServicos(FDir.File("servicos.ini"));
    Arquivos().SetPathSchemas(kSchemas);
  }

  TArquivosConfNFe& Arquivos() { return *FNFe.Configuracoes()->Arquivos(); }

  // What one lookup gives back. Versao starts as the wanted version and ends as the one the lookup
  // settled on.
  struct Resultado {
    double Versao;
    std::string URL, Servico, SoapAction;
  };
  // The lookup takes the version by reference, so r.Versao is both its input and its output. The
  // three texts start empty, so an empty one in the result means nothing was found for it.
  Resultado Ler(const std::string& modelo, const std::string& uf, TqmtTipoAmbiente amb, const std::string& servico,
                double versao) {
    Resultado r{versao, "", "", ""};
    FNFe.LerServicoDeParams(modelo, uf, amb, servico, r.Versao, r.URL, r.Servico, r.SoapAction);
    return r;
  }

  // Declared before FNFe so that the folder is destroyed after the component that reads from it.
  test::TempDir FDir;
  TQuilNFe FNFe;
};

// The environment becomes the last letter of the section name: model NFe, state SP and taProducao
// give [NFe_SP_P], and taHomologacao gives a name ending in _H.
constexpr auto P = TqmtTipoAmbiente::taProducao;
constexpr auto H = TqmtTipoAmbiente::taHomologacao;

// Version 4.0 matches the key NfeStatusServico_4.00 in [NFe_SP_P]. Its WSDL entry leads to
// [WSDL_T] and its SoapAction entry to [SOAP_T], where the same key gives the two texts.
TEST_F(ServicosIniTest, FoundDirectlyWithItsTexts) {
  const Resultado r = Ler("NFe", "SP", P, "NfeStatusServico", 4.0);
  EXPECT_EQ(r.URL, "https://sp/status4");
  EXPECT_EQ(r.Versao, 4.0);
  EXPECT_EQ(r.Servico, "wsdl-status-4");
  EXPECT_EQ(r.SoapAction, "soap-status-4");
  EXPECT_TRUE(FNFe.IniParamsCarregado());
}

// [NFe_RJ_H] holds only the redirection, so the WSDL text comes through the target section. The
// target names no SoapAction section, hence the empty text.
TEST_F(ServicosIniTest, ARedirectedSectionAnswersFromItsTarget) {
  const Resultado r = Ler("NFe", "RJ", H, "NfeStatusServico", 4.0);
  EXPECT_EQ(r.URL, "https://svrs/status4");
  EXPECT_EQ(r.Servico, "wsdl-status-4");
  EXPECT_EQ(r.SoapAction, "");
}

TEST_F(ServicosIniTest, TheHighestVersionNotAboveTheWantedOne) {
  // No schema for this service: the INI alone decides.
  EXPECT_EQ(Ler("NFe", "MG", P, "ServicoX", 3.2).URL, "https://mg/x310");
  // The caller gets the version of the chosen key, not the one asked for: of 2.00, 3.10 and 5.00,
  // the highest not above 3.2 is 3.10.
  EXPECT_EQ(Ler("NFe", "MG", P, "ServicoX", 3.2).Versao, 3.1);
  EXPECT_EQ(Ler("NFe", "MG", P, "ServicoX", 9).URL, "https://mg/x500");
  // Service names match in any letter case, and a version equal to the wanted one counts as not
  // above it.
  EXPECT_EQ(Ler("NFe", "MG", P, "servicox", 2).URL, "https://mg/x200");
  // Below every version: the bare key, and the caller's version stays.
  EXPECT_EQ(Ler("NFe", "MG", P, "ServicoX", 1).URL, "https://mg/xnua");
  EXPECT_EQ(Ler("NFe", "MG", P, "ServicoX", 1).Versao, 1.0);
  EXPECT_EQ(Ler("NFe", "MG", P, "ServicoY", 4).URL, "https://mg/ynua");
  EXPECT_EQ(Ler("NFe", "MG", P, "ServicoY", 4).Versao, 4.0);
  // With a schema the files on disk settle it: 3.20 wanted, 3.10 in both.
  EXPECT_EQ(Ler("NFe", "SP", P, "NfeStatusServico", 3.2).URL, "https://sp/status310");
  EXPECT_EQ(Ler("NFe", "SP", P, "NfeStatusServico", 3.2).Versao, 3.1);
  EXPECT_EQ(Ler("NFe", "SP", P, "NfeStatusServico", 3.2).Servico, "wsdl-status-310");
  // MG has only 3.10 in the INI, but the 4.00 schema is there.
  EXPECT_EQ(Ler("NFe", "MG", P, "NfeStatusServico", 4).URL, "https://mg/status310");
  // Address and version are settled separately here: the address is the 3.10 one, while the
  // version returned is that of the 4.00 schema.
  EXPECT_EQ(Ler("NFe", "MG", P, "NfeStatusServico", 4).Versao, 4.0);
}

// Each failure has a message of its own, and the session it quotes is the one where the search
// stopped, which after a redirection is not the one asked for.
TEST_F(ServicosIniTest, MessagesOfTheLookup) {
  EXPECT_EQ(MessageOf([&] { Ler("", "SP", P, "NfeStatusServico", 4); }), "ModeloDFe não pode ser vazio");
  EXPECT_EQ(MessageOf([&] { Ler("NFe", "", P, "NfeStatusServico", 4); }), "UF não pode ser vazia");
  // AA leads to BB, which leads back to nfe_aa_p. The loop is seen despite the letter case, and
  // the message quotes the name as the closing redirection writes it.
  EXPECT_EQ(MessageOf([&] { Ler("NFe", "AA", P, "NfeStatusServico", 4); }),
            "Redirecionamento circular detectado: Sessão \"nfe_aa_p\" no arquivo \"QuilNFeServicos\"");
  EXPECT_EQ(MessageOf([&] { Ler("NFe", "CC", P, "NfeStatusServico", 4); }),
            "Sessão \"NFe_NAOEXISTE_P\", não encontrada no arquivo \"QuilNFeServicos\"");
  EXPECT_EQ(MessageOf([&] { Ler("NFe", "XX", P, "NfeStatusServico", 4); }),
            "Sessão \"NFe_XX_P\", não encontrada no arquivo \"QuilNFeServicos\"");
  // The section exists but has neither a versioned nor a bare key for the service, so the message
  // is about the address and not about the session.
  EXPECT_EQ(MessageOf([&] { Ler("NFe", "DD", P, "NfeStatusServico", 4); }),
            "URL para o serviço \"NfeStatusServico\" não encontrada na sessão \"NFe_DD_P\" no arquivo "
            "\"QuilNFeServicos\"");
}

TEST_F(ServicosIniTest, SchemaFilesSettleTheVersion) {
  test::TempDir pasta;
  test::WriteFile(pasta.File("consStatServ_v4.00.xsd"), "");
  test::WriteFile(pasta.File("consStatServ_v3.10.xsd"), "");
  // Neither this name, whose version is not a number, nor the text file below may be taken for a
  // schema version.
  test::WriteFile(pasta.File("consStatServ_vx.xsd"), "");
  test::WriteFile(pasta.File("Leia-me.txt"), "");
  Arquivos().SetPathSchemas(pasta.File(""));
  // Version asked for, version expected back and file expected. With 3.10 and 4.00 on disk, 3.5
  // goes down to 3.1 and 5.0 to 4.0; 3.0 lies below both, so the version becomes 0 and the file
  // name empty.
  struct {
    double pedida;
    double obtida;
    std::string arquivo;
  } casos[] = {{4.0, 4.0, "consStatServ_v4.00.xsd"},
               {3.5, 3.1, "consStatServ_v3.10.xsd"},
               {5.0, 4.0, "consStatServ_v4.00.xsd"},
               {3.0, 0, ""},
               {0, 0, ""}};
  for (const auto& caso : casos) {
    double versao = caso.pedida;
    // A value left from before shows that a search without result really empties the file name.
    std::string arquivo = "antes";
    FNFe.AchaArquivoSchema("consStatServ", versao, arquivo);
    EXPECT_EQ(versao, caso.obtida) << caso.pedida;
    EXPECT_EQ(arquivo, caso.arquivo.empty() ? "" : pasta.File(caso.arquivo)) << caso.pedida;
  }
  // The exact name ignores case and comes back as it is on disk.
  double versao = 4;
  std::string arquivo;
  FNFe.AchaArquivoSchema("CONSSTATSERV", versao, arquivo);
  EXPECT_EQ(arquivo, pasta.File("consStatServ_v4.00.xsd"));
  // An empty name changes nothing.
  arquivo = "antes";
  FNFe.AchaArquivoSchema("", versao, arquivo);
  EXPECT_EQ(arquivo, "antes");

  // The list is kept for the folder: a new file there is seen only after the
  // folder changes.
  test::WriteFile(pasta.File("consStatServ_v4.10.xsd"), "");
  // 4.10 is already on disk, but the kept list does not know it, so 4.1 still goes down to 4.0.
  versao = 4.1;
  FNFe.AchaArquivoSchema("consStatServ", versao, arquivo);
  EXPECT_EQ(versao, 4.0);
  // Moves to another folder, searches there and comes back, so that the list of the first folder
  // is read anew.
  Arquivos().SetPathSchemas(kSchemas);
  FNFe.AchaArquivoSchema("consStatServ", versao, arquivo);
  Arquivos().SetPathSchemas(pasta.File(""));
  // The calls above overwrote versao, so the wanted version has to be set again.
  versao = 4.1;
  FNFe.AchaArquivoSchema("consStatServ", versao, arquivo);
  EXPECT_EQ(versao, 4.1);

  test::TempDir vazia;
  Arquivos().SetPathSchemas(vazia.File(""));
  // A folder without schemas raises an error, unlike a folder that merely lacks a fitting version,
  // which gives version 0 and no file.
  EXPECT_EQ(MessageOf([&] { FNFe.AchaArquivoSchema("consStatServ", versao, arquivo); }),
            "Nenhum arquivo de Schema encontrado na pasta: \r\n" + vazia.File(""));
  // So every address of a service with a schema fails meanwhile.
  EXPECT_EQ(MessageOf([&] { Ler("NFe", "SP", P, "NfeStatusServico", 4); }),
            "Nenhum arquivo de Schema encontrado na pasta: \r\n" + vazia.File(""));
  // ServicoX has no schema name, so the empty folder does not matter; 3.10 is the highest key not
  // above 4.
  EXPECT_EQ(Ler("NFe", "MG", P, "ServicoX", 4).URL, "https://mg/x310");
}

TEST_F(ServicosIniTest, SchemaNamesAndVersionTexts) {
  EXPECT_EQ(FNFe.NomeServicoToNomeSchema("NfeStatusServico"), "consStatServ");
  EXPECT_EQ(FNFe.NomeServicoToNomeSchema("nfeautorizacao"), "Nfe");
  EXPECT_EQ(FNFe.NomeServicoToNomeSchema("RecepcaoEvento"), "envEvento");
  // An empty name means that the service has no schema, and its version is then decided by the INI
  // alone.
  EXPECT_EQ(FNFe.NomeServicoToNomeSchema("URL-QRCode"), "");
  TQuilDFe base;
  EXPECT_EQ(base.NomeServicoToNomeSchema("NfeStatusServico"), "");
  // The version is the text between "_v" and a lower-case ".xsd". Where that ending is absent the
  // expected text is one character shorter than the rest of the name: "3.10" gives "3.1" and
  // "2.00.XSD" gives "2.00.XS".
  for (auto [nome, versao] : {std::pair{"consStatServ_v4.00.xsd", "4.00"},
                              {"/a/b/x_v1.01.xsd", "1.01"},
                              {"semversao.xsd", ""},
                              {"a_v3.10", "3.1"},
                              {"a_v", ""},
                              {"a_v2.00.XSD", "2.00.XS"}}) {
    EXPECT_EQ(FNFe.ExtrairVersaoNomeArquivoSchema(nome), versao) << nome;
  }
  // Versions are written with two decimals, as in the file names and INI keys; zero and negative
  // values give an empty text.
  EXPECT_EQ(FNFe.VersaoSchemaDoubleToString(3.1), "3.10");
  EXPECT_EQ(FNFe.VersaoSchemaDoubleToString(0), "");
  EXPECT_EQ(FNFe.VersaoSchemaDoubleToString(-1), "");
  // Comma and point both serve as decimal separator, and a text that is no number gives 0 without
  // raising an error.
  EXPECT_EQ(FNFe.VersaoSchemaStringToDouble("4,00"), 4.0);
  EXPECT_EQ(FNFe.VersaoSchemaStringToDouble("1.01"), 1.01);
  EXPECT_EQ(FNFe.VersaoSchemaStringToDouble("x"), 0.0);
}

TEST_F(ServicosIniTest, NFeLookupsByLayout) {
  TGeralConfNFe& geral = *FNFe.Configuracoes()->Geral();
  TWebServicesConf& ws = *FNFe.Configuracoes()->WebServices();
  ws.SetUF("SP");
  ws.SetAmbiente(P);
  // This overload takes state and environment from the configuration. versao goes in as 0 and
  // comes back as 4.0, so the caller's value is not the wanted version.
  double versao = 0;
  std::string url, servico, soap;
  FNFe.LerServicoDeParams(TLayOut::LayNfeStatusServico, versao, url, servico, soap);
  EXPECT_EQ(url, "https://sp/status4");
  EXPECT_EQ(versao, 4.0);
  EXPECT_EQ(soap, "soap-status-4");
  // In contingency the virtual authoriser answers, whatever the state.
  geral.SetFormaEmissao(TqmtTipoEmissao::teSVCAN);
  FNFe.LerServicoDeParams(TLayOut::LayNfeStatusServico, versao, url, servico, soap);
  EXPECT_EQ(url, "https://svcan/status4");
  // The SVC-AN section names no WSDL section, so the text left by the previous call must be
  // cleared.
  EXPECT_EQ(servico, "");
  // The small INI has SVC-AN only for production and SVC-RS only for homologation, so the
  // environment has to change with the form of emission.
  ws.SetAmbiente(H);
  geral.SetFormaEmissao(TqmtTipoEmissao::teSVCRS);
  FNFe.LerServicoDeParams(TLayOut::LayNfeStatusServico, versao, url, servico, soap);
  EXPECT_EQ(url, "https://svcrs/status4");
  // The version lookup always asks the configured state.
  ws.SetAmbiente(P);
  // The form of emission is still teSVCRS and the INI has no [NFe_SVC-RS_P], so this lookup could
  // not succeed if it followed the contingency.
  geral.SetVersaoDF(TqmtVersaoDF::ve310);
  EXPECT_EQ(FNFe.LerVersaoDeParams(TLayOut::LayNfeStatusServico), "3.10");
  geral.SetVersaoDF(TqmtVersaoDF::ve400);
  EXPECT_EQ(FNFe.LerVersaoDeParams(TLayOut::LayNfeStatusServico), "4.00");

  EXPECT_EQ(FNFe.GerarNomeArqSchema(TLayOut::LayNfeStatusServico, 4), kSchemas + "/consStatServ_v4.00.xsd");
  EXPECT_EQ(FNFe.GerarNomeArqSchema(TLayOut::LayNfeAutorizacao, 4), kSchemas + "/nfe_v4.00.xsd");
  // The correction letter is sent as an event, so its layout leads to the general event envelope
  // schema.
  EXPECT_EQ(FNFe.GerarNomeArqSchema(TLayOut::LayNFeCCe, 1), kSchemas + "/envEvento_v1.00.xsd");
  // No status service schema in the folder is at or below version 2, so there is no file to name.
  EXPECT_EQ(FNFe.GerarNomeArqSchema(TLayOut::LayNfeStatusServico, 2), "");
  EXPECT_EQ(FNFe.GerarNomeArqSchema(TLayOut::LayNFeURLQRCode, 4), "");
  EXPECT_EQ(FNFe.GerarNomeArqSchemaEvento(TSchemaNFe::schcancNFe, 1), kSchemas + "/e110111_v1.00.xsd");
  // The EPEC schema depends on the document model, so the same call gives the NFCe file once the
  // model changes below.
  EXPECT_EQ(FNFe.GerarNomeArqSchemaEvento(TSchemaNFe::schEnvEPEC, 1), kSchemas + "/e110140NFe_v1.00.xsd");
  geral.SetModeloDF(TqmtModeloDF::moNFCe);
  EXPECT_EQ(FNFe.GerarNomeArqSchemaEvento(TSchemaNFe::schEnvEPEC, 1), kSchemas + "/e110140NFCe_v1.00.xsd");
  EXPECT_EQ(FNFe.GerarNomeArqSchemaEvento(TSchemaNFe::schEnvEPEC, 0), "");
}

// Two copies lie between the file and an answer: the text lines in Params and the store filled
// from them. A changed file is seen only when Params is emptied and the store is then refilled.
TEST_F(ServicosIniTest, TheStoreIsFilledOnceUntilAskedAgain) {
  EXPECT_EQ(Ler("NFe", "SP", P, "NfeStatusServico", 4).URL, "https://sp/status4");
  test::WriteFile(FDir.File("servicos.ini"), "[NFe_SP_P]\nNfeStatusServico_4.00=https://novo\n");
  EXPECT_EQ(Ler("NFe", "SP", P, "NfeStatusServico", 4).URL, "https://sp/status4");
  // Params still hold the old file: refilling the store alone changes nothing.
  FNFe.LerParamsIni(false);
  EXPECT_EQ(Ler("NFe", "SP", P, "NfeStatusServico", 4).URL, "https://sp/status4");
  FNFe.Configuracoes()->WebServices()->Params().Clear();
  FNFe.LerParamsIni(false);
  EXPECT_EQ(Ler("NFe", "SP", P, "NfeStatusServico", 4).URL, "https://novo");
}

TEST(ServicosIniRecurso, TheCarriedCopyAndItsName) {
  EXPECT_TRUE(RecursoExiste("QuilNFeServicos"));
  EXPECT_TRUE(RecursoExiste("quilnfeservicos"));
  EXPECT_EQ(MessageOf([] { LerRecurso("QuilServicos"); }), "Resource QuilServicos not found");
  // The base component names no carried INI of its own.
  TQuilDFe base;
  EXPECT_EQ(MessageOf([&] { base.LerURLDeParams("NFe", "SP", P, "NfeStatusServico", 4); }),
            "Resource QuilServicos not found");
  // A file named by IniServicos that is missing or empty leaves the carried copy.
  TQuilNFe nfe;
  test::TempDir dir;
  // White space alone counts as empty.
  test::WriteFile(dir.File("vazio.ini"), " \r\n");
  nfe.Configuracoes()->Arquivos()->SetIniServicos(dir.File("vazio.ini"));
  nfe.Configuracoes()->WebServices()->LerParams();
  TStringList carregada;
  carregada.SetText(LerRecurso("QuilNFeServicos"));
  // Guards the comparison below, which two empty lists would also pass.
  EXPECT_GT(carregada.Count(), 500);
  EXPECT_EQ(nfe.Configuracoes()->WebServices()->Params().ToVector(), carregada.ToVector());
  // A file that holds something wins.
  test::WriteFile(dir.File("proprio.ini"), "[NFe_SP_P]\nNfeStatusServico=https://proprio\n");
  nfe.Configuracoes()->Arquivos()->SetIniServicos(dir.File("proprio.ini"));
  nfe.Configuracoes()->Arquivos()->SetPathSchemas(kSchemas);
  // Params still holds the carried copy from above and would be used in place of the new file.
  nfe.Configuracoes()->WebServices()->Params().Clear();
  // The file has only the bare key, which answers for version 4 as well.
  EXPECT_EQ(nfe.LerURLDeParams("NFe", "SP", P, "NfeStatusServico", 4), "https://proprio");
}

// Every state and environment of the carried INI against the public lists,
// read by python3's xml.etree and json: the NF-e authorisation address of the
// authoriser each state uses (its own, SVRS, or SVAN for MA), and the NFC-e
// authorisation, QR-code and consultation addresses.
TEST(ServicosIniRecurso, AgreesWithThePublicLists) {
  // No services file is set, so the lookups use the carried INI.
  TQuilNFe nfe;
  nfe.Configuracoes()->Arquivos()->SetPathSchemas(kSchemas);
  // The order must be the same as in the script below, because the two outputs are compared as
  // whole texts: 27 states, two environments and four lines each, 216 lines in all.
  const char* estados[] = {"AC", "AL", "AP", "AM", "BA", "CE", "DF", "ES", "GO", "MA", "MT", "MS", "MG", "PA",
                           "PB", "PR", "PE", "PI", "RJ", "RN", "RS", "RO", "RR", "SC", "SP", "SE", "TO"};
  std::string nossas;
  for (const char* uf : estados) {
    for (auto [letra, amb] : {std::pair{"P", P}, {"H", H}}) {
      // Set anew in each round, since the lookup writes into it.
      double versao = 4;
      std::string url;
      nfe.LerServicoDeParams("NFe", uf, amb, "NfeAutorizacao", versao, url);
      nossas += std::string("NFe ") + uf + " " + letra + " " + url + "\n";
      nossas += std::string("NFCe ") + uf + " " + letra + " " +
                nfe.LerURLDeParams("NFCe", uf, amb, "NfeAutorizacao", 4) + "\n";
      nossas +=
          std::string("QR ") + uf + " " + letra + " " + nfe.LerURLDeParams("NFCe", uf, amb, "URL-QRCode", 3) + "\n";
      nossas += std::string("Consulta ") + uf + " " + letra + " " +
                nfe.LerURLDeParams("NFCe", uf, amb, "URL-ConsultaNFCe", 4) + "\n";
      EXPECT_EQ(versao, 4.0) << uf;
    }
  }
  // Prints the same lines from the public lists, keyed by state or authoriser, environment letter
  // and service. An address absent from the lists raises a KeyError, which ends the script with a
  // nonzero status.
  const std::string script = R"(
import json, sys, xml.etree.ElementTree as ET
d = sys.argv[1]
def lista(arquivo):
  r = {}
  for uf in ET.parse(d + '/' + arquivo).getroot().findall('UF'):
    for amb, letra in (('producao', 'P'), ('homologacao', 'H')):
      for s in uf.find(amb) if uf.find(amb) is not None else []:
        r[(uf.findtext('sigla'), letra, s.tag)] = (s.text or '').strip()
  return r
nfe, nfce = lista('wsnfe_4.00_mod55.xml'), lista('wsnfe_4.00_mod65.xml')
consulta = json.load(open(d + '/uri_consulta_nfce.json', encoding='utf-8'))
svrs = 'AC AL AP CE DF ES PA PB PI RJ RN RO RR SC SE TO'.split()
nfce_svrs = 'AC AL AP BA CE DF ES MA PA PB PE PI RJ RN RO RR SC SE TO'.split()
for uf in 'AC AL AP AM BA CE DF ES GO MA MT MS MG PA PB PR PE PI RJ RN RS RO RR SC SP SE TO'.split():
  for letra, amb in (('P', '1'), ('H', '2')):
    a = 'SVRS' if uf in svrs else 'SVAN' if uf == 'MA' else uf
    print('NFe', uf, letra, nfe[(a, letra, 'NfeAutorizacao')])
    print('NFCe', uf, letra, nfce[('SVRS' if uf in nfce_svrs else uf, letra, 'NfeAutorizacao')])
    print('QR', uf, letra, nfce[(uf, letra, 'NfeConsultaQR')])
    print('Consulta', uf, letra, consulta[amb][uf])
)";
  const test::RunResult oraculo = test::RunPython(script, {kSefaz});
  // Stops here when the script failed, so that its partial output is not compared.
  ASSERT_EQ(oraculo.ExitStatus, 0);
  EXPECT_EQ(nossas, oraculo.Output);
}

TEST(ServicosIniRecurso, MalformedServicesFilesEndInMessagesNotCrashes) {
  // The INI text and the message it must end in. An unclosed header opens no section, a section
  // redirecting to itself is a loop, and an empty Usar is no redirection, so there the missing
  // address is reported.
  struct {
    const char* ini;
    const char* mensagem;
  } casos[] = {
      {"", "Sessão \"NFe_SP_P\", não encontrada no arquivo \"QuilNFeServicos\""},
      {"lixo\n=\n[\n]\n[NFe_SP_P\nUsar", "Sessão \"NFe_SP_P\", não encontrada no arquivo \"QuilNFeServicos\""},
      {"[NFe_SP_P]\nNfeStatusServico_=x\nNfeStatusServico_-1=y\nUsar=NFe_SP_P",
       "Redirecionamento circular detectado: Sessão \"NFe_SP_P\" no arquivo \"QuilNFeServicos\""},
      {"[NFe_SP_P]\nWSDL=NFe_SP_P\nSoapAction=NADA\nUsar=\n",
       "URL para o serviço \"NfeStatusServico\" não encontrada na sessão \"NFe_SP_P\" no arquivo \"QuilNFeServicos\""},
  };
  for (const auto& caso : casos) {
    test::TempDir dir;
    // The extra section keeps the file from being empty. Without it the first case would fall back
    // to the carried INI, where SP is found.
    test::WriteFile(dir.File("s.ini"), std::string(caso.ini) + "\n[outra]\nchave=valor\n");
    // A new component for each case, because a store once filled would answer for the next file
    // too.
    TQuilNFe nfe;
    nfe.Configuracoes()->Arquivos()->SetIniServicos(dir.File("s.ini"));
    nfe.Configuracoes()->Arquivos()->SetPathSchemas(kSchemas);
    EXPECT_EQ(MessageOf([&] { nfe.LerURLDeParams("NFe", "SP", P, "NfeStatusServico", 4); }), caso.mensagem) << caso.ini;
  }
}

}  // namespace
}  // namespace quil
