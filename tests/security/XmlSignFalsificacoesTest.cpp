// Forged documents made from one signed sample, each refused by the libxml2
// signer's check, by the check over the COM-shaped documents and by the
// document component, with the message that names what is wrong: the
// original wrapped beside a forged infNFe, a second infNFe of the same Id,
// the original hidden in a comment or a CDATA section of its nfeProc, an
// attacker's second signature, a reference to another element or to an Id
// that is not there, mislabelled digests, HMAC and rsa-md5 signature
// methods, XPath and XSLT transforms, and a few more shapes. Every value
// that the text's change would break is made anew with the test key, so
// that each is refused for what it says. The genuine documents check out
// everywhere, and xmlsec1 agrees.
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "foundation/runtime/Exceptions.h"
#include "foundation/runtime/StrUtilsEx.h"
#include "nfe/component/DFeException.h"
#include "nfe/component/QuilNFe.h"
#include "security/InstalarDFeSSL.h"
#include "tests/common/Errors.h"
#include "tests/common/TempDir.h"
#include "tests/security/AssinaturaXmlTestSupport.h"
#include "tests/security/AssinaturasForjadas.h"
#include "tests/xml/XmlTestSupport.h"

namespace quil::xml_sign_falsificacoes {
namespace {

using test::ReadFile;
using test::WriteFile;

const std::string kAlterado = "DigestValue não confere. Conteúdo de \"infNFe\" foi alterado";
const std::string kDuasInfNFe = "Mais de um elemento \"infNFe\" no XML: não se sabe qual foi assinado";
const std::string kPrefixoMsXml = "Erro ao verificar assinatura do arquivo: ";

// A forged document and what each check must say of it: the libxml2
// signer's message, which the document's check gives too.
struct Falsificacao {
  std::string Nome;
  std::string Xml;
  std::string Mensagem;
};

void PrintTo(const Falsificacao& F, std::ostream* S) { *S << F.Nome; }

// A facade with no certificate of its own that checks with these providers.
struct Verificador {
  explicit Verificador(TSSLCryptLib ACrypt = TSSLCryptLib::cryWinCrypt,
                       TSSLXmlSignLib AXmlSign = TSSLXmlSignLib::xsMsXml) {
    InstalarDFeSSL(SSL);
    SSL.SetSSLCryptLib(ACrypt);
    SSL.SetSSLXmlSignLib(AXmlSign);
  }
  TDFeSSL SSL;
};

// The document component checking through the libxml2 signer, with one
// document.
struct Componente {
  Componente() { test::PrepararComponente(NFe); }
  TQuilNFe NFe;
  NotaFiscal& Nota = NFe.NotasFiscais().Add();
};

std::vector<Falsificacao> Falsificacoes() {
  test::FacadeXml facade;
  const test::AmostraAssinada a(facade.SSL);
  const std::string id = "NFe43180906929383000163550010000000261000010301";
  const auto trocar = [](const std::string& AXml, const std::string& ADe, const std::string& APara) {
    const std::string trocado = StringReplace(AXml, ADe, APara, {});
    EXPECT_NE(trocado, AXml) << ADe;
    return trocado;
  };
  const auto reassinado = [&](const std::string& AXml, const std::string& ADigestDe = "infNFe") {
    return test::Reassinar(facade.SSL, AXml, ADigestDe);
  };
  const std::string c14n = "<Transform Algorithm=\"http://www.w3.org/TR/2001/REC-xml-c14n-20010315\"></Transform>";

  // The attacker's own signature over the forged document, with a key of
  // its own (there is no chain of trust to stop it).
  const test::PfxFile antigo = test::LegacyPfxFile();
  test::FacadeXml atacante(antigo.Path, antigo.Password);
  const std::string doAtacante =
      test::Trecho(atacante.SSL.Assinar(a.Com(a.Forjado), "NFe", "infNFe"), "<Signature", "</Signature>");

  const std::string nfeForjada = trocar(a.NFeDoProc, "<vNF>500.00</vNF>", "<vNF>600.00</vNF>");
  return {
      {"OriginalEnvoltoAntesDoForjado", a.Com("<extra>" + a.Inf + "</extra>" + a.Forjado + a.Assinatura), kDuasInfNFe},
      {"ForjadoDeMesmoIdDepoisDaAssinatura", a.Com(a.Inf + a.Assinatura + a.Forjado), kDuasInfNFe},
      {"OriginalNumComentarioDoNfeProc", a.ProcCom("<!--" + a.NFeDoProc + "-->" + nfeForjada), kAlterado},
      {"OriginalNumCDATADoNfeProc", a.ProcCom("<![CDATA[" + a.NFeDoProc + "]]>" + nfeForjada), kAlterado},
      {"SegundaAssinaturaDoAtacante", a.Com(a.Forjado + a.Assinatura + doAtacante), "Mais de uma assinatura no XML"},
      {"ReferenciaAOutroElemento",
       reassinado(a.Com(a.Inf + "<extra Id=\"X\">500.00</extra>" + trocar(a.Assinatura, "#" + id, "#X")), "extra"),
       "Reference \"#X\" não aponta para o elemento \"infNFe\" do documento"},
      {"ReferenciaAUmIdQueNaoExiste", reassinado(a.Com(trocar(a.Inf, "Id=\"", "Ix=\"") + a.Assinatura)),
       "Nenhum elemento com Id \"" + id + "\" no XML"},
      {"DigestMD5SobreSHA1",
       reassinado(trocar(a.Nfe, "http://www.w3.org/2000/09/xmldsig#sha1", "http://www.w3.org/2001/04/xmldsig-more#md5"),
                  ""),
       "DigestMethod não suportado: \"http://www.w3.org/2001/04/xmldsig-more#md5\""},
      {"DigestSHA256SobreSHA1",
       reassinado(trocar(a.Nfe, "http://www.w3.org/2000/09/xmldsig#sha1", "http://www.w3.org/2001/04/xmlenc#sha256"),
                  ""),
       kAlterado},
      {"HMAC", reassinado(trocar(a.Nfe, "xmldsig#rsa-sha1", "xmldsig#hmac-sha1"), ""),
       "Digest Algorithm, \"hmac-sha1\" não suportado"},
      {"RsaMd5", reassinado(trocar(a.Nfe, "2000/09/xmldsig#rsa-sha1", "2001/04/xmldsig-more#rsa-md5"), ""),
       "Digest Algorithm, \"rsa-md5\" não suportado"},
      // The value left out of the digest: the forged vNF goes unseen.
      {"TransformXPath",
       reassinado(trocar(trocar(a.Nfe, c14n,
                                "<Transform Algorithm=\"http://www.w3.org/TR/1999/REC-xpath-19991116\"><XPath>"
                                "not(ancestor-or-self::*[local-name()='vNF'])</XPath></Transform>"),
                         "<vNF>500.00</vNF>", "<vNF>600.00</vNF>"),
                  ""),
       "Transform não suportado: \"http://www.w3.org/TR/1999/REC-xpath-19991116\""},
      {"TransformXSLT",
       reassinado(trocar(a.Nfe, c14n,
                         "<Transform Algorithm=\"http://www.w3.org/TR/1999/REC-xslt-19991116\"><xsl:stylesheet "
                         "xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\" version=\"1.0\"/></Transform>"),
                  ""),
       "Transform não suportado: \"http://www.w3.org/TR/1999/REC-xslt-19991116\""},
      {"SoOTransformCanonico",
       reassinado(
           trocar(a.Nfe, "<Transform Algorithm=\"http://www.w3.org/2000/09/xmldsig#enveloped-signature\"></Transform>",
                  ""),
           ""),
       "Transforms devem ser enveloped-signature e Canonical XML 1.0"},
      {"CanonicalizacaoExclusiva",
       reassinado(trocar(a.Nfe, "<CanonicalizationMethod Algorithm=\"http://www.w3.org/TR/2001/REC-xml-c14n-20010315\"",
                         "<CanonicalizationMethod Algorithm=\"http://www.w3.org/2001/10/xml-exc-c14n#\""),
                  ""),
       "CanonicalizationMethod não suportado: \"http://www.w3.org/2001/10/xml-exc-c14n#\""},
      {"ReferenciaXPointer", reassinado(trocar(a.Nfe, "URI=\"#" + id, "URI=\"#xpointer(id('" + id + "'))"), ""),
       "URI da Reference não suportada: \"#xpointer(id('" + id + "'))\""},
      {"DuasReferences",
       reassinado(
           trocar(a.Nfe, "</Reference>", "</Reference>" + test::Trecho(a.Assinatura, "<Reference", "</Reference>")),
           ""),
       "Mais de uma Reference na assinatura"},
      {"AssinaturaAntesDoElemento", a.Com(a.Assinatura + a.Inf),
       "Assinatura fora do lugar: deve ser o último elemento de \"NFe\""},
      {"AssinaturaDentroDeInfNFe", a.Com(trocar(a.Inf, "</infNFe>", a.Assinatura + "</infNFe>")),
       "Erro: Falha ao localizar o nó de Assinatura"},
      // A certificate that the model's signature record would show in place
      // of the one that signed.
      {"InstrucaoDeProcessamentoNoCertificado", trocar(a.Nfe, "<X509Data>", "<X509Data><?X509Certificate MIIBoutro?>"),
       "Instrução de processamento \"X509Certificate\" no XML"},
      // Two characters more in the certificate's Base64, where they change
      // only the issuer's signature of it: xmlsec1 refuses it.
      {"CertificadoComBase64Invalido",
       [&] {
         const std::string certificado = test::Trecho(a.Nfe, "<X509Certificate>", "</X509Certificate>");
         return trocar(a.Nfe, certificado, std::string(certificado).insert(certificado.size() - 40, "gH"));
       }(),
       "Base64 inválido em X509Certificate da assinatura"},
      {"EntidadeDeUmDTD",
       trocar(trocar(a.Nfe, "<NFe ", "<!DOCTYPE NFe [<!ENTITY v \"500.00\">]><NFe "), "<vNF>500.00</vNF>",
              "<vNF>&v;</vNF>"),
       "XML com declaração de tipo de documento (DOCTYPE) não é aceito"},
  };
}

class Falsificado : public ::testing::TestWithParam<Falsificacao> {};

TEST_P(Falsificado, RefusedByTheFacadeWithItsMessage) {
  const Falsificacao& f = GetParam();
  test::FacadeXml facade;
  std::string erro = "erro anterior";
  bool valida = true;
  EXPECT_NO_THROW(valida = facade.SSL.VerificarAssinatura(f.Xml, erro, "infNFe"));
  EXPECT_FALSE(valida);
  EXPECT_EQ(erro, f.Mensagem);
  EXPECT_FALSE(facade.SSL.CertificadoLido());
}

TEST_P(Falsificado, RefusedByTheCheckOverComShapedDocuments) {
  const Falsificacao& f = GetParam();
  Verificador msxml;
  std::string erro;
  EXPECT_FALSE(msxml.SSL.VerificarAssinatura(f.Xml, erro, "infNFe"));
  EXPECT_EQ(erro, kPrefixoMsXml + f.Mensagem);
}

TEST_P(Falsificado, RefusedByTheDocumentWithoutAnException) {
  const Falsificacao& f = GetParam();
  Componente componente;
  NotaFiscal& nota = componente.Nota;
  try {
    nota.LerXML(f.Xml);
  } catch (const Exception&) {
    // Some forgeries are not even read; the text is kept all the same.
  }
  bool valida = true;
  EXPECT_NO_THROW(valida = nota.VerificarAssinatura());
  EXPECT_FALSE(valida);
  const std::string& esperado = f.Mensagem;
  EXPECT_TRUE(nota.ErroValidacao().starts_with("Falha na validação da assinatura da nota: ")) << nota.ErroValidacao();
  EXPECT_NE(nota.ErroValidacao().find("\r\n" + esperado), std::string::npos) << nota.ErroValidacao();
}

INSTANTIATE_TEST_SUITE_P(Tabela, Falsificado, ::testing::ValuesIn(Falsificacoes()),
                         [](const auto& caso) { return caso.param.Nome; });

// What the forgeries were made from checks out everywhere: the sample, in
// its nfeProc, and with its signature made anew by the test's helper.
TEST(FalsificacoesDeControle, TheGenuineDocumentsCheckOutEverywhere) {
  test::FacadeXml facade;
  const test::AmostraAssinada a(facade.SSL);
  const std::string reassinado = test::Reassinar(facade.SSL, a.Nfe, "infNFe");
  EXPECT_EQ(test::ValoresDaAssinatura(reassinado), test::ValoresDaAssinatura(a.Nfe));
  test::TempDir dir;
  for (const std::string& xml : {a.Nfe, a.Proc, a.Com(a.Inf + a.Assinatura)}) {
    WriteFile(dir.File("genuino.xml"), xml);
    EXPECT_EQ(test::Xmlsec1Verifica(dir.File("genuino.xml"), "infNFe"), 0);
    std::string erro;
    EXPECT_TRUE(facade.SSL.VerificarAssinatura(xml, erro, "infNFe")) << erro;

    Verificador msxml;
    EXPECT_TRUE(msxml.SSL.VerificarAssinatura(xml, erro, "infNFe")) << erro;

    Componente componente;
    componente.Nota.LerXML(xml);
    EXPECT_TRUE(componente.Nota.VerificarAssinatura()) << componente.Nota.ErroValidacao();
    EXPECT_EQ(componente.Nota.NFe().Total.ICMSTot.vNF, Currency(500));
  }
}

// Every NF-e sample of the test data, signed by each signer of the
// library, checks out by both checks, by the document component and by
// xmlsec1.
class AmostraDaBiblioteca
    : public ::testing::TestWithParam<std::tuple<std::string, std::pair<TSSLCryptLib, TSSLXmlSignLib>>> {};

TEST_P(AmostraDaBiblioteca, WhatTheLibrarySignsChecksOutEverywhere) {
  const auto& [amostra, provedores] = GetParam();
  Verificador signatario(provedores.first, provedores.second);
  signatario.SSL.SetArquivoPFX(test::kPfxCNPJ);
  signatario.SSL.SetSenha("minhasenha");
  const std::string assinado = test::ComDigestNoProtocolo(
      signatario.SSL.Assinar(test::SemAssinatura(ReadFile(test::SampleNFe(amostra))), "NFe", "infNFe"));

  test::TempDir dir;
  WriteFile(dir.File("assinado.xml"), assinado);
  EXPECT_EQ(test::Xmlsec1Verifica(dir.File("assinado.xml"), "infNFe"), 0);
  for (const auto& [crypt, xmlSign] : {std::pair{TSSLCryptLib::cryOpenSSL, TSSLXmlSignLib::xsLibXml2},
                                       std::pair{TSSLCryptLib::cryWinCrypt, TSSLXmlSignLib::xsMsXml}}) {
    Verificador verificador(crypt, xmlSign);
    std::string erro;
    EXPECT_TRUE(verificador.SSL.VerificarAssinatura(assinado, erro, "infNFe")) << erro;
  }
  Componente componente;
  componente.Nota.LerXML(assinado);
  EXPECT_TRUE(componente.Nota.VerificarAssinatura()) << componente.Nota.ErroValidacao();
}

INSTANTIATE_TEST_SUITE_P(
    Amostras, AmostraDaBiblioteca,
    ::testing::Combine(::testing::Values("2017nfe_antiga_v310.xml", "NFe.xml", "nfce.xml", "nfe_4.0.xml",
                                         "nfe_layout4.xml", "nfe_layout4_com_prot.xml"),
                       ::testing::Values(std::pair{TSSLCryptLib::cryOpenSSL, TSSLXmlSignLib::xsLibXml2},
                                         std::pair{TSSLCryptLib::cryWinCrypt, TSSLXmlSignLib::xsMsXml})),
    [](const auto& caso) {
      std::string nome = std::get<0>(caso.param);
      nome = nome.substr(0, nome.find('.'));
      return nome + (std::get<1>(caso.param).second == TSSLXmlSignLib::xsLibXml2 ? "_LibXml2" : "_MsXml");
    });

// The forgery the document's reader reads: the model holds the forged
// value while the check refuses it; the schema check, too, looks at the
// NFe the reader reads and not at the one hidden in a comment.
TEST(FalsificacoesDeControle, WhatTheReaderReadsIsWhatIsChecked) {
  test::FacadeXml facade;
  const test::AmostraAssinada a(facade.SSL);
  Componente componente;
  componente.NFe.Configuracoes()->Arquivos()->SetPathSchemas(test::kEsquemasPL009);
  componente.NFe.Configuracoes()->Geral()->SetExibirErroSchema(true);
  NotaFiscal& nota = componente.Nota;

  nota.LerXML(a.Com("<extra>" + a.Inf + "</extra>" + a.Forjado + a.Assinatura));
  EXPECT_EQ(nota.NFe().Total.ICMSTot.vNF, Currency(600));
  EXPECT_FALSE(nota.VerificarAssinatura());

  const std::string invalida = StringReplace(a.NFeDoProc, "<vNF>500.00</vNF>", "<vNF>muito</vNF>", {});
  nota.LerXML(a.ProcCom("<!--" + a.NFeDoProc + "-->" + invalida));
  EXPECT_FALSE(nota.VerificarAssinatura());
  const std::string erro = test::MessageOf([&] { nota.Validar(); });
  EXPECT_NE(erro.find("vNF"), std::string::npos) << erro;
  nota.LerXML(a.Proc);
  EXPECT_NO_THROW(nota.Validar()) << nota.ErroValidacaoCompleto();
}

}  // namespace
}  // namespace quil::xml_sign_falsificacoes
