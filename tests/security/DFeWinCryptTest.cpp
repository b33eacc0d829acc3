// The platform-store provider: folder stores, PFX data, the certificate's
// data, digests and signatures, the export with its chain, against what
// the openssl command line says of the same files.
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>

#include <filesystem>
#include <string>
#include <vector>

#include "foundation/runtime/DateTime.h"
#include "foundation/runtime/NumberText.h"
#include "foundation/runtime/Utf8.h"
#include "nfe/component/DFeException.h"
#include "security/DFeWinCrypt.h"
#include "tests/common/Errors.h"
#include "tests/security/CertificadosDeTeste.h"
#include "tests/security/DFeWinCryptLojasTest.h"

namespace quil {
namespace {

using test::EntradaDeTeste;
using test::FacadeDaLoja;
using test::LojasDeTeste;
using test::MessageOf;
using test::OpenSSLProgram;

using test::TChaveDaEntrada;

std::string Hexa(const std::string& Bytes) {
  std::string texto;
  for (unsigned char c : Bytes) texto += IntToHex(static_cast<int64_t>(c), 2);
  return texto;
}

using test::DepoisDoIgual;

TEST(DFeWinCrypt, LoadsBySerialInEveryFormOfTheNumber) {
  LojasDeTeste lojas;
  EntradaDeTeste outra;
  outra.Nome = "outra";
  outra.Serie = "0x1234";
  lojas.Adicionar("usuario", "My", outra);
  EntradaDeTeste alta;
  alta.Serie = "0x80ABCDEF";
  lojas.Adicionar("usuario", "My", alta);
  for (const std::string serie : {"80ABCDEF", "0080ABCDEF", "00 80 ab cd ef", "80abcdef", " 0080ABCDEF "}) {
    SCOPED_TRACE(serie);
    FacadeDaLoja f;
    f.SSL.SetNumeroSerie(serie);
    f.SSL.SetSenha(alta.Senha);
    f.SSL.CarregarCertificado();
    // The platform's form keeps the sign byte.
    EXPECT_EQ(f.SSL.CertNumeroSerie(), "0080ABCDEF");
    EXPECT_EQ(f.SSL.CertTipo(), TSSLTipoCertificado::tpcA1);
  }
  FacadeDaLoja f;
  f.SSL.SetNumeroSerie("1234");
  f.SSL.SetSenha(outra.Senha);
  f.SSL.CarregarCertificado();
  EXPECT_EQ(f.SSL.CertNumeroSerie(), "1234");
  f.SSL.SetNumeroSerie("80ABCDEE");
  EXPECT_EQ(MessageOf([&] { f.SSL.CarregarCertificado(); }), "Certificado Série: \"80ABCDEE\", não encontrado!");
  EXPECT_FALSE(f.SSL.CertificadoLido());
}

TEST(DFeWinCrypt, TheDataOfTheCertificateIsWhatOpenSSLSays) {
  LojasDeTeste lojas;
  EntradaDeTeste e;
  e.Sujeito = "/C=BR/O=Quil, Teste/OU=Unidade/CN=EMPRESA TESTE LTDA:06157250000116";
  lojas.Adicionar("usuario", "My", e);
  const std::string pem = lojas.Dir.File("usuario/My/empresa.pem");
  const auto x509 = [&](const std::string& AOpcoes) {
    return Trim(test::Shell(OpenSSLProgram + " x509 -in '" + pem + "' -noout " + AOpcoes));
  };
  FacadeDaLoja f;
  f.SSL.SetNumeroSerie("1A2B3C");
  f.SSL.SetSenha(e.Senha);
  f.SSL.CarregarCertificado();
  const TDadosCertificado& d = f.SSL.DadosCertificado();
  EXPECT_EQ(d.NumeroSerie(), DepoisDoIgual(x509("-serial")));
  std::string impressao = DepoisDoIgual(x509("-fingerprint -sha1"));
  std::erase(impressao, ':');
  EXPECT_EQ(d.ThumbPrint(), impressao);
  // The platform's order: the last part first; a value with a comma quoted.
  EXPECT_EQ(d.SubjectName(), "CN=EMPRESA TESTE LTDA:06157250000116, OU=Unidade, O=\"Quil, Teste\", C=BR");
  EXPECT_EQ(d.IssuerName(), d.SubjectName());
  EXPECT_EQ(d.RazaoSocial(), "EMPRESA TESTE LTDA");
  EXPECT_EQ(d.CNPJ(), "06157250000116");
  EXPECT_EQ(d.DER64base(), Trim(test::Shell(OpenSSLProgram + " x509 -in '" + pem + "' -outform DER | base64 -w0")));
  // Validity in local time, as python converts openssl's UTC dates.
  const auto local = [&](const std::string& AOpcao) {
    const std::string utc = DepoisDoIgual(x509(AOpcao));
    return Trim(test::RunPython("import sys,datetime\n"
                                "d=datetime.datetime.strptime(sys.argv[1],'%b %d %H:%M:%S %Y GMT').replace("
                                "tzinfo=datetime.timezone.utc).astimezone()\n"
                                "print(d.strftime('%d/%m/%Y %H:%M:%S'))",
                                {utc})
                    .Output);
  };
  EXPECT_EQ(FormatDateTime("dd/mm/yyyy hh:nn:ss", d.DataVenc()), local("-enddate"));
  EXPECT_EQ(FormatDateTime("dd/mm/yyyy hh:nn:ss", d.DataInicioValidade()), local("-startdate"));
  EXPECT_EQ(f.SSL.SSLCryptClass().Versao().rfind("crypt32.dll ", 0), 0u);
}

TEST(DFeWinCrypt, TheTaxNumberComesFromTheAlternativeNames) {
  struct Caso {
    std::string Sujeito, Nomes, CNPJ;
  };
  const std::vector<Caso> casos = {
      {"/C=BR/CN=EMPRESA SEM NUMERO", "otherName:2.16.76.1.3.3;OCTETSTRING:06157250000116", "06157250000116"},
      {"/C=BR/CN=EMPRESA SEM NUMERO", "otherName:2.16.76.1.3.3;UTF8:06157250000116", "06157250000116"},
      // A person's data: birth date (8), CPF (11), then more.
      {"/C=BR/CN=FULANO DE TAL",
       "otherName:2.16.76.1.3.1;OCTETSTRING:0101198090483926086000000000000000000000000000000", "90483926086"},
      {"/C=BR/CN=FULANO DE TAL",
       "otherName:2.16.76.1.3.6;OCTETSTRING:000000000000,otherName:2.16.76.1.3.1;OCTETSTRING:"
       "0101198090483926086000000000000000000000000000000",
       "90483926086"},
      {"/C=BR/CN=NINGUEM", "DNS:exemplo.com.br", ""},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.Nomes);
    LojasDeTeste lojas;
    EntradaDeTeste e;
    e.Sujeito = c.Sujeito;
    e.NomesAlternativos = c.Nomes;
    e.Chave = TChaveDaEntrada::Nenhuma;
    lojas.Adicionar("usuario", "My", e);
    FacadeDaLoja f;
    f.SSL.LerCertificadosStore();
    ASSERT_EQ(f.SSL.ListaCertificados().Count(), 1);
    EXPECT_EQ(f.SSL.ListaCertificados().Objects(0)->CNPJ(), c.CNPJ);
  }
}

TEST(DFeWinCrypt, ListingReadsEveryCertificateWithoutItsKey) {
  LojasDeTeste lojas;
  for (const std::string nome : {"b", "a", "c"}) {
    EntradaDeTeste e;
    e.Nome = nome;
    e.Serie = "0x0" + nome;
    e.Sujeito = "/C=BR/CN=" + nome;
    e.Chave = nome == "c" ? TChaveDaEntrada::Nenhuma : TChaveDaEntrada::Cifrada;
    lojas.Adicionar("usuario", "My", e);
  }
  test::WriteFile(lojas.Dir.File("usuario/My/leiame.pem"), "não é um certificado");
  FacadeDaLoja f;
  f.SSL.LerCertificadosStore();
  ASSERT_EQ(f.SSL.ListaCertificados().Count(), 3);
  for (int i = 0; i < 3; ++i) {
    const TDadosCertificado& d = *f.SSL.ListaCertificados().Objects(i);
    EXPECT_EQ(d.SubjectName(), std::string("CN=") + "abc"[i] + ", C=BR");
    EXPECT_EQ(d.Tipo(), TSSLTipoCertificado::tpcDesconhecido);
  }
  EXPECT_FALSE(f.SSL.CertificadoLido());
}

TEST(DFeWinCrypt, TheMachineStoreAndTheUsersStoreAreApart) {
  LojasDeTeste lojas;
  EntradaDeTeste usuario;
  usuario.Sujeito = "/C=BR/CN=DO USUARIO";
  lojas.Adicionar("usuario", "My", usuario);
  EntradaDeTeste maquina;
  maquina.Sujeito = "/C=BR/CN=DA MAQUINA";
  lojas.Adicionar("maquina", "My", maquina);
  struct Caso {
    TSSLStoreLocation Local;
    std::string Nome;
  };
  for (const Caso& c : std::vector<Caso>{{TSSLStoreLocation::slLocalMachine, "CN=DA MAQUINA, C=BR"},
                                         {TSSLStoreLocation::slCurrentUser, "CN=DO USUARIO, C=BR"},
                                         {TSSLStoreLocation::slMemory, "CN=DO USUARIO, C=BR"},
                                         {TSSLStoreLocation::slActiveDirectory, "CN=DO USUARIO, C=BR"},
                                         {TSSLStoreLocation::slSmartCard, "CN=DO USUARIO, C=BR"}}) {
    SCOPED_TRACE(c.Nome);
    FacadeDaLoja f;
    f.SSL.SetStoreLocation(c.Local);
    f.SSL.SetNumeroSerie("1A2B3C");
    f.SSL.SetSenha(usuario.Senha);
    f.SSL.CarregarCertificado();
    EXPECT_EQ(f.SSL.CertSubjectName(), c.Nome);
  }
  FacadeDaLoja f;
  f.SSL.SetStoreLocation(TSSLStoreLocation::slLocalMachine);
  // A store nobody made is empty; a file in its place is no store.
  f.SSL.SetStoreName("Nova");
  f.SSL.LerCertificadosStore();
  EXPECT_EQ(f.SSL.ListaCertificados().Count(), 0);
  test::WriteFile(lojas.Dir.File("maquina/Outra"), "");
  f.SSL.SetStoreName("Outra");
  EXPECT_EQ(MessageOf([&] { f.SSL.LerCertificadosStore(); }),
            "TDFeWinCrypt. Erro ao abrir StoreName: Outra Location: 1");
  f.SSL.SetStoreName("../maquina");
  EXPECT_EQ(MessageOf([&] { f.SSL.LerCertificadosStore(); }),
            "TDFeWinCrypt. Erro ao abrir StoreName: ../maquina Location: 1");
  f.SSL.SetStoreName("..");
  EXPECT_EQ(MessageOf([&] { f.SSL.LerCertificadosStore(); }), "TDFeWinCrypt. Erro ao abrir StoreName: .. Location: 1");
  f.SSL.SetStoreName("");
  f.SSL.SetStoreLocation(TSSLStoreLocation::slSmartCard);
  EXPECT_EQ(MessageOf([&] { f.SSL.LerCertificadosStore(); }), "TDFeWinCrypt. Erro ao abrir StoreName:  Location: 4");
}

TEST(DFeWinCrypt, KeyFilesOpenWithThePasswordOrOnlyWhenPrivate) {
  struct Caso {
    TChaveDaEntrada Chave;
    int Modo;
    std::string Senha;
    std::string Erro;
  };
  LojasDeTeste base;
  const std::string arquivo = base.Dir.File("usuario/My/empresa.key");
  const std::vector<Caso> casos = {
      {TChaveDaEntrada::Cifrada, 0600, "senha da chave", ""},
      {TChaveDaEntrada::Cifrada, 0644, "senha da chave", ""},
      {TChaveDaEntrada::Cifrada, 0600, "outra senha", "O recipiente da chave não pôde ser aberto"},
      {TChaveDaEntrada::Aberta, 0600, "", ""},
      {TChaveDaEntrada::Aberta, 0644, "", "Chave privada sem senha com permissões abertas: " + arquivo},
      {TChaveDaEntrada::Aberta, 0640, "", "Chave privada sem senha com permissões abertas: " + arquivo},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.Erro);
    std::filesystem::remove_all(base.Dir.File("usuario"));
    EntradaDeTeste e;
    e.Chave = c.Chave;
    e.Modo = c.Modo;
    const std::string simples = base.Adicionar("usuario", "My", e);
    FacadeDaLoja f;
    f.SSL.SetNumeroSerie("1A2B3C");
    f.SSL.SetSenha(c.Senha);
    if (!c.Erro.empty()) {
      EXPECT_EQ(MessageOf([&] { f.SSL.CarregarCertificado(); }), c.Erro);
      EXPECT_FALSE(f.SSL.CertificadoLido());
      continue;
    }
    const std::string dados = "dados assinados";
    const std::string arquivoDosDados = base.Dir.File("dados");
    test::WriteFile(arquivoDosDados, dados);
    EXPECT_EQ(f.SSL.CalcHash(dados, TSSLDgst::dgstSHA256, TSSLHashOutput::outBinary, true),
              test::Run({OpenSSLProgram, "dgst", "-sha256", "-binary", "-sign", simples, arquivoDosDados}).Output);
  }
}

