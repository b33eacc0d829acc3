// The NF-e component's operations over recording web services: the batch
// and event limits, queries, cancellation with its protocol query,
// correction letters, events completed from the loaded documents, voiding,
// the NFC-e security code and distribution; the logged errors; its
// classifiers; the report link and the event's printing and mail.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "foundation/runtime/Clock.h"
#include "foundation/runtime/DateTime.h"
#include "foundation/runtime/Streams.h"
#include "nfe/component/QuilNFe.h"
#include "tests/common/Errors.h"
#include "tests/nfe/component/DocumentosDeTeste.h"
#include "tests/nfe/component/NFeDoubles.h"

namespace quil {
namespace {

using test::MessageOf;
using test::NFeDeTeste;
using test::ProcDeTeste;

// The component runs with web services, events, security providers and converters replaced by
// recording or canned ones. Tests set the answers on the fakes, call an operation, then read the
// order of calls from their logs and the errors from FLog.
class QuilNFeOperacoesTest : public ::testing::Test {
protected:
  QuilNFeOperacoesTest() {
    auto ws = std::make_unique<test::FakeWebServices>();
    // The plain pointer is taken before the move because the component owns the fake afterwards.
    // It stays valid as long as the component keeps this fake.
    FWS = ws.get();
    FNFe.SetWebServices(std::move(ws));
    auto eventos = std::make_unique<test::FakeEventoNFe>();
    FEventos = eventos.get();
    FNFe.SetEventoNFe(std::move(eventos));
    FSSL = test::UsarProvedoresDeTeste(FNFe);
    test::PlugFakeConverters(FNFe);
    // With saving off the operations leave no files behind, so the tests need no temporary
    // directory.
    FNFe.Configuracoes()->Arquivos()->SetSalvar(false);
    FNFe.Configuracoes()->Arquivos()->SetPathSchemas(QUIL_DATA_DIR "/nfe-schemas/PL_009_V4");
    // Checks and failures of the operations pass through this handler. FTratar false makes them
    // raise; true makes a failed limit check let the operation continue and a failed service call
    // return false.
    FNFe.SetOnGerarLog([this](const std::string& linha, bool& tratado) {
      FLog.push_back(linha);
      tratado = FTratar;
    });
  }

  // Documents numbered 1..n, with their protocol when asked.
  void Carregar(int n, bool comProtocolo = false) {
    for (int i = 1; i <= n; ++i)
      FNFe.NotasFiscais().LoadFromString(comProtocolo ? ProcDeTeste(NFeDeTeste(i), i) : NFeDeTeste(i));
  }

  test::FakeInfEvento& NovoEvento(const std::string& chave, TqmtTpEvento tipo = TqmtTpEvento::teCCe) {
    // The cast holds because the collection is the fake one, which makes its own event type.
    // Callers keep the reference while adding more events, so the collection must not move its
    // elements.
    auto& evento = static_cast<test::FakeInfEvento&>(FEventos->Evento().New());
    evento.FchNFe = chave;
    evento.FtpEvento = tipo;
    return evento;
  }

