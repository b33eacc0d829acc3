// The provider over the COM-shaped certificate objects, and those objects:
// PFX files, folder stores by serial number, the extension text the tax
// number is read from, the token location, the location that has nothing
// behind it, and the selection; what openssl says of the same files is the
// oracle.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/runtime/DateTime.h"
#include "foundation/runtime/NumberText.h"
#include "foundation/util/QuilUtilStrings.h"
#include "nfe/component/DFeException.h"
#include "platform/win/Capicom.h"
#include "security/DFeCapicom.h"
#include "tests/common/Errors.h"
#include "tests/security/CertificadosDeTeste.h"
#include "tests/security/DFeWinCryptLojasTest.h"
#include "tests/security/TokenDeTeste.h"

namespace quil {
namespace {

using test::CertificadoDeTeste;
using test::EntradaDeTeste;
using test::LojaDoToken;
using test::LojasDeTeste;
using test::MessageOf;
using test::PedidoDeCertificado;

// Each test, and each case in a loop, builds a facade of its own, so no certificate, serial number
// or password carries over from one load to the next.
struct FacadeCapicom {
  FacadeCapicom() {
    InstalarDFeSSL(SSL);
    SSL.SetSSLCryptLib(TSSLCryptLib::cryCapicom);
    SSL.SetStoreName("My");
  }
  // The cast is to a reference, so if the facade held another provider it would throw
  // std::bad_cast and fail the test, not hand back a null pointer.
  TDFeCapicom& Provedor() { return dynamic_cast<TDFeCapicom&>(SSL.SSLCryptClass()); }
  TDFeSSL SSL;
};

using test::DepoisDoIgual;

// Writes bytes as the extension text shows them: two lower-case digits each, with a space between,
// so "FU" gives "46 55". An empty string gives an empty text.
std::string HexaMinusculo(const std::string& ABytes) {
  std::string texto;
  // Taken as unsigned char so that a byte of 0x80 or more does not turn negative when widened to
  // int64_t.
  for (unsigned char c : ABytes) {
    if (!texto.empty()) texto += ' ';
    texto += LowerCase(IntToHex(static_cast<int64_t>(c), 2));
  }
  return texto;
}

TEST(DFeCapicom, APfxFileLoadsTheCertificateObjectAndItsMemoryStore) {
  CertificadoDeTeste cert;
  FacadeCapicom f;
  f.SSL.SetArquivoPFX(cert.Pfx);
  f.SSL.SetSenha(cert.Pedido.Senha);
  f.SSL.CarregarCertificado();
  // The facade holds only the file's bytes afterwards; the object loaded the file.
  EXPECT_EQ(f.SSL.DadosPFX(), cert.Bytes());
  // The assertions on the pointers stop the test here if either is null, since the lines below
  // dereference them.
  ASSERT_NE(f.Provedor().Certificado(), nullptr);
  ASSERT_NE(f.Provedor().Store(), nullptr);
  EXPECT_EQ(f.Provedor().Store()->Name(), "QuilStore");
  EXPECT_EQ(f.Provedor().Store()->Location(), CAPICOM_MEMORY_STORE);
  ASSERT_EQ(f.Provedor().Store()->Count(), 1);
  // Items count from 1, as in COM collections. The serial is the one PedidoDeCertificado asks for
  // by default.
  EXPECT_EQ(f.Provedor().Store()->Item(1)->SerialNumber(), "1A2B3C");

  const TDadosCertificado& d = f.SSL.SSLCryptClass().DadosCertificado();
  EXPECT_EQ(d.NumeroSerie(), DepoisDoIgual(cert.X509({"-serial"})));
  // The default subject's common name is "EMPRESA TESTE LTDA:06157250000116": the company name is
  // what stands before the colon, the tax number what follows it.
  EXPECT_EQ(d.CNPJ(), "06157250000116");
  EXPECT_EQ(d.RazaoSocial(), "EMPRESA TESTE LTDA");
  EXPECT_EQ(d.Tipo(), TSSLTipoCertificado::tpcA1);
  // Neither is read by this provider.
  EXPECT_EQ(d.ThumbPrint(), "");
  EXPECT_EQ(d.DER64base(), "");
  EXPECT_LT(d.DataInicioValidade(), d.DataVenc());
  EXPECT_EQ(f.Provedor().Certificado()->PrivateKey().KeyLocation, CAPICOM_CURRENT_USER_KEY);

  f.SSL.DescarregarCertificado();
  EXPECT_EQ(f.Provedor().Certificado(), nullptr);
  EXPECT_EQ(f.Provedor().Store(), nullptr);
}

TEST(DFeCapicom, TheMachineLocationLoadsIntoTheMachineKeySet) {
  CertificadoDeTeste cert;
  FacadeCapicom f;
  // Set before loading, because the key's location is settled by the load. It counts even though
  // the certificate comes from a file; without this line the first test gets the current user's
  // key set.
  f.SSL.SetStoreLocation(TSSLStoreLocation::slLocalMachine);
  f.SSL.SetArquivoPFX(cert.Pfx);
  f.SSL.SetSenha(cert.Pedido.Senha);
  f.SSL.CarregarCertificado();
  EXPECT_EQ(f.Provedor().Certificado()->PrivateKey().KeyLocation, CAPICOM_LOCAL_MACHINE_KEY);
}

// The bytes and the password are the right ones, so the failure comes from giving data without a
// file path: this provider loads its object from the path.
TEST(DFeCapicom, PfxDataAloneLeavesNoCertificateObject) {
  CertificadoDeTeste cert;
  FacadeCapicom f;
  f.SSL.SetDadosPFX(cert.Bytes());
  f.SSL.SetSenha(cert.Pedido.Senha);
  EXPECT_EQ(MessageOf([&] { f.SSL.CarregarCertificado(); }), "Certificado Digital não Carregado!");
  EXPECT_FALSE(f.SSL.CertificadoLido());
}

TEST(DFeCapicom, LoadsBySerialAsANumberInEveryForm) {
  struct Caso {
    std::string Pedida;
    std::string Esperada;
  };
  LojasDeTeste lojas;
  EntradaDeTeste outra;
  outra.Nome = "outra";
  outra.Serie = "0x1234";
  lojas.Adicionar("usuario", "My", outra);
  EntradaDeTeste alta;
  // The top bit of 0x80 is set, so the DER integer needs a leading zero byte to stay positive, and
  // the serial reads back as 0080ABCDEF. 0x1234 needs none and stays 1234.
  alta.Serie = "0x80ABCDEF";
  lojas.Adicionar("usuario", "My", alta);
  // The serial asked for may lack the zero byte, carry it, have spaces and small letters, or have
  // zeros the certificate lacks. What is read back is the certificate's own form.
  for (const Caso& c : std::vector<Caso>{{"80ABCDEF", "0080ABCDEF"},
                                         {"0080ABCDEF", "0080ABCDEF"},
                                         {"00 80 ab cd ef", "0080ABCDEF"},
                                         {"1234", "1234"},
                                         {"001234", "1234"}}) {
    SCOPED_TRACE(c.Pedida);
    FacadeCapicom f;
    f.SSL.SetNumeroSerie(c.Pedida);
    // Neither entry sets a password, so both keep the default one and this opens either.
    f.SSL.SetSenha(alta.Senha);
    f.SSL.CarregarCertificado();
    EXPECT_EQ(f.SSL.CertNumeroSerie(), c.Esperada);
    ASSERT_NE(f.Provedor().Certificado(), nullptr);
    EXPECT_EQ(f.Provedor().Certificado()->SerialNumber(), c.Esperada);
  }
  FacadeCapicom f;
  // One less than the stored serial, so a near match is not enough. The message quotes the serial
  // as it was asked for.
  f.SSL.SetNumeroSerie("80ABCDEE");
  EXPECT_EQ(MessageOf([&] { f.SSL.CarregarCertificado(); }), "Certificado Série: \"80ABCDEE\", não encontrado!");
}

TEST(DFeCapicom, TheTaxNumberComesFromTheExtensionTextOnly) {
  struct Caso {
    std::string Nome;
    std::string Sujeito;
    std::string Alternativos;
    std::string CNPJ;
  };
  LojasDeTeste lojas;
  // The first case has a different number in each place, and the one in the subject wins; the
  // extension is read when the subject has none. An empty CNPJ means that none is found and the
  // load still succeeds.
  const std::vector<Caso> casos = {
      {"subject", "/C=BR/CN=EMPRESA:11222333000181", "otherName:2.16.76.1.3.3;OCTETSTRING:06157250000116",
       "11222333000181"},
      {"extensao", "/C=BR/CN=EMPRESA SEM CNPJ", "otherName:2.16.76.1.3.3;OCTETSTRING:06157250000116", "06157250000116"},
      {"outros", "/C=BR/CN=EMPRESA SEM CNPJ",
       "email:a@b.com.br,otherName:2.16.76.1.3.2;UTF8:RESPONSAVEL,otherName:2.16.76.1.3.3;OCTETSTRING:06157250000116",
       "06157250000116"},
      // No fallback to a person's data.
      {"cpf", "/C=BR/CN=PESSOA", "otherName:2.16.76.1.3.1;OCTETSTRING:0101198012345678901", ""},
      {"nada", "/C=BR/CN=PESSOA", "", ""},
  };
  // The cases get serials 10 to 14 in order. The second loop starts again from the same value and
  // walks the same list, so each case finds its own entry.
  int serie = 0x10;
  for (const Caso& c : casos) {
    EntradaDeTeste e;
    e.Nome = c.Nome;
    e.Sujeito = c.Sujeito;
    e.NomesAlternativos = c.Alternativos;
    e.Serie = "0x" + IntToHex(serie++, 2);
    lojas.Adicionar("usuario", "My", e);
  }
  serie = 0x10;
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.Nome);
    FacadeCapicom f;
    f.SSL.SetNumeroSerie(IntToHex(serie++, 2));
    f.SSL.SetSenha("senha da chave");
    f.SSL.CarregarCertificado();
    EXPECT_EQ(f.SSL.CertCNPJ(), c.CNPJ);
  }
}

