/*
 * Adds up item values per CFOP with the list itself as the accumulator: each running total lives
 * as text in a name=value entry, parsed back and rewritten for every item, and the formatter later
 * reads those same entries.
 */
#include "app/TotaisPorCFOP.h"

#include "foundation/runtime/Format.h"
#include "foundation/runtime/NumberText.h"
#include "foundation/runtime/Utf8.h"
#include "nfe/component/QuilNFe.h"

namespace quil::app {

namespace {

// The entry's money text read back; 0 when it does not read.
Currency ValorDaEntrada(const TStrings& Lista, int Indice) {
  Currency valor;
  if (!TryStrToCurr(Lista.ValueFromIndex(Indice), valor)) valor = Currency();
  return valor;
}

}  // namespace

void SomarTotaisPorCFOP_ToStrings(TQuilNFe* QuilNFe1, TStrings& Dest, bool ConsideraDesconto,
                                  bool IncluirFreteSeguroOutros) {
  // Emptied before the null check, so a missing component leaves no earlier totals behind.
  Dest.Clear();
  if (!QuilNFe1) return;
  TNotasFiscais& notas = QuilNFe1->NotasFiscais();
  for (int n = 0; n < notas.Count(); ++n) {
    TDetCollection& itens = notas[n].NFe().Det;
    for (int i = 0; i < itens.Count(); ++i) {
      TProd& prod = itens[i]->Prod;
      std::string cfop = Trim(prod.CFOP);
      if (cfop.empty()) cfop = "SEM_CFOP";
      prod.setCFOP(cfop);
      // With vProd 100, vDesc 10 and vFrete 5, both flags give 95, and the discount alone gives
      // 90.
      Currency valor = prod.vProd;
      if (ConsideraDesconto) valor -= prod.vDesc;
      if (IncluirFreteSeguroOutros) valor += prod.vFrete + prod.vSeg + prod.vOutro;
      _AcumularCFOP(cfop, valor, Dest);
    }
  }
}

void _AcumularCFOP(std::string_view CFOP, Currency Valor, TStrings& Dest) {
  if (CFOP.empty()) return;
  const int indice = Dest.IndexOfName(CFOP);
  // A known code is rewritten in place, 100 plus 50 becoming 150, which keeps the first-met order.
  if (indice < 0)
    Dest.Add(std::string(CFOP) + "=" + CurrToStr(Valor));
  else
    Dest.SetValueFromIndex(indice, CurrToStr(ValorDaEntrada(Dest, indice) + Valor));
}

void FormatarSaidaBonita(const TStrings& Src, TStrings& Dest) {
  // Src must be a different list from Dest, since this clearing comes before Src is read.
  Dest.Clear();
  for (int i = 0; i < Src.Count(); ++i)
    Dest.Add(Format("CFOP %s: R$ %s", {Src.Names(i), FormatFloat("#,##0.00", ValorDaEntrada(Src, i).ToLongDouble())}));
}

}  // namespace quil::app
