// Where the OpenSSL provider's certificate comes from and what else it
// answers: a PFX address with its local copy (served by python's
// http.server on 127.0.0.1), a public certificate without a key, the
// platform context of the same PFX data, the library's version rule, and
// what it does not support.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "foundation/codecs/Codecs.h"
#include "foundation/runtime/Clock.h"
#include "foundation/runtime/DateTime.h"
#include "foundation/runtime/StrUtilsEx.h"
#include "foundation/runtime/Streams.h"
#include "net/http/HttpSend.h"
#include "nfe/component/DFeException.h"
#include "nfe/component/DFeSSL.h"
#include "platform/win/WinCrypt.h"
#include "security/DFeOpenSSL.h"
#include "security/InstalarDFeSSL.h"
#include "security/detail/CertContextWinApi.h"
#include "tests/common/Errors.h"
#include "tests/common/FileTraps.h"
#include "tests/common/LoopbackPeer.h"
#include "tests/common/Oracle.h"
#include "tests/common/TlsPeers.h"
#include "tests/security/CertificadosDeTeste.h"

namespace quil {
namespace {

using test::MessageOf;

// In a POSIX zone value the text between the angle brackets is only a label, and the number after
// it is what must be added to local time to reach UTC, so it is positive west of Greenwich.
// DiasAntes adds the same 3 hours by hand: the two must change together.
constexpr const char* kFuso = "<-03>3";

// A plain HTTP transport over the library's client, which notes whether the
// facade asked for the certificate in each request.
class TransporteHTTP : public TDFeSSLHttpClass {
public:
  // The list of flags comes in from outside because the facade owns its transport, and the tests
  // must still be able to read what it noted.
  TransporteHTTP(TDFeSSL& ADFeSSL, std::shared_ptr<std::vector<bool>> ACertificadoPedido)
      : TDFeSSLHttpClass(ADFeSSL), FCertificadoPedido(std::move(ACertificadoPedido)) {}
  // The new object takes the same list rather than a copy of it, so requests made through either
  // one end up in one record.
  std::unique_ptr<TDFeSSLHttpClass> Criar(TDFeSSL& ADFeSSL) const override {
    return std::make_unique<TransporteHTTP>(ADFeSSL, FCertificadoPedido);
  }
  // Carries one request from the facade's buffers to the client and the answer back. The outcome
  // of HTTPMethod itself is not looked at here; the result code and the socket's last error carry
  // it, and a 404 thus reaches the facade as a code and not as an exception.
  void Execute() override {
    ConfigConnection();
    // Noted during the request, since the facade has the flag on again by the time a test can look
    // at it.
    FCertificadoPedido->push_back(FpDFeSSL.UseCertificateHTTP());
    THTTPSend http;
    http.Document().WriteBytes(FDataReq.Bytes());
    http.HTTPMethod(FMethod, FURL);
    FDataResp.WriteBytes(http.Document().Bytes());
    FpHTTPResultCode = http.ResultCode();
    FpInternalErrorCode = http.Sock().LastError();
  }

private:
  std::shared_ptr<std::vector<bool>> FCertificadoPedido;
};

// The facade with the OpenSSL provider and the plain transport, the address
// played by the peer, and a folder for the local copy.
struct Endereco {
  // CertificadoPedido exists before the body runs, and the factory captures the shared pointer by
  // value. The transport therefore depends on neither this object's address nor its lifetime.
  Endereco() : CertificadoPedido(std::make_shared<std::vector<bool>>()) {
    InstalarDFeSSL(SSL);
    SSL.SetFabricaHttp(TSSLHttpLib::httpOpenSSL,
                       [c = CertificadoPedido](TDFeSSL& s) { return std::make_unique<TransporteHTTP>(s, c); });
    SSL.SetSSLCryptLib(TSSLCryptLib::cryOpenSSL);
    SSL.SetSSLHttpLib(TSSLHttpLib::httpOpenSSL);
  }
  std::string Url(const std::string& Nome) const {
    return "http://127.0.0.1:" + std::to_string(Peer.Port) + "/" + Nome;
  }
  // A name that was never written here is answered with 404, which is how the "nada.pfx" case gets
  // its error.
  void Servir(const std::string& Nome, const std::string& Bytes) const {
    test::WriteFile(Peer.Dir.Path() / "files" / Nome, Bytes);
  }
  // The peer's log holds one line per request, so the number of lines is the number of downloads.
  size_t Pedidos() const { return test::Lines(Peer.Read("requests")).size(); }

