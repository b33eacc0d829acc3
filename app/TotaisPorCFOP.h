#pragma once
// The totals of the month's invoices per CFOP: the item values of every
// document loaded into the NF-e component, summed per operation code in the
// order the codes are first met, and the short lines the month report shows.
#include <string_view>

#include "foundation/runtime/Currency.h"
#include "foundation/runtime/StringList.h"

namespace quil {

class TQuilNFe;

namespace app {

// Dest becomes one "CFOP=total" entry per code (the total as the locale
// writes money). An item's value is vProd, less vDesc with
// ConsideraDesconto, plus vFrete, vSeg and vOutro with
// IncluirFreteSeguroOutros. Each item's CFOP is trimmed in the model itself,
// and one without a code is counted (and kept) as "SEM_CFOP". Without a
// component or documents Dest is only emptied.
void SomarTotaisPorCFOP_ToStrings(TQuilNFe* QuilNFe1, TStrings& Dest, bool ConsideraDesconto,
                                  bool IncluirFreteSeguroOutros);

// Adds Valor to CFOP's entry of Dest (names compared ignoring case),
// appending the entry when there is none; nothing for an empty CFOP.
void _AcumularCFOP(std::string_view CFOP, Currency Valor, TStrings& Dest);

// Dest becomes one line "CFOP <code>: R$ <total>" per entry of Src, the
// total with thousands separator and two decimals in the locale.
void FormatarSaidaBonita(const TStrings& Src, TStrings& Dest);

}  // namespace app
}  // namespace quil
