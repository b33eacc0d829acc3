// The forms library's text controls: the one-line edit and the memo.
#include "foundation/runtime/Properties.h"
#include "platform/ui/Edits.h"
#include "report/script/libraries/EventAdapters.h"
#include "report/script/libraries/FormsRTTI.h"
#include "report/script/libraries/ScriptLibrary.h"
#include "report/script/libraries/detail/FormsClasses.h"

namespace quil::zkw_iformsrtti {

void PublishEditClasses() {
  static const bool done = [] {
    PublishedClass<TCustomEditName>("TCustomEdit", "TStyledControl");
    PublishedClass<TEdit>("TEdit", "TCustomEdit").Property("Text", &TEdit::Text, [](TEdit& c, std::string v) {
      c.SetText(v);
    });
    PublishedClass<TMemo>("TMemo", "TScrollBox")
        .Property("Lines", [](const TMemo& m) { return const_cast<TStrings*>(&m.Lines()); })
        .Type(ClassType("TStrings"))
        .Property("Text", &TMemo::Text, [](TMemo& m, std::string v) { m.SetText(v); });
    return true;
  }();
  (void)done;
}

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
  c.AddProperty("SelText", "string", get);
  c.AddProperty("MaxLength", "Integer", get, set);
}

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
  return Variant(0);
}

Variant TFunctions::GetEdit(TObject* Instance, const std::string& PropName) {
  auto& edit = zkwInstance<TEdit>(Instance);
  if (PropName == "CARETPOSITION") return Variant(edit.CaretPosition());
  if (PropName == "SELSTART") return Variant(edit.SelStart());
  if (PropName == "SELLENGTH") return Variant(edit.SelLength());
  if (PropName == "SELTEXT") return Variant(edit.SelText());
  if (PropName == "MAXLENGTH") return Variant(edit.MaxLength());
  return Variant(0);
}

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
}

}  // namespace quil::zkw_iformsrtti
