// Stored records and answers read from their files by every reader of the
// library (an event, a voiding, a distribution's answer, a note, an nfeProc
// made from files, the readers' bases and the fiscal integrator's answer)
// read the text the signature check reads of the same bytes: libxml2's,
// which python3-lxml gives here, or refuse it where libxml2 does. Each file
// in each of the shapes their bytes come in: UTF-8 with a byte that is not
// UTF-8 in a comment after the root, ISO-8859-1 (0x80 is U+0080, C3 A7 two
// letters), the same behind a UTF-8 mark (the declaration still says),
// Windows-1252, UTF-16, the older programs' Windows-1252 under no
// declaration, and UTF-8 behind two marks, which libxml2 refuses.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "foundation/util/QuilUtilXml.h"
#include "nfe/component/NFeXmlReader.h"
#include "nfe/component/QuilNFe.h"
#include "nfe/model/ProcNFe.h"
#include "tests/common/Oracle.h"
#include "tests/common/TempDir.h"
#include "tests/common/TestClock.h"
#include "tests/security/AssinaturaXmlTestSupport.h"
#include "webservices/DistDFe.h"
#include "webservices/EventoNFe.h"
#include "webservices/InutNFe.h"
#include "webservices/MensagensNFe.h"
#include "webservices/QuilIntegrador.h"
#include "xml/Leitor.h"

namespace quil::leitores_de_arquivos {
namespace {

using test::FromHex;

const std::string kNs = "xmlns=\"http://www.portalfiscal.inf.br/nfe\"";
const std::string kChaveLida = "35240506157250000116550010000000051000000059";

// The files of one shape: each template's text with the shape's value in
// it, written by python3 in the shape's bytes; for each, what lxml reads of
// the field named in the document (the root's bytes: a comment after it is
// read by its own; the older programs' bytes told their encoding, which
// libxml2 would not guess), or "erro" where it refuses them.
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
    marca = b'\xef\xbb\xbf'
    codec, nomeado, antes, depois = {
        'utf8': ('utf-8', 'UTF-8', b'', b'<!-- \x80 -->'), 'latin1': ('latin-1', 'ISO-8859-1', b'', b''),
        'marca_latin1': ('latin-1', 'ISO-8859-1', marca, b''), 'cp1252': ('cp1252', 'windows-1252', b'', b''),
        'utf16': ('utf-16', 'UTF-16', b'', b''), 'antigo': ('cp1252', None, b'', b''),
        'duas_marcas': ('utf-8', 'UTF-8', marca + marca, b'')}[forma]
    declaracao = '<?xml version="1.0" encoding="%s"?>' % (nomeado or 'windows-1252')
    documento = antes + ((declaracao if nomeado else '') + texto).encode(codec)
    open(pasta + '/' + nome, 'wb').write(documento + depois)
    oraculo = documento if nomeado else (declaracao + texto).encode(codec)
    try:
        raiz = etree.fromstring(oraculo, etree.XMLParser(resolve_entities=False))
    except etree.XMLSyntaxError:
        print('erro')
        continue
    print(next(e for e in raiz.iter() if etree.QName(e).localname == campo).text.encode('utf-8').hex())
)PY",
                                            {APasta, AForma}, test::WithInput(entrada));
  EXPECT_EQ(r.ExitStatus, 0) << r.Output;
  return test::Lines(r.Output);
}

// A reader that says it read nothing refused the file.
void Leu(bool ALeu) {
  if (!ALeu) throw Exception("nada lido");
}

