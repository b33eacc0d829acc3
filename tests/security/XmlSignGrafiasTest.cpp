// A signed NF-e in each spelling a legitimate signer or a legitimate file
// may give it, signed by xmlsec1: indented or with CR LF line ends, Base64
// values broken into lines, SHA-256 and SHA-512, a byte-order mark, a
// declaration with standalone="no", in UTF-16, an end tag with a blank,
// every element with a prefix of the layout's namespace, a CDATA section or
// a comment holding an end tag of NFe, and an nfeProc whose protocol
// carries the authority's own signature. Each loads into the collection as
// one document read value for value as the plain one, and checks out in the
// document, in the facade and by xmlsec1.
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <regex>
#include <string>
#include <vector>

#include "foundation/codecs/Codecs.h"
#include "foundation/runtime/StrUtilsEx.h"
#include "nfe/component/DFeUtil.h"
#include "nfe/component/QuilNFe.h"
#include "tests/common/Oracle.h"
#include "tests/common/TempDir.h"
#include "tests/common/TlsPeers.h"
#include "tests/security/AssinaturaXmlTestSupport.h"
#include "tests/security/AssinaturasForjadas.h"
#include "tests/xml/XmlTestSupport.h"

namespace quil::xml_sign_grafias {
namespace {

using test::ReadFile;
using test::WriteFile;

const std::string kId = "NFe43180906929383000163550010000000261000010301";
const std::string kDSig = "http://www.w3.org/2000/09/xmldsig#";

using TTroca = std::function<std::string(std::string)>;

std::string Igual(std::string ATexto) { return ATexto; }

// The first ADe in the text replaced; the test fails when there is none.
TTroca Trocar(std::string ADe, std::string APara) {
  return [ADe, APara](std::string ATexto) {
    const size_t onde = ATexto.find(ADe);
    EXPECT_NE(onde, std::string::npos) << ADe;
    return onde == std::string::npos ? ATexto : ATexto.replace(onde, ADe.size(), APara);
  };
}

// A spelling: what is done to the unsigned document before xmlsec1 signs
// it (Antes), to the signed text (Depois), and to the plain document whose
// values the spelling must read as (Base).
struct Grafia {
  std::string Nome;
  TSSLDgst Digest = TSSLDgst::dgstSHA1;
  TTroca Antes = Igual;
  TTroca Depois = Igual;
  TTroca Base = Igual;
  bool Processada = false;
};

void PrintTo(const Grafia& G, std::ostream* S) { *S << G.Nome; }

const std::string kInfCpl = "<infAdic><infCpl>Pedido &lt;/NFe&gt; 42</infCpl></infAdic></infNFe>";

std::vector<Grafia> Grafias() {
  const auto declaracao = [](const std::string& ANova) {
    return Trocar("<?xml version=\"1.0\" encoding=\"UTF-8\"?>", ANova);
  };
  return {
      {"Indentada"},
      {"CRLF", TSSLDgst::dgstSHA1, Igual, [](std::string A) { return StringReplace(A, "\n", "\r\n", {rfReplaceAll}); }},
      {"SHA256", TSSLDgst::dgstSHA256},
      {"SHA512", TSSLDgst::dgstSHA512},
      {"MarcaDeOrdem", TSSLDgst::dgstSHA1, Igual, [](std::string A) { return "\xEF\xBB\xBF" + A; }},
      {"StandaloneNo", TSSLDgst::dgstSHA1, Igual,
       declaracao("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\"?>")},
      {"UTF16", TSSLDgst::dgstSHA1, Igual,
       [&](std::string A) {
         return test::Run({"iconv", "-f", "UTF-8", "-t", "UTF-16"},
                          test::WithInput(declaracao("<?xml version=\"1.0\" encoding=\"UTF-16\"?>")(A)))
             .Output;
       }},
      {"FimDeTagComBranco", TSSLDgst::dgstSHA1, Igual,
       [](std::string A) { return A.replace(A.rfind("</NFe>"), 6, "</NFe \r\n>"); }},
      {"Prefixada", TSSLDgst::dgstSHA1,
       [](std::string A) {
         static const std::regex abertura("<(/?)([A-Za-z])");
         A = std::regex_replace(A, abertura, "<$1nfe:$2");
         return Trocar("xmlns=\"", "xmlns:nfe=\"")(A);
       }},
      {"CDATAComFimDeNFe", TSSLDgst::dgstSHA1,
       Trocar("</infNFe>", "<infAdic><infCpl><![CDATA[Pedido </NFe> 42]]></infCpl></infAdic></infNFe>"), Igual,
       Trocar("</infNFe>", kInfCpl)},
      {"ComentarioComFimDeNFe", TSSLDgst::dgstSHA1, Igual,
       [](std::string A) { return Trocar("</infNFe>", "</infNFe><!--</NFe>-->")(A) + "<!--</NFe>-->"; }},
      {"NfeProcComProtocoloAssinado", TSSLDgst::dgstSHA1, Igual, Igual, Igual, true},
  };
}

// The spelling signed: the signature block put at the end of NFe, xmlsec1
// fills it (and, for the nfeProc, the authority's block of its protocol
// with another key).
std::string Assinado(const Grafia& G, test::TempDir& ADir) {
  std::string texto = G.Antes(
      test::SemAssinatura(ReadFile(test::SampleNFe(G.Processada ? "nfe_layout4_com_prot.xml" : "nfe_layout4.xml"))));
  const std::string bloco = DFeUtil::SignatureElement(kId, true, "", G.Digest);
  const size_t fimNFe = G.Processada ? texto.find("</NFe>") : texto.rfind("</");
  texto.insert(fimNFe, bloco);
  if (G.Processada) {
    texto = Trocar("<infProt>", "<infProt Id=\"ID143180006932433\">")(texto);
    texto.insert(texto.find("</protNFe>"), DFeUtil::SignatureElement("ID143180006932433", true));
  }
  WriteFile(ADir.File("modelo.xml"), texto);
  const auto xmlsec1 = [&](const std::vector<std::string>& AArgumentos) {
    std::vector<std::string> argv = {"/bin/sh", "-c", "exec \"$0\" \"$@\" 2>/dev/null", "xmlsec1", "--sign"};
    argv.insert(argv.end(), AArgumentos.begin(), AArgumentos.end());
    argv.push_back(ADir.File("modelo.xml"));
    const std::string saida = test::Run(argv).Output;
    WriteFile(ADir.File("modelo.xml"), saida);
    return saida;
  };
  const std::string nfe = "//*[local-name()='NFe']/*[local-name()='Signature']";
  std::string assinado =
      xmlsec1({"--pkcs12", test::kPfxCNPJ, "--pwd", "minhasenha", "--id-attr:Id", "infNFe", "--node-xpath", nfe});
  if (G.Processada) {
    WriteFile(ADir.File("modelo.xml"), test::ComDigestNoProtocolo(assinado));
    const test::PfxPieces autoridade(test::LegacyPfxFile());
    assinado = xmlsec1({"--privkey-pem", autoridade.KeyPem + "," + autoridade.CertPem, "--id-attr:Id", "infProt",
                        "--node-xpath", "//*[local-name()='protNFe']/*[local-name()='Signature']"});
    EXPECT_EQ(test::ValoresDaAssinatura(assinado).size(), 8u);
  }
  return G.Depois(assinado);
}

// The document component checking through the libxml2 signer, with the
// INI writer that lists a model's values.
struct Componente {
  Componente() { test::PrepararComponente(NFe); }
  TQuilNFe NFe;
};

class Grafado : public ::testing::TestWithParam<Grafia> {};

TEST_P(Grafado, LoadsAndChecksOutValueForValue) {
  const Grafia& g = GetParam();
  test::TempDir dir;
  const std::string assinado = Assinado(g, dir);
  WriteFile(dir.File("assinado.xml"), assinado);
  EXPECT_EQ(test::Xmlsec1Verifica(dir.File("assinado.xml"), "infNFe"), 0);

  Componente lido;
  ASSERT_TRUE(lido.NFe.NotasFiscais().LoadFromFile(dir.File("assinado.xml")));
  ASSERT_EQ(lido.NFe.NotasFiscais().Count(), 1);
  NotaFiscal& nota = lido.NFe.NotasFiscais()[0];
  // xmlsec1 breaks its Base64 values into lines.
  EXPECT_NE(test::Trecho(nota.XMLOriginal(), "<SignatureValue>", "</SignatureValue>").find('\n'), std::string::npos);
  EXPECT_TRUE(nota.VerificarAssinatura()) << nota.ErroValidacao();
  std::string erro;
  EXPECT_TRUE(lido.NFe.SSL().VerificarAssinatura(assinado, erro, "infNFe")) << erro;

  Componente base;
  NotaFiscal& plana = base.NFe.NotasFiscais().Add();
  plana.LerXML(test::ComDigestNoProtocolo(g.Base(test::SemAssinatura(ReadFile(test::SampleNFe(
                                              g.Processada ? "nfe_layout4_com_prot.xml" : "nfe_layout4.xml")))),
                                          nota.NFe().signature.DigestValue));
  EXPECT_EQ(nota.GerarNFeIni(), plana.GerarNFeIni());
  EXPECT_EQ(nota.NFe().infNFe.ID, kId);
  EXPECT_EQ(nota.NFe().Total.ICMSTot.vNF, Currency(500));
  EXPECT_EQ(nota.NFe().procNFe.nProt.empty(), !g.Processada);
  // The record holds the values of the block xmlsec1 wrote, and the
  // algorithms it names.
  const TSignature& assinatura = nota.NFe().signature;
  const auto hexa = [](std::string ABase64) {
    std::erase_if(ABase64, [](char c) { return c == ' ' || c == '\r' || c == '\n' || c == '\t'; });
    std::string digitos;
    for (const unsigned char c : DecodeBase64(ABase64)) {
      digitos += "0123456789abcdef"[c >> 4];
      digitos += "0123456789abcdef"[c & 15];
    }
    return digitos;
  };
  const std::vector<std::string> valores = test::ValoresDaAssinatura(assinado);
  ASSERT_GE(valores.size(), 4u);
  EXPECT_EQ(assinatura.URI, valores[0]);
  EXPECT_EQ(hexa(assinatura.DigestValue), valores[1]);
  EXPECT_EQ(hexa(assinatura.SignatureValue), valores[2]);
  EXPECT_EQ(hexa(assinatura.X509Certificate), valores[3]);
  EXPECT_EQ(assinatura.MetodoDigest(), g.Digest == TSSLDgst::dgstSHA1     ? kDSig + "sha1"
                                       : g.Digest == TSSLDgst::dgstSHA256 ? "http://www.w3.org/2001/04/xmlenc#sha256"
                                                                          : "http://www.w3.org/2001/04/xmlenc#sha512");
}

INSTANTIATE_TEST_SUITE_P(Tabela, Grafado, ::testing::ValuesIn(Grafias()),
                         [](const auto& caso) { return caso.param.Nome; });

}  // namespace
}  // namespace quil::xml_sign_grafias
