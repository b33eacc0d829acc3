// The event model: defaults, the reading rule of cOrgao, the conditions of
// use, the names of the event types, the lists' ownership and the component
// plug.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "nfe/component/QuilNFe.h"
#include "tests/common/Errors.h"
#include "webservices/EventoModelo.h"
#include "webservices/EventoNFe.h"
#include "webservices/ServicosNFe.h"

namespace quil {
namespace {

using enum TqmtTpEvento;

// Checks the in-memory model of NF-e events and how it plugs into the component; no XML is
// generated here. The first tests build single objects and pin their starting values, the fallback
// of cOrgao, the text an empty condition of use turns into and the names by event type. The later
// ones follow ownership: a list set on TDetEvento is adopted, a collection set on TEventoNFe is
// copied, and options are moved in. The last two reach these objects through their interfaces and
// through a TQuilNFe, which gets its event requests from InstalarServicosNFe.
TEST(EventoModelo, ANewEventHoldsEmptyValuesAndTheFirstCodes) {
  TInfEventoCollectionItem item;
  const TInfEvento& inf = item.InfEvento();
  EXPECT_EQ(inf.Id(), "");
  EXPECT_EQ(inf.tpAmb(), TqmtTipoAmbiente::taProducao);
  // With no key set either, the fallback on the key has no characters to read, so the getter gives
  // 0.
  EXPECT_EQ(inf.cOrgao(), 0);
  EXPECT_EQ(inf.tpEvento(), teNaoMapeado);
  EXPECT_EQ(inf.nSeqEvento(), 0);
  EXPECT_EQ(inf.versaoEvento(), "");
  const TDetEvento& det = inf.detEvento();
  EXPECT_EQ(det.xCondUso(), "");  // only the assignment fills it
  EXPECT_EQ(det.tpAutor(), TqmtTipoAutor::taEmpresaEmitente);
  EXPECT_EQ(det.tpNF(), TqmtTipoNFe::tnEntrada);
  EXPECT_EQ(det.tpAutorizacao(), TAutorizacao::taNaoPermite);
  EXPECT_EQ(det.tpMotivo(), TtpMotivo::tmNaoEncontrado);
  EXPECT_EQ(det.vNF(), Currency());
  EXPECT_EQ(det.itemPedido().Count(), 0);
  EXPECT_EQ(det.autXML().Count(), 0);
  EXPECT_EQ(det.detPag().Count(), 0);
  // The payment list of a new detail is empty, so an item is built on its own to see the codes a
  // fresh payment starts with.
  TdetPagCollectionItem pag;
  EXPECT_EQ(pag.indPag, TqmtIndicadorPagamento::ipVista);
  EXPECT_EQ(pag.tPag, TqmtFormaPagamento::fpDinheiro);
  EXPECT_EQ(pag.tBand, TqmtBandeiraCartao::bcVisa);
  EXPECT_EQ(item.RetInfEvento().chNFePend.Count(), 0);
  EXPECT_EQ(item.signature().URI, "");
}

// Reading cOrgao gives the stored value unless that is 0; then the number in the first two
// characters of chNFe is used. The 0 is stored after the key here and still reads as 35.
TEST(EventoModelo, cOrgaoFallsBackOnTheKeysFirstTwoCharacters) {
  struct Caso {
    int Guardado;
    std::string Chave;
    int Lido;
  };
  // The long key starts with 35, which is read when 0 is stored and gives way to a stored 91. An
  // empty key and one that does not start with a number read as 0. A key of one character is used
  // as far as it goes, so "4" gives 4.
  for (const Caso& caso : {Caso{0, "35240506157250000116550010000001231123456789", 35},
                           Caso{91, "35240506157250000116550010000001231123456789", 91}, Caso{0, "", 0},
                           Caso{0, "AB123", 0}, Caso{0, "4", 4}}) {
    TInfEvento inf;
    inf.SetchNFe(caso.Chave);
    inf.SetcOrgao(caso.Guardado);
    EXPECT_EQ(inf.cOrgao(), caso.Lido) << caso.Chave;
  }
}

TEST(EventoModelo, AnEmptyConditionsOfUseStoresTheCorrectionLettersText) {
  TDetEvento det;
  det.SetxCondUso("");
  EXPECT_EQ(det.xCondUso(), CONDICAO_USO_CCE);
  // Comparing with CONDICAO_USO_CCE alone would pass whatever that constant said, so its first 36
  // characters are pinned here as a literal, without accents.
  EXPECT_EQ(det.xCondUso().substr(0, 36), "A Carta de Correcao e disciplinada p");
  // Text that is not empty is stored as given, accents included, and replaces the standard text.
  det.SetxCondUso("outras condições");
  EXPECT_EQ(det.xCondUso(), "outras condições");
}

TEST(EventoModelo, TheNamesOfTheEventTypes) {
  struct Caso {
    TqmtTpEvento Tipo;
    // Desc is what DescEvento gives for an event object, and Descricao is what the static
    // DescricaoTipoEvento gives for the bare type. The two may differ in case and accents, as in
    // "Carta de Correcao" and "CARTA DE CORREÇÃO ELETRÔNICA", so one can't stand in for the other.
    std::string Codigo, Desc, Descricao;
  };
  // Codes don't identify a type: 110112 belongs to both teEncerramento and teCancSubst, so a
  // lookup from code to type needs more than the code. The last three rows still have a code, but
  // their DescEvento is empty and their description is "Não Definido".
  const Caso casos[] = {
      {teCCe, "110110", "Carta de Correcao", "CARTA DE CORREÇÃO ELETRÔNICA"},
      {teCancelamento, "110111", "Cancelamento", "CANCELAMENTO DE NF-e"},
      {teManifDestConfirmacao, "210200", "Confirmacao da Operacao", "CONFIRMAÇÃO DA OPERAÇÃO"},
      {teManifDestCiencia, "210210", "Ciencia da Operacao", "CIÊNCIA DA OPERAÇÃO"},
      {teManifDestDesconhecimento, "210220", "Desconhecimento da Operacao", "DESCONHECIMENTO DA OPERAÇÃO"},
      {teManifDestOperNaoRealizada, "210240", "Operacao nao Realizada", "OPERAÇÃO NÃO REALIZADA"},
      {teEncerramento, "110112", "Encerramento", "ENCERRAMENTO"},
      {teEPEC, "110113", "EPEC", "EPEC"},
      {teInclusaoCondutor, "110114", "Inclusao Condutor", "INCLUSAO CONDUTOR"},
      {teMultiModal, "110160", "Registro Multimodal", "REGISTRO MULTIMODAL"},
      {teRegistroPassagem, "310620", "Registro de Passagem", "REGISTRO DE PASSAGEM"},
      {teRegistroPassagemBRId, "510620", "Registro de Passagem BRId", "REGISTRO DE PASSAGEM BRId"},
      {teEPECNFe, "110140", "EPEC", "EPEC"},
      {teRegistroCTe, "610600", "CT-e Autorizado para NF-e", "CT-e Autorizado para NF-e"},
      {teRegistroPassagemNFeCancelado, "610501", "Registro de Passagem para NF-e Cancelado",
       "Registro de Passagem para NF-e Cancelado"},
      {teRegistroPassagemNFeRFID, "610550", "Registro de Passagem para NF-e RFID",
       "Registro de Passagem para NF-e RFID"},
      {teCTeCancelado, "610601", "CT-e Cancelado", "CT-e Cancelado"},
      {teMDFeCancelado, "610611", "MDF-e Cancelado", "MDF-e Cancelado"},
      {teMDFeCancelado2, "310611", "MDF-e Cancelado", "MDF-e Cancelado"},
      {teVistoriaSuframa, "990900", "Vistoria SUFRAMA", "Vistoria SUFRAMA"},
      {tePedProrrog1, "111500", "Pedido de Prorrogacao", "Pedido de Prorrogacao"},
      {tePedProrrog2, "111501", "Pedido de Prorrogacao", "Pedido de Prorrogacao"},
      {teCanPedProrrog1, "111502", "Cancelamento de Pedido de Prorrogacao", "Cancelamento de Pedido de Prorrogacao"},
      {teCanPedProrrog2, "111503", "Cancelamento de Pedido de Prorrogacao", "Cancelamento de Pedido de Prorrogacao"},
      {teEventoFiscoPP1, "411500", "Evento Fisco", "Evento Fisco"},
      {teEventoFiscoPP2, "411501", "Evento Fisco", "Evento Fisco"},
      {teEventoFiscoCPP1, "411502", "Evento Fisco", "Evento Fisco"},
      {teEventoFiscoCPP2, "411503", "Evento Fisco", "Evento Fisco"},
      {teRegistroPassagemNFe, "610500", "Registro de Passagem NF-e", "REGISTRO DE PASSAGEM NF-e"},
      {teConfInternalizacao, "990910", "Confirmacao de Internalizacao da Mercadoria na SUFRAMA",
       "Confirmacao de Internalizacao da Mercadoria na SUFRAMA"},
      {teCTeAutorizado, "000000", "CT-e Autorizado", "CT-e Autorizado"},
      {teMDFeAutorizado, "610610", "MDF-e Autorizado", "MDF-e Autorizado"},
      {teMDFeAutorizado2, "310610", "MDF-e Autorizado", "MDF-e Autorizado"},
      {teCancSubst, "110112", "Cancelamento por substituicao", "Cancelamento por substituicao"},
      {teComprEntrega, "110180", "Comprovante de Entrega do CT-e", "Comprovante de Entrega do CT-e"},
      {teComprEntregaNFe, "110130", "Comprovante de Entrega da NF-e", "Comprovante de Entrega da NF-e"},
      {teCancComprEntregaNFe, "110131", "Cancelamento Comprovante de Entrega da NF-e",
       "Cancelamento Comprovante de Entrega da NF-e"},
      {teAtorInteressadoNFe, "110150", "Ator interessado na NF-e", "Ator interessado na NF-e"},
      {teInsucessoEntregaNFe, "110192", "Insucesso na Entrega da NF-e", "Insucesso na Entrega da NF-e"},
      {teCancInsucessoEntregaNFe, "110193", "Cancelamento Insucesso na Entrega da NF-e",
       "Cancelamento Insucesso na Entrega da NF-e"},
      {teConcFinanceira, "110750", "ECONF", "ECONF"},
      {teCancConcFinanceira, "110751", "Cancelamento Conciliação Financeira", "Cancelamento Conciliação Financeira"},
      // Types of other documents, which an NF-e event does not name.
      {teNaoMapeado, "-99999", "", "Não Definido"},
      {tePrestDesacordo, "610110", "", "Não Definido"},
      {teRegistroPassagemMDFe, "510630", "", "Não Definido"},
  };
  for (const Caso& caso : casos) {
    TInfEvento inf;
    inf.SettpEvento(caso.Tipo);
    EXPECT_EQ(inf.TipoEvento(), caso.Codigo) << caso.Codigo;
    EXPECT_EQ(inf.DescEvento(), caso.Desc) << caso.Codigo;
    EXPECT_EQ(TInfEvento::DescricaoTipoEvento(caso.Tipo), caso.Descricao) << caso.Codigo;
  }
}

// A list handed to the detail is taken over, the old one freed: ASan
// reports a leak or a double free otherwise.
TEST(EventoModelo, TheDetailTakesOverTheListsItIsGiven) {
  TDetEvento det;
  // The list that is about to be replaced gets an item, so that the replacement has something to
  // free.
  det.itemPedido().New()->numItem = 1;
  auto* itens = new TitemPedidoCollection();
  itens->New()->numItem = 7;
  det.SetitemPedido(itens);
  // The same address proves that the list was adopted and not copied. From here on the detail owns
  // it, so the test must not delete it.
  ASSERT_EQ(&det.itemPedido(), itens);
  EXPECT_EQ(det.itemPedido().Items(0)->numItem, 7);
  // Freeing the old list before storing the new one would destroy the very list being set, so the
  // setter has to notice that both are the same.
  det.SetitemPedido(itens);  // the list it holds: nothing changes
  EXPECT_EQ(det.itemPedido().Count(), 1);

  auto* autorizados = new evento::TautXMLCollection();
  autorizados->New()->CNPJCPF = "12345678909";
  det.SetautXML(autorizados);
  EXPECT_EQ(det.autXML().Items(0)->CNPJCPF, "12345678909");
  // After a null the getter still returns a usable list, so callers can ask for Count without a
  // check.
  det.SetdetPag(nullptr);  // no list: an empty one
  EXPECT_EQ(det.detPag().Count(), 0);
  auto* pagamentos = new TdetPagCollection();
  pagamentos->New()->cAut = "X";
  det.SetdetPag(pagamentos);
  EXPECT_EQ(det.detPag().Items(0)->cAut, "X");

  // Copies are deep: changing the copy leaves the original alone.
  TDetEvento copia = det;
  // The copy is changed both in a number and in a text, in two different lists, because each list
  // has to be copied with its items; a shared pointer would show the change in det below.
  copia.itemPedido().Items(0)->numItem = 9;
  copia.autXML().Items(0)->CNPJCPF = "";
  EXPECT_EQ(det.itemPedido().Items(0)->numItem, 7);
  EXPECT_EQ(det.autXML().Items(0)->CNPJCPF, "12345678909");
}

TEST(EventoModelo, SettingTheEventsCopiesThemAndTheOptionsAreTakenOver) {
  TInfEventoCollection origem;
  TInfEventoCollectionItem& item = origem.New();
  item.InfEvento().SetchNFe("35");
  item.InfEvento().detEvento().autXML().New()->CNPJCPF = "1";
  item.signature().URI = "#ID";
  item.RetInfEvento().chNFePend.New()->ChavePend = "K";
  item.SetXML("<evento/>");

  TEventoNFe evento;
  // The destination starts with an event of its own. The count of 1 after SetEvento shows that the
  // copy replaces what was there and does not append to it.
  evento.Evento().New();
  evento.SetEvento(origem);
  ASSERT_EQ(evento.Evento().Count(), 1);
  TInfEventoCollectionItem& copia = evento.Evento().Items(0);
  EXPECT_NE(&copia, &item);
  EXPECT_EQ(copia.InfEvento().chNFe(), "35");
  EXPECT_EQ(copia.InfEvento().detEvento().autXML().Items(0)->CNPJCPF, "1");
  EXPECT_EQ(copia.signature().URI, "#ID");
  EXPECT_EQ(copia.RetInfEvento().chNFePend.Items(0)->ChavePend, "K");
  EXPECT_EQ(copia.XML(), "<evento/>");
  // Clearing the source ends the life of item, while copia must keep its values. This is what
  // separates a copy from a list that still points at the source's events.
  origem.Clear();
  EXPECT_EQ(copia.InfEvento().chNFe(), "35");

  auto opcoes = std::make_unique<TQuilXmlWriterOptions>();
  opcoes->FormatoAlerta = "%MSG%";
  // The raw pointer is kept before the move because opcoes is null afterwards; it lets the test
  // check that the request holds the very object it was given.
  TQuilXmlWriterOptions* dado = opcoes.get();
  evento.SetOpcoes(std::move(opcoes));
  EXPECT_EQ(&evento.Opcoes(), dado);
}

TEST(EventoModelo, TheListAnswersThroughTheComponentsInterfaces) {
  TEventoNFe evento;
  IEventoNFe& pedido = evento;
  IInfEventoCollection& lista = pedido.Evento();
  IInfEvento& inf = lista.New().InfEvento();
  // The interface setter is called SettpAmbiente, but the value is read back as tpAmb on the
  // concrete class.
  inf.SettpAmbiente(TqmtTipoAmbiente::taHomologacao);
  inf.SetversaoEvento("1.00");
  inf.detEvento().Setversao("1.00");
  // The rule for an empty condition of use has to hold through the interface too, so the standard
  // text is expected back below.
  inf.detEvento().SetxCondUso("");
  EXPECT_EQ(lista.Count(), 1);
  // Both routes must lead to one object, not to a copy, or values set through the interface would
  // be missing from the request.
  EXPECT_EQ(&lista.Items(0).InfEvento(), &evento.Evento().Items(0).InfEvento());
  EXPECT_EQ(evento.Evento().Items(0).InfEvento().tpAmb(), TqmtTipoAmbiente::taHomologacao);
  EXPECT_EQ(evento.Evento().Items(0).InfEvento().detEvento().versao(), "1.00");
  EXPECT_EQ(inf.detEvento().xCondUso(), CONDICAO_USO_CCE);
  lista.Clear();
  EXPECT_EQ(evento.Evento().Count(), 0);
}

TEST(EventoModelo, InstallingTheServicesGivesTheComponentItsEventRequests) {
  TQuilNFe componente;
  // Before the services are installed, asking for the event request raises an error with this
  // message instead of returning a null reference.
  EXPECT_EQ(test::MessageOf([&] { componente.EventoNFe(); }), "Componente TEventoNFe não associado");
  InstalarServicosNFe(componente);
  EXPECT_NE(dynamic_cast<TEventoNFe*>(&componente.EventoNFe()), nullptr);
  // This stops the test if the correction letter has no request, since the next lines use CCe.
  ASSERT_TRUE(componente.CartaCorrecao().CCeAssociado());
  EXPECT_NE(dynamic_cast<TEventoNFe*>(&componente.CartaCorrecao().CCe()), nullptr);
  // The correction letter has a request of its own, so filling one leaves the events of the other
  // untouched.
  EXPECT_NE(&componente.CartaCorrecao().CCe(), &componente.EventoNFe());
}

}  // namespace
}  // namespace quil
