// The distribution request as text, against its schema and the sample body,
// and the reader of the answer over docZip items that python3 packs with
// gzip and Base64: every kind of document, and items that are broken.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/runtime/DateTime.h"
#include "foundation/runtime/Utf8.h"
#include "tests/common/Errors.h"
#include "tests/common/Oracle.h"
#include "tests/common/TempDir.h"
#include "tests/security/AssinaturaXmlTestSupport.h"
#include "webservices/DistDFe.h"
#include "webservices/MensagensNFe.h"

namespace quil {
namespace {

using namespace test;

// Model 55 access key of 44 digits, the last a modulo 11 check digit over the other 43: here the
// weighted sum is 427, the remainder 9, and 11 - 9 gives 2. The Python text in Resposta spells
// both keys out again, so a change here must be made there too.
const std::string kChave = "35200193623057000128550010000000071000000072";
const std::string kChaveEvento = "35200193623057000128550010000000081000000088";

// A retDistDFeInt of the named case, packed by python3; each item's XML is
// written as UTF-8.
std::string Resposta(const std::string& Caso) {
  const std::string script = R"PY(
import base64, gzip, sys, zlib
NS = 'xmlns="http://www.portalfiscal.inf.br/nfe"'
def item(nsu, schema, xml):
    dados = base64.b64encode(gzip.compress(xml.encode('utf-8'))).decode()
    return '<docZip NSU="%s" schema="%s">%s</docZip>' % (nsu, schema, dados)
res = ('<resNFe %s versao="1.01"><chNFe>35200193623057000128550010000000071000000072</chNFe>'
       '<CNPJ>14200166000187</CNPJ><xNome>Ação &amp; Cia</xNome><IE>123456789012</IE>'
       '<dhEmi>2020-01-10T10:20:30-03:00</dhEmi><tpNF>1</tpNF><vNF>1234.56</vNF><digVal>abc=</digVal>'
       '<dhRecbto>2020-01-10T10:21:00-03:00</dhRecbto><nProt>135200000000001</nProt><cSitNFe>1</cSitNFe></resNFe>') % NS
proc = ('<nfeProc %s versao="4.00"><NFe><infNFe Id="NFe35200193623057000128550010000000081000000088" versao="4.00">'
        '<ide><dEmi>2009-05-01</dEmi><tpNF>0</tpNF></ide><emit><CPF>12345678909</CPF><xNome>Jos\u00e9</xNome>'
        '<IE>ISENTO</IE></emit><total><ICMSTot><vNF>10.50</vNF></ICMSTot></total></infNFe></NFe>'
        '<protNFe versao="4.00"><infProt><chNFe>35200193623057000128550010000000081000000088</chNFe><digVal>xyz=</digVal><dhRecbto>2009-05-01T08:00:00-03:00</dhRecbto>'
        '<nProt>135090000000002</nProt><cStat>101</cStat></infProt></protNFe></nfeProc>') % NS
resEvento = ('<resEvento %s versao="1.01"><cOrgao>35</cOrgao><CNPJ>14200166000187</CNPJ>'
             '<chNFe>35200193623057000128550010000000071000000072</chNFe><dhEvento>2020-01-11T09:00:00-03:00</dhEvento>'
             '<tpEvento>110111</tpEvento><nSeqEvento>1</nSeqEvento><xEvento>Cancelamento</xEvento>'
             '<dhRecbto>2020-01-11T09:00:05-03:00</dhRecbto><nProt>135200000000003</nProt></resEvento>') % NS
procEvento = ('<procEventoNFe %s versao="1.00"><evento versao="1.00"><infEvento Id="ID1101103520019362305700012855001000000007100000007201">'
              '<cOrgao>35</cOrgao><tpAmb>2</tpAmb><CNPJ>14200166000187</CNPJ>'
              '<chNFe>35200193623057000128550010000000071000000072</chNFe><dhEvento>2020-01-12T09:00:00-03:00</dhEvento>'
              '<tpEvento>110110</tpEvento><nSeqEvento>1</nSeqEvento><verEvento>1.00</verEvento>'
              '<detEvento versao="1.00"><descEvento>Carta de Correcao</descEvento><xCorrecao>Corrige o endere\u00e7o</xCorrecao>'
              '</detEvento></infEvento></evento><retEventoNFe versao="1.00"><infEvento Id="ID135200000000004">'
              '<tpAmb>2</tpAmb><verAplic>SP</verAplic><cOrgao>35</cOrgao><cStat>135</cStat><xMotivo>Evento registrado</xMotivo>'
              '<chNFe>35200193623057000128550010000000071000000072</chNFe><tpEvento>110110</tpEvento>'
              '<nSeqEvento>1</nSeqEvento><dhRegEvento>2020-01-12T09:00:03-03:00</dhRegEvento><nProt>135200000000004</nProt>'
              '</infEvento></retEventoNFe></procEventoNFe>') % NS
# Megabytes of blanks in one gzip member, compressed at the fastest level.
def brancos(inicio, megas, fim=b''):
    z = zlib.compressobj(1, zlib.DEFLATED, 31)
    mega = b' ' * (1024 * 1024)
    dados = z.compress(inicio) + b''.join(z.compress(mega) for _ in range(megas)) + z.compress(fim) + z.flush()
    return base64.b64encode(dados).decode()
caso = sys.argv[1]
itens = []
if caso == 'todos':
    itens = [item('000000000000001', 'resNFe_v1.01.xsd', res), item('000000000000002', 'procNFe_v4.00.xsd', proc),
             item('000000000000003', 'resEvento_v1.01.xsd', resEvento),
             item('000000000000004', 'procEventoNFe_v1.00.xsd', procEvento)]
elif caso == 'base64':
    itens = [item('1', 'resNFe_v1.01.xsd', res), '<docZip NSU="2" schema="resNFe_v1.01.xsd">@@@@</docZip>']
elif caso == 'gzip':
    ruim = bytearray(gzip.compress(res.encode() * 4))
    ruim[14:30] = b'\xff' * 16
    itens = [item('1', 'resNFe_v1.01.xsd', res),
             '<docZip NSU="2" schema="resNFe_v1.01.xsd">%s</docZip>' % base64.b64encode(bytes(ruim)).decode()]
elif caso == 'trailer':
    # python's gzip refuses each: a CRC-32 or a size that does not match,
    # a trailer cut short.
    def estragado(nsu, corte, de_tras=0, xor=0):
        b = bytearray(gzip.compress(res.encode(), mtime=0))
        if de_tras: b[len(b) - de_tras] ^= xor
        b = bytes(b[:len(b) - corte])
        try:
            gzip.decompress(b)
            sys.exit('gzip leu o documento estragado')
        except (OSError, EOFError, zlib.error):
            pass
        return '<docZip NSU="%d" schema="resNFe_v1.01.xsd">%s</docZip>' % (nsu, base64.b64encode(b).decode())
    itens = [item('1', 'resNFe_v1.01.xsd', res), estragado(2, 0, 8, 1), estragado(3, 0, 5, 0x80),
             estragado(4, 0, 4, 1), estragado(5, 0, 1, 0x10), estragado(6, 3), estragado(7, 8)]
elif caso == 'bomba':
    bomba = brancos(b'<resNFe>', 17)
    itens = [item('1', 'resNFe_v1.01.xsd', res), '<docZip NSU="2" schema="resNFe_v1.01.xsd">%s</docZip>' % bomba]
elif caso == 'documento':
    itens = [item('1', 'resNFe_v1.01.xsd', res),
             item('2', 'resNFe_v1.01.xsd', res.replace('1234.56', '12,34,56').replace('2020-01-10T10:20:30', 'ontem'))]
elif caso == 'texto':
    itens = [item('1', 'resNFe_v1.01.xsd', res), item('2', 'resNFe_v1.01.xsd', res.replace('Ação', 'a' * 9000))]
elif caso == 'total':
    # Eight documents of 15 MiB fit the answer's total, the ninth would pass
    # it. They are of no kind the reader knows: each is marked.
    grande = brancos(b'<outro>', 15, b'</outro>')
    itens = [item('1', 'resNFe_v1.01.xsd', res)] + [
        '<docZip NSU="%d" schema="resNFe_v1.01.xsd">%s</docZip>' % (n, grande) for n in range(2, 11)]
elif caso == 'sequencia':
    def res_seq(nsu, seq):
        texto = resEvento.replace('<nSeqEvento>1</nSeqEvento>', '' if seq is None else '<nSeqEvento>%s</nSeqEvento>' % seq)
        return item(nsu, 'resEvento_v1.01.xsd', texto)
    def proc_seq(nsu, evento, retorno):
        antes, _, depois = procEvento.rpartition('<nSeqEvento>1</nSeqEvento>')
        texto = antes + ('' if retorno is None else '<nSeqEvento>%s</nSeqEvento>' % retorno) + depois
        texto = texto.replace('<nSeqEvento>1</nSeqEvento>', '<nSeqEvento>%s</nSeqEvento>' % evento, 1)
        return item(nsu, 'procEventoNFe_v1.00.xsd', texto)
    itens = [res_seq('1', '4294967297'), res_seq('2', 'x1'), res_seq('3', '100'), res_seq('4', None),
             res_seq('5', '01'), res_seq('6', '99'), proc_seq('7', '4294967297', '1'), proc_seq('8', '1', '-1'),
             proc_seq('9', '20', None)]
elif caso.startswith('textos'):
    # The names as a sender may write them; "textos-lxml" prints what lxml
    # reads of each, one a line, "(recusado)" for a document it refuses.
    from lxml import etree
    nomes = ['Jo&#227;o', 'C&amp;A &lt;Modas&gt;', '<![CDATA[A & B <Ltda>]]>', 'S&#xE3;o Jo&#xE3;o', 'Jos&eacute;']
    for n, nome in enumerate(nomes, 1):
        texto = res.replace('Ação &amp; Cia', nome)
        if caso == 'textos-lxml':
            try:
                print(etree.fromstring(texto.encode()).findtext('{http://www.portalfiscal.inf.br/nfe}xNome'))
            except etree.XMLSyntaxError:
                print('(recusado)')
        itens.append(item(str(n), 'resNFe_v1.01.xsd', texto))
    if caso == 'textos-lxml':
        sys.exit(0)
elif caso == 'muitos':
    itens = ['<docZip NSU="%d" schema="resNFe_v1.01.xsd">@@@@</docZip>' % n for n in range(1, 1004)]
if caso in ('base64', 'gzip', 'trailer', 'bomba', 'documento', 'texto', 'total'):
    itens.append(item('9', 'resNFe_v1.01.xsd', res))
print(('<retDistDFeInt %s versao="1.01"><tpAmb>2</tpAmb><verAplic>1.4.0</verAplic><cStat>138</cStat>'
       '<xMotivo>Documento localizado</xMotivo><dhResp>2020-01-13T10:00:00-03:00</dhResp>'
       '<ultNSU>000000000000004</ultNSU><maxNSU>000000000000009</maxNSU><loteDistDFeInt>%s</loteDistDFeInt>'
       '</retDistDFeInt>') % (NS, ''.join(itens)), end='')
)PY";
  // Caso reaches the script as sys.argv[1]. A name that no branch knows still yields a valid
  // answer with an empty lot, so a misspelt case shows up as a wrong item count and not as a
  // script failure.
  const RunResult r = RunPython(script, {Caso});
  // EXPECT and not ASSERT, because a fatal assertion needs a function that returns void. The
  // caller therefore goes on with whatever was printed, and the script's output is attached to the
  // failure.
  EXPECT_EQ(r.ExitStatus, 0) << r.Output;
  return r.Output;
}

// A retDistDFeInt of the documents Itens packs: python3 that sets itens
// to the lot's docZip items, each packed by item() in the encoding it names
// (NS is the documents' namespace); the answer's last NSU is their count.
std::string Lote(const std::string& Itens) {
  // Itens is pasted as Python source between the helpers and the final print, so it must start at
  // column zero and leave a list named itens. It may use item and NS, where NS is the bare
  // namespace address and not the whole xmlns attribute it is in Resposta. The count is padded to
  // 15 digits: three items give 000000000000003 as both ultNSU and maxNSU.
  const RunResult r = RunPython(R"PY(
import base64, gzip
NS = 'http://www.portalfiscal.inf.br/nfe'
def item(nsu, schema, xml, codificacao='utf-8'):
    dados = base64.b64encode(gzip.compress(xml.encode(codificacao))).decode()
    return '<docZip NSU="%s" schema="%s">%s</docZip>' % (nsu, schema, dados)
)PY" + Itens + R"PY(
print(('<retDistDFeInt xmlns="%s" versao="1.01"><tpAmb>2</tpAmb><cStat>138</cStat><ultNSU>%015d</ultNSU>'
       '<maxNSU>%015d</maxNSU><loteDistDFeInt>%s</loteDistDFeInt></retDistDFeInt>') % (
           NS, len(itens), len(itens), ''.join(itens)), end='')
)PY");
  // An error in the snippet a test passes in ends up here, with Python's output in the message;
  // the test then also fails on the text it gets back.
  EXPECT_EQ(r.ExitStatus, 0) << r.Output;
  return r.Output;
}

TEST(DistDFe, ReadsEveryKindOfDocument) {
  TRetDistDFeInt ret("NFe");
  // The answer's text must be set on the Leitor before LerXml, which parses it and fills the
  // fields and the docZip collection checked below.
  ret.Leitor().SetArquivo(Resposta("todos"));
  ASSERT_TRUE(ret.LerXml());
  EXPECT_EQ(ret.versao, "1.01");
  EXPECT_EQ(ret.tpAmb, TqmtTipoAmbiente::taHomologacao);
  EXPECT_EQ(ret.cStat, 138);
  EXPECT_EQ(ret.xMotivo, "Documento localizado");
  EXPECT_EQ(ret.ultNSU, "000000000000004");
  EXPECT_EQ(ret.maxNSU, "000000000000009");
  // Fatal on a mismatch, since the checks below index items 0 to 3 directly.
  ASSERT_EQ(ret.docZip().Count(), 4);

  const TdocZipCollectionItem& res = ret.docZip().Items(0);
  EXPECT_EQ(res.NSU, "000000000000001");
  EXPECT_EQ(res.schema, TSchemaDFe::schresNFe);
  EXPECT_EQ(res.resDFe.chDFe, kChave);
  EXPECT_EQ(res.resDFe.CNPJCPF, "14200166000187");
  EXPECT_EQ(res.resDFe.xNome, "Ação & Cia");
  EXPECT_EQ(res.resDFe.IE, "123456789012");
  EXPECT_EQ(res.resDFe.tpNF, TqmtTipoNFe::tnSaida);
  EXPECT_EQ(res.resDFe.vNF, Currency::FromDouble(1234.56));
  EXPECT_EQ(res.resDFe.nProt, "135200000000001");
  // Searching backwards from position 0 can match only at the start, so this is a prefix test. The
  // packed summary carries no XML declaration; the kept XML has one put in front of the root
  // element.
  EXPECT_EQ(res.XML.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?><resNFe ", 0), 0u) << res.XML;

  // A whole processed note fills the same resDFe group as a summary, but from other places: the
  // issuer's data out of emit, here with a CPF in place of a CNPJ, the total out of ICMSTot, and
  // the protocol number out of infProt.
  const TdocZipCollectionItem& proc = ret.docZip().Items(1);
  EXPECT_EQ(proc.schema, TSchemaDFe::schprocNFe);
  EXPECT_EQ(proc.resDFe.chDFe, kChaveEvento);
  EXPECT_EQ(proc.resDFe.CNPJCPF, "12345678909");
  EXPECT_EQ(proc.resDFe.xNome, "José");
  // This note has the date-only dEmi instead of dhEmi, so the expected value is a plain date with
  // no time part.
  EXPECT_EQ(proc.resDFe.dhEmi, EncodeDate(2009, 5, 1));
  EXPECT_EQ(proc.resDFe.vNF, Currency::FromDouble(10.5));
  // The situation comes from the protocol's cStat, as a processed note has no cSitNFe: 101 reads
  // as cancelled.
  EXPECT_EQ(proc.resDFe.cSitDFe, TSituacaoDFe::snCancelado);
  EXPECT_EQ(proc.resDFe.nProt, "135090000000002");
  EXPECT_NE(proc.XML.find("<nfeProc "), std::string::npos);

  const TdocZipCollectionItem& resEvento = ret.docZip().Items(2);
  EXPECT_EQ(resEvento.schema, TSchemaDFe::schresEvento);
  EXPECT_EQ(resEvento.resEvento.cOrgao, 35);
  EXPECT_EQ(resEvento.resEvento.chDFe, kChave);
  EXPECT_EQ(resEvento.resEvento.tpEvento, TqmtTpEvento::teCancelamento);
  EXPECT_EQ(resEvento.resEvento.nSeqEvento, 1);
  EXPECT_EQ(resEvento.resEvento.nProt, "135200000000003");
  // An event summary fills resEvento and leaves the resDFe of its item untouched, so a caller has
  // to look at schema to know which group holds the data.
  EXPECT_TRUE(resEvento.resDFe.chDFe.empty());

  const TdocZipCollectionItem& evento = ret.docZip().Items(3);
  EXPECT_EQ(evento.schema, TSchemaDFe::schprocEventoNFe);
  // Both the event and its answer hold an infEvento with an Id. This one must be the event's own,
  // not the ID135200000000004 of the answer.
  EXPECT_EQ(evento.procEvento.Id, "ID1101103520019362305700012855001000000007100000007201");
  EXPECT_EQ(evento.procEvento.tpEvento, TqmtTpEvento::teCCe);
  EXPECT_EQ(evento.procEvento.detEvento.xCorrecao, "Corrige o endereço");
  // The return group under its other name.
  EXPECT_EQ(evento.procEvento.RetinfEvento.cStat, 135);
  // The event has no nProt of its own, so this number can come only from the answer, which the
  // packed document calls retEventoNFe. The other name, retEvento, is covered by
  // DocumentsAreReadAsParsedXml.
  EXPECT_EQ(evento.procEvento.RetinfEvento.nProt, "135200000000004");
  EXPECT_EQ(evento.procEvento.RetinfEvento.xMotivo, "Evento registrado");
}

// A document's free texts read as the XML parser reads them, lxml the
// oracle: character references decoded, the five entities once, a CDATA
// section as its text, and a document holding an entity XML does not know
// is not read.
TEST(DistDFe, FreeTextsAreReadAsTheXmlParserReadsThem) {
  TRetDistDFeInt ret("NFe");
  ret.Leitor().SetArquivo(Resposta("textos"));
  ASSERT_TRUE(ret.LerXml());
  // A second run of the same script builds the same five names and prints what lxml makes of each,
  // one a line, so line i belongs to item i. A name that held a line break would upset that
  // pairing.
  const std::vector<std::string> esperados = Lines(Resposta("textos-lxml"));
  // Guards the indexing of esperados in the loop, as the next line does for the items.
  ASSERT_EQ(esperados.size(), 5u);
  ASSERT_EQ(ret.docZip().Count(), 5);
  for (int i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    const TdocZipCollectionItem& item = ret.docZip().Items(i);
    // The fifth name uses eacute, an entity of HTML that XML does not predefine, and the document
    // has no DTD to declare it. lxml refuses it, and the reader must mark the item and leave its
    // name empty.
    if (esperados[i] == "(recusado)") {
      // The whole document is unreadable, as it is for every parser.
      EXPECT_EQ(item.Erro, "documento inválido: Entity 'eacute' not defined");
      EXPECT_EQ(item.resDFe.xNome, "");
      continue;
    }
    EXPECT_EQ(item.Erro, "");
    EXPECT_EQ(item.resDFe.xNome, esperados[i]);
  }
  // Pins one value by hand, so that the comparison does not rest on the oracle alone: the
  // reference 227 must come out as the letter it stands for.
  EXPECT_EQ(esperados[0], "João");
}

TEST(DistDFe, AnswersWithoutDocumentsOrWithoutTheRoot) {
  TRetDistDFeInt vazio("NFe");
  // No namespace and no lot at all: LerXml still succeeds and the collection is simply empty.
  // Success therefore means that the root was found, not that there are documents.
  vazio.Leitor().SetArquivo("<retDistDFeInt versao=\"1.01\"><cStat>137</cStat></retDistDFeInt>");
  EXPECT_TRUE(vazio.LerXml());
  EXPECT_EQ(vazio.cStat, 137);
  EXPECT_EQ(vazio.docZip().Count(), 0);

  TRetDistDFeInt semRaiz("NFe");
  semRaiz.Leitor().SetArquivo("<retConsStatServ><cStat>107</cStat></retConsStatServ>");
  // The cStat is there, but under the root of another service's answer, and that alone makes
  // LerXml return false.
  EXPECT_FALSE(semRaiz.LerXml());
}

// A broken item (not Base64, not gzip, a gzip trailer whose CRC-32 or size
// does not match or that is cut short, past its bound, past what the
// answer's documents may unpack to together, a document whose fields do not
// read) is marked with why, and every other item is read, those after it
// included.
TEST(DistDFe, BrokenItemsAreMarkedAndTheOthersRead) {
  // Each large document of this case is a little over 15 MiB unpacked, so eight take about 120 MiB
  // and a ninth would bring them to about 135 MiB. The bound lies between the two; if the constant
  // moves out of that range, the script's counts must change with it.
  const std::string total =
      "a resposta excede o total de " + std::to_string(kTamanhoMaximoDistribuicao) + " bytes descompactados";
  // The trailer row follows the order of the script. The last 8 bytes of a gzip member are the
  // CRC-32 and then the size, so flipping a bit in the byte 8, 5, 4 or 1 from the end touches the
  // first or last byte of each field and gives the mismatch message. Cutting off 3 bytes, or all
  // 8, leaves no complete trailer and gives the not-gzip message instead.
  const struct {
    std::string nome;
    // Each text is a prefix of the expected Erro, as some messages go on with a detail the table
    // does not spell out.
    std::vector<std::string> erros;  // of the items after the first
  } casos[] = {
      {"base64", {"conteúdo não está em Base64"}},
      {"gzip", {"conteúdo não está compactado em gzip"}},
      {"trailer",
       {"conteúdo compactado danificado: CRC-32 ou tamanho não confere",
        "conteúdo compactado danificado: CRC-32 ou tamanho não confere",
        "conteúdo compactado danificado: CRC-32 ou tamanho não confere",
        "conteúdo compactado danificado: CRC-32 ou tamanho não confere", "conteúdo não está compactado em gzip",
        "conteúdo não está compactado em gzip"}},
      {"bomba", {"documento descompactado excede " + std::to_string(kTamanhoMaximoDocZip) + " bytes"}},
      {"documento", {"documento inválido: "}},
      {"texto", {"documento inválido: campo xNome maior que " + std::to_string(kTamanhoMaximoTextoLivre) + " bytes"}},
      // Documents of no kind the reader knows (nor one it may parse) are
      // marked, not dropped; past the total, the ninth is not unpacked.
      {"total",
       {"documento inválido: ", "documento inválido: ", "documento inválido: ", "documento inválido: ",
        "documento inválido: ", "documento inválido: ", "documento inválido: ", "documento inválido: ", total}},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    TRetDistDFeInt ret("NFe");
    ret.Leitor().SetArquivo(Resposta(c.nome));
    EXPECT_TRUE(ret.LerXml());
    // The header is read whatever the state of the items, so a caller still gets the NSU to go on
    // from.
    EXPECT_EQ(ret.ultNSU, "000000000000004");
    // The two extra items are the good documents around the broken ones: the trailer case has 6
    // errors and so 8 items.
    ASSERT_EQ(ret.docZip().Count(), static_cast<int>(c.erros.size()) + 2);
    // The last item matters most. In the total case it comes after the document that was refused
    // for passing the total, and it is still read: a refusal does not end the reading, and the
    // small document fits in what remains.
    for (const int i : {0, ret.docZip().Count() - 1}) {
      EXPECT_EQ(ret.docZip().Items(i).Erro, "");
      EXPECT_EQ(ret.docZip().Items(i).resDFe.chDFe, kChave);
    }
    for (size_t i = 0; i < c.erros.size(); ++i) {
      const TdocZipCollectionItem& item = ret.docZip().Items(static_cast<int>(i) + 1);
      // Every string starts with the empty string, so a row that expected no error would accept
      // any message by the prefix test alone. Comparing whether both are empty closes that gap.
      EXPECT_TRUE(item.Erro.starts_with(c.erros[i]) && (item.Erro.empty() == c.erros[i].empty())) << item.Erro;
      if (!item.Erro.empty()) {
        // A marked item keeps no XML, so a caller cannot store a document that did not read.
        EXPECT_EQ(item.XML, "");
      }
    }
  }
}

// A packed document is read as its bytes say, as every reader of XML reads
// them: one in ISO-8859-1 keeps its accents, read and kept in UTF-8; one in
// an encoding not read is a bad document, named, and the others are read.
TEST(DistDFe, PackedDocumentsAreReadAsTheirBytesSay) {
  TRetDistDFeInt ret("NFe");
  // Each document is encoded in the very encoding its declaration names. The first holds U+0080,
  // which ISO-8859-1 writes as the single byte 80; the name in the second is plain ASCII, so it is
  // the declared encoding and not its bytes that gets it refused.
  ret.Leitor().SetArquivo(Lote(R"PY(
def res(nsu, nome, codificacao):
    xml = ('<?xml version="1.0" encoding="%s"?><resNFe xmlns="%s" versao="1.01"><chNFe>%s</chNFe>'
           '<CNPJ>14200166000187</CNPJ><xNome>%s</xNome><tpNF>1</tpNF><vNF>1.00</vNF><cSitNFe>1</cSitNFe></resNFe>') % (
               codificacao, NS, '35200193623057000128550010000000071000000072', nome)
    return item(nsu, 'resNFe_v1.01.xsd', xml, codificacao)
itens = [res('1', 'S\u00e3o Jo\u00e3o \u0080', 'iso-8859-1'), res('2', 'Servico', 'koi8-r'),
         res('3', 'A\u00e7\u00e3o \u20ac', 'utf-8')]
)PY"));
  ASSERT_TRUE(ret.LerXml());
  ASSERT_EQ(ret.docZip().Count(), 3);
  EXPECT_EQ(ret.docZip().Items(0).Erro, "");
  // Byte 80 must become U+0080, which is C2 80 in UTF-8, and not the euro sign it would be in
  // windows-1252. A hex escape in C++ takes in every hex digit after it, so a letter from a to f
  // right behind one of these would need the literal split.
  EXPECT_EQ(ret.docZip().Items(0).resDFe.xNome, "S\xC3\xA3o Jo\xC3\xA3o \xC2\x80");
  EXPECT_NE(ret.docZip().Items(0).XML.find("<xNome>S\xC3\xA3o Jo\xC3\xA3o \xC2\x80</xNome>"), std::string::npos)
      << ret.docZip().Items(0).XML;
  EXPECT_EQ(ret.docZip().Items(1).Erro, "documento inválido: Codificação \"koi8-r\" não suportada no XML");
  EXPECT_EQ(ret.docZip().Items(1).XML, "");
  // The euro sign, U+20AC, takes three bytes in UTF-8, and the item after the refused one is read
  // as usual.
  EXPECT_EQ(ret.docZip().Items(2).resDFe.xNome, "A\xC3\xA7\xC3\xA3o \xE2\x82\xAC");
}

// A document is read as parsed XML: a protocol or an event's answer that
// its issuer put in a CDATA section or a comment is none, the record's own
// protocol and answer are read; a document whose elements carry a prefix is
// read as the one without; one of no kind the distribution brings is
// marked, not dropped.
TEST(DistDFe, DocumentsAreReadAsParsedXml) {
  TRetDistDFeInt ret("NFe");
  ret.Leitor().SetArquivo(Lote(R"PY(
CHAVE = '35200193623057000128550010000000081000000088'
falso = ('<protNFe versao="4.00"><infProt><chNFe>%s</chNFe><nProt>999999999999999</nProt><cStat>100</cStat>'
         '</infProt></protNFe>') % CHAVE
def negada(onde):
    cpl = '<infAdic><infCpl><![CDATA[%s]]></infCpl></infAdic>' % falso if onde == 'cdata' else ''
    comentario = '<!--%s-->' % falso if onde == 'comentario' else ''
    return ('<nfeProc xmlns="%s" versao="4.00"><NFe><infNFe Id="NFe%s" versao="4.00"><ide><tpNF>1</tpNF></ide>'
            '<emit><CNPJ>14200166000187</CNPJ><xNome>Emitente</xNome></emit>%s</infNFe></NFe>%s'
            '<protNFe versao="4.00"><infProt><chNFe>%s</chNFe><nProt>135200000000301</nProt><cStat>301</cStat>'
            '</infProt></protNFe></nfeProc>') % (NS, CHAVE, cpl, comentario, CHAVE)
retFalso = ('<retEvento versao="1.00"><infEvento><cStat>135</cStat><chNFe>%s</chNFe><tpEvento>110111</tpEvento>'
            '<nSeqEvento>1</nSeqEvento><nProt>999999999999999</nProt></infEvento></retEvento>') % CHAVE
carta = ('<procEventoNFe xmlns="%s" versao="1.00"><evento versao="1.00"><infEvento Id="ID110110%s01">'
         '<cOrgao>35</cOrgao><tpAmb>2</tpAmb><CNPJ>14200166000187</CNPJ><chNFe>%s</chNFe>'
         '<dhEvento>2020-01-12T09:00:00-03:00</dhEvento><tpEvento>110110</tpEvento><nSeqEvento>1</nSeqEvento>'
         '<verEvento>1.00</verEvento><detEvento versao="1.00"><descEvento>Carta de Correcao</descEvento>'
         '<xCorrecao><![CDATA[%s]]></xCorrecao></detEvento></infEvento></evento><retEvento versao="1.00">'
         '<infEvento><tpAmb>2</tpAmb><cOrgao>35</cOrgao><cStat>135</cStat><xMotivo>Evento registrado</xMotivo>'
         '<chNFe>%s</chNFe><tpEvento>110110</tpEvento><nSeqEvento>1</nSeqEvento><nProt>135200000000004</nProt>'
         '</infEvento></retEvento></procEventoNFe>') % (NS, CHAVE, CHAVE, retFalso, CHAVE)
prefixado = ('<n:resNFe xmlns:n="%s" versao="1.01"><n:chNFe>%s</n:chNFe><n:CNPJ>14200166000187</n:CNPJ>'
             '<n:xNome>Prefixada</n:xNome><n:vNF>7.00</n:vNF><n:nProt>135200000000005</n:nProt>'
             '<n:cSitNFe>1</n:cSitNFe></n:resNFe>') % (NS, CHAVE)
# The record's own children in another namespace, or a document before the
# note: neither is what the check of the protocol judges.
def forjada(antes, protocolo):
    return ('<nfeProc xmlns="%s" versao="4.00">%s<NFe><infNFe Id="NFe%s" versao="4.00"><ide><tpNF>1</tpNF></ide>'
            '<emit><CNPJ>14200166000187</CNPJ><xNome>Emitente</xNome></emit></infNFe></NFe>%s'
            '</nfeProc>') % (NS, antes, CHAVE, protocolo)
autorizado = ('<o:protNFe xmlns:o="urn:outro" versao="4.00"><o:infProt><o:chNFe>%s</o:chNFe>'
              '<o:nProt>999999999999999</o:nProt><o:cStat>100</o:cStat></o:infProt></o:protNFe>') % CHAVE
proprio = ('<protNFe versao="4.00"><infProt><chNFe>%s</chNFe><nProt>135200000000301</nProt><cStat>100</cStat>'
           '</infProt></protNFe>') % CHAVE
outra = '<X><infNFe Id="NFe35200193623057000128550010000000091000000099" versao="4.00"/></X>'
itens = [item('1', 'procNFe_v4.00.xsd', negada('cdata')), item('2', 'procNFe_v4.00.xsd', negada('comentario')),
         item('3', 'procEventoNFe_v1.00.xsd', carta), item('4', 'resNFe_v1.01.xsd', prefixado),
         item('5', 'resNFe_v1.01.xsd', '<outroDocumento xmlns="%s"/>' % NS),
         item('6', 'procNFe_v4.00.xsd', forjada('', autorizado)),
         item('7', 'procNFe_v4.00.xsd', forjada(outra, proprio))]
)PY"));
  ASSERT_TRUE(ret.LerXml());
  ASSERT_EQ(ret.docZip().Count(), 7);
  // The decoy protocol says cStat 100 and number 999999999999999, while the record's own says 301,
  // which reads as denied. A search of the raw text would meet the decoy first, as it stands
  // before the real protocol in both items.
  for (const int i : {0, 1}) {
    SCOPED_TRACE(i);
    const TdocZipCollectionItem& negada = ret.docZip().Items(i);
    EXPECT_EQ(negada.Erro, "");
    EXPECT_EQ(negada.resDFe.cSitDFe, TSituacaoDFe::snDenegado);
    EXPECT_EQ(negada.resDFe.nProt, "135200000000301");
    EXPECT_FALSE(negada.XML.empty());
  }
  const TdocZipCollectionItem& carta = ret.docZip().Items(2);
  EXPECT_EQ(carta.Erro, "");
  EXPECT_EQ(carta.procEvento.tpEvento, TqmtTpEvento::teCCe);
  // The decoy answer inside xCorrecao carries 110111, a cancellation, and the real one 110110, so
  // both the type and the protocol number tell which of them was read.
  EXPECT_EQ(carta.procEvento.RetinfEvento.tpEvento, TqmtTpEvento::teCCe);
  EXPECT_EQ(carta.procEvento.RetinfEvento.nProt, "135200000000004");
  // Names are matched by namespace and local name, so the n: prefix makes no difference to the
  // fields, and the document is kept like any other.
  const TdocZipCollectionItem& prefixada = ret.docZip().Items(3);
  EXPECT_EQ(prefixada.Erro, "");
  EXPECT_EQ(prefixada.resDFe.xNome, "Prefixada");
  EXPECT_EQ(prefixada.resDFe.nProt, "135200000000005");
  EXPECT_FALSE(prefixada.XML.empty());
  EXPECT_EQ(ret.docZip().Items(4).Erro, "documento inválido: documento de raiz desconhecida: outroDocumento");
  EXPECT_EQ(ret.docZip().Items(4).XML, "");
  // A protocol of another namespace, or a document beside the note, is no
  // part of a note's record: never read as authorized.
  for (const int i : {5, 6}) {
    // The first of the two has an authorized protocol in the namespace urn:outro. The second has a
    // good protocol, but an element X with the infNFe of another key stands before the note.
    SCOPED_TRACE(i);
    const TdocZipCollectionItem& forjada = ret.docZip().Items(i);
    EXPECT_NE(forjada.Erro, "");
    EXPECT_NE(forjada.resDFe.nProt, "999999999999999");
    EXPECT_EQ(forjada.XML, "");
  }
  // The message looks as if it contradicts itself because it prints the local name alone: the
  // element is called protNFe but belongs to another namespace, so it does not count as one.
  EXPECT_EQ(ret.docZip().Items(5).Erro, "documento inválido: nfeProc com elemento que não é NFe nem protNFe: protNFe");
  EXPECT_EQ(ret.docZip().Items(6).Erro, "documento inválido: nfeProc com elemento que não é NFe nem protNFe: X");
}

// An event's sequence is a number of 0 to 99 in digits alone, as the
// layout writes it and a file's name holds it: a summary or a processed
// event whose sequence is anything else (past an int, letters, three
// digits, none) is a document that does not read, named by its NSU, and
// the others are read, a sequence with a leading zero and an answer that
// leaves its sequence out included.
TEST(DistDFe, AnEventsSequenceThatIsNoNumberIsABadDocument) {
  TRetDistDFeInt ret("NFe");
  ret.Leitor().SetArquivo(Resposta("sequencia"));
  ASSERT_TRUE(ret.LerXml());
  // 4294967297 is 2^32 + 1 and would come out as a plausible 1 if it were cut to 32 bits. In row 8
  // the event's own sequence is read before the answer's -1 is refused, so 1 stays in the event
  // and 0 in the answer. Row 9 has no sequence in the answer, which is accepted and leaves 0.
  const struct {
    std::string NSU, Erro;
    int Sequencia, SequenciaDoRetorno;
  } esperados[] = {
      {"1", "documento inválido: sequência do evento 4294967297 inválida", 0, 0},
      {"2", "documento inválido: sequência do evento x1 inválida", 0, 0},
      {"3", "documento inválido: sequência do evento 100 inválida", 0, 0},
      {"4", "documento inválido: sequência do evento ausente", 0, 0},
      {"5", "", 1, 0},
      {"6", "", 99, 0},
      {"7", "documento inválido: sequência do evento 4294967297 inválida", 0, 0},
      {"8", "documento inválido: sequência do evento -1 inválida", 1, 0},
      {"9", "", 20, 0},
  };
  ASSERT_EQ(ret.docZip().Count(), static_cast<int>(std::size(esperados)));
  for (int i = 0; i < ret.docZip().Count(); ++i) {
    const TdocZipCollectionItem& item = ret.docZip().Items(i);
    const auto& esperado = esperados[i];
    SCOPED_TRACE(esperado.NSU);
    EXPECT_EQ(item.NSU, esperado.NSU);
    EXPECT_EQ(item.Erro, esperado.Erro);
    EXPECT_EQ(item.XML.empty(), !esperado.Erro.empty());
    // A summary and a processed event keep their sequence in different groups, and schema, set
    // even on a marked item, says which one to look at.
    const int sequencia =
        item.schema == TSchemaDFe::schresEvento ? item.resEvento.nSeqEvento : item.procEvento.nSeqEvento;
    EXPECT_EQ(sequencia, esperado.Sequencia);
    EXPECT_EQ(item.procEvento.RetinfEvento.nSeqEvento, esperado.SequenciaDoRetorno);
  }
}

// Past a thousand documents an answer's further ones are counted, not read.
TEST(DistDFe, ManyDocumentsAreCountedPastTheBound) {
  TRetDistDFeInt ret("NFe");
  // The lot has 1003 items whose content is not Base64. They take up places all the same, so it is
  // the number of items that the bound counts and not the number read with success.
  ret.Leitor().SetArquivo(Resposta("muitos"));
  EXPECT_TRUE(ret.LerXml());
  EXPECT_EQ(ret.docZip().Count(), static_cast<int>(kMaximoDocZip));
  EXPECT_EQ(ret.NaoLidos, 3);
  // The first and last NSU passed over are kept as the answer wrote them, without padding.
  // Together with NaoLidos they tell a caller what range is still to be fetched.
  EXPECT_EQ(ret.PrimeiroNSUNaoLido, "1001");
  EXPECT_EQ(ret.UltimoNSUNaoLido, "1003");
}

// With GrupoMsg the request is wrapped in nfeDadosMsg, as the SOAP body needs it; without it
// distDFeInt is the root, as the schema needs it. The environment, state and CNPJ set here appear
// as tpAmb 2, cUFAutor 35 and CNPJ in the expected texts.
TDistDFeInt Pedido(bool GrupoMsg = false) {
  TDistDFeInt pedido("1.01", NAME_SPACE_NFE_ATRIBUTO, GrupoMsg ? "nfeDadosMsg" : "", "consChNFe", "chNFe", true);
  pedido.tpAmb = TqmtTipoAmbiente::taHomologacao;
  pedido.cUFAutor = 35;
  pedido.CNPJCPF = "93623057000128";
  return pedido;
}

TEST(DistDFe, RequestChoosesOneQueryAndKeepsTheNSUWhole) {
  struct Caso {
    // One query goes out even when several fields are filled: NSU wins over Chave, and Chave over
    // ultNSU. The last two rows of the table fill two fields each to fix that order.
    std::string ultNSU, NSU, Chave, Consulta;
  };
  // An NSU is written with 15 digits, so 123 becomes 000000000000123. An empty or non-numeric
  // ultNSU becomes 15 zeros, which asks for the distribution from its start.
  const std::vector<Caso> casos = {
      {"123", "", "", "<distNSU><ultNSU>000000000000123</ultNSU></distNSU>"},
      {"", "", "", "<distNSU><ultNSU>000000000000000</ultNSU></distNSU>"},
      {"abc", "", "", "<distNSU><ultNSU>000000000000000</ultNSU></distNSU>"},
      // Beyond 32 bits: the distribution goes on from there.
      {"3000000000", "", "", "<distNSU><ultNSU>000003000000000</ultNSU></distNSU>"},
      {"", "999999999999999", kChave, "<consNSU><NSU>999999999999999</NSU></consNSU>"},
      {"5", "", kChave, "<consChNFe><chNFe>" + kChave + "</chNFe></consChNFe>"},
  };
  for (const Caso& caso : casos) {
    // A new request for each row, so that no field or generated text carries over from the row
    // before.
    TDistDFeInt pedido = Pedido();
    pedido.ultNSU = caso.ultNSU;
    pedido.NSU = caso.NSU;
    pedido.Chave = caso.Chave;
    EXPECT_TRUE(pedido.GerarXML()) << caso.Consulta;
    EXPECT_EQ(pedido.Gerador().ArquivoFormatoXML(),
              "<distDFeInt xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"1.01\"><tpAmb>2</tpAmb>"
              "<cUFAutor>35</cUFAutor><CNPJ>93623057000128</CNPJ>" +
                  caso.Consulta + "</distDFeInt>");
  }

  // With the last argument false and no state set, the cUFAutor element must be left out
  // altogether, not written empty.
  TDistDFeInt semUF("1.01", NAME_SPACE_NFE_ATRIBUTO, "", "consChNFe", "chNFe", false);
  semUF.CNPJCPF = "93623057000128";
  semUF.GerarXML();
  EXPECT_EQ(semUF.Gerador().ArquivoFormatoXML().find("cUFAutor"), std::string::npos);

  TDistDFeInt chaveRuim = Pedido();
  // Only the check digit differs: kChave ends in 2, and 9 in its place makes the key invalid.
  // GerarXML then returns false and gives the reason in the list of alerts.
  chaveRuim.Chave = kChave.substr(0, 43) + "9";
  EXPECT_FALSE(chaveRuim.GerarXML());
  EXPECT_NE(chaveRuim.Gerador().ListaDeAlertas().Text().find("Chave do DFe inválida"), std::string::npos);
}

TEST(DistDFe, RequestMatchesTheSampleBodyAndItsSchema) {
  TempDir pasta;
  TDistDFeInt pedido = Pedido(true);
  pedido.NSU = "200";
  ASSERT_TRUE(pedido.GerarXML());
  // The sample is the content of a SOAP body, so the generated group is put inside the operation's
  // element, in the namespace of the service's WSDL, before the two are compared.
  const std::string corpo =
      "<nfeDistDFeInteresse xmlns=\"http://www.portalfiscal.inf.br/nfe/wsdl/NFeDistribuicaoDFe\">" +
      pedido.Gerador().ArquivoFormatoXML() + "</nfeDistDFeInteresse>";
  WriteFile(pasta.File("corpo.xml"), corpo);
  // Canonical form with blank nodes dropped makes the comparison one of content: indentation,
  // attribute order and the way empty elements are written no longer matter. The sample goes
  // through the same command.
  const std::string canonico = Shell("xmllint --noblanks --c14n " + pasta.File("corpo.xml"));
  const std::string amostra =
      Shell("xmllint --noblanks --c14n " + std::string(QUIL_TEST_DATA_DIR) + "/samples/soap/exemplo_xml_dist_dfe.xml");
  EXPECT_EQ(canonico, amostra);

  // Built without the nfeDadosMsg wrapper, because the schema file is for distDFeInt as the root
  // element.
  TDistDFeInt solto = Pedido();
  solto.NSU = "200";
  solto.GerarXML();
  WriteFile(pasta.File("dist.xml"), solto.Gerador().ArquivoFormatoXML());
  // The sample fixes one known body, while the schema checks order, types and lengths, among them
  // the 15 digits that the NSU 200 is padded to.
  const VereditoXmllint veredito = Xmllint(kEsquemasPL009 + "distDFeInt_v1.01.xsd", pasta.File("dist.xml"));
  EXPECT_TRUE(veredito.Valido);
}

}  // namespace
}  // namespace quil
