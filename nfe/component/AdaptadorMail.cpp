/*
 * Builds the adapter with the TQuilMail it owns, so Mail() has an object.
 */
#include "nfe/component/AdaptadorMail.h"

namespace quil {

TAdaptadorMail::TAdaptadorMail(TComponent* AOwner) : TDFeMail(AOwner), FMail(std::make_unique<TQuilMail>()) {}

TAdaptadorMail::~TAdaptadorMail() = default;

}  // namespace quil
