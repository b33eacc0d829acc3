// The document component base: writing XML files, logged exceptions, e-mail
// through a recording mail component, the references it keeps to its
// neighbours, and the security facade it makes.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "foundation/runtime/Streams.h"
#include "foundation/runtime/StringList.h"
#include "nfe/component/QuilDFe.h"
#include "nfe/component/QuilNFe.h"
#include "tests/common/Errors.h"
#include "tests/common/FileTraps.h"
#include "tests/common/TempDir.h"
#include "tests/nfe/component/DocumentosDeTeste.h"
#include "tests/nfe/component/NFeDoubles.h"
#include "tests/nfe/component/RecordingNeighbours.h"

namespace quil {
namespace {

using test::MessageOf;
using test::ReadFile;

// Expected files are built by joining this to the body with nothing between, so a line break or
// byte order mark added by a save would fail the comparisons.
constexpr std::string_view kDeclaracaoUtf8 = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";

// Each test gets a component whose default save folder lies in a temporary directory and whose log
// handler records lines and answers with FTratar. The directory is declared before the component,
// so it outlives it.
class GravarTest : public ::testing::Test {
protected:
  GravarTest() {
    // The folder is only named here, not created: Gravar has to make it on the first save, and a
    // refused save must leave it unmade.
    FDFe.Configuracoes()->Arquivos()->SetPathSalvar(FDir.File("salvar"));
    FDFe.SetOnGerarLog([this](const std::string& linha, bool& tratado) {
      FLog.push_back(linha);
      // The flag goes back by reference and decides how a failure ends: false lets the exception
      // out, true turns it into a false result.
      tratado = FTratar;
    });
  }

