#pragma once
// A whole document's walks are thousands of instantiations: the test programs
// that take them link the ones walk/ModelWalkNFe.cpp compiles once.
#include "tests/nfe/model/ModelWalk.h"

namespace quil::modeltest {

extern template void Flatten<TNFe>(const TNFe&, const std::string&, Flat&);
extern template Flat Flatten<TNFe>(const TNFe&);
extern template void Shape<TNFe>(const TNFe&, TNFe&);

}  // namespace quil::modeltest