  test::PythonPeer Peer{QUIL_SOURCE_DIR "/tests/security/peers/pfx_peer.py"};
  test::TempDir Dir;
  std::shared_ptr<std::vector<bool>> CertificadoPedido;
  // Declared last, hence destroyed first: the peer and the folder outlive the facade that refers
  // to them.
  TDFeSSL SSL;
};

test::PedidoDeCertificado Pedido(const std::string& Sujeito, const std::string& Serie) {
  test::PedidoDeCertificado p;
  p.Sujeito = Sujeito;
  p.Serie = Serie;
  p.Dias = 30;
  return p;
}

// Reads the last day through a facade of its own, so the one under test has loaded nothing before
// its own load is checked.
TDateTime DataVenc(const test::CertificadoDeTeste& ACertificado) {
  TDFeSSL ssl;
  InstalarDFeSSL(ssl);
  ssl.SetSSLCryptLib(TSSLCryptLib::cryOpenSSL);
  ssl.SetDadosPFX(ACertificado.Bytes());
  ssl.SetSenha(ACertificado.Pedido.Senha);
  return ssl.CertDataVenc();
}

// Noon of the day DiasAntes days before the certificate's last day, as the
// instant of the clock (the zone is three hours west of UTC).
std::chrono::system_clock::time_point DiasAntes(const test::CertificadoDeTeste& ACertificado, int ADias) {
  // A TDateTime counts days, with the time of day as the fraction. For an end at 45000.6 and 15
  // days this gives 45000 - 15 + 0.5 = 44985.5, so the hour at which the certificate ends does not
  // move the result to another day. IncHour then takes 12:00 local to 15:00 UTC, which is right
  // only under kFuso; the tests that call this set that zone first.
  const TDateTime meioDia = std::trunc(DataVenc(ACertificado)) - ADias + 0.5;
  return UTCToInstant(IncHour(meioDia, 3));
}

// File times have their own epoch, so the system instant is converted rather than assigned.
void Datar(const std::string& AArquivo, std::chrono::system_clock::time_point AInstante) {
  std::filesystem::last_write_time(AArquivo, std::chrono::file_clock::from_sys(AInstante));
}

// The two certificates differ in serial number only, 0A in the local copy and 0B at the address,
// so the serial that is loaded tells which source was used.
TEST(DFeOpenSSLEndereco, ALocalCopyWithMoreThanFifteenDaysLeftIsNotDownloadedAgain) {
  ScopedTimeZone fuso(kFuso);
  const test::CertificadoDeTeste local(Pedido("/CN=EMPRESA A:06157250000116", "0A"));
  const test::CertificadoDeTeste novo(Pedido("/CN=EMPRESA A:06157250000116", "0B"));
  // A download needs both few days left and a copy that is not recent. With 16 days a day-old copy
  // stays; with 15 it is replaced, but not if it was written an hour ago. With 40 days even a copy
  // a month old stays. The cases place the age limit somewhere above 1 hour and at or below 24.
  const struct {
    int Dias;
    int IdadeDoArquivo;  // hours before the clock's instant
    bool Baixa;
  } casos[] = {{16, 24, false}, {15, 24, true}, {15, 1, false}, {0, 24, true}, {40, 24 * 30, false}};
  for (const auto& caso : casos) {
    SCOPED_TRACE(std::to_string(caso.Dias) + " dias, arquivo de " + std::to_string(caso.IdadeDoArquivo) + " h");
    Endereco e;
    e.Servir("cert.pfx", novo.Bytes());
    const std::string copia = e.Dir.File("copia.pfx");
    test::WriteFile(copia, local.Bytes());
    const auto agora = DiasAntes(local, caso.Dias);
    // Must follow WriteFile, which would otherwise leave the file dated with the real time instead
    // of one relative to the test's clock.
    Datar(copia, agora - std::chrono::hours(caso.IdadeDoArquivo));
    // Stands in until the end of this round, so the facade judges both the days left and the
    // file's age from the same instant.
    ScopedClock relogio(agora);
    e.SSL.SetURLPFX(e.Url("cert.pfx"));
    e.SSL.SetArquivoPFX(copia);
    e.SSL.SetSenha(local.Pedido.Senha);
    e.SSL.CarregarCertificado();
    EXPECT_EQ(e.SSL.CertNumeroSerie(), caso.Baixa ? "0B" : "0A");
    EXPECT_EQ(e.Pedidos(), caso.Baixa ? 1u : 0u);
    EXPECT_EQ(test::ReadFile(copia), caso.Baixa ? novo.Bytes() : local.Bytes());
    // The facade holds the certificate as its bytes only.
    EXPECT_EQ(e.SSL.URLPFX(), "");
    EXPECT_EQ(e.SSL.ArquivoPFX(), "");
    EXPECT_EQ(e.SSL.DadosPFX(), caso.Baixa ? novo.Bytes() : local.Bytes());
    // The download goes without the certificate, which is asked for again
    // afterwards.
    EXPECT_EQ(*e.CertificadoPedido, std::vector<bool>(caso.Baixa ? 1 : 0, false));
    EXPECT_TRUE(e.SSL.UseCertificateHTTP());
  }
}

TEST(DFeOpenSSLEndereco, WithoutALocalCopyTheCertificateIsDownloaded) {
  const test::CertificadoDeTeste novo(Pedido("/CN=EMPRESA A:06157250000116", "0B"));
  Endereco e;
  e.Servir("cert.pfx", novo.Bytes());
  // Named but missing: written, with its folders, its owner's alone (it
  // holds the key) whatever the umask grants.
  const std::string copia = e.Dir.File("novo/pasta/copia.pfx");
  e.SSL.SetURLPFX(e.Url("cert.pfx"));
  e.SSL.SetArquivoPFX(copia);
  e.SSL.SetSenha(novo.Pedido.Senha);
  {
    // Reading the serial number is what triggers the load, and with it the download and the
    // writing of the copy, so that call has to be inside this block. With a umask of 0 nothing is
    // masked out, and the 0600 below can only come from the mode the code itself asks for.
    test::ScopedUmask mask(0);
    EXPECT_EQ(e.SSL.CertNumeroSerie(), "0B");
  }
  EXPECT_EQ(test::ReadFile(copia), novo.Bytes());
  EXPECT_EQ(test::PermissionsOf(copia), 0600u);
  // Not named: only downloaded.
  Endereco semCopia;
  // A second facade and peer, so that neither the certificate already loaded nor the earlier
  // request counts here.
  semCopia.Servir("cert.pfx", novo.Bytes());
  semCopia.SSL.SetURLPFX(semCopia.Url("cert.pfx"));
  semCopia.SSL.SetSenha(novo.Pedido.Senha);
  EXPECT_EQ(semCopia.SSL.CertNumeroSerie(), "0B");
  EXPECT_EQ(semCopia.Pedidos(), 1u);
}

// The first three cases have no local copy, so the download is tried whatever the dates are. The
// last one has a copy 48 hours old with 10 days left, which makes it due for replacement; the
// served certificate loads but carries 11222333000181 where the copy has 06157250000116, and is
// refused.
TEST(DFeOpenSSLEndereco, AFailedDownloadSaysWhy) {
  ScopedTimeZone fuso(kFuso);
  const test::CertificadoDeTeste local(Pedido("/CN=EMPRESA A:06157250000116", "0A"));
  const test::CertificadoDeTeste outro(Pedido("/CN=EMPRESA C:11222333000181", "0C"));
  const struct {
    std::string Nome;
    std::string Servido;  // empty: not served at all
    bool ComCopia;
    std::string Mensagem;  // with %s for the address
  } casos[] = {
      {"nada.pfx", "", false, "Http erro 404, baixando Certificado de %s"},
      {"vazio.pfx", std::string(), false, "Certificado obtido de %s é inválido"},
      {"lixo.pfx", "não é um PFX", false, "Certificado obtido de %s é inválido"},
      {"outro.pfx", outro.Bytes(), true, "CNPJ do Certificado obtido de %s é diferente do CNPJ atual"},
  };
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.Nome);
    Endereco e;
    // Decided by the name and not by an empty Servido: "vazio.pfx" has to exist with zero bytes,
    // which is a successful answer without content and gives another message than the 404.
    if (caso.Nome != "nada.pfx") e.Servir(caso.Nome, caso.Servido);
    const std::string copia = e.Dir.File("copia.pfx");
    const auto agora = DiasAntes(local, 10);
    if (caso.ComCopia) {
      test::WriteFile(copia, local.Bytes());
      Datar(copia, agora - std::chrono::hours(48));
    }
    ScopedClock relogio(agora);
    e.SSL.SetURLPFX(e.Url(caso.Nome));
    e.SSL.SetArquivoPFX(copia);
    e.SSL.SetSenha(local.Pedido.Senha);
    const std::string mensagem = StringReplace(caso.Mensagem, "%s", e.Url(caso.Nome), {});
    EXPECT_EQ(MessageOf([&] { e.SSL.CarregarCertificado(); }), mensagem);
    EXPECT_FALSE(e.SSL.CertificadoLido());
    // The download switches the flag off, and a failure must not leave it so.
    EXPECT_TRUE(e.SSL.UseCertificateHTTP());
    // The local copy is only replaced by a certificate that loaded and kept
    // the CNPJ.
    EXPECT_EQ(test::ReadFile(copia), caso.ComCopia ? local.Bytes() : "");
  }
}

