// The envEvento the request writes: one row per event kind with its text,
// ids and alert lines byte for byte, each signed by xmlsec1 and validated
// against the authorities' schemas; then the edge cases of the writer and
// the file names of the requests.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "foundation/runtime/StringList.h"
#include "tests/common/Errors.h"
#include "tests/webservices/EventoTestSupport.h"
#include "webservices/EventoNFe.h"

namespace quil {
namespace {

using enum TqmtTpEvento;
using test::kChave55;
using test::kChave65;
using test::kChave920;
using test::kChaveRef;
using test::kCNPJDestinatario;
using test::kCNPJEmitente;
using test::kCPF;
using test::Momento;
using test::NovoEvento;

// Runs TEventoNFe::GerarXml and compares the envEvento text, the ids and the alert list with
// literals. A table of TipoDeEvento rows feeds one parameterised test: a row fills the detail, the
// expected batch is assembled around its literal detEvento, and the generated text is then signed
// and checked against two schemas. The EventoNFeBordas fixture holds one request for cases outside
// the table, such as missing keys, too many events and file names. Its alert checks speak of the
// latest run, because GerarXml starts with a fresh list.
const std::string kNs = "http://www.portalfiscal.inf.br/nfe";
const std::string kProt = "135240000012345";
const std::string kProtEvento = "891240000054321";
// Base64 packs three bytes in four characters, and the final = marks one byte less: 28 characters
// give 7 x 3 - 1 = 20 bytes. The delivery proof expects no alert for this text, while the failed
// delivery expects a length alert for it.
const std::string kHash = "aGFzaGRvY29tcHJvdmFudGUxMjM=";  // 20 bytes
// The xCondUso expected when the interested actor event permits further authorisations. It must
// arrive in the XML with its accents, and it is a different text from CONDICAO_USO_CCE, which the
// model stores when the condition is set to empty.
const std::string kCondicaoAtor =
    "O emitente ou destinatário da NF-e, declara que permite o transportador declarado no campo CNPJ/CPF deste "
    "evento a autorizar os transportadores subcontratados ou redespachados a terem acesso ao download da NF-e";

// Builds an alert line as the default pattern gives it. %TAGNIVEL% is expected to stay unreplaced,
// and the final full stop is added here, so Msg is passed without one. For HP07, ID, no
// description and "ID de Evento inválido" the line is "TAG:%TAGNIVEL% ID:HP07/ID() - ID de Evento
// inválido."
std::string Alerta(const std::string& ID, const std::string& TAG, const std::string& Descricao,
                   const std::string& Msg) {
  return "TAG:%TAGNIVEL% ID:" + ID + "/" + TAG + "(" + Descricao + ") - " + Msg + ".";
}

// Copies the list into a vector so that gtest can compare it whole and print the lines that
// differ.
std::vector<std::string> Alertas(const TStrings& Lista) {
  std::vector<std::string> linhas;
  for (int i = 0; i < Lista.Count(); ++i) linhas.push_back(Lista[i]);
  return linhas;
}

// A row of the table: what goes into the event and what must come out. Rows are initialised by
// position and several neighbours are strings, so two swapped values still compile and show up
// only as a failing comparison.
struct TipoDeEvento {
  std::string Nome;
  TqmtTpEvento Tipo;
  std::string Codigo;
  std::string Chave;
  int cOrgao;
  std::string Autor;
  // Receives the detail alone; type, key, cOrgao and author come from the fields above through
  // NovoEvento. It has to be callable, since the test runs it without a check and calling an empty
  // std::function throws.
  std::function<void(TDetEvento&)> Preencher;
  // The first schema checks the whole signed batch and the second the detEvento on its own. Both
  // are needed because a row is expected to pass them separately.
  std::string EsquemaEnvio;
  std::string EsquemaDetalhe;
  // The identification of the author and the detEvento element as written.
  std::string Identificacao;
  std::string Detalhe;
  // The complete alert list in the order reported; an empty one means that the run must report
  // nothing.
  std::vector<std::string> Alertas;
};

// The expected id: "ID", six digits of event code, the 44 digits of the key and the sequence
// number in two digits, 2 + 6 + 44 + 2 = 54 characters. The 01 matches the nSeqEvento of 1 in
// EnvioEsperado.
std::string Id(const TipoDeEvento& Caso) { return "ID" + Caso.Codigo + Caso.Chave + "01"; }

// Puts the row's author and detail into the frame that the rows share. Batch number 42, tpAmb 2,
// the moment 13:45 and sequence number 1 are fixed here, so the parameterised test and NovoEvento
// have to supply the same values. The namespace is expected on envEvento and again on evento.
std::string EnvioEsperado(const TipoDeEvento& Caso) {
  return "<envEvento xmlns=\"" + kNs + "\" versao=\"1.00\"><idLote>42</idLote><evento xmlns=\"" + kNs +
         "\" versao=\"1.00\"><infEvento Id=\"" + Id(Caso) + "\"><cOrgao>" + std::to_string(Caso.cOrgao) +
         "</cOrgao><tpAmb>2</tpAmb>" + Caso.Identificacao + "<chNFe>" + Caso.Chave +
         "</chNFe><dhEvento>2024-05-01T13:45:00-03:00</dhEvento><tpEvento>" + Caso.Codigo +
         "</tpEvento><nSeqEvento>1</nSeqEvento><verEvento>1.00</verEvento>" + Caso.Detalhe +
         "</infEvento></evento></envEvento>";
}

const std::string kCNPJ = "<CNPJ>" + kCNPJEmitente + "</CNPJ>";
const std::string kCNPJDest = "<CNPJ>" + kCNPJDestinatario + "</CNPJ>";

// The opening tag is repeated as a literal in the parameterised test, which searches for it to cut
// the detail out; a change here has to be made there too.
std::string Det(const std::string& Conteudo) { return "<detEvento versao=\"1.00\">" + Conteudo + "</detEvento>"; }

// A recipient's manifestation without details of its own.
TipoDeEvento Manifestacao(const std::string& Nome, TqmtTpEvento Tipo, const std::string& Codigo,
                          const std::string& Descricao) {
  // The recipient is the author, cOrgao is 91, and the detail schema's name follows from the code:
  // 210200 gives e210200_v1.00.xsd. The detail needs nothing filled in, but the lambda must be
  // there because the test calls it.
  return {Nome,
          Tipo,
          Codigo,
          kChave55,
          91,
          kCNPJDestinatario,
          [](TDetEvento&) {},
          "envConfRecebto_v1.00.xsd",
          "e" + Codigo + "_v1.00.xsd",
          kCNPJDest,
          Det("<descEvento>" + Descricao + "</descEvento>"),
          {}};
}

// The cancellation of the extension request of code CodigoPedido.
TipoDeEvento CancelamentoDePedido(const std::string& Nome, TqmtTpEvento Tipo, const std::string& Codigo,
                                  const std::string& CodigoPedido) {
  // The id of the request being cancelled is built in the same way as an event id. Cancelling a
  // 111500 request for the model 55 key gives "ID111500", the 44 digits and "01".
  const std::string pedido = "ID" + CodigoPedido + kChave55 + "01";
  return {Nome,
          Tipo,
          Codigo,
          kChave55,
          35,
          kCNPJEmitente,
          [pedido](TDetEvento& d) {
            // pedido is captured by value, because this runs from the table after the function
            // that built the string has returned.
            d.SetidPedidoCancelado(pedido);
            d.SetnProt(kProt);
          },
          "envEvento_v1.00.xsd",
          "e" + Codigo + "_v1.00.xsd",
          kCNPJ,
          Det("<descEvento>Cancelamento de Pedido de Prorrogacao</descEvento><idPedidoCancelado>" + pedido +
              "</idPedidoCancelado><nProt>" + kProt + "</nProt>"),
          {}};
}

// Builds the rows on the first call and keeps them until the program ends, so the returned
// reference stays valid. The same event type may appear twice, as EPEC does, when the model in the
// key changes the layout.
const std::vector<TipoDeEvento>& TiposDeEvento() {
  static const std::vector<TipoDeEvento> tipos = {
      {"CartaDeCorrecao",
       teCCe,
       "110110",
       kChave55,
       35,
       kCNPJEmitente,
       [](TDetEvento& d) {
         d.SetxCorrecao("Corrige o endereco do destinatario");
         // Setting an empty text makes the model store CONDICAO_USO_CCE, which the row expects in
         // xCondUso. Without this call the field would stay empty.
         d.SetxCondUso("");
       },
       "envCCe_v1.00.xsd",
       "e110110_v1.00.xsd",
       kCNPJ,
       Det("<descEvento>Carta de Correcao</descEvento><xCorrecao>Corrige o endereco do destinatario</xCorrecao>"
           "<xCondUso>" +
           std::string(CONDICAO_USO_CCE) + "</xCondUso>"),
       {}},
      {"Cancelamento",
       teCancelamento,
       "110111",
       kChave55,
       35,
       kCNPJEmitente,
       [](TDetEvento& d) {
         d.SetnProt(kProt);
         d.SetxJust("Erro na emissao da nota fiscal");
       },
       "envEventoCancNFe_v1.00.xsd",
       "e110111_v1.00.xsd",
       kCNPJ,
       Det("<descEvento>Cancelamento</descEvento><nProt>" + kProt +
           "</nProt><xJust>Erro na emissao da nota fiscal</xJust>"),
       {}},
      Manifestacao("Confirmacao", teManifDestConfirmacao, "210200", "Confirmacao da Operacao"),
      Manifestacao("Ciencia", teManifDestCiencia, "210210", "Ciencia da Operacao"),
      Manifestacao("Desconhecimento", teManifDestDesconhecimento, "210220", "Desconhecimento da Operacao"),
      {"OperacaoNaoRealizada",
       teManifDestOperNaoRealizada,
       "210240",
       kChave55,
       91,
       kCNPJDestinatario,
       [](TDetEvento& d) { d.SetxJust("Mercadoria nao foi recebida"); },
       "envConfRecebto_v1.00.xsd",
       "e210240_v1.00.xsd",
       kCNPJDest,
       Det("<descEvento>Operacao nao Realizada</descEvento><xJust>Mercadoria nao foi recebida</xJust>"),
       {}},
      {"EPECdeNFe",
       teEPECNFe,
       "110140",
       kChave55,
       91,
       kCNPJEmitente,
       [](TDetEvento& d) {
         d.SetcOrgaoAutor(35);
         d.SettpAutor(TqmtTipoAutor::taFisco);  // written as 1 whatever it holds
         d.SetverAplic("Quil-1.0");
         // Momento takes the day and the hour: 1 and 10 come out as 2024-05-01T10:45:00, here with
         // the offset -03:00.
         d.SetdhEmi(Momento(1, 10));
         d.SettpNF(TqmtTipoNFe::tnSaida);
         d.SetIE("123456789012");
         d.dest().UF = "RJ";
         // The punctuation is dropped on writing, and the 14 digits left make it a CNPJ element:
         // 11222333000181.
         d.dest().CNPJCPF = "11.222.333/0001-81";
         // For a model 55 key the totals are written inside dest, and the vST that is not set here
         // appears as 0.00. The NFC-e row below expects the totals after dest and no vST.
         d.SetvNF(Currency::FromDouble(1500.5));
         d.SetvICMS(Currency::FromDouble(180.06));
       },
       "envEPEC_v1.00.xsd",
       "e110140NFe_v1.00.xsd",
       kCNPJ,
       Det("<descEvento>EPEC</descEvento><cOrgaoAutor>35</cOrgaoAutor><tpAutor>1</tpAutor><verAplic>Quil-1.0"
           "</verAplic><dhEmi>2024-05-01T10:45:00-03:00</dhEmi><tpNF>1</tpNF><IE>123456789012</IE><dest><UF>RJ"
           "</UF><CNPJ>11222333000181</CNPJ><vNF>1500.50</vNF><vICMS>180.06</vICMS><vST>0.00</vST></dest>"),
       {}},
      {"EPECdeNFCe",
       teEPECNFe,
       "110140",
       kChave65,
       35,
       kCNPJEmitente,
       [](TDetEvento& d) {
         d.SetcOrgaoAutor(35);
         d.SetverAplic("Quil-1.0");
         d.SetdhEmi(Momento(1, 10));
         d.SettpNF(TqmtTipoNFe::tnSaida);
         d.SetIE("123456789012");
         d.dest().UF = "SP";
         // Eleven digits give a CPF element. The dest block appears because state and
         // identification are both present; an NFC-e lacking either gets none.
         d.dest().CNPJCPF = kCPF;
         d.SetvNF(Currency::FromDouble(99.9));
         d.SetvICMS(Currency::FromDouble(17.98));
         d.SetvST(Currency::FromDouble(1));  // an NFC-e has no ST total
       },
       "eventoEPEC_v1.00.xsd",
       "e110140NFCe_v1.00.xsd",
       kCNPJ,
       Det("<descEvento>EPEC</descEvento><cOrgaoAutor>35</cOrgaoAutor><tpAutor>1</tpAutor><verAplic>Quil-1.0"
           "</verAplic><dhEmi>2024-05-01T10:45:00-03:00</dhEmi><tpNF>1</tpNF><IE>123456789012</IE><dest><UF>SP"
           "</UF><CPF>12345678909</CPF></dest><vNF>99.90</vNF><vICMS>17.98</vICMS>"),
       {}},
      {"PedidoDeProrrogacao1",
       tePedProrrog1,
       "111500",
       kChave55,
       35,
       kCNPJEmitente,
       [](TDetEvento& d) {
         d.SetnProt(kProt);
         TitemPedidoCollectionItem& a = *d.itemPedido().New();
         a.numItem = 1;
         // Quantities are written with two decimals, so 2.5 gives 2.50 and the whole 10 below
         // gives 10.00. The item number becomes an attribute, not an element.
         a.qtdeItem = Currency::FromDouble(2.5);
         TitemPedidoCollectionItem& b = *d.itemPedido().New();
         b.numItem = 3;
         b.qtdeItem = 10;
       },
       "envEvento_v1.00.xsd",
       "e111500_v1.00.xsd",
       kCNPJ,
       Det("<descEvento>Pedido de Prorrogacao</descEvento><nProt>" + kProt +
           "</nProt><itemPedido numItem=\"1\"><qtdeItem>2.50</qtdeItem></itemPedido><itemPedido numItem=\"3\">"
           "<qtdeItem>10.00</qtdeItem></itemPedido>"),
       {}},
      {"PedidoDeProrrogacao2",
       tePedProrrog2,
       "111501",
       kChave55,
       35,
       kCNPJEmitente,
       [](TDetEvento& d) {
         d.SetnProt(kProt);
         TitemPedidoCollectionItem& a = *d.itemPedido().New();
         a.numItem = 990;
         a.qtdeItem = 1;
       },
       "envEvento_v1.00.xsd",
       "e111501_v1.00.xsd",
       kCNPJ,
       Det("<descEvento>Pedido de Prorrogacao</descEvento><nProt>" + kProt +
           "</nProt><itemPedido numItem=\"990\"><qtdeItem>1.00</qtdeItem></itemPedido>"),
       {}},
      CancelamentoDePedido("CancelamentoDePedido1", teCanPedProrrog1, "111502", "111500"),
      CancelamentoDePedido("CancelamentoDePedido2", teCanPedProrrog2, "111503", "111501"),
      {"CancelamentoPorSubstituicao",
       teCancSubst,
       "110112",
       kChave65,
       35,
       kCNPJEmitente,
       [](TDetEvento& d) {
         d.SetcOrgaoAutor(35);
         // The expected detail has tpAutor 1 although another author type is set, so this field
         // does not steer the output for this event.
         d.SettpAutor(TqmtTipoAutor::taOutros);
         d.SetverAplic("Quil-1.0");
         d.SetnProt(kProt);
         d.SetxJust("Nota emitida em contingencia");
         d.SetchNFeRef(kChaveRef);
       },
       "envEventoCancSubst_v1.00.xsd",
       "e110112_v1.00.xsd",
       kCNPJ,
       Det("<descEvento>Cancelamento por substituicao</descEvento><cOrgaoAutor>35</cOrgaoAutor><tpAutor>1"
           "</tpAutor><verAplic>Quil-1.0</verAplic><nProt>" +
           kProt + "</nProt><xJust>Nota emitida em contingencia</xJust><chNFeRef>" + kChaveRef + "</chNFeRef>"),
       {}},
      {"ComprovanteDeEntrega",
       teComprEntregaNFe,
       "110130",
       kChave55,
       91,
       kCNPJEmitente,
       [](TDetEvento& d) {
         d.SetcOrgaoAutor(35);
         d.SetverAplic("Quil-1.0");
         d.SetdhEntrega(Momento(2, 9));
         d.SetnDoc(kCPF);
         d.SetxNome("Fulano de Tal");
         // Coordinates are written with six decimals: -23.55052 becomes -23.550520, and -46.633308
         // stays as it is.
         d.SetlatGPS(-23.55052);
         d.SetlongGPS(-46.633308);
         d.SethashComprovante(kHash);
         d.SetdhHashComprovante(Momento(2, 10));
         d.SetUF("AM");  // the proof takes the offset of the author's state
       },
       "envEventoEntregaNFe_v1.00.xsd",
       "e110130_v1.00.xsd",
       kCNPJ,
       Det("<descEvento>Comprovante de Entrega da NF-e</descEvento><cOrgaoAutor>35</cOrgaoAutor><tpAutor>1"
           "</tpAutor><verAplic>Quil-1.0</verAplic><dhEntrega>2024-05-02T09:45:00-03:00</dhEntrega><nDoc>" +
           kCPF +
           "</nDoc><xNome>Fulano de Tal</xNome><latGPS>-23.550520</latGPS><longGPS>-46.633308</longGPS>"
           "<hashComprovante>" +
           kHash + "</hashComprovante><dhHashComprovante>2024-05-02T10:45:00-03:00</dhHashComprovante>"),
       {}},
      {"CancelamentoDoComprovante",
       teCancComprEntregaNFe,
       "110131",
       kChave55,
       91,
       kCNPJEmitente,
       [](TDetEvento& d) {
         // The author type is left at its starting value and still comes out as tpAutor 1, between
         // cOrgaoAutor and verAplic.
         d.SetcOrgaoAutor(35);
         d.SetverAplic("Quil-1.0");
         d.SetnProtEvento(kProtEvento);
       },
       "envEventoCancEntregaNFe_v1.00.xsd",
       "e110131_v1.00.xsd",
       kCNPJ,
       Det("<descEvento>Cancelamento Comprovante de Entrega da NF-e</descEvento><cOrgaoAutor>35</cOrgaoAutor>"
           "<tpAutor>1</tpAutor><verAplic>Quil-1.0</verAplic><nProtEvento>" +
           kProtEvento + "</nProtEvento>"),
       {}},
      {"AtorInteressado",
       teAtorInteressadoNFe,
       "110150",
       kChave55,
       91,
       kCNPJEmitente,
       [](TDetEvento& d) {
         d.SetcOrgaoAutor(35);
         d.SettpAutor(TqmtTipoAutor::taEmpresaEmitente);
         d.SetverAplic("Quil-1.0");
         d.autXML().New()->CNPJCPF = kCNPJDestinatario;
         // Permission brings two elements, tpAutorizacao 1 and the xCondUso text. With the other
         // two values of the type the text is left out, as a later test checks.
         d.SettpAutorizacao(TAutorizacao::taPermite);
         d.SetxCondUso("");  // not the text of this event
       },
       "envEventoAtorInteressado_v1.00.xsd",
       "e110150_v1.00.xsd",
       kCNPJ,
       Det("<descEvento>Ator interessado na NF-e</descEvento><cOrgaoAutor>35</cOrgaoAutor><tpAutor>1</tpAutor>"
           "<verAplic>Quil-1.0</verAplic><autXML><CNPJ>11222333000181</CNPJ></autXML><tpAutorizacao>1"
           "</tpAutorizacao><xCondUso>" +
           kCondicaoAtor + "</xCondUso>"),
       {}},
      {"InsucessoNaEntrega",
       teInsucessoEntregaNFe,
       "110192",
       kChave55,
       91,
       kCNPJEmitente,
       [](TDetEvento& d) {
         // The layout of a failed delivery has no tpAutor: verAplic follows cOrgaoAutor directly,
         // unlike in the delivery proof above.
         d.SetcOrgaoAutor(35);
         d.SetverAplic("Quil-1.0");
         // The clock time is not converted: 15:45 stays 15:45, and the state set below decides the
         // offset written after it, -04:00 for AM.
         d.SetdhTentativaEntrega(Momento(3, 15));
         // The attempt number is filled with zeros to three digits, so 1 gives 001.
         d.SetnTentativa(1);
         // This reason, written as 4, is the one that lets the justification below into the XML.
         // With tmRecusa the same field is left out.
         d.SettpMotivo(TtpMotivo::tmOutro);
         d.SetxJustMotivo("Destinatario ausente no endereco");
         d.SetlatGPS(-3.1019);
         d.SetlongGPS(-60.025);
         d.SethashTentativaEntrega(kHash);
         d.SetdhHashTentativaEntrega(Momento(3, 16));
         d.SetUF("AM");  // the attempt takes the offset of its own state
       },
       "envEventoInsucessoNFe_v1.00.xsd",
       "e110192_v1.00.xsd",
       kCNPJ,
       Det("<descEvento>Insucesso na Entrega da NF-e</descEvento><cOrgaoAutor>35</cOrgaoAutor><verAplic>Quil-1.0"
           "</verAplic><dhTentativaEntrega>2024-05-03T15:45:00-04:00</dhTentativaEntrega><nTentativa>001"
           "</nTentativa><tpMotivo>4</tpMotivo><xJustMotivo>Destinatario ausente no endereco</xJustMotivo>"
           "<latGPS>-3.101900</latGPS><longGPS>-60.025000</longGPS><hashTentativaEntrega>" +
           kHash + "</hashTentativaEntrega><dhHashTentativaEntrega>2024-05-03T16:45:00-04:00</dhHashTentativaEntrega>"),
       // The layout counts the hash in bytes, the writer in characters.
       {Alerta("P36", "hashTentativaEntrega", "", "Tamanho maior que o máximo permitido [" + kHash + "]")}},
      {"CancelamentoDoInsucesso",
       teCancInsucessoEntregaNFe,
       "110193",
       kChave55,
       91,
       kCNPJEmitente,
       [](TDetEvento& d) {
         // As in the event it cancels, there is no tpAutor here, although the cancellation of a
         // delivery proof has one.
         d.SetcOrgaoAutor(35);
         d.SetverAplic("Quil-1.0");
         d.SetnProtEvento(kProtEvento);
       },
       "envEventoCancInsucessoNFe_v1.00.xsd",
       "e110193_v1.00.xsd",
       kCNPJ,
       Det("<descEvento>Cancelamento Insucesso na Entrega da NF-e</descEvento><cOrgaoAutor>35</cOrgaoAutor>"
           "<verAplic>Quil-1.0</verAplic><nProtEvento>" +
           kProtEvento + "</nProtEvento>"),
       {}},
      {"ConciliacaoFinanceira",
       teConcFinanceira,
       "110750",
       kChave55,
       35,
       kCNPJEmitente,
       [](TDetEvento& d) {
         // This layout starts with verAplic, so neither cOrgaoAutor nor tpAutor is set or
         // expected.
         d.SetverAplic("Quil-1.0");
         // The first payment fills the card and party fields, and the second leaves them empty to
         // show that their elements are then omitted. The enumerations turn into the codes 0, 03
         // and 02 for indPag, tPag and tBand.
         TdetPagCollectionItem& cartao = *d.detPag().New();
         cartao.indPag = TqmtIndicadorPagamento::ipVista;
         cartao.tPag = TqmtFormaPagamento::fpCartaoCredito;
         cartao.vPag = 100;
         cartao.dPag = EncodeDate(2024, 5, 1);
         cartao.CNPJPag = kCNPJDestinatario;
         cartao.UFPag = "SP";
         cartao.CNPJIF = kCNPJEmitente;
         cartao.tBand = TqmtBandeiraCartao::bcMasterCard;
         cartao.cAut = "AUT123";
         cartao.CNPJReceb = kCNPJEmitente;
         cartao.UFReceb = "SP";
         TdetPagCollectionItem& outro = *d.detPag().New();
         outro.indPag = TqmtIndicadorPagamento::ipPrazo;
         outro.tPag = TqmtFormaPagamento::fpOutro;
         // The free description goes with the payment form "other", written as 99; the card
         // payment above sets none and gets no xPag.
         outro.xPag = "Permuta";
         outro.vPag = Currency::FromDouble(0.5);
         outro.dPag = EncodeDate(2024, 5, 2);
       },
       "envEventoEConf_v1.00.xsd",
       "e110750_v1.00.xsd",
       kCNPJ,
       Det("<descEvento>ECONF</descEvento><verAplic>Quil-1.0</verAplic><detPag><indPag>0</indPag><tPag>03</tPag>"
           "<vPag>100.00</vPag><dPag>2024-05-01</dPag><CNPJPag>11222333000181</CNPJPag><UFPag>SP</UFPag><CNPJIF>" +
           kCNPJEmitente + "</CNPJIF><tBand>02</tBand><cAut>AUT123</cAut><CNPJReceb>" + kCNPJEmitente +
           "</CNPJReceb><UFReceb>SP</UFReceb></detPag><detPag><indPag>1</indPag><tPag>99</tPag><xPag>Permuta</xPag>"
           "<vPag>0.50</vPag><dPag>2024-05-02</dPag></detPag>"),
       {}},
      {"CancelamentoDaConciliacao",
       teCancConcFinanceira,
       "110751",
       kChave55,
       35,
       kCNPJEmitente,
       [](TDetEvento& d) {
         d.SetverAplic("Quil-1.0");
         d.SetnProtEvento(kProtEvento);
       },
       "envEventoCancEConf_v1.00.xsd",
       "e110751_v1.00.xsd",
       kCNPJ,
       Det("<descEvento>Cancelamento Conciliação Financeira</descEvento><verAplic>Quil-1.0</verAplic>"
           "<nProtEvento>" +
           kProtEvento + "</nProtEvento>"),
       {}},
  };
  return tipos;
}

// Joins the shared event fixture with gtest's parameter interface, through which TEST_P hands over
// a row as GetParam.
class EventoNFeGeracao : public test::EventoTest, public ::testing::WithParamInterface<TipoDeEvento> {};

// Takes a row through four checks: id, batch text and alerts against the literals, then the
// signature, the signed batch against its schema, and the detail alone against its own. The text
// comparisons don't stop the test, so a schema failure can be seen beside a text failure.
TEST_P(EventoNFeGeracao, WritesTheBatchThatSignedValidatesAgainstTheSchemas) {
  const TipoDeEvento& caso = GetParam();
  TEventoNFe pedido;
  pedido.SetVersao("1.00");
  pedido.SetidLote(42);
  TInfEvento& inf = NovoEvento(pedido, caso.Tipo, caso.Chave, caso.cOrgao, caso.Autor);
  caso.Preencher(inf.detEvento());

  EXPECT_TRUE(pedido.GerarXml());
  // The id is computed by GerarXml from type, key and sequence number, so it can be read only
  // after the run.
  EXPECT_EQ(inf.Id(), Id(caso));
  EXPECT_EQ(pedido.XmlEnvio(), EnvioEsperado(caso));
  EXPECT_EQ(Alertas(pedido.ListaDeAlertas()), caso.Alertas);

  // Signed as the event service signs it: the block after infEvento.
  std::string envio = pedido.XmlEnvio();
  const size_t fim = envio.find("</infEvento>");
  ASSERT_NE(fim, std::string::npos);
  // 12 is the length of "</infEvento>", so the block lands right behind the signed element and
  // still inside evento. The block refers to inf.Id(), which is why the batch has to be generated
  // first.
  envio.insert(fim + 12, test::ModeloAssinatura(inf.Id()));
  test::XmlsecSigner assinador("infEvento");
  test::WriteFile(assinador.File("modelo.xml"), envio);
  const std::string assinado = assinador.File("assinado.xml");
  // Stops here on failure, since the verification and the schema check below read the signed file.
  ASSERT_TRUE(assinador.Sign(assinador.File("modelo.xml"), assinado));
  EXPECT_TRUE(assinador.Verify(assinado));
  const test::RunResult lote = test::ValidarNoEsquema(caso.EsquemaEnvio, assinado);
  EXPECT_EQ(lote.ExitStatus, 0) << lote.Output;

  // The detail alone, wrapped as the service wraps it.
  const std::string abertura = "<detEvento versao=\"1.00\">";
  // The offsets are looked up in the text that already holds the signature block. The block sits
  // behind infEvento, so it does not come between the two tags searched for.
  const size_t inicio = envio.find(abertura);
  const size_t termino = envio.find("</detEvento>");
  ASSERT_NE(inicio, std::string::npos);
  ASSERT_NE(termino, std::string::npos);
  const std::string conteudo = envio.substr(inicio + abertura.size(), termino - inicio - abertura.size());
  // A detail cut out of the batch loses the namespace it inherited from evento. The opening tag is
  // therefore left out of conteudo and written anew with xmlns, or the schema would meet elements
  // without a namespace.
  test::WriteFile(assinador.File("detalhe.xml"),
                  "<detEvento versao=\"1.00\" xmlns=\"" + kNs + "\">" + conteudo + "</detEvento>");
  const test::RunResult detalhe = test::ValidarNoEsquema(caso.EsquemaDetalhe, assinador.File("detalhe.xml"));
  EXPECT_EQ(detalhe.ExitStatus, 0) << detalhe.Output;
}

// The row's name becomes part of the test's name, so gtest needs it to be unique and made of
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(TodosOsTipos, EventoNFeGeracao, ::testing::ValuesIn(TiposDeEvento()),
                         [](const auto& caso) { return caso.param.Nome; });

}  // namespace
}  // namespace quil