  test::TempDir FDir;
  TQuilNFe FDFe;
  std::vector<std::string> FLog;
  bool FTratar = false;
};

// Three saves go from the weakest source of the folder to the strongest. A bare name falls back on
// PathSalvar, the path argument overrides that, and a folder inside the name overrides both.
TEST_F(GravarTest, TheFolderComesFromTheNameThenThePathThenPathSalvar) {
  EXPECT_TRUE(FDFe.Gravar("a.xml", "<a/>"));
  EXPECT_EQ(ReadFile(FDir.File("salvar/a.xml")), std::string(kDeclaracaoUtf8) + "<a/>");
  EXPECT_TRUE(FDFe.Gravar("b.xml", "<b/>", FDir.File("outra")));
  EXPECT_TRUE(std::filesystem::exists(FDir.File("outra/b.xml")));
  EXPECT_TRUE(FDFe.Gravar(FDir.File("propria/c.xml"), "<c/>", FDir.File("ignorada")));
  EXPECT_TRUE(std::filesystem::exists(FDir.File("propria/c.xml")));
  // The losing path must not even be created as an empty folder.
  EXPECT_FALSE(std::filesystem::exists(FDir.File("ignorada")));
  EXPECT_TRUE(FLog.empty());
}

// Every row gives the text, whether it is said to be UTF-8, and the exact bytes expected. In the
// first row the markers vanish and only x is left between the tags. A text that already has the
// declaration does not get a second one, and one passed with utf8 false still gains it, with its é
// as the same bytes.
TEST_F(GravarTest, ContentIsWrittenAsUTF8Bytes) {
  struct {
    const char* nome;
    std::string conteudo;
    bool utf8;
    std::string esperado;
  } casos[] = {
      {"marcador", "<a><-><->x<-><-></a>", true, std::string(kDeclaracaoUtf8) + "<a>x</a>"},
      {"acentos", "<a>ação</a>", true, std::string(kDeclaracaoUtf8) + "<a>ação</a>"},
      {"ja declarado", std::string(kDeclaracaoUtf8) + "<a>é</a>", true, std::string(kDeclaracaoUtf8) + "<a>é</a>"},
      {"nao utf8", "<a>é</a>", false, std::string(kDeclaracaoUtf8) + "<a>é</a>"},
      // A text said to be UTF-8 keeps one declaration, the UTF-8 one.
      {"outra declaracao", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a>é</a>", true,
       std::string(kDeclaracaoUtf8) + "<a>é</a>"},
  };
  for (const auto& caso : casos) {
    // The row's name doubles as the file name, so no case reads back what another wrote.
    const std::string arquivo = std::string(caso.nome) + ".xml";
    EXPECT_TRUE(FDFe.Gravar(arquivo, caso.conteudo, "", caso.utf8)) << caso.nome;
    EXPECT_EQ(ReadFile(FDir.File("salvar/" + arquivo)), caso.esperado) << caso.nome;
  }
}

// A name that is empty and one that is only a folder count as the same error. The three calls
// leave three log lines, because the line is written before the handler's answer is looked at:
// being handled stops the exception, not the log.
TEST_F(GravarTest, AMissingFileNameIsLoggedAndRaisedUnlessHandled) {
  EXPECT_EQ(MessageOf([&] { FDFe.Gravar("", "<a/>"); }), "Nome de arquivo não informado");
  // The trailing slash leaves a folder with no file part, which must be refused rather than saved
  // under some default name.
  EXPECT_THROW(FDFe.Gravar(FDir.File("pasta/"), "<a/>"), EQuilDFeException);
  FTratar = true;
  EXPECT_FALSE(FDFe.Gravar("", "<a/>"));
  EXPECT_EQ(FLog,
            (std::vector<std::string>{"ERRO: Nome de arquivo não informado", "ERRO: Nome de arquivo não informado",
                                      "ERRO: Nome de arquivo não informado"}));
}

TEST_F(GravarTest, AWriteFailureBecomesErroAoSalvar) {
  // A plain file takes the place of the folder, so the path below it can neither be created nor
  // opened, whatever rights the user running the tests has.
  test::WriteFile(FDir.File("arquivo"), "x");
  const std::string mensagem = MessageOf([&] { FDFe.Gravar(FDir.File("arquivo/a.xml"), "<a/>"); });
  // The fixed text has 15 characters, so 16 take in the carriage return. With the line feed the
  // prefix is 17 long, and a size above 17 proves that a cause follows. The cause itself is not
  // compared, as its wording may depend on the system.
  EXPECT_EQ(mensagem.substr(0, 16), "Erro ao salvar.\r");
  EXPECT_GT(mensagem.size(), 17u);
  ASSERT_EQ(FLog.size(), 1u);
  EXPECT_EQ(FLog[0], "ERRO: " + mensagem);
  FTratar = true;
  EXPECT_FALSE(FDFe.Gravar(FDir.File("arquivo/a.xml"), "<a/>"));
}

// A disk that refuses the new text part of the way: the file saved before
// under that name keeps every byte, nothing else is left beside it, and the
// failure is raised as before.
TEST_F(GravarTest, AFailedSaveLeavesTheOldFileWhole) {
  // GravarTXT writes the loaded documents, so the collection must hold some before the table runs.
  ASSERT_TRUE(FDFe.NotasFiscais().LoadFromString(test::NFeDeTeste(1) + test::NFeDeTeste(2)));
  // The two ways of saving differ in their error: Gravar puts its own line before the stream's
  // message, while GravarTXT lets the stream's message through unchanged.
  struct Caso {
    const char* nome;
    std::function<void(const std::string&)> gravar;
    const char* erro;
  };
  const Caso casos[] = {
      {"Gravar", [this](const std::string& a) { FDFe.Gravar(a, "<a>" + std::string(4096, 'x') + "</a>"); },
       "Erro ao salvar.\r\nStream write error"},
      {"GravarTXT", [this](const std::string& a) { FDFe.NotasFiscais().GravarTXT(a); }, "Stream write error"},
  };
  const std::string antigo = "velho";
  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.nome);
    test::TempDir pasta;
    const std::string arquivo = pasta.File("doc.xml");
    test::WriteFile(arquivo, antigo);
    std::string erro;
    bool limitado = false;
    {
      // The old text has 5 bytes, so files may grow to 8. The new content is longer, and its write
      // stops after it has begun, which is the moment when a save made straight over the old file
      // would already have destroyed it.
      test::ScopedFileSizeLimit disco(antigo.size() + 3);
      limitado = disco.Set();
      erro = MessageOf([&] { caso.gravar(arquivo); });
    }
    // If the limit could not be set the saves would succeed, so the test stops here instead of
    // judging a failure that never happened.
    ASSERT_TRUE(limitado);
    EXPECT_EQ(erro, caso.erro);
    EXPECT_EQ(ReadFile(arquivo), antigo);
    EXPECT_EQ(test::EntriesOf(pasta.Path()), std::vector<std::string>{"doc.xml"});
  }
}