// The certificate is first loaded with its key, only to obtain its DER text and serial number for
// comparison.
TEST(DFeOpenSSL, APublicCertificateIsReadWithoutItsKey) {
  const test::PfxFile pfx = test::CurrentPfxFiles().at(0);
  TDFeSSL ssl;
  InstalarDFeSSL(ssl);
  ssl.SetSSLCryptLib(TSSLCryptLib::cryOpenSSL);
  ssl.SetDadosPFX(test::ReadFile(pfx.Path));
  ssl.SetSenha(pfx.Password);
  ssl.CarregarCertificado();
  const std::string der64 = ssl.DadosCertificado().DER64base();
  const std::string serie = ssl.CertNumeroSerie();
  EXPECT_TRUE(ssl.CarregarCertificadoPublico(der64));
  // Reading a public certificate fills DadosCertificado but does not count as a loaded
  // certificate, as there is no key with it.
  EXPECT_FALSE(ssl.CertificadoLido());
  EXPECT_EQ(ssl.DadosCertificado().NumeroSerie(), serie);
  EXPECT_EQ(ssl.DadosCertificado().DER64base(), der64);
  // A failed read returns false and also clears the data of the certificate read before it, as the
  // empty serial number shows.
  EXPECT_FALSE(ssl.CarregarCertificadoPublico(""));
  EXPECT_EQ(ssl.DadosCertificado().NumeroSerie(), "");
  EXPECT_FALSE(ssl.CarregarCertificadoPublico(EncodeBase64("não é um certificado")));
  EXPECT_FALSE(ssl.CarregarCertificadoPublico("@@@"));
  // Signing needs the key: the certificate of the sources is loaded for it.
  EXPECT_TRUE(ssl.CarregarCertificadoPublico(der64));
  // The PFX data and password are still set, so the facade can load them again on demand. The 256
  // bytes are the size of a signature by a 2048-bit RSA key.
  EXPECT_EQ(ssl.CalcHash("abc", TSSLDgst::dgstSHA1, TSSLHashOutput::outBinary, true).size(), 256u);
  EXPECT_TRUE(ssl.CertificadoLido());
}

