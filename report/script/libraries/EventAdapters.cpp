/*
 * Carries typed UI events into script procedures and back. GetMethod supplies the closure that is
 * stored in a control's event; when the event fires, the closure reaches DoEvent, which packs the
 * arguments in order and runs CallHandler. Where the event has reference parameters, DoEvent
 * afterwards reads the procedure's parameters by position, so those indexes must match the packing
 * order and the reading must come after the call.
 */
#include "report/script/libraries/EventAdapters.h"

#include <utility>

#include "foundation/runtime/Exceptions.h"
#include "foundation/runtime/Format.h"
#include "foundation/runtime/Properties.h"
#include "foundation/runtime/Utf8.h"
#include "platform/ui/Forms.h"
#include "report/script/ScriptMessages.h"
#include "report/script/libraries/GeometryWrappers.h"

namespace quil {

// --- The drag object ---------------------------------------------------------------------------

TzkwDragObject::TzkwDragObject(const TDragObject& aDragObj) : FDragObj(aDragObj) { FFiles.AddStrings(aDragObj.Files); }

// FFiles is the list a script edits, while FDragObj.Files still has the names from construction or
// from the last GetRectP, so the copy takes its names from FFiles.
TDragObject TzkwDragObject::GetRect() const {
  TDragObject copy = FDragObj;
  copy.Files = FFiles.ToVector();
  return copy;
}

// The pointer leads into this object and is valid only as long as it lives. Later edits of Files
// do not show through it until this is called again.
TDragObject* TzkwDragObject::GetRectP() {
  FDragObj.Files = FFiles.ToVector();
  return &FDragObj;
}

void zkwPublishDragObject() {
  static const bool done = [] {
    // There are getters only, so a script cannot replace Source, Data or Files. It can still edit
    // the list: the getter casts const away and hands out the object's own FFiles, from which
    // GetRect and GetRectP take the names.
    PublishedClass<TzkwDragObject>("TzkwDragObject", "TPersistent")
        .Property("Source", [](const TzkwDragObject& d) { return d.Source(); })
        .Type(ClassType("TObject"))
        .Property("Data", [](const TzkwDragObject& d) { return d.Data(); })
        .Property("Files", [](const TzkwDragObject& d) { return const_cast<TStringList*>(&d.Files()); })
        .Type(ClassType("TStrings"));
    return true;
  }();
  (void)done;
}

// --- Arguments ---------------------------------------------------------------------------------

namespace {

// The shift state as the script sees it: its first eight flags.
TzkwVarRec ShiftArg(TShiftState Shift) { return IntegerVarRec(Shift & 0xFFu); }

// The adapter behind a handler, while the script that made it lives: a
// control may outlive the script and call a handler of a freed adapter,
// which then does nothing.
template <class A, class... Args>
auto Forward(A* Adapter, void (A::*Event)(Args...)) {
  // Args keeps the event's reference types, so a bool& or uint16_t& that DoEvent changes is the
  // variable of the control that fired the event.
  return [self = ObjectRef(Adapter), Event](Args... args) {
    if (A* adapter = self.As<A>()) (adapter->*Event)(std::forward<Args>(args)...);
  };
}

// A temporary object of the call, freed after it whatever happens.
template <class T>
struct Temporary {
  // Arg only lends the pointer, so the temporary has to stay in scope until CallHandler has
  // returned.
  std::unique_ptr<T> Object;
  TzkwVarRec Arg() const { return ObjectVarRec(Object.get()); }
};

// Length is counted in code points, not UTF-8 bytes, so an accented letter is one character. The
// text "6" gives the character 6, code 54; a longer text such as "65" goes on to the integer
// conversion, as a number does.
char32_t KeyCharOf(const Variant& Value) {
  if (VarIsStr(Value)) {
    const std::string text = Value.AsString();
    const std::u32string chars = Utf8ToU32(text);
    if (chars.empty()) return 0;
    if (chars.size() == 1) return chars[0];
  }
  return static_cast<char32_t>(Value.AsInteger());
}

}  // namespace

// --- The adapters ------------------------------------------------------------------------------

TzkwEventAdapter::TzkwEventAdapter(TObject* AObject, TzkwProcVariable* AHandler, int ParamCount)
    : TzkwCustomEvent(AObject, AHandler) {
  // A missing procedure is refused with the same message as a wrong count. The DoEvent methods
  // rely on this check when they index Params without testing the range.
  if (!AHandler || AHandler->Count() != ParamCount) throw Exception(zkwGetMessage(TzkwMessage::SEventParamCount));
}

// A std::any can be read back only as the exact type stored in it, so the closure is turned into
// the event's own type first. The other GetMethods do the same.
std::any TzkwNotifyEvent::GetMethod() { return TNotifyEvent(Forward(this, &TzkwNotifyEvent::DoEvent)); }

void TzkwNotifyEvent::DoEvent(TObject* Sender) { CallHandler({ObjectVarRec(Sender)}); }

std::any TzkwMouseEvent::GetMethod() { return TMouseEvent(Forward(this, &TzkwMouseEvent::DoEvent)); }

void TzkwMouseEvent::DoEvent(TObject* Sender, TMouseButton Button, TShiftState Shift, float X, float Y) {
  CallHandler({ObjectVarRec(Sender), IntegerVarRec(Button), ShiftArg(Shift), FloatVarRec(X), FloatVarRec(Y)});
}

std::any TzkwMouseMoveEvent::GetMethod() { return TMouseMoveEvent(Forward(this, &TzkwMouseMoveEvent::DoEvent)); }

void TzkwMouseMoveEvent::DoEvent(TObject* Sender, TShiftState Shift, float X, float Y) {
  CallHandler({ObjectVarRec(Sender), ShiftArg(Shift), FloatVarRec(X), FloatVarRec(Y)});
}

std::any TzkwMouseWheelEvent::GetMethod() { return TMouseWheelEvent(Forward(this, &TzkwMouseWheelEvent::DoEvent)); }

void TzkwMouseWheelEvent::DoEvent(TObject* Sender, TShiftState Shift, int WheelDelta, bool& Handled) {
  // Handled goes in with its present value, so a procedure that never assigns it leaves the
  // event's value as it was.
  CallHandler({ObjectVarRec(Sender), ShiftArg(Shift), IntegerVarRec(WheelDelta), BooleanVarRec(Handled)});
  Handled = Handler->Params(3)->PValue().AsBoolean();
}

std::any TzkwKeyEvent::GetMethod() { return TKeyEvent(Forward(this, &TzkwKeyEvent::DoEvent)); }

void TzkwKeyEvent::DoEvent(TObject* Sender, uint16_t& Key, char32_t& KeyChar, TShiftState Shift) {
  // No character becomes an empty text instead of a text holding a zero character; KeyCharOf turns
  // an empty text back into 0.
  std::u32string typed;
  if (KeyChar != 0) typed.push_back(KeyChar);
  CallHandler(
      {ObjectVarRec(Sender), IntegerVarRec(Key), TextVarRec(vtUnicodeString, U32ToUtf8(typed)), ShiftArg(Shift)});
  // Both values are converted before either is stored, so a conversion that raises leaves Key and
  // KeyChar untouched.
  const int key = Handler->Params(1)->PValue().AsInteger();
  const char32_t keyChar = KeyCharOf(Handler->Params(2)->PValue());
  Key = static_cast<uint16_t>(key);
  KeyChar = keyChar;
}

std::any TzkwCloseEvent::GetMethod() {
  // Forward does not fit here, because DoEvent takes an int& and the event a TCloseAction&. The
  // ordinal travels in a local, and Action is assigned only after the range check: 3 is accepted,
  // 4 raises and leaves Action unchanged.
  return TCloseEvent([self = ObjectRef(this)](TObject* Sender, TCloseAction& Action) {
    if (auto* adapter = self.As<TzkwCloseEvent>()) {
      int action = Action;
      adapter->DoEvent(Sender, action);
      if (action < caNone || action > caMinimize)
        throw EArgumentOutOfRangeException(Format("Invalid close action: %d", {action}));
      Action = static_cast<TCloseAction>(action);
    }
  });
}

void TzkwCloseEvent::DoEvent(TObject* Sender, int& Action) {
  CallHandler({ObjectVarRec(Sender), IntegerVarRec(Action)});
  Action = Handler->Params(1)->PValue().AsInteger();
}

std::any TzkwCloseQueryEvent::GetMethod() { return TCloseQueryEvent(Forward(this, &TzkwCloseQueryEvent::DoEvent)); }

void TzkwCloseQueryEvent::DoEvent(TObject* Sender, bool& CanClose) {
  CallHandler({ObjectVarRec(Sender), BooleanVarRec(CanClose)});
  CanClose = Handler->Params(1)->PValue().AsBoolean();
}

std::any TzkwCanFocusEvent::GetMethod() { return TCanFocusEvent(Forward(this, &TzkwCanFocusEvent::DoEvent)); }

void TzkwCanFocusEvent::DoEvent(TObject* Sender, bool& ACanFocus) {
  CallHandler({ObjectVarRec(Sender), BooleanVarRec(ACanFocus)});
  ACanFocus = Handler->Params(1)->PValue().AsBoolean();
}

std::any TzkwOnPaintEvent::GetMethod() { return TOnPaintEvent(Forward(this, &TzkwOnPaintEvent::DoEvent)); }

void TzkwOnPaintEvent::DoEvent(TObject* Sender, TCanvas* Canvas, const TRectF& ARect) {
  // The rectangle needs a wrapper to pass as a script object; the canvas already is one and is
  // passed directly.
  const Temporary<TzkwRectF> rect{std::make_unique<TzkwRectF>(ARect)};
  CallHandler({ObjectVarRec(Sender), ObjectVarRec(Canvas), rect.Arg()});
}

std::any TzkwDragOverEvent::GetMethod() { return TDragOverEvent(Forward(this, &TzkwDragOverEvent::DoEvent)); }

void TzkwDragOverEvent::DoEvent(TObject* Sender, const TDragObject& Data, const TPointF& Point, bool& Accept) {
  {
    // The block frees both wrappers before Accept is read. Parameters 1 and 2 referred to them, so
    // only parameter 3 may be read after it.
    const Temporary<TzkwDragObject> data{std::make_unique<TzkwDragObject>(Data)};
    const Temporary<TzkwPointF> point{std::make_unique<TzkwPointF>(Point)};
    CallHandler({ObjectVarRec(Sender), data.Arg(), point.Arg(), BooleanVarRec(Accept)});
  }
  Accept = Handler->Params(3)->PValue().AsBoolean();
}

std::any TzkwDragDropEvent::GetMethod() { return TDragDropEvent(Forward(this, &TzkwDragDropEvent::DoEvent)); }

// Data is constant and nothing is copied back: file names a procedure changes stay in the
// temporary's list and go with it.
void TzkwDragDropEvent::DoEvent(TObject* Sender, const TDragObject& Data, const TPointF& Point) {
  const Temporary<TzkwDragObject> data{std::make_unique<TzkwDragObject>(Data)};
  const Temporary<TzkwPointF> point{std::make_unique<TzkwPointF>(Point)};
  CallHandler({ObjectVarRec(Sender), data.Arg(), point.Arg()});
}

}  // namespace quil
