/*
 * Makes the native forms and controls known to a script and routes what the script does with them
 * back to native code. Constructing TFunctions publishes the classes, fills the script with
 * constants, types and classes, and keeps the class-info pointers of classes that have handlers.
 * Later calls, reads and writes arrive with a class pointer and a member name, and the pointer is
 * compared with the kept ones to choose the handler. The start and stop functions hand this module
 * class to the script system and take it back.
 */
#include "report/script/libraries/FormsRTTI.h"

#include <initializer_list>
#include <utility>

#include "foundation/runtime/Properties.h"
#include "platform/canvas/Cursors.h"
#include "platform/ui/Forms.h"
#include "report/script/libraries/EventAdapters.h"
#include "report/script/libraries/GeometryWrappers.h"
#include "report/script/libraries/ScriptLibrary.h"
#include "report/script/libraries/detail/FormsClasses.h"

namespace quil {

namespace zkw_iformsrtti {

namespace {

// The local static runs the lambda on the first call, and later calls do nothing, so the start
// function and the TFunctions constructor may both call this. If a step throws, done stays unset
// and the next call begins the list again.
void PublishLibraryClasses() {
  static const bool done = [] {
    PublishControlClasses();
    PublishEditClasses();
    PublishListClasses();
    PublishFormClasses();
    PublishStyledClasses();
    PublishedClass<TzkwFormsRTTI>("TzkwFormsRTTI", "TComponent").Factory([]() -> TObject* {
      return new TzkwFormsRTTI(nullptr);
    });
    return true;
  }();
  (void)done;
}

using TNamedValue = std::pair<const char*, int>;

// The values are written out because they don't follow position: mrNo is 7 and the next entry,
// mrAll, is 12.
constexpr TNamedValue kModalResults[] = {
    {"mrNone", 0}, {"mrOk", 1}, {"mrCancel", 2}, {"mrAbort", 3},    {"mrRetry", 4},     {"mrIgnore", 5},
    {"mrYes", 6},  {"mrNo", 7}, {"mrAll", 12},   {"mrNoToAll", 13}, {"mrYesToAll", 14},
};

// These go in as integer constants, not as an enumeration, because two script types,
// TFormBorderStyle and TBorderStyle, are added as plain integers and take their values from such
// constants.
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

// One script enumeration, kept as data so that a single loop in the TFunctions constructor can
// register the whole table.
struct TEnumeration {
  const char* Type;
  // Chooses the registration call: true goes to AddEnumSet, whose values can be combined, as with
  // the keys in TShiftState; false goes to AddEnum, where one name holds at a time.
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

// The order matters. Publishing comes first because FindClassInfo looks classes up by name,
// constants and types come before the classes whose members may be declared with them, and an
// ancestor added here precedes its descendants.
TFunctions::TFunctions(TzkwScript* AScript) : TzkwRTTIModule(AScript) {
  PublishLibraryClasses();
  TzkwScript& s = *Script;
  // Generic so that arrays of different lengths can be passed without losing their size; each
  // entry must unpack into a name and a value.
  const auto constants = [&s](const auto& Table) {
    for (const auto& [name, value] : Table) s.AddConst(name, "Integer", Variant(value));
  };
  constants(kModalResults);
  // Registered twice, as the library always has: the second time changes
  // nothing.
  constants(kCursorIdents);
  constants(kCursorIdents);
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

  // A class that adds no members but notify events to what it publishes.
  const auto addClass = [&s](const char* Name, const char* Ancestor,
                             std::initializer_list<const char*> NotifyEvents = {}) {
    // Events are added only when AddClass returns a class variable; a null result skips them.
    if (TzkwClassVariable* c = s.AddClass(FindClassInfo(Name), Ancestor))
      for (const char* event : NotifyEvents) c->AddEvent(event, zkwEventClass<TzkwNotifyEvent>());
  };
  addClass("TzkwDragObject", "TPersistent");
  // The pointer is kept before the members are registered, since the handlers recognise the class
  // by comparing ClassType with this field. Classes added through addClass need no field, as they
  // register no methods or properties of their own.
  FControl = FindClassInfo("TControl");
  if (TzkwClassVariable* c = s.AddClass(FControl, "TFmxObject")) RegisterControl(*c);
  FStyledControl = FindClassInfo("TStyledControl");
  if (TzkwClassVariable* c = s.AddClass(FStyledControl, "TControl")) RegisterStyledControl(*c);
  addClass("TTextControl", "TStyledControl");
  // Named twice, as the library always has: the second time changes nothing.
  addClass("TStyledControl", "TControl");
  addClass("TPanel", "TStyledControl");
  addClass("TCalloutPanel", "TPanel");
  addClass("TLabel", "TTextControl");
  addClass("TCustomButton", "TTextControl");
  addClass("TButton", "TCustomButton");
  addClass("TSpeedButton", "TCustomButton");
  addClass("TCheckBox", "TTextControl", {"OnChange"});
  addClass("TRadioButton", "TTextControl", {"OnChange"});
  addClass("TGroupBox", "TTextControl");
  addClass("TStatusBar", "TStyledControl");
  addClass("TToolBar", "TStyledControl");
  addClass("TSizeGrip", "TStyledControl");
  addClass("TSplitter", "TStyledControl");
  addClass("TProgressBar", "TStyledControl");
  addClass("TThumb", "TStyledControl");
  addClass("TCustomTrack", "TStyledControl", {"OnChange", "OnTracking"});
  addClass("TTrack", "TCustomTrack");
  addClass("TTrackBar", "TCustomTrack");
  addClass("TBitmapTrackBar", "TTrackBar");
  addClass("TSwitch", "TCustomTrack", {"OnSwitch"});
  addClass("TScrollBar", "TStyledControl", {"OnChange"});
  addClass("TSmallScrollBar", "TScrollBar");
  addClass("TAniIndicator", "TStyledControl");
  addClass("TArcDial", "TStyledControl", {"OnChange"});
  addClass("TExpanderButton", "TCustomButton");
  addClass("TExpander", "TTextControl", {"OnCheckChange"});
  addClass("TImageControl", "TStyledControl", {"OnChange"});
  addClass("TPathLabel", "TStyledControl");
  FCustomEdit = FindClassInfo("TCustomEdit");
  if (TzkwClassVariable* c = s.AddClass(FCustomEdit, "TStyledControl")) RegisterCustomEdit(*c);
  addClass("TEdit", "TCustomEdit");
  addClass("TScrollBox", "TStyledControl");
  FMemo = FindClassInfo("TMemo");
  if (TzkwClassVariable* c = s.AddClass(FMemo, "TScrollBox")) RegisterMemo(*c);
  // TRadioButton was added earlier with OnChange; this call passes no event names, so its event
  // loop has nothing to add.
  addClass("TRadioButton", "TTextControl");
  FListBoxItem = FindClassInfo("TListBoxItem");
  if (TzkwClassVariable* c = s.AddClass(FListBoxItem, "TTextControl")) RegisterListBoxItem(*c);
  FCustomListBox = FindClassInfo("TCustomListBox");
  if (TzkwClassVariable* c = s.AddClass(FCustomListBox, "TScrollBox")) RegisterListBox(*c);
  addClass("TListBox", "TCustomListBox");
  FCustomComboBox = FindClassInfo("TCustomComboBox");
  if (TzkwClassVariable* c = s.AddClass(FCustomComboBox, "TStyledControl")) RegisterComboBox(*c);
  addClass("TComboBox", "TCustomComboBox", {"OnChange"});
  // Forms are split over two kept classes: CallMethod tests for TCommonCustomForm, while GetProp
  // and SetProp test for TCustomForm. A member moved from one class to the other needs its
  // dispatch moved too.
  FCommonCustomForm = FindClassInfo("TCommonCustomForm");
  if (TzkwClassVariable* c = s.AddClass(FCommonCustomForm, "TFmxObject")) RegisterCommonCustomForm(*c);
  FCustomForm = FindClassInfo("TCustomForm");
  if (TzkwClassVariable* c = s.AddClass(FCustomForm, "TCommonCustomForm")) RegisterCustomForm(*c);
  addClass("TForm", "TCustomForm");
  addClass("TDataModule", "TComponent");
  FApplication = FindClassInfo("TApplication");
  // TApplication has a single method and no Register function, so it is declared here and carried
  // out directly in CallMethod.
  if (TzkwClassVariable* c = s.AddClass(FApplication, "TComponent"))
    c->AddMethod("procedure ProcessMessages", zkwCallHandler(this));
  // Passes the address of the application object itself, so scripts act on the running application
  // and not on a copy.
  s.AddObject("Application", &Application);
}

// Picks the handler by the identity of the class pointer, not by inheritance, so ClassType has to
// be the class that registered the method, even when Instance is a descendant.
Variant TFunctions::CallMethod(TObject* Instance, const TClassInfo* ClassType, const std::string& MethodName,
                               TzkwMethodHelper& Caller) {
  if (ClassType == FControl) return CallControl(Instance, MethodName, Caller);
  if (ClassType == FStyledControl) return CallStyledControl(Instance, MethodName, Caller);
  if (ClassType == FCustomEdit) return CallEdit(Instance, MethodName, Caller);
  if (ClassType == FMemo) return CallMemo(Instance, MethodName, Caller);
  if (ClassType == FCustomListBox) return CallListBox(Instance, MethodName, Caller);
  if (ClassType == FCustomComboBox) return CallComboBox(Instance, MethodName, Caller);
  if (ClassType == FCommonCustomForm) return CallForm(Instance, MethodName, Caller);
  // Names are compared in upper case, though the declaration says ProcessMessages. The call yields
  // no value, so control falls through to the 0 below.
  if (ClassType == FApplication && MethodName == "PROCESSMESSAGES")
    zkwInstance<TApplication>(Instance).ProcessMessages();
  return Variant(0);
}

// Works like CallMethod but over a different set of classes: list box items have properties and no
// methods here, and TApplication has no branch. A class that matches nothing reads as 0.
Variant TFunctions::GetProp(TObject* Instance, const TClassInfo* ClassType, const std::string& PropName) {
  if (ClassType == FControl) return GetControl(Instance, PropName);
  if (ClassType == FStyledControl) return GetStyledControl(Instance, PropName);
  if (ClassType == FCustomEdit) return GetEdit(Instance, PropName);
  if (ClassType == FMemo) return GetMemo(Instance, PropName);
  // List boxes and combo boxes share one handler, which is given ClassType so that it can tell
  // which of the two Instance is.
  if (ClassType == FCustomListBox || ClassType == FCustomComboBox) return GetList(Instance, ClassType, PropName);
  if (ClassType == FListBoxItem) return GetListBoxItem(Instance, PropName);
  if (ClassType == FCustomForm) return GetForm(Instance, PropName);
  return Variant(0);
}

// Mirrors the class tests of GetProp, so a property that can be read and written reaches the same
// family of handlers. The kept pointers belong to different classes, so one branch at most runs,
// and an unmatched class leaves Instance unchanged.
void TFunctions::SetProp(TObject* Instance, const TClassInfo* ClassType, const std::string& PropName,
                         const Variant& Value) {
  if (ClassType == FControl) SetControl(Instance, PropName, Value);
  if (ClassType == FStyledControl) SetStyledControl(Instance, PropName, Value);
  if (ClassType == FCustomEdit) SetEdit(Instance, PropName, Value);
  if (ClassType == FMemo) SetMemo(Instance, PropName, Value);
  if (ClassType == FCustomListBox || ClassType == FCustomComboBox) SetList(Instance, ClassType, PropName, Value);
  if (ClassType == FListBoxItem) SetListBoxItem(Instance, PropName, Value);
  if (ClassType == FCustomForm) SetForm(Instance, PropName, Value);
}

}  // namespace zkw_iformsrtti

// Publishes before the module is started, so the native classes can be found by name even before a
// script constructs TFunctions.
void zkwStartFormsRTTI() {
  zkw_iformsrtti::PublishLibraryClasses();
  zkwStartModule(zkwModuleClass<zkw_iformsrtti::TFunctions>);
}

void zkwStopFormsRTTI() { zkwStopModule(zkwModuleClass<zkw_iformsrtti::TFunctions>); }

}  // namespace quil