// The nfeProc of the note and the protocol query's answer of the folder,
// by each writer of the record.
std::string ProcNFe(const test::TempDir& APasta) {
  TProcNFe proc;
  proc.PathNFe = APasta.File("nota.xml");
  proc.PathRetConsSitNFe = APasta.File("situacao.xml");
  proc.Versao = "4.00";
  Leu(proc.GerarXML());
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
      "<procEventoNFe " + kNs + " versao=\"1.00\"><evento versao=\"1.00\"><infEvento Id=\"ID110110" + kChaveLida +
      "01\"><cOrgao>35</cOrgao><tpAmb>2</tpAmb><CNPJ>06157250000116</CNPJ><chNFe>" + kChaveLida +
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
  const std::string nota = "<NFe " + kNs + "><infNFe Id=\"NFe" + kChaveLida +
                           "\" versao=\"4.00\"><ide><cUF>35</cUF><nNF>5</nNF></ide><emit><CNPJ>06157250000116</CNPJ>"
                           "<xNome>@</xNome></emit></infNFe></NFe>";
  const std::string situacao = "<retConsSitNFe " + kNs +
                               " versao=\"4.00\"><tpAmb>2</tpAmb><verAplic>SP</verAplic><cStat>100</cStat>"
                               "<xMotivo>@</xMotivo><cUF>35</cUF><chNFe>" +
                               kChaveLida +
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
         Leu(eventos.LerXML(P.File("evento.xml")));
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
         Leu(inutNFe.LerXML(P.File("inutilizacao.xml")));
         return inutNFe.xJust;
       }},
      {"TRetDistDFeInt", "distribuicao.xml",
       [](const test::TempDir& P) {
         TRetDistDFeInt resposta("NFe");
         Leu(resposta.LerXMLFromFile(P.File("distribuicao.xml")));
         return resposta.xMotivo;
       }},
      {"TNotasFiscais", "nota.xml",
       [](const test::TempDir& P) {
         TQuilNFe componente;
         test::PrepararComponente(componente);
         Leu(componente.NotasFiscais().LoadFromFile(P.File("nota.xml")));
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
      {"TComandoIntegrador", "integrador.xml",
       [](const test::TempDir& P) {
         // The answer waits in the output folder; waiting for none takes
         // no time.
         test::TestClock relogio(std::chrono::system_clock::now());
         TComandoIntegrador comando(nullptr);
         comando.SetPastaInput(P.File("entrada"));
         comando.SetPastaOutput(P.Path().string());
         std::filesystem::create_directory(P.File("entrada"));
         return comando.EnviaComando(77, "M", "<Integrador/>", 0);
       }},
  };

  const std::string integrador =
      "<Integrador><Identificador><Valor>77</Valor></Identificador><Resposta><retorno>@</retorno></Resposta>"
      "</Integrador>";

  // Each shape's value; none where the files are refused.
  const struct {
    std::string Forma;
    std::optional<std::string> Valor;
  } formas[] = {
      {"utf8", "correção do endereço €"},  {"latin1", "\u0080 Ã§ ação"},
      {"marca_latin1", "\u0080 Ã§ ação"},  {"cp1252", "€ Ã§ ação"},
      {"utf16", "correção do endereço €"}, {"antigo", "ação €"},
      {"duas_marcas", std::nullopt},
  };
  for (const auto& forma : formas) {
    SCOPED_TRACE(forma.Forma);
    const std::string valor = forma.Valor.value_or("correção do endereço €");
    const auto com = [&](const std::string& ATexto) {
      return ATexto.substr(0, ATexto.find('@')) + valor + ATexto.substr(ATexto.find('@') + 1);
    };
    const std::vector<Arquivo> arquivos = {
        {"evento.xml", com(evento), "xCorrecao"},           {"inutilizacao.xml", com(inutilizacao), "xJust"},
        {"distribuicao.xml", com(distribuicao), "xMotivo"}, {"nota.xml", com(nota), "xNome"},
        {"situacao.xml", com(situacao), "xMotivo"},         {"integrador.xml", com(integrador), "retorno"}};
    test::TempDir pasta;
    const std::vector<std::string> lidos = Escrever(pasta.Path(), forma.Forma, arquivos);
    ASSERT_EQ(lidos.size(), arquivos.size());
    for (size_t i = 0; i < arquivos.size(); ++i)
      EXPECT_EQ(lidos[i] == "erro" ? std::nullopt : std::optional(FromHex(lidos[i])), forma.Valor) << arquivos[i].Nome;
    for (const Leitor& leitor : leitores) {
      SCOPED_TRACE(leitor.Nome + " " + leitor.Arquivo);
      std::optional<std::string> lido;
      try {
        lido = leitor.Ler(pasta);
      } catch (const Exception&) {
        // Refused, as libxml2 refuses the bytes.
      }
      EXPECT_EQ(lido, forma.Valor);
    }
  }
}

}  // namespace
}  // namespace quil::leitores_de_arquivos
