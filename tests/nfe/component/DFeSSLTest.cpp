// The security facade over recording providers: its defaults, the base
// providers' refusals, the certificate sources and the password, the
// certificate record's rules, the CNPJ check, signing with its declaration,
// digests and HMAC, and sends, direct and on the worker thread, over a
// transport the test drives. Digests and signatures against OpenSSL are the
// tests of the OpenSSL provider (tests/security/).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "foundation/runtime/Clock.h"
#include "foundation/runtime/Streams.h"
#include "foundation/runtime/StringList.h"
#include "foundation/validators/QuilValidador.h"
#include "nfe/component/DFeSSL.h"
#include "nfe/component/DFeUtil.h"
#include "tests/common/Errors.h"
#include "tests/common/TempDir.h"
#include "tests/nfe/component/RecordingNeighbours.h"

namespace quil {
namespace {

using test::MessageOf;

// Validar refuses a path that does not exist before it calls the provider, so the cases meant to
// reach a provider need a schema that is really on disk. The path is joined by the compiler, so
// QUIL_DATA_DIR must be a string literal.
const std::string kSchema = QUIL_DATA_DIR "/nfe-schemas/PL_009_V4/nfe_v4.00.xsd";

// A facade with the recording providers, loading its "certificate" from PFX
// data.
struct FacadeDeTeste {
  // SSL is declared before Registro, so it is already built when the initialiser of Registro hands
  // it over to have the recording makers installed. Swapping the two members would pass a facade
  // that does not exist yet.
  FacadeDeTeste() : Registro(test::InstalarProvedoresDeTeste(SSL)) {
    // The kinds are chosen in the body, after the makers are installed: a kind without a maker is
    // refused with an exception.
    SSL.SetSSLCryptLib(TSSLCryptLib::cryOpenSSL);
    SSL.SetSSLXmlSignLib(TSSLXmlSignLib::xsLibXml2);
    // Some source must be set, or the first load fails with the "não especificados" message
    // instead of reaching the recording provider.
    SSL.SetDadosPFX("PFX de teste");
  }
  TDFeSSL SSL;
  // Shared with the recording providers. A test writes here what they are to answer (CertCNPJ,
  // Assinatura, Hash, Valido) and reads back in Log and Schema what they were asked.
  std::shared_ptr<test::RegistroSSL> Registro;
};

TEST(DFeSSL, ANewFacadeHasTheDefaultsAndTheBaseProviders) {
  TDFeSSL ssl;
  EXPECT_EQ(ssl.SSLCryptLib(), TSSLCryptLib::cryNone);
  EXPECT_EQ(ssl.SSLHttpLib(), TSSLHttpLib::httpNone);
  EXPECT_EQ(ssl.SSLXmlSignLib(), TSSLXmlSignLib::xsNone);
  EXPECT_EQ(ssl.TimeOut(), 5000);
  EXPECT_FALSE(ssl.TimeOutPorThread());
  EXPECT_EQ(ssl.SSLType(), TSSLType::LT_TLSv1_2);
  EXPECT_EQ(ssl.SSLDgst(), TSSLDgst::dgstSHA1);
  EXPECT_EQ(ssl.StoreLocation(), TSSLStoreLocation::slCurrentUser);
  EXPECT_EQ(ssl.StoreName(), "My");
  EXPECT_TRUE(ssl.UseCertificateHTTP());
  // Joined strings are empty only if each of them is, so one comparison covers the five
  // certificate settings. The next line does the same for the proxy and the name space.
  EXPECT_EQ(ssl.ArquivoPFX() + ssl.DadosPFX() + ssl.URLPFX() + ssl.NumeroSerie() + ssl.Senha(), "");
  EXPECT_EQ(ssl.ProxyHost() + ssl.ProxyPort() + ssl.ProxyUser() + ssl.ProxyPass() + ssl.NameSpaceURI(), "");
  EXPECT_FALSE(static_cast<bool>(ssl.AntesDeAssinar()));
  EXPECT_EQ(ssl.SSLCryptClass().ClassName(), "TDFeSSLCryptClass");
  EXPECT_EQ(ssl.SSLHttpClass().ClassName(), "TDFeSSLHttpClass");
  EXPECT_EQ(ssl.SSLXmlSignClass().ClassName(), "TDFeSSLXmlSignClass");
  EXPECT_FALSE(ssl.CertificadoLido());
  EXPECT_EQ(ssl.SSLCryptClass().Versao(), "");
  EXPECT_EQ(ssl.HTTPResultCode(), 0);
  EXPECT_EQ(ssl.InternalErrorCode(), 0);
}

TEST(DFeSSL, WithoutProvidersEveryOperationNamesTheBaseClass) {
  TDFeSSL ssl;
  std::string msg;
  TStringList lista{"a"};
  // The message shows how far each call gets. CalcHMAC names CalcHash because the HMAC is made of
  // digest calls. The last four operations stop earlier, at the missing certificate source, so the
  // table must run while the facade has none.
  const struct {
    const char* Nome;
    std::function<void()> Operacao;
    std::string Mensagem;
  } casos[] = {
      {"Assinar", [&] { ssl.Assinar("<a/>", "a", "a"); }, "TDFeSSLXmlSignClass.Assinar, não implementado"},
      {"Validar", [&] { ssl.Validar("<a/>", kSchema, msg); }, "\"Validar\" não suportado em: TDFeSSLXmlSignClass"},
      {"VerificarAssinatura", [&] { ssl.VerificarAssinatura("<a/>", msg, "a"); },
       "\"ValidarAssinatura\" não suportado em: TDFeSSLXmlSignClass"},
      {"CalcHash", [&] { ssl.CalcHash("abc", TSSLDgst::dgstSHA1); },
       "\"CalcHash\" não suportado em: TDFeSSLCryptClass"},
      {"CalcHash(lista)", [&] { ssl.CalcHash(lista, TSSLDgst::dgstSHA1); },
       "\"CalcHash\" não suportado em: TDFeSSLCryptClass"},
      {"CalcHMAC", [&] { ssl.CalcHMAC("abc", "k", TSSLDgst::dgstSHA256); },
       "\"CalcHash\" não suportado em: TDFeSSLCryptClass"},
      {"ValidarHash", [&] { ssl.ValidarHash("abc", TSSLDgst::dgstSHA1, "x"); },
       "\"ValidarHash\" não suportado em: TDFeSSLCryptClass"},
      {"SelecionarCertificado", [&] { ssl.SelecionarCertificado(); },
       "\"SelecionarCertificado\" não suportado em: TDFeSSLCryptClass"},
      {"LerCertificadosStore", [&] { ssl.LerCertificadosStore(); },
       "\"LerCertificadosStore\" não suportado em: TDFeSSLCryptClass"},
      {"CarregarCertificadoPublico", [&] { ssl.CarregarCertificadoPublico("TUlJ"); },
       "\"CarregarCertificadoPublico\" não suportado em: TDFeSSLCryptClass"},
      {"CarregarCertificado", [&] { ssl.CarregarCertificado(); },
       "DadosPFX, ArquivoPFX, URLPFX ou NumeroSerie não especificados !"},
      {"CertCNPJ", [&] { ssl.CertCNPJ(); }, "DadosPFX, ArquivoPFX, URLPFX ou NumeroSerie não especificados !"},
      {"CertContextWinApi", [&] { ssl.CertContextWinApi(); },
       "DadosPFX, ArquivoPFX, URLPFX ou NumeroSerie não especificados !"},
      {"Enviar", [&] { ssl.Enviar("<a/>", "http://127.0.0.1:1/", ""); },
       "DadosPFX, ArquivoPFX, URLPFX ou NumeroSerie não especificados !"},
  };
  // MessageOf gives the text of the exception, or "(no error)" when nothing was thrown, so an
  // operation that quietly succeeds fails here too.
  for (const auto& caso : casos) EXPECT_EQ(MessageOf(caso.Operacao), caso.Mensagem) << caso.Nome;
  // An empty public certificate is answered with false and no exception, unlike the non-empty text
  // in the table, which gets as far as the base provider's refusal.
  EXPECT_TRUE(ssl.CarregarCertificadoPublico("") == false);

  // Each source reaches the base loader of its kind.
  const struct {
    std::function<void()> Fonte;
    std::string Mensagem;
  } fontes[] = {
      {[&] { ssl.SetDadosPFX("bytes"); }, "\"CarregarCertificadoDeDadosPFX\" não implementado em: TDFeSSLCryptClass"},
      {[&] { ssl.SetNumeroSerie("0a"); }, "\"CarregarCertificadoDeNumeroSerie\" não suportado em: TDFeSSLCryptClass"},
      {[&] { ssl.SetArquivoPFX("/nao/existe.pfx"); }, "Arquivo: /nao/existe.pfx não encontrado"},
  };
  // The order of the sources works because each setter drops the one before: the serial number
  // clears the PFX data, and the file path clears the serial number. Each turn therefore loads
  // from its own source only.
  for (const auto& fonte : fontes) {
    fonte.Fonte();
    EXPECT_EQ(MessageOf([&] { ssl.CarregarCertificado(); }), fonte.Mensagem);
    EXPECT_FALSE(ssl.CertificadoLido());
  }

  // Without the certificate in the request the base transport answers
  // nothing, which the status check refuses: no status came.
  ssl.SetUseCertificateHTTP(false);
  // The last argument turns the status check off, so the empty answer is returned. The next call
  // is the same with the check on by default, and the status 0 becomes an error.
  EXPECT_EQ(ssl.Enviar("<a/>", "http://127.0.0.1:1/", "", "", "", false), "");
  EXPECT_EQ(MessageOf([&] { ssl.Enviar("<a/>", "http://127.0.0.1:1/", ""); }),
            "Erro Interno: 0\r\nURL: http://127.0.0.1:1/\r\nResposta sem status HTTP");
  ssl.SetTimeOutPorThread(true);
  // The worker refuses an empty body or an empty URL before sending. The body rule belongs to the
  // worker alone: a direct send with an empty body goes out as a GET.
  EXPECT_EQ(MessageOf([&] { ssl.Enviar("", "http://127.0.0.1:1/", ""); }), "TDFeSendThread, parâmetros inválidos");
  EXPECT_EQ(MessageOf([&] { ssl.Enviar("<a/>", "", ""); }), "TDFeSendThread, parâmetros inválidos");
}

TEST(DFeSSL, AKindIsMadeByItsMakerOrRefusedBeforeAnythingChanges) {
  TDFeSSL ssl;
  // The address is kept because a class name alone could not tell an untouched provider from a
  // newly made one of the same class.
  const TDFeSSLCryptClass* antes = &ssl.SSLCryptClass();
  EXPECT_EQ(MessageOf([&] { ssl.SetSSLCryptLib(TSSLCryptLib::cryCapicom); }),
            "Suporte a \"cryCapicom\" foi desativado por compilação");
  EXPECT_EQ(MessageOf([&] { ssl.SetSSLHttpLib(TSSLHttpLib::httpWinHttp); }),
            "Suporte a \"httpWinHttp\" foi desativado por compilação");
  EXPECT_EQ(MessageOf([&] { ssl.SetSSLXmlSignLib(TSSLXmlSignLib::xsMsXml); }),
            "Suporte a \"xsMsXml\" foi desativado por compilação");
  // After the three refusals both the object and the recorded kinds must be the old ones. A setter
  // that stored the kind before asking for the maker would leave the facade naming a provider it
  // does not have.
  EXPECT_EQ(&ssl.SSLCryptClass(), antes);
  EXPECT_EQ(ssl.SSLCryptLib(), TSSLCryptLib::cryNone);
  EXPECT_EQ(ssl.SSLHttpLib(), TSSLHttpLib::httpNone);
  EXPECT_EQ(ssl.SSLXmlSignLib(), TSSLXmlSignLib::xsNone);

  auto registro = test::InstalarProvedoresDeTeste(ssl);
  ssl.SetSSLCryptLib(TSSLCryptLib::cryCapicom);
  EXPECT_EQ(ssl.SSLCryptClass().ClassName(), "RecordingCrypt");
  // Choosing the kind already in use must keep the same object. Making a new one would lose
  // whatever the provider holds, such as a loaded certificate.
  const TDFeSSLCryptClass* feito = &ssl.SSLCryptClass();
  ssl.SetSSLCryptLib(TSSLCryptLib::cryCapicom);
  EXPECT_EQ(&ssl.SSLCryptClass(), feito);
  ssl.SetSSLXmlSignLib(TSSLXmlSignLib::xsLibXml2);
  // The recording makers do not cover xsXmlSec, so this is a refusal with a working provider in
  // place. The libxml2 kind and its recording provider must both survive it.
  EXPECT_EQ(MessageOf([&] { ssl.SetSSLXmlSignLib(TSSLXmlSignLib::xsXmlSec); }),
            "Suporte a \"xsXmlSec\" foi desativado por compilação {$DEFINE DFE_SEM_OPENSSL} ou {$DEFINE "
            "DFE_SEM_XMLSEC}");
  EXPECT_EQ(ssl.SSLXmlSignLib(), TSSLXmlSignLib::xsLibXml2);
  EXPECT_EQ(ssl.SSLXmlSignClass().ClassName(), "RecordingXmlSign");
  // Back to none: the base provider again, without the loaded certificate.
  ssl.SetDadosPFX("x");
  ssl.CarregarCertificado();
  EXPECT_TRUE(ssl.CertificadoLido());
  // The loaded certificate belongs to the provider, so replacing the provider loses it even though
  // the PFX data were not changed.
  ssl.SetSSLCryptLib(TSSLCryptLib::cryNone);
  EXPECT_EQ(ssl.SSLCryptClass().ClassName(), "TDFeSSLCryptClass");
  EXPECT_FALSE(ssl.CertificadoLido());
}

TEST(DFeSSL, TheCertificateSourcesExcludeEachOther) {
  // Each case starts from a loaded certificate of its source.
  struct Caso {
    // Antes sets a source, the loop loads the certificate, then Acao changes something. The four
    // texts are the sources expected afterwards, and Lido tells whether the certificate stayed
    // loaded.
    std::function<void(TDFeSSL&)> Antes, Acao;
    const char *URL, *Arquivo, *Dados, *Serie;
    bool Lido;
  };
  const auto dados = [](TDFeSSL& s) { s.SetDadosPFX("bytes"); };
  const auto serie = [](TDFeSSL& s) { s.SetNumeroSerie("1A2B"); };
  // A serial number is stored without blanks and in capitals, so " 1a 2b " becomes "1A2B". Setting
  // the stored text again keeps the certificate, while "1a2b" unloads it although the stored value
  // ends up equal. A blank serial number or an empty path is ignored and leaves the data in place;
  // empty PFX data clear the data but do not unload.
  const Caso casos[] = {
      {dados, [](TDFeSSL& s) { s.SetNumeroSerie(" 1a 2b "); }, "", "", "", "1A2B", false},
      {serie, [](TDFeSSL& s) { s.SetNumeroSerie("1A2B"); }, "", "", "", "1A2B", true},
      {serie, [](TDFeSSL& s) { s.SetNumeroSerie("1a2b"); }, "", "", "", "1A2B", false},
      {serie, [](TDFeSSL& s) { s.SetArquivoPFX("c.pfx"); }, "", "c.pfx", "", "", false},
      {serie, [](TDFeSSL& s) { s.SetDadosPFX("x"); }, "", "", "x", "", false},
      {dados, [](TDFeSSL& s) { s.SetURLPFX("http://h/c.pfx"); }, "http://h/c.pfx", "", "", "", false},
      {dados,
       [](TDFeSSL& s) {
         // A file and a URL are the one pair that may stand together, in either order: both remain
         // set, and the PFX data are cleared.
         s.SetArquivoPFX("c.pfx");
         s.SetURLPFX("http://h/c.pfx");
       },
       "http://h/c.pfx", "c.pfx", "", "", false},
      {dados,
       [](TDFeSSL& s) {
         s.SetURLPFX("http://h/c.pfx");
         s.SetArquivoPFX("c.pfx");
       },
       "http://h/c.pfx", "c.pfx", "", "", false},
      {dados,
       [](TDFeSSL& s) {
         // Data replace a URL, so setting them last leaves the data as the only source.
         s.SetURLPFX("http://h/c.pfx");
         s.SetDadosPFX("y");
       },
       "", "", "y", "", false},
      {dados, [](TDFeSSL& s) { s.SetDadosPFX("bytes"); }, "", "", "bytes", "", true},
      {dados, [](TDFeSSL& s) { s.SetDadosPFX("outros"); }, "", "", "outros", "", false},
      {dados, [](TDFeSSL& s) { s.SetDadosPFX(""); }, "", "", "", "", true},
      {dados, [](TDFeSSL& s) { s.SetNumeroSerie("  "); }, "", "", "bytes", "", true},
      {dados, [](TDFeSSL& s) { s.SetArquivoPFX(""); }, "", "", "bytes", "", true},
  };
  int n = 0;
  for (const Caso& caso : casos) {
    // The cases have no names, so the trace gives their position in the table, counted from 1.
    SCOPED_TRACE(++n);
    // A new facade for each case keeps the sources and the loaded state of one case out of the
    // next.
    FacadeDeTeste f;
    caso.Antes(f.SSL);
    f.SSL.CarregarCertificado();
    // An assertion, not an expectation: if the load failed, the Lido column would prove nothing,
    // so the whole test stops.
    ASSERT_TRUE(f.SSL.CertificadoLido());
    caso.Acao(f.SSL);
    EXPECT_EQ(f.SSL.URLPFX(), caso.URL);
    EXPECT_EQ(f.SSL.ArquivoPFX(), caso.Arquivo);
    EXPECT_EQ(f.SSL.DadosPFX(), caso.Dados);
    EXPECT_EQ(f.SSL.NumeroSerie(), caso.Serie);
    EXPECT_EQ(f.SSL.CertificadoLido(), caso.Lido);
  }
}

TEST(DFeSSL, AFileIsLoadedAsItsBytes) {
  FacadeDeTeste f;
  test::TempDir dir;
  // The length is given because the third byte is zero. Read as a C string the content would end
  // after two bytes, and a loader that cut it there would go unnoticed.
  test::WriteFile(dir.File("c.pfx"), std::string("\x30\x82\x00PFX", 6));
  f.SSL.SetArquivoPFX(dir.File("c.pfx"));
  // Nothing was loaded explicitly: asking for the serial number loads the certificate on demand.
  // "01" is the recording provider's answer.
  EXPECT_EQ(f.SSL.CertNumeroSerie(), "01");
  EXPECT_TRUE(f.SSL.CertificadoLido());
  // Loading turns the file source into a data source: the path is cleared and the facade holds the
  // bytes instead.
  EXPECT_EQ(f.SSL.ArquivoPFX(), "");
  EXPECT_EQ(f.SSL.DadosPFX(), std::string("\x30\x82\x00PFX", 6));
}

TEST(DFeSSL, ThePasswordIsKeptScrambledAndOnlyANewOneUnloads) {
  FacadeDeTeste f;
  TDFeSSL& ssl = f.SSL;
  ScopedClock relogio(UTCToInstant(EncodeDateTime(2024, 3, 15, 12, 34, 56, 789)));
  ssl.SetSenha("minha senha");
  ssl.CarregarCertificado();
  // Setting the same password again must not unload, or a caller that sets its configuration
  // before each operation would load the certificate each time.
  ssl.SetSenha("minha senha");
  EXPECT_TRUE(ssl.CertificadoLido());
  EXPECT_EQ(ssl.Senha(), "minha senha");
  ssl.SetSenha("outra");
  EXPECT_FALSE(ssl.CertificadoLido());
  EXPECT_EQ(ssl.Senha(), "outra");
  // An empty password is a password too.
  ssl.CarregarCertificado();
  // The empty text differs from "outra", so it counts as a change and unloads like any other new
  // password.
  ssl.SetSenha("");
  EXPECT_FALSE(ssl.CertificadoLido());
  EXPECT_EQ(ssl.Senha(), "");
}

TEST(DFeSSL, TheCertificateRecordReadsItsNames) {
  // The common name is split at the colon: the name before it, the number after it. The number is
  // kept only if its check digits hold, so 12345678000100 gives an empty CNPJ but still a name. An
  // eleven-digit CPF is returned by CNPJ() as well. Without a colon the whole common name is the
  // RazaoSocial, even when it looks like a CNPJ.
  const struct {
    const char* Subject;
    const char* RazaoSocial;
    const char* CNPJ;
  } sujeitos[] = {
      {"C=BR, O=ICP-Brasil, CN=EMPRESA LTDA:06157250000116", "EMPRESA LTDA", "06157250000116"},
      {"CN=FULANO DE TAL:12345678909, OU=Pessoa", "FULANO DE TAL", "12345678909"},
      {"CN=NFe - Associacao NF-e:99999090910270", "NFe - Associacao NF-e", "99999090910270"},
      {"CN=EMPRESA:12345678000100, O=x", "EMPRESA", ""},
      {"C=BR, CN=06.157.250/0001-16, emailAddress=email@exemplo.com.br", "06.157.250/0001-16", ""},
      {"CN=NOME SEM SEPARADOR", "NOME SEM SEPARADOR", ""},
      {"O=Sem nome comum, OU=x", "", ""},
      {"CN=José Ação:06157250000116", "José Ação", "06157250000116"},
  };
  for (const auto& s : sujeitos) {
    TDadosCertificado d;
    d.SetSubjectName(s.Subject);
    EXPECT_EQ(d.SubjectName(), s.Subject);
    EXPECT_EQ(d.RazaoSocial(), s.RazaoSocial) << s.Subject;
    EXPECT_EQ(d.CNPJ(), s.CNPJ) << s.Subject;
  }
  // The issuer's common name is trimmed and loses its RFB ending: "AC SERASA RFB v5" gives "AC
  // SERASA". Without a common name the result is empty.
  const struct {
    const char* Issuer;
    const char* Certificadora;
  } emissores[] = {
      {"C=BR, O=ICP-Brasil, OU=Secretaria da Receita Federal do Brasil - RFB, CN=AC SERASA RFB v5", "AC SERASA"},
      {"CN=AC Teste, O=Quil", "AC Teste"},
      {"C=BR, CN=  AC no fim  ", "AC no fim"},
      {"O=Sem nome comum", ""},
  };
  for (const auto& e : emissores) {
    TDadosCertificado d;
    d.SetIssuerName(e.Issuer);
    EXPECT_EQ(d.IssuerName(), e.Issuer);
    EXPECT_EQ(d.Certificadora(), e.Certificadora) << e.Issuer;
  }
  TDadosCertificado d;
  // The record is filled with values other than its defaults first, so that Clear has something to
  // reset, including the fields derived from the subject.
  d.SetSubjectName("CN=X:06157250000116");
  d.SetTipo(TSSLTipoCertificado::tpcA1);
  d.SetDataVenc(45000.5);
  d.Clear();
  EXPECT_EQ(d.SubjectName() + d.CNPJ() + d.RazaoSocial(), "");
  EXPECT_EQ(d.Tipo(), TSSLTipoCertificado::tpcDesconhecido);
  EXPECT_EQ(d.DataVenc(), 0);
  TListaCertificados lista;
  // New adds a record to the list and returns it to be filled in. Positions count from zero, so
  // the second one is Objects(1).
  lista.New()->SetNumeroSerie("01");
  lista.New()->SetNumeroSerie("02");
  ASSERT_EQ(lista.Count(), 2);
  EXPECT_EQ(lista.Objects(1)->NumeroSerie(), "02");
}

TEST(DFeSSL, TheDocumentsCNPJMustShareTheCertificatesRoot) {
  // The root is the first eight digits: 06157250000205 and 06157250000116 share 06157250 and pass,
  // 12345678000195 does not. A certificate that holds a CPF or no number is not compared. An empty
  // Mensagem stands for the validator's own text, and Carrega tells whether the check had to load
  // the certificate.
  const struct {
    const char *Documento, *Certificado, *Mensagem;
    bool Carrega;
  } casos[] = {
      {"06.157.250/0001-16", "06157250000116", "(no error)", true},
      {"06157250000205", "06157250000116", "(no error)", true},
      {"12345678000195", "06157250000116", "O CNPJ do Documento é diferente do CNPJ do Certificado Digital", true},
      {"12345678000100", "06157250000116", "", true},
      {"123.456.789-09", "06157250000116", "(no error)", false},
      {"", "06157250000116", "(no error)", false},
      {"12345678000195", "12345678909", "(no error)", true},
      {"12345678000195", "", "(no error)", true},
  };
  for (const auto& caso : casos) {
    FacadeDeTeste f;
    // This must be set before the check, which loads the certificate and takes the CNPJ from it.
    f.Registro->CertCNPJ = caso.Certificado;
    // For the document with wrong check digits the expected text is built from the validator
    // itself, so the test fixes the prefix and not the validator's wording.
    const std::string esperada =
        *caso.Mensagem ? std::string(caso.Mensagem) : "Erro CNPJ Documento: " + quil::ValidarCNPJ(caso.Documento);
    EXPECT_EQ(MessageOf([&] { f.SSL.ValidarCNPJCertificado(caso.Documento); }), esperada) << caso.Documento;
    // A CPF, or no CNPJ, in the document does not even load the certificate.
    EXPECT_EQ(f.SSL.CertificadoLido(), caso.Carrega) << caso.Documento;
  }
}

TEST(DFeSSL, SigningKeepsTheUTF8DeclarationItWasGiven) {
  FacadeDeTeste f;
  TDFeSSL& ssl = f.SSL;
  const std::string utf8 = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
  const std::string outra = "<?xml version=\"1.0\"?>";
  // Saida is what the provider returns. If the input declares UTF-8, the result carries that
  // declaration in place of any the provider wrote. With another encoding, or no declaration, the
  // provider's text is returned untouched.
  const struct {
    std::string Entrada, Saida, Esperado;
  } casos[] = {
      {utf8 + "<a/>", "<a><S/></a>", utf8 + "<a><S/></a>"},
      {utf8 + "<a/>", outra + "<a><S/></a>", utf8 + "<a><S/></a>"},
      {utf8 + "<a/>", utf8 + "<a><S/></a>", utf8 + "<a><S/></a>"},
      {"<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a/>", "<a><S/></a>", "<a><S/></a>"},
      {"<a/>", outra + "<a><S/></a>", outra + "<a><S/></a>"},
  };
  for (const auto& caso : casos) {
    // The lambda refers to the current case and stays installed after the loop, where the hook
    // cases use the last one. The table must therefore live until the end of the test.
    f.Registro->Assinatura = [&](std::string_view) { return caso.Saida; };
    EXPECT_EQ(ssl.Assinar(caso.Entrada, "a", "a"), caso.Esperado) << caso.Entrada;
  }
  // A hook that leaves the text alone lets the provider sign; one that
  // changes it signs instead, declaration and all.
  f.Registro->Log.clear();
  std::vector<std::string> argumentos;
  ssl.SetAntesDeAssinar([&](std::string&, const std::string& doc, const std::string& inf, const std::string& node,
                            const std::string& ns, const std::string& id) {
    argumentos = {doc, inf, node, ns, id};
  });
  // The provider still answers as in the last case, with a declaration without encoding. The
  // input's UTF-8 declaration replaces it, which shows that an idle hook does not change the
  // normal path.
  EXPECT_EQ(ssl.Assinar(utf8 + "<a/>", "NFe", "infNFe", "Signature", "xmlns:ds", "Id1"), utf8 + "<a><S/></a>");
  EXPECT_EQ(argumentos, (std::vector<std::string>{"NFe", "infNFe", "Signature", "xmlns:ds", "Id1"}));
  ssl.SetAntesDeAssinar([](std::string& xml, auto&, auto&, auto&, auto&, auto&) { xml = "<assinado/>"; });
  EXPECT_EQ(ssl.Assinar(utf8 + "<a/>", "NFe", "infNFe"), "<assinado/>");
  // One entry for two signings: the provider did the first, and the text changed by the hook was
  // returned without calling it.
  EXPECT_EQ(f.Registro->Log, std::vector<std::string>{"Assinar"});
}

TEST(DFeSSL, ValidationNeedsAnExistingSchema) {
  FacadeDeTeste f;
  std::string msg = "antiga";
  EXPECT_EQ(MessageOf([&] { f.SSL.Validar("<a/>", "", msg); }), "Arquivo de Schema não especificado");
  // The old message is cleared even though the call ended in an exception, so a caller never shows
  // the text of an earlier validation.
  EXPECT_EQ(msg, "");
  EXPECT_EQ(MessageOf([&] { f.SSL.Validar("<a/>", "/nao/existe.xsd", msg); }),
            "Arquivo \r\n/nao/existe.xsd\r\nNão encontrado");
  f.Registro->Valido = false;
  f.Registro->MsgErro = "erro do schema";
  EXPECT_FALSE(f.SSL.Validar("<a/>", kSchema, msg));
  EXPECT_EQ(msg, "erro do schema");
  EXPECT_EQ(f.Registro->Schema, kSchema);
  f.Registro->Valido = true;
  EXPECT_TRUE(f.SSL.Validar("<a/>", kSchema, msg));
  // The registry still holds the schema error here, yet a valid document must leave the message
  // empty.
  EXPECT_EQ(msg, "");
  msg = "antiga";
  EXPECT_TRUE(f.SSL.VerificarAssinatura("<a/>", msg, "infNFe"));
  EXPECT_EQ(msg, "");
}

TEST(DFeSSL, TheSignatureBlockGoesBeforeTheLastEndTag) {
  FacadeDeTeste f;
  const std::string xml = "<NFe><infNFe Id=\"NFe35\" versao=\"4.00\"><x/></infNFe></NFe>";
  // The reference is to the facade's current provider. Choosing another signing kind while it is
  // in use would leave it on a provider the facade has given up.
  TDFeSSLXmlSignClass& assinador = f.SSL.SSLXmlSignClass();
  // The signer takes the digest from the facade, so it has to be set before the blocks are built.
  f.SSL.SetSSLDgst(TSSLDgst::dgstSHA256);
  // With no attribute named, the reference is read from Id, here "NFe35", and the block goes
  // before </NFe>. The second call names versao, so "4.00" becomes the reference, and the element
  // infNFe moves the block before </infNFe>.
  EXPECT_EQ(assinador.AdicionarSignatureElement(xml, true, "NFe", " Id=\"S1\"", "", " Id=\"V1\""),
            "<NFe><infNFe Id=\"NFe35\" versao=\"4.00\"><x/></infNFe>" +
                DFeUtil::SignatureElement("NFe35", true, " Id=\"S1\"", TSSLDgst::dgstSHA256, " Id=\"V1\"") + "</NFe>");
  EXPECT_EQ(assinador.AdicionarSignatureElement(xml, false, "infNFe", "", "versao", ""),
            "<NFe><infNFe Id=\"NFe35\" versao=\"4.00\"><x/>" +
                DFeUtil::SignatureElement("4.00", false, "", TSSLDgst::dgstSHA256, "") + "</infNFe></NFe>");
  // A document without the end tag asked for is an error, not a text returned unsigned.
  EXPECT_EQ(MessageOf([&] { assinador.AdicionarSignatureElement(xml, true, "evento", "", "", ""); }),
            "Não encontrei final do elemento: </evento>");
}

TEST(DFeSSL, ASignersOutputIsCleaned) {
  // The blank inside the value shows whether the clean-up ran: "abcd" if it did, "ab cd" if no
  // KeyInfo was found after the value.
  const std::string sv = "<SignatureValue>ab cd</SignatureValue>";
  // Two steps are covered. Line breaks go from the whole text, with any declaration that is not
  // UTF-8. Then, between the last SignatureValue and the end of the KeyInfo after it, blanks are
  // removed and the certificate is put in or reduced to the last one.
  const struct {
    std::string Entrada, Certificado, Esperado;
  } casos[] = {
      {"<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<a>\r\n<b/></a>\n", "", "<a><b/></a>"},
      {"<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<a/>", "", "<?xml version=\"1.0\" encoding=\"UTF-8\"?><a/>"},
      // The certificate replaces what the X509Data held...
      {"<S>" + sv + "<KeyInfo><X509Data><X509Certificate>velho</X509Certificate></X509Data></KeyInfo></S>", "NOVO",
       "<S><SignatureValue>abcd</SignatureValue><KeyInfo><X509Data><X509Certificate>NOVO</X509Certificate>"
       "</X509Data></KeyInfo></S>"},
      // ...or fills the KeyInfo without one...
      {"<S>" + sv + "<KeyInfo><KeyName>k</KeyName></KeyInfo></S>", "NOVO",
       "<S><SignatureValue>abcd</SignatureValue><KeyInfo><X509Data><X509Certificate>NOVO</X509Certificate>"
       "</X509Data></KeyInfo></S>"},
      // ...and without either nothing is put in; a KeyInfo before the value
      // does not count.
      {"<S><KeyInfo></KeyInfo>" + sv + "</S>", "NOVO", "<S><KeyInfo></KeyInfo>" + sv + "</S>"},
      // Without a certificate only the last certificate element stays.
      {"<S>" + sv +
           "<KeyInfo><X509Data><X509Certificate>A</X509Certificate><X509Certificate>B</X509Certificate>"
           "<X509Certificate>C</X509Certificate></X509Data></KeyInfo></S>",
       "",
       "<S><SignatureValue>abcd</SignatureValue><KeyInfo><X509Data><X509Certificate>C</X509Certificate>"
       "</X509Data></KeyInfo></S>"},
      // Blanks go up to the end of the KeyInfo only.
      {"<S>" + sv + " <KeyInfo> <X509Data> </X509Data> </KeyInfo> <Fim a=\"1 2\"/></S>", "",
       "<S><SignatureValue>abcd</SignatureValue><KeyInfo><X509Data></X509Data></KeyInfo> <Fim a=\"1 2\"/></S>"},
      // Tags with a prefix are not recognised.
      {"<ds:SignatureValue>a b</ds:SignatureValue><ds:KeyInfo><ds:X509Data/></ds:KeyInfo>", "NOVO",
       "<ds:SignatureValue>a b</ds:SignatureValue><ds:KeyInfo><ds:X509Data/></ds:KeyInfo>"},
      // The last signature value counts.
      {"<SignatureValue>1 1</SignatureValue><KeyInfo> </KeyInfo><SignatureValue>2 2</SignatureValue>"
       "<KeyInfo> </KeyInfo>",
       "",
       "<SignatureValue>1 1</SignatureValue><KeyInfo> "
       "</KeyInfo><SignatureValue>22</SignatureValue><KeyInfo></KeyInfo>"},
  };
  for (const auto& caso : casos)
    EXPECT_EQ(TDFeSSLXmlSignClass::AjustarXMLAssinado(caso.Entrada, caso.Certificado), caso.Esperado) << caso.Entrada;
}

TEST(DFeSSL, TheDigestIsReadFromTheSignatureMethod) {
  // The algorithm names live under two addresses: rsa-sha1 under this one, rsa-sha256 and
  // rsa-sha512 under the next. Both must be searched.
  const std::string dsig = "<SignatureMethod Algorithm=\"http://www.w3.org/2000/09/xmldsig#";
  const std::string more = "<SignatureMethod Algorithm=\"http://www.w3.org/2001/04/xmldsig-more#";
  // The attribute is matched as literal text: a second blank, single quotes or a missing closing
  // quote mean not found. The name is compared in lower case, which is why "Rsa-Md5" is reported
  // as "rsa-md5". An empty name under the first address lets the search go on to the second.
  const struct {
    std::string XML;
    TSSLDgst Digest;
    const char* Mensagem;
  } casos[] = {
      {dsig + "rsa-sha1\"/>", TSSLDgst::dgstSHA1, ""},
      {more + "rsa-sha256\"/>", TSSLDgst::dgstSHA256, ""},
      {more + "RSA-SHA512\"/>", TSSLDgst::dgstSHA512, ""},
      {"<ds:SignatureMethod Algorithm=\"http://www.w3.org/2000/09/xmldsig#rsa-sha1\"/>", TSSLDgst::dgstSHA1, ""},
      {dsig + "\"/>" + more + "rsa-sha256\"/>", TSSLDgst::dgstSHA256, ""},
      {dsig + "dsa-sha1\"/>", TSSLDgst::dgstSHA1, "Digest Algorithm, \"dsa-sha1\" não suportado"},
      {more + "Rsa-Md5\"/>", TSSLDgst::dgstSHA1, "Digest Algorithm, \"rsa-md5\" não suportado"},
      {dsig + "\"/>", TSSLDgst::dgstSHA1, "Não foi possivel recuperar o \"Digest Algorithm\" do XML"},
      {"<SignatureMethod  Algorithm=\"http://www.w3.org/2000/09/xmldsig#rsa-sha1\"/>", TSSLDgst::dgstSHA1,
       "Não foi possivel recuperar o \"Digest Algorithm\" do XML"},
      {"<SignatureMethod Algorithm='http://www.w3.org/2000/09/xmldsig#rsa-sha1'/>", TSSLDgst::dgstSHA1,
       "Não foi possivel recuperar o \"Digest Algorithm\" do XML"},
      {dsig + "rsa-sha1", TSSLDgst::dgstSHA1, "Não foi possivel recuperar o \"Digest Algorithm\" do XML"},
      {"", TSSLDgst::dgstSHA1, "Não foi possivel recuperar o \"Digest Algorithm\" do XML"},
  };
  for (const auto& caso : casos) {
    // A case with a message expects the exception, and its Digest column is only a filler.
    if (*caso.Mensagem)
      EXPECT_EQ(MessageOf([&] { TDFeSSLXmlSignClass::GetSignDigestAlgorithm(caso.XML); }), caso.Mensagem) << caso.XML;
    else
      EXPECT_EQ(TDFeSSLXmlSignClass::GetSignDigestAlgorithm(caso.XML), caso.Digest) << caso.XML;
  }
}

TEST(DFeSSL, DigestsComeOutInTheAskedForm) {
  FacadeDeTeste f;
  TDFeSSL& ssl = f.SSL;
  // The answer depends on the signing flag, so a facade that lost the flag on the way would give
  // the wrong bytes. The lengths are given to match: three bytes when signing, two otherwise.
  f.Registro->Hash = [](std::string_view, bool Assina) {
    return std::string(Assina ? "\x01\xAB\xFF" : "\xFB\xFF", Assina ? 3 : 2);
  };
  EXPECT_EQ(ssl.CalcHash("abc", TSSLDgst::dgstSHA1, TSSLHashOutput::outHexa, true), "01ABFF");
  // The bytes 01 AB FF regroup in sixes as 0, 26, 47 and 63, which are A, a, v and /. The two
  // bytes FB FF of the unsigned case give +, / and 8, and need one = of padding.
  EXPECT_EQ(ssl.CalcHash("abc", TSSLDgst::dgstSHA1, TSSLHashOutput::outBase64, true), "Aav/");
  EXPECT_EQ(ssl.CalcHash("abc", TSSLDgst::dgstSHA1, TSSLHashOutput::outBinary, true), "\x01\xAB\xFF");
  EXPECT_EQ(ssl.CalcHash("abc", TSSLDgst::dgstSHA1, TSSLHashOutput::outBase64, false), "+/8=");
  // A list is hashed as its text; a file as its bytes.
  f.Registro->Log.clear();
  ssl.CalcHash(TStringList{"a", "b"}, TSSLDgst::dgstSHA1);
  test::TempDir dir;
  test::WriteFile(dir.File("f"), std::string("x\0y", 3));
  ssl.CalcHashArquivo(dir.File("f"), TSSLDgst::dgstSHA1);
  // Each line of the list ends in CR LF, the last one included. The file's entry has a zero byte
  // inside, so its length is given: nine characters of "CalcHash(", three of content and the
  // closing parenthesis make 13.
  EXPECT_EQ(f.Registro->Log, (std::vector<std::string>{"CalcHash(a\r\nb\r\n)", std::string("CalcHash(x\0y)", 13)}));
  // Only the failure is checked, not its wording.
  EXPECT_NE(MessageOf([&] { ssl.CalcHashArquivo(dir.File("nada"), TSSLDgst::dgstSHA1); }), "(no error)");

  TMemoryStream vazio;
  // The cast selects the overload that takes a stream. A null stream and an empty one have
  // different messages, and an empty string is reported as an empty stream.
  EXPECT_EQ(MessageOf([&] { ssl.CalcHash(static_cast<TStream*>(nullptr), TSSLDgst::dgstSHA1); }), "Stream inválido");
  EXPECT_EQ(MessageOf([&] { ssl.CalcHash(&vazio, TSSLDgst::dgstSHA1); }), "Stream vazio");
  EXPECT_EQ(MessageOf([&] { ssl.CalcHash("", TSSLDgst::dgstSHA1); }), "Stream vazio");
  EXPECT_EQ(MessageOf([&] { ssl.ValidarHash(static_cast<TStream*>(nullptr), TSSLDgst::dgstSHA1, "h"); }),
            "Stream inválido");
  EXPECT_EQ(MessageOf([&] { ssl.ValidarHash(&vazio, TSSLDgst::dgstSHA1, "h"); }), "Stream vazio");
  EXPECT_EQ(MessageOf([&] { ssl.ValidarHash("abc", TSSLDgst::dgstSHA1, ""); }), "Hash vazio");
}

// The digest calls of one HMAC: the key's own digest only when the key is
// longer than the digest's block, then the inner and the outer one.
TEST(DFeSSL, HMACHashesTheKeyOnlyWhenItIsLongerThanTheBlock) {
  // Chave is the length of the key and Resumos the number of digest calls. The block is 64 bytes
  // for SHA-1, MD5 and SHA-256, 128 for SHA-512 and 16 for MD2. A key of exactly one block is used
  // as it is, so 64 gives two calls and 65 gives three with SHA-1, while 65 is still short for
  // SHA-512.
  const struct {
    TSSLDgst Digest;
    size_t Chave;
    size_t Resumos;
  } casos[] = {
      {TSSLDgst::dgstSHA1, 64, 2},    {TSSLDgst::dgstSHA1, 65, 3},   {TSSLDgst::dgstMD5, 65, 3},
      {TSSLDgst::dgstSHA256, 64, 2},  {TSSLDgst::dgstSHA512, 65, 2}, {TSSLDgst::dgstSHA512, 128, 2},
      {TSSLDgst::dgstSHA512, 129, 3}, {TSSLDgst::dgstMD2, 17, 3},    {TSSLDgst::dgstMD2, 16, 2},
  };
  for (const auto& caso : casos) {
    FacadeDeTeste f;
    // A digest of one byte makes the length of the outer call's input easy to tell: the pad plus
    // one.
    f.Registro->Hash = [](std::string_view, bool) { return std::string("H"); };
    f.SSL.CalcHMAC("dados", std::string(caso.Chave, 'k'), caso.Digest);
    EXPECT_EQ(f.Registro->Log.size(), caso.Resumos) << static_cast<int>(caso.Digest) << " " << caso.Chave;
    // The outer digest covers a pad of the block's length and the inner one.
    const size_t bloco = caso.Digest == TSSLDgst::dgstSHA512 ? 128 : caso.Digest == TSSLDgst::dgstMD2 ? 16 : 64;
    // The log entry is the input between "CalcHash(" and ")", ten characters in all. For SHA-512
    // that makes 10 + 128 + 1 = 139, for SHA-1 75 and for MD2 27.
    EXPECT_EQ(f.Registro->Log.back().size(), std::string("CalcHash()").size() + bloco + 1);
  }
}

// --- Sends -------------------------------------------------------------------------------------

// What the test transports of one facade share, whatever facade (the
// caller's or a worker's snapshot) they belong to.
struct ControleDoTransporte {
  // Guards the fields below whenever a worker may be running, since the transport writes them from
  // the worker's thread.
  std::mutex Trava;
  // One condition serves the start and the end of a send, an abort and a release. Waiters with
  // different predicates share it, so it must be notified with notify_all.
  std::condition_variable Mudou;
  std::vector<std::string> Log;
  // A send blocks until it is told to stop this many times, or let go.
  bool Bloquear = false;
  // The default lets the first abort end a blocked send. A higher number plays a transport that
  // goes on after being told to stop.
  int AbortosParaParar = 1;
  int Abortos = 0;
  bool Solto = false;
  // The number of sends now inside Execute, blocked ones included.
  int Executando = 0;
  std::string Resposta = "<retorno>ok</retorno>";
  int Codigo = 200;
  // What the transport saw of its facade when it sent.
  std::string Proxy, Senha, Dados;
  bool Terminou = false;

