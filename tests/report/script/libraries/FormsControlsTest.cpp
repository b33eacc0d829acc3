// The base control and the styled control through scripts: what they
// register, in order and word for word; each property read and each method
// called by a script; and the script events of focus, painting, dragging
// and styles.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDrag>
#include <QDropEvent>
#include <QMimeData>
#include <QPaintEvent>
#include <QTest>
#include <string>
#include <vector>

#include "platform/canvas/RecordingCanvas.h"
#include "report/script/libraries/GeometryWrappers.h"
#include "tests/common/Errors.h"
#include "tests/report/script/libraries/FormsFixtures.h"

namespace quil {
namespace {

// Bitmaps a script makes record what is drawn on them.
class FormsControls : public test::ScriptedControls {
protected:
  // The base fixture is set up first, then the factory is swapped and the one in force before is
  // kept. A TBitmap.Create in a script that Build runs later therefore gives a recording bitmap,
  // which PaintToDrawsIntoAScriptsCanvas relies on.
  void SetUp() override {
    ScriptedControls::SetUp();
    FSavedFactory = SetBitmapFactory(&NewRecordingBitmap);
  }
  // Undoes SetUp in reverse order. The factory is set through a free function and not held by the
  // fixture, so without this step the recording bitmaps would stay in force for the tests that
  // follow in the same process.
  void TearDown() override {
    SetBitmapFactory(FSavedFactory);
    ScriptedControls::TearDown();
  }

  // A script expression's value as text.
  std::string Value(const std::string& Expression) { return VarToStr(Script->Evaluate(Expression)); }

  // Makes the script's form F the active window.
  void Activate() {
    // The value comes back as a general object, so the cast is checked: if F holds something other
    // than a form, the helper records a fatal failure and does not go on to the null pointer.
    auto* form = dynamic_cast<TForm*>(Script->Evaluate("F").AsObject());
    ASSERT_NE(form, nullptr);
    // Activation is a request to the window system and may take effect later, so the next line
    // runs the event loop until the window is active or the wait times out. Widgets gain keyboard
    // focus in an active window, so a focus test calls this before SetFocus.
    QApplication::setActiveWindow(form->Widget());
    ASSERT_TRUE(QTest::qWaitForWindowActive(form->Widget()));
  }

