// The forms library's controls: the base control with its geometry, focus
// and events, and the simple controls that add only published properties.
#include "foundation/runtime/Properties.h"
#include "platform/ui/Forms.h"
#include "report/script/libraries/EventAdapters.h"
#include "report/script/libraries/FormsRTTI.h"
#include "report/script/libraries/GeometryWrappers.h"
#include "report/script/libraries/ScriptLibrary.h"
#include "report/script/libraries/detail/FormsClasses.h"

namespace quil::zkw_iformsrtti {

void PublishControlClasses() {
  static const bool done = [] {
    zkwPublishDragObject();
    PublishedClass<TControl>("TControl", "TFmxObject")
        .Property("Enabled", &TControl::Enabled, &TControl::SetEnabled)
        .Property("Visible", &TControl::Visible, [](TControl& c, bool v) { c.SetVisible(v); })
        .Event("OnDragEnter", &TControl::OnDragEnter, "TDragDropEvent")
        .Event("OnDragLeave", &TControl::OnDragLeave)
        .Event("OnDragOver", &TControl::OnDragOver, "TDragOverEvent")
        .Event("OnDragDrop", &TControl::OnDragDrop, "TDragDropEvent")
        .Event("OnKeyDown", &TControl::OnKeyDown, "TKeyEvent")
        .Event("OnKeyUp", &TControl::OnKeyUp, "TKeyEvent")
        .Event("OnClick", &TControl::OnClick)
        .Event("OnDblClick", &TControl::OnDblClick)
        .Event("OnEnter", &TControl::OnEnter)
        .Event("OnExit", &TControl::OnExit)
        .Event("OnMouseDown", &TControl::OnMouseDown, "TMouseEvent")
        .Event("OnMouseMove", &TControl::OnMouseMove, "TMouseMoveEvent")
        .Event("OnMouseUp", &TControl::OnMouseUp, "TMouseEvent")
        .Event("OnMouseWheel", &TControl::OnMouseWheel, "TMouseWheelEvent")
        .Event("OnMouseEnter", &TControl::OnMouseEnter)
        .Event("OnMouseLeave", &TControl::OnMouseLeave)
        .Event("OnPaint", &TControl::OnPaint, "TOnPaintEvent")
        .Event("OnResize", &TControl::OnResize);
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

void TFunctions::RegisterControl(TzkwClassVariable& c) {
  const TzkwCallMethodNewEvent call = zkwCallHandler(this);
  const TzkwGetValueEvent get = zkwGetHandler(this);
  const TzkwSetValueEvent set = zkwSetHandler(this);
  for (const char* declaration :
       {"procedure SetBounds(X: Single; Y: Single; AWidth: Single; AHeight: Single)",
        "function AbsoluteToLocal(P: TzkwPointF): TzkwPointF", "function LocalToAbsolute(P: TzkwPointF): TzkwPointF",
        "function PointInObject(X: Single; Y: Single): Boolean", "procedure SetFocus()", "procedure Repaint()"})
    c.AddMethod(declaration, call);
  c.AddProperty("AbsoluteWidth", "Single", get);
  c.AddProperty("AbsoluteHeight", "Single", get);
  c.AddProperty("AbsoluteEnabled", "Boolean", get);
  c.AddProperty("LocalRect", "TzkwRectF", get);
  c.AddProperty("AbsoluteRect", "TzkwRectF", get);
  c.AddProperty("ParentedRect", "TzkwRectF", get);
  c.AddProperty("ParentedVisible", "Boolean", get);
  c.AddProperty("CanFocus", "Boolean", get, set);
  c.AddProperty("BoundsRect", "TzkwRectF", get, set);
  c.AddEvent("OnDragEnter", zkwEventClass<TzkwDragDropEvent>());
  c.AddEvent("OnDragLeave", zkwEventClass<TzkwNotifyEvent>());
  c.AddEvent("OnDragOver", zkwEventClass<TzkwDragOverEvent>());
  c.AddEvent("OnDragDrop", zkwEventClass<TzkwDragDropEvent>());
  c.AddEvent("OnKeyDown", zkwEventClass<TzkwKeyEvent>());
  c.AddEvent("OnKeyUp", zkwEventClass<TzkwKeyEvent>());
  c.AddEvent("OnClick", zkwEventClass<TzkwNotifyEvent>());
  c.AddEvent("OnDblClick", zkwEventClass<TzkwNotifyEvent>());
  c.AddEvent("OnEnter", zkwEventClass<TzkwNotifyEvent>());
  c.AddEvent("OnExit", zkwEventClass<TzkwNotifyEvent>());
  c.AddEvent("OnMouseDown", zkwEventClass<TzkwMouseEvent>());
  c.AddEvent("OnMouseMove", zkwEventClass<TzkwMouseMoveEvent>());
  c.AddEvent("OnMouseUp", zkwEventClass<TzkwMouseEvent>());
  c.AddEvent("OnMouseWheel", zkwEventClass<TzkwMouseWheelEvent>());
  c.AddEvent("OnMouseEnter", zkwEventClass<TzkwNotifyEvent>());
  c.AddEvent("OnMouseLeave", zkwEventClass<TzkwNotifyEvent>());
  c.AddEvent("OnPaint", zkwEventClass<TzkwOnPaintEvent>());
  c.AddEvent("OnResize", zkwEventClass<TzkwNotifyEvent>());
}

Variant TFunctions::CallControl(TObject* Instance, const std::string& MethodName, TzkwMethodHelper& Caller) {
  TControl& control = zkwInstance<TControl>(Instance);
  const auto single = [&Caller](int i) { return static_cast<float>(Caller.GetVParam(i).AsDouble()); };
  if (MethodName == "SETBOUNDS")
    control.SetBounds(Pixels(single(0)), Pixels(single(1)), Pixels(single(2)), Pixels(single(3)));
  else if (MethodName == "ABSOLUTETOLOCAL")
    return zkwRecordResult<TzkwPointF>(*Script, control.AbsoluteToLocal(zkwRecordParam<TzkwPointF>(Caller, 0)));
  else if (MethodName == "LOCALTOABSOLUTE")
    return zkwRecordResult<TzkwPointF>(*Script, control.LocalToAbsolute(zkwRecordParam<TzkwPointF>(Caller, 0)));
  else if (MethodName == "POINTINOBJECT") {
    // The point is in the window's coordinates.
    const TPointF local = control.AbsoluteToLocal(TPointF{single(0), single(1)});
    return Variant(RectOf(TBounds{0, 0, control.Width(), control.Height()}).Contains(local));
  } else if (MethodName == "SETFOCUS")
    control.SetFocus();
  else if (MethodName == "REPAINT")
    control.Repaint();
  return Variant(0);
}

Variant TFunctions::GetControl(TObject* Instance, const std::string& PropName) {
  TControl& control = zkwInstance<TControl>(Instance);
  const TRectF local = RectOf(TBounds{0, 0, control.Width(), control.Height()});
  if (PropName == "BOUNDSRECT" || PropName == "PARENTEDRECT")
    return zkwRecordResult<TzkwRectF>(*Script, RectOf(control.Bounds()));
  if (PropName == "LOCALRECT") return zkwRecordResult<TzkwRectF>(*Script, local);
  if (PropName == "ABSOLUTERECT") {
    const TPointF topLeft = control.LocalToAbsolute(TPointF{0, 0});
    return zkwRecordResult<TzkwRectF>(*Script,
                                      TRectF{topLeft.X, topLeft.Y, topLeft.X + local.Right, topLeft.Y + local.Bottom});
  }
  if (PropName == "ABSOLUTEWIDTH") return Variant(static_cast<double>(control.Width()));
  if (PropName == "ABSOLUTEHEIGHT") return Variant(static_cast<double>(control.Height()));
  if (PropName == "ABSOLUTEENABLED") return Variant(control.AbsoluteEnabled());
  if (PropName == "PARENTEDVISIBLE") return Variant(control.ParentedVisible());
  if (PropName == "CANFOCUS") return Variant(control.CanFocus());
  return Variant(0);
}

void TFunctions::SetControl(TObject* Instance, const std::string& PropName, const Variant& Value) {
  if (PropName == "CANFOCUS") zkwInstance<TControl>(Instance).SetCanFocus(Value.AsBoolean());
  if (PropName == "BOUNDSRECT") {
    LiveObject* object = Value.AsObject();
    if (!object) zkwObjectNil();
    auto* wrapper = dynamic_cast<TzkwRectF*>(object);
    if (!wrapper) zkwInvalidCast();
    const TRectF r = wrapper->GetRect();
    zkwInstance<TControl>(Instance).SetBounds(Pixels(r.Left), Pixels(r.Top), Pixels(r.Width()), Pixels(r.Height()));
  }
}

}  // namespace quil::zkw_iformsrtti
