// The forms library's list controls: list boxes and combo boxes, and the
// items that are their rows.
#include "foundation/runtime/Properties.h"
#include "platform/ui/Lists.h"
#include "report/script/libraries/EventAdapters.h"
#include "report/script/libraries/FormsRTTI.h"
#include "report/script/libraries/ScriptLibrary.h"
#include "report/script/libraries/detail/FormsClasses.h"

namespace quil::zkw_iformsrtti {

// Enters the list classes and their item class in the published class table, once per process.
// Selection state and text of an item are published here, while its Data and Index are declared in
// RegisterListBoxItem.
void PublishListClasses() {
  static const bool done = [] {
    PublishedClass<TListBoxItem>("TListBoxItem", "TTextControl")
        .Property("IsSelected", &TListBoxItem::IsSelected, &TListBoxItem::SetIsSelected)
        .Property(
            "Text", [](const TListBoxItem& i) { return i.Text(); },
            [](TListBoxItem& i, std::string v) { i.SetText(v); });
    PublishedClass<TCustomListBoxName>("TCustomListBox", "TScrollBox");
    PublishedClass<TListBox>("TListBox", "TCustomListBox");
    PublishedClass<TCustomComboBoxName>("TCustomComboBox", "TStyledControl");
    // OnChange is a member of TListControl, so the cast is needed to present it as a member of
    // TComboBox, the class this entry is built for.
    PublishedClass<TComboBox>("TComboBox", "TCustomComboBox")
        .Event("OnChange", static_cast<TNotifyEvent TComboBox::*>(&TListControl::OnChange))
        .Event("OnDropDown", &TComboBox::OnDropDown)
        .Event("OnCloseUp", &TComboBox::OnCloseUp);
    return true;
  }();
  (void)done;
}

namespace {

// What both list controls add after their methods.
void RegisterListMembers(TzkwClassVariable& c, const TzkwCallMethodNewEvent& call, const TzkwGetValueEvent& get,
                         const TzkwSetValueEvent& set) {
  // An indexed property goes through the call handler and not through get: a read arrives in
  // CallItems as the method LISTITEMS.GET with the index as argument 0.
  c.AddIndexProperty("ListItems", "Integer", "TListBoxItem", call, false);
  c.AddProperty("Count", "Integer", get);
  c.AddProperty("Selected", "TListBoxItem", get);
  // Items and ItemIndex can be written, and SetList has a branch for each. Count and Selected get
  // no set handler, so a script changes the selection through ItemIndex.
  c.AddProperty("Items", "TStrings", get, set);
  c.AddProperty("ItemIndex", "Integer", get, set);
}

// The members both list controls answer alike. A write of ListItems does
// nothing: the items are the list's own.
Variant CallItems(TListControl& List, const std::string& MethodName, TzkwMethodHelper& Caller) {
  // Clear does not return at once, but the next test cannot match the same name, so the result is
  // 0. Callers may therefore pass on any name they have already dealt with.
  if (MethodName == "CLEAR") List.Clear();
  if (MethodName == "LISTITEMS.GET") return Variant::FromObject(List.ListItems(Caller.GetVParam(0).AsInteger()));
  return Variant(0);
}

}  // namespace

void TFunctions::RegisterListBoxItem(TzkwClassVariable& c) {
  const TzkwGetValueEvent get = zkwGetHandler(this);
  const TzkwSetValueEvent set = zkwSetHandler(this);
  c.AddProperty("Data", "TObject", get, set);
  c.AddProperty("Index", "Integer", get, set);
}

void TFunctions::RegisterListBox(TzkwClassVariable& c) {
  const TzkwCallMethodNewEvent call = zkwCallHandler(this);
  // AddObject, InsertObject and RemoveObject have no branch of their own in CallListBox, which
  // offers every name to zkwCallTreeMember first.
  for (const char* declaration : {
           "procedure Clear()",
           "function DragChange(SourceItem: TListBoxItem; DestItem: TListBoxItem): Boolean",
           "procedure SelectAll()",
           "procedure ClearSelection()",
           "procedure SelectRange(Item1: TListBoxItem; Item2: TListBoxItem)",
           "function ItemByPoint(X: Single; Y: Single): TListBoxItem",
           "function ItemByIndex(Idx: Integer): TListBoxItem",
           "procedure Exchange(Item1: TListBoxItem; Item2: TListBoxItem)",
           "procedure AddObject(AObject: TFmxObject)",
           "procedure InsertObject(Index: Integer; AObject: TFmxObject)",
           "procedure RemoveObject(AObject: TFmxObject)",
       })
    c.AddMethod(declaration, call);
  RegisterListMembers(c, call, zkwGetHandler(this), zkwSetHandler(this));
}

// Declares the combo box's own two methods and two events around the members it shares with the
// list box. Clear is answered by CallItems, DropDown by CallComboBox.
void TFunctions::RegisterComboBox(TzkwClassVariable& c) {
  const TzkwCallMethodNewEvent call = zkwCallHandler(this);
  c.AddMethod("procedure Clear", call);
  c.AddMethod("procedure DropDown", call);
  RegisterListMembers(c, call, zkwGetHandler(this), zkwSetHandler(this));
  c.AddEvent("OnDropDown", zkwEventClass<TzkwNotifyEvent>());
  c.AddEvent("OnCloseUp", zkwEventClass<TzkwNotifyEvent>());
}

Variant TFunctions::CallListBox(TObject* Instance, const std::string& MethodName, TzkwMethodHelper& Caller) {
  auto& list = zkwInstance<TListBox>(Instance);
  // An item argument may come out null, and it is handed to the list as it is.
  const auto item = [&Caller](int i) { return zkwOptionalObjectParam<TListBoxItem>(Caller, i); };
  // Script numbers are read as double and narrowed to float, which is what the Single parameters
  // of ItemByPoint call for.
  const auto single = [&Caller](int i) { return static_cast<float>(Caller.GetVParam(i).AsDouble()); };
  // A true result means the name has been handled, so the call must end here and not try the
  // branches below.
  if (zkwCallTreeMember(*Script, list, MethodName, Caller)) return Variant(0);
  if (MethodName == "DRAGCHANGE") return Variant(list.DragChange(item(0), item(1)));
  if (MethodName == "ITEMBYPOINT") return Variant::FromObject(list.ItemByPoint(single(0), single(1)));
  if (MethodName == "ITEMBYINDEX") return Variant::FromObject(list.ItemByIndex(Caller.GetVParam(0).AsInteger()));
  if (MethodName == "SELECTALL") {
    list.SelectAll();
  } else if (MethodName == "CLEARSELECTION") {
    list.ClearSelection();
  } else if (MethodName == "SELECTRANGE") {
    list.SelectRange(item(0), item(1));
  } else if (MethodName == "EXCHANGE") {
    // Null or a stranger: the error of any exchange of children.
    list.Exchange(item(0), item(1));
  }
  // The four procedures above also reach this point. CallItems knows none of their names and gives
  // 0 for them; CLEAR and LISTITEMS.GET do their work there.
  return CallItems(list, MethodName, Caller);
}

Variant TFunctions::CallComboBox(TObject* Instance, const std::string& MethodName, TzkwMethodHelper& Caller) {
  auto& combo = zkwInstance<TComboBox>(Instance);
  if (MethodName == "DROPDOWN") combo.DropDown();
  // After DROPDOWN this only supplies the 0 result.
  return CallItems(combo, MethodName, Caller);
}

// A list box's member on a combo box (or the other way round) is a cast
// error, as for any other class.
TListControl& TFunctions::ListOf(TObject* Instance, const TClassInfo* ClassType) const {
  // ClassType is the class the member was looked up on, not the class of the instance. Whatever is
  // not the custom list box is taken for a combo box, so a third list class sent through GetList
  // or SetList would need its own test here.
  if (ClassType == FCustomListBox) return zkwInstance<TListBox>(Instance);
  return zkwInstance<TComboBox>(Instance);
}

Variant TFunctions::GetList(TObject* Instance, const TClassInfo* ClassType, const std::string& PropName) {
  TListControl& list = ListOf(Instance, ClassType);
  if (PropName == "COUNT") return Variant(list.Count());
  if (PropName == "ITEMINDEX") return Variant(list.ItemIndex());
  // Hands out the address of the control's own list, so changes a script makes through it act on
  // the control itself.
  if (PropName == "ITEMS") return Variant::FromObject(&list.Items());
  if (PropName == "SELECTED") return Variant::FromObject(list.Selected());
  return Variant(0);
}

void TFunctions::SetList(TObject* Instance, const TClassInfo* ClassType, const std::string& PropName,
                         const Variant& Value) {
  TListControl& list = ListOf(Instance, ClassType);
  if (PropName == "ITEMINDEX") {
    list.SetItemIndex(Value.AsInteger());
  } else if (PropName == "ITEMS") {
    // The value has to be a TStrings object; the conversion comes before SetItems, so a failure
    // there leaves the items as they were.
    list.SetItems(zkwObject<TStrings>(Value));
  }
}

Variant TFunctions::GetListBoxItem(TObject* Instance, const std::string& PropName) {
  auto& item = zkwInstance<TListBoxItem>(Instance);
  if (PropName == "DATA") return Variant::FromObject(item.Data());
  if (PropName == "INDEX") return Variant(item.Index());
  return Variant(0);
}

void TFunctions::SetListBoxItem(TObject* Instance, const std::string& PropName, const Variant& Value) {
  auto& item = zkwInstance<TListBoxItem>(Instance);
  if (PropName == "DATA") {
    // Data is read with the optional form of the conversion, unlike Items in SetList, and can hold
    // an object of any class.
    item.SetData(zkwOptionalObject<TObject>(Value));
  } else if (PropName == "INDEX") {
    item.SetIndex(Value.AsInteger());
  }
}

}  // namespace quil::zkw_iformsrtti
