// An nfeProc's protocol names the note it authorizes by its key and the
// digest of its signature. A real signed note with its own protocol, then
// the protocol of another signed note, a changed chNFe, a changed digVal
// and the other shapes a protocol takes: python3-lxml says, from the text
// alone, whether the protocol names the note; both signers' checks agree
// with it, and refuse with a message; xmlsec1 finds every signature sound
// all the same (the protocol lies outside what the note's signature
// covers). The collection keeps each document, and a note whose protocol
// is another's is not authorized, has no protocol to print or to write
// again, and fails its check.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/runtime/StrUtilsEx.h"
#include "nfe/component/QuilNFe.h"
#include "security/InstalarDFeSSL.h"
#include "tests/common/Oracle.h"
#include "tests/common/TempDir.h"
#include "tests/security/AssinaturaXmlTestSupport.h"
#include "tests/security/AssinaturasForjadas.h"

namespace quil::xml_sign_protocolo {
namespace {

using test::ReadFile;
using test::Trecho;
using test::WriteFile;

const std::string kChave = "43180906929383000163550010000000261000010301";
const std::string kChaveOutra = "32191107670813000825550010059062251133037938";

struct Caso {
  std::string Nome, Xml;
  // What the check says; empty: the protocol names the note.
  std::string Erro;
};

// Whether the protocol of each nfeProc names its note, as python3-lxml reads
// the texts: chNFe is the key of infNFe's Id, and a digVal, when there is
// one, holds the bytes of the note's DigestValue.
std::vector<std::string> VeredictosDoLxml(const std::vector<std::string>& AArquivos) {
  const test::RunResult r = test::RunPython(R"PY(
import base64, sys
from lxml import etree
NS, DS = '{http://www.portalfiscal.inf.br/nfe}', '{http://www.w3.org/2000/09/xmldsig#}'
def texto(e):
    return ''.join(e.itertext()).strip() if e is not None else ''
def bytes_de(t):
    return base64.b64decode(''.join(t.split()))
for arquivo in sys.argv[1:]:
    raiz = etree.parse(arquivo).getroot()
    chave = raiz.find(NS + 'NFe/' + NS + 'infNFe').get('Id')[3:]
    digest = texto(raiz.find(NS + 'NFe/' + DS + 'Signature/' + DS + 'SignedInfo/' + DS + 'Reference/' + DS + 'DigestValue'))
    prot = raiz.find(NS + 'protNFe/' + NS + 'infProt')
    ch = texto(prot.find(NS + 'chNFe')) if prot is not None else ''
    dig = texto(prot.find(NS + 'digVal')) if prot is not None else ''
    print('nomeia' if ch == chave and (not dig or bytes_de(dig) == bytes_de(digest)) else 'outra')
)PY",
                                            AArquivos);
  EXPECT_EQ(r.ExitStatus, 0) << r.Output;
  return test::Lines(r.Output);
}

TEST(ProtocoloDaNota, AProtocolOfAnotherNoteIsRefusedAndNotTaken) {
  test::FacadeXml facade;
  const test::AmostraAssinada a(facade.SSL);
  const std::string digest = Trecho(a.Proc, "<DigestValue>", "</DigestValue>").substr(13, 28);
  const std::string protocolo = Trecho(a.Proc, "<protNFe", "</protNFe>");
  // Another note, signed here with its own protocol.
  const std::string outra = test::ComDigestNoProtocolo(
      facade.SSL.Assinar(test::SemAssinatura(ReadFile(test::SampleNFe("nfe_4.0.xml"))), "NFe", "infNFe"));
  const std::string protocoloDaOutra = Trecho(outra, "<protNFe", "</protNFe>");
  const std::string digestDaOutra = Trecho(outra, "<digVal>", "</digVal>").substr(8, 28);
  ASSERT_NE(digestDaOutra, digest);
  const auto comProtocolo = [&](const std::string& AProtocolo) {
    return StringReplace(a.Proc, protocolo, AProtocolo, {});
  };
  const auto trocado = [&](const std::string& ADe, const std::string& APara) {
    return comProtocolo(StringReplace(protocolo, ADe, APara, {}));
  };
  const std::string outraChave =
      "Protocolo de outra NF-e: chNFe \"" + kChaveOutra + "\" do protNFe difere da chave \"" + kChave + "\" da NFe";
  const std::vector<Caso> casos = {
      {"PropriaNota", a.Proc, ""},
      {"ProtocoloDeOutraNota", comProtocolo(protocoloDaOutra), outraChave},
      {"ChaveTrocada", trocado("<chNFe>" + kChave, "<chNFe>" + kChave.substr(0, 43) + "2"),
       "Protocolo de outra NF-e: chNFe \"" + kChave.substr(0, 43) + "2\" do protNFe difere da chave \"" + kChave +
           "\" da NFe"},
      {"ChaveComPrefixo", trocado("<chNFe>", "<chNFe>NFe"),
       "Protocolo de outra NF-e: chNFe \"NFe" + kChave + "\" do protNFe difere da chave \"" + kChave + "\" da NFe"},
      {"DigValTrocado", trocado(digest, "AAAAAAAAAAAAAAAAAAAAAAAAAAA="),
       "Protocolo de outra NF-e: digVal \"AAAAAAAAAAAAAAAAAAAAAAAAAAA=\" do protNFe difere do DigestValue \"" + digest +
           "\" da NFe"},
      {"DigValDaOutraNota", trocado(digest, digestDaOutra),
       "Protocolo de outra NF-e: digVal \"" + digestDaOutra + "\" do protNFe difere do DigestValue \"" + digest +
           "\" da NFe"},
      // The same bytes, written over two lines.
      {"DigValEmDuasLinhas", trocado(digest, digest.substr(0, 12) + "\n    " + digest.substr(12)), ""},
      // The layout lets the authority leave digVal out: the key names it.
      {"SemDigVal", trocado("<digVal>" + digest + "</digVal>", ""), ""},
      {"SemInfProt", comProtocolo("<protNFe versao=\"4.00\"></protNFe>"),
       "Protocolo de outra NF-e: chNFe \"\" do protNFe difere da chave \"" + kChave + "\" da NFe"},
  };

  test::TempDir dir;
  std::vector<std::string> arquivos;
  for (const Caso& c : casos) {
    arquivos.push_back(dir.File(c.Nome + ".xml"));
    WriteFile(arquivos.back(), c.Xml);
  }
  const std::vector<std::string> lxml = VeredictosDoLxml(arquivos);
  ASSERT_EQ(lxml.size(), casos.size());

  test::FacadeXml libxml2;
  TDFeSSL msxml;
  InstalarDFeSSL(msxml);
  msxml.SetSSLCryptLib(TSSLCryptLib::cryWinCrypt);
  msxml.SetSSLXmlSignLib(TSSLXmlSignLib::xsMsXml);
  TQuilNFe componente;
  test::PrepararComponente(componente);
  for (size_t i = 0; i < casos.size(); ++i) {
    const Caso& c = casos[i];
    SCOPED_TRACE(c.Nome);
    const bool nomeia = c.Erro.empty();
    EXPECT_EQ(lxml[i], nomeia ? "nomeia" : "outra");
    EXPECT_EQ(test::Xmlsec1Verifica(arquivos[i], "infNFe"), 0);

    std::string erro;
    EXPECT_EQ(libxml2.SSL.VerificarAssinatura(c.Xml, erro, "infNFe"), nomeia);
    EXPECT_EQ(erro, c.Erro);
    EXPECT_EQ(msxml.VerificarAssinatura(c.Xml, erro, "infNFe"), nomeia);
    EXPECT_EQ(erro, nomeia ? "" : "Erro ao verificar assinatura do arquivo: " + c.Erro);

    // Loaded and kept, authorized only by its own protocol.
    ASSERT_TRUE(componente.NotasFiscais().LoadFromString(c.Xml));
    ASSERT_EQ(componente.NotasFiscais().Count(), static_cast<int>(i) + 1);
    NotaFiscal& nota = componente.NotasFiscais()[static_cast<int>(i)];
    EXPECT_EQ(nota.NumID(), kChave);
    EXPECT_EQ(nota.Confirmada(), nomeia);
    EXPECT_EQ(nota.Processada(), nomeia);
    EXPECT_EQ(nota.cStat(), nomeia ? 100 : 0);
    EXPECT_EQ(nota.NFe().procNFe.nProt, nomeia ? "143180006932433" : "");
    EXPECT_EQ(nota.NFe().procNFe.chNFe, nomeia ? kChave : "");
    EXPECT_NE(nota.XMLOriginal().find("<protNFe"), std::string::npos);
    EXPECT_EQ(nota.VerificarAssinatura(), nomeia);
    EXPECT_EQ(nota.ErroValidacao(), nomeia ? "" : "Falha na validação da assinatura da nota: 26\r\n" + c.Erro);
    // Written again, the note claims no authorization it does not have.
    EXPECT_EQ(nota.GerarXML().find("<nProt>143180006932433</nProt>") != std::string::npos, nomeia);
  }
}

}  // namespace
}  // namespace quil::xml_sign_protocolo
