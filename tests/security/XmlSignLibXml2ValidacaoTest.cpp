// Schema validation through the libxml2 signer: the verdict of xmllint on
// the samples and the schemas of the project's data, the message of each step
// that fails, schemas that name anything but local files refused without a
// connection, and the compiled schema kept until one of its files changes.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "foundation/runtime/Utf8.h"
#include "nfe/component/DFeSSL.h"
#include "security/DFeSSLXmlSignLibXml2.h"
#include "tests/common/Errors.h"
#include "tests/common/FileTraps.h"
#include "tests/common/Oracle.h"
#include "tests/common/TempDir.h"
#include "tests/security/AssinaturaXmlTestSupport.h"
#include "tests/xml/XmlTestSupport.h"

namespace quil {
namespace {

using test::MessageOf;
using test::ReadFile;
using test::WriteFile;

constexpr std::string_view kContexto = "Error: não foi possivel criar um contexto de validação para o Schema";
constexpr std::string_view kSchemaInvalido = "Erro: Schema inválido";

// A socket listening on 127.0.0.1 that nobody is meant to reach.
class PortaVigiada {
public:
  PortaVigiada() : FSocket(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    sockaddr_in endereco{};
    endereco.sin_family = AF_INET;
    endereco.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t tamanho = sizeof endereco;
    EXPECT_EQ(::bind(FSocket, reinterpret_cast<sockaddr*>(&endereco), sizeof endereco), 0);
    EXPECT_EQ(::listen(FSocket, 8), 0);
    EXPECT_EQ(::getsockname(FSocket, reinterpret_cast<sockaddr*>(&endereco), &tamanho), 0);
    FPorta = ntohs(endereco.sin_port);
  }
  ~PortaVigiada() { ::close(FSocket); }
  PortaVigiada(const PortaVigiada&) = delete;
  PortaVigiada& operator=(const PortaVigiada&) = delete;
  std::string Url(const std::string& ACaminho) const {
    return "http://127.0.0.1:" + std::to_string(FPorta) + "/" + ACaminho;
  }
  // A connection already waits to be accepted.
  bool Procurada() const {
    pollfd fd{FSocket, POLLIN, 0};
    return ::poll(&fd, 1, 0) > 0;
  }

private:
  int FSocket;
  int FPorta = 0;
};

// The message of libxml2 after " --> NNNN - ".
std::string MensagemDaLibXml2(const std::string& AMsgErro) {
  const size_t traco = AMsgErro.find(" - ");
  return traco == std::string::npos ? std::string() : Trim(AMsgErro.substr(traco + 3));
}

class Validacao : public ::testing::Test {
protected:
  Validacao() : FProvedor(FFacade.SSL) {}
  // The provider itself: the facade refuses a missing file before it.
  bool Validar(const std::string& AXml, const std::string& AEsquema) {
    FErro = "erro anterior";
    return FProvedor.Validar(AXml, AEsquema, FErro);
  }
  std::string Esquema(const std::string& ANome, const std::string& AConteudo) {
    WriteFile(FDir.File(ANome),
              "<xs:schema xmlns:xs=\"http://www.w3.org/2001/XMLSchema\">" + AConteudo + "</xs:schema>");
    return FDir.File(ANome);
  }

