#pragma once
// The notice that a newer build must be installed: open its download link
// and leave, or just leave.
#include "platform/ui/Forms.h"

namespace quil::app {

class TFmAtualizarSistema : public TForm {
public:
  TFmAtualizarSistema();

  TLabel Label4{*this};
  TLabel Label_VersaoATual{*this};
  TLabel Label_VersaoDisponivel{*this};
  TButton Button1{*this};
  TLabel Label_Link{*this};
  TButton Button2{*this};

  void Button1Click(TObject* Sender);
  void Button2Click(TObject* Sender);
  void FormClose(TObject* Sender, TCloseAction& Action);
};

}  // namespace quil::app
