#pragma once
// One NF-e event as the request and the return share it: the event itself
// (TInfEvento) with its type-specific detail (TDetEvento) and the groups of
// the detail, the authority's answer to it (TRetInfEvento), and the items
// of a request (TInfEventoCollection) that hold an event, its signature and
// its answer. The event, its detail and the list are what the document
// component works through (IInfEvento, IDetEvento, IInfEventoCollection).
//
// Every object starts with empty texts, zero numbers and dates, and each
// code at its type's first value. The lists own their items; a detail's
// lists and the request's options are replaced by handing over a new
// object, which the holder takes over and frees the old one.
#include <memory>
#include <string>
#include <string_view>

#include "foundation/runtime/Currency.h"
#include "foundation/runtime/Types.h"
#include "foundation/util/QuilBase.h"
#include "nfe/component/NFeInterfaces.h"
#include "nfe/model/ConversaoDFe.h"
#include "nfe/model/ConversaoNFe.h"
#include "nfe/model/ModelBase.h"
#include "webservices/EventoAutXML.h"
#include "xml/Signature.h"

namespace quil {

// The conditions of use that a correction letter declares; an empty text
// given to xCondUso stores this one.
inline constexpr std::string_view CONDICAO_USO_CCE =
    "A Carta de Correcao e disciplinada pelo paragrafo 1o-A do art. 7o do Convenio S/N, de 15 de dezembro de 1970 "
    "e pode ser utilizada para regularizacao de erro ocorrido na emissao de documento fiscal, desde que o erro nao "
    "esteja relacionado com: I - as variaveis que determinam o valor do imposto tais como: base de calculo, "
    "aliquota, diferenca de preco, quantidade, valor da operacao ou da prestacao; II - a correcao de dados "
    "cadastrais que implique mudanca do remetente ou do destinatario; III - a data de emissao ou de saida.";

// The recipient of a contingency pre-authorisation (EPEC).
class TDestinatario : public TModelAssign<TDestinatario> {
public:
  std::string UF;
  std::string CNPJCPF;
  std::string idEstrangeiro;
  std::string IE;
};

// An item whose deadline an extension request asks to extend.
class TitemPedidoCollectionItem : public TModelAssign<TitemPedidoCollectionItem> {
public:
  Currency qtdeItem;
  int numItem = 0;
};
class TitemPedidoCollection : public TModelCollection<TitemPedidoCollectionItem> {};

// A payment that a financial reconciliation declares.
class TdetPagCollectionItem : public TModelAssign<TdetPagCollectionItem> {
public:
  TqmtIndicadorPagamento indPag = TqmtIndicadorPagamento::ipVista;
  TqmtFormaPagamento tPag = TqmtFormaPagamento::fpDinheiro;
  std::string xPag;
  Currency vPag;
  TDateTime dPag = 0;
  std::string CNPJPag;
  std::string UFPag;
  std::string CNPJIF;
  TqmtBandeiraCartao tBand = TqmtBandeiraCartao::bcVisa;
  std::string cAut;
  std::string CNPJReceb;
  std::string UFReceb;
};
class TdetPagCollection : public TModelCollection<TdetPagCollectionItem> {};

// The detEvento group: every field any event type may carry.
class TDetEvento : public IDetEvento {
public:
  std::string versao() const override { return Fversao; }
  void Setversao(std::string_view AValue) override { Fversao = AValue; }
  std::string descEvento() const override { return FDescEvento; }
  void SetdescEvento(std::string_view AValue) override { FDescEvento = AValue; }
  std::string xCorrecao() const override { return FCorrecao; }
  void SetxCorrecao(std::string_view AValue) override { FCorrecao = AValue; }
  std::string xCondUso() const override { return FCondUso; }
  // An empty text stores CONDICAO_USO_CCE.
  void SetxCondUso(std::string_view AValue) override;
  std::string nProt() const override { return FnProt; }
  void SetnProt(std::string_view AValue) override { FnProt = AValue; }
  std::string xJust() const override { return FxJust; }
  void SetxJust(std::string_view AValue) override { FxJust = AValue; }