// A record saved where a link was planted under its name (to a file out
// of the folder, or to none) replaces the link with the file: what the
// link named keeps its bytes, or stays missing. Saved again, the record
// replaces itself.
TEST_F(GravarTest, ARecordReplacesALinkAtItsNameNeverWhatItNames) {
  namespace fs = std::filesystem;
  // A second directory stands for a place outside the save folder. Both link targets lie in it,
  // and its listing at the end shows whether a save wrote through a link.
  test::TempDir fora;
  test::WriteFile(fora.File("alheio.xml"), "de outro");
  // A link needs an existing parent, so the folder is made by hand before any save could make it.
  fs::create_directories(FDir.File("salvar"));
  const std::string nome = "1101103524061234567800019955001000000001100000001901-procEventoNFe.xml";
  const std::string salvo = FDir.File("salvar/" + nome);
  // The first target exists and the second does not. A save that followed the link would overwrite
  // the one and create the other.
  for (const std::string& alvo : {fora.File("alheio.xml"), fora.File("nada.xml")}) {
    SCOPED_TRACE(alvo);
    fs::create_symlink(alvo, salvo);
    EXPECT_TRUE(FDFe.Gravar(nome, "<procEventoNFe/>"));
    EXPECT_FALSE(fs::is_symlink(salvo));
    EXPECT_EQ(ReadFile(salvo), std::string(kDeclaracaoUtf8) + "<procEventoNFe/>");
    // By now the name holds an ordinary file, so this is the plain overwrite, which must replace
    // the whole content and not append to it.
    EXPECT_TRUE(FDFe.Gravar(nome, "<outro/>"));
    EXPECT_EQ(ReadFile(salvo), std::string(kDeclaracaoUtf8) + "<outro/>");
    // The name has to be free again, or creating the link in the next round would fail.
    fs::remove(salvo);
  }
  EXPECT_EQ(ReadFile(fora.File("alheio.xml")), "de outro");
  EXPECT_EQ(test::EntriesOf(fora.Path()), std::vector<std::string>{"alheio.xml"});
  EXPECT_TRUE(test::EntriesOf(FDir.File("salvar")).empty());  // no scratch file left
  EXPECT_TRUE(FLog.empty());
}

// GravarNovos keeps its files in their folder: a prefix holding a folder or
// ".." fails the save, as any other failure to save, and nothing is written
// anywhere, the folder not made; a key's digits are saved.
TEST_F(GravarTest, GravarNovosRefusesAPrefixThatLeavesTheFolder) {
  // The second prefix goes into a folder before climbing out, so looking only at its start would
  // miss it. The third never leaves the save folder, yet is refused for naming a folder at all.
  for (const char* prefixo : {"../fora", "sub/../../fora", "a/b"}) {
    SCOPED_TRACE(prefixo);
    const std::string mensagem = MessageOf([&] { FDFe.GravarNovos(prefixo, {{"-env.xml", "<a/>"}}); });
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    // The rest of the message holds the path, which changes with the temporary directory.
    EXPECT_EQ(mensagem.rfind("Erro ao salvar.\r\nCannot create file \"", 0), 0u) << mensagem;
  }
  EXPECT_TRUE(test::EntriesOf(FDir.Path()).empty());  // not even the folder
  const std::string chave = "35240612345678000199550010000000011000000019";
  // The return value is the prefix the files were saved under, here the one passed in.
  EXPECT_EQ(FDFe.GravarNovos(chave, {{"-env.xml", "<a/>"}}), chave);
  EXPECT_EQ(ReadFile(FDir.File("salvar/" + chave + "-env.xml")), std::string(kDeclaracaoUtf8) + "<a/>");
}

