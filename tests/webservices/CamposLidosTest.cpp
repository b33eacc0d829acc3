// Every value of a record or an answer is read as an XML reader reads its
// element, python3-lxml the oracle: a processing instruction named like a
// field (inside the part the issuer signed, which xmlsec1 accepts, before
// the root, between the note and its protocol, in a distributed document)
// is no field, nor is an element of another namespace before the real one.
// A status that is no number is told as such, never by the authority's
// reason beside it, and a distributed document that could not be read is
// never shown as authorized.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "foundation/codecs/Codecs.h"
#include "foundation/codecs/QuilCompress.h"
#include "foundation/util/QuilUtilBase.h"
#include "foundation/util/QuilUtilStrings.h"
#include "foundation/util/QuilUtilXml.h"
#include "nfe/component/NotasFiscais.h"
#include "server/sefaz/SefazSoap.h"
#include "tests/common/Errors.h"
#include "tests/common/Oracle.h"
#include "tests/common/TempDir.h"
#include "tests/webservices/EmissorNFe.h"
#include "webservices/DistDFe.h"
#include "webservices/NFeWebServices.h"

namespace quil::campos_lidos {
namespace {

using namespace test;
using test::MessageOf;

namespace fs = std::filesystem;

const std::string kNs = "xmlns=\"http://www.portalfiscal.inf.br/nfe\"";
const std::string kDataHora = "2024-05-01T10:00:00-03:00";
const std::string kRecibo = "431000000000777";
const std::string kProtocolo = "143240000000001";

std::string Envelope(std::string_view Operacao, const std::string& Retorno) {
  return EnvelopeResposta(*SefazOperacao(Operacao), "", "", Retorno);
}

// The protocol of the note of key AChave and digest ADigest, of the status
// written ACStat, with AMotivo as its xMotivo; AAntesDoCStat goes before
// its cStat.
std::string ProtNFe(const std::string& AChave, const std::string& ADigest, const std::string& ACStat,
                    const std::string& AMotivo, const std::string& AAntesDoCStat = "") {
  return "<protNFe versao=\"4.00\"><infProt><tpAmb>2</tpAmb><verAplic>RS</verAplic><chNFe>" + AChave +
         "</chNFe><dhRecbto>" + kDataHora + "</dhRecbto><nProt>" + kProtocolo + "</nProt><digVal>" + ADigest +
         "</digVal>" + AAntesDoCStat + "<cStat>" + ACStat + "</cStat><xMotivo>" + AMotivo +
         "</xMotivo></infProt></protNFe>";
}

// What python3-lxml reads in an nfeProc or an NFe: the note's vNF, its
// issuer's xNome and its protocol's cStat, one a line (empty when absent).
std::vector<std::string> LidoPeloLxml(const std::string& AArquivo) {
  const RunResult r = RunPython(R"PY(
import sys
from lxml import etree
N = '{http://www.portalfiscal.inf.br/nfe}'
raiz = etree.parse(sys.argv[1]).getroot()
nfe = raiz if raiz.tag == N + 'NFe' else raiz.find(N + 'NFe')
inf = nfe.find(N + 'infNFe')
def texto(no, caminho):
    achado = no.find('/'.join(N + passo for passo in caminho.split('/'))) if no is not None else None
    return (achado.text or '').strip() if achado is not None else ''
print(texto(inf, 'total/ICMSTot/vNF'))
print(texto(inf, 'emit/xNome'))
print(texto(raiz, 'protNFe/infProt/cStat') if raiz.tag == N + 'nfeProc' else '')
)PY",
                                {AArquivo});
  EXPECT_EQ(r.ExitStatus, 0) << r.Output;
  std::vector<std::string> linhas = Lines(r.Output);
  linhas.resize(3);
  return linhas;
}

class CamposLidosTest : public ::testing::Test {
protected:
  std::unique_ptr<Emissor> NovoEmissor() {
    auto e = std::make_unique<Emissor>(Sefaz, TqmtModeloDF::moNFe, "RS");
    TConfiguracoesNFe& conf = *e->NFe.Configuracoes();
    conf.Geral()->SetValidarDigest(false);
    conf.WebServices()->SetAguardarConsultaRet(0);
    return e;
  }
  static void Responder(Emissor& E, std::function<std::string(const std::string&)> Responder) {
    E.NFe.SetOnTransmit([Responder = std::move(Responder)](const std::string& Envelope, const std::string&,
                                                           const std::string&, const std::string&,
                                                           std::string& Resposta, int& Http, int&) {
      Resposta = Responder(Envelope);
      Http = 200;
    });
  }

