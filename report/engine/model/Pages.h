#pragma once
// Pages: the direct children of a report. A report page lays bands out on
// paper, a dialog page is a window, and the data page holds the report's
// non-visual data components.
#include <functional>
#include <memory>
#include <string>

#include "report/engine/core/HostServices.h"
#include "report/engine/model/ComponentTree.h"

namespace quil {

class TqdzPage : public TqdzComponent {
public:
  explicit TqdzPage(TComponent* AOwner = nullptr);
  bool IsPage() const override { return true; }
};

class TqdzDataPage : public TqdzPage {
public:
  // 1000 x 1000 units.
  explicit TqdzDataPage(TComponent* AOwner = nullptr);
  std::string GetDescription() override;
};

PTypeInfo PublishedType(TqdzWindowBorder);
PTypeInfo PublishedType(TqdzWindowPosition);
PTypeInfo PublishedType(TqdzWindowState);

// A dialog page: a window of the program's user interface, made by the
// host (none when headless: the page then only keeps its settings). The
// engine never shows one; its script event names go to the report's event
// hooks, which run nothing.
class TqdzDialogPage : public TqdzPage {
public:
  // The window is asked for with Tag 318 when the report is thread safe.
  explicit TqdzDialogPage(TComponent* AOwner = nullptr);
  // The window hears no more events, then the children go, then the window.
  ~TqdzDialogPage() override;

  std::string GetDescription() override;
  bool IsAbsoluteRoot() const override { return true; }
  TqdzDialogWindow* Form() const { return FForm.get(); }

  void SetLeft(double Value) override;
  void SetTop(double Value) override;
  // The window's outer size, and the client size read back; a stored size
  // read while loading leaves a client size already read alone.
  void SetWidth(double Value) override;
  void SetHeight(double Value) override;
  // The window's client size (the page's own without a window).
  double ClientWidth() const;
  double ClientHeight() const;
  // The window's client size; the page's size read back from the window.
  // While loading, a client size larger than the page is ignored.
  void SetClientWidth(double Value);
  void SetClientHeight(double Value);

  TqdzWindowBorder BorderStyle() const { return FBorderStyle; }
  // Applied when shown.
  void SetBorderStyle(TqdzWindowBorder Value) { FBorderStyle = Value; }
  const std::string& Caption() const { return FCaption; }
  void SetCaption(std::string_view Value);
  TAlphaColor Color() const { return FColor; }
  void SetColor(TAlphaColor Value);
  TqdzWindowPosition Position() const { return FPosition; }
  void SetPosition(TqdzWindowPosition Value);
  TqdzWindowState WindowState() const { return FWindowState; }
  void SetWindowState(TqdzWindowState Value) { FWindowState = Value; }
  int ModalResult() const { return FForm ? FForm->ModalResult() : 0; }
  void SetModalResult(int Value) {
    if (FForm) FForm->SetModalResult(Value);
  }

  // Hidden, placed and connected to the page's events.
  void Initialize();
  // Initialize, the border, then modal; the window's modal result.
  int ShowModal();
  // The client size a window of this size really has, from a temporary one.
  void UpdateClientRect();
  // The window's bounds into the page's.
  void DoModify();

  // Script event names.
  std::string OnActivate, OnClick, OnDeactivate, OnHide, OnKeyDown, OnKeyPress, OnKeyUp, OnResize, OnShow, OnCloseQuery;

private:
  void ConnectEvents();
  void Activated();
  void SetBoundsOfForm();

  TqdzWindowBorder FBorderStyle = TqdzWindowBorder::Sizeable;
  std::string FCaption;
  TAlphaColor FColor = 0xFFF5F5F5;
  std::unique_ptr<TqdzDialogWindow> FForm;
  TqdzWindowPosition FPosition = TqdzWindowPosition::ScreenCenter;
  TqdzWindowState FWindowState = TqdzWindowState::Normal;
  double FClientWidth = 0;
  double FClientHeight = 0;
};

// What a dialog control asks of the UI control it wraps. A control class
// makes its own; the base has none and keeps only its settings.
class TqdzControl {
public:
  virtual ~TqdzControl() = default;
  virtual void SetBounds(int Left, int Top, int Width, int Height) = 0;
  virtual void SetVisible(bool Value) = 0;
  virtual bool Enabled() const = 0;
  virtual void SetEnabled(bool Value) = 0;
  // Whether it takes the focus (TabStop).
  virtual bool CanFocus() const = 0;
  virtual void SetCanFocus(bool Value) = 0;
  // Takes the input focus; a control without a UI control has none to take.
  virtual void SetFocus() {}
  // The caption interface: false for a control without a caption.
  virtual bool HasCaption() const { return false; }
  virtual std::string Caption() const { return {}; }
  virtual void SetCaption(const std::string& Value) { (void)Value; }
  // A text control takes the report font.
  virtual bool IsTextControl() const { return false; }
  virtual void SetFont(const TqdzFont& Font) { (void)Font; }
  // The UI parent: another control, or a dialog page's window.
  virtual void SetParentControl(TqdzControl* Parent) = 0;
  virtual void SetParentWindow(TqdzDialogWindow* Window) = 0;
  // Readies itself and paints into R of Canvas.
  virtual void PaintTo(TCanvas& Canvas, const TRectF& R) = 0;
};

// A report object that wraps one UI control of a dialog page.
class TqdzDialogControl : public TqdzReportComponent {
public:
  explicit TqdzDialogControl(TComponent* AOwner = nullptr);
  // The control goes after the object.
  ~TqdzDialogControl() override;

  std::string_view BaseNameSuffix() const override { return "Control"; }
  TqdzControl* Control() const { return FControl.get(); }

  void SetLeft(double Value) override;
  void SetTop(double Value) override;
  void SetWidth(double Value) override;
  void SetHeight(double Value) override;
  void SetVisible(bool Value) override;
  void SetParent(TqdzComponent* Value) override;
  bool Enabled() const { return FControl ? FControl->Enabled() : FEnabled; }
  void SetEnabled(bool Value);
  bool TabStop() const { return FControl ? FControl->CanFocus() : FTabStop; }
  void SetTabStop(bool Value);
  // Empty, and writes are ignored.
  std::string Hint() const { return {}; }
  void SetHint(std::string_view) {}
  bool ShowHint() const { return false; }
  void SetShowHint(bool) {}
  // The control's text through its caption interface, or empty.
  std::string Caption() const;
  void SetCaption(std::string_view Value);

  // Paints the control at its absolute place, moved by the canvas's
  // translation.
  void Draw(TCanvas& Canvas, long double ScaleX, long double ScaleY, long double OffsetX, long double OffsetY) override;

  // Script event names, and the native handler the page's activation calls.
  std::string OnClick, OnDblClick, OnEnter, OnExit, OnKeyDown, OnKeyPress, OnKeyUp, OnMouseDown, OnMouseMove, OnMouseUp;
  TNotifyEvent OnActivate;

protected:
  void FontChanged() override;
  // The control a class wraps; set by its constructor.
  std::unique_ptr<TqdzControl> FControl;

private:
  void PlaceControl();

  bool FEnabled = true;
  bool FTabStop = true;
};

}  // namespace quil
