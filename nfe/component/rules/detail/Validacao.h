#pragma once
// The state of one run of the business rules over a document, the rule
// tables' shape and the tests the tables share.
//
// A rule is a row: the authority's code, the condition under which the
// authority rejects the document, and its text. Conditions only read the
// document and the run's inputs; they never raise and never step outside a
// list, whatever the model holds: an empty slot that a program put in a
// list is passed over.
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "foundation/runtime/Currency.h"
#include "foundation/runtime/Types.h"
#include "nfe/model/NFe.h"

namespace quil::regras {

// An exact sum of amounts of four decimals. Its 128 bits take any number
// of the model's amounts without overflow, so a document holding the
// largest amounts is judged, not wrapped around.
class TSoma {
public:
  constexpr TSoma() = default;
  constexpr TSoma(Currency Valor) : FRaw(Valor.Raw()) {}

  constexpr TSoma operator+(TSoma o) const { return FromRaw(FRaw + o.FRaw); }
  constexpr TSoma operator-(TSoma o) const { return FromRaw(FRaw - o.FRaw); }
  TSoma& operator+=(TSoma o) {
    FRaw += o.FRaw;
    return *this;
  }
  constexpr auto operator<=>(const TSoma&) const = default;
  constexpr bool operator==(const TSoma&) const = default;
  // For the comparisons with a tolerance, which work on doubles.
  double ToDouble() const { return static_cast<double>(static_cast<long double>(FRaw) / Currency::Scale); }

private:
  static constexpr TSoma FromRaw(__int128 Raw) {
    TSoma s;
    s.FRaw = Raw;
    return s;
  }
  __int128 FRaw = 0;
};

// One run over one document.
struct TValidacao {
  explicit TValidacao(const TNFe& ANFe) : NFe(ANFe) {}

  const TNFe& NFe;

  // Inputs: the component's configuration, the clock, and whether the access
  // key holds the document's own fields.
  int UFCodigo = 0;
  TqmtTipoAmbiente Ambiente = TqmtTipoAmbiente::taProducao;
  TqmtTipoEmissao FormaEmissao = TqmtTipoEmissao::teNormal;
  // The clock of the configured time zone plus five minutes: lateness and
  // dates in the future compare with it.
  TDateTime Agora = 0;
  bool ChaveConfere = false;

  // The rejections, each followed by CR LF.
  std::string Erros;

  // The sums of the item walk.
  TSoma fsvTotTrib, fsvBC, fsvICMS, fsvICMSDeson, fsvBCST, fsvST, fsvProd, fsvFrete, fsvSeg, fsvDesc, fsvII, fsvIPI,
      fsvPIS, fsvCOFINS, fsvOutro, fsvNF, fsvTotPag, fsvPISST, fsvCOFINSST, fsvFCP, fsvFCPST, fsvFCPSTRet, fsvIPIDevol,
      fsvPISServico, fsvCOFINSServico, fsvICMSMonoReten;
  // Some item is a direct-billing vehicle sale; some item is an import; some
  // item's fuel is consumed in a state other than the issuer's.
  bool FaturamentoDireto = false;
  bool NFImportacao = false;
  bool UFCons = false;

  bool NFCe() const { return NFe.Ide.modelo == 65; }
  bool NFe55() const { return NFe.Ide.modelo == 55; }
  bool Versao4() const { return NFe.infNFe.Versao >= 4; }

  // Sufixo follows the text: an item's number and "]".
  void Rejeitar(std::string_view Mensagem, std::string_view Sufixo = {});
};

// One item as the walk sees it.
struct TItemValidado {
  const TDetCollectionItem& Det;
  // NCM "00" or a service-list code.
  bool bServico;
};

// A row of a rule table; Args are what the rule looks at besides the run
// (an item, one of its batches, an instalment, ...).
template <class... Args>
struct TRegra {
  int Codigo;
  bool (*Rejeita)(const TValidacao& v, const Args&... args);
  std::string_view Mensagem;
};

// Every row of the table whose condition holds adds its text, in order.
template <class... Args, size_t N>
void Aplicar(TValidacao& v, const TRegra<Args...> (&Tabela)[N], std::string_view Sufixo,
             const std::type_identity_t<Args>&... args) {
  for (const TRegra<Args...>& regra : Tabela)
    if (regra.Rejeita(v, args...)) v.Rejeitar(regra.Mensagem, Sufixo);
}

// The codes of a table, in its order.
template <class... Args, size_t N>
std::vector<int> Codigos(const TRegra<Args...> (&Tabela)[N]) {
  std::vector<int> codigos;
  for (const TRegra<Args...>& regra : Tabela) codigos.push_back(regra.Codigo);
  return codigos;
}

// --- The tests the tables share ------------------------------------------------------

// Nothing left after trimming blanks and control characters.
bool Branco(std::string_view Texto);
// The number of digits, counted after keeping digits only and trimming.
int Digitos(std::string_view Texto);
// The state of a municipality code: its first two decimal digits.
int UFDoMunicipio(int cMun);
// An item's texts end with its number.
std::string SufixoItem(const TProd& Prod);
// Value is one of Valores.
template <class E, class... L>
constexpr bool UmDe(E Valor, L... Valores) {
  return ((Valor == Valores) || ...);
}

// --- The parts of a run, in the order they run -----------------------------------------

// Header, issuer, places, carrier, NFC-e and NF-e rules, billing, autXML.
void ValidarDocumento(TValidacao& v);
// The walk over the items: their rules and sums.
void ValidarItens(TValidacao& v);
// The totals against the sums, then the payments.
void ValidarTotais(TValidacao& v);
void ValidarPagamentos(TValidacao& v);

// --- What the tests hold a failing case for ----------------------------------------------

struct TTabelaDeRegras {
  std::string_view Nome;
  std::vector<int> Codigos;
};
// Every table, in the order the rules run.
std::vector<TTabelaDeRegras> TabelasDeRegras();
std::vector<TTabelaDeRegras> TabelasDocumento();
std::vector<TTabelaDeRegras> TabelasItens();
std::vector<TTabelaDeRegras> TabelasTotais();

}  // namespace quil::regras
