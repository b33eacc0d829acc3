/*
 * Registers the published properties of pages and dialog controls, and keeps a dialog page or
 * control in step with the host window or UI control it wraps. A setter stores the value in the
 * object first and passes it on when a window or control exists, so a headless report still keeps
 * its settings. Sizes flow both ways: a width set on the page is rounded and given to the window,
 * and the client width that results is read back. ShowModal goes through Initialize, which places
 * the window and connects its events; from then on DoModify copies the window's bounds back into
 * the page.
 */
#include "report/engine/model/Pages.h"

#include <cmath>

#include "report/engine/core/ReportResources.h"
#include "report/engine/model/Frames.h"
#include "report/engine/model/Report.h"

namespace quil {

namespace {

// The data page's size on every side.
constexpr double kDataPageSize = 1000;

// Adds the two properties the page classes share and hands the same object back, so that a caller
// can go on chaining, as the data page does. Type, Stored and Default qualify the property named
// just before them, so their place in the chain matters.
template <class C>
PublishedClass<C>& FontAndVisible(PublishedClass<C>& Class) {
  return Class
      .Property(
          "Font", [](const C& c) { return c.Font(); }, [](C& c, TqdzFont* f) { c.SetFont(f); })
      .Type(ClassType("TqdzFont"))
      .Stored(&C::IsFontStored)
      .Property(
          "Visible", [](const C& c) { return c.Visible(); }, [](C& c, bool v) { c.SetVisible(v); })
      .Default(true);
}

// Returns true only so that a constant can be initialised from it; the registration is the side
// effect. Parent classes are named by string, and a parent declared here is registered before the
// classes that derive from it.
bool RegisterPages() {
  PublishedClass<TqdzPage> page("TqdzPage", "TqdzComponent");
  FontAndVisible(page);
  PublishedClass<TqdzDataPage> dataPage("TqdzDataPage", "TqdzPage");
  FontAndVisible(dataPage)
      .Property(
          "Height", [](const TqdzDataPage& p) { return p.Height(); }, [](TqdzDataPage& p, double v) { p.SetHeight(v); })
      .Property(
          "Left", [](const TqdzDataPage& p) { return p.Left(); }, [](TqdzDataPage& p, double v) { p.SetLeft(v); })
      .Property(
          "Top", [](const TqdzDataPage& p) { return p.Top(); }, [](TqdzDataPage& p, double v) { p.SetTop(v); })
      .Property(
          "Width", [](const TqdzDataPage& p) { return p.Width(); }, [](TqdzDataPage& p, double v) { p.SetWidth(v); });
  using P = TqdzDialogPage;
  PublishedClass<P> dialogPage("TqdzDialogPage", "TqdzPage");
  // The defaults repeat what a new page holds: Sizeable, 0xFFF5F5F5, ScreenCenter and Normal are
  // also the initial values of the members in the class. Change one side and the other has to
  // follow.
  dialogPage.Property("BorderStyle", &P::BorderStyle, &P::SetBorderStyle)
      .Default(static_cast<int>(TqdzWindowBorder::Sizeable))
      .Property(
          "Caption", [](const P& p) { return p.Caption(); }, [](P& p, std::string v) { p.SetCaption(v); })
      .Property(
          "Color", [](const P& p) { return qdzColorValue(p.Color()); },
          [](P& p, int32_t v) { p.SetColor(static_cast<TAlphaColor>(v)); })
      .Type(qdzAlphaColorType())
      .Default(qdzColorValue(0xFFF5F5F5))
      .Property(
          "Height", [](const P& p) { return p.Height(); }, [](P& p, double v) { p.SetHeight(v); })
      .Property("ClientHeight", &P::ClientHeight, &P::SetClientHeight)
      .Property(
          "Left", [](const P& p) { return p.Left(); }, [](P& p, double v) { p.SetLeft(v); })
      .Property("Position", &P::Position, &P::SetPosition)
      .Default(static_cast<int>(TqdzWindowPosition::ScreenCenter))
      .Property(
          "Top", [](const P& p) { return p.Top(); }, [](P& p, double v) { p.SetTop(v); })
      .Property(
          "Width", [](const P& p) { return p.Width(); }, [](P& p, double v) { p.SetWidth(v); })
      .Property("ClientWidth", &P::ClientWidth, &P::SetClientWidth)
      .Property("WindowState", &P::WindowState, &P::SetWindowState)
      .Default(static_cast<int>(TqdzWindowState::Normal));
  // The event names are plain string members of one type, so a single loop over member pointers
  // can publish them.
  for (auto [name, field] :
       {std::pair{"OnActivate", &P::OnActivate}, std::pair{"OnClick", &P::OnClick},
        std::pair{"OnCloseQuery", &P::OnCloseQuery}, std::pair{"OnDeactivate", &P::OnDeactivate},
        std::pair{"OnHide", &P::OnHide}, std::pair{"OnKeyDown", &P::OnKeyDown}, std::pair{"OnKeyPress", &P::OnKeyPress},
        std::pair{"OnKeyUp", &P::OnKeyUp}, std::pair{"OnShow", &P::OnShow}, std::pair{"OnResize", &P::OnResize}})
    dialogPage.Property(name, field).Type(qdzNotifyEventType());
  FontAndVisible(dialogPage);

  using C = TqdzDialogControl;
  // The defaults of ParentFont, Visible and Enabled match what the constructor and the member
  // initialisers set. Enabled is read through the UI control when there is one, so the published
  // value is the live state and not the stored flag.
  PublishedClass<C> control("TqdzDialogControl", "TqdzReportComponent");
  control
      .Property(
          "Left", [](const C& c) { return c.Left(); }, [](C& c, double v) { c.SetLeft(v); })
      .Property(
          "Top", [](const C& c) { return c.Top(); }, [](C& c, double v) { c.SetTop(v); })
      .Property(
          "Width", [](const C& c) { return c.Width(); }, [](C& c, double v) { c.SetWidth(v); })
      .Property(
          "Height", [](const C& c) { return c.Height(); }, [](C& c, double v) { c.SetHeight(v); })
      .Property(
          "Font", [](const C& c) { return c.Font(); }, [](C& c, TqdzFont* f) { c.SetFont(f); })
      .Type(ClassType("TqdzFont"))
      .Stored(&C::IsFontStored)
      .Property(
          "GroupIndex", [](const C& c) { return c.GroupIndex(); }, [](C& c, int32_t v) { c.SetGroupIndex(v); })
      .Default(0)
      .Property(
          "ParentFont", [](const C& c) { return c.ParentFont(); }, [](C& c, bool v) { c.SetParentFont(v); })
      .Default(true)
      .Property("Enabled", &C::Enabled, &C::SetEnabled)
      .Default(true)
      .Property(
          "Hint", [](const C& c) { return c.Hint(); }, [](C& c, std::string v) { c.SetHint(v); })
      .Property("ShowHint", &C::ShowHint, &C::SetShowHint)
      .Property(
          "Visible", [](const C& c) { return c.Visible(); }, [](C& c, bool v) { c.SetVisible(v); })
      .Default(true);
  return true;
}

// Runs the registration during static initialisation. The constructors mention the constant so
// that it counts as used, and a program that links one of them brings in this registration too.
const bool kPagesPublished = RegisterPages();

// The page's Tag while its window is made: a thread-safe window is asked for.
constexpr int kThreadSafeWindowTag = 318;

// Rounds in the current floating-point mode, by default with halves going to the even neighbour:
// 2.5 gives 2 and 3.5 gives 4. The value has to fit an int.
int Rounded(double Value) { return static_cast<int>(std::nearbyint(Value)); }

}  // namespace

TqdzPage::TqdzPage(TComponent* AOwner) : TqdzComponent(AOwner) { (void)kPagesPublished; }

TqdzDataPage::TqdzDataPage(TComponent* AOwner) : TqdzPage(AOwner) {
  // Both sizes go through the setters, so the base class hears of them as it would of a size set
  // later.
  SetWidth(kDataPageSize);
  SetHeight(kDataPageSize);
}

std::string TqdzDataPage::GetDescription() { return qdzResources().Get("obDataPage"); }

// The argument only selects the overload; its value is ignored. The type is built on the first
// call and the same pointer is returned afterwards. Names stand for values by position, so their
// order has to follow the enumerators.
PTypeInfo PublishedType(TqdzWindowBorder) {
  static const PTypeInfo type =
      EnumType("TFmxFormBorderStyle", {"None", "Single", "Sizeable", "ToolWindow", "SizeToolWin"});
  return type;
}

PTypeInfo PublishedType(TqdzWindowPosition) {
  static const PTypeInfo type =
      EnumType("TFormPosition", {"Designed", "Default", "DefaultPosOnly", "DefaultSizeOnly", "ScreenCenter",
                                 "DesktopCenter", "MainFormCenter", "OwnerFormCenter"});
  return type;
}

PTypeInfo PublishedType(TqdzWindowState) {
  static const PTypeInfo type = EnumType("TWindowState", {"wsNormal", "wsMinimized", "wsMaximized"});
  return type;
}

// TqdzDialogPage

TqdzDialogPage::TqdzDialogPage(TComponent* AOwner) : TqdzPage(AOwner) {
  auto* report = dynamic_cast<TqdzReport*>(GetReport());
  const intptr_t tag = Tag();
  // The host receives nothing but the page, so the request for a thread-safe window travels in its
  // Tag: 318 when the report asks for it, otherwise 0, so that a tag of the page's own is not
  // taken for the request. The real tag is put back right after the call.
  SetTag(report && report->EngineOptions()->EnableThreadSafe() ? kThreadSafeWindowTag : 0);
  FForm = qdzHostServices().CreateDialogWindow(this);
  SetTag(tag);
  TqdzFont font;
  font.SetName("Tahoma");
  font.SetSize(8);
  SetFont(&font);
  // Colour and position are set to the values they already have: the point is to push them to the
  // window just made. Border and window state are handed over directly below, because their
  // setters store the value and do not touch the window.
  SetColor(FColor);
  SetPosition(FPosition);
  if (FForm) {
    FForm->SetBorder(FBorderStyle);
    FForm->SetWindowState(FWindowState);
  }
}

TqdzDialogPage::~TqdzDialogPage() {
  // The handlers hold a pointer to this page. Clearing them first keeps an event raised while the
  // children or the window go from calling into a page already half destroyed.
  if (FForm) {
    FForm->OnActivate = nullptr;
    FForm->OnCloseQuery = nullptr;
    FForm->OnDeactivate = nullptr;
    FForm->OnResize = nullptr;
    FForm->OnShow = nullptr;
    FForm->OnModify = nullptr;
  }
  TqdzComponent::Clear();
  FForm.reset();
}

std::string TqdzDialogPage::GetDescription() { return qdzResources().Get("obDlgPage"); }

// Moves the window without resizing it: the size passed is the window's own, not the page's. Both
// coordinates are sent even when one changed.
void TqdzDialogPage::SetBoundsOfForm() {
  if (FForm) FForm->SetBounds(Rounded(Left()), Rounded(Top()), FForm->Width(), FForm->Height());
}

void TqdzDialogPage::SetLeft(double Value) {
  TqdzPage::SetLeft(Value);
  SetBoundsOfForm();
}

void TqdzDialogPage::SetTop(double Value) {
  TqdzPage::SetTop(Value);
  SetBoundsOfForm();
}

// The page's own width is stored in every case; the window follows unless a load has already
// settled the client width. If a load reads Width 400 first, FClientWidth is still 0, so the
// window is sized and perhaps 384 is read back. A further width in the same load then changes the
// page alone.
void TqdzDialogPage::SetWidth(double Value) {
  TqdzPage::SetWidth(Value);
  if (GetIsLoading() && FClientWidth != 0) return;
  if (!FForm) return;
  FForm->SetBounds(FForm->Left(), FForm->Top(), Rounded(Value), FForm->Height());
  FClientWidth = FForm->ClientWidth();
}

void TqdzDialogPage::SetHeight(double Value) {
  TqdzPage::SetHeight(Value);
  // Tests the client height by itself, so a load can have settled the width and still let the
  // height through to the window.
  if (GetIsLoading() && FClientHeight != 0) return;
  if (!FForm) return;
  FForm->SetBounds(FForm->Left(), FForm->Top(), FForm->Width(), Rounded(Value));
  FClientHeight = FForm->ClientHeight();
}

// The window is asked first because the stored size can lag behind: DoModify takes over the outer
// bounds without refreshing it.
double TqdzDialogPage::ClientWidth() const { return FForm ? FForm->ClientWidth() : FClientWidth; }

double TqdzDialogPage::ClientHeight() const { return FForm ? FForm->ClientHeight() : FClientHeight; }

// With a frame 16 wide, a client width of 384 makes the window 400, and 400 becomes the page's
// width. That goes through the base setter: the override of this class would resize the window
// again and overwrite FClientWidth. Without a window the page's width stays as it was.
void TqdzDialogPage::SetClientWidth(double Value) {
  if (GetIsLoading() && Value > Width()) return;
  FClientWidth = Value;
  if (!FForm) return;
  FForm->SetClientWidth(Rounded(Value));
  TqdzPage::SetWidth(FForm->Width());
}

void TqdzDialogPage::SetClientHeight(double Value) {
  // Compared with the height the page holds at this moment, so the order in which a load delivers
  // the two values matters. An equal height is accepted.
  if (GetIsLoading() && Value > Height()) return;
  FClientHeight = Value;
  if (!FForm) return;
  FForm->SetClientHeight(Rounded(Value));
  TqdzPage::SetHeight(FForm->Height());
}

void TqdzDialogPage::SetCaption(std::string_view Value) {
  FCaption = Value;
  if (FForm) FForm->SetCaption(FCaption);
}

void TqdzDialogPage::SetColor(TAlphaColor Value) {
  FColor = Value;
  if (FForm) FForm->SetColor(Value);
}

void TqdzDialogPage::SetPosition(TqdzWindowPosition Value) {
  FPosition = Value;
  if (FForm) FForm->SetPosition(Value);
}

// Needs a window; Initialize checks for one. The handlers look the report up and read the event
// names when an event fires, so a name set after connecting still counts.
void TqdzDialogPage::ConnectEvents() {
  FForm->OnActivate = [this] { Activated(); };
  FForm->OnCloseQuery = [this](bool& CanClose) {
    auto* report = dynamic_cast<TqdzReport*>(GetReport());
    if (!report) return;
    // CanClose travels as element 1 behind the page and is read back from there, which is how a
    // handler's answer reaches the window. A hook that changes nothing leaves it as it came.
    Variant params = VarArrayOf({Variant::FromObject(this), Variant(CanClose)});
    report->DoParamEvent(OnCloseQuery, params);
    CanClose = VarArrayGet(params, {1}).AsBoolean();
  };
  // Captured by copy in the handlers below, since this local is gone by the time an event fires.
  auto notify = [this](const std::string& Event) {
    if (auto* report = dynamic_cast<TqdzReport*>(GetReport())) report->DoNotifyEvent(this, Event);
  };
  FForm->OnDeactivate = [this, notify] { notify(OnDeactivate); };
  FForm->OnResize = [this, notify] { notify(OnResize); };
  FForm->OnShow = [this, notify] { notify(OnShow); };
}

// The bounds are taken over first, so that handlers see where the window really is. The report's
// event comes next, then the native handlers of the dialog controls anywhere below the page, with
// the page as sender.
void TqdzDialogPage::Activated() {
  DoModify();
  if (auto* report = dynamic_cast<TqdzReport*>(GetReport())) report->DoNotifyEvent(this, OnActivate);
  for (TqdzComponent* object : GetAllObjects())
    if (auto* control = dynamic_cast<TqdzDialogControl*>(object))
      if (control->OnActivate) control->OnActivate(this);
}

// A window still visible is hidden before position and state are applied, so they take effect at
// the next showing. Calling this again is harmless for the events: assigning a handler replaces
// the earlier one.
void TqdzDialogPage::Initialize() {
  if (!FForm) return;
  if (FForm->Visible()) FForm->Hide();
  FForm->SetPosition(FPosition);
  FForm->SetWindowState(FWindowState);
  ConnectEvents();
}

// Gives 0 without a window, as ModalResult does. OnModify is connected here and not in Initialize,
// so a page that was just initialised takes over its window's bounds on activation alone.
int TqdzDialogPage::ShowModal() {
  if (!FForm) return 0;
  Initialize();
  FForm->SetBorder(FBorderStyle);
  FForm->OnModify = [this] { DoModify(); };
  return FForm->ShowModal();
}

// A second window with the same outer size is shown, measured and closed, and its client size is
// applied to the real one. It is shown before it is measured, so that the size is that of a window
// on screen. The page's own width and height are not updated here, and the real window ends up
// hidden.
void TqdzDialogPage::UpdateClientRect() {
  if (!FForm) return;
  std::unique_ptr<TqdzDialogWindow> probe = qdzHostServices().CreateDialogWindow(this);
  if (!probe) return;
  probe->SetBounds(0, 0, FForm->Width(), FForm->Height());
  probe->Show();
  FClientHeight = probe->ClientHeight();
  FClientWidth = probe->ClientWidth();
  FForm->SetClientWidth(Rounded(FClientWidth));
  FForm->SetClientHeight(Rounded(FClientHeight));
  FForm->Hide();
  probe->Close();
}

// Uses the base setters on purpose: the overrides would send the bounds straight back to the
// window they were just read from.
void TqdzDialogPage::DoModify() {
  if (!FForm) return;
  TqdzPage::SetLeft(FForm->Left());
  TqdzPage::SetTop(FForm->Top());
  TqdzPage::SetWidth(FForm->Width());
  TqdzPage::SetHeight(FForm->Height());
}

// TqdzDialogControl

TqdzDialogControl::TqdzDialogControl(TComponent* AOwner) : TqdzReportComponent(AOwner) {
  (void)kPagesPublished;
  // A derived class makes its UI control in its own constructor, which runs later, so these calls
  // reach the object alone.
  SetParentFont(true);
  SetVisible(true);
}

TqdzDialogControl::~TqdzDialogControl() {
  // The control outlives the object's own teardown.
  std::unique_ptr<TqdzControl> control = std::move(FControl);
  // FControl is already null here, so nothing below passes through to the UI control. The local
  // keeps it alive until the children are gone, whose own controls may hang on it, and frees it at
  // the end of this body.
  TqdzComponent::Clear();
  SetParent(nullptr);
}

// Position and size are rounded separately: left 10.4 with width 20.4 gives 10 and 20, a right
// edge of 30, although 30.8 alone would round to 31.
void TqdzDialogControl::PlaceControl() {
  if (FControl) FControl->SetBounds(Rounded(Left()), Rounded(Top()), Rounded(Width()), Rounded(Height()));
}

void TqdzDialogControl::SetLeft(double Value) {
  TqdzReportComponent::SetLeft(Value);
  PlaceControl();
}

void TqdzDialogControl::SetTop(double Value) {
  TqdzReportComponent::SetTop(Value);
  PlaceControl();
}

void TqdzDialogControl::SetWidth(double Value) {
  TqdzReportComponent::SetWidth(Value);
  PlaceControl();
}

void TqdzDialogControl::SetHeight(double Value) {
  TqdzReportComponent::SetHeight(Value);
  PlaceControl();
}

void TqdzDialogControl::SetVisible(bool Value) {
  TqdzReportComponent::SetVisible(Value);
  if (FControl) FControl->SetVisible(Value);
}

// The flag is what Enabled answers without a UI control; with one, the control's own state is the
// answer.
void TqdzDialogControl::SetEnabled(bool Value) {
  FEnabled = Value;
  if (FControl) FControl->SetEnabled(Value);
}

void TqdzDialogControl::SetTabStop(bool Value) {
  FTabStop = Value;
  if (FControl) FControl->SetCanFocus(Value);
}

// No member stores a caption. Without a control that has one, a text written is dropped and
// reading gives an empty string.
std::string TqdzDialogControl::Caption() const {
  return FControl && FControl->HasCaption() ? FControl->Caption() : std::string();
}

void TqdzDialogControl::SetCaption(std::string_view Value) {
  if (FControl && FControl->HasCaption()) FControl->SetCaption(std::string(Value));
}

void TqdzDialogControl::FontChanged() {
  TqdzReportComponent::FontChanged();
  if (FControl && FControl->IsTextControl()) FControl->SetFont(*Font());
}

// The tree is updated first, then the UI parent to match. A null parent, or one that is neither
// dialog control nor dialog page, leaves the UI parent alone. A headless page hands over a null
// window.
void TqdzDialogControl::SetParent(TqdzComponent* Value) {
  TqdzReportComponent::SetParent(Value);
  if (!FControl || !Value) return;
  if (auto* parent = dynamic_cast<TqdzDialogControl*>(Value))
    FControl->SetParentControl(parent->Control());
  else if (auto* page = dynamic_cast<TqdzDialogPage*>(Value))
    FControl->SetParentWindow(page->Form());
}

// Scale and offset are ignored; just the canvas's translation is applied. With AbsLeft 30, a
// translation of 100 and width 80, the control paints from 130 to 210.
void TqdzDialogControl::Draw(TCanvas& Canvas, long double, long double, long double, long double) {
  if (!FControl) return;
  TCanvasSaveState* state = Canvas.SaveState();
  const TMatrix matrix = Canvas.Matrix();
  const float dx = matrix.m31;
  const float dy = matrix.m32;
  const float left = static_cast<float>(AbsLeft()) + dx;
  const float top = static_cast<float>(AbsTop()) + dy;
  FControl->PaintTo(Canvas, TRectF{left, top, left + static_cast<float>(Width()), top + static_cast<float>(Height())});
  // Painting may have changed the matrix, so it is put back by hand as well as through the saved
  // state. The state is freed last, once it has been restored.
  Canvas.SetMatrix(matrix);
  Canvas.RestoreState(state);
  Canvas.FreeState(state);
}

}  // namespace quil
