// Checking signatures through the libxml2 signer: what it signed and what
// xmlsec1 signed checks out; a changed element, another certificate, an
// unreadable one, a missing signature or an unknown method each give their
// message, never an exception; the facade's certificate is unloaded
// afterwards in every case.
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "foundation/runtime/Clock.h"
#include "foundation/runtime/StrUtilsEx.h"
#include "foundation/util/QuilUtilXml.h"
#include "nfe/component/DFeException.h"
#include "nfe/component/DFeSSL.h"
#include "nfe/component/DFeUtil.h"
#include "security/InstalarDFeSSL.h"
#include "tests/common/Errors.h"
#include "tests/common/Oracle.h"
#include "tests/common/TempDir.h"
#include "tests/common/TlsPeers.h"
#include "tests/security/AssinaturaXmlTestSupport.h"
#include "tests/xml/XmlTestSupport.h"

namespace quil {
namespace {

using test::MessageOf;
using test::ReadFile;
using test::WriteFile;

const std::string kAlterado = "DigestValue não confere. Conteúdo de \"infNFe\" foi alterado";
const std::string kOutroCertificado = "SignatureValue não confere com o certificado do XML";

std::string SemQuebras(std::string ATexto) {
  std::erase(ATexto, '\r');
  std::erase(ATexto, '\n');
  return ATexto;
}

class Verificacao : public ::testing::Test {
protected:
  // The indented sample signed by the facade.
  std::string Assinado() { return FFacade.SSL.Assinar(ReadFile(test::SampleNFe("nfe_layout4.xml")), "NFe", "infNFe"); }
  // The check, after which no certificate is loaded.
  bool Verificar(const std::string& AXml, const std::string& infElement = "infNFe") {
    FErro = "erro anterior";
    const bool valida = FFacade.SSL.VerificarAssinatura(AXml, FErro, infElement);
    EXPECT_FALSE(FFacade.SSL.CertificadoLido());
    return valida;
  }