TEST(DFeWinCrypt, AWrongPfxPasswordLoadsNothing) {
  test::CertificadoDeTeste certificado;
  LojasDeTeste lojas;
  FacadeDaLoja f;
  f.SSL.SetDadosPFX(certificado.Bytes());
  f.SSL.SetSenha("errada");
  EXPECT_EQ(MessageOf([&] { f.SSL.CarregarCertificado(); }), "PFXDataToCertContextWinApi: Senha informada está errada");
  EXPECT_FALSE(f.SSL.CertificadoLido());
  EXPECT_EQ(f.SSL.DadosCertificado().NumeroSerie(), "");
}

TEST(DFeWinCrypt, UnloadingDeletesTheKeyOfPfxDataOnly) {
  LojasDeTeste lojas;
  EntradaDeTeste e;
  lojas.Adicionar("usuario", "My", e);
  test::CertificadoDeTeste certificado;
  TCryptKeyProvInfo daPfx, daLoja;
  {
    FacadeDaLoja f;
    f.SSL.SetDadosPFX(certificado.Bytes());
    f.SSL.SetSenha(certificado.Pedido.Senha);
    f.SSL.CarregarCertificado();
    EXPECT_EQ(f.SSL.CertTipo(), TSSLTipoCertificado::tpcA1);
    ASSERT_TRUE(CertGetKeyProvInfo(*f.SSL.CertContextWinApi(), daPfx));
    std::unique_ptr<TCryptProvWinApi> prov;
    EXPECT_TRUE(CryptAcquireContext(prov, daPfx.ContainerName, daPfx.ProvName, daPfx.ProvType, 0));
    f.SSL.DescarregarCertificado();
    EXPECT_FALSE(CryptAcquireContext(prov, daPfx.ContainerName, daPfx.ProvName, daPfx.ProvType, 0));
    EXPECT_EQ(GetLastError(), NTE_BAD_KEYSET);
  }
  FacadeDaLoja f;
  f.SSL.SetNumeroSerie("1A2B3C");
  f.SSL.SetSenha(e.Senha);
  f.SSL.CarregarCertificado();
  ASSERT_TRUE(CertGetKeyProvInfo(*f.SSL.CertContextWinApi(), daLoja));
  f.SSL.DescarregarCertificado();
  EXPECT_TRUE(std::filesystem::exists(daLoja.ContainerName));
  f.SSL.CarregarCertificado();
  EXPECT_FALSE(f.SSL.CalcHash("x", TSSLDgst::dgstSHA1, TSSLHashOutput::outBinary, true).empty());
}