namespace quil {
namespace {

// --- Edge cases -----------------------------------------------------------------------

class EventoNFeBordas : public test::EventoTest {
protected:
  // gtest builds a new fixture for each test, so the request starts without events there. Within a
  // test the events add up from run to run, which is why the loops below clear the list first.
  TEventoNFe FPedido;
  EventoNFeBordas() {
    FPedido.SetVersao("1.00");
    FPedido.SetidLote(42);
  }
  // Adds an event to the shared request with defaults that suit an event of the issuer. Tests keep
  // the returned reference while they add further events, so adding has to leave the earlier ones
  // in place.
  TInfEvento& Novo(TqmtTpEvento Tipo, const std::string& Chave = kChave55, int cOrgao = 35,
                   const std::string& Autor = kCNPJEmitente) {
    return NovoEvento(FPedido, Tipo, Chave, cOrgao, Autor);
  }
  // GerarXml is expected to return true even when it has alerts to report: an alert describes a
  // value but does not stop the writing. Tests that care about alerts have to read them
  // separately.
  std::string Gerar() {
    EXPECT_TRUE(FPedido.GerarXml());
    return FPedido.XmlEnvio();
  }
  std::vector<std::string> AlertasGerados() const { return Alertas(FPedido.ListaDeAlertas()); }
  // The text between the first start tag of the element and its end tag.
  static std::string Elemento(const std::string& Xml, const std::string& Nome) {
    const size_t inicio = Xml.find("<" + Nome);
    const size_t fim = Xml.find("</" + Nome + ">");
    if (inicio == std::string::npos || fim == std::string::npos) return "";
    // The 3 stands for the characters of the end tag around the name: the two of "</" and the one
    // of ">".
    return Xml.substr(inicio, fim + Nome.size() + 3 - inicio);
  }
};

TEST_F(EventoNFeBordas, TheSequenceNumberEndsTheIdWithAtLeastTwoDigits) {
  TInfEvento& primeiro = Novo(teCancelamento);
  TInfEvento& centesimo = Novo(teCancelamento);
  // The third digit is kept and not cut off: 2 + 6 + 44 + 3 gives an id of 55 characters, one more
  // than usual.
  centesimo.SetnSeqEvento(100);
  for (TInfEvento* inf : {&primeiro, &centesimo}) {
    inf->detEvento().SetnProt("135240000012345");
    inf->detEvento().SetxJust("Erro na emissao da nota fiscal");
  }
  Gerar();
  EXPECT_EQ(primeiro.Id(), "ID110111" + kChave55 + "01");
  EXPECT_EQ(centesimo.Id(), "ID110111" + kChave55 + "100");
  EXPECT_EQ(centesimo.Id().size(), 55u);
  // No alert for the id; the sequence number itself is longer than its field.
  EXPECT_EQ(AlertasGerados(),
            std::vector<std::string>{Alerta("HP15", "nSeqEvento", "", "Tamanho maior que o máximo permitido [100]")});
}

TEST_F(EventoNFeBordas, AKeyWithFormattingGivesAnIdOfItsDigitsAndIsWrittenAsStored) {
  // The digits are those of kChave55 in groups of four. The id must be built from the digits,
  // while chNFe shows the text with its spaces.
  const std::string formatada = "3524 0506 1572 5000 0116 5500 1000 0001 2311 2345 6789";
  TInfEvento& inf = Novo(teManifDestCiencia, formatada, 91, kCNPJDestinatario);
  const std::string xml = Gerar();
  EXPECT_EQ(inf.Id(), "ID210210" + kChave55 + "01");
  EXPECT_NE(xml.find("<chNFe>" + formatada + "</chNFe>"), std::string::npos);
}

TEST_F(EventoNFeBordas, AShortIdIsWrittenWithItsAlert) {
  TInfEvento& inf = Novo(teManifDestCiencia, "", 91, kCNPJDestinatario);
  const std::string xml = Gerar();
  // Without a key the id shrinks to "ID", 210210 and 01. It is still written, and the alert about
  // it comes before the one about the key.
  EXPECT_EQ(inf.Id(), "ID21021001");
  EXPECT_NE(xml.find("<infEvento Id=\"ID21021001\">"), std::string::npos);
  const std::vector<std::string> alertas = AlertasGerados();
  ASSERT_FALSE(alertas.empty());
  EXPECT_EQ(alertas.front(), Alerta("HP07", "ID", "", "ID de Evento inválido"));
  EXPECT_NE(std::find(alertas.begin(), alertas.end(), Alerta("HP12", "chNFe", "", "Chave de NF-e inválida")),
            alertas.end());
}

TEST_F(EventoNFeBordas, AnEmptyListGivesTheBatchNumberOnly) {
  // No evento element is written and no alert raised, so an empty request has to be noticed by
  // whoever sends it.
  EXPECT_EQ(Gerar(), "<envEvento xmlns=\"" + kNs + "\" versao=\"1.00\"><idLote>42</idLote></envEvento>");
  EXPECT_TRUE(AlertasGerados().empty());
}

TEST_F(EventoNFeBordas, MoreThanTwentyEventsAreWrittenWithTheCountAlert) {
  for (int n = 1; n <= 21; ++n) {
    TInfEvento& inf = Novo(teManifDestCiencia, kChave55, 91, kCNPJDestinatario);
    // The 21st event takes the number 1 again, which keeps the sequence numbers between 1 and 20
    // and leaves the count as the sole alert. Its id therefore repeats the first event's, and that
    // is not reported.
    inf.SetnSeqEvento(n <= 20 ? n : 1);
  }
  const std::string xml = Gerar();
  size_t eventos = 0;
  for (size_t p = xml.find("<evento "); p != std::string::npos; p = xml.find("<evento ", p + 1)) ++eventos;
  EXPECT_EQ(eventos, 21u);
  // nSeqEvento 10 to 20 fit the field; none of the others alerts either.
  EXPECT_EQ(AlertasGerados(),
            std::vector<std::string>{
                Alerta("#1", "evento", "", "Número de ocorrências maior que o máximo permitido - Máximo 20")});
  // The index counts from 0, so 20 is the 21st event. With 20 events left the alert disappears,
  // which shows that the limit itself is allowed.
  FPedido.Evento().Delete(20);
  Gerar();
  EXPECT_TRUE(AlertasGerados().empty());
}

TEST_F(EventoNFeBordas, ACPFInsideAFourteenDigitFieldOfASeries920Key) {
  // The author is a CPF of 11 digits filled to 14 with three zeros. For a series 920 key the
  // cancellation writes it as a CPF without the zeros, while the manifestation of the recipient
  // keeps the 14 digits as a CNPJ.
  Novo(teCancelamento, test::kChave920, 35, "000" + kCPF);
  Novo(teManifDestConfirmacao, test::kChave920, 91, "000" + kCPF);
  Novo(teCancelamento, test::kChave920, 35, "");  // from the key
  const std::string xml = Gerar();
  // The batch is cut at the start of the second and third events, so that a CPF found in one of
  // them can't satisfy the check of another.
  const size_t segundo = xml.find("<evento ", xml.find("<evento ") + 1);
  const size_t terceiro = xml.find("<evento ", segundo + 1);
  EXPECT_NE(xml.substr(0, segundo).find("<CPF>" + kCPF + "</CPF>"), std::string::npos);
  EXPECT_NE(xml.substr(segundo, terceiro - segundo).find("<CNPJ>000" + kCPF + "</CNPJ>"), std::string::npos);
  EXPECT_NE(xml.substr(terceiro).find("<CPF>" + kCPF + "</CPF>"), std::string::npos);
}

// An NFC-e gets a dest block only with both state and identification; the first three cases lack
// one or both. An NF-e gets the block in its cases here, with the totals inside. For the state EX
// the foreign id is written, even empty, and a CNPJ given beside it is ignored.
TEST_F(EventoNFeBordas, TheRecipientOfAnEPEC) {
  struct Caso {
    std::string Nome, Chave, UF, CNPJCPF, idEstrangeiro, Detalhe;
  };
  // tpNF is 0 because the loop leaves the field at its starting value, tnEntrada.
  const std::string cabecalho =
      "<detEvento versao=\"1.00\"><descEvento>EPEC</descEvento><cOrgaoAutor>35</cOrgaoAutor><tpAutor>1</tpAutor>"
      "<verAplic>Quil-1.0</verAplic><dhEmi>2024-05-01T10:45:00-03:00</dhEmi><tpNF>0</tpNF><IE>123456789012</IE>";
  const std::string totais = "<vNF>10.00</vNF><vICMS>1.80</vICMS>";
  const Caso casos[] = {
      {"NFCeSemDestinatario", kChave65, "", "", "", cabecalho + totais},
      {"NFCeSemIdentificacao", kChave65, "SP", "", "", cabecalho + totais},
      {"NFCeSemUF", kChave65, "", kCPF, "", cabecalho + totais},
      {"NFCeEstrangeiro", kChave65, "EX", "", "A1B2C3D4",
       cabecalho +
           "<dest><UF>EX</UF><idEstrangeiro>A1B2C3D4"
           "</idEstrangeiro></dest>" +
           totais},
      {"NFeNoExteriorSemId", kChave55, "EX", kCNPJDestinatario, "",
       cabecalho + "<dest><UF>EX</UF><idEstrangeiro></idEstrangeiro>" + totais + "<vST>0.00</vST></dest>"},
      {"NFeComCPF", kChave55, "MG", kCPF, "",
       cabecalho + "<dest><UF>MG</UF><CPF>" + kCPF + "</CPF>" + totais + "<vST>0.00</vST></dest>"},
  };
  for (const Caso& caso : casos) {
    // Elemento returns the first detEvento of the batch, so the event of the previous case has to
    // go first.
    FPedido.Evento().Clear();
    TDetEvento& det = Novo(teEPECNFe, caso.Chave, 91).detEvento();
    det.SetcOrgaoAutor(35);
    det.SetverAplic("Quil-1.0");
    det.SetdhEmi(Momento(1, 10));
    det.SetIE("123456789012");
    det.dest().UF = caso.UF;
    det.dest().CNPJCPF = caso.CNPJCPF;
    det.dest().idEstrangeiro = caso.idEstrangeiro;
    det.SetvNF(10);
    det.SetvICMS(Currency::FromDouble(1.8));
    EXPECT_EQ(Elemento(Gerar(), "detEvento"), caso.Detalhe + "</detEvento>") << caso.Nome;
  }
  // The empty id abroad is reported, and written all the same.
  EXPECT_EQ(AlertasGerados(), std::vector<std::string>{});
  // The alert list belongs to the last run, which was the case with a CPF. The missing foreign id
  // therefore needs a run of its own to be seen.
  FPedido.Evento().Clear();
  TDetEvento& det = Novo(teEPECNFe, kChave55, 91).detEvento();
  det.dest().UF = "EX";
  Gerar();
  const std::vector<std::string> alertas = AlertasGerados();
  EXPECT_NE(std::find(alertas.begin(), alertas.end(), Alerta("HP30", "idEstrangeiro", "", "Nenhum valor informado")),
            alertas.end());
}

TEST_F(EventoNFeBordas, AnInterestedActorWithoutAuthorisationTypeAndWithTwoParties) {
  TDetEvento& det = Novo(teAtorInteressadoNFe, kChave55, 91).detEvento();
  det.SetcOrgaoAutor(35);
  det.SettpAutor(TqmtTipoAutor::taEmpresaDestinataria);
  det.SetverAplic("Quil-1.0");
  det.autXML().New()->CNPJCPF = kCNPJDestinatario;
  // Ten digits are filled to the eleven of a CPF: 1234567890 becomes 01234567890. The second party
  // also goes past the limit of one autXML; both are written, and the alert follows.
  det.autXML().New()->CNPJCPF = "1234567890";  // a CPF filled with zeros
  // With this value neither tpAutorizacao nor xCondUso is written, so the detail ends after the
  // parties.
  det.SettpAutorizacao(TAutorizacao::taNaoInformar);
  EXPECT_EQ(Elemento(Gerar(), "detEvento"),
            "<detEvento versao=\"1.00\"><descEvento>Ator interessado na NF-e</descEvento><cOrgaoAutor>35"
            "</cOrgaoAutor><tpAutor>2</tpAutor><verAplic>Quil-1.0</verAplic><autXML><CNPJ>11222333000181</CNPJ>"
            "</autXML><autXML><CPF>01234567890</CPF></autXML></detEvento>");
  EXPECT_EQ(AlertasGerados().back(),
            Alerta("#1", "autXML", "", "Número de ocorrências maior que o máximo permitido - Máximo 1"));

  // A refusal is written as 0 and directly followed by the end of the detail: the condition text
  // goes with permission, not with the mere presence of the type.
  det.SettpAutorizacao(TAutorizacao::taNaoPermite);
  const std::string xml = Gerar();
  EXPECT_NE(xml.find("<tpAutorizacao>0</tpAutorizacao></detEvento>"), std::string::npos);
}

TEST_F(EventoNFeBordas, AccentsStayAfterAnInterestedActorEvent) {
  // Makes a fresh batch with one correction letter and gives its xCorrecao, so the same input can
  // be compared before and after the other event.
  const auto carta = [this] {
    FPedido.Evento().Clear();
    TDetEvento& det = Novo(teCCe).detEvento();
    det.SetxCorrecao("Correção do endereço");
    det.SetxCondUso("");
    return Elemento(Gerar(), "xCorrecao");
  };
  EXPECT_EQ(carta(), "<xCorrecao>Correcao do endereco</xCorrecao>");
  FPedido.Evento().Clear();
  Novo(teAtorInteressadoNFe, kChave55, 91);
  Gerar();
  // The options belong to the request and outlive a run. After the interested actor event, whose
  // condition text has accents, RetirarAcentos reads false, and the two letters that follow keep
  // their accents.
  EXPECT_FALSE(FPedido.Opcoes().RetirarAcentos);
  EXPECT_EQ(carta(), "<xCorrecao>Correção do endereço</xCorrecao>");
  EXPECT_EQ(carta(), "<xCorrecao>Correção do endereço</xCorrecao>");
}

TEST_F(EventoNFeBordas, ADeliveryFailureForAnotherReasonWritesNoJustification) {
  TDetEvento& det = Novo(teInsucessoEntregaNFe, kChave55, 91).detEvento();
  det.SettpMotivo(TtpMotivo::tmRecusa);
  det.SetxJustMotivo("Destinatario recusou a mercadoria");
  det.SetnTentativa(0);
  det.SetUF("SP");
  det.SetdhTentativaEntrega(Momento(3, 15));
  // The expected text below stops before the offset of the zero date, so the check does not depend
  // on it. Day 0 of the date type is 30 December 1899.
  const std::string xml = Gerar();
  EXPECT_EQ(xml.find("xJustMotivo"), std::string::npos);
  // An attempt number of 0 and empty coordinates are left out; a zero date
  // is still a date-time text.
  EXPECT_NE(xml.find("<dhTentativaEntrega>2024-05-03T15:45:00-03:00</dhTentativaEntrega><tpMotivo>2</tpMotivo>"
                     "<hashTentativaEntrega></hashTentativaEntrega><dhHashTentativaEntrega>1899-12-30T00:00:00"),
            std::string::npos)
      << xml;
}

TEST_F(EventoNFeBordas, ATypeWithoutADetailLayoutGetsNoDetEvento) {
  for (const TqmtTpEvento tipo : {teNaoMapeado, teVistoriaSuframa, teEPEC, teEncerramento}) {
    FPedido.Evento().Clear();
    Novo(tipo);
    const std::string xml = Gerar();
    // Searching for the bare name covers the start and the end tag. The next check shows that
    // verEvento is then the last element in infEvento.
    EXPECT_EQ(xml.find("detEvento"), std::string::npos) << TpEventoToStr(tipo);
    EXPECT_NE(xml.find("<verEvento>1.00</verEvento></infEvento>"), std::string::npos);
  }
}

TEST_F(EventoNFeBordas, ManyItemsAndPaymentsAreWrittenWithTheirCountAlerts) {
  TDetEvento& pedido = Novo(tePedProrrog1).detEvento();
  pedido.SetnProt("135240000012345");
  // One item more than the limit of 990, numbered by position. The last one, 991, is still
  // written, so the limit gives an alert and does not cut the list.
  for (int n = 1; n <= 991; ++n) pedido.itemPedido().New()->numItem = n;
  TDetEvento& conciliacao = Novo(teConcFinanceira).detEvento();
  conciliacao.SetverAplic("1");
  // This event comes second in the batch, so its count alert is expected at the very end of the
  // list; the alert about the items lies somewhere before it and has to be searched for.
  for (int n = 1; n <= 101; ++n) conciliacao.detPag().New()->dPag = EncodeDate(2024, 5, 1);
  const std::string xml = Gerar();
  EXPECT_NE(xml.find("<itemPedido numItem=\"991\">"), std::string::npos);
  const std::vector<std::string> alertas = AlertasGerados();
  const std::string maximo = "Número de ocorrências maior que o máximo permitido - Máximo ";
  EXPECT_NE(std::find(alertas.begin(), alertas.end(), Alerta("#1", "itemPedido", "", maximo + "990")), alertas.end());
  EXPECT_EQ(alertas.back(), Alerta("#1", "dePag", "", maximo + "100"));
  size_t pagamentos = 0;
  for (size_t p = xml.find("<detPag>"); p != std::string::npos; p = xml.find("<detPag>", p + 1)) ++pagamentos;
  EXPECT_EQ(pagamentos, 101u);
}

TEST_F(EventoNFeBordas, AnEventWithASignatureCarriesItsBlockAfterInfEvento) {
  // The event is filled by hand because the test needs the collection item, which holds the
  // signature, while NovoEvento returns the data inside it.
  TInfEventoCollectionItem& item = FPedido.Evento().New();
  TInfEvento& inf = item.InfEvento();
  inf.SettpEvento(teManifDestCiencia);
  inf.SetchNFe(kChave55);
  inf.SetcOrgao(91);
  inf.SetCNPJ(kCNPJDestinatario);
  // The reference is checked as stored. nSeqEvento stays at its starting 0 here, so the test does
  // not compare this text with the computed id.
  item.signature().URI = "#ID210210" + kChave55 + "01";
  item.signature().DigestValue = "ZGlnZXN0";
  const std::string xml = Gerar();
  EXPECT_NE(xml.find("</infEvento><Signature xmlns=\"http://www.w3.org/2000/09/xmldsig#\"><SignedInfo>"),
            std::string::npos);
  EXPECT_NE(xml.find("<Reference URI=\"#ID210210" + kChave55 + "01\">"), std::string::npos);
  EXPECT_NE(xml.find("<DigestValue>ZGlnZXN0</DigestValue>"), std::string::npos);
  EXPECT_NE(xml.find("</Signature></evento></envEvento>"), std::string::npos);
}

TEST_F(EventoNFeBordas, EveryRunStartsAfreshAndRecomputesTheIds) {
  TInfEvento& inf = Novo(teManifDestCiencia, "", 91, kCNPJDestinatario);
  Gerar();
  // The second run over the same event must report as many alerts as the first; a larger number
  // would mean that old lines were kept.
  const size_t alertas = FPedido.ListaDeAlertas().Count();
  Gerar();
  EXPECT_EQ(static_cast<size_t>(FPedido.ListaDeAlertas().Count()), alertas);
  // The first runs left a short id in the event. Setting the key has to replace it on the next
  // run, which also clears the alerts about both.
  inf.SetchNFe(kChave55);
  const std::string xml = Gerar();
  EXPECT_EQ(inf.Id(), "ID210210" + kChave55 + "01");
  EXPECT_TRUE(AlertasGerados().empty());
  // The batch is a single line without an XML declaration, so it can be put inside another
  // document as it is.
  EXPECT_EQ(xml.find('\n'), std::string::npos);
  EXPECT_EQ(xml.find("<?xml"), std::string::npos);
  // The interface gives the same text.
  IEventoNFe& pedido = FPedido;
  EXPECT_TRUE(pedido.GerarXml());
  EXPECT_EQ(pedido.XmlEnvio(), xml);
}

TEST_F(EventoNFeBordas, TheAlertPatternComesFromTheOptions) {
  // The pattern is read from the request's options, and the placeholders used in it are replaced
  // by the parts of the alert. No full stop follows here, which shows that it belongs to the
  // default pattern.
  FPedido.Opcoes().FormatoAlerta = "%ID%|%TAG%|%MSG%";
  Novo(teManifDestCiencia, "", 91, kCNPJDestinatario);
  Gerar();
  EXPECT_EQ(AlertasGerados().front(), "HP07|ID|ID de Evento inválido");
}

// --- File names ------------------------------------------------------------------------

TEST_F(EventoNFeBordas, TheFileNamesOfTheRequests) {
  struct Caso {
    TqmtTpEvento Tipo;
    std::string Nome;
  };
  // The number has 13 digits and does not fit in 32 bits, so a narrower type on the way to the
  // file name would show here.
  FPedido.SetidLote(1234567890123);
  const Caso casos[] = {
      {teCCe, "1234567890123-cce.xml"},
      {teCancelamento, "1234567890123-can-eve.xml"},
      {teCancSubst, "1234567890123-can-eve.xml"},
      {teManifDestConfirmacao, "1234567890123-man-des.xml"},
      {teManifDestCiencia, "1234567890123-man-des.xml"},
      {teManifDestDesconhecimento, "1234567890123-man-des.xml"},
      {teManifDestOperNaoRealizada, "1234567890123-man-des.xml"},
      {teEPECNFe, kChave65 + "-ped-epec.xml"},
      {tePedProrrog1, kChave65 + "-ped-prorr.xml"},
      {tePedProrrog2, kChave65 + "-ped-prorr.xml"},
      {teCanPedProrrog1, kChave65 + "-can-prorr.xml"},
      {teCanPedProrrog2, kChave65 + "-can-prorr.xml"},
      {teComprEntregaNFe, kChave65 + "-comp-entr.xml"},
      {teCancComprEntregaNFe, kChave65 + "-can-entr.xml"},
      {teAtorInteressadoNFe, kChave65 + "-ator-inter.xml"},
  };
  // Without events only the names of the batch number can be given.
  for (const Caso& caso : casos) {
    // Names that start with the batch number don't need an event. The others take the key from the
    // list, so with an empty list they raise the error below.
    if (caso.Nome.starts_with("1234567890123"))
      EXPECT_EQ(FPedido.ObterNomeArquivo(caso.Tipo), caso.Nome);
    else
      EXPECT_EQ(test::MessageOf([&] { FPedido.ObterNomeArquivo(caso.Tipo); }), "Nenhum evento informado");
  }
  // Two events with different keys show that the name uses the first one's. The kind of name
  // follows the type passed in, not the type of the events, which are both correction letters.
  Novo(teCCe, kChave65);
  Novo(teCCe, kChave55);
  for (const Caso& caso : casos) EXPECT_EQ(FPedido.ObterNomeArquivo(caso.Tipo), caso.Nome);
  // These types raise an error even though events are present, so a caller needs another way to
  // name their files.
  for (const TqmtTpEvento tipo : {teInsucessoEntregaNFe, teCancInsucessoEntregaNFe, teConcFinanceira,
                                  teCancConcFinanceira, teNaoMapeado, teEncerramento}) {
    EXPECT_THROW(FPedido.ObterNomeArquivo(tipo), EventoException);
    EXPECT_EQ(test::MessageOf([&] { FPedido.ObterNomeArquivo(tipo); }),
              "Obter nome do arquivo de Evento não Implementado!");
  }
}

}  // namespace
}  // namespace quil
