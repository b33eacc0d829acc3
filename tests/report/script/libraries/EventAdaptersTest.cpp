// The event adapters through a script: a test component carries one event
// of every signature, the script binds its procedures to them, and the test
// fires the events as a control would and reads what came back.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "foundation/runtime/ObjectRegistry.h"
#include "foundation/runtime/Properties.h"
#include "platform/canvas/RecordingCanvas.h"
#include "platform/ui/Forms.h"
#include "report/script/libraries/ClassesRTTI.h"
#include "report/script/libraries/EventAdapters.h"
#include "tests/common/Errors.h"
#include "tests/report/script/SysScripts.h"

namespace quil {
namespace {

class TEventTarget : public TComponent {
public:
  using TComponent::TComponent;
  TNotifyEvent OnNotify;
  TMouseEvent OnMouse;
  TMouseMoveEvent OnMouseMove;
  TMouseWheelEvent OnWheel;
  TKeyEvent OnKey;
  TCloseEvent OnClose;
  TCloseQueryEvent OnCloseQuery;
  TCanFocusEvent OnCanFocus;
  TOnPaintEvent OnPaint;
  TDragOverEvent OnDragOver;
  TDragDropEvent OnDragDrop;
};

// Runs before every test but publishes only once: the static's initialiser is executed on the
// first call and skipped afterwards.
void PublishTarget() {
  static const bool done = [] {
    // OnNotify is published without a type name, while every other event names its own signature.
    PublishedClass<TEventTarget>("TEventTarget", "TComponent")
        .Event("OnNotify", &TEventTarget::OnNotify)
        .Event("OnMouse", &TEventTarget::OnMouse, "TMouseEvent")
        .Event("OnMouseMove", &TEventTarget::OnMouseMove, "TMouseMoveEvent")
        .Event("OnWheel", &TEventTarget::OnWheel, "TMouseWheelEvent")
        .Event("OnKey", &TEventTarget::OnKey, "TKeyEvent")
        .Event("OnClose", &TEventTarget::OnClose, "TCloseEvent")
        .Event("OnCloseQuery", &TEventTarget::OnCloseQuery, "TCloseQueryEvent")
        .Event("OnCanFocus", &TEventTarget::OnCanFocus, "TCanFocusEvent")
        .Event("OnPaint", &TEventTarget::OnPaint, "TOnPaintEvent")
        .Event("OnDragOver", &TEventTarget::OnDragOver, "TDragOverEvent")
        .Event("OnDragDrop", &TEventTarget::OnDragDrop, "TDragDropEvent");
    return true;
  }();
  (void)done;
}

// Bind attaches script procedures to the events of Target, and the test then calls those events
// directly and checks Output, the reference arguments or the raised error.
class EventAdapters : public test::SysScripts {
protected:
  // The classes library and the published target come before any script is made, because Bind
  // looks up TEventTarget and TzkwDragObject by class name.
  void SetUp() override {
    SysScripts::SetUp();
    zkwStartClassesRTTI();
    PublishTarget();
    zkwPublishDragObject();
  }

  // Compiles and runs the script with T in scope; the script stays for the
  // events. Returns "" or the error.
  std::string Bind(const std::string& Text) {
    // Assigning here destroys the script of an earlier Bind, which matters to tests that bind more
    // than once on the same Target.
    Script = MakeSysScript("PascalScript", Text);
    if (TzkwClassVariable* c = Script->AddClass(FindClassInfo("TEventTarget"), "TComponent")) {
      // Each event name is paired with the adapter class for its signature, and the pairing must
      // agree with the type of the field published under that name.
      c->AddEvent("OnNotify", zkwEventClass<TzkwNotifyEvent>());
      c->AddEvent("OnMouse", zkwEventClass<TzkwMouseEvent>());
      c->AddEvent("OnMouseMove", zkwEventClass<TzkwMouseMoveEvent>());
      c->AddEvent("OnWheel", zkwEventClass<TzkwMouseWheelEvent>());
      c->AddEvent("OnKey", zkwEventClass<TzkwKeyEvent>());
      c->AddEvent("OnClose", zkwEventClass<TzkwCloseEvent>());
      c->AddEvent("OnCloseQuery", zkwEventClass<TzkwCloseQueryEvent>());
      c->AddEvent("OnCanFocus", zkwEventClass<TzkwCanFocusEvent>());
      c->AddEvent("OnPaint", zkwEventClass<TzkwOnPaintEvent>());
      c->AddEvent("OnDragOver", zkwEventClass<TzkwDragOverEvent>());
      c->AddEvent("OnDragDrop", zkwEventClass<TzkwDragDropEvent>());
    }
    // Lets script procedures declare a parameter of type TzkwDragObject and read its members.
    Script->AddClass(FindClassInfo("TzkwDragObject"), "TPersistent");
    // T is the fixture's own Target, so an assignment in the script sets the very field the test
    // later calls.
    Script->AddObject("T", &Target);
    Output.clear();
    if (!Script->Compile()) return "error: " + Script->ErrorMsg();
    try {
      // The main body makes the event assignments, so a procedure with the wrong parameters shows
      // up here as "raised: " and not as a compile error.
      Script->Execute();
    } catch (const Exception& e) {
      return "raised: " + e.Message();
    }
    return "";
  }

