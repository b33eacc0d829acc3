// The event INI form: fixtures of every section, the edge cases of the
// reader, the same batch from INI and from code, accents end to end, the
// limits of the numbering and random text.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "foundation/runtime/Exceptions.h"
#include "nfe/model/Conversao.h"
#include "tests/common/Errors.h"
#include "tests/webservices/EventoTestSupport.h"
#include "webservices/EventoNFe.h"

namespace quil {
namespace {

using enum TqmtTpEvento;
using test::kChave55;
using test::kChave65;
using test::kCNPJDestinatario;
using test::kCNPJEmitente;
using test::kCPF;
using test::Momento;

// Shared base of the reader tests. googletest builds a new fixture object for each test, so
// FPedido starts out fresh every time. Within one test it keeps its state, and the tests that read
// several forms into it rely on each read replacing the previous batch.
class EventoNFeIni : public test::EventoTest {
protected:
  TEventoNFe FPedido;
  // Indices start at 0 while sections start at 001, so Evento(0) is what [EVENTO001] gave. The
  // reference points into the list of FPedido, which the next read replaces, so fetch it again
  // after another LerFromIni.
  TInfEvento& Evento(int Indice) { return FPedido.Evento().Items(Indice).InfEvento(); }
};

// Covers the second argument of LerFromIni. With true, each event becomes a correction letter: the
// first section asks for 110111, which the next test reads as teCancelamento, and the second
// section gives no tpEvento at all. The first section fills most keys and the second almost none,
// so together they show both the values read and the defaults.
TEST_F(EventoNFeIni, ACorrectionLetterForm) {
  const std::string ini =
      "[CCE]\r\n"
      "idLote=77\r\n"
      "[EVENTO001]\r\n"
      "chNFe=" +
      kChave55 +
      "\r\n"
      "cOrgao=35\r\n"
      "CNPJ=" +
      kCNPJEmitente +
      "\r\n"
      "dhEvento=01/05/2024 13:45:00\r\n"
      "tpEvento=110111\r\n"
      "nSeqEvento=2\r\n"
      "xCorrecao=Corrige o endereco do destinatario\r\n"
      "[EVENTO002]\r\n"
      "chNFe=" +
      kChave65 + "\r\nxCondUso=Minhas condicoes\r\n";
  EXPECT_TRUE(FPedido.LerFromIni(ini, true));
  EXPECT_EQ(FPedido.idLote(), 77);
  ASSERT_EQ(FPedido.Evento().Count(), 2);
  const TInfEvento& carta = Evento(0);
  EXPECT_EQ(carta.chNFe(), kChave55);
  EXPECT_EQ(carta.cOrgao(), 35);
  EXPECT_EQ(carta.CNPJ(), kCNPJEmitente);
  // Momento takes the day and the hour; the form's 01/05/2024 13:45:00 must equal Momento(1, 13),
  // so the month, year and minutes are fixed inside the helper. The form's dates are written day
  // first.
  EXPECT_EQ(carta.dhEvento(), Momento(1, 13));
  EXPECT_EQ(carta.tpEvento(), teCCe);  // whatever the form says
  EXPECT_EQ(carta.nSeqEvento(), 2);
  // The form has no versaoEvento and no verAplic, so "1.00" and the "1.0" below are the reader's
  // defaults.
  EXPECT_EQ(carta.versaoEvento(), "1.00");
  EXPECT_EQ(carta.detEvento().cOrgaoAutor(), 0);
  EXPECT_EQ(carta.detEvento().verAplic(), "1.0");
  EXPECT_EQ(carta.detEvento().xCorrecao(), "Corrige o endereco do destinatario");
  // Without an xCondUso key the event gets the standard text CONDICAO_USO_CCE. The second event
  // shows that a text in the form takes its place.
  EXPECT_EQ(carta.detEvento().xCondUso(), CONDICAO_USO_CCE);
  const TInfEvento& segunda = Evento(1);
  EXPECT_EQ(segunda.tpEvento(), teCCe);
  EXPECT_EQ(segunda.nSeqEvento(), 1);
  // A missing dhEvento reads as 0 and raises nothing, unlike a date that is present but malformed,
  // which raises EConvertError.
  EXPECT_EQ(segunda.dhEvento(), 0);
  EXPECT_EQ(segunda.cOrgao(), 35);  // from the key
  EXPECT_EQ(segunda.detEvento().xCondUso(), "Minhas condicoes");
}

// One form with eleven events, each of a different tpEvento, read without the correction letter
// flag so that the code in each section decides the kind. The kind in turn decides which keys and
// sub-sections are read. Every expectation below uses the section number minus one, so a section
// inserted in the middle shifts all the indices after it.
TEST_F(EventoNFeIni, AnEventFormOfEveryKind) {
  const std::string ini =
      "[EVENTO]\n"
      "idLote=123456789012345\n"
      "[EVENTO001]\n"
      "chNFe=" +
      kChave55 +
      "\n"
      "tpEvento=110111\n"
      "nProt=135240000012345\n"
      "xJust=Erro na emissao da nota fiscal\n"
      "versaoEvento=1.01\n"
      "verAplic=Quil-1.0\n"
      "[EVENTO002]\n"
      "chNFe=" +
      kChave55 +
      "\n"
      "tpEvento=110140\n"
      "cOrgao=91\n"
      "cOrgaoAutor=35\n"
      "tpAutor=2\n"
      "dhEmi=01/05/2024 10:45:00\n"
      "tpNF=0\n"
      "IE=123456789012\n"
      "vNF=1500,50\n"
      "vICMS=180.06\n"
      "vST=12\n"
      "xJust=nao lido para EPEC\n"
      "[DEST]\n"
      "DestUF=RJ\n"
      "DestCNPJCPF=" +
      kCNPJDestinatario +
      "\n"
      "DestIE=87654321\n"
      "[EVENTO003]\n"
      "chNFe=" +
      kChave55 +
      "\n"
      "tpEvento=111500\n"
      "nProt=135240000012345\n"
      "[itemPedido001]\n"
      "numItem=1\n"
      "qtdeItem=2.5\n"
      "[itemPedido002]\n"
      "numItem=3\n"
      "qtdeItem=10\n"
      "[itemPedido003]\n"
      "numItem=4\n"
      "qtdeItem=nada\n"
      "[EVENTO004]\n"
      "chNFe=" +
      kChave55 +
      "\n"
      "tpEvento=111502\n"
      "idPedidoCancelado=ID111500" +
      kChave55 +
      "01\n"
      "[EVENTO005]\n"
      "chNFe=" +
      kChave55 +
      "\n"
      "tpEvento=110130\n"
      "tpAutor=5\n"
      "dhEntrega=02/05/2024 09:45:00\n"
      "nDoc=12345678909\n"
      "xNome=Fulano de Tal\n"
      "latGPS=-23.55052\n"
      "longGPS=-46,633308\n"
      "hashComprovante=aGFzaGRvY29tcHJvdmFudGUxMjM=\n"
      "dhHashComprovante=02/05/2024 10:45:00\n"
      "[EVENTO006]\n"
      "chNFe=" +
      kChave55 +
      "\n"
      "tpEvento=110131\n"
      "nProtEvento=891240000054321\n"
      "[EVENTO007]\n"
      "chNFe=" +
      kChave55 +
      "\n"
      "tpEvento=110150\n"
      "tpAutorizacao=1\n"
      "[autXML01]\n"
      "CNPJCPF=11.222.333/0001-81\n"
      "[autXML02]\n"
      "CNPJCPF=123.456.789-09\n"
      "[EVENTO008]\n"
      "chNFe=" +
      kChave55 +
      "\n"
      "tpEvento=110192\n"
      "dhTentativaEntrega=03/05/2024 15:45:00\n"
      "tpMotivo=4\n"
      "xJustMotivo=Destinatario ausente no endereco\n"
      "hashTentativaEntrega=aGFzaGRvY29tcHJvdmFudGUxMjM=\n"
      "dhHashTentativaEntrega=03/05/2024 16:45:00\n"
      "UF=AM\n"
      "[EVENTO009]\n"
      "chNFe=" +
      kChave55 +
      "\n"
      "tpEvento=110193\n"
      "cOrgaoAutor=35\n"
      "nProtEvento=891240000054321\n"
      "[EVENTO010]\n"
      "chNFe=" +
      kChave55 +
      "\n"
      "tpEvento=110750\n"
      "[detPag001]\n"
      "vPag=100.00\n"
      "indPag=1\n"
      "tPag=03\n"
      "xPag=Cartao\n"
      "dPag=01/05/2024\n"
      "CNPJPag=" +
      kCNPJDestinatario +
      "\n"
      "UFPag=SP\n"
      "CNPJIF=" +
      kCNPJEmitente +
      "\n"
      "tBand=02\n"
      "cAut=AUT123\n"
      "CNPJReceb=" +
      kCNPJEmitente +
      "\n"
      "UFReceb=SP\n"
      "[detPag002]\n"
      "vPag=0,5\n"
      "[EVENTO011]\n"
      "chNFe=" +
      kChave55 +
      "\n"
      "tpEvento=110751\n"
      "nProtEvento=891240000054321\n";
  EXPECT_TRUE(FPedido.LerFromIni(ini));
  // Fifteen digits do not fit in 32 bits; the batch number has to stay a 64-bit value from the
  // form to the getter.
  EXPECT_EQ(FPedido.idLote(), 123456789012345);
  ASSERT_EQ(FPedido.Evento().Count(), 11);

  const TDetEvento& cancelamento = Evento(0).detEvento();
  EXPECT_EQ(Evento(0).tpEvento(), teCancelamento);
  EXPECT_EQ(Evento(0).versaoEvento(), "1.01");
  EXPECT_EQ(cancelamento.nProt(), "135240000012345");
  EXPECT_EQ(cancelamento.xJust(), "Erro na emissao da nota fiscal");
  EXPECT_EQ(cancelamento.verAplic(), "Quil-1.0");
  EXPECT_EQ(cancelamento.xCondUso(), CONDICAO_USO_CCE);

  const TDetEvento& epec = Evento(1).detEvento();
  EXPECT_EQ(Evento(1).tpEvento(), teEPECNFe);
  EXPECT_EQ(Evento(1).cOrgao(), 91);
  EXPECT_EQ(epec.cOrgaoAutor(), 35);
  EXPECT_EQ(epec.tpAutor(), TqmtTipoAutor::taEmpresaDestinataria);
  EXPECT_EQ(epec.dhEmi(), Momento(1, 10));
  EXPECT_EQ(epec.tpNF(), TqmtTipoNFe::tnEntrada);
  EXPECT_EQ(epec.IE(), "123456789012");
  EXPECT_EQ(epec.dest().UF, "RJ");
  EXPECT_EQ(epec.dest().CNPJCPF, kCNPJDestinatario);
  EXPECT_EQ(epec.dest().IE, "87654321");
  // Amounts accept either decimal mark: vNF is written 1500,50 with a comma and vICMS 180.06 with
  // a point. Neither form may depend on the locale of the machine.
  EXPECT_EQ(epec.vNF(), Currency::FromDouble(1500.5));
  EXPECT_EQ(epec.vICMS(), Currency::FromDouble(180.06));
  EXPECT_EQ(epec.vST(), 12);
  EXPECT_EQ(epec.xJust(), "");  // the texts of the other kinds are not read
  EXPECT_EQ(epec.xCondUso(), "");

  const TDetEvento& pedido = Evento(2).detEvento();
  // The form holds three itemPedido sections, but the quantity of the third is "nada". An item
  // whose quantity is not a number is left out and raises nothing, so two remain.
  ASSERT_EQ(pedido.itemPedido().Count(), 2);
  EXPECT_EQ(pedido.itemPedido().Items(0)->numItem, 1);
  EXPECT_EQ(pedido.itemPedido().Items(0)->qtdeItem, Currency::FromDouble(2.5));
  EXPECT_EQ(pedido.itemPedido().Items(1)->numItem, 3);
  EXPECT_EQ(pedido.itemPedido().Items(1)->qtdeItem, 10);
  // The sub-sections do not carry the event's number: others read them too.
  EXPECT_EQ(Evento(3).detEvento().idPedidoCancelado(), "ID111500" + kChave55 + "01");
  // The itemPedido sections are still in the form, yet an event of kind 111502 does not read them.
  // The kind, not the presence of the sections, fills the list.
  EXPECT_EQ(Evento(3).detEvento().itemPedido().Count(), 0);

  const TDetEvento& prova = Evento(4).detEvento();
  EXPECT_EQ(prova.tpAutor(), TqmtTipoAutor::taFisco);
  EXPECT_EQ(prova.dhEntrega(), Momento(2, 9));
  EXPECT_EQ(prova.nDoc(), kCPF);
  EXPECT_EQ(prova.xNome(), "Fulano de Tal");
  // Coordinates are doubles, not Currency, which would cut -23.55052 to four decimals. The
  // latitude uses a point and the longitude a comma, and both must convert. EXPECT_DOUBLE_EQ
  // allows for the last bits of rounding.
  EXPECT_DOUBLE_EQ(prova.latGPS(), -23.55052);
  EXPECT_DOUBLE_EQ(prova.longGPS(), -46.633308);
  EXPECT_EQ(prova.hashComprovante(), "aGFzaGRvY29tcHJvdmFudGUxMjM=");
  EXPECT_EQ(prova.dhHashComprovante(), Momento(2, 10));
  EXPECT_EQ(Evento(5).detEvento().nProtEvento(), "891240000054321");
  // EVENTO006 has no tpAutor, so the default is the issuer. The 5 given in EVENTO005 must not
  // carry over.
  EXPECT_EQ(Evento(5).detEvento().tpAutor(), TqmtTipoAutor::taEmpresaEmitente);

  const TDetEvento& ator = Evento(6).detEvento();
  EXPECT_EQ(ator.tpAutorizacao(), TAutorizacao::taPermite);
  ASSERT_EQ(ator.autXML().Count(), 2);
  // The form writes these documents with punctuation and the reader keeps the digits alone:
  // 123.456.789-09 becomes 12345678909, the same kCPF that nDoc gave without punctuation.
  EXPECT_EQ(ator.autXML().Items(0)->CNPJCPF, kCNPJDestinatario);
  EXPECT_EQ(ator.autXML().Items(1)->CNPJCPF, kCPF);

  const TDetEvento& falha = Evento(7).detEvento();
  // EVENTO008 gives neither cOrgaoAutor nor nTentativa: 92 and 1 are defaults. EVENTO009 below
  // gives 35, and a value in the form wins over the default.
  EXPECT_EQ(falha.cOrgaoAutor(), 92);
  EXPECT_EQ(falha.dhTentativaEntrega(), Momento(3, 15));
  EXPECT_EQ(falha.nTentativa(), 1);
  EXPECT_EQ(falha.tpMotivo(), TtpMotivo::tmOutro);
  EXPECT_EQ(falha.xJustMotivo(), "Destinatario ausente no endereco");
  EXPECT_EQ(falha.hashTentativaEntrega(), "aGFzaGRvY29tcHJvdmFudGUxMjM=");
  EXPECT_EQ(falha.dhHashTentativaEntrega(), Momento(3, 16));
  EXPECT_EQ(falha.UF(), "AM");
  EXPECT_EQ(Evento(8).detEvento().cOrgaoAutor(), 35);
  EXPECT_EQ(Evento(8).detEvento().nProtEvento(), "891240000054321");

  const TDetEvento& conciliacao = Evento(9).detEvento();
  ASSERT_EQ(conciliacao.detPag().Count(), 2);
  const TdetPagCollectionItem& cartao = *conciliacao.detPag().Items(0);
  EXPECT_EQ(cartao.vPag, 100);
  EXPECT_EQ(cartao.indPag, TqmtIndicadorPagamento::ipPrazo);
  EXPECT_EQ(cartao.tPag, TqmtFormaPagamento::fpCartaoCredito);
  EXPECT_EQ(cartao.xPag, "Cartao");
  EXPECT_EQ(cartao.dPag, EncodeDate(2024, 5, 1));
  EXPECT_EQ(cartao.CNPJPag, kCNPJDestinatario);
  EXPECT_EQ(cartao.UFPag, "SP");
  EXPECT_EQ(cartao.CNPJIF, kCNPJEmitente);
  EXPECT_EQ(cartao.tBand, TqmtBandeiraCartao::bcMasterCard);
  EXPECT_EQ(cartao.cAut, "AUT123");
  EXPECT_EQ(cartao.CNPJReceb, kCNPJEmitente);
  EXPECT_EQ(cartao.UFReceb, "SP");
  // The second payment has only vPag, so the rest shows the defaults: cash for the means of
  // payment and the explicit "not informed" value for the card brand. Nothing of the first payment
  // may leak into it.
  const TdetPagCollectionItem& resto = *conciliacao.detPag().Items(1);
  EXPECT_EQ(resto.vPag, Currency::FromDouble(0.5));
  EXPECT_EQ(resto.tPag, TqmtFormaPagamento::fpDinheiro);
  EXPECT_EQ(resto.tBand, NaoInformado<TqmtBandeiraCartao>);
  EXPECT_EQ(Evento(10).detEvento().nProtEvento(), "891240000054321");
}

// Small forms that fix when the list of events ends and where the batch number comes from.
// LerFromIni returns true for all of them, even with no events, so a caller has to look at
// Evento().Count() to know whether anything was read.
TEST_F(EventoNFeIni, TheEdgesOfTheForm) {
  struct Caso {
    std::string Nome, Ini;
    int64_t idLote;
    int Eventos;
  };
  const std::string evento = "chNFe=" + kChave55 + "\n";
  // The list ends at the first section that is missing or whose key is empty or FIM; later
  // sections are not looked at. In Lacuna, 001 is read, 002 is absent and 003 is ignored, giving
  // one event. In ChaveVazia the good key in 002 is never reached. For the batch number, [EVENTO]
  // wins over [CCE], and a missing or non-numeric value gives 0. Section and key names match in
  // any case.
  const Caso casos[] = {
      {"SemEventos", "[EVENTO]\nidLote=5\n[OUTRO]\nchNFe=" + kChave55 + "\n", 5, 0},
      {"ChaveVazia", "[CCE]\nidLote=6\n[EVENTO001]\nchNFe=\ncOrgao=35\n[EVENTO002]\n" + evento, 6, 0},
      {"ChaveFIM", "[EVENTO001]\nchNFe=FIM\n[EVENTO002]\n" + evento, 0, 0},
      {"LoteDaCCe", "[CCE]\nidLote=12\n[EVENTO001]\n" + evento, 12, 1},
      {"LoteDoEvento", "[CCE]\nidLote=12\n[EVENTO]\nidLote=13\n[EVENTO001]\n" + evento, 13, 1},
      {"SemLote", "[EVENTO001]\n" + evento, 0, 1},
      {"LoteQueNaoENumero", "[EVENTO]\nidLote=doze\n[EVENTO001]\n" + evento, 0, 1},
      {"Lacuna", "[EVENTO001]\n" + evento + "[EVENTO003]\n" + evento, 0, 1},
      {"MaiusculasEMinusculas", "[evento]\nIDLOTE=8\n[Evento001]\nCHNFE=" + kChave55 + "\n", 8, 1},
  };
  // All cases share FPedido on purpose. SemLote runs just after a case that left 13 in idLote, so
  // its expected 0 also shows that a form without a batch number clears the old one.
  for (const Caso& caso : casos) {
    FPedido.Evento().New();  // reading replaces what the list held
    EXPECT_TRUE(FPedido.LerFromIni(caso.Ini)) << caso.Nome;
    EXPECT_EQ(FPedido.idLote(), caso.idLote) << caso.Nome;
    EXPECT_EQ(FPedido.Evento().Count(), caso.Eventos) << caso.Nome;
  }
}

// Each section gives little more than the key and the kind, so what is checked is the default each
// kind sets. cOrgaoAutor depends on it: 92 for 110192 and 110193, but 0 for the cancellation.
TEST_F(EventoNFeIni, DefaultsByKind) {
  const std::string ini = "[EVENTO001]\nchNFe=" + kChave55 + "\ntpEvento=110192\n[EVENTO002]\nchNFe=" + kChave55 +
                          "\ntpEvento=110111\n[EVENTO003]\nchNFe=" + kChave55 +
                          "\ntpEvento=110193\n[EVENTO004]\nchNFe=" + kChave55 +
                          "\ntpEvento=999999\ncOrgaoAutor=x\n[EVENTO005]\nchNFe=" + kChave55 +
                          "\ntpEvento=110140\n[EVENTO006]\nchNFe=" + kChave55 + "\ntpEvento=110150\n";
  FPedido.LerFromIni(ini);
  ASSERT_EQ(FPedido.Evento().Count(), 6);
  EXPECT_EQ(Evento(0).detEvento().cOrgaoAutor(), 92);
  EXPECT_EQ(Evento(0).detEvento().tpMotivo(), TtpMotivo::tmNaoEncontrado);
  EXPECT_EQ(Evento(1).detEvento().cOrgaoAutor(), 0);
  EXPECT_EQ(Evento(2).detEvento().cOrgaoAutor(), 92);
  // An unknown code neither raises nor ends the list: the event is kept as teNaoMapeado and
  // sections 005 and 006 are still read. Its cOrgaoAutor=x, not a number, leaves 0.
  EXPECT_EQ(Evento(3).tpEvento(), teNaoMapeado);
  EXPECT_EQ(Evento(3).detEvento().cOrgaoAutor(), 0);
  EXPECT_EQ(Evento(4).detEvento().tpNF(), TqmtTipoNFe::tnSaida);
  EXPECT_EQ(Evento(4).detEvento().tpAutor(), TqmtTipoAutor::taEmpresaEmitente);
  EXPECT_EQ(Evento(5).detEvento().tpAutorizacao(), TAutorizacao::taNaoInformar);
  EXPECT_EQ(Evento(5).detEvento().autXML().Count(), 0);
}

// Builds one batch by reading a form and another through the setters, then compares the XML. What
// the form omits, the code must set to the reader's default or leave at a value that writes the
// same, so a changed default on one side alone shows up here.
TEST_F(EventoNFeIni, TheSameBatchFromTheFormAndFromCode) {
  const std::string ini = "[EVENTO]\nidLote=42\n[EVENTO001]\nchNFe=" + kChave55 + "\ncOrgao=35\nCNPJ=" + kCNPJEmitente +
                          "\ndhEvento=01/05/2024 13:45:00\ntpEvento=110110\nxCorrecao=Corrige o endereco\n"
                          "[EVENTO002]\nchNFe=" +
                          kChave65 + "\ncOrgao=91\nCNPJ=" + kCNPJEmitente +
                          "\ndhEvento=01/05/2024 13:45:00\ntpEvento=110150\ncOrgaoAutor=35\ntpAutorizacao=0\n"
                          "[autXML01]\nCNPJCPF=" +
                          kCNPJDestinatario + "\n";
  TEventoNFe doIni;
  // The form carries no layout version; the caller sets it before GerarXml, on both objects alike.
  doIni.SetVersao("1.00");
  doIni.LerFromIni(ini);
  doIni.GerarXml();

  TEventoNFe doCodigo;
  doCodigo.SetVersao("1.00");
  doCodigo.SetidLote(42);
  TInfEvento& carta = doCodigo.Evento().New().InfEvento();
  carta.SetchNFe(kChave55);
  carta.SetcOrgao(35);
  carta.SetCNPJ(kCNPJEmitente);
  carta.SetdhEvento(Momento(1, 13));
  carta.SettpEvento(teCCe);
  carta.SetnSeqEvento(1);
  // The form has no verAplic or nSeqEvento, so the code sets by hand the "1.0" and 1 that the
  // reader fills in.
  carta.detEvento().SetverAplic("1.0");
  carta.detEvento().SetxCorrecao("Corrige o endereco");
  // The reader would put the standard conditions here when the key is missing. Setting an empty
  // text must end in the same XML, or the comparison below fails.
  carta.detEvento().SetxCondUso("");
  TInfEvento& ator = doCodigo.Evento().New().InfEvento();
  ator.SetchNFe(kChave65);
  ator.SetcOrgao(91);
  ator.SetCNPJ(kCNPJEmitente);
  ator.SetdhEvento(Momento(1, 13));
  ator.SettpEvento(teAtorInteressadoNFe);
  ator.SetnSeqEvento(1);
  ator.detEvento().SetcOrgaoAutor(35);
  ator.detEvento().SetverAplic("1.0");
  ator.detEvento().autXML().New()->CNPJCPF = kCNPJDestinatario;
  doCodigo.GerarXml();

  EXPECT_EQ(doIni.XmlEnvio(), doCodigo.XmlEnvio());
  // Equal XML would also come from both sides leaving verAplic out, so its presence is checked on
  // its own. The alerts are compared too, since two batches can write the same XML and still
  // differ in what they report.
  EXPECT_NE(doIni.XmlEnvio().find("<verAplic>1.0</verAplic>"), std::string::npos);
  EXPECT_EQ(doIni.ListaDeAlertas().Text(), doCodigo.ListaDeAlertas().Text());
}

TEST_F(EventoNFeIni, AccentsSurviveFromTheFormToTheXml) {
  test::TempDir pasta;
  const std::string arquivo = pasta.File("eventos.ini");
  // The sample mixes letters that Latin-1 has (ç, ã) with some it lacks (Ł, ź). A detour through a
  // single-byte Latin-1 string on the way would damage the Polish name even if the Portuguese text
  // came out right.
  test::WriteFile(arquivo, "[EVENTO001]\nchNFe=" + kChave55 +
                               "\ntpEvento=110110\nxCorrecao=Correção do endereço: São João, Łódź\n"
                               "xCondUso=Condições\n");
  FPedido.SetVersao("1.00");
  // Must be off before GerarXml, as the checks below look for the accented text in the output.
  FPedido.Opcoes().RetirarAcentos = false;
  // LerFromIni takes a file name here and the text of a form elsewhere, through the same
  // parameter.
  EXPECT_TRUE(FPedido.LerFromIni(arquivo));
  ASSERT_EQ(FPedido.Evento().Count(), 1);
  EXPECT_EQ(Evento(0).detEvento().xCorrecao(), "Correção do endereço: São João, Łódź");
  FPedido.GerarXml();
  EXPECT_NE(FPedido.XmlEnvio().find("<xCorrecao>Correção do endereço: São João, Łódź</xCorrecao>"), std::string::npos);
  EXPECT_NE(FPedido.XmlEnvio().find("<xCondUso>Condições</xCondUso>"), std::string::npos);

  // The same text given inline reads as the file does.
  TEventoNFe doTexto;
  doTexto.LerFromIni(test::ReadFile(arquivo));
  EXPECT_EQ(doTexto.Evento().Items(0).InfEvento().detEvento().xCorrecao(), "Correção do endereço: São João, Łódź");
}

// Since one parameter serves for both text and file name, each failure has its own message: the
// first input is refused as an invalid form, the second is taken for a path and reported as not
// found.
TEST_F(EventoNFeIni, TextThatIsNoFormRaisesAndADateThatIsNoneToo) {
  EXPECT_EQ(test::MessageOf([&] { FPedido.LerFromIni("não é um formulário\nnem arquivo <x>"); }),
            "String INI informada não é válida.");
  EXPECT_EQ(test::MessageOf([&] { FPedido.LerFromIni("/nao/existe/eventos.ini"); }),
            "Arquivo: /nao/existe/eventos.ini não encontrado.");
  // Day 32 and month 13 raise instead of falling back to 0. Dates are stricter than idLote, where
  // a word simply reads as 0.
  const std::string ini = "[EVENTO001]\nchNFe=" + kChave55 + "\ndhEvento=32/13/2024\n";
  EXPECT_THROW(FPedido.LerFromIni(ini), EConvertError);
}

// Sections are numbered with three digits, autXML with two: the reader stops
// at the last number that fits.
TEST_F(EventoNFeIni, TheSeriesStopWhereTheirNumbersEnd) {
  // Three events, one for each kind that reads a numbered series, so one form can test all three
  // limits.
  std::string ini = "[EVENTO001]\nchNFe=" + kChave55 + "\ntpEvento=111500\n[EVENTO002]\nchNFe=" + kChave55 +
                    "\ntpEvento=110150\n[EVENTO003]\nchNFe=" + kChave55 + "\ntpEvento=110750\n";
  for (int n = 1; n <= 1000; ++n) {
    // Adding 1000 and dropping the first digit pads to three places: 7 gives 1007, then "007". At
    // n = 1000 that would give "000", hence the separate "1000" below. autXML drops one more
    // digit, 7 giving "07", and needs its own exception at 100.
    const std::string tres = std::to_string(n + 1000).substr(1);
    ini +=
        "[itemPedido" + (n == 1000 ? std::string("1000") : tres) + "]\nnumItem=" + std::to_string(n) + "\nqtdeItem=1\n";
    ini += "[detPag" + (n == 1000 ? std::string("1000") : tres) + "]\nvPag=1\n";
    if (n <= 100) ini += "[autXML" + (n == 100 ? std::string("100") : tres.substr(1)) + "]\nCNPJCPF=" + kCPF + "\n";
  }
  FPedido.LerFromIni(ini);
  ASSERT_EQ(FPedido.Evento().Count(), 3);
  // Section 1000 is really in the form, so the count of 999 comes from the limit and not from a
  // missing section. Items(998) is the last one, and its numItem of 999 shows that none was
  // skipped on the way.
  EXPECT_EQ(Evento(0).detEvento().itemPedido().Count(), 999);
  EXPECT_EQ(Evento(0).detEvento().itemPedido().Items(998)->numItem, 999);
  EXPECT_EQ(Evento(1).detEvento().autXML().Count(), 99);
  EXPECT_EQ(Evento(2).detEvento().detPag().Count(), 999);

  std::string eventos;
  for (int n = 1; n <= 1000; ++n)
    eventos += "[EVENTO" + (n == 1000 ? std::string("1000") : std::to_string(n + 1000).substr(1)) +
               "]\nchNFe=" + kChave55 + "\n";
  FPedido.LerFromIni(eventos);
  // Also 999 and not 1002: the three events of the earlier read are gone.
  EXPECT_EQ(FPedido.Evento().Count(), 999);
}

// Random lines made of the form's own names: events or none, or the
// conversion error of a value; never anything else.
TEST_F(EventoNFeIni, RandomLinesNeverBreakTheReader) {
  // Only three numbered EVENTO sections are on offer, which is what the bound of 3 on the count
  // below relies on. A new name such as EVENTO004 here means raising that bound.
  const std::vector<std::string> secoes = {"CCE",           "EVENTO",   "EVENTO001", "EVENTO002", "DEST",
                                           "itemPedido001", "autXML01", "detPag001", "EVENTO003"};
  const std::vector<std::string> chaves = {"idLote",     "chNFe",    "tpEvento", "cOrgao",  "dhEvento",
                                           "vPag",       "qtdeItem", "CNPJCPF",  "tpAutor", "vNF",
                                           "nSeqEvento", "tBand",    "dPag"};
  // Besides plausible values there are ones picked to strain the conversions: an integer beyond 64
  // bits, 1e400 beyond the range of a double, 31 February, and the characters that structure the
  // form itself.
  const std::vector<std::string> valores = {"",
                                            "FIM",
                                            kChave55,
                                            "110110",
                                            "110140",
                                            "111500",
                                            "110150",
                                            "110750",
                                            "0",
                                            "-1",
                                            "99999999999999999999",
                                            "1,5",
                                            "x",
                                            "01/05/2024",
                                            "31/02/2024",
                                            "1e400",
                                            "=",
                                            "[",
                                            "]"};
  // The seed is fixed, so a given build makes the same 300 forms on every run and a failure can be
  // repeated.
  std::mt19937 aleatorio(58);
  for (int rodada = 0; rodada < 300; ++rodada) {
    // Each form opens with a valid event, so the random lines have one to act on; up to the first
    // random header they fall inside EVENTO001.
    std::string ini = "[EVENTO001]\nchNFe=" + kChave55 + "\n";
    const int linhas = static_cast<int>(aleatorio() % 40);
    for (int l = 0; l < linhas; ++l) {
      // A quarter of the lines are headers, a quarter a single printable character (codes 32 to
      // 126) and half are key=value pairs, as 2 and 3 both reach the default branch.
      switch (aleatorio() % 4) {
        case 0:
          ini += "[" + secoes[aleatorio() % secoes.size()] + "]\n";
          break;
        case 1:
          ini += std::string(1, static_cast<char>(aleatorio() % 95 + 32)) + "\n";
          break;
        default:
          ini += chaves[aleatorio() % chaves.size()] + "=" + valores[aleatorio() % valores.size()] + "\n";
      }
    }
    // Only Exception and its descendants are accepted. Anything else leaves the test body and
    // googletest reports it as a failure.
    try {
      EXPECT_TRUE(FPedido.LerFromIni(ini));
    } catch (const Exception&) {
      // A date or an amount that does not convert.
    }
    // Checked after a failed read as well. FPedido is shared by all rounds, so a higher count
    // would point to events left over from an earlier one.
    EXPECT_LE(FPedido.Evento().Count(), 3);
    // Whatever was read writes.
    FPedido.SetVersao("1.00");
    // Runs even when the read raised halfway, so a partly filled batch must be writable too. The
    // form is printed on failure, as it cannot be seen in the source.
    EXPECT_NO_THROW(FPedido.GerarXml()) << ini;
  }
}

}  // namespace
}  // namespace quil