TEST(DFeOpenSSL, ThePlatformContextHoldsTheSamePFXData) {
  std::vector<test::PfxFile> todos = test::CurrentPfxFiles();
  todos.push_back(test::LegacyPfxFile());
  for (const test::PfxFile& pfx : todos) {
    SCOPED_TRACE(pfx.Path);
    TDFeSSL ssl;
    InstalarDFeSSL(ssl);
    ssl.SetSSLCryptLib(TSSLCryptLib::cryOpenSSL);
    ssl.SetDadosPFX(test::ReadFile(pfx.Path));
    ssl.SetSenha(pfx.Password);
    // Loads the certificate first.
    const TCertContextWinApi* contexto = ssl.CertContextWinApi();
    ASSERT_NE(contexto, nullptr);
    EXPECT_TRUE(ssl.CertificadoLido());
    EXPECT_EQ(contexto->CertEncoded(), DecodeBase64(ssl.DadosCertificado().DER64base()));
    EXPECT_NE(contexto->ChavePrivada(), nullptr);
    // The same pointer comes back on a second call: the context is kept while the certificate
    // stays loaded, and the caller does not own it.
    EXPECT_EQ(ssl.CertContextWinApi(), contexto);
    // Unloaded with the certificate; a wrong password stops at OpenSSL.
    ssl.SetSenha("errada");
    EXPECT_FALSE(ssl.CertificadoLido());
    EXPECT_TRUE(MessageOf([&] { ssl.CertContextWinApi(); }).starts_with("Erro ao ler informações do Certificado."));
  }
  std::unique_ptr<TCertStoreWinApi> store;
  const TCertContextWinApi* contexto = nullptr;
  try {
    // Called directly because, through the facade, such data would already fail in OpenSSL and
    // never get to the platform's import.
    detail::CarregarCertContextWinApi("lixo", "senha", store, contexto);
    ADD_FAILURE() << "no exception";
  } catch (const EQuilDFeException& e) {
    EXPECT_EQ(e.Message(), "PFXDataToCertContextWinApi: DadosPFX informado não são válidos");
  }
}