TEST(DFeCapicom, TheAlternativeNamesFormatOneOtherNameALine) {
  PedidoDeCertificado pedido;
  pedido.NomesAlternativos =
      "email:a@b.com.br,otherName:2.16.76.1.3.2;UTF8:FULANO,otherName:2.16.76.1.3.3;OCTETSTRING:06157250000116";
  CertificadoDeTeste cert(pedido);
  TCapicomCertificate c;
  c.Load(cert.Pfx, pedido.Senha);
  std::string texto;
  for (const TCapicomExtension& e : c.Extensions())
    if (e.OID == "2.5.29.17") texto = e.Format(true);
  // The values' DER encodings: a UTF8String (0C) and an octet string (04).
  EXPECT_EQ(texto, "RFC822 Name=a@b.com.br\r\n2.16.76.1.3.2=0c 06 " + HexaMinusculo("FULANO") +
                       "\r\n2.16.76.1.3.3=04 0e " + HexaMinusculo("06157250000116") + "\r\n");
  // The parts come in the reverse of the order the subject was asked for in: C, O, CN there, CN
  // first here.
  EXPECT_EQ(c.SubjectName(), "CN=EMPRESA TESTE LTDA:06157250000116, O=Quil Teste, C=BR");
}

TEST(DFeCapicom, TheLayerFailsWithItsOwnError) {
  TCapicomStore store;
  EXPECT_EQ(MessageOf([&] { store.Open(CAPICOM_ACTIVE_DIRECTORY_USER_STORE, "My"); }),
            "Local do repositório de certificados não disponível neste sistema");
  // The refused Open leaves the store closed, and a closed store throws instead of counting zero.
  EXPECT_THROW(store.Count(), EOleException);
  // The same object can still be opened after the refusal. A new memory store is empty, so even
  // item 1 is out of range.
  store.Open(CAPICOM_MEMORY_STORE, "QuilStore");
  EXPECT_EQ(store.Count(), 0);
  EXPECT_THROW(store.Item(1), EOleException);
  TCapicomCertificate vazio;
  EXPECT_THROW(vazio.SerialNumber(), EOleException);
  EXPECT_THROW(vazio.Load("/nao/existe.pfx", ""), EOleException);
  CertificadoDeTeste cert;
  // The file exists this time, so the error is about the password.
  EXPECT_EQ(MessageOf([&] { vazio.Load(cert.Pfx, "errada"); }),
            "PFXDataToCertContextWinApi: Senha informada está errada");
  EXPECT_EQ(CoInitialize(), 0);
}

