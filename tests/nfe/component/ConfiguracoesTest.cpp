// The configuration of the document component: defaults, setters with
// behaviour, the values handed to the security facade, copying, and the INI
// form read back by python3's configparser.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "foundation/runtime/Clock.h"
#include "foundation/runtime/DateTime.h"
#include "foundation/runtime/IniFile.h"
#include "nfe/component/ConfiguracoesNFe.h"
#include "nfe/component/QuilNFe.h"
#include "tests/common/Errors.h"
#include "tests/common/FileTraps.h"
#include "tests/common/Oracle.h"
#include "tests/common/TempDir.h"
#include "tests/nfe/component/RecordingNeighbours.h"

namespace quil {
namespace {

using test::MessageOf;

// Every value of an NF-e configuration, as text, in a fixed order.
std::vector<std::pair<std::string, std::string>> Valores(TConfiguracoesNFe& c) {
  // Enums and integers of different widths and signs all become decimal text, so a single vector
  // comparison covers the whole configuration.
  auto n = [](auto v) { return std::to_string(static_cast<long long>(v)); };
  auto b = [](bool v) { return std::string(v ? "1" : "0"); };
  TGeralConfNFe& g = *c.Geral();
  TWebServicesConf& w = *c.WebServices();
  TCertificadosConf& k = *c.Certificados();
  TArquivosConfNFe& a = *c.Arquivos();
  TRespTecConf& r = *c.RespTec();
  // The names are labels for failure messages and for the list of fields in ConfiguracoesIni, not
  // INI keys: SalvarWS and SalvarArq tell apart two fields both called Salvar. A new field must be
  // added here, or the copy and INI tests will not notice it.
  return {
      {"SSLLib", n(g.SSLLib())},
      {"SSLCryptLib", n(g.SSLCryptLib())},
      {"SSLHttpLib", n(g.SSLHttpLib())},
      {"SSLXmlSignLib", n(g.SSLXmlSignLib())},
      {"FormaEmissao", n(g.FormaEmissao())},
      {"Salvar", b(g.Salvar())},
      {"ExibirErroSchema", b(g.ExibirErroSchema())},
      {"FormatoAlerta", g.FormatoAlerta()},
      {"RetirarAcentos", b(g.RetirarAcentos())},
      {"RetirarEspacos", b(g.RetirarEspacos())},
      {"IdentarXML", b(g.IdentarXML())},
      {"ValidarDigest", b(g.ValidarDigest())},
      {"ModeloDF", n(g.ModeloDF())},
      {"ModeloDFCodigo", n(g.ModeloDFCodigo())},
      {"VersaoDF", n(g.VersaoDF())},
      {"AtualizarXMLCancelado", b(g.AtualizarXMLCancelado())},
      {"IdCSC", g.IdCSC()},
      {"CSC", g.CSC()},
      {"VersaoQRCode", n(g.VersaoQRCode())},
      {"CamposFatObrigatorios", b(g.CamposFatObrigatorios())},
      {"ForcarGerarTagRejeicao938", n(g.ForcarGerarTagRejeicao938())},
      {"ForcarGerarTagRejeicao906", n(g.ForcarGerarTagRejeicao906())},
      {"Visualizar", b(w.Visualizar())},
      {"UF", w.UF()},
      {"UFCodigo", n(w.UFCodigo())},
      {"Ambiente", n(w.Ambiente())},
      {"ProxyHost", w.ProxyHost()},
      {"ProxyPort", w.ProxyPort()},
      {"ProxyUser", w.ProxyUser()},
      {"ProxyPass", w.ProxyPass()},
      {"AguardarConsultaRet", n(w.AguardarConsultaRet())},
      {"Tentativas", n(w.Tentativas())},
      {"IntervaloTentativas", n(w.IntervaloTentativas())},
      {"AjustaAguardaConsultaRet", b(w.AjustaAguardaConsultaRet())},
      {"SalvarWS", b(w.Salvar())},
      {"TimeOut", n(w.TimeOut())},
      {"TimeOutPorThread", b(w.TimeOutPorThread())},
      {"QuebradeLinha", w.QuebradeLinha()},
      {"TimeZone.Modo", n(w.TimeZoneConf().ModoDeteccao())},
      {"TimeZone.Str", w.TimeZoneConf().TimeZoneStr()},
      {"SSLType", n(w.SSLType())},
      {"CertificadosCA", w.CertificadosCA()},
      {"TamanhoMaximoResposta", n(w.TamanhoMaximoResposta())},
      {"URLPFX", k.URLPFX()},
      {"ArquivoPFX", k.ArquivoPFX()},
      {"DadosPFX", k.DadosPFX()},
      {"NumeroSerie", k.NumeroSerie()},
      {"Senha", k.Senha()},
      {"VerificarValidade", b(k.VerificarValidade())},
      {"PathSalvar", a.GetPathSalvar()},
      {"PathSchemas", a.GetPathSchemas()},
      {"IniServicos", a.GetIniServicos()},
      {"SalvarArq", b(a.Salvar())},
      {"AdicionarLiteral", b(a.AdicionarLiteral())},
      {"SepararPorCNPJ", b(a.SepararPorCNPJ())},
      {"SepararPorIE", b(a.SepararPorIE())},
      {"SepararPorModelo", b(a.SepararPorModelo())},
      {"SepararPorAno", b(a.SepararPorAno())},
      {"SepararPorMes", b(a.SepararPorMes())},
      {"SepararPorDia", b(a.SepararPorDia())},
      {"Download.PathDownload", a.DownloadDFe().PathDownload()},
      {"Download.SepararPorNome", b(a.DownloadDFe().SepararPorNome())},
      {"SalvarEvento", b(a.SalvarEvento())},
      {"SalvarApenasNFeProcessadas", b(a.SalvarApenasNFeProcessadas())},
      {"EmissaoPathNFe", b(a.EmissaoPathNFe())},
      {"NormatizarMunicipios", b(a.NormatizarMunicipios())},
      {"PathNFe", a.PathNFe()},
      {"PathInu", a.PathInu()},
      {"PathEvento", a.PathEvento()},
      {"PathArquivoMunicipios", a.PathArquivoMunicipios()},
      {"IdCSRT", n(r.IdCSRT())},
      {"CSRT", r.CSRT()},
  };
}

// A value other than the default in every field that the INI form stores.
void Preencher(TConfiguracoesNFe& c) {
  TGeralConfNFe& g = *c.Geral();
  // Sets the three providers at once. The callers install the test providers first, since a
  // component without makers refuses libOpenSSL with an error.
  g.SetSSLLib(TSSLLib::libOpenSSL);
  g.SetFormaEmissao(TqmtTipoEmissao::teSVCRS);
  g.SetSalvar(false);
  g.SetExibirErroSchema(false);
  g.SetFormatoAlerta("%TAG% falhou: %MSG%");
  g.SetRetirarAcentos(false);
  g.SetRetirarEspacos(false);
  g.SetIdentarXML(true);
  g.SetValidarDigest(false);
  g.SetModeloDF(TqmtModeloDF::moNFCe);
  g.SetVersaoDF(TqmtVersaoDF::ve310);
  g.SetAtualizarXMLCancelado(true);
  // Stored with six digits, 000042; the CSC below is stored without its outer blanks. The
  // comparisons are therefore between stored forms, not between what is passed here.
  g.SetIdCSC("42");
  g.SetCSC(" ABCDEF-1234 ");
  g.SetVersaoQRCode(TqmtVersaoQrCode::veqr300);
  g.SetCamposFatObrigatorios(false);
  g.SetForcarGerarTagRejeicao938(TForcarGeracaoTag::fgtSomenteHomologacao);
  g.SetForcarGerarTagRejeicao906(TForcarGeracaoTag::fgtSempre);
  TWebServicesConf& w = *c.WebServices();
  w.SetVisualizar(true);
  w.SetUF("RJ");
  w.SetAmbiente(TqmtTipoAmbiente::taProducao);
  w.SetProxyHost("proxy.local");
  w.SetProxyPort("3128");
  w.SetProxyUser("usuário");
  w.SetProxyPass("s3nh@ç");
  // Above 2147483647, so a reader that went through a signed 32-bit number would lose it.
  w.SetAguardarConsultaRet(4000000000u);
  w.SetTentativas(9);
  w.SetIntervaloTentativas(2500);
  w.SetAjustaAguardaConsultaRet(true);
  w.SetSalvar(true);
  w.SetTimeOut(12000);
  w.SetTimeOutPorThread(true);
  w.SetQuebradeLinha(";");
  // The manual mode goes with an explicit offset of six characters, the length that reading the
  // INI insists on.
  w.TimeZoneConf().SetModoDeteccao(tzManual);
  w.TimeZoneConf().SetTimeZoneStr("-04:00");
  w.SetSSLType(TSSLType::LT_TLSv1_3);
  w.SetCertificadosCA("/etc/ssl/autoridades");
  // 5 << 30 is 5368709120, which does not fit in 32 bits; the int64_t is needed before the shift,
  // not after it.
  w.SetTamanhoMaximoResposta(int64_t{5} << 30);
  TCertificadosConf& k = *c.Certificados();
  k.SetURLPFX("https://certificados.local/a.pfx");
  k.SetArquivoPFX("/etc/certificado.pfx");
  // The length is given because the bytes hold a zero: built from the literal alone, the string
  // would end after two bytes. The 0xff shows that the INI form must carry bytes, not text.
  k.SetDadosPFX(std::string("\x30\x82\x00\xff\x01", 5));
  // Stored as ABCD01. Setting a serial number empties the PFX bytes held by the facade, but the
  // group keeps its own, which is why the INI still holds them.
  k.SetNumeroSerie("ab cd 01");
  k.SetSenha("minha senha");
  k.SetVerificarValidade(false);
  TArquivosConfNFe& a = *c.Arquivos();
  a.SetPathSalvar("/dados/docs");
  a.SetPathSchemas("/dados/schemas");
  a.SetIniServicos("/dados/servicos.ini");
  a.SetSalvar(false);
  a.SetAdicionarLiteral(true);
  a.SetSepararPorCNPJ(true);
  a.SetSepararPorIE(true);
  a.SetSepararPorModelo(true);
  a.SetSepararPorAno(true);
  // The month flag is not set here because the day switches it on. It thus differs from its
  // default too, and the comparisons cover it.
  a.SetSepararPorDia(true);
  a.DownloadDFe().SetPathDownload("/dados/down");
  a.DownloadDFe().SetSepararPorNome(true);
  a.SetSalvarEvento(true);
  a.SetSalvarApenasNFeProcessadas(true);
  a.SetEmissaoPathNFe(true);
  a.SetNormatizarMunicipios(true);
  a.SetPathNFe("/dados/nfe");
  a.SetPathInu("/dados/inu");
  a.SetPathEvento("/dados/evento");
  a.SetPathArquivoMunicipios("/dados/mun");
  c.RespTec()->SetIdCSRT(7);
  c.RespTec()->SetCSRT("G8063VRTNDMO886SFNK5LDUDEI24XJ22YIPO");
}

TEST(Configuracoes, NewNFeConfigurationDefaults) {
  TQuilNFe nfe;
  // The fresh component has no provider makers of its own; installing them must not choose a
  // provider, as the check for libNone further down shows.
  test::InstalarProvedoresDeTeste(nfe.SSL());
  TConfiguracoesNFe& c = *nfe.Configuracoes();
  EXPECT_EQ(c.Name(), "Configuracoes");
  EXPECT_EQ(c.Geral()->Name(), "GeralConf");
  EXPECT_EQ(c.RespTec()->Name(), "RespTecConf");
  EXPECT_EQ(c.SessaoIni(), "NFe");
  EXPECT_EQ(c.WebServices()->ResourceName(), "QuilNFeServicos");
  EXPECT_EQ(c.WebServices()->UF(), "SP");
  EXPECT_EQ(c.WebServices()->UFCodigo(), 35);
  EXPECT_EQ(c.WebServices()->Ambiente(), TqmtTipoAmbiente::taHomologacao);
  // The codes are numbers of their own, derived from the enum values: taHomologacao gives 2 here,
  // and taProducao gives 1 in the setter test.
  EXPECT_EQ(c.WebServices()->AmbienteCodigo(), 2);
  EXPECT_EQ(c.Geral()->ModeloDFCodigo(), 55);
  EXPECT_EQ(c.Geral()->VersaoDF(), TqmtVersaoDF::ve400);
  EXPECT_EQ(c.Geral()->VersaoQRCode(), TqmtVersaoQrCode::veqr200);
  EXPECT_EQ(c.WebServices()->TimeOut(), 5000);
  EXPECT_EQ(c.WebServices()->Tentativas(), 5);
  EXPECT_EQ(c.WebServices()->IntervaloTentativas(), 1000u);
  EXPECT_EQ(c.WebServices()->QuebradeLinha(), "|");
  EXPECT_EQ(c.WebServices()->SSLType(), TSSLType::LT_TLSv1_2);
  // The server is not verified, and answers are read up to 64 MiB.
  EXPECT_EQ(c.WebServices()->CertificadosCA(), "");
  // 64 << 20 is 67108864 bytes, computed in 64 bits like the field itself.
  EXPECT_EQ(c.WebServices()->TamanhoMaximoResposta(), int64_t{64} << 20);
  EXPECT_EQ(c.Geral()->FormaEmissaoCodigo(), 1);
  EXPECT_EQ(c.Geral()->FormatoAlerta(), "TAG:%TAGNIVEL% ID:%ID%/%TAG%(%DESCRICAO%) - %MSG%.");
  EXPECT_EQ(c.Geral()->SSLLib(), TSSLLib::libNone);
  EXPECT_TRUE(c.Certificados()->VerificarValidade());
  EXPECT_TRUE(c.Arquivos()->Salvar());
  EXPECT_FALSE(c.WebServices()->Salvar());
  EXPECT_TRUE(c.Geral()->CamposFatObrigatorios());
  // Without an owner the services INI has no default file.
  TConfiguracoes semDono(nullptr);
  EXPECT_EQ(semDono.WebServices()->ResourceName(), "QuilServicos");
  EXPECT_EQ(semDono.SessaoIni(), "");
  EXPECT_EQ(semDono.Arquivos()->GetIniServicos(), "");
  EXPECT_EQ(semDono.Dono(), nullptr);
}

TEST(Configuracoes, OwnerMustBeADocumentComponent) {
  TComponent outro;
  // The owner is checked during construction, and the message names the base class even when the
  // derived one is built.
  EXPECT_EQ(MessageOf([&] { TConfiguracoes c(&outro); }), "Owner de TConfiguracoes deve ser do tipo TQuilDFe");
  EXPECT_EQ(MessageOf([&] { TConfiguracoesNFe c(&outro); }), "Owner de TConfiguracoes deve ser do tipo TQuilDFe");
  // A refused configuration must not stay behind in the owner's list of components.
  EXPECT_EQ(outro.ComponentCount(), 0);
  // The second argument becomes the INI section.
  TConfiguracoes nomeada(nullptr, "CTe");
  EXPECT_EQ(nomeada.SessaoIni(), "CTe");
}

TEST(Configuracoes, SettersCorrectOrIgnoreWhatTheyCannotTake) {
  TConfiguracoesNFe c(nullptr);
  TWebServicesConf& w = *c.WebServices();
  struct {
    const char* uf;
    const char* esperada;
    int codigo;
  } ufs[] = {{"sp", "SP", 35}, {"XX", "SP", 35}, {"", "SP", 35},    {"RJ", "RJ", 33}, {"rj", "RJ", 33},
             {"EX", "RJ", 33}, {"TO", "TO", 17}, {" AC", "TO", 17}, {"AC", "AC", 12}};
  // The cases run on one object and depend on their order: a refused value leaves the state of the
  // case before it. XX therefore still shows SP, while EX after rj shows RJ. Lower case is
  // accepted, but a leading blank is not: " AC" leaves TO in place.
  for (const auto& caso : ufs) {
    w.SetUF(caso.uf);
    EXPECT_EQ(w.UF(), caso.esperada) << caso.uf;
    EXPECT_EQ(w.UFCodigo(), caso.codigo) << caso.uf;
  }
  // Zero and negative counts give the default 5 instead of being refused; 1 is the smallest value
  // taken as it is.
  for (auto [dado, esperado] : {std::pair{0, 5}, {-3, 5}, {1, 1}, {7, 7}}) {
    w.SetTentativas(dado);
    EXPECT_EQ(w.Tentativas(), esperado) << dado;
  }
  // Anything below 1000 is raised to 1000, so 999 becomes 1000 while 2500 stays.
  for (auto [dado, esperado] : {std::pair{10u, 1000u}, {0u, 1000u}, {999u, 1000u}, {1000u, 1000u}, {2500u, 2500u}}) {
    w.SetIntervaloTentativas(dado);
    EXPECT_EQ(w.IntervaloTentativas(), esperado) << dado;
  }
  TGeralConfNFe& g = *c.Geral();
  // The number is padded with zeros to six digits, so "1" gives 000001. Text that is no number
  // counts as zero, and so does the empty string: both give 000000.
  for (auto [dado, esperado] :
       {std::pair{"1", "000001"}, {"abc", "000000"}, {"123456", "123456"}, {"0042", "000042"}, {"", "000000"}}) {
    g.SetIdCSC(dado);
    EXPECT_EQ(g.IdCSC(), esperado) << dado;
  }
  g.SetCSC("  segredo \t");
  EXPECT_EQ(g.CSC(), "segredo");
  g.SetModeloDF(TqmtModeloDF::moNFCe);
  EXPECT_EQ(g.ModeloDFCodigo(), 65);
  g.SetFormaEmissao(TqmtTipoEmissao::teSVCAN);
  EXPECT_EQ(g.FormaEmissaoCodigo(), 6);
  w.SetAmbiente(TqmtTipoAmbiente::taProducao);
  EXPECT_EQ(w.AmbienteCodigo(), 1);
  // Outer and inner blanks go and letters become capitals, so serial numbers written in different
  // ways compare equal.
  c.Certificados()->SetNumeroSerie("  0a 1b  ");
  EXPECT_EQ(c.Certificados()->NumeroSerie(), "0A1B");
  // A format without a placeholder, such as "Erro: %s" or the empty one, would say nothing about
  // the error, and the default takes its place. One placeholder is enough, as "%ID%" shows.
  for (auto [dado, esperado] : {std::pair{"Erro: %s", std::string(FORMATO_ALERTA_PADRAO)},
                                {"", std::string(FORMATO_ALERTA_PADRAO)},
                                {"%ID%", std::string("%ID%")},
                                {"Falta %DESCRICAO%", std::string("Falta %DESCRICAO%")}}) {
    g.SetFormatoAlerta(dado);
    EXPECT_EQ(g.FormatoAlerta(), esperado) << dado;
  }
}

TEST(Configuracoes, ProviderPresetsAndTheirRecognition) {
  // Without an owner there is no facade to refuse a kind, so the presets that need Windows can be
  // checked on any platform.
  TConfiguracoesNFe c(nullptr);
  TGeralConf& g = *c.Geral();
  using L = TSSLLib;
  using C = TSSLCryptLib;
  using H = TSSLHttpLib;
  using X = TSSLXmlSignLib;
  // The two Capicom rows differ only in the HTTP provider, WinINet against Indy, so recognising a
  // preset has to look at all three providers.
  struct {
    L lib;
    C crypt;
    H http;
    X xml;
  } presets[] = {{L::libOpenSSL, C::cryOpenSSL, H::httpOpenSSL, X::xsLibXml2},
                 {L::libCapicom, C::cryCapicom, H::httpWinINet, X::xsMsXmlCapicom},
                 {L::libCapicomMorvanSoap, C::cryCapicom, H::httpIndy, X::xsMsXmlCapicom},
                 {L::libWinCrypt, C::cryWinCrypt, H::httpWinHttp, X::xsLibXml2},
                 {L::libNone, C::cryNone, H::httpNone, X::xsNone}};
  for (const auto& p : presets) {
    g.SetSSLLib(p.lib);
    EXPECT_EQ(g.SSLLib(), p.lib);
    EXPECT_EQ(g.SSLCryptLib(), p.crypt);
    EXPECT_EQ(g.SSLHttpLib(), p.http);
    EXPECT_EQ(g.SSLXmlSignLib(), p.xml);
    // Setting the providers one by one is recognised as the same preset.
    g.SetSSLLib(L::libCustom);
    // An explicit libCustom stays, even though the providers last set were those of a preset;
    // recognition happens when a single provider is set.
    EXPECT_EQ(g.SSLLib(), L::libCustom);
    // Passing through cryNone makes the next call a real change in the rows with a cryptographic
    // provider.
    g.SetSSLCryptLib(C::cryNone);
    g.SetSSLCryptLib(p.crypt);
    g.SetSSLHttpLib(p.http);
    g.SetSSLXmlSignLib(p.xml);
    EXPECT_EQ(g.SSLLib(), p.lib);
  }
  g.SetSSLLib(L::libOpenSSL);
  // One provider that departs from the preset is enough for libCustom, and putting it back
  // restores libOpenSSL without calling SetSSLLib again.
  g.SetSSLHttpLib(H::httpWinHttp);
  EXPECT_EQ(g.SSLLib(), L::libCustom);
  g.SetSSLHttpLib(H::httpOpenSSL);
  EXPECT_EQ(g.SSLLib(), L::libOpenSSL);
}

TEST(Configuracoes, ThePasswordKeyComesFromTheClockAndStaysForTheSamePassword) {
  TQuilNFe nfe;
  // Test providers are needed because the certificate is loaded further down.
  test::UsarProvedoresDeTeste(nfe);
  TDFeSSL& ssl = nfe.SSL();
  TCertificadosConf& k = *nfe.Configuracoes()->Certificados();
  // The clock is held at a fixed instant, so the key taken from it is the same on each run.
  ScopedClock relogio(UTCToInstant(EncodeDateTime(2024, 3, 15, 12, 34, 56, 789)));
  k.SetSenha("minha senha");
  // The group and the facade both give the plain password back, whatever form they hold it in.
  EXPECT_EQ(k.Senha(), "minha senha");
  EXPECT_EQ(ssl.Senha(), "minha senha");
  // The same password again keeps the certificate; another unloads it.
  ssl.CarregarCertificado();
  k.SetSenha("minha senha");
  EXPECT_EQ(k.Senha(), "minha senha");
  EXPECT_TRUE(ssl.CertificadoLido());
  k.SetSenha("outra");
  EXPECT_EQ(k.Senha(), "outra");
  EXPECT_EQ(ssl.Senha(), "outra");
  EXPECT_FALSE(ssl.CertificadoLido());
  // A password with a character equal to its key character survives.
  k.SetSenha("123456789");
  EXPECT_EQ(k.Senha(), "123456789");
  EXPECT_EQ(ssl.Senha(), "123456789");
}

TEST(Configuracoes, ValuesReachTheFacadeAtOnce) {
  TQuilNFe nfe;
  TDFeSSL& ssl = nfe.SSL();
  // The makers must be in place before SetSSLLib below, which hands its choice to the facade at
  // once.
  test::InstalarProvedoresDeTeste(ssl);
  TConfiguracoesNFe& c = *nfe.Configuracoes();
  c.WebServices()->SetProxyHost("proxy");
  c.WebServices()->SetProxyPort("8080");
  c.WebServices()->SetProxyUser("eu");
  c.WebServices()->SetProxyPass("pw");
  c.WebServices()->SetTimeOut(9000);
  c.WebServices()->SetTimeOutPorThread(true);
  c.WebServices()->SetSSLType(TSSLType::LT_TLSv1_3);
  c.WebServices()->SetCertificadosCA("/etc/ssl/autoridades");
  // A small bound other than the default, so that the reset to 64 MiB shows both in the group and
  // in the facade.
  c.WebServices()->SetTamanhoMaximoResposta(1000);
  EXPECT_EQ(ssl.CertificadosCA(), "/etc/ssl/autoridades");
  EXPECT_EQ(ssl.TamanhoMaximoResposta(), 1000);
  // Nothing, or less, is the default again.
  c.WebServices()->SetTamanhoMaximoResposta(0);
  EXPECT_EQ(c.WebServices()->TamanhoMaximoResposta(), int64_t{64} << 20);
  EXPECT_EQ(ssl.TamanhoMaximoResposta(), int64_t{64} << 20);
  EXPECT_EQ(ssl.ProxyHost(), "proxy");
  EXPECT_EQ(ssl.ProxyPort(), "8080");
  EXPECT_EQ(ssl.ProxyUser(), "eu");
  EXPECT_EQ(ssl.ProxyPass(), "pw");
  EXPECT_EQ(ssl.TimeOut(), 9000);
  EXPECT_TRUE(ssl.TimeOutPorThread());
  EXPECT_EQ(ssl.SSLType(), TSSLType::LT_TLSv1_3);
  c.Certificados()->SetURLPFX("u");
  EXPECT_EQ(ssl.URLPFX(), "u");
  c.Certificados()->SetArquivoPFX("a.pfx");
  EXPECT_EQ(ssl.ArquivoPFX(), "a.pfx");
  c.Certificados()->SetDadosPFX("bytes");
  EXPECT_EQ(ssl.DadosPFX(), "bytes");
  c.Certificados()->SetNumeroSerie("ab 12");
  EXPECT_EQ(c.Certificados()->NumeroSerie(), "AB12");
  // The facade receives the cleaned form, AB12, not the text as it was typed.
  EXPECT_EQ(ssl.NumeroSerie(), "AB12");
  // A certificate comes from one source: choosing it by serial number empties the bytes handed
  // over just before.
  EXPECT_EQ(ssl.DadosPFX(), "");
  // One preset sends three separate choices to the facade.
  c.Geral()->SetSSLLib(TSSLLib::libOpenSSL);
  EXPECT_EQ(ssl.SSLCryptLib(), TSSLCryptLib::cryOpenSSL);
  EXPECT_EQ(ssl.SSLHttpLib(), TSSLHttpLib::httpOpenSSL);
  EXPECT_EQ(ssl.SSLXmlSignLib(), TSSLXmlSignLib::xsLibXml2);
  // A provider the facade refuses leaves the group as it was.
  EXPECT_NE(MessageOf([&] { c.Geral()->SetSSLXmlSignLib(TSSLXmlSignLib::xsXmlSec); }), "(no error)");
  EXPECT_EQ(c.Geral()->SSLXmlSignLib(), TSSLXmlSignLib::xsLibXml2);
  EXPECT_EQ(c.Geral()->SSLLib(), TSSLLib::libOpenSSL);
  // So does a kind the program installed no maker for.
  TQuilNFe semProvedores;
  // The cryptographic provider is the one named in the message, and neither side keeps it: the
  // group and the facade both still say cryNone.
  EXPECT_EQ(MessageOf([&] { semProvedores.Configuracoes()->Geral()->SetSSLLib(TSSLLib::libOpenSSL); }),
            "Suporte a \"cryOpenSSL\" foi desativado por compilação");
  EXPECT_EQ(semProvedores.Configuracoes()->Geral()->SSLCryptLib(), TSSLCryptLib::cryNone);
  EXPECT_EQ(semProvedores.SSL().SSLCryptLib(), TSSLCryptLib::cryNone);
}

TEST(Configuracoes, AssignCopiesEveryValue) {
  TQuilNFe origem;
  test::InstalarProvedoresDeTeste(origem.SSL());
  Preencher(*origem.Configuracoes());
  TQuilNFe destino;
  test::InstalarProvedoresDeTeste(destino.SSL());
  // Both arguments have the NF-e type, so the fields of the derived groups are copied along with
  // the base ones.
  destino.Configuracoes()->Assign(origem.Configuracoes());
  EXPECT_EQ(Valores(*destino.Configuracoes()), Valores(*origem.Configuracoes()));

  // Through the base type only the base fields travel.
  TQuilNFe base;
  test::InstalarProvedoresDeTeste(base.SSL());
  // Both the target and the source are seen through the base type, so the base Assign runs even
  // though both objects are NF-e configurations.
  TConfiguracoes* comoBase = base.Configuracoes();
  comoBase->Assign(static_cast<const TConfiguracoes*>(origem.Configuracoes()));
  EXPECT_EQ(base.Configuracoes()->WebServices()->UF(), "RJ");
  EXPECT_EQ(base.Configuracoes()->Geral()->SSLLib(), TSSLLib::libOpenSSL);
  // The source holds moNFCe and /dados/nfe, so these two checks would fail if NF-e fields were
  // copied too. UF, provider and general folder belong to the base and do arrive.
  EXPECT_EQ(base.Configuracoes()->Geral()->ModeloDF(), TqmtModeloDF::moNFe);
  EXPECT_EQ(base.Configuracoes()->Arquivos()->PathNFe(), "");
  EXPECT_EQ(base.Configuracoes()->Arquivos()->GetPathSalvar(), "/dados/docs/");
}

// One variant of the round trip. nome becomes part of the test name, and sessao is the INI
// section, where an empty one means that part of the groups is not stored.
struct IniCase {
  const char* nome;
  const char* sessao;
  const char* chave;  // ChaveCryptINI
};

class ConfiguracoesIni : public ::testing::TestWithParam<IniCase> {};

TEST_P(ConfiguracoesIni, WritingThenReadingReproducesEveryValue) {
  const IniCase caso = GetParam();
  test::TempDir dir;
  const std::string arquivo = dir.File("conf.ini");
  TQuilNFe origem;
  test::InstalarProvedoresDeTeste(origem.SSL());
  // Section and key are set before writing, and again with the same values on the reading side:
  // they decide where the values go and how the secrets are encoded.
  origem.Configuracoes()->SetSessaoIni(caso.sessao);
  origem.Configuracoes()->SetChaveCryptINI(caso.chave);
  Preencher(*origem.Configuracoes());
  {
    // The file is kept in memory, so nothing reaches the disk before UpdateFile. The braces end
    // this object before the file is opened again for reading.
    TMemIniFile ini(arquivo);
    origem.Configuracoes()->GravarIni(ini);
    ini.UpdateFile();
  }
  TQuilNFe destino;
  test::InstalarProvedoresDeTeste(destino.SSL());
  destino.Configuracoes()->SetSessaoIni(caso.sessao);
  destino.Configuracoes()->SetChaveCryptINI(caso.chave);
  TMemIniFile ini(arquivo);
  // The target starts from the defaults, so a value the file failed to carry shows up as a
  // difference.
  destino.Configuracoes()->LerIni(ini);
  auto esperado = Valores(*origem.Configuracoes());
  auto lido = Valores(*destino.Configuracoes());
  // The expectation is adjusted instead of the comparison: fields that do not travel must come
  // back as defaults, and the others must still match the source.
  if (std::string(caso.sessao).empty()) {
    // Without a section only the "DFe" and "Proxy" keys travel, and the
    // NF-e keys, which go to the nameless section.
    const std::vector<std::string> soSessao = {"FormaEmissao",
                                               "Salvar",
                                               "ExibirErroSchema",
                                               "FormatoAlerta",
                                               "RetirarAcentos",
                                               "RetirarEspacos",
                                               "IdentarXML",
                                               "ValidarDigest",
                                               "Ambiente",
                                               "SalvarWS",
                                               "TimeOut",
                                               "TimeOutPorThread",
                                               "Visualizar",
                                               "AjustaAguardaConsultaRet",
                                               "AguardarConsultaRet",
                                               "IntervaloTentativas",
                                               "Tentativas",
                                               "SSLType",
                                               "QuebradeLinha",
                                               "CertificadosCA",
                                               "TamanhoMaximoResposta",
                                               "PathSalvar",
                                               "PathSchemas",
                                               "IniServicos",
                                               "SalvarArq",
                                               "AdicionarLiteral",
                                               "SepararPorCNPJ",
                                               "SepararPorIE",
                                               "SepararPorModelo",
                                               "SepararPorAno",
                                               "SepararPorMes",
                                               "SepararPorDia",
                                               "Download.PathDownload",
                                               "Download.SepararPorNome",
                                               "IdCSRT",
                                               "CSRT"};
    // The temporary component lives to the end of this statement, and Valores returns copies of
    // the texts, so nothing refers to it afterwards.
    auto padrao = Valores(*TQuilNFe().Configuracoes());
    // The three vectors have the same fields in the same order, so one index serves them all. For
    // FormaEmissao, teSVCRS in the source is replaced by the default, while UF is not in the list
    // and stays RJ.
    for (size_t i = 0; i < esperado.size(); ++i)
      if (std::find(soSessao.begin(), soSessao.end(), esperado[i].first) != soSessao.end())
        esperado[i].second = padrao[i].second;
  }
  EXPECT_EQ(lido, esperado);
}

// The lambda names the tests after nome, so the names may hold only characters GoogleTest accepts
// in a test name.
INSTANTIATE_TEST_SUITE_P(Variantes, ConfiguracoesIni,
                         ::testing::Values(IniCase{"ComSessao", "NFe", ""}, IniCase{"ComChave", "NFe", "ch4ve"},
                                           IniCase{"SemSessao", "", ""}),
                         [](const auto& p) { return std::string(p.param.nome); });

// The file holds the certificate with its key and the passwords: it is its
// owner's alone whatever the umask grants, written once (TMemIniFile) or
// at every key (TIniFile), over a file others could read.
TEST(Configuracoes, TheIniFileIsItsOwnersAlone) {
  test::TempDir dir;
  // With a umask of zero the system takes no permission bits away, so 0600 can come only from the
  // code that writes the file.
  test::ScopedUmask mask(0);
  TQuilNFe nfe;
  test::InstalarProvedoresDeTeste(nfe.SSL());
  Preencher(*nfe.Configuracoes());
  for (const bool emMemoria : {true, false}) {
    const std::string arquivo = dir.File(emMemoria ? "mem.ini" : "ini.ini");
    // The file exists beforehand, so the test covers rewriting a file with wider permissions and
    // not just creating one.
    test::WriteFile(arquivo, "[Outra]\r\nChave=1\r\n");
    if (emMemoria) {
      TMemIniFile ini(arquivo);
      nfe.Configuracoes()->GravarIni(ini);
      ini.UpdateFile();
    } else {
      // No UpdateFile here: this class writes to the file itself as the keys are set.
      TIniFile ini(arquivo);
      nfe.Configuracoes()->GravarIni(ini);
    }
    EXPECT_EQ(test::PermissionsOf(arquivo), 0600u) << arquivo;
  }
}

// The configuration kept where the user keeps it, through a link of the
// user's (cfg/app.ini -> ../dot/app.ini, 0600): read through the link,
// written again through it by GravarIni, once (TMemIniFile) or at every
// key (TIniFile); the link stays a link, the file it leads to takes the
// values and stays its owner's alone, and nothing is left beside either.
TEST(Configuracoes, TheIniFileIsSavedThroughTheUsersLink) {
  namespace fs = std::filesystem;
  // Permissions come from the code under test alone, so a replacement file created without care
  // would show in the check for 0600.
  test::ScopedUmask mask(0);
  for (const bool emMemoria : {true, false}) {
    SCOPED_TRACE(emMemoria ? "TMemIniFile" : "TIniFile");
    test::TempDir dir;
    fs::create_directories(dir.File("dot"));
    fs::create_directories(dir.File("cfg"));
    test::WriteFile(dir.File("dot/app.ini"), "[Outra]\r\nChave=1\r\n");
    // Needed because of the umask above, under which the new file would be open to others before
    // the test begins.
    ASSERT_EQ(::chmod(dir.File("dot/app.ini").c_str(), 0600), 0);
    // The target is relative and is resolved from cfg, where the link stands, not from the working
    // directory.
    fs::create_symlink("../dot/app.ini", dir.File("cfg/app.ini"));
    const std::string arquivo = dir.File("cfg/app.ini");
    TQuilNFe origem;
    test::InstalarProvedoresDeTeste(origem.SSL());
    Preencher(*origem.Configuracoes());
    if (emMemoria) {
      TMemIniFile ini(arquivo);
      // The existing key is read first, which proves that opening follows the link before anything
      // is written.
      EXPECT_EQ(ini.ReadString("Outra", "Chave", ""), "1");
      origem.Configuracoes()->GravarIni(ini);
      ini.UpdateFile();
    } else {
      TIniFile ini(arquivo);
      EXPECT_EQ(ini.ReadString("Outra", "Chave", ""), "1");
      origem.Configuracoes()->GravarIni(ini);
    }
    EXPECT_TRUE(fs::is_symlink(arquivo));
    // The text of the link is compared too: a link recreated with an absolute path would still be
    // a link.
    EXPECT_EQ(fs::read_symlink(arquivo), "../dot/app.ini");
    EXPECT_EQ(test::PermissionsOf(dir.File("dot/app.ini")), 0600u);
    // One entry in each folder: the link in cfg and the file in dot. A temporary file left by the
    // save would make it two.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.File("cfg")), {}), 1);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.File("dot")), {}), 1);
    // A separate component reads the file through the link again, so the comparison rests on what
    // is on disk.
    TQuilNFe destino;
    test::InstalarProvedoresDeTeste(destino.SSL());
    TMemIniFile lida(arquivo);
    // A section the configuration does not know survives the rewrite.
    EXPECT_EQ(lida.ReadString("Outra", "Chave", ""), "1");
    destino.Configuracoes()->LerIni(lida);
    EXPECT_EQ(Valores(*destino.Configuracoes()), Valores(*origem.Configuracoes()));
  }
}

// python3's configparser reads the written file: the sections and keys in the
// order of the file form, the password as plain Base64 without an INI key,
// the proxy password scrambled under the proxy host.
TEST(Configuracoes, ConfigparserFindsTheSectionsAndKeys) {
  test::TempDir dir;
  const std::string arquivo = dir.File("conf.ini");
  TQuilNFe nfe;
  test::InstalarProvedoresDeTeste(nfe.SSL());
  // The values set here have accents, % signs and raw bytes, which the script has to get back
  // through another reader.
  Preencher(*nfe.Configuracoes());
  {
    TMemIniFile ini(arquivo);
    nfe.Configuracoes()->GravarIni(ini);
    ini.UpdateFile();
  }
  // Interpolation is off because the alert format holds % signs, and optionxform keeps the case of
  // the keys. The proxy password is undone by XOR with the host bytes, repeated as needed; a byte
  // equal to its key byte is left alone, as XOR would make it zero. With host proxy.local the
  // first letter s (0x73) meets p (0x70) and is stored as 0x03. The decoded text is UTF-8, while
  // the certificate password is cp1252.
  const std::string script = R"(
import base64, configparser, sys
c = configparser.ConfigParser(interpolation=None)
c.optionxform = str
c.read(sys.argv[1], encoding='cp1252')
for s in c.sections():
  print('[' + s + ']', ','.join(c[s].keys()))
print('Senha', base64.b64decode(c['DFe']['Senha']).decode('cp1252'))
host = c['Proxy']['Servidor'].encode('cp1252')
p = bytearray(base64.b64decode(c['Proxy']['Senha']))
for i in range(len(p)):
  k = host[i % len(host)]
  if p[i] != k: p[i] ^= k
print('ProxySenha', p.decode('utf-8'))
print('DadosPFX', base64.b64decode(c['DFe']['DadosPFX']).hex())
)";
  const auto linhas = test::Lines(test::RunPython(script, {arquivo}).Output);
  // The order of the keys is checked along with their names. ForcarGerarTagRejeicao938 has the key
  // TagNT2018005, and the PFX bytes come back whole, with the zero in the middle. Adding or moving
  // a key in the INI form means changing this list.
  const std::vector<std::string> esperadas = {
      "[DFe] SSLCryptLib,SSLHttpLib,SSLXmlSignLib,UF,TimeZone.Modo,TimeZone.Str,URLPFX,ArquivoPFX,DadosPFX,Senha,"
      "NumeroSerie,VerificarValidade",
      "[NFe] FormaEmissao,SalvarGer,ExibirErroSchema,FormatoAlerta,RetirarAcentos,RetirarEspacos,IdentarXML,"
      "ValidarDigest,IdCSC,CSC,ModeloDF,VersaoDF,AtualizarXMLCancelado,VersaoQRCode,CamposFatObrigatorios,"
      "TagNT2018005,ForcarGerarTagRejeicao906,Ambiente,SalvarWS,Timeout,TimeoutPorThread,Visualizar,"
      "AjustaAguardaConsultaRet,AguardarConsultaRet,IntervaloTentativas,Tentativas,SSLType,QuebradeLinha,"
      "CertificadosCA,TamanhoMaximoResposta,PathSalvar,PathSchemas,IniServicos,SalvarArq,AdicionarLiteral,"
      "SepararPorCNPJ,SepararPorIE,SepararPorModelo,SepararPorAno,"
      "SepararPorMes,SepararPorDia,Download.PathDownload,Download.SepararPorNome,SalvarEvento,"
      "SalvarApenasNFeProcessadas,EmissaoPathNFe,NormatizarMunicipios,PathNFe,PathInu,PathEvento,"
      "PathArquivoMunicipios,IdCSRT,CSRT",
      "[Proxy] Servidor,Porta,Usuario,Senha",
      "Senha minha senha",
      "ProxySenha s3nh@ç",
      "DadosPFX 308200ff01",
  };
  EXPECT_EQ(linhas, esperadas);
}

TEST(Configuracoes, WithoutASectionOnlyTheDFeAndProxyKeysOfTheBaseGroups) {
  test::TempDir dir;
  const std::string arquivo = dir.File("conf.ini");
  // The base class without an owner has an empty section name, so its groups have nowhere to put
  // the keys that depend on it.
  TConfiguracoes c(nullptr);
  {
    TMemIniFile ini(arquivo);
    c.GravarIni(ini);
    ini.UpdateFile();
  }
  const std::string script = R"(
import configparser, sys
c = configparser.ConfigParser(interpolation=None)
c.optionxform = str
c.read(sys.argv[1])
print(' '.join(c.sections()))
)";
  // The joined names prove both that the two fixed sections are there and that no third one was
  // written.
  EXPECT_EQ(test::RunPython(script, {arquivo}).Output, "DFe Proxy\n");
}