  test::FacadeXml FFacade;
  std::string FErro;
  test::TempDir FDir;
};

TEST_F(Verificacao, WhatItSignedChecksOut) {
  const std::string assinado = Assinado();
  ASSERT_TRUE(FFacade.SSL.CertificadoLido());
  EXPECT_TRUE(Verificar(assinado)) << FErro;
  EXPECT_EQ(FErro, "");
  // The next signing loads the configured certificate again.
  EXPECT_EQ(Assinado(), assinado);
}

TEST_F(Verificacao, OneByteChangedInTheSignedElement) {
  const std::string assinado = Assinado();
  const std::string alterado = StringReplace(assinado, "<vNF>500.00</vNF>", "<vNF>600.00</vNF>", {});
  ASSERT_NE(alterado, assinado);
  EXPECT_FALSE(Verificar(alterado));
  EXPECT_EQ(FErro, kAlterado);
}

TEST_F(Verificacao, AnotherCertificateInPlaceOfTheSignersSaysSo) {
  const std::string assinado = Assinado();
  const std::regex certificado("<X509Certificate>[^<]*</X509Certificate>");
  const auto trocar = [&](const test::PfxFile& APfx) {
    const test::PfxPieces pecas(APfx);
    const std::string outro = test::Shell("openssl base64 -A -in '" + pecas.CertDer + "'");
    return std::regex_replace(assinado, certificado, "<X509Certificate>" + outro + "</X509Certificate>");
  };
  EXPECT_FALSE(Verificar(trocar(test::LegacyPfxFile())));
  EXPECT_EQ(FErro, kOutroCertificado);
  // The two current data certificates share one key pair: the signature
  // holds under either.
  EXPECT_TRUE(Verificar(trocar({test::kPfxCPF, "minhasenha"}))) << FErro;

  // Not a certificate at all.
  EXPECT_FALSE(Verificar(std::regex_replace(assinado, certificado, "<X509Certificate>QUJD</X509Certificate>")));
  EXPECT_EQ(FErro, "X509Certificate do XML inválido");
  EXPECT_FALSE(Verificar(std::regex_replace(assinado, certificado, "<X509Certificate></X509Certificate>")));
  EXPECT_EQ(FErro, "X509Certificate do XML inválido");
}

TEST_F(Verificacao, WhatXmlsec1SignedChecksOutWithItsLineBreaks) {
  // The sample's own template, filled by xmlsec1 with the test key.
  WriteFile(FDir.File("modelo.xml"), test::ComoModelo(ReadFile(test::SampleNFe("nfe_layout4.xml"))));
  const std::string assinado = test::Xmlsec1Assina(FDir.File("modelo.xml"), "infNFe");
  ASSERT_NE(assinado.find("</SignatureValue>"), std::string::npos);
  ASSERT_NE(SeparaDados(assinado, "SignatureValue").find('\n'), std::string::npos);
  EXPECT_TRUE(Verificar(assinado)) << FErro;
  EXPECT_FALSE(Verificar(StringReplace(assinado, "<vNF>500.00</vNF>", "<vNF>500.01</vNF>", {})));
  EXPECT_EQ(FErro, kAlterado);
}

TEST_F(Verificacao, AnExpiredCertificateStillChecksOut) {
  const test::PfxFile antigo = test::LegacyPfxFile();
  test::FacadeXml facade(antigo.Path, antigo.Password);
  ASSERT_LT(facade.SSL.CertDataVenc(), Now());
  const std::string assinado = facade.SSL.Assinar(ReadFile(test::SampleNFe("nfe_layout4.xml")), "NFe", "infNFe");
  WriteFile(FDir.File("assinado.xml"), assinado);
  EXPECT_EQ(test::Xmlsec1Verifica(FDir.File("assinado.xml"), "infNFe"), 0);
  EXPECT_TRUE(Verificar(assinado)) << FErro;
}

TEST_F(Verificacao, WhatCannotBeReadOrHasNoSignature) {
  EXPECT_FALSE(Verificar("<NFe><infNFe>"));
  EXPECT_TRUE(FErro.starts_with("Erro: Falha ao interpretar o XML \"xmlParseDoc\" --> ")) << FErro;
  EXPECT_FALSE(Verificar(""));
  EXPECT_TRUE(FErro.starts_with("Erro: Falha ao interpretar o XML \"xmlParseDoc\"")) << FErro;
  EXPECT_FALSE(Verificar(test::SemAssinatura(ReadFile(test::SampleNFe("nfe_layout4.xml")))));
  EXPECT_EQ(FErro, "Erro: Falha ao localizar o nó de Assinatura");
  // A block of another namespace is no signature.
  EXPECT_FALSE(Verificar("<NFe><infNFe Id=\"a\"/><Signature/></NFe>"));
  EXPECT_EQ(FErro, "Erro: Falha ao localizar o nó de Assinatura");
}

// Whatever a document carries is answered false with what is wrong, the
// certificate unloaded: a method of signature unknown, forbidden or not
// named, an empty value, an element that is not there, a namespace that
// has no canonical form. Only a facade without its providers raises.
TEST_F(Verificacao, WhatADocumentCarriesIsAnsweredNeverRaised) {
  const std::string assinado = Assinado();
  const auto trocado = [&](const std::string& ADe, const std::string& APara) {
    const std::string texto = std::regex_replace(assinado, std::regex(ADe), APara);
    EXPECT_NE(texto, assinado) << ADe;
    return texto;
  };
  const struct {
    const char* Caso;
    std::string Xml;
    std::string infElement;
    std::string Mensagem;
  } casos[] = {
      {"rsa-md5", trocado("xmldsig#rsa-sha1\"", "xmldsig#rsa-md5\""), "infNFe",
       "Digest Algorithm, \"rsa-md5\" não suportado"},
      {"hmac-sha1", trocado("xmldsig#rsa-sha1\"", "xmldsig#hmac-sha1\""), "infNFe",
       "Digest Algorithm, \"hmac-sha1\" não suportado"},
      {"no method named", trocado("<SignatureMethod Algorithm=", "<SignatureMethod Algoritmo="), "infNFe",
       "Não foi possivel recuperar o \"Digest Algorithm\" do XML"},
      {"no such element", assinado, "infEvento", "Erro: Falha ao localizar o nó de Assinatura"},
      {"empty DigestValue", trocado("<DigestValue>[^<]*</", "<DigestValue></"), "infNFe",
       "DigestValue vazio na assinatura"},
      {"empty SignatureValue", trocado("<SignatureValue>[^<]*</", "<SignatureValue>\n</"), "infNFe",
       "SignatureValue vazio na assinatura"},
      {"relative namespace", trocado("<infNFe ", "<infNFe xmlns:r=\"relativo\" "), "infNFe",
       "Erro ao aplicar transformação C14N"},
  };
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.Caso);
    FFacade.SSL.CarregarCertificado();
    bool valida = true;
    EXPECT_NO_THROW(valida = Verificar(caso.Xml, caso.infElement));
    EXPECT_FALSE(valida);
    EXPECT_EQ(FErro, caso.Mensagem);
  }
  TDFeSSL semProvedores;
  InstalarDFeSSL(semProvedores);
  std::string erro;
  EXPECT_EQ(MessageOf([&] { semProvedores.VerificarAssinatura(assinado, erro, "infNFe"); }),
            "\"ValidarAssinatura\" não suportado em: TDFeSSLXmlSignClass");
  semProvedores.SetSSLXmlSignLib(TSSLXmlSignLib::xsLibXml2);
  EXPECT_EQ(MessageOf([&] { semProvedores.VerificarAssinatura(assinado, erro, "infNFe"); }),
            "\"ValidarHash\" não suportado em: TDFeSSLCryptClass");
}