TEST(DFeOpenSSL, TheVersionRule) {
  const struct {
    unsigned long Numero;
    const char* Texto;
    const char* Versao;
    bool Antiga;
  } casos[] = {
      {0x1000214fUL, "", "01.00.02.14F", true},           {0x1010117fUL, "", "01.01.01.17F", false},
      {0x30000070UL, "", "03.00.00.070", false},          {0x0090819fUL, "", "00.09.08.19F", true},
      {0, "OpenSSL 1.0.2u  20 Dec 2019", "1.0.2u", true}, {0, "OpenSSL 1.1.1w", "1.1.1", false},
      {0, "LibreSSL 3.8.2 (x)", "3.8.2", false},
  };
  for (const auto& caso : casos) {
    const std::string versao = TDFeOpenSSL::VersaoOpenSSL(caso.Numero, caso.Texto);
    EXPECT_EQ(versao, caso.Versao) << caso.Texto;
    EXPECT_EQ(TDFeOpenSSL::VersaoAntiga(versao), caso.Antiga) << versao;
  }
  // The library in use: its text as `openssl version` names the library.
  TDFeSSL ssl;
  InstalarDFeSSL(ssl);
  ssl.SetSSLCryptLib(TSSLCryptLib::cryOpenSSL);
  // The cast to a reference throws if the facade made some other class, so the test cannot go on
  // with the wrong provider.
  auto& provedor = dynamic_cast<TDFeOpenSSL&>(ssl.SSLCryptClass());
  // Has to come before Versao, which is what fills it in; after that call Version holds the dotted
  // form of the number.
  EXPECT_EQ(provedor.Version(), "");
  const std::string versao = provedor.Versao();
  const std::string linha = test::Lines(test::Run({test::OpenSSLProgram, "version"}).Output).at(0);
  // The program prints the library it runs with in parentheses, so this holds only if the tests
  // and the program use the same library.
  EXPECT_NE(linha.find("(Library: " + versao + ")"), std::string::npos) << linha;
  EXPECT_TRUE(provedor.Version().starts_with("03."));
  EXPECT_FALSE(provedor.OldVersion());
}

TEST(DFeOpenSSL, WhatItDoesNotSupportNamesIt) {
  TDFeSSL ssl;
  InstalarDFeSSL(ssl);
  ssl.SetSSLCryptLib(TSSLCryptLib::cryOpenSSL);
  EXPECT_EQ(ssl.SSLCryptClass().ClassName(), "TDFeOpenSSL");
  EXPECT_EQ(MessageOf([&] { ssl.SelecionarCertificado(); }), "\"SelecionarCertificado\" não suportado em: TDFeOpenSSL");
  EXPECT_EQ(MessageOf([&] { ssl.LerCertificadosStore(); }), "\"LerCertificadosStore\" não suportado em: TDFeOpenSSL");
  // With a serial number and no PFX source set, the load goes the way of the serial number, so the
  // message names that inner method and not CarregarCertificado.
  ssl.SetNumeroSerie("0A");
  EXPECT_EQ(MessageOf([&] { ssl.CarregarCertificado(); }),
            "\"CarregarCertificadoDeNumeroSerie\" não suportado em: TDFeOpenSSL");
  EXPECT_EQ(ssl.SSLCryptClass().Criar(ssl)->ClassName(), "TDFeOpenSSL");
}

}  // namespace
}  // namespace quil
