/*
 * Looks up event types in one constant table and completes the model's accessors that do more than
 * store a value. The layout name and the display name come from the same search, so a type without
 * a row falls through both in its own way: an empty text for the layout, "Não Definido" for
 * people. The remaining methods supply a default when a value is stored or read, or append an
 * event to the list that will own it.
 */
#include "webservices/EventoModelo.h"

#include <algorithm>
#include <array>

#include "foundation/runtime/NumberText.h"
#include "foundation/runtime/Utf8.h"

namespace quil {

namespace {

// The event types an NF-e knows: the name the layout gives each one, and
// the name shown to people where it differs.
struct TNomeEvento {
  TqmtTpEvento Tipo;
  std::string_view Descricao;
  std::string_view Exibicao;
};

// The lambda keeps the enumerators' short names out of the rest of the namespace, and to_array
// counts the rows, so a new type needs just a new row. An empty third text means that the layout
// name is shown to people as well.
constexpr auto kNomesEvento = [] {
  using enum TqmtTpEvento;
  return std::to_array<TNomeEvento>({
      {teCCe, "Carta de Correcao", "CARTA DE CORREÇÃO ELETRÔNICA"},
      {teCancelamento, "Cancelamento", "CANCELAMENTO DE NF-e"},
      {teManifDestConfirmacao, "Confirmacao da Operacao", "CONFIRMAÇÃO DA OPERAÇÃO"},
      {teManifDestCiencia, "Ciencia da Operacao", "CIÊNCIA DA OPERAÇÃO"},
      {teManifDestDesconhecimento, "Desconhecimento da Operacao", "DESCONHECIMENTO DA OPERAÇÃO"},
      {teManifDestOperNaoRealizada, "Operacao nao Realizada", "OPERAÇÃO NÃO REALIZADA"},
      {teEncerramento, "Encerramento", "ENCERRAMENTO"},
      {teEPEC, "EPEC", ""},
      {teInclusaoCondutor, "Inclusao Condutor", "INCLUSAO CONDUTOR"},
      {teMultiModal, "Registro Multimodal", "REGISTRO MULTIMODAL"},
      {teRegistroPassagem, "Registro de Passagem", "REGISTRO DE PASSAGEM"},
      {teRegistroPassagemBRId, "Registro de Passagem BRId", "REGISTRO DE PASSAGEM BRId"},
      {teEPECNFe, "EPEC", ""},
      {teRegistroCTe, "CT-e Autorizado para NF-e", ""},
      {teRegistroPassagemNFeCancelado, "Registro de Passagem para NF-e Cancelado", ""},
      {teRegistroPassagemNFeRFID, "Registro de Passagem para NF-e RFID", ""},
      {teCTeCancelado, "CT-e Cancelado", ""},
      {teMDFeCancelado, "MDF-e Cancelado", ""},
      {teMDFeCancelado2, "MDF-e Cancelado", ""},
      {teVistoriaSuframa, "Vistoria SUFRAMA", ""},
      {tePedProrrog1, "Pedido de Prorrogacao", ""},
      {tePedProrrog2, "Pedido de Prorrogacao", ""},
      {teCanPedProrrog1, "Cancelamento de Pedido de Prorrogacao", ""},
      {teCanPedProrrog2, "Cancelamento de Pedido de Prorrogacao", ""},
      {teEventoFiscoPP1, "Evento Fisco", ""},
      {teEventoFiscoPP2, "Evento Fisco", ""},
      {teEventoFiscoCPP1, "Evento Fisco", ""},
      {teEventoFiscoCPP2, "Evento Fisco", ""},
      {teRegistroPassagemNFe, "Registro de Passagem NF-e", "REGISTRO DE PASSAGEM NF-e"},
      {teConfInternalizacao, "Confirmacao de Internalizacao da Mercadoria na SUFRAMA", ""},
      {teCTeAutorizado, "CT-e Autorizado", ""},
      {teMDFeAutorizado, "MDF-e Autorizado", ""},
      {teMDFeAutorizado2, "MDF-e Autorizado", ""},
      {teCancSubst, "Cancelamento por substituicao", ""},
      {teComprEntrega, "Comprovante de Entrega do CT-e", ""},
      {teComprEntregaNFe, "Comprovante de Entrega da NF-e", ""},
      {teCancComprEntregaNFe, "Cancelamento Comprovante de Entrega da NF-e", ""},
      {teAtorInteressadoNFe, "Ator interessado na NF-e", ""},
      {teInsucessoEntregaNFe, "Insucesso na Entrega da NF-e", ""},
      {teCancInsucessoEntregaNFe, "Cancelamento Insucesso na Entrega da NF-e", ""},
      {teConcFinanceira, "ECONF", ""},
      {teCancConcFinanceira, "Cancelamento Conciliação Financeira", ""},
  });
}();

// Null stands for a type without a row, such as teNaoMapeado, so callers test before use.
// Otherwise the pointer leads into the constant table and stays valid for the whole run; with two
// rows for one type the first would win.
const TNomeEvento* NomeEvento(TqmtTpEvento Tipo) {
  const auto it = std::find_if(kNomesEvento.begin(), kNomesEvento.end(),
                               [Tipo](const TNomeEvento& nome) { return nome.Tipo == Tipo; });
  return it == kNomesEvento.end() ? nullptr : &*it;
}

}  // namespace

// The default is applied only when this setter runs. FCondUso starts empty, so whoever builds a
// correction letter has to call it, if only with an empty text.
void TDetEvento::SetxCondUso(std::string_view AValue) { FCondUso = AValue.empty() ? CONDICAO_USO_CCE : AValue; }

int TInfEvento::cOrgao() const {
  // Zero means "not set", so a stored code wins over the key. With nothing stored, a key that
  // begins with "3519" gives 35.
  if (FcOrgao != 0) return FcOrgao;
  return StrToIntDef(Copy(FChave, 1, 2), 0);
}

std::string TInfEvento::DescEvento() const {
  const TNomeEvento* nome = NomeEvento(FTpEvento);
  return nome != nullptr ? std::string(nome->Descricao) : std::string();
}

std::string TInfEvento::TipoEvento() const { return TpEventoToStr(FTpEvento); }

std::string TInfEvento::DescricaoTipoEvento(TqmtTpEvento TipoEvento) {
  const TNomeEvento* nome = NomeEvento(TipoEvento);
  if (nome == nullptr) return "Não Definido";
  // teCancelamento has a text of its own, "CANCELAMENTO DE NF-e"; teEPEC has none and falls back
  // to "EPEC".
  return std::string(nome->Exibicao.empty() ? nome->Descricao : nome->Exibicao);
}

TInfEventoCollectionItem& TInfEventoCollection::New() {
  auto item = std::make_unique<TInfEventoCollectionItem>();
  // The list takes the pointer before the unique_ptr lets go of it: should Add throw, the item is
  // still freed. After release() the list is the sole owner.
  TLista::Add(item.get());
  return *item.release();
}

}  // namespace quil