  int cOrgaoAutor() const { return FcOrgaoAutor; }
  void SetcOrgaoAutor(int AValue) { FcOrgaoAutor = AValue; }
  TqmtTipoAutor tpAutor() const { return FtpAutor; }
  void SettpAutor(TqmtTipoAutor AValue) { FtpAutor = AValue; }
  std::string verAplic() const { return FverAplic; }
  void SetverAplic(std::string_view AValue) { FverAplic = AValue; }

  // The contingency pre-authorisation.
  TDateTime dhEmi() const { return FdhEmi; }
  void SetdhEmi(TDateTime AValue) { FdhEmi = AValue; }
  TqmtTipoNFe tpNF() const { return FtpNF; }
  void SettpNF(TqmtTipoNFe AValue) { FtpNF = AValue; }
  std::string IE() const { return FIE; }
  void SetIE(std::string_view AValue) { FIE = AValue; }
  TDestinatario& dest() { return Fdest; }
  const TDestinatario& dest() const { return Fdest; }
  Currency vNF() const { return FvNF; }
  void SetvNF(Currency AValue) { FvNF = AValue; }
  Currency vICMS() const { return FvICMS; }
  void SetvICMS(Currency AValue) { FvICMS = AValue; }
  Currency vST() const { return FvST; }
  void SetvST(Currency AValue) { FvST = AValue; }

  // The deadline extension and its cancellation.
  TitemPedidoCollection& itemPedido() { return *FitemPedido; }
  const TitemPedidoCollection& itemPedido() const { return *FitemPedido; }
  void SetitemPedido(TitemPedidoCollection* AValue) { FitemPedido.Adopt(AValue); }
  std::string idPedidoCancelado() const { return FidPedidoCancelado; }
  void SetidPedidoCancelado(std::string_view AValue) { FidPedidoCancelado = AValue; }

  // The cancellation by substitution.
  std::string chNFeRef() const { return FchNFeRef; }
  void SetchNFeRef(std::string_view AValue) { FchNFeRef = AValue; }

  // The delivery proof.
  TDateTime dhEntrega() const { return FdhEntrega; }
  void SetdhEntrega(TDateTime AValue) { FdhEntrega = AValue; }
  std::string nDoc() const { return FnDoc; }
  void SetnDoc(std::string_view AValue) { FnDoc = AValue; }
  std::string xNome() const { return FxNome; }
  void SetxNome(std::string_view AValue) { FxNome = AValue; }
  double latGPS() const { return FlatGPS; }
  void SetlatGPS(double AValue) { FlatGPS = AValue; }
  double longGPS() const { return FlongGPS; }
  void SetlongGPS(double AValue) { FlongGPS = AValue; }
  std::string hashComprovante() const { return FhashComprovante; }
  void SethashComprovante(std::string_view AValue) { FhashComprovante = AValue; }
  TDateTime dhHashComprovante() const { return FdhHashComprovante; }
  void SetdhHashComprovante(TDateTime AValue) { FdhHashComprovante = AValue; }

  // The protocol of the event that a cancelling event cancels.
  std::string nProtEvento() const { return FnProtEvento; }
  void SetnProtEvento(std::string_view AValue) { FnProtEvento = AValue; }

  // The interested actor.
  evento::TautXMLCollection& autXML() { return *FautXML; }
  const evento::TautXMLCollection& autXML() const { return *FautXML; }
  void SetautXML(evento::TautXMLCollection* AValue) { FautXML.Adopt(AValue); }
  TAutorizacao tpAutorizacao() const { return FtpAutorizacao; }
  void SettpAutorizacao(TAutorizacao AValue) { FtpAutorizacao = AValue; }

