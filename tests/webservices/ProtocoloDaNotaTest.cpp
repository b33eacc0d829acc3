// A note and the protocols beside it, through everything that writes,
// signs, reads and checks an nfeProc: the writers of the record (TProcNFe,
// TProcDFe), the collection that loads it, the signer of a loaded note and
// the signature check. Its own protocol, another note's, two protocols, and
// the protocol of the note as it was before it was signed anew: each is
// judged alike by all of them, by the one rule of RespostaDaAutoridade.h.
// What the writers write the check approves and the reader takes as
// authorized; what they refuse the check refuses too, and the reader reads
// the note as not authorized, saying why in its validation message and in
// the component's log. A note that holds its protocol is not signed again.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/runtime/StrUtilsEx.h"
#include "foundation/util/QuilUtilXml.h"
#include "nfe/component/QuilNFe.h"
#include "nfe/model/ProcNFe.h"
#include "tests/common/Errors.h"
#include "tests/security/AssinaturaXmlTestSupport.h"
#include "tests/xml/XmlTestSupport.h"
#include "webservices/MensagensNFe.h"

namespace quil::protocolo_da_nota {
namespace {

using test::MessageOf;

const std::string kNs = "http://www.portalfiscal.inf.br/nfe";

// A note of the sample, issued by the certificate's company and signed by
// the component: ANumero its number, AObservacao a text of its own.
struct NotaAssinada {
  std::string Xml, Chave, Digest;
};
NotaAssinada Assinar(TQuilNFe& AComponente, int ANumero, const std::string& AObservacao = "") {
  NotaFiscal& nota = AComponente.NotasFiscais().Add();
  nota.LerXML(test::ReadFile(test::SampleNFe("nfe_layout4.xml")));
  nota.NFe().Emit.CNPJCPF = "06157250000116";
  nota.NFe().Ide.nNF = ANumero;
  if (!AObservacao.empty()) nota.NFe().InfAdic.infCpl = AObservacao;
  nota.Assinar();
  return {nota.XMLAssinado(), nota.NumID(), nota.NFe().signature.DigestValue};
}

std::string Protocolo(const std::string& AChave, const std::string& ADigest) {
  return "<protNFe versao=\"4.00\"><infProt Id=\"ID135240000000010\"><tpAmb>2</tpAmb><verAplic>SP</verAplic><chNFe>" +
         AChave + "</chNFe><dhRecbto>2024-05-01T13:45:05-03:00</dhRecbto><nProt>135240000000010</nProt><digVal>" +
         ADigest + "</digVal><cStat>100</cStat><xMotivo>Autorizado o uso da NF-e</xMotivo></infProt></protNFe>";
}

struct Caso {
  std::string Nome;
  // The note's signed text, and the protocols beside it.
  std::string NFe, Protocolos;
  // Why the record is refused; empty: the protocol is the note's.
  std::string Erro;
};

TEST(ProtocoloDaNota, WritersSignerReaderAndCheckJudgeAlike) {
  TQuilNFe emissor;
  test::PrepararComponente(emissor, test::kPfxCNPJ);
  const NotaAssinada nota = Assinar(emissor, 26);
  const NotaAssinada outra = Assinar(emissor, 27);
  // The same note, changed and signed anew: its key stays, its digest not.
  const NotaAssinada reassinada = Assinar(emissor, 26, "Entrega no portão dos fundos");
  ASSERT_EQ(reassinada.Chave, nota.Chave);
  ASSERT_NE(reassinada.Digest, nota.Digest);
  const std::string propria = Protocolo(nota.Chave, nota.Digest);
  const std::vector<Caso> casos = {
      {"PropriaNota", nota.Xml, propria, ""},
      {"ProtocoloDeOutraNota", nota.Xml, Protocolo(outra.Chave, outra.Digest),
       "Protocolo de outra NF-e: chNFe \"" + outra.Chave + "\" do protNFe difere da chave \"" + nota.Chave +
           "\" da NFe"},
      {"DoisProtocolos", nota.Xml, propria + propria, "Mais de um elemento \"protNFe\" no nfeProc"},
      {"NotaAssinadaDeNovo", reassinada.Xml, propria,
       "Protocolo de outra NF-e: digVal \"" + nota.Digest + "\" do protNFe difere do DigestValue \"" +
           reassinada.Digest + "\" da NFe"},
  };

  test::FacadeXml facade;
  TQuilNFe leitor;
  test::PrepararComponente(leitor, test::kPfxCNPJ);
  std::vector<std::string> log;
  leitor.SetOnGerarLog([&log](const std::string& ALinha, bool& ATratado) {
    log.push_back(ALinha);
    ATratado = true;
  });
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.Nome);
    const bool propriaNota = c.Erro.empty();
    const std::string registro = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><nfeProc versao=\"4.00\" xmlns=\"" + kNs +
                                 "\">" + RemoverDeclaracaoXML(c.NFe) + c.Protocolos + "</nfeProc>";

