/*
 * Builds a 400 by 300 window whose memo fills the client area; its show event is connected to an
 * empty handler.
 */
#include "app/UnNovaVersao.h"

#include "app/AppMessages.h"
#include "app/Globals.h"

namespace quil::app {

TFmNovaVersao* FmNovaVersao = nullptr;

TFmNovaVersao::TFmNovaVersao() {
  SetCaption(SCaptionNovaVersao);
  SetClientWidth(400);
  SetClientHeight(300);
  Memo1.SetAlign(TAlignLayout::Client);
  OnShow = [this](TObject* Sender) { FormShow(Sender); };
}

void TFmNovaVersao::FormShow(TObject*) {}

}  // namespace quil::app