  // The delivery failure.
  TDateTime dhTentativaEntrega() const { return FdhTentativaEntrega; }
  void SetdhTentativaEntrega(TDateTime AValue) { FdhTentativaEntrega = AValue; }
  int nTentativa() const { return FnTentativa; }
  void SetnTentativa(int AValue) { FnTentativa = AValue; }
  TtpMotivo tpMotivo() const { return FtpMotivo; }
  void SettpMotivo(TtpMotivo AValue) { FtpMotivo = AValue; }
  std::string xJustMotivo() const { return FxJustMotivo; }
  void SetxJustMotivo(std::string_view AValue) { FxJustMotivo = AValue; }
  std::string hashTentativaEntrega() const { return FhashTentativaEntrega; }
  void SethashTentativaEntrega(std::string_view AValue) { FhashTentativaEntrega = AValue; }
  TDateTime dhHashTentativaEntrega() const { return FdhHashTentativaEntrega; }
  void SetdhHashTentativaEntrega(TDateTime AValue) { FdhHashTentativaEntrega = AValue; }
  std::string UF() const { return FUF; }
  void SetUF(std::string_view AValue) { FUF = AValue; }

  // The financial reconciliation.
  TdetPagCollection& detPag() { return *FdetPag; }
  const TdetPagCollection& detPag() const { return *FdetPag; }
  void SetdetPag(TdetPagCollection* AValue) { FdetPag.Adopt(AValue); }

private:
  std::string Fversao;
  std::string FDescEvento;
  std::string FCorrecao;
  std::string FCondUso;
  std::string FnProt;
  std::string FxJust;
  int FcOrgaoAutor = 0;
  TqmtTipoAutor FtpAutor = TqmtTipoAutor::taEmpresaEmitente;
  std::string FverAplic;
  TDateTime FdhEmi = 0;
  TqmtTipoNFe FtpNF = TqmtTipoNFe::tnEntrada;
  std::string FIE;
  TDestinatario Fdest;
  Currency FvNF;
  Currency FvICMS;
  Currency FvST;
  TAdoptedList<TitemPedidoCollection> FitemPedido;
  std::string FidPedidoCancelado;
  std::string FchNFeRef;
  TDateTime FdhEntrega = 0;
  std::string FnDoc;
  std::string FxNome;
  double FlatGPS = 0;
  double FlongGPS = 0;
  std::string FhashComprovante;
  TDateTime FdhHashComprovante = 0;
  std::string FnProtEvento;
  TAdoptedList<evento::TautXMLCollection> FautXML;
  TAutorizacao FtpAutorizacao = TAutorizacao::taNaoPermite;
  TDateTime FdhTentativaEntrega = 0;
  int FnTentativa = 0;
  TtpMotivo FtpMotivo = TtpMotivo::tmNaoEncontrado;
  std::string FxJustMotivo;
  std::string FhashTentativaEntrega;
  TDateTime FdhHashTentativaEntrega = 0;
  std::string FUF;
  TAdoptedList<TdetPagCollection> FdetPag;
};

// The infEvento group of one event.
class TInfEvento : public IInfEvento {
public:
  // "ID", the event code, the key's digits and the sequence number of at
  // least two digits; the request's writer computes it.
  std::string Id() const override { return FID; }
  void SetId(std::string_view AValue) override { FID = AValue; }
  TqmtTipoAmbiente tpAmb() const { return FtpAmbiente; }
  void SettpAmb(TqmtTipoAmbiente AValue) { FtpAmbiente = AValue; }
  TqmtTipoAmbiente tpAmbiente() const override { return tpAmb(); }
  void SettpAmbiente(TqmtTipoAmbiente AValue) override { SettpAmb(AValue); }
  // The author's CNPJ or CPF.
  std::string CNPJ() const override { return FCNPJ; }
  void SetCNPJ(std::string_view AValue) override { FCNPJ = AValue; }
  // The stored code, or, while it is 0, the first two characters of the
  // key as a number (0 when they are none).
  int cOrgao() const override;
  void SetcOrgao(int AValue) override { FcOrgao = AValue; }
  // The document's access key as stored.
  std::string chNFe() const override { return FChave; }
  void SetchNFe(std::string_view AValue) override { FChave = AValue; }
  TDateTime dhEvento() const override { return FDataEvento; }
  void SetdhEvento(TDateTime AValue) override { FDataEvento = AValue; }
  TqmtTpEvento tpEvento() const override { return FTpEvento; }
  void SettpEvento(TqmtTpEvento AValue) override { FTpEvento = AValue; }
  int nSeqEvento() const override { return FnSeqEvento; }
  void SetnSeqEvento(int AValue) override { FnSeqEvento = AValue; }
  std::string versaoEvento() const override { return FVersaoEvento; }
  void SetversaoEvento(std::string_view AValue) override { FVersaoEvento = AValue; }
  TDetEvento& detEvento() override { return FDetEvento; }
  const TDetEvento& detEvento() const { return FDetEvento; }

