// Stored records read from their files by every reader of the library
// (an event, a voiding, a distribution's answer, a note, an nfeProc made
// from files, and the readers' bases) read the text the signature check
// reads of the same bytes: libxml2's, which python3-lxml gives here. Each
// file in each of the shapes their bytes come in: UTF-8 with a byte that is
// not UTF-8 in a comment after the root, ISO-8859-1 (0x80 is U+0080, C3 A7
// two letters), Windows-1252, UTF-16 and the older programs' Windows-1252
// under no declaration.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "foundation/util/QuilUtilXml.h"
#include "nfe/component/NFeXmlReader.h"
#include "nfe/component/QuilNFe.h"
#include "nfe/model/ProcNFe.h"
#include "tests/common/Oracle.h"
#include "tests/common/TempDir.h"
#include "tests/security/AssinaturaXmlTestSupport.h"
#include "webservices/DistDFe.h"
#include "webservices/EventoNFe.h"
#include "webservices/InutNFe.h"
#include "webservices/MensagensNFe.h"
#include "xml/Leitor.h"

namespace quil::leitores_de_arquivos {
namespace {

using test::FromHex;

const std::string kNs = "xmlns=\"http://www.portalfiscal.inf.br/nfe\"";
const std::string kChave = "35240506157250000116550010000000051000000059";

// The files of one shape: each template's text with the shape's value in
// it, written by python3 in the shape's bytes; for each, what lxml reads of
// the field named in the document (the root's bytes: a comment after it is
// read by its own; the older programs' bytes told their encoding, which
// libxml2 would not guess).
struct Arquivo {
  std::string Nome, Texto, Campo;
};

std::vector<std::string> Escrever(const std::string& APasta, const std::string& AForma,
                                  const std::vector<Arquivo>& AArquivos) {
  std::string entrada;
  for (const Arquivo& a : AArquivos) entrada += a.Nome + "|" + a.Campo + "|" + test::ToHex(a.Texto) + "\n";
  const test::RunResult r = test::RunPython(R"PY(
import sys
from lxml import etree
pasta, forma = sys.argv[1], sys.argv[2]
for linha in sys.stdin.read().splitlines():
    nome, campo, texto = linha.split('|')
    texto = bytes.fromhex(texto).decode('utf-8')
    codec, nomeado, depois = {'utf8': ('utf-8', 'UTF-8', b'<!-- \x80 -->'), 'latin1': ('latin-1', 'ISO-8859-1', b''),
                              'cp1252': ('cp1252', 'windows-1252', b''), 'utf16': ('utf-16', 'UTF-16', b''),
                              'antigo': ('cp1252', None, b'')}[forma]
    declaracao = '<?xml version="1.0" encoding="%s"?>' % (nomeado or 'windows-1252')
    documento = ((declaracao if nomeado else '') + texto).encode(codec)
    open(pasta + '/' + nome, 'wb').write(documento + depois)
    oraculo = documento if nomeado else (declaracao + texto).encode(codec)
    raiz = etree.fromstring(oraculo, etree.XMLParser(resolve_entities=False))
    print(next(e for e in raiz.iter() if etree.QName(e).localname == campo).text.encode('utf-8').hex())
)PY",
                                            {APasta, AForma}, test::WithInput(entrada));
  EXPECT_EQ(r.ExitStatus, 0) << r.Output;
  return test::Lines(r.Output);
}

// The nfeProc of the note and the protocol query's answer of the folder,
// by each writer of the record.
std::string ProcNFe(const test::TempDir& APasta) {
  TProcNFe proc;
  proc.PathNFe = APasta.File("nota.xml");
  proc.PathRetConsSitNFe = APasta.File("situacao.xml");
  proc.Versao = "4.00";
  EXPECT_TRUE(proc.GerarXML()) << proc.Gerador().ListaDeAlertas().Text();
  return proc.Gerador().ArquivoFormatoXML();
}
std::string ProcDFe(const test::TempDir& APasta) {
  TProcDFe proc("4.00", kNs, "nfeProc", "NFe");
  proc.PathDFe = APasta.File("nota.xml");
  proc.PathRetConsSitDFe = APasta.File("situacao.xml");
  return proc.GerarXML();
}

TEST(LeitoresDeArquivos, EveryReaderReadsWhatTheCheckReads) {
  const std::string evento =
      "<procEventoNFe " + kNs + " versao=\"1.00\"><evento versao=\"1.00\"><infEvento Id=\"ID110110" + kChave +
      "01\"><cOrgao>35</cOrgao><tpAmb>2</tpAmb><CNPJ>06157250000116</CNPJ><chNFe>" + kChave +
      "</chNFe><dhEvento>2024-05-01T13:45:00-03:00</dhEvento><tpEvento>110110</tpEvento><nSeqEvento>1</nSeqEvento>"
      "<verEvento>1.00</verEvento><detEvento versao=\"1.00\"><descEvento>Carta de Correcao</descEvento><xCorrecao>@"
      "</xCorrecao></detEvento></infEvento></evento></procEventoNFe>";
  const std::string inutilizacao =
      "<procInutNFe " + kNs +
      " versao=\"4.00\"><inutNFe versao=\"4.00\"><infInut Id=\"ID35240615725000011655001000"
      "0000010000000010\"><tpAmb>2</tpAmb><xServ>INUTILIZAR</xServ><cUF>35</cUF><ano>24</ano><CNPJ>06157250000116"
      "</CNPJ><mod>55</mod><serie>1</serie><nNFIni>1</nNFIni><nNFFin>10</nNFFin><xJust>@</xJust></infInut></inutNFe>"
      "</procInutNFe>";
  const std::string distribuicao = "<retDistDFeInt " + kNs +
                                   " versao=\"1.01\"><tpAmb>2</tpAmb><cStat>137</cStat><xMotivo>@</xMotivo>"
                                   "<ultNSU>000000000000001</ultNSU></retDistDFeInt>";
  const std::string nota = "<NFe " + kNs + "><infNFe Id=\"NFe" + kChave +
                           "\" versao=\"4.00\"><ide><cUF>35</cUF><nNF>5</nNF></ide><emit><CNPJ>06157250000116</CNPJ>"
                           "<xNome>@</xNome></emit></infNFe></NFe>";
  const std::string situacao = "<retConsSitNFe " + kNs +
                               " versao=\"4.00\"><tpAmb>2</tpAmb><verAplic>SP</verAplic><cStat>100</cStat>"
                               "<xMotivo>@</xMotivo><cUF>35</cUF><chNFe>" +
                               kChave +
                               "</chNFe><protNFe versao=\"4.00\"><infProt><nProt>135240000000010</nProt>"
                               "<dhRecbto>2024-05-01T13:45:05-03:00</dhRecbto></infProt></protNFe></retConsSitNFe>";

  // Each reader: the file it reads, and what it read of the field.
  struct Leitor {
    std::string Nome, Arquivo;
    std::function<std::string(const test::TempDir&)> Ler;
  };
  const std::vector<Leitor> leitores = {
      {"TEventoNFe", "evento.xml",
       [](const test::TempDir& P) {
         TEventoNFe eventos;
         EXPECT_TRUE(eventos.LerXML(P.File("evento.xml")));
         return eventos.Evento().Count() == 1 ? eventos.Evento().Items(0).InfEvento().detEvento().xCorrecao()
                                              : std::string("(nenhum)");
       }},
      {"TLeitor", "evento.xml",
       [](const test::TempDir& P) {
         TLeitor leitor;
         leitor.CarregarArquivo(P.File("evento.xml"));
         leitor.SetGrupo(leitor.Arquivo());
         return VarToStr(leitor.rCampo(TqmtTipoCampo::tcStr, "xCorrecao"));
       }},
      {"TinutNFe", "inutilizacao.xml",
       [](const test::TempDir& P) {
         TinutNFe inutNFe;
         EXPECT_TRUE(inutNFe.LerXML(P.File("inutilizacao.xml")));
         return inutNFe.xJust;
       }},
      {"TRetDistDFeInt", "distribuicao.xml",
       [](const test::TempDir& P) {
         TRetDistDFeInt resposta("NFe");
         EXPECT_TRUE(resposta.LerXMLFromFile(P.File("distribuicao.xml")));
         return resposta.xMotivo;
       }},
      {"TNotasFiscais", "nota.xml",
       [](const test::TempDir& P) {
         TQuilNFe componente;
         test::PrepararComponente(componente);
         EXPECT_TRUE(componente.NotasFiscais().LoadFromFile(P.File("nota.xml")));
         return componente.NotasFiscais().Count() == 1 ? componente.NotasFiscais()[0].NFe().Emit.xNome
                                                       : std::string("(nenhuma)");
       }},
      {"TQuilXmlReader", "nota.xml",
       [](const test::TempDir& P) {
         TNFe nfe;
         TNFeXmlReader leitor(&nfe);
         leitor.CarregarArquivo(P.File("nota.xml"));
         leitor.LerXml();
         return nfe.Emit.xNome;
       }},
      {"TProcNFe", "nota.xml", [](const test::TempDir& P) { return SeparaDados(ProcNFe(P), "xNome"); }},
      {"TProcNFe", "situacao.xml", [](const test::TempDir& P) { return SeparaDados(ProcNFe(P), "xMotivo"); }},
      {"TProcDFe", "nota.xml", [](const test::TempDir& P) { return SeparaDados(ProcDFe(P), "xNome"); }},
      {"TProcDFe", "situacao.xml", [](const test::TempDir& P) { return SeparaDados(ProcDFe(P), "xMotivo"); }},
  };

  const struct {
    std::string Forma, Valor;
  } formas[] = {
      {"utf8", "correção do endereço €"},  {"latin1", "\u0080 Ã§ ação"}, {"cp1252", "€ Ã§ ação"},
      {"utf16", "correção do endereço €"}, {"antigo", "ação €"},
  };
  for (const auto& forma : formas) {
    SCOPED_TRACE(forma.Forma);
    const auto com = [&](const std::string& ATexto) {
      return ATexto.substr(0, ATexto.find('@')) + forma.Valor + ATexto.substr(ATexto.find('@') + 1);
    };
    const std::vector<Arquivo> arquivos = {{"evento.xml", com(evento), "xCorrecao"},
                                           {"inutilizacao.xml", com(inutilizacao), "xJust"},
                                           {"distribuicao.xml", com(distribuicao), "xMotivo"},
                                           {"nota.xml", com(nota), "xNome"},
                                           {"situacao.xml", com(situacao), "xMotivo"}};
    test::TempDir pasta;
    const std::vector<std::string> lidos = Escrever(pasta.Path(), forma.Forma, arquivos);
    ASSERT_EQ(lidos.size(), arquivos.size());
    for (size_t i = 0; i < arquivos.size(); ++i) EXPECT_EQ(FromHex(lidos[i]), forma.Valor) << arquivos[i].Nome;
    for (const Leitor& leitor : leitores) {
      SCOPED_TRACE(leitor.Nome + " " + leitor.Arquivo);
      EXPECT_EQ(leitor.Ler(pasta), forma.Valor);
    }
  }
}

}  // namespace
}  // namespace quil::leitores_de_arquivos
