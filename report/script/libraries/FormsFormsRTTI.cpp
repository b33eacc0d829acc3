// The forms library's forms and the application object.
#include "foundation/runtime/Properties.h"
#include "platform/ui/Forms.h"
#include "report/script/libraries/EventAdapters.h"
#include "report/script/libraries/FormsRTTI.h"
#include "report/script/libraries/GeometryWrappers.h"
#include "report/script/libraries/ScriptLibrary.h"
#include "report/script/libraries/detail/FormsClasses.h"

namespace quil::zkw_iformsrtti {

// Enters the form classes, the data module and the application in the published class table, once
// per process. The chain runs from TForm through TCustomForm and TCommonCustomForm to TFmxObject,
// and the two middle classes carry no members of their own here.
void PublishFormClasses() {
  static const bool done = [] {
    PublishedClass<TCommonCustomFormName>("TCommonCustomForm", "TFmxObject");
    PublishedClass<TCustomFormName>("TCustomForm", "TCommonCustomForm");
    // OnClose and OnCloseQuery name their event types, as they are not plain notify events.
    // OnResize is declared in TControl, so its address has the type of a TControl member; the cast
    // turns it into a TForm member pointer like the others in the chain.
    PublishedClass<TForm>("TForm", "TCustomForm")
        .Property("Caption", &TForm::Caption, [](TForm& f, std::string v) { f.SetCaption(v); })
        .Property("ClientHeight", &TForm::ClientHeight, &TForm::SetClientHeight)
        .Property("ClientWidth", &TForm::ClientWidth, &TForm::SetClientWidth)
        .Property("Enabled", &TForm::Enabled, &TForm::SetEnabled)
        .Property("Visible", &TForm::Visible, [](TForm& f, bool v) { f.SetVisible(v); })
        .Event("OnActivate", &TForm::OnActivate)
        .Event("OnClose", &TForm::OnClose, "TCloseEvent")
        .Event("OnCloseQuery", &TForm::OnCloseQuery, "TCloseQueryEvent")
        .Event("OnCreate", &TForm::OnCreate)
        .Event("OnDestroy", &TForm::OnDestroy)
        .Event("OnDeactivate", &TForm::OnDeactivate)
        .Event("OnHide", &TForm::OnHide)
        // A form's paint handler is told only who painted: it draws on the
        // form's Canvas.
        .EventAs<TNotifyEvent>("OnPaint", "TNotifyEvent",
                               [](TForm& f, TNotifyEvent Handler) {
                                 // An empty handler must be stored as nullptr and not wrapped. A
                                 // wrapper around it would make OnPaint look assigned, and
                                 // painting would then call a handler that is not there. The
                                 // lambda keeps its own copy of the handler, as it outlives this
                                 // call.
                                 if (Handler)
                                   f.OnPaint = [Handler](TObject* Sender, TCanvas*, const TRectF&) { Handler(Sender); };
                                 else
                                   f.OnPaint = nullptr;
                               })
        .Event("OnShow", &TForm::OnShow)
        .Event("OnResize", static_cast<TNotifyEvent TForm::*>(&TControl::OnResize));
    // The factory makes the module without an owner, so whoever asks for one has to see to its
    // lifetime.
    PublishedClass<TDataModule>("TDataModule", "TComponent").Factory([]() -> TObject* {
      return new TDataModule(nullptr);
    });
    PublishedClass<TApplication>("TApplication", "TComponent");
    return true;
  }();
  (void)done;
}

void TFunctions::RegisterCommonCustomForm(TzkwClassVariable& c) {
  const TzkwCallMethodNewEvent call = zkwCallHandler(this);
  // Dummy may be left out in a script, and CallForm does not read it in either case; only the
  // owner at index 0 counts.
  c.AddConstructor("constructor CreateNew(AOwner: TComponent; Dummy: Integer = 0)", call);
  for (const char* declaration :
       {"procedure SetBounds(ALeft: Integer; ATop: Integer; AWidth: Integer; AHeight: Integer)",
        "function ClientToScreen(Point: TzkwPointF): TzkwPointF",
        "function ScreenToClient(Point: TzkwPointF): TzkwPointF", "function CloseQuery(): Boolean",
        "function ClientRect(): TzkwRectF", "procedure Release()", "procedure Close()", "procedure Show()",
        "procedure Hide()", "procedure CloseModal()", "procedure Invalidate()", "procedure BeginUpdate()",
        "procedure EndUpdate()", "function ShowModal(): Integer"})
    c.AddMethod(declaration, call);
}

void TFunctions::RegisterCustomForm(TzkwClassVariable& c) {
  c.AddEvent("OnActivate", zkwEventClass<TzkwNotifyEvent>());
  c.AddEvent("OnClose", zkwEventClass<TzkwCloseEvent>());
  c.AddEvent("OnCloseQuery", zkwEventClass<TzkwCloseQueryEvent>());
  // OnPaint can share the notify adapter with the rest because PublishFormClasses cuts its handler
  // down to the sender alone.
  for (const char* name : {"OnCreate", "OnDestroy", "OnDeactivate", "OnHide", "OnPaint", "OnShow", "OnResize"})
    c.AddEvent(name, zkwEventClass<TzkwNotifyEvent>());
  c.AddProperty("Canvas", "TCanvas", zkwGetHandler(this));
  c.AddProperty("ModalResult", "Integer", zkwGetHandler(this), zkwSetHandler(this));
}

// Handles the constructor and the methods of a form. CREATENEW has to be dealt with before the
// cast to TForm, because Instance may then be a TzkwNewInstance standing in for a form that does
// not exist yet.
Variant TFunctions::CallForm(TObject* Instance, const std::string& MethodName, TzkwMethodHelper& Caller) {
  if (MethodName == "CREATENEW") {
    auto* token = dynamic_cast<TzkwNewInstance*>(Instance);
    // CreateNew called on a form that exists makes nothing new.
    if (!token) return Variant::FromObject(Instance);
    // The owner may be nil, in which case the form is built and returned without one.
    TComponent* owner = zkwOptionalObjectParam<TComponent>(Caller, 0);
    auto* form = token->Construct<TForm>();
    // Construct is given no owner, so the link is made afterwards, once there is a form to insert.
    if (owner) owner->InsertComponent(form);
    return Variant::FromObject(form);
  }
  TForm& form = zkwInstance<TForm>(Instance);
  const auto integer = [&Caller](int i) { return Caller.GetVParam(i).AsInteger(); };
  // Arguments are read by position from 0, in the order of the declaration: left, top, width,
  // height. Functions return from inside their branch, while procedures run on to the end.
  // ClientRect is built from the client size with its corner at the origin, so a client area of
  // 640 by 480 gives 0, 0, 640, 480.
  if (MethodName == "SETBOUNDS")
    form.SetBounds(integer(0), integer(1), integer(2), integer(3));
  else if (MethodName == "CLIENTTOSCREEN")
    return zkwRecordResult<TzkwPointF>(*Script, form.ClientToScreen(zkwRecordParam<TzkwPointF>(Caller, 0)));
  else if (MethodName == "SCREENTOCLIENT")
    return zkwRecordResult<TzkwPointF>(*Script, form.ScreenToClient(zkwRecordParam<TzkwPointF>(Caller, 0)));
  else if (MethodName == "CLOSEQUERY")
    return Variant(form.CloseQuery());
  else if (MethodName == "CLIENTRECT")
    return zkwRecordResult<TzkwRectF>(
        *Script, TRectF{0, 0, static_cast<float>(form.ClientWidth()), static_cast<float>(form.ClientHeight())});
  else if (MethodName == "RELEASE") {
    // Freed later, so only a form the script or a component holds.
    if (Script->Owns(&form))
      Script->Disown(&form);
    else if (!form.Owner())
      zkwNotOwned(form);
    // Disown has to come before this: once the release is under way, the script must no longer
    // count the form among the objects it frees, or two sides would free it. A form held by a
    // component skips that step.
    form.Release();
  } else if (MethodName == "HIDE")
    form.Hide();
  else if (MethodName == "CLOSE")
    form.Close();
  else if (MethodName == "SHOW")
    form.Show();
  else if (MethodName == "CLOSEMODAL") {
    // On a form that is not shown modally this does nothing, whereas Close above acts on either
    // kind.
    if (form.Modal()) form.Close();
  } else if (MethodName == "INVALIDATE")
    form.Repaint();
  else if (MethodName == "BEGINUPDATE")
    form.BeginUpdate();
  else if (MethodName == "ENDUPDATE")
    form.EndUpdate();
  else if (MethodName == "SHOWMODAL")
    return Variant(static_cast<int>(form.ShowModal()));
  return Variant(0);
}

Variant TFunctions::GetForm(TObject* Instance, const std::string& PropName) {
  TForm& form = zkwInstance<TForm>(Instance);
  // The result crosses to the script as a plain integer; SetForm makes the opposite cast.
  if (PropName == "MODALRESULT") return Variant(static_cast<int>(form.ModalResult()));
  // The canvas being painted, while a paint handler runs; nil otherwise.
  if (PropName == "CANVAS") return Variant::FromObject(form.Canvas());
  return Variant(0);
}

// The instance is cast only once the name has matched, so a write to any other name leaves without
// touching the form. Canvas is declared without a set handler and has no branch.
void TFunctions::SetForm(TObject* Instance, const std::string& PropName, const Variant& Value) {
  if (PropName == "MODALRESULT")
    zkwInstance<TForm>(Instance).SetModalResult(static_cast<TModalResult>(Value.AsInteger()));
}

}  // namespace quil::zkw_iformsrtti