TEST(DFeCapicom, TheActiveDirectoryLocationIsRefused) {
  LojasDeTeste lojas;
  // The user's store has an entry, so the refusal below is due to the location and not to an empty
  // store.
  lojas.Adicionar("usuario", "My", EntradaDeTeste{});
  FacadeCapicom f;
  f.SSL.SetStoreLocation(TSSLStoreLocation::slActiveDirectory);
  f.SSL.SetNumeroSerie("1A2B3C");
  f.SSL.SetSenha("senha da chave");
  EXPECT_EQ(MessageOf([&] { f.SSL.CarregarCertificado(); }),
            "Local do repositório de certificados não disponível neste sistema");
  EXPECT_FALSE(f.SSL.CertificadoLido());
}

TEST(DFeCapicom, TheSmartCardLocationListsTheTokenEntriesOnly) {
  test::Token::Um();
  LojaDoToken loja;
  // An entry without the token, beside the token's own: the user's store shows both, the smart
  // card location just one.
  loja.Lojas.Adicionar("usuario", "My", EntradaDeTeste{});
  TCapicomStore usuario;
  usuario.Open(CAPICOM_CURRENT_USER_STORE, "My");
  EXPECT_EQ(usuario.Count(), 2);
  TCapicomStore cartao;
  cartao.Open(CAPICOM_SMART_CARD_USER_STORE, "My");
  ASSERT_EQ(cartao.Count(), 1);
  EXPECT_EQ(cartao.Item(1)->SerialNumber(), "00A3");
  EXPECT_TRUE(cartao.Item(1)->PrivateKey().IsHardwareDevice());

  FacadeCapicom f;
  f.SSL.SetStoreLocation(TSSLStoreLocation::slSmartCard);
  // A3 also has its top bit set, so the certificate's serial is 00A3, and the short form finds it.
  f.SSL.SetNumeroSerie("A3");
  f.SSL.SetSenha("1234");
  f.SSL.CarregarCertificado();
  EXPECT_EQ(f.SSL.CertTipo(), TSSLTipoCertificado::tpcA3);
  EXPECT_EQ(f.SSL.CertNumeroSerie(), "00A3");
  f.SSL.DescarregarCertificado();
}