// The message is built from the text and the cause: an empty text gives the cause alone, both are
// joined by a line break, and no cause gives the text alone. The log gets that same message after
// "ERRO: ", for handled calls too.
TEST(QuilDFe, GerarExceptionLogsThenRaisesUnlessHandled) {
  TQuilDFe dfe;
  std::vector<std::string> log;
  bool tratar = false;
  dfe.SetOnGerarLog([&](const std::string& linha, bool& tratado) {
    log.push_back(linha);
    tratado = tratar;
  });
  const Exception causa("causa");
  EXPECT_EQ(MessageOf([&] { dfe.GerarException("", &causa); }), "causa");
  EXPECT_EQ(MessageOf([&] { dfe.GerarException("Falhou", &causa); }), "Falhou\r\ncausa");
  EXPECT_EQ(MessageOf([&] { dfe.GerarException("Só isto"); }), "Só isto");
  EXPECT_THROW(dfe.GerarException("x"), EQuilDFeException);
  tratar = true;
  EXPECT_NO_THROW(dfe.GerarException("Tratado", &causa));
  EXPECT_EQ(log, (std::vector<std::string>{"ERRO: causa", "ERRO: Falhou\r\ncausa", "ERRO: Só isto", "ERRO: x",
                                           "ERRO: Tratado\r\ncausa"}));
  // The flag starts as true so that the false afterwards can only come from FazerLog, which resets
  // it even for an empty line that never reaches the handler.
  bool tratado = true;
  log.clear();
  dfe.FazerLog("", tratado);
  EXPECT_FALSE(tratado);
  EXPECT_TRUE(log.empty());
  // Without a handler nothing is taken care of.
  dfe.SetOnGerarLog(nullptr);
  dfe.FazerLog("linha", tratado);
  EXPECT_FALSE(tratado);
}

// Percent signs must come out untouched, with or without the second argument, so messages are not
// treated as format strings. Binding the references checks the chain from EQuilNFeException
// through EQuilDFeException to EQuilException, which handlers for the base types rely on.
TEST(QuilDFe, ExceptionClasses) {
  EXPECT_EQ(EQuilDFeException("a%sb").Message(), "a%sb");
  EXPECT_EQ(EQuilDFeException("a%sb", 0).Message(), "a%sb");
  const EQuilNFeException nfe("nfe");
  const EQuilDFeException& comoDFe = nfe;
  const EQuilException& comoQuil = comoDFe;
  EXPECT_EQ(comoQuil.Message(), "nfe");
  EXPECT_THROW(throw EQuilDFeExceptionTimeOut("t"), EQuilDFeException);
  EXPECT_THROW(throw EQuilDFeExceptionNoPrivateKey("k"), EQuilException);
}

// The recorded calls fix the order: the mail is cleared before it is filled, old attachments go
// before new ones are added, the XML stream comes ahead of the caller's files, and Send is last.
TEST(QuilDFe, EnviarEmailFillsTheMailInOrder) {
  TQuilDFe dfe;
  EXPECT_EQ(MessageOf([&] { dfe.EnviarEmail("a@b.com", "Assunto"); }), "Componente QuilMail não associado");
  test::RecordingMail mail;
  dfe.SetMAIL(&mail);
  TStringList mensagem{"<p>Olá <b>cliente</b></p>", "Segue a nota."};
  TStringList cc{"c1@x.com", "c2@x.com"};
  TStringList anexos{"/tmp/danfe.pdf"};
  TStringList resposta{"r@x.com"};
  TStringList oculta{"o@x.com"};
  TMemoryStream xml;
  xml.WriteBytes("<NFe/>");
  dfe.EnviarEmail("para@x.com", "Sua nota", &mensagem, &cc, &anexos, &xml, "nota.xml", &resposta, &oculta);
  EXPECT_EQ(mail.Log,
            (std::vector<std::string>{"Clear", "AddAddress(para@x.com,)", "Subject=Sua nota", "Body", "AltBody",
                                      "ClearAttachments", "AddAttachment(stream:<NFe/>,nota.xml,attachment)",
                                      "AddAttachment(file:/tmp/danfe.pdf,,attachment)", "AddCC(c1@x.com,)",
                                      "AddCC(c2@x.com,)", "AddBCC(o@x.com)", "AddReplyTo(r@x.com,)", "Send"}));
  EXPECT_EQ(mail.SentBody, mensagem.Text());
  // The plain alternative is the same message without its tags. Text between tags stays and line
  // ends are kept, so the first line becomes "Olá cliente".
  EXPECT_EQ(mail.SentAltBody, "Olá cliente\r\nSegue a nota.\r\n");
  mail.Log.clear();
  // With no message neither body is set, but attachments are still cleared, so nothing from the
  // previous mail goes out with this one.
  dfe.EnviarEmail("para@x.com", "Só o assunto");
  EXPECT_EQ(mail.Log, (std::vector<std::string>{"Clear", "AddAddress(para@x.com,)", "Subject=Só o assunto",
                                                "ClearAttachments", "Send"}));
}

