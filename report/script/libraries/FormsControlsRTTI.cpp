// The forms library's controls: the base control with its geometry, focus
// and events, and the simple controls that add only published properties.
#include <cmath>

#include "foundation/runtime/Properties.h"
#include "platform/ui/Forms.h"
#include "report/script/libraries/EventAdapters.h"
#include "report/script/libraries/FormsRTTI.h"
#include "report/script/libraries/GeometryWrappers.h"
#include "report/script/libraries/ScriptLibrary.h"
#include "report/script/libraries/detail/FormsClasses.h"

namespace quil::zkw_iformsrtti {

// Fills the property and event tables of the control classes, once per process however often it is
// called. Members that need a method call or a record wrapper are not here; RegisterControl and
// RegisterStyledControl declare those to the script.
void PublishControlClasses() {
  static const bool done = [] {
    // The drag events published below pass a TzkwDragObject to the script, so its properties have
    // to be published as well.
    zkwPublishDragObject();
    // An event listed without a type name is one that RegisterControl binds to TzkwNotifyEvent.
    // The others name their signature, which has to agree with the adapter chosen there.
    PublishedClass<TControl>("TControl", "TFmxObject")
        .Property("Enabled", &TControl::Enabled, &TControl::SetEnabled)
        .Property("Locked", &TControl::Locked, &TControl::SetLocked)
        .Property("Visible", &TControl::Visible, [](TControl& c, bool v) { c.SetVisible(v); })
        .Event("OnDragEnter", &TControl::OnDragEnter, "TDragDropEvent")
        .Event("OnDragLeave", &TControl::OnDragLeave)
        .Event("OnDragOver", &TControl::OnDragOver, "TDragOverEvent")
        .Event("OnDragDrop", &TControl::OnDragDrop, "TDragDropEvent")
        .Event("OnDragEnd", &TControl::OnDragEnd)
        .Event("OnKeyDown", &TControl::OnKeyDown, "TKeyEvent")
        .Event("OnKeyUp", &TControl::OnKeyUp, "TKeyEvent")
        .Event("OnClick", &TControl::OnClick)
        .Event("OnDblClick", &TControl::OnDblClick)
        .Event("OnCanFocus", &TControl::OnCanFocus, "TCanFocusEvent")
        .Event("OnEnter", &TControl::OnEnter)
        .Event("OnExit", &TControl::OnExit)
        .Event("OnMouseDown", &TControl::OnMouseDown, "TMouseEvent")
        .Event("OnMouseMove", &TControl::OnMouseMove, "TMouseMoveEvent")
        .Event("OnMouseUp", &TControl::OnMouseUp, "TMouseEvent")
        .Event("OnMouseWheel", &TControl::OnMouseWheel, "TMouseWheelEvent")
        .Event("OnMouseEnter", &TControl::OnMouseEnter)
        .Event("OnMouseLeave", &TControl::OnMouseLeave)
        .Event("OnPainting", &TControl::OnPainting, "TOnPaintEvent")
        .Event("OnPaint", &TControl::OnPaint, "TOnPaintEvent")
        .Event("OnResize", &TControl::OnResize)
        .Event("OnApplyStyleLookup", &TControl::OnApplyStyleLookup);
    // This class and TTextControl add no members. They keep the chain of parents whole, so that
    // TLabel reaches TControl by way of TTextControl and TStyledControl; TCustomButton does the
    // same for TButton.
    PublishedClass<TStyledControlName>("TStyledControl", "TControl");
    PublishedClass<TTextControlName>("TTextControl", "TStyledControl");
    PublishedClass<TLabel>("TLabel", "TTextControl").Property("Text", &TLabel::Text, [](TLabel& c, std::string v) {
      c.SetText(v);
    });
    PublishedClass<TCustomButtonName>("TCustomButton", "TTextControl");
    PublishedClass<TButton>("TButton", "TCustomButton").Property("Text", &TButton::Text, [](TButton& c, std::string v) {
      c.SetText(v);
    });
    PublishedClass<TPanel>("TPanel", "TStyledControl");
    PublishedClass<TCheckBox>("TCheckBox", "TTextControl")
        .Property("IsChecked", &TCheckBox::IsChecked, &TCheckBox::SetIsChecked)
        .Property("Text", &TCheckBox::Text, [](TCheckBox& c, std::string v) { c.SetText(v); })
        .Event("OnChange", &TCheckBox::OnChange);
    // A pointer to a member carries the class it was taken from, so OnChange is cast to fit
    // TRadioButton. The published parent is TTextControl and not TCheckBox, which is why
    // IsChecked, Text and OnChange are listed again.
    PublishedClass<TRadioButton>("TRadioButton", "TTextControl")
        .Property("IsChecked", &TRadioButton::IsChecked, &TRadioButton::SetIsChecked)
        .Property("Text", &TRadioButton::Text, [](TRadioButton& c, std::string v) { c.SetText(v); })
        .Event("OnChange", static_cast<TNotifyEvent TRadioButton::*>(&TCheckBox::OnChange));
    PublishedClass<TGroupBox>("TGroupBox", "TTextControl")
        .Property("Text", &TGroupBox::Text, [](TGroupBox& c, std::string v) { c.SetText(v); });
    PublishedClass<TProgressBar>("TProgressBar", "TStyledControl")
        .Property("Max", &TProgressBar::Max, &TProgressBar::SetMax)
        .Property("Min", &TProgressBar::Min, &TProgressBar::SetMin)
        .Property("Value", &TProgressBar::Value, &TProgressBar::SetValue);
    PublishedClass<TScrollBoxName>("TScrollBox", "TStyledControl");
    return true;
  }();
  (void)done;
}

// Declares to the script what the published tables lack. Each name given here is matched again, in
// upper case, in CallControl, GetControl or SetControl, so a new member needs a line in both
// places. If the second is forgotten nothing raises: a call or a read gives 0 and an assignment
// does nothing.
void TFunctions::RegisterControl(TzkwClassVariable& c) {
  const TzkwCallMethodNewEvent call = zkwCallHandler(this);
  const TzkwGetValueEvent get = zkwGetHandler(this);
  const TzkwSetValueEvent set = zkwSetHandler(this);
  // The order of the parameters in each text fixes the indexes that CallControl reads, counted
  // from 0. AddObject and RemoveObject have no branch of their own there; zkwCallTreeMember is
  // offered each name first.
  for (const char* declaration : {
           "procedure AddObject(AObject: TFmxObject)",
           "procedure RemoveObject(AObject: TFmxObject)",
           "procedure SetBounds(X: Single; Y: Single; AWidth: Single; AHeight: Single)",
           "function AbsoluteToLocal(P: TzkwPointF): TzkwPointF",
           "function LocalToAbsolute(P: TzkwPointF): TzkwPointF",
           "function AbsoluteToLocalVector(P: TzkwVector): TzkwVector",
           "function LocalToAbsoluteVector(P: TzkwVector): TzkwVector",
           "function PointInObject(X: Single; Y: Single): Boolean",
           "procedure BeginUpdate()",
           "procedure EndUpdate()",
           "procedure UpdateEffects()",
           "procedure SetFocus()",
           "procedure Repaint()",
           "procedure Lock()",
           "procedure PaintTo(ACanvas: TCanvas; ARect: TZkwRectF; AParent: TFmxObject)",
           "procedure InvalidateRect(ARect: TzkwRectF)",
       })
    c.AddMethod(declaration, call);
  // These get no set handler, and SetControl has no branch for them. For a record the type names
  // the wrapper class that GetControl builds, so the two have to change together.
  const std::pair<const char*, const char*> readOnly[] = {
      {"AbsoluteMatrix", "TzkwMatrix"},
      {"AbsoluteOpacity", "Single"},
      {"AbsoluteWidth", "Single"},
      {"AbsoluteHeight", "Single"},
      {"AbsoluteScale", "TzkwPointF"},
      {"AbsoluteEnabled", "Boolean"},
      {"HasEffect", "Boolean"},
      {"HasDisablePaintEffect", "Boolean"},
      {"HasAfterPaintEffect", "Boolean"},
      {"ChildrenRect", "TzkwRectF"},
      {"InvertAbsoluteMatrix", "TzkwMatrix"},
      {"InPaintTo", "Boolean"},
      {"LocalRect", "TzkwRectF"},
      {"AbsoluteRect", "TzkwRectF"},
      {"UpdateRect", "TzkwRectF"},
      {"ParentedRect", "TzkwRectF"},
      {"ParentedVisible", "Boolean"},
      {"ClipRect", "TzkwRectF"},
      {"Canvas", "TCanvas"},
  };
  for (const auto& [name, type] : readOnly) c.AddProperty(name, type, get);
  // These five can also be assigned, so each has a branch in GetControl and another in SetControl.
  c.AddProperty("AutoCapture", "Boolean", get, set);
  c.AddProperty("CanFocus", "Boolean", get, set);
  c.AddProperty("DisableFocusEffect", "Boolean", get, set);
  c.AddProperty("TabOrder", "Integer", get, set);
  c.AddProperty("BoundsRect", "TzkwRectF", get, set);
  // Pairs each event with the adapter that has its signature. The adapter delivers its closure in
  // a std::any, so one of the wrong kind could not be read back as the event's type. OnDragEnter
  // takes the drop adapter because its signature has the data and the point but no Accept.
  const std::pair<const char*, TzkwEventClass> events[] = {
      {"OnDragEnter", zkwEventClass<TzkwDragDropEvent>()}, {"OnDragLeave", zkwEventClass<TzkwNotifyEvent>()},
      {"OnDragOver", zkwEventClass<TzkwDragOverEvent>()},  {"OnDragDrop", zkwEventClass<TzkwDragDropEvent>()},
      {"OnDragEnd", zkwEventClass<TzkwNotifyEvent>()},     {"OnKeyDown", zkwEventClass<TzkwKeyEvent>()},
      {"OnKeyUp", zkwEventClass<TzkwKeyEvent>()},          {"OnClick", zkwEventClass<TzkwNotifyEvent>()},
      {"OnDblClick", zkwEventClass<TzkwNotifyEvent>()},    {"OnCanFocus", zkwEventClass<TzkwCanFocusEvent>()},
      {"OnEnter", zkwEventClass<TzkwNotifyEvent>()},       {"OnExit", zkwEventClass<TzkwNotifyEvent>()},
      {"OnMouseDown", zkwEventClass<TzkwMouseEvent>()},    {"OnMouseMove", zkwEventClass<TzkwMouseMoveEvent>()},
      {"OnMouseUp", zkwEventClass<TzkwMouseEvent>()},      {"OnMouseWheel", zkwEventClass<TzkwMouseWheelEvent>()},
      {"OnMouseEnter", zkwEventClass<TzkwNotifyEvent>()},  {"OnMouseLeave", zkwEventClass<TzkwNotifyEvent>()},
      {"OnPainting", zkwEventClass<TzkwOnPaintEvent>()},   {"OnPaint", zkwEventClass<TzkwOnPaintEvent>()},
      {"OnResize", zkwEventClass<TzkwNotifyEvent>()},      {"OnApplyStyleLookup", zkwEventClass<TzkwNotifyEvent>()},
  };
  for (const auto& [name, adapter] : events) c.AddEvent(name, adapter);
}

// Runs one method of the base control. The name arrives in upper case and picks a branch;
// arguments are read from Caller by position, and record arguments are unwrapped on the way in and
// wrapped again on the way out.
Variant TFunctions::CallControl(TObject* Instance, const std::string& MethodName, TzkwMethodHelper& Caller) {
  TControl& control = zkwInstance<TControl>(Instance);
  // A script number is read as a double and narrowed to the float that the coordinates use.
  const auto single = [&Caller](int i) { return static_cast<float>(Caller.GetVParam(i).AsDouble()); };
  // Comes first and ends the call when it took the name, so a branch below for such a name would
  // never be reached.
  if (zkwCallTreeMember(*Script, control, MethodName, Caller)) return Variant(0);
  if (MethodName == "SETBOUNDS") {
    // Each in whole pixels.
    const auto pixels = [&single](int i) { return static_cast<int>(std::lround(single(i))); };
    // Halves round away from zero: 10.5 becomes 11 and -2.5 becomes -3. Position and size are
    // rounded separately, so X 0.5 with width 10.5 gives 1 and 11, and the right edge lands on 12
    // where the exact sum is 11.
    control.SetBounds(pixels(0), pixels(1), pixels(2), pixels(3));
  } else if (MethodName == "ABSOLUTETOLOCAL") {
    // The argument is a wrapper object from which the native point is taken; the answer goes into
    // a wrapper for the script. The next three branches follow the same pattern, the last two with
    // vectors.
    return zkwRecordResult<TzkwPointF>(*Script, control.AbsoluteToLocal(zkwRecordParam<TzkwPointF>(Caller, 0)));
  } else if (MethodName == "LOCALTOABSOLUTE") {
    return zkwRecordResult<TzkwPointF>(*Script, control.LocalToAbsolute(zkwRecordParam<TzkwPointF>(Caller, 0)));
  } else if (MethodName == "ABSOLUTETOLOCALVECTOR") {
    return zkwRecordResult<TzkwVector>(*Script, control.AbsoluteToLocalVector(zkwRecordParam<TzkwVector>(Caller, 0)));
  } else if (MethodName == "LOCALTOABSOLUTEVECTOR") {
    return zkwRecordResult<TzkwVector>(*Script, control.LocalToAbsoluteVector(zkwRecordParam<TzkwVector>(Caller, 0)));
  } else if (MethodName == "POINTINOBJECT") {
    // The point is in the window's coordinates.
    return Variant(control.PointInObject(single(0), single(1)));
  } else if (MethodName == "BEGINUPDATE") {
    // No count is kept here. A script that calls BeginUpdate has to call EndUpdate itself, also
    // when something raises between the two.
    control.BeginUpdate();
  } else if (MethodName == "ENDUPDATE") {
    control.EndUpdate();
  } else if (MethodName == "UPDATEEFFECTS") {
    control.UpdateEffects();
  } else if (MethodName == "SETFOCUS") {
    control.SetFocus();
  } else if (MethodName == "REPAINT") {
    control.Repaint();
  } else if (MethodName == "LOCK") {
    control.Lock();
  } else if (MethodName == "PAINTTO") {
    control.PaintTo(zkwObjectParam<TCanvas>(Caller, 0), zkwRecordParam<TzkwRectF>(Caller, 1),
                    zkwOptionalObjectParam<TFmxObject>(Caller, 2));
  } else if (MethodName == "INVALIDATERECT") {
    control.InvalidateRect(zkwRecordParam<TzkwRectF>(Caller, 0));
  }
  // Reached after the procedures, which have no result to give, and for a name that no branch
  // knows.
  return Variant(0);
}

// Reads one property that RegisterControl declared. Simple values are returned directly, records
// in a wrapper, and the canvas as the object itself.
Variant TFunctions::GetControl(TObject* Instance, const std::string& PropName) {
  TControl& control = zkwInstance<TControl>(Instance);
  // The script gets a wrapper made for this read, so changing its fields does not move the
  // control. To do that, the script has to assign a whole rectangle to BoundsRect.
  const auto rect = [this](const TRectF& R) { return zkwRecordResult<TzkwRectF>(*Script, R); };
  if (PropName == "ABSOLUTEMATRIX") return zkwRecordResult<TzkwMatrix>(*Script, control.AbsoluteMatrix());
  // Widening to double keeps the float's exact value, so an opacity stored as 0.1 reads as about
  // 0.1000000015 and should not be compared for equality with 0.1.
  if (PropName == "ABSOLUTEOPACITY") return Variant(static_cast<double>(control.AbsoluteOpacity()));
  if (PropName == "ABSOLUTEWIDTH") return Variant(static_cast<double>(control.Width()));
  if (PropName == "ABSOLUTEHEIGHT") return Variant(static_cast<double>(control.Height()));
  if (PropName == "ABSOLUTESCALE") return zkwRecordResult<TzkwPointF>(*Script, control.AbsoluteScale());
  if (PropName == "ABSOLUTEENABLED") return Variant(control.AbsoluteEnabled());
  // The script's three effect names are shorter than the methods behind them: each answers with
  // the control's Absolute variant.
  if (PropName == "HASEFFECT") return Variant(control.AbsoluteHasEffect());
  if (PropName == "HASDISABLEPAINTEFFECT") return Variant(control.AbsoluteHasDisablePaintEffect());
  if (PropName == "HASAFTERPAINTEFFECT") return Variant(control.AbsoluteHasAfterPaintEffect());
  if (PropName == "CHILDRENRECT") return rect(control.ChildrenRect());
  if (PropName == "INVERTABSOLUTEMATRIX") return zkwRecordResult<TzkwMatrix>(*Script, control.InvertAbsoluteMatrix());
  if (PropName == "INPAINTTO") return Variant(control.InPaintTo());
  if (PropName == "LOCALRECT") return rect(control.LocalRect());
  if (PropName == "ABSOLUTERECT") return rect(control.AbsoluteRect());
  if (PropName == "UPDATERECT") return rect(control.UpdateRect());
  // Two names for one rectangle. They differ only in that BoundsRect can also be assigned.
  if (PropName == "BOUNDSRECT" || PropName == "PARENTEDRECT") return rect(control.BoundsRect());
  if (PropName == "PARENTEDVISIBLE") return Variant(control.ParentedVisible());
  if (PropName == "CLIPRECT") return rect(control.ClipRect());
  // This is the control's own canvas and not a copy, so what a script draws on it or changes in it
  // acts on the control's canvas.
  if (PropName == "CANVAS") return Variant::FromObject(control.Canvas());
  if (PropName == "AUTOCAPTURE") return Variant(control.AutoCapture());
  if (PropName == "CANFOCUS") return Variant(control.CanFocus());
  if (PropName == "DISABLEFOCUSEFFECT") return Variant(control.DisableFocusEffect());
  if (PropName == "TABORDER") return Variant(control.TabOrder());
  // A name without a branch reads as the number 0, whatever type was declared for it.
  return Variant(0);
}

// The tests are independent, but PropName can equal only one of the names, so at most one setter
// runs. Any other name is ignored without an error. Value is converted before the setter is
// entered, so a conversion that raises leaves the property as it was.
void TFunctions::SetControl(TObject* Instance, const std::string& PropName, const Variant& Value) {
  TControl& control = zkwInstance<TControl>(Instance);
  if (PropName == "AUTOCAPTURE") control.SetAutoCapture(Value.AsBoolean());
  if (PropName == "CANFOCUS") control.SetCanFocus(Value.AsBoolean());
  if (PropName == "DISABLEFOCUSEFFECT") control.SetDisableFocusEffect(Value.AsBoolean());
  if (PropName == "TABORDER") control.SetTabOrder(Value.AsInteger());
  // The coordinates are taken out of the script's wrapper, which is not kept by this code. Unlike
  // the SetBounds method, this path does no rounding of its own.
  if (PropName == "BOUNDSRECT") control.SetBoundsRect(zkwObject<TzkwRectF>(Value).GetRect());
}

// The C++ methods behind these members belong to TControl, but they are declared on the class
// passed in here, so a script finds them only on that class and those below it.
void TFunctions::RegisterStyledControl(TzkwClassVariable& c) {
  const TzkwCallMethodNewEvent call = zkwCallHandler(this);
  c.AddMethod("function FindStyleResource(AStyleLookup: string): TFmxObject", call);
  c.AddMethod("procedure ApplyStyleLookup()", call);
  c.AddProperty("StyleLookup", "String", zkwGetHandler(this), zkwSetHandler(this));
}

// Works through TControl, so it needs no separate C++ type for styled controls. An empty or
// unknown style name is not checked here but goes to the control as it is.
Variant TFunctions::CallStyledControl(TObject* Instance, const std::string& MethodName, TzkwMethodHelper& Caller) {
  TControl& control = zkwInstance<TControl>(Instance);
  // The resource itself, not a copy (there are none here: nil).
  if (MethodName == "FINDSTYLERESOURCE")
    return Variant::FromObject(control.FindStyleResource(Caller.GetVParam(0).AsString()));
  // A procedure, so it falls through to the same 0 that an unknown name gives.
  if (MethodName == "APPLYSTYLELOOKUP") control.ApplyStyleLookup();
  return Variant(0);
}

// Knows StyleLookup alone. A property of the base control asked for here would read as 0, so the
// choice between this and GetControl has to follow the class that registered the name.
Variant TFunctions::GetStyledControl(TObject* Instance, const std::string& PropName) {
  if (PropName == "STYLELOOKUP") return Variant(zkwInstance<TControl>(Instance).StyleLookup());
  return Variant(0);
}

// Only stores the name through the control's setter; this code does not call ApplyStyleLookup
// after it. Other names are ignored, as in SetControl.
void TFunctions::SetStyledControl(TObject* Instance, const std::string& PropName, const Variant& Value) {
  if (PropName == "STYLELOOKUP") zkwInstance<TControl>(Instance).SetStyleLookup(Value.AsString());
}

}  // namespace quil::zkw_iformsrtti