    // The check.
    std::string erro;
    EXPECT_EQ(facade.SSL.VerificarAssinatura(registro, erro, "infNFe"), propriaNota);
    EXPECT_EQ(erro, c.Erro);

    // The writers: what they write the check approves; what they refuse,
    // they refuse for the check's reason, keeping what they held.
    TProcNFe escritor;
    escritor.XML_NFe = c.NFe;
    escritor.XML_prot = c.Protocolos;
    escritor.Versao = "4.00";
    escritor.Gerador().SetArquivoFormatoXML("anterior");
    EXPECT_EQ(escritor.GerarXML(), propriaNota);
    if (propriaNota) {
      EXPECT_TRUE(facade.SSL.VerificarAssinatura(escritor.Gerador().ArquivoFormatoXML(), erro, "infNFe")) << erro;
    } else {
      EXPECT_EQ(escritor.Gerador().ArquivoFormatoXML(), "anterior");
      EXPECT_EQ(escritor.Gerador().ListaDeAlertas().Text(),
                "TAG: ID:XR07/PROTNFE(Protocolo da NFe) - " + c.Erro + ".\r\n");
    }
    TProcDFe generico("4.00", "xmlns=\"" + kNs + "\"", "nfeProc", "NFe");
    generico.XML_DFe = c.NFe;
    generico.XML_prot = c.Protocolos;
    std::string escrito;
    EXPECT_EQ(MessageOf([&] { escrito = generico.GerarXML(); }), propriaNota ? "(no error)" : c.Erro);
    if (propriaNota) {
      EXPECT_TRUE(facade.SSL.VerificarAssinatura(escrito, erro, "infNFe")) << erro;
    }

    // The reader: authorized by its own protocol alone, and saying why not.
    log.clear();
    ASSERT_TRUE(leitor.NotasFiscais().LoadFromString(registro));
    NotaFiscal& lida = leitor.NotasFiscais()[leitor.NotasFiscais().Count() - 1];
    EXPECT_EQ(lida.NumID(), c.NFe == reassinada.Xml ? reassinada.Chave : nota.Chave);
    EXPECT_EQ(lida.Confirmada(), propriaNota);
    EXPECT_EQ(lida.NFe().procNFe.nProt, propriaNota ? "135240000000010" : "");
    const std::string aviso = propriaNota ? "" : "Falha na validação do protocolo da nota: 26\r\n" + c.Erro;
    EXPECT_EQ(lida.ErroValidacao(), aviso);
    EXPECT_EQ(log, propriaNota ? std::vector<std::string>{} : std::vector<std::string>{aviso});

    // The signer: a note that holds its protocol is not signed again, and
    // stays as it was; one without signs, and what it signs checks out.
    const std::string antes = lida.XMLOriginal();
    if (propriaNota) {
      EXPECT_EQ(MessageOf([&] { lida.Assinar(); }),
                "NF-e " + nota.Chave +
                    " já tem o protocolo 135240000000010 da autoridade: assinada de novo, deixaria de ser a nota que "
                    "ele registra");
      EXPECT_EQ(lida.XMLOriginal(), antes);
      EXPECT_TRUE(lida.Confirmada());
    } else {
      lida.Assinar();
      EXPECT_EQ(lida.XMLAssinado().find("<protNFe"), std::string::npos);
      EXPECT_TRUE(lida.VerificarAssinatura()) << lida.ErroValidacao();
    }
  }
}

}  // namespace
}  // namespace quil::protocolo_da_nota