  TQuilNFe FNFe;
  test::FakeWebServices* FWS;
  test::FakeEventoNFe* FEventos;
  std::shared_ptr<test::RegistroSSL> FSSL;
  std::vector<std::string> FLog;
  bool FTratar = false;
};

// Running through 0 to 999 pins the exact sets: a code added to a classifier by mistake fails, not
// just one that is lost.
TEST(QuilNFeClassificadores, StatusCodes) {
  for (int c = 0; c < 1000; ++c) {
    EXPECT_EQ(TQuilNFe::CstatConfirmada(c), c == 100 || c == 150) << c;
    EXPECT_EQ(TQuilNFe::CstatProcessado(c), c == 100 || c == 150) << c;
    EXPECT_EQ(TQuilNFe::CstatCancelada(c), c == 101 || c == 135 || c == 151 || c == 155) << c;
  }
}

// Versions 2.00 and 3.00 are false in the cases tried and 4.00 is true. In 3.10 the answer depends
// on model and state together: moNFCe is false for 13 but true for 35, and moNFe is true even for
// 13.
TEST(QuilNFeClassificadores, BatchAuthorisation) {
  using V = TqmtVersaoDF;
  using M = TqmtModeloDF;
  const struct {
    V versao;
    M modelo;
    int uf;
    bool autorizacao;
  } casos[] = {
      {V::ve310, M::moNFCe, 13, false}, {V::ve310, M::moNFe, 13, true},  {V::ve300, M::moNFe, 35, false},
      {V::ve200, M::moNFCe, 35, false}, {V::ve310, M::moNFCe, 35, true}, {V::ve400, M::moNFCe, 13, true},
      {V::ve400, M::moNFe, 35, true},
  };
  for (const auto& caso : casos)
    EXPECT_EQ(TQuilNFe::EhAutorizacao(caso.versao, caso.modelo, caso.uf), caso.autorizacao)
        << VersaoDFToStr(caso.versao) << " " << caso.uf;
}

// The order of the search matters: a text with both infNFe and infEvento is taken as a document.
// For events the type decides after spaces are trimmed, as in " 210200 ". An event without a type
// falls to schEnvCCe, and a text with no known element to schNfe.
TEST(QuilNFeClassificadores, SchemaOfAText) {
  const struct {
    std::string xml;
    TSchemaNFe schema;
  } casos[] = {
      {"<NFe><infNFe Id=\"x\"/></NFe>", TSchemaNFe::schNfe},
      {"<infNFe/><infEvento><tpEvento>110111</tpEvento></infEvento>", TSchemaNFe::schNfe},
      {"<cancNFe><infCanc/></cancNFe>", TSchemaNFe::schcancNFe},
      {"<inutNFe><infInut/></inutNFe>", TSchemaNFe::schInutNFe},
      {"<outro/>", TSchemaNFe::schNfe},
      {"<infEvento><tpEvento>110111</tpEvento></infEvento>", TSchemaNFe::schEnvEventoCancNFe},
      {"<infEvento><tpEvento> 210200 </tpEvento></infEvento>", TSchemaNFe::schEnvConfRecebto},
      {"<infEvento><tpEvento>210210</tpEvento></infEvento>", TSchemaNFe::schEnvConfRecebto},
      {"<infEvento><tpEvento>210220</tpEvento></infEvento>", TSchemaNFe::schEnvConfRecebto},
      {"<infEvento><tpEvento>210240</tpEvento></infEvento>", TSchemaNFe::schEnvConfRecebto},
      {"<infEvento><tpEvento>110140</tpEvento></infEvento>", TSchemaNFe::schEnvEPEC},
      {"<infEvento><tpEvento>110110</tpEvento></infEvento>", TSchemaNFe::schEnvCCe},
      {"<infEvento/>", TSchemaNFe::schEnvCCe},
  };
  for (const auto& caso : casos) EXPECT_EQ(TQuilNFe::IdentificaSchema(caso.xml), caso.schema) << caso.xml;
}

// A bare component is used here because the fixture plugs the neighbours in. Each message names
// the missing class, so a setup error is not confused with a service failure.
TEST(QuilNFeVizinhos, NeighboursNotPluggedAreNamed) {
  TQuilNFe nfe;
  EXPECT_EQ(MessageOf([&] { nfe.WebServices(); }), "Componente TWebServices não associado");
  EXPECT_EQ(MessageOf([&] { nfe.EventoNFe(); }), "Componente TEventoNFe não associado");
  EXPECT_EQ(MessageOf([&] { nfe.InutNFe(); }), "Componente TinutNFe não associado");
  EXPECT_EQ(MessageOf([&] { nfe.CartaCorrecao().CCe(); }), "Componente TEventoNFe não associado");
  // The writer check below works on the first document, so there has to be one.
  nfe.NotasFiscais().Add();
  EXPECT_EQ(MessageOf([&] { nfe.Enviar("1"); }), "Componente TWebServices não associado");
  EXPECT_EQ(MessageOf([&] { nfe.NotasFiscais()[0].GerarNFeIni(); }), "Componente TNFeIniWriter não associado");
  nfe.SetInutNFe(std::make_unique<test::FakeInutNFe>());
  EXPECT_NO_THROW(nfe.InutNFe());
}

TEST_F(QuilNFeOperacoesTest, SendingNeedsDocumentsAndAtMostFifty) {
  // The check's message has its own "ERRO: " and the log adds another, which is why the logged
  // line has the prefix twice.
  EXPECT_EQ(MessageOf([&] { FNFe.Enviar("1"); }), "ERRO: Nenhuma NF-e adicionada ao Lote");
  EXPECT_EQ(FLog, std::vector<std::string>{"ERRO: ERRO: Nenhuma NF-e adicionada ao Lote"});
  // The old answers are cleared before the documents are counted, so even a refused sending leaves
  // no result of an earlier one.
  EXPECT_EQ(FWS->Log, (std::vector<std::string>{"Enviar.Clear", "Retorno.Clear"}));
  // 51 is the smallest number over the limit of 50.
  for (int i = 0; i < 51; ++i) FNFe.NotasFiscais().Add();
  EXPECT_EQ(MessageOf([&] { FNFe.Enviar(7); }),
            "ERRO: Conjunto de NF-e transmitidas (máximo de 50 NF-e) excedido. Quantidade atual: 51");
  // The limit is checked before signing, so a batch that is too large costs no use of the
  // certificate.
  EXPECT_TRUE(FSSL->Log.empty());  // nothing signed

  FNFe.NotasFiscais().Clear();
  Carregar(3);
  FWS->Log.clear();
  // After the lot come printing, synchronous and zipped. Here the sending is synchronous and not
  // zipped, which the log shows as "sinc,sem zip", and all three documents are signed before the
  // one call that sends them.
  EXPECT_TRUE(FNFe.Enviar(7, true, true, false));
  EXPECT_EQ(FSSL->Log, (std::vector<std::string>{"Assinar", "Assinar", "Assinar"}));
  EXPECT_EQ(FWS->Log, (std::vector<std::string>{"Enviar.Clear", "Retorno.Clear", "Envia(7,sinc,sem zip)"}));
}

TEST_F(QuilNFeOperacoesTest, SendingPrintsTheConfirmedWhenAsked) {
  Carregar(3);
  test::RecordingDANFE danfe;
  FNFe.SetDANFE(&danfe);
  // The authority's answer, as the web services would leave it.
  FNFe.NotasFiscais()[0].NFe().procNFe.cStat = 100;
  FNFe.NotasFiscais()[2].NFe().procNFe.cStat = 150;
  FNFe.Enviar("12", false);
  EXPECT_TRUE(danfe.Log.empty());
  // The codes are set again so that the second sending does not depend on what the first one left
  // in the protocol records.
  FNFe.NotasFiscais()[0].NFe().procNFe.cStat = 100;
  FNFe.NotasFiscais()[2].NFe().procNFe.cStat = 150;
  FNFe.Enviar("12", true, false, true);
  // The second document is skipped, and each confirmed one is printed by a call of its own, in
  // collection order.
  EXPECT_EQ(danfe.Log, (std::vector<std::string>{"ImprimirDANFE(1)", "ImprimirDANFE(3)"}));
  EXPECT_EQ(FWS->Log.back(), "Envia(12,assinc,zip)");
}

// The same 51 documents that were refused before now pass, since a handled check is only logged.
// All 51 are signed and the batch goes out, so a handler that answers true takes over
// responsibility for the limit.
TEST_F(QuilNFeOperacoesTest, AHandledCheckLetsTheOperationGoOn) {
  FTratar = true;
  for (int i = 0; i < 51; ++i) FNFe.NotasFiscais().Add();
  EXPECT_TRUE(FNFe.Enviar("3", false));
  EXPECT_EQ(FLog, std::vector<std::string>{
                      "ERRO: ERRO: Conjunto de NF-e transmitidas (máximo de 50 NF-e) excedido. Quantidade atual: 51"});
  EXPECT_EQ(FSSL->Log.size(), 51u);
  EXPECT_EQ(FWS->Log.back(), "Envia(3,assinc,sem zip)");
}

TEST_F(QuilNFeOperacoesTest, QueriesByKeyOrByEveryLoadedDocument) {
  EXPECT_EQ(MessageOf([&] { FNFe.Consultar(); }), "ERRO: Nenhuma Nota Fiscal Eletrônica ou Chave Informada!");
  Carregar(2);
  // Without a key each loaded document is queried in order, and the second argument asks for its
  // events as well. This form keeps the collection as it is.
  EXPECT_TRUE(FNFe.Consultar("", true));
  EXPECT_EQ(FWS->Log, (std::vector<std::string>{"Consulta.Executar(" + test::ChaveDeTeste(1) + ",eventos)",
                                                "Consulta.Executar(" + test::ChaveDeTeste(2) + ",eventos)"}));
  EXPECT_EQ(FNFe.NotasFiscais().Count(), 2);
  FWS->Log.clear();
  // A query not done (the note neither authorized nor cancelled) is no
  // success: its message is raised, or false given when the log handler
  // takes it.
  FWS->ConsultaS.Respostas = {false};
  FWS->ConsultaS.Mensagem = "Rejeição: NF-e inexistente";
  // The "NFe" in front of the key is removed before the query, so an Id taken from the XML works
  // as well as the bare digits.
  EXPECT_EQ(MessageOf([&] { FNFe.Consultar("NFe" + test::ChaveDeTeste(9)); }), "Rejeição: NF-e inexistente");
  EXPECT_EQ(FWS->Log, std::vector<std::string>{"Consulta.Executar(" + test::ChaveDeTeste(9) + ")"});
  EXPECT_EQ(FNFe.NotasFiscais().Count(), 0);  // a key empties the collection first
  FTratar = true;
  // A queued answer is used up by one call, and with the list empty the fake answers true, so the
  // refusal has to be queued again.
  FWS->ConsultaS.Respostas = {false};
  EXPECT_FALSE(FNFe.Consultar("NFe" + test::ChaveDeTeste(9)));
}

TEST_F(QuilNFeOperacoesTest, CancellingQueriesTheProtocolOfEachDocument) {
  EXPECT_EQ(MessageOf([&] { FNFe.Cancelamento("Justificativa de teste"); }),
            "ERRO: Nenhuma Nota Fiscal Eletrônica Informada!");
  Carregar(2);
  // The clock is frozen so that the event's time can be compared exactly with Now() afterwards.
  ScopedClock relogio{UTCToInstant(EncodeDateTime(2024, 3, 20, 13, 0, 0, 0))};
  // The loaded documents carry no protocol, so the value in the event can only be the one the
  // query brings back.
  FWS->ConsultaS.Protocolo_ = "135240000000777";
  EXPECT_TRUE(FNFe.Cancelamento("Justificativa de teste", 5));
  const std::string c1 = test::ChaveDeTeste(1), c2 = test::ChaveDeTeste(2);
  // Each document is finished before the next one starts: query, then event, both with lot 5. A
  // failure therefore stops the run with the earlier documents already cancelled.
  EXPECT_EQ(FWS->Log, (std::vector<std::string>{"Consulta.Executar(" + c1 + ")", "EnvEvento.Executar(lote 5)",
                                                "Consulta.Executar(" + c2 + ")", "EnvEvento.Executar(lote 5)"}));
  // The request holds the last document's cancellation.
  ASSERT_EQ(FEventos->Eventos.Count(), 1);
  const test::FakeInfEvento& evento = FEventos->Eventos.At(0);
  EXPECT_EQ(evento.FCNPJ, "12345678000195");
  EXPECT_EQ(evento.FcOrgao, 35);
  EXPECT_EQ(evento.FchNFe, c2);
  EXPECT_EQ(evento.FtpEvento, TqmtTpEvento::teCancelamento);
  EXPECT_EQ(evento.FdhEvento, Now());
  EXPECT_EQ(evento.Det.FnProt, "135240000000777");
  EXPECT_EQ(evento.Det.FxJust, "Justificativa de teste");
  EXPECT_EQ(evento.FnSeqEvento, 1);
  EXPECT_EQ(evento.FtpAmbiente, TqmtTipoAmbiente::taHomologacao);

  // A failed query stops with its message; a cancellation the authority
  // did not register with the event service's own, which names the
  // authority's status and reason, never only the lot's reason.
  FWS->ConsultaS.Respostas = {false};
  FWS->ConsultaS.Mensagem = "Rejeição: NF-e inexistente";
  EXPECT_EQ(MessageOf([&] { FNFe.Cancelamento("Justificativa de teste"); }), "Rejeição: NF-e inexistente");
  // The refused query used up its answer, so the next call passes the query and fails at the
  // event, which lets the two failures be told apart.
  FWS->EnvEventoS.Respostas = {false};
  FWS->EnvEventoS.Mensagem = "Lote de evento processado\r\nEvento ID1: 573 - Rejeição: Duplicidade de Evento";
  FLog.clear();
  EXPECT_EQ(MessageOf([&] { FNFe.Cancelamento("Justificativa de teste"); }), FWS->EnvEventoS.Mensagem);
  // A single entry shows that the run ended at the first refusal and did not go on to the second
  // document.
  EXPECT_EQ(FLog, (std::vector<std::string>{"ERRO: " + FWS->EnvEventoS.Mensagem}));
  // A log handler that takes the failure gets false, never a success.
  FTratar = true;
  FWS->ConsultaS.Respostas = {false};
  EXPECT_FALSE(FNFe.Cancelamento("Justificativa de teste"));
  // Both kinds of failure are tried with the handler on, as each has its own way out of the
  // operation.
  FWS->EnvEventoS.Respostas = {false};
  EXPECT_FALSE(FNFe.Cancelamento("Justificativa de teste"));
}

TEST_F(QuilNFeOperacoesTest, EventsAreLimitedToTwenty) {
  EXPECT_EQ(MessageOf([&] { FNFe.EnviarEvento(1); }), "ERRO: Nenhum Evento adicionado ao Lote");
  // 21 is one over the limit. The keys may be empty because the count is checked before the events
  // are completed or sent.
  for (int i = 0; i < 21; ++i) NovoEvento("");
  EXPECT_EQ(MessageOf([&] { FNFe.EnviarEvento(1); }),
            "ERRO: Conjunto de Eventos transmitidos (máximo de 20) excedido. Quantidade atual: 21");
  EXPECT_TRUE(FWS->Log.empty());
}

TEST_F(QuilNFeOperacoesTest, EventsAreCompletedFromTheLoadedDocuments) {
  // Without documents the keys are not checked.
  NovoEvento("NFe" + test::ChaveDeTeste(99));
  FNFe.Configuracoes()->WebServices()->SetAmbiente(TqmtTipoAmbiente::taProducao);
  EXPECT_TRUE(FNFe.EnviarEvento(4));
  // The environment comes from the configuration at the time of sending, and a sequence number not
  // given becomes 1.
  EXPECT_EQ(FEventos->Eventos.At(0).FtpAmbiente, TqmtTipoAmbiente::taProducao);
  EXPECT_EQ(FEventos->Eventos.At(0).FnSeqEvento, 1);
  EXPECT_EQ(FWS->Log, std::vector<std::string>{"EnvEvento.Executar(lote 4)"});

  Carregar(3);
  // The same event that was accepted before is now refused, because the collection holds keys 1 to
  // 3 and not 99. The message shows the key without its "NFe".
  EXPECT_EQ(MessageOf([&] { FNFe.EnviarEvento(4); }),
            "Não existe NFe com a chave [" + test::ChaveDeTeste(99) + "] carregada");

  FEventos->Eventos.Clear();
  test::FakeInfEvento& semChave = NovoEvento("");
  test::FakeInfEvento& segunda = NovoEvento(test::ChaveDeTeste(2));
  // Only gaps are filled in: this CNPJ differs from the document's and the sequence is not 1, so
  // an overwrite of either would show.
  segunda.FCNPJ = "99999999000191";
  segunda.FnSeqEvento = 3;
  EXPECT_TRUE(FNFe.EnviarEvento(5));
  EXPECT_EQ(semChave.FchNFe, test::ChaveDeTeste(1));  // the first document
  EXPECT_EQ(semChave.FCNPJ, "12345678000195");
  EXPECT_EQ(segunda.FCNPJ, "99999999000191");
  EXPECT_EQ(segunda.FnSeqEvento, 3);
}

TEST_F(QuilNFeOperacoesTest, ACancellationWithoutProtocolFindsOne) {
  // One text holds two documents, the first with its authorisation record and the second without.
  FNFe.NotasFiscais().LoadFromString(ProcDeTeste(NFeDeTeste(1), 1) + NFeDeTeste(2));
  // Three cancellations cover the three sources of a protocol, in order of preference: the one
  // given in the event, the one in the loaded document's record, and a query to the authority.
  test::FakeInfEvento& autorizada = NovoEvento(test::ChaveDeTeste(1), TqmtTpEvento::teCancelamento);
  test::FakeInfEvento& semRegistro = NovoEvento(test::ChaveDeTeste(2), TqmtTpEvento::teCancelamento);
  test::FakeInfEvento& comProtocolo = NovoEvento(test::ChaveDeTeste(2), TqmtTpEvento::teCancelamento);
  comProtocolo.Det.FnProt = "informado";
  FWS->ConsultaS.Protocolo_ = "da consulta";
  EXPECT_TRUE(FNFe.EnviarEvento(6));
  EXPECT_EQ(autorizada.Det.FnProt, "135240000001");  // from the authorisation record
  EXPECT_EQ(semRegistro.Det.FnProt, "da consulta");  // no record: a protocol query
  EXPECT_EQ(comProtocolo.Det.FnProt, "informado");
  // Three events cost one query, made before the lot is sent, as the other two protocols were
  // already at hand.
  EXPECT_EQ(FWS->Log, (std::vector<std::string>{"Consulta.Executar(" + test::ChaveDeTeste(2) + ")",
                                                "EnvEvento.Executar(lote 6)"}));
  FWS->ConsultaS.Respostas = {false};
  FWS->ConsultaS.Mensagem = "consulta falhou";
  // The earlier sending filled this protocol in. It must be empty again, or no query would be made
  // and the queued failure would not be met.
  semRegistro.Det.FnProt.clear();
  EXPECT_EQ(MessageOf([&] { FNFe.EnviarEvento(6); }), "consulta falhou");
  // The query's refusal is used up, so this sending gets its protocol and goes on to fail at the
  // event service.
  FWS->EnvEventoS.Respostas = {false};
  FWS->EnvEventoS.Mensagem = "evento recusado";
  EXPECT_EQ(MessageOf([&] { FNFe.EnviarEvento(6); }), "evento recusado");
}

TEST_F(QuilNFeOperacoesTest, CorrectionLettersAreCopiedIntoTheRequest) {
  // The letters have an event request of their own, apart from the one the fixture plugged in, and
  // that one is missing here.
  EXPECT_EQ(MessageOf([&] { FNFe.EnviarCartaCorrecao(1); }), "Componente TEventoNFe não associado");
  auto cartas = std::make_unique<test::FakeEventoNFe>();
  test::FakeEventoNFe& cce = *cartas;
  FNFe.CartaCorrecao().SetCCe(std::move(cartas));
  // The letter is filled with values that differ from the defaults, such as sequence 2 and a fixed
  // date, so that a field left out of the copy would show.
  auto& carta = static_cast<test::FakeInfEvento&>(cce.Evento().New());
  carta.FId = "ID1101103524";
  carta.FchNFe = test::ChaveDeTeste(4);  // cOrgao 0: the letter computes 35
  carta.FCNPJ = "12345678000195";
  carta.FdhEvento = EncodeDate(2024, 3, 21);
  carta.FtpEvento = TqmtTpEvento::teCancelamento;  // the copy is a letter whatever this says
  carta.FnSeqEvento = 2;
  carta.FversaoEvento = "1.00";
  carta.Det.Fversao = "1.00";
  carta.Det.FdescEvento = "Carta de Correcao";
  carta.Det.FxCorrecao = "Corrige o endereço";
  EXPECT_TRUE(FNFe.EnviarCartaCorrecao(8));
  ASSERT_EQ(FEventos->Eventos.Count(), 1);
  // The request sent is the component's own, filled from the letters. Most fields are copied as
  // they are, but the event type is forced to teCCe and the body code is the one the letter works
  // out, 35.
  const test::FakeInfEvento& copia = FEventos->Eventos.At(0);
  EXPECT_EQ(copia.FId, "ID1101103524");
  EXPECT_EQ(copia.FcOrgao, 35);
  EXPECT_EQ(copia.FchNFe, test::ChaveDeTeste(4));
  EXPECT_EQ(copia.FCNPJ, "12345678000195");
  EXPECT_EQ(copia.FdhEvento, EncodeDate(2024, 3, 21));
  EXPECT_EQ(copia.FtpEvento, TqmtTpEvento::teCCe);
  EXPECT_EQ(copia.FnSeqEvento, 2);
  EXPECT_EQ(copia.FversaoEvento, "1.00");
  EXPECT_EQ(copia.Det.Fversao, "1.00");
  EXPECT_EQ(copia.Det.FdescEvento, "Carta de Correcao");
  // The letter never got this text. Passing the copy through the setter yields the standard
  // wording, which a plain field copy would have left empty.
  EXPECT_EQ(copia.Det.FxCondUso, "condições padrão");  // through the setter
  EXPECT_EQ(copia.Det.FxCorrecao, "Corrige o endereço");
  EXPECT_EQ(cce.Eventos.Count(), 1);  // the letters stay
  EXPECT_EQ(FWS->Log, std::vector<std::string>{"EnvEvento.Executar(lote 8)"});
}

TEST_F(QuilNFeOperacoesTest, VoidingSecurityCodeAndDistribution) {
  // The voiding call has no model argument. It takes the model from the configuration, which
  // appears as 65 in the recorded call.
  FNFe.Configuracoes()->Geral()->SetModeloDF(TqmtModeloDF::moNFCe);
  EXPECT_TRUE(FNFe.Inutilizar("12345678000195", "Numeração pulada por erro", 24, 1, 10, 20));
  EXPECT_TRUE(FNFe.AdministrarCSC("12345678", TqmtIndOperacao::ioNovoCSC, 2, "ABC"));
  // The general form passes all three search values. The three short forms below fill one each and
  // leave the others empty, so the recorded commas show which slot each of them uses.
  EXPECT_TRUE(FNFe.DistribuicaoDFe(35, "12345678000195", "10", "11", "chave"));
  EXPECT_TRUE(FNFe.DistribuicaoDFePorUltNSU(35, "12345678000195", "100"));
  EXPECT_TRUE(FNFe.DistribuicaoDFePorNSU(35, "12345678000195", "101"));
  EXPECT_TRUE(FNFe.DistribuicaoDFePorChaveNFe(35, "12345678000195", "k"));
  EXPECT_EQ(FWS->Log, (std::vector<std::string>{
                          "Inutiliza(12345678000195,Numeração pulada por erro,24,65,1,10,20)",
                          "CSC.Executar(12345678,1,2,ABC)",
                          "Distribuicao.Executar(35,12345678000195,10,11,chave)",
                          "Distribuicao.Executar(35,12345678000195,100,,)",
                          "Distribuicao.Executar(35,12345678000195,,101,)",
                          "Distribuicao.Executar(35,12345678000195,,,k)",
                      }));
  // A service that answers false becomes an exception with that service's own message, after it
  // has been logged. The calls that succeeded above add nothing to the log.
  FWS->CSCS.Respostas = {false};
  FWS->CSCS.Mensagem = "CSC recusado";
  EXPECT_EQ(MessageOf([&] { FNFe.AdministrarCSC("1", TqmtIndOperacao::ioConsultaCSC, 1, ""); }), "CSC recusado");
  FWS->DistribuicaoS.Respostas = {false};
  FWS->DistribuicaoS.Mensagem = "sem documentos";
  EXPECT_EQ(MessageOf([&] { FNFe.DistribuicaoDFePorNSU(35, "1", "2"); }), "sem documentos");
  EXPECT_EQ(FLog, (std::vector<std::string>{"ERRO: CSC recusado", "ERRO: sem documentos"}));
}

// The link is kept on both objects and may be set from either side. Whenever one end changes, the
// old partner must lose its pointer too, so no report or component is left pointing at something
// that has moved on.
TEST(QuilNFeDANFE, TheReportAndTheComponentLinkBothWays) {
  TQuilNFe nfe, outra;
  auto primeiro = std::make_unique<test::RecordingDANFE>();
  test::RecordingDANFE segundo;
  nfe.SetDANFE(primeiro.get());
  EXPECT_EQ(primeiro->QuilNFe(), &nfe);
  nfe.SetDANFE(&segundo);
  EXPECT_EQ(primeiro->QuilNFe(), nullptr);
  EXPECT_EQ(segundo.QuilNFe(), &nfe);
  // From the report's side.
  primeiro->SetQuilNFe(&nfe);
  EXPECT_EQ(nfe.DANFE(), primeiro.get());
  EXPECT_EQ(segundo.QuilNFe(), nullptr);
  // Moving the report to another component clears it on the first one, so a report belongs to at
  // most one component.
  primeiro->SetQuilNFe(&outra);
  EXPECT_EQ(nfe.DANFE(), nullptr);
  EXPECT_EQ(outra.DANFE(), primeiro.get());
  // A report that goes leaves no link behind.
  primeiro.reset();
  EXPECT_EQ(outra.DANFE(), nullptr);
  {
    // Here the component is the one that goes first, and its end must clear the pointer held by
    // the longer lived report.
    TQuilNFe curta;
    curta.SetDANFE(&segundo);
  }
  EXPECT_EQ(segundo.QuilNFe(), nullptr);
}

TEST_F(QuilNFeOperacoesTest, StatusWhileMailing) {
  // The status is back to idle when EnviarEmail returns, so it can be seen only from inside Send.
  // This mail records it there, and can then fail to show what an exception does to it. Componente
  // has to be set before the first mail, as Send reads through it.
  class MailQueVe : public test::RecordingMail {
  public:
    using RecordingMail::RecordingMail;
    TQuilNFe* Componente = nullptr;
    bool Falhar = false;
    void Send() override {
      Log.push_back(Componente->Status() == TStatusQuilNFe::stNFeEmail ? "Send(email)" : "Send(?)");
      if (Falhar) throw Exception("SMTP fora do ar");
    }
  };
  MailQueVe mail;
  mail.Componente = &FNFe;
  FNFe.SetMAIL(&mail);
  std::vector<TStatusQuilNFe> mudancas;
  FNFe.SetOnStatusChange([&](TObject* Sender) {
    EXPECT_EQ(Sender, &FNFe);
    // The handler reads the status itself, which shows that it is called after the change and sees
    // the new value.
    mudancas.push_back(FNFe.Status());
  });
  FNFe.EnviarEmail("a@b.com", "Assunto");
  mail.Falhar = true;
  EXPECT_EQ(MessageOf([&] { FNFe.EnviarEmail("a@b.com", "Assunto"); }), "SMTP fora do ar");
  // The exception reaches the caller, yet the component is idle again. Without that, one failed
  // mail would leave it marked as busy mailing.
  EXPECT_EQ(FNFe.Status(), TStatusQuilNFe::stIdle);
  EXPECT_EQ(mudancas, (std::vector<TStatusQuilNFe>{TStatusQuilNFe::stNFeEmail, TStatusQuilNFe::stIdle,
                                                   TStatusQuilNFe::stNFeEmail, TStatusQuilNFe::stIdle}));
  EXPECT_EQ(mail.Log.back(), "Send(email)");
  FNFe.SetStatus(TStatusQuilNFe::stIdle);  // no change, no call
  EXPECT_EQ(mudancas.size(), 4u);
}

TEST_F(QuilNFeOperacoesTest, EventsArePrintedSavedAndMailed) {
  // All four printing calls check for the report first and fail with the same logged message, as
  // no report is plugged in yet.
  for (const auto& operacao : std::vector<std::function<void()>>{
           [&] { FNFe.ImprimirEvento(); }, [&] { FNFe.ImprimirEventoPDF(); }, [&] { FNFe.ImprimirInutilizacao(); },
           [&] { FNFe.ImprimirInutilizacaoPDF(); }})
    EXPECT_EQ(MessageOf(operacao), "Componente DANFE não associado.");
  EXPECT_EQ(FLog.size(), 4u);
  EXPECT_EQ(FLog[0], "ERRO: Componente DANFE não associado.");

  test::RecordingDANFE danfe;
  FNFe.SetDANFE(&danfe);
  FNFe.ImprimirEvento();
  FNFe.ImprimirEventoPDF();
  FNFe.ImprimirInutilizacao();
  FNFe.ImprimirInutilizacaoPDF();
  EXPECT_EQ(danfe.Log, (std::vector<std::string>{"ImprimirEVENTO(todas)", "ImprimirEVENTOPDF(todas)",
                                                 "ImprimirINUTILIZACAO(todas)", "ImprimirINUTILIZACAOPDF(todas)"}));

  // The event's Id also gives the attachment its name: the leading "ID" is dropped and
  // "-procEventoNFe.xml" is added to the rest.
  NovoEvento(test::ChaveDeTeste(1)).FId = "ID110110" + test::ChaveDeTeste(1) + "01";
  TMemoryStream fluxo;
  // The stream is filled beforehand with text that must be gone after the save, so GravarStream
  // has to replace the content rather than write after it.
  fluxo.WriteBytes("lixo anterior que não pode ficar no fluxo");
  EXPECT_TRUE(FNFe.GravarStream(fluxo));
  EXPECT_EQ(FEventos->Geracoes, 1);
  EXPECT_EQ(fluxo.Bytes(), FEventos->XmlEnvio());
  FNFe.GravarStream(fluxo);
  // The second save reuses the XML already made, so the count of generations stays at 1.
  EXPECT_EQ(FEventos->Geracoes, 1);  // generated only when empty

  test::RecordingMail mail;
  FNFe.SetMAIL(&mail);
  TStringList anexos{"/tmp/a.txt"};
  danfe.Log.clear();
  // The report makes its PDF before the mail goes out. The attachments then follow a fixed order:
  // the event's XML, the caller's files, and the PDF last. No message is passed, so no body is
  // recorded.
  FNFe.EnviarEmailEvento("a@b.com", "Evento", nullptr, nullptr, &anexos);
  EXPECT_EQ(danfe.Log, std::vector<std::string>{"ImprimirEVENTOPDF(todas)"});
  EXPECT_EQ(mail.Log, (std::vector<std::string>{"Clear", "AddAddress(a@b.com,)", "Subject=Evento", "ClearAttachments",
                                                "AddAttachment(stream:" + FEventos->XmlEnvio() + ",110110" +
                                                    test::ChaveDeTeste(1) + "01-procEventoNFe.xml,attachment)",
                                                "AddAttachment(file:/tmp/a.txt,,attachment)",
                                                "AddAttachment(file:/tmp/danfe.pdf,,attachment)", "Send"}));
}

}  // namespace
}  // namespace quil