  // Runs one parameterless script procedure after the main block has ended. The script's globals
  // keep their values between calls, so a test can split its work into steps, such as Hold and
  // Release, and check the controls from C++ in between.
  void Call(const std::string& Procedure) { Script->CallFunction(Procedure, VarArrayOf({})); }

private:
  // The factory that was in force before SetUp; TearDown puts it back.
  TBitmapFactory FSavedFactory = nullptr;
};

// A form F 400 by 300 with a panel P at (10, 20), 200 by 100, holding a
// button B at (180, 90), 50 by 20 (sticking out of P), shown.
constexpr const char* kPanelWithButton =
    "  F := TForm.CreateNew(nil); F.SetBounds(0, 0, 400, 300);\n"
    "  P := TPanel.Create(F); P.Name := 'Panel1'; P.Parent := F; P.SetBounds(10, 20, 200, 100);\n"
    "  B := TButton.Create(F); B.Name := 'Button1'; B.Parent := P; B.SetBounds(180, 90, 50, 20);\n"
    "  F.Show;\n";

// What a class adds beyond its published properties, in registration order.
std::vector<std::string> Registered(TzkwClassVariable& Class) {
  // Filled in the order of the class's own member list, so the position of an entry is part of
  // what the tests compare.
  std::vector<std::string> members;
  for (int i = 0; i < Class.MembersCount(); ++i) {
    TzkwCustomHelper* member = Class.GetMembers(i);
    // The kind of a member shows in its helper's dynamic type. A member that is none of the three
    // kinds tested here adds no entry.
    if (auto* method = dynamic_cast<TzkwMethodHelper*>(member)) {
      // A method is listed by its whole declaration, so a renamed parameter or another result type
      // shows up as a difference.
      members.push_back(method->Syntax);
    } else if (auto* property = dynamic_cast<TzkwPropertyHelper*>(member)) {
      // Published properties are left out. The others are listed with type and access, as in
      // "CanFocus: Boolean r/w" or "AbsoluteOpacity: Single read". The braces around this inner if
      // matter: without them the event branch below would bind to it and not to the chain of
      // casts.
      if (!property->IsPublished)
        members.push_back(property->Name + ": " + property->TypeName + (property->IsReadOnly ? " read" : " r/w"));
    } else if (dynamic_cast<TzkwEventHelper*>(member)) {
      // An event is listed by name alone; the prefix tells it from a property.
      members.push_back("event " + member->Name);
    }
  }
  return members;
}

TEST_F(FormsControls, TheControlClassesRegisterTheirMembersInOrder) {
  // An empty program is enough here: the test looks at the classes registered with the script and
  // needs no control.
  Build("begin end.");
  TzkwClassVariable* control = Script->FindClass("TControl");
  ASSERT_NE(control, nullptr);
  EXPECT_EQ(control->Ancestor, "TFmxObject");
  // The texts are compared letter by letter, case included, so spellings such as TZkwRectF in
  // PaintTo and TzkwRectF in InvalidateRect both have to match what is registered. Methods come
  // first, then read-only properties, then writable ones, then events.
  const std::vector<std::string> expected = {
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
      "AbsoluteMatrix: TzkwMatrix read",
      "AbsoluteOpacity: Single read",
      "AbsoluteWidth: Single read",
      "AbsoluteHeight: Single read",
      "AbsoluteScale: TzkwPointF read",
      "AbsoluteEnabled: Boolean read",
      "HasEffect: Boolean read",
      "HasDisablePaintEffect: Boolean read",
      "HasAfterPaintEffect: Boolean read",
      "ChildrenRect: TzkwRectF read",
      "InvertAbsoluteMatrix: TzkwMatrix read",
      "InPaintTo: Boolean read",
      "LocalRect: TzkwRectF read",
      "AbsoluteRect: TzkwRectF read",
      "UpdateRect: TzkwRectF read",
      "ParentedRect: TzkwRectF read",
      "ParentedVisible: Boolean read",
      "ClipRect: TzkwRectF read",
      "Canvas: TCanvas read",
      "AutoCapture: Boolean r/w",
      "CanFocus: Boolean r/w",
      "DisableFocusEffect: Boolean r/w",
      "TabOrder: Integer r/w",
      "BoundsRect: TzkwRectF r/w",
      "event OnDragEnter",
      "event OnDragLeave",
      "event OnDragOver",
      "event OnDragDrop",
      "event OnDragEnd",
      "event OnKeyDown",
      "event OnKeyUp",
      "event OnClick",
      "event OnDblClick",
      "event OnCanFocus",
      "event OnEnter",
      "event OnExit",
      "event OnMouseDown",
      "event OnMouseMove",
      "event OnMouseUp",
      "event OnMouseWheel",
      "event OnMouseEnter",
      "event OnMouseLeave",
      "event OnPainting",
      "event OnPaint",
      "event OnResize",
      "event OnApplyStyleLookup",
  };
  // The vectors are compared whole, so a missing, extra or moved member fails the test. Anyone who
  // adds a member that is not published has to add its line at the same place in the list above.
  EXPECT_EQ(Registered(*control), expected);
  TzkwClassVariable* styled = Script->FindClass("TStyledControl");
  ASSERT_NE(styled, nullptr);
  EXPECT_EQ(styled->Ancestor, "TControl");
  // The styled control lists just its own three members. Those of TControl are reached through the
  // ancestor checked above and are not repeated in its member list.
  EXPECT_EQ(Registered(*styled),
            (std::vector<std::string>{"function FindStyleResource(AStyleLookup: string): TFmxObject",
                                      "procedure ApplyStyleLookup()", "StyleLookup: String r/w"}));
}

TEST_F(FormsControls, EachPropertyReadsThroughTheScript) {
  // F, P and B are globals of the script, so they can still be read by Evaluate once the main
  // block has ended.
  Build(std::string("var F: TForm; P: TPanel; B: TButton;\nbegin\n") + kPanelWithButton + "end.");
  // B is at (190, 110) in the window; P's area ends at (210, 120).
  const std::pair<const char*, const char*> table[] = {
      {"B.AbsoluteMatrix.m11", "1"},
      {"B.AbsoluteMatrix.m12", "0"},
      {"B.AbsoluteMatrix.m21", "0"},
      {"B.AbsoluteMatrix.m22", "1"},
      {"B.AbsoluteMatrix.m31", "190"},
      {"B.AbsoluteMatrix.m32", "110"},
      {"B.AbsoluteMatrix.m33", "1"},
      {"B.InvertAbsoluteMatrix.m31", "-190"},
      {"B.InvertAbsoluteMatrix.m32", "-110"},
      {"B.InvertAbsoluteMatrix.m33", "1"},
      {"P.AbsoluteMatrix.m31", "10"},
      {"P.InvertAbsoluteMatrix.m32", "-20"},
      {"B.AbsoluteOpacity", "1"},
      {"B.AbsoluteWidth", "50"},
      {"B.AbsoluteHeight", "20"},
      {"B.AbsoluteScale.pX", "1"},
      {"B.AbsoluteScale.pY", "1"},
      {"B.AbsoluteEnabled", "True"},
      {"B.HasEffect", "False"},
      {"B.HasDisablePaintEffect", "False"},
      {"B.HasAfterPaintEffect", "False"},
      {"P.ChildrenRect.Right", "230"},
      {"P.ChildrenRect.Bottom", "110"},
      {"B.ChildrenRect.Right", "50"},
      {"B.InPaintTo", "False"},
      {"B.LocalRect.Left", "0"},
      {"B.LocalRect.Right", "50"},
      {"B.AbsoluteRect.Left", "190"},
      {"B.AbsoluteRect.Bottom", "130"},
      {"B.UpdateRect.Top", "110"},
      {"B.UpdateRect.Right", "240"},
      {"B.ParentedRect.Left", "180"},
      {"B.ParentedRect.Bottom", "110"},
      {"B.ParentedVisible", "True"},
      {"B.ClipRect.Left", "0"},
      {"B.ClipRect.Right", "20"},
      {"B.ClipRect.Bottom", "10"},
      {"P.ClipRect.Right", "200"},
      {"B.Canvas = nil", "True"},
      {"B.AutoCapture", "False"},
      {"B.CanFocus", "True"},
      {"B.DisableFocusEffect", "False"},
      {"P.TabOrder", "0"},
      {"B.TabOrder", "0"},
      {"B.BoundsRect.Right", "230"},
      {"B.StyleLookup", ""},
      {"B.Locked", "False"},
  };
  // ChildrenRect of P reaches 180 + 50 = 230 and 90 + 20 = 110, past its own edge; B has no
  // children and gives its own width, 50. ClipRect is in local coordinates and cut by the parent:
  // for B, 210 - 190 = 20 wide and 120 - 110 = 10 high. ParentedRect is in P's coordinates,
  // AbsoluteRect and UpdateRect in the window's. Canvas is nil because B is not being painted. The
  // expression is printed on failure to tell which row broke.
  for (const auto& [expression, expected] : table) EXPECT_EQ(Value(expression), expected) << expression;
}

TEST_F(FormsControls, WritablePropertiesWriteThroughTheScript) {
  // P, E and G become children of F in that order and so start with tab orders 0, 1 and 2. B has P
  // as its parent and does not count among them.
  Build(std::string("var F: TForm; P: TPanel; B: TButton; E, G: TEdit;\nbegin\n") + kPanelWithButton +
        "  E := TEdit.Create(F); E.Name := 'Edit1'; E.Parent := F;\n"
        "  G := TEdit.Create(F); G.Name := 'Edit2'; G.Parent := F;\n"
        "  B.AutoCapture := True; B.DisableFocusEffect := True; B.CanFocus := False;\n"
        "  G.TabOrder := 0;\n"
        "  ShowMessage(IntToStr(P.TabOrder) + ' ' + IntToStr(E.TabOrder) + ' ' + IntToStr(G.TabOrder));\n"
        "  E.TabOrder := 10;\n"
        "  ShowMessage(IntToStr(G.TabOrder) + ' ' + IntToStr(P.TabOrder) + ' ' + IntToStr(E.TabOrder));\n"
        "end.");
  // Moving G to 0 pushes the others back, so P, E and G read 1, 2 and 0. A tab order past the end
  // is cut to the last place: E is given 10 and reads 2, after G at 0 and P at 1.
  EXPECT_EQ(Output, "1 2 0\n0 1 2\n");
  auto* button = Component<TButton>("F", "Button1");
  ASSERT_NE(button, nullptr);
  // The values are read from the control itself, which shows that the script's writes reached it;
  // the last check reads two of them back through the script.
  EXPECT_TRUE(button->AutoCapture());
  EXPECT_TRUE(button->DisableFocusEffect());
  EXPECT_FALSE(button->CanFocus());
  EXPECT_EQ(Value("B.AutoCapture") + " " + Value("B.DisableFocusEffect"), "True True");
}

TEST_F(FormsControls, GeometryMethodsGiveNewWrappers) {
  // The script prints each result at once, so that the expected text below can be checked step by
  // step. Vs shows a vector with its pW, because that part decides whether the control's position
  // counts.
  Build(std::string("var F: TForm; P: TPanel; B: TButton; V, W, X: TzkwVector; Q, R: TzkwPointF;\n"
                    "function Vs(V: TzkwVector): string;\n"
                    "begin Result := FloatToStr(V.pX) + ' ' + FloatToStr(V.pY) + ' ' + FloatToStr(V.pW); end;\n"
                    "function Bs(V: Boolean): string; begin if V then Result := 'yes' else Result := 'no'; end;\n"
                    "begin\n") +
        kPanelWithButton +
        "  V := TzkwVector.Create; V.pX := 3; V.pY := 4; V.pW := 1;\n"
        "  W := B.LocalToAbsoluteVector(V); X := B.LocalToAbsoluteVector(V);\n"
        "  ShowMessage(Vs(W) + ' ' + Bs(W <> X) + ' ' + Vs(V));\n"
        "  ShowMessage(Vs(B.AbsoluteToLocalVector(W)));\n"
        "  V.pW := 0;\n"
        "  ShowMessage(Vs(B.LocalToAbsoluteVector(V)) + ' ' + Vs(B.AbsoluteToLocalVector(V)));\n"
        "  Q := TzkwPointF.Create; Q.pX := 195; Q.pY := 115;\n"
        "  R := B.AbsoluteToLocal(Q);\n"
        "  ShowMessage(FloatToStr(R.pX) + ' ' + FloatToStr(R.pY) + ' ' + FloatToStr(B.LocalToAbsolute(R).pX));\n"
        "  ShowMessage(Bs(B.PointInObject(195, 115)) + ' ' + Bs(B.PointInObject(240, 115)) + ' ' + "
        "Bs(P.PointInObject(15, 25)));\n"
        "  B.SetBounds(1.4, 2.6, 30, 10);\n"
        "  ShowMessage(FloatToStr(B.AbsoluteRect.Left) + ' ' + FloatToStr(B.AbsoluteRect.Top));\n"
        "end.");
  // B stands at (190, 110), so (3, 4) with pW 1 becomes (193, 114), and back again. The two
  // results are different objects and V keeps its values. With pW 0 the vector is a direction and
  // is not moved. The point (195, 115) is (5, 5) within B. PointInObject takes window coordinates
  // and leaves out the right edge, 190 + 50 = 240. Bounds are rounded to whole numbers: 1.4 and
  // 2.6 become 1 and 3, which with P's (10, 20) gives 11 and 23.
  EXPECT_EQ(Output,
            "193 114 1 yes 3 4 1\n"
            "3 4 1\n"
            "3 4 0 3 4 0\n"
            "5 5 195\n"
            "yes no yes\n"
            "11 23\n");
}

TEST_F(FormsControls, ChildrenComeAndGoWithTheirOwnership) {
  // B is already child 0 of P, so O and N get the indexes 1 and 2. With O gone N moves to 1, and
  // C, added last, gets 2. Removing position 0 takes out B, and C moves up to 1. After that B
  // belongs to F, so P.RemoveObject(B) leaves it there, and adding nil raises nothing. Ps tests
  // Parent for nil first, since a removed child has no parent whose class could be named.
  Build(std::string("var F: TForm; P: TPanel; B: TButton; O, N: TFmxObject; C: TButton; First: Variant;\n"
                    "function Ps(X: TFmxObject): string;\n"
                    "begin if X.Parent = nil then Result := 'none' else Result := X.Parent.ClassName; end;\n"
                    "begin\n") +
        kPanelWithButton +
        "  O := TFmxObject.Create(nil); N := TFmxObject.Create(nil);\n"
        "  P.AddObject(O); P.AddObject(N);\n"
        "  ShowMessage(Ps(O) + ' ' + IntToStr(O.Index) + ' ' + IntToStr(N.Index));\n"
        "  P.RemoveObject(O);\n"
        "  ShowMessage(Ps(O));\n"
        // Taken out, it is the script's own again.
        "  O.Free;\n"
        "  C := TButton.Create(F); C.Name := 'Button2';\n"
        "  P.AddObject(C);\n"
        "  ShowMessage(Ps(C) + ' ' + IntToStr(C.Index));\n"
        // An integer removes by position: the first child, B.
        "  First := 0; P.RemoveObject(First);\n"
        "  ShowMessage(Ps(B) + ' ' + IntToStr(C.Index));\n"
        // A stranger stays where it is.
        "  F.AddObject(B); P.RemoveObject(B);\n"
        "  ShowMessage(Ps(B));\n"
        "  P.RemoveObject(C); P.AddObject(nil);\n"
        "  ShowMessage(Ps(C));\n"
        "end.");
  // N stays in P, which frees it; the script frees its form (and so P and
  // the buttons) when it goes: the leak check at exit tells the rest.
  EXPECT_EQ(Output, "TPanel 1 2\nnone\nTPanel 2\nnone 1\nTForm\nnone\n");
  // Removing C from P takes away its parent but not its owner: it was created with F as owner, so
  // it can still be found by name in F.
  auto* button = Component<TButton>("F", "Button2");
  ASSERT_NE(button, nullptr);
  EXPECT_EQ(button->Parent(), nullptr);
  // A widget without a parent would be a window of its own, so a removed control must not stay
  // visible on the screen.
  EXPECT_FALSE(button->Widget()->isVisible());
}

TEST_F(FormsControls, UpdatesLockAndRepaintsThroughTheScript) {
  // The main block locks the panel and sets the paint handler. The steps that need checks between
  // them are procedures, called one by one below.
  Build(std::string("var F: TForm; P: TPanel; B: TButton; R: TzkwRectF;\n"
                    "procedure Painted(Sender: TObject; Canvas: TCanvas; ARect: TzkwRectF);\n"
                    "begin ShowMessage('painted'); end;\n"
                    "procedure Hold; begin P.BeginUpdate; P.BeginUpdate; P.EndUpdate; P.Repaint; end;\n"
                    "procedure Release; begin P.EndUpdate; P.EndUpdate; P.UpdateEffects; end;\n"
                    "procedure Invalidate; begin P.InvalidateRect(R); end;\n"
                    "begin\n") +
        kPanelWithButton +
        "  R := TzkwRectF.Create; R.Left := 5; R.Top := 6; R.Right := 25; R.Bottom := 36;\n"
        "  P.Lock;\n"
        "  P.OnPaint := 'Painted';\n"
        "end.");
  auto* panel = Component<TPanel>("F", "Panel1");
  ASSERT_NE(panel, nullptr);
  // P.Lock reaches the children too: B was not locked by the script itself, yet it reads as locked
  // from C++ and from the script.
  EXPECT_TRUE(panel->Locked());
  EXPECT_TRUE(Component<TButton>("F", "Button1")->Locked());
  EXPECT_EQ(Value("P.Locked") + " " + Value("B.Locked"), "True True");
  // Lets the painting left over from F.Show happen now and then drops its messages, so that what
  // is printed later comes from the steps below.
  QApplication::processEvents();
  Output.clear();
  // Hold begins two updates and ends one, so one is still open when it asks for a repaint. The
  // repaint has to wait, even though the event loop runs.
  Call("Hold");
  EXPECT_TRUE(panel->IsUpdating());
  QApplication::processEvents();
  EXPECT_EQ(Output, "");
  // Release calls EndUpdate twice with one update left open. The extra call must not upset the
  // count: the panel is simply no longer updating, and the repaint that was held back now comes.
  Call("Release");
  EXPECT_FALSE(panel->IsUpdating());
  QApplication::processEvents();
  // The first message is enough, since the number of paint events Qt sends here is not fixed. If
  // nothing was painted, substr gives an empty text and the check fails.
  EXPECT_EQ(Output.substr(0, 8), "painted\n");

  // Notes the area of each paint event sent to the widget it watches. Returning false from the
  // filter lets the event go on to the widget, which paints as usual.
  struct Recorder : QObject {
    std::vector<QRect> Areas;
    bool eventFilter(QObject*, QEvent* Event) override {
      if (Event->type() == QEvent::Paint) Areas.push_back(static_cast<QPaintEvent*>(Event)->rect());
      return false;
    }
  } recorder;
  // Put in place after the earlier repaints have been processed, so that the list starts with the
  // area asked for by Invalidate.
  panel->Widget()->installEventFilter(&recorder);
  Call("Invalidate");
  QApplication::processEvents();
  // The script's rectangle holds edges while QRect takes a width and a height: left 5 to right 25
  // gives 20, top 6 to bottom 36 gives 30. A single area also shows that the rest of the panel was
  // not repainted.
  EXPECT_EQ(recorder.Areas, std::vector<QRect>{QRect(5, 6, 20, 30)});
  // The recorder is a local of this test and the panel outlives it, so the filter is taken off
  // before the recorder goes away.
  panel->Widget()->removeEventFilter(&recorder);
}

TEST_F(FormsControls, PaintToDrawsIntoAScriptsCanvas) {
  // The main block paints twice, once with no parent and once with the form as parent.
  // PaintNowhere raises an error, so it stands in a procedure of its own; in the main block it
  // would end the script before the other results could be checked.
  Build(std::string("var F: TForm; P: TPanel; B: TButton; Bmp: TBitmap; R: TzkwRectF;\n"
                    "function Bs(V: Boolean): string; begin if V then Result := 'yes' else Result := 'no'; end;\n"
                    "procedure Painted(Sender: TObject; Canvas: TCanvas; ARect: TzkwRectF);\n"
                    "begin ShowMessage('in PaintTo ' + Bs(P.InPaintTo)); end;\n"
                    "procedure PaintNowhere; begin P.PaintTo(nil, R, nil); end;\n"
                    "begin\n") +
        kPanelWithButton +
        "  P.OnPaint := 'Painted';\n"
        "  Bmp := TBitmap.Create(300, 200);\n"
        "  R := TzkwRectF.Create; R.Left := 10; R.Top := 20; R.Right := 110; R.Bottom := 70;\n"
        "  P.PaintTo(Bmp.Canvas, R, nil);\n"
        "  P.PaintTo(Bmp.Canvas, R, F);\n"
        "  ShowMessage('after ' + Bs(P.InPaintTo));\n"
        "end.");
  // The handler runs once for each PaintTo and sees InPaintTo as true; the flag is down again when
  // PaintTo has returned.
  EXPECT_EQ(Output, "in PaintTo yes\nin PaintTo yes\nafter no\n");
  // The cast succeeds only for a bitmap made by the factory that SetUp put in place, and gives
  // access to the calls recorded on its canvas.
  auto* bitmap = dynamic_cast<TRecordingBitmap*>(Script->Evaluate("Bmp").AsObject());
  ASSERT_NE(bitmap, nullptr);
  // Each PaintTo leaves one call on the canvas: the control arrives as a finished picture, not as
  // its single strokes and texts.
  ASSERT_EQ(bitmap->Recording().Calls.size(), 2u);
  for (const TRecordedCall& call : bitmap->Recording().Calls) {
    EXPECT_EQ(call.Op, "DrawBitmap");
    // The target is the rectangle given by the script, as left, top, right and bottom, and it is
    // the same with and without a parent.
    EXPECT_EQ(call.Rect, (TRectF{10, 20, 110, 70}));
  }
  // A canvas is needed.
  EXPECT_EQ(test::MessageOf([&] { Call("PaintNowhere"); }), "Object is nil or freed");
}

TEST_F(FormsControls, PaintingHandlersRunBeforeAndAfterTheControlPaintsWithItsCanvas) {
  // Each handler compares the canvas it is given with the Canvas property of its sender, which is
  // nil outside painting.
  Build(std::string("var F: TForm; P: TPanel; B: TButton;\n"
                    "function Bs(V: Boolean): string; begin if V then Result := 'yes' else Result := 'no'; end;\n"
                    "procedure Painting(Sender: TObject; Canvas: TCanvas; ARect: TzkwRectF);\n"
                    "begin ShowMessage('painting ' + Bs(TControl(Sender).Canvas = Canvas) + ' ' + "
                    "FloatToStr(ARect.Right)); end;\n"
                    "procedure Painted(Sender: TObject; Canvas: TCanvas; ARect: TzkwRectF);\n"
                    "begin ShowMessage('paint ' + Bs(TControl(Sender).Canvas = Canvas) + ' ' + "
                    "Bs(Canvas <> nil)); end;\n"
                    "begin\n") +
        kPanelWithButton + "  B.OnPainting := 'Painting'; B.OnPaint := 'Painted';\nend.");
  // Drops what showing the form may already have printed. The grab that follows makes the button
  // paint at once, without waiting for the event loop.
  Output.clear();
  (void)Component<TButton>("F", "Button1")->Widget()->grab();
  // OnPainting comes before OnPaint. The 50 is the width of B, so the rectangle is in the button's
  // own coordinates; in the window its right edge would be 240.
  EXPECT_EQ(Output, "painting yes 50\npaint yes yes\n");
  // The canvas belongs to the painting: once the grab is over the property reads nil again.
  EXPECT_EQ(Value("B.Canvas = nil"), "True");
}

TEST_F(FormsControls, ACanFocusHandlerKeepsTheFocusWhereItWas) {
  // Allow is not set in the main block, so the handler refuses until Permit sets it. The handler
  // prints who is asked and OnEnter prints when focus arrives, so the output tells a refusal from
  // a question that was not put.
  Build(std::string("var F: TForm; P: TPanel; B: TButton; E: TEdit; Allow: Boolean;\n"
                    "procedure CanFocus(Sender: TObject; var ACanFocus: Boolean);\n"
                    "begin ShowMessage('asked ' + TComponent(Sender).Name); ACanFocus := Allow; end;\n"
                    "procedure Entered(Sender: TObject); begin ShowMessage('enter'); end;\n"
                    "procedure Focus; begin E.SetFocus; end;\n"
                    "procedure Permit; begin Allow := True; end;\n"
                    "begin\n") +
        kPanelWithButton +
        "  E := TEdit.Create(F); E.Name := 'Edit1'; E.Parent := F; E.SetBounds(10, 200, 100, 24);\n"
        "  E.OnCanFocus := 'CanFocus'; E.OnEnter := 'Entered';\n"
        "end.");
  Activate();
  auto* button = Component<TButton>("F", "Button1");
  auto* edit = Component<TEdit>("F", "Edit1");
  // The focus has to be somewhere first, so that a refusal has something to keep. The output is
  // cleared afterwards, to count only the questions caused below.
  button->SetFocus();
  Output.clear();
  Call("Focus");
  // A click is the other way to the focus and must ask as well. Both attempts print one question
  // each and no "enter", and the button stays focused.
  QTest::mouseClick(edit->Widget(), Qt::LeftButton, {}, QPoint(5, 5));
  EXPECT_TRUE(button->IsFocused());
  EXPECT_EQ(Output, "asked Edit1\nasked Edit1\n");
  Output.clear();
  Call("Permit");
  // The same call now succeeds: the handler is asked again, as the earlier refusal is not
  // remembered, and OnEnter follows its answer.
  Call("Focus");
  EXPECT_TRUE(edit->IsFocused());
  EXPECT_EQ(Output, "asked Edit1\nenter\n");
}

TEST_F(FormsControls, DragEndRunsOnTheSourceAfterTheDrop) {
  Build(std::string("var F: TForm; P: TPanel; B: TButton;\n"
                    "procedure Over(Sender: TObject; Data: TzkwDragObject; Pt: TzkwPointF; var Accept: Boolean);\n"
                    "begin Accept := True; end;\n"
                    "procedure Dropped(Sender: TObject; Data: TzkwDragObject; Pt: TzkwPointF);\n"
                    "begin ShowMessage('drop ' + Data.Data + ' from ' + TComponent(Data.Source).Name); end;\n"
                    "procedure Ended(Sender: TObject); begin ShowMessage('end ' + TComponent(Sender).Name); end;\n"
                    "begin\n") +
        kPanelWithButton + "  P.OnDragOver := 'Over'; P.OnDragDrop := 'Dropped'; B.OnDragEnd := 'Ended';\nend.");
  // Names the button as the source of the drag. The drag is not executed, as that would wait for a
  // real mouse; the events are made by hand and sent straight to the panel.
  QDrag drag(Component<TButton>("F", "Button1")->Widget());
  QWidget* panel = Component<TPanel>("F", "Panel1")->Widget();
  QMimeData mime;
  mime.setText("nota");
  // The enter comes before the drop, in the order a target sees them in a real drag. Both carry
  // the same mime data, whose text the drop handler reads as Data.Data.
  QDragEnterEvent enter(QPoint(3, 4), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(panel, &enter);
  QDropEvent drop(QPointF(3, 4), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(panel, &drop);
  // The events went to the panel alone, yet OnDragEnd runs on Button1, and after the panel's drop
  // handler has finished.
  EXPECT_EQ(Output, "drop nota from Button1\nend Button1\n");
}

TEST_F(FormsControls, TheStyledControlAppliesItsStyleThroughTheScript) {
  Build(
      "var F: TForm; P: TPanel;\n"
      "procedure Applied(Sender: TObject); begin ShowMessage('applied ' + TPanel(Sender).StyleLookup); end;\n"
      "begin\n"
      "  F := TForm.CreateNew(nil);\n"
      "  P := TPanel.Create(F); P.Name := 'Panel1'; P.Parent := F;\n"
      "  P.OnApplyStyleLookup := 'Applied';\n"
      "  F.Show; F.Hide; F.Show;\n"
      "  P.StyleLookup := 'panelstyle';\n"
      "  P.StyleLookup := 'panelstyle';\n"
      "  P.ApplyStyleLookup;\n"
      "  if P.FindStyleResource('panelstyle') = nil then ShowMessage('no resource');\n"
      "end.");
  // The first line comes from showing the form, with no style name set yet; hiding and showing it
  // again adds none. The two equal assignments give one line between them, as the second changes
  // nothing, while ApplyStyleLookup applies the style again even though the name is the same. The
  // name has no resource behind it, so the search returns nil and raises no error.
  EXPECT_EQ(Output, "applied \napplied panelstyle\napplied panelstyle\nno resource\n");
  EXPECT_EQ(Component<TPanel>("F", "Panel1")->StyleLookup(), "panelstyle");
}

}  // namespace
}  // namespace quil