// The store is the user's: a certificate and its key given by links to
// files kept elsewhere (as a dotfile manager keeps them) are listed and
// read where the links lead, and the key signs, its permissions judged on
// the file read; a key whose link leads nowhere leaves the certificate
// without its key (NTE_NO_KEY).
TEST(DFeWinCrypt, AStoreEntryGivenByLinksIsReadWhereTheyLead) {
  namespace fs = std::filesystem;
  LojasDeTeste lojas;
  EntradaDeTeste e;
  lojas.Adicionar("usuario", "My", e);
  const std::string pasta = lojas.Pasta("usuario", "My");
  test::TempDir guardados;
  for (const char* nome : {"empresa.pem", "empresa.key"}) {
    fs::rename(pasta + "/" + nome, guardados.File(nome));
    fs::create_symlink(guardados.File(nome), pasta + "/" + nome);
  }
  {
    FacadeDaLoja f;
    f.SSL.SetNumeroSerie("1A2B3C");
    f.SSL.SetSenha(e.Senha);
    f.SSL.CarregarCertificado();
    EXPECT_TRUE(f.SSL.CertificadoLido());
    EXPECT_FALSE(f.SSL.CalcHash("x", TSSLDgst::dgstSHA256, TSSLHashOutput::outBinary, true).empty());
  }
  fs::remove(guardados.File("empresa.key"));
  FacadeDaLoja f;
  f.SSL.SetNumeroSerie("1A2B3C");
  f.SSL.SetSenha(e.Senha);
  EXPECT_EQ(MessageOf([&] { f.SSL.CarregarCertificado(); }),
            "Falha em obter Provedor de Criptografia do Certificado. Erro: 8009000D");
}

