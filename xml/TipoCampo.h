#pragma once
// Field kinds of the older text generator and reader. The code tables offer
// it with their own enumerations; it lives here because the generator and
// the reader stand below them.
#include <cstdint>

namespace quil {

enum class TqmtTipoCampo : std::uint8_t {
  tcStr,
  tcInt,
  tcDat,
  tcDatHor,
  tcEsp,
  tcDe2,
  tcDe3,
  tcDe4,
  tcDe5,
  tcDe6,
  tcDe7,
  tcDe8,
  tcDe10,
  tcHor,
  tcDatCFe,
  tcHorCFe,
  tcDatVcto,
  tcDatHorCFe,
  tcBoolStr,
  tcStrOrig,
  tcNumStr,
  tcInt64,
  tcDe1,
  tcDatBol
};

}  // namespace quil