  TEventTarget Target{nullptr};
  // Declared after Target, so the script, which was given a pointer to Target, is destroyed first.
  std::unique_ptr<TzkwScript> Script;
};

TEST_F(EventAdapters, NotifyMouseAndMoveArgumentsReachTheProcedure) {
  ASSERT_EQ(Bind("procedure N(Sender: TObject); begin ShowMessage(TComponent(Sender).Name); end;\n"
                 "procedure M(Sender: TObject; Button, Shift: Integer; X, Y: Single);\n"
                 "begin ShowMessage(IntToStr(Button) + ' ' + IntToStr(Shift) + ' ' + FloatToStr(X) + ' ' + "
                 "FloatToStr(Y)); end;\n"
                 "procedure V(Sender: TObject; Shift: Integer; X, Y: Single);\n"
                 "begin ShowMessage(IntToStr(Shift) + ' ' + FloatToStr(X + Y)); end;\n"
                 "begin T.OnNotify := 'N'; T.OnMouse := 'M'; T.OnMouseMove := 'V'; end."),
            "");
  // The name is set after binding, so the handler can only have read it from the sender when the
  // event fired.
  Target.SetName("Target1");
  Target.OnNotify(&Target);
  // Flags beyond the eighth (ssPen, ssCommand) are not the script's.
  Target.OnMouse(&Target, mbMiddle, ssShift | ssCtrl | ssPen, 1.5f, -2.25f);
  // ssTouch arrives as 128, the eighth flag, and ssCommand is dropped. The single-precision
  // arguments add up to 0.75, shown with a decimal comma.
  Target.OnMouseMove(&Target, ssTouch | ssCommand, 0.5f, 0.25f);
  // In the mouse line, 2 is mbMiddle and 5 is what remains of the shift state once ssPen is
  // dropped.
  EXPECT_EQ(Output, "Target1\n2 5 1,5 -2,25\n128 0,75\n");
}

TEST_F(EventAdapters, ReferenceParametersComeBack) {
  ASSERT_EQ(Bind("procedure W(Sender: TObject; Shift, Delta: Integer; var Handled: Boolean);\n"
                 "begin Handled := Delta > 0; end;\n"
                 "procedure C(Sender: TObject; var Action: Integer); begin Action := 0; end;\n"
                 "procedure Q(Sender: TObject; var CanClose: Boolean); begin CanClose := False; end;\n"
                 "procedure F(Sender: TObject; var ACanFocus: Boolean); begin ACanFocus := not ACanFocus; end;\n"
                 "begin T.OnWheel := 'W'; T.OnClose := 'C'; T.OnCloseQuery := 'Q'; T.OnCanFocus := 'F'; end."),
            "");
  bool handled = false;
  Target.OnWheel(&Target, 0, 120, handled);
  EXPECT_TRUE(handled);
  // handled is still true from the previous call, so false here means the handler's value was
  // written back and not merely left alone.
  Target.OnWheel(&Target, 0, -120, handled);
  EXPECT_FALSE(handled);
  TCloseAction action = caHide;
  Target.OnClose(&Target, action);
  // The script's 0 comes back as caNone, replacing the caHide passed in.
  EXPECT_EQ(action, caNone);
  bool canClose = true;
  Target.OnCloseQuery(&Target, canClose);
  EXPECT_FALSE(canClose);
  bool canFocus = true;
  Target.OnCanFocus(&Target, canFocus);
  // The handler negates what it receives, so false proves both directions: true reached the script
  // and the result came back.
  EXPECT_FALSE(canFocus);
}

TEST_F(EventAdapters, ACloseActionBeyondTheEnumerationIsRefused) {
  ASSERT_EQ(Bind("procedure C(Sender: TObject; var Action: Integer); begin Action := 7; end;\n"
                 "begin T.OnClose := 'C'; end."),
            "");
  TCloseAction action = caHide;
  // The script may store any integer in Action; the check comes when the value is turned back into
  // a TCloseAction, and the error reaches whoever fired the event.
  EXPECT_EQ(test::MessageOf([&] { Target.OnClose(&Target, action); }), "Invalid close action: 7");
  // The caller's variable keeps its earlier value when the write back is refused.
  EXPECT_EQ(action, caHide);
}

TEST_F(EventAdapters, KeyAndKeyCharComeBackAsTextNumberOrUnchanged) {
  ASSERT_EQ(Bind("var Mode: Integer;\n"
                 "procedure K(Sender: TObject; var Key: Integer; var KeyChar: Variant; Shift: Integer);\n"
                 "begin\n"
                 "  ShowMessage(IntToStr(Key) + ' [' + KeyChar + '] ' + IntToStr(Shift));\n"
                 "  case Mode of\n"
                 "    1: begin Key := 0; KeyChar := 'z'; end;\n"
                 "    2: KeyChar := 66;\n"
                 "    3: KeyChar := 'ab';\n"
                 "  end;\n"
                 "end;\n"
                 "procedure SetMode(M: Integer); begin Mode := M; end;\n"
                 "begin T.OnKey := 'K'; end."),
            "");
  // Mode is a script global, set through SetMode before each firing. It keeps its value between
  // calls because the script stays alive, so one bound procedure can play every case.
  const auto fire = [this](int Mode, uint16_t& Key, char32_t& KeyChar) {
    Script->CallFunction("SetMode", VarArrayOf({Variant(Mode)}));
    Target.OnKey(&Target, Key, KeyChar, ssAlt);
  };
  uint16_t key = 65;
  char32_t keyChar = U'é';
  // Mode 0 matches no case branch, so both arguments must return exactly as they went in,
  // including a character outside ASCII.
  fire(0, key, keyChar);
  EXPECT_EQ(key, 65);
  EXPECT_EQ(keyChar, U'é');
  // Text of one character is taken as that character, while the key comes back as a plain number,
  // here 0.
  fire(1, key, keyChar);
  EXPECT_EQ(key, 0);
  EXPECT_EQ(keyChar, U'z');
  // A number is taken as a character code, so 66 becomes "B".
  fire(2, key, keyChar);
  EXPECT_EQ(keyChar, U'B');
  // A zero character reaches the script as empty text, shown as "[]", and unchanged empty text
  // comes back as zero.
  keyChar = 0;
  fire(0, key, keyChar);
  EXPECT_EQ(keyChar, 0u);
  // The handler prints before it changes anything, so each line shows the values on entry: the
  // third has the "z" left by the call before it. The closing 2 is ssAlt.
  EXPECT_EQ(Output, "65 [é] 2\n65 [é] 2\n0 [z] 2\n0 [] 2\n");
  // Two characters are no character, nor a number.
  keyChar = U'x';
  EXPECT_NE(test::MessageOf([&] { fire(3, key, keyChar); }), "");
}

TEST_F(EventAdapters, PaintRectangleIsFreedWhenTheHandlerReturns) {
  // The script deliberately keeps the rectangle in a global so that Probe can try to use it after
  // the event has ended.
  ASSERT_EQ(Bind("var Kept: TObject;\n"
                 "procedure P(Sender: TObject; Canvas: TObject; R: TzkwRectF);\n"
                 "begin Kept := R; ShowMessage(FloatToStr(R.Left) + ' ' + FloatToStr(R.Bottom) + ' ' + "
                 "Canvas.ClassName); end;\n"
                 "procedure Probe; begin ShowMessage(Kept.ClassName); end;\n"
                 "begin T.OnPaint := 'P'; end."),
            "");
  TRecordingBitmap bitmap(10, 10);
  TCanvas* canvas = &bitmap.Canvas();
  // Objects count once something referred to them: the sender and canvas.
  (void)ObjectRef(&Target);
  (void)ObjectRef(canvas);
  // The baseline is taken only after the sender and canvas are counted; otherwise their first use
  // in the event would raise the count and look like a leak.
  const size_t before = LiveObjectCount();
  Target.OnPaint(&Target, canvas, TRectF{1, 2, 3, 4.5f});
  // An equal count means that the rectangle object made for the script was released when the
  // handler returned.
  EXPECT_EQ(LiveObjectCount(), before);
  EXPECT_EQ(Output, "1 4,5 TCanvas\n");
  // Kept still refers to the freed rectangle, and using it raises a script error instead of
  // reaching a dead object.
  EXPECT_EQ(test::MessageOf([&] { Script->CallFunction("Probe", VarArrayOf({})); }), "Object is nil or freed");
}

TEST_F(EventAdapters, DragOverGetsDataAndPointAndItsAcceptIsHonoured) {
  ASSERT_EQ(Bind("procedure O(Sender: TObject; Data: TzkwDragObject; P: TzkwPointF; var Accept: Boolean);\n"
                 "begin\n"
                 "  ShowMessage(TComponent(Data.Source).Name + ' ' + Data.Data + ' ' + Data.Files.Text + "
                 "FloatToStr(P.pX) + ',' + FloatToStr(P.pY));\n"
                 "  Accept := P.pX < 10;\n"
                 "end;\n"
                 "procedure D(Sender: TObject; Data: TzkwDragObject; P: TzkwPointF);\n"
                 "begin ShowMessage('dropped ' + IntToStr(Data.Files.Count) + ' at ' + FloatToStr(P.pY)); end;\n"
                 "begin T.OnDragOver := 'O'; T.OnDragDrop := 'D'; end."),
            "");
  TEventTarget source(nullptr);
  source.SetName("Source1");
  // Source, payload and two file names, each of which the handlers read back through a different
  // member of the script's drag object.
  const TDragObject drag{&source, Variant("payload"), {"/tmp/a.xml", "/tmp/b.xml"}};
  (void)ObjectRef(&Target);
  (void)ObjectRef(&source);
  // One baseline covers three firings, so a data or point object left behind by any of them would
  // show.
  const size_t before = LiveObjectCount();
  bool accept = false;
  // The X of 5 is below the handler's limit of 10, so accept turns from false to true.
  Target.OnDragOver(&Target, drag, TPointF{5, 7}, accept);
  EXPECT_TRUE(accept);
  // accept goes in as true and X is 15, so the false is the script's own answer.
  Target.OnDragOver(&Target, drag, TPointF{15, 7}, accept);
  EXPECT_FALSE(accept);
  Target.OnDragDrop(&Target, drag, TPointF{1, 2});
  EXPECT_EQ(LiveObjectCount(), before);
  // Files.Text ends every name with CR LF, which is why the point starts on a new line. In the
  // last line the first 2 is the number of files and the second is the point's Y.
  EXPECT_EQ(Output,
            "Source1 payload /tmp/a.xml\r\n/tmp/b.xml\r\n5,7\nSource1 payload /tmp/a.xml\r\n/tmp/b.xml\r\n15,7\n"
            "dropped 2 at 2\n");
}

TEST_F(EventAdapters, AProcedureWithOtherParametersIsRefused) {
  // X takes seven parameters, more than any of these events passes, so each assignment must fail
  // whatever the types are.
  const char* const bindings[] = {"OnNotify", "OnMouse", "OnWheel", "OnKey", "OnClose", "OnPaint", "OnDragOver"};
  for (const char* event : bindings)
    EXPECT_EQ(Bind(std::string("procedure X(Sender: TObject; A, B, C, D, E, F: Integer); begin end;\n"
                               "begin T.") +
                   event + " := 'X'; end."),
              "raised: Event handler has wrong number of parameters")
        << event;
  // The refused assignment left the event empty, so nothing half bound can be fired later.
  EXPECT_FALSE(Target.OnNotify);
}

TEST_F(EventAdapters, AHandlerOutlivingItsScriptDoesNothing) {
  ASSERT_EQ(Bind("procedure N(Sender: TObject); begin ShowMessage('x'); end;\nbegin T.OnNotify := 'N'; end."), "");
  // Target outlives the script here, so firing the event must neither run the procedure nor raise.
  Script.reset();
  Target.OnNotify(&Target);
  EXPECT_EQ(Output, "");
}

TEST_F(EventAdapters, DragObjectCopiesAndRefreshesItsFiles) {
  TEventTarget source(nullptr);
  TzkwDragObject drag(TDragObject{&source, Variant(3), {"a"}});
  EXPECT_EQ(drag.Source(), &source);
  EXPECT_EQ(drag.Data().AsInteger(), 3);
  // The edit goes through the list that Files returns, and GetRect must give back a record with
  // the added name: "a" becomes "a", "b".
  drag.Files().Add("b");
  EXPECT_EQ(drag.GetRect().Files, (std::vector<std::string>{"a", "b"}));
  drag.Files().Delete(0);
  // GetRectP must reflect list edits just as GetRect does. Deleting index 0 removes "a" and leaves
  // "b", while the source is untouched.
  TDragObject* stored = drag.GetRectP();
  EXPECT_EQ(stored->Files, (std::vector<std::string>{"b"}));
  EXPECT_EQ(stored->Source, &source);
}

}  // namespace
}  // namespace quil
