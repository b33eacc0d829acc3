// The document component with its facade plugged in: a document read from
// a sample is written, signed through the libxml2 signer with the test
// certificate (its signature record read back from the signed text),
// validated against the layout's schema and checked; a changed text fails
// the check with the signer's message. Whatever digest signs an NF-e or an
// NFC-e, through the document (which writes an NFC-e again for its QR code)
// or the facade, what is signed verifies here and by xmlsec1.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <tuple>
#include <vector>

#include "foundation/runtime/StrUtilsEx.h"
#include "foundation/util/QuilUtilXml.h"
#include "nfe/component/QuilNFe.h"
#include "tests/common/Oracle.h"
#include "tests/common/TempDir.h"
#include "tests/security/AssinaturaXmlTestSupport.h"
#include "tests/xml/XmlTestSupport.h"

namespace quil {
namespace {

using test::ReadFile;
using test::WriteFile;

TEST(ComponenteComAssinatura, SignsValidatesAndChecksItsDocuments) {
  TQuilNFe componente;
  test::PrepararComponente(componente, test::kPfxCNPJ);
  componente.Configuracoes()->Arquivos()->SetPathSchemas(test::kEsquemasPL009);

  NotaFiscal& nota = componente.NotasFiscais().Add();
  nota.LerXML(ReadFile(test::SampleNFe("nfe_layout4.xml")));
  // Issued by the certificate's company.
  nota.NFe().Emit.CNPJCPF = "06157250000116";
  nota.Assinar();

  const std::string assinado = nota.XMLAssinado();
  test::TempDir dir;
  WriteFile(dir.File("assinado.xml"), assinado);
  EXPECT_EQ(test::Xmlsec1Verifica(dir.File("assinado.xml"), "infNFe"), 0);
  const std::vector<std::string> valores = test::ValoresDaAssinatura(assinado);
  ASSERT_EQ(valores.size(), 4u);
  const TSignature& registro = nota.NFe().signature;
  EXPECT_EQ(registro.URI, valores[0]);
  EXPECT_EQ(registro.URI, "#" + nota.NFe().infNFe.ID);
  const auto hexa = [](const std::string& ABase64) {
    return test::Shell("printf '%s' '" + ABase64 + "' | openssl base64 -d -A | od -An -v -tx1 | tr -d ' \\n'");
  };
  EXPECT_EQ(hexa(registro.DigestValue), valores[1]);
  EXPECT_EQ(hexa(registro.SignatureValue), valores[2]);
  EXPECT_EQ(hexa(registro.X509Certificate), valores[3]);

  EXPECT_NO_THROW(nota.Validar()) << nota.ErroValidacao();
  EXPECT_TRUE(test::Xmllint(test::kEsquemasPL009 + "nfe_v4.00.xsd", dir.File("assinado.xml")).Valido);
  EXPECT_TRUE(nota.VerificarAssinatura()) << nota.ErroValidacao();
  EXPECT_FALSE(componente.SSL().CertificadoLido());

  nota.SetXMLOriginal(StringReplace(assinado, "<vNF>500.00</vNF>", "<vNF>5000.00</vNF>", {}));
  EXPECT_FALSE(nota.VerificarAssinatura());
  EXPECT_TRUE(EndsStr("DigestValue não confere. Conteúdo de \"infNFe\" foi alterado", nota.ErroValidacao()))
      << nota.ErroValidacao();
}

struct Digest {
  TSSLDgst Valor;
  const char* Nome;
  const char* MetodoAssinatura;
};

const Digest kDigests[] = {
    {TSSLDgst::dgstSHA1, "SHA1", "http://www.w3.org/2000/09/xmldsig#rsa-sha1"},
    {TSSLDgst::dgstSHA256, "SHA256", "http://www.w3.org/2001/04/xmldsig-more#rsa-sha256"},
    {TSSLDgst::dgstSHA512, "SHA512", "http://www.w3.org/2001/04/xmldsig-more#rsa-sha512"},
};

// Digest, model (55 or 65), and whether the document signs (else the facade).
class AlgoritmosAssinatura : public ::testing::TestWithParam<std::tuple<Digest, int, bool>> {};

TEST_P(AlgoritmosAssinatura, WhatIsSignedVerifiesHereAndByXmlsec1) {
  const auto& [digest, modelo, peloDocumento] = GetParam();
  const std::string amostra = ReadFile(test::SampleNFe(modelo == 65 ? "nfce.xml" : "nfe_layout4.xml"));
  TQuilNFe componente;
  test::PrepararComponente(componente, test::kPfxCNPJ);
  TConfiguracoesNFe& conf = *componente.Configuracoes();
  if (modelo == 65) {
    conf.Geral()->SetModeloDF(TqmtModeloDF::moNFCe);
    conf.Geral()->SetIdCSC("000001");
    conf.Geral()->SetCSC("CSC-DE-TESTE-0123456789");
  }
  componente.SSL().SetSSLDgst(digest.Valor);

  std::string assinado;
  if (peloDocumento) {
    NotaFiscal& nota = componente.NotasFiscais().Add();
    nota.LerXML(amostra);
    nota.NFe().Emit.CNPJCPF = "06157250000116";
    nota.Assinar();
    assinado = nota.XMLAssinado();
    // The NFC-e was written again, its QR code in it.
    EXPECT_EQ(ContainsStr(assinado, "<qrCode>"), modelo == 65);
    EXPECT_EQ(nota.NFe().signature.SignatureMethod, digest.MetodoAssinatura);
    EXPECT_TRUE(nota.VerificarAssinatura()) << nota.ErroValidacao();
  } else {
    assinado = componente.SSL().Assinar(test::SemAssinatura(amostra), "NFe", "infNFe");
  }
  EXPECT_TRUE(ContainsStr(assinado, "<SignatureMethod Algorithm=\"" + std::string(digest.MetodoAssinatura) + "\">"))
      << assinado;
  std::string erro;
  EXPECT_TRUE(componente.SSL().VerificarAssinatura(assinado, erro, "infNFe")) << erro;
  test::TempDir dir;
  WriteFile(dir.File("assinado.xml"), assinado);
  EXPECT_EQ(test::Xmlsec1Verifica(dir.File("assinado.xml"), "infNFe"), 0);
}

// A document written by the project and signed by xmlsec1 over a template
// whose transforms or canonicalization are changed: what the check accepts
// of it still verifies once the project writes the document again (its
// signature record written back), here and by xmlsec1; the transforms the
// record cannot write back (any but the layout's two) are refused at once.
TEST(ComponenteComAssinatura, WhatTheCheckAcceptsVerifiesWrittenAgain) {
  TQuilNFe assinante;
  test::PrepararComponente(assinante, test::kPfxCNPJ);
  NotaFiscal& original = assinante.NotasFiscais().Add();
  original.LerXML(ReadFile(test::SampleNFe("nfe_layout4.xml")));
  original.NFe().Emit.CNPJCPF = "06157250000116";
  original.Assinar();
  const std::string modelo = test::ComoModelo(original.XMLAssinado());
  const std::string c14n = "http://www.w3.org/TR/2001/REC-xml-c14n-20010315";
  const std::string transformC14N = "<Transform Algorithm=\"" + c14n + "\"\\s*(/>|></Transform>)";
  const std::string transforms = "Transforms devem ser enveloped-signature e Canonical XML 1.0";
  const struct {
    const char* Caso;
    std::vector<std::pair<std::string, std::string>> Trocas;
    std::string Recusa;
  } casos[] = {
      {"the layout's transforms", {}, ""},
      {"canonicalization with comments",
       {{"<CanonicalizationMethod Algorithm=\"[^\"]*\"",
         "<CanonicalizationMethod Algorithm=\"" + c14n + "#WithComments\""}},
       ""},
      {"enveloped only", {{transformC14N, ""}}, transforms},
      {"a transform with comments",
       {{transformC14N, "<Transform Algorithm=\"" + c14n + "#WithComments\"/>"}},
       "Transform não suportado: \"" + c14n + "#WithComments\""},
  };
  test::TempDir dir;
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.Caso);
    std::string texto = modelo;
    for (const auto& [de, para] : caso.Trocas) texto = std::regex_replace(texto, std::regex(de), para);
    WriteFile(dir.File("modelo.xml"), texto);
    const std::string assinado = test::Xmlsec1Assina(dir.File("modelo.xml"), "infNFe");
    WriteFile(dir.File("assinado.xml"), assinado);
    ASSERT_EQ(test::Xmlsec1Verifica(dir.File("assinado.xml"), "infNFe"), 0) << assinado;

