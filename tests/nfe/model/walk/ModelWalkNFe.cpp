/*
 * Explicitly instantiates Flatten and Shape for TNFe, so their code is emitted here.
 */
#include "tests/nfe/model/ModelWalkNFe.h"

namespace quil::modeltest {

template void Flatten<TNFe>(const TNFe&, const std::string&, Flat&);
template Flat Flatten<TNFe>(const TNFe&);
template void Shape<TNFe>(const TNFe&, TNFe&);

}  // namespace quil::modeltest
