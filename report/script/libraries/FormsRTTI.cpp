#include "report/script/libraries/FormsRTTI.h"

#include <cmath>
#include <utility>

#include "foundation/runtime/Properties.h"
#include "platform/ui/Forms.h"
#include "report/script/libraries/EventAdapters.h"
#include "report/script/libraries/GeometryWrappers.h"
#include "report/script/libraries/ScriptLibrary.h"

namespace quil {

namespace {

// The script's names of the form's ancestors, for which the UI layer's one
// form class stands: no object is of these classes.
class TCommonCustomFormName : public TFmxObject {
public:
  virtual void NoInstances() = 0;
};
class TCustomFormName : public TCommonCustomFormName {};

// The same for the controls' ancestors.
class TStyledControlName : public TControl {
public:
  virtual void NoInstances() = 0;
};
class TTextControlName : public TStyledControlName {};
class TCustomButtonName : public TTextControlName {};
class TCustomEditName : public TStyledControlName {};
// Registered so that the list box and the memo find the members of the
// controls above it.
class TScrollBoxName : public TStyledControlName {};
class TCustomListBoxName : public TScrollBoxName {};
class TCustomComboBoxName : public TStyledControlName {};

// The items of either list control.
Variant CallList(TListControl& List, const std::string& MethodName) {
  if (MethodName == "CLEAR") List.Clear();
  return Variant(0);
}

Variant GetList(TListControl& List, const std::string& PropName) {
  if (PropName == "COUNT") return Variant(List.Count());
  if (PropName == "ITEMINDEX") return Variant(List.ItemIndex());
  if (PropName == "ITEMS") return Variant::FromObject(&List.Items());
  return Variant(0);
}

void SetList(TListControl& List, const std::string& PropName, const Variant& Value) {
  if (PropName == "ITEMINDEX") {
    List.SetItemIndex(Value.AsInteger());
  } else if (PropName == "ITEMS") {
    LiveObject* object = Value.AsObject();
    if (!object) zkwObjectNil();
    auto* strings = dynamic_cast<TStrings*>(object);
    if (!strings) zkwInvalidCast();
    List.SetItems(*strings);
  }
}

// A control's bounds as a rectangle.
TRectF RectOf(const TBounds& Bounds) {
  return {static_cast<float>(Bounds.Left), static_cast<float>(Bounds.Top),
          static_cast<float>(Bounds.Left + Bounds.Width), static_cast<float>(Bounds.Top + Bounds.Height)};
}

// Controls are placed in whole pixels.
int Pixels(float Value) { return static_cast<int>(std::lround(Value)); }

void PublishLibraryClasses() {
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
    PublishedClass<TCustomEditName>("TCustomEdit", "TStyledControl");
    PublishedClass<TEdit>("TEdit", "TCustomEdit").Property("Text", &TEdit::Text, [](TEdit& c, std::string v) {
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
    PublishedClass<TMemo>("TMemo", "TScrollBox")
        .Property("Lines", [](const TMemo& m) { return const_cast<TStrings*>(&m.Lines()); })
        .Type(ClassType("TStrings"))
        .Property("Text", &TMemo::Text, [](TMemo& m, std::string v) { m.SetText(v); });
    PublishedClass<TCustomListBoxName>("TCustomListBox", "TScrollBox");
    PublishedClass<TListBox>("TListBox", "TCustomListBox");
    PublishedClass<TCustomComboBoxName>("TCustomComboBox", "TStyledControl");
    PublishedClass<TComboBox>("TComboBox", "TCustomComboBox")
        .Event("OnChange", static_cast<TNotifyEvent TComboBox::*>(&TListControl::OnChange));
    PublishedClass<TCommonCustomFormName>("TCommonCustomForm", "TFmxObject");
    PublishedClass<TCustomFormName>("TCustomForm", "TCommonCustomForm");
    PublishedClass<TForm>("TForm", "TCustomForm")
        .Property("Caption", &TForm::Caption, [](TForm& f, std::string v) { f.SetCaption(v); })
        .Property("ClientHeight", &TForm::ClientHeight, &TForm::SetClientHeight)
        .Property("ClientWidth", &TForm::ClientWidth, &TForm::SetClientWidth)
        .Property("Enabled", &TForm::Enabled, &TForm::SetEnabled)
        .Property("Visible", &TForm::Visible, [](TForm& f, bool v) { f.SetVisible(v); })
        .Event("OnClose", &TForm::OnClose, "TCloseEvent")
        .Event("OnCloseQuery", &TForm::OnCloseQuery, "TCloseQueryEvent")
        .Event("OnShow", &TForm::OnShow)
        .Event("OnResize", static_cast<TNotifyEvent TForm::*>(&TControl::OnResize));
    PublishedClass<TDataModule>("TDataModule", "TComponent").Factory([]() -> TObject* {
      return new TDataModule(nullptr);
    });
    PublishedClass<TApplication>("TApplication", "TComponent");
    PublishedClass<TzkwFormsRTTI>("TzkwFormsRTTI", "TComponent").Factory([]() -> TObject* {
      return new TzkwFormsRTTI(nullptr);
    });
    return true;
  }();
  (void)done;
}

using TNamedValue = std::pair<const char*, int>;

constexpr TNamedValue kModalResults[] = {
    {"mrNone", 0}, {"mrOk", 1}, {"mrCancel", 2}, {"mrAbort", 3},    {"mrRetry", 4},     {"mrIgnore", 5},
    {"mrYes", 6},  {"mrNo", 7}, {"mrAll", 12},   {"mrNoToAll", 13}, {"mrYesToAll", 14},
};

// crSize is crSizeAll's old name.
constexpr TNamedValue kCursors[] = {
    {"crDefault", 0},   {"crNone", -1},       {"crArrow", -2},    {"crCross", -3},    {"crIBeam", -4},
    {"crSize", -22},    {"crSizeNESW", -6},   {"crSizeNS", -7},   {"crSizeNWSE", -8}, {"crSizeWE", -9},
    {"crUpArrow", -10}, {"crHourGlass", -11}, {"crDrag", -12},    {"crNoDrop", -13},  {"crHSplit", -14},
    {"crVSplit", -15},  {"crMultiDrag", -16}, {"crSQLWait", -17}, {"crNo", -18},      {"crAppStart", -19},
    {"crHelp", -20},    {"crHandPoint", -21}, {"crSizeAll", -22},
};

constexpr TNamedValue kBorderStyles[] = {
    {"bsNone", 0}, {"bsSingle", 1}, {"bsSizeable", 2}, {"bsToolWindow", 3}, {"bsSizeToolWin", 4},
};

// The Windows virtual-key codes; only the first name keeps its underscore.
constexpr TNamedValue kVirtualKeys[] = {
    {"VK_RBUTTON", 2},   {"VKCANCEL", 3},    {"VKMBUTTON", 4},    {"VKBACK", 8},      {"VKTAB", 9},
    {"VKRETURN", 13},    {"VKSHIFT", 16},    {"VKCONTROL", 17},   {"VKMENU", 18},     {"VKPAUSE", 19},
    {"VKCAPITAL", 20},   {"VKESCAPE", 27},   {"VKSPACE", 32},     {"VKPRIOR", 33},    {"VKNEXT", 34},
    {"VKEND", 35},       {"VKHOME", 36},     {"VKLEFT", 37},      {"VKUP", 38},       {"VKRIGHT", 39},
    {"VKDOWN", 40},      {"VKINSERT", 45},   {"VKDELETE", 46},    {"VKHELP", 47},     {"VKLWIN", 91},
    {"VKRWIN", 92},      {"VKAPPS", 93},     {"VKNUMPAD0", 96},   {"VKNUMPAD1", 97},  {"VKNUMPAD2", 98},
    {"VKNUMPAD3", 99},   {"VKNUMPAD4", 100}, {"VKNUMPAD5", 101},  {"VKNUMPAD6", 102}, {"VKNUMPAD7", 103},
    {"VKNUMPAD8", 104},  {"VKNUMPAD9", 105}, {"VKMULTIPLY", 106}, {"VKADD", 107},     {"VKSEPARATOR", 108},
    {"VKSUBTRACT", 109}, {"VKDECIMAL", 110}, {"VKDIVIDE", 111},   {"VKF1", 112},      {"VKF2", 113},
    {"VKF3", 114},       {"VKF4", 115},      {"VKF5", 116},       {"VKF6", 117},      {"VKF7", 118},
    {"VKF8", 119},       {"VKF9", 120},      {"VKF10", 121},      {"VKF11", 122},     {"VKF12", 123},
    {"VKNUMLOCK", 144},  {"VKSCROLL", 145},
};

struct TEnumeration {
  const char* Type;
  bool IsSet;
  const char* Names;
};

constexpr TEnumeration kEnumerations[] = {
    {"TShiftState", true, "ssShift, ssAlt, ssCtrl, ssLeft, ssRight, ssMiddle, ssDouble, ssTouch, ssPen, ssCommand"},
    {"TAniIndicatorStyle", false, "aiLinear, aiCircular"},
    {"TAlign", false, "alNone, alTop, alBottom, alLeft, alRight, alClient"},
    {"TMouseButton", false, "mbLeft, mbRight, mbMiddle"},
    {"TAnchors", true, "akLeft, akTop, akRight, akBottom"},
    {"TBevelCut", false, "bvNone, bvLowered, bvRaised, bvSpace"},
    {"TTextLayout", false, "tlTop, tlCenter, tlBottom"},
    {"TEditCharCase", false, "ecNormal, ecUpperCase, ecLowerCase"},
    {"TScrollStyle", false, "ssNone, ssHorizontal, ssVertical, ssBoth"},
    {"TComboBoxStyle", false, "csDropDown, csSimple, csDropDownList, csOwnerDrawFixed, csOwnerDrawVariable"},
    {"TCheckBoxState", false, "cbUnchecked, cbChecked, cbGrayed"},
    {"TListBoxStyle", false, "lbStandard, lbOwnerDrawFixed, lbOwnerDrawVariable"},
    {"TWindowState", false, "wsNormal, wsMinimized, wsMaximized"},
    {"TFormStyle", false, "fsNormal, fsMDIChild, fsMDIForm, fsStayOnTop"},
    {"TBorderIcons", true, "biSystemMenu, biMinimize, biMaximize, biHelp"},
    {"TFormPosition", false,
     "poDesigned, poDefault, poDefaultPosOnly, poDefaultSizeOnly, poScreenCenter, "
     "poDesktopCenter"},
    {"TCloseAction", false, "caNone, caHide, caFree, caMinimize"},
};

}  // namespace

namespace zkw_iformsrtti {

TFunctions::TFunctions(TzkwScript* AScript) : TzkwRTTIModule(AScript) {
  PublishLibraryClasses();
  TzkwScript& s = *Script;
  const auto constants = [&s](const auto& Table) {
    for (const auto& [name, value] : Table) s.AddConst(name, "Integer", Variant(value));
  };
  constants(kModalResults);
  // Registered twice, as the library always has: the second time changes
  // nothing.
  constants(kCursors);
  constants(kCursors);
  constants(kBorderStyles);
  constants(kVirtualKeys);
  s.AddType("TFormBorderStyle", fvtInt);
  s.AddType("TBorderStyle", fvtInt);
  for (const TEnumeration& e : kEnumerations) {
    if (e.IsSet)
      s.AddEnumSet(e.Type, e.Names);
    else
      s.AddEnum(e.Type, e.Names);
  }

  const TzkwCallMethodNewEvent call = zkwCallHandler(this);
  const TzkwGetValueEvent get = zkwGetHandler(this);
  const TzkwSetValueEvent set = zkwSetHandler(this);
  s.AddClass(FindClassInfo("TzkwDragObject"), "TPersistent");
  FControl = FindClassInfo("TControl");
  if (TzkwClassVariable* c = s.AddClass(FControl, "TFmxObject")) {
    for (const char* declaration :
         {"procedure SetBounds(X: Single; Y: Single; AWidth: Single; AHeight: Single)",
          "function AbsoluteToLocal(P: TzkwPointF): TzkwPointF", "function LocalToAbsolute(P: TzkwPointF): TzkwPointF",
          "function PointInObject(X: Single; Y: Single): Boolean", "procedure SetFocus()", "procedure Repaint()"})
      c->AddMethod(declaration, call);
    c->AddProperty("AbsoluteWidth", "Single", get);
    c->AddProperty("AbsoluteHeight", "Single", get);
    c->AddProperty("AbsoluteEnabled", "Boolean", get);
    c->AddProperty("LocalRect", "TzkwRectF", get);
    c->AddProperty("AbsoluteRect", "TzkwRectF", get);
    c->AddProperty("ParentedRect", "TzkwRectF", get);
    c->AddProperty("ParentedVisible", "Boolean", get);
    c->AddProperty("CanFocus", "Boolean", get, set);
    c->AddProperty("BoundsRect", "TzkwRectF", get, set);
    c->AddEvent("OnDragEnter", zkwEventClass<TzkwDragDropEvent>());
    c->AddEvent("OnDragLeave", zkwEventClass<TzkwNotifyEvent>());
    c->AddEvent("OnDragOver", zkwEventClass<TzkwDragOverEvent>());
    c->AddEvent("OnDragDrop", zkwEventClass<TzkwDragDropEvent>());
    c->AddEvent("OnKeyDown", zkwEventClass<TzkwKeyEvent>());
    c->AddEvent("OnKeyUp", zkwEventClass<TzkwKeyEvent>());
    c->AddEvent("OnClick", zkwEventClass<TzkwNotifyEvent>());
    c->AddEvent("OnDblClick", zkwEventClass<TzkwNotifyEvent>());
    c->AddEvent("OnMouseDown", zkwEventClass<TzkwMouseEvent>());
    c->AddEvent("OnMouseMove", zkwEventClass<TzkwMouseMoveEvent>());
    c->AddEvent("OnMouseUp", zkwEventClass<TzkwMouseEvent>());
    c->AddEvent("OnMouseWheel", zkwEventClass<TzkwMouseWheelEvent>());
    c->AddEvent("OnMouseEnter", zkwEventClass<TzkwNotifyEvent>());
    c->AddEvent("OnMouseLeave", zkwEventClass<TzkwNotifyEvent>());
    c->AddEvent("OnPaint", zkwEventClass<TzkwOnPaintEvent>());
    c->AddEvent("OnResize", zkwEventClass<TzkwNotifyEvent>());
  }
  s.AddClass(FindClassInfo("TStyledControl"), "TControl");
  s.AddClass(FindClassInfo("TTextControl"), "TStyledControl");
  s.AddClass(FindClassInfo("TLabel"), "TTextControl");
  s.AddClass(FindClassInfo("TCustomButton"), "TTextControl");
  s.AddClass(FindClassInfo("TButton"), "TCustomButton");
  FCustomEdit = FindClassInfo("TCustomEdit");
  if (TzkwClassVariable* c = s.AddClass(FCustomEdit, "TStyledControl")) {
    for (const char* declaration : {"procedure CopyToClipboard()", "procedure CutToClipboard()",
                                    "procedure PasteFromClipboard()", "procedure SelectAll()"})
      c->AddMethod(declaration, call);
    c->AddProperty("CaretPosition", "Integer", get, set);
    c->AddProperty("SelStart", "Integer", get, set);
    c->AddProperty("SelLength", "Integer", get, set);
    c->AddProperty("SelText", "string", get);
    c->AddProperty("MaxLength", "Integer", get, set);
  }
  s.AddClass(FindClassInfo("TEdit"), "TCustomEdit");
  s.AddClass(FindClassInfo("TPanel"), "TStyledControl");
  if (TzkwClassVariable* c = s.AddClass(FindClassInfo("TCheckBox"), "TTextControl"))
    c->AddEvent("OnChange", zkwEventClass<TzkwNotifyEvent>());
  if (TzkwClassVariable* c = s.AddClass(FindClassInfo("TRadioButton"), "TTextControl"))
    c->AddEvent("OnChange", zkwEventClass<TzkwNotifyEvent>());
  s.AddClass(FindClassInfo("TGroupBox"), "TTextControl");
  s.AddClass(FindClassInfo("TProgressBar"), "TStyledControl");
  s.AddClass(FindClassInfo("TScrollBox"), "TStyledControl");
  s.AddClass(FindClassInfo("TMemo"), "TScrollBox");
  const auto listMembers = [&](TzkwClassVariable* c) {
    c->AddProperty("Count", "Integer", get);
    c->AddProperty("Items", "TStrings", get, set);
    c->AddProperty("ItemIndex", "Integer", get, set);
  };
  FCustomListBox = FindClassInfo("TCustomListBox");
  if (TzkwClassVariable* c = s.AddClass(FCustomListBox, "TScrollBox")) {
    c->AddMethod("procedure Clear()", call);
    c->AddMethod("procedure ClearSelection()", call);
    listMembers(c);
  }
  s.AddClass(FindClassInfo("TListBox"), "TCustomListBox");
  FCustomComboBox = FindClassInfo("TCustomComboBox");
  if (TzkwClassVariable* c = s.AddClass(FCustomComboBox, "TStyledControl")) {
    c->AddMethod("procedure Clear", call);
    c->AddMethod("procedure DropDown", call);
    listMembers(c);
  }
  if (TzkwClassVariable* c = s.AddClass(FindClassInfo("TComboBox"), "TCustomComboBox"))
    c->AddEvent("OnChange", zkwEventClass<TzkwNotifyEvent>());
  FCommonCustomForm = FindClassInfo("TCommonCustomForm");
  if (TzkwClassVariable* c = s.AddClass(FCommonCustomForm, "TFmxObject")) {
    c->AddConstructor("constructor CreateNew(AOwner: TComponent; Dummy: Integer = 0)", call);
    for (const char* declaration :
         {"procedure SetBounds(ALeft: Integer; ATop: Integer; AWidth: Integer; AHeight: Integer)",
          "function ClientToScreen(Point: TzkwPointF): TzkwPointF",
          "function ScreenToClient(Point: TzkwPointF): TzkwPointF", "function CloseQuery(): Boolean",
          "function ClientRect(): TzkwRectF", "procedure Release()", "procedure Close()", "procedure Show()",
          "procedure Hide()", "procedure CloseModal()", "procedure Invalidate()", "procedure BeginUpdate()",
          "procedure EndUpdate()", "function ShowModal(): Integer"})
      c->AddMethod(declaration, call);
  }
  FCustomForm = FindClassInfo("TCustomForm");
  if (TzkwClassVariable* c = s.AddClass(FCustomForm, "TCommonCustomForm")) {
    c->AddEvent("OnClose", zkwEventClass<TzkwCloseEvent>());
    c->AddEvent("OnCloseQuery", zkwEventClass<TzkwCloseQueryEvent>());
    c->AddEvent("OnShow", zkwEventClass<TzkwNotifyEvent>());
    c->AddEvent("OnResize", zkwEventClass<TzkwNotifyEvent>());
    c->AddProperty("Canvas", "TCanvas", get);
    c->AddProperty("ModalResult", "Integer", get, set);
  }
  s.AddClass(FindClassInfo("TForm"), "TCustomForm");
  s.AddClass(FindClassInfo("TDataModule"), "TComponent");
  FApplication = FindClassInfo("TApplication");
  if (TzkwClassVariable* c = s.AddClass(FApplication, "TComponent")) c->AddMethod("procedure ProcessMessages", call);
  s.AddObject("Application", &Application);
}

Variant TFunctions::CallMethod(TObject* Instance, const TClassInfo* ClassType, const std::string& MethodName,
                               TzkwMethodHelper& Caller) {
  if (ClassType == FCommonCustomForm) return CallForm(Instance, MethodName, Caller);
  if (ClassType == FCustomEdit) {
    auto& edit = zkwInstance<TEdit>(Instance);
    if (MethodName == "COPYTOCLIPBOARD")
      edit.CopyToClipboard();
    else if (MethodName == "CUTTOCLIPBOARD")
      edit.CutToClipboard();
    else if (MethodName == "PASTEFROMCLIPBOARD")
      edit.PasteFromClipboard();
    else if (MethodName == "SELECTALL")
      edit.SelectAll();
    return Variant(0);
  }
  if (ClassType == FCustomListBox) {
    auto& list = zkwInstance<TListBox>(Instance);
    if (MethodName == "CLEARSELECTION") list.SetItemIndex(-1);
    return CallList(list, MethodName);
  }
  if (ClassType == FCustomComboBox) {
    auto& combo = zkwInstance<TComboBox>(Instance);
    if (MethodName == "DROPDOWN") combo.DropDown();
    return CallList(combo, MethodName);
  }
  if (ClassType == FControl) {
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
  if (ClassType == FApplication && MethodName == "PROCESSMESSAGES")
    zkwInstance<TApplication>(Instance).ProcessMessages();
  return Variant(0);
}

Variant TFunctions::CallForm(TObject* Instance, const std::string& MethodName, TzkwMethodHelper& Caller) {
  if (MethodName == "CREATENEW") {
    auto* token = dynamic_cast<TzkwNewInstance*>(Instance);
    // CreateNew called on a form that exists makes nothing new.
    if (!token) return Variant::FromObject(Instance);
    TComponent* owner = zkwOptionalObjectParam<TComponent>(Caller, 0);
    auto* form = token->Construct<TForm>();
    if (owner) owner->InsertComponent(form);
    return Variant::FromObject(form);
  }
  TForm& form = zkwInstance<TForm>(Instance);
  const auto integer = [&Caller](int i) { return Caller.GetVParam(i).AsInteger(); };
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
  // The form stays until its owner (or the script) frees it.
  else if (MethodName == "RELEASE" || MethodName == "HIDE")
    form.Hide();
  else if (MethodName == "CLOSE")
    form.Close();
  else if (MethodName == "SHOW")
    form.Show();
  else if (MethodName == "CLOSEMODAL") {
    if (form.Modal()) form.Close();
  } else if (MethodName == "INVALIDATE")
    form.Repaint();
  else if (MethodName == "SHOWMODAL")
    return Variant(static_cast<int>(form.ShowModal()));
  return Variant(0);
}

Variant TFunctions::GetProp(TObject* Instance, const TClassInfo* ClassType, const std::string& PropName) {
  if (ClassType == FCustomForm && PropName == "MODALRESULT")
    return Variant(static_cast<int>(zkwInstance<TForm>(Instance).ModalResult()));
  if (ClassType == FCustomEdit) {
    auto& edit = zkwInstance<TEdit>(Instance);
    if (PropName == "CARETPOSITION") return Variant(edit.CaretPosition());
    if (PropName == "SELSTART") return Variant(edit.SelStart());
    if (PropName == "SELLENGTH") return Variant(edit.SelLength());
    if (PropName == "SELTEXT") return Variant(edit.SelText());
    if (PropName == "MAXLENGTH") return Variant(edit.MaxLength());
    return Variant(0);
  }
  if (ClassType == FCustomListBox) return GetList(zkwInstance<TListBox>(Instance), PropName);
  if (ClassType == FCustomComboBox) return GetList(zkwInstance<TComboBox>(Instance), PropName);
  if (ClassType == FControl) {
    TControl& control = zkwInstance<TControl>(Instance);
    const TRectF local = RectOf(TBounds{0, 0, control.Width(), control.Height()});
    if (PropName == "BOUNDSRECT" || PropName == "PARENTEDRECT")
      return zkwRecordResult<TzkwRectF>(*Script, RectOf(control.Bounds()));
    if (PropName == "LOCALRECT") return zkwRecordResult<TzkwRectF>(*Script, local);
    if (PropName == "ABSOLUTERECT") {
      const TPointF topLeft = control.LocalToAbsolute(TPointF{0, 0});
      return zkwRecordResult<TzkwRectF>(
          *Script, TRectF{topLeft.X, topLeft.Y, topLeft.X + local.Right, topLeft.Y + local.Bottom});
    }
    if (PropName == "ABSOLUTEWIDTH") return Variant(static_cast<double>(control.Width()));
    if (PropName == "ABSOLUTEHEIGHT") return Variant(static_cast<double>(control.Height()));
    if (PropName == "ABSOLUTEENABLED") return Variant(control.AbsoluteEnabled());
    if (PropName == "PARENTEDVISIBLE") return Variant(control.ParentedVisible());
    if (PropName == "CANFOCUS") return Variant(control.CanFocus());
    return Variant(0);
  }
  return Variant(0);
}

void TFunctions::SetProp(TObject* Instance, const TClassInfo* ClassType, const std::string& PropName,
                         const Variant& Value) {
  if (ClassType == FCustomForm && PropName == "MODALRESULT")
    zkwInstance<TForm>(Instance).SetModalResult(static_cast<TModalResult>(Value.AsInteger()));
  if (ClassType == FCustomEdit) {
    auto& edit = zkwInstance<TEdit>(Instance);
    if (PropName == "CARETPOSITION")
      edit.SetCaretPosition(Value.AsInteger());
    else if (PropName == "SELSTART")
      edit.SetSelStart(Value.AsInteger());
    else if (PropName == "SELLENGTH")
      edit.SetSelLength(Value.AsInteger());
    else if (PropName == "MAXLENGTH")
      edit.SetMaxLength(Value.AsInteger());
  }
  if (ClassType == FCustomListBox) SetList(zkwInstance<TListBox>(Instance), PropName, Value);
  if (ClassType == FCustomComboBox) SetList(zkwInstance<TComboBox>(Instance), PropName, Value);
  if (ClassType == FControl && PropName == "CANFOCUS") zkwInstance<TControl>(Instance).SetCanFocus(Value.AsBoolean());
  if (ClassType == FControl && PropName == "BOUNDSRECT") {
    LiveObject* object = Value.AsObject();
    if (!object) zkwObjectNil();
    auto* wrapper = dynamic_cast<TzkwRectF*>(object);
    if (!wrapper) zkwInvalidCast();
    const TRectF r = wrapper->GetRect();
    zkwInstance<TControl>(Instance).SetBounds(Pixels(r.Left), Pixels(r.Top), Pixels(r.Width()), Pixels(r.Height()));
  }
}

}  // namespace zkw_iformsrtti

void zkwStartFormsRTTI() {
  PublishLibraryClasses();
  zkwStartModule(zkwModuleClass<zkw_iformsrtti::TFunctions>);
}

void zkwStopFormsRTTI() { zkwStopModule(zkwModuleClass<zkw_iformsrtti::TFunctions>); }

}  // namespace quil
