// A stored event (procEventoNFe) or voiding (procInutNFe) keeps the
// authority's answer beside its signed request. An answer that names
// another key, type or sequence than its event, or another range than its
// voiding, is no answer of that request: the signature check refuses the
// record with a message, the event is read without an answer and the range
// is not taken as voided. python3-lxml says, from the text alone, whether
// each answer names its request; xmlsec1 finds the request's signature
// sound in every record (the answer lies outside what it covers). An
// answer that leaves a field out (a rejection's may) names nothing by it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/runtime/StrUtilsEx.h"
#include "tests/common/Oracle.h"
#include "tests/common/TempDir.h"
#include "tests/security/AssinaturaXmlTestSupport.h"
#include "webservices/EventoNFe.h"
#include "webservices/InutNFe.h"

namespace quil::registros_da_autoridade {
namespace {

using test::WriteFile;

const std::string kNs = "http://www.portalfiscal.inf.br/nfe";
const std::string kChaveRegistrada = "35240506157250000116550010000001231123456789";
const std::string kOutraChave = "35240506157250000116550010000001241123456780";

struct Caso {
  std::string Nome;
  // The record's answer, inside retEvento or retInutNFe.
  std::string Resposta;
  // What the check says; empty: the answer names the request.
  std::string Erro;
};

std::string Evento(const std::string& AChave = kChaveRegistrada, const std::string& ATipo = "110111",
                   const std::string& ASequencia = "1") {
  return "<chNFe>" + AChave + "</chNFe><tpEvento>" + ATipo + "</tpEvento><nSeqEvento>" + ASequencia + "</nSeqEvento>";
}

// The request to cancel the key's note, not signed.
std::string PedidoDeCancelamento() {
  return "<evento xmlns=\"" + kNs + "\" versao=\"1.00\"><infEvento Id=\"ID110111" + kChaveRegistrada +
         "01\"><cOrgao>35</cOrgao><tpAmb>2</tpAmb><CNPJ>06157250000116</CNPJ>" + Evento() +
         "<dhEvento>2024-05-01T13:45:00-03:00</dhEvento><verEvento>1.00</verEvento><detEvento versao=\"1.00\">"
         "<descEvento>Cancelamento</descEvento><nProt>135240000000001</nProt><xJust>Cancelamento por erro de "
         "digitação</xJust></detEvento></infEvento></evento>";
}

std::string Faixa(const std::string& AAno = "24", const std::string& ADocumento = "<CNPJ>06157250000116</CNPJ>",
                  const std::string& ASerie = "1", const std::string& AFim = "10") {
  return "<ano>" + AAno + "</ano>" + ADocumento + "<mod>55</mod><serie>" + ASerie +
         "</serie><nNFIni>1</nNFIni><nNFFin>" + AFim + "</nNFFin>";
}

// Whether the answer of each record names its request, as python3-lxml
// reads the texts: every field the answer gives is the request's (numbers
// whatever zeros lead them; a voiding's CNPJ or CPF as one number).
std::vector<std::string> VeredictosDoLxml(const std::vector<std::string>& AArquivos) {
  const test::RunResult r = test::RunPython(R"PY(
import sys
from lxml import etree
NS = '{http://www.portalfiscal.inf.br/nfe}'
def campo(grupo, nome):
    e = grupo.find(NS + nome) if grupo is not None else None
    return ''.join(e.itertext()).strip() if e is not None else ''
def mesmo(a, b, numero):
    return int(a) == int(b) if numero and a.isdigit() and b.isdigit() else a == b
for arquivo in sys.argv[1:]:
    raiz = etree.parse(arquivo).getroot()
    if etree.QName(raiz).localname == 'procEventoNFe':
        pedido = raiz.find(NS + 'evento/' + NS + 'infEvento')
        resposta = raiz.find(NS + 'retEvento/' + NS + 'infEvento')
        campos = [('chNFe', False), ('tpEvento', False), ('nSeqEvento', True)]
        valor = campo
        # An answer names its event by its key, and one that registers it
        # (135, 136, 155) by its type and sequence as well.
        registra = campo(resposta, 'cStat').lstrip('0') in ('135', '136', '155')
        exigidos = ['chNFe', 'tpEvento', 'nSeqEvento'] if registra else ['chNFe']
        if not all(campo(resposta, n) for n in exigidos):
            print('outro')
            continue
    else:
        pedido = raiz.find(NS + 'inutNFe/' + NS + 'infInut')
        resposta = raiz.find(NS + 'retInutNFe/' + NS + 'infInut')
        campos = [('ano', True), ('documento', True), ('mod', True), ('serie', True), ('nNFIni', True), ('nNFFin', True)]
        valor = lambda g, n: (campo(g, 'CNPJ') or campo(g, 'CPF')) if n == 'documento' else campo(g, n)
    nomeia = all(not valor(resposta, n) or mesmo(valor(pedido, n), valor(resposta, n), numero) for n, numero in campos)
    print('nomeia' if nomeia else 'outro')
)PY",
                                            AArquivos);
  EXPECT_EQ(r.ExitStatus, 0) << r.Output;
  return test::Lines(r.Output);
}

// Each case's record, signed request and answer, through lxml, xmlsec1,
// the check and ALer (true when the reader took the answer as the
// request's).
template <class FLer>
void Conferir(const std::string& ARegistro, const std::string& APedido, const std::string& AAssinado,
              const std::string& ARetorno, const std::vector<Caso>& ACasos, FLer ALer) {
  test::FacadeXml facade;
  const std::string pedido = facade.SSL.Assinar(APedido, AAssinado == "infEvento" ? "evento" : "inutNFe", AAssinado);
  test::TempDir dir;
  std::vector<std::string> registros, arquivos;
  for (const Caso& c : ACasos) {
    registros.push_back("<" + ARegistro + " xmlns=\"" + kNs + "\" versao=\"1.00\">" + pedido + "<" + ARetorno +
                        " versao=\"1.00\">" + c.Resposta + "</" + ARetorno + "></" + ARegistro + ">");
    arquivos.push_back(dir.File(c.Nome + ".xml"));
    WriteFile(arquivos.back(), registros.back());
  }
  const std::vector<std::string> lxml = VeredictosDoLxml(arquivos);
  ASSERT_EQ(lxml.size(), ACasos.size());
  for (size_t i = 0; i < ACasos.size(); ++i) {
    const Caso& c = ACasos[i];
    SCOPED_TRACE(c.Nome);
    const bool nomeia = c.Erro.empty();
    EXPECT_EQ(lxml[i], nomeia ? "nomeia" : "outro");
    EXPECT_EQ(test::Xmlsec1Verifica(arquivos[i], AAssinado), 0);
    std::string erro;
    EXPECT_EQ(facade.SSL.VerificarAssinatura(registros[i], erro, AAssinado), nomeia);
    EXPECT_EQ(erro, c.Erro);
    EXPECT_EQ(ALer(registros[i]), nomeia);
  }
}

TEST(RegistrosDaAutoridade, AnEventsAnswerOfAnotherKeyTypeOrSequence) {
  const std::string pedido = PedidoDeCancelamento();
  const auto resposta = [](const std::string& AEvento, const std::string& ACStat = "135") {
    return "<infEvento Id=\"ID135240000000002\"><tpAmb>2</tpAmb><verAplic>SP</verAplic><cOrgao>35</cOrgao><cStat>" +
           ACStat + "</cStat><xMotivo>Evento registrado</xMotivo>" + AEvento +
           "<dhRegEvento>2024-05-01T13:45:05-03:00</dhRegEvento><nProt>135240000000002</nProt></infEvento>";
  };
  const std::string outro = "Retorno de outro evento: ";
  const std::vector<Caso> casos = {
      {"Proprio", resposta(Evento()), ""},
      {"OutraChave", resposta(Evento(kOutraChave)),
       outro + "chNFe \"" + kOutraChave + "\" do retEvento difere do \"" + kChaveRegistrada + "\" do evento"},
      {"OutroTipo", resposta(Evento(kChaveRegistrada, "110110")),
       outro + "tpEvento \"110110\" do retEvento difere do \"110111\" do evento"},
      {"OutraSequencia", resposta(Evento(kChaveRegistrada, "110111", "2")),
       outro + "nSeqEvento \"2\" do retEvento difere do \"1\" do evento"},
      {"SequenciaComZero", resposta(Evento(kChaveRegistrada, "110111", "01")), ""},
      // A rejection may leave out the type and sequence, never the key; a
      // registration leaves out none.
      {"Rejeicao", resposta("<chNFe>" + kChaveRegistrada + "</chNFe>", "573"), ""},
      {"RejeicaoSemChave", resposta("", "573"),
       "Retorno de nenhum evento: o retEvento não traz o chNFe do evento que responde"},
      {"RegistroSemSequencia",
       resposta("<chNFe>" + std::string(kChaveRegistrada) + "</chNFe><tpEvento>110111</tpEvento>"),
       "Retorno de nenhum evento: o retEvento não traz o nSeqEvento do evento que registra"},
      {"RegistroSemNadaDoEvento", resposta(""),
       "Retorno de nenhum evento: o retEvento não traz o chNFe do evento que registra"},
  };
  Conferir("procEventoNFe", pedido, "infEvento", "retEvento", casos, [](const std::string& ARegistro) {
    TEventoNFe eventos;
    EXPECT_TRUE(eventos.LerXMLFromString(ARegistro));
    EXPECT_EQ(eventos.Evento().Count(), 1);
    const TInfEventoCollectionItem& item = eventos.Evento().Items(0);
    EXPECT_EQ(item.InfEvento().chNFe(), kChaveRegistrada);
    EXPECT_EQ(item.XML(), ARegistro);
    return item.RetInfEvento().cStat != 0;
  });
}

TEST(RegistrosDaAutoridade, AVoidingsAnswerOfAnotherRange) {
  const auto pedido = [](const std::string& AUF, const std::string& ADocumento) {
    return "<inutNFe xmlns=\"" + kNs + "\" versao=\"4.00\"><infInut Id=\"ID" + AUF +
           "2406157250000116550010000000010000000010\"><tpAmb>2</tpAmb><xServ>INUTILIZAR</xServ><cUF>" + AUF +
           "</cUF>" + Faixa("24", ADocumento) + "<xJust>Numeração pulada por falha</xJust></infInut></inutNFe>";
  };
  const auto resposta = [](const std::string& AFaixa, const std::string& ACStat = "102") {
    return "<infInut Id=\"ID135240000000003\"><tpAmb>2</tpAmb><verAplic>SP</verAplic><cStat>" + ACStat +
           "</cStat><xMotivo>Inutilização de número homologado</xMotivo><cUF>35</cUF>" + AFaixa +
           "<dhRecbto>2024-05-01T13:45:05-03:00</dhRecbto><nProt>135240000000003</nProt></infInut>";
  };
  const auto lerInutilizacao = [](const std::string& ARegistro) {
    TinutNFe inutilizacao;
    EXPECT_TRUE(inutilizacao.LerXMLFromString(ARegistro));
    EXPECT_EQ(inutilizacao.nNFFin, 10);
    return inutilizacao.RetInutNFe.cStat != 0;
  };
  const std::string outra = "Retorno de outra inutilização: ";
  Conferir("procInutNFe", pedido("35", "<CNPJ>06157250000116</CNPJ>"), "infInut", "retInutNFe",
           {
               {"Propria", resposta(Faixa()), ""},
               {"OutroFim", resposta(Faixa("24", "<CNPJ>06157250000116</CNPJ>", "1", "11")),
                outra + "nNFFin \"11\" do retInutNFe difere do \"10\" do inutNFe"},
               {"OutraSerie", resposta(Faixa("24", "<CNPJ>06157250000116</CNPJ>", "2")),
                outra + "serie \"2\" do retInutNFe difere do \"1\" do inutNFe"},
               {"OutroAno", resposta(Faixa("25")), outra + "ano \"25\" do retInutNFe difere do \"24\" do inutNFe"},
               {"OutroCNPJ", resposta(Faixa("24", "<CNPJ>93623057000128</CNPJ>")),
                outra + "CNPJ/CPF \"93623057000128\" do retInutNFe difere do \"06157250000116\" do inutNFe"},
               {"SerieComZeros", resposta(Faixa("24", "<CNPJ>06157250000116</CNPJ>", "001")), ""},
               // A rejection names no range.
               {"Rejeicao", resposta("", "241"), ""},
           },
           lerInutilizacao);
  // Mato Grosso voids by CPF; the answer's layout has a CNPJ only, and
  // carries the CPF padded to its width.
  Conferir("procInutNFe", pedido("51", "<CPF>90483926086</CPF>"), "infInut", "retInutNFe",
           {
               {"CPFComoCNPJ", resposta(Faixa("24", "<CNPJ>00090483926086</CNPJ>")), ""},
               {"OutroCPF", resposta(Faixa("24", "<CNPJ>00012345678909</CNPJ>")),
                outra + "CNPJ/CPF \"00012345678909\" do retInutNFe difere do \"90483926086\" do inutNFe"},
           },
           lerInutilizacao);
}

// A record whose signed request was changed after signing (a voiding's
// last number, an event's sequence) no longer names what its answer names:
// that is a digest that does not match, and the check says so, before it
// judges the answer; the record untouched checks out.
TEST(RegistrosDaAutoridade, AChangedSignedPartIsADigestThatDoesNotMatch) {
  test::FacadeXml facade;
  const std::string inutilizacao = "<inutNFe xmlns=\"" + kNs +
                                   "\" versao=\"4.00\"><infInut Id=\"ID352406157250000116550010000002000000002000\">"
                                   "<tpAmb>2</tpAmb><xServ>INUTILIZAR</xServ><cUF>35</cUF>" +
                                   Faixa("24", "<CNPJ>06157250000116</CNPJ>", "1", "200") +
                                   "<xJust>Numeração pulada por falha</xJust></infInut></inutNFe>";
  const struct {
    std::string Registro, Pedido, Assinado, Resposta, De, Para;
  } casos[] = {
      {"procInutNFe", facade.SSL.Assinar(inutilizacao, "inutNFe", "infInut"), "infInut",
       "<retInutNFe versao=\"4.00\"><infInut><cStat>102</cStat>" +
           Faixa("24", "<CNPJ>06157250000116</CNPJ>", "1", "200") + "</infInut></retInutNFe>",
       "<nNFFin>200</nNFFin>", "<nNFFin>900</nNFFin>"},
      {"procEventoNFe", facade.SSL.Assinar(PedidoDeCancelamento(), "evento", "infEvento"), "infEvento",
       "<retEvento versao=\"1.00\"><infEvento><cStat>135</cStat>" + Evento() + "</infEvento></retEvento>",
       "<nSeqEvento>1</nSeqEvento>", "<nSeqEvento>2</nSeqEvento>"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.Registro);
    const std::string registro =
        "<" + c.Registro + " xmlns=\"" + kNs + "\" versao=\"1.00\">" + c.Pedido + c.Resposta + "</" + c.Registro + ">";
    std::string erro;
    EXPECT_TRUE(facade.SSL.VerificarAssinatura(registro, erro, c.Assinado)) << erro;
    // Only the request's field changes: the answer's is left as it was.
    const std::string mudado = StringReplace(c.Pedido, c.De, c.Para, {}) + c.Resposta;
    EXPECT_FALSE(facade.SSL.VerificarAssinatura(
        "<" + c.Registro + " xmlns=\"" + kNs + "\" versao=\"1.00\">" + mudado + "</" + c.Registro + ">", erro,
        c.Assinado));
    EXPECT_EQ(erro, "DigestValue não confere. Conteúdo de \"" + c.Assinado + "\" foi alterado");
  }
}

}  // namespace
}  // namespace quil::registros_da_autoridade
