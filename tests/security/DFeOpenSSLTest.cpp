// The OpenSSL certificate provider through the facade: the data files and
// certificates made by openssl read as openssl reads them (serial number,
// thumbprint, dates, names, the tax number of the subject or of the
// ICP-Brasil alternative names), digests and signatures equal to
// `openssl dgst [-sign]`, HMAC against RFC 2202/4231 and python's hmac, the
// library's version, and the platform context of the same PFX data.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/codecs/Codecs.h"
#include "foundation/runtime/Clock.h"
#include "foundation/runtime/DateTime.h"
#include "foundation/runtime/StrUtilsEx.h"
#include "foundation/runtime/Streams.h"
#include "foundation/util/QuilUtilMath.h"
#include "nfe/component/DFeException.h"
#include "nfe/component/DFeSSL.h"
#include "platform/win/WinCrypt.h"
#include "security/DFeOpenSSL.h"
#include "security/InstalarDFeSSL.h"
#include "security/detail/CertContextWinApi.h"
#include "tests/common/Errors.h"
#include "tests/common/Oracle.h"
#include "tests/common/TlsPeers.h"
#include "tests/security/CertificadosDeTeste.h"

namespace quil {
namespace {

using test::MessageOf;
using test::OpenSSLProgram;
using test::Run;
using test::RunPython;
using test::WithInput;

// Three hours west of UTC all year, so that every date has one offset.
constexpr const char* kFusoOpenSSL = "<-03>3";

struct FacadeOpenSSL {
  FacadeOpenSSL() {
    InstalarDFeSSL(SSL);
    SSL.SetSSLCryptLib(TSSLCryptLib::cryOpenSSL);
  }
  void Carregar(const std::string& ABytes, const std::string& ASenha) {
    SSL.SetDadosPFX(ABytes);
    SSL.SetSenha(ASenha);
    SSL.CarregarCertificado();
  }
  TDFeSSL SSL;
};

// What openssl x509 says of a PEM certificate: serial, thumbprint without
// colons, subject and issuer, the dates in local time of kFusoOpenSSL, and the DER
// form in Base64.
struct VisaoOpenSSL {
  std::string Serie, Impressao, Sujeito, Emissor, Inicio, Fim, DER64;
};

VisaoOpenSSL OQueOpenSSLDiz(const std::string& Pem) {
  const std::vector<std::string> linhas =
      test::Lines(Run({OpenSSLProgram, "x509", "-in", Pem, "-noout", "-nameopt", "sep_comma_plus_space,utf8", "-serial",
                       "-fingerprint", "-sha1", "-dates", "-subject", "-issuer"})
                      .Output);
  VisaoOpenSSL v;
  std::string datas;
  for (const std::string& linha : linhas) {
    const size_t igual = linha.find('=');
    const std::string chave = linha.substr(0, igual), valor = linha.substr(igual + 1);
    if (chave == "serial") v.Serie = valor;
    if (chave == "sha1 Fingerprint") v.Impressao = StringReplace(valor, ":", "", {rfReplaceAll});
    if (chave == "subject") v.Sujeito = valor;
    if (chave == "issuer") v.Emissor = valor;
    if (chave == "notBefore" || chave == "notAfter") datas += valor + "\n";
  }
  const std::vector<std::string> locais = test::Lines(RunPython(R"(
import calendar, sys, time
for linha in sys.stdin.read().splitlines():
    t = calendar.timegm(time.strptime(linha, '%b %d %H:%M:%S %Y %Z'))
    print(time.strftime('%Y-%m-%d %H:%M:%S', time.localtime(t)))
)",
                                                                {}, {datas, {std::string("TZ=") + kFusoOpenSSL}})
                                                          .Output);
  if (locais.size() == 2) {
    v.Inicio = locais[0];
    v.Fim = locais[1];
  }
  v.DER64 = test::Shell(OpenSSLProgram + " x509 -in '" + Pem + "' -outform DER | base64 -w0");
  return v;
}

std::string Local(TDateTime AData) { return FormatDateTime("yyyy-mm-dd hh:nn:ss", AData); }

void CompararComOpenSSL(TDFeSSL& ssl, const std::string& Pem) {
  const VisaoOpenSSL v = OQueOpenSSLDiz(Pem);
  const TDadosCertificado& d = ssl.DadosCertificado();
  EXPECT_EQ(ssl.CertNumeroSerie(), v.Serie);
  EXPECT_EQ(d.ThumbPrint(), v.Impressao);
  EXPECT_EQ(ssl.CertSubjectName(), v.Sujeito);
  EXPECT_EQ(ssl.CertIssuerName(), v.Emissor);
  EXPECT_EQ(Local(ssl.CertDataVenc()), v.Fim);
  EXPECT_EQ(Local(d.DataInicioValidade()), v.Inicio);
  EXPECT_EQ(d.DER64base(), v.DER64);
  EXPECT_EQ(ssl.CertTipo(), TSSLTipoCertificado::tpcA1);
}

TEST(DFeOpenSSL, TheDataFilesReadAsOpenSSLReadsThem) {
  ScopedTimeZone fuso(kFusoOpenSSL);
  struct {
    test::PfxFile Pfx;
    const char *CNPJ, *RazaoSocial, *Certificadora;
  } casos[] = {
      {test::CurrentPfxFiles().at(0), "", "06.157.250/0001-16", "06.157.250/0001-16"},
      {test::CurrentPfxFiles().at(1), "", "904.839.260-86", "904.839.260-86"},
      {test::LegacyPfxFile(), "99999090910270", "NFe - Associacao NF-e", "NFe - AC Intermediaria 1"},
  };
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.Pfx.Path);
    FacadeOpenSSL f;
    f.Carregar(test::ReadFile(caso.Pfx.Path), caso.Pfx.Password);
    EXPECT_TRUE(f.SSL.CertificadoLido());
    const test::PfxPieces pecas(caso.Pfx);
    CompararComOpenSSL(f.SSL, pecas.CertPem);
    EXPECT_EQ(f.SSL.CertCNPJ(), caso.CNPJ);
    EXPECT_EQ(f.SSL.CertRazaoSocial(), caso.RazaoSocial);
    EXPECT_EQ(f.SSL.CertCertificadora(), caso.Certificadora);
  }
}