TEST(Configuracoes, MalformedIniValuesLeaveTheDefaults) {
  // An empty file name gives an INI that lives in memory; the lines are put in directly.
  TMemIniFile ini("");
  // The bad values are of several kinds: text where a number belongs, enum numbers out of range
  // such as SSLHttpLib=99, an unknown UF, and 99999999999, which is above the 32-bit limit of
  // 4294967295. Tentativas=0 ends at the default 5 and the negative interval at 1000.
  TStringList linhas{"[DFe]",
                     "SSLCryptLib=muitos",
                     "SSLHttpLib=99",
                     "SSLXmlSignLib=-1",
                     "UF=Sao Paulo",
                     "TimeZone.Modo=7",
                     "DadosPFX=",
                     "[NFe]",
                     "FormaEmissao=x",
                     "ModeloDF=2",
                     "VersaoDF=",
                     "Ambiente=5",
                     "Timeout=rapido",
                     "Tentativas=0",
                     "IntervaloTentativas=-5",
                     "AguardarConsultaRet=99999999999",
                     "SSLType=8",
                     "TagNT2018005=4",
                     "SalvarGer=talvez",
                     "IdCSRT=um"};
  ini.SetStrings(linhas);
  TQuilNFe nfe;
  test::InstalarProvedoresDeTeste(nfe.SSL());
  TConfiguracoesNFe& c = *nfe.Configuracoes();
  // Taken before reading, so the comparison also catches a bad value that was replaced by
  // something other than what was there.
  const auto antes = Valores(c);
  c.LerIni(ini);
  EXPECT_EQ(Valores(c), antes);
}

