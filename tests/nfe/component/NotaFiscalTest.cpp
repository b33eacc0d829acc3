// One document of the collection: the model a new item holds, generation
// through the plugged writer, signing with the test certificate through
// xmlsec1, validation and signature checks, its status, file names, saving,
// printing and mail.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "foundation/runtime/DateTime.h"
#include "foundation/runtime/Streams.h"
#include "foundation/util/QuilUtilDateTime.h"
#include "foundation/util/QuilUtilFiles.h"
#include "nfe/component/QuilNFe.h"
#include "tests/common/Errors.h"
#include "tests/common/Oracle.h"
#include "tests/common/TempDir.h"
#include "tests/nfe/component/DocumentosDeTeste.h"
#include "tests/nfe/component/NFeDoubles.h"

namespace quil {
namespace {

using test::MessageOf;
using test::NFeDeTeste;

// Every test gets its own component and temporary folder, so settings, items and saved files don't
// carry over from one test to the next. Tests add an item with Nova, act on it, then compare its
// texts and messages with what the plugged doubles recorded.
class NotaFiscalTest : public ::testing::Test {
protected:
  // The fake converters go in before any item exists, since the tests cast an item's writer and
  // INI reader to the fake types. Saving is pointed at the temporary folder, while the schemas
  // come from the data folder because validation builds a real path from them. QUIL_DATA_DIR has
  // to be a string literal, or joining it to the path that follows would not compile.
  NotaFiscalTest() {
    test::PlugFakeConverters(FNFe);
    FNFe.Configuracoes()->Arquivos()->SetPathSalvar(FDir.File("salvar"));
    FNFe.Configuracoes()->Arquivos()->SetPathSchemas(QUIL_DATA_DIR "/nfe-schemas/PL_009_V4");
  }

  // Each call adds one more item. Defaults such as the model and version are taken from the
  // configuration at this moment, so a test that needs other ones must set them before calling.
  NotaFiscal& Nova() { return FNFe.NotasFiscais().Add(); }
  // The cast is unchecked. It holds only because the constructor plugged the fake converters; with
  // another writer behind the item the result would be undefined behaviour.
  test::FakeNFeWriter& Escritor(NotaFiscal& nota) { return static_cast<test::FakeNFeWriter&>(nota.EscritorDoModelo()); }