// A signature of the test data with the 4096-bit key whose first byte is
// zero, found by signing counted texts with OpenSSL itself.
std::string DadosComAssinaturaQueComecaEmZero(const std::string& AChave) {
  FILE* arquivo = fopen(AChave.c_str(), "r");
  EVP_PKEY* chave = PEM_read_PrivateKey(arquivo, nullptr, nullptr, nullptr);
  fclose(arquivo);
  std::string achado;
  for (int i = 0; i < 5000 && achado.empty(); ++i) {
    const std::string dados = "dados " + std::to_string(i);
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    unsigned char assinatura[512];
    size_t n = sizeof assinatura;
    EVP_DigestSignInit(ctx, nullptr, EVP_sha256(), nullptr, chave);
    EVP_DigestSign(ctx, assinatura, &n, reinterpret_cast<const unsigned char*>(dados.data()), dados.size());
    EVP_MD_CTX_free(ctx);
    if (n == 512 && assinatura[0] == 0) achado = dados;
  }
  EVP_PKEY_free(chave);
  return achado;
}

TEST(DFeWinCrypt, DigestsAndSignaturesAreOpenSSLs) {
  LojasDeTeste lojas;
  EntradaDeTeste e;
  e.Bits = 4096;
  const std::string simples = lojas.Adicionar("usuario", "My", e);
  FacadeDaLoja f;
  f.SSL.SetNumeroSerie("1A2B3C");
  f.SSL.SetSenha(e.Senha);
  std::string dados;
  for (int i = 0; i < 70000; ++i) dados += static_cast<char>((i * 7 + i / 256) & 0xFF);
  const std::string arquivo = lojas.Dir.File("dados");
  test::WriteFile(arquivo, dados);
  struct Caso {
    TSSLDgst Digest;
    std::string Nome;
  };
  for (const Caso& c : std::vector<Caso>{{TSSLDgst::dgstMD5, "md5"},
                                         {TSSLDgst::dgstSHA, "sha1"},
                                         {TSSLDgst::dgstSHA1, "sha1"},
                                         {TSSLDgst::dgstSHA256, "sha256"},
                                         {TSSLDgst::dgstSHA512, "sha512"}}) {
    SCOPED_TRACE(c.Nome);
    const std::string resumo = test::Run({OpenSSLProgram, "dgst", "-" + c.Nome, "-binary", arquivo}).Output;
    const std::string assinatura =
        test::Run({OpenSSLProgram, "dgst", "-" + c.Nome, "-binary", "-sign", simples, arquivo}).Output;
    EXPECT_EQ(f.SSL.CalcHash(dados, c.Digest, TSSLHashOutput::outBinary), resumo);
    EXPECT_EQ(f.SSL.CalcHash(dados, c.Digest, TSSLHashOutput::outBinary, true), assinatura);
    EXPECT_TRUE(f.SSL.ValidarHash(dados, c.Digest, assinatura, true));
    EXPECT_FALSE(f.SSL.ValidarHash(dados + "x", c.Digest, assinatura, true));
    EXPECT_TRUE(f.SSL.ValidarHash(dados, c.Digest, "antes" + resumo + "depois"));
    EXPECT_FALSE(f.SSL.ValidarHash(dados, c.Digest, resumo.substr(1)));
  }
  EXPECT_EQ(MessageOf([&] { f.SSL.CalcHash(dados, TSSLDgst::dgstRMD160); }),
            "Digest dgstRMD160 não suportado em TDFeWinCrypt");

  // A signature whose first byte is zero keeps its whole length.
  const std::string comZero = DadosComAssinaturaQueComecaEmZero(simples);
  ASSERT_FALSE(comZero.empty());
  test::WriteFile(arquivo, comZero);
  const std::string assinatura =
      test::Run({OpenSSLProgram, "dgst", "-sha256", "-binary", "-sign", simples, arquivo}).Output;
  ASSERT_EQ(assinatura.size(), 512u);
  const std::string nossa = f.SSL.CalcHash(comZero, TSSLDgst::dgstSHA256, TSSLHashOutput::outBinary, true);
  EXPECT_EQ(nossa.size(), 512u);
  EXPECT_EQ(Hexa(nossa), Hexa(assinatura));
}

