#include "app/UnAtualizarSistema.h"

#include "app/AppMessages.h"
#include "app/Globals.h"
#include "app/UnMain.h"
#include "foundation/runtime/Format.h"
#include "foundation/runtime/Utf8.h"
#include "platform/win/ShellApi.h"

namespace quil::app {

TFmAtualizarSistema* FmAtualizarSistema = nullptr;

TFmAtualizarSistema::TFmAtualizarSistema() {
  SetCaption(SCaptionAtualizar);
  SetBorderStyle(TFormBorderStyle::ToolWindow);
  SetBorderIcons(0);
  SetClientWidth(401);
  SetClientHeight(179);
  SetPosition(TFormPosition::MainFormCenter);

  Label4.SetText("NOVA VERSÃO DISPONIVEL");
  Label4.SetBounds(0, 8, 401, 24);
  Label4.SetTextAlign(TTextAlign::Center);
  Label4.SetFont({.Family = "", .Size = 14, .Bold = true, .Italic = false, .Underline = false, .Color = 0xFFC00000});
  Label_VersaoATual.SetBounds(0, 36, 401, 18);
  Label_VersaoATual.SetTextAlign(TTextAlign::Center);
  Label_VersaoDisponivel.SetBounds(0, 56, 401, 18);
  Label_VersaoDisponivel.SetTextAlign(TTextAlign::Center);
  Label_VersaoDisponivel.SetFont({.Bold = true});
  Button1.SetText("CLIQUE AQUI PARA BAIXAR NOVA VERSÃO");
  Button1.SetBounds(60, 82, 281, 32);
  Button1.OnClick = [this](TObject* Sender) { Button1Click(Sender); };
  Label_Link.SetBounds(8, 118, 385, 18);
  Label_Link.SetTextAlign(TTextAlign::Center);
  Label_Link.SetFont({.Family = "", .Size = 8, .Bold = false, .Italic = false, .Underline = true, .Color = 0xFF0000FF});
  Button2.SetText("Sair");
  Button2.SetBounds(150, 142, 101, 30);
  Button2.OnClick = [this](TObject* Sender) { Button2Click(Sender); };
  OnClose = [this](TObject* Sender, TCloseAction& Action) { FormClose(Sender, Action); };
}

void TFmAtualizarSistema::Button1Click(TObject*) {
  // Blanks around the address, as typed into the server's table, are no
  // part of it; blanks or accents inside it (a file name's) go encoded.
  const std::string link = Trim(Label_Link.Text());
  const std::string endereco = EncodeWebAddress(link);
  // Only a web address goes to the desktop's handler. One that is not, or
  // that the handler fails to open, is told and the notice stays, "Sair"
  // still at hand: leaving would promise a download that never starts.
  if (!IsWebAddress(endereco)) {
    MessageDlg(Format(SLinkNaoAberto, {link}), mtError, {mbOK});
    return;
  }
  MessageDlg(std::string(SAtualizarAviso), mtInformation, {mbOK});
  if (!ShellOpen(endereco, SW_SHOWMAXIMIZED)) {
    MessageDlg(Format(SLinkNaoAberto, {link}), mtError, {mbOK});
    return;
  }
  FmMain->Close();
}

void TFmAtualizarSistema::Button2Click(TObject*) { FmMain->Close(); }

void TFmAtualizarSistema::FormClose(TObject*, TCloseAction&) {
  // The window has no close button, but the desktop can still close it:
  // that leaves too, there being no way back to the old build.
  if (FmMain->Visible()) FmMain->Close();
}

}  // namespace quil::app