TEST(DFeCapicom, TheSelectionChoosesOrCancels) {
  LojasDeTeste lojas;
  lojas.AdicionarDuasParaEscolher();
  TCertSelecao vista;
  int resposta = 1;
  // The selector reads resposta at each call, so changing the variable changes the next answer: 1
  // picks the entry 0B, and -1 cancels.
  SetSeletorDeCertificado([&](const TCertSelecao& S) {
    vista = S;
    return resposta;
  });
  FacadeCapicom f;
  // Needed before selecting, since the selection also loads the chosen certificate: its subject is
  // read below with no separate load.
  f.SSL.SetSenha("senha da chave");
  EXPECT_EQ(f.SSL.SelecionarCertificado(), "0B");
  EXPECT_EQ(vista.Titulo, "Certificado(s) Digital(is) disponível(is)");
  EXPECT_EQ(vista.Texto, "Selecione o Certificado Digital para uso no aplicativo");
  EXPECT_EQ(f.SSL.NumeroSerie(), "0B");
  EXPECT_EQ(f.SSL.CertSubjectName(), "CN=b, C=BR");
  ASSERT_NE(f.Provedor().Certificado(), nullptr);

  resposta = -1;
  // A second facade, so that the certificate chosen above cannot pass for a result of the
  // cancelled selection. Cancelling returns an empty serial and raises no error.
  FacadeCapicom g;
  EXPECT_EQ(g.SSL.SelecionarCertificado(), "");
  EXPECT_FALSE(g.SSL.CertificadoLido());
  EXPECT_EQ(g.SSL.NumeroSerie(), "");
  // The selector is shared by all facades and refers to this test's local variables, so it is
  // removed before they go.
  SetSeletorDeCertificado(nullptr);
}

}  // namespace
}  // namespace quil