// Keys the file does not hold keep the values set in code, the passwords
// and the PFX data as every other.
TEST(Configuracoes, KeysTheIniDoesNotHoldKeepTheirValues) {
  TMemIniFile ini("");
  // All three sections are present and hold one key each, so the missing keys are really looked up
  // in sections that exist.
  ini.SetStrings(TStringList{"[DFe]", "UF=MG", "[Proxy]", "Servidor=p", "[NFe]", "Ambiente=1"});
  TQuilNFe nfe;
  test::InstalarProvedoresDeTeste(nfe.SSL());
  TConfiguracoesNFe& c = *nfe.Configuracoes();
  c.Certificados()->SetSenha("senha do código");
  c.Certificados()->SetDadosPFX("pfx do código");
  c.WebServices()->SetProxyPass("proxy do código");
  c.LerIni(ini);
  // An absent key must not be read as an empty value, which would wipe secrets set in code. The
  // proxy password stays even though the file brings a new host.
  EXPECT_EQ(c.Certificados()->Senha(), "senha do código");
  EXPECT_EQ(c.Certificados()->DadosPFX(), "pfx do código");
  EXPECT_EQ(c.WebServices()->ProxyPass(), "proxy do código");
  // The facade keeps the password too, so a certificate can still be opened after the INI was
  // read.
  EXPECT_EQ(nfe.SSL().Senha(), "senha do código");
  EXPECT_EQ(c.WebServices()->UF(), "MG");
}

