// The reader of event XML over the four roots it knows, the texts it
// refuses, and the round trip of written events through it and through the
// request's own reading.
#include <gtest/gtest.h>

#include <string>

#include "foundation/runtime/Exceptions.h"
#include "tests/webservices/EventoTestSupport.h"
#include "webservices/EventoNFe.h"
#include "webservices/RetEventoNFe.h"

namespace quil {
namespace {

using enum TqmtTpEvento;
using test::kChave55;
using test::kChave65;
using test::kCNPJDestinatario;
using test::kCNPJEmitente;
using test::kCPF;
using test::Momento;

// The Id is fixed, so each return built through this helper carries ID135240000000001. The returns
// that must come without an Id are therefore written out by hand in the texts below.
std::string RetEvento(const std::string& Conteudo) {
  return "<retEvento versao=\"1.00\"><infEvento Id=\"ID135240000000001\">" + Conteudo + "</infEvento></retEvento>";
}

// Three returns that differ on purpose. The first is full and carries a CNPJ. The second has no
// Id, gives the recipient by CPF and has accented text. The third lists pending keys, one directly
// in chNFePend and one in a chNFePend nested inside another, since both forms must give one item.
const std::string kRetEnvEvento =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
    "<retEnvEvento xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"1.00\"><idLote>123456789012345</idLote>"
    "<tpAmb>2</tpAmb><verAplic>SVRS202405</verAplic><cOrgao>35</cOrgao><cStat>128</cStat>"
    "<xMotivo>Lote de evento processado</xMotivo>" +
    RetEvento(
        "<tpAmb>2</tpAmb><verAplic>SP_EVENTOS</verAplic><cOrgao>35</cOrgao><cStat>135</cStat><xMotivo>Evento "
        "registrado e vinculado a NF-e</xMotivo><chNFe>" +
        kChave55 +
        "</chNFe><tpEvento>110111</tpEvento><xEvento>Cancelamento registrado</xEvento><nSeqEvento>1"
        "</nSeqEvento><CNPJDest>11222333000181</CNPJDest><emailDest>compras@exemplo.com.br</emailDest>"
        "<dhRegEvento>2024-05-01T13:46:10-03:00</dhRegEvento><nProt>135240000000001</nProt>") +
    "<retEvento versao=\"1.00\"><infEvento><tpAmb>2</tpAmb><cStat>573</cStat><xMotivo>Rejeição: Duplicidade de "
    "Evento</xMotivo><chNFe>" +
    kChave65 +
    "</chNFe><tpEvento>110110</tpEvento><nSeqEvento>2</nSeqEvento><CPFDest>12345678909</CPFDest>"
    "<cOrgaoAutor>91</cOrgaoAutor></infEvento></retEvento>"
    "<retEvento versao=\"1.00\"><infEvento><cStat>135</cStat><tpEvento>110150</tpEvento>"
    "<chNFePend>35240506157250000116550010000001231123456789</chNFePend>"
    "<chNFePend><chNFePend>35240506157250000116650010000001231123456781</chNFePend></chNFePend>"
    "</infEvento></retEvento></retEnvEvento>";

// No text is set before LerXml, so false is the answer to empty input, not an exception. The
// getters can still be called afterwards and give zero, an empty text or an empty list.
TEST(RetEventoNFe, AnEmptyTextGivesFalseAndLeavesEverythingEmpty) {
  TRetEventoNFe leitor;
  EXPECT_FALSE(leitor.LerXml());
  EXPECT_EQ(leitor.idLote(), 0);
  EXPECT_EQ(leitor.versao(), "");
  EXPECT_EQ(leitor.cStat(), 0);
  EXPECT_EQ(leitor.retEvento().Count(), 0);
  EXPECT_EQ(leitor.InfEvento().Id(), "");
  EXPECT_EQ(leitor.signature().URI, "");
}

// Each text fails in its own way: no markup at all, a cStat element closed by the wrong tag, a
// batch without an evento, a processed event without an evento, and month 13 with hour 99. LerXml
// must turn all of them into false; an exception that got out would end the test.
TEST(RetEventoNFe, TextsItCannotReadGiveFalse) {
  const std::string semEvento = "<envEvento versao=\"1.00\"><idLote>1</idLote></envEvento>";
  for (const std::string& texto :
       {std::string("não é XML"), std::string("<retEnvEvento><cStat>1</retEnvEvento>"), semEvento,
        std::string("<procEventoNFe versao=\"1.00\"><retEvento/></procEventoNFe>"),
        // A date that is none.
        std::string("<evento><infEvento><dhEvento>2024-13-45T99:00:00</dhEvento></infEvento></evento>")}) {
    TRetEventoNFe leitor;
    leitor.SetXmlRetorno(texto);
    EXPECT_FALSE(leitor.LerXml()) << texto;
  }
  // What came before the failure stays.
  TRetEventoNFe leitor;
  // The root's versao is taken before the missing evento makes the reading fail, so the reader
  // holds "1.00" although LerXml gave false. A caller must go by the result and not by whether
  // fields are filled.
  leitor.SetXmlRetorno(semEvento);
  EXPECT_FALSE(leitor.LerXml());
  EXPECT_EQ(leitor.versao(), "1.00");
}

// True here means that the text was well formed, not that something was found: the cStat of 135
// inside the unknown root is ignored and stays 0. Code that needs a reply has to look at cStat or
// the number of returns as well.
TEST(RetEventoNFe, ARootOfNoKnownNameReadsAsNothing) {
  TRetEventoNFe leitor;
  leitor.SetXmlRetorno("<outro><cStat>135</cStat></outro>");
  EXPECT_TRUE(leitor.LerXml());
  EXPECT_EQ(leitor.cStat(), 0);
  EXPECT_EQ(leitor.retEvento().Count(), 0);
}

TEST(RetEventoNFe, ABatchReplyGivesOneItemPerReturnInOrder) {
  TRetEventoNFe leitor;
  leitor.SetXmlRetorno(kRetEnvEvento);
  ASSERT_TRUE(leitor.LerXml());
  EXPECT_EQ(leitor.versao(), "1.00");
  // Fifteen digits do not fit in 32 bits, so this value also guards the width of the batch number
  // all the way from the text to the getter.
  EXPECT_EQ(leitor.idLote(), 123456789012345);
  EXPECT_EQ(leitor.tpAmb(), TqmtTipoAmbiente::taHomologacao);
  EXPECT_EQ(leitor.verAplic(), "SVRS202405");
  EXPECT_EQ(leitor.cOrgao(), 35);
  // The batch has its own status, 128, apart from the 135, 573 and 135 of its returns. The
  // different numbers would show a reader that mixed the two levels; the same holds for verAplic
  // and xMotivo.
  EXPECT_EQ(leitor.cStat(), 128);
  EXPECT_EQ(leitor.xMotivo(), "Lote de evento processado");
  // The same object seen through its interface must give the same text, which covers callers that
  // hold only an IRetEventoNFe.
  const IRetEventoNFe& resposta = leitor;
  EXPECT_EQ(resposta.xMotivo(), "Lote de evento processado");
  ASSERT_EQ(leitor.retEvento().Count(), 3);

  const TRetInfEvento& primeiro = leitor.retEvento().Items(0)->RetInfEvento;
  EXPECT_EQ(primeiro.Id, "ID135240000000001");
  EXPECT_EQ(primeiro.tpAmb, TqmtTipoAmbiente::taHomologacao);
  EXPECT_EQ(primeiro.verAplic, "SP_EVENTOS");
  EXPECT_EQ(primeiro.cOrgao, 35);
  EXPECT_EQ(primeiro.cStat, 135);
  EXPECT_EQ(primeiro.xMotivo, "Evento registrado e vinculado a NF-e");
  EXPECT_EQ(primeiro.chNFe, kChave55);
  EXPECT_EQ(primeiro.tpEvento, teCancelamento);
  EXPECT_EQ(primeiro.xEvento, "Cancelamento registrado");
  EXPECT_EQ(primeiro.nSeqEvento, 1);
  EXPECT_EQ(primeiro.CNPJDest, kCNPJDestinatario);
  EXPECT_EQ(primeiro.emailDest, "compras@exemplo.com.br");
  // The time is kept as written: 13:46:10-03:00 reads as 13:46:10, with the offset dropped and no
  // shift to 16:46:10 UTC.
  EXPECT_EQ(primeiro.dhRegEvento, EncodeDateTime(2024, 5, 1, 13, 46, 10, 0));
  EXPECT_EQ(primeiro.nProt, "135240000000001");
  EXPECT_EQ(primeiro.NomeArquivo, "");
  EXPECT_EQ(primeiro.chNFePend.Count(), 0);
  // The kept XML is the infEvento element alone, without the retEvento around it. The opening tag
  // with its Id takes 34 characters, so 38 reach four characters into the first child, and the
  // last 12 are exactly the closing tag.
  EXPECT_EQ(primeiro.XML.substr(0, 38), "<infEvento Id=\"ID135240000000001\"><tpA");
  EXPECT_EQ(primeiro.XML.substr(primeiro.XML.size() - 12), "</infEvento>");

  const TRetInfEvento& segundo = leitor.retEvento().Items(1)->RetInfEvento;
  // This infEvento has no Id attribute. An empty Id also shows that nothing was carried over from
  // the return before it.
  EXPECT_EQ(segundo.Id, "");
  EXPECT_EQ(segundo.cStat, 573);
  EXPECT_EQ(segundo.xMotivo, "Rejeição: Duplicidade de Evento");
  EXPECT_EQ(segundo.tpEvento, teCCe);
  EXPECT_EQ(segundo.nSeqEvento, 2);
  EXPECT_EQ(segundo.CNPJDest, kCPF);  // a CPF when there is no CNPJ
  EXPECT_EQ(segundo.cOrgaoAutor, 91);
  // The element as received, in UTF-8 as every text.
  EXPECT_NE(segundo.XML.find("<xMotivo>Rejeição: Duplicidade de Evento</xMotivo>"), std::string::npos);

  const TRetInfEvento& terceiro = leitor.retEvento().Items(2)->RetInfEvento;
  EXPECT_EQ(terceiro.tpEvento, teAtorInteressadoNFe);
  // Two outer chNFePend elements give two items: the key in the first is read directly, and the
  // second gives the key of the element nested in it. The wrapper adds no empty item of its own.
  ASSERT_EQ(terceiro.chNFePend.Count(), 2);
  EXPECT_EQ(terceiro.chNFePend.Items(0)->ChavePend, kChave55);
  EXPECT_EQ(terceiro.chNFePend.Items(1)->ChavePend, kChave65);
}

// The Id is "ID", the event type 110110, the 44-digit key and the sequence number as two digits,
// 02, which agrees with tpEvento and nSeqEvento further on. The author is a CPF and there is no
// xCondUso, so both the CPF fallback and the default conditions are put to use. This constant must
// stay above kProcEventoNFe, which copies it while the file's globals are initialized in order.
const std::string kEventoCCe =
    "<evento xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"1.00\"><infEvento Id=\"ID110110" + kChave55 +
    "02\"><cOrgao>35</cOrgao><tpAmb>1</tpAmb><CPF>12345678909</CPF><chNFe>" + kChave55 +
    "</chNFe><dhEvento>2024-05-01T13:45:00-03:00</dhEvento><tpEvento>110110</tpEvento><nSeqEvento>2</nSeqEvento>"
    "<verEvento>1.00</verEvento><detEvento versao=\"1.00\"><descEvento>Carta de Correcao</descEvento><xCorrecao>"
    "Corrige o endereco do destinatario</xCorrecao></detEvento></infEvento>"
    "<Signature xmlns=\"http://www.w3.org/2000/09/xmldsig#\"><SignedInfo><Reference URI=\"#ID110110" +
    kChave55 +
    "02\"><DigestValue>ZGlnZXN0</DigestValue></Reference></SignedInfo><SignatureValue>YXNzaW5hdHVyYQ==</SignatureValue>"
    "<KeyInfo><X509Data><X509Certificate>Y2VydGlmaWNhZG8=</X509Certificate></X509Data></KeyInfo></Signature></evento>";

// The event is embedded whole, Signature included, so that the tests can tell a signature that is
// absent from one that is present but not taken.
const std::string kProcEventoNFe =
    "<procEventoNFe xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"1.00\">" + kEventoCCe +
    RetEvento(
        "<tpAmb>1</tpAmb><verAplic>SP_EVENTOS</verAplic><cOrgao>35</cOrgao><cStat>135</cStat><xMotivo>Evento "
        "registrado e vinculado a NF-e</xMotivo><chNFe>" +
        kChave55 +
        "</chNFe><tpEvento>110110</tpEvento><nSeqEvento>2</nSeqEvento><dhRegEvento>2024-05-01T13:46:10-03:00"
        "</dhRegEvento><nProt>135240000000001</nProt>") +
    "</procEventoNFe>";

// Shared by the tests of the reader and of the request, so both must give the same event from the
// same text. The checks are EXPECT and do not stop the caller; a failure is reported at a line in
// here, so look at the test's name to see which text was being read.
void EsperarCCeLida(const TInfEvento& inf) {
  EXPECT_EQ(inf.Id(), "ID110110" + kChave55 + "02");
  EXPECT_EQ(inf.cOrgao(), 35);
  EXPECT_EQ(inf.tpAmb(), TqmtTipoAmbiente::taProducao);
  // CNPJ() holds whichever document the author has. The text gives a CPF element and no CNPJ, and
  // the CPF lands in the same field.
  EXPECT_EQ(inf.CNPJ(), kCPF);
  EXPECT_EQ(inf.chNFe(), kChave55);
  EXPECT_EQ(inf.dhEvento(), Momento(1, 13));
  EXPECT_EQ(inf.tpEvento(), teCCe);
  EXPECT_EQ(inf.nSeqEvento(), 2);
  EXPECT_EQ(inf.versaoEvento(), "1.00");
  EXPECT_EQ(inf.detEvento().descEvento(), "Carta de Correcao");
  EXPECT_EQ(inf.detEvento().xCorrecao(), "Corrige o endereco do destinatario");
  // Missing, it reads as the letter's conditions of use.
  EXPECT_EQ(inf.detEvento().xCondUso(), CONDICAO_USO_CCE);
  // The text does carry versao="1.00" on detEvento, but the reader leaves that attribute alone.
  // The event's version is found in versaoEvento, which comes from verEvento.
  EXPECT_EQ(inf.detEvento().versao(), "");
}

TEST(RetEventoNFe, AProcessedEventGivesTheEventAndItsReturnButNotTheInnerSignature) {
  TRetEventoNFe leitor;
  leitor.SetXmlRetorno(kProcEventoNFe);
  ASSERT_TRUE(leitor.LerXml());
  EXPECT_EQ(leitor.versao(), "1.00");
  EsperarCCeLida(leitor.InfEvento());
  ASSERT_EQ(leitor.retEvento().Count(), 1);
  EXPECT_EQ(leitor.retEvento().Items(0)->RetInfEvento.nProt, "135240000000001");
  EXPECT_EQ(leitor.cStat(), 0);  // the reply level has no fields here
  // The evento inside this text has a Signature with a URI and a value, yet both stay empty here.
  // With evento as the root the same element is read, as the next test shows.
  EXPECT_EQ(leitor.signature().URI, "");
  EXPECT_EQ(leitor.signature().SignatureValue, "");
}

TEST(RetEventoNFe, AnEventRootGivesTheEventAndItsSignature) {
  TRetEventoNFe leitor;
  leitor.SetXmlRetorno(kEventoCCe);
  ASSERT_TRUE(leitor.LerXml());
  EsperarCCeLida(leitor.InfEvento());
  // An evento alone has no retEvento, so the event is filled while the list of returns stays
  // empty.
  EXPECT_EQ(leitor.retEvento().Count(), 0);
  EXPECT_EQ(leitor.signature().URI, "#ID110110" + kChave55 + "02");
  EXPECT_EQ(leitor.signature().DigestValue, "ZGlnZXN0");
  EXPECT_EQ(leitor.signature().SignatureValue, "YXNzaW5hdHVyYQ==");
  EXPECT_EQ(leitor.signature().X509Certificate, "Y2VydGlmaWNhZG8=");
}

// LerXml does not empty the list first: three returns read twice give six. Code that reuses one
// reader must not take the count as that of the latest text.
TEST(RetEventoNFe, ReadingAgainAppendsTheReturns) {
  TRetEventoNFe leitor;
  leitor.SetXmlRetorno(kRetEnvEvento);
  ASSERT_TRUE(leitor.LerXml());
  ASSERT_TRUE(leitor.LerXml());
  EXPECT_EQ(leitor.retEvento().Count(), 6);
}

// --- Written events read back ------------------------------------------------------

class EventoLidoDeVolta : public test::EventoTest {
protected:
  // FPedido writes and FLidos reads, so a value found in FLidos must have gone through the XML.
  // GoogleTest builds a new fixture for every test, so both start empty each time, but within one
  // test FLidos gathers one event per call of LerDeVolta.
  TEventoNFe FPedido;
  TEventoNFe FLidos;