TEST(QuilDFe, ReferencesToMailAndIntegratorAreClearedWhenTheyGo) {
  TComponent form;
  auto* dfe = new TQuilDFe(&form);
  auto* referenciado = new test::RecordingMail(&form);
  auto* outro = new test::RecordingMail(&form);
  dfe->SetMAIL(referenciado);
  // Setting the same mail twice must be harmless, so the second call may not drop the link or
  // leave it doubled.
  dfe->SetMAIL(referenciado);
  // Any mail component that leaves clears the reference, not only its own.
  form.RemoveComponent(outro);
  EXPECT_EQ(dfe->MAIL(), nullptr);
  // Removing it from the form left it without an owner, so it has to be deleted here.
  delete outro;

  // One that is destroyed on its own.
  TQuilDFe sozinho;
  auto mail = std::make_unique<test::RecordingMail>();
  auto integrador = std::make_unique<TDFeIntegrador>();
  sozinho.SetMAIL(mail.get());
  sozinho.SetIntegrador(integrador.get());
  // Nothing here has an owner, so the news of the mail's end can only come through the link made
  // by the setter. Only the mail reference is cleared; the integrator stays until its own end.
  mail.reset();
  EXPECT_EQ(sozinho.MAIL(), nullptr);
  EXPECT_EQ(sozinho.Integrador(), integrador.get());
  integrador.reset();
  EXPECT_EQ(sozinho.Integrador(), nullptr);

  // A replaced reference no longer hears of the old component.
  test::RecordingMail primeiro, segundo;
  sozinho.SetMAIL(&primeiro);
  sozinho.SetMAIL(&segundo);
  EXPECT_EQ(sozinho.MAIL(), &segundo);
}

TEST(QuilDFe, AComponentGivenToAnotherOwnerStillHearsOfItsMailsEnd) {
  // The mail stays on the form and hears the component leave; the link is
  // the component's, and goes with it.
  TComponent form, outraForm;
  auto* dfe = new TQuilDFe(&form);
  auto* mail = new test::RecordingMail(&form);
  dfe->SetMAIL(mail);
  // Moving the component to another form breaks the tie of a common owner. The mail must stay set,
  // and its later deletion must still be heard across the two forms, or the component would keep a
  // dangling pointer.
  outraForm.InsertComponent(dfe);
  EXPECT_EQ(dfe->MAIL(), mail);
  delete mail;
  EXPECT_EQ(dfe->MAIL(), nullptr);

  // The same for the document component and its DANFE report.
  auto* nfe = new TQuilNFe(&form);
  auto* danfe = new test::RecordingDANFE(&form);
  nfe->SetDANFE(danfe);
  outraForm.InsertComponent(nfe);
  EXPECT_EQ(nfe->DANFE(), danfe);
  delete danfe;
  EXPECT_EQ(nfe->DANFE(), nullptr);
  delete nfe;
}