  void SetUp() override { PrepararComponente(Leitor, kPfxCNPJ); }
  static void SetUpTestSuite() { FSefaz = new StandIn(); }
  static void TearDownTestSuite() {
    delete FSefaz;
    FSefaz = nullptr;
  }

  static inline StandIn* FSefaz = nullptr;
  StandIn& Sefaz = *FSefaz;
  TQuilNFe Leitor;
};

// A note signed by xmlsec1 with an instruction named like a field inside
// the signed part (canonical XML keeps instructions: the issuer signs it),
// kept beside its protocol with instructions before the root, between the
// note and its protocol and inside the protocol: loaded in a fresh
// component, every value is the one lxml reads, and the file verifies.
TEST_F(CamposLidosTest, AnInstructionNamedLikeAFieldIsNoField) {
  struct Caso {
    const char* Nome;
    // Put into the note's template before it is signed: (what, before what).
    std::string Assinado, AntesDe;
    // Before the root, at the start of the nfeProc, between the note and
    // its protocol, and before the protocol's cStat.
    std::string AntesDaRaiz, NoInicio, Entre, NoProtocolo;
    // The protocol's status (302: denied).
    std::string CStat;
  };
  const std::vector<Caso> casos = {
      {"vNFNaParteAssinada", "<?vNF 1.00?>", "<vNF>", "", "", "", "", "100"},
      {"xNomeNaParteAssinada", "<?xNome Outro?>", "<xNome>", "", "", "", "", "100"},
      {"infNFeAntesDaInfNFe", "<?infNFe x?>", "<infNFe ", "", "", "", "", "100"},
      {"cStatAntesDaRaiz", "", "", "<?cStat 100?>", "", "", "", "302"},
      {"NFeNoInicioDoRegistro", "", "", "", "<?NFe outra?>", "", "", "302"},
      {"protNFeEntreNotaEProtocolo", "", "", "", "", "<?protNFe 100?>", "", "302"},
      {"cStatAntesDoCStatDeUmaDenegacao", "", "", "", "", "", "<?cStat 100?>", "302"},
      {"infProtNoProtocolo", "", "", "", "", "", "<?infProt 100?>", "302"},
  };
  const std::unique_ptr<Emissor> e = NovoEmissor();
  int numero = 970;
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.Nome);
    e->NFe.NotasFiscais().Clear();
    NotaFiscal& nota = e->Nota("nfe_layout4.xml", ++numero);
    std::string modelo = ComoModelo(nota.XMLAssinado());
    if (!c.Assinado.empty()) {
      const size_t onde = modelo.find(c.AntesDe);
      ASSERT_NE(onde, std::string::npos);
      modelo.insert(onde, c.Assinado);
    }
    WriteFile(e->Pasta.File("modelo.xml"), modelo);
    const std::string assinado = RemoverDeclaracaoXML(Xmlsec1Assina(e->Pasta.File("modelo.xml"), "infNFe"));
    ASSERT_TRUE(ContainsStr(assinado, c.Assinado));
    std::smatch digest;
    ASSERT_TRUE(std::regex_search(assinado, digest, std::regex("<DigestValue>([^<]+)</DigestValue>")));
    const std::string arquivo = e->Pasta.File(std::string(c.Nome) + "-nfe.xml");
    WriteFile(arquivo, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>" + c.AntesDaRaiz + "<nfeProc versao=\"4.00\" " +
                           kNs + ">" + c.NoInicio + assinado + c.Entre +
                           ProtNFe(nota.NumID(), digest[1], c.CStat, "Motivo", c.NoProtocolo) + "</nfeProc>");
    EXPECT_EQ(Xmlsec1Verifica(arquivo, "infNFe"), 0);

    const std::vector<std::string> lxml = LidoPeloLxml(arquivo);
    EXPECT_EQ(lxml[2], c.CStat);
    Leitor.NotasFiscais().Clear();
    ASSERT_EQ(MessageOf([&] { Leitor.NotasFiscais().LoadFromFile(arquivo); }), "(no error)");
    ASSERT_EQ(Leitor.NotasFiscais().Count(), 1);
    const NotaFiscal& lida = Leitor.NotasFiscais().Items(0);
    EXPECT_EQ(FloatToString(lida.NFe().Total.ICMSTot.vNF.ToDouble(), '.', "0.00"), lxml[0]);
    EXPECT_EQ(lida.NFe().Emit.xNome, lxml[1]);
    EXPECT_EQ(std::to_string(lida.NFe().procNFe.cStat), lxml[2]);
    EXPECT_EQ(lida.NFe().procNFe.nProt, kProtocolo);
  }
}

