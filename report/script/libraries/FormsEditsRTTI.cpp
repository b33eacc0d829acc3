// The forms library's text controls: the one-line edit and the memo.
#include "foundation/runtime/Properties.h"
#include "platform/ui/Edits.h"
#include "report/script/libraries/EventAdapters.h"
#include "report/script/libraries/FormsRTTI.h"
#include "report/script/libraries/ScriptLibrary.h"
#include "report/script/libraries/detail/FormsClasses.h"

namespace quil::zkw_iformsrtti {

// Enters the edit classes in the published class table, each under its parent's name, with the
// properties and events that can be reached by name there. The Register functions below declare a
// separate set of members for scripts, and the Call, Get and Set functions answer those by
// comparing names.
void PublishEditClasses() {
  // A static local is initialised only once, so the lambda runs on the first call and later calls
  // skip it. The returned true has no meaning beyond giving the static a value.
  static const bool done = [] {
    PublishedClass<TCustomEditName>("TCustomEdit", "TStyledControl");
    PublishedClass<TEdit>("TEdit", "TCustomEdit")
        .Property("Text", &TEdit::Text, [](TEdit& c, std::string v) { c.SetText(v); })
        .Event("OnChange", &TEdit::OnChange)
        .Event("OnChangeTracking", &TEdit::OnChangeTracking)
        .Event("OnTyping", &TEdit::OnTyping);
    // Lines has a getter and no setter, so the list object cannot be replaced through this entry.
    // The getter hands out the address of the memo's own list. The const_cast is needed because
    // the getter sees a const memo while the property deals in plain TStrings pointers.
    PublishedClass<TMemo>("TMemo", "TScrollBox")
        .Property("Lines", [](const TMemo& m) { return const_cast<TStrings*>(&m.Lines()); })
        .Type(ClassType("TStrings"))
        .Property("Text", &TMemo::Text, [](TMemo& m, std::string v) { m.SetText(v); })
        .Event("OnChange", &TMemo::OnChange)
        .Event("OnChangeTracking", &TMemo::OnChangeTracking);
    return true;
  }();
  (void)done;
}

// Declares the script members that TEdit answers. One call, one get and one set handler serve them
// all, so the member name alone selects the action. A new member needs a declaration here and a
// matching upper-case branch in CallEdit, GetEdit or SetEdit; without the branch a read gives 0
// and a write does nothing.
void TFunctions::RegisterCustomEdit(TzkwClassVariable& c) {
  const TzkwCallMethodNewEvent call = zkwCallHandler(this);
  const TzkwGetValueEvent get = zkwGetHandler(this);
  const TzkwSetValueEvent set = zkwSetHandler(this);
  for (const char* declaration : {"procedure CopyToClipboard()", "procedure CutToClipboard()",
                                  "procedure PasteFromClipboard()", "procedure SelectAll()"})
    c.AddMethod(declaration, call);
  c.AddProperty("CaretPosition", "Integer", get, set);
  c.AddProperty("SelStart", "Integer", get, set);
  c.AddProperty("SelLength", "Integer", get, set);
  // SelText is given no set handler and is therefore read-only; SetEdit accordingly has no branch
  // for it. The same holds for SelectionFill.
  c.AddProperty("SelText", "string", get);
  c.AddProperty("MaxLength", "Integer", get, set);
  c.AddProperty("SelectionFill", "TBrush", get);
  c.AddProperty("FilterChar", "string", get, set);
  c.AddProperty("Typing", "Boolean", get, set);
  c.AddEvent("OnChange", zkwEventClass<TzkwNotifyEvent>());
  c.AddEvent("OnChangeTracking", zkwEventClass<TzkwNotifyEvent>());
  c.AddEvent("OnTyping", zkwEventClass<TzkwNotifyEvent>());
}

// The match is exact and in upper case, so SelectAll is found only as SELECTALL. The helper
// parameter is left unnamed because none of the four methods takes an argument.
Variant TFunctions::CallEdit(TObject* Instance, const std::string& MethodName, TzkwMethodHelper&) {
  auto& edit = zkwInstance<TEdit>(Instance);
  if (MethodName == "COPYTOCLIPBOARD")
    edit.CopyToClipboard();
  else if (MethodName == "CUTTOCLIPBOARD")
    edit.CutToClipboard();
  else if (MethodName == "PASTEFROMCLIPBOARD")
    edit.PasteFromClipboard();
  else if (MethodName == "SELECTALL")
    edit.SelectAll();
  // All four methods are procedures, so 0 stands for "no result". An unmatched name ends here too.
  return Variant(0);
}

Variant TFunctions::GetEdit(TObject* Instance, const std::string& PropName) {
  auto& edit = zkwInstance<TEdit>(Instance);
  if (PropName == "CARETPOSITION") return Variant(edit.CaretPosition());
  if (PropName == "SELSTART") return Variant(edit.SelStart());
  if (PropName == "SELLENGTH") return Variant(edit.SelLength());
  if (PropName == "SELTEXT") return Variant(edit.SelText());
  if (PropName == "MAXLENGTH") return Variant(edit.MaxLength());
  // The edit's own brush: the script does not own it and cannot free it.
  if (PropName == "SELECTIONFILL") return Variant::FromObject(&edit.SelectionFill());
  if (PropName == "FILTERCHAR") return Variant(edit.FilterChar());
  if (PropName == "TYPING") return Variant(edit.Typing());
  return Variant(0);
}

// Converts the value inside the matching branch, since the type depends on the property: integers
// for the positions and lengths, a string for FilterChar, a boolean for Typing. A name without a
// branch changes nothing.
void TFunctions::SetEdit(TObject* Instance, const std::string& PropName, const Variant& Value) {
  auto& edit = zkwInstance<TEdit>(Instance);
  if (PropName == "CARETPOSITION")
    edit.SetCaretPosition(Value.AsInteger());
  else if (PropName == "SELSTART")
    edit.SetSelStart(Value.AsInteger());
  else if (PropName == "SELLENGTH")
    edit.SetSelLength(Value.AsInteger());
  else if (PropName == "MAXLENGTH")
    edit.SetMaxLength(Value.AsInteger());
  else if (PropName == "FILTERCHAR")
    edit.SetFilterChar(Value.AsString());
  else if (PropName == "TYPING")
    edit.SetTyping(Value.AsBoolean());
}

void TFunctions::RegisterMemo(TzkwClassVariable& c) {
  const TzkwCallMethodNewEvent call = zkwCallHandler(this);
  const TzkwGetValueEvent get = zkwGetHandler(this);
  const TzkwSetValueEvent set = zkwSetHandler(this);
  // The declarations mix GoTo and Goto. That makes no difference to CallMemo, which compares
  // upper-case names: GotoLineEnd is matched as GOTOLINEEND.
  for (const char* declaration :
       {"procedure CopyToClipboard()", "procedure PasteFromClipboard()", "procedure CutToClipboard()",
        "procedure ClearSelection()", "procedure SelectAll()", "procedure GoToTextEnd()", "procedure GoToTextBegin()",
        "procedure GotoLineEnd()", "procedure GoToLineBegin()", "procedure UnDo()"})
    c.AddMethod(declaration, call);
  c.AddProperty("SelStart", "Integer", get, set);
  c.AddProperty("SelLength", "Integer", get, set);
  c.AddProperty("SelText", "string", get);
  c.AddEvent("OnChange", zkwEventClass<TzkwNotifyEvent>());
  c.AddEvent("OnChangeTracking", zkwEventClass<TzkwNotifyEvent>());
}

// Works as CallEdit does, but on a TMemo, with the undo, clearing and cursor movements that only
// the memo declares.
Variant TFunctions::CallMemo(TObject* Instance, const std::string& MethodName, TzkwMethodHelper&) {
  auto& memo = zkwInstance<TMemo>(Instance);
  if (MethodName == "COPYTOCLIPBOARD")
    memo.CopyToClipboard();
  else if (MethodName == "PASTEFROMCLIPBOARD")
    memo.PasteFromClipboard();
  else if (MethodName == "CUTTOCLIPBOARD")
    memo.CutToClipboard();
  else if (MethodName == "CLEARSELECTION")
    memo.ClearSelection();
  else if (MethodName == "SELECTALL")
    memo.SelectAll();
  else if (MethodName == "GOTOTEXTEND")
    memo.GoToTextEnd();
  else if (MethodName == "GOTOTEXTBEGIN")
    memo.GoToTextBegin();
  else if (MethodName == "GOTOLINEEND")
    memo.GotoLineEnd();
  else if (MethodName == "GOTOLINEBEGIN")
    memo.GoToLineBegin();
  else if (MethodName == "UNDO")
    memo.UnDo();
  return Variant(0);
}

// Answers only the three selection properties; Text and Lines are published in PublishEditClasses
// instead. Any other name reads as 0.
Variant TFunctions::GetMemo(TObject* Instance, const std::string& PropName) {
  auto& memo = zkwInstance<TMemo>(Instance);
  if (PropName == "SELSTART") return Variant(memo.SelStart());
  if (PropName == "SELLENGTH") return Variant(memo.SelLength());
  if (PropName == "SELTEXT") return Variant(memo.SelText());
  return Variant(0);
}

// SelText has no branch because RegisterMemo declares it without a set handler.
void TFunctions::SetMemo(TObject* Instance, const std::string& PropName, const Variant& Value) {
  auto& memo = zkwInstance<TMemo>(Instance);
  if (PropName == "SELSTART")
    memo.SetSelStart(Value.AsInteger());
  else if (PropName == "SELLENGTH")
    memo.SetSelLength(Value.AsInteger());
}

}  // namespace quil::zkw_iformsrtti