TEST(DFeWinCrypt, TheExportCarriesTheChainAndReadsBackWithOpenSSL) {
  LojasDeTeste lojas;
  // An authority and a certificate it issued, both in the store.
  const std::string pasta = lojas.Pasta("usuario", "My");
  const auto sh = [](const std::string& c) { return test::Shell(c + " 2>/dev/null"); };
  sh(OpenSSLProgram + " req -x509 -newkey rsa:2048 -nodes -days 30 -keyout '" + lojas.Dir.File("ac.key") + "' -out '" +
     pasta + "/0-ac.pem' -subj '/C=BR/CN=AC TESTE' -set_serial 7");
  sh(OpenSSLProgram + " req -newkey rsa:2048 -nodes -keyout '" + lojas.Dir.File("fim.key") + "' -out '" +
     lojas.Dir.File("fim.csr") + "' -subj '/C=BR/CN=EMPRESA FINAL:06157250000116'");
  sh(OpenSSLProgram + " x509 -req -in '" + lojas.Dir.File("fim.csr") + "' -CA '" + pasta + "/0-ac.pem' -CAkey '" +
     lojas.Dir.File("ac.key") + "' -set_serial 0x99 -days 30 -out '" + pasta + "/1-fim.pem'");
  sh(OpenSSLProgram + " pkcs8 -topk8 -in '" + lojas.Dir.File("fim.key") + "' -out '" + pasta +
     "/1-fim.key' -passout pass:segredo");
  FacadeDaLoja f;
  f.SSL.SetNumeroSerie("99");
  f.SSL.SetSenha("segredo");
  const std::string pfx = f.SSL.SSLCryptClass().CertPFXData();
  const std::string arquivo = lojas.Dir.File("saida.pfx");
  test::WriteFile(arquivo, pfx);
  const std::string info =
      test::Shell(OpenSSLProgram + " pkcs12 -info -in '" + arquivo + "' -passin pass:segredo -nodes 2>&1");
  EXPECT_NE(info.find("subject=C = BR, CN = EMPRESA FINAL:06157250000116"), std::string::npos) << info;
  EXPECT_NE(info.find("subject=C = BR, CN = AC TESTE"), std::string::npos) << info;
  EXPECT_NE(info.find("-----BEGIN PRIVATE KEY-----"), std::string::npos);
  // The same data once per load.
  EXPECT_EQ(f.SSL.SSLCryptClass().CertPFXData(), pfx);
}