TEST(QuilDFe, TheFacadeIsMadeWithTheComponentAndFollowsItsConfiguration) {
  TQuilNFe nfe;
  // The reference is taken once, and all later checks go through it, so each setter has to reach
  // this same facade and not a newly made one.
  TDFeSSL& ssl = nfe.SSL();
  EXPECT_EQ(ssl.NameSpaceURI(), "http://www.portalfiscal.inf.br/nfe");
  EXPECT_EQ(ssl.TimeOut(), 5000);
  EXPECT_EQ(ssl.SSLType(), TSSLType::LT_TLSv1_2);
  EXPECT_EQ(ssl.SSLCryptLib(), TSSLCryptLib::cryNone);
  // The test providers go in before a library is chosen or a text signed, so the steps below run
  // on them.
  test::InstalarProvedoresDeTeste(ssl);

  TConfiguracoesNFe& c = *nfe.Configuracoes();
  c.Certificados()->SetURLPFX("u");
  c.Certificados()->SetArquivoPFX("a.pfx");
  EXPECT_EQ(ssl.URLPFX(), "u");
  EXPECT_EQ(ssl.ArquivoPFX(), "a.pfx");
  // The facade keeps one source; the configuration keeps what it was given.
  c.Certificados()->SetNumeroSerie("ab");
  EXPECT_EQ(ssl.NumeroSerie(), "AB");
  EXPECT_EQ(ssl.URLPFX(), "");
  EXPECT_EQ(ssl.ArquivoPFX(), "");
  EXPECT_EQ(c.Certificados()->ArquivoPFX(), "a.pfx");
  c.Certificados()->SetSenha("pw");
  EXPECT_EQ(ssl.Senha(), "pw");
  c.WebServices()->SetProxyHost("h");
  EXPECT_EQ(ssl.ProxyHost(), "h");
  c.WebServices()->SetTimeOut(9000);
  EXPECT_EQ(ssl.TimeOut(), 9000);
  c.WebServices()->SetSSLType(TSSLType::LT_TLSv1_3);
  EXPECT_EQ(ssl.SSLType(), TSSLType::LT_TLSv1_3);
  // One choice sets three libraries in the facade: cryptography, HTTP and XML signing.
  c.Geral()->SetSSLLib(TSSLLib::libOpenSSL);
  EXPECT_EQ(ssl.SSLCryptLib(), TSSLCryptLib::cryOpenSSL);
  EXPECT_EQ(ssl.SSLHttpLib(), TSSLHttpLib::httpOpenSSL);
  EXPECT_EQ(ssl.SSLXmlSignLib(), TSSLXmlSignLib::xsLibXml2);

  // The signing hook lives in the facade.
  EXPECT_FALSE(static_cast<bool>(nfe.OnAntesDeAssinar()));
  nfe.SetOnAntesDeAssinar([](std::string& xml, auto&, auto&, auto&, auto&, auto&) { xml += "<!--x-->"; });
  // The hook changes the text through its reference, and the result carries that change, which
  // shows that Assinar calls the hook set on the component.
  EXPECT_EQ(ssl.Assinar("<a/>", "NFe", "infNFe"), "<a/><!--x-->");
  EXPECT_TRUE(static_cast<bool>(ssl.AntesDeAssinar()));

  // A provider the facade refuses leaves both as they were.
  EXPECT_EQ(MessageOf([&] { c.Geral()->SetSSLXmlSignLib(TSSLXmlSignLib::xsXmlSec); }),
            "Suporte a \"xsXmlSec\" foi desativado por compilação {$DEFINE DFE_SEM_OPENSSL} ou {$DEFINE "
            "DFE_SEM_XMLSEC}");
  EXPECT_EQ(ssl.SSLXmlSignLib(), TSSLXmlSignLib::xsLibXml2);
  EXPECT_EQ(c.Geral()->SSLXmlSignLib(), TSSLXmlSignLib::xsLibXml2);
}

// The base has no model of its own, so its name, namespace and session are empty. The derived
// component takes its name from the configured model at the time of the call, while the namespace
// is the same for both models.
TEST(QuilDFe, ModelNameAndNamespace) {
  TQuilDFe base;
  EXPECT_EQ(base.GetNomeModeloDFe(), "");
  EXPECT_EQ(base.GetNameSpaceURI(), "");
  EXPECT_EQ(base.Configuracoes()->SessaoIni(), "");
  EXPECT_EQ(base.Configuracoes()->Dono(), &base);
  TQuilNFe nfe;
  EXPECT_EQ(nfe.GetNomeModeloDFe(), "NFe");
  nfe.Configuracoes()->Geral()->SetModeloDF(TqmtModeloDF::moNFCe);
  EXPECT_EQ(nfe.GetNomeModeloDFe(), "NFCe");
  EXPECT_EQ(nfe.GetNameSpaceURI(), "http://www.portalfiscal.inf.br/nfe");
  EXPECT_EQ(nfe.Configuracoes()->Name(), "Configuracoes");
  // The configuration is a named child of the component, so it can be found by name like any other
  // owned component.
  EXPECT_EQ(nfe.FindComponent("Configuracoes"), nfe.Configuracoes());
  // This has to be asked before IniParams is called, as it shows that creating the component does
  // not load the parameters.
  EXPECT_FALSE(nfe.IniParamsCarregado());
  EXPECT_EQ(nfe.IniParams().FileName(), nfe.Configuracoes()->Arquivos()->GetIniServicos());
}

}  // namespace
}  // namespace quil