  // The name the layout gives the event type ("Cancelamento"); '' for a
  // type it does not name.
  std::string DescEvento() const;
  // The six-digit code of the event type; '' when it has none.
  std::string TipoEvento() const;
  // The name of any event type as shown to people ("CANCELAMENTO DE NF-e");
  // "Não Definido" for a type without one.
  static std::string DescricaoTipoEvento(TqmtTpEvento TipoEvento);

private:
  std::string FID;
  TqmtTipoAmbiente FtpAmbiente = TqmtTipoAmbiente::taProducao;
  std::string FCNPJ;
  int FcOrgao = 0;
  std::string FChave;
  TDateTime FDataEvento = 0;
  TqmtTpEvento FTpEvento = TqmtTpEvento::teNaoMapeado;
  int FnSeqEvento = 0;
  std::string FVersaoEvento;
  TDetEvento FDetEvento;
};

// A key that a reply event reports as pending.
class TRetchNFePendCollectionItem : public TModelAssign<TRetchNFePendCollectionItem> {
public:
  std::string ChavePend;
};
class TRetchNFePendCollection : public TModelCollection<TRetchNFePendCollectionItem> {};

// One infEvento of the authority's reply.
class TRetInfEvento : public TModelAssign<TRetInfEvento> {
public:
  std::string Id;
  // The full name of the file the processed event was saved in.
  std::string NomeArquivo;
  TqmtTipoAmbiente tpAmb = TqmtTipoAmbiente::taProducao;
  std::string verAplic;
  int cOrgao = 0;
  int cStat = 0;
  std::string xMotivo;
  std::string chNFe;
  TqmtTpEvento tpEvento = TqmtTpEvento::teNaoMapeado;
  std::string xEvento;
  int nSeqEvento = 0;
  std::string CNPJDest;
  std::string emailDest;
  int cOrgaoAutor = 0;
  TDateTime dhRegEvento = 0;
  std::string nProt;
  TRetchNFePendCollection chNFePend;
  // The answer's infEvento element as read, in UTF-8 as every text.
  std::string XML;
};

// One event of a request, with its signature and the authority's answer.
class TInfEventoCollectionItem : public IInfEventoCollectionItem {
public:
  TInfEvento& InfEvento() override { return FInfEvento; }
  const TInfEvento& InfEvento() const { return FInfEvento; }
  TSignature& signature() { return Fsignature; }
  const TSignature& signature() const { return Fsignature; }
  TRetInfEvento& RetInfEvento() { return FRetInfEvento; }
  const TRetInfEvento& RetInfEvento() const { return FRetInfEvento; }
  // The event's XML text as it was read.
  const std::string& XML() const { return FXML; }
  void SetXML(std::string_view AValue) { FXML = AValue; }

private:
  TInfEvento FInfEvento;
  TSignature Fsignature;
  TRetInfEvento FRetInfEvento;
  std::string FXML;
};

// The events of a request, in order; the list owns them, and assigning a
// list copies its events.
class TInfEventoCollection : public TQuilObjectList<TInfEventoCollectionItem>, public IInfEventoCollection {
  using TLista = TQuilObjectList<TInfEventoCollectionItem>;

public:
  TInfEventoCollection() : TLista(true) {}

  // Appends an empty event and returns it.
  TInfEventoCollectionItem& New() override;
  TInfEventoCollectionItem& Add() { return New(); }
  using TLista::Add;
  TInfEventoCollectionItem& Items(int Index) override { return *TLista::Items(Index); }
  const TInfEventoCollectionItem& Items(int Index) const { return *TLista::Items(Index); }
  int Count() const override { return TLista::Count(); }
  void Clear() override { TLista::Clear(); }
};

}  // namespace quil