  // Declared ahead of the component so that it is built first and destroyed last: the folder
  // outlives the FNFe that has paths into it.
  test::TempDir FDir;
  TQuilNFe FNFe;
};

TEST_F(NotaFiscalTest, ANewItemHoldsTheDefaultsOfTheConfiguration) {
  // Every column differs in at least one row, so a default that ignored the configuration would
  // fail somewhere. Rows without a report expect the tpImp of a fresh TNFe; the row with one
  // expects tiPaisagem instead.
  const struct {
    TqmtModeloDF modelo;
    TqmtVersaoDF versao;
    TqmtTipoAmbiente ambiente;
    TqmtTipoEmissao emissao;
    bool danfe;
    int codigoModelo;
    double versaoNumero;
    TqmtTipoImpressao impressao;
  } casos[] = {
      {TqmtModeloDF::moNFe, TqmtVersaoDF::ve400, TqmtTipoAmbiente::taHomologacao, TqmtTipoEmissao::teNormal, false, 55,
       4.0, TNFe().Ide.tpImp},
      {TqmtModeloDF::moNFCe, TqmtVersaoDF::ve310, TqmtTipoAmbiente::taProducao, TqmtTipoEmissao::teOffLine, true, 65,
       3.1, TqmtTipoImpressao::tiPaisagem},
      {TqmtModeloDF::moNFe, TqmtVersaoDF::ve200, TqmtTipoAmbiente::taProducao, TqmtTipoEmissao::teSVCAN, false, 55, 2.0,
       TNFe().Ide.tpImp},
  };
  for (const auto& caso : casos) {
    // A component per row, not the fixture's, keeps one row's settings and report from reaching
    // the next.
    TQuilNFe nfe;
    test::RecordingDANFE danfe;
    nfe.Configuracoes()->Geral()->SetModeloDF(caso.modelo);
    nfe.Configuracoes()->Geral()->SetVersaoDF(caso.versao);
    nfe.Configuracoes()->WebServices()->SetAmbiente(caso.ambiente);
    nfe.Configuracoes()->Geral()->SetFormaEmissao(caso.emissao);
    if (caso.danfe) nfe.SetDANFE(&danfe);
    // Settings and report are all in place before Add, because the new item is filled from them as
    // it is created.
    const TNFe& modelo = nfe.NotasFiscais().Add().NFe();
    EXPECT_EQ(modelo.Ide.modelo, caso.codigoModelo);
    EXPECT_DOUBLE_EQ(modelo.infNFe.Versao, caso.versaoNumero);
    EXPECT_EQ(modelo.Ide.tpAmb, caso.ambiente);
    EXPECT_EQ(modelo.Ide.tpEmis, caso.emissao);
    EXPECT_EQ(modelo.Ide.tpImp, caso.impressao);
    EXPECT_EQ(modelo.Ide.tpNF, TqmtTipoNFe::tnSaida);
    EXPECT_EQ(modelo.Ide.indPag, TqmtIndicadorPagamento::ipVista);
    EXPECT_EQ(modelo.Ide.verProc, "QuilNFe");
    EXPECT_EQ(modelo.Emit.EnderEmit.nro, "SEM NUMERO");
    EXPECT_EQ(modelo.Emit.EnderEmit.xPais, "BRASIL");
    EXPECT_EQ(modelo.Emit.EnderEmit.cPais, 1058);
    EXPECT_EQ(modelo.Dest.EnderDest.xPais, "BRASIL");
    EXPECT_EQ(modelo.Dest.EnderDest.cPais, 1058);
  }
}

TEST_F(NotaFiscalTest, GeneratingHandsTheSettingsToTheWriter) {
  TConfiguracoesNFe& conf = *FNFe.Configuracoes();
  // The values are picked to be told apart: the two rejection settings differ from each other, for
  // instance, so handing one over in the other's place would fail.
  conf.Geral()->SetFormatoAlerta("%TAG% - %MSG%");
  conf.Geral()->SetRetirarAcentos(false);
  conf.Geral()->SetRetirarEspacos(false);
  conf.Geral()->SetIdentarXML(true);
  conf.Arquivos()->SetNormatizarMunicipios(true);
  conf.Arquivos()->SetPathArquivoMunicipios("/municipios");
  conf.Geral()->SetCamposFatObrigatorios(false);
  conf.Geral()->SetForcarGerarTagRejeicao938(TForcarGeracaoTag::fgtSempre);
  conf.Geral()->SetForcarGerarTagRejeicao906(TForcarGeracaoTag::fgtSomenteProducao);
  conf.WebServices()->SetQuebradeLinha(";");
  conf.WebServices()->TimeZoneConf().SetModoDeteccao(tzManual);
  conf.WebServices()->TimeZoneConf().SetTimeZoneStr("-04:00");
  conf.RespTec()->SetIdCSRT(3);
  conf.RespTec()->SetCSRT("G8063VRTNDMO886SFNK5LDUDEI24XJ22YIPO");

  NotaFiscal& nota = Nova();
  const std::string xml = nota.GerarXML();
  // Read after GerarXML, which is the step that fills in the writer's options. The item returns
  // the writer it used, so the options are still there to compare.
  const test::FakeNFeWriter& escritor = Escritor(nota);
  EXPECT_EQ(escritor.Opcoes.FormatoAlerta, "%TAG% - %MSG%");
  EXPECT_FALSE(escritor.Opcoes.RetirarAcentos);
  EXPECT_FALSE(escritor.Opcoes.RetirarEspacos);
  EXPECT_TRUE(escritor.Opcoes.IdentarXML);
  EXPECT_TRUE(escritor.Opcoes.NormatizarMunicipios);
  EXPECT_EQ(escritor.Opcoes.PathArquivoMunicipios, "/municipios");
  EXPECT_FALSE(escritor.Opcoes.CamposFatObrigatorios);
  EXPECT_EQ(escritor.Opcoes.ForcarGerarTagRejeicao938, TForcarGeracaoTag::fgtSempre);
  EXPECT_EQ(escritor.Opcoes.ForcarGerarTagRejeicao906, TForcarGeracaoTag::fgtSomenteProducao);
  EXPECT_EQ(escritor.Opcoes.QuebraLinha, ";");
  EXPECT_EQ(escritor.IdCSRT, 3);
  EXPECT_EQ(escritor.CSRT, "G8063VRTNDMO886SFNK5LDUDEI24XJ22YIPO");
  // This is the free function's time zone record, not the one inside the WebServices settings used
  // above. Generating copies the configured mode and offset into it.
  EXPECT_EQ(TimeZoneConf().ModoDeteccao(), tzManual);
  EXPECT_EQ(TimeZoneConf().TimeZoneStr(), "-04:00");
  // That record is shared beyond this fixture, so the system mode is put back; otherwise later
  // tests in the same process would run with the manual -04:00 offset.
  TimeZoneConf().SetModoDeteccao(tzSistema);

  // An otherwise empty item is a document all the same.
  EXPECT_EQ(xml, nota.XMLOriginal());
  EXPECT_TRUE(StartsStr("<?xml version=\"1.0\" encoding=\"UTF-8\"?><NFe", xml)) << xml;
  EXPECT_TRUE(ContainsStr(xml, "<nro>SEM NUMERO</nro>")) << xml;
  EXPECT_EQ(nota.Alertas(), "Emitente sem CNPJ\r\n");
  // The writer writes the signature block, empty until signed: the held
  // text counts as signed.
  EXPECT_EQ(nota.XMLAssinado(), xml);
}

TEST_F(NotaFiscalTest, AFileNameFollowsAChangedKey) {
  NotaFiscal& nota = Nova();
  // The item has no key yet. Generating builds one from fields such as this code, which counts as
  // a change of key and renames the file from antiga.xml to the key, keeping the notas folder.
  nota.NFe().Ide.cNF = 11111111;
  nota.SetNomeArq(FDir.File("notas/antiga.xml"));
  nota.GerarXML();
  EXPECT_EQ(nota.NomeArq(), FDir.File("notas/" + nota.NumID() + "-nfe.xml"));
  // Kept to show, after the second generation, that the name in force is the one set by hand and
  // not the one built from the key.
  const std::string nome = nota.NomeArq();
  nota.SetNomeArq(FDir.File("outra.xml"));
  nota.GerarXML();  // the same key: the name stays
  EXPECT_EQ(nota.NomeArq(), FDir.File("outra.xml"));
  EXPECT_NE(nome, nota.NomeArq());
}

TEST_F(NotaFiscalTest, FileNames) {
  NotaFiscal& nota = Nova();
  // With no key there is nothing to build a name from, so the call raises instead of returning a
  // bare "-nfe.xml".
  EXPECT_EQ(MessageOf([&] { nota.CalcularNomeArquivo(); }), "ID Inválido. Impossível Salvar XML");
  nota.LerXML(NFeDeTeste(12));
  const std::string chave = test::ChaveDeTeste(12);
  EXPECT_EQ(nota.CalcularNomeArquivo(), chave + "-nfe.xml");
  // An empty name becomes the key plus "-nfe.xml", and an empty folder becomes the configured one.
  // The folder "p/" already ends in a separator, and the result must not double it.
  const struct {
    std::string nome, pasta, esperado;
  } casos[] = {
      {"", "", PathWithDelim(FDir.File("salvar")) + chave + "-nfe.xml"},
      {"", FDir.File("p"), FDir.File("p/" + chave + "-nfe.xml")},
      {"a.xml", FDir.File("p/"), FDir.File("p/a.xml")},
      {"a.xml", "", PathWithDelim(FDir.File("salvar")) + "a.xml"},
      // The name's own folder wins over the path given.
      {FDir.File("q/a.xml"), FDir.File("p"), FDir.File("q/a.xml")},
  };
  for (const auto& caso : casos)
    EXPECT_EQ(nota.CalcularNomeArquivoCompleto(caso.nome, caso.pasta), caso.esperado) << caso.nome << caso.pasta;

  // With the emission date the date folder is the document's.
  FNFe.Configuracoes()->Arquivos()->SetSepararPorMes(true);
  // The month folder then follows the emission date held in the document, which makes the expected
  // 202403 hold whatever day the test runs. Clearing the ordering list leaves the month as the
  // only level below the saving folder.
  FNFe.Configuracoes()->Arquivos()->SetEmissaoPathNFe(true);
  FNFe.Configuracoes()->Arquivos()->OrdenacaoPath().Clear();
  EXPECT_EQ(nota.CalcularPathArquivo(), PathWithDelim(FDir.File("salvar/202403")));
}

TEST_F(NotaFiscalTest, SavingWritesTheHeldTexts) {
  NotaFiscal& nota = Nova();
  // The issuer's name has accented letters so that a change of encoding on the way to the file or
  // stream would break the byte comparisons below.
  nota.LerXML(NFeDeTeste(3, "Padaria Pão de Açúcar"));
  EXPECT_TRUE(nota.GravarXML("", FDir.File("xml")));
  EXPECT_EQ(nota.NomeArq(), FDir.File("xml/" + nota.NumID() + "-nfe.xml"));
  EXPECT_EQ(test::ReadFile(nota.NomeArq()), nota.XMLOriginal());

  // The item keeps the name it was given, ending in .xml, while the file on disk takes the .txt
  // extension. It is empty because the item was read from XML and holds no TXT text.
  EXPECT_TRUE(nota.GravarTXT("nota.xml", FDir.File("txt")));
  EXPECT_EQ(nota.NomeArq(), FDir.File("txt/nota.xml"));
  EXPECT_TRUE(std::filesystem::exists(FDir.File("txt/nota.txt")));
  EXPECT_EQ(std::filesystem::file_size(FDir.File("txt/nota.txt")), 0u);

  TMemoryStream fluxo;
  // The stream starts with other content, so the equality below also proves that the old bytes are
  // dropped, not merely overwritten from the start or added to.
  fluxo.WriteBytes("conteúdo anterior, mais longo que tudo o que segue ... ... ... ... ... ... ... ... ... ... ...");
  EXPECT_TRUE(nota.GravarStream(fluxo));
  EXPECT_EQ(fluxo.Bytes(), nota.XMLOriginal());  // the UTF-8 bytes, unchanged
  EXPECT_TRUE(ContainsStr(fluxo.Bytes(), "Pão de Açúcar"));

  // This item has neither read nor generated anything, so GravarStream has no text to write until
  // it generates one itself.
  NotaFiscal& vazia = Nova();
  TMemoryStream gerado;
  EXPECT_TRUE(vazia.GravarStream(gerado));  // generated first
  EXPECT_EQ(gerado.Bytes(), vazia.XMLOriginal());
  EXPECT_FALSE(vazia.XMLOriginal().empty());
}

TEST_F(NotaFiscalTest, StatusComesFromTheAuthorisation) {
  // 100 and 150 count as confirmed and processed; 101, 135, 151 and 155 as cancelled. 110 and 0
  // are none of the three, so "not confirmed" must not be taken to mean "cancelled".
  const struct {
    int cStat;
    bool confirmada, processada, cancelada;
  } casos[] = {{100, true, true, false},   {150, true, true, false},  {101, false, false, true},
               {135, false, false, true},  {151, false, false, true}, {155, false, false, true},
               {110, false, false, false}, {0, false, false, false}};
  NotaFiscal& nota = Nova();
  for (const auto& caso : casos) {
    // One item serves all the rows: the answers are worked out from procNFe at each call, so
    // changing the record is enough to change them.
    nota.NFe().procNFe.cStat = caso.cStat;
    nota.NFe().procNFe.xMotivo = "motivo " + std::to_string(caso.cStat);
    EXPECT_EQ(nota.cStat(), caso.cStat);
    EXPECT_EQ(nota.Msg(), "motivo " + std::to_string(caso.cStat));
    EXPECT_EQ(nota.Confirmada(), caso.confirmada) << caso.cStat;
    EXPECT_EQ(nota.Processada(), caso.processada) << caso.cStat;
    EXPECT_EQ(nota.Cancelada(), caso.cancelada) << caso.cStat;
  }
  // Only the digits survive: the NFe prefix, the hyphen and the point are dropped, giving
  // 3524031234.
  nota.NFe().infNFe.ID = "NFe35-2403.1234";
  EXPECT_EQ(nota.NumID(), "3524031234");
}

TEST_F(NotaFiscalTest, TheKeyAgreesWithTheDocument) {
  NotaFiscal& nota = Nova();
  TNFe& n = nota.NFe();
  n.Ide.cUF = 35;
  n.Ide.dEmi = EncodeDateTime(2024, 3, 15, 10, 0, 0, 0);
  // Punctuation is left in on purpose. The comparison has to reduce it to 12345678000195 before
  // matching it with the key.
  n.Emit.CNPJCPF = "12.345.678/0001-95";
  n.Ide.modelo = 55;
  n.Ide.serie = 1;
  n.Ide.nNF = 1234;
  n.Ide.tpEmis = TqmtTipoEmissao::teNormal;
  // Seven digits where the key has eight, so it must be padded to 07654321. The series and number
  // are padded likewise, to 001 and 000001234. The widths 2+4+14+2+3+9+1+8 give 43 digits, and the
  // check digit makes 44.
  n.Ide.cNF = 7654321;
  // State, year and month, CNPJ, model, series, number, emission type, code.
  const std::string chave = "3524031234567800019555001000001234107654321";
  // The first bad key has state 41 instead of 35. The second changes offset 34, the emission type,
  // which follows 2+4+14+2+3+9 digits. The last is cut to 40 digits, so the code is incomplete.
  // The NFe prefix is optional.
  const struct {
    std::string id;
    bool valida;
  } casos[] = {
      {"NFe" + chave + "3", true},
      {chave + "9", true},  // the check digit is not compared
      {"NFe41" + chave.substr(2) + "3", false},
      {"NFe" + chave.substr(0, 34) + "2" + chave.substr(35) + "3", false},
      {"NFe" + chave.substr(0, 40), false},
  };
  for (const auto& caso : casos) {
    n.infNFe.ID = caso.id;
    EXPECT_EQ(nota.ValidarConcatChave(), caso.valida) << caso.id;
  }
  // A CPF issuer is padded to 14 digits.
  n.Emit.CNPJCPF = "123.456.789-09";
  // The 11 digits 12345678909 become 00012345678909 in the CNPJ's place, so every later field
  // keeps its position.
  n.infNFe.ID = "NFe35240300012345678909550010000012341076543213";
  EXPECT_TRUE(nota.ValidarConcatChave());
}

// A distribution file that carries only the protocol: read, but no NFe.
constexpr std::string_view kSoProtocolo = "<nfeProc><protNFe><infProt><cStat>100</cStat></infProt></protNFe></nfeProc>";

TEST_F(NotaFiscalTest, ValidationNamesTheDocumentAndTheSchemaError) {
  // The test sets the provider's answer through this record and reads back what the provider was
  // given.
  test::RegistroSSL& ssl = *test::UsarProvedoresDeTeste(FNFe);
  ssl.Valido = false;
  ssl.MsgErro = "Element 'nNF': '0' is not a valid value";
  NotaFiscal& nota = Nova();
  nota.GerarXML();  // an alert to show
  nota.LerXML(NFeDeTeste(21));

  // The short text is the heading with the document number, then the alerts left by generating,
  // which reading another XML does not clear. The complete text adds a blank line and the
  // provider's message.
  const std::string curta = "Falha na validação dos dados da nota: 21\r\nEmitente sem CNPJ\r\n";
  EXPECT_EQ(MessageOf([&] { nota.Validar(); }), curta + "\r\nElement 'nNF': '0' is not a valid value");
  EXPECT_EQ(nota.ErroValidacao(), curta);
  EXPECT_EQ(nota.ErroValidacaoCompleto(), curta + "\r\nElement 'nNF': '0' is not a valid value");
  // The NFe element alone, against the authorisation schema of its version.
  EXPECT_EQ(ssl.Conteudo, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>" + NFeDeTeste(21));
  EXPECT_EQ(ssl.Schema, QUIL_DATA_DIR "/nfe-schemas/PL_009_V4/nfe_v4.00.xsd");
  // The setting only shortens the raised message to the heading and alerts.
  FNFe.Configuracoes()->Geral()->SetExibirErroSchema(false);
  EXPECT_EQ(MessageOf([&] { nota.Validar(); }), curta);
  ssl.Valido = true;
  EXPECT_EQ(MessageOf([&] { nota.Validar(); }), "(no error)");

  // The provider still answers "valid" here, so the failure comes from the absent NFe element
  // alone. The number reads 0 because there is no document to take it from, and the reason shows
  // only in the complete text since schema errors are still switched off.
  nota.LerXML(kSoProtocolo);
  EXPECT_EQ(MessageOf([&] { nota.Validar(); }), "Falha na validação dos dados da nota: 0\r\nEmitente sem CNPJ\r\n");
  EXPECT_EQ(nota.ErroValidacaoCompleto(),
            "Falha na validação dos dados da nota: 0\r\nEmitente sem CNPJ\r\n\r\nNFe não encontrada no XML");
}

TEST_F(NotaFiscalTest, SignatureChecks) {
  test::RegistroSSL& ssl = *test::UsarProvedoresDeTeste(FNFe);
  ssl.Valido = false;
  ssl.MsgErro = "digest inválido";
  NotaFiscal& nota = Nova();
  nota.LerXML(NFeDeTeste(8));
  EXPECT_FALSE(nota.VerificarAssinatura());
  EXPECT_EQ(nota.ErroValidacao(), "Falha na validação da assinatura da nota: 8\r\ndigest inválido");
  // The provider is told which element the signature covers, infNFe, and not the root NFe.
  EXPECT_EQ(ssl.Log.back(), "Verificar(infNFe)");
  ssl.Valido = true;
  EXPECT_TRUE(nota.VerificarAssinatura());
  // The provider would accept this one, so the refusal is made by the item, for want of an NFe
  // element.
  nota.LerXML(kSoProtocolo);
  EXPECT_FALSE(nota.VerificarAssinatura());
  EXPECT_EQ(nota.ErroValidacao(), "Falha na validação da assinatura da nota: 0\r\nNFe não encontrada no XML");
  // Whatever is raised below the check, of the library or not, is its
  // answer: it never raises.
  nota.LerXML(NFeDeTeste(8));
  // One exception of the library, one of the standard library and a plain int, which is no
  // exception object: catching std::exception alone would let the last one through.
  for (const std::function<void()>& lancar :
       std::vector<std::function<void()>>{[] { throw EQuilDFeException("sem provedor"); },
                                          [] { throw std::length_error("sem provedor"); }, [] { throw 42; }}) {
    ssl.Verificar = [&](std::string_view, std::string&) -> bool {
      lancar();
      return true;
    };
    // Starts as true so that the false expected below can only come from the call itself.
    bool valida = true;
    EXPECT_NO_THROW(valida = nota.VerificarAssinatura());
    EXPECT_FALSE(valida);
    EXPECT_TRUE(nota.ErroValidacao().starts_with("Falha na validação da assinatura da nota: 8\r\n"));
  }
  // The int was thrown last and carries no message, so a fixed text stands in for it.
  EXPECT_TRUE(nota.ErroValidacao().ends_with("Erro desconhecido ao verificar a assinatura"));
}

// The values of the signature block of a signed text, as python's lxml reads
// them, without the blanks around them.
std::vector<std::string> ValoresDaAssinatura(const std::string& Xml) {
  // Prints one value per line, in the order URI, digest, signature, certificate. Line breaks
  // inside a value are written as a backslash and an n, or a wrapped certificate would spread over
  // several lines and shift the indexes. The text is read as bytes because lxml refuses a decoded
  // string that has an encoding declaration.
  return test::Lines(test::RunPython(R"(
import sys
from lxml import etree
raiz = etree.fromstring(sys.stdin.buffer.read())
ns = {'ds': 'http://www.w3.org/2000/09/xmldsig#'}
print(raiz.find('.//ds:Reference', ns).get('URI'))
for nome in ('DigestValue', 'SignatureValue', 'X509Certificate'):
    print(raiz.find('.//ds:' + nome, ns).text.strip().replace('\n', '\\n'))
)",
                                     {}, test::WithInput(Xml))
                         .Output);
}

// Puts the record's values into the same escaped form that ValoresDaAssinatura prints, so both
// sides can be compared.
std::string ComQuebras(std::string Texto) { return StringReplace(Texto, "\n", "\\n", {rfReplaceAll}); }

TEST_F(NotaFiscalTest, SigningFillsTheSignatureRecordFromTheSignedText) {
  test::OpenSSLFacade facade(FNFe);
  test::RegistroSSL& ssl = *facade.Registro;
  NotaFiscal& nota = Nova();
  nota.NFe().Ide.cUF = 35;
  nota.NFe().Ide.nNF = 31;
  nota.NFe().Ide.cNF = 22334455;
  nota.NFe().Emit.CNPJCPF = "06157250000116";

  // Asking for the signed text generates and signs the item. The log then holds exactly one entry,
  // so the signing ran once.
  const std::string assinado = nota.XMLAssinado();  // signs, being unsigned
  EXPECT_EQ(ssl.Log, std::vector<std::string>{"Assinar"});
  EXPECT_EQ(nota.XMLOriginal(), assinado);
  test::WriteFile(FDir.File("assinado.xml"), assinado);
  // An independent tool confirms the signature. Without a DTD xmlsec1 doesn't know that Id is an
  // identifier, so --id-attr names it for infNFe; otherwise the "#..." reference would not
  // resolve.
  EXPECT_EQ(test::Run({"xmlsec1", "--verify", "--pkcs12", test::OpenSSLFacade::Pfx(), "--pwd", "minhasenha",
                       "--id-attr:Id", "infNFe", FDir.File("assinado.xml")})
                .ExitStatus,
            0);
  const std::vector<std::string> valores = ValoresDaAssinatura(assinado);
  // Fatal, unlike the other checks, because the lines below index the four values.
  ASSERT_EQ(valores.size(), 4u);
  EXPECT_EQ(nota.NFe().signature.URI, valores[0]);
  EXPECT_EQ(ComQuebras(nota.NFe().signature.DigestValue), valores[1]);
  EXPECT_EQ(ComQuebras(nota.NFe().signature.SignatureValue), valores[2]);
  EXPECT_EQ(ComQuebras(nota.NFe().signature.X509Certificate), valores[3]);
  EXPECT_EQ(valores[0], "#" + nota.NFe().infNFe.ID);

  // Saved where the configuration says, as it was signed.
  EXPECT_EQ(test::ReadFile(PathWithDelim(FDir.File("salvar")) + nota.NumID() + "-nfe.xml"), assinado);
  EXPECT_TRUE(nota.NFe().infNFeSupl.qrCode.empty());
}

TEST_F(NotaFiscalTest, AnNFCeSignedCarriesItsQRCodeAndConsultationAddress) {
  test::OpenSSLFacade facade(FNFe);
  // Set before Nova, so that the item is created as an NFCe; the QR code and address asserted
  // below belong to that model.
  FNFe.Configuracoes()->Geral()->SetModeloDF(TqmtModeloDF::moNFCe);
  FNFe.Configuracoes()->Geral()->SetIdCSC("000001");
  FNFe.Configuracoes()->Geral()->SetCSC("CSC-DE-TESTE-0123456789");
  FNFe.Configuracoes()->Arquivos()->SetSalvarApenasNFeProcessadas(true);
  NotaFiscal& nota = Nova();
  nota.NFe().Ide.cUF = 35;
  nota.NFe().Ide.nNF = 32;
  nota.NFe().Ide.cNF = 22334455;
  nota.NFe().Emit.CNPJCPF = "06157250000116";
  // Gives the item a folder that doesn't exist yet, so that its absence at the end shows signing
  // saved nothing.
  nota.SetNomeArq(FDir.File("nfce/nota.xml"));
  nota.Assinar();

  const std::string chave = nota.NumID();
  const std::string parametros = chave + "|2|2|";
  // The hash covers the parameters, then the identifier without its leading zeros ("000001"
  // becomes "1"), then the CSC. The CSC itself never appears in the expected address. cut keeps
  // the 40 hexadecimal digits and drops the file marker that -r prints after them.
  const std::string hash =
      UpperCase(test::Lines(test::Run({"sh", "-c", "openssl dgst -sha1 -r | cut -c1-40"},
                                      test::WithInput(parametros + "1" + "CSC-DE-TESTE-0123456789"))
                                .Output)
                    .at(0));
  EXPECT_EQ(nota.NFe().infNFeSupl.qrCode,
            "https://www.homologacao.nfce.fazenda.sp.gov.br/qrcode?p=" + parametros + "1|" + hash);
  // The consultation address of the authorities' public list.
  const std::string url = test::Lines(test::RunPython(R"(
import json, sys
print(json.load(open(sys.argv[1]))['2']['SP'])
)",
                                                      {QUIL_DATA_DIR "/sefaz/uri_consulta_nfce.json"})
                                          .Output)
                              .at(0);
  EXPECT_EQ(nota.NFe().infNFeSupl.urlChave, url);
  // Generated again: the held text has the group, and its signature.
  EXPECT_TRUE(ContainsStr(nota.XMLOriginal(), "<urlChave>" + url + "</urlChave>"));
  // Adding the group changes the document, so the signature has to belong to the final text. Both
  // texts being equal shows that the held one is already signed.
  EXPECT_EQ(nota.XMLAssinado(), nota.XMLOriginal());
  // Only processed documents are saved.
  EXPECT_FALSE(std::filesystem::exists(FDir.File("nfce")));
}

TEST_F(NotaFiscalTest, TheCertificateIsCheckedUnlessAHookSigns) {
  // The certificate belongs to another company.
  test::RegistroSSL& ssl = *test::UsarProvedoresDeTeste(FNFe);
  ssl.CertCNPJ = "06157250000116";
  FNFe.Configuracoes()->Arquivos()->SetSalvar(false);
  NotaFiscal& nota = Nova();
  nota.NFe().Emit.CNPJCPF = "12345678000195";
  // The refusal comes before the provider is called, which is why its log is still empty
  // afterwards.
  EXPECT_EQ(MessageOf([&] { nota.Assinar(); }), "O CNPJ do Documento é diferente do CNPJ do Certificado Digital");
  EXPECT_TRUE(ssl.Log.empty());
  // The same company root passes.
  nota.NFe().Emit.CNPJCPF = "06157250000205";
  // Both numbers begin with 06157250 and differ only in the branch and check digits, 000116
  // against 000205, so only the root is compared.
  nota.Assinar();
  EXPECT_EQ(ssl.Log, std::vector<std::string>{"Assinar"});
  // Back to the issuer that was refused above, so that passing with the hook proves the check is
  // skipped and not merely satisfied.
  nota.NFe().Emit.CNPJCPF = "12345678000195";
  ssl.Log.clear();
  // The hook receives the text by reference, and what it leaves there becomes the item's held
  // text. The comment it appends makes that visible.
  FNFe.SetOnAntesDeAssinar([](std::string& xml, const std::string&, const std::string&, const std::string&,
                              const std::string&, const std::string&) { xml += "<!-- gancho -->"; });
  // The hook signs: no certificate check, no provider.
  nota.Assinar();
  EXPECT_TRUE(ssl.Log.empty());
  EXPECT_TRUE(EndsStr("<!-- gancho -->", nota.XMLOriginal()));
  EXPECT_FALSE(std::filesystem::exists(FDir.File("salvar")));
}

TEST_F(NotaFiscalTest, PrintingThroughTheComponentsReport) {
  NotaFiscal& nota = Nova();
  nota.LerXML(NFeDeTeste(5));
  TMemoryStream pdf;
  EXPECT_EQ(MessageOf([&] { nota.Imprimir(); }), "Componente DANFe não associado.");
  EXPECT_EQ(MessageOf([&] { nota.ImprimirPDF(); }), "Componente DANFe não associado.");
  // The missing report is named after the model configured at the time of the call, not the model
  // the item was created with.
  FNFe.Configuracoes()->Geral()->SetModeloDF(TqmtModeloDF::moNFCe);
  EXPECT_EQ(MessageOf([&] { nota.ImprimirPDF(pdf); }), "Componente DANFCe não associado.");
  test::RecordingDANFE danfe;
  FNFe.SetDANFE(&danfe);
  nota.Imprimir();
  nota.ImprimirPDF();
  pdf.WriteBytes("antes");
  EXPECT_TRUE(nota.ImprimirPDF(pdf));
  // The stream's earlier content is replaced, not added to.
  EXPECT_EQ(pdf.Bytes(), "%PDF");
  EXPECT_EQ(danfe.Log,
            (std::vector<std::string>{"ImprimirDANFE(5)", "ImprimirDANFEPDF(5)", "ImprimirDANFEPDF(stream)(5)"}));
}

TEST_F(NotaFiscalTest, MailCarriesTheXmlAndThePdf) {
  NotaFiscal& nota = Nova();
  nota.LerXML(NFeDeTeste(6));
  EXPECT_EQ(MessageOf([&] { nota.EnviarEmail("a@b.com", "Nota"); }), "Componente QuilMail não associado");
  test::RecordingMail mail;
  FNFe.SetMAIL(&mail);
  TStringList mensagem{"<p>Segue a nota</p>"}, copia{"c@d.com"}, anexos{"/tmp/extra.txt"}, resposta{"r@d.com"};
  nota.EnviarEmail("a@b.com", "Nota", &mensagem, true, &copia, &anexos, &resposta);
  const std::string nome = nota.NumID() + "-nfe.xml";
  // The order matters: the message is cleared first and sent last, so nothing from an earlier mail
  // goes along. The XML is attached from the held text under the key's file name, ahead of the
  // caller's files. No PDF appears because no report is plugged yet.
  EXPECT_EQ(mail.Log,
            (std::vector<std::string>{
                "Clear", "AddAddress(a@b.com,)", "Subject=Nota", "Body", "AltBody", "ClearAttachments",
                "AddAttachment(stream:" + nota.XMLOriginal() + "," + nome + ",attachment)",
                "AddAttachment(file:/tmp/extra.txt,,attachment)", "AddCC(c@d.com,)", "AddReplyTo(r@d.com,)", "Send"}));
  test::RecordingDANFE danfe;
  FNFe.SetDANFE(&danfe);
  // Emptied so that the search below finds only what the second mail attached.
  mail.Log.clear();
  nota.EnviarEmail("a@b.com", "Nota");
  EXPECT_EQ(danfe.Log, std::vector<std::string>{"ImprimirDANFEPDF(6)"});
  EXPECT_NE(std::find(mail.Log.begin(), mail.Log.end(), "AddAttachment(file:/tmp/danfe.pdf,,attachment)"),
            mail.Log.end());
  EXPECT_EQ(anexos.Count(), 1);  // the caller's list is left as it was
}

TEST_F(NotaFiscalTest, IniReadingGoesThroughTheConfiguredCodes) {
  FNFe.Configuracoes()->Geral()->SetVersaoDF(TqmtVersaoDF::ve310);
  FNFe.Configuracoes()->WebServices()->SetAmbiente(TqmtTipoAmbiente::taProducao);
  FNFe.Configuracoes()->Geral()->SetFormaEmissao(TqmtTipoEmissao::teContingencia);
  NotaFiscal& nota = Nova();
  EXPECT_TRUE(nota.LerArqIni("nNF=77"));
  // Version, environment and emission type reach the reader as their codes, 3.10, 1 and 2, and
  // before LerIni runs, so the reader has them in place when it starts on the text.
  EXPECT_EQ(static_cast<test::FakeNFeIniReader&>(nota.NFeIniR()).Log,
            (std::vector<std::string>{"VersaoDF=3.10", "Ambiente=1", "tpEmis=2", "LerIni"}));
  // Reading an INI text also generates the XML, and does so just once.
  EXPECT_EQ(Escritor(nota).Runs, 1);
  EXPECT_EQ(nota.GerarNFeIni(), "nNF=77");
}

}  // namespace
}  // namespace quil