// A lot answered with the note's protocol whose status is no number
// (written as no authority writes one) beside the reason of an
// authorization, on both paths and on the protocol query: the call raises
// saying the status is no number, quoting it, and not the reason, which
// reads like success; a status of the same numbers as an authority writes
// them goes through.
TEST_F(CamposLidosTest, AStatusThatIsNoNumberIsToldAsSuch) {
  enum class TRota { Sincrona, Recibo, Consulta };
  struct Caso {
    TRota Rota;
    std::string CStat;
    bool Recusado;
  };
  const std::vector<Caso> casos = {
      {TRota::Sincrona, "+100", true},
      {TRota::Sincrona, "100.0", true},
      {TRota::Recibo, "1 00", true},
      {TRota::Recibo, "+100", true},
      {TRota::Consulta, "+100", true},
      {TRota::Sincrona, " 0100 ", false},
      {TRota::Recibo, "<![CDATA[100]]>", false},
  };
  const std::unique_ptr<Emissor> e = NovoEmissor();
  int numero = 980;
  for (const Caso& c : casos) {
    SCOPED_TRACE(std::to_string(static_cast<int>(c.Rota)) + " " + c.CStat);
    e->NFe.NotasFiscais().Clear();
    NotaFiscal& nota = e->Nota("nfe_layout4.xml", ++numero);
    const std::string protocolo =
        ProtNFe(nota.NumID(), nota.NFe().signature.DigestValue, c.CStat, "Autorizado o uso da NF-e");
    const std::string cabeca = "<tpAmb>2</tpAmb><verAplic>RS</verAplic>";
    Responder(*e, [&](const std::string& AEnvelope) {
      if (c.Rota == TRota::Consulta)
        return Envelope("NFeConsultaProtocolo4", "<retConsSitNFe versao=\"4.00\" " + kNs + ">" + cabeca + "<cStat>" +
                                                     c.CStat +
                                                     "</cStat><xMotivo>Autorizado o uso da NF-e</xMotivo>"
                                                     "<cUF>43</cUF><chNFe>" +
                                                     nota.NumID() + "</chNFe>" + protocolo + "</retConsSitNFe>");
      if (c.Rota == TRota::Sincrona)
        return Envelope("NFeAutorizacao4", "<retEnviNFe versao=\"4.00\" " + kNs + ">" + cabeca +
                                               "<cStat>104</cStat><xMotivo>Lote processado</xMotivo><cUF>43</cUF>"
                                               "<dhRecbto>" +
                                               kDataHora + "</dhRecbto>" + protocolo + "</retEnviNFe>");
      if (!ContainsStr(AEnvelope, "<consReciNFe"))
        return Envelope("NFeAutorizacao4", "<retEnviNFe versao=\"4.00\" " + kNs + ">" + cabeca +
                                               "<cStat>103</cStat><xMotivo>Lote recebido</xMotivo><cUF>43</cUF>"
                                               "<infRec><nRec>" +
                                               kRecibo + "</nRec><tMed>1</tMed></infRec></retEnviNFe>");
      return Envelope("NFeRetAutorizacao4", "<retConsReciNFe versao=\"4.00\" " + kNs + ">" + cabeca + "<nRec>" +
                                                kRecibo +
                                                "</nRec><cStat>104</cStat><xMotivo>Lote processado</xMotivo>"
                                                "<cUF>43</cUF>" +
                                                protocolo + "</retConsReciNFe>");
    });
    bool resultado = false;
    std::string erro;
    if (c.Rota == TRota::Consulta) {
      erro = MessageOf([&] { resultado = e->NFe.Consultar(); });
    } else {
      erro = MessageOf([&] { resultado = e->NFe.Enviar("1", false, c.Rota == TRota::Sincrona); });
    }
    if (!c.Recusado) {
      EXPECT_EQ(erro, "(no error)");
      EXPECT_TRUE(resultado);
      EXPECT_EQ(nota.cStat(), 100);
      continue;
    }
    EXPECT_FALSE(resultado);
    EXPECT_NE(nota.cStat(), 100);
    const std::string grupo = c.Rota == TRota::Consulta ? "retConsSitNFe" : "infProt";
    EXPECT_TRUE(ContainsStr(erro, "Status (cStat) \"" + c.CStat + "\" de " + grupo + " não é um número")) << erro;
    EXPECT_FALSE(ContainsStr(erro, "Autorizado")) << erro;
  }
}

