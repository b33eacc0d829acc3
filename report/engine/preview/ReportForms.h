#pragma once
// The report engine's small windows: the base of its modal windows, the
// progress window, the password prompt, the window a dialog page stands in
// and the prompt of an inheritance that meets duplicate names. Their texts
// come from the message table by number; a number the table lacks shows as
// the number itself. The engine reaches them through the host services
// (HostServices.h), which qdzStartHostServices serves with these.
#include <string>

#include "platform/ui/Forms.h"
#include "report/engine/core/HostServices.h"

namespace quil {

// The base of the engine's modal windows (the preview window among them).
class TqdzForm : public TForm {
public:
  TqdzForm() = default;

  // Clears FormClosed, then the framework's modal run; its result.
  TModalResult ShowModal();
  // A hook for windows that look at the result before it is returned.
  virtual void PeekLastModalResult() {}
  bool FormClosed() const { return FFormClosed; }
  void SetFormClosed(bool Value) { FFormClosed = Value; }

private:
  bool FFormClosed = false;
};

// Where a window the engine asks for at Value appears.
TFormPosition qdzFormPosition(TqdzWindowPosition Value);

class TqdzProgress : public TqdzForm, public TqdzProgressWindow {
public:
  TqdzProgress();

  void Execute(int MaxValue, const std::string& Msg, bool Canceled, bool Progress) override;
  int Position() const override { return FPosition; }
  void SetPosition(int Value) override;
  void Reset() override { SetPosition(0); }
  void Tick() override;
  std::string Message() const override { return FMessage; }
  void SetMessage(const std::string& Value) override;
  bool Terminated() const override { return FTerminated; }
  void SetTerminated(bool Value) override;
  bool ShowProgress() const { return FShowProgress; }
  void SetShowProgress(bool Value);

  TPanel Panel1{*this};
  TLabel LMessage{Panel1};
  TProgressBar Bar{Panel1};
  TButton CancelB{Panel1};

private:
  bool FTerminated = false;
  int FPosition = 0;
  std::string FMessage;
  bool FShowProgress = false;
};

class TqdzPasswordForm : public TqdzForm {
public:
  TqdzPasswordForm();

  TImage Image1{*this};
  TLabel PasswordL{*this};
  TEdit PasswordE{*this};
  TButton OkB{*this};
  TButton CancelB{*this};
};

class TqdzDialogForm : public TqdzForm, public TqdzDialogWindow {
public:
  // Thread-safe when Owner's Tag is 318; the form itself has no owner and
  // starts empty.
  explicit TqdzDialogForm(const TComponent* Owner = nullptr);

  bool ThreadSafe() const override { return FThreadSafe; }
  int Left() const override { return Bounds().Left; }
  int Top() const override { return Bounds().Top; }
  int Width() const override { return TForm::Width(); }
  int Height() const override { return TForm::Height(); }
  void SetBounds(int ALeft, int ATop, int AWidth, int AHeight) override;
  int ClientWidth() const override { return TForm::ClientWidth(); }
  int ClientHeight() const override { return TForm::ClientHeight(); }
  void SetClientWidth(int Value) override { TForm::SetClientWidth(Value); }
  void SetClientHeight(int Value) override { TForm::SetClientHeight(Value); }
  std::string Caption() const override { return TForm::Caption(); }
  void SetCaption(const std::string& Value) override { TForm::SetCaption(Value); }
  void SetColor(uint32_t Value) override;
  void SetBorder(TqdzWindowBorder Value) override;
  void SetPosition(TqdzWindowPosition Value) override;
  void SetWindowState(TqdzWindowState Value) override;
  int ModalResult() const override { return TForm::ModalResult(); }
  void SetModalResult(int Value) override { TForm::SetModalResult(Value); }
  bool Visible() const override { return TForm::Visible(); }
  void Show() override { TForm::Show(); }
  void Hide() override { TForm::Hide(); }
  void Close() override { TForm::Close(); }
  int ShowModal() override { return TqdzForm::ShowModal(); }

private:
  bool FThreadSafe = false;
};

class TqdzInheritErrorForm : public TqdzForm {
public:
  TqdzInheritErrorForm();

  // What the checked button says; Cancel unless the form closed with OK.
  TqdzInheritErrorChoice Choice() const;

  TLabel MessageL{*this};
  TPanel Icon{*this};
  TRadioButton DeleteRB{*this};
  TRadioButton RenameRB{*this};
  TButton OkB{*this};
  TButton CancelB{*this};
};

}  // namespace quil
