#pragma once
// The fiscal-integrator client that the web services of a document
// component may go through. The document component only keeps the reference
// and hears of the client's removal; the client itself belongs to the web
// service layer.
#include "foundation/util/QuilBase.h"

namespace quil {

class TDFeIntegrador : public TQuilComponent {
public:
  using TQuilComponent::TQuilComponent;
};

}  // namespace quil