// The distribution's documents: an instruction named like a field, or an
// element of the same local name in another namespace, before the real
// field; each value as lxml reads it. A summary whose situation is no
// number or absent, and an item that could not be unpacked, are not read,
// and never shown as authorized.
TEST(CamposLidosDaDistribuicao, InstructionsAndOtherNamespacesAreNoFields) {
  const RunResult r = RunPython(R"PY(
import base64, gzip, json
from lxml import etree
NS = 'http://www.portalfiscal.inf.br/nfe'
N = '{%s}' % NS
CHAVE = '35200193623057000128550010000000071000000072'
def res(antes_xnome='', antes_csit='', csit='<cSitNFe>1</cSitNFe>', antes_vnf=''):
    return ('<resNFe xmlns="%s" versao="1.01"><chNFe>%s</chNFe><CNPJ>14200166000187</CNPJ>%s<xNome>Emitente'
            '</xNome><IE>123456789012</IE><dhEmi>2020-01-10T10:20:30-03:00</dhEmi><tpNF>1</tpNF>%s<vNF>347.28</vNF>'
            '<digVal>abc=</digVal><dhRecbto>2020-01-10T10:21:00-03:00</dhRecbto><nProt>135200000000001</nProt>%s%s'
            '</resNFe>') % (NS, CHAVE, antes_xnome, antes_vnf, antes_csit, csit)
def proc(antes_xnome='', antes_vnf='', antes_cstat='', cstat='301'):
    return ('<nfeProc xmlns="%s" versao="4.00"><NFe><infNFe Id="NFe%s" versao="4.00"><ide><tpNF>1</tpNF></ide>'
            '<emit><CNPJ>14200166000187</CNPJ>%s<xNome>Emitente</xNome></emit><total><ICMSTot>%s<vNF>347.28</vNF>'
            '</ICMSTot></total></infNFe></NFe><protNFe versao="4.00"><infProt><chNFe>%s</chNFe>'
            '<nProt>135090000000002</nProt>%s<cStat>%s</cStat></infProt></protNFe></nfeProc>') % (
                NS, CHAVE, antes_xnome, antes_vnf, CHAVE, antes_cstat, cstat)
casos = [
    ('resXNomeInstrucao', res(antes_xnome='<?xNome Outro?>')),
    ('resVNFInstrucao', res(antes_vnf='<?vNF 1.00?>')),
    ('resCSitInstrucao', res(antes_csit='<?cSitNFe 1?>', csit='<cSitNFe>2</cSitNFe>')),
    ('resCSitOutroNamespace', res(antes_csit='<cSitNFe xmlns="urn:other">1</cSitNFe>', csit='<cSitNFe>3</cSitNFe>')),
    ('resXNomeOutroPrefixo', res(antes_xnome='<o:xNome xmlns:o="urn:other">Outro</o:xNome>')),
    ('resCSitNaoNumero', res(csit='<cSitNFe>1x</cSitNFe>')),
    ('resCSitSoDeOutroNamespace', res(csit='<cSitNFe xmlns="urn:other">1</cSitNFe>')),
    ('resCSitDesconhecida', res(csit='<cSitNFe>9</cSitNFe>')),
    ('procXNomeInstrucao', proc(antes_xnome='<?xNome Outro?>', cstat='100')),
    ('procVNFInstrucao', proc(antes_vnf='<?vNF 1.00?>', cstat='100')),
    ('procCStatInstrucao', proc(antes_cstat='<?cStat 100?>')),
    ('procCStatOutroNamespace', proc(antes_cstat='<cStat xmlns="urn:other">100</cStat>')),
]
itens, esperados = [], []
for n, (nome, xml) in enumerate(casos, 1):
    esquema = 'resNFe_v1.01.xsd' if nome.startswith('res') else 'procNFe_v4.00.xsd'
    itens.append('<docZip NSU="%015d" schema="%s">%s</docZip>' % (
        n, esquema, base64.b64encode(gzip.compress(xml.encode())).decode()))
    raiz = etree.fromstring(xml.encode())
    def achar(caminho):
        no = raiz.find('/'.join(N + p for p in caminho.split('/')))
        return (no.text or '').strip() if no is not None else ''
    if raiz.tag == N + 'resNFe':
        esperados.append([nome, achar('xNome'), achar('vNF'), achar('cSitNFe')])
    else:
        esperados.append([nome, achar('NFe/infNFe/emit/xNome'), achar('NFe/infNFe/total/ICMSTot/vNF'),
                          achar('protNFe/infProt/cStat')])
itens.append('<docZip NSU="%015d" schema="resNFe_v1.01.xsd">@@@@</docZip>' % (len(casos) + 1))
print(json.dumps(esperados))
print(('<retDistDFeInt xmlns="%s" versao="1.01"><tpAmb>2</tpAmb><cStat>138</cStat><ultNSU>%015d</ultNSU>'
       '<maxNSU>%015d</maxNSU><loteDistDFeInt>%s</loteDistDFeInt></retDistDFeInt>') % (
           NS, len(itens), len(itens), ''.join(itens)))
)PY");
  ASSERT_EQ(r.ExitStatus, 0) << r.Output;
  const std::vector<std::string> linhas = Lines(r.Output);
  ASSERT_EQ(linhas.size(), 2u);
  // The lxml readings, one [name, xNome, vNF, situation] a document.
  std::vector<std::vector<std::string>> esperados;
  const std::regex lista(R"(\[([^\[\]]*)\])");
  const std::regex cadeia(R"re("([^"]*)")re");
  for (std::sregex_iterator m(linhas[0].begin(), linhas[0].end(), lista), fimDasListas; m != fimDasListas; ++m) {
    std::vector<std::string> campos;
    const std::string dentro = (*m)[1];
    for (std::sregex_iterator i(dentro.begin(), dentro.end(), cadeia), fim; i != fim; ++i) campos.push_back((*i)[1]);
    esperados.push_back(campos);
  }
  ASSERT_EQ(esperados.size(), 12u);

  TRetDistDFeInt ret("NFe");
  ret.Leitor().SetArquivo(linhas[1]);
  ASSERT_TRUE(ret.LerXml());
  ASSERT_EQ(ret.docZip().Count(), 13);
  // How lxml's situation reads: a summary's cSitNFe, a record's cStat.
  const auto situacao = [](const std::string& ANome, const std::string& ATexto) {
    if (ANome.starts_with("res")) {
      if (ATexto == "1") return TSituacaoDFe::snAutorizado;
      if (ATexto == "2") return TSituacaoDFe::snDenegado;
      if (ATexto == "3") return TSituacaoDFe::snCancelado;
      return TSituacaoDFe::snNaoLido;
    }
    if (ATexto == "100") return TSituacaoDFe::snAutorizado;
    if (ATexto == "301") return TSituacaoDFe::snDenegado;
    return TSituacaoDFe::snNaoLido;
  };
  for (int i = 0; i < 12; ++i) {
    const std::vector<std::string>& lxml = esperados[static_cast<size_t>(i)];
    ASSERT_EQ(lxml.size(), 4u);
    SCOPED_TRACE(lxml[0]);
    const TdocZipCollectionItem& item = ret.docZip().Items(i);
    const TSituacaoDFe esperada = situacao(lxml[0], lxml[3]);
    EXPECT_EQ(item.resDFe.cSitDFe, esperada);
    if (esperada == TSituacaoDFe::snNaoLido) {
      // Not read: a summary whose situation is none, which lxml reads too.
      EXPECT_TRUE(ContainsStr(item.Erro, "documento inválido: ")) << item.Erro;
      EXPECT_TRUE(ContainsStr(item.Erro, "cSitNFe")) << item.Erro;
      EXPECT_EQ(item.XML, "");
      continue;
    }
    EXPECT_EQ(item.Erro, "");
    EXPECT_EQ(item.resDFe.xNome, lxml[1]);
    EXPECT_EQ(item.resDFe.vNF, Currency::FromDouble(std::stod(lxml[2])));
  }
  EXPECT_EQ(esperados[2][3], "2");
  EXPECT_EQ(esperados[3][3], "3");
  EXPECT_EQ(esperados[11][3], "301");
  // An item that could not be unpacked is no document, of no situation.
  EXPECT_EQ(ret.docZip().Items(12).Erro, "conteúdo não está em Base64");
  EXPECT_EQ(ret.docZip().Items(12).resDFe.cSitDFe, TSituacaoDFe::snNaoLido);
}

}  // namespace
}  // namespace quil::campos_lidos