  // The release lasts: later sends pass without blocking, even with Bloquear set, until a test
  // sets Solto back to false.
  void Soltar() {
    const std::lock_guard trava(Trava);
    Solto = true;
    Mudou.notify_all();
  }
  // Waits without a limit until a send is inside Execute. It is meant for sends that block: one
  // that had already finished would bring the count back to zero, and the wait would not end.
  void EsperarExecucao() {
    std::unique_lock trava(Trava);
    Mudou.wait(trava, [this] { return Executando > 0; });
  }
};

class TransporteDeTeste : public TDFeSSLHttpClass {
public:
  TransporteDeTeste(TDFeSSL& ADFeSSL, std::shared_ptr<ControleDoTransporte> AControle)
      : TDFeSSLHttpClass(ADFeSSL), FControle(std::move(AControle)) {}
  // The new transport belongs to the facade given but shares this one's control, so a send made
  // through a worker's snapshot is recorded in the same place.
  std::unique_ptr<TDFeSSLHttpClass> Criar(TDFeSSL& ADFeSSL) const override {
    return std::make_unique<TransporteDeTeste>(ADFeSSL, FControle);
  }
  void Execute() override {
    ConfigConnection();
    ControleDoTransporte& c = *FControle;
    // Held to the end of the method, except while waiting: the wait gives the lock up, which is
    // what lets Abortar and Soltar get in from another thread.
    std::unique_lock trava(c.Trava);
    // The fields are separated by one blank and an empty field still leaves its own, so a GET with
    // no type, body or headers ends in three blanks.
    c.Log.push_back("inicio " + FMethod + " " + FURL + " " + FMimeType + " " + FDataReq.Bytes() + " " +
                    FHeaderReq.Text());
    // Read through the transport's own facade. In a worker that is the snapshot, so these values
    // show which settings the send really used.
    c.Proxy = FpDFeSSL.ProxyHost();
    c.Senha = FpDFeSSL.Senha();
    c.Dados = FpDFeSSL.DadosPFX();
    ++c.Executando;
    c.Mudou.notify_all();
    // The state is tested before sleeping, so an abort or a release that came before this point is
    // not missed.
    if (c.Bloquear) c.Mudou.wait(trava, [&c] { return c.Solto || c.Abortos >= c.AbortosParaParar; });
    --c.Executando;
    FDataResp.WriteBytes(c.Resposta);
    FpHTTPResultCode = c.Codigo;
    c.Log.push_back("fim");
    c.Terminou = true;
    c.Mudou.notify_all();
  }
  // Called while another thread is blocked in Execute. It only counts and wakes, and the blocked
  // send decides by AbortosParaParar whether to end.
  void Abortar() override {
    const std::lock_guard trava(FControle->Trava);
    ++FControle->Abortos;
    FControle->Mudou.notify_all();
  }
  std::string GetLastErrorDesc() override { return "descrição do erro"; }

private:
  std::shared_ptr<ControleDoTransporte> FControle;
};

// A facade whose transport is the test's, with the certificate out of the
// requests.
struct FacadeDeEnvio {
  FacadeDeEnvio() : SSL(std::make_unique<TDFeSSL>()), Controle(std::make_shared<ControleDoTransporte>()) {
    // The maker is registered before the kind is chosen, or the choice would be refused. It keeps
    // its own share of the control, so transports do not depend on this struct.
    SSL->SetFabricaHttp(TSSLHttpLib::httpOpenSSL,
                        [c = Controle](TDFeSSL& s) { return std::make_unique<TransporteDeTeste>(s, c); });
    SSL->SetSSLHttpLib(TSSLHttpLib::httpOpenSSL);
    // The facade has no certificate source, and a send that wanted the certificate would be
    // refused before reaching the transport.
    SSL->SetUseCertificateHTTP(false);
  }
  std::unique_ptr<TDFeSSL> SSL;
  // Shared so that a test can keep it and examine it after the facade has been destroyed.
  std::shared_ptr<ControleDoTransporte> Controle;
};

// A clock that moves Passo forward at every reading, from a fixed instant.
class RelogioQueAnda {
public:
  explicit RelogioQueAnda(std::chrono::milliseconds APasso)
      : FInicio(UTCToInstant(EncodeDateTime(2026, 5, 4, 10, 0, 0, 0))),
        FPasso(APasso),
        FRelogio([this] { return FInicio + FPasso * FLeituras++; }) {}
  int Leituras() const { return FLeituras; }
  // The instant of the reading N (0 is the first).
  std::chrono::milliseconds Decorrido(int N) const { return FPasso * N; }

private:
  std::chrono::system_clock::time_point FInicio;
  std::chrono::milliseconds FPasso;
  // Atomic because the caller and a worker may read the clock at the same time.
  std::atomic<int> FLeituras{0};
  // Must stay the last member: its function uses the other three, so it has to be installed after
  // they exist and removed before they go.
  ScopedClock FRelogio;
};

TEST(DFeSSL, ASendPostsTheBodysBytesAndChecksTheStatus) {
  FacadeDeEnvio f;
  TDFeSSL& ssl = *f.SSL;
  const std::string corpo = "<consStatServ>São Paulo</consStatServ>";
  EXPECT_EQ(ssl.Enviar(corpo, "https://h/ws", "acao", "", "Bearer x", true), "<retorno>ok</retorno>");
  // Each send writes two entries, its start and "fim", so the first send is at 0 and the next one
  // at 2. The empty type given to Enviar became the SOAP default.
  EXPECT_EQ(f.Controle->Log.at(0),
            "inicio POST https://h/ws application/soap+xml; charset=utf-8 " + corpo + " Authorization: Bearer x\r\n");
  EXPECT_EQ(ssl.SSLHttpClass().SoapAction(), "acao");
  EXPECT_EQ(ssl.HTTPResultCode(), 200);
  // An answer in another charset comes back as it came.
  f.Controle->Resposta = "resposta \xE9";
  // The byte E9 alone is not valid UTF-8, so a conversion on the way would change it. The empty
  // body turns the send into a GET.
  EXPECT_EQ(ssl.Enviar("", "https://h/ws", "", "text/xml"), "resposta \xE9");
  EXPECT_EQ(f.Controle->Log.at(2), "inicio GET https://h/ws text/xml  ");

  // Statuses from 200 to 202 are accepted, and the table takes both sides of each limit. A refusal
  // carries the internal code, the status, the URL, the transport's description and the body of
  // the answer.
  const struct {
    int Codigo;
    bool Valida;
    const char* Mensagem;
  } casos[] = {
      {201, true, "(no error)"},
      {202, true, "(no error)"},
      {199, true, "Erro Interno: 0\r\nErro HTTP: 199\r\nURL: https://h/ws\r\ndescrição do erro\r\nfalhou"},
      {203, true, "Erro Interno: 0\r\nErro HTTP: 203\r\nURL: https://h/ws\r\ndescrição do erro\r\nfalhou"},
      {500, true, "Erro Interno: 0\r\nErro HTTP: 500\r\nURL: https://h/ws\r\ndescrição do erro\r\nfalhou"},
      {500, false, "(no error)"},
  };
  f.Controle->Resposta = "falhou";
  for (const auto& caso : casos) {
    f.Controle->Codigo = caso.Codigo;
    EXPECT_EQ(MessageOf([&] { ssl.Enviar("<a/>", "https://h/ws", "", "", "", caso.Valida); }), caso.Mensagem)
        << caso.Codigo;
  }
  // The same through the worker.
  ssl.SetTimeOutPorThread(true);
  // The status is still 500 from the last case. The worker's error reaches the caller with the
  // same text behind a prefix of its own.
  EXPECT_EQ(MessageOf([&] { ssl.Enviar("<a/>", "https://h/ws", ""); }),
            "Erro na thread de envio: Erro Interno: 0\r\nErro HTTP: 500\r\nURL: https://h/ws\r\ndescrição do "
            "erro\r\nfalhou");
  f.Controle->Codigo = 200;
  f.Controle->Resposta = "<retorno>thread</retorno>";
  EXPECT_EQ(ssl.Enviar("<a/>", "https://h/ws", ""), "<retorno>thread</retorno>");
  // A worker that brought an empty answer brought that answer, not a
  // time-out.
  f.Controle->Resposta = "";
  // A value no answer gives, so that the empty result must come from the assignment.
  std::string vazia = "?";
  EXPECT_EQ(MessageOf([&] { vazia = ssl.Enviar("<a/>", "https://h/ws", ""); }), "(no error)");
  EXPECT_EQ(vazia, "");
}

TEST(DFeSSL, GetAndPostNeitherLockNorCheck) {
  FacadeDeEnvio f;
  // Enviar would refuse this status. HTTPGet and HTTPPost return the body and leave the code to be
  // read by the caller.
  f.Controle->Codigo = 404;
  f.Controle->Resposta = "nao achei";
  EXPECT_EQ(f.SSL->HTTPGet("http://h/a"), "nao achei");
  EXPECT_EQ(f.SSL->HTTPPost("dados", "http://h/b"), "nao achei");
  EXPECT_EQ(f.Controle->Log,
            (std::vector<std::string>{"inicio GET http://h/a   ", "fim", "inicio POST http://h/b  dados ", "fim"}));
  EXPECT_EQ(f.SSL->HTTPResultCode(), 404);
}

// The worker is given up at the first reading of the clock past the time-out
// (each reading 100 ms after the last), never before: milliseconds count.
TEST(DFeSSL, TheWorkerIsGivenUpAtTheTimeOutAndNotBefore) {
  // At 300 the readings are 0, 100, 200, 300 and 400: 300 is not yet past the limit, 400 is, so
  // five readings are made. At 50 the second reading already ends the wait. 1500 would end early
  // if only whole seconds counted.
  for (int timeOut : {300, 1500, 1000, 50}) {
    SCOPED_TRACE(timeOut);
    FacadeDeEnvio f;
    // The transport blocks until its first abort, so giving up is also what lets the worker end
    // and the facade be destroyed.
    f.Controle->Bloquear = true;
    f.SSL->SetTimeOut(timeOut);
    f.SSL->SetTimeOutPorThread(true);
    RelogioQueAnda relogio(std::chrono::milliseconds(100));
    EXPECT_EQ(MessageOf([&] { f.SSL->Enviar("<a/>", "https://h/ws", ""); }),
              "Tempo esgotado aguardando resposta de https://h/ws");
    const int leituras = relogio.Leituras();
    // The last reading, number leituras - 1, is past the time-out. The one before it is not, so
    // the wait ended neither early nor late.
    EXPECT_GT(relogio.Decorrido(leituras - 1), std::chrono::milliseconds(timeOut));
    EXPECT_LE(relogio.Decorrido(leituras - 2), std::chrono::milliseconds(timeOut));
    // The transport was told to stop.
    const std::lock_guard trava(f.Controle->Trava);
    EXPECT_EQ(f.Controle->Abortos, 1);
  }
}

// A worker given up keeps the send lock until its transport returns: the
// next send waits for it. It works on a snapshot of the facade, which the
// caller may change and destroy meanwhile; destroying the facade stops the
// worker and waits for it.
TEST(DFeSSL, AWorkerGivenUpHoldsTheLockAndOutlivesNothing) {
  // On the heap so that the test can destroy the facade at a chosen point. The control is kept
  // apart because it is examined after that.
  auto f = std::make_unique<FacadeDeEnvio>();
  std::shared_ptr<ControleDoTransporte> controle = f->Controle;
  controle->Bloquear = true;
  // Far more aborts than will come, so giving up does not end this send: only Soltar does.
  controle->AbortosParaParar = 99;
  TDFeSSL& ssl = *f->SSL;
  ssl.SetProxyHost("proxy.antes");
  ssl.SetSenha("senha do envio");
  ssl.SetDadosPFX("pfx do envio");
  ssl.SetTimeOut(100);
  ssl.SetTimeOutPorThread(true);
  {
    // The moving clock is confined to this block, so the steps after it run without it.
    RelogioQueAnda relogio(std::chrono::milliseconds(100));
    EXPECT_EQ(MessageOf([&] { ssl.Enviar("<primeiro/>", "https://h/ws", ""); }),
              "Tempo esgotado aguardando resposta de https://h/ws");
  }
  // The caller can give up before the worker has entered Execute, and the fields read next are
  // written there.
  controle->EsperarExecucao();
  {
    const std::lock_guard trava(controle->Trava);
    EXPECT_EQ(controle->Proxy, "proxy.antes");
    EXPECT_EQ(controle->Senha, "senha do envio");
    EXPECT_EQ(controle->Dados, "pfx do envio");
  }
  // Changed while the worker still sends. Only the second send may show the new value.
  ssl.SetProxyHost("proxy.depois");

  // A direct send now waits for the worker's transport.
  ssl.SetTimeOutPorThread(false);
  std::string segunda;
  // On its own thread because it blocks on the send lock, and this thread has to release the
  // worker. Whichever of the two runs first, the second send cannot start before the first has
  // ended.
  std::thread outra([&] { segunda = ssl.Enviar("<segundo/>", "https://h/ws", ""); });
  controle->Soltar();
  outra.join();
  EXPECT_EQ(segunda, "<retorno>ok</retorno>");
  {
    const std::lock_guard trava(controle->Trava);
    // Start and end of the first send, then start and end of the second. Overlapping sends would
    // put the two starts together.
    ASSERT_EQ(controle->Log.size(), 4u);
    EXPECT_TRUE(
        controle->Log[0].starts_with("inicio POST https://h/ws application/soap+xml; charset=utf-8 <primeiro/>"));
    EXPECT_EQ(controle->Log[1], "fim");
    EXPECT_TRUE(controle->Log[2].find("<segundo/>") != std::string::npos);
    EXPECT_EQ(controle->Proxy, "proxy.depois");
  }

  // Destroyed while a worker it gave up still sends: giving up does not stop
  // this transport, the destruction does.
  {
    const std::lock_guard trava(controle->Trava);
    // The earlier release is undone, or the third send would pass without blocking.
    controle->Solto = false;
    controle->Terminou = false;
    // One abort comes from giving up and leaves the send blocked. The second, from the
    // destruction, ends it.
    controle->AbortosParaParar = controle->Abortos + 2;
    controle->Log.clear();
  }
  ssl.SetTimeOutPorThread(true);
  {
    RelogioQueAnda relogio(std::chrono::milliseconds(100));
    EXPECT_EQ(MessageOf([&] { ssl.Enviar("<terceiro/>", "https://h/ws", ""); }),
              "Tempo esgotado aguardando resposta de https://h/ws");
  }
  // The worker must be inside the transport before the facade goes, so that the destruction meets
  // a send in progress.
  controle->EsperarExecucao();
  // Taken after the send was given up, so the difference checked at the end is the destruction's
  // abort alone.
  const int abortos = controle->Abortos;
  // Returns only when the worker has ended. The lock is taken after this line because the worker
  // needs it to leave Execute, and holding it here would block both.
  f.reset();
  const std::lock_guard trava(controle->Trava);
  EXPECT_TRUE(controle->Terminou);
  EXPECT_EQ(controle->Abortos, abortos + 1);
  EXPECT_EQ(controle->Log.back(), "fim");
}

}  // namespace
}  // namespace quil