// A bound on answers that is no number is refused at reading, naming its
// key; nothing of its group is read then. A number is taken.
TEST(Configuracoes, ABadAnswerBoundInTheIniIsRefused) {
  TQuilNFe nfe;
  test::InstalarProvedoresDeTeste(nfe.SSL());
  TConfiguracoesNFe& c = *nfe.Configuracoes();
  // The empty value is refused like text, and "12kb" shows that a number followed by letters does
  // not count as 12.
  for (const std::string valor : {"abc", "", "12kb"}) {
    TMemIniFile ini("");
    ini.SetStrings(TStringList{"[DFe]", "UF=MG", "[NFe]", "TamanhoMaximoResposta=" + valor});
    EXPECT_EQ(MessageOf([&] { c.LerIni(ini); }), "Valor inválido no INI para TamanhoMaximoResposta: \"" + valor + "\"");
    EXPECT_EQ(c.WebServices()->TamanhoMaximoResposta(), kTamanhoMaximoRespostaPadrao);
    // UF belongs to the same group and has a good value in the file, yet it is not taken: the
    // bound is checked before the group changes.
    EXPECT_NE(c.WebServices()->UF(), "MG");
  }
  TMemIniFile ini("");
  // Blanks around the number are accepted; 1048576 is 1 MiB, and it reaches the facade as well.
  ini.SetStrings(TStringList{"[NFe]", "TamanhoMaximoResposta= 1048576 "});
  c.LerIni(ini);
  EXPECT_EQ(c.WebServices()->TamanhoMaximoResposta(), 1048576);
  EXPECT_EQ(nfe.SSL().TamanhoMaximoResposta(), 1048576);
}