// The signature of a reference to the whole document: all of it but the
// block counts.
TEST_F(Verificacao, AnEmptyReferenceSignsTheWholeDocument) {
  const std::string assinado = FFacade.SSL.Assinar("<raiz><a>1</a><b x=\"2\"/></raiz>", "", "");
  EXPECT_NE(assinado.find("<Reference URI=\"\">"), std::string::npos);
  EXPECT_TRUE(assinado.starts_with("<raiz><a>1</a><b x=\"2\"></b><Signature ")) << assinado;
  WriteFile(FDir.File("assinado.xml"), assinado);
  EXPECT_EQ(test::Xmlsec1Verifica(FDir.File("assinado.xml"), ""), 0);
  EXPECT_TRUE(Verificar(assinado, "")) << FErro;
  EXPECT_FALSE(Verificar(StringReplace(assinado, "<a>1</a>", "<a>2</a>", {}), ""));
  EXPECT_EQ(FErro, "DigestValue não confere. Conteúdo de \"\" foi alterado");
}

// The protocol of the authority, signed with another key after its
// infProt: each signature is checked with its own SignedInfo.
TEST_F(Verificacao, EachSignatureWithItsOwnSignedInfo) {
  std::string processada = SemQuebras(test::SemAssinatura(ReadFile(test::SampleNFe("nfe_layout4_com_prot.xml"))));
  processada = StringReplace(processada, "<infProt>", "<infProt Id=\"ID143180006932433\">", {});
  processada =
      StringReplace(processada, "</infProt>", "</infProt>" + DFeUtil::SignatureElement("ID143180006932433", true), {});
  const std::string nfeAssinada = test::ComDigestNoProtocolo(FFacade.SSL.Assinar(processada, "NFe", "infNFe"));
  WriteFile(FDir.File("modelo.xml"), nfeAssinada);
  const test::PfxPieces autoridade(test::LegacyPfxFile());
  const std::string completa =
      test::Run({"/bin/sh", "-c", "exec \"$0\" \"$@\" 2>/dev/null", "xmlsec1", "--sign", "--privkey-pem",
                 autoridade.KeyPem + "," + autoridade.CertPem, "--id-attr:Id", "infProt", "--node-xpath",
                 "//*[local-name()='protNFe']/*[local-name()='Signature']", FDir.File("modelo.xml")})
          .Output;
  ASSERT_EQ(test::ValoresDaAssinatura(completa).size(), 8u);
  EXPECT_TRUE(Verificar(completa, "infProt")) << FErro;
  EXPECT_TRUE(Verificar(completa, "infNFe")) << FErro;
  EXPECT_FALSE(Verificar(StringReplace(completa, "<cStat>100</cStat>", "<cStat>101</cStat>", {}), "infProt"));
  EXPECT_EQ(FErro, "DigestValue não confere. Conteúdo de \"infProt\" foi alterado");
}

