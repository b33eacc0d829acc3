// The forms library's list controls: list boxes and combo boxes.
#include "foundation/runtime/Properties.h"
#include "platform/ui/Lists.h"
#include "report/script/libraries/EventAdapters.h"
#include "report/script/libraries/FormsRTTI.h"
#include "report/script/libraries/ScriptLibrary.h"
#include "report/script/libraries/detail/FormsClasses.h"

namespace quil::zkw_iformsrtti {

namespace {

// The items of either list control.
Variant CallItems(TListControl& List, const std::string& MethodName) {
  if (MethodName == "CLEAR") List.Clear();
  return Variant(0);
}

}  // namespace

void PublishListClasses() {
  static const bool done = [] {
    PublishedClass<TCustomListBoxName>("TCustomListBox", "TScrollBox");
    PublishedClass<TListBox>("TListBox", "TCustomListBox");
    PublishedClass<TCustomComboBoxName>("TCustomComboBox", "TStyledControl");
    PublishedClass<TComboBox>("TComboBox", "TCustomComboBox")
        .Event("OnChange", static_cast<TNotifyEvent TComboBox::*>(&TListControl::OnChange));
    return true;
  }();
  (void)done;
}

namespace {

void RegisterListMembers(TzkwClassVariable& c, const TzkwGetValueEvent& get, const TzkwSetValueEvent& set) {
  c.AddProperty("Count", "Integer", get);
  c.AddProperty("Items", "TStrings", get, set);
  c.AddProperty("ItemIndex", "Integer", get, set);
}

}  // namespace

void TFunctions::RegisterListBox(TzkwClassVariable& c) {
  const TzkwCallMethodNewEvent call = zkwCallHandler(this);
  c.AddMethod("procedure Clear()", call);
  c.AddMethod("procedure ClearSelection()", call);
  RegisterListMembers(c, zkwGetHandler(this), zkwSetHandler(this));
}

void TFunctions::RegisterComboBox(TzkwClassVariable& c) {
  const TzkwCallMethodNewEvent call = zkwCallHandler(this);
  c.AddMethod("procedure Clear", call);
  c.AddMethod("procedure DropDown", call);
  RegisterListMembers(c, zkwGetHandler(this), zkwSetHandler(this));
}

Variant TFunctions::CallListBox(TObject* Instance, const std::string& MethodName, TzkwMethodHelper&) {
  auto& list = zkwInstance<TListBox>(Instance);
  if (MethodName == "CLEARSELECTION") list.SetItemIndex(-1);
  return CallItems(list, MethodName);
}

Variant TFunctions::CallComboBox(TObject* Instance, const std::string& MethodName, TzkwMethodHelper&) {
  auto& combo = zkwInstance<TComboBox>(Instance);
  if (MethodName == "DROPDOWN") combo.DropDown();
  return CallItems(combo, MethodName);
}

// A list box's member on a combo box (or the other way round) is a cast
// error, as for any other class.
TListControl& TFunctions::ListOf(TObject* Instance, const TClassInfo* ClassType) const {
  if (ClassType == FCustomListBox) return zkwInstance<TListBox>(Instance);
  return zkwInstance<TComboBox>(Instance);
}

Variant TFunctions::GetList(TObject* Instance, const TClassInfo* ClassType, const std::string& PropName) {
  TListControl& list = ListOf(Instance, ClassType);
  if (PropName == "COUNT") return Variant(list.Count());
  if (PropName == "ITEMINDEX") return Variant(list.ItemIndex());
  if (PropName == "ITEMS") return Variant::FromObject(&list.Items());
  return Variant(0);
}

void TFunctions::SetList(TObject* Instance, const TClassInfo* ClassType, const std::string& PropName,
                         const Variant& Value) {
  TListControl& list = ListOf(Instance, ClassType);
  if (PropName == "ITEMINDEX") {
    list.SetItemIndex(Value.AsInteger());
  } else if (PropName == "ITEMS") {
    LiveObject* object = Value.AsObject();
    if (!object) zkwObjectNil();
    auto* strings = dynamic_cast<TStrings*>(object);
    if (!strings) zkwInvalidCast();
    list.SetItems(*strings);
  }
}

}  // namespace quil::zkw_iformsrtti
