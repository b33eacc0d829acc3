/*
 * Gives a new document Brazil as the country of the issuer and the recipient; the pick-up and
 * delivery places keep cPais 0.
 */
#include "nfe/model/NFe.h"

namespace quil {

TNFe::TNFe() {
  Emit.EnderEmit.cPais = 1058;
  Emit.EnderEmit.xPais = "BRASIL";
  Dest.EnderDest.cPais = 1058;
  Dest.EnderDest.xPais = "BRASIL";
}

}  // namespace quil