// A stored record of an event or a voiding keeps the signed request beside
// the authority's answer, which holds an element of the same name signed
// with the authority's key. The check takes the request's, here, over the
// COM-shaped documents and by xmlsec1, and leaves the answer alone.
TEST_F(Verificacao, AStoredRecordChecksItsRequestAndLeavesTheAnswerAlone) {
  const std::string ns = " xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"1.00\"";
  const test::PfxFile antigo = test::LegacyPfxFile();
  test::FacadeXml autoridade(antigo.Path, antigo.Password);
  // An event's answer that registers it names it by key, type and
  // sequence, as its request does.
  const std::string nomeDoEvento =
      "<chNFe>35240506157250000116550010000001231123456789</chNFe><tpEvento>110111</tpEvento><nSeqEvento>1"
      "</nSeqEvento>";
  const struct {
    std::string Registro, Pedido, Resposta, Assinado, Nome;
  } registros[] = {{"procEventoNFe", "evento", "retEvento", "infEvento", nomeDoEvento},
                   {"procInutNFe", "inutNFe", "retInutNFe", "infInut", ""}};
  for (const auto& r : registros) {
    SCOPED_TRACE(r.Registro);
    const auto elemento = [&](const std::string& ANome, const std::string& AId, const std::string& AConteudo) {
      return "<" + ANome + ns + "><" + r.Assinado + " Id=\"" + AId + "\">" + AConteudo + "</" + r.Assinado + "></" +
             ANome + ">";
    };
    const std::string pedido = FFacade.SSL.Assinar(elemento(r.Pedido, "ID110111352405061572500001165500100000012311",
                                                            "<tpAmb>2</tpAmb>" + r.Nome + "<xJust>pedido</xJust>"),
                                                   r.Pedido, r.Assinado);
    const std::string resposta = autoridade.SSL.Assinar(
        elemento(r.Resposta, "ID135240000000002", "<cStat>135</cStat><xMotivo>ok</xMotivo>" + r.Nome), r.Resposta,
        r.Assinado);
    const std::string registro = "<" + r.Registro + ns + ">" + pedido + resposta + "</" + r.Registro + ">";
    EXPECT_TRUE(Verificar(registro, r.Assinado)) << FErro;
    std::string erro;
    TDFeSSL msxml;
    InstalarDFeSSL(msxml);
    msxml.SetSSLCryptLib(TSSLCryptLib::cryWinCrypt);
    msxml.SetSSLXmlSignLib(TSSLXmlSignLib::xsMsXml);
    EXPECT_TRUE(msxml.VerificarAssinatura(registro, erro, r.Assinado)) << erro;
    WriteFile(FDir.File("registro.xml"), registro);
    EXPECT_EQ(test::Xmlsec1Verifica(FDir.File("registro.xml"), r.Assinado), 0);
    EXPECT_TRUE(Verificar(StringReplace(registro, "<xMotivo>ok</xMotivo>", "<xMotivo>outro</xMotivo>", {}), r.Assinado))
        << FErro;
    EXPECT_FALSE(Verificar(StringReplace(registro, "<xJust>pedido</xJust>", "<xJust>outro</xJust>", {}), r.Assinado));
    EXPECT_EQ(FErro, "DigestValue não confere. Conteúdo de \"" + r.Assinado + "\" foi alterado");
  }
}

}  // namespace
}  // namespace quil