TEST(DFeWinCrypt, TheSelectionDialogChoosesOrCancels) {
  LojasDeTeste lojas;
  lojas.AdicionarDuasParaEscolher();
  TCertSelecao vista;
  int resposta = 1;
  SetSeletorDeCertificado([&](const TCertSelecao& S) {
    vista = S;
    return resposta;
  });
  FacadeDaLoja f;
  f.SSL.SetSenha("senha da chave");
  EXPECT_EQ(f.SSL.SelecionarCertificado(), "0B");
  EXPECT_EQ(vista.Titulo, "Selecione um Certificado");
  EXPECT_EQ(vista.Texto, "Selecione o Certificado que deseja utilizar:");
  EXPECT_EQ(vista.ColunasOcultas, 22u);
  EXPECT_EQ(vista.Nomes, (std::vector<std::string>{"CN=a, C=BR", "CN=b, C=BR"}));
  EXPECT_EQ(f.SSL.NumeroSerie(), "0B");
  EXPECT_TRUE(f.SSL.CertificadoLido());
  EXPECT_EQ(f.SSL.CertSubjectName(), "CN=b, C=BR");
  resposta = -1;
  EXPECT_EQ(f.SSL.SelecionarCertificado(), "");
  EXPECT_FALSE(f.SSL.CertificadoLido());
  SetSeletorDeCertificado(nullptr);
  EXPECT_EQ(f.SSL.SelecionarCertificado(), "");
}

TEST(DFeWinCrypt, APublicCertificateIsReadWithoutCountingAsLoaded) {
  LojasDeTeste lojas;
  EntradaDeTeste e;
  lojas.Adicionar("usuario", "My", e);
  FacadeDaLoja f;
  f.SSL.SetNumeroSerie("1A2B3C");
  f.SSL.SetSenha(e.Senha);
  f.SSL.CarregarCertificado();
  const std::string der = f.SSL.DadosCertificado().DER64base();
  const std::string assinatura = f.SSL.CalcHash("abc", TSSLDgst::dgstSHA256, TSSLHashOutput::outBinary, true);
  FacadeDaLoja outro;
  EXPECT_TRUE(outro.SSL.CarregarCertificadoPublico(der));
  EXPECT_FALSE(outro.SSL.CertificadoLido());
  EXPECT_EQ(outro.SSL.DadosCertificado().NumeroSerie(), "1A2B3C");
  EXPECT_TRUE(outro.SSL.ValidarHash("abc", TSSLDgst::dgstSHA256, assinatura, true));
}

}  // namespace
}  // namespace quil
