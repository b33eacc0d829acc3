#pragma once
// Readings of values that several groups of the NF-e writer share.
#include "foundation/runtime/Currency.h"

namespace quil::detail {

// A value above zero: the groups that write a value only when there is one.
inline bool Positivo(Currency Valor) { return Valor > Currency(0); }

}  // namespace quil::detail