  // The version has to be set before anything is written, because it ends up as the verEvento that
  // EsperarCabecalho expects to be "1.00".
  EventoLidoDeVolta() { FPedido.SetVersao("1.00"); }

  // Clearing first keeps the batch at one event, so the last event read is always the one just
  // written. It also drops the event of the previous call, so a reference from an earlier Novo
  // must not be used after the next one.
  TInfEvento& Novo(TqmtTpEvento Tipo, const std::string& Chave, int cOrgao) {
    FPedido.Evento().Clear();
    TInfEvento& inf = test::NovoEvento(FPedido, Tipo, Chave, cOrgao, kCNPJEmitente);
    inf.SetnSeqEvento(3);
    inf.SetversaoEvento("9.99");  // verEvento is the request's version
    return inf;
  }
  // Writes the batch and reads it back into a request of its own.
  const TInfEvento& LerDeVolta() {
    // GerarXml must come before XmlEnvio, which hands over the text it built. Set all fields of
    // the event before calling this, as later changes would not be in the text.
    FPedido.GerarXml();
    // This has to be EXPECT, since the ASSERT macros return without a value and this function
    // returns a reference. Going on after a failure still finds an item, because the request
    // appends an event even for a text it cannot read.
    EXPECT_TRUE(FLidos.LerXMLFromString(FPedido.XmlEnvio()));
    return FLidos.Evento().Items(FLidos.Evento().Count() - 1).InfEvento();
  }
  // Compares with the written event where tests differ (Id, organ, key, type) and with fixed
  // values where every test shares them. Call it after LerDeVolta. The description is checked
  // crosswise: the text found in the XML against the one DescEvento() gives for the written event.
  static void EsperarCabecalho(const TInfEvento& Lido, const TInfEvento& Escrito) {
    EXPECT_EQ(Lido.Id(), Escrito.Id());
    EXPECT_EQ(Lido.cOrgao(), Escrito.cOrgao());
    EXPECT_EQ(Lido.tpAmb(), TqmtTipoAmbiente::taHomologacao);
    EXPECT_EQ(Lido.CNPJ(), kCNPJEmitente);
    EXPECT_EQ(Lido.chNFe(), Escrito.chNFe());
    EXPECT_EQ(Lido.dhEvento(), Momento(1, 13));
    EXPECT_EQ(Lido.tpEvento(), Escrito.tpEvento());
    EXPECT_EQ(Lido.nSeqEvento(), 3);
    EXPECT_EQ(Lido.versaoEvento(), "1.00");
    EXPECT_EQ(Lido.detEvento().descEvento(), Escrito.DescEvento());
  }
};

TEST_F(EventoLidoDeVolta, ACorrectionLetterAndACancellation) {
  TInfEvento& carta = Novo(teCCe, kChave55, 35);
  carta.detEvento().SetxCorrecao("Corrige o endereco do destinatario");
  // A text unlike CONDICAO_USO_CCE shows that the conditions come from the XML when they are
  // there, and that the default does not overwrite them.
  carta.detEvento().SetxCondUso("Condicoes proprias de uso");
  const TInfEvento& cartaLida = LerDeVolta();
  EsperarCabecalho(cartaLida, carta);
  EXPECT_EQ(cartaLida.detEvento().xCorrecao(), "Corrige o endereco do destinatario");
  EXPECT_EQ(cartaLida.detEvento().xCondUso(), "Condicoes proprias de uso");

  TInfEvento& cancelamento = Novo(teCancelamento, kChave55, 35);
  cancelamento.detEvento().SetnProt("135240000012345");
  cancelamento.detEvento().SetxJust("Erro na emissao da nota fiscal");
  const TInfEvento& lido = LerDeVolta();
  EsperarCabecalho(lido, cancelamento);
  EXPECT_EQ(lido.detEvento().nProt(), "135240000012345");
  EXPECT_EQ(lido.detEvento().xJust(), "Erro na emissao da nota fiscal");
  // Each batch held one event because Novo clears FPedido, but the readings add up: letter and
  // cancellation make two.
  EXPECT_EQ(FLidos.Evento().Count(), 2);
}

TEST_F(EventoLidoDeVolta, AnEPECOfAnNFeGivesItsRecipientAndTotals) {
  TInfEvento& epec = Novo(teEPECNFe, kChave55, 91);
  TDetEvento& det = epec.detEvento();
  // The author's organ, 35, differs from the header's 91. EsperarCabecalho checks the 91 and the
  // line below checks the 35, so neither field can stand in for the other unnoticed.
  det.SetcOrgaoAutor(35);
  det.SetverAplic("Quil-1.0");
  det.SetdhEmi(Momento(1, 10));
  det.SettpNF(TqmtTipoNFe::tnSaida);
  det.SetIE("123456789012");
  det.dest().UF = "RJ";
  det.dest().CNPJCPF = kCNPJDestinatario;
  det.dest().IE = "87654321";
  det.SetvNF(Currency::FromDouble(1500.5));
  det.SetvICMS(Currency::FromDouble(180.06));
  det.SetvST(Currency::FromDouble(12.34));
  const TInfEvento& lido = LerDeVolta();
  EsperarCabecalho(lido, epec);
  const TDetEvento& d = lido.detEvento();
  EXPECT_EQ(d.cOrgaoAutor(), 35);
  // The test never sets tpAutor, so this pins the value an EPEC has without one: the issuing
  // company.
  EXPECT_EQ(d.tpAutor(), TqmtTipoAutor::taEmpresaEmitente);
  EXPECT_EQ(d.verAplic(), "Quil-1.0");
  EXPECT_EQ(d.dhEmi(), Momento(1, 10));
  EXPECT_EQ(d.tpNF(), TqmtTipoNFe::tnSaida);
  EXPECT_EQ(d.IE(), "123456789012");
  EXPECT_EQ(d.dest().UF, "RJ");
  EXPECT_EQ(d.dest().CNPJCPF, kCNPJDestinatario);
  EXPECT_EQ(d.dest().IE, "87654321");
  EXPECT_EQ(d.vNF(), Currency::FromDouble(1500.5));
  EXPECT_EQ(d.vICMS(), Currency::FromDouble(180.06));
  EXPECT_EQ(d.vST(), Currency::FromDouble(12.34));
}

// The event type is the same as in the test before; the key, kChave65 in place of kChave55, makes
// the difference. This pins a limit of the reading: vNF is set to 99 and comes back as zero.
TEST_F(EventoLidoDeVolta, TheTotalsOfAnNFCeEPECLieOutsideTheRecipientAndAreNotRead) {
  TInfEvento& epec = Novo(teEPECNFe, kChave65, 35);
  epec.detEvento().dest().UF = "SP";
  epec.detEvento().dest().CNPJCPF = kCPF;
  epec.detEvento().SetvNF(99);
  const TInfEvento& lido = LerDeVolta();
  // The recipient's document does come back, so the zero total below is not the result of a
  // reading that failed as a whole.
  EXPECT_EQ(lido.detEvento().dest().CNPJCPF, kCPF);
  EXPECT_EQ(lido.detEvento().vNF(), Currency());
}

TEST_F(EventoLidoDeVolta, ADeliveryProofAndAFailure) {
  TInfEvento& prova = Novo(teComprEntregaNFe, kChave55, 91);
  TDetEvento& det = prova.detEvento();
  det.SetcOrgaoAutor(35);
  det.SetverAplic("Quil-1.0");
  det.SetdhEntrega(Momento(2, 9));
  det.SetnDoc(kCPF);
  det.SetxNome("Fulano de Tal");
  // The coordinates have five and six decimals. EXPECT_DOUBLE_EQ allows only a few units in the
  // last place, so a text rounded to fewer decimals than these would fail.
  det.SetlatGPS(-23.55052);
  det.SetlongGPS(-46.633308);
  det.SethashComprovante("aGFzaGRvY29tcHJvdmFudGUxMjM=");
  // One hour after the delivery itself, so that the two moments cannot be swapped without a test
  // failing. The failed attempt below does the same with 15 and 16 hours.
  det.SetdhHashComprovante(Momento(2, 10));
  const TInfEvento& lida = LerDeVolta();
  EsperarCabecalho(lida, prova);
  EXPECT_EQ(lida.detEvento().dhEntrega(), Momento(2, 9));
  EXPECT_EQ(lida.detEvento().nDoc(), kCPF);
  EXPECT_EQ(lida.detEvento().xNome(), "Fulano de Tal");
  EXPECT_DOUBLE_EQ(lida.detEvento().latGPS(), -23.55052);
  EXPECT_DOUBLE_EQ(lida.detEvento().longGPS(), -46.633308);
  EXPECT_EQ(lida.detEvento().hashComprovante(), "aGFzaGRvY29tcHJvdmFudGUxMjM=");
  EXPECT_EQ(lida.detEvento().dhHashComprovante(), Momento(2, 10));

  TInfEvento& falha = Novo(teInsucessoEntregaNFe, kChave55, 91);
  TDetEvento& f = falha.detEvento();
  f.SetcOrgaoAutor(35);
  f.SetdhTentativaEntrega(Momento(3, 15));
  f.SetnTentativa(2);
  f.SettpMotivo(TtpMotivo::tmOutro);
  f.SetxJustMotivo("Destinatario ausente no endereco");
  f.SethashTentativaEntrega("aGFzaGRvY29tcHJvdmFudGUxMjM=");
  f.SetdhHashTentativaEntrega(Momento(3, 16));
  // Set on purpose, to show below that the value is lost on the way back: UF is "AM" in the
  // written event and empty in the one read.
  f.SetUF("AM");
  const TInfEvento& lidaFalha = LerDeVolta();
  EXPECT_EQ(lidaFalha.detEvento().dhTentativaEntrega(), Momento(3, 15));
  EXPECT_EQ(lidaFalha.detEvento().nTentativa(), 2);
  EXPECT_EQ(lidaFalha.detEvento().tpMotivo(), TtpMotivo::tmOutro);
  EXPECT_EQ(lidaFalha.detEvento().xJustMotivo(), "Destinatario ausente no endereco");
  EXPECT_EQ(lidaFalha.detEvento().hashTentativaEntrega(), "aGFzaGRvY29tcHJvdmFudGUxMjM=");
  EXPECT_EQ(lidaFalha.detEvento().dhHashTentativaEntrega(), Momento(3, 16));
  EXPECT_EQ(lidaFalha.detEvento().UF(), "");  // not read
}

TEST_F(EventoLidoDeVolta, AnInterestedActorKeepsTheFirstPartyOnly) {
  TInfEvento& ator = Novo(teAtorInteressadoNFe, kChave55, 91);
  ator.detEvento().SettpAutor(TqmtTipoAutor::taEmpresaDestinataria);
  // The order matters: the CNPJ goes in first and must be the one that survives, while the CPF
  // added after it is not found in the event read back.
  ator.detEvento().autXML().New()->CNPJCPF = kCNPJDestinatario;
  ator.detEvento().autXML().New()->CNPJCPF = kCPF;
  ator.detEvento().SettpAutorizacao(TAutorizacao::taPermite);
  const TInfEvento& lido = LerDeVolta();
  EXPECT_EQ(lido.detEvento().tpAutor(), TqmtTipoAutor::taEmpresaDestinataria);
  ASSERT_EQ(lido.detEvento().autXML().Count(), 1);
  EXPECT_EQ(lido.detEvento().autXML().Items(0)->CNPJCPF, kCNPJDestinatario);
  EXPECT_EQ(lido.detEvento().tpAutorizacao(), TAutorizacao::taPermite);
  // The test sets no conditions for this event, so the text is supplied along the way. Only its
  // first 22 characters are compared.
  EXPECT_EQ(lido.detEvento().xCondUso().substr(0, 22), "O emitente ou destinat");

  // The reader alone keeps the first one as well.
  TRetEventoNFe leitor;
  // FPedido still holds the text LerDeVolta made, so the reader gets the very same batch. It
  // accepts a request batch as well as replies, and puts the event in InfEvento().
  leitor.SetXmlRetorno(FPedido.XmlEnvio());
  ASSERT_TRUE(leitor.LerXml());
  EXPECT_EQ(leitor.InfEvento().detEvento().autXML().Count(), 1);
}

// These checks pin what is lost on the way back. LerDeVolta also expects a successful reading, so
// an empty field here means skipped, not failed. If the reader learns one of these fields, its
// check must change with it.
TEST_F(EventoLidoDeVolta, WhatTheReaderDoesNotReadStaysEmpty) {
  TInfEvento& subst = Novo(teCancSubst, kChave65, 35);
  subst.detEvento().SetchNFeRef(test::kChaveRef);
  subst.detEvento().SetnProtEvento("891240000054321");
  EXPECT_EQ(LerDeVolta().detEvento().chNFeRef(), "");

  TInfEvento& pedido = Novo(tePedProrrog1, kChave55, 35);
  pedido.detEvento().itemPedido().New()->numItem = 1;
  EXPECT_EQ(LerDeVolta().detEvento().itemPedido().Count(), 0);

  TInfEvento& cancelamento = Novo(teCanPedProrrog1, kChave55, 35);
  cancelamento.detEvento().SetidPedidoCancelado("ID111500" + kChave55 + "01");
  EXPECT_EQ(LerDeVolta().detEvento().idPedidoCancelado(), "");

  TInfEvento& conciliacao = Novo(teConcFinanceira, kChave55, 35);
  conciliacao.detEvento().detPag().New()->vPag = 10;
  EXPECT_EQ(LerDeVolta().detEvento().detPag().Count(), 0);

  TInfEvento& cancConc = Novo(teCancConcFinanceira, kChave55, 35);
  cancConc.detEvento().SetnProtEvento("891240000054321");
  // The exception in this test: the protocol of the cancelled event is read back for this type, in
  // contrast to the fields above.
  EXPECT_EQ(LerDeVolta().detEvento().nProtEvento(), "891240000054321");
}

// --- The request's own reading ---------------------------------------------------------

TEST(EventoNFeLeitura, EachReadingAppendsAnEventWithItsTextReturnAndSignature) {
  TEventoNFe pedido;
  // The same request reads both texts one after the other, and the events end up in that order:
  // the processed one at 0, the signed one at 1.
  EXPECT_TRUE(pedido.LerXMLFromString(kProcEventoNFe));
  EXPECT_TRUE(pedido.LerXMLFromString(kEventoCCe));
  ASSERT_EQ(pedido.Evento().Count(), 2);

  const TInfEventoCollectionItem& processado = pedido.Evento().Items(0);
  // The whole text is kept as it was given, root included, whatever part of it the fields were
  // filled from. The return's own XML, checked below, is just its infEvento element.
  EXPECT_EQ(processado.XML(), kProcEventoNFe);
  EsperarCCeLida(processado.InfEvento());
  // As with the reader on its own, the signature inside a processed event is not passed on.
  EXPECT_EQ(processado.signature().URI, "");
  const TRetInfEvento& ret = processado.RetInfEvento();
  EXPECT_EQ(ret.Id, "ID135240000000001");
  EXPECT_EQ(ret.tpAmb, TqmtTipoAmbiente::taProducao);
  EXPECT_EQ(ret.verAplic, "SP_EVENTOS");
  EXPECT_EQ(ret.cOrgao, 35);
  EXPECT_EQ(ret.cStat, 135);
  EXPECT_EQ(ret.xMotivo, "Evento registrado e vinculado a NF-e");
  EXPECT_EQ(ret.chNFe, kChave55);
  EXPECT_EQ(ret.tpEvento, teCCe);
  EXPECT_EQ(ret.nSeqEvento, 2);
  EXPECT_EQ(ret.dhRegEvento, EncodeDateTime(2024, 5, 1, 13, 46, 10, 0));
  EXPECT_EQ(ret.nProt, "135240000000001");
  EXPECT_EQ(ret.XML.substr(0, 34), "<infEvento Id=\"ID135240000000001\">");

  const TInfEventoCollectionItem& assinado = pedido.Evento().Items(1);
  EXPECT_EQ(assinado.XML(), kEventoCCe);
  EsperarCCeLida(assinado.InfEvento());
  EXPECT_EQ(assinado.signature().URI, "#ID110110" + kChave55 + "02");
  EXPECT_EQ(assinado.signature().DigestValue, "ZGlnZXN0");
  EXPECT_EQ(assinado.signature().SignatureValue, "YXNzaW5hdHVyYQ==");
  EXPECT_EQ(assinado.signature().X509Certificate, "Y2VydGlmaWNhZG8=");
  // The signed event came without a return. Its status stays 0 and does not pick up the 135 of the
  // event read before it.
  EXPECT_EQ(assinado.RetInfEvento().cStat, 0);
}

// The event is appended even when the reading gives false, so two failures leave two events, the
// second still holding its broken text. A caller that goes on after false must reckon with such an
// empty event in the list.
TEST(EventoNFeLeitura, AnUnreadableTextStillAppendsAnEvent) {
  TEventoNFe pedido;
  EXPECT_FALSE(pedido.LerXMLFromString(""));
  EXPECT_FALSE(pedido.LerXMLFromString("<evento"));
  ASSERT_EQ(pedido.Evento().Count(), 2);
  EXPECT_EQ(pedido.Evento().Items(1).XML(), "<evento");
  EXPECT_EQ(pedido.Evento().Items(1).InfEvento().Id(), "");
  // The reader read nothing, so the conditions of use take the letter's text.
  EXPECT_EQ(pedido.Evento().Items(1).InfEvento().detEvento().xCondUso(), CONDICAO_USO_CCE);
}

TEST(EventoNFeLeitura, AFileIsReadAsItsLinesAndAMissingOneRaises) {
  test::TempDir pasta;
  const std::string arquivo = pasta.File("evento.xml");
  test::WriteFile(arquivo, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" + kEventoCCe + "\n");
  TEventoNFe pedido;
  EXPECT_TRUE(pedido.LerXML(arquivo));
  ASSERT_EQ(pedido.Evento().Count(), 1);
  // The file has plain line feeds, but the kept text has CR LF after each line, the last one
  // included. XML() after LerXML is therefore not a byte copy of the file.
  EXPECT_EQ(pedido.Evento().Items(0).XML(), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n" + kEventoCCe + "\r\n");
  EXPECT_EQ(pedido.Evento().Items(0).InfEvento().nSeqEvento(), 2);

  // A missing file raises before any event is added, so the count stays at 1. This differs from an
  // unreadable text, which gives false and does add one.
  EXPECT_THROW(pedido.LerXML(pasta.File("nenhum.xml")), Exception);
  EXPECT_EQ(pedido.Evento().Count(), 1);
}

}  // namespace
}  // namespace quil