    TQuilNFe componente;
    test::PrepararComponente(componente);
    ASSERT_TRUE(componente.NotasFiscais().LoadFromString(assinado));
    NotaFiscal& nota = componente.NotasFiscais()[0];
    const bool aceita = nota.VerificarAssinatura();
    EXPECT_EQ(aceita, caso.Recusa.empty()) << nota.ErroValidacao();
    if (!aceita) {
      EXPECT_TRUE(EndsStr(caso.Recusa, nota.ErroValidacao())) << nota.ErroValidacao();
      continue;
    }
    nota.GerarXML();
    EXPECT_TRUE(nota.VerificarAssinatura()) << nota.ErroValidacao() << "\n" << nota.XMLOriginal();
    WriteFile(dir.File("de-novo.xml"), nota.XMLOriginal());
    EXPECT_EQ(test::Xmlsec1Verifica(dir.File("de-novo.xml"), "infNFe"), 0) << nota.XMLOriginal();
  }
}

// A month of documents signed by xmlsec1, each in its own encoding (UTF-8
// followed by a comment with a Windows-1252 byte, ISO-8859-1 declared,
// Windows-1252 under no declaration as the older programs wrote them): each
// loads with its accents and verifies, as xmlsec1 verifies it alone.
TEST(ComponenteComAssinatura, EachDocumentOfAMonthVerifiesByItsOwnBytes) {
  const std::string nome = "Distribuidora S\xC3\xA3o Jo\xC3\xA3o A\xC3\xA7\xC3\xA3o";
  std::string amostra = ReadFile(test::SampleNFe("nfe_layout4.xml"));
  amostra = std::regex_replace(amostra, std::regex("<xNome>[^<]*</xNome>"), "<xNome>" + nome + "</xNome>",
                               std::regex_constants::format_first_only);
  test::TempDir dir;
  const auto assinadoEm = [&](const std::string& ACodificacao) {
    const std::string declaracao = "<?xml version=\"1.0\" encoding=\"" + ACodificacao + "\"?>";
    std::string modelo = declaracao + RemoverDeclaracaoXML(test::ComoModelo(test::FacadeXml().SSL.Assinar(
                                          test::SemAssinatura(amostra), "NFe", "infNFe")));
    modelo = test::Run({"iconv", "-f", "UTF-8", "-t", ACodificacao}, test::WithInput(modelo)).Output;
    WriteFile(dir.File("modelo.xml"), modelo);
    const std::string assinado = test::Xmlsec1Assina(dir.File("modelo.xml"), "infNFe");
    WriteFile(dir.File("assinado.xml"), assinado);
    EXPECT_EQ(test::Xmlsec1Verifica(dir.File("assinado.xml"), "infNFe"), 0) << ACodificacao;
    return assinado;
  };
  const std::string utf8 = assinadoEm("UTF-8"), latin1 = assinadoEm("ISO-8859-1"), cp1252 = assinadoEm("WINDOWS-1252");
  ASSERT_TRUE(latin1.find("\xE3") != std::string::npos);
  const std::string mes = utf8 + "<!-- Jos\xE9 -->\r\n" + latin1 + RemoverDeclaracaoXML(cp1252);

  TQuilNFe componente;
  test::PrepararComponente(componente);
  ASSERT_NO_THROW(componente.NotasFiscais().LoadFromString(mes));
  ASSERT_EQ(componente.NotasFiscais().Count(), 3);
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    NotaFiscal& nota = componente.NotasFiscais()[i];
    EXPECT_EQ(nota.NFe().Emit.xNome, nome);
    EXPECT_TRUE(nota.VerificarAssinatura()) << nota.ErroValidacao();
    WriteFile(dir.File("item.xml"), nota.XMLOriginal());
    EXPECT_EQ(test::Xmlsec1Verifica(dir.File("item.xml"), "infNFe"), 0);
  }
  // The facade reads the bytes of a document as the collection does.
  std::string erro;
  EXPECT_TRUE(componente.SSL().VerificarAssinatura(utf8 + "<!-- Jos\xE9 -->", erro, "infNFe")) << erro;
  EXPECT_TRUE(componente.SSL().VerificarAssinatura(RemoverDeclaracaoXML(cp1252), erro, "infNFe")) << erro;
}

INSTANTIATE_TEST_SUITE_P(Matriz, AlgoritmosAssinatura,
                         ::testing::Combine(::testing::ValuesIn(kDigests), ::testing::Values(55, 65),
                                            ::testing::Bool()),
                         [](const auto& caso) {
                           return std::string(std::get<0>(caso.param).Nome) + "_" +
                                  (std::get<1>(caso.param) == 65 ? "NFCe" : "NFe") +
                                  (std::get<2>(caso.param) ? "_Documento" : "_Fachada");
                         });

}  // namespace
}  // namespace quil
