#pragma once
// A window holding one memo; it exists for the whole run and is never
// shown.
#include "platform/ui/Forms.h"

namespace quil::app {

class TFmNovaVersao : public TForm {
public:
  TFmNovaVersao();
  TMemo Memo1{*this};
  void FormShow(TObject* Sender);
};

}  // namespace quil::app