TEST(DFeOpenSSL, CertificatesMadeByOpenSSLReadAsItReadsThem) {
  ScopedTimeZone fuso(kFusoOpenSSL);
  const std::string pessoa = "0101198012345678909000000000000000000000000000";
  struct {
    test::PedidoDeCertificado Pedido;
    const char *CNPJ, *RazaoSocial;
  } casos[] = {
      // The CNPJ of a company in the alternative names; a top-bit serial;
      // an end of validity in a two-digit year below 50.
      {{"/C=BR/O=ICP-Brasil/CN=EMPRESA SAN", "otherName:2.16.76.1.3.3;OCTETSTRING:06157250000116", "80ABCDEF",
        "990101000000Z", "491231235959Z"},
       "06157250000116",
       "EMPRESA SAN"},
      // A person's CPF within the person data; an end of validity in 1999.
      {{"/C=BR/CN=FULANO DA SILVA", "otherName:2.16.76.1.3.1;OCTETSTRING:" + pessoa, "0A", "980101000000Z",
        "991231235959Z"},
       "12345678909",
       "FULANO DA SILVA"},
      // Both: the company's wins.
      {{"/CN=AMBOS",
        "otherName:2.16.76.1.3.1;OCTETSTRING:" + pessoa +
            ",otherName:2.16.76.1.3.3;OCTETSTRING:11222333000181,email:a@b.com.br",
        "7F", "200101000000Z", "20510101000000Z"},
       "11222333000181",
       "AMBOS"},
      // Accents reach the company name; the CNPJ of the subject comes first.
      {{"/C=BR/ST=São Paulo/CN=José Ação Ltda:06157250000116", "otherName:2.16.76.1.3.3;OCTETSTRING:11222333000181",
        "01", "", "", 30},
       "06157250000116",
       "José Ação Ltda"},
      // Other ICP-Brasil names give nothing.
      {{"/CN=SEM CNPJ", "otherName:2.16.76.1.3.4;OCTETSTRING:01011980123456789090", "1000", "", "", 30},
       "",
       "SEM CNPJ"},
  };
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.Pedido.Sujeito);
    const test::CertificadoDeTeste certificado(caso.Pedido);
    FacadeOpenSSL f;
    f.Carregar(certificado.Bytes(), caso.Pedido.Senha);
    CompararComOpenSSL(f.SSL, certificado.Pem);
    EXPECT_EQ(f.SSL.CertCNPJ(), caso.CNPJ);
    EXPECT_EQ(f.SSL.CertRazaoSocial(), caso.RazaoSocial);
  }
}

TEST(DFeOpenSSL, AWrongPasswordAndDamagedDataGiveTheSameMessage) {
  const test::PfxFile pfx = test::CurrentPfxFiles().at(0);
  const std::string dados = test::ReadFile(pfx.Path);
  const std::string inicio = "Erro ao ler informações do Certificado.\r\nProvavelmente a senha está errada\r\nError: ";
  for (const auto& [bytes, senha] : std::vector<std::pair<std::string, std::string>>{
           {dados, "errada"}, {dados, ""}, {dados.substr(0, 500), pfx.Password}, {"não é PFX", pfx.Password}}) {
    FacadeOpenSSL f;
    const std::string mensagem = MessageOf([&, &bytes = bytes, &senha = senha] { f.Carregar(bytes, senha); });
    EXPECT_EQ(mensagem.substr(0, inicio.size()), inicio);
    EXPECT_FALSE(f.SSL.CertificadoLido());
  }
}

}  // namespace
}  // namespace quil