  test::FacadeXml FFacade;
  TDFeSSLXmlSignLibXml2 FProvedor;
  std::string FErro;
  test::TempDir FDir;
};

TEST_F(Validacao, AgreesWithXmllintOnTheSamples) {
  for (const char* amostra : {"2017nfe_antiga_v310.xml", "NFe.xml", "nfce.xml", "nfe_4.0.xml", "nfe_layout4.xml",
                              "nfe_layout4_com_prot.xml"}) {
    const std::string arquivo = test::SampleNFe(amostra);
    for (const char* nome : {"nfe_v4.00.xsd", "nfe_v3.10.xsd", "procNFe_v4.00.xsd"}) {
      SCOPED_TRACE(std::string(amostra) + " " + nome);
      const std::string esquema = test::kEsquemasPL009 + nome;
      const test::RunResult xmllint =
          test::RunShell("xmllint --noout --schema '" + esquema + "' '" + arquivo + "' 2>&1");
      std::string erro = "erro anterior";
      const bool valido = FFacade.SSL.Validar(ReadFile(arquivo), esquema, erro);
      EXPECT_EQ(valido, xmllint.ExitStatus == 0) << xmllint.Output;
      if (valido) {
        EXPECT_EQ(erro, "");
      } else {
        EXPECT_TRUE(erro.starts_with(" --> 18")) << erro;  // a schema validity error of libxml2
        EXPECT_NE(xmllint.Output.find(MensagemDaLibXml2(erro)), std::string::npos) << erro;
      }
    }
  }
}

TEST_F(Validacao, ASignedSampleValidates) {
  const std::string assinado =
      FFacade.SSL.Assinar(test::SemAssinatura(ReadFile(test::SampleNFe("nfe_layout4.xml"))), "NFe", "infNFe");
  EXPECT_TRUE(Validar(assinado, test::kEsquemasPL009 + "nfe_v4.00.xsd")) << FErro;
  EXPECT_EQ(FErro, "");
}

TEST_F(Validacao, EachStepThatFailsGivesItsMessage) {
  const std::string nfe = ReadFile(test::SampleNFe("nfe_layout4.xml"));
  // A missing schema: no parser context, and the file named.
  EXPECT_FALSE(Validar(nfe, FDir.File("nenhum.xsd")));
  EXPECT_EQ(FErro, std::string(kContexto) + ": \"" + FDir.File("nenhum.xsd") + "\". No such file or directory");
  // A schema that is not XML: the same step, with libxml2's reason.
  WriteFile(FDir.File("texto.xsd"), "isto não é XML");
  EXPECT_FALSE(Validar(nfe, FDir.File("texto.xsd")));
  EXPECT_TRUE(FErro.starts_with(std::string(kContexto) + " --> 4 - ")) << FErro;
  // XML that is no schema.
  WriteFile(FDir.File("a.xsd"), "<a/>");
  EXPECT_FALSE(Validar(nfe, FDir.File("a.xsd")));
  EXPECT_TRUE(FErro.starts_with(std::string(kSchemaInvalido) + " --> ")) << FErro;
  // A document that cannot be read comes first.
  EXPECT_FALSE(Validar("<NFe>", FDir.File("nenhum.xsd")));
  EXPECT_TRUE(FErro.starts_with("Erro: Falha ao interpretar o XML \"xmlParseDoc\" --> ")) << FErro;
  EXPECT_FALSE(Validar("", test::kEsquemasPL009 + "nfe_v4.00.xsd"));
  EXPECT_TRUE(FErro.starts_with("Erro: Falha ao interpretar o XML \"xmlParseDoc\"")) << FErro;

  // Through the facade a missing file is refused before the provider.
  std::string erro;
  EXPECT_EQ(MessageOf([&] { FFacade.SSL.Validar(nfe, FDir.File("nenhum.xsd"), erro); }),
            "Arquivo \r\n" + FDir.File("nenhum.xsd") + "\r\nNão encontrado");
}

TEST_F(Validacao, ASchemaReadsOnlyLocalFiles) {
  const PortaVigiada porta;
  const std::string tipos = Esquema("tipos.xsd", "<xs:element name=\"r\" type=\"xs:int\"/>");
  const std::string documento = "<r>12</r>";
  // Local, by path, relative or absolute, and by file address.
  for (const std::string& local : {std::string("tipos.xsd"), tipos, "file://" + tipos, "file:" + tipos,
                                   "file://localhost" + tipos, std::string("sub/../tipos%2Exsd")}) {
    EXPECT_TRUE(Validar(documento, Esquema("local.xsd", "<xs:include schemaLocation=\"" + local + "\"/>")))
        << local << ": " << FErro;
  }
  // Anywhere else, directly or through a local file, and an external
  // entity: refused without a connection.
  const std::string remoto = "<xs:include schemaLocation=\"" + porta.Url("tipos.xsd") + "\"/>";
  Esquema("aninhado.xsd", remoto);
  for (const std::string& esquema :
       {Esquema("remoto.xsd", remoto),
        Esquema("importa.xsd", "<xs:import namespace=\"urn:x\" schemaLocation=\"" + porta.Url("x.xsd") + "\"/>"),
        Esquema("via.xsd", "<xs:include schemaLocation=\"aninhado.xsd\"/>"),
        Esquema("host.xsd", "<xs:include schemaLocation=\"file://outro" + tipos + "\"/>")}) {
    EXPECT_FALSE(Validar(documento, esquema)) << esquema;
    EXPECT_EQ(FErro, kSchemaInvalido);
  }
  WriteFile(FDir.File("entidade.xsd"), "<!DOCTYPE xs:schema [<!ENTITY e SYSTEM \"" + porta.Url("e") +
                                           "\">]><xs:schema xmlns:xs=\"http://www.w3.org/2001/XMLSchema\">"
                                           "<xs:element name=\"r\"><xs:annotation><xs:documentation>&e;"
                                           "</xs:documentation></xs:annotation></xs:element></xs:schema>");
  EXPECT_FALSE(Validar(documento, FDir.File("entidade.xsd")));
  EXPECT_EQ(FErro, kSchemaInvalido);
  EXPECT_FALSE(porta.Procurada());
}

// The schema folder is the configuration's, read as every program reads
// it: a schema, or a file it includes, given by a link to a schema
// elsewhere is read where the link leads; one that is a fifo no writer
// opens, or a link to one, fails the schema at once, never waited on by
// libxml2, and the message names it and says what it is, in a child an
// alarm would end.
TEST_F(Validacao, ASchemaFileThatIsNoRegularFileFailsTheSchemaAtOnce) {
  test::TempDir outra;
  WriteFile(outra.File("tipos.xsd"), ReadFile(Esquema("tipos.xsd", "<xs:element name=\"r\" type=\"xs:int\"/>")));
  ASSERT_EQ(::mkfifo(FDir.File("fila.xsd").c_str(), 0644), 0);
  std::filesystem::create_symlink(FDir.File("fila.xsd"), FDir.File("ligada-fila.xsd"));
  std::filesystem::create_symlink(outra.File("tipos.xsd"), FDir.File("ligada.xsd"));
  const auto validar = [&](const std::string& Esquema) {
    return test::InAChild([&] { return std::string(Validar("<r>12</r>", Esquema) ? "valid" : "") + FErro; });
  };
  for (const char* nome : {"fila.xsd", "ligada-fila.xsd"}) {
    SCOPED_TRACE(nome);
    const std::string fila = "\"" + FDir.File(nome) + "\". Is a fifo";
    EXPECT_EQ(validar(FDir.File(nome)), std::string(kContexto) + ": " + fila);
    EXPECT_EQ(
        validar(Esquema(std::string("inclui-") + nome, "<xs:include schemaLocation=\"" + std::string(nome) + "\"/>")),
        std::string(kSchemaInvalido) + ": " + fila);
  }
  EXPECT_EQ(validar(FDir.File("ligada.xsd")), "valid");
  EXPECT_EQ(validar(Esquema("inclui-ligada.xsd", "<xs:include schemaLocation=\"ligada.xsd\"/>")), "valid");
  EXPECT_EQ(validar(Esquema("inclui-tipos.xsd", "<xs:include schemaLocation=\"tipos.xsd\"/>")), "valid");
}

TEST_F(Validacao, TheSchemaIsKeptUntilOneOfItsFilesChanges) {
  namespace fs = std::filesystem;
  const std::string tipos = Esquema("tipos.xsd", "<xs:element name=\"r\" type=\"xs:int\"/>");
  const std::string principal = Esquema("principal.xsd", "<xs:include schemaLocation=\"tipos.xsd\"/>");
  EXPECT_TRUE(Validar("<r>12</r>", principal)) << FErro;
  EXPECT_FALSE(Validar("<r>doze</r>", principal));

  // Another content under the same date: the compiled schema stays.
  const fs::file_time_type data = fs::last_write_time(tipos);
  Esquema("tipos.xsd", "<xs:element name=\"r\" type=\"xs:string\"/>");
  fs::last_write_time(tipos, data);
  EXPECT_FALSE(Validar("<r>doze</r>", principal));
  // A new date: compiled again.
  fs::last_write_time(tipos, data + std::chrono::seconds(10));
  EXPECT_TRUE(Validar("<r>doze</r>", principal)) << FErro;
  // Gone: read again, and missing.
  fs::remove(principal);
  EXPECT_FALSE(Validar("<r>doze</r>", principal));
  EXPECT_EQ(FErro, std::string(kContexto) + ": \"" + principal + "\". No such file or directory");
}

}  // namespace
}  // namespace quil