TEST(Configuracoes, AManualTimeZoneIsValidatedWhenRead) {
  TMemIniFile ini("");
  // "-3:00" has five characters where the form -03:00 needs six. Mode 2 selects the manual zone,
  // for which the text is checked.
  ini.SetStrings(TStringList{"[DFe]", "UF=MG", "TimeZone.Modo=2", "TimeZone.Str=-3:00", "[Proxy]", "Servidor=p"});
  TQuilNFe nfe;
  test::InstalarProvedoresDeTeste(nfe.SSL());
  // Reading stops at the bad zone with an error, unlike the malformed values that fall back to
  // defaults in silence.
  EXPECT_EQ(MessageOf([&] { nfe.Configuracoes()->LerIni(ini); }), "Tamanho de TimeZone deve ser 6. Ex: -03:00");
  // What was read before it stays.
  EXPECT_EQ(nfe.Configuracoes()->WebServices()->UF(), "MG");
}

TEST(Configuracoes, LerParamsTakesTheLinesOfAFile) {
  TQuilNFe nfe;
  test::InstalarProvedoresDeTeste(nfe.SSL());
  // A missing file is an error that names the path, not an empty list.
  EXPECT_EQ(MessageOf([&] { nfe.Configuracoes()->LerParams("/nao/existe.ini"); }),
            "Arquivo de Parâmetro não encontrado: /nao/existe.ini");
  test::TempDir dir;
  test::WriteFile(dir.File("p.ini"), "[NFe_SP_P]\r\nNfeStatusServico_4.00=https://x\r\n");
  nfe.Configuracoes()->LerParams(dir.File("p.ini"));
  // The lines are kept as they are, section header included, with only the line ends removed; they
  // are not split into keys and values.
  EXPECT_EQ(nfe.Configuracoes()->WebServices()->Params().ToVector(),
            (std::vector<std::string>{"[NFe_SP_P]", "NfeStatusServico_4.00=https://x"}));
}

}  // namespace
}  // namespace quil
