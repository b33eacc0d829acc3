// The forms library's smaller controls through scripts: each class made,
// parented and shown by a script under its ancestors, the script's events
// run by real mouse and key input, and the image control showing a picture
// the script loaded.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDial>
#include <QImage>
#include <QScrollBar>
#include <QSlider>
#include <QTest>
#include <QToolButton>
#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/Graphics.h"
#include "platform/ui/StyledControls.h"
#include "platform/ui/Tracks.h"
#include "tests/common/Errors.h"
#include "tests/common/TempDir.h"
#include "tests/report/script/libraries/FormsFixtures.h"

namespace quil {
namespace {

using ScriptedControls = test::ScriptedControls;

// Drives the smaller form controls from Pascal scripts and checks what the C++ side then holds and
// shows. A test hands Build a script that leaves its form in the variable F; Component finds a
// named control on F, its widget gets Qt mouse or key events, and the script's handlers add lines
// to Output, which is compared as text. Tests that need just a script's outcome call Run and
// compare the string it returns. The class table feeds both the generated script, which names
// controls by table index, and the ancestry checks, so its order matters wherever a C<i> is
// written out.
struct TClassCase {
  const char* Name;
  const char* Ancestor;
};

// In registration order.
constexpr TClassCase kClasses[] = {
    {"TCalloutPanel", "TPanel"},          {"TSpeedButton", "TCustomButton"},   {"TStatusBar", "TStyledControl"},
    {"TToolBar", "TStyledControl"},       {"TSizeGrip", "TStyledControl"},     {"TSplitter", "TStyledControl"},
    {"TThumb", "TStyledControl"},         {"TTrack", "TCustomTrack"},          {"TTrackBar", "TCustomTrack"},
    {"TBitmapTrackBar", "TTrackBar"},     {"TSwitch", "TCustomTrack"},         {"TScrollBar", "TStyledControl"},
    {"TSmallScrollBar", "TScrollBar"},    {"TAniIndicator", "TStyledControl"}, {"TArcDial", "TStyledControl"},
    {"TExpanderButton", "TCustomButton"}, {"TExpander", "TTextControl"},       {"TImageControl", "TStyledControl"},
    {"TPathLabel", "TStyledControl"},
};

// A script making one control of every class on a form F, each named
// C<i>, placed with SetBounds and shown with the form; it says each
// class name. Declarations follow the variables; Extra runs before the
// form is shown.
std::string EveryClassScript(const std::string& Declarations = {}, const std::string& Extra = {}) {
  // The var section is left open at its end, so Declarations may start with more variables and go
  // on to procedures. Extra lands after the last control is made, so it can use any C<i>, and
  // before F.Show.
  std::string vars = "var F: TForm;\n", body = "  F := TForm.CreateNew(nil); F.SetBounds(0, 0, 640, 480);\n";
  int i = 0;
  for (const TClassCase& c : kClasses) {
    const std::string v = "C" + std::to_string(i);
    vars += "  " + v + ": " + c.Name + ";\n";
    // Columns 150 apart and rows 90 apart keep the 140 by 80 controls from overlapping. The last
    // one, index 18, falls in column 2 of row 4, at 310,370, and ends at 450, inside the form's
    // height of 480. The first test repeats this arithmetic for its expected bounds, so the two
    // must change together.
    body += "  " + v + " := " + c.Name + ".Create(F); " + v + ".Name := '" + v + "'; " + v + ".Parent := F; " + v +
            ".SetBounds(" + std::to_string(10 + (i % 4) * 150) + ", " + std::to_string(10 + (i / 4) * 90) +
            ", 140, 80); ShowMessage(" + v + ".ClassName);\n";
    ++i;
  }
  return vars + Declarations + "begin\n" + body + Extra + "  F.Show;\nend.";
}

TEST_F(ScriptedControls, EveryClassIsMadeParentedAndShownUnderItsAncestors) {
  Build(EveryClassScript());
  std::string names;
  for (const TClassCase& c : kClasses) names += std::string(c.Name) + "\n";
  // The script prints ClassName of the live object, one line each, so this shows that every Create
  // made the class asked for and in table order.
  EXPECT_EQ(Output, names);
  LiveObject* form = Script->Evaluate("F").AsObject();
  int i = 0;
  for (const TClassCase& c : kClasses) {
    auto* control = Component<TControl>("F", "C" + std::to_string(i));
    ASSERT_NE(control, nullptr) << c.Name;
    EXPECT_EQ(control->ClassName(), c.Name);
    EXPECT_EQ(control->Parent(), form) << c.Name;
    EXPECT_TRUE(control->Widget()->isVisible()) << c.Name;
    EXPECT_EQ(control->Bounds(), (TBounds{10 + (i % 4) * 150, 10 + (i / 4) * 90, 140, 80})) << c.Name;
    // The script's ancestors lead up to the control, the component and the object.
    TzkwClassVariable* registered = Script->FindClass(c.Name);
    ASSERT_NE(registered, nullptr) << c.Name;
    EXPECT_EQ(registered->Ancestor, c.Ancestor) << c.Name;
    std::vector<std::string> chain;
    // The walk pushes ancestors, not the class itself: for TTrackBar it begins with TCustomTrack
    // and TStyledControl. The last entry is the empty ancestor of TObject, which names no class
    // and so ends the loop. The limit of 20 stops a registration that forms a cycle from looping
    // forever.
    for (TzkwClassVariable* k = registered; k && chain.size() < 20; k = Script->FindClass(k->Ancestor))
      chain.push_back(k->Ancestor);
    EXPECT_EQ(std::vector<std::string>(chain.end() - 6, chain.end()),
              (std::vector<std::string>{"TControl", "TFmxObject", "TComponent", "TPersistent", "TObject", ""}))
        << c.Name;
    for (const char* member : {"SetBounds", "OnClick", "Parent", "Name", "ClassName"})
      EXPECT_NE(registered->Find(member), nullptr) << c.Name << "." << member;
    ++i;
  }
  // TCustomTrack is a base that the table lists only as an ancestor, so its own place is checked
  // here, along with the tracking event that the four track classes offer.
  EXPECT_EQ(Script->FindClass("TCustomTrack")->Ancestor, "TStyledControl");
  for (const char* name : {"TTrack", "TTrackBar", "TBitmapTrackBar", "TSwitch"})
    EXPECT_NE(Script->FindClass(name)->Find("OnTracking"), nullptr) << name;
}

// Notes the classes in the order the libraries register them.
class RecordingScript : public TzkwScript {
public:
  std::vector<std::string> Classes;
  // Records the name on its way through and leaves the registering to the base class, so the
  // script ends up as complete as an ordinary one. A null class is passed on without a record, and
  // a class added twice in a row is noted once; a repeat further on would show up in Classes.
  TzkwClassVariable* AddClass(const TClassInfo* AClass, std::string_view Ancestor) override {
    if (AClass && (Classes.empty() || Classes.back() != AClass->ClassName())) Classes.push_back(AClass->ClassName());
    return TzkwScript::AddClass(AClass, Ancestor);
  }
};

TEST_F(ScriptedControls, TheClassesComeAtTheirPlacesOfTheFixedOrder) {
  RecordingScript script;
  script.AddRTTI();
  const std::vector<std::string>& order = script.Classes;
  // The fatal assertion leaves only this lambda, not the test, so a missing First still lets the
  // other runs be checked.
  const auto after = [&](const std::string& First, const std::vector<std::string>& Next) {
    const auto at = std::find(order.begin(), order.end(), First);
    ASSERT_NE(at, order.end()) << First;
    // The run is cut to what is left after First, so a list that ends too early gives a failed
    // comparison instead of a read past the end. With First in last place the run is empty.
    const auto end = at + 1 + std::min<ptrdiff_t>(static_cast<ptrdiff_t>(Next.size()), order.end() - at - 1);
    EXPECT_EQ(std::vector<std::string>(at + 1, end), Next) << "after " << First;
  };
  // Each run ends with a class from outside the table (TLabel, TCheckBox, TCustomEdit), which pins
  // down where the group stops as well as where it starts.
  after("TPanel", {"TCalloutPanel", "TLabel"});
  after("TButton", {"TSpeedButton", "TCheckBox"});
  after("TGroupBox", {"TStatusBar",      "TToolBar",     "TSizeGrip",       "TSplitter",     "TProgressBar",
                      "TThumb",          "TCustomTrack", "TTrack",          "TTrackBar",     "TBitmapTrackBar",
                      "TSwitch",         "TScrollBar",   "TSmallScrollBar", "TAniIndicator", "TArcDial",
                      "TExpanderButton", "TExpander",    "TImageControl",   "TPathLabel",    "TCustomEdit"});
}

TEST_F(ScriptedControls, TracksAndScrollBarsRunTheScriptsEventsOnRealInput) {
  Build(
      "var F: TForm; T: TTrackBar; B: TBitmapTrackBar; S: TScrollBar;\n"
      "procedure Changed(Sender: TObject);\n"
      "begin ShowMessage(TComponent(Sender).Name + ' ' + FloatToStr(TTrackBar(Sender).Value)); end;\n"
      "procedure Tracked(Sender: TObject); begin ShowMessage('tracking ' + TComponent(Sender).Name); end;\n"
      "procedure Scrolled(Sender: TObject); begin ShowMessage('scrolled ' + FloatToStr(S.Value)); end;\n"
      "begin\n"
      "  F := TForm.CreateNew(nil); F.SetBounds(0, 0, 400, 300);\n"
      "  T := TTrackBar.Create(F); T.Name := 'T'; T.Parent := F; T.SetBounds(10, 10, 200, 30);\n"
      "  T.Max := 10; T.Frequency := 2; T.Value := 3;\n"
      "  T.OnChange := 'Changed';\n"
      "  B := TBitmapTrackBar.Create(F); B.Name := 'B'; B.Parent := F; B.SetBounds(10, 50, 30, 200);\n"
      "  B.Orientation := 1; B.Min := -1; B.Max := 1;\n"
      "  B.OnChange := 'Changed'; B.OnTracking := 'Tracked';\n"
      "  S := TScrollBar.Create(F); S.Name := 'S'; S.Parent := F; S.SetBounds(50, 50, 300, 18);\n"
      "  S.Max := 500; S.ViewportSize := 100; S.SmallChange := 10; S.OnChange := 'Scrolled';\n"
      "  ShowMessage(FloatToStr(T.Value) + ' ' + FloatToStr(T.Frequency) + ' ' + IntToStr(B.Orientation));\n"
      "  F.Show;\n"
      "end.");
  // The value 3 set by the script reads back as 4, because a Frequency of 2 allows only every
  // second value. The handlers are attached after the values are set, so no event line comes
  // before this one.
  EXPECT_EQ(Output, "4 2 1\n");
  Output.clear();
  auto* track = static_cast<QSlider*>(Component<TTrackBar>("F", "T")->Widget());
  QTest::keyClick(track, Qt::Key_Right);
  QTest::keyClick(track, Qt::Key_End);
  // The vertical bar's thumb dragged to the top end: its maximum.
  auto* bar = static_cast<QSlider*>(Component<TBitmapTrackBar>("F", "B")->Widget());
  EXPECT_EQ(bar->orientation(), Qt::Vertical);
  const QPoint middle(bar->width() / 2, bar->height() / 2);
  QTest::mousePress(bar, Qt::LeftButton, {}, middle);
  // A move event has no button of its own, hence NoButton, but LeftButton must be among the held
  // buttons for the slider to take it as a drag. The point lies 20 pixels above the bar, so the
  // value has to be held at the maximum.
  QMouseEvent move(QEvent::MouseMove, QPointF(middle.x(), -20), bar->mapToGlobal(QPointF(middle.x(), -20)),
                   Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(bar, &move);
  QTest::mouseRelease(bar, Qt::LeftButton, {}, QPoint(middle.x(), 0));
  auto* scroll = static_cast<QScrollBar*>(Component<TScrollBar>("F", "S")->Widget());
  // Four pixels from the right edge is on the arrow button, which steps by SmallChange; a click
  // further in would land on the groove or the thumb.
  QTest::mouseClick(scroll, Qt::LeftButton, {}, QPoint(scroll->width() - 4, scroll->height() / 2));
  QTest::keyClick(scroll, Qt::Key_End);
  // Right moves T by its Frequency, from 4 to 6, and End takes it to 10. For the drag, OnTracking
  // comes before OnChange, and the release adds no line. The scroll bar goes from 0 to 10 by the
  // arrow, then End stops at 400, the Max of 500 less the viewport of 100.
  EXPECT_EQ(Output, "T 6\nT 10\ntracking B\nB 1\nscrolled 10\nscrolled 400\n");
}

TEST_F(ScriptedControls, SwitchDialExpanderAndSpeedButtonRunTheScriptsEvents) {
  Build(
      "var F: TForm; W: TSwitch; D: TArcDial; X: TExpander; B: TSpeedButton; L: TLabel;\n"
      "function S(V: Boolean): string; begin if V then Result := 'on' else Result := 'off'; end;\n"
      "procedure Switched(Sender: TObject); begin ShowMessage('switch ' + S(W.IsChecked)); end;\n"
      "procedure Turned(Sender: TObject); begin ShowMessage('dial ' + FloatToStr(D.Value)); end;\n"
      "procedure Expanded(Sender: TObject);\n"
      "begin ShowMessage(X.Text + ' ' + S(X.IsExpanded) + ' ' + S(L.ParentedVisible)); end;\n"
      "procedure Clicked(Sender: TObject);\n"
      "begin ShowMessage('click ' + TSpeedButton(Sender).Text + ' ' + S(TSpeedButton(Sender).IsPressed)); end;\n"
      "begin\n"
      "  F := TForm.CreateNew(nil); F.SetBounds(0, 0, 400, 300);\n"
      "  W := TSwitch.Create(F); W.Name := 'W'; W.Parent := F; W.SetBounds(10, 10, 60, 30);\n"
      "  W.OnSwitch := 'Switched';\n"
      "  D := TArcDial.Create(F); D.Name := 'D'; D.Parent := F; D.SetBounds(10, 50, 80, 80);\n"
      "  D.Value := 90; D.OnChange := 'Turned';\n"
      "  X := TExpander.Create(F); X.Name := 'X'; X.Parent := F; X.SetBounds(100, 10, 200, 150);\n"
      "  X.Text := 'Filtros'; X.OnCheckChange := 'Expanded';\n"
      "  L := TLabel.Create(F); L.Parent := X; L.Text := 'dentro';\n"
      "  B := TSpeedButton.Create(F); B.Name := 'B'; B.Parent := F; B.SetBounds(10, 150, 60, 24);\n"
      "  B.Text := 'Fixar'; B.StaysPressed := True; B.OnClick := 'Clicked';\n"
      "  F.Show;\n"
      "end.");
  QTest::mouseClick(Component<TSwitch>("F", "W")->Widget(), Qt::LeftButton, {}, QPoint(8, 15));
  // The dial's value was set to 90 before OnChange was attached, so the first line it gives is for
  // this key, one step down to 89.
  QTest::keyClick(Component<TArcDial>("F", "D")->Widget(), Qt::Key_Down);
  // The expander's header is found by its type. The one child the script puts inside is a label,
  // so it cannot be taken for the header.
  QWidget* header = Component<TExpander>("F", "X")->Widget()->findChild<QToolButton*>();
  QTest::mouseClick(header, Qt::LeftButton);
  // The expander starts open, so the first click closes it: its height drops from 150 to 25, and
  // the label inside reports ParentedVisible as off. The second click opens it again.
  EXPECT_EQ(Component<TExpander>("F", "X")->Height(), 25);
  QTest::mouseClick(header, Qt::LeftButton);
  QTest::mouseClick(Component<TSpeedButton>("F", "B")->Widget(), Qt::LeftButton);
  // The same point as the first click now turns the switch off, so a click toggles it whichever
  // half is hit.
  QTest::mouseClick(Component<TSwitch>("F", "W")->Widget(), Qt::LeftButton, {}, QPoint(8, 15));
  // Each handler reads the control's state from the script, so these lines also show that the new
  // state is in place before the event runs. The speed button says on because StaysPressed keeps
  // it down after the click.
  EXPECT_EQ(Output, "switch on\ndial 89\nFiltros off off\nFiltros on on\nclick Fixar on\nswitch off\n");
}

TEST_F(ScriptedControls, TheImageControlShowsTheBitmapTheScriptLoaded) {
  // Red on the left half, blue on the right.
  test::TempDir folder;
  std::unique_ptr<TBitmap> picture = NewQtBitmap(20, 10);
  picture->Clear(0xFFFF0000);
  // The rectangle is given by its edges, not by a size, so 10 to 20 is the right half of the 20
  // pixel width.
  picture->ClearRect(TRectF{10, 0, 20, 10}, 0xFF0000FF);
  picture->SaveToFile(folder.File("halves.png"));
  Build(
      "var F: TForm; I: TImageControl; G: TBitmap;\n"
      "procedure Changed(Sender: TObject);\n"
      "begin ShowMessage('changed ' + IntToStr(I.Bitmap.Width) + 'x' + IntToStr(I.Bitmap.Height)); end;\n"
      "begin\n"
      "  F := TForm.CreateNew(nil); F.SetBounds(0, 0, 300, 200);\n"
      "  I := TImageControl.Create(F); I.Name := 'I'; I.Parent := F; I.SetBounds(0, 0, 100, 50);\n"
      "  I.OnChange := 'Changed';\n"
      "  I.Bitmap.LoadFromFile('" +
      folder.File("halves.png") +
      "');\n"
      "  F.Show;\n"
      "end.");
  EXPECT_EQ(Output, "changed 20x10\n");
  auto* image = Component<TImageControl>("F", "I");
  ASSERT_NE(image, nullptr);
  QImage shown = image->Widget()->grab().toImage().convertToFormat(QImage::Format_ARGB32);
  // The control is 100 by 50, five times the picture with the same proportions, so the picture
  // fills it. Point 20 comes from column 4, in the red half, and point 80 from column 16, in the
  // blue half, both well away from the blended middle.
  EXPECT_EQ(shown.pixel(20, 25), 0xFFFF0000u);
  EXPECT_EQ(shown.pixel(80, 25), 0xFF0000FFu);

  // A bitmap assigned is copied; what is drawn in a scene is told at its end.
  Output.clear();
  // The assignment gives the first line, with 8x4. Resizing G to 2x2 afterwards gives none and
  // leaves the control's copy at 8 wide, and EndScene gives the second line.
  EXPECT_EQ(Run("PascalScript",
                "var F: TForm; I: TImageControl; G: TBitmap;\n"
                "procedure Changed(Sender: TObject);\n"
                "begin ShowMessage('changed ' + IntToStr(I.Bitmap.Width) + 'x' + IntToStr(I.Bitmap.Height)); end;\n"
                "begin\n"
                "  F := TForm.CreateNew(nil); I := TImageControl.Create(F); I.Parent := F;\n"
                "  I.OnChange := 'Changed';\n"
                "  G := TBitmap.Create(8, 4); I.Bitmap := G; G.SetSize(2, 2);\n"
                "  I.Bitmap.Canvas.BeginScene; I.Bitmap.Canvas.Clear($FF00FF00); I.Bitmap.Canvas.EndScene;\n"
                "  ShowMessage(IntToStr(I.Bitmap.Width)); G.Free; F.Free;\n"
                "end."),
            "changed 8x4\nchanged 8x4\n8\n");
}

TEST_F(ScriptedControls, BadValuesGiveErrorsInTheSystemsWords) {
  // An empty message accepts any error text. The third value is 2 because aiCircular is 1, one
  // past the last valid style, and the path data breaks off before the second coordinate of its
  // line.
  const std::pair<const char*, const char*> cases[] = {
      {"T := TTrack.Create(F); T.Orientation := 2", "Invalid orientation: 2"},
      {"S := TScrollBar.Create(F); S.Orientation := -1", "Invalid orientation: -1"},
      {"A := TAniIndicator.Create(F); A.Style := aiCircular + 1", "Invalid activity indicator style: 2"},
      {"P := TPathLabel.Create(F); P.Data := 'M 0 0 L 5'", ""},
  };
  for (const auto& [statement, message] : cases) {
    // The finally frees the form while the error passes through, so Run still reports the error as
    // the script's result.
    const std::string result =
        Run("PascalScript", std::string("var F: TForm; T: TTrack; S: TScrollBar; A: TAniIndicator; P: TPathLabel;\n"
                                        "begin F := TForm.CreateNew(nil); try ") +
                                statement + "; finally F.Free; end; end.");
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    ASSERT_EQ(result.rfind("raised: ", 0), 0u) << statement << " gave " << result;
    if (*message) {
      EXPECT_EQ(result, std::string("raised: ") + message);
    }
  }
  // The style's names are the library's.
  EXPECT_EQ(Run("PascalScript",
                "var F: TForm; A: TAniIndicator;\n"
                "begin F := TForm.CreateNew(nil); A := TAniIndicator.Create(F); A.Style := aiCircular;\n"
                "ShowMessage(IntToStr(A.Style)); A.Parent := F; F.Show; A.Enabled := False; F.Free; end."),
            "1\n");
}

// The numbers in the script follow the table: C10 is the switch, C8 the track bar, C11 the scroll
// bar, C14 the dial, C16 the expander and C17 the image control. A class inserted earlier in the
// table shifts them, and the events would then be set on the wrong controls.
TEST_F(ScriptedControls, AScriptFreedWithEveryControlOnAShownFormLeavesNothing) {
  // Events set on each, a child in each container, some made without an
  // owner: all goes with the script (leak checking at exit tells).
  Build(EveryClassScript(
      "  L1, L2: TLabel; B: TSpeedButton; W: TSwitch;\n"
      "procedure Noted(Sender: TObject); begin end;\n",
      "  C10.OnSwitch := 'Noted'; C10.OnChange := 'Noted'; C10.OnTracking := 'Noted'; C8.OnTracking := 'Noted';\n"
      "  C11.OnChange := 'Noted'; C14.OnChange := 'Noted';\n"
      "  C16.OnCheckChange := 'Noted'; C17.OnChange := 'Noted'; C1.OnClick := 'Noted';\n"
      "  L1 := TLabel.Create(F); L1.Parent := C16; B := TSpeedButton.Create(nil); B.Parent := C3;\n"
      "  L2 := TLabel.Create(nil); L2.Parent := C2; W := TSwitch.Create(nil); W.Parent := C0;\n"
      "  C17.Bitmap.SetSize(10, 10); C18.Data := 'M0 0 L10 0 L5 8 Z';\n"));
  // Makes one attached handler run before the teardown, so that what is freed includes a control
  // whose event has been used.
  QTest::mouseClick(Component<TSwitch>("F", "C10")->Widget(), Qt::LeftButton, {}, QPoint(8, 15));
  // The form is still shown at this point, so the script's destruction has to take down live
  // widgets. Pointers got from Component before this must not be used after it.
  Script.reset();
  SUCCEED();
}

}  // namespace
}  // namespace quil
